/*
 * Checks the server side of map objects: effects and the morph built from them, damage and death,
 * the packed int16 parameter block, and the saved form. Each test starts with a fresh object
 * carrying a 3D half and a server map half, made through the fake manager; its hooks log calls
 * into vectors that the tests compare. Expected numbers are written out by hand or come from a
 * second, plainer rule. Save tests build their bytes with the writer, feed them to LoadState
 * through a memory stream, and damage chosen bytes to see loading refused. World time comes from
 * the fake world that the scope member installs.
 */
#include "mapobjects/map_object.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "mapobjects/mapobject_fixtures.h"
#include "mapobjects/server_halves.h"
#include "writers/map_object_writer.h"

namespace {

using namespace mapobjecttest;

// Fills a record the way AddEffect takes it. The level is fixed at 16, and the `further` field
// keeps whatever the record's own constructor gives it.
EffectRecord Effect(int code, int ticks = 10, float strength = 0.0f) {
    EffectRecord r;
    r.code = static_cast<std::uint8_t>(code);
    r.level = 16;
    r.ticksLeft = ticks;
    r.strength = strength;
    return r;
}

// Member order matters: scope_ takes the addresses of objects_ and world_, so it is declared after
// them and is destroyed before them. The object is released in TearDown, while both managers are
// still alive.
class MapObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the object is made, so a fatal report raised while building it already
        // reaches this handler. TearDown puts the previous one back for the other tests of the
        // program.
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        object_ = MakeServerObject(objects_, halves_);
    }
    void TearDown() override {
        // Gives back the reference that MakeServerObject took for the caller.
        object_->Release();
        SetFatalHandler(previousHandler_);
    }
    // Dereferences without a check, so it may be used only while a server half is attached; tests
    // that swap the map half ask GetServerHalf() instead.
    CMapObjectServer& Server() { return *object_->GetServerHalf(); }

    FakeObjectManager objects_;
    CServerSpecificManager halves_;
    FakeWorld world_;
    WorldScope scope_{&objects_, &world_};
    TestObject* object_ = nullptr;
    FatalHandler previousHandler_ = nullptr;
};

TEST_F(MapObjectTest, InitDefaultsAndHalves) {
    // These values hold before any setter runs. Other tests lean on them: -1 as last change tick
    // tells an untouched object from one changed at tick 17, and a saved value of 1.0 shows that a
    // failed load wrote nothing.
    EXPECT_EQ(object_->GetActivityCounter(), 5);
    EXPECT_EQ(object_->GetSavedValue(), 1.0f);
    EXPECT_EQ(object_->GetLastChangeTick(), -1);
    EXPECT_EQ(object_->GetStateSet().GetBlockCount(), 4);
    ASSERT_NE(object_->GetServerHalf(), nullptr);
    EXPECT_EQ(object_->GetServerHalf()->GetObject(), object_);
    ASSERT_NE(object_->GetHalf(), nullptr);
    EXPECT_EQ(object_->GetHalf()->GetClassCode(), CObject3DServer::kClassCode);
    EXPECT_EQ(object_->GetHalf()->GetObject(), object_);
    EXPECT_EQ(object_->GetRadius(), 0.75f);
    EXPECT_EQ(object_->GetScienceParameter(), -123);
    EXPECT_FALSE(object_->ApplyScience(nullptr));
}

