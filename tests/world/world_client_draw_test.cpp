// The client world's frame against a recording 3D device: day lighting on
// the device, the terrain and the dome; the passes and render states of the
// frame; the object pass with its culling, ordering, relighting, pick
// records, shadows and selection markers; ground rays and the projection of
// prints onto terrain and bridges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/device_fixture.h"
#include "world/client_world_fixture.h"
#include "render/camera.h"
#include "render/light.h"
#include "effects/particle.h"
#include "world/world_client_effects.h"
#include "effects/objects/visibility_effect.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "terrain/visibility_fog.h"
#include "render/test_render_device.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_client.h"
#include "world/world_client_draw.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure.h"
#include "platform/raw_file.h"
#include <fstream>
#include <filesystem>
#include "writers/figure_writer.h"
#include "writers/lights_writer.h"
#include "writers/map_archive_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

namespace {

using namespace testdevice;

class ClientZoneDrawTest : public clientworldtest::ClientWorldFixtureOn<DeviceFixture> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device.Create(SharedWindow(), video);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        world->InitGraphics(device.GetDirect3DDevice());
    }
    void TearDown() override {
        if (looking_) {
            device.GetTransformLibrary()->PopMatrix(kStackObjectToClip);
            device.GetTransformLibrary()->PopMatrix(kStackObjectToScreen);
        }
        world.reset();
        device.Destroy();
        ClientWorldFixtureOn::TearDown();
    }
    RecordingDevice& R() { return Rec(*device.GetDirect3DDevice()); }

    // A 2 x 2-sector map whose first sector holds a lake.
    int LoadLake() {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
        // The sample zone's tile pages (in the sample texture pack) serve it.
        fields.base = writers::kSampleZoneMap;
        fields.map.materials.resize(2);
        fields.map.materials[1].type = 1;
        mapwriter::SectorFields& s = fields.sectors[0];
        s.flags = 1;
        for (int i = 0; i < 256; ++i) {
            s.secondTiles[std::size_t(i)] = 0;
            s.waterMaterials[std::size_t(i)] = 1;
        }
        for (auto& v : s.water)
            v.height = std::uint16_t(2.0f / 100.0f * 65534.0f + 0.5f);
        const std::string path = dir.file("lake.mpr");
        mapwriter::WriteArchive(fields, path);
        return world->GetTerrain()->LoadMap(path, "tolvar", false);
    }
    void LookDown(float x, float y, float height) {
        Matrix4 m;
        m(0, 0) = -1.0f;
        m(2, 2) = -1.0f;
        m(0, 3) = x;
        m(1, 3) = -y;
        m(2, 3) = height;
        ASSERT_TRUE(device.GetTransformLibrary()->PushMatrix(m, kStackObjectToClip));
        ASSERT_TRUE(device.GetTransformLibrary()->PushMatrix(m, kStackObjectToScreen));
        looking_ = true;
    }

    // A camera at (x, y, height) looking straight down.
    static ClientFrameView LookDownView(float x, float y, float height) {
        ClientFrameView v;
        v.view(0, 0) = -1.0f;
        v.view(2, 2) = -1.0f;
        v.view(0, 3) = x;
        v.view(1, 3) = -y;
        v.view(2, 3) = height;
        v.eye = {x, y, height};
        v.focus = {x, y, 0.0f};
        return v;
    }

    TestRenderDevice device;

private:
    bool looking_ = false;
};

// ---- day lighting ----

lightswriter::Lights TestLights() {
    lightswriter::Lights l;
    l.sunlight = {{0, {0, 0, 0}}, {12, {255, 255, 255}}, {23, {0, 0, 0}}};
    l.ambient = {{0, {51, 51, 51}}, {23, {51, 51, 51}}};
    l.sky = {{0, {0, 0, 0}}, {12, {0, 128, 255}}, {23, {0, 0, 0}}};
    return l;
}

TEST_F(ClientZoneDrawTest, LightsFilesComeFromTheConfigFolderByPlainName) {
    std::filesystem::create_directories(dir.path() / "config");
    ASSERT_TRUE(lightswriter::WriteLightsFile(dir.file("config/LightsGreen.ini"), TestLights()));
    EXPECT_EQ(world->LoadDayLightTables("lightsgreen.ini"), 1);
    EXPECT_NEAR(world->GetDayLightTables().sunlight[6][0], 0.5f, 1e-5f);
    // Names that are not plain leave the tables as they are.
    for (const char* name : {"../config/LightsGreen.ini", "config/LightsGreen.ini", "c:LightsGreen.ini", ""}) {
        ASSERT_TRUE(lightswriter::WriteLightsFile(dir.file("config/LightsGreen.ini"), lightswriter::Lights{}));
        EXPECT_EQ(world->LoadDayLightTables(name), 1) << name;
        EXPECT_NEAR(world->GetDayLightTables().sunlight[6][0], 0.5f, 1e-5f) << name;
    }
    EXPECT_EQ(world->LoadDayLightTables("missing.ini"), 1);
    EXPECT_NEAR(world->GetDayLightTables().sunlight[6][0], 0.5f, 1e-5f);

    EXPECT_EQ(CWorldClient::DayLightFileName("tolvar", false), "Lightstolvar.ini");
    EXPECT_EQ(CWorldClient::DayLightFileName("tolvar", true), "LightsCavetolvar.ini");
}

