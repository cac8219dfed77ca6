/*
 * Checks how map-file records carry edits over to a running world. A test changes a record's
 * fields, calls Apply, MoveBy, Remove or MarkMoved, and compares the ordered list of calls that
 * RecordingEditWorld wrote down with the expected one. The first Apply normally adds something to
 * the world; later ones change the existing object or effect, and which calls that takes depends
 * on the record type. Objects are found through the record's created pointer, effects through its
 * id, so both must stay in step with the world.
 */
#include "mapobjects/mob_records.h"

#include "mapobjects/map_object.h"
#include "test_unit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using mapobjecttest::TestUnit;
using mapobjecttest::TestUnitManager;

// A server world as the editor's record operations see it: it makes test
// objects for object records, keeps effects by key and records every call.
class RecordingEditWorld : public IMobEditWorld {
public:
    // Lights, sounds and particle sources become an entry in the effects map and must return
    // before the cast below, which is unchecked and relies on the remaining types being object
    // records.
    int AddMapRecordObject(CMobRecord& record) override {
        calls.push_back("add");
        const int type = record.GetTypeCode();
        if (type == mobrecordtype::kLight || type == mobrecordtype::kSound ||
            type == mobrecordtype::kParticleSource) {
            effects[record.id] = record.position;
            return record.id;
        }
        auto& object = static_cast<CMobObjectRecord&>(record);
        auto* made = static_cast<CMapObject*>(objects.RegisterInstant(object.kind, record.id));
        made->AddRef();
        made->SetLocalPosition(record.position);
        // Clears the dirty bits left by creation and placement, so a mask read later shows what
        // the record's own calls marked.
        made->GetStateSet().Reset();
        // A record made with id -1 receives the key chosen by the manager; from here on the id
        // names the object.
        record.id = made->GetKey();
        record.created = made;
        return record.id;
    }
    // The call is logged even when no object has this key.
    void RemoveObject(int key) override {
        calls.push_back("remove " + std::to_string(key));
        if (CBaseObject* object = objects.FindInstant(key))
            object->Release(); // the last reference: the manager takes it back
    }
    void BeginAIMapUpdate() override { calls.push_back("begin"); }
    void EndAIMapUpdate() override { calls.push_back("end"); }
    void RemoveFromSectors(CMapObject& object) override {
        calls.push_back("leave " + std::to_string(object.GetKey()));
    }
    void AddToSectors(CMapObject& object) override {
        calls.push_back("enter " + std::to_string(object.GetKey()));
    }
    // Only records the target. The object is not moved here, so a changed position in a test comes
    // from the record itself.
    void MoveInSectors(CMapObject& object, const Vector3& to) override {
        calls.push_back("move " + std::to_string(object.GetKey()));
        movedTo.push_back(to);
    }
    // Answers with the same height everywhere and keeps the queried point, so tests can check
    // where the ground was measured.
    float GetTerrainHeight(float x, float y) override {
        heightQueries.push_back({x, y, 0.0f});
        return ground;
    }
    bool HasEffect(int key) override { return effects.count(key) != 0; }
    // Also overwrites the stored position, which is how a test sees that a moved source reached
    // its effect.
    void UpdateLightEffect(int key, const Vector3& position, const Vector3& colour, float range) override {
        calls.push_back("light " + std::to_string(key));
        effects[key] = position;
        lightColour = colour;
        lightRange = range;
    }
    void UpdateParticleEffect(int key, const Vector3& position, std::int32_t type, float strength) override {
        calls.push_back("particle " + std::to_string(key));
        effects[key] = position;
        particleType = type;
        particleStrength = strength;
    }
    void RemoveEffect(int key) override {
        calls.push_back("drop " + std::to_string(key));
        effects.erase(key);
    }

    TestUnitManager objects;
    std::map<int, Vector3> effects;
    std::vector<std::string> calls;
    std::vector<Vector3> movedTo;
    std::vector<Vector3> heightQueries;
    float ground = 0.0f;
    Vector3 lightColour{};
    float lightRange = 0.0f;
    // Starts at -1 so that an update with type 0 can be told from no update.
    std::int32_t particleType = -1;
    float particleStrength = 0.0f;
};

