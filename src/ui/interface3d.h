// The interface manager: the stack of screens (bottom first, only the top
// draws and gets input), the per-frame update with its pop, autosave,
// close-all and lost-connection duties, input routing with the console,
// screenshot and help keys, screens built by id, the tutorial hints, the
// fade and the interface's block of saved games.
//
// Everything outside the interface (cursor, pause, network game, console,
// chat, key bindings, screenshots, message pump) is reached through
// IInterfaceShell, so tests run the manager against a recording shell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"
#include "services/key_bindings.h"
#include "ui/console_window.h"
#include "ui/i3d_surface.h"
#include "ui/input_handler.h"
#include "ui/interface_block.h"
#include "ui/interface_fonts.h"
#include "ui/interface_screen.h"
#include "ui/keyboard_layout.h"
#include "ui/screen_fade.h"
#include "ui/tutorial_hints.h"

namespace platform {
class Surface;
}
class CBaseObject;
class CChatPanel;
class CConsoleWindow;
struct ScreenRect;
class CParty;
class CFigureManager;
class CMaterialManager;
class CTextureManager;
class CVisualizator;

// The managers elements take their pictures, materials and sprites from, and
// the device the 3D pass draws with. Any may be null (elements then make no
// pictures or sprites).
struct CInterfaceGraphics {
    CTextureManager* textures = nullptr;
    CMaterialManager* materials = nullptr;
    CFigureManager* figures = nullptr;
    CVisualizator* device = nullptr;
};

class IInterfaceShell {
public:
    virtual ~IInterfaceShell() = default;
    // 0 normal, 3 wait.
    virtual void SetCursorShape(int /*shape*/) {}
    virtual void GetCursorPosition(int& x, int& y) { x = y = 0; }
    // The cursor held still where it is (its motion still summed) or let go.
    virtual void FreezeCursor(bool /*frozen*/) {}
    // The cursor's summed relative motion since the last reset, read and
    // reset in one step under the cursor's lock (its thread adds to the sums).
    virtual void TakeCursorMotion(int& x, int& y) { x = y = 0; }
    virtual void ResetCursorMotion() {}
    // Moves the system's pointer to the display point.
    virtual void SetSystemCursorPosition(int /*x*/, int /*y*/) {}
    virtual void PumpMessages() {}
    virtual void SetInterfaceReady(bool /*ready*/) {}
    virtual bool IsPaused() { return false; }
    virtual void SetPaused(bool /*paused*/) {}
    virtual bool IsNetworkGame() { return false; }
    virtual int GetClientSessionState() { return 0; }
    virtual void CloseSessions() {}
    virtual void QuitNetworkGame() {}
    // The key-binding table's action of a key code 0..511, -1 for none.
    virtual int GetKeyAction(int /*keyCode*/) { return -1; }
    // Writes the next screenshot without overwriting an earlier one.
    virtual void TakeScreenshot() {}
    virtual bool IsConsoleVisible() { return false; }
    virtual void ShowConsole(bool /*visible*/) {}
    virtual void ConsoleKeyDown(int /*key*/, int /*repeat*/, int /*flags*/) {}
    virtual void ConsoleChar(int /*character*/, int /*repeat*/, int /*flags*/) {}
    virtual void ConsoleKeyUp(int /*key*/, int /*repeat*/, int /*flags*/) {}
    // The chat panel's input line, when it is open; null otherwise.
    virtual CInputHandler* GetOpenChatInput() { return nullptr; }
    // The debug watch panel's placement on the virtual screen.
    virtual void PlaceDebugPanel(const ScreenRect& /*rect*/) {}
    // A render state of the 3D device (state number and value as the
    // device's own render-state table numbers them).
    virtual void SetRenderState(int /*state*/, std::uint32_t /*value*/) {}
    virtual void UpdateChat() {}
    virtual bool IsShowTutorialOn() { return false; }
    virtual void LogLine(const std::string& /*text*/) {}
    // The chat panel's lines and input line, drawn over the screens.
    virtual void DrawChat() {}
    // The debug panel's update and the console window, drawn over
    // everything else.
    virtual void DrawOverlays() {}
    // One frame drawn (3D pass, then 2D pass) and not presented, for the
    // background capture of a push; `present` draws and presents it (notices).
    virtual void RenderFrame(bool /*present*/) {}
    // A named value of the debug watch list.
    virtual void SetDebugValue(const std::string& /*name*/, const std::string& /*value*/) {}
    // The text table's text of a key; empty when it has none.
    virtual std::string GetText(const std::string& /*key*/) { return std::string(); }
    // A finished chat line ("^" and a colour digit before the text).
    virtual void AddChatMessage(const std::string& /*line*/) {}
    // Plays a movie named below the game's CD folder, every frame held
    // holdMilliseconds (Escape or Space cuts a hold short).
    virtual void PlayMovie(const std::string& /*path*/, int /*holdMilliseconds*/) {}
    // Ends the program after this frame with the exit code.
    virtual void RequestQuit(int /*exitCode*/) {}
    // The lost-connection box (command 0x990000) and the tutorial screen.
    virtual std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D& owner) = 0;
    virtual std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D& owner,
                                                                 const CTutorialRequest& request) = 0;
    // The installed keyboard layouts (this platform offers one, and
    // activating it changes nothing) and the setting "Keyboard Layout".
    virtual std::vector<KeyboardLayoutEntry> GetKeyboardLayouts() { return {{0x04090409u, true}}; }
    virtual std::int32_t GetKeyboardLayoutSetting() { return 1033; }
};