TEST_F(ClientZoneDrawTest, DayLightingLightsTheDeviceTerrainAndDomeAndRelightsOncePerHour) {
    ASSERT_EQ(LoadLake(), 1);
    std::filesystem::create_directories(dir.path() / "config");
    ASSERT_TRUE(lightswriter::WriteLightsFile(dir.file("config/LightsGreen.ini"), TestLights()));
    world->LoadDayLightTables("LightsGreen.ini");
    ASSERT_NE(device.GetLight(), nullptr);

    struct Step {
        float hour;
        int relit;
        float lastLit;
    };
    // Within an hour only colours move; a new hour or a step back relights.
    const Step steps[] = {{12.0f, 1, 12.0f}, {12.5f, 0, 12.0f}, {12.99f, 0, 12.0f}, {13.2f, 1, 13.0f},
                          {11.5f, 1, 11.0f}, {11.7f, 0, 11.0f}, {0.0f, 1, 0.0f}};
    world->ForceRelight();
    for (const Step& s : steps) {
        world->SetTime(s.hour);
        EXPECT_EQ(world->ApplyDayLighting(&device), s.relit) << s.hour;
        EXPECT_EQ(world->GetLastLitHour(), s.lastLit) << s.hour;
    }
    // At noon: white sun, ambient 0.2 grey, sky (0, 128, 255).
    world->SetTime(12.0f);
    world->ApplyDayLighting(&device);
    EXPECT_EQ(device.GetAmbientColor(), 0xFF333333u);
    EXPECT_EQ(device.GetClearColor(), 0xFF0080FFu);
    CTerrain& terrain = *world->GetTerrain();
    ASSERT_TRUE(terrain.HasSun());
    EXPECT_FLOAT_EQ(terrain.GetAmbient()[0], 0.2f);

    // A step back in time shows at once: the sector lit at noon is relit
    // dark at midnight without waiting for the relight period.
    auto diffuse = [&] {
        const CTerrainSector* sector = terrain.GetSector(1, 1, kSectorLit, true);
        return sector ? sector->Vertex(0, 16, 16).diffuse & 0xFFFFFF : 0u;
    };
    terrain.SetRelightInterval(50);
    // Every sector lit, so that a spread relight would reach (1, 1) last.
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx)
            terrain.GetSector(sx, sy, kSectorLit, true);
    const std::uint32_t noon = diffuse();
    EXPECT_NE(noon, 0u);
    world->SetTime(0.5f);
    EXPECT_EQ(world->ApplyDayLighting(&device), 1);
    const std::uint32_t night = diffuse();
    EXPECT_LT(night >> 8 & 0xFF, noon >> 8 & 0xFF);

    // A device that is not ready is left alone.
    const std::uint32_t flags = device.GetFlags();
    device.SetFlags(flags & ~kDeviceActive);
    device.SetClearColor(0);
    world->ForceRelight();
    EXPECT_EQ(world->ApplyDayLighting(&device), 1);
    EXPECT_EQ(device.GetClearColor(), 0u);
    EXPECT_EQ(world->GetLastLitHour(), -1.0f);
    device.SetFlags(flags);
}

// Figures keep their lighting between frames and are relit by turns. The
// first frame of a zone may come before the server's clock: the clock's
// arrival (or any step back in time) has every figure lit again at its next
// drawing, as the terrain is at once; the hourly changes wait for the turns.
TEST_F(ClientZoneDrawTest, ANewClockHasEveryFigureLitAgainWhileTheHoursWaitForTheTurns) {
    ASSERT_EQ(LoadLake(), 1);
    world->SizeGrids(world->GetTerrain()->GetMapWidth(), world->GetTerrain()->GetMapHeight());
    std::filesystem::create_directories(dir.path() / "config");
    ASSERT_TRUE(lightswriter::WriteLightsFile(dir.file("config/LightsGreen.ini"), TestLights()));
    world->LoadDayLightTables("LightsGreen.ini");
    std::vector<CMapObject*> objects;
    for (std::int32_t key : {7, 8}) {
        auto* o = dynamic_cast<CMapObject*>(
            world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStone, key));
        ASSERT_NE(o, nullptr);
        o->AddRef();
        o->SetLocalPosition({16.0f + float(key), 16.0f, 0.0f});
        world->AddObject(o);
        objects.push_back(o);
    }
    world->SetTime(0.0f);
    world->ForceRelight();
    world->ApplyDayLighting(&device);

    struct Step {
        const char* name;
        float hour;
        bool clockMessage;
        bool relit;
    };
    const Step steps[] = {
        {"the first frame's midnight, colours only", 0.5f, false, false},
        {"the server's clock at nine", 9.0f, true, true},
        {"the next hour", 10.2f, false, false},
        {"the same clock again", 10.4f, true, true},
        {"a step back in time", 7.0f, false, true},
    };
    for (const Step& s : steps) {
        // Drawn and lit: static and settled.
        for (CMapObject* o : objects)
            o->SetFlags(o->GetFlags() | kObjectStaticFigure | kObjectLightingSettled);
        world->SetTime(s.hour);
        if (s.clockMessage)
            world->ForceRelight();
        world->ApplyDayLighting(&device);
        for (CMapObject* o : objects) {
            EXPECT_EQ((o->GetFlags() & kObjectLightingSettled) == 0, s.relit) << s.name << " " << o->GetKey();
            EXPECT_NE(o->GetFlags() & kObjectStaticFigure, 0) << s.name;
        }
    }
    for (CMapObject* o : objects) {
        world->RemoveObject(o->GetKey());
        o->Release();
    }
}