class MobRecordEdit : public ::testing::Test {
protected:
    // Drops the reference taken in AddMapRecordObject. The objects are listed first because
    // releasing the last reference changes the manager being iterated.
    void TearDown() override {
        CInstantIterator it;
        std::vector<CBaseObject*> all;
        for (CBaseObject* o = it.First(&world.objects); o; o = it.Next())
            all.push_back(o);
        for (CBaseObject* o : all)
            o->Release();
    }
    // Creates a record owned by the fixture. The returned reference stays valid when the vector
    // grows, since growth moves the unique_ptr and not the record it points to.
    template <typename Record> Record& Make(int id) {
        owned.push_back(std::make_unique<Record>(nullptr));
        auto& record = static_cast<Record&>(*owned.back());
        record.id = id;
        records.push_back(&record);
        return record;
    }

    RecordingEditWorld world;
    std::vector<std::unique_ptr<CMobRecord>> owned;
    std::vector<CMobRecord*> records;
};

// Lets a braced list be written inside EXPECT_EQ: the call's parentheses protect the commas, which
// the macro would otherwise take as argument separators.
std::vector<std::string> Calls(std::initializer_list<std::string> calls) {
    return std::vector<std::string>(calls);
}

// The first Apply just adds the object. The second one keeps it, takes it out of the sector grid
// and enters it again, with both steps inside one AI-map update.
TEST_F(MobRecordEdit, ApplyCreatesOnceThenPlacesTheObjectInAnAIMapUpdate) {
    auto& lever = Make<CMobLeverRecord>(40);
    lever.kind = 60;
    lever.Apply(world);
    ASSERT_NE(lever.created, nullptr);
    EXPECT_EQ(world.calls, Calls({"add"}));
    world.calls.clear();

    lever.position = {3.0f, 4.0f, 0.5f};
    lever.orientation = Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    lever.morph[0] = 0.2f;
    lever.morph[1] = 0.1f;
    lever.morph[2] = 0.3f;
    lever.shown = false;
    lever.Apply(world);
    EXPECT_EQ(world.calls, Calls({"begin", "leave 40", "enter 40", "end"}));
    CMapObject& object = *lever.created;
    EXPECT_EQ(object.GetLocalPosition().x, 3.0f);
    EXPECT_EQ(object.GetLocalPosition().z, 0.5f);
    EXPECT_EQ(object.GetLocalOrientation().z, 0.70710677f);
    // The coefficients are written to both the current and the base morph.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(object.GetMorphCoefficients()[i], lever.morph[i]);
        EXPECT_EQ(object.GetBaseMorph()[i], lever.morph[i]);
    }
    EXPECT_NE(object.GetFlags() & kMapObjectHidden, 0);
    // Bits 1 and 2 must both be set; other bits are left open by the masking.
    EXPECT_EQ(object.GetStateSet().GetDirtyMask() & 0x6, 0x6);

    // Shown again: the flag clears.
    lever.shown = true;
    lever.Apply(world);
    EXPECT_EQ(object.GetFlags() & kMapObjectHidden, 0);
}

// An existing trap is still moved inside an AI-map update, but without the leave and enter calls
// that a lever makes.
TEST_F(MobRecordEdit, MagicTrapsStayOutOfTheSectorGrid) {
    auto& trap = Make<CMobMagicTrapRecord>(41);
    trap.kind = 59;
    trap.Apply(world);
    world.calls.clear();
    trap.position = {1.0f, 1.0f, 0.0f};
    trap.Apply(world);
    EXPECT_EQ(world.calls, Calls({"begin", "end"}));
    EXPECT_EQ(trap.created->GetLocalPosition().x, 1.0f);
}

