// How a unit measures itself and what it may do: ground, figure and sight
// heights, the aim point, body width and height, the size ratio of its
// morph, backstabs, spells and quick items.
#include <cmath>

#include <gtest/gtest.h>

#include "mapobjects/map_object_services.h"
#include "models/animation_database.h"
#include "models/figure.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_fixtures.h"
#include "units/units_database.h"
#include "writers/figure_writer.h"
#include "writers/units_db_writer.h"

namespace {

using namespace unittest;

// A unit whose server-side part records can be given directly.
class MeasuredUnit : public CUnit {
public:
    // Names and records are parallel lists: the name at an index belongs to the record at the same
    // index, so both pushes must stay together. The value initialisation zeroes whatever else the
    // record holds, and a name given twice would simply be stored twice.
    void AddPartRecord(const std::string& name, const Vector3& lo, const Vector3& hi) {
        PartRecord record{};
        record.first[0] = lo.x, record.first[1] = lo.y, record.first[2] = lo.z;
        record.second[0] = hi.x, record.second[1] = hi.y, record.second[2] = hi.z;
        partNames_.push_back(name);
        partRecords_.push_back(record);
    }
    void SetBox(const Vector3& lo, const Vector3& hi) { StoreBox(lo, hi); }
};

// A client half with a point of its own for shots.
class AimingHalf : public RecordingHalf {
public:
    // Returning false leaves the output untouched and tells the unit that this half has no point
    // of its own, so the unit falls back to its box centre. The shot origin test switches between
    // the two outcomes through the flag below.
    bool GetShotOrigin(Vector3& out) override {
        if (!has)
            return false;
        out = point;
        return true;
    }
    bool has = false;
    Vector3 point;
};

// Acts both as the manager that creates the units and as the owner they ask for animation
// databases, so a test controls the class of the unit and the database it finds.
class MeasuredUnits : public UnitManager, public IMapObjectOwner {
public:
    // The kind is ignored here: whatever number is registered, the object is a MeasuredUnit. The
    // static casts from MakeUnit's result in this file depend on that.
    CBaseObject* CreateInstant(int) override { return new MeasuredUnit; }
    // Only one name is answered, so a unit whose model is "beast" finds the database and other
    // models get null, which is the case of a unit without one.
    const CAnimationDatabase* FindAnimationDatabase(const std::string& name) override {
        return name == "beast.adb" ? &database : nullptr;
    }
    bool IsUnitPrototype(const char*) override { return false; }
    void BuildPrototypeParameters(const char*, CMapObjectParameters&) override {}
    void BuildDefaultParameters(CMapObjectParameters&) override {}
    // One object is parsed anew for each case of the size ratio test, so the pointer handed out
    // above stays the same while the contents change.
    CAnimationDatabase database;
};

class UnitMeasures : public ::testing::Test {
protected:
    // The scope is given pointers to the manager and the world, so both must be declared before
    // it. Members are destroyed in reverse order, which ends the scope while the two still exist.
    UnitMeasures() : scope_(&units_, &world_) {}
    void SetUp() override { unit_ = static_cast<MeasuredUnit*>(MakeUnit(units_)); }
    void TearDown() override {
        unit_->Release();
        unit_->Done();
    }
    // Packed mana (int16 at offset 6) and intelligence.
    void SetMana(std::int16_t mana, std::uint8_t intelligence) {
        // Works on a copy of the packed block and stores it back whole, so the other bytes keep
        // their values.
        PackedParameters packed = unit_->GetPackedParameters();
        // Low byte first. Going through the unsigned type keeps the bit pattern of negative mana:
        // -5 is 0xFFFB, giving 0xFB here and 0xFF in the next byte.
        packed[6] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(mana) & 0xFF);
        packed[7] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(mana) >> 8);
        unit_->SetPackedParameters(packed);
        // Written after the block is stored, so that storing it cannot overwrite this value.
        unit_->GetPackedStats().stats[2] = intelligence;
    }

    MeasuredUnits units_;
    FakeUnitWorld world_;
    UnitWorldScope scope_;
    MeasuredUnit* unit_ = nullptr;
};

