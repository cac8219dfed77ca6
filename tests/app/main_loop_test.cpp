/*
 * Checks the shell's main loop against fake systems and a fake clock. The frame tests call
 * RunFrame with a number of elapsed milliseconds, then read the call journal, the camera's
 * recorded steps and the shared loop state to see how the time was split into 55 ms ticks and a
 * remainder. The later tests go through MainLoopPass or RunMainLoop, where time comes from
 * shell.host.now and input from posted messages. Journal counts build up over a test unless it
 * clears the journal.
 */
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "services/app_fakes.h"
#include "services/log_channels.h"
#include "app/shell.h"
#include "shell_fakes.h"

namespace {

class MainLoopTest : public testing::Test {
protected:
    void SetUp() override {
        // Device and loop start out agreeing that the window is active, and the last time equals
        // the fake clock, so a pass sees just the time a test adds to shell.host.now.
        shell.device.active = true;
        GetLoopState().active = true;
        GetLoopState().lastTime = shell.host.now;
    }

    int Count(const char* entry) { return CountOf(shell.journal, entry); }
    // Total camera movement in ticks, not milliseconds: 60 ms comes out as 60 / 55.
    float AdvancedTicks() {
        return std::accumulate(shell.camera.advances.begin(), shell.camera.advances.end(), 0.0f);
    }

