/*
 * Checks how the map object manager builds objects by kind, looks up animations and turns unit
 * prototypes into parameters, equipment and heroes. The fixture writes a real resource pack into a
 * temporary directory, then hands the manager a host and a prototype source built from fakes that
 * record requests and can be made to fail. Tests call the manager and compare its answer with
 * those records and with the captured log lines. Unit makers and the log sink are installed
 * through static or free functions, outside the manager object, so TearDown has to put them back
 * for the next test.
 */
#include "mapobjects/map_object_manager.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/static_objects.h"
#include "mapobjects/test_unit.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/trap_objects.h"
#include "models/animation_system.h"
#include "test_support.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"

using mapobjecttest::TestUnit;

namespace {

// Makes animation systems and counts what it was asked.
class FakeFigures : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        // The kind is noted before the outcome is decided, so a request that fails still shows up
        // in the list.
        asked.push_back(kind);
        return failSystems ? nullptr : new CAnimationSystem2;
    }
    const char* GetClassName() const override { return "FakeFigures"; }
    int GetClassCode() const override { return 904; }
    std::vector<int> asked;
    bool failSystems = false;
};

// A half manager that records each half it makes.
class RecordingHalves : public CServerSpecificManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        asked.push_back(kind);
        // With unitHalves off, a request for the unit's half falls through to the real half
        // manager, and the tests expect that to leave the unit without one.
        if (kind == kUnitHalfKind && unitHalves)
            return new CMapObjectServer; // any half stands in for the unit's
        return CServerSpecificManager::CreateInstant(kind);
    }
    std::vector<int> asked;
    bool unitHalves = true;
};

// Item factory that fails by name: a name starting with "bad" gives null, other names give a
// non-null token. Both lists are filled before the failure check, so they show what was attempted,
// not what succeeded.
class FakeItems : public IMapItemFactory {
public:
    CBaseObject* CreateItem(const std::string& name) override {
        made.push_back(name);
        if (name.rfind("bad", 0) == 0)
            return nullptr;
        // The token is a made-up address with no object behind it, so it may be stored, counted or
        // compared but must not be dereferenced. The size is read after the push: the first item
        // gets 0x1001.
        return reinterpret_cast<CBaseObject*>(static_cast<std::uintptr_t>(0x1000 + made.size()));
    }
    CBaseObject* CreateSpellItem(const std::string& descriptor) override {
        spells.push_back(descriptor);
        if (descriptor.rfind("bad", 0) == 0)
            return nullptr;
        // Spells start from a different base than items, so the first spell, 0x2001, cannot be
        // mistaken for the first item.
        return reinterpret_cast<CBaseObject*>(static_cast<std::uintptr_t>(0x2000 + spells.size()));
    }
    std::vector<std::string> made;
    std::vector<std::string> spells;
};

// Hands out pointers to its own members and keeps ownership of them, so it has to outlive the
// manager that was given it.
class FakeHost : public IMapObjectManagerHost {
public:
    CBaseManager* GetHalfManager() override { return &halves; }
    CBaseManager* GetFigureManager() override { return &figures; }
    IMapItemFactory* GetItemFactory() override { return &items; }
    std::string GetResourcePath() override { return path; }
    std::string path;
    RecordingHalves halves;
    FakeFigures figures;
    FakeItems items;
};

// Prototype source backed by plain containers. It returns pointers into them, so replacing a map
// entry or growing the stats vector affects what an earlier caller holds.
class FakePrototypes : public IUnitPrototypeSource {
public:
    const UnitPrototypeFields* FindPrototype(const std::string& name) override {
        auto found = prototypes.find(name);
        return found == prototypes.end() ? nullptr : &found->second;
    }
    const UnitStatsFields* GetStatsRecord(int index) override {
        // Both ends are checked before the cast to size_t, where a negative index would turn into
        // a huge one. With the fixture's single record, 0 answers and 9 gives null.
        if (index < 0 || index >= static_cast<int>(stats.size()))
            return nullptr;
        return &stats[static_cast<std::size_t>(index)];
    }
    bool HasHeroPreset(const std::string& name) override { return presets.count(name) != 0; }
    std::map<std::string, UnitPrototypeFields> prototypes;
    std::vector<UnitStatsFields> stats;
    std::set<std::string> presets;
};