// Objects take the sum as it is: 3 - 5 = -2 stands even with the ground at 10, and no height is
// asked for. Sources are held at ground level or above: the same sum with ground 0.5 ends at 0.5.
TEST_F(MobRecordEdit, MoveAddsToThePositionAndSourcesStayAboveGround) {
    struct Case {
        Vector3 start;
        Vector3 delta;
        float ground;
        Vector3 end;
    };
    const Case objectCases[] = {
        {{1, 2, 3}, {0.5f, -1, -5}, 10.0f, {1.5f, 1, -2}}, // objects may go below the ground
        {{0, 0, 0}, {0, 0, 0}, 0.0f, {0, 0, 0}},
    };
    for (const Case& c : objectCases) {
        // Never applied and without an id: MoveBy itself creates the object, at the position
        // already moved.
        auto& record = Make<CMobObjectRecord>(-1);
        record.kind = 53;
        record.position = c.start;
        world.ground = c.ground;
        record.MoveBy(c.delta, world);
        EXPECT_EQ(record.position.x, c.end.x);
        EXPECT_EQ(record.position.y, c.end.y);
        EXPECT_EQ(record.position.z, c.end.z);
        ASSERT_NE(record.created, nullptr);
        EXPECT_EQ(record.created->GetLocalPosition().z, c.end.z);
    }
    EXPECT_TRUE(world.heightQueries.empty());

    const Case sourceCases[] = {
        {{1, 2, 3}, {0, 0, -5}, 0.5f, {1, 2, 0.5f}}, // raised to the ground
        {{1, 2, 3}, {1, 1, 1}, 0.5f, {2, 3, 4}},     // above it: as moved
        {{1, 2, 3}, {0, 0, -2.5f}, 0.5f, {1, 2, 0.5f}},
    };
    // A new key for each case, so each light starts without an effect.
    int key = 700;
    for (const Case& c : sourceCases) {
        auto& light = Make<CMobLightRecord>(key++);
        light.position = c.start;
        world.ground = c.ground;
        world.heightQueries.clear();
        light.MoveBy(c.delta, world);
        EXPECT_EQ(light.position.x, c.end.x);
        EXPECT_EQ(light.position.y, c.end.y);
        EXPECT_EQ(light.position.z, c.end.z);
        ASSERT_EQ(world.heightQueries.size(), 1u);
        // The ground is measured once, at the point moved to and not at the start.
        EXPECT_EQ(world.heightQueries[0].x, c.end.x);
        EXPECT_EQ(world.heightQueries[0].y, c.end.y);
        EXPECT_EQ(world.effects[light.id].z, c.end.z);
    }
}

// Despite the name, the object does not stay away: it is removed and at once added again under the
// same key. A record with no object yet skips the removal, and a light just updates its effect.
TEST_F(MobRecordEdit, RemoveTakesTheObjectOutAndMakesItAnew) {
    auto& record = Make<CMobObjectRecord>(50);
    record.kind = 53;
    record.Apply(world);
    CMapObject* first = record.created;
    ASSERT_NE(first, nullptr);
    world.calls.clear();
    record.Remove(world);
    EXPECT_EQ(world.calls, Calls({"remove 50", "add"}));
    ASSERT_NE(record.created, nullptr);
    // The key and the call list show the exchange; pointers would prove little, since a new object
    // may land at the old address.
    EXPECT_EQ(record.created->GetKey(), 50);
    // Without an object a remove only applies.
    auto& fresh = Make<CMobObjectRecord>(51);
    fresh.kind = 53;
    world.calls.clear();
    fresh.Remove(world);
    EXPECT_EQ(world.calls, Calls({"add"}));
    // Sources have no object to remove: they apply.
    auto& light = Make<CMobLightRecord>(52);
    light.Apply(world);
    world.calls.clear();
    light.Remove(world);
    EXPECT_EQ(world.calls, Calls({"light 52"}));
}

// For an object this sets dirty bit 2 (0x4) and makes no call to the world. A particle source has
// no state set to mark, so it goes through Apply and here gets its effect.
TEST_F(MobRecordEdit, MarkMovedMarksBlockTwoOrApplies) {
    auto& record = Make<CMobObjectRecord>(60);
    record.kind = 53;
    record.MarkMoved(world); // nothing made yet: nothing to mark
    EXPECT_TRUE(world.calls.empty());
    record.Apply(world);
    world.calls.clear();
    record.MarkMoved(world);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(record.created->GetStateSet().GetDirtyMask(), 0x4);

    auto& particle = Make<CMobParticleSourceRecord>(61);
    particle.particleType = 5;
    particle.MarkMoved(world);
    EXPECT_EQ(world.calls, Calls({"add"}));
}

