/*
 * Sends window messages to RouteInputMessage, MainWindowProc and PumpMessages and checks what
 * reaches the fake interface, device, sound and window. Input messages are unpacked into calls on
 * the interface; activation, system commands and destruction change the loop state or post a quit.
 * A result of 1 means the message was dealt with, and 0 leaves it to the window. The loop state,
 * the quit permission and the interface host are global, so tests set the ones they rely on first.
 */
#include <gtest/gtest.h>

#include "services/app_fakes.h"
#include "services/log_channels.h"
#include "app/shell.h"
#include "shell_fakes.h"

namespace {

using namespace platform;

class WindowProcTest : public testing::Test {
protected:
    int Count(const std::string& entry) { return CountOf(shell.journal, entry); }
    FakeShellSystems shell;
};

// One input message and the journal text of the interface call it should become, with its
// arguments already unpacked.
struct RouteCase {
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    const char* call;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << "message " << c.message;
}

class RoutingTable : public testing::TestWithParam<RouteCase> {};

TEST_P(RoutingTable, InputReachesTheInterfaceBetweenPendingPops) {
    // A new shell for each case starts with an empty journal, which the fixed indices below rely
    // on.
    FakeShellSystems shell;
    const RouteCase& c = GetParam();
    EXPECT_EQ(RouteInputMessage({c.message, c.wParam, c.lParam}), 1);
    ASSERT_EQ(shell.journal.size(), 3u);
    EXPECT_EQ(shell.journal[0], "ui.ProcessPendingPopAll");
    EXPECT_EQ(shell.journal[1], c.call);
    EXPECT_EQ(shell.journal[2], "ui.ProcessPendingPopAll");
}

// Key data: repeat 1, scan code 0x1E, extended bit and the released bits.
constexpr std::int64_t kKeyData = 0x001E0001;
// The unsigned literal widens to a positive 64-bit value. Its high word is 0xC01E, which read as a
// signed 16-bit number is -16354, the flags value in the key-up row.
constexpr std::int64_t kReleased = static_cast<std::int64_t>(0xC01E0001u);
const std::int64_t kPoint = MakePointWord(320, 200);

// Key rows split the data into repeat count (low word, 1) and flags (high word, 0x1E = 30); Alt
// adds 0x2000, giving 8222. The wheel's delta is the signed high word of wParam, so 0xFF88 is
// -120, with the held keys in the low word. The old wheel message carries the delta as its whole
// wParam and reports no keys.
INSTANTIATE_TEST_SUITE_P(
    Messages, RoutingTable,
    testing::Values(RouteCase{kMsgKeyDown, 'A', kKeyData, "ui.OnKeyDown 65 1 30"},
                    RouteCase{kMsgKeyUp, 'A', kReleased, "ui.OnKeyUp 65 1 -16354"},
                    RouteCase{kMsgChar, 'a', kKeyData, "ui.OnChar 97 1 30"},
                    RouteCase{kMsgSysKeyDown, 'X', kKeyData | kKeyAltBit, "ui.OnKeyDown 88 1 8222"},
                    RouteCase{kMsgMouseMove, kMouseLeft, kPoint, "ui.OnMouseMove 1 320 200"},
                    RouteCase{kMsgLButtonDown, kMouseLeft, kPoint, "ui.OnLButtonDown 1 320 200"},
                    RouteCase{kMsgLButtonUp, 0, kPoint, "ui.OnLButtonUp 0 320 200"},
                    RouteCase{kMsgLButtonDblClk, kMouseLeft, kPoint, "ui.OnLButtonDblClk 1 320 200"},
                    RouteCase{kMsgRButtonDown, kMouseRight, kPoint, "ui.OnRButtonDown 2 320 200"},
                    RouteCase{kMsgRButtonUp, 0, kPoint, "ui.OnRButtonUp 0 320 200"},
                    RouteCase{kMsgRButtonDblClk, kMouseRight, kPoint, "ui.OnRButtonDblClk 2 320 200"},
                    RouteCase{kMsgMouseWheel, (static_cast<std::uint64_t>(0xFF88) << 16) | kMouseShift,
                              kPoint, "ui.OnMouseWheel 4 -120 320 200"},
                    RouteCase{kMsgOldMouseWheel, 240, kPoint, "ui.OnMouseWheel 0 240 320 200"}));

TEST_F(WindowProcTest, AltF4QuitsOnlyWhenAllowed) {
    SetQuitAllowed(false);
    // Alt+F4 is swallowed even while quitting is forbidden: the result is 1, nothing is posted,
    // and the key (115) does not reach the interface.
    EXPECT_EQ(RouteInputMessage({kMsgSysKeyDown, kVkF4, kKeyData | kKeyAltBit}), 1);
    EXPECT_TRUE(shell.host.messages.empty());
    EXPECT_EQ(Count("ui.OnKeyDown 115 1 8222"), 0);
    SetQuitAllowed(true);
    RouteInputMessage({kMsgSysKeyDown, kVkF4, kKeyData | kKeyAltBit});
    ASSERT_EQ(shell.host.messages.size(), 1u);
    EXPECT_EQ(shell.host.messages.front().message, kMsgQuit);
    EXPECT_EQ(shell.host.messages.front().wParam, 0u);
    // F4 without Alt is an ordinary key.
    RouteInputMessage({kMsgSysKeyDown, kVkF4, kKeyData});
    EXPECT_EQ(Count("ui.OnKeyDown 115 1 30"), 1);
}

TEST_F(WindowProcTest, AltTabReleaseDeactivatesAndEveryReleaseIsEchoed) {
    testing::NiceMock<FakeInterfaceHost> host;
    SetInterfaceHost(&host);
    GetLoopState().active = true;
    // Tab's data with the Alt, was-down and released bits. The high word is 0xE00F, or -8177 when
    // signed. The 1ll keeps the shift into bit 31 out of int range trouble.
    std::int64_t data = 0x000F0001 | kKeyAltBit | (1ll << 30) | (1ll << 31);
    EXPECT_EQ(RouteInputMessage({kMsgSysKeyUp, kVkTab, data}), 1);
    EXPECT_FALSE(GetLoopState().active);
    EXPECT_TRUE(GetLoopState().activationPending);
    EXPECT_EQ(Count("window.Minimize"), 1);
    // The Alt+Tab release is used up by the switch, so the interface must not see it as a key.
    EXPECT_EQ(Count("ui.OnKeyUp 9 1 -8177"), 0);
    RouteInputMessage({kMsgSysKeyUp, 'X', 0x002D0001});
    EXPECT_EQ(Count("ui.OnKeyUp 88 1 45"), 1);
    // The host is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetInterfaceHost(nullptr);
    ASSERT_GE(host.texts.size(), 2u);
    // The echo prints the key data as a signed 32-bit number, so with bit 31 set the expected text
    // is negative.
    EXPECT_EQ(host.texts[0],
              "9:" + std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(data))) + "\n");
    EXPECT_EQ(host.texts[1], "88:2949121\n");
}

