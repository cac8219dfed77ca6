// A hundred walking units in one player's view fit the internet rate: what
// the server half squeezes and frames for them stays under what the peer
// link can carry in the same time (10 packets a second of 204 stream bytes),
// and the link's backlog never holds more than a second of that. Counted on
// the sessions' own tick clock, with seeded routes: nothing here is timed.
#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "players/bandwidth_run.h"

namespace {

TEST(Bandwidth, AHundredWalkingUnitsFitTheInternetRate) {
    const FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    const bandwidth::Figures f = bandwidth::Run(100, 60, 32);
    SetFatalHandler(previous);
    ASSERT_TRUE(f.connected);
    EXPECT_TRUE(f.linkAlive);
    EXPECT_EQ(f.ticks, 1091);
    // Every unit took a new route every 40 ticks; the client took the messages.
    std::uint64_t routes = 0;
    for (int tick = 2; tick < 2 + f.ticks; ++tick)
        for (int unit = 0; unit < 100; ++unit)
            routes += (tick + unit) % bandwidth::kRouteTicks == 0 ? 1 : 0;
    EXPECT_EQ(f.updates, routes);
    EXPECT_GT(f.received, static_cast<std::uint64_t>(f.ticks) / 2);
    EXPECT_LE(f.BytesPerSecond(), bandwidth::kStreamBytesPerSecond)
        << f.streamBytes << " stream bytes, " << f.rawBytes << " raw";
    EXPECT_LE(static_cast<double>(f.largestBacklog), bandwidth::kStreamBytesPerSecond);
    // The squeezer earns its place on these records.
    EXPECT_LT(f.streamBytes, f.rawBytes);
    std::printf("bandwidth: %.0f bytes/s of %.0f, backlog at most %zu bytes, %llu of %llu raw bytes\n",
                f.BytesPerSecond(), bandwidth::kStreamBytesPerSecond, f.largestBacklog,
                static_cast<unsigned long long>(f.streamBytes), static_cast<unsigned long long>(f.rawBytes));
}

} // namespace
