#include "sound/stand_in_sound_manager.h"

#include <gtest/gtest.h>

#include "services/app_fakes.h"
#include "services/log_channels.h"

namespace {

class StandInSoundTest : public testing::Test {
protected:
    void SetUp() override {
        LogFilterMask = kLogEvent;
        SetInterfaceHost(&host);
    }
    void TearDown() override {
        // The fixture owns the host, so the global pointer is cleared before the host is
        // destroyed.
        SetInterfaceHost(nullptr);
        LogFilterMask = 0;
    }
    testing::NiceMock<FakeInterfaceHost> host;
    std::uint32_t now = 0xFFFFFF00u; // just before the clock wraps
    CStandInSoundManager sounds{[this] { return now; }, 1000};
};

TEST_F(StandInSoundTest, SamplesPlayForTheFixedTimeAcrossTheClockWrap) {
    const int a = sounds.PlaySampleAt("units\\wolf\\attack\\1.wav", 1000, 1, 2, 3, 8, 40, false, false);
    const int b = sounds.PlaySample("voices\\hello.wav", 1, 100, 0, false, false, true);
    const int loop = sounds.PlaySample("ambient\\wind.wav", 1, 100, 0, true, false, false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(loop, 2);
    struct Case {
        std::uint32_t advance;
        bool aBusy, loopBusy;
    } cases[] = {{0, true, true}, {999, true, true}, {1, false, true}, {100000, false, true}};
    // The advances add up over the cases. The start is 256 ticks before the wrap, so after 999
    // ticks the clock reads 743 and the sample is still busy; at 744 the full 1000 have passed and
    // it is free. The loop outlasts them all and ends only with the stop below.
    for (const Case& c : cases) {
        now += c.advance;
        SCOPED_TRACE(now);
        EXPECT_EQ(IsSoundBusy(sounds, a), c.aBusy);
        EXPECT_EQ(sounds.GetChannel(a) >= 0, c.aBusy);
        EXPECT_FALSE(sounds.GetPendingSound(a));
        EXPECT_EQ(IsSoundBusy(sounds, loop), c.loopBusy);
    }
    EXPECT_EQ(sounds.StopSample(loop), -1);
    EXPECT_FALSE(IsSoundBusy(sounds, loop));
    EXPECT_FALSE(IsSoundBusy(sounds, -1));
    EXPECT_FALSE(IsSoundBusy(sounds, 77)) << "an id never handed out";
}

TEST_F(StandInSoundTest, RecordsEveryRequestAndLogsOneEventLinePerSample) {
    sounds.PlaySampleAt("units\\wolf\\attack\\%s.wav", 1000, 1.5f, 2.5f, 3.5f, 8, 40, false, false);
    sounds.PlaySample("voices\\hello.wav", 1, 100, 0, false, false, true);
    sounds.StopSample(1);
    // Two plays and one stop give three requests but two log lines, since a stop is recorded
    // without being logged.
    ASSERT_EQ(sounds.GetRequests().size(), 3u);
    const auto& at = sounds.GetRequests()[0];
    EXPECT_EQ(at.kind, CStandInSoundManager::RequestKind::kPlayAt);
    EXPECT_EQ(at.name, "units\\wolf\\attack\\%s.wav");
    EXPECT_EQ(at.priority, 1000);
    EXPECT_EQ(at.x, 1.5f);
    EXPECT_EQ(at.y, 2.5f);
    EXPECT_EQ(at.z, 3.5f);
    EXPECT_EQ(at.minDistance, 8.0f);
    EXPECT_EQ(at.maxDistance, 40.0f);
    const auto& speech = sounds.GetRequests()[1];
    EXPECT_EQ(speech.kind, CStandInSoundManager::RequestKind::kPlay);
    EXPECT_TRUE(speech.speech);
    EXPECT_EQ(speech.level, 100);
    EXPECT_EQ(sounds.GetRequests()[2].kind, CStandInSoundManager::RequestKind::kStop);
    EXPECT_EQ(sounds.GetRequests()[2].id, 1);
    // A name holding a conversion is written as it stands.
    ASSERT_EQ(host.texts.size(), 2u);
    EXPECT_EQ(host.texts[0], "sound 0 units\\wolf\\attack\\%s.wav\n");
    EXPECT_EQ(host.texts[1], "sound 1 voices\\hello.wav speech\n");
}

} // namespace
