// The client's 3D half with figure parts written by the figure writer, a
// recording render device, the texture tests' device and a recording ground:
// slots and materials, the draw, the shadow direction, the 64 x 64 shadow
// image, colours, texture sets and wounds, with the problems that are put on
// the log instead of ending the program.
#include "mapobjects/object3d_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "client_objects.h"

#include "foundation/error_report.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_services.h"
#include "models/figure.h"
#include "render/figure_flags.h"
#include "render/light.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/texture_fakes.h"
#include "render/texture_manager.h"
#include "render/visualizator.h"
#include "services/settings.h"
#include "writers/figure_writer.h"
#include <functional>

namespace {

namespace fw = figurewriter;

using Object = clienthalftest::TestObject;
using Objects = clienthalftest::TestObjects;
using Halves = clienthalftest::ClientHalves;

// One call of DrawObjectFull, with the changeable state copied at that moment.
struct DrawCall {
    CFigure* part;
    CMaterial* material;
    std::uint8_t fog;
    std::uint32_t lights;
    CTexture* first;
    CTexture* second;
    // The material's alpha while the part is drawn, and whether the part
    // came with its lighting kept from an earlier drawing.
    float alpha;
    bool lit;
};

// Stands in for the renderer: it logs texture and part calls in order and answers success for
// everything else. A test can name one texture or one part to be refused.
class RecordingDevice : public CVisualizator {
public:
    int SetFogColor(std::uint32_t) override { return 1; }
    int BeginScene() override { return 1; }
    int EndScene() override { return 1; }
    std::uint32_t GetFrameTime() override { return 0; }
    int Clear() override { return 1; }
    std::uint32_t GetZBufferMode() override { return 1; }
    int SetBlendModes(std::uint32_t, std::uint32_t) override { return 1; }
    // The call is logged before it is refused. The check for a null texture is needed because
    // refusedTexture is null by default, and clearing a stage would otherwise count as refused.
    int SetTexture(int stage, CTexture* texture) override {
        textures.push_back({stage, texture});
        return texture && texture == refusedTexture ? 0 : 1;
    }
    int DrawTransformed(TexturedVertex*, std::uint32_t, std::uint16_t*, std::uint32_t) override { return 1; }
    int DrawObjectFull(CFigure* figure, const LightList& lights, CMaterial* material, std::uint8_t fog,
                       ViewRect* rect, CTexture* first, CTexture* second) override {
        // Alpha and the lit flag are read now because neither lasts: a fading figure's material
        // gets its own alpha back after the drawing, and the code below sets the lit flag. Alpha
        // -1 marks a call without a material.
        draws.push_back({figure, material, fog, lights.count, first, second,
                         material ? material->Description().diffuse[3] : -1.0f,
                         (figure->GetFlags() & kFigureLit) != 0});
        // A refused part is in the log but gets neither the drawn nor the lit flag, and this keeps
        // the object's lighting from settling.
        if (figure == refusedPart)
            return 0;
        // As the figure drawing does: drawn, lit, and its screen area.
        figure->SetFlags(figure->GetFlags() | kFigureDrawn | kFigureLit);
        // The rectangle is optional; callers that do not want the screen area pass null.
        if (rect)
            *rect = areaOf(figure);
        return 1;
    }
    int DrawObject(CFigure*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, ViewRect*) override {
        return 1;
    }
    int DrawPolyline(const CPolyline&) override { return 1; }
    int DrawRibbon(const PointRecord*, std::uint32_t, float, int, float, float, float) override { return 1; }
    int DrawClipped(bool, const PointRecord*, std::uint32_t, const SpriteRecord*) override { return 1; }
    int DrawGroundArrow(const Vector3&, float, const Vector3&, const Vector3&) override { return 1; }
    int DrawRect(int, int, int, int, std::int8_t, bool) override { return 1; }
    int DrawLineStrip(const ScreenPoint*, std::uint32_t, std::uint32_t) override { return 1; }
    int DrawQuad(CTexture*, float, float, float) override { return 1; }
    bool SetGamma(float, float, float) override { return true; }
    void GetGamma(float*, float*, float*) override {}
    bool RestoreSurfaces() override { return true; }

    std::vector<std::pair<int, CTexture*>> textures;
    std::vector<DrawCall> draws;
    CTexture* refusedTexture = nullptr;
    CFigure* refusedPart = nullptr;
    // Gives each part its screen area. An empty rectangle is the default, and tests of the screen
    // rectangle put their own function here.
    std::function<ViewRect(CFigure*)> areaOf = [](CFigure*) { return ViewRect{0, 0, 0, 0}; };
};

// A projected shadow with fixed bounds, centre (12, 20, 0) and radius 3, whatever corners were
// asked for. Its Draw adds to a list owned by World, so a mesh must not be drawn after that world
// is gone.
class FakeMesh : public IShadowMesh {
public:
    explicit FakeMesh(int triangles,
                      std::vector<std::tuple<CTexture*, std::uint32_t, std::uint8_t, float>>* log)
        : triangles_(triangles), log_(log) {}
    int GetTriangleCount() const override { return triangles_; }
    void GetBounds(Vector3& centre, float& radius) const override {
        centre = Vector3{12.0f, 20.0f, 0.0f};
        radius = 3.0f;
    }
    void Draw(CVisualizator&, CTexture* texture, std::uint32_t colour, std::uint8_t fade,
              float depth) override {
        log_->push_back({texture, colour, fade, depth});
    }

private:
    int triangles_;
    std::vector<std::tuple<CTexture*, std::uint32_t, std::uint8_t, float>>* log_;
};

// Holds the corners by value, because ProjectShadow receives only a pointer to its caller's array.
struct ShadowRequest {
    Vector3 corners[4];
    Vector3 direction;
    Vector3 origin;
    float radius;
    bool noBase;
};

// Plays both the object world and the drawing world, handing out the recording device and keeping
// what the code under test asks for. Tests steer it through its public members.
class World : public IMapObjectWorld, public IObjectDrawWorld {
public:
    World() {
        // The paths are filled in before the texture manager is built with a pointer to these
        // settings.
        textureSettings.workPath = ::testing::TempDir();
        textureSettings.resourcesPath = ::testing::TempDir();
        textures = std::make_unique<CTextureManager>(&textureSettings);

        textures->SetDevice(&textureDevice);
        // No "materials.res": every number gets the default description.
        materials.CBaseManager::Init();
    }
    // Frees the texture manager while the device, the settings and the materials are still alive;
    // the members themselves are destroyed only after this body.
    ~World() override { textures.reset(); }
    // IMapObjectWorld
    std::int32_t GetCurrentTick() const override { return 0; }
    float GetGroundHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject&, const Vector3&) override {}
    // No figure manager is offered, so a figure has to be marked complete before it is drawn, as
    // SetUp does.
    CFigureManager* GetFigureManager() override { return nullptr; }
    IObjectDrawWorld* GetObjectDrawWorld() override { return this; }
    // IObjectDrawWorld
    CVisualizator* GetDevice() override { return &device; }
    CTextureManager* GetTextureManager() override { return textures.get(); }
    CMaterialManager* GetMaterialManager() override { return &materials; }
    void GetLights(std::vector<CLight*>& out) override { out = lights; }
    std::uint8_t GetEdgeFade(float, float) override { return fade; }
    // Each call is one rebuild of the shadow, so the size of shadows counts rebuilds, while
    // meshDraws counts drawings of a mesh. The caller owns the mesh it gets.
    std::unique_ptr<IShadowMesh> ProjectShadow(const Vector3 corners[4], const Vector3& direction,
                                               const Vector3& origin, float radius, bool noBase) override {
        ShadowRequest r{{corners[0], corners[1], corners[2], corners[3]}, direction, origin, radius, noBase};
        shadows.push_back(r);
        return std::make_unique<FakeMesh>(meshTriangles, &meshDraws);
    }
    bool IsSphereInView(const Vector3& centre, float radius) override {
        spheres.push_back({centre, radius});
        return inView;
    }