TEST_F(UnitMeasures, GroundHeightIsTheGroundOrForSwimmersTheWaterSurface) {
    world_.ground = 4.0f;
    world_.surface = 1.5f;
    struct Case {
        std::uint8_t bodyType;
        bool server;
        float z, offset;
        float expected;
    } cases[] = {
        {0, true, 9.0f, 0.25f, 4.0f}, // walkers stand on the ground
        {1, false, 9.0f, 0.25f, 4.0f},
        {2, true, 9.0f, 0.25f, 10.5f},  // server: surface plus the unit's current height
        {2, false, 9.0f, 0.25f, 1.75f}, // client: surface plus the height offset
    };
    for (const Case& c : cases) {
        world_.server = c.server;
        unit_->GetPackedStats().bodyType = c.bodyType;
        // The unit stands at (3, 7) while the height is asked for at (2, 6), so a result taken
        // from the unit's own position would show up in the recorded query.
        unit_->SetLocalPosition(Vector3{3.0f, 7.0f, c.z});
        unit_->SetHeightOffset(c.offset);
        // Emptied for each case, because the check below expects exactly one query per call,
        // whether the ground or the water surface is wanted.
        world_.heightQueries.clear();
        EXPECT_FLOAT_EQ(unit_->GetGroundHeight(2.0f, 6.0f), c.expected) << int(c.bodyType) << c.server;
        ASSERT_EQ(world_.heightQueries.size(), 1u);
        EXPECT_EQ(world_.heightQueries[0], (std::pair<float, float>{2.0f, 6.0f}));
    }
}

TEST_F(UnitMeasures, SettingTheHeightAboveTerrainKeepsTheOffsetAndStandsOnTheGround) {
    world_.ground = 4.0f;
    world_.surface = 1.5f;
    world_.server = false;
    // The starting height of 50 is far from either expected result, so a height left over from
    // before cannot pass. The world is a client here; on a server a swimmer's current height would
    // enter the sum.
    unit_->SetLocalPosition(Vector3{3.0f, 7.0f, 50.0f});
    unit_->SetHeightAboveTerrain(0.5f);
    EXPECT_FLOAT_EQ(unit_->GetHeightOffset(), 0.5f);
    EXPECT_FLOAT_EQ(unit_->GetLocalPosition().z, 4.0f);
    unit_->GetPackedStats().bodyType = 2;
    unit_->SetHeightAboveTerrain(0.5f);
    // Body type 2 takes the water surface plus the offset just set: 1.5 + 0.5 = 2. The walker
    // above ignored the offset and stood on the ground at 4.
    EXPECT_FLOAT_EQ(unit_->GetLocalPosition().z, 2.0f);
    EXPECT_FLOAT_EQ(unit_->GetLocalPosition().x, 3.0f);
}

// Bit 2 of the flags picks the height rule; without it the length rule applies, 0.7 x 2.0 + 0.5 =
// 1.9. Sight is the figure height times a posture factor: 1 for postures 2 to 4, 0.7 for posture 1
// (1.8 becomes 1.26) and 0.2 for posture 0 (0.36). Death overrides the posture with 0.2, so the
// last row gives 0.38 and not 1.33.
TEST_F(UnitMeasures, FigureAndSightHeightsByFigureRulePostureAndDeath) {
    struct Case {
        std::uint32_t flags;
        int posture;
        bool dead;
        float figure, sight;
    } cases[] = {
        // Height rule: 1.8 x height 1.0.
        {2u, 2, false, 1.8f, 1.8f},
        {3u, 3, false, 1.8f, 1.8f},
        {2u, 4, false, 1.8f, 1.8f},
        {2u, 1, false, 1.8f, 1.26f},
        {2u, 0, false, 1.8f, 0.36f},
        {2u, 2, true, 1.8f, 0.36f},
        // Length rule: 0.7 x length 2.0 + base 0.5.
        {0u, 2, false, 1.9f, 1.9f},
        {1u, 1, false, 1.9f, 1.33f},
        {4u, 1, true, 1.9f, 0.38f},
    };
    for (const Case& c : cases) {
        unit_->SetFigureSizes(UnitFigureSizes{1.0f, 2.0f, 0.5f, c.flags});
        unit_->SetPosture(c.posture, c.posture);
        unit_->SetDead(c.dead);
        EXPECT_FLOAT_EQ(unit_->GetFigureHeight(), c.figure) << c.flags << " " << c.posture;
        EXPECT_FLOAT_EQ(unit_->GetSightHeight(), c.sight) << c.flags << " " << c.posture << c.dead;
        // The body height stays the same in all rows: neither the figure rule nor posture nor
        // death changes it.
        EXPECT_FLOAT_EQ(unit_->GetBodyHeight(), 2.0f);
    }
}

