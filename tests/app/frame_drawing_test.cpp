/*
 * Runs RenderFrame against fake shell systems and compares the journal of calls they record, so a
 * missing, extra or reordered call fails the test. The fixture marks the loop active before each
 * test. Most tests then change one condition, render a single frame and read the journal to see
 * how far the frame got.
 */
#include <gtest/gtest.h>

#include "app/shell.h"
#include "foundation/error_report.h"
#include "shell_fakes.h"

namespace {

class FrameDrawingTest : public testing::Test {
protected:
    void SetUp() override { GetLoopState().active = true; }
    FakeShellSystems shell;
};

TEST_F(FrameDrawingTest, FullFrameWithCursorAndFlipUnderTheCursorLock) {
    RenderFrame(true, true);
    EXPECT_EQ(shell.journal,
              (Journal{"device.BeginScene", "ui.Draw3D", "device.EndScene", "ui.Draw2D", "ui.LockCursor",
                       "ui.DrawCursorToFrame", "device.Flip", "ui.UnlockCursor"}));
}

TEST_F(FrameDrawingTest, WithoutOverlayOrPresent) {
    RenderFrame(false, false);
    EXPECT_EQ(shell.journal, (Journal{"device.BeginScene", "ui.Draw3D", "device.EndScene"}));
}

TEST_F(FrameDrawingTest, InactiveWindowDrawsNothing) {
    GetLoopState().active = false;
    RenderFrame(true, true);
    EXPECT_TRUE(shell.journal.empty());
}

TEST_F(FrameDrawingTest, ScreenChangeSkipsWithoutSleeping) {
    shell.ui.drawingAllowed = false;
    RenderFrame(true, true);
    EXPECT_TRUE(shell.journal.empty());
}

TEST_F(FrameDrawingTest, NoScreenYetSleeps50) {
    shell.ui.topScreen = false;
    RenderFrame(true, true);
    EXPECT_EQ(shell.journal, (Journal{"host.Sleep 50"}));
}

TEST_F(FrameDrawingTest, LostSceneSkipsTheFrame) {
    // The failed BeginScene is itself journaled, but neither drawing, EndScene nor the flip may
    // follow it.
    shell.device.beginResult = false;
    RenderFrame(true, true);
    EXPECT_EQ(shell.journal, (Journal{"device.BeginScene"}));
}

TEST_F(FrameDrawingTest, FailedFlipIsFatalAndTheCursorLockIsLeft) {
    // The throwing handler brings control back to the test, and the previous one is restored after
    // the catch so later tests don't inherit it.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    shell.device.flipResult = false;
    try {
        RenderFrame(true, true);
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "Can't flip render surface");
    }
    SetFatalHandler(previous);
    // The unlock must be journaled even though the exception cut RenderFrame short.
    EXPECT_EQ(shell.journal.back(), "ui.UnlockCursor");
}

} // namespace