    RecordingDevice device;
    texturetest::FakeTextureDevice textureDevice;
    texturetest::FakeTextureSettings textureSettings;
    std::unique_ptr<CTextureManager> textures;
    CMaterialManager materials;
    std::vector<CLight*> lights;
    // Neither 0 nor 255, so a test can tell the world's edge fade from a fixed value.
    std::uint8_t fade = 200;
    int meshTriangles = 2;
    bool inView = true;
    std::vector<ShadowRequest> shadows;
    std::vector<std::tuple<CTexture*, std::uint32_t, std::uint8_t, float>> meshDraws;
    std::vector<std::pair<Vector3, float>> spheres;
};

// The locator lambda captures nothing, so it reaches the current test's world through this
// pointer. SetUp sets it and TearDown clears it.
World* g_world = nullptr;

// Turns three coordinate lists into one block of four vertices: vertex j is (xs[j], ys[j], zs[j]).
fw::PosBlock Block(const float xs[4], const float ys[4], const float zs[4]) {
    fw::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = xs[j];
        b.y[j] = ys[j];
        b.z[j] = zs[j];
    }
    return b;
}

// Gives each test an object numbered 42 at (10, 20, 0) with a client half attached, and a world
// that records. Settings, fatal handler and world locator are global, so their old values are kept
// here and put back afterwards.
class Object3DHalfTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = GetSettings();
        previousFatal_ = SetFatalHandler(ThrowingFatalHandler);
        world = std::make_unique<World>();
        g_world = world.get();
        // Installed before the managers and the object are set up, so that a lookup of the world
        // from here on finds the recording one.
        previous_ = SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return g_world; });
        objects.Init();
        halves.Init();
        object = static_cast<Object*>(objects.RegisterInstant(55, 42));
        // The fixture holds its own reference, paired with the Release in TearDown, so the object
        // outlives whatever a test does to it.
        object->AddRef();
        object->SetLocalPosition(Vector3{10.0f, 20.0f, 0.0f});
        // The figure is complete: drawing does not build it.
        object->SetFlags(object->GetFlags() | kObjectFigureComplete | kObjectStaticFigure);
        object->AttachHalf(halves.RegisterInstant(CObject3DSpecific::kHalfKind, -1));
        // The half was registered under the kind of the general class; the cast checks that the
        // client's class was really created.
        half = dynamic_cast<CObject3DClientSpecific*>(object->GetHalf());
        ASSERT_NE(half, nullptr);
    }
    void TearDown() override {
        // The object is released before its parts are deleted, since it refers to them and the
        // fixture owns them. The world goes last of the three, after the locator has stopped
        // pointing to it.
        object->Release();
        for (CCopiedFigure* f : figures_) {
            f->Done();
            delete f;
        }
        SetMapObjectWorldLocator(previous_);
        g_world = nullptr;
        world.reset();
        GetSettings() = saved_;
        SetFatalHandler(previousFatal_);
    }
    // A part of one triangle (vertices 0, 1, 2 of the block) with its
    // texture-set kind and material key.
    CFigure* AddPart(const std::string& name, std::uint32_t kind, std::uint32_t material,
                     const fw::PosBlock& block) {
        auto* part = new CCopiedFigure;
        // Ownership stays with the fixture: the parts added to the object are finished and deleted
        // in TearDown, not by the object.
        figures_.push_back(part);
        part->Init();
        part->SetName(name);
        fw::Mesh mesh = fw::SimpleMesh(1);
        // Kind and material key have to be in the mesh before it is written, because the part
        // learns them from the image. They decide its slot and its entry when the object takes it
        // in.
        mesh.textureType = kind;
        mesh.material = material;
        // The image is stored in the fixture, so its bytes last longer than the cursor that reads
        // them here.
        bytes_.push_back(fw::WritePlainFig(mesh, {block}, fw::Bounds{}));
        ImageCursor cursor(bytes_.back().data(), bytes_.back().size());
        EXPECT_EQ(part->LoadImage(cursor, 0, 0, 0), 1);
        object->AddPart(part);
        return part;
    }
    CFigure* AddPart(const std::string& name, std::uint32_t kind, std::uint32_t material) {
        // A right triangle flat on the ground with corners (-1, -0.5), (1, -0.5) and (-1, 0.5). It
        // covers half of its 2 by 1 box, which the shadow tests count on; the fourth vertex is
        // filler.
        const float xs[4] = {-1, 1, -1, 0}, ys[4] = {-0.5f, -0.5f, 0.5f, 0}, zs[4] = {0, 0, 0, 0};
        return AddPart(name, kind, material, Block(xs, ys, zs));
    }

    std::unique_ptr<World> world;
    Objects objects;
    Halves halves;
    Object* object = nullptr;
    CObject3DClientSpecific* half = nullptr;
    std::vector<CCopiedFigure*> figures_;
    std::vector<fw::Bytes> bytes_;
    MapObjectWorldLocator previous_ = nullptr;
    FatalHandler previousFatal_ = nullptr;
    CSettings saved_;
};

// Primary kinds are 1 to 16 without 2, 5, 10 and 12. The loop runs on to 20, and the all-ones
// value follows, to cover kinds past the upper end.
TEST_F(Object3DHalfTest, PrimaryKindTable) {
    for (std::uint32_t kind = 0; kind <= 20; ++kind) {
        const bool primary = kind >= 1 && kind <= 16 && kind != 2 && kind != 5 && kind != 10 && kind != 12;
        EXPECT_EQ(CObject3DClientSpecific::IsPrimaryKind(kind), primary) << kind;
    }
    EXPECT_FALSE(CObject3DClientSpecific::IsPrimaryKind(0xFFFFFFFFu));
}

