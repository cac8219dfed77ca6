// One frame of the client's particles: about 1,000 particles in view from
// moving fire-smoke trails, smoke puffs and a fireball explosion that starts
// again when it has burnt out, ticked with TickAll and drawn with DrawAll.
// Beside it, the render device draws the same sprites from batches prepared
// once (one DrawClipped per emitter), so the ratio is what ticking, sorting
// and filling the batches costs on top of drawing them.
//
// Times are the CPU time of the drawing thread on the software OpenGL driver;
// nothing is read back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "draw_stage.h"
#include "effects/effects_world.h"
#include "effects/particle_manager.h"
#include "render/texture.h"

namespace {

// Keeps one Stage with window, device, texture, world and particle manager for the whole process.
// ParticleFrame advances that stage a tick per iteration and draws it through the manager, while
// PreparedBatches copies the emitters' current particles once and only redraws the copies. The
// stage's constructor sets the order: device, texture, catalog, world, manager, emitters, then
// warm-up ticks. Both benchmarks must check its ready flag before they draw.
constexpr int kWidth = 640, kHeight = 480;

// The reference calls do nothing because the handle lives inside Catalog and its unique_ptr owns
// the texture; a Release never frees it.
class PlainTexture final : public ITextureHandle {
public:
    void AddRef() override {}
    void Release() override {}
    void SetName(const char*) override {}
    bool IsLoaded() const override { return true; }
    CTexture* GetTexture() override { return texture.get(); }
    std::unique_ptr<CTexture> texture;
};

// Answers every id with the same handle and reports each load as done without loading anything, so
// MakeTexture must have filled the handle before drawing.
class Catalog final : public ITextureCatalog {
public:
    ITextureHandle* FindTexture(int, const char*) override { return &texture; }
    ITextureHandle* RegisterTexture(int) override { return &texture; }
    int LoadTexture(ITextureHandle*) override { return 1; }
    PlainTexture texture;
};

class World final : public IEffectsWorld {
public:
    World() {
        std::uint32_t material[CRandom::kSize];
        // Fills the seed material with a fixed pattern, so the generator starts the same way in
        // every run. The unsigned product wraps: i = 2 gives 1013904226.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = std::uint32_t(i) * 2654435761u;
        random.SeedWith(material);
    }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CObject3D* FindObject(std::int32_t) override { return nullptr; }
    std::int32_t GetTickCount() override { return tick; }
    float GetInterpolationFactor() override { return 0.5f; }
    // Agrees with the interpolation factor of 0.5: at tick 40 the client time is 40.5.
    float GetClientTime() override { return float(tick) + 0.5f; }
    Vector3 GetWindDirection() override { return Vector3{1.0f, 0.0f, 0.0f}; }
    float GetWindStrength() override { return 0.3f; }
    CRandom& GetRandom() override { return random; }
    Vector3 GetCameraPosition() override { return camera; }
    Quaternion GetCameraOrientation() override { return Quaternion{}; }
    CRandom random;
    std::int32_t tick = 0;
    // Also passed to LookDownAlongY, so the device's view and the position the manager can ask for
    // are the same.
    Vector3 camera{50.0f, -5.0f, 20.0f};
};

struct Stage {
    std::unique_ptr<platform::DisplayWindow> window;
    CD3DVisualizator device;
    Catalog catalog;
    World world;
    CParticleManager manager;
    std::vector<CParticle*> trails;
    CParticle* explosion = nullptr;
    bool ready = false;

    Stage() {
        // Without a device the constructor stops here with ready still false, and the manager is
        // never initialised.
        if (!benchstage::OpenDevice("particles bench", kWidth, kHeight, window, device))
            return;
        MakeTexture();
        SetTextureCatalog(&catalog);
        benchstage::LookDownAlongY(device, world.camera);
        // The world is handed over before Init and before the first emitter is created.
        manager.SetEffectsWorld(&world);
        manager.Init();
        for (int i = 0; i < 4; ++i) {
            // Trails get no position here; Tick places them before the manager ticks for the first
            // time.
            CParticle* trail = manager.CreateParticle(8192);
            trail->AddRef();
            trails.push_back(trail);
            CParticle* puff = manager.CreateParticle(8193);
            puff->localPosition = Vector3{35.0f + 10.0f * float(i), 22.0f, 0.0f};
            puff->SetCarrier(nullptr);
        }
        // Warm up to a steady count.
        for (int i = 0; i < 40; ++i)
            Tick();
        ready = true;
    }

