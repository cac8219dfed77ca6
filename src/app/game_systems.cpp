#include "app/game_systems.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/app_facade.h"
#include "app/console_window.h"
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
        return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
    }
    std::uint32_t Now() override { return GetMillisecondTime(); }
    void Sleep(std::uint32_t milliseconds) override { SleepMilliseconds(milliseconds); }
    bool PeekMessage() override {
        if (!input_.Empty())
            input_.Run(GetMillisecondTime());
        // Saves and loads of the script wait for the game flow's next turn,
        // reports for the server world's tick.
        platform::TestInputScript::Step step;
        while (input_.TakeGameStep(&step)) {
            if (step.kind == platform::TestInputScript::Step::Kind::Save)
                GetAppGameFlow().RequestSave(step.text);
            else if (step.kind == platform::TestInputScript::Step::Kind::Report)
                QueueWorldReport(step.tick, step.text);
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
        if (window_)
            platform::GetMessageQueue().Post({platform::kMsgActivate, platform::kActivateActive, 0});
        return window_ != nullptr;
    }
    void Destroy() override { window_.reset(); }
    void Minimize() override { platform::MinimizeWindow(Native()); }
    void Restore() override { platform::RestoreWindow(Native()); }
    bool IsMinimized() override { return platform::IsWindowMinimized(Native()); }
    void HideSystemCursor() override { platform::ShowSystemPointer(false); }
    platform::DisplayWindow* Get() { return window_.get(); }

private:
    void* Native() { return window_ ? window_->NativeHandle() : nullptr; }
    std::unique_ptr<platform::DisplayWindow> window_;
};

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

// ---- console screen ----

// Stands in for the interface: one screen that shows the console window at
// its place and the chat lines, and gives it the keyboard. Print Screen saves
// the frame as "shot%.4d.bmp".
class CConsoleScreen : public CQuietInterface, public CInterfaceHost {
public:
    CConsoleScreen() : chat_([this](const std::string& text) { return MeasureVirtual(text); }) {}

    void Create(CDXDirectDraw* display) override {
        dd_ = display;
        GetRenderDevice()->SetClearColor(CShellWorlds::kBackground);
        SetInterfaceHost(this);
        console_.SetPosition(ScreenRect{0, 0, 800, 150}, this);
        console_.Show(true);
        GetDebugInfo().Init(this);
        font_ = platform::TextFont::Create(platform::FontDesc{"Arial", -14, 400, false});
    }
    void Destroy() override {
        GetDebugInfo().Shutdown();
        if (GetInterfaceHost() == this)
            SetInterfaceHost(nullptr);
        surface_.Reset(nullptr);
        dd_ = nullptr;
    }
    void Update() override { chat_.Expire(GetMillisecondTime()); }
    // The scene has been cleared to the background colour; the client
    // world draws into it.
    void Draw3D() override {
        if (!dd_ || !dd_->GetRenderSurface())
            return;
        if (auto* worlds = dynamic_cast<CShellWorlds*>(GetShellSystems().worlds))
            worlds->Draw();
    }
    void Draw2D() override {
        if (!dd_ || !dd_->GetRenderSurface())
            return;
        GetDebugInfo().Update();
        platform::Surface* target = dd_->GetRenderSurface()->GetSurface();
        if (!surface_ || surface_->GetWidth() != console_.Width() ||
            surface_->GetHeight() != console_.Height()) {
            surface_.Reset(new CDXDirectDrawSurface());
            surface_->CreateDDSurfaceOffscreen(dd_, console_.Width(), console_.Height());
            console_.AddText(""); // draw afresh
        }
        platform::Surface* s = surface_->GetSurface();
        CDXLock lock;
        if (console_.IsDirty()) {
            platform::PixelView view;
            if (s->Lock(nullptr, platform::kLockWait | platform::kLockWriteOnly, &view, nullptr) == 0) {
                console_.Draw(view);
                s->Unlock();
            }
        }
        const ScreenRect& r = console_.GetScreenRect();
        platform::PixelRect dst{r.left, r.top, std::min(r.right, target->Width()),
                                std::min(r.bottom, target->Height())};
        platform::PixelRect src{0, 0, dst.Width(), dst.Height()};
        target->Blit(&dst, *s, &src, false);
        if (font_ && !chat_.GetLines().empty()) {
            platform::PixelView view;
            if (target->Lock(nullptr, platform::kLockWait, &view, nullptr) == 0) {
                chat_.Draw(view, *font_, target->Width() / 800.0f, target->Height() / 600.0f);
                target->Unlock();
            }
        }
    }
    bool HasTopScreen() override { return true; }

