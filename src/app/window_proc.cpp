// The window procedure and the input router.
#include "services/log_channels.h"
#include "services/settings.h"
#include "app/shell.h"

using namespace platform;

namespace {

int LowWord(std::uint64_t v) {
    return static_cast<int>(v & 0xFFFF);
}
// The cast to a signed 16-bit value carries the sign, so a high word of 0xFF88 comes out as -120.
// Wheel deltas need this, since turning the wheel back gives a negative number.
int HighWordSigned(std::int64_t v) {
    return static_cast<std::int16_t>((static_cast<std::uint64_t>(v) >> 16) & 0xFFFF);
}
int HighWord(std::uint64_t v) {
    return static_cast<int>((v >> 16) & 0xFFFF);
}

} // namespace

std::int64_t MainWindowProc(const WindowMessage& m) {
    ShellSystems& sys = GetShellSystems();
    LoopState& st = GetLoopState();
    switch (m.message) {
    // A destroyed window ends the program only while quitting is allowed; otherwise the message is
    // taken and no quit is posted.
    case kMsgDestroy:
        if (GetShellValues().quitAllowed)
            sys.host->PostQuit(0);
        return 1;
    case kMsgActivate: {
        const CSettings& settings = GetSettings();
        // A high word other than 0 marks a minimized window. The loop state goes inactive and
        // nothing else is touched: sound, mouse and display mode are handled only by the branches
        // below.
        if (HighWord(m.wParam) != 0) {
            st.activationPending = true;
            st.active = false;
            return 1;
        }
        int state = LowWord(m.wParam);
        // Losing the focus hands the machine back: the cursor goes, a full-screen device restores
        // the display mode, the mouse is let go, sound pauses, and only then is the window
        // minimized.
        if (state == static_cast<int>(kActivateInactive)) {
            st.active = false;
            st.activationPending = true;
            sys.ui->SetCursorVisible(false);
            if (sys.device->IsFullScreen())
                sys.device->RestoreDisplayMode();
            sys.ui->SetMouseAcquired(false);
            sys.sound->PauseAll();
            sys.window->Minimize();
        } else if (state == static_cast<int>(kActivateActive) || state == static_cast<int>(kActivateClick)) {
            st.active = true;
            st.activationPending = true;
            sys.window->Restore();
            sys.ui->SetMouseAcquired(true);
            if (sys.device->IsFullScreen()) {
                // The surfaces come back before the cursor shapes are reloaded and before the
                // cursor is shown again.
                sys.device->RestoreSurfaces();
                sys.ui->ReloadCursorShapes(settings.fpsIndependentCursor != 0, false,
                                           !GetShellValues().drawingTargetSet);
            }
            sys.ui->SetCursorVisible(true);
            sys.sound->ResumeAll();
            // Keys let go while another window had the focus sent no key-up here, so the input
            // state starts afresh.
            sys.ui->ResetInputState();
        }
        return 1;
    }
    case kMsgPaint:
        return 1; // nothing to paint outside frames
    case kMsgSetCursor:
        sys.window->HideSystemCursor();
        return 1;
    case kMsgSysCommand: {
        // The system keeps the low four bits of a system command for its own use, so they are
        // masked off before the comparison.
        std::uint32_t command = static_cast<std::uint32_t>(m.wParam) & 0xFFF0u;
        if (command == kCmdScreenSave || command == kCmdMonitorPower)
            return 0;
        if (command == kCmdNextWindow || command == kCmdPrevWindow || command == kCmdTaskList)
            ConsoleLog << "switch task" << std::endl;
        return 0;
    }
    case kMsgQueryCancelAutoPlay:
        return 1;
    default:
        return 0; // the window system's default
    }
}

