/*
 * Keeps a stack of screens, of which the top one is updated, drawn and given input, and ties it to
 * the shell that supplies pausing, rendering, console and chat. Create must run first, as most
 * work goes through the shell it stores. Opening and closing pass through Activate and CloseTop,
 * while pop and close-all requests are flags that Update carries out. Entry points hold an
 * EntryGuard, so a screen closed from inside its own handler is deleted only when the outermost
 * call ends. Pushed screens can stand on a captured picture of what lay below, tracked by
 * captureState_. Layout uses 800 by 600 virtual coordinates, scaled to the display.
 */
#include "ui/interface3d.h"

#include "platform/display.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/error_report.h"
#include "platform/clock.h"
#include "platform/device_3d.h"
#include "services/interface_host.h"
#include "sound/sound_services.h"
#include "ui/console_window.h"

namespace {

constexpr int kAlreadyDown = 0x4000;

// The key codes come in pairs 0x100 apart, such as 0x1D and 0x11D for the two control keys; 0x2A
// and 0x36 are the shifts.
bool IsModifierKey(int key) {
    return key == 0x1D || key == 0x11D || key == 0x2A || key == 0x36 || key == 0x38 || key == 0x138;
}

} // namespace

CInterface3D::CInterface3D() = default;

CInterface3D::~CInterface3D() {
    // Screens still on the stack at exit are released like any closed screen.
    while (!screens_.empty()) {
        // Taken off the stack before it is told to stop, so code run by Deactivate or Release no
        // longer finds this screen on top.
        std::unique_ptr<CInterfaceScreen> top = std::move(screens_.back());
        screens_.pop_back();
        top->GetHandler().Deactivate();
        top->Release();
    }
}

// A nested guard only lowers the depth; the outermost one empties the list, when no screen's
// method is left running below it.
CInterface3D::EntryGuard::~EntryGuard() {
    if (--owner_.entryDepth_ == 0) {
        // Deleting may run destructors that re-enter; take the list first.
        std::vector<std::unique_ptr<CInterfaceScreen>> closed = std::move(owner_.closed_);
        owner_.closed_.clear();
    }
}

// The shell is kept by pointer and must outlive its use here. The display size is settled first,
// since the fonts are built for that width.
void CInterface3D::Create(IInterfaceShell& shell, int displayWidth, int displayHeight,
                          const std::string& workPath) {
    shell_ = &shell;
    workPath_ = workPath;
    if (displayWidth > 0 && displayHeight > 0) {
        displayWidth_ = displayWidth;
        displayHeight_ = displayHeight;
    } else {
        // A missing size falls back to the virtual one, which also keeps the divisors in
        // ScalePointToVirtual from being zero.
        displayWidth_ = 800;
        displayHeight_ = 600;
    }
    // Without the fonts nothing of the interface can be written.
    if (!fonts.Create(displayWidth_, displayDpi))
        ReportError("CInterface3D::Create.\n Cannot create font.\n");
    // The keyboard layout decides the key names the bindings are read with.
    const std::vector<KeyboardLayoutEntry> layouts = shell.GetKeyboardLayouts();
    const int chosen = ChooseKeyboardLayout(layouts, shell.GetKeyboardLayoutSetting(), 0);
    keyboardLayout_ = chosen >= 0 && static_cast<std::size_t>(chosen) < layouts.size() ? layouts[chosen].id : 0;
    LoadKeyBindings(workPath_);
    // A copy of the bindings as loaded; Destroy compares against it to learn whether they have
    // changed.
    std::copy(KeyBindingTable, KeyBindingTable + kKeyCodeCount, loadedBindings_.begin());
    bindingsLoaded_ = true;
    captureHandler_ = nullptr;
    closeAllRequested = false;
    mouseX_ = mouseY_ = 0;
    ResetHudState();
    ClearInputFlags();
    tutorialHints.LoadTopics(workPath_);
    tutorialHints.SetScriptTutorialPage(0);
    disconnected = false;
    DropCaptures();
    noticePanel_.reset();
    fpsPanel_.reset();
    fpsLastTime_ = Now();
    fpsFrames_ = 0;
    screensVisible = true;
    fade = CScreenFade();
}