// A fire is never changed in place: each Apply after the first removes the object and adds one at
// the new position. The count of 1 shows that the old object is gone.
TEST_F(MobRecordEdit, FiresAreAlwaysMadeAnew) {
    auto& fire = Make<CMobFireRecord>(70);
    fire.kind = 53;
    fire.Apply(world);
    EXPECT_EQ(world.calls, Calls({"add"}));
    world.calls.clear();
    fire.position = {2, 2, 0};
    fire.Apply(world);
    EXPECT_EQ(world.calls, Calls({"remove 70", "add"}));
    EXPECT_EQ(fire.created->GetLocalPosition().x, 2.0f);
    EXPECT_EQ(world.objects.GetInstantCount(), 1);
}

// An existing unit is moved through the grid first, then leaves and enters it, without the AI-map
// update that brackets other objects. It is also told to stop once.
TEST_F(MobRecordEdit, UnitsMoveInTheGridTurnAndStop) {
    auto& record = Make<CMobUnitRecord>(80);
    record.kind = 50;
    record.Apply(world);
    auto* unit = static_cast<TestUnit*>(record.created);
    ASSERT_NE(unit, nullptr);
    world.calls.clear();
    record.position = {7, 8, 0};
    record.orientation = Quaternion{0.0f, 0.0f, 1.0f, 0.0f};
    record.morph[0] = 0.9f;
    record.shown = false;
    record.Apply(world);
    EXPECT_EQ(world.calls, Calls({"move 80", "leave 80", "enter 80"}));
    ASSERT_EQ(world.movedTo.size(), 1u);
    EXPECT_EQ(world.movedTo[0].x, 7.0f);
    EXPECT_EQ(unit->GetLocalPosition().y, 8.0f);
    // The 1 given third in the orientation's initialiser comes back as y.
    EXPECT_EQ(unit->GetLocalOrientation().y, 1.0f);
    EXPECT_EQ(unit->GetMorphCoefficients()[0], 0.9f);
    EXPECT_NE(unit->GetFlags() & kMapObjectHidden, 0);
    EXPECT_EQ(unit->stopped, 1);
    // Exactly bit 1, unlike the lever, whose update also sets bit 2.
    EXPECT_EQ(unit->GetStateSet().GetDirtyMask(), 0x2);
}

// Lights and particle sources update an effect in place when their key has one and add it
// otherwise. Sounds have no update: an existing effect is dropped and, if there are waves, added
// afresh.
TEST_F(MobRecordEdit, SourcesUpdateTheirEffectOrMakeOne) {
    auto& light = Make<CMobLightRecord>(90);
    light.Apply(world);
    EXPECT_EQ(world.calls, Calls({"add"}));
    light.colour = {0.1f, 0.2f, 0.3f};
    light.range = 4.0f;
    light.Apply(world);
    EXPECT_EQ(world.calls, Calls({"add", "light 90"}));
    EXPECT_EQ(world.lightColour.y, 0.2f);
    EXPECT_EQ(world.lightRange, 4.0f);

    // A particle source of type 0 makes nothing; once it has an effect it is updated.
    world.calls.clear();
    auto& particle = Make<CMobParticleSourceRecord>(91);
    particle.Apply(world);
    EXPECT_TRUE(world.calls.empty());
    particle.particleType = 12;
    particle.Apply(world);
    // Type 0 blocks the creation of an effect but not its update, so this change still reaches the
    // existing one.
    particle.particleType = 0;
    particle.strength = 0.25f;
    particle.Apply(world);
    EXPECT_EQ(world.calls, Calls({"add", "particle 91"}));
    EXPECT_EQ(world.particleType, 0);
    EXPECT_EQ(world.particleStrength, 0.25f);

    // Sounds: the old effect goes; a new one only with a wave to play.
    world.calls.clear();
    auto& sound = Make<CMobSoundRecord>(92);
    sound.waves = {"birds.wav"};
    sound.Apply(world);
    sound.Apply(world);
    sound.waves.clear();
    sound.Apply(world);
    // The three applies in turn give "add", then "drop 92" with "add", then "drop 92" alone
    // because no wave is left.
    EXPECT_EQ(world.calls, Calls({"add", "drop 92", "add", "drop 92"}));
    EXPECT_EQ(world.effects.count(92), 0u);
}

} // namespace
