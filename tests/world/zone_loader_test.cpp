// Zones loaded into the server world from map archives, path graphs and
// object files written by the zone writer; map-object records and removal.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "ai/motion_plan.h"
#include "ai/route.h"
#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/torch_fixture.h"
#include "mapobjects/torch_object.h"
#include "models/figure_manager.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/hero_units_fixture.h"
#include "world/world_fixture.h"
#include "world/world_map_objects.h"
#include "world/world_server.h"
#include "writers/ai_graph_writer.h"
#include "writers/figure_writer.h"
#include "writers/mob_writer.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

using namespace worldfakes;
namespace fs = std::filesystem;

class ZoneLoaderTest : public UnitsWorldTest {
protected:
    void SetUp() override {
        UnitsWorldTest::SetUp();
        WriteSampleZones();
    }
    void WriteObjectFile(const std::string& name, const std::vector<ChunkFields>& records,
                         const std::vector<std::uint8_t>* graph) {
        zonewriter::WriteBytes(maps + "/" + name,
                               zonewriter::BuildObjectFile(zonewriter::ObjectFile(records, ""), graph));
    }
    bool Has(const CWorldIdTable<IWorldObject>& table, std::int32_t id) { return table.Find(id) != nullptr; }
};

TEST_F(ZoneLoaderTest, SampleZoneLoadsIntoTheTables) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    EXPECT_TRUE(world->IsMapReady());
    EXPECT_TRUE(world->IsZoneValid());
    EXPECT_TRUE(world->GetAIMap().GetMap().IsLoaded());
    EXPECT_TRUE(world->GetAIMap().GetMap().IsReady());
    EXPECT_EQ(world->GetZoneName(), "zone1");
    EXPECT_EQ(world->GetMapName(), "zone1.mpr");
    EXPECT_EQ(world->GetObjectFileName(), "zone1.mob");

    using namespace zonewriter;
    struct Case {
        std::int32_t id;
        bool isStatic, dynamic, nonUnit, active, scripted;
    };
    const Case cases[] = {
        {kStaticTreeId, true, false, false, false, false}, {kScriptedTreeId, false, true, true, false, true},
        {kLeverId, false, true, true, true, false},        {kFireId, false, true, true, true, false},
        {kUnitId, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(Has(world->GetObjects(), c.id));
        EXPECT_EQ(Has(world->GetStaticObjects(), c.id), c.isStatic);
        EXPECT_EQ(Has(world->GetDynamicObjects(), c.id), c.dynamic);
        EXPECT_EQ(Has(world->GetNonUnitObjects(), c.id), c.nonUnit);
        EXPECT_EQ(Has(world->GetActiveObjects(), c.id), c.active);
        EXPECT_EQ(Has(world->GetScriptedObjects(), c.id), c.scripted);
        IWorldObject* object = world->GetObjectById(c.id);
        ASSERT_NE(object->GetMapObject(), nullptr);
        EXPECT_EQ(object->GetId(), c.id);
    }
    // Position and the unit's side come from the records.
    EXPECT_FLOAT_EQ(world->GetObjectById(kUnitId)->GetPosition().x, 20.0f);
    EXPECT_EQ(world->GetObjectById(kUnitId)->GetSide(), 2);
    EXPECT_EQ(world->GetObjectById(kUnitId)->GetClassCode(), kWorldUnitClassCode);
    EXPECT_EQ(world->GetObjectById(kScriptedTreeId)->GetMapObject()->GetScriptName(), "OldOak");

    // The four sources became effects of their codes under their ids.
    const std::vector<std::pair<int, std::int32_t>> asked = {
        {'K', kLightId}, {'I', kAmbientSoundId}, {'H', kSoundId}, {'J', kParticleId}};
    EXPECT_EQ(sources.asked, asked);
    for (const auto& a : asked)
        EXPECT_NE(world->FindEffect(a.second), nullptr);

    // The empty graph record: the graph was computed from the map, so the
    // open quarter's blocks are linked to each other.
    CPathFinder& graph = world->GetAIMap().GetMap().GetPathFinder();
    ASSERT_EQ(graph.GetWidth(), 16);
    EXPECT_GE(graph.Link(0, 1, 1, 1), 0);
    EXPECT_EQ(graph.Region(0, 1, 1), graph.Region(0, 2, 2));
}