// Does nothing before Create. Screens close while the fonts still exist, and the guard deletes
// them at the end of this call.
void CInterface3D::Destroy() {
    if (shell_ == nullptr)
        return;
    EntryGuard guard(*this);
    Cursor(kCursorWait);
    CloseEveryScreen();
    tutorialHints.SaveTopics(workPath_);
    fpsPanel_.reset();
    noticePanel_.reset();
    DropCaptures();
    // The bindings are written only when they differ from the loaded copy. Clearing
    // bindingsLoaded_ afterwards keeps a second Destroy from saving them again.
    if (bindingsLoaded_ && !std::equal(loadedBindings_.begin(), loadedBindings_.end(), KeyBindingTable))
        SaveKeyBindings(workPath_);
    bindingsLoaded_ = false;
    fonts.Destroy();
    fade = CScreenFade();
}

int CInterface3D::PlaySound(const std::string& name, bool loop) {
    return GetSoundManager().PlaySample(name, 1000, 100, 0, loop, false, false);
}

void CInterface3D::StopSound(int id) {
    if (id != -1)
        GetSoundManager().StopSample(id);
}

// A clock in clock_ replaces the system time for both frame timing and the frame-rate count.
std::uint32_t CInterface3D::Now() const {
    return clock_ ? clock_->Now() : GetMillisecondTime();
}

// captureState_ runs thus: 0 no picture, 1 first picture wanted, 2 picture in use, 3 further
// picture wanted, 4 further picture in use. Draw2D turns 1 into 2 and 3 into 4.
void CInterface3D::DropCaptures() {
    capture_.reset();
    previousCapture_.reset();
    thumbnail_.clear();
    captureState_ = 0;
}

// After a pop: a further capture gives way to the one below it, and a stack
// back at one screen needs no capture at all.
void CInterface3D::AfterPopCaptures() {
    // Opening a menu and then a box over it goes 1, 2, 3, 4. Closing the box restores the menu's
    // picture and returns to 2; closing the menu leaves one screen and resets to 0.
    if (captureState_ == 4) {
        capture_ = std::move(previousCapture_);
        captureState_ = capture_ ? 2 : 0;
        if (capture_)
            capture_->Restore();
    }
    if (screens_.size() == 1) {
        capture_.reset();
        previousCapture_.reset();
        thumbnail_.clear();
        captureState_ = 0;
    }
}

void CInterface3D::Cursor(int shape) {
    if (shell_ != nullptr)
        shell_->SetCursorShape(shape);
}

void CInterface3D::ClearInputFlags() {
    ctrlDown = shiftDown = altDown = leftDoubleClick = rightButtonDown = false;
}

// The stack must not be empty. The screen leaves the stack before Deactivate and Release run, and
// inside a guarded call it is parked in closed_ because its own code may be what asked for the
// closing.
void CInterface3D::CloseTop() {
    std::unique_ptr<CInterfaceScreen> top = std::move(screens_.back());
    screens_.pop_back();
    top->GetHandler().Deactivate();
    top->Release();
    if (entryDepth_ > 0) {
        closed_.push_back(std::move(top));
    }
}

void CInterface3D::CloseEveryScreen() {
    Cursor(kCursorWait);
    while (!screens_.empty())
        CloseTop();
    ClearInputFlags();
    if (shell_ != nullptr) {
        shell_->PumpMessages();
        shell_->SetInterfaceReady(false);
    }
}

void CInterface3D::CloseAllScreens() {
    EntryGuard guard(*this);
    CloseEveryScreen();
}

// The request is cleared before closing starts, so a nested call made while screens close or
// messages are pumped does not start over.
void CInterface3D::ProcessPendingPopAll() {
    if (!closeAllRequested)
        return;
    EntryGuard guard(*this);
    closeAllRequested = false;
    CloseEveryScreen();
}