// The kind selects the slot and the material key the entry within it. Parts a and b share kind 1
// and key 3 and so one entry; c has another key, and d goes to the secondary slot.
TEST_F(Object3DHalfTest, PartsAreGroupedBySlotAndMaterial) {
    EXPECT_STREQ(half->GetClassName(), "CObject3DClientSpecific");
    EXPECT_EQ(half->GetClassCode(), 55);
    CFigure* a = AddPart("a", 1, 3);
    CFigure* b = AddPart("b", 1, 3);
    CFigure* c = AddPart("c", 1, 4);
    CFigure* d = AddPart("d", 2, 3);
    ASSERT_NE(half->GetPrimarySlot(), nullptr);
    ASSERT_NE(half->GetSecondarySlot(), nullptr);
    const auto& primary = *half->GetPrimarySlot();
    ASSERT_EQ(primary.entries.size(), 2u);
    EXPECT_EQ(primary.entries[0].parts, (std::vector<CFigure*>{a, b}));
    EXPECT_EQ(primary.entries[1].parts, std::vector<CFigure*>{c});
    EXPECT_EQ(half->GetSecondarySlot()->entries[0].parts, std::vector<CFigure*>{d});
    // Three materials for two different keys: d uses key 3 as a and b do, but in the other slot,
    // and gets a material of its own.
    EXPECT_EQ(half->GetMaterials().size(), 3u);
    EXPECT_EQ(half->GetTextureSets().size(), 2u);
    EXPECT_EQ(half->GetTextureSet(1), primary.set);
    // A second primary kind re-kinds the primary slot's set.
    EXPECT_EQ(half->GetTextureSet(7), primary.set);
    // Asking for kind 7 has a side effect: the slot and the list of sets now both say 7, while the
    // texture itself is still the same one.
    EXPECT_EQ(half->GetPrimarySlot()->kind, 7u);
    EXPECT_EQ(half->GetTextureSets()[0].kind, 7u);
    // Parts leave their entry once.
    EXPECT_EQ(half->OnPartRemoved(b), 1);
    EXPECT_EQ(half->OnPartRemoved(b), 0);
    EXPECT_EQ(half->RemovePartByName("d"), 1);
    // An entry stays in place when its last part leaves, so indexing it is still valid.
    EXPECT_TRUE(half->GetSecondarySlot()->entries[0].parts.empty());
    EXPECT_EQ(half->FindPart("c"), c);
}

// Follows one frame from the light selection through both slots to the flags left on the object,
// then draws again with the lighting settled and once more with it unsettled by a dynamic light.
TEST_F(Object3DHalfTest, DrawWalksSlotsWithLightsAndLevel) {
    CFigure* a = AddPart("a", 1, 3);
    CFigure* d = AddPart("d", 2, 4);
    CLight near(kLightTypePoint), far(kLightTypePoint), off(kLightTypePoint), sun(kLightTypeDirectional);
    near.SetPoint(Vector3{1, 1, 1}, Vector3{14, 20, 0});
    near.SetRange(2.0f); // 4 away: within range + 10
    far.SetPoint(Vector3{1, 1, 1}, Vector3{40, 20, 0});
    far.SetRange(5.0f); // 30 away
    off.SetPoint(Vector3{1, 1, 1}, Vector3{10, 21, 0});
    off.SetRange(5.0f);
    off.SetFlags(off.GetFlags() | CLight::kFlagOff);
    world->lights = {&near, &far, &off, &sun};
    EXPECT_EQ(object->Draw(0), 1);
    ASSERT_EQ(world->device.draws.size(), 2u);
    EXPECT_EQ(world->device.draws[0].part, a);
    EXPECT_EQ(world->device.draws[1].part, d);
    EXPECT_EQ(world->device.draws[0].material, half->GetPrimarySlot()->entries[0].material);
    EXPECT_EQ(world->device.draws[1].material, half->GetSecondarySlot()->entries[0].material);
    // Only near is passed on. It is 4 away against 2 + 10 = 12; far is 30 away against 15, off is
    // close but switched off, and the directional sun is not part of this count.
    EXPECT_EQ(world->device.draws[0].lights, 1u);
    EXPECT_EQ(world->device.draws[0].fog, 200);
    const auto& t = world->device.textures;
    // Stage 0 is set once per slot, not once per part. The last call empties stage 1, so that no
    // second texture stays behind for whatever is drawn next.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], std::make_pair(0, half->GetPrimarySlot()->set));
    EXPECT_EQ(t[1], std::make_pair(0, half->GetSecondarySlot()->set));
    EXPECT_EQ(t[2], std::make_pair(1, static_cast<CTexture*>(nullptr)));
    // Every part came back lit: the lighting settled, the shadow is redone.
    EXPECT_TRUE(object->GetFlags() & kObjectLightingSettled);
    EXPECT_TRUE(half->GetHalfFlags() & CObject3DClientSpecific::kShadowStale);
    EXPECT_TRUE(object->GetFlags() & kObjectPickable);

    // Settled: the next draw keeps the parts' colours and asks for no new shadow.
    half->SetHalfFlags(0);
    object->Draw(0);
    // The half's flags were zeroed just before, so a stale mark here could only come from this
    // second drawing.
    EXPECT_EQ(half->GetHalfFlags() & CObject3DClientSpecific::kShadowStale, 0);
    // A dynamic light nearby unsettles the lighting every frame: the parts are
    // lit again and the shadow redone. Full light ignores the edge fade.
    near.SetFlags(near.GetFlags() | 0x100);
    // With flag 0x800 on the object the parts are drawn at 255, in place of the world's edge fade
    // of 200.
    object->SetFlags(object->GetFlags() | 0x800);
    a->SetFlags(a->GetFlags() | kFigureLit);
    world->device.draws.clear();
    object->Draw(0);
    EXPECT_EQ(world->device.draws[0].fog, 255);
    EXPECT_TRUE(half->GetHalfFlags() & CObject3DClientSpecific::kShadowStale);
}

TEST_F(Object3DHalfTest, NotDrawnHiddenAndParkedParts) {
    CFigure* a = AddPart("a", 1, 3);
    CFigure* parked = AddPart("p", 1, 3);
    // A part moved this far out is treated as put away: it stays in the object and its entry, but
    // no draw call is made for it.
    parked->SetLocalPosition(Vector3{40000.0f, 0.0f, 0.0f});
    object->Draw(0);
    ASSERT_EQ(world->device.draws.size(), 1u);
    EXPECT_EQ(world->device.draws[0].part, a);
    world->device.draws.clear();
    object->SetFlags(object->GetFlags() | kMapObjectNotDrawn);
    // Not drawing a hidden object is still a success for the caller.
    EXPECT_EQ(object->Draw(0), 1);
    EXPECT_TRUE(world->device.draws.empty());
}