// The kind argument is ignored: one class serves all four unit kinds, and the tests expect GetType
// to report the kind that was asked for.
CMapObject* MakeTestUnit(int) {
    return new TestUnit;
}

// The lines live in a static because the sink lambda captures nothing and needs a place it can
// reach without the fixture. They survive from one test to the next, hence the clear in SetUp.
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager makes nothing for a unit kind until a maker is installed, so this has to
        // come before a test asks for one.
        for (int kind : {50, 51, 52, 57})
            ASSERT_TRUE(CMapObjectManager::RegisterUnitKind(kind, MakeTestUnit));
        previousSink_ = SetMapObjectLogSink([](const std::string& line) { Logged().push_back(line); });
        Logged().clear();
        // The manager's pack: one model's animation database.
        using figurewriter::AnimationEntry;
        // WalkA and WalkB differ only in bit 1 of the selection word, and WalkA comes first. A
        // request for bit 0 alone fits both records, so the order of this list decides the answer.
        const std::vector<AnimationEntry> records = {
            {"Idle", 0, 0x00000000u, 0, 100, 10},
            {"WalkA", 0, 0x00018003u, 0, 100, 10},
            {"WalkB", 0, 0x00018001u, 0, 100, 10},
            {"Fight", 0, 0x00020000u, 0, 100, 10},
        };
        reswriter::ResPackWriter pack;
        pack.Add("orcmodel.adb", figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, records));
        pack.WriteFile(dir.file("database.res"));
        // The trailing slash lets a bare file name be appended to the path.
        host.path = dir.path().string() + "/";
        manager.SetHost(&host);
        manager.SetPrototypes(&prototypes);
        host.halves.Init();
        host.figures.Init();
        ASSERT_EQ(manager.Create(nullptr), 1);

        // The numbers in the stats record and the prototype differ from one another and from the
        // defaults, so a value copied to the wrong place shows up in the parameter tests.
        UnitStatsFields s;
        s.kind = 52;
        s.thirdValue = 7.0f;
        s.sixthValue = 8.0f;
        s.figureLift = 0.25f;
        // Gives 1 to 7 for the seven damage kinds, so a shifted or swapped index is noticed.
        for (int k = 0; k < 7; ++k)
            s.damageKinds[k] = static_cast<float>(k + 1);
        prototypes.stats.push_back(s);
        UnitPrototypeFields p;
        p.index = 4;
        p.statsIndex = 0;
        p.morph[0] = 0.1f;
        p.morph[1] = 0.2f;
        p.morph[2] = 0.3f;
        p.hitPoints = 90.0f;
        p.secondValue = 60.0f;
        p.armourFactor = 2.0f;
        // The armour and spell lists each hold one name that works and one that FakeItems refuses,
        // so one unit shows both the success and the skip.
        p.armour = {"helm", "badboots"};
        p.weapon1 = "sword";
        p.weapon2 = "none";
        p.spells = {"fire 1", "bad spell"};
        prototypes.prototypes["Orc"] = p;
        // Same prototype with a stats index of 9 against a table of one record: the name is found,
        // but GetStatsRecord answers null.
        UnitPrototypeFields outside = p;
        outside.index = 5;
        outside.statsIndex = 9; // outside the table
        prototypes.prototypes["Stray"] = outside;
    }
    void TearDown() override {
        // The manager is shut down first, while its host, the prototypes and the log sink are
        // still in place.
        manager.Done();
        SetMapObjectLogSink(previousSink_);
        // Registering a null maker uninstalls the kind, so the next test starts without one.
        for (int kind : {50, 51, 52, 57})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
    }

    testsupport::TempDir dir;
    FakeHost host;
    FakePrototypes prototypes;
    // Declared after the directory, host and prototypes, so it is destroyed before them; it holds
    // pointers to the last two.
    CMapObjectManager manager;
    MapObjectLogSink previousSink_ = nullptr;
};

