/*
 * Drives a lever from both sides: as the server switches it and as a client copy animates it. A
 * fixture installs locators that read two replaceable world pointers, so a test moves the same
 * code from server to client by setting one pointer and clearing the other. State travels between
 * two levers through memory streams, either as create and update messages or as a save. The
 * remaining tests cover the science that may operate a lever and the points from which it is
 * approached. The tick values held by the fake worlds make the animation times exact.
 */
#include "mapobjects/lever_object.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/stream.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/stream_cuts.h"
#include "mapobjects/test_unit.h"
#include "mapobjects/trap_objects.h"

namespace {

// Kind 60 is the lever. Other kinds become plain test units, so one manager can serve both.
class Levers : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        if (kind == 60)
            return new CLeverObject;
        return new mapobjecttest::TestUnit;
    }
    const char* GetClassName() const override { return "Levers"; }
    int GetClassCode() const override { return 909; }
};

class ServerWorld : public IMapObjectServerWorld {
public:
    void QueryUnits(const Vector3&, float, std::vector<IMapUnit*>&) override {}
    float GetGroundHeight(float, float) override { return 0.0f; }
    void RunWorldScript(const std::string&) override {}
    CBaseObject* CreateSpell(const std::string&) override { return nullptr; }
    CBaseObject* FindSpell(std::int32_t) override { return nullptr; }
    bool SpellAimsAtUnits(CBaseObject*) override { return false; }
    void ApplySpell(CBaseObject*, const Vector3&, IMapUnit*, const Vector3&) override {}
    std::int32_t GetCurrentTick() override { return tick; }
    void BeginLeverSwitch(CMapObject&, float reach, bool passable, std::vector<IMapUnit*>&) override {
        // Passability is stored as 1 or 0 so that it fits in a pair of floats beside the reach.
        begun.push_back({reach, passable ? 1.0f : 0.0f});
    }
    void EndLeverSwitch(CMapObject&, const std::vector<IMapUnit*>&) override { ++ended; }
    std::int32_t tick = 100;
    std::vector<std::pair<float, float>> begun;
    int ended = 0;
};

class ClientWorld : public IMapObjectWorld {
public:
    std::int32_t GetCurrentTick() const override { return tick; }
    float GetGroundHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject& object, const Vector3& p) override { object.SetLocalPosition(p); }
    CFigureManager* GetFigureManager() override { return nullptr; }
    // Requests are counted apart from the list, so a test can tell how often a lever asked from
    // whether it is listed. The list itself holds an object once however often it asks.
    void RunEveryTick(CMapObject& object) override {
        ++runRequests;
        if (std::find(running.begin(), running.end(), &object) == running.end())
            running.push_back(&object);
    }
    void UpdateObjectBridges(CMapObject&) override { ++bridgeUpdates; }
    void PlaySampleAt(const std::string& name, const Vector3& at, float near, float far) override {
        sounds.push_back({name, at, near, far});
    }
    struct Sound {
        std::string name;
        Vector3 at;
        float near;
        float far;
    };
    std::int32_t tick = 0;
    int runRequests = 0;
    std::vector<CMapObject*> running;
    int bridgeUpdates = 0;
    std::vector<Sound> sounds;
};

// The locators are lambdas without captures and cannot reach the fixture, so the current world
// sits in a static behind a reference. Assigning null through that reference makes the side
// disappear for the code under test.
ServerWorld*& Server() {
    static ServerWorld* world = nullptr;
    return world;
}
ClientWorld*& Client() {
    static ClientWorld* world = nullptr;
    return world;
}

// Gives three kinds of answer: a full record for lever01, a default one for gate01, and null for
// other names. The callers need the last two apart, because a model with a record but no sound
// takes a different path from a model with no record.
const LeverModelData* FindSampleLever(const std::string& name) {
    static LeverModelData lever = [] {
        LeverModelData d;
        d.offsets[0][0] = 0;
        d.offsets[0][1] = 2;
        d.offsets[1][0] = 1;
        d.offsets[1][1] = 0;
        d.offsetCount = 5; // more than the two the record holds
        d.openingScale = 1.5f;
        d.switchTime = 12;
        d.switchSound = "levers\\creak.wav";
        return d;
    }();
    static LeverModelData silent;
    if (name == "gate01")
        return &silent;
    return name == "lever01" ? &lever : nullptr;
}