// The main menus' lightning timer: no strike is tried before the clock has
// passed it. Unset at start (the first try comes at once); the clock wraps at
// 2^32, so the test is a signed difference.
struct CMenuLightningTimer {
    bool set = false;
    std::uint32_t until = 0;
    bool HasPassed(std::uint32_t now) const { return !set || static_cast<std::int32_t>(now - until) > 0; }
    void SetUntil(std::uint32_t time) {
        set = true;
        until = time;
    }
    void Reset() { *this = CMenuLightningTimer{}; }
};

class CInterface3D : public ITutorialHost, public IInterfaceBlockOwner {
public:
    static constexpr int kLostConnectionCommand = 0x990000;
    static constexpr int kLostConnectionOk = 0x990001;
    static constexpr int kCursorDefault = 0;
    static constexpr int kCursorWait = 3;
    static constexpr int kHelpAction = 59;
    static constexpr int kConsoleKey = 0x29;
    static constexpr int kScreenshotKey = 0x46;
    static constexpr int kScreenIdCount = 10;

    using ScreenFactory = std::function<std::unique_ptr<CInterfaceScreen>(CInterface3D&)>;

    CInterface3D();
    ~CInterface3D() override;
    CInterface3D(const CInterface3D&) = delete;
    CInterface3D& operator=(const CInterface3D&) = delete;

    // Display size 0 (no display surface) means 800 x 600. Makes the three
    // fonts at `displayDpi` (fatal when they cannot be made), chooses the
    // keyboard layout and loads the key bindings.
    void Create(IInterfaceShell& shell, int displayWidth, int displayHeight, const std::string& workPath);
    // Writes the tutorial topics, and the key bindings when they changed
    // since Create (an unchanged "keyboard.ini" is left as it is).
    void Destroy();

    // Dots per inch of the display, read at Create (96: factor 1.0).
    int displayDpi = 96;
    // An interface sample: priority 1000, level 100, centred, not speech.
    // The sound's id, -1 when nothing plays.
    int PlaySound(const std::string& name, bool loop);
    void StopSound(int id);
    // The layout Create chose.
    std::uint32_t GetKeyboardLayout() const { return keyboardLayout_; }

