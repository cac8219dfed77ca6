// CPU time per frame of drawing 200 figures of the sample model through the
// whole figure path (shared mesh from the figure loader, the figures' client
// halves, the 3D device layer's mesh path on OpenGL), beside the device's raw
// cost for the same triangles handed over already transformed and lit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_device.h"
#include "models/figure_loader.h"
#include "models/figure_mesh.h"
#include "platform/display.h"
#include "render/dx_direct3d_device.h"
#include "render/dx_lock.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "writers/figure_writer.h"

namespace {

constexpr int kFigures = 200;
const char* const kParts[] = {"body", "arm"};

class MeshOwner final : public CFigureOwner {
public:
    CFigureMesh* GetFigureMesh() override { return mesh; }
    CFigureMesh* mesh = nullptr;
};

struct Bench {
    platform::DisplayWindow* window = nullptr;
    CSoftwareGeometryProcessor geometry;
    CDXDirect3DDevice* device = nullptr;
    CDXTransformLibrary* library = nullptr;
    std::unique_ptr<CDirect3DFigureDevice> layer;
    std::unique_ptr<CFigureLoader> loader;
    CClientSpecificManager halves;
    MeshOwner owner;
    std::vector<std::unique_ptr<CCopiedFigure>> figures;
    CMaterial material;
    CLight sun;
    CLight* lights[1] = {&sun};
    // The raw reference: every part's triangle as ready-to-draw vertices.
    std::vector<std::vector<TexturedVertex>> raw;
    std::vector<std::uint16_t> rawIndices;

    Bench() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        std::string error;
        window = platform::DisplayWindow::Create("figures bench", 640, 480, false, &error).release();
        if (!window)
            ReportError("No window: %s\n", error.c_str());
        SetFigureGeometryProcessor(&geometry);
        device = new CDXDirect3DDevice(window, nullptr, false, 640, 480, 32, 0, 1, 16, 0);
        device->AddRef();
        library = new CDXTransformLibrary("", &geometry);
        device->SetTransformLibrary(library);
        platform::Device3D* d = device->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 1);
        device->ApplyStageZeroBlock(kBlockModulateDiffuse);

        Matrix4 screen, clip;
        screen(0, 0) = 100.0f;
        screen(0, 3) = 320.0f;
        screen(1, 1) = -100.0f;
        screen(1, 3) = 240.0f;
        screen(2, 2) = 0.1f;
        screen(2, 3) = 0.5f;
        clip(0, 0) = 0.25f;
        clip(1, 1) = 0.25f;
        clip(2, 2) = 0.05f;
        clip(2, 3) = 0.5f;
        library->PushMatrix(screen, kStackObjectToScreen);
        library->PushMatrix(clip, kStackObjectToClip);
        library->PushMatrix(Matrix4{}, kStackObjectToWorld);

        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "morvaith-bench-figures";
        figurewriter::WriteSampleFigurePacks(folder.string());
        layer = std::make_unique<CDirect3DFigureDevice>(device);
        loader = std::make_unique<CFigureLoader>(layer.get(), folder.string() + "/", &geometry);
        owner.mesh = loader->GetLinkedFigure("sample", 0, 0, 0, false);
        owner.mesh->AddRef();
        CModelSet* set = loader->GetModelSet("sample");

        RegisterFigureClientHalf();
        material.Init();
        material.Description().ambient[0] = 0.5f;
        material.Description().diffuse[1] = 0.5f;
        geometry.SetAmbient(1, 1, 1);
        sun.SetDirectional(Vector3{1, 1, 1}, Vector3{0, 0, -1});
        for (int i = 0; i < kFigures; ++i)
            for (const char* part : kParts) {
                auto figure = std::make_unique<CCopiedFigure>();
                figure->Init();
                figure->SetName(part);
                int size = 0;
                void* image = set->GetParts().OpenFile(part, &size);
                ImageCursor cursor(image, std::uint64_t(size));
                figure->LoadImage(cursor, 0, 0, 0);
                figure->SetClientHalf(dynamic_cast<CFigureSpecific*>(halves.RegisterInstant(69, -1)));
                figure->SetOwnerData(&owner);
                figures.push_back(std::move(figure));
            }

        // The same triangles, transformed once, as the raw reference draws them.
        std::vector<PointRecord> points;
        for (const char* part : kParts) {
            const PositionBlock* blocks = nullptr;
            const FigureWedge* wedges = nullptr;
            const std::uint16_t* indices = nullptr;
            std::int32_t blockCount = 0, indexCount = 0;
            owner.mesh->GetPart(part, &blocks, &wedges, &indices, &blockCount, &indexCount);
            points.resize(std::size_t(4 * blockCount));
            geometry.TransformScreen(screen, blocks, points.data(), std::uint32_t(blockCount));
            std::vector<TexturedVertex> vertices;
            for (std::int32_t k = 0; k < indexCount; ++k) {
                const PointRecord& p = points[wedges[indices[k]].position];
                vertices.push_back(TexturedVertex{p.x, p.y, p.z, p.w, 0xFF808080u, 0xFF000000u, 0, 0});
            }
            raw.push_back(vertices);
        }
        for (std::uint16_t k = 0; k < 3; ++k)
            rawIndices.push_back(k);
    }

    void Begin() {
        CDXLock lock;
        device->GetDevice3D()->BeginScene();
    }
    void End() {
        {
            CDXLock lock;
            device->GetDevice3D()->EndScene();
        }
        // Wait for the frame so that its rasterising is counted in the frame.
        platform::Surface* render = device->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr);
        benchmark::DoNotOptimize(view.Get(0, 0));
        render->Unlock();
    }
};

Bench& TheBench() {
    static Bench* bench = new Bench;
    return *bench;
}

// Whole path: the client halves draw every part through the shared mesh;
// lighting is done once and cached in each figure, as in the game.
void BM_FigurePath(benchmark::State& state) {
    Bench& b = TheBench();
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        for (auto& figure : b.figures)
            GetFigureClientHalf(figure.get())
                ->DrawFull(*b.layer, LightList{b.lights, 1}, &b.material, 0xFF, nullptr, nullptr, nullptr);
        b.End();
    }
    state.counters["figures"] = kFigures;
    state.counters["draws/frame"] = double(b.figures.size());
}
BENCHMARK(BM_FigurePath)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same, relighting every figure each frame.
void BM_FigurePathRelit(benchmark::State& state) {
    Bench& b = TheBench();
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        for (auto& figure : b.figures) {
            figure->SetFlags(figure->GetFlags() & ~kFigureLit);
            GetFigureClientHalf(figure.get())
                ->DrawFull(*b.layer, LightList{b.lights, 1}, &b.material, 0xFF, nullptr, nullptr, nullptr);
        }
        b.End();
    }
}
BENCHMARK(BM_FigurePathRelit)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Reference: the device's raw cost for the same triangles and draw calls.
void BM_RawTriangles(benchmark::State& state) {
    Bench& b = TheBench();
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        for (int i = 0; i < kFigures; ++i)
            for (auto& vertices : b.raw)
                b.device->DrawIndexedLocked(platform::PrimitiveType::TriangleList, kTexturedVertexFormat,
                                            vertices.data(), std::uint32_t(vertices.size()),
                                            b.rawIndices.data(), std::uint32_t(b.rawIndices.size()), 0);
        b.End();
    }
}
BENCHMARK(BM_RawTriangles)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
