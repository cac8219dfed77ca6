// A hundred units walking through their server halves in one player's view
// fit the internet rate: what the server half squeezes and frames for them
// stays under what the peer link can carry in the same time (10 packets a
// second of 204 stream bytes), and the link's backlog never holds more than a
// second of that. The client's copies predict their units within half a
// cell. Counted on the sessions' own tick clock, with seeded goals: nothing
// here is timed.
#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "players/bandwidth_run.h"

namespace {

TEST(Bandwidth, AHundredWalkingUnitsFitTheInternetRateAndTheirCopiesFollowThem) {
    const FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    const bandwidth::Figures f = bandwidth::Run(100, 60, 32);
    SetFatalHandler(previous);
    ASSERT_TRUE(f.connected);
    EXPECT_TRUE(f.linkAlive);
    EXPECT_EQ(f.ticks, 1091);
    // Units arrived and were sent on; the client read every message into a
    // copy of each unit.
    EXPECT_GT(f.orders, 100u);
    EXPECT_EQ(f.copies, 100);
    EXPECT_EQ(f.refused, 0u);
    EXPECT_GT(f.received, static_cast<std::uint64_t>(f.ticks) / 2);
    EXPECT_LE(f.BytesPerSecond(), bandwidth::kStreamBytesPerSecond)
        << f.streamBytes << " stream bytes, " << f.rawBytes << " raw";
    EXPECT_LE(static_cast<double>(f.largestBacklog), bandwidth::kStreamBytesPerSecond);
    // The squeezer earns its place on these records.
    EXPECT_LT(f.streamBytes, f.rawBytes);
    // Each copy was held against its unit in the ticks the client heard,
    // and none strayed.
    EXPECT_GT(f.gapChecks, static_cast<std::uint64_t>(f.ticks) * 90u);
    EXPECT_LT(f.largestGap, 0.5);
    std::printf("bandwidth: %.0f bytes/s of %.0f, backlog at most %zu bytes, %llu of %llu raw bytes; "
                "%llu orders; largest gap %.3f\n",
                f.BytesPerSecond(), bandwidth::kStreamBytesPerSecond, f.largestBacklog,
                static_cast<unsigned long long>(f.streamBytes), static_cast<unsigned long long>(f.rawBytes),
                static_cast<unsigned long long>(f.orders), f.largestGap);
}

} // namespace