// The effects see the zone's light and shake the run's camera.
TEST_F(ClientZoneDrawTest, EffectsTakeTheZonesLightAndShakeTheCamera) {
    ASSERT_EQ(LoadLake(), 1);
    std::filesystem::create_directories(dir.path() / "config");
    lightswriter::Lights magenta = TestLights();
    magenta.sunlight = {{0, {255, 0, 255}}, {23, {255, 0, 255}}};
    ASSERT_TRUE(lightswriter::WriteLightsFile(dir.file("config/LightsMagenta.ini"), magenta));
    world->LoadDayLightTables("LightsMagenta.ini");
    CClientEffects& effects = *world->GetEffects();
    CParticleManager& particles = effects.GetParticles();

    // Before a frame the tornado takes the run's render device, which is
    // not set up here: white.
    CParticle* before = particles.CreateParticle(8202);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(std::uint32_t(before->ticksPerFrame), 0x19FFFFFFu);

    world->SetTime(12.0f);
    ASSERT_EQ(world->Draw(device, LookDownView(32.0f, 32.0f, 300.0f)), 1);
    const Vector3 light = effects.GetLightColour();
    EXPECT_FLOAT_EQ(light.x, 1.0f);
    EXPECT_FLOAT_EQ(light.y, 0.0f);
    EXPECT_FLOAT_EQ(light.z, 1.0f);
    CParticle* column = particles.CreateParticle(8202);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(std::uint32_t(column->ticksPerFrame), 0x19FF00FFu);

    // A rising cloud at the camera's focus shakes it once, at full strength
    // (5 seconds of 30 ticks, decay 0.25).
    CCamera& camera = GetCamera();
    const std::size_t shakes = camera.GetShakes().size();
    CParticle* cloud = particles.CreateParticle(8206);
    ASSERT_NE(cloud, nullptr);
    cloud->localPosition = camera.GetFocusPoint();
    cloud->size = 2.0f;
    cloud->SetCarrier(nullptr);
    cloud->Segment();
    cloud->Segment();
    cloud->Segment();
    ASSERT_EQ(camera.GetShakes().size(), shakes + 1);
    const CameraShake& shake = camera.GetShakes().back();
    EXPECT_FLOAT_EQ(shake.duration, 150.0f);
    EXPECT_FLOAT_EQ(shake.amplitude, 2.0f);
    EXPECT_FLOAT_EQ(shake.decay, 0.25f);
}

// The options screen's switch for the hit numbers ("DrawFlyingHP") decides
// whether the frames draw them.
TEST_F(ClientZoneDrawTest, TheHitNumbersFollowTheOptionsSwitch) {
    ASSERT_EQ(LoadLake(), 1);
    const ClientFrameView view = LookDownView(32.0f, 32.0f, 300.0f);
    const std::int32_t saved = GetSettings().drawFlyingHp;
    for (int setting : {0, 1, 0}) {
        GetSettings().drawFlyingHp = setting;
        ASSERT_EQ(world->Draw(device, view), 1);
        EXPECT_EQ(CFlyingHitPoints::DisplayOption(), setting != 0) << setting;
    }
    GetSettings().drawFlyingHp = saved;
    CFlyingHitPoints::DisplayOption() = true;
}

TEST_F(ClientZoneDrawTest, FrameDrawsSkyGroundWaterAndEffectsWithTheirStates) {
    ASSERT_EQ(LoadLake(), 1);
    world->SizeGrids(world->GetTerrain()->GetMapWidth(), world->GetTerrain()->GetMapHeight());
    ClientFrameView view = LookDownView(32.0f, 32.0f, 300.0f);
    R().ClearLog();
    ASSERT_EQ(world->Draw(device, view), 1);
    const auto& draws = R().draws;
    std::size_t ground = 0, water = 0;
    for (const auto& d : draws)
        (d.alphaBlend ? water : ground)++;
    // Four sectors of four quarters of ground, then the lake's four quarters
    // (the dome draws too when the sample figures hold it).
    EXPECT_GE(ground, 16u);
    EXPECT_EQ(water, 4u);
    EXPECT_EQ(draws.back().alphaBlend, 1u);
    // The sky's states come first and are put back; the effects end with depth writes on.
    const auto& log = R().log;
    auto at = [&](const std::string& line, std::size_t from = 0) {
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i] == line)
                return i;
        return log.size();
    };
    const std::size_t cullNone = at("rs 22=1");
    ASSERT_LT(cullNone, log.size());
    EXPECT_LT(at("rs 29=1"), at("rs 22=2", cullNone));
    EXPECT_LT(at("rs 22=2", cullNone), log.size());
    EXPECT_LT(at("rs 14=1", cullNone), log.size());
    // The view stacks are back where they were.
    EXPECT_EQ(device.GetTransformLibrary()->GetDepth(kStackView), 0);

    // Ground and water off: nothing of the terrain is drawn.
    world->SetDisplayFlags(world->GetDisplayFlags() & ~0x100);
    R().ClearLog();
    world->Draw(device, view);
    for (const auto& d : R().draws)
        EXPECT_EQ(d.alphaBlend, 0u);
    EXPECT_LT(R().draws.size(), 4u);

    // Without a map the frame draws nothing.
    world->GetTerrain()->Clear();
    R().ClearLog();
    EXPECT_EQ(world->Draw(device, view), 0);
    EXPECT_TRUE(R().draws.empty());
}

// ---- the object pass ----

// A 3D half that writes what it is asked to draw into a shared log.
class RecordingHalf final : public CObject3DSpecific {
public:
    RecordingHalf(std::vector<std::string>& log, std::int64_t texture, std::int64_t figure)
        : log_(log), texture_(texture), figure_(figure) {}
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "RecordingHalf"; }
    int GetClassCode() const override { return 70; }
    int OnPartAdded(CFigure*) override { return 1; }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure*) override { return 1; }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }
    int Draw(int, ScreenRect* rect) override {
        log_.push_back((rect ? "rect " : "draw ") + std::to_string(object_->GetKey()));
        // As the client half does for an object marked not drawn: nothing.
        if (drawsNothing)
            return 1;
        if (rect)
            *rect = ScreenRect{1, 2, 3, 4};
        // As the client half does: bit 5 says whether a pickable part was drawn.
        object_->SetFlags(pickable ? object_->GetFlags() | kObjectPickable : object_->GetFlags() & ~kObjectPickable);
        return 1;
    }
    int DrawShadow(int) override {
        log_.push_back("shadow " + std::to_string(object_->GetKey()));
        return 1;
    }
    std::int64_t GetDrawTextureKey() const override { return texture_; }
    std::int64_t GetDrawFigureKey() const override { return figure_; }
    std::uint32_t GetRelightStamp() const override { return stamp; }
    bool CastsShadowIntoView() override { return shadowIntoView; }
    void ClearSelectionLook() override { log_.push_back("unselect " + std::to_string(object_->GetKey())); }

    std::uint32_t stamp = 0;
    bool shadowIntoView = false;
    bool pickable = true;
    bool drawsNothing = false;

private:
    std::vector<std::string>& log_;
    std::int64_t texture_, figure_;
};