// Every screen draws its panels and figures blended by their alpha, with
// the nearly clear pixels left out.
void CInterface3D::SetScreenRenderStates() {
    if (shell_ == nullptr)
        return;
    using platform::RenderState;
    const auto state = [this](RenderState s, std::uint32_t value) {
        shell_->SetRenderState(static_cast<int>(s), value);
    };
    state(RenderState::AlphaBlend, 1);
    state(RenderState::AlphaTest, 1);
    state(RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
    state(RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
    state(RenderState::AlphaRef, 128);
}

// The screen goes on the stack before Init, so Init already finds it on top. The raw pointer is
// needed because ownership has moved to the stack.
void CInterface3D::Activate(std::unique_ptr<CInterfaceScreen> screen) {
    if (!screen)
        ReportError("Cannot activate NULL interface screen\n");
    CInterfaceScreen* raw = screen.get();
    screens_.push_back(std::move(screen));
    SetScreenRenderStates();
    if (shell_ != nullptr)
        shell_->SetInterfaceReady(true);
    raw->Init();
    if (shell_ != nullptr)
        shell_->PumpMessages();
    // Cleared after Init, so the first mouse event goes to the new screen rather than to a panel
    // of the one before.
    captureHandler_ = nullptr;
    Cursor(kCursorDefault);
}

void CInterface3D::SetScreen(std::unique_ptr<CInterfaceScreen> screen) {
    EntryGuard guard(*this);
    // A pending close-all is used up here; left set, it would make the next Update close the
    // screen about to open.
    if (closeAllRequested) {
        closeAllRequested = false;
        CloseEveryScreen();
    }
    Cursor(kCursorWait);
    DropCaptures();
    // With the whole stack replaced there is no earlier pause state to return to, so the game
    // simply runs.
    pausedBeforeMenus_ = false;
    if (shell_ != nullptr)
        shell_->SetPaused(false);
    CloseEveryScreen();
    Activate(std::move(screen));
}

void CInterface3D::PushScreen(std::unique_ptr<CInterfaceScreen> screen, bool grabBackground,
                              bool firstLevel) {
    EntryGuard guard(*this);
    Cursor(kCursorWait);
    // The capture frames are drawn before the new screen is on the stack, so
    // the picture holds what the screen below would have shown.
    if (grabBackground && !firstLevel) {
        // State 3 makes Draw2D take the picture during this RenderFrame call.
        captureState_ = 3;
        if (shell_ != nullptr)
            shell_->RenderFrame(false);
    }
    // Only the push over the bottom screen records the pause state. A deeper push would record the
    // pause set by the first, and the game would stay paused after the menus close. A network game
    // is not paused.
    if (screens_.size() == 1 && shell_ != nullptr) {
        pausedBeforeMenus_ = shell_->IsPaused();
        if (!shell_->IsNetworkGame())
            shell_->SetPaused(true);
        if (grabBackground && firstLevel) {
            captureState_ = 1;
            shell_->RenderFrame(false);
        }
    }
    ClearInputFlags();
    // The screen below is stopped and hidden but stays on the stack; it is shown again when it
    // returns to the top.
    if (CInterfaceScreen* top = GetTopScreen()) {
        top->GetHandler().Deactivate();
        top->Show(false);
    }
    Activate(std::move(screen));
}

// Gives back the pause state saved by PushScreen once only the bottom screen is left. A game
// already paused before the menus opened stays paused.
void CInterface3D::ApplyOneScreenRule() {
    if (screens_.size() != 1)
        return;
    if (shell_ != nullptr && !shell_->IsNetworkGame())
        shell_->SetPaused(pausedBeforeMenus_);
    pausedBeforeMenus_ = false;
}

// Unlike a single pop in Update, this sends no result: the bottom screen is shown again but gets
// no OnCommand.
void CInterface3D::PopToBottom() {
    EntryGuard guard(*this);
    if (screens_.size() <= 1)
        return;
    Cursor(kCursorWait);
    ClearInputFlags();
    while (screens_.size() > 1)
        CloseTop();
    if (shell_ != nullptr)
        shell_->PumpMessages();
    AfterPopCaptures();
    ApplyOneScreenRule();
    screens_.back()->Show(true);
    captureHandler_ = nullptr;
    Cursor(kCursorDefault);
}

void CInterface3D::Update() {
    EntryGuard guard(*this);
    if (popToBottomRequested_) {
        popToBottomRequested_ = false;
        PopToBottom();
    }
    // A loop, since OnCommand of the uncovered screen may ask for another pop. The flag is cleared
    // first so that such a request is kept and served in this same Update.
    while (popRequested_) {
        popRequested_ = false;
        Cursor(kCursorWait);
        ClearInputFlags();
        if (!screens_.empty())
            CloseTop();
        if (shell_ != nullptr)
            shell_->PumpMessages();
        AfterPopCaptures();
        ApplyOneScreenRule();
        if (CInterfaceScreen* top = GetTopScreen()) {
            top->Show(true);
            top->OnCommand(popResult_);
        }
        // The close-all set here is carried out further down in this Update by
        // ProcessPendingPopAll.
        if (popResult_ == kLostConnectionOk) {
            closeAllRequested = true;
            if (shell_ != nullptr) {
                shell_->CloseSessions();
                shell_->QuitNetworkGame();
            }
        }
        captureHandler_ = nullptr;
        Cursor(kCursorDefault);
    }
    if (autosaveRequested) {
        // The request stays set until a screen's Autosave returns true, so it is tried again on
        // each update.
        if (CInterfaceScreen* top = GetTopScreen())
            autosaveRequested = !top->Autosave();
    }
    ProcessPendingPopAll();
    if (shell_ != nullptr)
        shell_->GetCursorPosition(mouseX_, mouseY_);
    if (disconnected && shell_ != nullptr && shell_->IsNetworkGame() &&
        shell_->GetClientSessionState() != 2) {
        // Cleared before the push so that the box opens once. The screen below is not updated in
        // this pass.
        disconnected = false;
        PushScreen(shell_->MakeLostConnectionBox(*this), true, true);
    } else if (CInterfaceScreen* top = GetTopScreen()) {
        top->Update();
    }
    if (shell_ != nullptr)
        shell_->UpdateChat();
}

// ---- drawing ----

void CInterface3D::Draw3D(IFadeCanvas& canvas) {
    EntryGuard guard(*this);
    ProcessPendingPopAll();
    const std::uint32_t now = Now();
    // The first frame counts as 0 seconds. Unsigned subtraction survives the counter wrapping:
    // from 0xFFFFFFF0 to 0x10 is 32 ms, or 0.032.
    frameSeconds_ = haveFrameTime_ ? static_cast<float>(now - lastFrameTime_) * 0.001f : 0.0f;
    lastFrameTime_ = now;
    haveFrameTime_ = true;
    // Only the top screen draws itself; what lies below appears as this picture. State 3 is
    // included, so a further capture contains the present background too.
    if (captureState_ >= 2 && capture_)
        capture_->Blit();
    if (CInterfaceScreen* top = GetTopScreen())
        top->Draw3D(graphics.device);
    fade.Draw(canvas);
}

std::unique_ptr<CI3DSurface> CInterface3D::NewCapture() {
    // With little video memory the picture holds 400 by 300 and is stretched over the whole
    // screen, a quarter of the pixels.
    if (lowVideoMemory) {
        auto surface = std::make_unique<CI3DSurface>(this, 0, 0, 400, 300, CI3DSurface::kStretched, true);
        surface->SetTargetRect(0, 0, 800, 600);
        return surface;
    }
    return std::make_unique<CI3DSurface>(this, 0, 0, 800, 600, 0, true);
}

void CInterface3D::Draw2D() {
    EntryGuard guard(*this);
    if (shell_ != nullptr) {
        shell_->SetDebugValue("surface stored", std::to_string(CI3DSurface::GetSurfaceStored()));
        shell_->SetDebugValue("surface alloc", std::to_string(CI3DSurface::GetSurfaceAlloc()));
    }
    if (CInterfaceScreen* top = GetTopScreen()) {
        top->Draw2D();
        top->DrawTooltips();
    }
    if (noticePanel_)
        noticePanel_->Blit();
    // Pictures are grabbed here, after the screen and its tooltips but before the chat, frame rate
    // and overlays, which therefore stay out of them.
    if (captureState_ == 1) {
        if (!capture_) {
            capture_ = NewCapture();
            capture_->GrabBackBuffer();
            // The thumbnail must be made before Grey, or it would be grey as well.
            thumbnail_ = capture_->MakeThumbnail(256, 192);
            capture_->Grey();
        }
        captureState_ = 2;
    } else if (captureState_ == 3) {
        // The present picture is put aside for AfterPopCaptures to restore. Without one, the later
        // pop finds previousCapture_ empty and the state falls to 0.
        if (capture_) {
            capture_->Store();
            previousCapture_ = std::move(capture_);
        }
        capture_ = NewCapture();
        capture_->GrabBackBuffer();
        captureState_ = 4;
    }
    // The chat shows over the bottom screen of a network game, never under
    // menus and never in single player.
    if (shell_ != nullptr && screens_.size() == 1 && shell_->IsNetworkGame())
        shell_->DrawChat();
    ++fpsFrames_;
    const std::uint32_t now = Now();
    // The rate is averaged over just above 400 ms: 25 frames in 410 ms show as 61.0. Time and
    // count restart even with the panel hidden, so a panel shown later starts from a recent
    // interval.
    if (now - fpsLastTime_ > 400u) {
        if (fpsPanel_ && fpsPanel_->GetDC()) {
            fpsPanel_->Clear();
            const std::string number = FrameRateText(fpsFrames_, now - fpsLastTime_);
            const platform::PixelRect r{0, 0, 60, 18};
            fpsPanel_->DrawText("FPS:", r, 1, 0xFFFFFF, 0, true);
            fpsPanel_->DrawText(number, r, 1, 0xFFFFFF, 2, true);
            fpsPanel_->ReleaseDC();
        }
        fpsLastTime_ = now;
        fpsFrames_ = 0;
    }
    if (fpsPanel_)
        fpsPanel_->Blit();
    if (shell_ != nullptr)
        shell_->DrawOverlays();
}

// Zero milliseconds give "0.0" instead of a division by zero. The largest result, 4294967295000.0,
// fits the buffer easily.
std::string CInterface3D::FrameRateText(std::uint32_t frames, std::uint32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f",
                  milliseconds ? static_cast<double>(frames) * 1000.0 / static_cast<double>(milliseconds)
                               : 0.0);
    return text;
}

void CInterface3D::ShowFps(bool show) {
    if (!show) {
        fpsPanel_.reset();
        return;
    }
    if (!fpsPanel_)
        fpsPanel_ = std::make_unique<CI3DSurface>(this, 730, 10, 800, 28,
                                                  CI3DSurface::kTransparent | CI3DSurface::kVisible, true);
}

// The panel lives for one frame: RenderFrame runs at once, Draw2D blits the panel, and it is then
// dropped.
void CInterface3D::ShowNotice(const std::string& text) {
    noticePanel_ = std::make_unique<CI3DSurface>(this, 0, 280, 800, 320,
                                                 CI3DSurface::kTransparent | CI3DSurface::kVisible, true);
    if (noticePanel_->GetDC()) {
        noticePanel_->Clear();
        noticePanel_->DrawText(text, platform::PixelRect{0, 0, 800, 40}, 2, 0x00FF00, 1, true);
        noticePanel_->ReleaseDC();
    }
    if (shell_ != nullptr)
        shell_->RenderFrame(true);
    noticePanel_.reset();
}

// ---- screens by id ----

void CInterface3D::SetScreenFactory(int id, ScreenFactory factory) {
    if (id >= 0 && id < kScreenIdCount)
        factories_[static_cast<std::size_t>(id)] = std::move(factory);
}

// Id 0 means no change. An id that is unknown or has no factory is logged and the present screens
// stay.
void CInterface3D::SetScreenById(int id) {
    if (id == 0)
        return;
    if (!IsScreenId(id)) {
        if (shell_ != nullptr)
            shell_->LogLine("interface: no screen has id " + std::to_string(id));
        return;
    }
    const ScreenFactory& factory = factories_[static_cast<std::size_t>(id)];
    if (!factory) {
        if (shell_ != nullptr)
            shell_->LogLine("interface: screen " + std::to_string(id) + " is not built");
        return;
    }
    // The factory runs before SetScreen closes anything, so the old screens still exist while the
    // new one is built.
    SetScreen(factory(*this));
}

// ---- input ----

CInputHandler* CInterface3D::MouseReceiver() {
    if (captureHandler_ != nullptr)
        return captureHandler_;
    if (CInterfaceScreen* top = GetTopScreen())
        return &top->GetHandler();
    return nullptr;
}

void CInterface3D::OnLButtonDown(int buttons, int x, int y) {
    EntryGuard guard(*this);
    leftDoubleClick = false;
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnLButtonDown(buttons, x, y);
    }
}