// A set that cannot be set or a part that cannot be drawn goes on the log once and the rest is drawn.
TEST_F(Object3DHalfTest, DrawFailuresAreLoggedOnceAndSkipped) {
    CFigure* a = AddPart("a", 1, 3);
    CFigure* b = AddPart("b", 1, 3);
    CFigure* d = AddPart("d", 2, 3);
    world->device.refusedTexture = half->GetPrimarySlot()->set;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(object->Draw(0), 1);
    // Refusing the primary set leaves out both of its parts, a and b, but not the secondary slot:
    // three frames give three draws, all of d.
    ASSERT_EQ(world->device.draws.size(), 3u);
    for (const DrawCall& c : world->device.draws)
        EXPECT_EQ(c.part, d);
    EXPECT_EQ(half->GetReported(),
              std::vector<std::string>{"CObject3DClientSpecific::Draw.\n SetTexture failed.\n"});

    world->device.refusedTexture = nullptr;
    world->device.refusedPart = a;
    world->device.draws.clear();
    object->Draw(0);
    object->Draw(0);
    // A refused part is still logged by the device, so each of the two frames shows a, b and d.
    // The failure of a does not hold back the parts after it.
    EXPECT_EQ(world->device.draws.size(), 6u);
    EXPECT_EQ(world->device.draws[1].part, b);
    // One message per kind of failure, however many frames repeat it. The half remembers the
    // texts, so the log does not fill at frame rate.
    EXPECT_EQ(half->GetReported().size(), 2u);
    EXPECT_EQ(half->GetReported()[1], "CObject3DClientSpecific::Draw.\n CFigure::Draw failed.\n");
    // A part that failed is not lit: the lighting does not settle.
    EXPECT_FALSE(object->GetFlags() & kObjectLightingSettled);
}

TEST_F(Object3DHalfTest, ScreenRectangleCoversPickableParts) {
    CFigure* a = AddPart("a", 1, 3);
    CFigure* b = AddPart("b", 1, 4);
    world->device.areaOf = [a, b](CFigure* f) {
        if (f == a)
            return ViewRect{10, 20, 30, 40};
        if (f == b)
            return ViewRect{25, 5, 50, 30};
        return ViewRect{0, 0, 0, 0};
    };
    EXPECT_EQ(object->DrawWithRect(0), 1);
    // The union of both areas: left min(10, 25), top min(20, 5), right max(30, 50), bottom max(40,
    // 30).
    const ScreenRect want{10, 5, 50, 40};
    EXPECT_EQ(object->GetScreenRect(), want);
    // The point (12, 6) lies in neither part's own area, as a begins at y 20 and b at x 25. It
    // still hits, because the test is against the union. The right edge, x = 50, is already
    // outside.
    EXPECT_EQ(half->HitTestPoint(Vector3{12, 6, 0}), 1);
    EXPECT_EQ(half->HitTestPoint(Vector3{50, 6, 0}), 0);
    object->SetFlags(object->GetFlags() & ~kObjectPickable);
    EXPECT_EQ(half->HitTestPoint(Vector3{12, 6, 0}), 0);
}

