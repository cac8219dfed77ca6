/*
 * Runs the zone-file loader against a recording world. A test builds chunk fields in memory,
 * writes them to a temporary file and lets LoadMobFile read that file back; the loader's calls
 * land in RecordingWorld's vectors, which the test then compares. For object records the world
 * also makes objects through a map-object manager and gives units their enemy mask from the side
 * relations it holds at that moment, so relations have to be in place before records arrive. Each
 * map object made this way carries one reference that ReleaseObjects gives back. The last two
 * tests call ReadMobChunks and inspect the parsed contents without a world.
 */
#include "mapobjects/mob_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_test_support.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/side_relations.h"
#include "mapobjects/test_unit.h"
#include "mapobjects/torch_object.h"
#include "models/animation_system.h"
#include "test_support.h"
#include "writers/sample_mob.h"

using namespace mobwriter;
using mobtest::WrittenBytes;

namespace {

// Ignores the requested kind: whatever figure a map object asks for, it gets a new
// CAnimationSystem2.
class Figures : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CAnimationSystem2; }
    const char* GetClassName() const override { return "Figures"; }
    int GetClassCode() const override { return 905; }
};

// Replaces one kind of the server-half manager: kUnitHalfKind yields a plain CMapObjectServer, and
// other kinds fall through to the base class.
class Halves : public CServerSpecificManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        if (kind == kUnitHalfKind)
            return new CMapObjectServer;
        return CServerSpecificManager::CreateInstant(kind);
    }
};

// Factory registered for the four unit kinds below. It ignores the kind, so 50, 51, 52 and 57 give
// the same test class.
CMapObject* MakeUnit(int) {
    return new mapobjecttest::TestUnit;
}

// A server world that records what the loader asks and creates the map
// objects of the records with the map-object manager.
class RecordingWorld : public IMobWorld, public IMapObjectManagerHost {
public:
    // The half and figure managers are initialised before SetHost, because from then on the object
    // manager can reach them through the host getters.
    RecordingWorld() {
        for (int kind : {50, 51, 52, 57})
            CMapObjectManager::RegisterUnitKind(kind, MakeUnit);
        InstallTorchServerHalf();
        halves.Init();
        figures.Init();
        objects.SetHost(this);
        // The qualified name turns off virtual dispatch, so exactly CBaseManager's Init runs,
        // whatever the derived manager defines.
        objects.CBaseManager::Init();
        relations.SetUnitSource(&objects);
    }
    // The unit kinds were registered on the class and not on the objects member, so the
    // registration would outlive this world. Passing nullptr takes each factory out again before
    // the next test builds its own world.
    ~RecordingWorld() override {
        for (int kind : {50, 51, 52, 57})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
    }

    // IMapObjectManagerHost
    CBaseManager* GetHalfManager() override { return &halves; }
    CBaseManager* GetFigureManager() override { return &figures; }
    IMapItemFactory* GetItemFactory() override { return nullptr; }
    std::string GetResourcePath() override { return ""; }

    // IMobWorld
    void SetWorldTime(float hours) override { times.push_back(hours); }
    // Limits the force to 0..1 on the world's side, so a test sees what the loader passed only
    // within that range: -2 is stored as 0. The fourth array element is the force.
    void SetWind(const Vector3& direction, float force) override {
        winds.push_back({direction.x, direction.y, direction.z, std::clamp(force, 0.0f, 1.0f)});
    }
    CSideRelations& GetSideRelations() override { return relations; }
    // Makes the object for a record and writes the resulting key and pointer back into it. Records
    // that are not object records, such as lights and sounds, are logged and keep their id; a kind
    // that yields no map object returns -1.
    int AddMapRecordObject(CMobRecord& record) override {
        // Logged before the id is overwritten with the manager's key further down, so a record
        // without an id shows up here as -1 and not as its new key.
        order.push_back(record.id);
        types.push_back(record.GetTypeCode());
        // Keeps the target mask as it stands on hand-over, after the loader has filled it in. A
        // trap is also an object record, so it carries on into the code below.
        if (auto* trap = dynamic_cast<CMobMagicTrapRecord*>(&record))
            trapMasks.push_back(trap->targetSides);
        auto* object = dynamic_cast<CMobObjectRecord*>(&record);
        if (!object)
            return record.id;
        CBaseObject* made = objects.RegisterInstant(object->kind, record.id);
        auto* mapObject = dynamic_cast<CMapObject*>(made);
        if (!mapObject)
            return -1;
        // The world's own reference, which keeps the object alive after the load. ReleaseObjects
        // gives back exactly this one.
        mapObject->AddRef();
        record.id = mapObject->GetKey();
        record.created = mapObject;
        // The mask is taken from the relations as they are now. A table applied later would have
        // to reach the unit by way of the unit source set in the constructor.
        if (IMapUnit* unit = AsMapUnit(mapObject)) {
            unit->SetSide(object->side);
            unit->SetEnemySides(relations.GetHostileMask(object->side));
        }
        morphs.push_back({object->morph[0], object->morph[1], object->morph[2]});
        return record.id;
    }
    void SetUnitBehaviours(CMobUnitRecord& record) override { behaviourUnits.push_back(record.id); }
    void ShowLoadingStage(int stage) override { stages.push_back(stage); }
    void LoadWorldScript(const std::string& text) override { scripts.push_back(text); }
    float GetDefaultWindForce() override { return defaultWind; }
    int GetAutomaticQuantization() override { return quantise; }