class DeadHalf final : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "DeadHalf"; }
    int GetClassCode() const override { return 71; }
    bool IsDead() override { return true; }
    bool IsDestroyed() override { return false; }
};

class ClientObjectPassTest : public ClientZoneDrawTest {
protected:
    void SetUp() override {
        ClientZoneDrawTest::SetUp();
        ASSERT_EQ(LoadLake(), 1);
        world->SizeGrids(world->GetTerrain()->GetMapWidth(), world->GetTerrain()->GetMapHeight());
        world->SetDisplayFlags(world->GetDisplayFlags() | 0x200);
        clock = 100000;
        world->SetDrawClock([] { return clock; });
    }
    void TearDown() override {
        // The halves belong to the test: each object lets go of its own first.
        for (CMapObject* o : held) {
            o->SetHalf(nullptr);
            if (o->GetMapHalf() == deadHalf.get())
                o->SetMapHalf(nullptr);
            o->Release();
        }
        held.clear();
        ClientZoneDrawTest::TearDown();
        halves.clear();
    }
    RecordingHalf* Add(int kind, std::int32_t key, float x, float y, std::int64_t texture = CObject3DSpecific::kNoDrawKey,
                       std::int64_t figure = 0) {
        auto* o = dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(kind, key));
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        o->AddRef();
        held.push_back(o);
        o->SetLocalPosition({x, y, 0.0f});
        // Alive: the client's map half answers from the packed hit points.
        CMapObjectParameters alive;
        alive.SetHitPoints(10);
        alive.SetMaxHitPoints(10);
        o->SetPackedParameters(PackParameterBlock(alive));
        o->SetBounds({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f});
        halves.push_back(std::make_unique<RecordingHalf>(log, texture, figure));
        RecordingHalf* half = halves.back().get();
        o->SetHalf(half);
        world->AddObject(o);
        return half;
    }
    CMapObject* Object(std::int32_t key) { return world->FindObject(key); }
    // The object pass inside a frame: the view on the stacks the frame sets.
    int DrawObjects(const ClientFrameView& view) {
        CDXTransformLibrary* library = device.GetTransformLibrary();
        for (int stack : {kStackView, kStackObjectToScreen, kStackObjectToClip})
            library->PushMatrix(view.view, stack);
        const int result = world->DrawObjects(device, view);
        for (int stack : {kStackObjectToClip, kStackObjectToScreen, kStackView})
            library->PopMatrix(stack);
        return result;
    }
    // A camera 20 above (x, y) looking straight down.
    ClientFrameView Above(float x, float y) { return LookDownView(x, y, 20.0f); }
    std::vector<std::string> Lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    static inline std::uint32_t clock = 0;
    std::vector<std::string> log;
    std::vector<CMapObject*> held;
    std::vector<std::unique_ptr<RecordingHalf>> halves;
    std::unique_ptr<DeadHalf> deadHalf = std::make_unique<DeadHalf>();
};

TEST_F(ClientObjectPassTest, ClassesDrawInTheirOrderThenShadowsAndLeversArePickable) {
    using namespace mapobjectkind;
    Add(kBuilding, 1, 10.0f, 10.0f);
    Add(kStone, 2, 11.0f, 10.0f)->pickable = false;
    Add(kLever, 3, 12.0f, 10.0f);
    // Pickable in an earlier frame, but its half draws nothing in this one.
    Add(kTree, 4, 13.0f, 10.0f)->drawsNothing = true;
    Object(4)->SetFlags(Object(4)->GetFlags() | kObjectPickable);
    ASSERT_EQ(DrawObjects(Above(11.0f, 10.0f)), 1);
    const std::vector<std::string> expected = {"draw 2",   "rect 3",   "draw 1",   "draw 4",
                                               "shadow 3", "shadow 2", "shadow 1", "shadow 4"};
    EXPECT_EQ(log, expected);
    ASSERT_EQ(world->GetPickRecords().size(), 1u);
    EXPECT_EQ(world->GetPickRecords()[0].key, 3);
    EXPECT_EQ(world->GetPickRecords()[0].rect, (ScreenRect{1, 2, 3, 4}));
    // All in view; pickable only as their halves' drawing in this frame says
    // (the stone drew no pickable part, the tree nothing).
    for (std::int32_t key : {1, 2, 3, 4}) {
        EXPECT_TRUE(Object(key)->GetFlags() & CWorldClient::kFlagInView) << key;
        EXPECT_EQ((Object(key)->GetFlags() & kObjectPickable) != 0, key == 1 || key == 3) << key;
    }
    // Map objects blend and test alpha against 200.
    const auto states = R().Lines("rs ");
    EXPECT_NE(std::find(states.begin(), states.end(), "rs 24=200"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "rs 27=1"), states.end());
    EXPECT_TRUE(world->GetDrawLists().Empty());

    // Map objects and shadows off: nothing is drawn, nothing picked.
    log.clear();
    world->SetDisplayFlags(world->GetDisplayFlags() & ~(0x40 | 0x200));
    DrawObjects(Above(11.0f, 10.0f));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(world->GetPickRecords().empty());
}

TEST_F(ClientObjectPassTest, ObjectsGroupByTextureAndFigureThenDrawFrontToBack) {
    using namespace mapobjectkind;
    // Keys tell the expected place; heights make the depths differ.
    struct Placed {
        std::int32_t key;
        std::int64_t texture, figure;
        float z;
    };
    const Placed placed[] = {{6, 9, 1, 0.0f},
                             {2, CObject3DSpecific::kNoDrawKey, 5, 0.0f},
                             {4, 3, 2, 1.0f},
                             {3, 3, 2, 4.0f},
                             {5, 3, 7, 0.0f},
                             {1, CObject3DSpecific::kNoDrawKey, 4, 0.0f}};
    for (const Placed& p : placed) {
        Add(kBuilding, p.key, 10.0f + static_cast<float>(p.key) * 0.1f, 10.0f, p.texture, p.figure);
        Vector3 at = Object(p.key)->GetLocalPosition();
        at.z = p.z;
        Object(p.key)->SetLocalPosition(at);
    }
    world->SetDisplayFlags(world->GetDisplayFlags() & ~0x200);
    DrawObjects(Above(10.0f, 10.0f));
    const std::vector<std::string> expected = {"draw 1", "draw 2", "draw 3", "draw 4", "draw 5", "draw 6"};
    EXPECT_EQ(log, expected);
}