    void Tick() {
        ++world.tick;
        for (std::size_t i = 0; i < trails.size(); ++i) {
            // Each trail circles (50, 25) at radius 6, a tenth of a radian per tick, so a lap
            // takes about 63 ticks. Neighbouring trails are 1.5 radians apart.
            const float a = 0.1f * float(world.tick) + 1.5f * float(i);
            trails[i]->localPosition = Vector3{50.0f + 6.0f * std::cos(a), 25.0f + 6.0f * std::sin(a), 2.0f};
        }
        // True on the first tick and again once the last particle has died. The reference taken
        // below is given back before the pointer is replaced. A new emitter is ticked at the end
        // of this same call, so its count is not tested until the next tick.
        if (!explosion || explosion->GetLiveCount() == 0) {
            if (explosion)
                explosion->Release();
            explosion = manager.CreateParticle(8194);
            explosion->AddRef();
            explosion->localPosition = Vector3{50.0f, 18.0f, 1.0f};
            explosion->SetCarrier(nullptr);
        }
        // Comes last so that this tick's positions and a restarted explosion are already in place.
        manager.TickAll(false);
    }

    // Sums over all of the manager's instances; the cast requires that it holds nothing but
    // CParticle objects.
    int Live() {
        int n = 0;
        CInstantIterator it;
        for (CBaseObject* o = it.First(&manager); o; o = it.Next())
            n += static_cast<CParticle*>(o)->GetLiveCount();
        return n;
    }

    // Needs an opened device, since both the pixel format and the surface come from it.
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
            // For a 64 x 64 view the sum reaches at most 63 * 37 + 63 * 11 = 3024, so the
            // exclusive or touches only the low 12 bits and the top byte stays 0x80.
            for (int y = 0; y < view.height; ++y)
                for (int x = 0; x < view.width; ++x)
                    view.Set(x, y, 0x80C0D0E0u ^ std::uint32_t(x * 37 + y * 11));
            surface->Unlock();
        }
        catalog.texture.texture = std::move(texture);
    }
};

Stage& GetStage() {
    // Created on the first call and never deleted, so no destructor of the window, device or
    // manager runs at exit.
    static Stage* stage = new Stage();
    return *stage;
}

void ParticleFrame(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device");
        return;
    }
    int live = 0;
    for (auto _ : state) {
        s.Tick();
        s.device.BeginScene();
        s.manager.DrawAll(s.device);
        s.device.EndScene();
        // Counted inside the timed loop, so this walk over the emitters is part of the measured
        // frame.
        live += s.Live();
    }
    // Divides the sum by the iterations: frames with 990, 1,000 and 1,010 particles report 1,000.
    state.counters["particles"] = benchmark::Counter(double(live), benchmark::Counter::kAvgIterations);
}

void PreparedBatches(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device");
        return;
    }
    // One engine frame's batches, copied once per emitter.
    struct Batch {
        // Parallel to sprites: entry i of both describes one particle, and DrawClipped receives a
        // single count for the two.
        std::vector<PointRecord> points;
        std::vector<SpriteRecord> sprites;
        bool additive;
    };
    std::vector<Batch> batches;
    CInstantIterator it;
    for (CBaseObject* o = it.First(&s.manager); o; o = it.Next()) {
        auto* e = static_cast<CParticle*>(o);
        Batch b;
        b.additive = e->additive != 0;
        for (const ParticleRecord* p : e->particles) {
            b.points.push_back(PointRecord{p->position.x, p->position.y, p->position.z, p->size});
            // A frame number outside the list falls back to the last frame: with 8 frames, both -1
            // and 8 become 7.
            const int f = p->frame >= 0 && p->frame < int(e->frames.size()) ? p->frame : int(e->frames.size()) - 1;
            b.sprites.push_back(SpriteRecord{p->colour, e->frames[std::size_t(f)].r});
        }
        batches.push_back(std::move(b));
    }
    CTexture* texture = s.catalog.texture.texture.get();
    // The copies don't change while drawing, so one count holds for all iterations and needs no
    // averaging.
    int live = 0;
    for (const Batch& b : batches)
        live += int(b.points.size());
    for (auto _ : state) {
        s.device.BeginScene();
        for (const Batch& b : batches) {
            s.device.SetTexture(0, texture);
            s.device.DrawClipped(b.additive, b.points.data(), std::uint32_t(b.points.size()), b.sprites.data());
        }
        s.device.EndScene();
    }
    state.counters["particles"] = double(live);
}

// Benchmarks run in the order they are registered, so PreparedBatches copies the particles as the
// last ParticleFrame tick left them. Run alone through a filter, it copies the state after the 40
// warm-up ticks.
BENCHMARK(ParticleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PreparedBatches)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