void CInterface3D::OnLButtonUp(int buttons, int x, int y) {
    EntryGuard guard(*this);
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnLButtonUp(buttons, x, y);
    }
    // Cleared after the handler has run, so it can still tell that this release ends a double
    // click.
    leftDoubleClick = false;
}

void CInterface3D::OnMouseMove(int buttons, int x, int y) {
    EntryGuard guard(*this);
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnMouseMove(buttons, x, y);
    }
}

void CInterface3D::OnRButtonDown(int buttons, int x, int y) {
    EntryGuard guard(*this);
    rightButtonDown = true;
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnRButtonDown(buttons, x, y);
    }
}

void CInterface3D::OnRButtonUp(int buttons, int x, int y) {
    EntryGuard guard(*this);
    rightButtonDown = false;
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnRButtonUp(buttons, x, y);
    }
}

void CInterface3D::OnLButtonDblClk(int buttons, int x, int y) {
    EntryGuard guard(*this);
    leftDoubleClick = true;
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnLButtonDblClk(buttons, x, y);
    }
}

void CInterface3D::OnRButtonDblClk(int buttons, int x, int y) {
    EntryGuard guard(*this);
    // A double click stands for the second press, so the button counts as down until its release.
    rightButtonDown = true;
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        h->OnRButtonDblClk(buttons, x, y);
    }
}