    // ---- screen stack ----
    void SetScreen(std::unique_ptr<CInterfaceScreen> screen);
    void PushScreen(std::unique_ptr<CInterfaceScreen> screen, bool grabBackground, bool firstLevel);
    void RequestPop(int code) {
        popRequested_ = true;
        popResult_ = code;
    }
    void CloseAllScreens();
    // Closes the screens above the bottom one as pops do, without OnCommand.
    void PopToBottom();
    // The same at the next Update.
    void RequestPopToBottom() { popToBottomRequested_ = true; }
    void ProcessPendingPopAll();
    void Update();
    CInterfaceScreen* GetTopScreen() const { return screens_.empty() ? nullptr : screens_.back().get(); }
    CInterfaceScreen* GetBottomScreen() const { return screens_.empty() ? nullptr : screens_.front().get(); }
    std::size_t GetScreenCount() const { return screens_.size(); }

    // ---- drawing ----
    // The close-all request, the captured background behind modal screens,
    // the top screen's 3D pass, then the fade over it.
    void Draw3D(IFadeCanvas& canvas);
    // The top screen's 2D pass and tooltips, the notice, the background
    // capture a push asked for, the chat (in a network game with one screen
    // only), the frame-rate panel, then the debug panel and the console.
    void Draw2D();
    // The frame-rate panel on or off.
    void ShowFps(bool show);
    // "%.1f" of frames per second over a span of milliseconds.
    static std::string FrameRateText(std::uint32_t frames, std::uint32_t milliseconds);
    // One line shown at once, in a frame of its own.
    void ShowNotice(const std::string& text);
    // The milliseconds the frame rate is measured on (the platform's by default).
    void SetClock(IFadeClock* clock) { clock_ = clock; }

    // 0 none, 1 capture asked, 2 shown, 3 further capture asked, 4 further shown.
    int GetCaptureState() const { return captureState_; }
    CI3DSurface* GetCapture() const { return capture_.get(); }
    CI3DSurface* GetPreviousCapture() const { return previousCapture_.get(); }
    CI3DSurface* GetFpsPanel() const { return fpsPanel_.get(); }
    // The 256 x 192 picture for the save screen (5:6:5), empty when none.
    const std::vector<std::uint16_t>& GetThumbnail() const { return thumbnail_; }
    // Set by the program when the free video memory is small: the capture
    // is then a quarter-size panel stretched over the display.
    bool lowVideoMemory = false;

    // ---- screens by id ----
    void SetScreenFactory(int id, ScreenFactory factory);
    // 0 changes nothing; ids without a screen log a line and change nothing.
    void SetScreenById(int id);
    static bool IsScreenId(int id) { return id >= 1 && id <= 9 && id != 6; }

    // ---- notifications from the world and the network, for the top screen ----
    // A script or server text command: say, say_block, tutorial, briefing,
    // autosave, endofgame; anything else is ignored.
    void OnServerText(const char* text);
    void OnCombatMessage(int number, int kind);
    void OnEndOfGame();
    // A party variable changed; one of three or more dotted parts set to
    // 1.0 makes its third part the objective.
    void OnScriptVariable(const std::string& name, float value);
    // The objects the player received (none when some were taken), the
    // money difference and the flag of the message.
    void NotifyPlayerList(const std::vector<CBaseObject*>& objects, int moneyDifference, int flag);
    void NotifyHeroAdded(int unitKey);
    void NotifyHeroRemoved(int unitKey);
    void NotifyLobbyEvent(int entry);
    // An exchange between players completed: what the partner gave, what
    // the player gave, and the player's party as it was when accepting.
    void NotifyExchangeDone(CParty& partner, CParty& offered, CParty& caller);
    // Colour 0..7 (others show as 0).
    void AddChatLine(const std::string& text, int colour);
    // The event's text (empty outside 0..12) with the player's name in its
    // one "%s"; a text with any other conversion is shown as it stands.
    std::string GetNetworkEventText(int event, const char* playerName);