TEST_F(WindowProcTest, MiddleButtonAndDeadCharGoToTheWindow) {
    EXPECT_EQ(RouteInputMessage({kMsgMButtonDown, kMouseMiddle, kPoint}), 0);
    EXPECT_EQ(RouteInputMessage({kMsgDeadChar, '^', kKeyData}), 0);
    // Pending pops are still processed before and after a message that is not handled, hence the
    // two entries.
    EXPECT_EQ(shell.journal, (Journal{"ui.ProcessPendingPopAll", "ui.ProcessPendingPopAll"}));
}

TEST_F(WindowProcTest, DestroyQuitsWhenAllowed) {
    SetQuitAllowed(false);
    EXPECT_EQ(MainWindowProc({kMsgDestroy, 0, 0}), 1);
    EXPECT_TRUE(shell.host.messages.empty());
    SetQuitAllowed(true);
    MainWindowProc({kMsgDestroy, 0, 0});
    EXPECT_EQ(shell.host.messages.size(), 1u);
}

// Comparing the whole journal fixes both the order and the absence of other calls: cursor, display
// mode and input are let go before the window is minimized.
TEST_F(WindowProcTest, DeactivationLetsGoOfEverything) {
    shell.device.fullScreen = true;
    GetLoopState().active = true;
    EXPECT_EQ(MainWindowProc({kMsgActivate, kActivateInactive, 0}), 1);
    EXPECT_FALSE(GetLoopState().active);
    EXPECT_TRUE(GetLoopState().activationPending);
    EXPECT_EQ(shell.journal, (Journal{"ui.HideCursor", "device.RestoreDisplayMode", "ui.Unacquire",
                                      "sound.PauseAll", "window.Minimize"}));
}