// Routes that face an object find it through the server world: units only.
TEST_F(ZoneLoaderTest, RoutesFaceTheWorldsUnitsByTheirIds) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    using namespace zonewriter;
    IRouteObjects& objects = *world;
    CMapObject* unit = world->GetObjectById(kUnitId)->GetMapObject();
    ASSERT_NE(unit, nullptr);
    struct Case {
        std::int32_t id;
        CMapObject* found;
    } cases[] = {
        {kUnitId, unit}, {kLeverId, nullptr}, {kStaticTreeId, nullptr}, {kFireId, nullptr}, {-1, nullptr},
        {999999, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(objects.FindRouteObject(c.id), c.found) << c.id;

    // A lever's route turned to face the unit ends facing it.
    CMapObject* lever = world->GetObjectById(kLeverId)->GetMapObject();
    CRoute route;
    route.StartFaceObject(10, lever, kUnitId, 0, 10);
    CMotionPlan plan;
    plan.SetSpeeds(0.2f, 0.2f);
    plan.BuildFromRoute(route);
    MotionSample at;
    ASSERT_TRUE(plan.EvaluateAt(world.get(), route, 20, at));
    const Vector3 from = lever->GetLocalPosition(), to = unit->GetPosition();
    const float dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
    ASSERT_GT(length, 0.0f);
    EXPECT_NEAR(at.dirX, dx / length, 1e-5f);
    EXPECT_NEAR(at.dirY, dy / length, 1e-5f);
    // The real unit plans a route on the world's AI map and walks it batch by
    // batch onto the target's tile, every step open for its layer.
    CAIMap& map = world->GetAIMap().GetMap();
    const IAIUnit* walker = AsAIUnit(unit);
    ASSERT_NE(walker, nullptr);
    const Vector3 target{26.25f, 28.25f, 0.0f};
    CRoute walk;
    ASSERT_TRUE(map.PlanRoute(unit, target, walk, 1.0e6f, 0.0f));
    std::vector<PathPoint> path;
    bool more = true;
    for (int guard = 0; guard < 100 && more; ++guard) {
        for (const PathPoint& p : walk.GetMotionPoints().Points())
            if (path.empty() || !path.back().SamePlace(p))
                path.push_back(p);
        const PathPoint& last = walk.GetMotionPoints().Back();
        unit->SetLocalPosition(Vector3{(float(last.x) + 0.5f) * 0.5f, (float(last.y) + 0.5f) * 0.5f, 1.0f});
        more = map.ContinueRoute(unit, walk);
    }
    EXPECT_FALSE(walk.IsPartial());
    ASSERT_GE(path.size(), 2u);
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_NE(map.GetCode(path[i].x, path[i].y, walker->GetAILayer()), 0) << i;
        if (i > 0) {
            EXPECT_NE(DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y), 0) << i;
        }
    }
    EXPECT_EQ(path.back().x, 52);
    EXPECT_EQ(path.back().y, 56);

    // Once the zone is closed the unit is gone.
    world->CloseZone();
    EXPECT_EQ(objects.FindRouteObject(kUnitId), nullptr);
}

TEST_F(ZoneLoaderTest, GraphFromTheObjectFileOrTheGraphFile) {
    const std::vector<std::uint8_t> stored =
        aigraphwriter::BuildAIGraph(aigraphwriter::UnlinkedGraph(16, 16));
    const std::vector<std::uint8_t> other = aigraphwriter::BuildAIGraph(aigraphwriter::OpenGraph(16, 16, 7));
    WriteObjectFile("withgraph.mob", {}, &stored);
    WriteObjectFile("nograph.mob", {}, nullptr);
    zonewriter::WriteBytes(maps + "/zone1.grp", other);

    struct Case {
        const char* map;
        const char* objects;
        bool found;
        const std::vector<std::uint8_t>* bytes;
    };
    const std::vector<std::uint8_t> none;
    const Case cases[] = {
        {"zone1.mpr", "withgraph.mob", true, &stored},
        {"zone1.mpr", "nograph.mob", true, &other},
        {"zone1.mpr", "", true, &other},
        {"zone2.mpr", "nograph.mob", false, &none},
        {"zone2.mpr", "zone2.mob", true, &none},
        {"../zone1.mpr", "", false, &none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.objects);
        CMemoryStream graph;
        EXPECT_EQ(world->LoadAIGraph(c.map, c.objects, graph), c.found);
        std::vector<std::uint8_t> got(static_cast<std::size_t>(graph.GetSize()));
        graph.Seek(0);
        if (!got.empty())
            graph.Read(got.data(), static_cast<int>(got.size()));
        EXPECT_EQ(got, *c.bytes);
    }

    // A stored graph is taken as it stands: no rebuild links its blocks.
    ASSERT_EQ(world->NewZone("zone1.mpr", "withgraph.mob", nullptr), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetAIMap().GetMap().GetPathFinder().Link(0, 1, 1, 1), -1);
}