int CInterface3D::OnMouseWheel(int keys, int delta, int x, int y) {
    EntryGuard guard(*this);
    if (CInputHandler* h = MouseReceiver()) {
        h->handled = false;
        return h->OnMouseWheel(keys, delta, x, y);
    }
    return 0;
}

// Keys are offered in a fixed order: modifiers, console and screenshot keys, the visible console,
// an open chat line in a network game, then the top screen. The first taker ends the search.
void CInterface3D::OnKeyDown(int key, int repeatCount, int keyFlags) {
    EntryGuard guard(*this);
    const int code = keyFlags & 0x1FF;
    if (IsModifierKey(code)) {
        // Repeats of a held modifier stop here; its first press sets the flag and is passed on
        // like other keys.
        if ((keyFlags & kAlreadyDown) != 0)
            return;
        if (code == 0x1D || code == 0x11D)
            ctrlDown = true;
        if (code == 0x2A || code == 0x36)
            shiftDown = true;
        if (code == 0x38 || code == 0x138)
            altDown = true;
    } else if (code == kConsoleKey) {
        if (shell_ != nullptr)
            shell_->ShowConsole(!shell_->IsConsoleVisible());
        return;
    } else if (code == kScreenshotKey) {
        if (shell_ != nullptr)
            shell_->TakeScreenshot();
        return;
    }
    if (shell_ != nullptr && shell_->IsConsoleVisible()) {
        shell_->ConsoleKeyDown(key, repeatCount, keyFlags);
        return;
    }
    if (shell_ != nullptr && shell_->IsNetworkGame()) {
        if (CInputHandler* chat = shell_->GetOpenChatInput()) {
            chat->handled = false;
            chat->OnKeyDown(key, repeatCount, keyFlags);
            return;
        }
    }
    CInterfaceScreen* top = GetTopScreen();
    if (top == nullptr)
        return;
    CInputHandler& handler = top->GetHandler();
    handler.handled = false;
    handler.OnKeyDown(key, repeatCount, keyFlags);
    // Help opens only if the screen left the key unhandled. Reading `handled` is valid even if the
    // handler closed its own screen, because the guard keeps that screen alive until this call
    // ends.
    if (!handler.handled && shell_ != nullptr && shell_->GetKeyAction(code) == kHelpAction) {
        ShowTutorial(true);
    }
}