// Roughly the reverse of deactivation. The window comes back first, and surfaces are restored
// before the cursor shapes are reloaded and shown.
TEST_F(WindowProcTest, ActivationRestoresEverything) {
    shell.device.fullScreen = true;
    EXPECT_EQ(MainWindowProc({kMsgActivate, kActivateClick, 0}), 1);
    EXPECT_TRUE(GetLoopState().active);
    EXPECT_TRUE(GetLoopState().activationPending);
    EXPECT_EQ(shell.journal,
              (Journal{"window.Restore", "ui.Acquire", "device.RestoreSurfaces", "ui.ReloadCursorShapes",
                       "ui.ShowCursor", "sound.ResumeAll", "ui.ResetInputState"}));
}

TEST_F(WindowProcTest, MinimizingActivationOnlySetsFlags) {
    GetLoopState().active = true;
    // A high word other than zero marks a minimized window, so the loop ends up inactive even
    // though the low word says active.
    MainWindowProc({kMsgActivate, (1u << 16) | kActivateActive, 0});
    EXPECT_FALSE(GetLoopState().active);
    EXPECT_TRUE(GetLoopState().activationPending);
    EXPECT_TRUE(shell.journal.empty());
    // An activation state outside the known ones must cause no calls.
    MainWindowProc({kMsgActivate, 7, 0});
    EXPECT_TRUE(shell.journal.empty());
}

TEST_F(WindowProcTest, SystemCommands) {
    testing::NiceMock<FakeInterfaceHost> host;
    SetInterfaceHost(&host);
    EXPECT_EQ(MainWindowProc({kMsgSysCommand, kCmdScreenSave, 0}), 0);
    // Windows uses the low four bits of a system command itself, so they must be masked off before
    // comparing; the 2 must not hide the monitor command.
    EXPECT_EQ(MainWindowProc({kMsgSysCommand, kCmdMonitorPower | 2, 0}), 0);
    EXPECT_TRUE(host.texts.empty());
    MainWindowProc({kMsgSysCommand, kCmdNextWindow, 0});
    MainWindowProc({kMsgSysCommand, kCmdTaskList, 0});
    SetInterfaceHost(nullptr);
    EXPECT_EQ(host.texts, (std::vector<std::string>{"switch task\n", "switch task\n"}));
    EXPECT_EQ(MainWindowProc({kMsgQueryCancelAutoPlay, 0, 0}), 1);
    EXPECT_EQ(MainWindowProc({kMsgSetCursor, 0, 0}), 1);
    EXPECT_EQ(Count("window.HideSystemCursor"), 1);
}

TEST_F(WindowProcTest, PumpMessagesKeepsTheQuitMessage) {
    // The activation stands ahead of the quit and must be dispatched. The quit must still be in
    // the queue afterwards, with its code 4, so that the main loop can see it and end.
    shell.host.PostMessage({kMsgActivate, kActivateActive, 0});
    shell.host.PostQuit(4);
    shell.host.PostMessage({kMsgPaint, 0, 0});
    PumpMessages();
    EXPECT_TRUE(GetLoopState().active);
    ASSERT_FALSE(shell.host.messages.empty());
    EXPECT_EQ(shell.host.messages.back().message, kMsgQuit);
    EXPECT_EQ(shell.host.messages.back().wParam, 4u);
}

} // namespace