TEST_F(UnitMeasures, TheAimPointIsAboveTheGroundAtTheUnitsSightHeight) {
    world_.ground = 3.0f;
    unit_->SetFigureSizes(UnitFigureSizes{1.0f, 0.0f, 0.0f, 2u});
    unit_->SetLocalPosition(Vector3{5.0f, 6.0f, 40.0f});
    unit_->SetPosture(1, 1);
    const Vector3 aim = unit_->GetAimPoint();
    EXPECT_FLOAT_EQ(aim.x, 5.0f);
    EXPECT_FLOAT_EQ(aim.y, 6.0f);
    // The ground of 3 plus the sight height in posture 1, 1.8 x 0.7 = 1.26, makes 4.26. The unit's
    // own z of 40 plays no part.
    EXPECT_FLOAT_EQ(aim.z, 3.0f + 1.8f * 0.7f);
}

// The width is the horizontal diagonal of the part's box: a size of 3 by 4 gives 5, and the
// vertical 9 is ignored. A "bd" record wins over "chest", and with neither the width is 0. The
// model "unmosp" doubles the result, 5 to 10, but only for kind 51; the same model with kind 52 or
// another model with kind 51 stays at 5.
TEST(UnitBodyWidth, TheBodyPartOrElseTheChestAcrossItsHorizontalSize) {
    struct Case {
        int kind;
        const char* model;
        std::vector<std::pair<std::string, Vector3>> records; // name, size
        bool figurePart;
        float width;
    } cases[] = {
        {50, "man", {}, false, 0.0f},
        {50, "man", {{"head", {1, 1, 1}}}, false, 0.0f},
        {50, "man", {{"chest", {3, 4, 9}}}, false, 5.0f},
        {50, "man", {{"chest", {3, 4, 9}}, {"bd", {6, 8, 1}}}, false, 10.0f},
        {51, "unmosp", {{"bd", {3, 4, 1}}}, false, 10.0f},
        {52, "unmosp", {{"bd", {3, 4, 1}}}, false, 5.0f},
        {51, "other", {{"bd", {3, 4, 1}}}, false, 5.0f},
        // A client unit's own figure part.
        {50, "man", {}, true, 5.0f},
    };
    for (const Case& c : cases) {
        MeasuredUnits units;
        auto* unit = static_cast<MeasuredUnit*>(MakeUnit(units, c.kind));
        unit->SetModelName(c.model);
        for (const auto& [name, size] : c.records)
            unit->AddPartRecord(name, Vector3{-size.x / 2, -size.y / 2, 0},
                                Vector3{size.x / 2, size.y / 2, size.z});
        CFigure part;
        part.SetName("bd");
        if (c.figurePart) {
            // The bounds are deliberately off centre: from -1 to 2 is 3 and from -1.5 to 2.5 is 4,
            // again a diagonal of 5. Only the extent counts, not where the box lies.
            BoundsRecord& bounds = part.GetBoundsRecord();
            bounds.first[0] = -1.0f, bounds.first[1] = -1.5f;
            bounds.second[0] = 2.0f, bounds.second[1] = 2.5f;
            unit->AddPart(&part);
        }
        EXPECT_FLOAT_EQ(unit->GetBodyWidth(), c.width) << c.kind << " " << c.model << " " << c.records.size();
        unit->Release();
        unit->Done();
    }
}

