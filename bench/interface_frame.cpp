// The interface's share of a frame: the manager's update, its 3D and 2D
// passes with a screen built like the battle screen's HUD (80 sprites:
// quads, frames, a disc, a ring and 20 triangles; 10 text panels; a 40-line
// message log; 12 hot areas with one tooltip showing; two scroll bars; the
// camera handler, fed a mouse move each frame; the frame-rate panel), drawn
// by the render device into its frame, and the software cursor drawn over
// it. Beside it the same frame with only a placeholder screen (and the
// cursor, which every frame has), so the difference is what the screen adds
// (goal: the interface at most 2 ms of CPU a frame).
//
// Times are the CPU time of the drawing thread; the software OpenGL driver
// rasterises on threads of its own (LP_NUM_THREADS, 2 unless set), and
// nothing is read back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "draw_stage.h"
#include "foundation/client_half_manager.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_host.h"
#include "models/interface_figure.h"
#include "render/dx_direct3d_device.h"
#include "render/texture.h"
#include "services/settings.h"
#include "ui/camera_scroll_handler.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/interface_screen.h"
#include "ui/mouse_cursor.h"
#include "ui/render_cursor_host.h"
#include "ui/scroll_bar.h"
#include "ui/scroll_text.h"
#include "writers/cursor_writer.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

class Shell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    void GetCursorPosition(int& x, int& y) override {
        x = cursorX;
        y = cursorY;
    }
    int cursorX = 0, cursorY = 0;
};

// The interface's clock, stepped one 25 ms frame at a time.
class Clock : public IFadeClock {
public:
    std::uint32_t Now() override { return now; }
    std::uint32_t now = 1000;
};

// The camera's motion goes nowhere: only the handler's own work counts.
class StillCamera : public ICameraMotion {
public:
    void SetScroll(float, float) override {}
    void SetYawSpeed(float) override {}
    void SetPitchSpeed(float) override {}
    void SetZoomSpeed(float) override {}
    void StopInput() override {}
    void ZoomBy(float) override {}
    bool StoreShortcut(int) override { return true; }
    bool RecallShortcut(int) override { return true; }
    bool IsPitching() override { return false; }
};

// Draws its figures in the 3D pass; panels, hot areas and controls come
// from the element and screen bases.
class HudElement : public CInterfaceElement {
public:
    HudElement(CInterface3D* owner, CClientSpecificManager& halves, CTexture* texture)
        : CInterfaceElement(owner) {
        auto add = [&] {
            auto figure = std::make_unique<CI3DFigure>();
            figure->Init();
            figure->SetClientHalf(dynamic_cast<CFigureSpecific*>(halves.RegisterInstant(69, -1)));
            figure->texture = texture;
            figures_.push_back(std::move(figure));
            return figures_.back().get();
        };
        for (int i = 0; i < 48; ++i) {
            const float x = static_cast<float>(10 + (i % 16) * 48), y = static_cast<float>(i < 32 ? 540 : 10);
            add()->BuildQuad(1.0f, 1.0f, x, y + static_cast<float>(i / 16 % 2) * 24, x + 40, y + 20, 0, 0, 64,
                             32);
        }
        for (int i = 0; i < 10; ++i) {
            const float x = static_cast<float>(20 + i * 76);
            add()->BuildFrame(1.0f, 1.0f, x, 460, x + 70, 530, 6, 0, 0, 128, 128);
        }
        add()->BuildDisc(1.0f, 1.0f, 80, 80, 60, 32, 128, 128, 120);
        add()->BuildRing(1.0f, 1.0f, 80, 80, 64, 32, 6, 0, 0, 256, 16);
        for (int i = 0; i < 20; ++i) {
            const float x = static_cast<float>(200 + i * 20);
            add()->BuildTriangle(1.0f, 1.0f, x, 420, x + 16, 420, x + 8, 408, 0, 0, 32, 0, 16, 16);
        }
        for (int i = 0; i < 12; ++i) {
            CHotArea* area = NewHotArea();
            area->SetRect(20 + i * 60, 380, 70 + i * 60, 400);
            area->SetTipText("Hot area " + std::to_string(i) + "\nwith a line of help", 1, 0);
        }
        for (int i = 0; i < 10; ++i) {
            CI3DSurface* panel = AddSurface(
                std::make_unique<CI3DSurface>(owner, 600, 40 + i * 30, 790, 66 + i * 30,
                                              CI3DSurface::kTransparent | CI3DSurface::kVisible, true));
            panels_.push_back(panel);
        }
    }
    int Draw3D(CVisualizator* device) override {
        for (auto& figure : figures_)
            figure->Draw(device);
        return CInterfaceElement::Draw3D(device);
    }
    // A panel's text changes every frame, as the HUD's counters do.
    void Tick(int frame) {
        for (std::size_t i = 0; i < panels_.size(); ++i) {
            CI3DSurface* panel = panels_[i];
            if ((frame + static_cast<int>(i)) % 10 != 0)
                continue;
            panel->Fill(0);
            panel->DrawText("Gold " + std::to_string(frame * 7 + static_cast<int>(i)), {4, 2, 186, 24}, 1,
                            0xE0E0E0, 0, true);
        }
    }
    std::size_t FigureCount() const { return figures_.size(); }

private:
    std::vector<std::unique_ptr<CI3DFigure>> figures_;
    std::vector<CI3DSurface*> panels_;
};