TEST_F(Object3DHalfTest, PulseAndColours) {
    struct Case {
        float clock, value;
    };
    // A triangle wave of period 30 between 0.2 and 0.7, the same for negative clocks. At 7.5 it is
    // halfway up: 0.2 + 0.5 * 7.5 / 15 = 0.45; 45 falls on the same point as 15.
    const Case cases[] = {{0, 0.2f}, {15, 0.7f}, {30, 0.2f}, {7.5f, 0.45f}, {45, 0.7f}, {-15, 0.7f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CObject3DClientSpecific::PulseValue(c.clock), c.value) << c.clock;

    AddPart("a", 1, 3);
    CMaterial* m = half->GetMaterials()[0];
    m->Description().diffuse[0] = 0.25f;
    m->Description().diffuse[3] = 0.5f;
    // Saves the materials' colours and turns the diffuse colour white, but leaves alpha alone. A
    // push with false takes the saved colours back.
    half->PushColours(true);
    EXPECT_EQ(m->Description().diffuse[0], 1.0f);
    EXPECT_EQ(m->Description().diffuse[3], 0.5f);
    half->PushColours(false);
    EXPECT_EQ(m->Description().diffuse[0], 0.25f);
    half->PushColours(false); // an empty stack changes nothing
    EXPECT_EQ(m->Description().diffuse[0], 0.25f);

    half->PulseAlpha(15.0f);
    EXPECT_FLOAT_EQ(m->Description().diffuse[3], 0.7f);
    half->ResetAlpha();
    EXPECT_EQ(m->Description().diffuse[3], 1.0f);
    // Both pulses advance one clock, and ResetAlpha does not turn it back: 15 from the alpha pulse
    // plus 15 here is 30, where the wave is at its low point.
    half->PulseGlow(15.0f); // clock 30
    EXPECT_FLOAT_EQ(m->Description().emissive[0], 0.2f);
    half->ResetGlow();
    EXPECT_EQ(m->Description().emissive[0], 0.0f);
}

TEST_F(Object3DHalfTest, TextureSetNamesNoneAndUnsafe) {
    AddPart("a", 1, 3);
    AddPart("d", 2, 3);
    CTexture* primary = half->GetPrimarySlot()->set;
    // Creates the texture under the secondary slot's kind beforehand, so that the check below can
    // compare pointers.
    CTexture* bark = world->textures->GetTexture(2, "bark");
    ASSERT_NE(bark, nullptr);
    // The word none is matched without regard to case and keeps the slot's present set, yet the
    // name is stored exactly as it was given.
    EXPECT_EQ(half->SetTextureSets("NoNe", "bark"), 1);
    EXPECT_EQ(half->GetPrimarySlot()->set, primary);
    EXPECT_EQ(half->GetSecondarySlot()->set, bark);
    EXPECT_EQ(half->GetPrimaryName(), "NoNe");
    // A name from the server that is not plain never reaches the textures.
    const std::string unsafe[] = {"../skins/x", "a/b", "c:\\x", "/abs"};
    for (const std::string& name : unsafe) {
        EXPECT_EQ(half->SetTextureSets(name, "none"), 1);
        EXPECT_EQ(half->GetPrimarySlot()->set, primary) << name;
        // The set was not renamed either: a refused name leaves both the pointer and the texture's
        // own name as they were.
        EXPECT_STREQ(primary->GetName(), "") << name;
    }
    // Four different names give four entries, since a message is held back only if the same text
    // was reported before.
    EXPECT_EQ(half->GetReported().size(), 4u);
}

TEST_F(Object3DHalfTest, ShadowSettingsByClass) {
    struct Case {
        int classCode, quality, unit, flora, building;
        bool on;
    };
    // Class 80 follows the unit switch, 82 the flora switch, 83 and 84 the building switch.
    // Turning on the other two does not help, as {83, 1, 1, 1, 0} shows, and quality 0 or -1 turns
    // shadows off even with all three on.
    const Case cases[] = {{80, 2, 0, 1, 1, false}, {80, 1, 1, 0, 0, true},  {82, 1, 1, 0, 1, false},
                          {82, 1, 0, 1, 0, true},  {84, 1, 0, 0, 1, true},  {83, 1, 1, 1, 0, false},
                          {83, 0, 1, 1, 1, false}, {55, -1, 1, 1, 1, false}};
    for (const Case& c : cases) {
        object->classCode = c.classCode;
        GetSettings().shadowQuality = c.quality;
        GetSettings().unitShadow = c.unit;
        GetSettings().floraShadow = c.flora;
        GetSettings().buildingShadow = c.building;
        EXPECT_EQ(half->ShadowEnabled(), c.on) << c.classCode << " " << c.quality;
    }
}

TEST_F(Object3DHalfTest, ShadowDirectionTable) {
    const Vector3 at{0, 0, 0};
    auto directional = [](Vector3 d) {
        auto* l = new CLight(kLightTypeDirectional);
        l->SetDirectional(Vector3{1, 1, 1}, d);
        return l;
    };
    const float e10 = 10.0f * 3.14159265f / 180.0f;
    std::unique_ptr<CLight> down(directional({0, 0, -1}));
    // Shines from only 10 degrees above the horizon. The result is raised to 20 degrees, which
    // keeps the shadow from stretching out without end.
    std::unique_ptr<CLight> low(directional({std::cos(e10), 0, -std::sin(e10)}));
    std::unique_ptr<CLight> edge(new CLight(kLightTypePoint));
    edge->SetPoint(Vector3{1, 1, 1}, Vector3{0, 0, 5});
    // The edge is exclusive: a light at a distance of exactly its range adds nothing.
    edge->SetRange(5.0f); // exactly at its maximum distance
    std::unique_ptr<CLight> point(new CLight(kLightTypePoint));
    point->SetPoint(Vector3{1, 1, 1}, Vector3{0, 0, 2});
    point->SetRange(5.0f);
    std::unique_ptr<CLight> excluded(directional({1, 0, 0}));
    // Flag 0x400 keeps a light out of the shadow direction. This one is level, so counting it
    // would visibly tilt the result.
    excluded->SetFlags(excluded->GetFlags() | 0x400);

    Vector3 d = CObject3DClientSpecific::ShadowDirection({down.get()}, at);
    EXPECT_FLOAT_EQ(d.z, -1.0f);
    d = CObject3DClientSpecific::ShadowDirection({low.get()}, at);
    // The angle below the horizon, from the vertical part against the length of the level part.
    // Raising the light must not change the vector's length, checked next.
    EXPECT_NEAR(std::atan2(-d.z, std::hypot(d.x, d.y)), 20.0f * 3.14159265f / 180.0f, 1e-4);
    EXPECT_NEAR(VectorLength(d), 1.0f, 1e-6);
    // Nothing contributes: straight down.
    for (const std::vector<CLight*>& lights :
         {std::vector<CLight*>{}, std::vector<CLight*>{edge.get()}, std::vector<CLight*>{excluded.get()}}) {
        d = CObject3DClientSpecific::ShadowDirection(lights, at);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(d.z, -1.0f);
    }
    // A point light above shines down from its place.
    d = CObject3DClientSpecific::ShadowDirection({point.get(), excluded.get()}, at);
    EXPECT_FLOAT_EQ(d.z, -1.0f);
}

TEST_F(Object3DHalfTest, ShadowMappingRefusesEmptyAndFlatOutlines) {
    const float inf = std::numeric_limits<float>::max();
    // The boxes are min x, min y, max x, max y. The first is an outline no point was added to,
    // with each minimum above its maximum; the others have no width, no height or neither.
    const float bad[][4] = {{inf, inf, -inf, -inf}, {0, 0, 0, 1}, {0, 0, 1, 0}, {2, 2, 2, 2}};
    PixelMapping m{};
    for (const auto& box : bad)
        EXPECT_FALSE(CObject3DClientSpecific::ShadowMapping(box, m)) << box[0] << " " << box[2];
    const float box[4] = {-1.0f, 2.0f, 1.0f, 6.0f};
    ASSERT_TRUE(CObject3DClientSpecific::ShadowMapping(box, m));
    // The ends land on pixels 0 and 63, not 64. For this box the x scale is 63 / 2 = 31.5 with
    // offset 31.5, and the y scale is 63 / 4 = 15.75 with offset -31.5.
    EXPECT_FLOAT_EQ(box[0] * m.scaleX + m.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(box[2] * m.scaleX + m.offsetX, 63.0f);
    EXPECT_FLOAT_EQ(box[1] * m.scaleY + m.offsetY, 0.0f);
    EXPECT_FLOAT_EQ(box[3] * m.scaleY + m.offsetY, 63.0f);
}

// The figure's outline seen from straight above: one triangle over half of
// its own box, so the 64 x 64 image is dark above the diagonal only.
TEST_F(Object3DHalfTest, ShadowImageOfATriangle) {
    GetSettings().shadowQuality = 1;
    GetSettings().buildingShadow = 1;
    AddPart("a", 1, 3);
    EXPECT_EQ(object->DrawShadow(0), 1);
    CTexture* texture = half->GetShadowTexture();
    ASSERT_NE(texture, nullptr);
    // The texture's name ends in the object's number, 42 from SetUp, so each object has a shadow
    // texture of its own.
    EXPECT_STREQ(texture->GetName(), "SR42");
    EXPECT_TRUE(texture->IsLoaded());
    // Light straight down: shadow x runs along the world's y, shadow y along its x.
    const float* box = half->GetShadowBox();
    // The box is relative to the object and has its axes exchanged: the triangle's y extent of
    // -0.5 to 0.5 comes first and its x extent of -1 to 1 second.
    EXPECT_FLOAT_EQ(box[0], -0.5f);
    EXPECT_FLOAT_EQ(box[1], -1.0f);
    EXPECT_FLOAT_EQ(box[2], 0.5f);
    EXPECT_FLOAT_EQ(box[3], 1.0f);
    const std::vector<std::uint16_t>& image = half->GetShadowImage();
    ASSERT_EQ(image.size(), 64u * 64u);
    int dark = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint16_t p = image[std::size_t(y) * 64 + std::size_t(x)];
            EXPECT_TRUE(p == 0 || p == kShadowPixel) << x << "," << y;
            dark += p == kShadowPixel;
            // Well inside and well outside the triangle (x + y < 63).
            if (x + y < 58) {
                EXPECT_EQ(p, kShadowPixel) << x << "," << y;
            }
            // Sums from 58 to 66 are left open, because the pixels along the slanted edge depend
            // on rounding.
            if (x + y > 66) {
                EXPECT_EQ(p, 0) << x << "," << y;
            }
        }
    // Half of the 4096 pixels is 2048; the bounds allow for the edge on either side.
    EXPECT_GT(dark, 1800);
    EXPECT_LT(dark, 2300);
    // The texture holds the image.
    platform::SurfaceDesc desc;
    ASSERT_TRUE(texture->Lock(&desc));
    const auto* row0 = reinterpret_cast<const std::uint16_t*>(desc.memory);
    // The pitch counts bytes and may be larger than a row of pixels, so the row is found on the
    // byte pointer before the cast.
    const auto* row63 = reinterpret_cast<const std::uint16_t*>(desc.memory + 63 * desc.pitch);
    EXPECT_EQ(row0[0], kShadowPixel);
    EXPECT_EQ(row63[63], 0);
    texture->Unlock();
    // The footprint goes down from the box's corners around the object.
    ASSERT_EQ(world->shadows.size(), 1u);
    const ShadowRequest& r = world->shadows[0];
    EXPECT_EQ(r.direction.z, -1.0f);
    EXPECT_TRUE(r.noBase);
    // Corner 3 lies under the image's first pixel, corner 0 under its last row's first.
    EXPECT_FLOAT_EQ(r.corners[3].x, 9.0f);
    // The box's corner at shadow (-0.5, -1) goes back to world x 10 - 1 = 9 and y 20 - 0.5 = 19.5.
    // Corner 0 has shadow y 1 and so world x 11; corner 2 has shadow x 0.5 and so world y 20.5.
    EXPECT_FLOAT_EQ(r.corners[3].y, 19.5f);
    EXPECT_FLOAT_EQ(r.corners[0].x, 11.0f);
    EXPECT_FLOAT_EQ(r.corners[0].y, 19.5f);
    EXPECT_FLOAT_EQ(r.corners[2].x, 9.0f);
    EXPECT_FLOAT_EQ(r.corners[2].y, 20.5f);
    ASSERT_EQ(world->meshDraws.size(), 1u);
    EXPECT_EQ(std::get<0>(world->meshDraws[0]), texture);
    // White at alpha 0x80, that is 128, the strength of a shadow whose object is not fading.
    EXPECT_EQ(std::get<1>(world->meshDraws[0]), 0x80FFFFFFu);
    EXPECT_EQ(std::get<2>(world->meshDraws[0]), 200);
    EXPECT_FLOAT_EQ(std::get<3>(world->meshDraws[0]), 0.9999f);
    // A static figure whose lighting has settled keeps its shadow.
    object->SetFlags(object->GetFlags() | kObjectLightingSettled);
    object->DrawShadow(0);
    // The mesh is drawn again but not projected again: one request, two drawings.
    EXPECT_EQ(world->shadows.size(), 1u);
    EXPECT_EQ(world->meshDraws.size(), 2u);
    // The shadow bounds are kept relative to the object.
    world->inView = false;
    EXPECT_FALSE(half->IsShadowVisible());
    ASSERT_EQ(world->spheres.size(), 1u);
    // The mesh reported its centre as (12, 20, 0), kept as an offset of 2 in x from the object.
    // Adding the position of 10 gives 12 again, and an object that moves would take its bounds
    // along.
    EXPECT_FLOAT_EQ(world->spheres[0].first.x, 12.0f);
    EXPECT_FLOAT_EQ(world->spheres[0].second, 3.0f);
    // This flag overrides the view test, which still answers false here.
    half->SetHalfFlags(half->GetHalfFlags() | CObject3DClientSpecific::kShadowAlwaysVisible);
    EXPECT_TRUE(half->IsShadowVisible());
    half->ClearShadow();
    EXPECT_EQ(half->GetShadowTexture(), nullptr);
    EXPECT_EQ(half->GetShadowMesh(), nullptr);
}

// A closed box lit from the side and above: its outline in the light's
// frame is a hexagon, the convex hull of its eight corners spread over the
// 64 x 64 pixels. Pixels clearly inside the hull are dark, pixels clearly
// outside are clear, and the dark area matches the hull's.
TEST_F(Object3DHalfTest, ShadowImageOfABoxIsTheHullOfItsCorners) {
    GetSettings().shadowQuality = 1;
    GetSettings().buildingShadow = 1;
    const fw::Vec lo{-1.0f, -0.5f, 0.0f}, hi{1.0f, 0.5f, 2.0f};
    bytes_.push_back(fw::WriteBoxFig(lo, hi, fw::Bounds{}, 3));
    auto* part = new CCopiedFigure;
    figures_.push_back(part);
    part->Init();
    part->SetName("box");
    ImageCursor cursor(bytes_.back().data(), bytes_.back().size());
    ASSERT_EQ(part->LoadImage(cursor, 0, 0, 0), 1);
    object->AddPart(part);
    CLight sun(kLightTypeDirectional);
    // The length of (1, 1, -2), so d is a unit vector. It points about 55 degrees down, well above
    // the 20 degrees at which a low light would be raised, so the shadow uses d unchanged.
    const float n = std::sqrt(6.0f);
    const Vector3 d{1.0f / n, 1.0f / n, -2.0f / n};
    sun.SetDirectional(Vector3{1, 1, 1}, d);
    world->lights = {&sun};
    EXPECT_EQ(object->DrawShadow(0), 1);
    // The light is a local of this test, so its pointer is taken out of the world as soon as the
    // drawing is done.
    world->lights.clear();
    ASSERT_NE(half->GetShadowTexture(), nullptr);

    // The light's frame: x across the light and level, y across both.
    const Vector3 up{0.0f, 0.0f, 1.0f};
    Vector3 ax, ay;
    // The axes are built without help from the code under test. This works only for a tilted
    // light: with d straight down the product with up would be zero and could not be normalised.
    VectorCross(ax, up, d);
    VectorNormalize(ax, ax);
    VectorCross(ay, d, ax);
    struct P {
        double x, y;
    };
    std::vector<P> corners;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the low or high side in x, y and z, so 0 to 7 visits each
        // corner once.
        const Vector3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const P p{VectorDot(ax, c), VectorDot(ay, c)};
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        corners.push_back(p);
    }
    const float* box = half->GetShadowBox();
    EXPECT_NEAR(box[0], minX, 1e-4);
    EXPECT_NEAR(box[1], minY, 1e-4);
    EXPECT_NEAR(box[2], maxX, 1e-4);
    EXPECT_NEAR(box[3], maxY, 1e-4);
    // The corners in pixels, then their hull, counter-clockwise.
    for (P& p : corners)
        p = P{(p.x - minX) * 63.0 / (maxX - minX), (p.y - minY) * 63.0 / (maxY - minY)};
    // The hull walk needs the points ordered by x, then by y.
    std::sort(corners.begin(), corners.end(), [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const P& o, const P& a, const P& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P> hull;
    // The first pass builds the lower chain from left to right, the second the upper chain on the
    // way back. The start index stops the second pass from removing points of the first.
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t start = hull.size();
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const P& p = pass == 0 ? corners[k] : corners[corners.size() - 1 - k];
            // A turn that is not strictly to the left removes the middle point, which also drops
            // points on a straight edge and duplicates, so no hull edge has zero length.
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of each chain is the first of the other one, so it is left out here to
        // avoid a repeat.
        hull.pop_back();
    }
    ASSERT_EQ(hull.size(), 6u) << "a box lit off its axes shows six sides";
    double area = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const P& a = hull[i];
        const P& b = hull[(i + 1) % hull.size()];
        // Shoelace sum; it comes out positive because the hull runs counter-clockwise.
        area += a.x * b.y - b.x * a.y;
    }
    area /= 2.0;
    // Signed distance of a pixel's centre from the hull's edges: positive inside.
    auto inside = [&hull](double x, double y) {
        double nearest = 1e9;
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const P& a = hull[i];
            const P& b = hull[(i + 1) % hull.size()];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            // The cross product with an edge divided by its length is the distance from that edge,
            // positive on the left. The smallest over all edges decides, so a single negative one
            // puts the point outside.
            nearest = std::min(nearest, ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len);
        }
        return nearest;
    };
    const std::vector<std::uint16_t>& image = half->GetShadowImage();
    ASSERT_EQ(image.size(), 64u * 64u);
    int dark = 0, clearInside = 0, darkOutside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint16_t p = image[std::size_t(y) * 64 + std::size_t(x)];
            EXPECT_TRUE(p == 0 || p == kShadowPixel) << x << "," << y;
            dark += p == kShadowPixel;
            // Pixels within 1.5 of the outline are not judged one by one, since rounding may put
            // them on either side.
            const double depth = inside(x, y);
            if (depth > 1.5 && p != kShadowPixel)
                ++clearInside;
            if (depth < -1.5 && p != 0)
                ++darkOutside;
        }
    EXPECT_EQ(clearInside, 0);
    EXPECT_EQ(darkOutside, 0);
    // Two opposite corners of the image lie outside the hexagon.
    EXPECT_GT(area, 64.0 * 64.0 * 0.5);
    EXPECT_LT(area, 64.0 * 64.0 * 0.95);
    // The area is measured through pixel centres while the count takes whole pixels along the
    // edge, hence the margin of 8 percent.
    EXPECT_NEAR(dark, area, 0.08 * area);
}