    // Gathers the objects first and releases them in a second pass, because a release can take an
    // object out of the manager while the iterator is still walking it.
    void ReleaseObjects() {
        CInstantIterator it;
        std::vector<CBaseObject*> all;
        for (CBaseObject* o = it.First(&objects); o; o = it.Next())
            all.push_back(o);
        for (CBaseObject* o : all)
            o->Release();
    }

    // Members are destroyed in reverse order of declaration, so the object manager goes before the
    // half and figure managers it reaches through its host.
    Halves halves;
    Figures figures;
    CMapObjectManager objects;
    CSideRelations relations;
    std::vector<float> times;
    std::vector<std::array<float, 4>> winds;
    std::vector<std::int32_t> order;
    std::vector<int> types;
    std::vector<std::int32_t> trapMasks;
    std::vector<std::array<float, 3>> morphs;
    std::vector<std::int32_t> behaviourUnits;
    std::vector<int> stages;
    std::vector<std::string> scripts;
    // Upper limit the loader puts on the wind force from the file; tests change it before loading.
    float defaultWind = 0.4f;
    int quantise = 0;
};

// Builds a static object record of kind 55. With withId false the id is left out and the record
// reaches the world with id -1.
ChunkFields Stone(std::int32_t id, bool withId = true) {
    ObjectFields o;
    o.id = id;
    o.withId = withId;
    o.kind = 55;
    o.modelName = "st.rock";
    return Object(o);
}

class MobFile : public ::testing::Test {
protected:
    // Writes the chunks to the fixture's one path, replacing the file of an earlier call, and
    // loads them into the shared world. Uses EXPECT_TRUE because the ASSERT macros return without
    // a value and so cannot stand in a function returning bool.
    bool Load(const ChunkFields& file, bool objectsOnly = false) {
        WrittenBytes(path, file);
        CChunkFile chunks;
        EXPECT_TRUE(chunks.Open(path.c_str(), CChunkFile::kModeRead));
        const bool ok = LoadMobFile(chunks, world, objectsOnly);
        return ok;
    }
    // Runs while the world and its managers still exist; tests that load the same ids repeatedly
    // also release between passes.
    void TearDown() override { world.ReleaseObjects(); }

    // Declared before path, whose initialiser calls dir.file().
    testsupport::TempDir dir;
    std::string path = dir.file("zone.mob");
    RecordingWorld world;
};

