// A fake client world with a reseeded generator, a texture catalog of named
// fake textures, a recording render device and carriers for the effects tests.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/effects_scene.h"
#include "effects/effects_world.h"
#include "effects/particle_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/object3d.h"
#include "render/texture.h"
#include "render/visualizator.h"

namespace effectstest {

// Answers the effects' questions about the world from public fields that a test sets directly, and
// keeps the camera shakes they ask for. Random draws come from one generator, which can be
// reseeded, filled with a constant or scripted. The object, posture and rectangle maps hold plain
// pointers, so whatever a test enters must outlive its use.
class FakeEffectsWorld : public IEffectsWorld, public IEffectsScene {
public:
    FakeEffectsWorld() { Reseed(1); }
    void Reseed(std::uint32_t seed) {
        std::uint32_t material[CRandom::kSize];
        // Unsigned arithmetic wraps, so a seed gives the same material on each run. Seed 0 still
        // gives differing slots: 0, 40503, 81006 and so on.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = seed * 2654435761u + std::uint32_t(i) * 40503u;
        // Starting from a fresh generator keeps forced or scripted results from leaking into the
        // new sequence.
        random = CRandom{};
        random.SeedWith(material);
    }
    // The next `count` draws all give `value`.
    void ForceDraws(std::uint32_t value, int count = CRandom::kSize) {
        // Draws are taken from the top of results downwards, so filling the lowest `count` slots
        // covers exactly the draws that remain.
        for (int i = 0; i < count && i < CRandom::kSize; ++i)
            random.results[i] = value;
        random.count = count;
    }
    // Every draw of the effects, however many, gives `value`.
    void ForceAllDraws(std::uint32_t value) {
        ForceDraws(value);
        forced = true;
    }

    float GetSurfaceHeight(float x, float y) override { return surface ? surface(x, y) : 0.0f; }
    CObject3D* FindObject(std::int32_t key) override {
        auto found = objects.find(key);
        return found == objects.end() ? nullptr : found->second;
    }
    std::int32_t GetTickCount() override { return tick; }
    float GetInterpolationFactor() override { return interpolation; }
    float GetClientTime() override { return clientTime; }
    Vector3 GetWindDirection() override { return windDirection; }
    float GetWindStrength() override { return windStrength; }
    CRandom& GetRandom() override {
        // Refilling the count before it runs out keeps the generator from making new results over
        // the forced ones. The check runs only when the generator is asked for, so a caller that
        // holds on to the reference has at least eight forced draws but no further refill.
        if (forced && random.count < 8)
            random.count = CRandom::kSize;
        return random;
    }
    Vector3 GetCameraPosition() override { return cameraPosition; }
    Quaternion GetCameraOrientation() override { return cameraOrientation; }
    // Only the presence of the key counts: an entry whose value is false still makes the unit a
    // player's.
    bool HasPlayer(CObject3D& unit) override { return playerKeys.count(unit.GetKey()) != 0; }
    void AddCameraShake(const Vector3& point, float time, float amplitude, float decay) override {
        shakes.push_back({point.x, point.y, point.z, time, amplitude, decay});
    }
    Vector3 GetLightColour() override { return light; }
    // With no function set, or when it returns false, there is no raised surface at that point; an
    // unset function leaves height and normal untouched.
    bool GetRaisedSurface(float x, float y, float& height, Vector3& normal) override {
        if (!raised || !raised(x, y, height, normal))
            return false;
        return true;
    }
    int GetUnitPosture(CObject3D& object) override {
        auto found = postures.find(&object);
        return found == postures.end() ? 0 : found->second;
    }
    // A part without an entry returns false and leaves `out` alone, which lets a test send the
    // caller to its fallback.
    bool GetPartScreenRect(CFigure& part, ScreenRect& out) override {
        auto found = partRects.find(&part);
        if (found == partRects.end())
            return false;
        out = found->second;
        return true;
    }
    // The draws of the effects come in this order, then the generator's own.
    void Script(std::initializer_list<std::uint32_t> draws) {
        // The list is stored backwards because draws are taken from the top down: 10, 20, 30 go to
        // slots 2, 1, 0 with the count at 3, so 10 is drawn first. It may hold at most
        // CRandom::kSize values.
        const int n = int(draws.size());
        int i = n;
        for (std::uint32_t d : draws)
            random.results[--i] = d;
        random.count = n;
        // Left on, the refill in GetRandom would raise a short script's count to the full size and
        // its draws would not come first.
        forced = false;
    }