void CInterface3D::OnChar(int character, int repeatCount, int keyFlags) {
    EntryGuard guard(*this);
    // The key that toggles the console must not also type its character into it.
    if ((keyFlags & 0x1FF) == kConsoleKey)
        return;
    if (shell_ != nullptr && shell_->IsConsoleVisible()) {
        shell_->ConsoleChar(character, repeatCount, keyFlags);
        return;
    }
    if (shell_ != nullptr && shell_->IsNetworkGame()) {
        if (CInputHandler* chat = shell_->GetOpenChatInput()) {
            chat->handled = false;
            chat->OnChar(character, repeatCount, keyFlags);
            return;
        }
    }
    if (CInterfaceScreen* top = GetTopScreen()) {
        top->GetHandler().handled = false;
        top->GetHandler().OnChar(character, repeatCount, keyFlags);
    }
}

void CInterface3D::OnKeyUp(int key, int repeatCount, int keyFlags) {
    EntryGuard guard(*this);
    // Releases are matched by `key`, not by the code in keyFlags as in OnKeyDown. This comes
    // before the console check, so a modifier let go while the console shows does not stay set.
    if (key == 16)
        shiftDown = false;
    if (key == 17)
        ctrlDown = false;
    if (key == 18)
        altDown = false;
    if (shell_ != nullptr && shell_->IsConsoleVisible()) {
        shell_->ConsoleKeyUp(key, repeatCount, keyFlags);
        return;
    }
    if (CInterfaceScreen* top = GetTopScreen()) {
        top->GetHandler().handled = false;
        top->GetHandler().OnKeyUp(key, repeatCount, keyFlags);
    }
}