// A unit's shadow is drawn at 128 times its figure's opacity, rounded; every
// other object's at 128. Opacities outside 0..1 are held to it, and one that
// is no number counts as opaque.
TEST_F(Object3DHalfTest, AUnitsShadowFadesWithItsOpacity) {
    GetSettings().shadowQuality = 1;
    GetSettings().unitShadow = 1;
    GetSettings().buildingShadow = 1;
    AddPart("a", 1, 3);
    struct Case {
        int classCode;
        float opacity;
        std::uint32_t alpha;
    };
    // 0.3 gives 38.4 and so 38; 0.998 gives 127.7 and so 128, where cutting off would give 127.
    // The last row is not a unit, so its opacity of 0.5 is ignored.
    const Case cases[] = {{80, 1.0f, 128}, {80, 0.5f, 64}, {80, 0.3f, 38},  {80, 0.0f, 0},  {80, NAN, 128},
                          {80, -1.0f, 0},  {80, 3.0f, 128}, {80, 0.998f, 128}, {83, 0.5f, 128}};
    for (const Case& c : cases) {
        object->classCode = c.classCode;
        half->SetNodeOpacity(c.opacity);
        // Empties the log so that entry 0 is this case's drawing.
        world->meshDraws.clear();
        EXPECT_EQ(object->DrawShadow(0), 1);
        ASSERT_EQ(world->meshDraws.size(), 1u) << c.classCode << " " << c.opacity;
        // The strength sits in the top byte over a white colour.
        EXPECT_EQ(std::get<1>(world->meshDraws[0]), (c.alpha << 24) | 0x00FFFFFFu)
            << c.classCode << " " << c.opacity;
    }
    // A new life starts opaque.
    half->SetNodeOpacity(0.25f);
    half->Init();
    EXPECT_EQ(half->GetNodeOpacity(), 1.0f);
}