// The force passed on is the smaller of the file's force and the world's default: 0.9 with default
// 0.4 gives 0.4, while 0.1 stays 0.1. Wind and time are judged separately, so a NaN force drops
// the wind but keeps the time, and an infinite time drops the time but keeps the wind.
TEST_F(MobFile, EnvironmentSetsTimeAndLimitedWind) {
    struct Case {
        float force;
        float time;
        float defaultWind;
        bool windSet, timeSet;
        float expectedForce;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.9f, 9.5f, 0.4f, true, true, 0.4f},  {0.1f, 20.0f, 0.4f, true, true, 0.1f},
        {-2.0f, 1.0f, 0.4f, true, true, 0.0f}, // the world clamps
        {0.9f, 1.0f, 0.7f, true, true, 0.7f},  {nan, 1.0f, 0.4f, false, true, 0},
        {0.2f, inf, 0.4f, true, false, 0.2f},
    };
    for (const Case& c : cases) {
        // The world is shared by all cases, so the logs are emptied to let the size checks count
        // the calls of one load.
        world.times.clear();
        world.winds.clear();
        world.defaultWind = c.defaultWind;
        EnvironmentFields e;
        e.windDirection = {1, 0, 0};
        e.windForce = c.force;
        e.timeOfDay = c.time;
        ASSERT_TRUE(Load(File({Environment(e)})));
        ASSERT_EQ(world.winds.size(), c.windSet ? 1u : 0u) << c.force;
        if (c.windSet) {
            EXPECT_EQ(world.winds[0][0], 1.0f);
            EXPECT_EQ(world.winds[0][3], c.expectedForce) << c.force;
        }
        ASSERT_EQ(world.times.size(), c.timeSet ? 1u : 0u) << c.time;
        if (c.timeSet) {
            EXPECT_EQ(world.times[0], c.time);
        }
    }
}

TEST_F(MobFile, WithoutEnvironmentTimeAndWindStay) {
    ASSERT_TRUE(Load(File({RecordList({Stone(1)})})));
    EXPECT_TRUE(world.times.empty());
    EXPECT_TRUE(world.winds.empty());
}

// The seven chunks lead to five calls: the first 30 gives way to the later one, and the chunk with
// tag 0xB777 is passed over without failing the load.
TEST_F(MobFile, RecordsGoToTheWorldInFileOrderOnce) {
    // Same id twice: the later one wins and keeps its own place. Records
    // without an id are each created with a new key.
    ASSERT_TRUE(Load(File({RecordList({Stone(30), Stone(10), Stone(0, false), Stone(30), Stone(0, false),
                                       ChunkFields::Int(0xB777, 1), Stone(20)})})));
    ASSERT_EQ(world.order.size(), 5u);
    EXPECT_EQ(world.order[0], 10);
    EXPECT_EQ(world.order[1], -1);
    EXPECT_EQ(world.order[2], 30);
    EXPECT_EQ(world.order[3], -1);
    EXPECT_EQ(world.order[4], 20);
    EXPECT_EQ(world.objects.GetInstantCount(), 5);
    EXPECT_NE(world.objects.FindInstant(30), nullptr);
}

// A stage is shown after each s records, where s is a quarter of the record count rounded up.
// Twelve records give s = 3 and stages after 3, 6, 9 and 12; five give s = 2 and stages after 2
// and 4 only, so the later stages are not reached.
TEST_F(MobFile, LoadingStages) {
    struct Case {
        int records;
        std::vector<int> stages;
    };
    const Case cases[] = {
        {12, {2, 3, 4, 5}}, // s = 3
        {4, {2, 3, 4, 5}},  // s = 1
        {5, {2, 3}},        // s = 2
        {0, {}},
    };
    for (const Case& c : cases) {
        world.stages.clear();
        std::vector<ChunkFields> records;
        // Objects of earlier cases stay in the manager here, so the ids must not meet: 12 records
        // use 340 to 351, 4 use 180 to 183 and 5 use 200 to 204.
        for (int i = 0; i < c.records; ++i)
            records.push_back(Stone(100 + i + 20 * c.records));
        ASSERT_TRUE(Load(File({RecordList(records)})));
        EXPECT_EQ(world.stages, c.stages) << c.records;
    }
}