// For each supported kind, checks the class made and which halves are requested in which order.
// Each kind asks for 70 and then 71; the torch adds 75 and the units add 72.
TEST_F(ManagerTest, KindsMakeTheirClassesWithTheirHalves) {
    struct Case {
        int kind;
        int classCode;
        std::vector<int> halves;
    };
    const Case cases[] = {
        {53, CTree::kClassCode, {70, 71}},
        {58, CTorchObject::kClassCode, {70, 71, 75}},
        {59, CMagicTrapObject::kClassCode, {70, 71}},
        {60, CLeverObject::kClassCode, {70, 71}},
        {12304, CTrapObject::kClassCode, {70, 71}},
        {54, CBuilding::kClassCode, {70, 71}},
        {55, CStone::kClassCode, {70, 71}},
        {56, CStuffObject::kClassCode, {70, 71}},
        {50, kUnitClassCode, {70, 71, 72}},
        {51, kUnitClassCode, {70, 71, 72}},
        {52, kUnitClassCode, {70, 71, 72}},
        {57, kUnitClassCode, {70, 71, 72}},
    };
    for (const Case& c : cases) {
        // The records are emptied for each case, so the comparisons below see this object's
        // requests alone.
        host.halves.asked.clear();
        host.figures.asked.clear();
        CBaseObject* object = manager.RegisterInstant(c.kind, -1);
        ASSERT_NE(object, nullptr) << c.kind;
        EXPECT_EQ(object->GetClassCode(), c.classCode) << c.kind;
        EXPECT_EQ(object->GetType(), c.kind);
        EXPECT_EQ(host.halves.asked, c.halves) << c.kind;
        // Compares the whole list, so a second request for an animation system would fail the test
        // as well as a missing one.
        EXPECT_EQ(host.figures.asked, std::vector<int>{12301}) << c.kind;
        auto* mapObject = dynamic_cast<CMapObject*>(object);
        ASSERT_NE(mapObject, nullptr);
        EXPECT_NE(mapObject->GetAnimationSystem(), nullptr);
        EXPECT_NE(mapObject->GetHalf(), nullptr);
        EXPECT_NE(mapObject->GetServerHalf(), nullptr);
        // The torch's extra half points back at its torch, and that link has to be set by the time
        // RegisterInstant returns.
        if (c.kind == 58) {
            auto* torch = dynamic_cast<CTorchObject*>(object);
            ASSERT_NE(torch, nullptr);
            ASSERT_NE(torch->GetTorchHalf(), nullptr);
            EXPECT_EQ(torch->GetTorchHalf()->GetTorch(), torch);
        }
    }
}

TEST_F(ManagerTest, UnknownKindsAndUninstalledUnitsMakeNothing) {
    for (int kind : {0, 49, 61, 12302, -1})
        EXPECT_EQ(manager.RegisterInstant(kind, -1), nullptr) << kind;
    // Takes the maker away again, so a kind that SetUp made available now behaves like an unknown
    // one.
    CMapObjectManager::RegisterUnitKind(50, nullptr);
    EXPECT_EQ(manager.RegisterInstant(50, -1), nullptr);
    EXPECT_EQ(manager.GetInstantCount(), 0);
    // Kinds with a class built into the manager cannot be taken over by a unit maker; the call
    // reports this by returning false.
    EXPECT_FALSE(CMapObjectManager::RegisterUnitKind(53, MakeTestUnit));
    EXPECT_FALSE(CMapObjectManager::RegisterUnitKind(58, MakeTestUnit));
    EXPECT_FALSE(CMapObjectManager::RegisterUnitKind(12304, MakeTestUnit));
}

