// The program's interface: the interface manager (CInterface3D) driven by the
// shell's frame, input and start-up calls, with what the manager reaches
// outside the interface (console window, chat panel, screenshots, key
// bindings, pause, network game, texts) answered from the program. Until the
// screens are built every screen id shows the world view stand-in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/chat_panel_element.h"
#include "ui/console_window.h"
#include "app/shell_services.h"
#include "platform/dx_mouse.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct_draw.h"
#include "services/interface_host.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/minimap_panel.h"
#include "ui/device_fade_canvas.h"
#include "ui/interface3d.h"
#include "ui/render_cursor_host.h"

class ICampHost;

class CAppInterface : public IShellInterface,
                      public IInterfaceShell,
                      public CInterfaceHost,
                      public IChatSender {
public:
    CAppInterface();
    ~CAppInterface() override;

    CInterface3D& GetManager() { return manager_; }
    CConsoleWindow& GetConsole() { return console_; }
    CChatPanel& GetChat() { return chat_; }
    // The chat panel's network side: a line typed in a network game goes to
    // the client session as a chat line.
    void SendChat(const std::string& text) override;
    // The modal screens the screens push by name (the escape menu and, as
    // they come, the screens it opens); null for a name not built yet.
    static std::unique_ptr<CInterfaceScreen> MakeModalScreen(CInterface3D& owner, const std::string& name);
    // The server's screen switch and the test input's "screen:" step.
    void SwitchScreen(int id);
    // The test input's "modal" step: a first-level menu that draws only a
    // white square at (350, 250)-(450, 350), pushed with the background
    // capture, so the greyed frame shows around it.
    void PushTestMenu();

    // IShellInterface
    void Create(CDXDirectDraw* display) override;
    void Destroy() override;
    void Update() override;
    void Draw3D() override;
    void Draw2D() override;
    bool HasTopScreen() override { return manager_.GetTopScreen() != nullptr; }
    bool IsDrawingAllowed() override { return true; }
    void OnKeyDown(std::uint32_t key, int repeat, int flags) override;
    void OnKeyUp(std::uint32_t key, int repeat, int flags) override;
    void OnChar(std::uint32_t character, int repeat, int flags) override;
    void OnMouseMove(std::uint32_t keys, int x, int y) override;
    void OnLButtonDown(std::uint32_t keys, int x, int y) override;
    void OnLButtonUp(std::uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(std::uint32_t keys, int x, int y) override;
    void OnRButtonDown(std::uint32_t keys, int x, int y) override;
    void OnRButtonUp(std::uint32_t keys, int x, int y) override;
    void OnRButtonDblClk(std::uint32_t keys, int x, int y) override;
    void OnMouseWheel(std::uint32_t keys, int delta, int x, int y) override;
    void ProcessPendingPopAll() override { manager_.ProcessPendingPopAll(); }
    void ResetInputState() override;
    // The mouse device and the software cursor: the device opens with the
    // window, the shapes load from the texture packs and follow the pointer
    // of the window messages.
    void CreateMouseDevice() override {}
    void StartMouse() override;
    void SetMouseAcquired(bool acquired) override;
    void ReleaseMouseDevice() override;
    void LoadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) override;
    void ReloadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) override;
    void SetCursorVisible(bool visible) override;
    void LockCursor() override;
    void UnlockCursor() override;
    void DrawCursorToFrame() override;
    void SaveCursorBackground(bool fromPrimary) override;
    void ShutdownCursor() override;

    // IInterfaceShell
    // The screens' cursor shapes (wait, attack, targeting ...) go to the
    // program's software cursor; before its shapes are made, or after they
    // are let go, nothing changes.
    void SetCursorShape(int shape) override;
    void GetCursorPosition(int& x, int& y) override {
        x = mouseX_;
        y = mouseY_;
    }
    // The camera's drags: the software cursor held still, its motion sums
    // taken under its lock. Letting the cursor go already puts the system's
    // pointer where the cursor stands.
    void FreezeCursor(bool frozen) override;
    void TakeCursorMotion(int& x, int& y) override;
    void ResetCursorMotion() override;
    bool IsPaused() override;
    void SetPaused(bool paused) override;
    bool IsNetworkGame() override;
    // The client session's state (2 connected), 0 without one.
    int GetClientSessionState() override;
    void CloseSessions() override;
    void QuitNetworkGame() override;
    int GetKeyAction(int keyCode) override;
    void TakeScreenshot() override;
    bool IsConsoleVisible() override { return console_.IsShown(); }
    void ShowConsole(bool visible) override { console_.Show(visible); }
    void ConsoleKeyDown(int key, int, int) override { console_.OnKeyDown(static_cast<std::uint32_t>(key)); }
    void ConsoleChar(int character, int, int) override {
        console_.OnChar(static_cast<std::uint32_t>(character));
    }
    void ConsoleKeyUp(int key, int, int) override { console_.OnKeyUp(static_cast<std::uint32_t>(key)); }
    CInputHandler* GetOpenChatInput() override;
    void PlaceDebugPanel(const ScreenRect& rect) override;
    // Onto the render device's 3D device; nothing without one.
    void SetRenderState(int state, std::uint32_t value) override;
    void UpdateChat() override;
    bool IsShowTutorialOn() override;
    void LogLine(const std::string& text) override;
    void DrawChat() override;
    void DrawOverlays() override;
    std::string GetText(const std::string& key) override;
    void AddChatMessage(const std::string& line) override;
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D& owner) override;
    void PlayMovie(const std::string& path, int holdMilliseconds) override;
    void RequestQuit(int exitCode) override;
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D& owner,
                                                         const CTutorialRequest& request) override;
    std::int32_t GetKeyboardLayoutSetting() override;
    void RenderFrame(bool present) override;
    void SetDebugValue(const std::string& name, const std::string& value) override;

    // CInterfaceHost: the console and debug panel's calls go through the
    // interface manager.
    void AddConsoleLine(const std::string& text) override { manager_.AddConsoleLine(text); }
    void SetConsolePlacement(const ScreenRect& rect) override { manager_.SetConsolePlacement(rect); }
    void SetConsoleHistory(int lines) override { manager_.SetConsoleHistory(lines); }
    void SetDebugPanelPlacement(const ScreenRect& rect) override { manager_.SetDebugPanelPlacement(rect); }
    void ShowFps(bool show) override { manager_.ShowFps(show); }
    void StartFade(int milliseconds) override { manager_.fade.Start(milliseconds); }
    void RebuildTopScreenAssortment() override;
    ScreenRect ScaleRectToScreen(const ScreenRect& rect) override;
    ScreenRect ScaleRectToVirtual(const ScreenRect& rect) override;
    int GetDisplayWidth() override { return dd_ ? dd_->GetViewport().Width() : 800; }
    int GetDisplayHeight() override { return dd_ ? dd_->GetViewport().Height() : 600; }