TEST(DrawOrderRules, AStrictWeakOrderingByKeysNeverByAddress) {
    const std::int64_t none = CObject3DSpecific::kNoDrawKey;
    const DrawEntry a{nullptr, none, 0, 5.0f, 1, 0};
    const DrawEntry b{nullptr, 1, 0, 1.0f, 2, 0};
    const DrawEntry c{nullptr, 1, 0, NAN, 3, 0};
    const DrawEntry d{nullptr, 1, 0, 1.0f, 4, 0};
    const DrawEntry entries[] = {a, b, c, d};
    for (const DrawEntry& x : entries) {
        EXPECT_FALSE(DrawOrder(x, x)) << x.key;
        for (const DrawEntry& y : entries)
            if (x.key != y.key) {
                EXPECT_NE(DrawOrder(x, y), DrawOrder(y, x)) << x.key << " " << y.key;
            }
    }
    EXPECT_TRUE(DrawOrder(a, b));  // no texture first
    EXPECT_TRUE(DrawOrder(b, c));  // a depth that is no number goes last
    EXPECT_TRUE(DrawOrder(b, d));  // equal depths: by key
}

TEST(DrawOrderRules, RelightingTakesTheOldestStampsFirstAcrossTheClocksWrap) {
    struct Case {
        std::uint32_t now, older, newer;
    };
    for (const Case& c : {Case{1000, 10, 900}, Case{50, 0xFFFFFF00u, 20}, Case{5, 4294967000u, 4294967290u}}) {
        const DrawEntry old{nullptr, 0, 0, 0.0f, 2, c.older};
        const DrawEntry fresh{nullptr, 0, 0, 0.0f, 1, c.newer};
        EXPECT_TRUE(RelightOrder(old, fresh, c.now)) << c.now;
        EXPECT_FALSE(RelightOrder(fresh, old, c.now)) << c.now;
    }
}

TEST_F(ClientObjectPassTest, RelightingIsRationedToTheStalestObjects) {
    using namespace mapobjectkind;
    struct Case {
        int candidates;
        std::size_t relit;
    };
    std::int32_t key = 1;
    for (const Case& c : {Case{7, 7}, Case{12, 10}, Case{200, 25}}) {
        std::vector<std::int32_t> keys;
        for (int i = 0; i < c.candidates; ++i) {
            RecordingHalf* half = Add(kStone, key, 5.0f + static_cast<float>(i % 20) * 0.5f,
                                      5.0f + static_cast<float>(i / 20) * 0.5f);
            // Older stamps for higher i; the clock has wrapped for the oldest.
            half->stamp = clock - 20000u - static_cast<std::uint32_t>(i) * 1000u;
            Object(key)->SetFlags(Object(key)->GetFlags() | 0x200 | 0x400);
            keys.push_back(key++);
        }
        DrawObjects(Above(10.0f, 7.0f));
        std::size_t relit = 0;
        for (int i = 0; i < c.candidates; ++i) {
            const bool cleared = !(Object(keys[static_cast<std::size_t>(i)])->GetFlags() & 0x400);
            // The relit ones are the oldest: the last `relit` of the list.
            EXPECT_EQ(cleared, i >= c.candidates - static_cast<int>(c.relit)) << c.candidates << " " << i;
            relit += cleared ? 1 : 0;
        }
        EXPECT_EQ(relit, c.relit) << c.candidates;
        for (std::int32_t k : keys)
            world->RemoveObject(k);
    }
}

TEST_F(ClientObjectPassTest, CulledObjectsCastOnlyTheShadowsThatReachTheView) {
    using namespace mapobjectkind;
    Add(kBuilding, 1, 10.0f, 10.0f);
    RecordingHalf* far = Add(kBuilding, 2, 60.0f, 60.0f);
    Add(kStone, 3, 62.0f, 60.0f);
    far->shadowIntoView = true;
    // Seen and pickable in an earlier frame.
    const std::int32_t earlier = CWorldClient::kFlagInView | kObjectPickable;
    Object(2)->SetFlags(Object(2)->GetFlags() | earlier);
    Object(3)->SetFlags(Object(3)->GetFlags() | earlier);
    DrawObjects(Above(10.0f, 10.0f));
    EXPECT_EQ(Lines("draw"), std::vector<std::string>{"draw 1"});
    EXPECT_EQ(Lines("shadow"), (std::vector<std::string>{"shadow 1", "shadow 2"}));
    // Out of view: neither marked in view nor pickable by a stale rectangle.
    EXPECT_FALSE(Object(2)->GetFlags() & earlier);
    EXPECT_FALSE(Object(3)->GetFlags() & earlier);
    EXPECT_TRUE(Object(1)->GetFlags() & CWorldClient::kFlagInView);
}