TEST_F(ZoneLoaderTest, NamesThatAreNotPlainAreRefusedBeforeAnythingOpens) {
    const char* names[] = {"../zone1.mpr", "a\\b", "C:x", "maps/zone1.mpr", "", "/tmp/zone1.mpr"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string path;
        EXPECT_FALSE(world->GetMapFilePath(name, path));
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(world->NewZone(name, "zone1.mob", "zone1"), 0);
        EXPECT_FALSE(world->GetAIMap().GetMap().IsLoaded());
        EXPECT_EQ(world->GetObjects().GetCount(), 0u);
        EXPECT_EQ(world->NewZone("zone1.mpr", *name ? name : "x/y", "zone1"), 0);
        EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    }
    std::string path;
    ASSERT_TRUE(world->GetMapFilePath("zone1.mpr", path));
    EXPECT_EQ(path, GetSettings().workPath + "maps\\zone1.mpr");
    // Only the command line's start map may name an absolute path.
    const std::string absolute = maps + "/zone1.mpr";
    EXPECT_EQ(world->NewZone(absolute.c_str(), "zone1.mob", nullptr), 0);
    ASSERT_EQ(world->NewZone(absolute.c_str(), (maps + "/zone1.mob").c_str(), nullptr, true), 1)
        << world->GetZoneError();
    EXPECT_TRUE(Has(world->GetObjects(), zonewriter::kUnitId));
}

TEST_F(ZoneLoaderTest, MissingFilesAnswerZeroAndDamagedOnesCloseTheZone) {
    EXPECT_EQ(world->NewZone("nosuch.mpr", "zone1.mob", nullptr), 0);
    EXPECT_EQ(world->NewZone("zone1.mpr", "nosuch.mob", nullptr), 0);
    EXPECT_FALSE(world->GetAIMap().GetMap().IsLoaded());

    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    // A damaged object file: the load fails with its text, nothing of the
    // zone is left, and the next load starts clean.
    std::vector<std::uint8_t> bytes =
        zonewriter::BuildObjectFile(zonewriter::ObjectFile(zonewriter::SampleRecords(0), ""), nullptr);
    bytes.resize(bytes.size() - 9);
    zonewriter::WriteBytes(maps + "/cut.mob", bytes);
    zonewriter::WriteBytes(maps + "/zone1.grp", {});
    EXPECT_EQ(world->NewZone("zone1.mpr", "cut.mob", "cut"), 0);
    EXPECT_NE(world->GetZoneError().find("Can't load map"), std::string::npos) << world->GetZoneError();
    EXPECT_FALSE(world->IsZoneValid());
    EXPECT_FALSE(world->IsMapReady());
    EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    EXPECT_EQ(world->GetEffects().GetCount(), 0u);
    EXPECT_EQ(world->GetZoneName(), "");

    // A map archive that is not one.
    zonewriter::WriteBytes(maps + "/bad.mpr", std::vector<std::uint8_t>(64, 7));
    zonewriter::WriteBytes(maps + "/bad.grp", {});
    EXPECT_EQ(world->NewZone("bad.mpr", "zone1.mob", nullptr), 0);
    EXPECT_FALSE(world->GetAIMap().GetMap().IsLoaded());

    // No graph anywhere.
    fs::copy_file(maps + "/zone1.mpr", maps + "/nograph.mpr");
    WriteObjectFile("nograph.mob", {}, nullptr);
    EXPECT_EQ(world->NewZone("nograph.mpr", "nograph.mob", nullptr), 0);
    EXPECT_NE(world->GetZoneError().find("Can't load AIGraph"), std::string::npos);

    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetZoneError(), "");
    EXPECT_TRUE(Has(world->GetObjects(), zonewriter::kUnitId));
}

TEST_F(ZoneLoaderTest, TheStartMapFailingEndsTheProgram) {
    zonewriter::WriteBytes(maps + "/bad.mpr", std::vector<std::uint8_t>(64, 7));
    zonewriter::WriteBytes(maps + "/bad.grp", {});
    EXPECT_THROW(world->NewZone("bad.mpr", "zone1.mob", nullptr, true), std::runtime_error);
}

// The description of the static objects: its bytes, and the key of its
// first create record (-1 when it holds none).
std::vector<std::uint8_t> Description(CWorldServer& w) {
    CMemoryStream& d = w.GetStaticObjectDescription();
    return std::vector<std::uint8_t>(d.GetBuffer(), d.GetBuffer() + d.GetSize());
}
std::int32_t FirstDescribedKey(const std::vector<std::uint8_t>& d) {
    if (d.size() < 5 || d[0] != 0x40)
        return -1;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(d[1]) | static_cast<std::uint32_t>(d[2]) << 8 |
        static_cast<std::uint32_t>(d[3]) << 16 | static_cast<std::uint32_t>(d[4]) << 24);
}

