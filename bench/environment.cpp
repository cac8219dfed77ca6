// One frame of the zone's weather and fog: rain at full intensity around the
// camera (up to 6,561 streaks built from the cell hashes, transformed, clipped,
// projected and drawn) and a visibility fog of 20,000 cells (its sprites
// built, culled, sorted and drawn). Beside it, the render device draws the
// same triangles and the same sprites from arrays prepared once, so the ratio
// is what building the environment costs on top of drawing it.
//
// Times are the CPU time of the drawing thread on the software OpenGL driver;
// nothing is read back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draw_stage.h"
#include "render/texture.h"
#include "terrain/visibility_fog.h"
#include "terrain/weather.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFogColumns = 200, kFogRows = 100; // 20,000 cells

class PlainTexture final : public ITextureHandle {
public:
    void AddRef() override {}
    void Release() override {}
    void SetName(const char*) override {}
    bool IsLoaded() const override { return true; }
    CTexture* GetTexture() override { return texture.get(); }
    std::unique_ptr<CTexture> texture;
};

class Catalog final : public ITextureCatalog {
public:
    ITextureHandle* FindTexture(int, const char*) override { return &texture; }
    ITextureHandle* RegisterTexture(int) override { return &texture; }
    int LoadTexture(ITextureHandle*) override { return 1; }
    PlainTexture texture;
};

class FlatFogHost final : public IVisibilityFogHost {
public:
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    std::int64_t GetMapCellCount() override { return 1 << 30; }
};

class World final : public IWeatherWorld {
public:
    int GetTickCount() override { return 1000; }
    float GetClientTime() override { return 1000.25f; }
    Vector3 GetCameraPosition() override { return camera; }
    Vector3 camera{50.0f, -5.0f, 20.0f};
};

struct Stage {
    std::unique_ptr<platform::DisplayWindow> window;
    CD3DVisualizator device;
    Catalog catalog;
    FlatFogHost fogHost;
    World world;
    std::unique_ptr<CVisFogManager> fogs;
    std::shared_ptr<CVisibilityFog> fog;
    CWeather weather;
    bool ready = false;

    Stage() {
        if (!benchstage::OpenDevice("environment bench", kWidth, kHeight, window, device))
            return;
        MakeTexture();
        SetTextureCatalog(&catalog);

        // Looking along +y and 45 degrees down from the camera, as the game's
        // camera looks over a zone.
        benchstage::LookDownAlongY(device, world.camera);

        weather.Init();
        weather.SetWorld(&world);
        weather.Start(CWeather::kRain, 0.0f, 0.0f);

        fogs = std::make_unique<CVisFogManager>(fogHost);
        fogs->Init();
        fog = fogs->AddFog();
        FogArea area;
        area.width = kFogColumns;
        area.height = kFogRows;
        area.cells.assign(std::size_t(kFogColumns) * kFogRows, 1);
        fog->SetArea(area);
        for (int i = 0; i < 4; ++i)
            fogs->Segment();
        ready = true;
    }

    void MakeTexture() {
        auto texture = std::make_unique<CTexture>();
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        platform::SurfacePixelFormat format;
        d3d->FindTextureFormat(kTextureCode8888, &format);
        texture->SetPixelFormat(format);
        MmpHeader header;
        header.width = header.height = 64;
        header.levelCount = 1;
        texture->CreateSurface(d3d, header);
        platform::Surface* surface = texture->GetSurface()->GetSurface();
        platform::PixelView view;
        if (surface->Lock(nullptr, 0, &view, nullptr) == platform::kDisplayOk) {
            for (int y = 0; y < view.height; ++y)
                for (int x = 0; x < view.width; ++x)
                    view.Set(x, y, 0x80C0D0E0u ^ std::uint32_t(x * 37 + y * 11));
            surface->Unlock();
        }
        catalog.texture.texture = std::move(texture);
    }
};

Stage& GetStage() {
    static Stage* stage = new Stage();
    return *stage;
}

void EnvironmentFrame(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        s.device.BeginScene();
        s.fogs->Draw(s.device);
        s.weather.Draw(s.device);
        s.device.EndScene();
    }
    state.counters["streaks"] = double(s.weather.GetDrawnTriangles());
    state.counters["sprites"] = double(s.fogs->GetDrawnSprites());
}

void PreparedArrays(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device");
        return;
    }
    // One engine frame gives the triangles; the fog's sprites are made once.
    s.device.BeginScene();
    s.weather.Draw(s.device);
    s.device.EndScene();
    std::vector<TexturedVertex> triangles = s.weather.GetLastTriangles();
    std::vector<std::uint16_t> indices(triangles.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint16_t(i);
    std::vector<FogSprite> sprites;
    s.fog->BuildSprites(sprites);
    static float frames[16][4];
    for (int i = 0; i < 16; ++i)
        FogFrameRectangle(i, frames[i][0], frames[i][1], frames[i][2], frames[i][3]);
    std::vector<PointRecord> points(sprites.size());
    std::vector<SpriteRecord> records(sprites.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        points[i] =
            PointRecord{sprites[i].centre.x, sprites[i].centre.y, sprites[i].centre.z, sprites[i].size};
        records[i] = SpriteRecord{sprites[i].colour, frames[sprites[i].frame % 16]};
    }
    std::vector<TexturedVertex> work(triangles.size());
    CTexture* texture = s.catalog.texture.texture.get();
    for (auto _ : state) {
        s.device.BeginScene();
        s.device.SetTexture(0, texture);
        s.device.DrawClipped(false, points.data(), std::uint32_t(points.size()), records.data());
        std::copy(triangles.begin(), triangles.end(), work.begin());
        s.device.SetTexture(0, texture);
        s.device.DrawTransformed(work.data(), std::uint32_t(work.size()), indices.data(),
                                 std::uint32_t(indices.size()));
        s.device.EndScene();
    }
    state.counters["streaks"] = double(triangles.size() / 3);
    state.counters["sprites"] = double(sprites.size());
}

BENCHMARK(EnvironmentFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PreparedArrays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