    CRandom random;
    // Reseed and ForceDraws leave this as it is; Script clears it.
    bool forced = false;
    std::function<float(float, float)> surface;
    std::function<bool(float, float, float&, Vector3&)> raised;
    std::map<const CObject3D*, int> postures;
    std::map<const CFigure*, ScreenRect> partRects;
    std::map<std::int32_t, CObject3D*> objects;
    std::map<std::int32_t, bool> playerKeys;
    std::vector<std::array<float, 6>> shakes;
    Vector3 light{1.0f, 1.0f, 1.0f};
    std::int32_t tick = 0;
    // At 1 sprites are drawn where the tick ended them. At 0.25, one going from x = -1.6 to 0.8 is
    // drawn at -1.0.
    float interpolation = 1.0f;
    float clientTime = 0.0f;
    Vector3 windDirection;
    float windStrength = 0.0f;
    Vector3 cameraPosition;
    // The identity looks along +z.
    Quaternion cameraOrientation;
};

// Counts references without ever deleting itself: the catalog owns the handle, so refs may reach
// zero or below while the pointer stays good.
class FakeTextureHandle : public ITextureHandle {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetName(const char* n) override { name = n; }
    bool IsLoaded() const override { return true; }
    CTexture* GetTexture() override { return &texture; }
    std::string name;
    int refs = 0;
    CTexture texture;
};

class FakeCatalog : public ITextureCatalog {
public:
    // The catalog installs itself globally, so only one should live at a time: a second replaces
    // the first, and the end of either leaves none installed.
    FakeCatalog() { SetTextureCatalog(this); }
    ~FakeCatalog() override { SetTextureCatalog(nullptr); }
    ITextureHandle* FindTexture(int, const char* name) override {
        for (auto& h : handles)
            if (h->name == name)
                return h.get();
        return nullptr;
    }
    // The new handle has an empty name and is found by name only after SetName. Handles are held
    // by pointer, so those given out stay valid as the vector grows.
    ITextureHandle* RegisterTexture(int) override {
        handles.push_back(std::make_unique<FakeTextureHandle>());
        return handles.back().get();
    }
    int LoadTexture(ITextureHandle*) override { return 1; }
    // Gives the concrete type, so a test can read refs or pass the texture to
    // RecordingVisualizator::refused.
    FakeTextureHandle* Named(const std::string& name) {
        for (auto& h : handles)
            if (h->name == name)
                return h.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<FakeTextureHandle>> handles;
};

// One DrawClipped call, with rects[i] holding the four texture rectangle numbers of sprites[i]. It
// is filled by position, so the order of the fields matters.
struct ClippedDraw {
    bool additive;
    std::vector<PointRecord> points;
    std::vector<SpriteRecord> sprites;
    std::vector<std::array<float, 4>> rects;
    CTexture* texture;
};

struct RibbonDraw {
    std::vector<PointRecord> points;
    float width;
    int mode;
    float uLength, vStart, vRange;
    CTexture* texture;
};

// One DrawTransformed call; a three-digit hit number gives 12 vertices and 18 indices.
struct TransformedDraw {
    std::vector<TexturedVertex> vertices;
    std::vector<std::uint16_t> indices;
    CTexture* texture;
};

// Draws nothing: it copies the arrays passed to the recorded calls, together with the texture
// bound at that moment, so tests can inspect them after the caller's buffers are gone. Records
// pile up until a test clears them.
class RecordingVisualizator : public CVisualizator {
public:
    int SetFogColor(std::uint32_t) override { return 1; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    std::uint32_t GetFrameTime() override { return 0; }
    int Clear() override { return 1; }
    std::uint32_t GetZBufferMode() override { return 1; }
    int SetBlendModes(std::uint32_t s, std::uint32_t d) override {
        blends.push_back({s, d});
        return 1;
    }
    int SetTexture(int, CTexture* texture) override {
        // The texture is remembered even when refused, and whatever the stage, so the last call
        // wins.
        bound = texture;
        // The null check keeps unbinding successful while `refused` has its default of null.
        return texture && texture == refused ? 0 : 1;
    }
    int DrawTransformed(TexturedVertex* v, std::uint32_t n, std::uint16_t* i, std::uint32_t m) override {
        transformed.push_back({std::vector<TexturedVertex>(v, v + n), std::vector<std::uint16_t>(i, i + m), bound});
        return 1;
    }
    int DrawObjectFull(CFigure*, const LightList&, CMaterial*, std::uint8_t, ViewRect*, CTexture*, CTexture*) override {
        return 1;
    }
    int DrawObject(CFigure*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, ViewRect*) override { return 1; }
    int DrawPolyline(const CPolyline&) override { return 1; }
    int DrawRibbon(const PointRecord* p, std::uint32_t n, float width, int mode, float uLength, float vStart,
                   float vRange) override {
        ribbons.push_back({std::vector<PointRecord>(p, p + n), width, mode, uLength, vStart, vRange, bound});
        return 1;
    }
    int DrawClipped(bool additive, const PointRecord* p, std::uint32_t n, const SpriteRecord* s) override {
        ClippedDraw d{additive, std::vector<PointRecord>(p, p + n), std::vector<SpriteRecord>(s, s + n), {}, bound};
        for (std::uint32_t i = 0; i < n; ++i)
            d.rects.push_back({s[i].textureRect[0], s[i].textureRect[1], s[i].textureRect[2], s[i].textureRect[3]});
        clipped.push_back(std::move(d));
        // The draw is recorded even when a test sets a failing result.
        return clippedResult;
    }
    int DrawGroundArrow(const Vector3&, float, const Vector3&, const Vector3&) override { return 1; }
    int DrawRect(int, int, int, int, std::int8_t, bool) override { return 1; }
    int DrawLineStrip(const ScreenPoint*, std::uint32_t, std::uint32_t) override { return 1; }
    int DrawQuad(CTexture*, float, float, float) override { return 1; }
    bool SetGamma(float, float, float) override { return true; }
    void GetGamma(float*, float*, float*) override {}
    bool RestoreSurfaces() override { return true; }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> blends;
    std::vector<ClippedDraw> clipped;
    std::vector<RibbonDraw> ribbons;
    std::vector<TransformedDraw> transformed;
    CTexture* bound = nullptr;
    CTexture* refused = nullptr;
    int clippedResult = 1;
};

// A carrier of any class code with a settable box.
class FakeCarrier : public CObject3D {
public:
    explicit FakeCarrier(int code = 1) : code_(code) {}
    const char* GetClassName() const override { return "FakeCarrier"; }
    int GetClassCode() const override { return code_; }
    void SetBox(const Vector3& lo, const Vector3& hi) { SetBounds(lo, hi); }

private:
    int code_;
};

// A map object whose predicted positions and death the test chooses.
class FakeMover : public CMapObject {
public:
    const char* GetClassName() const override { return "FakeMover"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    // Each time asked for is logged in call order before the answer is chosen; without a function
    // the mover stays where it is.
    Vector3 PredictPosition(float time) override {
        times.push_back(time);
        return predict ? predict(time) : GetLocalPosition();
    }
    bool IsDead() override { return dead; }
    void SetBox(const Vector3& lo, const Vector3& hi) { SetBounds(lo, hi); }

    std::function<Vector3(float)> predict;
    std::vector<float> times;
    bool dead = false;
};

// A particle manager over the fake world, with a unit carrier of bounding
// radius 1 whose box centre stands 1 above its feet and a mover, for tests
// that work particle types by hand over their first ticks.
class ParticleTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEffectsWorld(&world);
        manager.Init();
        // The box is flat in z, so its half extents 0.6, 0.8 and 0 give the radius sqrt(0.36 +
        // 0.64) = 1 around the centre (0, 0, 1).
        unit.SetBox(Vector3{-0.6f, -0.8f, 1.0f}, Vector3{0.6f, 0.8f, 1.0f});
        unit.SetLocalPosition(Vector3{10.0f, 20.0f, 5.0f});
    }
    void TearDown() override {
        // The carriers let go of their emitters before the manager is done, so neither holds one
        // past that point.
        unit.DetachParticles();
        mover.DetachParticles();
        manager.Done();
    }
    // An emitter without a carrier, standing at `at`. The type must be one the manager can create,
    // as the result is used unchecked.
    CParticle* Free(int type, const Vector3& at) {
        CParticle* e = manager.CreateParticle(type);
        e->localPosition = at;
        e->SetCarrier(nullptr);
        return e;
    }
    CParticle* On(int type, CObject3D& carrier) {
        CParticle* e = manager.CreateParticle(type);
        e->SetCarrier(&carrier);
        return e;
    }
    CParticle* OnUnit(int type) { return On(type, unit); }
    // Alpha is the top byte of the colour: 0x80FFFFFF gives 128.
    static std::uint32_t AlphaOf(const ParticleRecord* p) { return p->colour >> 24; }

    // Declared first, so it is installed before the manager is built and removed only after the
    // manager and both carriers are destroyed.
    FakeCatalog catalog;
    FakeEffectsWorld world;
    CParticleManager manager;
    FakeCarrier unit{kClassCodeUnit};
    FakeMover mover;
};

} // namespace effectstest