// Acts out a failure after the object itself could be made. The manager has to back out
// completely: null is returned, the key finds nothing, the count stays at 0 and one line is logged
// per failure.
TEST_F(ManagerTest, ObjectWithoutItsHalvesIsNotRegistered) {
    // No animation system (nothing pooled yet, so the maker is asked).
    host.figures.failSystems = true;
    EXPECT_EQ(manager.RegisterInstant(53, 78), nullptr);
    EXPECT_EQ(manager.FindInstant(78), nullptr);
    EXPECT_EQ(manager.GetInstantCount(), 0);
    host.figures.failSystems = false;
    // No unit half.
    host.halves.unitHalves = false;
    EXPECT_EQ(manager.RegisterInstant(50, 77), nullptr);
    EXPECT_EQ(manager.FindInstant(77), nullptr);
    EXPECT_EQ(manager.GetInstantCount(), 0);
    EXPECT_EQ(Logged().size(), 2u);
    // The keys are free again.
    host.halves.unitHalves = true;
    // Uses each key with the kind that failed under it before: 77 with 50 and 78 with 53. A
    // leftover registration would make these calls return null, as a duplicate key does.
    for (int key : {77, 78}) {
        CBaseObject* object = manager.RegisterInstant(key == 77 ? 50 : 53, key);
        ASSERT_NE(object, nullptr) << key;
        EXPECT_EQ(object->GetKey(), key);
    }
}

TEST_F(ManagerTest, ExplicitKeyIsKept) {
    CBaseObject* object = manager.RegisterInstant(55, 1234);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetKey(), 1234);
    EXPECT_EQ(manager.FindInstant(1234), object);
    // A key in use is refused, not reassigned: the second call gives null.
    EXPECT_EQ(manager.RegisterInstant(55, 1234), nullptr);
}

TEST_F(ManagerTest, IdentityAnswers) {
    EXPECT_STREQ(manager.GetClassName(), "CMapObjectManager");
    EXPECT_EQ(manager.GetClassCode(), 45);
    EXPECT_STREQ(manager.GetTitle(), "map objects");
    EXPECT_EQ(manager.Segment(), 0);
}