TEST_F(ZoneLoaderTest, ReloadsKeepWhatTheyShould) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    IWorldObject* tree = world->GetObjectById(zonewriter::kStaticTreeId);
    IWorldObject* unit = world->GetObjectById(zonewriter::kUnitId);
    ASSERT_NE(tree, nullptr);
    // The static tree is described for the clients, and nothing dynamic.
    const std::vector<std::uint8_t> described = Description(*world);
    EXPECT_EQ(FirstDescribedKey(described), zonewriter::kStaticTreeId);
    CMemoryStream own;
    own.WriteUInt8(0x40);
    tree->GetMapObject()->WriteCreateMessage(own);
    EXPECT_EQ(described, std::vector<std::uint8_t>(own.GetBuffer(), own.GetBuffer() + own.GetSize()));

    // Same map and object file: the static objects stay, the dynamic ones
    // are made anew. The archive is gone, so the map cannot have been read again.
    fs::rename(maps + "/zone1.mpr", maps + "/moved.mpr");
    CMemoryStream empty;
    ASSERT_EQ(world->LoadZoneData("ZONE1.MPR", "zone1.mob", empty, false), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetObjectById(zonewriter::kStaticTreeId), tree);
    EXPECT_NE(world->GetObjectById(zonewriter::kUnitId), nullptr);
    EXPECT_EQ(world->GetStaticObjects().GetCount(), 1u);
    (void)unit;
    EXPECT_EQ(Description(*world), described);

    // Same map, another object file: the world is cleared and filled anew.
    fs::rename(maps + "/moved.mpr", maps + "/zone1.mpr");
    std::vector<ChunkFields> records;
    mobwriter::ObjectFields stone;
    stone.id = 500;
    stone.kind = 55;
    stone.modelName = "fpmarker";
    stone.position = {5, 5, 1};
    records.push_back(mobwriter::Object(stone));
    WriteObjectFile("other.mob", records, nullptr);
    fs::rename(maps + "/zone1.mpr", maps + "/moved.mpr");
    // NewZone checks that both files exist; the load step is asked directly.
    ASSERT_EQ(world->LoadZoneData("zone1.mpr", "other.mob", empty, false), 1) << world->GetZoneError();
    EXPECT_TRUE(Has(world->GetObjects(), 500));
    EXPECT_FALSE(Has(world->GetObjects(), zonewriter::kStaticTreeId));
    EXPECT_TRUE(Has(world->GetStaticObjects(), 500));
    EXPECT_EQ(FirstDescribedKey(Description(*world)), 500);
    fs::rename(maps + "/moved.mpr", maps + "/zone1.mpr");
}

// The object file's wind becomes the world's, its force capped by the
// "DefaultWindForce" setting and by 1.
TEST_F(ZoneLoaderTest, TheObjectFilesWindIsCappedByTheSetting) {
    struct Case {
        float force, setting, expected;
    } cases[] = {{0.3f, 0.4f, 0.3f}, {0.9f, 0.4f, 0.4f}, {0.9f, 0.7f, 0.7f}, {2.0f, 5.0f, 1.0f}};
    const float saved = GetSettings().defaultWindForce;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        GetSettings().defaultWindForce = c.setting;
        mobwriter::EnvironmentFields environment;
        environment.windDirection = {0.6f, 0.8f, 0.0f};
        environment.windForce = c.force;
        // An empty graph record: the graph is computed from the map.
        const std::vector<std::uint8_t> graph;
        zonewriter::WriteBytes(maps + "/windy.mob",
                               zonewriter::BuildObjectFile(zonewriter::ObjectFile({}, "", environment), &graph));
        world->SetWind(Vector3{1, 0, 0}, 0.0f);
        ASSERT_EQ(world->NewZone("zone1.mpr", "windy.mob", "zone1"), 1) << world->GetZoneError();
        EXPECT_FLOAT_EQ(world->GetSunDirection().x, 0.6f);
        EXPECT_FLOAT_EQ(world->GetSunDirection().y, 0.8f);
        EXPECT_FLOAT_EQ(world->GetSunIntensity(), c.expected);
    }
    GetSettings().defaultWindForce = saved;
}