// The last marker in the file decides whether the table reaches the world; with no marker it is
// applied. Relations have a direction: row 3 is made hostile to side 5, yet the relation from 5 to
// 3 stays 1.
TEST_F(MobFile, SideTableAndMarkers) {
    RelationTable table = DefaultRelations();
    table[3][0] = 2;
    table[3][5] = 2;
    table[4][3] = 0;
    MagicTrapFields trap;
    trap.object.id = 77;
    trap.object.kind = 59;
    trap.object.side = 3;
    trap.object.position = {4, 5, 6};
    struct Case {
        std::vector<ChunkFields> markers;
        bool applied;
    };
    const Case cases[] = {
        {{}, true},
        {{KeepRelationsMarker()}, false},
        {{KeepRelationsMarker(), ApplyRelationsMarker()}, true},
        {{ApplyRelationsMarker(), KeepRelationsMarker()}, false},
    };
    for (const Case& c : cases) {
        // Starts each case from default relations. The fresh object has no unit source yet, so it
        // must be set again.
        world.relations = CSideRelations{};
        world.relations.SetUnitSource(&world.objects);
        world.trapMasks.clear();
        // The markers are appended behind the record list, so the loader has to read past the
        // records before it can settle what happens to the table.
        std::vector<ChunkFields> top = {SideTable(table, {"a", "b"}), RecordList({MagicTrap(trap)})};
        for (const ChunkFields& m : c.markers)
            top.push_back(m);
        ASSERT_TRUE(Load(File(top)));
        EXPECT_EQ(world.relations.GetRelation(3, 5), c.applied ? 2 : 1);
        EXPECT_EQ(world.relations.GetRelation(4, 3), c.applied ? 0 : 1);
        EXPECT_EQ(world.relations.GetRelation(5, 3), 1);
        // Traps take their targets from the file's table either way.
        EXPECT_EQ(world.trapMasks, std::vector<std::int32_t>{0x21});
        // The trap has id 77 in each case, so the object must be gone before the next load.
        world.ReleaseObjects();
    }
}

// The mask written in the file is not used: -1 has all bits set, but without a side table the trap
// is handed on with 0.
TEST_F(MobFile, WithoutSideTableTrapsHaveNoTargets) {
    MagicTrapFields trap;
    trap.object.kind = 59;
    trap.object.side = 3;
    trap.targetSides = -1;
    ASSERT_TRUE(Load(File({RecordList({MagicTrap(trap)})})));
    EXPECT_EQ(world.trapMasks, std::vector<std::int32_t>{0});
}

TEST_F(MobFile, RelationsReachTheUnitsAlreadyInTheWorld) {
    RelationTable table = DefaultRelations();
    table[2][6] = 2;
    UnitFields u;
    u.object.id = 5;
    u.object.kind = 50;
    u.object.side = 2;
    // The unit is made after the table: its mask comes from the hostile row.
    ASSERT_TRUE(Load(File({SideTable(table, {}), RecordList({Unit(u)})})));
    auto* unit = dynamic_cast<mapobjecttest::TestUnit*>(world.objects.FindInstant(5));
    ASSERT_NE(unit, nullptr);
    // Row 2 has the value 2 only at side 6, which gives the single bit 1 << 6.
    EXPECT_EQ(unit->enemies, 1u << 6);
    EXPECT_EQ(world.behaviourUnits, std::vector<std::int32_t>{5});
}

// Having the exempt model is not enough: unit 3 shares it with unit 2 but has another id and does
// get behaviours. Unit 4 differs in both id and model.
TEST_F(MobFile, TheOneExemptUnitGetsNoBehaviours) {
    UnitFields exempt;
    exempt.object.id = 2;
    exempt.object.kind = 50;
    exempt.object.modelName = "unmoco2";
    UnitFields other = exempt;
    other.object.id = 3;
    UnitFields sameModelOtherId = exempt;
    sameModelOtherId.object.modelName = "unmoco3";
    sameModelOtherId.object.id = 4;
    ASSERT_TRUE(Load(File({RecordList({Unit(exempt), Unit(other), Unit(sameModelOtherId)})})));
    EXPECT_EQ(world.behaviourUnits, (std::vector<std::int32_t>{3, 4}));
}

// When several script chunks are present, plain or scrambled, one text is delivered and it is the
// last. An objects-only load makes no script call, whereas a full load without a script chunk
// still makes one. The stone is created in each case.
TEST_F(MobFile, ScriptsAndObjectsOnly) {
    struct Case {
        std::vector<ChunkFields> chunks;
        bool objectsOnly;
        std::vector<std::string> scripts;
    };
    const Case cases[] = {
        {{Script("Worldscript( a )")}, false, {"Worldscript( a )"}},
        {{ScrambledScript(12345, "hidden text")}, false, {"hidden text"}},
        {{Script("first"), ScrambledScript(7, "last wins")}, false, {"last wins"}},
        {{Script("ignored")}, true, {}},
        {{}, false, {""}},
    };
    for (const Case& c : cases) {
        world.scripts.clear();
        std::vector<ChunkFields> top = c.chunks;
        top.push_back(RecordList({Stone(1)}));
        ASSERT_TRUE(Load(File(top), c.objectsOnly));
        EXPECT_EQ(world.scripts, c.scripts);
        EXPECT_EQ(world.objects.GetInstantCount(), 1);
        world.ReleaseObjects();
    }
}