void CInterface3D::ResetInputState() {
    EntryGuard guard(*this);
    ClearInputFlags();
    if (CInterfaceScreen* top = GetTopScreen())
        top->GetHandler().Deactivate();
}

void CInterface3D::OpenChatInput() {
    if (shell_ != nullptr && !chat_.IsInputOpen())
        chat_.OpenInput();
}

void CInterface3D::ClearChatMessages() {
    if (shell_ != nullptr && !chat_.IsInputOpen())
        chat_.Clear();
}

// ---- console window and debug panel ----

// Nothing reaches the console before Create.
CConsoleWindow* CInterface3D::ConsoleWindow() {
    return shell_ != nullptr ? &console_ : nullptr;
}

void CInterface3D::AddConsoleLine(const std::string& text) {
    if (CConsoleWindow* console = ConsoleWindow())
        console->AddText(text);
}

void CInterface3D::SetConsolePlacement(const ScreenRect& rect) {
    // The registered interface converts the rectangle to display pixels.
    if (CConsoleWindow* console = ConsoleWindow())
        console->SetPosition(rect, GetInterfaceHost());
}

void CInterface3D::SetConsoleHistory(int lines) {
    if (CConsoleWindow* console = ConsoleWindow())
        console->SetHistoryDepth(lines);
}

void CInterface3D::SetDebugPanelPlacement(const ScreenRect& rect) {
    if (shell_ != nullptr)
        shell_->PlaceDebugPanel(rect);
}

// ---- scaling ----