// No fade runs here: the canvas is never drawn on.
class Canvas : public IFadeCanvas {
public:
    void GetViewport(int& x, int& y, int& w, int& h) override {
        x = y = 0;
        w = kWidth;
        h = kHeight;
    }
    void SetZBufferEnabled(bool) override {}
    void FillRect(int, int, int, int, std::uint32_t) override {}
};

class BenchScreen : public CInterfaceScreen {
public:
    using CInterfaceScreen::CInterfaceScreen;
    void Init() override {}
    void Release() override {}
};

struct Stage {
    std::unique_ptr<platform::DisplayWindow> window;
    CD3DVisualizator device;
    CClientSpecificManager halves;
    CTexture texture;
    Shell shell;
    Clock clock;
    StillCamera camera;
    Canvas canvas;
    std::map<std::string, std::vector<std::uint8_t>> cursorPictures;
    std::unique_ptr<CRenderCursorHost> cursorHost;
    CursorPoint pointer{40, 390};
    bool ok = false;

    Stage() {
        setenv("LP_NUM_THREADS", "2", 0);
        if (!benchstage::OpenDevice("interface frame", kWidth, kHeight, window, device))
            return;
        device.ResetView(ViewRect{0, 0, kWidth, kHeight});
        device.SetClearColor(0);
        InstallFigureDrawing();
        RegisterFigureClientHalf();
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        platform::SurfacePixelFormat format;
        if (!d3d->FindTextureFormat(kTextureCode8888, &format))
            return;
        texture.SetPixelFormat(format);
        MmpHeader header;
        header.width = header.height = 256;
        header.levelCount = 1;
        if (texture.CreateSurface(d3d, header) != 1)
            return;
        platform::Surface* surface = texture.GetSurface()->GetSurface();
        platform::PixelView view;
        if (surface->Lock(nullptr, 0, &view, nullptr) != platform::kDisplayOk)
            return;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                view.Set(x, y, platform::PackColour(view.format, 0xFF000000u | (x << 16) | (y << 8) | 0x40));
        surface->Unlock();
        for (int i = 0; i < writers::kCursorPictureCount; ++i)
            cursorPictures[std::string("cursor_") + writers::CursorShapeName(i) + ".mmp"] =
                writers::BuildCursorPicture(writers::CursorPixels(i, 32),
                                            std::uint32_t(writers::CursorFrameCount(i) * 32), 32);
        cursorHost = std::make_unique<CRenderCursorHost>(
            &device, nullptr,
            [this](const std::string& name) {
                auto it = cursorPictures.find(name);
                return it == cursorPictures.end() ? std::vector<std::uint8_t>{} : it->second;
            },
            [this] { return pointer; });
        if (CreateMouseCursors(cursorHost.get(), false, nullptr, false, false) != 1)
            return;
        GetMouseCursor().SetVisible(true);
        ok = true;
    }
    ~Stage() {
        GetMouseCursor().Shutdown();
        cursorHost.reset();
        RemoveFigureDrawing();
        device.Destroy();
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

void RunFrames(benchmark::State& state, bool hud) {
    Stage& stage = TheStage();
    if (!stage.ok) {
        state.SkipWithError("no render device");
        return;
    }
    const std::string work =
        (std::filesystem::temp_directory_path() / ("morvaith-bench-interface-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(work);
    {
        CInterface3D ui;
        ui.SetClock(&stage.clock);
        ui.graphics.device = &stage.device;
        CDXDirect3DDevice* d3d = stage.device.GetDirect3DDevice();
        ui.SetBackBuffer(d3d->GetRenderSurface()->GetSurface());
        ui.Create(stage.shell, kWidth, kHeight, work);
        auto screen = std::make_unique<BenchScreen>(&ui);
        HudElement* element = nullptr;
        if (hud) {
            element = static_cast<HudElement*>(
                screen->AddChild(std::make_unique<HudElement>(&ui, stage.halves, &stage.texture)));
            std::string log;
            for (int i = 0; i < 40; ++i)
                log +=
                    "Line " + std::to_string(i) + " of the message log, long enough to wrap once or twice. ";
            screen->AddChild(std::make_unique<ScrollText>(&ui, log, 20, 300, 380, 370, 1.0f));
            screen->AddChild(std::make_unique<CScrollBar>(&ui, 380, 300, 396, 370, 1.0f, 40, 5));
            screen->AddChild(std::make_unique<CHorzScrollBar>(&ui, 420, 350, 580, 366, 1.0f, 40, 5));
            screen->AddHandler(std::make_unique<CCameraScrollHandler>(&ui, &stage.camera, &GetSettings()));
            ui.ShowFps(true);
        }
        ui.SetScreen(std::move(screen));
        GetSettings().toolTipTime = 0.1f;
        // The pointer rests on the first hot area: its tooltip shows.
        stage.shell.cursorX = 40;
        stage.shell.cursorY = 390;
        int frame = 0;
        for (auto _ : state) {
            stage.clock.now += 25;
            stage.pointer = CursorPoint{40 + (frame & 1), 390};
            if (hud) {
                ui.OnMouseMove(0, 40 + (frame & 1), 390);
                element->Tick(frame);
            }
            ui.Update();
            stage.device.BeginScene();
            stage.device.Clear();
            ui.Draw3D(stage.canvas);
            ui.Draw2D();
            stage.device.EndScene();
            GetMouseCursor().DrawToFrame();
            ++frame;
        }
        // Outside the timing, one look at the last frame: how much of it the
        // interface lit, and whether the tooltip showed.
        platform::Surface* render = d3d->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        int lit = 0;
        if (render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr) == platform::kDisplayOk) {
            for (int y = 0; y < kHeight; y += 2)
                for (int x = 0; x < kWidth; x += 2)
                    lit += (platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFF) != 0;
            render->Unlock();
        }
        state.counters["lit_quarter_pixels"] = lit;
        if (hud) {
            state.counters["figures"] = static_cast<double>(element->FigureCount());
            state.counters["tooltip"] = element->GetHotArea(0)->IsTipShown() ? 1 : 0;
        }
        ui.Destroy();
    }
    std::filesystem::remove_all(work);
}

void BM_InterfaceFrame_Hud(benchmark::State& state) {
    RunFrames(state, true);
}
void BM_InterfaceFrame_PlaceholderOnly(benchmark::State& state) {
    RunFrames(state, false);
}

BENCHMARK(BM_InterfaceFrame_PlaceholderOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InterfaceFrame_Hud)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