// The environment and the first record are intact, yet neither reaches the world. This holds only
// if the loader reads the whole file before its first call to the world.
TEST_F(MobFile, DamagedFileAppliesNothing) {
    EnvironmentFields e;
    auto bytes = WrittenBytes(path, File({Environment(e), RecordList({Stone(1), Stone(2)})}));
    // Cut the file inside the second record.
    bytes.resize(bytes.size() - 10);
    {
        // The enclosing block closes the stream, which flushes the shortened file to disk before
        // it is opened for reading.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CChunkFile chunks;
    ASSERT_TRUE(chunks.Open(path.c_str(), CChunkFile::kModeRead));
    EXPECT_FALSE(LoadMobFile(chunks, world, false));
    EXPECT_TRUE(world.order.empty());
    EXPECT_TRUE(world.times.empty());
    EXPECT_TRUE(world.scripts.empty());
}

TEST_F(MobFile, QuantisationMergesStaticObjectsOfOneModelOnly) {
    auto object = [](std::int32_t id, int kind, const char* model, float first) {
        ObjectFields o;
        o.id = id;
        o.kind = kind;
        o.modelName = model;
        o.morph[0] = first;
        return Object(o);
    };
    UnitFields u;
    u.object.id = 9;
    u.object.kind = 50;
    u.object.modelName = "tree";
    u.object.morph[0] = 0.51f;
    const std::vector<ChunkFields> records = {object(1, 53, "tree", 0.5f), object(2, 53, "tree", 0.5f),
                                              object(3, 53, "tree", 0.6f), object(4, 54, "hut", 0.3f),
                                              Unit(u)};
    world.quantise = 1;
    ASSERT_TRUE(Load(File({RecordList(records)})));
    ASSERT_EQ(world.morphs.size(), 5u);
    // Roughly 1/127. The expected values are built as integer times this float so that they can be
    // compared exactly.
    const float step = 0.007874016f;
    EXPECT_EQ(world.morphs[0][0], 63 * step);
    EXPECT_EQ(world.morphs[1][0], 63 * step);
    EXPECT_EQ(world.morphs[2][0], 76 * step);
    EXPECT_EQ(world.morphs[0][1], 63 * step);
    EXPECT_EQ(world.morphs[3][0], static_cast<float>(static_cast<int>(0.3f * 127.0f)) * step);
    EXPECT_EQ(world.morphs[4][0], 0.51f); // units keep their triples

    // The second load uses the same ids, so the first set of objects has to go. With quantise at 0
    // the coefficients arrive as written.
    world.ReleaseObjects();
    world.morphs.clear();
    world.quantise = 0;
    ASSERT_TRUE(Load(File({RecordList(records)})));
    EXPECT_EQ(world.morphs[0][0], 0.5f);
    EXPECT_EQ(world.morphs[2][0], 0.6f);
}

TEST_F(MobFile, SampleZoneFileCreatesEveryRecordOnce) {
    ASSERT_TRUE(Load(writers::SampleMobFile()));
    ASSERT_EQ(world.order.size(), static_cast<std::size_t>(writers::kSampleMobRecords));
    std::vector<std::int32_t> ids = world.order;
    std::sort(ids.begin(), ids.end());
    // In the sorted copy equal ids would be neighbours, so finding no adjacent pair proves that no
    // id was handed over twice.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Every placed object exists in the manager with its class.
    const std::pair<std::int32_t, int> classes[] = {{100, 83}, {101, 82}, {102, 84}, {200, 80}, {201, 80},
                                                    {202, 80}, {203, 80}, {204, 80}, {205, 80}, {206, 80},
                                                    {207, 80}, {208, 80}, {209, 80}, {210, 80}, {300, 87},
                                                    {301, 97}, {302, 93}};
    for (const auto& [key, classCode] : classes) {
        CBaseObject* object = world.objects.FindInstant(key);
        ASSERT_NE(object, nullptr) << key;
        EXPECT_EQ(object->GetClassCode(), classCode) << key;
    }
    // Equals the number of entries in the table above, so no further object was made; records
    // without a map object do not count here.
    EXPECT_EQ(world.objects.GetInstantCount(), 17);
    // Villagers and wolves are hostile both ways; the units know it.
    EXPECT_EQ(world.relations.GetRelation(writers::kSampleVillagerSide, writers::kSampleWolfSide), 2);
    EXPECT_EQ(world.relations.GetRelation(writers::kSampleWolfSide, writers::kSampleVillagerSide), 2);
    auto* wolf = dynamic_cast<mapobjecttest::TestUnit*>(world.objects.FindInstant(201));
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->enemies, 1u << writers::kSampleVillagerSide);
    EXPECT_EQ(world.trapMasks, std::vector<std::int32_t>{1 << writers::kSampleVillagerSide});
    // Compared in order and not as a set: unit 202 is the last to get its behaviours.
    EXPECT_EQ(world.behaviourUnits, (std::vector<std::int32_t>{200, 201, 203, 204, 205, 206, 207, 208, 209, 210, 202}));
    ASSERT_EQ(world.times.size(), 1u);
    EXPECT_EQ(world.times[0], 9.0f);
    ASSERT_EQ(world.scripts.size(), 1u);
    EXPECT_FALSE(world.scripts[0].empty());
}