void CInterface3D::ScalePointToScreen(int& x, int& y) const {
    // Multiply before dividing, as 401 / 800 alone is 0. Results are cut to whole pixels, so a
    // round trip can lose one: at width 1024, 401 becomes 513 and comes back as 400.
    x = x * displayWidth_ / 800;
    y = y * displayHeight_ / 600;
}

void CInterface3D::ScalePointToVirtual(int& x, int& y) const {
    x = x * 800 / displayWidth_;
    y = y * 600 / displayHeight_;
}

void CInterface3D::ScaleRectToScreen(platform::PixelRect& r) const {
    // Scaling corners rather than sizes keeps rectangles that share an edge joined after rounding.
    ScalePointToScreen(r.left, r.top);
    ScalePointToScreen(r.right, r.bottom);
}

void CInterface3D::ScaleRectToVirtual(platform::PixelRect& r) const {
    ScalePointToVirtual(r.left, r.top);
    ScalePointToVirtual(r.right, r.bottom);
}

// ---- panels ----

void CInterface3D::SetBackBuffer(platform::Surface* backBuffer) {
    backBuffer_ = backBuffer;
    pixelFormat_ = backBuffer ? backBuffer->Format() : platform::FormatX888();
}

void CInterface3D::MeasureText(const std::string& text, int font, int& width, int& height) const {
    fonts.MeasurePixels(text, font, width, height);
    // The fonts measure in display pixels. A size can be scaled like a point because the scaling
    // has no offset.
    ScalePointToVirtual(width, height);
}

std::string CInterface3D::GetText(const std::string& key) {
    return shell_ ? shell_->GetText(key) : std::string();
}

// ---- hints and saves ----

void CInterface3D::ResetHudState() {
    for (int i = 0; i < 3; ++i) {
        hudPanelOpen[i] = false;
        hudPanelValue[i] = 0;
    }
}

// On false, `topic` keeps its old value; this happens with no screen or with one that names no
// topic.
bool CInterface3D::GetTopScreenTopic(std::string& topic) {
    CInterfaceScreen* top = GetTopScreen();
    if (top == nullptr)
        return false;
    const char* name = top->GetTutorialTopic();
    if (name == nullptr)
        return false;
    topic = name;
    return true;
}

bool CInterface3D::IsShowTutorialOn() {
    return shell_ != nullptr && shell_->IsShowTutorialOn();
}

void CInterface3D::PushTutorialScreen(const CTutorialRequest& request) {
    if (shell_ == nullptr)
        return;
    // Not first level, so a new picture is taken at any stack depth, even over the bottom screen
    // alone.
    PushScreen(shell_->MakeTutorialScreen(*this, request), true, false);
}

// Must cover the same fields as SetSavedFields; one added to only one of them would not survive
// saving and loading.
CInterfaceSavedFields CInterface3D::GetSavedFields() {
    CInterfaceSavedFields fields;
    for (int i = 0; i < 3; ++i) {
        fields.hudPanelOpen[i] = hudPanelOpen[i];
        fields.hudPanelValue[i] = hudPanelValue[i];
    }
    fields.scriptTutorial = tutorialHints.GetScriptTutorial();
    fields.scriptTutorialPage = tutorialHints.GetScriptTutorialPage();
    fields.objectivePart = objectivePart;
    return fields;
}

void CInterface3D::SetSavedFields(const CInterfaceSavedFields& fields) {
    for (int i = 0; i < 3; ++i) {
        hudPanelOpen[i] = fields.hudPanelOpen[i];
        hudPanelValue[i] = fields.hudPanelValue[i];
    }
    tutorialHints.SetScriptTutorial(fields.scriptTutorial, fields.scriptTutorialPage);
    objectivePart = fields.objectivePart;
}

// The bottom screen is stored, not the top one, so menus open above it do not matter. With no
// screen nothing is written.
void CInterface3D::StoreBottomScreenState(CStream& stream) {
    if (CInterfaceScreen* bottom = GetBottomScreen())
        bottom->StoreState(stream);
}