// A fading figure is drawn with its materials' alpha times its opacity and
// lit at every drawing; the materials keep their own alpha between drawings,
// and once opaque again the figure is lit once more and then settles.
TEST_F(Object3DHalfTest, AFadingFigureDrawsWithItsOpacityAndComesBackOpaque) {
    CFigure* a = AddPart("a", 1, 3);
    CFigure* d = AddPart("d", 2, 4);
    CMaterial* own = half->GetPrimarySlot()->entries[0].material;
    CMaterial* other = half->GetSecondarySlot()->entries[0].material;
    ASSERT_TRUE(own && other);
    // The shimmer of an invisible unit has set one material's alpha.
    own->Description().diffuse[3] = 0.6f;
    other->Description().diffuse[3] = 1.0f;
    // The first drawing lights the parts and the second runs with the lighting settled, so the
    // cases start from a figure at rest.
    object->Draw(0);
    object->Draw(0);
    ASSERT_TRUE(object->GetFlags() & kObjectLightingSettled);
    struct Case {
        float opacity;
        float ownAlpha, otherAlpha;
    };
    // The expected alphas are products: 0.6 * 0.5 = 0.3 and 0.6 * 0.25 = 0.15. The NAN row counts
    // as opaque and must come after a fading one, because it checks the way back.
    const Case cases[] = {{0.5f, 0.3f, 0.5f}, {0.0f, 0.0f, 0.0f}, {0.25f, 0.15f, 0.25f}, {NAN, 0.6f, 1.0f}};
    for (const Case& c : cases) {
        half->SetNodeOpacity(c.opacity);
        const bool fading = !std::isnan(c.opacity);
        // Two frames tell a lasting state from a single relighting: a fading part arrives unlit in
        // both, an opaque one only in the first.
        for (int frame = 0; frame < 2; ++frame) {
            world->device.draws.clear();
            object->Draw(0);
            ASSERT_EQ(world->device.draws.size(), 2u) << c.opacity;
            EXPECT_EQ(world->device.draws[0].part, a);
            EXPECT_EQ(world->device.draws[1].part, d);
            EXPECT_FLOAT_EQ(world->device.draws[0].alpha, c.ownAlpha) << c.opacity;
            EXPECT_FLOAT_EQ(world->device.draws[1].alpha, c.otherAlpha) << c.opacity;
            // Lit anew while fading; back to opaque, lit once and then kept.
            EXPECT_EQ(world->device.draws[0].lit, !fading && frame == 1) << c.opacity << " " << frame;
            EXPECT_EQ((object->GetFlags() & kObjectLightingSettled) != 0, !fading) << c.opacity;
            // The material's own alpha must be back after each drawing. Left multiplied, it would
            // shrink frame by frame: 0.6, 0.3, 0.15.
            EXPECT_FLOAT_EQ(own->Description().diffuse[3], 0.6f);
            EXPECT_FLOAT_EQ(other->Description().diffuse[3], 1.0f);
        }
    }
}