TEST_F(ZoneLoaderTest, RestoringOverTheObjectFileKeepsOnlyStaticObjects) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    sources.asked.clear();
    CMemoryStream empty;
    // A saved state restored over the loaded file, and over a file read anew.
    for (const char* objects : {"zone1.mob", "zone2.mob"}) {
        SCOPED_TRACE(objects);
        ASSERT_EQ(world->LoadZoneData("zone1.mpr", objects, empty, true), 1) << world->GetZoneError();
        EXPECT_TRUE(Has(world->GetObjects(), zonewriter::kStaticTreeId));
        EXPECT_EQ(world->GetObjects().GetCount(), 1u);
        EXPECT_EQ(world->GetDynamicObjects().GetCount(), 0u);
        EXPECT_EQ(world->GetEffects().GetCount(), 0u);
        EXPECT_TRUE(sources.asked.empty());
    }
}

TEST_F(ZoneLoaderTest, AddedObjectFilesAndEnsureZone) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    std::vector<ChunkFields> records;
    mobwriter::ObjectFields stone;
    stone.id = 600;
    stone.kind = 55;
    stone.modelName = "fpmarker";
    stone.dynamic = 1;
    records.push_back(mobwriter::Object(stone));
    WriteObjectFile("extra.mob", records, nullptr);
    EXPECT_EQ(world->LoadMap("extra.mob"), 1);
    EXPECT_TRUE(Has(world->GetObjects(), 600));
    // Already added: not read again (the file is gone).
    fs::remove(maps + "/extra.mob");
    EXPECT_EQ(world->LoadMap("extra.mob"), 1);
    EXPECT_EQ(world->GetAddedObjectFiles(), std::vector<std::string>{"extra.mob"});
    // A file that cannot be read: the zone goes on without it.
    EXPECT_EQ(world->LoadMap("missing.mob"), 0);
    EXPECT_FALSE(world->IsZoneValid());
    EXPECT_EQ(world->LoadMap("../zone1.mob"), 0);

    // EnsureZone compares exactly: the same names do nothing...
    const std::size_t count = world->GetObjects().GetCount();
    world->EnsureZone("zone1.mpr", "zone1.mob");
    EXPECT_EQ(world->GetObjects().GetCount(), count);
    // ...and a name in other letters loads the zone for its terrain and static
    // objects only.
    world->EnsureZone("zone1.mpr", "ZONE1.MOB");
    EXPECT_TRUE(world->GetAddedObjectFiles().empty());
    EXPECT_FALSE(world->IsZoneValid());
    EXPECT_EQ(world->GetDynamicObjects().GetCount(), 0u);
    EXPECT_TRUE(Has(world->GetStaticObjects(), zonewriter::kStaticTreeId));
}

TEST_F(ZoneLoaderTest, LoadingMovieChoice) {
    const std::pair<const char*, const char*> cases[] = {
        {"bz7g", "progres1.bik"}, {"BZ7G", "progres1.bik"}, {"Gz1G", "progres1.bik"},
        {"zone1", "progres.bik"}, {"gz1", "progres.bik"},
    };
    for (const auto& c : cases) {
        world->ChooseLoadingMovie(c.first);
        EXPECT_EQ(world->GetLoadingMovieChoice(), c.second) << c.first;
    }
    world->ChooseLoadingMovie(nullptr);
    EXPECT_EQ(world->GetLoadingMovieChoice(), "progres.bik");
}

TEST_F(ZoneLoaderTest, RecordsRefusedAndGated) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    // An id already in the object table is refused.
    CMobObjectRecord again(nullptr);
    again.id = zonewriter::kUnitId;
    again.kind = 53;
    EXPECT_EQ(world->AddMapRecordObject(again), -1);
    EXPECT_EQ(world->GetObjectById(zonewriter::kUnitId)->GetClassCode(), kWorldUnitClassCode);
    // A model the packs do not hold is refused, not fatal.
    CMobObjectRecord nomodel(nullptr);
    nomodel.kind = 55;
    nomodel.modelName = "nosuchmodel";
    nomodel.dynamic = true;
    const std::size_t before = world->GetObjects().GetCount();
    EXPECT_EQ(world->AddMapRecordObject(nomodel), -1);
    EXPECT_EQ(world->GetObjects().GetCount(), before);
    // An unknown kind makes nothing.
    CMobObjectRecord unknown(nullptr);
    unknown.kind = 9999;
    unknown.modelName = "fpmarker";
    EXPECT_EQ(world->AddMapRecordObject(unknown), -1);
    // A record without an id receives the new object's.
    CMobObjectRecord fresh(nullptr);
    fresh.kind = 55;
    fresh.modelName = "fpmarker";
    fresh.dynamic = true;
    const int id = world->AddMapRecordObject(fresh);
    ASSERT_GT(id, 0);
    EXPECT_EQ(fresh.id, id);
    EXPECT_EQ(fresh.created, world->GetObjectById(id)->GetMapObject());
    // A source over an existing effect id replaces that effect.
    CMobLightRecord light(nullptr);
    light.id = zonewriter::kLightId;
    IWorldEffect* oldLight = world->FindEffect(zonewriter::kLightId);
    EXPECT_EQ(world->AddMapRecordObject(light), zonewriter::kLightId);
    EXPECT_NE(world->FindEffect(zonewriter::kLightId), oldLight);
    EXPECT_EQ(oldLight->GetFlags() & kWorldObjectRemoved, kWorldObjectRemoved);
}

