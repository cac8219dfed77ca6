/*
 * Supplies the shell with working parts for a real game: adapters that pass its host, window and
 * render device calls on to the platform and the visualizator. InstallGameSystems builds them once
 * as function statics, fills the empty entries of the shell's systems and of the console's
 * targets, and leaves filled entries alone. The host also feeds the test input script into the
 * game, handing its steps to the game flow, the world reports or the interface whenever the shell
 * looks for a message. The device adapter finds its window through g_window, so the window must be
 * created before the device.
 */
#include "app/game_systems.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/app_facade.h"
#include "app/app_interface.h"
#include "app/game_flow.h"
#include "app/shell.h"
#include "app/shell_databases.h"
#include "app/shell_worlds.h"
#include "app/world_reports.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/host_system.h"
#include "platform/raw_file.h"
#include "players/game_data.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct_draw.h"
#include "render/dx_lock.h"
#include "render/screenshot.h"
#include "services/console_commands.h"
#include "services/debug_info.h"
#include "services/interface_host.h"
#include "services/settings.h"
#include "world/world_client_graphics.h"
#include "world/world_server.h"

namespace {

// ---- host ----

class CSystemHost : public IShellHost {
public:
    CSystemHost() : input_(platform::TestInputScript::FromEnvironment()) {}

    bool ReadTextFile(const std::string& path, std::string* text) override {
        // On failure the caller's text stays as it was. An empty file still counts as read: only
        // the opening is tested, and the text becomes an empty string.
        std::ifstream in(ResolveHostPath(path), std::ios::binary);
        if (!in)
            return false;
        std::ostringstream buffer;
        buffer << in.rdbuf();
        *text = buffer.str();
        return true;
    }
    bool CanCreateGraphicsContext() override { return platform::CanCreateGl33Context(); }
    bool AcquireInstanceLock() override {
        // Only a lock held elsewhere refuses the start; every other result of Acquire, a failure
        // to make the lock included, lets the game go on.
        return lock_.Acquire("morvaith.lock") != platform::SingleInstanceLock::Result::HeldElsewhere;
    }
    double GetFreeDiskBytes(const std::string& path) override { return platform::GetFreeDiskBytes(path); }
    void CreateFolder(const std::string& path) override { platform::CreateFolder(path); }
    MessageBoxResult ShowBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                             MessageBoxButtons buttons) override {
        // A box never shows over a full-screen game: the desktop comes back first.
        if (CDXDirectDraw* dd = CDXDirectDraw::GetCurrent())
            if (dd->IsFullScreen())
                dd->FlipToGDISurface();
        return ShowPlatformMessageBox(caption, text, icon, buttons);
    }
    std::string GetCurrentFolder() override {
        char buffer[4096];
        // A path that does not fit the 4096 bytes makes getcwd return null, as does any other
        // failure; "." then still names the current folder for relative paths.
        return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
    }
    std::uint32_t Now() override { return GetMillisecondTime(); }
    void Sleep(std::uint32_t milliseconds) override { SleepMilliseconds(milliseconds); }
    // Besides answering whether a message waits, each call moves the test script on. MainLoopPass
    // asks at the start of every pass, so the script also runs while the window is inactive and no
    // frame is drawn.
    bool PeekMessage() override {
        if (!input_.Empty())
            input_.Run(GetMillisecondTime());
        // Saves and loads of the script wait for the game flow's next turn,
        // reports for the server world's tick.
        platform::TestInputScript::Step step;
        // Takes steps until none is left, so several that fall due together are handed out in one
        // call, in the order they are taken. The tick field has two uses: the server tick for a
        // report, the screen's number for a screen switch. The last branch takes any kind not
        // named above as a load, so a new kind needs its own branch before it.
        while (input_.TakeGameStep(&step)) {
            if (step.kind == platform::TestInputScript::Step::Kind::Save)
                GetAppGameFlow().RequestSave(step.text);
            else if (step.kind == platform::TestInputScript::Step::Kind::Report)
                QueueWorldReport(step.tick, step.text);
            else if (step.kind == platform::TestInputScript::Step::Kind::ClientReport)
                WriteClientWorldReport(step.text);
            else if (step.kind == platform::TestInputScript::Step::Kind::Screen)
                GetAppInterface().SwitchScreen(step.tick);
            else if (step.kind == platform::TestInputScript::Step::Kind::Modal)
                GetAppInterface().PushTestMenu();
            else if (step.kind == platform::TestInputScript::Step::Kind::Zone)
                GetAppGameFlow().RequestZone(step.text);
            else
                GetAppGameFlow().RequestLoad(step.text);
        }
        return platform::GetMessageQueue().Peek();
    }
    bool GetMessage(platform::WindowMessage* message, int* exitCode) override {
        return platform::GetMessageQueue().Get(message, exitCode);
    }
    void WaitMessage(int milliseconds) override { platform::GetMessageQueue().Wait(milliseconds); }
    void PostMessage(const platform::WindowMessage& message) override {
        platform::GetMessageQueue().Post(message);
    }
    void PostQuit(int exitCode) override { platform::GetMessageQueue().PostQuit(exitCode); }

private:
    platform::SingleInstanceLock lock_;
    platform::TestInputScript input_;
};