// With morph values 1 and 3 the size runs from 1 at coefficient 0 to 3 at coefficient 1. A base of
// 0 and a current value of 1 give 3, the reverse gives 1/3, and equal coefficients give 1. A size
// of 0 at the base cannot be divided by, so the ratio is then 1.
TEST_F(UnitMeasures, SizeRatioComparesTheCurrentMorphWithTheBase) {
    struct Case {
        float morph0, divisor, morph1;
        float base, current;
        float ratio;
    } cases[] = {
        {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 3.0f}, // (1 + 2) / (1 + 0)
        {1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 1.0f / 3.0f}, {1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 1.0f},
        {0.0f, 2.0f, 2.0f, 0.0f, 1.0f, 1.0f}, // nothing at the base: unmeasured
        {1.0f, 0.0f, 3.0f, 0.0f, 1.0f, 1.0f}, // no divisor: every size factor is 1
    };
    unit_->SetModelName("beast");
    for (const Case& c : cases) {
        const auto bytes = figurewriter::WriteAnimationDatabase(c.morph0, c.divisor, c.morph1, {});
        std::string reason;
        // Each case replaces the contents of the shared database. A failed parse ends the test
        // here, as the ratios below would be measured against the wrong data.
        ASSERT_TRUE(units_.database.Parse(bytes.data(), bytes.size(), reason)) << reason;
        unit_->SetBaseMorph(0.0f, 0.0f, c.base);
        unit_->SetMorphCoefficients(0.0f, 0.0f, c.current);
        EXPECT_FLOAT_EQ(unit_->GetSizeRatio(), c.ratio) << c.base << " " << c.current;
    }
    // Without a database the unit keeps its size.
    unit_->SetModelName("nothing");
    // A second manager with a database that was never parsed. Its unit gets no model name here, so
    // even a current morph of 1 leaves the ratio at 1.
    MeasuredUnits other;
    auto* lone = static_cast<MeasuredUnit*>(MakeUnit(other));
    lone->SetMorphCoefficients(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(lone->GetSizeRatio(), 1.0f);
    lone->Release();
    lone->Done();
}

// A server half that keeps a parameter block.
class StatsHalf : public RecordingHalf {
public:
    // The class code makes the unit treat this half as a server one, which is what leads the
    // footprint update to ask it for stats.
    StatsHalf() : RecordingHalf(CUnitServer::kClassCode) {}
    // Null stands for a server half without a block; the footprint update must then leave layer,
    // radius and reach as they were.
    const CUnitStats* GetStats() override { return withStats ? &stats : nullptr; }
    CUnitStats stats;
    bool withStats = true;
};

// On a server with stats the larger of width and length counts. The radius is 0.9 times that plus
// 0.05, and the reach 0.9 times it, held to 2: a side of 2 gives 1.85 and 1.8, a side of 3 gives
// 2.75 and 2.7 cut to 2. A player's unit goes from 1.8 to 2. On a client only body type 2 changes
// anything, moving the layer to 0.
TEST_F(UnitMeasures, TheFootprintComesFromBodyTypeOnAClientAndFromStatsPostureAndSizeOnTheServer) {
    using namespace unitsdbwriter;
    // Prototype indices follow the order of this list: 0 is the Hawk with a hover of 2.0, 1 the
    // Hen with 1.5, and -1 in the cases means no prototype. A hover must exceed 1.5 to count, so
    // the Hen lies exactly on the limit.
    const auto image = UnitsDatabaseImage({
        {kStatsTable, {Stats("bird", 51, "unbird")}},
        {kPrototypeTable,
         {Prototype("Hawk", "bird", 10, 0).Float(35, 2.0f), Prototype("Hen", "bird", 10, 0).Float(35, 1.5f)}},
    });
    std::string error;
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    FakePlayer player(1, 11);
    struct Case {
        const char* what;
        int half; // 0 client, 1 server with stats, 2 server without
        std::uint8_t bodyType;
        int posture;
        float width, length;
        bool player;
        std::int32_t prototype;
        int layer;
        float radius, reach;
    } cases[] = {
        {"client walker", 0, 0, 2, 1, 2, false, -1, 3, 0.75f, 0.5f},
        {"client swimmer", 0, 2, 2, 1, 2, false, -1, 0, 0.75f, 0.5f},
        {"server without a block", 2, 0, 2, 1, 2, false, -1, 3, 0.75f, 0.5f},
        {"upright", 1, 0, 2, 1, 2, false, -1, 7, 1.85f, 1.8f},
        {"running counts as upright", 1, 0, 3, 1, 2, false, -1, 7, 1.85f, 1.8f},
        {"crouched", 1, 0, 1, 1, 2, false, -1, 5, 1.85f, 1.8f},
        {"lying", 1, 0, 0, 2, 1, false, -1, 4, 1.85f, 1.8f},
        {"a player's unit reaches farther", 1, 0, 2, 1, 2, true, -1, 7, 1.85f, 2.0f},
        {"reach is held to 2", 1, 0, 2, 3, 1, false, -1, 7, 2.75f, 2.0f},
        {"hovering flyer on layer 0", 1, 0, 4, 1, 2, false, 0, 0, 1.85f, 0.01f},
        {"low flyer", 1, 0, 4, 1, 2, false, 1, 0, 1.85f, 1.8f},
        {"hover on another layer", 1, 0, 2, 1, 2, false, 0, 7, 1.85f, 1.8f},
        {"a hover of exactly 1.5 is no hover", 1, 0, 2, 1, 2, false, 1, 0, 1.85f, 1.8f},
    };
    for (const Case& c : cases) {
        RecordingHalf client(CUnitClientSpecific::kClassCode);
        StatsHalf server;
        client.AddRef();
        server.AddRef();
        server.withStats = c.half == 1;
        // Layer 0 is given to the Hawk in posture 4 and to every Hen row, and 7 to the rest. The
        // short reach of 0.01 needs both layer 0 and a hover above 1.5, so the Hawk in posture 2,
        // on layer 7, keeps its 1.8.
        server.stats.layerUpright = c.prototype == 0 && c.posture == 4 ? 0 : 7;
        if (c.prototype == 1)
            server.stats.layerUpright = 0;
        server.stats.layerPosture1 = 5;
        server.stats.layerPosture0 = 4;
        unit_->SetUnitHalf(c.half == 0 ? static_cast<CUnitSpecific*>(&client) : &server);
        // Layer, radius and reach restart from known values in each case, so a row that expects 3,
        // 0.75 and 0.5 proves that the update left them alone and did not inherit them from the
        // row before.
        unit_->SetAiLayer(3);
        unit_->SetRadius(0.75f);
        unit_->SetReachRadius(0.5f);
        unit_->GetPackedStats().bodyType = c.bodyType;
        unit_->SetPosture(c.posture, c.posture);
        unit_->SetFigureSizes(UnitFigureSizes{0, c.length, 0, 0, c.width});
        unit_->SetPlayer(c.player ? &player : nullptr);
        unit_->SetPrototypeIndex(c.prototype);
        unit_->UpdateFootprint();
        EXPECT_EQ(unit_->GetAiLayer(), c.layer) << c.what;
        EXPECT_FLOAT_EQ(unit_->GetRadius(), c.radius) << c.what;
        EXPECT_FLOAT_EQ(unit_->GetReachRadius(), c.reach) << c.what;
        unit_->SetPlayer(nullptr);
        // The halves are locals of the loop body while the unit lives on, so it has to let go of
        // them before the iteration ends.
        unit_->SetUnitHalf(nullptr);
    }
    // The database is shared by the whole program, so the prototypes loaded above would otherwise
    // remain for later tests.
    GetUnitsDatabase().Clear();
}

// Uses the real server half instead of the recording one, to show that the block comes from the
// unit it is attached to and is gone after detaching.
TEST_F(UnitMeasures, TheServerHalfGivesTheUnitsOwnBlockForTheFootprint) {
    CUnitServer server;
    server.AddRef();
    EXPECT_EQ(server.GetStats(), nullptr) << "no unit yet";
    unit_->SetUnitHalf(&server);
    // The addresses are compared, not the contents: the half hands out the unit's own block and no
    // copy. That is why stats set on the unit later are seen without attaching the half again.
    EXPECT_EQ(server.GetStats(), &unit_->GetUnitStats());
    CUnitStats stats;
    stats.Reset();
    stats.layerPosture0 = 4;
    stats.layerPosture1 = 5;
    stats.layerUpright = 6;
    unit_->SetUnitStats(stats);
    unit_->SetFigureSizes(UnitFigureSizes{0, 1.0f, 0, 0, 0.5f});
    for (auto [posture, layer] : {std::pair{0, 4}, {1, 5}, {2, 6}, {3, 6}}) {
        unit_->SetPosture(posture, posture);
        // Reset before every update, since postures 2 and 3 both expect layer 6 and a leftover
        // from the first would hide a missing update in the second.
        unit_->SetAiLayer(3);
        unit_->UpdateFootprint();
        EXPECT_EQ(unit_->GetAiLayer(), layer) << posture;
        // The longer side is 1, so the radius is 0.9 + 0.05 and the reach 0.9, whatever the
        // posture.
        EXPECT_FLOAT_EQ(unit_->GetRadius(), 0.95f) << posture;
        EXPECT_FLOAT_EQ(unit_->GetReachRadius(), 0.9f) << posture;
    }
    // A new block reaches the half at once.
    stats.layerUpright = 2;
    unit_->SetUnitStats(stats);
    unit_->UpdateFootprint();
    EXPECT_EQ(unit_->GetAiLayer(), 2);
    unit_->SetUnitHalf(nullptr);
    EXPECT_EQ(server.GetStats(), nullptr) << "the unit let go of it";
}

// A client tries the hand, then the half's point, then the box centre, and takes the first it has.
// The server goes straight to the centre and turns its offset with the unit: (10, 20, 3) plus (-1,
// 0, 1) is (9, 20, 4), while the unturned centre on a client is (10, 21, 4).
TEST(UnitShotOrigin, HandHalfOrCentreOnAClientTurnedCentreOnTheServer) {
    // Box centre (0, 1, 1) from the position; turned a quarter about z the
    // offset (0, 1, 1) becomes (-1, 0, 1).
    const float h = std::sqrt(0.5f);
    struct Case {
        bool server;
        int kind;
        bool hand;
        bool halfPoint;
        Vector3 expected;
    } cases[] = {
        {true, 50, true, true, {9, 20, 4}}, // the server ignores hand and half
        {false, 50, true, true, {7, 8, 9}}, // a humanoid's right hand
        {false, 51, true, true, {1, 2, 3}}, // beasts have no such hand: the half's point
        {false, 50, false, true, {1, 2, 3}}, {false, 50, false, false, {10, 21, 4}}, // the centre, not turned
    };
    for (const Case& c : cases) {
        MeasuredUnits units;
        FakeUnitWorld world;
        world.server = c.server;
        UnitWorldScope scope(&units, &world);
        auto* unit = static_cast<MeasuredUnit*>(MakeUnit(units, c.kind));
        unit->SetBox(Vector3{-1, 0, 0}, Vector3{1, 2, 2});
        unit->SetLocalPosition(Vector3{10, 20, 3});
        unit->SetLocalOrientation(Quaternion{h, 0, 0, h});
        AimingHalf half;
        half.AddRef();
        half.has = c.halfPoint;
        half.point = Vector3{1, 2, 3};
        unit->SetUnitHalf(&half);
        CFigure hand;
        // The hand is found by this part name. The kind 51 row has the same part attached and
        // still gets the half's point, so the kind decides before the name does.
        hand.SetName("rh3");
        hand.SetWorldPosition(Vector3{7, 8, 9});
        if (c.hand)
            unit->AddPart(&hand);
        const Vector3 at = unit->GetShotOrigin();
        // The quarter turn uses a rounded square root, so the turned offset is only nearly exact
        // and a tolerance is needed.
        EXPECT_NEAR(at.x, c.expected.x, 1e-5f) << c.server << c.kind << c.hand << c.halfPoint;
        EXPECT_NEAR(at.y, c.expected.y, 1e-5f) << c.server << c.kind << c.hand << c.halfPoint;
        EXPECT_NEAR(at.z, c.expected.z, 1e-5f) << c.server << c.kind << c.hand << c.halfPoint;
        unit->Release();
        unit->Done();
    }
}

// What counts is the angle between the target's forward axis and the direction from it to the
// unit, with a limit of 60 degrees. From (1, 5) the cosine is 5 / 5.10 = 0.98, about 11 degrees,
// which is behind; from (5, 2) it is 2 / 5.39 = 0.37, about 68 degrees, which is not.
TEST_F(UnitMeasures, BehindMeansLookingAtTheTargetsBackWithoutARangedWeapon) {
    FakePlayer player(1, 11);
    CUnit* target = MakeUnit(units_);
    target->SetLocalPosition(Vector3{0.0f, 0.0f, 0.0f});
    // Unturned, the target's forward axis is +Y and it faces -Y.
    FakeItem sword(1, 0x00010000u), bow(2, 0x00020000u), crossbow(3, 0x00030000u);
    // Classes 5 and 6 count as ranged and rule out a backstab; class 1 does not, and neither does
    // an empty hand, given as weapon -1.
    sword.weaponClass = 1;
    bow.weaponClass = 5;
    crossbow.weaponClass = 6;
    unit_->AddWeapon(&sword);
    unit_->AddWeapon(&bow);
    unit_->AddWeapon(&crossbow);
    struct Case {
        bool player;
        int weapon;
        Vector3 at;
        bool behind;
    } cases[] = {
        {true, -1, {0, 5, 0}, true},   // the target looks away from us
        {true, 0, {0, 5, 0}, true},    // melee in hand
        {true, 1, {0, 5, 0}, false},   // bow
        {true, 2, {0, 5, 0}, false},   // crossbow
        {false, -1, {0, 5, 0}, false}, // no player
        {true, -1, {0, -5, 0}, false}, // face to face
        {true, -1, {5, 0, 0}, false},  // at its side
        {true, -1, {1, 5, 0}, true},   // within 60 degrees of its back
        {true, -1, {5, 2, 0}, false},  // beyond
        {true, -1, {0, 0, 0}, false},  // on the same spot: no direction
    };
    for (const Case& c : cases) {
        unit_->SetPlayer(c.player ? &player : nullptr);
        unit_->SetCurrentWeapon(c.weapon);
        unit_->SetLocalPosition(c.at);
        EXPECT_EQ(unit_->IsBehind(*target), c.behind) << c.at.x << "," << c.at.y << " w" << c.weapon;
    }
    // Turning the target half round puts us in front of it.
    unit_->SetPlayer(&player);
    unit_->SetCurrentWeapon(-1);
    unit_->SetLocalPosition(Vector3{0, 5, 0});
    // The scalar part comes first, so this is a half turn about z: the forward axis now points to
    // -Y, away from the unit at +Y.
    target->SetLocalOrientation(Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(unit_->IsBehind(*target));
    unit_->SetPlayer(nullptr);
    // The items and the player are locals that end with this test, while the unit lives until
    // TearDown, so it must drop them first.
    unit_->RemoveAllItems();
    target->Release();
    target->Done();
}

// Results are 0 for castable, 1 for too little mana, 3 for nothing to cast and 4 for blocked. The
// cost is scaled by 25 / intelligence: at 50 a cost of 10 becomes 5, so 4 mana is too little. The
// slot range is checked before the block, so slot 8 gives 3 even when blocked; the block comes
// before the item, so slot 2 without a spell gives 4.
TEST_F(UnitMeasures, CastingNeedsASpellManaAndNoBlock) {
    FakeItem fire(1, 0x00010000u), costless(2, 0x00020000u), empty(3, 0x00030000u);
    fire.spellCost = 10.0f;
    costless.spellCost = 0.0f;
    // The returned slot numbers are asserted because the table below addresses the items by them.
    ASSERT_EQ(unit_->AddSpellItem(&fire), 0);
    ASSERT_EQ(unit_->AddSpellItem(&costless), 1);
    ASSERT_EQ(unit_->AddSpellItem(&empty), 2);
    struct Case {
        int slot;
        std::int16_t mana;
        std::uint8_t intelligence;
        bool blocked;
        int result;
    } cases[] = {
        {0, 10, 25, false, 0},                           // factor 1: 10 of 10
        {0, 9, 25, false, 1},    {0, 20, 50, false, 0},  // factor 0.5: 5 needed
        {0, 4, 50, false, 1},    {0, 10, 0, false, 1},   // no intelligence: only free spells
        {1, 0, 0, false, 0},     {1, -5, 25, false, 1},  // below zero mana
        {2, 100, 25, false, 3},                          // the item carries no spell
        {3, 100, 25, false, 3},                          // empty slot
        {7, 100, 25, false, 3},  {8, 100, 25, false, 3}, // out of range
        {-1, 100, 25, false, 3}, {0, 100, 25, true, 4},  // effect 32 blocks every slot in range
        {2, 100, 25, true, 4},   {8, 100, 25, true, 3},
    };
    for (const Case& c : cases) {
        SetMana(c.mana, c.intelligence);
        // Effects stay on the unit between cases, so a block from one row would otherwise carry
        // over into the next.
        unit_->GetEffects().clear();
        if (c.blocked) {
            EffectRecord block;
            block.code = 32;
            unit_->GetEffects().push_back(block);
        }
        EXPECT_EQ(unit_->CanCastSpell(c.slot), c.result)
            << c.slot << " " << c.mana << " " << int(c.intelligence);
    }
    unit_->GetEffects().clear();
    unit_->RemoveAllItems();
}

// Kind 5 needs a charge of at least its cost: 10 for 10 is enough, 9.5 gives 1. Kind 8 works
// without any charge being set, despite its cost of 50. Other kinds, empty slots and slots out of
// range give 3.
TEST_F(UnitMeasures, QuickItemsOfUseAreChargedWandsAndScrolls) {
    FakeItem wand(1, 0x00010000u), weak(2, 0x00020000u), scroll(3, 0x00030000u), potion(4, 0x00040000u);
    wand.quickKind = 5;
    wand.spellCost = 10.0f;
    wand.charge = 10.0f;
    weak.quickKind = 5;
    weak.spellCost = 10.0f;
    weak.charge = 9.5f;
    scroll.quickKind = 8;
    scroll.spellCost = 50.0f;
    potion.quickKind = 2;
    for (FakeItem* item : {&wand, &weak, &scroll, &potion})
        unit_->AddQuickItem(item);
    struct Case {
        int slot;
        int result;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {4, 3}, {-1, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(unit_->CanUseQuickItem(c.slot), c.result) << c.slot;
    unit_->RemoveQuickItem(0);
    // Removing an item leaves a gap and does not move the others up. Had the weak wand slid into
    // slot 0, the result would be 1 and not 3.
    EXPECT_EQ(unit_->CanUseQuickItem(0), 3);
    unit_->RemoveAllItems();
}

} // namespace