    FakeShellSystems shell;
};

TEST_F(MainLoopTest, SixtyMillisecondsRunOneTickOfEachWorldAndKeepFive) {
    RunFrame(60);
    EXPECT_EQ(Count("worlds.ServerSegment"), 1);
    EXPECT_EQ(Count("worlds.ClientSegment"), 1);
    EXPECT_EQ(GetLoopState().serverAccumulator, 5u);
    EXPECT_EQ(GetLoopState().clientAccumulator, 5u);
    // The factor is the part of the next tick already covered: 60 - 55 leaves 5 of 55.
    EXPECT_FLOAT_EQ(shell.worlds.factor, 5.0f / 55.0f);
    EXPECT_TRUE(GetLoopState().frameDrawn);
    // Server first, then client; the frame after the updates.
    EXPECT_LT(IndexOf(shell.journal, "worlds.ServerSegment"), IndexOf(shell.journal, "worlds.ClientSegment"));
    EXPECT_LT(IndexOf(shell.journal, "worlds.GameFlowUpdate"), IndexOf(shell.journal, "ui.Update"));
    EXPECT_LT(IndexOf(shell.journal, "ui.Update"), IndexOf(shell.journal, "ui.Draw3D"));
}

TEST_F(MainLoopTest, AFastGameRunsTicksOf27MillisecondsWhileTheCameraKeepsRealTime) {
    GetLoopState().tickLength = 27;
    RunFrame(60);
    // 60 = 2 * 27 + 6, and the factor divides by the tick length in force, 27 rather than 55.
    EXPECT_EQ(Count("worlds.ServerSegment"), 2);
    EXPECT_EQ(Count("worlds.ClientSegment"), 2);
    EXPECT_EQ(GetLoopState().serverAccumulator, 6u);
    EXPECT_FLOAT_EQ(shell.worlds.factor, 6.0f / 27.0f);
    // The camera moves by the frame's real time in 55 ms steps.
    EXPECT_NEAR(AdvancedTicks(), 60.0f / 55.0f, 1e-5f);
    // Back at the normal speed.
    GetLoopState().tickLength = kTickLength;
    // The 6 ms left by the fast frame carry over: 6 + 60 = 66 gives one 55 ms tick and 11 left.
    // The count of 3 includes the first frame's two ticks.
    RunFrame(60);
    EXPECT_EQ(Count("worlds.ServerSegment"), 3);
    EXPECT_EQ(GetLoopState().serverAccumulator, 11u);
}

TEST_F(MainLoopTest, RemaindersAddUpAcrossFrames) {
    RunFrame(30);
    EXPECT_EQ(Count("worlds.ServerSegment"), 0);
    RunFrame(30);
    EXPECT_EQ(Count("worlds.ServerSegment"), 1);
    EXPECT_EQ(GetLoopState().serverAccumulator, 5u);
}

TEST_F(MainLoopTest, TwoSecondStallAdmitsOnly275Milliseconds) {
    // One frame takes in at most 275 ms, five ticks of 55 with nothing left. The other 1725 ms are
    // dropped, not kept for later frames.
    RunFrame(2000);
    EXPECT_EQ(Count("worlds.ServerSegment"), 5);
    EXPECT_EQ(Count("worlds.ClientSegment"), 5);
    EXPECT_EQ(GetLoopState().serverAccumulator, 0u);
    EXPECT_EQ(GetLoopState().clientAccumulator, 0u);
}

TEST_F(MainLoopTest, ClockSteppingBackCountsAsNoTime) {
    // This is -16 ms as an unsigned difference. Taken as a long positive time it would be cut to
    // 275 ms and run five ticks.
    RunFrame(0xFFFFFFF0u);
    EXPECT_EQ(Count("worlds.ServerSegment"), 0);
    EXPECT_EQ(GetLoopState().serverAccumulator, 0u);
}

TEST_F(MainLoopTest, HugeClientAccumulatorIsReset) {
    // Starts 10 short of 0x4000000 so that the 100 ms frame carries it past, while the waiting
    // client runs no ticks that would drain it.
    GetLoopState().clientAccumulator = 0x4000000u - 10;
    shell.worlds.networked = true; // no server tick buffered: the client waits
    RunFrame(100);
    EXPECT_EQ(GetLoopState().clientAccumulator, 0u);
}

struct SpeedCase {
    int buffered;
    float factor;
    float speed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpeedCase; without it a failing case is printed as raw bytes.
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.buffered << " buffered, factor " << c.factor;
}

class ClientSpeedTable : public testing::TestWithParam<SpeedCase> {};

TEST_P(ClientSpeedTable, FromBalance) {
    const SpeedCase& c = GetParam();
    float balance = 0;
    EXPECT_NEAR(ComputeClientSpeed(c.buffered, c.factor, &balance), c.speed, 1e-4f);
    EXPECT_FLOAT_EQ(balance, c.buffered - c.factor);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientSpeedTable,
                         testing::Values(SpeedCase{3, 0.5f, 0.9f + 0.1f * std::sqrt(2.5f)}, // about 1.058
                                         SpeedCase{0, 0.5f, std::exp(-0.05f)},              // about 0.951
                                         SpeedCase{1, 0.0f, 1.0f},                          // d = 1 exactly
                                         SpeedCase{1, 0.5f, 1.0f}, SpeedCase{10000, 0.0f, 10.0f}, // clamped
                                         SpeedCase{0, 0.0f, 1.0f}, SpeedCase{-40, 0.0f, 0.1f}));  // clamped

TEST_F(MainLoopTest, ClientSpeedScalesClientTimeOnlyInNetworkPlay) {
    shell.worlds.networked = true;
    shell.worlds.bufferedTicks = 20;
    // The speed comes from the state this frame leaves behind, d = 20 - 10/55, and scales the time
    // of the next frame, so it is read in between.
    RunFrame(10);
    float speed = GetLoopState().clientSpeed;
    EXPECT_NEAR(speed, 0.9f + 0.1f * std::sqrt(20.0f - 10.0f / 55.0f), 1e-4f);
    std::uint32_t before = GetLoopState().clientAccumulator;
    RunFrame(40);
    // Time is conserved: 55 per client tick plus the remainder equals the scaled time, cut to
    // whole milliseconds. At a speed of about 1.345, 40 ms become 53.8; with 10 carried over that
    // makes 63, one tick and 8 left.
    EXPECT_EQ(GetLoopState().clientAccumulator + 55 * CountOf(shell.journal, "worlds.ClientSegment"),
              static_cast<std::uint32_t>(40 * speed + before));

    shell.worlds.networked = false;
    // Were this speed applied, 55 ms would become 165 and run three client ticks instead of one.
    GetLoopState().clientSpeed = 3.0f;
    GetLoopState().clientAccumulator = 0;
    shell.journal.clear();
    RunFrame(55);
    EXPECT_EQ(Count("worlds.ClientSegment"), 1);
    EXPECT_EQ(GetLoopState().clientAccumulator, 0u);
}

TEST_F(MainLoopTest, NetworkClientNeverRunsAheadOfServerTicks) {
    shell.worlds.networked = true;
    shell.worlds.bufferedTicks = 0;
    // 120 ms hold two server ticks, but the client may only use buffered ones, and there are none.
    RunFrame(120);
    EXPECT_EQ(Count("worlds.ServerSegment"), 2);
    EXPECT_EQ(Count("worlds.ClientSegment"), 0);
}

TEST_F(MainLoopTest, ServerSegmentZeroSkipsFlowSpeedAndCameraButDraws) {
    shell.worlds.serverResult = 0;
    // A marker value: it survives only if the frame does not work out a new speed.
    GetLoopState().clientSpeed = 2.0f;
    shell.worlds.networked = true;
    RunFrame(60);
    EXPECT_EQ(Count("worlds.GameFlowUpdate"), 0);
    EXPECT_TRUE(shell.camera.advances.empty());
    EXPECT_FLOAT_EQ(GetLoopState().clientSpeed, 2.0f);
    EXPECT_EQ(Count("ui.Draw3D"), 1);
    EXPECT_EQ(Count("device.Flip"), 1);
}

TEST_F(MainLoopTest, CameraAdvancesOncePerStretchOfTime) {
    RunFrame(60);
    ASSERT_EQ(shell.camera.advances.size(), 2u);
    EXPECT_FLOAT_EQ(shell.camera.advances[0], 1.0f);
    EXPECT_FLOAT_EQ(shell.camera.advances[1], 5.0f / 55.0f);
    // Over many frames the camera has moved exactly by the time admitted,
    // however many world ticks ran meanwhile.
    shell.camera.advances.clear();
    std::uint32_t admitted = 0;
    // The 300 counts as 275, so 512 ms are admitted in all, about 9.31 ticks of camera movement.
    for (std::uint32_t e : {17u, 55u, 110u, 1u, 300u, 0u, 54u}) {
        RunFrame(e);
        admitted += std::min(e, 275u);
    }
    EXPECT_NEAR(AdvancedTicks(), admitted / 55.0f, 1e-4f);
    for (float step : shell.camera.advances)
        EXPECT_LE(step, 1.0f);
}

TEST_F(MainLoopTest, CameraPathStepsAtClientTime) {
    shell.camera.recording = true;
    shell.worlds.tickCounter = 10;
    RunFrame(60);
    ASSERT_EQ(shell.camera.pathSteps.size(), 1u);
    // The one client tick takes the counter from 10 to 11, and the remainder adds its 5/55.
    EXPECT_FLOAT_EQ(shell.camera.pathSteps[0], 11.0f + 5.0f / 55.0f);
    shell.worlds.paused = true;
    RunFrame(60);
    EXPECT_EQ(shell.camera.pathSteps.size(), 1u);
}

TEST_F(MainLoopTest, LostLinkResetsSessionOrQuitsToMenu) {
    // The networked flag picks the outcome: a lost link quits the network game when it is off and
    // resets the client session when it is on.
    shell.worlds.linkLost = true;
    RunFrame(10);
    EXPECT_EQ(Count("worlds.QuitNetworkGame"), 1);
    shell.worlds.networked = true;
    RunFrame(10);
    EXPECT_EQ(Count("worlds.ResetClientSession"), 1);
}

TEST_F(MainLoopTest, SpeedTraceGoesToTheNetChannel) {
    testing::NiceMock<FakeInterfaceHost> host;
    SetInterfaceHost(&host);
    std::uint32_t mask = LogFilterMask;
    LogFilterMask = kLogNet;
    GetLoopState().speedTrace = true;
    RunFrame(60);
    // Mask and host are put back before the first ASSERT, which would leave the test early and
    // keep the global pointing at a destroyed local.
    LogFilterMask = mask;
    SetInterfaceHost(nullptr);
    ASSERT_FALSE(host.texts.empty());
    std::string all;
    // Joined first, so the line is found even if it arrives in several pieces. Its numbers: 60 ms
    // leave 5, the balance is 0 - 5/55, and exp(-0.00909) is 0.99095.
    for (const std::string& t : host.texts)
        all += t;
    // Outside network play the speed is still worked out, only not used.
    EXPECT_NE(all.find("Client speed = 0.99095 balance = -0.0909091\n"), std::string::npos) << all;
}

// ---- passes ----

TEST_F(MainLoopTest, QuitMessageEndsTheLoopWithItsCode) {
    shell.host.PostQuit(7);
    int code = 0;
    EXPECT_FALSE(MainLoopPass(&code));
    EXPECT_EQ(code, 7);
}

TEST_F(MainLoopTest, InputBeforeTheFirstFrameGoesToTheWindow) {
    shell.host.PostMessage({platform::kMsgMouseMove, 0, platform::MakePointWord(3, 4)});
    int code = 0;
    EXPECT_TRUE(MainLoopPass(&code));
    // No frame has been drawn when this message is handled, so the ui does not get it. The same
    // message after a drawn frame does reach it.
    EXPECT_EQ(Count("ui.OnMouseMove 0 3 4"), 0);
    shell.host.now += 10;
    EXPECT_TRUE(MainLoopPass(&code)); // draws a frame
    shell.host.PostMessage({platform::kMsgMouseMove, 0, platform::MakePointWord(3, 4)});
    EXPECT_TRUE(MainLoopPass(&code));
    EXPECT_EQ(Count("ui.OnMouseMove 0 3 4"), 1);
}

TEST_F(MainLoopTest, InactiveWindowWaitsAndMakesNothingUp) {
    int code = 0;
    // Deactivation.
    shell.host.PostMessage({platform::kMsgActivate, platform::kActivateInactive, 0});
    EXPECT_TRUE(MainLoopPass(&code));
    EXPECT_TRUE(GetLoopState().activationPending);
    EXPECT_GE(IndexOf(shell.journal, "window.Minimize"), 0);
    EXPECT_GE(IndexOf(shell.journal, "sound.PauseAll"), 0);
    // A minute passes; every pass waits for the window system.
    for (int i = 0; i < 3; ++i) {
        shell.host.now += 20000;
        EXPECT_TRUE(MainLoopPass(&code));
    }
    EXPECT_FALSE(shell.device.active);
    EXPECT_EQ(Count("worlds.ServerSegment"), 0);
    // One wait for each of the three passes; the pass that took the deactivation did not wait.
    EXPECT_EQ(Count("host.WaitMessage"), 3);
    EXPECT_FALSE(GetLoopState().frameDrawn);
    // Activation: ticks resume with one pass's time only.
    shell.host.PostMessage({platform::kMsgActivate, platform::kActivateActive, 0});
    EXPECT_TRUE(MainLoopPass(&code));
    shell.host.now += 60;
    EXPECT_TRUE(MainLoopPass(&code));
    EXPECT_TRUE(shell.device.active);
    // Had the minute been counted, even the 275 ms limit would have let five ticks through.
    EXPECT_EQ(Count("worlds.ServerSegment"), 1);
    EXPECT_EQ(Count("worlds.ClientSegment"), 1);
}

TEST_F(MainLoopTest, FullScreenActivationRestoresSurfaces) {
    shell.device.fullScreen = true;
    // The loop is already active while the device is not, with the change still pending; a single
    // pass has to bring the device back.
    shell.device.active = false;
    GetLoopState().active = true;
    GetLoopState().activationPending = true;
    int code = 0;
    MainLoopPass(&code);
    EXPECT_GE(IndexOf(shell.journal, "device.RestoreAllSurfaces"), 0);
    EXPECT_TRUE(shell.device.active);
}

TEST_F(MainLoopTest, ExceptionEndsTheLoopWithTheErrorBox) {
    shell.worlds.throwInSegment = true;
    // RunMainLoop does not return between passes, so the clock must move by itself. 60 ms is
    // enough for a tick, which reaches the throwing segment.
    shell.host.autoAdvance = 60;
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_GE(IndexOf(shell.journal, "host.ShowBox ERROR: General Game Error"), 0);
}

} // namespace