// A request is matched in two parts: the group has to be equal, while the low property bits asked
// for have to be present in the record. For 0x18002, WalkA's low bits 3 contain 2 and it matches,
// whereas WalkB's low bit 1 does not.
TEST_F(ManagerTest, FindAnimationMatchesGroupAndProperties) {
    struct Case {
        std::uint32_t request;
        const char* expected; // none: no match
    };
    // The last request, 0x30000, combines the group bits of the walk records and of Fight. It
    // finds nothing, which shows that groups are compared as a whole and that sharing a bit is not
    // enough.
    const Case cases[] = {
        {0x00000000u, "Idle"},  // request 0 matches only selection word 0
        {0x00018001u, "WalkA"}, // first record holding every asked bit
        {0x00018002u, "WalkA"}, {0x00018003u, "WalkA"},
        {0x00018000u, nullptr}, // no property bits asked: the record must have none
        {0x00018004u, nullptr}, {0x00020000u, "Fight"},
        {0x00030000u, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = manager.FindAnimation("orcmodel", c.request);
        if (c.expected)
            EXPECT_STREQ(name, c.expected) << std::hex << c.request;
        else
            EXPECT_EQ(name, nullptr) << std::hex << c.request;
    }
}

TEST_F(ManagerTest, FindAnimationByNameIgnoresCase) {
    const AnimationRecord* record = manager.FindAnimationByName("orcmodel", "walkb");
    ASSERT_NE(record, nullptr);
    // The record keeps the spelling stored in the database, whatever case was used in the request.
    EXPECT_EQ(record->GetName(), "WalkB");
    EXPECT_EQ(manager.FindAnimationByName("orcmodel", "Run"), nullptr);
}

TEST_F(ManagerTest, MissingAnimationDatabaseIsTracedAndAnswersNone) {
    EXPECT_EQ(manager.FindAnimation("nomodel", 0), nullptr);
    // "Idle" exists in the fixture's orcmodel database, so a null here shows that the search stays
    // within the model named.
    EXPECT_EQ(manager.FindAnimationByName("nomodel", "Idle"), nullptr);
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(Logged().back(), "Can't find animation database file for \"nomodel\".\n");
}

// Needs no fixture, because the defaults come from a static function that uses no host, pack or
// prototypes.
TEST(MapObjectDefaults, MapObjectBlockDefaults) {
    CMapObjectParameters block;
    // A marker set beforehand: it has to survive the call, since the defaults fill in chosen words
    // and do not clear the whole block.
    block.words[1] = 0x55;
    CMapObjectManager::GetDefaultParameters(block);
    EXPECT_EQ(block.GetHitPoints(), 1000.0f);
    EXPECT_EQ(block.GetMaxHitPoints(), 1000.0f);
    EXPECT_EQ(block.Get(16), 10.0f);
    EXPECT_EQ(block.Get(20), 1000.0f);
    EXPECT_EQ(block.Get(24), 1000.0f);
    EXPECT_EQ(block.Get(28), 10.0f);
    for (int k = 0; k < kDamageKinds; ++k) {
        EXPECT_EQ(block.GetBonus(k), 100.0f);
        EXPECT_EQ(block.GetArmour(k), 100.0f);
    }
    EXPECT_EQ(block.words[1], 0x55u); // not written here
}

TEST_F(ManagerTest, BuildParametersFromPrototypeAndStats) {
    CMapObjectParameters block;
    // The sources are split: hit points (90, also the maximum) and 60 come from the prototype, the
    // latter written at both 20 and 24, while 7 at 16 and 8 at 28 come from stats record 0.
    ASSERT_EQ(manager.BuildParameters("Orc", block), 1);
    EXPECT_EQ(block.GetHitPoints(), 90.0f);
    EXPECT_EQ(block.GetMaxHitPoints(), 90.0f);
    EXPECT_EQ(block.Get(16), 7.0f);
    EXPECT_EQ(block.Get(20), 60.0f);
    EXPECT_EQ(block.Get(24), 60.0f);
    EXPECT_EQ(block.Get(28), 8.0f);
    for (int k = 0; k < kDamageKinds; ++k) {
        // The prototype's armour factor of 2 scales the stats value k + 1, and the product goes
        // into both bonus and armour: 2 for kind 0, up to 14 for kind 6.
        EXPECT_EQ(block.GetBonus(k), 2.0f * static_cast<float>(k + 1));
        EXPECT_EQ(block.GetArmour(k), 2.0f * static_cast<float>(k + 1));
    }
}

TEST_F(ManagerTest, StatsIndexOutsideTableKeepsResetValues) {
    CMapObjectParameters block;
    // Fills the block with a non-zero pattern, so the zeros expected below prove that
    // BuildParameters reset it and did not merely leave it alone.
    for (auto& w : block.words)
        w = 0x12345678u;
    ASSERT_EQ(manager.BuildParameters("Stray", block), 1);
    EXPECT_EQ(block.GetHitPoints(), 90.0f);
    EXPECT_EQ(block.Get(16), 0.0f);
    EXPECT_EQ(block.Get(28), 0.0f);
    for (int k = 0; k < kDamageKinds; ++k)
        EXPECT_EQ(block.GetArmour(k), 0.0f);
    // The kind normally comes from the stats record. Without one the answer is 51, although the
    // prototype itself exists.
    EXPECT_EQ(manager.GetUnitPrototypeKind("Stray"), 51);
}

// Wrong case, a trailing space, an empty name and an unknown name are all treated as missing.
// BuildParameters still returns 1 for them and fills in the defaults, so its result does not tell
// whether the prototype was found; IsUnitPrototype does.
TEST_F(ManagerTest, PrototypeLookupsAreCaseExact) {
    const char* names[] = {"orc", "ORC", "Orc ", "", "Ghost"};
    for (const char* name : names) {
        EXPECT_FALSE(manager.IsUnitPrototype(name)) << name;
        EXPECT_EQ(manager.GetUnitPrototypeKind(name), 51) << name;
        PrototypeEquipment equipment;
        EXPECT_EQ(manager.GetPrototypeEquipment(name, equipment), 0) << name;
        CMapObjectParameters block;
        ASSERT_EQ(manager.BuildParameters(name, block), 1);
        EXPECT_EQ(block.GetHitPoints(), 1000.0f) << name;
    }
    EXPECT_TRUE(manager.IsUnitPrototype("Orc"));
    EXPECT_EQ(manager.GetUnitPrototypeKind("Orc"), 52);
}

TEST_F(ManagerTest, ApplyPrototypeToUnit) {
    auto* unit = dynamic_cast<TestUnit*>(manager.RegisterInstant(50, -1));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(manager.ApplyPrototype(*unit, "Orc"), 1);
    // Refers to the block held by the unit's server half, which shows that the parameters were
    // handed on to it and not just computed.
    const CMapObjectParameters& block = unit->GetServerHalf()->GetParameters();
    EXPECT_EQ(block.words[0] & 1u, 1u);
    EXPECT_EQ(block.GetHitPoints(), 90.0f);
    EXPECT_EQ(unit->prototypeBlocks, std::vector<std::string>{"Orc"});
    EXPECT_EQ(unit->templatePrototype, 4);
    // The user word takes the prototype's own index, 4, and not its stats index, which is 0.
    EXPECT_EQ(unit->GetUserWord(), 4);
    EXPECT_EQ(unit->GetBaseMorph()[0], 0.1f);
    EXPECT_EQ(unit->GetBaseMorph()[1], 0.2f);
    EXPECT_EQ(unit->GetBaseMorph()[2], 0.3f);
    // The stats record's figureLift of 0.25 arrives with its sign turned, as an offset on y.
    EXPECT_EQ(unit->GetRootOffset().y, -0.25f);
}

// A missing prototype is logged but still counts as applied, with result 1. What happens next
// depends on the object: the stone gets the default block, while the unit is told to take its own
// defaults.
TEST_F(ManagerTest, ApplyMissingPrototypeGivesDefaults) {
    auto* stone = dynamic_cast<CMapObject*>(manager.RegisterInstant(55, -1));
    ASSERT_NE(stone, nullptr);
    // A non-zero start value makes the reset to 0 visible.
    stone->SetUserWord(9);
    ASSERT_EQ(manager.ApplyPrototype(*stone, "nothing"), 1);
    EXPECT_EQ(stone->GetServerHalf()->GetParameters().GetHitPoints(), 1000.0f);
    EXPECT_EQ(stone->GetUserWord(), 0);
    ASSERT_FALSE(Logged().empty());
    EXPECT_NE(Logged().back().find("Can't find prototype \"nothing\" for object"), std::string::npos);

    auto* unit = dynamic_cast<TestUnit*>(manager.RegisterInstant(51, -1));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(manager.ApplyPrototype(*unit, "nothing"), 1);
    EXPECT_EQ(unit->defaultBlocks, 1);
    // A unit's map-object block is neither filled nor handed on.
    EXPECT_EQ(unit->GetServerHalf()->GetParameters().GetHitPoints(), 0.0f);
}

// The same prototype is applied to two kinds. Kind 50 receives armour, weapons and spells; kind 52
// receives the spells alone, and the item factory is not even asked for the rest.
TEST_F(ManagerTest, EquipFromPrototypeByKind) {
    auto* warrior = dynamic_cast<TestUnit*>(manager.RegisterInstant(50, -1));
    auto* creature = dynamic_cast<TestUnit*>(manager.RegisterInstant(52, -1));
    ASSERT_TRUE(warrior && creature);
    warrior->weaponSlotBase = 3;
    ASSERT_EQ(manager.EquipFromPrototype(*warrior, "Orc"), 1);
    EXPECT_EQ(warrior->armour.size(), 1u);  // "badboots" cannot be made: skipped
    EXPECT_EQ(warrior->weapons.size(), 1u); // "none" makes no weapon
    // The sword is the first weapon, so the slot selected is the unit's weaponSlotBase itself.
    EXPECT_EQ(warrior->selectedSlot, 3);
    EXPECT_EQ(warrior->spells.size(), 1u);
    // Armour is requested before weapons, and "none" never reaches the factory.
    EXPECT_EQ(host.items.made, (std::vector<std::string>{"helm", "badboots", "sword"}));
    std::size_t failures = 0;
    for (const std::string& line : Logged())
        failures += line.find("Can't create armor \"badboots\" for unit \"Orc\"") != std::string::npos ||
                    line.find("Can't create spell \"bad spell\" for unit \"Orc\"") != std::string::npos;
    EXPECT_EQ(failures, 2u);

    host.items.made.clear();
    ASSERT_EQ(manager.EquipFromPrototype(*creature, "Orc"), 1);
    EXPECT_TRUE(creature->armour.empty());
    EXPECT_TRUE(creature->weapons.empty());
    // The value -7 is what the test unit shows while no slot has been selected.
    EXPECT_EQ(creature->selectedSlot, -7);
    EXPECT_EQ(creature->spells.size(), 1u);
    EXPECT_TRUE(host.items.made.empty());
}

TEST_F(ManagerTest, MissingPrototypeRefusesEquipmentWithoutEndingTheProcess) {
    auto* unit = dynamic_cast<TestUnit*>(manager.RegisterInstant(50, -1));
    ASSERT_NE(unit, nullptr);
    // Unlike BuildParameters and ApplyPrototype, equipping has no defaults to fall back on, so a
    // missing name gives 0 and the factory is left alone.
    EXPECT_EQ(manager.EquipFromPrototype(*unit, "orc"), 0);
    EXPECT_TRUE(unit->armour.empty());
    EXPECT_TRUE(host.items.made.empty());
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(Logged().back(), "Can't find prototype \"orc\".\n");
}

// Stores each call's name and preset flag, so a test can tell a refused hero (no call) from one
// built without a preset.
class RecordingHeroBlock : public IHeroBlockBuilder {
public:
    void BuildHeroBlock(const std::string& name, bool withPreset) override {
        built.push_back({name, withPreset});
    }
    std::vector<std::pair<std::string, bool>> built;
};

// A hero needs a prototype, but its preset is optional. "Orc" has both, "Stray" lacks the preset
// and is built with the flag off plus a warning, and the other names are refused before the
// builder is called.
TEST_F(ManagerTest, CreateHeroRefusesMissingPrototypes) {
    prototypes.presets.insert("Orc");
    struct Case {
        const char* name;
        int result;
        bool built;
        bool preset;
        const char* logged; // none: nothing logged
    };
    const Case cases[] = {
        {"Orc", 1, true, true, nullptr},
        {"Stray", 1, true, false, "Can't find NPC prototype \"Stray\" for new HERO.\n"},
        {"orc", 0, false, false, "Can't find prototype \"orc\" for new HERO.\n"},
        {"", 0, false, false, "Can't find prototype \"\" for new HERO.\n"},
    };
    for (const Case& c : cases) {
        Logged().clear();
        RecordingHeroBlock block;
        EXPECT_EQ(manager.CreateHero(block, c.name), c.result) << c.name;
        // Has to be an ASSERT, since built[0] is read next.
        ASSERT_EQ(block.built.size(), c.built ? 1u : 0u) << c.name;
        if (c.built) {
            EXPECT_EQ(block.built[0].first, c.name);
            EXPECT_EQ(block.built[0].second, c.preset);
        }
        if (c.logged) {
            // Compares the whole log, so an extra line fails the case too.
            EXPECT_EQ(Logged(), std::vector<std::string>{c.logged}) << c.name;
        } else {
            EXPECT_TRUE(Logged().empty()) << c.name;
        }
    }
}

TEST_F(ManagerTest, EmptyWeaponNamesMakeNothing) {
    struct Case {
        const char* weapon1;
        const char* weapon2;
        std::vector<std::string> made;
        int selected;
    };
    // Only the first weapon selects a slot: "sword" gives slot 0, while a bow in second place
    // leaves -7. A first weapon that cannot be made does not stop the second from being tried.
    const Case cases[] = {
        {"", "", {}, -7},
        {"none", "bow", {"bow"}, -7},
        {"sword", "", {"sword"}, 0},
        {"badsword", "bow", {"badsword", "bow"}, -7},
    };
    for (const Case& c : cases) {
        UnitPrototypeFields p;
        p.index = 1;
        p.weapon1 = c.weapon1;
        p.weapon2 = c.weapon2;
        // Replaces the entry from the previous pass. The unit below is new each time as well, so
        // no earlier selection carries over.
        prototypes.prototypes["W"] = p;
        host.items.made.clear();
        auto* unit = dynamic_cast<TestUnit*>(manager.RegisterInstant(50, -1));
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(manager.EquipFromPrototype(*unit, "W"), 1);
        EXPECT_EQ(host.items.made, c.made) << c.weapon1 << "/" << c.weapon2;
        EXPECT_EQ(unit->selectedSlot, c.selected) << c.weapon1 << "/" << c.weapon2;
    }
}

} // namespace