// Sets up one lever on the server side with the model lever01. The fixture keeps its own
// reference, taken right after registration, and gives it back in TearDown before the earlier
// locators and record finder return, so the lever never outlives the setup it was made under.
class Lever : public ::testing::Test {
protected:
    void SetUp() override {
        Server() = &server;
        Client() = nullptr;
        previousServer_ =
            SetMapObjectServerWorldLocator([](CBaseManager*) -> IMapObjectServerWorld* { return Server(); });
        previousClient_ =
            SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return Client(); });
        previousFinder_ = SetLeverRecordFinder(FindSampleLever);
        lever = static_cast<CLeverObject*>(objects.RegisterInstant(60, -1));
        lever->AddRef();
        lever->SetModelName("lever01");
    }
    void TearDown() override {
        lever->Release();
        SetMapObjectServerWorldLocator(previousServer_);
        SetMapObjectWorldLocator(previousClient_);
        SetLeverRecordFinder(previousFinder_);
    }
    // Goes through a record, as a loaded lever would, so the corrections made by SetFromRecord
    // apply. Both counts are narrowed to a byte, which limits them to 0 to 255.
    void Configure(int states, int state, bool cycling) {
        CMobLeverRecord record(nullptr);
        record.states = static_cast<std::uint8_t>(states);
        record.state = static_cast<std::uint8_t>(state);
        record.cycling = cycling;
        lever->SetFromRecord(record);
    }

    ServerWorld server;
    Levers objects;
    CLeverObject* lever = nullptr;
    MapObjectServerWorldLocator previousServer_ = nullptr;
    MapObjectWorldLocator previousClient_ = nullptr;
    LeverRecordFinder previousFinder_ = nullptr;
};

TEST_F(Lever, InitDefaults) {
    EXPECT_EQ(lever->state, 0);
    EXPECT_EQ(lever->states, 1);
    EXPECT_EQ(lever->requirement.flags, 1);
    EXPECT_EQ(lever->GetStateSet().GetBlockCount(), 6);
    EXPECT_TRUE(lever->IsDynamic());
    EXPECT_EQ(lever->GetClassCode(), 93);
    EXPECT_STREQ(lever->GetClassName(), "CLeverObject");
}