// Holds the lines in a function-local static, so the capture-free log sink can reach them without
// a pointer to the test.
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(MobFile, SoundWithoutWavesIsLoggedAndStillHandedOn) {
    // The sink is global, so the previous one is kept and put back after the load.
    MapObjectLogSink previous =
        SetMapObjectLogSink([](const std::string& line) { Logged().push_back(line); });
    Logged().clear();
    SoundFields silent;
    silent.id = 9;
    SoundFields loud;
    loud.id = 10;
    loud.waves = {"a.wav"};
    ASSERT_TRUE(Load(File({RecordList({Sound(silent), Sound(loud)})})));
    SetMapObjectLogSink(previous);
    // One line for two sounds: the sound with a wave logs nothing. The silent one is reported but
    // not dropped, as the order check shows.
    EXPECT_EQ(Logged(), std::vector<std::string>{"Adding sound without wave name\n"});
    EXPECT_EQ(world.order, (std::vector<std::int32_t>{9, 10}));
}

// Parses without applying. The unknown top-level chunk 0x1234 neither marks the contents as
// damaged nor adds a record, and contents that were never read into already carry default side
// names.
TEST(MobFileRead, ContentsWithoutWorld) {
    testsupport::TempDir dir;
    const std::string path = dir.file("x.mob");
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back("side" + std::to_string(i));
    RelationTable table = DefaultRelations();
    table[0][1] = 2;
    LightFields light;
    light.id = 4;
    WrittenBytes(path,
                 File({SideTable(table, names), RecordList({Light(light)}), ChunkFields::Int(0x1234, 1)}));
    CChunkFile chunks;
    ASSERT_TRUE(chunks.Open(path.c_str(), CChunkFile::kModeRead));
    MobFileContents contents;
    EXPECT_TRUE(ReadMobChunks(chunks, contents));
    EXPECT_FALSE(contents.damaged);
    EXPECT_TRUE(contents.sides.present);
    EXPECT_EQ(contents.sides.names, names);
    EXPECT_EQ(contents.sides.relations[0][1], 2);
    EXPECT_EQ(contents.sides.relations[1][1], 0);
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0]->GetTypeCode(), 2);
    EXPECT_FALSE(contents.environment.present);
    MobFileContents defaults;
    EXPECT_EQ(defaults.sides.names[31], "Player-31");
}

// A side table that is too short counts as absent and not as damage. The body is filled with 2 so
// that even a partial copy would change relation [0][1] from its default of 1.
TEST(MobFileRead, ShortSideTableIsIgnored) {
    testsupport::TempDir dir;
    const std::string path = dir.file("x.mob");
    std::vector<std::uint8_t> body(100, 2);
    WrittenBytes(path, File({ChunkFields::Container(0xDDDDDDD1, {ChunkFields::Raw(1, body)})}));
    CChunkFile chunks;
    ASSERT_TRUE(chunks.Open(path.c_str(), CChunkFile::kModeRead));
    MobFileContents contents;
    ReadMobChunks(chunks, contents);
    EXPECT_FALSE(contents.damaged);
    EXPECT_FALSE(contents.sides.present);
    EXPECT_EQ(contents.sides.relations[0][1], 1);
}

} // namespace