TEST_F(ZoneLoaderTest, RecordTextureSetsAndBodyPartsGoToTheObjectsServerHalf) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    CMobObjectRecord object(nullptr);
    object.kind = 55;
    object.dynamic = true;
    CMobFireRecord fire(nullptr);
    fire.kind = 58;
    fire.position = {3.0f, 4.0f, 2.0f};
    CMobUnitRecord unit(nullptr);
    unit.kind = 52;
    unit.unitPrototype = "Wolf";
    unit.prototypeName = "Wolf";
    unit.position = {6.0f, 6.0f, 1.0f};
    struct Case {
        const char* what;
        CMobObjectRecord* record;
        std::string primary, secondary;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"object", &object, "bark", "moss", {"hd", "bd"}},
        {"fire", &fire, "coal", "none", {"lg1"}},
        {"unit", &unit, "fur", "grey", {"hd", "bd", "hr.02"}},
        {"no parts", &object, "none", "none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.record->id = -1;
        c.record->modelName = "fpmarker";
        c.record->primaryTextureSet = c.primary;
        c.record->secondaryTextureSet = c.secondary;
        c.record->bodyparts = c.parts;
        const int id = world->AddMapRecordObject(*c.record);
        ASSERT_GT(id, 0);
        CMapObjectServer* half = world->GetObjectById(id)->GetMapObject()->GetServerHalf();
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetPrimaryTextureSet(), c.primary);
        EXPECT_EQ(half->GetSecondaryTextureSet(), c.secondary);
        EXPECT_EQ(half->GetPartNames(), c.parts);
    }
}