    // ---- input ----
    void OnLButtonDown(int buttons, int x, int y);
    void OnLButtonUp(int buttons, int x, int y);
    void OnMouseMove(int buttons, int x, int y);
    void OnRButtonDown(int buttons, int x, int y);
    void OnRButtonUp(int buttons, int x, int y);
    void OnLButtonDblClk(int buttons, int x, int y);
    void OnRButtonDblClk(int buttons, int x, int y);
    int OnMouseWheel(int keys, int delta, int x, int y);
    void OnKeyDown(int key, int repeatCount, int keyFlags);
    void OnChar(int character, int repeatCount, int keyFlags);
    void OnKeyUp(int key, int repeatCount, int keyFlags);
    void ResetInputState();
    // Opens the chat panel's input line, emptied, unless it is open.
    void OpenChatInput();
    // Empties the chat panel's lines unless its input line is open.
    void ClearChatMessages();
    void SetCaptureHandler(CInputHandler* handler) { captureHandler_ = handler; }

    // ---- console window and debug panel ----
    // The interface's own console window and chat panel; the shell draws
    // them and feeds them its keys.
    CConsoleWindow& GetConsoleWindow() { return console_; }
    CChatPanel& GetChatPanel() { return chat_; }
    // A flushed log text for the console window; nothing without one.
    void AddConsoleLine(const std::string& text);
    // The console's rectangle on the virtual screen and its history depth;
    // nothing without a console window.
    void SetConsolePlacement(const ScreenRect& rect);
    void SetConsoleHistory(int lines);
    void SetDebugPanelPlacement(const ScreenRect& rect);
    // What lies outside the interface; null before Create.
    IInterfaceShell* GetShell() const { return shell_; }
    // The key-binding table's action of a key code (the key flags' low 9
    // bits), -1 for none or without a shell.
    int GetKeyAction(int keyCode) const {
        return shell_ != nullptr ? shell_->GetKeyAction(keyCode & 0x1FF) : -1;
    }
    CInputHandler* GetCaptureHandler() const { return captureHandler_; }

    bool ctrlDown = false;
    bool shiftDown = false;
    bool altDown = false;
    bool leftDoubleClick = false;
    bool rightButtonDown = false;
    bool autosaveRequested = false;
    bool disconnected = false;
    bool closeAllRequested = false;
    // The quest the player chose last on a quest screen; the next one opens on
    // it when it is listed. Kept here, not in the screen, so every screen of
    // one interface shares it and a new interface starts empty.
    std::string lastSelectedQuestId;
    // The quest a script variable gave the party last ("q.<zone>.<id>" set
    // to 1); the island's quest list opens on it.
    std::string lastActivatedQuestId;

    // ---- scaling between the 800 x 600 virtual screen and the display ----
    void ScalePointToScreen(int& x, int& y) const;
    void ScalePointToVirtual(int& x, int& y) const;
    int GetDisplayWidth() const { return displayWidth_; }
    int GetDisplayHeight() const { return displayHeight_; }
    void ScaleRectToScreen(platform::PixelRect& r) const;
    void ScaleRectToVirtual(platform::PixelRect& r) const;
    int GetMouseX() const { return mouseX_; }
    int GetMouseY() const { return mouseY_; }

    // ---- panels ----
    // The surface panels blit into and grab from (the render surface); its
    // pixel format becomes the panels' own. Null: panels draw nowhere.
    void SetBackBuffer(platform::Surface* backBuffer);
    platform::Surface* GetBackBuffer() const { return backBuffer_; }
    const platform::SurfacePixelFormat& GetPixelFormat() const { return pixelFormat_; }
    // Extent of a text on one line in virtual units; 0, 0 without fonts.
    void MeasureText(const std::string& text, int font, int& width, int& height) const;
    CInterfaceFonts fonts;
    CInterfaceGraphics graphics;
    // Clear: screens draw nothing (their updates still run).
    bool screensVisible = true;
    // The text table's text of a key; empty when it has none.
    std::string GetText(const std::string& key);
    // The duration of the last frame in seconds, which tooltips and scrolling
    // advance by.
    float GetFrameSeconds() const { return frameSeconds_; }
    void SetFrameSeconds(float seconds) { frameSeconds_ = seconds; }