// A duration of 0 switches at once, so the from and to coefficients are equal and the rate is 0.
// The coefficient is state / (states - 1): state 1 of 3 gives 1 / 2 = 0.5. A lever with a single
// state gives 0, where that formula would divide by zero.
TEST_F(Lever, SwitchingTable) {
    struct Case {
        int states, start;
        bool cycling;
        int target;
        int expected;
        float coefficient;
    };
    // A negative target means the next state. From state 2 of 3, a cycling lever wraps to 0 and
    // another stays at 2. A target beyond the end is clamped, so 7 becomes 3 with four states,
    // while a target in range is taken directly, even backwards from 2 to 0.
    const Case cases[] = {
        {3, 2, false, -1, 2, 1.0f}, {3, 2, true, -1, 0, 0.0f},  {3, 0, false, -1, 1, 0.5f},
        {4, 0, false, 7, 3, 1.0f},  {1, 0, false, -1, 0, 0.0f}, {1, 0, true, -1, 0, 0.0f},
        {4, 3, false, -5, 3, 1.0f}, {4, 2, false, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Configure(c.states, c.start, c.cycling);
        lever->SwitchState(c.target, 0);
        EXPECT_EQ(lever->state, c.expected) << c.states << " " << c.start << " " << c.target;
        EXPECT_EQ(lever->GetMorphCoefficients()[1], c.coefficient);
        EXPECT_EQ(lever->fromCoefficient, c.coefficient);
        EXPECT_EQ(lever->toCoefficient, c.coefficient);
        EXPECT_EQ(lever->rate, 0.0f);
    }
    // An instant switch also ends once on the server, including in the cases where the state did
    // not change.
    EXPECT_EQ(server.ended, static_cast<int>(std::size(cases)));
}

TEST_F(Lever, RecordCountsAreMadeSafe) {
    struct Case {
        int states, state;
        int expectedStates, expectedState;
    };
    // Zero states are raised to one, and the state is then held to states - 1, so state 5 of 3
    // becomes 2. The order matters: with the count still at 0 there would be no valid state to
    // clamp to.
    const Case cases[] = {{0, 0, 1, 0}, {0, 3, 1, 0}, {3, 5, 3, 2}, {2, 1, 2, 1}};
    for (const Case& c : cases) {
        Configure(c.states, c.state, true);
        EXPECT_EQ(lever->states, c.expectedStates);
        EXPECT_EQ(lever->state, c.expectedState);
        lever->SwitchState(-1, 0); // cycling with one state must not divide by zero
        EXPECT_LT(lever->state, lever->states);
    }
}

TEST_F(Lever, TimedSwitchAnimatesOnTheClient) {
    Configure(2, 0, false);
    lever->SwitchState(1, 20);
    // The end tick is the current tick plus the duration plus one, 100 + 20 + 1 = 121, and the
    // rate is 1 / 20.
    EXPECT_EQ(lever->endTick, 121.0f);
    EXPECT_EQ(lever->rate, 0.05f);
    EXPECT_EQ(lever->fromCoefficient, 0.0f);
    EXPECT_EQ(lever->toCoefficient, 1.0f);
    ASSERT_EQ(server.begun.size(), 1u);
    EXPECT_EQ(server.begun[0].second, 0.0f);
    // The same lever as the client world runs it.
    Server() = nullptr;
    ClientWorld client;
    Client() = &client;
    client.tick = 111;
    // Ten ticks remain at 111, so 10 * 0.05 = 0.5 of the way is still to go and the coefficient is
    // 1 - 0.5 * (1 - 0) = 0.5. Segment returns 1 while the lever is moving.
    EXPECT_EQ(lever->Segment(), 1);
    EXPECT_FLOAT_EQ(lever->GetMorphCoefficients()[1], 1.0f - 0.5f * (1.0f - 0.0f));
    EXPECT_EQ(client.bridgeUpdates, 1); // its walkable surfaces moved with it
    client.tick = 130;
    // Tick 130 is past the end tick. This call returns 0 but still does work: it puts the
    // coefficient exactly on its target and updates the bridges one last time. Without that, the
    // bridges would stay where the last moving tick left them.
    EXPECT_EQ(lever->Segment(), 0);
    EXPECT_EQ(lever->GetMorphCoefficients()[1], 1.0f);
    EXPECT_EQ(client.bridgeUpdates, 2);
    // At rest nothing moves and the bridges stay.
    client.tick = 131;
    EXPECT_EQ(lever->Segment(), 0);
    EXPECT_EQ(client.bridgeUpdates, 2);
}

TEST_F(Lever, BlockFiveOnTheClientRunsEveryTickAndSoundsASwitch) {
    Configure(3, 0, false);
    lever->ResetStateBaseline();
    lever->SetLocalPosition({4.0f, 5.0f, 0.5f});
    lever->MarkChanged(2);
    lever->SetRequirement(ScienceWords{8, 3, 0});
    CMemoryStream create;
    lever->WriteCreateMessage(create);
    create.Seek(0);
    MapObjectCreateHeader header;
    // Reading the header leaves the stream at the start of the state, which is where ReadState
    // takes over.
    ASSERT_TRUE(CMapObject::ReadCreateHeader(create, header));

    ClientWorld client;
    Server() = nullptr;
    Client() = &client;
    // The copy is registered with the server pointer cleared and the client pointer set, so it
    // lives on the client side from the start. It is given no position here; the one checked later
    // with the sound has to arrive in a message.
    auto* copy = static_cast<CLeverObject*>(objects.RegisterInstant(60, -1));
    copy->AddRef();
    copy->SetModelName("lever01");
    copy->ResetStateBaseline();
    // The first argument is false for a creation read and true for an update. A lever that comes
    // into view must not sound as though it had just been pulled.
    ASSERT_TRUE(copy->ReadState(false, create));
    // A creation read joins the list but plays nothing.
    EXPECT_EQ(client.running, std::vector<CMapObject*>{copy});
    EXPECT_TRUE(client.sounds.empty());

    struct Step {
        const char* what;
        int target;
        int duration;
        const char* model;
        bool sound;
    };
    // A sound needs an update whose from and to coefficients differ, a record for the model, and a
    // sound in that record. Each silent step takes away one of these. The steps run on from one
    // another, through states 0, 1, 2, 0 and 1, so the last two really do move the lever and are
    // silent because of the model alone.
    const Step steps[] = {
        {"timed switch", 1, 10, "lever01", true},
        {"instant switch: from equals to", 2, 0, "lever01", false},
        {"model without a record", 0, 10, "unknown", false},
        {"record without a sound", 1, 10, "gate01", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        client.sounds.clear();
        // Each step plays both ends in turn: the lever switches and writes under the server world,
        // then the copy reads under the client world.
        Client() = nullptr;
        Server() = &server;
        lever->SwitchState(step.target, step.duration);
        CMemoryStream update;
        lever->WriteUpdateMessage(update);
        update.Seek(0);
        // Steps over the integer that opens an update message, because ReadState expects to begin
        // after it.
        update.ReadInt32();
        Server() = nullptr;
        Client() = &client;
        // The model changes on the copy alone, so the name used to look up the sound is the
        // receiver's own.
        copy->SetModelName(step.model);
        ASSERT_TRUE(copy->ReadState(true, update));
        EXPECT_EQ(copy->toCoefficient, lever->toCoefficient);
        ASSERT_EQ(client.sounds.size(), step.sound ? 1u : 0u);
        if (step.sound) {
            EXPECT_EQ(client.sounds[0].name, "levers\\creak.wav");
            EXPECT_EQ(client.sounds[0].at.x, 4.0f);
            EXPECT_EQ(client.sounds[0].at.y, 5.0f);
            EXPECT_EQ(client.sounds[0].near, 8.0f);
            EXPECT_EQ(client.sounds[0].far, 40.0f);
        }
    }
    // Every read asked, the list holds the lever once.
    EXPECT_EQ(client.runRequests, 5);
    EXPECT_EQ(client.running.size(), 1u);
    copy->Release();
}

TEST_F(Lever, DefaultDurationFromTheModelRecord) {
    Configure(2, 0, false);
    // A negative duration asks for the default, which is the record's switchTime of 12, giving a
    // rate of 1 / 12. For a model without a record the default is 10 ticks, hence 0.1 below.
    lever->SwitchState(-1, -10);
    EXPECT_EQ(lever->rate, 1.0f / 12.0f);
    lever->SetModelName("unknown");
    lever->SwitchState(0, -1);
    EXPECT_EQ(lever->rate, 0.1f);
}

TEST(LeverScience, MatchTable) {
    struct Case {
        ScienceWords offered, required;
        bool match;
    };
    // Each triple is flags, value and level. The two sides must share a flag bit, so 3 meets 2 but
    // 1 does not meet 8. Where flag 8 is required the value counts, and 11 fails against 12. For
    // flags 1 and 2 the level counts instead: an offered value of 12 passes against 99 as long as
    // the level reaches 5.
    const Case cases[] = {
        {{8, 12, 0}, {8, 12, 0}, true},  {{1, 0, 9}, {8, 12, 0}, false}, {{8, 11, 0}, {8, 12, 0}, false},
        {{3, 0, 3}, {2, 0, 3}, true},    {{3, 0, 2}, {2, 0, 3}, false},  {{0, 0, 0}, {1, 0, 0}, false},
        {{9, 12, 0}, {1, 99, 5}, false}, {{9, 12, 5}, {1, 99, 5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchScience(c.offered, c.required), c.match) << c.offered.flags << "/" << c.required.flags;
}

// Both a unit and a science offer, so a test can hand it to ApplyScience and choose the words it
// presents.
class OfferingUnit : public mapobjecttest::TestUnit, public IScienceOffer {
public:
    ScienceWords GetOfferedScience() override { return offer; }
    ScienceWords offer;
};

TEST_F(Lever, ScienceSwitchesOnceUntilEnabledAgain) {
    Configure(2, 0, false);
    lever->SetRequirement(ScienceWords{8, 12, 0});
    EXPECT_EQ(lever->IsScienceTarget(), 1);
    EXPECT_EQ(lever->GetScienceParameter(), 12);
    OfferingUnit wrong, right;
    wrong.offer = ScienceWords{1, 0, 9};
    right.offer = ScienceWords{8, 12, 0};
    // The flags 1 and 8 share no bit, so the offer is refused. A refusal must not use up the
    // lever, which is why the matching offer still works next.
    EXPECT_FALSE(lever->ApplyScience(&wrong));
    EXPECT_EQ(lever->state, 0);
    EXPECT_TRUE(lever->ApplyScience(&right));
    EXPECT_EQ(lever->state, 1);
    // The successful switch disables the lever as a science target until SetScienceEnabled turns
    // it back on.
    EXPECT_EQ(lever->IsScienceTarget(), 0);
    lever->SetScienceEnabled(true);
    EXPECT_EQ(lever->IsScienceTarget(), 1);
    // A requirement with no flags asks for nothing, so the lever is no target even while science
    // is enabled.
    lever->SetRequirement(ScienceWords{0, 0, 0});
    EXPECT_EQ(lever->IsScienceTarget(), 0);
    EXPECT_EQ(lever->GetScienceParameter(), 0);
}

TEST_F(Lever, ApproachPointsUseAtMostTwoOffsets) {
    // The third coefficient scales the offsets; at 1 they apply in full. The second offset (1, 0)
    // then gives 1 * 1.5 + 0.5 = 2 units along x, from 10 to 12.
    lever->SetMorphCoefficients(0.0f, 0.0f, 1.0f);
    lever->SetLocalPosition(Vector3{10, 20, 0});
    std::vector<Vector3> points;
    lever->GetApproachPoints(points, 0.5f);
    ASSERT_EQ(points.size(), 2u);
    // Offset (0, 2), scale 1.5, third coefficient 1: 3 units along y, plus 0.5.
    EXPECT_FLOAT_EQ(points[0].x, 10.0f);
    EXPECT_FLOAT_EQ(points[0].y, 23.5f);
    EXPECT_FLOAT_EQ(points[1].x, 12.0f);
    lever->SetModelName("unknown");
    // The vector still holds the two earlier points, so a model without a record has to clear it,
    // not just add nothing.
    lever->GetApproachPoints(points, 0.5f);
    EXPECT_TRUE(points.empty());
}

TEST_F(Lever, SaveLoadRoundTripAndCutShort) {
    // These values differ from the defaults of a new lever, such as 3 states against 1, so a field
    // that was not restored would show up.
    Configure(3, 1, true);
    lever->SetRequirement(ScienceWords{2, 5, 7});
    lever->noScienceCursor = 1;
    lever->passability = 1;
    CMemoryStream stream;
    lever->Save(stream);
    auto* copy = static_cast<CLeverObject*>(objects.RegisterInstant(60, -1));
    copy->AddRef();
    stream.Seek(0);
    ASSERT_TRUE(copy->LoadLever(stream));
    EXPECT_EQ(copy->state, 1);
    EXPECT_EQ(copy->states, 3);
    EXPECT_TRUE(copy->cycling);
    EXPECT_EQ(copy->requirement.level, 7);
    EXPECT_EQ(copy->noScienceCursor, 1);
    EXPECT_EQ(copy->passability, 1);
    // Tries six shortened streams, with cuts of 1, 6, 11, 16, 21 and 26. Each load must report
    // failure and leave states at its default of 1 instead of taking the saved 3.
    for (int cut = 1; cut <= 26; cut += 5) {
        CMemoryStream shortStream;
        mapobjecttest::CutShort(stream, cut, shortStream);
        auto* other = static_cast<CLeverObject*>(objects.RegisterInstant(60, -1));
        other->AddRef();
        EXPECT_FALSE(other->LoadLever(shortStream)) << cut;
        EXPECT_EQ(other->states, 1) << cut;
        other->Release();
    }
    copy->Release();
}

TEST_F(Lever, BlockFiveTravels) {
    Configure(2, 0, false);
    lever->ResetStateBaseline();
    lever->SetRequirement(ScienceWords{8, 3, 0});
    lever->SwitchState(1, 10);
    lever->SetScienceEnabled(false);
    CMemoryStream message;
    lever->WriteCreateMessage(message);
    message.Seek(0);
    MapObjectCreateHeader header;
    ASSERT_TRUE(CMapObject::ReadCreateHeader(message, header));
    // With no server world the copy cannot work out the switch for itself, so its coefficient and
    // its end tick, 100 + 10 + 1 = 111, must come from the message.
    Server() = nullptr;
    auto* client = static_cast<CLeverObject*>(objects.RegisterInstant(60, -1));
    client->AddRef();
    client->ResetStateBaseline();
    ASSERT_TRUE(client->ReadState(false, message));
    EXPECT_EQ(client->requirement.flags, 8);
    EXPECT_EQ(client->requirement.value, 3);
    EXPECT_EQ(client->toCoefficient, 1.0f);
    EXPECT_EQ(client->endTick, 111.0f);
    // Disabling science travels as a flag on the object, which the client reads as science used.
    EXPECT_NE(client->GetFlags() & kLeverScienceUsed, 0);
    client->Release();
}

} // namespace