// ---- window ----

class CGameWindow : public IShellWindow {
public:
    bool Create(const std::string& caption, int width, int height, std::string* error) override {
        window_ =
            platform::DisplayWindow::Create(caption, width, height, GetSettings().fullScreen != 0, error);
        // The new window's activation goes through the message queue like any other message, and
        // is posted only when the window was really made.
        if (window_)
            platform::GetMessageQueue().Post({platform::kMsgActivate, platform::kActivateActive, 0});
        return window_ != nullptr;
    }
    void Destroy() override { window_.reset(); }
    void Minimize() override { platform::MinimizeWindow(Native()); }
    void Restore() override { platform::RestoreWindow(Native()); }
    bool IsMinimized() override { return platform::IsWindowMinimized(Native()); }
    void HideSystemCursor() override { platform::ShowSystemPointer(false); }
    void* GetNativeWindow() override { return Native(); }
    platform::DisplayWindow* Get() { return window_.get(); }

private:
    // Null before Create and after Destroy; the minimize, restore and minimized calls above pass
    // that null on to the platform.
    void* Native() { return window_ ? window_->NativeHandle() : nullptr; }
    std::unique_ptr<platform::DisplayWindow> window_;
};

// Points at the static window of InstallGameSystems, even when the shell already had a window of
// its own. If that static window was never created, Get() gives null and the device's Create stops
// with "no window".
CGameWindow* g_window = nullptr;

// ---- the render device ----

