/*
 * Checks that text written to the log streams reaches the interface host on a flush, and then only
 * if the stream's bit is set in LogFilterMask; ConsoleLog ignores the mask. The streams and the
 * mask are globals shared by the tests, and the host is handed over by pointer, so the fixture
 * resets both around each test. The host's texts gain one entry per delivered flush, so the tests
 * can check how often text arrives as well as what it says.
 */
#include "services/log_channels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "services/app_fakes.h"

namespace {

class LogChannelsTest : public testing::Test {
protected:
    void SetUp() override {
        LogFilterMask = 0;
        SetInterfaceHost(&host);
    }
    // The global streams outlive the fixture, so the pointer to its host member must be cleared
    // before that member is destroyed.
    void TearDown() override {
        SetInterfaceHost(nullptr);
        LogFilterMask = 0;
    }
    testing::NiceMock<FakeInterfaceHost> host;
};

struct ChannelCase {
    const char* name;
    std::ostream* stream;
    std::uint32_t bit;
};

TEST_F(LogChannelsTest, EachChannelShowsOnlyWhileItsBitIsInTheMask) {
    const ChannelCase channels[] = {
        {"ai", &AiLog, kLogAi},
        {"event", &EventLog, kLogEvent},
        {"graphics", &GraphicsLog, kLogGraphics},
        {"rpg", &RpgLog, kLogRpg},
        {"unitacks", &UnitAcksLog, kLogUnitAcks},
        {"net", &NetLog, kLogNet},
    };
    for (const ChannelCase& channel : channels) {
        SCOPED_TRACE(channel.name);
        host.texts.clear();
        // Every bit but the channel's own is set here and only its own below, so a channel tied to
        // a wrong or second bit fails. A bit of 4 would give 0xFFFFFFFB.
        LogFilterMask = 0xFFFFFFFFu & ~channel.bit;
        *channel.stream << "hidden " << 1 << std::endl;
        EXPECT_TRUE(host.texts.empty());

        LogFilterMask = channel.bit;
        *channel.stream << "shown " << 2 << std::endl;
        ASSERT_EQ(host.texts.size(), 1u);
        // What the filtered channel had in its buffer comes first.
        EXPECT_EQ(host.texts[0], "hidden 1\nshown 2\n");
        *channel.stream << "next" << std::endl;
        ASSERT_EQ(host.texts.size(), 2u);
        EXPECT_EQ(host.texts[1], "next\n");
    }
}

TEST_F(LogChannelsTest, ConsoleChannelIsNeverFiltered) {
    LogFilterMask = 0;
    ConsoleLog << "hello" << std::endl;
    // With the mask at 0 this line stays in NetLog's buffer when the test ends.
    NetLog << "net line" << std::endl;
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], "hello\n");
}

TEST_F(LogChannelsTest, LongMessageOnAnOpenChannelArrivesWhole) {
    LogFilterMask = kLogRpg;
    // The text is longer than the put area, yet one entry is expected; the marked ends reveal a
    // lost first or last character.
    std::string message(2000, 'x');
    message[0] = 'a';
    message[1999] = 'z';
    RpgLog << message << '\n' << std::flush;
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], message + "\n");
}

TEST_F(LogChannelsTest, FlushWithNothingWrittenAddsNothing) {
    ConsoleLog << std::flush;
    LogFilterMask = kLogAi;
    AiLog << std::flush;
    EXPECT_TRUE(host.texts.empty());
}

TEST_F(LogChannelsTest, FilteredChannelKeepsOnlyItsPutAreaUntilLetThrough) {
    LogFilterMask = 0;
    // The 1500 characters overfill the put area, and the excess is discarded while the channel is
    // closed.
    EventLog << std::string(1500, 'a') << std::flush;
    EXPECT_TRUE(host.texts.empty());
    LogFilterMask = kLogEvent;
    EventLog << "b" << std::endl;
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], std::string(CLogStreamBuf::kPutAreaSize, 'a') + "b\n");
}

TEST_F(LogChannelsTest, TextWithoutFlushWaitsForTheFlush) {
    ConsoleLog << "abc";
    EXPECT_TRUE(host.texts.empty());
    ConsoleLog << std::flush;
    ConsoleLog << "def\n" << std::flush;
    ASSERT_EQ(host.texts.size(), 2u);
    EXPECT_EQ(host.texts[0], "abc");
    EXPECT_EQ(host.texts[1], "def\n");
}

TEST_F(LogChannelsTest, WithoutAnInterfaceTheTextIsDropped) {
    SetInterfaceHost(nullptr);
    ConsoleLog << "lost" << std::endl;
    // Without a host, text is not held back as on a filtered channel, or "lost" would come before
    // "kept".
    SetInterfaceHost(&host);
    ConsoleLog << "kept" << std::endl;
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], "kept\n");
}

} // namespace

TEST_F(LogChannelsTest, TheMirrorTakesConsoleLinesOnly) {
    std::ostringstream mirror;
    SetConsoleMirror(&mirror);
    // AiLog is open, so its absence from the mirror is not the filter's doing.
    LogFilterMask = kLogAi | kLogNet;
    ConsoleLog << "first " << 1 << std::endl;
    AiLog << "not mirrored" << std::endl;
    ConsoleLog << "second" << std::flush;
    ConsoleLog << std::flush;
    // The mirror is a local that the log reaches by pointer, so it must be detached before the
    // test returns.
    SetConsoleMirror(nullptr);
    ConsoleLog << "after" << std::endl;
    EXPECT_EQ(mirror.str(), "first 1\nsecond");
    // The window still gets every line.
    EXPECT_EQ(host.texts, (std::vector<std::string>{"first 1\n", "not mirrored\n", "second", "after\n"}));
}