    // ---- tutorial hints, fade, saved games ----
    void ShowTutorial(bool forced) { tutorialHints.ShowTutorial(*this, forced); }
    void ShowScriptTutorial(bool replay) { tutorialHints.ShowScriptTutorial(*this, replay); }
    void ResetHudState();
    void SaveState(CStream& stream) { interfaceBlock.Write(stream); }
    bool LoadState(CStream& stream, std::int32_t version) { return interfaceBlock.Read(stream, version); }
    void SaveBottomScreenState(CStream& stream) { interfaceBlock.SaveBottomScreenState(stream); }

    CTutorialHints tutorialHints;
    CScreenFade fade;
    // Shared by every main menu made in this interface.
    CMenuLightningTimer menuLightningTimer;
    CInterfaceBlock interfaceBlock{*this};

    // The HUD state kept from one battle screen to the next and in saved
    // games: the unit panel's, the minimap's and the message log's hidden
    // flags; the unit panel's mode, the log's page and the speed flag.
    bool hudPanelOpen[3] = {false, false, false};
    std::int32_t hudPanelValue[3] = {0, 0, 0};
    std::string objectivePart;

    // ITutorialHost
    bool GetTopScreenTopic(std::string& topic) override;
    bool IsShowTutorialOn() override;
    void PushTutorialScreen(const CTutorialRequest& request) override;
    // IInterfaceBlockOwner
    CInterfaceSavedFields GetSavedFields() override;
    void SetSavedFields(const CInterfaceSavedFields& fields) override;
    void StoreBottomScreenState(CStream& stream) override;

private:
    // Screens closed while code of theirs may still run are kept here until
    // the outermost entry point returns.
    class EntryGuard {
    public:
        explicit EntryGuard(CInterface3D& owner) : owner_(owner) { ++owner_.entryDepth_; }
        ~EntryGuard();
        EntryGuard(const EntryGuard&) = delete;
        EntryGuard& operator=(const EntryGuard&) = delete;

    private:
        CInterface3D& owner_;
    };

    void CloseTop();
    void CloseEveryScreen();
    void ClearInputFlags();
    void ApplyOneScreenRule();
    void Activate(std::unique_ptr<CInterfaceScreen> screen);
    void SetScreenRenderStates();
    CConsoleWindow* ConsoleWindow();
    void Cursor(int shape);
    CInputHandler* MouseReceiver();
    void DropCaptures();
    void AfterPopCaptures();
    std::unique_ptr<CI3DSurface> NewCapture();
    std::uint32_t Now() const;

    IInterfaceShell* shell_ = nullptr;
    CConsoleWindow console_;
    // Measures nothing until its owner gives it the font's measure.
    CChatPanel chat_{[](const std::string&) { return 0; }};
    std::string workPath_;
    std::uint32_t keyboardLayout_ = 0;
    std::array<std::int8_t, kKeyCodeCount> loadedBindings_{};
    bool bindingsLoaded_ = false;
    int displayWidth_ = 800;
    int displayHeight_ = 600;
    platform::Surface* backBuffer_ = nullptr;
    float frameSeconds_ = 0.0f;
    IFadeClock* clock_ = nullptr;
    int captureState_ = 0;
    std::unique_ptr<CI3DSurface> capture_;
    std::unique_ptr<CI3DSurface> previousCapture_;
    std::vector<std::uint16_t> thumbnail_;
    std::unique_ptr<CI3DSurface> noticePanel_;
    std::unique_ptr<CI3DSurface> fpsPanel_;
    std::uint32_t fpsLastTime_ = 0;
    std::uint32_t fpsFrames_ = 0;
    std::uint32_t lastFrameTime_ = 0;
    bool haveFrameTime_ = false;
    platform::SurfacePixelFormat pixelFormat_ = platform::FormatX888();
    int mouseX_ = 0;
    int mouseY_ = 0;
    std::vector<std::unique_ptr<CInterfaceScreen>> screens_;
    std::vector<std::unique_ptr<CInterfaceScreen>> closed_;
    int entryDepth_ = 0;
    CInputHandler* captureHandler_ = nullptr;
    bool popRequested_ = false;
    int popResult_ = 0;
    bool popToBottomRequested_ = false;
    bool pausedBeforeMenus_ = false;
    std::array<ScreenFactory, kScreenIdCount> factories_;
};