class CRenderDeviceAdapter : public IShellRenderDevice {
public:
    bool Create(const CSettings& s, std::string* error) override {
        if (!g_window || !g_window->Get()) {
            *error = "no window";
            return false;
        }
        // Failures inside are fatal reports with their own box.
        GetRenderDevice()->Create(g_window->Get(), s);
        return true;
    }
    void Destroy() override { GetRenderDevice()->Destroy(); }
    CDXDirectDraw* GetDirectDraw() override { return GetRenderDevice()->GetDirect3DDevice(); }
    void SetGamma(float b, float c, float g) override { GetRenderDevice()->SetGamma(b, c, g); }
    void GetAvailableMemory(std::uint64_t* video, std::uint64_t* texture) override {
        // OpenGL does not tell; the textures of this game fit any current card.
        *video = 512ull << 20;
        *texture = 256ull << 20;
    }
    bool BeginScene() override { return GetRenderDevice()->BeginScene() != 0; }
    void EndScene() override { GetRenderDevice()->EndScene(); }
    // Changes the active bit alone and keeps the other flags. MainLoopPass reads the bit back
    // through IsActive and runs no frame while it is clear.
    void SetActive(bool active) override {
        CD3DVisualizator* d = GetRenderDevice();
        d->SetFlags(active ? (d->GetFlags() | kDeviceActive) : (d->GetFlags() & ~kDeviceActive));
    }
    bool IsActive() override { return (GetRenderDevice()->GetFlags() & kDeviceActive) != 0; }
    bool IsFullScreen() override {
        CDXDirectDraw* dd = GetDirectDraw();
        return dd && dd->IsFullScreen();
    }
    // Surfaces in CPU memory and OpenGL framebuffers are never lost.
    void RestoreAllSurfaces() override {}
    void RestoreSurfaces() override { GetRenderDevice()->RestoreSurfaces(); }
    void RestoreDisplayMode() override {
        if (CDXDirectDraw* dd = GetDirectDraw())
            dd->RestoreDisplayMode();
    }
    // With no DirectDraw object there is nothing to show, and that counts as success. Otherwise
    // the gamma is applied before the flip, so a change shows with this very frame; the layer's
    // result 0 means success.
    bool Flip() override {
        CDXDirectDraw* dd = GetDirectDraw();
        if (!dd)
            return true;
        GetRenderDevice()->ApplyGamma();
        return dd->Flip() == 0;
    }
    void Clear() override { GetRenderDevice()->Clear(); }
    void BlankScreen() override {
        CDXDirectDraw* dd = GetDirectDraw();
        if (!dd || !dd->GetPrimarySurface())
            return;
        {
            // The inner block ends the lock before PresentPrimary runs. The fill covers only the
            // viewport, and its result is kept as the primary surface's last result.
            CDXLock lock;
            platform::PixelRect v = dd->GetViewport();
            dd->GetPrimarySurface()->SetLastResult(dd->GetPrimarySurface()->GetSurface()->Fill(&v, 0));
        }
        PresentPrimary();
    }
    void PresentPrimary() override {
        CDXDirectDraw* dd = GetDirectDraw();
        if (dd && dd->GetPrimarySurface())
            dd->GetDevice()->Present(*dd->GetPrimarySurface()->GetSurface(), 0, 0);
    }
    void DeleteGeneratedTextures() override { GetClientGraphics().DeleteGeneratedTextures(); }
};

// The console's "fps" and "lastfps" read the render device's frame time.
class CDeviceFrameTime : public CFrameTimeSource {
public:
    std::uint32_t GetFrameTime() override { return GetRenderDevice()->GetFrameTime(); }
};

} // namespace

// Must run before the shell uses its systems. The adapters are static because the shell keeps
// plain pointers to them for as long as the program runs. A second call changes nothing that the
// first one filled.
void InstallGameSystems(ShellSystems& s) {
    static CSystemHost host;
    static CGameWindow window;
    static CRenderDeviceAdapter device;
    g_window = &window;
    if (!s.worlds)
        s.worlds = &GetShellWorlds();
    if (!s.databases)
        s.databases = &GetShellDatabases();
    if (!s.host)
        s.host = &host;
    if (!s.window)
        s.window = &window;
    if (!s.device)
        s.device = &device;
    if (!s.ui)
        s.ui = &GetAppInterface();
    if (!s.newGameDataRecord)
        s.newGameDataRecord = NewGameDataRecord;
    if (!s.newPartyRecord)
        s.newPartyRecord = NewPartyRecord;
    static CDeviceFrameTime frameTime;
    // The targets are taken out, completed and set back as a whole, so those installed earlier by
    // others survive.
    ConsoleTargets targets = GetConsoleCommands().GetTargets();
    if (!targets.frameTime)
        targets.frameTime = &frameTime;
    if (!targets.app)
        targets.app = &GetShellAppFacade();
    if (!targets.client)
        targets.client = &GetShellClientFacade();
    // Built on the first call only, even if a server target is already set, and bound to the
    // server world of that moment.
    static CWorldServerFacade serverFacade(GetServerWorld());
    if (!targets.server)
        targets.server = &serverFacade;
    GetConsoleCommands().SetTargets(targets);
}