// Returns 1 for input handed to the interface, otherwise the result of MainWindowProc. The same
// lParam is split ahead of the switch both as a mouse position and as a key's repeat count and
// flags; each case uses the pair that fits its message.
int RouteInputMessage(const WindowMessage& m) {
    IShellInterface& ui = *GetShellSystems().ui;
    // Pending pops are worked off before the event is delivered and again after it, so one
    // requested by a handler takes effect before this call returns.
    ui.ProcessPendingPopAll();
    int x = LowWord(static_cast<std::uint64_t>(m.lParam));
    int y = HighWord(static_cast<std::uint64_t>(m.lParam));
    std::uint32_t w = static_cast<std::uint32_t>(m.wParam);
    int repeat = LowWord(static_cast<std::uint64_t>(m.lParam));
    int flags = HighWordSigned(m.lParam);
    switch (m.message) {
    case kMsgKeyDown:
        ui.OnKeyDown(w, repeat, flags);
        break;
    case kMsgKeyUp:
        ui.OnKeyUp(w, repeat, flags);
        break;
    case kMsgChar:
        ui.OnChar(w, repeat, flags);
        break;
    case kMsgSysKeyDown:
        // Alt+F4 is kept from the interface even when quitting is not allowed; other system keys
        // count as plain key presses.
        if (w == kVkF4 && (m.lParam & kKeyAltBit)) {
            if (GetShellValues().quitAllowed)
                GetShellSystems().host->PostQuit(0);
        } else {
            ui.OnKeyDown(w, repeat, flags);
        }
        break;
    case kMsgSysKeyUp:
        ConsoleLog << w << ":" << static_cast<std::int32_t>(static_cast<std::uint32_t>(m.lParam))
                   << std::endl;
        if (w == kVkTab && (m.lParam & kKeyAltBit)) {
            bool iconic = GetShellSystems().window->IsMinimized();
            // Letting go of Tab with Alt held is turned into an activation message. A minimized
            // window gives wParam 0x10000, whose high word 1 takes the early branch; otherwise
            // wParam is 0, which Windows defines as inactive.
            MainWindowProc({kMsgActivate, static_cast<std::uint64_t>(iconic ? 1 : 0) << 16, 0});
        } else {
            ui.OnKeyUp(w, repeat, flags);
        }
        break;
    case kMsgMouseMove:
        ui.OnMouseMove(w, x, y);
        break;
    case kMsgLButtonDown:
        ui.OnLButtonDown(w, x, y);
        break;
    case kMsgLButtonUp:
        ui.OnLButtonUp(w, x, y);
        break;
    case kMsgLButtonDblClk:
        ui.OnLButtonDblClk(w, x, y);
        break;
    case kMsgRButtonDown:
        ui.OnRButtonDown(w, x, y);
        break;
    case kMsgRButtonUp:
        ui.OnRButtonUp(w, x, y);
        break;
    case kMsgRButtonDblClk:
        ui.OnRButtonDblClk(w, x, y);
        break;
    case kMsgMouseWheel:
        // The low word of wParam holds the keys and buttons held down, the high word the signed
        // wheel delta.
        ui.OnMouseWheel(static_cast<std::uint32_t>(LowWord(m.wParam)),
                        HighWordSigned(static_cast<std::int64_t>(m.wParam)), x, y);
        break;
    case kMsgOldMouseWheel:
        // The older message carries the delta in the whole of wParam and no key state, so 0 is
        // passed for the keys.
        ui.OnMouseWheel(0, static_cast<int>(static_cast<std::int32_t>(w)), x, y);
        break;
    default:
        return static_cast<int>(MainWindowProc(m));
    }
    ui.ProcessPendingPopAll();
    return 1;
}

// Empties the queue without waiting for new messages. They go straight to MainWindowProc, so key
// and mouse input taken here ends in its default case and does not reach the interface.
void PumpMessages() {
    IShellHost& host = *GetShellSystems().host;
    platform::WindowMessage m;
    int code = 0;
    while (host.PeekMessage()) {
        if (!host.GetMessage(&m, &code)) {
            // Keep the quit message for the main loop.
            host.PostQuit(code);
            return;
        }
        MainWindowProc(m);
    }
}