TEST_F(ClientObjectPassTest, OnlyCellsNearTheFocusAreScannedAndNothingWithoutAMap) {
    using namespace mapobjectkind;
    Add(kBuilding, 1, 10.0f, 10.0f);
    // A focus beyond the map's corner still reaches the cells inside it.
    DrawObjects([&] {
        ClientFrameView v = Above(10.0f, 10.0f);
        v.focus = {-50.0f, -50.0f, 0.0f};
        return v;
    }());
    EXPECT_EQ(Lines("draw"), std::vector<std::string>{"draw 1"});
    log.clear();
    ClientFrameView lost = Above(10.0f, 10.0f);
    lost.focus = {NAN, 0.0f, 0.0f};
    EXPECT_EQ(DrawObjects(lost), 1);
    EXPECT_TRUE(log.empty());
    world->GetTerrain()->Clear();
    EXPECT_EQ(DrawObjects(Above(10.0f, 10.0f)), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(world->GetDrawLists().Empty());
}

TEST_F(ClientObjectPassTest, SelectionMarkersForTheLivingAndTheDeadLeaveTheSelection) {
    using namespace mapobjectkind;
    Add(kStone, 1, 10.0f, 10.0f);
    Add(kStone, 2, 11.0f, 10.0f);
    world->SelectObject(Object(1));
    world->SelectObject(Object(2));
    Object(2)->SetMapHalf(deadHalf.get());
    GetSettings().selectionType = 0;
    R().ClearLog();
    DrawObjects(Above(10.0f, 10.0f));
    EXPECT_EQ(world->GetSelection().size(), 2u);
    const std::size_t plain = R().draws.size();
    GetSettings().selectionType = 1;
    R().ClearLog();
    DrawObjects(Above(10.0f, 10.0f));
    // One marker, for the living object; the dead one is unselected.
    EXPECT_EQ(R().draws.size(), plain + 1);
    EXPECT_EQ(world->GetSelection(), std::list<std::int32_t>{1});
    EXPECT_EQ(Object(2)->GetFlags() & 0x110, 0);
    EXPECT_EQ(Lines("unselect"), std::vector<std::string>{"unselect 2"});
    // With units off no markers are drawn.
    world->SetDisplayFlags(world->GetDisplayFlags() & ~0x80);
    R().ClearLog();
    DrawObjects(Above(10.0f, 10.0f));
    EXPECT_EQ(R().draws.size(), plain);
}

// ---- ground rays ----

class GroundRayTest : public ClientZoneDrawTest {
protected:
    void SetUp() override {
        ClientZoneDrawTest::SetUp();
        ASSERT_EQ(LoadLake(), 1);
        library = device.GetTransformLibrary();
    }
    void TearDown() override {
        while (library->GetDepth(kStackView) > 0)
            library->PopMatrix(kStackView);
        ClientZoneDrawTest::TearDown();
    }
    // Where a world point lands on the screen through stacks 0 and 9.
    Vector3 Screen(const Vector3& p) {
        library->PushMatrix(library->TopMatrix(kStackView), kStackViewportProjection);
        const Matrix4 m = library->TopMatrix(kStackViewportProjection);
        library->PopMatrix(kStackViewportProjection);
        const float w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
        return {(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w, 0.0f};
    }
    void View(const Vector3& eye, const Vector3& target) {
        CCamera camera;
        ASSERT_TRUE(camera.LookFromTo(eye, target));
        Matrix4 view;
        CDXTransformLibrary::ViewMatrix(&view, camera);
        ASSERT_TRUE(library->PushMatrix(view, kStackView));
    }
    CDXTransformLibrary* library = nullptr;
};

TEST_F(GroundRayTest, ClicksFindTheGroundUnderThemAndADeckOverIt) {
    const Vector3 eye{30.0f, 20.0f, 60.0f};
    View(eye, {30.0f, 30.0f, 0.0f});
    // A bridge deck 5 above the flat ground over x, y in 25..35.
    BridgeBox deck;
    deck.flags = 1;
    deck.radius = 7.5f;
    deck.minimum = {-5.0f, -5.0f, 4.0f};
    deck.maximum = {5.0f, 5.0f, 5.0f};
    world->GetBridges().AddPartBox(77, deck, {30.0f, 30.0f, 0.0f}, kIdentityQuaternion);
    ASSERT_NEAR(world->GetGroundHeightOverBridges(30.0f, 30.0f), 5.0f, 1e-4f);

    struct Case {
        Vector3 aim;      // a world point whose screen point is clicked
        float groundZ;    // expected height with bridges
        float terrainZ;   // expected height of the terrain alone
    };
    const Case cases[] = {
        {{15.0f, 15.0f, 0.0f}, 0.0f, 0.0f},
        {{22.0f, 40.0f, 0.0f}, 0.0f, 0.0f},
        {{30.0f, 30.0f, 5.0f}, 5.0f, 0.0f},   // on the deck
        {{27.0f, 33.0f, 5.0f}, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Vector3 s = Screen(c.aim);
        const int sx = static_cast<int>(std::lround(s.x)), sy = static_cast<int>(std::lround(s.y));
        for (bool bridges : {true, false}) {
            const Vector3 p = bridges ? world->ScreenToGround(sx, sy, library) : world->ScreenToTerrain(sx, sy, library);
            EXPECT_NEAR(p.z, bridges ? c.groundZ : c.terrainZ, 0.02f) << c.aim.x << " " << bridges;
            // The point found lies under the clicked pixel.
            const Vector3 back = Screen(p);
            EXPECT_NEAR(back.x, static_cast<float>(sx), 0.05f) << c.aim.x << " " << bridges;
            EXPECT_NEAR(back.y, static_cast<float>(sy), 0.05f) << c.aim.x << " " << bridges;
        }
    }
    // The deck's point and the terrain's under one click differ: the ray is slanted.
    const Vector3 s = Screen({30.0f, 30.0f, 5.0f});
    const int sx = static_cast<int>(std::lround(s.x)), sy = static_cast<int>(std::lround(s.y));
    const Vector3 onDeck = world->ScreenToGround(sx, sy, library);
    const Vector3 below = world->ScreenToTerrain(sx, sy, library);
    EXPECT_GT(std::hypot(onDeck.x - below.x, onDeck.y - below.y), 0.5f);
}

TEST_F(GroundRayTest, NoViewADegenerateViewOrTheSkyGiveTheirFixedAnswers) {
    // No view matrix.
    EXPECT_EQ(world->ScreenToGround(80, 60, library).x, 0.0f);
    EXPECT_EQ(world->ScreenToGround(80, 60, library).y, 0.0f);
    EXPECT_EQ(world->ScreenToTerrain(80, 60, library).z, 0.0f);
    // A view that flattens everything has no solution.
    Matrix4 zero;
    for (float& v : zero.m)
        v = 0.0f;
    ASSERT_TRUE(library->PushMatrix(zero, kStackView));
    const Vector3 none = world->ScreenToGround(80, 60, library);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    library->PopMatrix(kStackView);
    // A level view toward -x: a point above the horizon leaves the map on
    // the low side, is held at 0 and settles at height 0.
    View({10.0f, 30.0f, 5.0f}, {0.0f, 30.0f, 5.0f});
    const Vector3 sky = world->ScreenToGround(80, 5, library);
    EXPECT_GE(sky.x, 0.0f);
    EXPECT_GE(sky.y, 0.0f);
    EXPECT_NEAR(sky.z, 0.0f, 0.02f);
}

TEST_F(GroundRayTest, AClickBetweenFramesFindsTheGroundThroughTheLastFramesView) {
    // The frame's view lies on the library only while the frame is drawn.
    CCamera camera;
    ASSERT_TRUE(camera.LookFromTo({30.0f, 20.0f, 60.0f}, {30.0f, 30.0f, 0.0f}));
    ClientFrameView frame;
    CDXTransformLibrary::ViewMatrix(&frame.view, camera);
    frame.eye = camera.GetLocalPosition();
    frame.focus = {30.0f, 30.0f, 0.0f};
    frame.orientation = camera.GetLocalOrientation();
    // Where the aimed points land on the screen under that view.
    const Vector3 aims[] = {{15.0f, 15.0f, 0.0f}, {22.0f, 40.0f, 0.0f}, {34.0f, 27.0f, 0.0f}};
    int sx[3], sy[3];
    ASSERT_TRUE(library->PushMatrix(frame.view, kStackView));
    for (int i = 0; i < 3; ++i) {
        const Vector3 s = Screen(aims[i]);
        sx[i] = static_cast<int>(std::lround(s.x));
        sy[i] = static_cast<int>(std::lround(s.y));
    }
    library->PopMatrix(kStackView);
    // Before any frame there is no view to click through.
    const Vector3 early = world->ScreenToGround(sx[0], sy[0], library);
    EXPECT_EQ(early.x, 0.0f);
    EXPECT_EQ(early.y, 0.0f);

    ASSERT_EQ(world->Draw(device, frame), 1);
    ASSERT_EQ(library->GetDepth(kStackView), 0);
    for (int i = 0; i < 3; ++i) {
        const Vector3 p = world->ScreenToGround(sx[i], sy[i], library);
        // Within the ground spanned by one pixel at this distance.
        EXPECT_NEAR(p.x, aims[i].x, 0.3f) << i;
        EXPECT_NEAR(p.y, aims[i].y, 0.3f) << i;
        EXPECT_NEAR(p.z, 0.0f, 0.02f) << i;
    }
    EXPECT_EQ(library->GetDepth(kStackView), 0);
}

// ---- projection onto the ground ----

TEST(GroundProjectionScratch, CapacityAlwaysCoversTheMesh) {
    struct Case {
        std::size_t capacity, needed, grown;
    };
    const Case cases[] = {{0, 3, 4},        {0, 10, 10},       {8, 9, 12},          {100, 101, 112},
                          {16000, 16001, 17024}, {10, 500, 500}, {64, 64, 64}, {1024, 5000, 5000}};
    for (const Case& c : cases)
        EXPECT_EQ(CWorldGroundProjection::GrownCapacity(c.capacity, c.needed), c.grown) << c.capacity << " " << c.needed;
}

class GroundProjectionTest : public ClientObjectPassTest {
protected:
    // A bridge object: a 10 x 10 deck 5 above (30, 30), one part of two triangles.
    void AddDeck() {
        RecordingHalf* half = Add(mapobjectkind::kBuilding, 77, 30.0f, 30.0f);
        ASSERT_NE(half, nullptr);
        CMapObject* o = Object(77);
        o->SetBounds({-5.0f, -5.0f, 4.0f}, {5.0f, 5.0f, 5.0f});
        for (int i = 0; i < 4; ++i) {
            const float x = (i == 1 || i == 2) ? 5.0f : -5.0f, y = i >= 2 ? 5.0f : -5.0f;
            blocks[0].x[i] = x;
            blocks[0].y[i] = y;
            blocks[0].z[i] = 5.0f;
            blocks[0].w[i] = 1.0f;
            wedges[i] = FigureWedge{static_cast<std::uint16_t>(i), 0, 0};
        }
        part = std::make_unique<CFigure>();
        part->SetName("deck");
        FigureDrawDescription& d = part->GetDrawDescription();
        d.positions = blocks;
        d.positionCount = 1;
        d.wedges = wedges;
        d.wedgeCount = 4;
        d.indices = indices;
        d.indexCount = 6;
        o->AddPart(part.get());
        BridgeBox deck;
        deck.flags = 1;
    deck.radius = 7.5f;
        deck.minimum = {-5.0f, -5.0f, 4.0f};
        deck.maximum = {5.0f, 5.0f, 5.0f};
        world->GetBridges().AddPartBox(77, deck, {30.0f, 30.0f, 0.0f}, kIdentityQuaternion);
    }
    void TearDown() override {
        if (part) {
            for (CMapObject* o : held)
                o->RemovePart(part.get());
            part->GetDrawDescription() = FigureDrawDescription{};
        }
        ClientObjectPassTest::TearDown();
        part.reset();
    }
    // Heights of the emitted triangles' corners, lowest and highest.
    std::pair<float, float> Project(float x, float y, bool skip, bool bridges, std::size_t& triangles) {
        Vector3 corners[4];
        PrintCorners(x, y, 7.0f, 1.0f, 1.0f, 0.0f, corners);
        PositionBlock rect{};
        for (int i = 0; i < 4; ++i) {
            rect.x[i] = corners[i].x;
            rect.y[i] = corners[i].y;
            rect.z[i] = corners[i].z;
        }
        CDecalMesh mesh;
        world->ProjectOntoGround(mesh, rect, {0.0f, 0.0f, -1.0f}, {x, y, 7.0f}, 0.0f, skip, bridges);
        triangles = static_cast<std::size_t>(mesh.indices.GetSize()) / 3;
        float lo = INFINITY, hi = -INFINITY;
        const auto* idx = static_cast<const std::uint16_t*>(mesh.indices.GetData());
        for (int i = 0; i < mesh.indices.GetSize(); ++i) {
            const PositionBlock& b = mesh.positions.GetBlocks()[idx[i] / 4];
            lo = std::min(lo, b.z[idx[i] % 4]);
            hi = std::max(hi, b.z[idx[i] % 4]);
        }
        return {lo, hi};
    }

    PositionBlock blocks[1]{};
    FigureWedge wedges[4]{};
    std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::unique_ptr<CFigure> part;
};

TEST_F(GroundProjectionTest, PrintsUnderABridgeLieOnTheDeckAndShadowsOnBoth) {
    AddDeck();
    struct Case {
        const char* name;
        float x, y;
        bool skip, bridges;
        float lo, hi;
    };
    const Case cases[] = {
        {"a print on the deck", 30.0f, 30.0f, true, true, 5.0f, 5.0f},
        {"a shadow there", 30.0f, 30.0f, false, true, 0.0f, 5.0f},
        {"terrain alone", 30.0f, 30.0f, false, false, 0.0f, 0.0f},
        {"a print away from the bridge", 10.0f, 10.0f, true, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::size_t triangles = 0;
        const auto [lo, hi] = Project(c.x, c.y, c.skip, c.bridges, triangles);
        EXPECT_GT(triangles, 0u) << c.name;
        EXPECT_NEAR(lo, c.lo, 1e-3f) << c.name;
        EXPECT_NEAR(hi, c.hi, 1e-3f) << c.name;
    }
    // The scratch array holds the part's four vertices.
    EXPECT_GE(world->GetWorldGroundProjection()->GetScratchCapacity(), 4u);
    // A bridge id that no longer names an object is skipped: with the
    // terrain under the bridge skipped nothing is left.
    world->RemoveObject(77);
    BridgeBox deck;
    deck.flags = 1;
    deck.radius = 7.5f;
    deck.minimum = {-5.0f, -5.0f, 4.0f};
    deck.maximum = {5.0f, 5.0f, 5.0f};
    world->GetBridges().AddPartBox(77, deck, {30.0f, 30.0f, 0.0f}, kIdentityQuaternion);
    std::size_t triangles = 0;
    Project(30.0f, 30.0f, true, true, triangles);
    EXPECT_EQ(triangles, 0u);
}

TEST_F(GroundProjectionTest, MeshIndicesBeyondTheirArraysAreSkipped) {
    AddDeck();
    indices[5] = 9; // no such wedge
    wedges[1].position = 40; // no such vertex
    std::size_t triangles = 0;
    const auto [lo, hi] = Project(30.0f, 30.0f, true, true, triangles);
    EXPECT_EQ(triangles, 0u);
    (void)lo;
    (void)hi;
}

} // namespace

namespace {

// The server's side of a vision effect, as far as writing needs it.
class SightServerHost : public IEffectHost {
public:
    bool IsServer() const override { return true; }
    std::int32_t GetTickCount() override { return 5; }
    std::int32_t GetChangeTick() override { return 5; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return SharedRandom(); }
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
};

std::vector<std::uint8_t> SightArea(std::int32_t x0, std::int32_t y0, std::int32_t width, std::int32_t height,
                                    std::uint8_t value) {
    std::vector<std::uint8_t> bytes(16 + std::size_t(width) * std::size_t(height), value);
    const std::int32_t head[4] = {x0, y0, width, height};
    std::memcpy(bytes.data(), head, 16);
    return bytes;
}

} // namespace

// A vision effect's mirror reveals its area in the world's visibility fog.
// The area counts cells of half a unit, so a 2 x 2-sector map takes more
// cells than its units squared; an area beyond the map's cells is refused.
// After the delete the cells fade and the fog manager lets the fog go.
TEST_F(ClientZoneDrawTest, AVisionMirrorRevealsItsAreaInTheFogAndItFadesAfterTheDelete) {
    ASSERT_EQ(LoadLake(), 1);
    const std::int64_t units = std::int64_t(world->GetTerrain()->GetMapWidth()) * world->GetTerrain()->GetMapHeight();
    SightServerHost host;
    CEffectManager server(&host);
    server.Init();
    auto send = [&](std::int32_t key, const std::vector<std::uint8_t>& area) -> CBaseObject* {
        auto* sight = dynamic_cast<CEffectShowVisibility*>(server.RegisterInstant('^', key));
        EXPECT_NE(sight, nullptr);
        if (!sight)
            return nullptr;
        sight->AddRef();
        sight->area = area;
        sight->MarkChanged();
        sight->WriteUpdate();
        CDeltaBytes& changes = sight->GetChanges(true);
        CMemoryStream bytes;
        bytes.Write(changes.GetBuffer(), changes.GetSize());
        bytes.Seek(0);
        sight->Release();
        return world->GetObjectWorld().CreateEffect('^', key, bytes);
    };

    // More cells than the map has units, all seen.
    const std::int32_t side = std::int32_t(std::sqrt(double(units))) + 8;
    CBaseObject* mirror = send(900, SightArea(0, 0, side, side, 1));
    ASSERT_NE(mirror, nullptr);
    CVisFogManager* fogs = world->GetFog();
    ASSERT_NE(fogs, nullptr);
    ASSERT_EQ(fogs->Fogs().size(), 1u);
    EXPECT_EQ(std::int64_t(fogs->Fogs().front()->Cells().size()), std::int64_t(side) * side);

    // An area of more cells than the map's half-unit cells does not read.
    const std::int32_t beyond = std::int32_t(std::sqrt(double(units * 4))) + 1;
    EXPECT_EQ(send(901, SightArea(0, 0, beyond, beyond, 1)), nullptr);
    EXPECT_EQ(fogs->Fogs().size(), 1u);

    world->GetObjectWorld().RemoveEffect(*mirror);
    mirror->Release();
    for (int i = 0; i < 500 && !fogs->Fogs().empty(); ++i)
        fogs->Segment();
    EXPECT_TRUE(fogs->Fogs().empty());
}