private:
    class CChatInput : public CInputHandler {
    public:
        explicit CChatInput(CAppInterface& owner) : owner_(owner) {}
        void OnKeyDown(int key, int, int) override;
        void OnChar(int character, int, int) override;

    private:
        CAppInterface& owner_;
    };

    int MeasureVirtual(const std::string& text);
    void InstallScreens();
    void DrawConsole();

    CInterface3D manager_;
    CDXDirectDraw* dd_ = nullptr;
    CConsoleWindow& console_ = manager_.GetConsoleWindow();
    CChatPanel& chat_ = manager_.GetChatPanel();
    CChatInput chatInput_{*this};
    // The console's panel at its display rectangle; none while it is hidden.
    std::unique_ptr<CI3DSurface> consolePanel_;
    // The chat's lines and input line as panels over the screens.
    std::unique_ptr<CChatPanelElement> chatElement_;
    std::shared_ptr<platform::TextFont> font_;
    // The pointer of the last mouse message; the cursor thread reads it too.
    std::atomic<int> mouseX_{0};
    std::atomic<int> mouseY_{0};
    platform::CDXMouse mouse_;
    std::unique_ptr<CRenderCursorHost> cursorHost_;
    // The world the battle screen commands (the program's client world).
    std::unique_ptr<IBattleWorld> battleWorld_;
    std::unique_ptr<IMinimapWorld> minimapWorld_;
    std::unique_ptr<ICampHost> campHost_;
    // Visibility asked for while the shapes are not there yet (the loading
    // movie's stages run before them); applied once they are made.
    bool cursorVisible_ = true;
    // The fade is a rectangle the render device blends over the frame.
    CDeviceFadeCanvas fadeCanvas_{[] { return GetRenderDevice(); }};
};

// The program's interface, installed by InstallGameSystems.
CAppInterface& GetAppInterface();