// A unit takes the animation speeds of its prototype's unit-stats record
// when its record is read and again when a zone state brings it back; a
// factor that cannot be a speed leaves the unit's own.
TEST_F(ZoneLoaderTest, UnitsTakeTheirAnimationSpeedsFromTheUnitsDatabase) {
    using namespace unitsdbwriter;
    const std::vector<std::uint8_t> image = UnitsDatabaseImage({
        {kStatsTable,
         {Stats("wolf", 52, "unwolf").Floats(36, {2.0f, 1.5f, 0.5f, 3.0f, 0.0f, 1.25f}),
          Stats("lame", 52, "unwolf").Floats(36, {-1.0f, std::nanf(""), 0.75f, 1.0f, 1.0f, 1.0f})}},
        {kPrototypeTable, {Prototype("Wolf", "wolf", 60.0f, 0.0f), Prototype("Lame", "lame", 60.0f, 0.0f)}},
    });
    std::string error;
    ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
    prototypes.Forget();
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();

    CMobUnitRecord lame(nullptr);
    lame.kind = 52;
    lame.modelName = "fpmarker";
    lame.unitPrototype = "Lame";
    lame.prototypeName = "Lame";
    lame.position = {6.0f, 6.0f, 1.0f};
    const int lameId = world->AddMapRecordObject(lame);
    ASSERT_GT(lameId, 0);
    CMobUnitRecord stray(nullptr);
    stray.kind = 52;
    stray.modelName = "fpmarker";
    stray.unitPrototype = "Nobody";
    stray.position = {7.0f, 6.0f, 1.0f};
    const int strayId = world->AddMapRecordObject(stray);
    ASSERT_GT(strayId, 0);

    struct Case {
        std::int32_t id;
        std::vector<float> factors;
    };
    const Case cases[] = {
        {zonewriter::kUnitId, {2.0f, 1.5f, 0.5f, 3.0f, 1.0f, 1.25f}},
        {lameId, {1.0f, 1.0f, 0.75f, 1.0f, 1.0f, 1.0f}},
        // No prototype of that name: nothing settles them.
        {strayId, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    const auto factorsOf = [&](std::int32_t id) {
        auto* unit = dynamic_cast<CUnit*>(world->GetObjectById(id)->GetMapObject());
        EXPECT_NE(unit, nullptr);
        return unit ? std::vector<float>(unit->GetAnimationSpeedFactors(),
                                         unit->GetAnimationSpeedFactors() + 6)
                    : std::vector<float>();
    };
    for (const Case& c : cases)
        EXPECT_EQ(factorsOf(c.id), c.factors) << c.id;

    // The zone state does not keep them: a restore takes them again.
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    for (const Case& c : cases)
        dynamic_cast<CUnit*>(world->GetObjectById(c.id)->GetMapObject())->SetAnimationSpeedFactors(ones);
    CMemoryStream state;
    world->SaveZone(state);
    state.Seek(0);
    state.SetVersion(kSaveChunkVersion);
    ASSERT_EQ(world->LoadSave(state, nullptr), 1) << world->GetZoneError();
    // (The unit without a prototype of its own is left out: it takes the
    // record of whatever prototype index it holds.)
    for (const Case& c : {cases[0], cases[1]})
        EXPECT_EQ(factorsOf(c.id), c.factors) << c.id;
}

// A copy of a torch made from its create record, as a client makes it,
// has the original's flame, light and sound.
void ExpectCopyBurnsLike(CTorchObject& torch) {
    CMemoryStream message;
    torch.WriteCreateMessage(message);
    message.Seek(0);
    MapObjectCreateHeader header;
    ASSERT_TRUE(CMapObject::ReadCreateHeader(message, header));
    CServerSpecificManager halves;
    auto* copy = dynamic_cast<CTorchObject*>(torch.GetOwner()->RegisterInstant(header.kind, -1));
    ASSERT_NE(copy, nullptr);
    copy->AddRef();
    copy->AttachHalf(halves.RegisterInstant(CTorchObjectSpecific::kHalfKind, -1));
    copy->ResetStateBaseline();
    const CTorchObjectSpecific* half = copy->GetTorchHalf();
    const CTorchObjectSpecific& original = *torch.GetTorchHalf();
    EXPECT_TRUE(half && copy->ReadState(false, message));
    if (half) {
        EXPECT_EQ(half->flameType, 0x2001);
        EXPECT_EQ(half->flameType, original.flameType);
        EXPECT_EQ(half->flameSize, original.flameSize);
        EXPECT_EQ(half->flameOffset.z, original.flameOffset.z);
        EXPECT_EQ(half->lightRange, original.lightRange);
        EXPECT_EQ(half->soundName, original.soundName);
    }
    copy->AttachHalf(nullptr);
    copy->Release();
}

TEST_F(ZoneLoaderTest, FiresNearTheGroundLightACampfireAtTheirFlame) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    struct Case {
        float z, offsetZ;
        bool campfire;
    };
    const Case cases[] = {
        {0.0f, 0.5f, true},   // flame at 0.5
        {1.0f, -0.6f, true},  // 0.4, the offset brings it down
        {0.2f, 0.5f, false},  // exactly 0.7 is not below
        {-1.0f, 0.2f, false}, // -0.8 is as far from the ground
        {-0.5f, 0.1f, true},  // -0.4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z + c.offsetZ);
        spells.asked.clear();
        spells.applications.clear();
        CMobFireRecord fire(nullptr);
        fire.kind = 58;
        fire.modelName = "fpmarker";
        fire.position = {3.0f, 4.0f, c.z};
        fire.flameOffset = {0.25f, 0.0f, c.offsetZ};
        fire.flameSize = 0.5f;
        const int id = world->AddMapRecordObject(fire);
        ASSERT_GT(id, 0);
        auto* torch = dynamic_cast<CTorchObject*>(world->GetObjectById(id)->GetMapObject());
        ASSERT_NE(torch, nullptr);
        // The torch half burns either way, and a client's copy made from
        // the torch's create record burns as it does.
        ASSERT_NE(torch->GetTorchHalf(), nullptr);
        ExpectCopyBurnsLike(*torch);
        if (c.campfire) {
            EXPECT_EQ(spells.asked, std::vector<std::string>{"campfire"});
            ASSERT_EQ(spells.applications.size(), 1u);
            // Cast at the flame's place; the world sets the point on the ground.
            EXPECT_EQ(spells.applications[0].point.x, 3.25f);
            EXPECT_EQ(spells.applications[0].point.y, 4.0f);
            EXPECT_EQ(spells.applications[0].origin.x, 3.25f);
        } else {
            EXPECT_TRUE(spells.asked.empty());
            EXPECT_TRUE(spells.applications.empty());
        }
    }
}

TEST_F(ZoneLoaderTest, AFiresFirstCopyTakesItsFlameLightAndSound) {
    // What a player is sent of a new fire: its place, and the torch half's
    // settings, which a client copy turns into flame, light and sound.
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    CMobFireRecord fire(nullptr);
    fire.kind = 58;
    fire.modelName = "fpmarker";
    fire.position = {3.0f, 4.0f, 2.0f};
    fire.flameOffset = {0.0f, 0.0f, 0.2f};
    fire.flameSize = 0.5f;
    fire.sound = "nature\\fire\\small.wav";
    const int id = world->AddMapRecordObject(fire);
    ASSERT_GT(id, 0);
    auto* torch = dynamic_cast<CTorchObject*>(world->GetObjectById(id)->GetMapObject());
    ASSERT_NE(torch, nullptr);
    CMemoryStream message;
    torch->WriteCreateMessage(message);
    message.Seek(0);
    MapObjectCreateHeader header;
    ASSERT_TRUE(CMapObject::ReadCreateHeader(message, header));
    torchtest::Torch copy;
    copy.torch->ResetStateBaseline();
    ASSERT_TRUE(copy.torch->ReadState(false, message));
    EXPECT_FLOAT_EQ(copy.torch->GetLocalPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(copy.torch->GetLocalPosition().y, 4.0f);
    const CTorchObjectSpecific& half = copy.Half();
    EXPECT_EQ(half.flameType, 0x2001);
    EXPECT_FLOAT_EQ(half.flameSize, 0.5f);
    EXPECT_FLOAT_EQ(half.flameOffset.z, 0.2f);
    EXPECT_FLOAT_EQ(half.lightRange, 5.0f);
    EXPECT_FLOAT_EQ(half.lightColour[0], 0.8f);
    EXPECT_EQ(half.soundName, "nature\\fire\\small.wav");
}

TEST_F(ZoneLoaderTest, RemovalTellsEveryone) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    FakeObject& watcher = AddUnit(900, {1, 1, 1});
    FakeSpell spell;
    spells.lifetime = 100;
    world->ApplySpellToTarget(spell, &watcher, {}, world->GetObjectById(zonewriter::kUnitId), {}, 0);
    world->ApplySpellToTarget(spell, world->GetObjectById(zonewriter::kUnitId), {}, &watcher, {}, 0);
    ASSERT_EQ(world->GetActiveSpellCount(), 2u);
    spells.made[0]->caster = 900;
    spells.made[0]->target = zonewriter::kUnitId;
    spells.made[1]->caster = zonewriter::kUnitId;
    spells.made[1]->target = 900;
    FakePlayer& player = players.Add(1);

    const std::size_t dynamicBefore = world->GetDynamicObjects().GetCount();
    world->RemoveObject(zonewriter::kStaticTreeId);
    EXPECT_EQ(world->GetDynamicObjects().GetCount(), dynamicBefore);
    EXPECT_FALSE(Has(world->GetStaticObjects(), zonewriter::kStaticTreeId));

    world->RemoveObject(zonewriter::kUnitId);
    EXPECT_FALSE(Has(world->GetObjects(), zonewriter::kUnitId));
    EXPECT_FALSE(Has(world->GetDynamicObjects(), zonewriter::kUnitId));
    const std::vector<std::int32_t> seen = {zonewriter::kStaticTreeId, zonewriter::kUnitId};
    EXPECT_EQ(watcher.removedSeen, seen);
    EXPECT_EQ(scripts.dropped, seen);
    // The spell aimed at it is gone; the one it cast stays without a caster.
    EXPECT_EQ(world->GetActiveSpellCount(), 1u);
    EXPECT_EQ(spells.made[0]->refs, 0);
    EXPECT_EQ(spells.made[1]->caster, -1);
    EXPECT_EQ(spells.made[1]->refs, 1);
    EXPECT_NE(
        std::find(player.sent.begin(), player.sent.end(), "delete " + std::to_string(zonewriter::kUnitId)),
        player.sent.end());
    // An unknown id does nothing.
    world->RemoveObject(12345);
    EXPECT_EQ(world->GetActiveSpellCount(), 1u);
}

TEST_F(ZoneLoaderTest, CloseZoneEmptiesTheWorld) {
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1);
    world->SetZoneType(kZoneGame);
    world->CloseZone();
    EXPECT_FALSE(world->IsZoneValid());
    EXPECT_FALSE(world->GetAIMap().GetMap().IsReady());
    EXPECT_EQ(world->GetDynamicObjects().GetCount(), 0u);
    EXPECT_EQ(world->GetEffects().GetCount(), 0u);
    EXPECT_EQ(world->GetZoneType(), kZoneNone);
    EXPECT_EQ(world->GetMode(), 0);
    // The static objects stay with the loaded map for the next entry.
    EXPECT_TRUE(Has(world->GetStaticObjects(), zonewriter::kStaticTreeId));
}

} // namespace