TEST_F(MapObjectTest, HalfFactoryKinds) {
    const struct {
        int kind;
        // Kinds 69 and 72 to 75 must come back as null, which the loop turns into code 0 so that
        // one comparison serves every row.
        int classCode; // 0: no half
    } cases[] = {{70, 56}, {71, 57}, {72, 0}, {73, 0}, {74, 0}, {75, 0}, {69, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CBaseObject* half = halves_.CreateInstant(c.kind);
        EXPECT_EQ(half ? half->GetClassCode() : 0, c.classCode);
        // CreateInstant hands over an object that no manager has registered, so the test frees it.
        // For the kinds without a half this deletes a null pointer, which does nothing.
        delete half;
    }
    // Registering a maker for kind 74 is expected to be refused. The cast gives the lambda the
    // return type CBaseObject* instead of nullptr_t.
    EXPECT_FALSE(
        CServerSpecificManager::RegisterHalfKind(74, [] { return static_cast<CBaseObject*>(nullptr); }));
    EXPECT_STREQ(halves_.GetClassName(), "CServerSpecificManager");
    EXPECT_EQ(halves_.GetClassCode(), 49);
}

TEST_F(MapObjectTest, AHalfOfAnotherKindGoesToTheObjectCore) {
    CMapObjectSpecific* mapHalf = object_->GetMapHalf();
    CObject3DSpecific* half3d = object_->GetHalf();
    // Kind 70 to the core; kind 71 stays the map half.
    CBaseObject* other = halves_.RegisterInstant(70, -1);
    // AttachHalf picks the slot from the half itself, not from the caller. The replaced 3D half
    // must also lose its back pointer, or it would go on pointing at an object that no longer uses
    // it.
    object_->AttachHalf(other);
    EXPECT_EQ(object_->GetHalf(), other);
    EXPECT_EQ(object_->GetMapHalf(), mapHalf);
    EXPECT_EQ(half3d->GetObject(), nullptr);
}

TEST_F(MapObjectTest, MorphFromEffects) {
    const float base[3] = {0.2f, 0.3f, 0.5f};
    const struct {
        const char* name;
        std::vector<int> codes;
        int kind;
        float expected[3];
    } cases[] = {
        {"strengthen and enlarge", {29, 37}, 55, {1.0f, 1.1f, 1.3f}},
        {"strengthen and shrink", {29, 38}, 55, {0.2f, 0.3f, 0.5f}},
        {"strengthen alone", {29}, 55, {0.6f, 0.3f, 0.9f}},
        {"strengthen alone on a unit kind", {29}, 50, {0.6f, 0.3f, 0.5f}},
        {"two strengthen count once", {29, 29}, 55, {0.6f, 0.3f, 0.9f}},
        {"weaken floors at 0", {30}, 55, {0.0f, 0.3f, 0.1f}},
        {"shrink floors at 0", {38}, 55, {0.0f, 0.0f, 0.1f}},
        {"a non-size effect changes nothing", {9}, 55, {0.2f, 0.3f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, because the kind is fixed at creation and changes the
        // outcome: on kind 50 code 29 raises the first coefficient but not the third.
        TestObject* o = MakeServerObject(objects_, halves_, c.kind);
        o->SetBaseMorph(base[0], base[1], base[2]);
        o->ResetMorph();
        for (int code : c.codes)
            o->AddEffect(Effect(code));
        // AddEffect has already rebuilt the morph for a size code such as 37. Rebuilding again
        // must give the same numbers, so the sum has to start from the base morph and not from the
        // current coefficients.
        o->UpdateMorphFromEffects();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(o->GetMorphCoefficients()[i], c.expected[i]) << i;
        // Bit 1 of the dirty mask stands for state block 1, which carries the morph.
        EXPECT_TRUE(o->GetStateSet().GetDirtyMask() & 0x2);
        o->Release();
    }
}

TEST_F(MapObjectTest, AddEffectSteps) {
    // Any tick other than the initial -1 would do; it shows that the change time is taken from the
    // world.
    world_.tick = 17;
    object_->AddEffect(Effect(25));
    EXPECT_EQ(object_->GetEffects().size(), 1u);
    // Exactly bit 3: a non-size effect marks the effects block and leaves the morph block alone.
    EXPECT_EQ(object_->GetStateSet().GetDirtyMask(), 0x8);
    EXPECT_TRUE(object_->GetFlags() & kMapObjectStateChanged);
    EXPECT_EQ(object_->GetLastChangeTick(), 17);
    EXPECT_EQ(object_->recalculated, std::vector<bool>{false});
    EXPECT_EQ(object_->held, std::vector<bool>{true});
    EXPECT_EQ(object_->effectsChanged, 1);
    // A size code recalculates with the size flag and rebuilds the morph (block 1).
    object_->AddEffect(Effect(37));
    EXPECT_EQ(object_->recalculated.back(), true);
    // Bits add up until a write pass ends: 0x8 from the effects block and 0x2 from the morph block
    // give 0xA.
    EXPECT_EQ(object_->GetStateSet().GetDirtyMask(), 0xA);
    // No check for an existing record of the code.
    object_->AddEffect(Effect(25));
    EXPECT_EQ(object_->GetEffects().size(), 3u);
    object_->ClearEffects();
    EXPECT_TRUE(object_->GetEffects().empty());
    // Code 25 had held the object, so removing the effects must also let it go.
    EXPECT_EQ(object_->held.back(), false);
}

TEST_F(MapObjectTest, StrongestEffectAndLightSwitch) {
    object_->AddEffect(Effect(9, 5, -2.0f));
    object_->AddEffect(Effect(9, 5, -1.0f));
    // The search starts from 0, so records of -2 and -1 never win and the answer equals that for a
    // code with no record. Later 3.5 wins for code 9, while the 7.0 under code 10 is not mixed in.
    EXPECT_EQ(object_->GetStrongestEffect(9), 0.0f);
    object_->AddEffect(Effect(9, 5, 3.5f));
    object_->AddEffect(Effect(10, 5, 7.0f));
    EXPECT_EQ(object_->GetStrongestEffect(9), 3.5f);
    EXPECT_EQ(object_->GetStrongestEffect(11), 0.0f);
    EXPECT_TRUE(object_->HasEffect(10));
    EXPECT_FALSE(object_->HasEffect(11));

    auto* light = new RecordingMapHalf;
    // The test takes its own reference for the time of the handover, so the half cannot drop to
    // zero references before the object holds it.
    light->AddRef();
    object_->SetMapHalf(light);
    light->Release(); // the object holds it now
    for (float v : {0.5f, 1.0f, 0.0f, -1.0f})
        object_->ApplyLightSwitch(v);
    // Of the inputs tried, 1.0 gives mode 1 and 0.0 gives mode 0; both 0.5 and -1.0 give mode 2.
    EXPECT_EQ(light->lightModes, (std::vector<int>{2, 1, 0, 2}));
    // Detach before deleting, so that the object keeps no pointer to the freed half.
    object_->SetMapHalf(nullptr);
    delete light;
}

// The loss for one damage kind is amount times multiplier less armour, and never below zero. With
// armour 5, an amount of 3 doubled gives 6, so one point gets through and 10 becomes 9; taking the
// armour off first would let nothing through.
TEST_F(MapObjectTest, DamageAgainstArmour) {
    const struct {
        const char* name;
        float armour;
        float amount;
        float multiplier;
        float hp;
    } cases[] = {
        {"armour absorbs all", 5, 4, 1, 10},
        {"one point through", 5, 6, 1, 9},
        {"multiplier applies before armour", 5, 3, 2, 9},
        {"a negative excess heals nothing", 5, -10, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets hit points back to 10 for each row. The armour applies to every damage kind, so the
        // kinds without damage have a negative excess and must add nothing.
        Server().SetParameters(Parameters(10, 10, c.armour));
        DamageRecord d;
        d.amounts[3] = c.amount;
        d.multiplier = c.multiplier;
        EXPECT_EQ(Server().TakeDamage(d), 1);
        EXPECT_EQ(Server().GetParameters().GetHitPoints(), c.hp);
        EXPECT_TRUE(object_->GetStateSet().GetDirtyMask() & 0x1);
        EXPECT_FALSE(object_->GetFlags() & kMapObjectDead);
    }
    // Every kind counts.
    Server().SetParameters(Parameters(10, 10, 1));
    DamageRecord all;
    for (float& a : all.amounts)
        a = 2;
    Server().TakeDamage(all);
    // Each of the seven kinds lets 2 - 1 = 1 point through, so 10 - 7 = 3.
    EXPECT_EQ(Server().GetParameters().GetHitPoints(), 3.0f);
}

// An object is dead when its hit points, rounded to nearest with ties to even and held in int16
// range, are 0 or less. So 0.5 rounds to 0 and is dead, while 0.6 rounds to 1 and is alive. 40000
// must saturate: wrapped to 16 bits it would read -25536 and count as dead.
TEST_F(MapObjectTest, DeathAndDestructionRounding) {
    const struct {
        float hp;
        bool dead;
    } cases[] = {
        {0.4f, true},  {0.5f, true},      {0.6f, false},     {1.5f, false},
        {-0.4f, true}, {40000.0f, false}, {-40000.0f, true}, {std::numeric_limits<float>::infinity(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hp);
        Server().SetParameters(Parameters(c.hp, 100));
        EXPECT_EQ(Server().IsDead(), c.dead);
        EXPECT_EQ(object_->IsDead(), c.dead);
    }
    // Damage never drives hit points below -5 x maximum: dead, not destroyed.
    Server().SetParameters(Parameters(10, 10));
    object_->AddEffect(Effect(9));
    DamageRecord d;
    d.amounts[0] = 1000;
    Server().TakeDamage(d);
    // 10 - 1000 would be -990, but the floor is -5 x 10 = -50. Being destroyed needs a value
    // strictly below that floor, so damage alone stops just short of it.
    EXPECT_EQ(Server().GetParameters().GetHitPoints(), -50.0f);
    EXPECT_TRUE(Server().IsDead());
    EXPECT_FALSE(Server().IsDestroyed());
    EXPECT_TRUE(object_->GetFlags() & kMapObjectDead);
    EXPECT_TRUE(object_->GetEffects().empty()); // cleared on death
    // Rounding with ties to even would turn -50.5 into -50, yet the object must count as
    // destroyed, so this check cannot use the rounded value that IsDead uses.
    Server().GetParameters().SetHitPoints(-50.5f);
    EXPECT_TRUE(Server().IsDestroyed());
}

TEST_F(MapObjectTest, PackedParametersRoundAndSaturate) {
    CMapObjectParameters p = Parameters(1.5f, 40000.0f);
    p.Set(CMapObjectParameters::kValue20, 2.5f);
    p.Set(CMapObjectParameters::kValue24, -40000.0f);
    p.SetArmour(0, std::nanf(""));
    p.SetArmour(6, 7.49f);
    const PackedParameters packed = PackParameterBlock(p);
    // The two bytes are joined as an int, and the cast back to int16 restores the sign.
    auto at = [&](int offset) { return static_cast<std::int16_t>(packed[offset] | packed[offset + 1] << 8); };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(2), 2);
    EXPECT_EQ(at(4), 32767);
    EXPECT_EQ(at(6), 2);
    EXPECT_EQ(at(8), -32768);
    EXPECT_EQ(at(10), 0);
    EXPECT_EQ(at(22), 7);
    EXPECT_EQ(PackedHitPoints(packed), 2);

    Server().SetParameters(Parameters(40000.0f, 40000.0f));
    // Returns 1 when a server half supplied the parameters; without one the result is 0.
    EXPECT_EQ(object_->PackParameters(), 1);
    EXPECT_EQ(PackedHitPoints(object_->GetPackedParameters()), 32767);
}

// The plain rule: NaN gives 0, else the value rounded to nearest (ties to
// even) and held at the int16 bounds.
std::int16_t PlainRound16(float v) {
    if (std::isnan(v))
        return 0;
    // Rounding happens in double, which holds every float exactly. The bounds are applied before
    // the cast because converting an out-of-range value, infinity included, to int16 would be
    // undefined.
    const double r = std::nearbyint(double(v));
    return static_cast<std::int16_t>(r < -32768.0 ? -32768.0 : (r > 32767.0 ? 32767.0 : r));
}

TEST_F(MapObjectTest, PackedParametersFollowTheRoundingRuleInEveryField) {
    const float inf = std::numeric_limits<float>::infinity();
    // Chosen around the places where a rounding shortcut would go wrong: ties (32766.5 gives
    // 32766), both int16 bounds (32767.5 rounds to 32768 and is held at 32767), signed zero, a
    // subnormal, infinities and NaN.
    const float specials[] = {0.0f,      -0.0f,         0.4f,      0.5f,       0.6f,      1.5f,
                              2.5f,      -0.5f,         -1.5f,     -2.5f,      7.49f,     32766.5f,
                              32767.0f,  32767.5f,      32768.0f,  -32767.5f,  -32768.0f, -32768.5f,
                              -32769.0f, 40000.0f,      -40000.0f, 1e30f,      -1e30f,    inf,
                              -inf,      std::nanf(""), 1e-40f,    -8388609.0f};
    // The eleven fields in their packed order.
    const auto setField = [](CMapObjectParameters& p, int field, float v) {
        static const int offsets[4] = {CMapObjectParameters::kHitPoints, CMapObjectParameters::kMaxHitPoints,
                                       CMapObjectParameters::kValue20, CMapObjectParameters::kValue24};
        // Fields 0 to 3 are addressed by offset, fields 4 to 10 are armour 0 to 6.
        if (field < 4)
            p.Set(offsets[field], v);
        else
            p.SetArmour(field - 4, v);
    };
    // The fixed seed repeats the same neighbours on every run, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> wide(-50000.0f, 50000.0f);
    for (int field = 0; field < 11; ++field)
        for (int round = 0; round < 3; ++round)
            for (float v : specials) {
                // The other fields hold values of their own, so a value in the wrong place shows.
                CMapObjectParameters p;
                float held[11];
                for (int f = 0; f < 11; ++f) {
                    // Round 0 gives the neighbours small distinct values, 100 to 170. The later
                    // rounds draw from a range wider than int16, so neighbours may saturate as
                    // well.
                    held[f] = f == field ? v : (round == 0 ? float(100 + 7 * f) : wide(rng));
                    setField(p, f, held[f]);
                }
                const PackedParameters packed = PackParameterBlock(p);
                EXPECT_EQ(packed[0], 0);
                EXPECT_EQ(packed[1], 0);
                for (int f = 0; f < 11; ++f) {
                    const auto got = static_cast<std::int16_t>(packed[std::size_t(2 + 2 * f)] |
                                                               packed[std::size_t(3 + 2 * f)] << 8);
                    ASSERT_EQ(got, PlainRound16(held[f])) << "field " << f << " value " << held[f];
                    // The single-value function is held to the same rule, so it cannot drift away
                    // from the block packer.
                    ASSERT_EQ(RoundToInt16(held[f]), PlainRound16(held[f])) << held[f];
                }
            }
}

TEST_F(MapObjectTest, ServerHalfFollowsTheHalfSet) {
    CMapObjectServer* server = object_->GetServerHalf();
    ASSERT_NE(server, nullptr);
    // Keeps the server half alive while it is detached, since it is attached again twice below.
    server->AddRef();
    // A half of another kind is no server half.
    auto* other = new RecordingMapHalf;
    other->AddRef();
    object_->SetMapHalf(other);
    EXPECT_EQ(object_->GetServerHalf(), nullptr);
    object_->SetMapHalf(server);
    EXPECT_EQ(object_->GetServerHalf(), server);
    object_->SetMapHalf(nullptr);
    EXPECT_EQ(object_->GetServerHalf(), nullptr);
    // With no server half there is nothing to pack, and the call reports 0.
    EXPECT_EQ(object_->PackParameters(), 0);
    object_->SetMapHalf(server);
    EXPECT_EQ(object_->GetServerHalf(), server);
    server->Release();
    other->Release();
    delete other;
}

// Codes 25 and 28 both hold the object, so it may be released only when the last of them ends. The
// lifetimes 1, 3 and 2 make one effect end in each of three ticks.
TEST_F(MapObjectTest, EffectsTickOutAndHolding) {
    object_->AddEffect(Effect(25, 1)); // stun ends in the next tick
    object_->AddEffect(Effect(28, 3)); // holding survives
    object_->AddEffect(Effect(37, 2)); // enlarge survives one tick
    object_->held.clear();
    object_->recalculated.clear();
    // An empty write pass clears the dirty bits left by the AddEffect calls. Without it block 1,
    // marked by code 37, would still be set and the 0x8 below could not be told from 0xA.
    object_->GetStateSet().BeginWrite(false);
    object_->GetStateSet().EndPass();

    EXPECT_EQ(object_->Segment(), 1);
    ASSERT_EQ(object_->GetEffects().size(), 2u);
    EXPECT_EQ(object_->GetEffects()[0].code, 28);
    EXPECT_EQ(object_->GetEffects()[0].ticksLeft, 2);
    EXPECT_EQ(object_->GetEffects()[1].ticksLeft, 1);
    EXPECT_TRUE(object_->held.empty()); // the holding effect keeps it held
    // One recalculation for the tick, without the size flag, because the effect that ended was not
    // a size effect.
    EXPECT_EQ(object_->recalculated, std::vector<bool>{false});
    EXPECT_EQ(object_->GetStateSet().GetDirtyMask(), 0x8);

    object_->Segment(); // enlarge ends: morph rebuilt, block 1 marked
    ASSERT_EQ(object_->GetEffects().size(), 1u);
    EXPECT_EQ(object_->recalculated.back(), true);
    EXPECT_EQ(object_->GetStateSet().GetDirtyMask(), 0xA);
    EXPECT_TRUE(object_->held.empty());

    object_->Segment(); // holding ends: released
    EXPECT_TRUE(object_->GetEffects().empty());
    EXPECT_EQ(object_->held, std::vector<bool>{false});
}

TEST_F(MapObjectTest, ParametersFromPrototype) {
    objects_.defaults = Parameters(7, 7);
    objects_.prototypes["rock"] = Parameters(30, 40);
    objects_.unitPrototypes["orc"] = true;
    const struct {
        const char* name;
        int hp;
    } cases[] = {{"rock", 30}, {"none", 7}, {"orc", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        object_->SetParametersFromPrototype(c.name);
        // The packed block is read without calling PackParameters first, so setting from a
        // prototype has to repack by itself. An unknown name falls back to the defaults, 7.
        EXPECT_EQ(PackedHitPoints(object_->GetPackedParameters()), c.hp);
    }
}

TEST_F(MapObjectTest, ArmourBonusesClearedOnlyTheFirstOfEachPair) {
    CMapObjectParameters p = Parameters(5, 5, 3);
    for (int k = 0; k < kDamageKinds; ++k)
        p.SetBonus(k, 9);
    Server().SetParameters(p);
    // Each damage kind has an armour value and a bonus; the bonuses go to 0 and the armour of 3
    // must stay.
    object_->ClearArmourBonuses();
    for (int k = 0; k < kDamageKinds; ++k) {
        EXPECT_EQ(Server().GetParameters().GetBonus(k), 0.0f);
        EXPECT_EQ(Server().GetParameters().GetArmour(k), 3.0f);
    }
}

// ---------------------------------------------------------------------------
// Saved form

mapobjectwriter::SavedMapObject SampleSave() {
    mapobjectwriter::SavedMapObject s;
    s.half.parameters[2] = 25.0f; // hit points at 8
    s.half.parameters[3] = 30.0f;
    s.half.primaryTextureSet = "moss";
    s.half.secondaryTextureSet = "none";
    s.half.partNames = {"base01", "Crown"};
    s.savedValue = 0.25f;
    s.position[0] = 10;
    s.position[1] = 20;
    s.position[2] = 1.5f;
    s.orientation[0] = 0.5f;
    s.orientation[3] = 0.5f;
    s.modelName = "objset";
    s.morph[0] = 0.7f;
    // Each record lists code, level, ticks left, strength and further. The load test reads 40, 2.5
    // and 99 back from the first one.
    s.effects = {{29, 16, 40, 2.5f, 99}, {25, 8, 3, 0.0f, -1}};
    s.flags = 0x20008;
    s.scriptName = "gate";
    s.baseMorph[0] = 0.1f;
    s.baseMorph[2] = 0.3f;
    return s;
}

TEST_F(MapObjectTest, SaveAndLoadRoundTripThroughTheWriter) {
    const auto bytes = mapobjectwriter::WriteMapObject(SampleSave());
    CMemoryStream in;
    in.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before reading.
    in.Seek(0);
    ASSERT_TRUE(object_->LoadState(in));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(Server().GetParameters().GetHitPoints(), 25.0f);
    EXPECT_EQ(Server().GetPrimaryTextureSet(), "moss");
    EXPECT_EQ(Server().GetPartNames(), (std::vector<std::string>{"base01", "Crown"}));
    EXPECT_EQ(object_->GetSavedValue(), 0.25f);
    EXPECT_EQ(object_->GetLocalPosition().y, 20.0f);
    EXPECT_EQ(object_->GetLocalOrientation().w, 0.5f);
    EXPECT_EQ(object_->GetModel(), "objset");
    EXPECT_EQ(object_->GetMorphCoefficients()[0], 0.7f);
    ASSERT_EQ(object_->GetEffects().size(), 2u);
    EXPECT_EQ(object_->GetEffects()[0].ticksLeft, 40);
    EXPECT_EQ(object_->GetEffects()[0].strength, 2.5f);
    EXPECT_EQ(object_->GetEffects()[0].further, 99);
    EXPECT_EQ(object_->GetFlags(), 0x20008);
    EXPECT_EQ(object_->GetScriptName(), "gate");
    EXPECT_EQ(object_->GetBaseMorph()[2], 0.3f);

    // What the object saves is what the writer wrote.
    CMemoryStream out;
    object_->Save(out);
    // Comparing whole buffers also covers fields that are not checked one by one above, and shows
    // that Save and the writer agree on order and width.
    EXPECT_EQ(std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), bytes);
}

TEST_F(MapObjectTest, Version78LoadsNoBaseMorph79Does) {
    const struct {
        std::int32_t version;
        bool withBase;
        float baseAfter;
    } cases[] = {{78, false, 0.9f}, {79, true, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto save = SampleSave();
        save.withBaseMorph = c.withBase;
        const auto bytes = mapobjectwriter::WriteMapObject(save);
        // Reset before each load so that 0.9 afterwards means the field was not read and 0.1 means
        // it was.
        object_->SetBaseMorph(0.9f, 0.9f, 0.9f);
        CMemoryStream in;
        in.Write(bytes.data(), static_cast<int>(bytes.size()));
        in.Seek(0);
        in.SetVersion(c.version);
        ASSERT_TRUE(object_->LoadState(in));
        EXPECT_EQ(object_->GetBaseMorph()[0], c.baseAfter);
        // Ending exactly at the end shows that version 78 does not look for the absent morph and
        // version 79 leaves none of it unread.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

// LoadState must read and check the whole save before it changes the object. Even a save cut two
// bytes from its end, after every other field was read, has to leave model, script name and half
// as they were.
TEST_F(MapObjectTest, AShortOrLyingSaveFailsAndChangesNothing) {
    auto good = mapobjectwriter::WriteMapObject(SampleSave());
    auto hugeEffects = SampleSave();
    hugeEffects.effects.clear();
    auto hugeBytes = mapobjectwriter::WriteMapObject(hugeEffects);
    // The effect count sits after half, value, placement, model and morph.
    const std::size_t halfSize = mapobjectwriter::WriteServerHalf(hugeEffects.half).size();
    // After the half come 4 bytes of saved value, 28 of placement (three position and four
    // orientation floats), the model name with its terminator, and 12 of morph.
    const std::size_t countAt = halfSize + 4 + 28 + hugeEffects.modelName.size() + 1 + 12;
    hugeBytes[countAt + 3] = 0x7F; // about two billion records
    auto hugeParts = good;
    // The texture names "moss" and "none" take 5 bytes each with their terminators, so the part
    // count starts at 98. Changing either name in SampleSave moves it.
    const std::size_t partsAt = 88 + 5 + 5;
    // Sets the high byte of the little-endian count, turning 2 into 1073741826.
    hugeParts[partsAt + 3] = 0x40;
    auto negative = hugeBytes;
    // A high byte of 0xFF makes the signed count negative, so a check against an upper limit alone
    // would miss it.
    negative[countAt + 3] = 0xFF;

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut inside the half", {good.begin(), good.begin() + 50}},
        {"cut inside a part name", {good.begin(), good.begin() + 88 + 16}},
        {"cut inside the effects", {good.begin(), good.end() - 40}},
        {"cut in the base morph", {good.begin(), good.end() - 2}},
        {"effect count beyond the bytes", hugeBytes},
        {"negative effect count", negative},
        {"part-name count beyond the bytes", hugeParts},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestObject* o = MakeServerObject(objects_, halves_);
        // These marks differ from what the sample save holds, so any field written before the
        // failure shows up below.
        o->SetModelName("before");
        o->SetScriptName("kept");
        o->GetServerHalf()->GetPartNames() = {"old"};
        o->GetServerHalf()->SetTextureSets("t1", "t2");
        CMemoryStream in;
        if (!c.bytes.empty())
            in.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        in.Seek(0);
        EXPECT_FALSE(o->LoadState(in));
        EXPECT_EQ(o->GetModel(), "before");
        EXPECT_EQ(o->GetScriptName(), "kept");
        EXPECT_TRUE(o->GetEffects().empty());
        EXPECT_EQ(o->GetServerHalf()->GetPartNames(), std::vector<std::string>{"old"});
        EXPECT_EQ(o->GetServerHalf()->GetPrimaryTextureSet(), "t1");
        EXPECT_EQ(o->GetSavedValue(), 1.0f);
        o->Release();
    }
}

TEST_F(MapObjectTest, ServerHalfLoadAppendsPartNames) {
    mapobjectwriter::SavedServerHalf half;
    half.partNames = {"b"};
    const auto bytes = mapobjectwriter::WriteServerHalf(half);
    Server().GetPartNames() = {"a"};
    CMemoryStream in;
    in.Write(bytes.data(), static_cast<int>(bytes.size()));
    in.Seek(0);
    // Loading the half by itself adds to the part names and does not replace them. A caller that
    // wants just the saved names must start from an empty list.
    Server().Load(in);
    EXPECT_EQ(Server().GetPartNames(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