    void OnKeyDown(std::uint32_t key, int, int) override {
        if (key == platform::kVkSnapshot) {
            if (dd_ && dd_->GetRenderSurface()) {
                std::string file = SaveScreenshot(*dd_->GetRenderSurface());
                if (!file.empty())
                    chat_.AddMessage("^2Screenshot " + file, GetMillisecondTime());
            }
            return;
        }
        console_.OnKeyDown(key);
    }
    void OnKeyUp(std::uint32_t key, int, int) override { console_.OnKeyUp(key); }
    void OnChar(std::uint32_t c, int, int) override { console_.OnChar(c); }
    void OnMouseWheel(std::uint32_t, int delta, int, int) override {
        console_.OnKeyDown(delta > 0 ? platform::kVkPrior : platform::kVkNext);
    }
    void ResetInputState() override {
        console_.OnKeyUp(platform::kVkShift);
        console_.OnKeyUp(platform::kVkControl);
    }

    // CInterfaceHost
    void AddConsoleLine(const std::string& text) override { console_.AddText(text); }
    void SetConsolePlacement(const ScreenRect& rect) override { console_.SetPosition(rect, this); }
    void SetConsoleHistory(int lines) override { console_.SetHistoryDepth(lines); }
    void ShowFps(bool) override {}
    void StartFade(int) override {}
    void RebuildTopScreenAssortment() override {}
    ScreenRect ScaleRectToScreen(const ScreenRect& r) override {
        int w = GetDisplayWidth(), h = GetDisplayHeight();
        return ScreenRect{r.left * w / 800, r.top * h / 600, r.right * w / 800, r.bottom * h / 600};
    }
    ScreenRect ScaleRectToVirtual(const ScreenRect& r) override {
        int w = std::max(1, GetDisplayWidth()), h = std::max(1, GetDisplayHeight());
        return ScreenRect{r.left * 800 / w, r.top * 600 / h, r.right * 800 / w, r.bottom * 600 / h};
    }
    int GetDisplayWidth() override { return dd_ ? dd_->GetViewport().Width() : 800; }
    int GetDisplayHeight() override { return dd_ ? dd_->GetViewport().Height() : 600; }

private:
    int MeasureVirtual(const std::string& text) {
        if (!font_)
            return static_cast<int>(text.size()) * 8;
        int w = 0, h = 0;
        platform::MeasureText(*font_, text, 0, &w, &h);
        return w * 800 / std::max(1, GetDisplayWidth());
    }

    CDXDirectDraw* dd_ = nullptr;
    CConsoleWindow console_;
    CChatPanel chat_;
    CDXRef<CDXDirectDrawSurface> surface_;
    std::shared_ptr<platform::TextFont> font_;
};

// The console's "fps" and "lastfps" read the render device's frame time.
class CDeviceFrameTime : public CFrameTimeSource {
public:
    std::uint32_t GetFrameTime() override { return GetRenderDevice()->GetFrameTime(); }
};

} // namespace

void InstallGameSystems(ShellSystems& s) {
    static CSystemHost host;
    static CGameWindow window;
    static CRenderDeviceAdapter device;
    static CConsoleScreen screen;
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
        s.ui = &screen;
    if (!s.newGameDataRecord)
        s.newGameDataRecord = NewGameDataRecord;
    if (!s.newPartyRecord)
        s.newPartyRecord = NewPartyRecord;
    static CDeviceFrameTime frameTime;
    ConsoleTargets targets = GetConsoleCommands().GetTargets();
    if (!targets.frameTime)
        targets.frameTime = &frameTime;
    if (!targets.app)
        targets.app = &GetShellAppFacade();
    if (!targets.client)
        targets.client = &GetShellClientFacade();
    static CWorldServerFacade serverFacade(GetServerWorld());
    if (!targets.server)
        targets.server = &serverFacade;
    GetConsoleCommands().SetTargets(targets);
}