// Foliage lets light through: the parts drawn with a secondary set flagged
// for it cast shadow only where that set's alpha is at least half; other
// parts, and sets without the flag, cast solid shadows.
TEST_F(Object3DHalfTest, FoliageShadowFollowsTheSecondarySetsTransparency) {
    GetSettings().shadowQuality = 1;
    GetSettings().buildingShadow = 1;
    // The texture type doubles as the part's kind, and this one belongs to the secondary slot.
    const auto kind = static_cast<std::uint32_t>(CTextureManager::kTypePaint4444);
    AddPart("leaves", kind, 3);
    ASSERT_NE(half->GetSecondarySlot(), nullptr);
    CTexture* set = world->textures->CreateTexture(4, 4, CTextureManager::kTypePaint4444);
    ASSERT_NE(set, nullptr);
    half->ReplaceTextureSet(set);
    ASSERT_EQ(half->GetSecondarySlot()->set, set);
    // Fills the set with one alpha from 0 to 15 in the top four bits of each pixel, the colour
    // bits all on. A failed ASSERT leaves only this lambda, not the test.
    auto paint = [&](std::uint16_t alpha) {
        platform::SurfaceDesc desc;
        ASSERT_TRUE(set->Lock(&desc));
        ASSERT_NE(desc.memory, nullptr);
        ASSERT_EQ(desc.pixelFormat.alphaMask, 0xF000u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const auto pixel = static_cast<std::uint16_t>((alpha << 12) | 0x0FFF);
                std::memcpy(desc.memory + y * desc.pitch + x * 2, &pixel, 2);
            }
        set->Unlock();
    };
    auto darkPixels = [&] {
        // A static figure with settled lighting would keep its old image, so the shadow is marked
        // stale to have the new alpha read.
        half->SetHalfFlags(half->GetHalfFlags() | CObject3DClientSpecific::kShadowStale);
        EXPECT_EQ(object->DrawShadow(0), 1);
        int dark = 0;
        for (std::uint16_t p : half->GetShadowImage())
            dark += p == kShadowPixel;
        return dark;
    };
    struct Case {
        const char* name;
        bool flagged;
        std::uint16_t alpha;
        bool casts;
    };
    // Four bits have no exact half: 7 of 15 is about 0.47 and casts nothing, 8 of 15 is about 0.53
    // and casts. Without the flag even alpha 0 casts a solid shadow.
    const Case cases[] = {{"transparent set without the flag", false, 0, true},
                          {"transparent foliage", true, 0, false},
                          {"foliage just below half", true, 7, false},
                          {"foliage just above half", true, 8, true},
                          {"opaque foliage", true, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint(c.alpha);
        set->SetFlags(c.flagged ? set->GetFlags() | CObject3DClientSpecific::kTextureShadowAlpha
                                : set->GetFlags() & ~CObject3DClientSpecific::kTextureShadowAlpha);
        const int dark = darkPixels();
        if (c.casts) {
            EXPECT_GT(dark, 1800);
        } else {
            EXPECT_EQ(dark, 0);
        }
    }
    // The set still has alpha 15 from the last case, so the map must hold 255 for each of its 16
    // pixels: four-bit alpha is spread over the full byte.
    const std::vector<std::int32_t> readable = [&] {
        int w = 0, h = 0;
        const std::vector<std::uint8_t> map = CObject3DClientSpecific::ShadowAlphaMap(*set, w, h);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 4);
        return std::vector<std::int32_t>(map.begin(), map.end());
    }();
    EXPECT_EQ(readable, std::vector<std::int32_t>(16, 255));
    // A trunk in the primary slot stays solid under transparent foliage.
    paint(0);
    set->SetFlags(set->GetFlags() | CObject3DClientSpecific::kTextureShadowAlpha);
    // The trunk is the same triangle in the primary slot, whose parts ignore the secondary set's
    // alpha, so the dark area returns in full.
    AddPart("trunk", 1, 3);
    EXPECT_GT(darkPixels(), 1800);
}

// A flat outline would divide by zero: the shadow is cleared instead.
TEST_F(Object3DHalfTest, FlatOutlineCastsNoShadow) {
    GetSettings().shadowQuality = 1;
    GetSettings().buildingShadow = 1;
    // The triangle stands upright in the plane x = 0. Seen from above it is a line, so the shadow
    // box has a length of 2 along the world's y and none along x.
    const float xs[4] = {0, 0, 0, 0}, ys[4] = {-1, 0, 1, 0}, zs[4] = {0, 1, 2, 0};
    AddPart("pole", 1, 3, Block(xs, ys, zs));
    EXPECT_EQ(object->DrawShadow(0), 1);
    EXPECT_TRUE(world->shadows.empty());
    EXPECT_TRUE(world->meshDraws.empty());
    EXPECT_EQ(half->GetShadowMesh(), nullptr);
    // The box is reset to zeros as well, so no earlier outline stays behind.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(half->GetShadowBox()[i], 0.0f);
}

TEST_F(Object3DHalfTest, ShadowSkippedForHiddenAndWhenNoTextureCanBeMade) {
    GetSettings().shadowQuality = 1;
    GetSettings().buildingShadow = 1;
    AddPart("a", 1, 3);
    const std::int32_t flags = object->GetFlags();
    for (std::int32_t extra : {kMapObjectHidden, kMapObjectNotDrawn, kMapObjectInvisible}) {
        // Added to the saved flags on each turn, so the three reasons are tried one at a time.
        // Each stops the work before a texture is made.
        object->SetFlags(flags | extra);
        EXPECT_EQ(object->DrawShadow(0), 1);
        EXPECT_EQ(half->GetShadowTexture(), nullptr) << extra;
    }
    object->SetFlags(flags);
    // A texture manager without a device cannot make the texture: logged once, no shadow.
    world->textures->SetDevice(nullptr);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(object->DrawShadow(0), 1);
    EXPECT_EQ(half->GetShadowTexture(), nullptr);
    EXPECT_TRUE(world->shadows.empty());
    // Three frames fail in the same way and leave one message.
    EXPECT_EQ(half->GetReported(), std::vector<std::string>{"Can't create texture for shadow rendering!\n"});
    world->textures->SetDevice(&world->textureDevice);
}

TEST_F(Object3DHalfTest, WoundsTexture) {
    // Without a primary slot.
    EXPECT_EQ(half->SetWoundsTexture("wounds1"), 0);
    // Having no primary slot is an ordinary state, for instance before any part is added, so it
    // returns 0 without a message.
    EXPECT_TRUE(half->GetReported().empty());
    AddPart("a", 1, 3);
    // A wounds texture that cannot be found or loaded is logged, not fatal.
    EXPECT_EQ(half->SetWoundsTexture("nowhere"), 0);
    EXPECT_EQ(half->SetWoundsTexture("../up"), 0);
    EXPECT_EQ(half->GetWoundsTexture(), nullptr);
    // The two refused names above leave a single entry between them.
    EXPECT_EQ(half->GetReported().size(), 1u);

    CTexture* wounds = world->textures->GetTexture(6, "wounds1");
    // Marked as loaded by hand, so that SetWoundsTexture finds a usable texture under this name
    // without a file.
    wounds->SetFlags(wounds->GetFlags() | CTexture::kFlagLoaded);
    EXPECT_EQ(half->SetWoundsTexture("wounds1"), 1);
    EXPECT_EQ(half->GetWoundsTexture(), wounds);
    EXPECT_TRUE(half->HasWoundsLayers());
    object->Draw(0);
    ASSERT_EQ(world->device.draws.size(), 1u);
    EXPECT_EQ(world->device.draws[0].first, half->GetPrimarySlot()->set);
    // The wounds are not drawn as a separate pass: they go along as the second texture of the
    // primary slot's parts, over the set given as the first.
    EXPECT_EQ(world->device.draws[0].second, wounds);
    // Renamed to a texture that cannot be loaded: texture and layers go.
    EXPECT_EQ(half->SetWoundsTexture("wounds2"), 0);
    // A failed change does not fall back to the earlier wounds: the pointer is cleared together
    // with the layers.
    EXPECT_EQ(half->GetWoundsTexture(), nullptr);
    EXPECT_FALSE(half->HasWoundsLayers());
}

} // namespace
