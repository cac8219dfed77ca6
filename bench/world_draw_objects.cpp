// The client world's object pass: 800 map objects in view (300 drawn with
// their screen rectangle and picked, as units and levers are, and 500 other
// buildings, trees and props) culled, sorted into the draw lists by texture,
// figure and depth, drawn, then their shadows. Each object's half draws one
// small pre-transformed quad, and one more for its shadow. Beside it the
// same halves are drawn in a plain loop over the objects, so the ratio is
// what the pass itself costs on top of the drawing (goal: at most 1.3).
//
// Times are the CPU time of the drawing thread on the software OpenGL
// driver; nothing is read back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "draw_stage.h"
#include "mapobjects/map_object_manager.h"
#include "world/world_client.h"
#include "services/settings.h"
#include "writers/figure_writer.h"
#include "writers/map_archive_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kPicked = 300, kOthers = 500;

// Draws one quad for the object and one for its shadow.
class QuadHalf final : public CObject3DSpecific {
public:
    QuadHalf(CD3DVisualizator& device, std::int64_t texture, std::int64_t figure, float x, float y)
        : device_(device), texture_(texture), figure_(figure) {
        for (int i = 0; i < 4; ++i) {
            quad_[i] = TexturedVertex{};
            quad_[i].x = x + static_cast<float>(i & 1) * 4.0f;
            quad_[i].y = y + static_cast<float>(i >> 1) * 4.0f;
            quad_[i].z = 0.5f;
            quad_[i].rhw = 1.0f;
            quad_[i].diffuse = 0xFF808080u;
        }
    }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "QuadHalf"; }
    int GetClassCode() const override { return 70; }
    int OnPartAdded(CFigure*) override { return 1; }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure*) override { return 1; }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }
    int Draw(int, ScreenRect* rect) override {
        if (rect)
            *rect = ScreenRect{int(quad_[0].x), int(quad_[0].y), int(quad_[3].x), int(quad_[3].y)};
        return Quad();
    }
    int DrawShadow(int) override { return Quad(); }
    std::int64_t GetDrawTextureKey() const override { return texture_; }
    std::int64_t GetDrawFigureKey() const override { return figure_; }
    std::uint32_t GetRelightStamp() const override { return 0xFFFFFFFFu; }

private:
    int Quad() {
        std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        TexturedVertex work[4] = {quad_[0], quad_[1], quad_[2], quad_[3]};
        return device_.DrawTransformed(work, 4, indices, 6);
    }
    CD3DVisualizator& device_;
    std::int64_t texture_, figure_;
    TexturedVertex quad_[4];
};

struct Stage {
    std::unique_ptr<platform::DisplayWindow> window;
    CD3DVisualizator device;
    std::unique_ptr<CWorldClient> world;
    std::vector<std::unique_ptr<QuadHalf>> halves;
    std::vector<CMapObject*> objects;
    ClientFrameView view;
    bool ready = false;

    Stage() {
        if (!benchstage::OpenDevice("object pass bench", kWidth, kHeight, window, device))
            return;
        // The world's managers read the sample packs from a folder of their own.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("objects_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string root = folder.string() + "/";
        writers::WriteSampleTexturePacks(folder.string());
        writers::WriteSampleMaterialPack(folder.string());
        figurewriter::WriteSampleFigurePacks(folder.string());
        gamedatawriter::WriteSampleDatabasePacks(folder.string());
        GetSettings().workPath = root;
        GetSettings().resourcesPath = root;
        world = std::make_unique<CWorldClient>();
        world->Init();
        world->InitGraphics(device.GetDirect3DDevice());
        const std::string path = root + "bench.mpr";
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(8, 8, 0);
        fields.base = writers::kSampleZoneMap;
        mapwriter::WriteArchive(fields, path);
        const bool loaded = world->GetTerrain()->LoadMap(path, "tolvar", false) == 1;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!loaded) {
            std::fprintf(stderr, "map not loaded\n");
            return;
        }
        world->SizeGrids(world->GetTerrain()->GetMapWidth(), world->GetTerrain()->GetMapHeight());
        world->SetDisplayFlags(world->GetDisplayFlags() | 0x200);

        // A camera over the middle of the map looking down; every object
        // stands within its view.
        const Vector3 eye{128.0f, 128.0f, 150.0f};
        view.view(0, 0) = -1.0f;
        view.view(2, 2) = -1.0f;
        view.view(0, 3) = eye.x;
        view.view(1, 3) = -eye.y;
        view.view(2, 3) = eye.z;
        view.eye = eye;
        view.focus = {eye.x, eye.y, 0.0f};

        const int kinds[] = {mapobjectkind::kBuilding, mapobjectkind::kTree, mapobjectkind::kStone};
        for (int i = 0; i < kPicked + kOthers; ++i) {
            const int kind = i < kPicked ? mapobjectkind::kLever : kinds[i % 3];
            auto* o = dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(kind, i + 1));
            if (!o) {
                std::fprintf(stderr, "object of kind %d not made\n", kind);
                return;
            }
            o->AddRef();
            const float x = 88.0f + static_cast<float>(i % 40) * 2.0f, y = 88.0f + static_cast<float>(i / 40) * 4.0f;
            o->SetLocalPosition({x, y, 0.0f});
            o->SetBounds({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f});
            halves.push_back(std::make_unique<QuadHalf>(device, i % 7, i % 13, float(i % 40) * 15.0f,
                                                        float(i / 40) * 22.0f));
            o->SetHalf(halves.back().get());
            world->AddObject(o);
            objects.push_back(o);
        }
        ready = true;
    }
};

Stage& GetStage() {
    static Stage* stage = new Stage();
    return *stage;
}

void PushView(Stage& s) {
    for (int stack : {kStackView, kStackObjectToScreen, kStackObjectToClip})
        s.device.GetTransformLibrary()->PushMatrix(s.view.view, stack);
}

void PopView(Stage& s) {
    for (int stack : {kStackObjectToClip, kStackObjectToScreen, kStackView})
        s.device.GetTransformLibrary()->PopMatrix(stack);
}

void ObjectPass(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device or world");
        return;
    }
    PushView(s);
    for (auto _ : state) {
        s.device.BeginScene();
        s.world->DrawObjects(s.device, s.view);
        s.device.EndScene();
    }
    PopView(s);
    state.counters["picked"] = double(s.world->GetPickRecords().size());
}

void PlainLoop(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device or world");
        return;
    }
    PushView(s);
    for (auto _ : state) {
        s.device.BeginScene();
        for (CMapObject* o : s.objects) {
            if (o->GetClassCode() == 93)
                o->DrawWithRect(0);
            else
                o->Draw(0);
        }
        for (CMapObject* o : s.objects)
            o->DrawShadow(0);
        s.device.EndScene();
    }
    PopView(s);
}

BENCHMARK(ObjectPass)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
