// The brain's attack options: the table built from a unit's equipment, the
// scores, the choice and what it starts, and the options' image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ai/attack_options.h"
#include "brain_fakes.h"
#include "foundation/stream.h"
#include "writers/attack_options_writer.h"

namespace {

using braintest::Body;
using braintest::BrainUnit;
using braintest::FakeHalf;

using Damage = std::array<std::int16_t, 8>;

// A unit that answers the attack options from plain fields and counts the
// standpoint plans it is asked for.
class Fighter : public BrainUnit, public IAttackUnit {
public:
    explicit Fighter(std::int32_t id) : BrainUnit(id) {}

    // Any true value here makes Build keep the plain attack and leave the spell slots out, as the
    // named row of the build test shows.
    bool HasNameDerivedId() override { return named; }
    int GetStatisticsClass() override { return statsClass; }
    float GetAttackRange() override { return attackRange; }
    float GetNaturalRange() override { return naturalRange; }
    void FillNaturalDamage(std::int16_t (&r)[8]) override {
        for (int i = 0; i < 8; ++i)
            r[i] = natural[std::size_t(i)];
    }
    // A slot outside 0 to 7 or an empty one returns false and leaves out as it was, so the caller
    // must look at the result before it reads the values.
    bool GetSlotSpell(int slot, AttackSpellValues& out) override {
        if (slot < 0 || slot >= 8 || !spells[std::size_t(slot)])
            return false;
        out = *spells[std::size_t(slot)];
        return true;
    }
    // The damage depends on the slot alone, so a test can tell from the numbers which slot an
    // option came from: slot 0 gives 5, slot 1 gives 15 and slot 6 gives 65. Value 0 carries the
    // spell mark 32767, which the ratings must not count as damage.
    void FillSpellDamage(int slot, std::int16_t (&r)[8]) override {
        for (int i = 0; i < 8; ++i)
            r[i] = 0;
        r[0] = 32767;
        r[2] = std::int16_t(slot * 10 + 5);
    }
    // A simple line whose result a test can predict: an object 3 away gives a limit of 19. It lets
    // the tests check that the distance was measured and handed on to PlanStandpoint.
    float GetRouteLimit(float distance) override { return distance * 3.0f + 10.0f; }
    // The call is recorded before the result is decided, so failed plans are counted too. end is
    // written on success alone; after a failure the caller has to supply the point itself.
    bool PlanStandpoint(CMapObject& object, float limit, float approach, Vector3& end) override {
        plans.push_back({&object, limit, approach});
        if (!planSucceeds)
            return false;
        end = planEnd;
        return true;
    }
    // Each question is recorded first, refused ones included, so reachTests shows the order and
    // number of tries. An object in unreachableObjects is out of reach from everywhere. Otherwise
    // reachable must hold and, when reachOnlyFrom is set, the point must equal it exactly in x and
    // y; z is not compared.
    bool CanAttackObjectFrom(const Vector3& from, CMapObject& object, std::int32_t slot) override {
        reachTests.push_back({from, &object, slot});
        if (std::find(unreachableObjects.begin(), unreachableObjects.end(), &object) !=
            unreachableObjects.end())
            return false;
        return reachable &&
               (reachOnlyFrom.x < -1000.0f || (from.x == reachOnlyFrom.x && from.y == reachOnlyFrom.y));
    }
    void OrderUseOnObject(std::int32_t slot, CMapObject& object) override { uses.push_back({slot, &object}); }
    void GetArmour(std::int16_t (&a)[7]) override {
        for (int i = 0; i < 7; ++i)
            a[i] = armour[std::size_t(i)];
    }
    std::int32_t GetCurrentHitPoints() override { return hp; }
    std::int32_t GetMaximumHitPoints() override { return maxHp; }
    std::int32_t GetEffectiveMaxHitPoints() override { return maxHp; }
    std::int32_t GetUnitActionState() override { return halfAction; }
    bool IsOnGroundLayer() override { return layer == 0; }
    float GetPrototypeHeight() override { return height; }
    // The scores read an ally's bestRating through this brain, so a fighter must have its logic
    // set before it is evaluated as an ally.
    CUnitLogic* GetAttackBrain() override { return logic; }

    struct Plan {
        CMapObject* object;
        float limit;
        float approach;
    };
    struct Reach {
        Vector3 from;
        CMapObject* object;
        std::int32_t slot;
    };

    bool named = false;
    int statsClass = 8;
    // The two ranges differ on purpose of the checks: a result of 1.5 or 2.5 tells which of them
    // an option took its range from.
    float attackRange = 1.5f;
    float naturalRange = 2.5f;
    // The single value 10 gives the plain attack a rating of 10, the best rating expected in the
    // build test wherever no damage spell beats it.
    Damage natural{0, 10, 0, 0, 0, 0, 0, 0};
    std::array<std::optional<AttackSpellValues>, 8> spells;
    // One value fewer than the damage has, because damage value 0 is a mark. Armour value i is
    // taken off damage value i + 1: armour 2 in place 0 turns a damage of 12 in place 1 into 10.
    std::array<std::int16_t, 7> armour{};
    std::int32_t hp = 40;
    std::int32_t maxHp = 40;
    // Any value but 0 here lets damage over time score on this unit; with 0 it counts as standing
    // still and that option is refused.
    std::int32_t halfAction = 1;
    // Above the 0.5 from which a unit on the ground layer counts as tall, so default fighters are
    // neither spared by area spells nor open to spells cast at a point.
    float height = 1.8f;
    bool planSucceeds = true;
    Vector3 planEnd;
    bool reachable = true;
    // An x below -1000 means no restriction, so by default the reach is granted from any point. A
    // test that sets a real point must give the very same floats that PlanStandpoint or the unit's
    // position will yield.
    Vector3 reachOnlyFrom{-2000.0f, 0.0f, 0.0f};
    std::vector<CMapObject*> unreachableObjects;
    std::vector<Plan> plans;
    std::vector<Reach> reachTests;
    std::vector<std::pair<std::int32_t, CMapObject*>> uses;
};

// The defaults describe a spell on one target with no area, strength or duration, so a test names
// just the values its rule depends on. The arguments follow the order range, targets, radius,
// strength, duration.
AttackSpellValues Spell(int index, float range = 12.0f, int targets = 1, float radius = 0.0f,
                        float strength = 0.0f, int duration = 0, bool atPoint = false) {
    AttackSpellValues s;
    s.prototypeIndex = index;
    s.range = range;
    s.targetCount = targets;
    s.areaRadius = radius;
    s.strength = strength;
    s.duration = duration;
    s.castAtPoint = atPoint;
    return s;
}

// Builds the option a test expects or feeds in. What is left out is zero, so a comparison with a
// built option also proves that Build left those fields at zero. Mind the order: extra targets
// come before the radius, and the kind value is last.
CAttackOption Option(std::int32_t type, std::int32_t slot, Damage damage = {}, float range = 0.0f,
                     std::int32_t extra = 0, float radius = 0.0f, std::int32_t kind = 0) {
    CAttackOption o;
    o.type = type;
    o.slot = slot;
    o.range = range;
    o.extraTargets = extra;
    o.radius = radius;
    o.kindValue = kind;
    for (int i = 0; i < 8; ++i)
        o.damage[i] = damage[std::size_t(i)];
    return o;
}

class AttackTest : public braintest::BrainTest {
protected:
    // Sets up a fighter with its half and brain and returns a reference that stays good while
    // units grows, since the object itself lives on the heap. Ids must differ within a test,
    // because world.objects is keyed by them and a second use would replace the first entry.
    Fighter& AddFighter(std::int32_t id, float x, float y, int side = 0) {
        auto owned = std::make_unique<Fighter>(id);
        Fighter& u = *owned;
        units.push_back(std::move(owned));
        u.side = side;
        // The position has to be set before the unit enters the sector grid below, which files it
        // by where it stands.
        u.Place(x, y);
        u.Face(1.0f, 0.0f);
        u.layer = 0;
        world.objects[id] = &u;
        EXPECT_TRUE(map.GetSectorGrid().AddObject(&u));
        Body b;
        b.unit = &u;
        b.half = std::make_unique<FakeHalf>(u, tick);
        b.brain = std::make_unique<CUnitLogic>();
        // The brain keeps a plain pointer to the half. Moving the Body into bodies moves the
        // owning pointers but not the objects, so this pointer and u.logic remain valid
        // afterwards.
        b.brain->SetOwner(b.half.get());
        u.logic = b.brain.get();
        bodies.push_back(std::move(b));
        return u;
    }
    CUnitLogic& BrainOf(Fighter& f) { return *f.logic; }
    // Finds the half by the unit's address. It throws when the unit was not made by AddFighter, so
    // a mistake in a test ends that test instead of giving back a wrong half.
    FakeHalf& HalfOf(Fighter& f) {
        for (Body& b : bodies)
            if (b.unit == &f)
                return *b.half;
        throw std::runtime_error("no half");
    }
    // Reduces a list to type and slot in list order, so one comparison checks which options exist
    // and how they are ordered, without their ranges or damage.
    static std::vector<std::pair<std::int32_t, std::int32_t>> Kinds(const std::vector<CAttackOption>& list) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const CAttackOption& o : list)
            out.push_back({o.type, o.slot});
        return out;
    }
};

// ---------------------------------------------------------------------------
// The table

TEST(AttackOptionTypes, SpellIndicesMapOntoOptionTypes) {
    // Each row lists spell indices and the option type they must give; the last row holds those
    // that give no option, with -1, 100 and 65535 as values beyond the known indices. The groups
    // are not contiguous: 24 stands alone as type 7 between 23, which has none, and 25, which is
    // type 4.
    const std::vector<std::pair<std::vector<int>, int>> table = {
        {{0, 1, 2, 40, 41}, 1},
        {{3, 4, 5}, 2},
        {{6, 7, 8}, 3},
        {{25, 30, 32}, 4},
        {{9, 10, 11, 26, 29}, 5},
        {{12, 13, 14, 15, 16, 17, 31, 33}, 6},
        {{24}, 7},
        {{-1, 18, 19, 20, 21, 22, 23, 27, 28, 34, 35, 36, 37, 38, 39, 42, 43, 100, 65535}, -1},
    };
    for (const auto& [indices, type] : table)
        for (int index : indices)
            EXPECT_EQ(AttackOptionTypeOfSpell(index), type) << "index " << index;
}

TEST(AttackOptionRatings, EachTypeRatesByItsRule) {
    struct Case {
        CAttackOption option;
        float rating;
    };
    // Damage options rate by their largest value, not by the sum: 3, 17 and 5 give 17. Types 1 to
    // 3 multiply it by 1.3, so 20 gives 26, 10 gives 13 and 30 gives 39. Types 4 to 6 rate a flat
    // 1 and type 7 a flat 10, whatever their damage.
    const std::vector<Case> table = {
        {Option(0, -1, {0, 3, 17, 0, 0, 0, 0, 5}), 17.0f},
        {Option(0, -1, {0, 0, 0, 0, 0, 0, 0, 0}), 0.0f},
        // The spell mark in value 0 is not damage.
        {Option(1, 0, {32767, 0, 20, 0, 0, 0, 0, 0}), 26.0f},
        {Option(2, 1, {32767, 0, 0, 0, 10, 0, 0, 0}), 13.0f},
        {Option(3, 2, {32767, 0, 0, 0, 0, 0, 0, 30}), 39.0f},
        {Option(4, 3), 1.0f},
        {Option(5, 4), 1.0f},
        {Option(6, 5), 1.0f},
        {Option(7, 6), 10.0f},
    };
    for (const Case& c : table)
        EXPECT_FLOAT_EQ(CAttackOptions::GetRating(c.option), c.rating) << "type " << c.option.type;
}

TEST_F(AttackTest, BuildMakesTheTableFromTheAttackAndTheSpells) {
    struct Case {
        std::string name;
        bool named;
        int statsClass;
        std::vector<std::pair<int, AttackSpellValues>> spells;
        std::vector<std::pair<std::int32_t, std::int32_t>> offensive;
        std::vector<std::pair<std::int32_t, std::int32_t>> support;
        // The highest rating among the offensive options. Support does not count: the class 16
        // unit with a lone type 7 option, which would rate 10 by itself, is expected to have 0
        // here.
        float best;
    };
    // The order of the lists matters: the plain attack comes first with slot -1, then the spells
    // by ascending slot, split between the two lists by type. In the long row slot 4 holds index
    // 18, which has no type and so leaves a gap. For class 16, slot 2 deals 25, which rates 25 x
    // 1.3 = 32.5.
    const std::vector<Case> table = {
        {"bare", false, 8, {}, {{0, -1}}, {}, 10.0f},
        {"a hero with a fire spell keeps only its attack", true, 8, {{0, Spell(1)}}, {{0, -1}}, {}, 10.0f},
        {"every kind in slot order",
         false,
         8,
         {{0, Spell(24)},
          {1, Spell(3)},
          {2, Spell(12)},
          {3, Spell(0)},
          {4, Spell(18)},
          {5, Spell(9)},
          {6, Spell(7)},
          {7, Spell(30)}},
         {{0, -1}, {2, 1}, {1, 3}, {3, 6}, {4, 7}},
         {{7, 0}, {6, 2}, {5, 5}},
         // slot 6: value 65 x 1.3
         84.5f},
        {"class 16 has no attack", false, 16, {{2, Spell(2)}}, {{1, 2}}, {}, 32.5f},
        {"class 16 with only support", false, 16, {{0, Spell(24)}}, {}, {{7, 0}}, 0.0f},
        {"unknown spells add nothing", false, 8, {{0, Spell(42)}, {1, Spell(20)}}, {{0, -1}}, {}, 10.0f},
    };
    for (const Case& c : table) {
        // The id is 100 plus the row's index, taken from the address of c within the table. That
        // works because c is a reference; with a copy the subtraction would have no meaning.
        Fighter& u = AddFighter(std::int32_t(100 + (&c - table.data())), 10.0f, 10.0f);
        u.named = c.named;
        u.statsClass = c.statsClass;
        for (const auto& [slot, spell] : c.spells)
            u.spells[std::size_t(slot)] = spell;
        CAttackOptions options;
        options.Build(&u);
        EXPECT_EQ(Kinds(options.offensive), c.offensive) << c.name;
        EXPECT_EQ(Kinds(options.support), c.support) << c.name;
        EXPECT_FLOAT_EQ(options.bestRating, c.best) << c.name;
    }
}

// Checks every field against the spell it came from. Extra targets are the target count less one
// and not below zero: 3 gives 2, and 0 stays 0. The kind value is the duration for type 3 but the
// spell index for types 4 and 6. For a heal the radius field carries the strength, here 35 and not
// the area radius 3.
TEST_F(AttackTest, BuildFillsEachOptionsFields) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    u.attackRange = 1.75f;
    u.natural = {99, 4, 0, 7, 0, 0, 0, 0};
    u.spells[0] = Spell(4, 14.0f, 3, 4.5f, 50.0f, 80); // area
    u.spells[1] = Spell(8, 9.0f, 0, 2.5f, 10.0f, 44);  // area over time
    u.spells[2] = Spell(25, 11.0f, 2, 6.0f, 5.0f, 30); // effect on an enemy
    u.spells[3] = Spell(24, 7.0f, 1, 3.0f, 35.0f, 12); // heal
    u.spells[4] = Spell(13, 6.0f, 5, 1.0f, 2.0f, 3);   // effect on an ally
    CAttackOptions options;
    options.Build(&u);
    ASSERT_EQ(options.offensive.size(), 4u);
    ASSERT_EQ(options.support.size(), 2u);
    struct Expect {
        // Refers into the options' own lists, so the table below may be read only until the next
        // Build, which refills those lists.
        const CAttackOption& got;
        CAttackOption want;
    };
    // Two zeros are deliberate: the area spell's duration of 80 is not kept by type 2, and the
    // effect spells' area radius of 6 and 1 is not kept by types 4 and 6. The damage values 5 and
    // 15 are the fake's figures for slots 0 and 1.
    const std::vector<Expect> table = {
        // The natural record's value 0 is always the natural mark.
        {options.offensive[0], Option(0, -1, {0, 4, 0, 7, 0, 0, 0, 0}, 1.75f)},
        {options.offensive[1], Option(2, 0, {32767, 0, 5, 0, 0, 0, 0, 0}, 14.0f, 2, 4.5f, 0)},
        {options.offensive[2], Option(3, 1, {32767, 0, 15, 0, 0, 0, 0, 0}, 9.0f, 0, 2.5f, 44)},
        {options.offensive[3], Option(4, 2, {}, 11.0f, 1, 0.0f, 25)},
        {options.support[0], Option(7, 3, {}, 7.0f, 0, 35.0f, 0)},
        {options.support[1], Option(6, 4, {}, 6.0f, 4, 0.0f, 13)},
    };
    for (const Expect& e : table)
        EXPECT_TRUE(e.got == e.want) << "slot " << e.want.slot << ": type " << e.got.type << " range "
                                     << e.got.range << " extra " << e.got.extraTargets << " radius "
                                     << e.got.radius << " kind " << e.got.kindValue << " d0 "
                                     << e.got.damage[0] << " d2 " << e.got.damage[2];
    // A class-16 caster reaches with its natural range.
    u.statsClass = 16;
    // The same object is built again with class 16. The plain attack falls away, so slot 0 moves
    // to the front, and its range becomes 2.5 although the spell itself says 14.
    options.Build(&u);
    ASSERT_FALSE(options.offensive.empty());
    EXPECT_EQ(options.offensive[0].slot, 0);
    EXPECT_FLOAT_EQ(options.offensive[0].range, 2.5f);
    // A unit without attack data has no options.
    perceptiontest::FakeUnit& plain = Add(50, 3.0f, 3.0f);
    // The lists still hold the caster's options at this point, so the checks below prove that
    // Build clears the old result even when it has nothing to put in its place.
    options.Build(&plain);
    EXPECT_TRUE(options.offensive.empty());
    EXPECT_TRUE(options.support.empty());
    EXPECT_EQ(options.bestRating, 0.0f);
}

// ---------------------------------------------------------------------------
// Scores

TEST_F(AttackTest, EvaluateScoresEachTypeByItsRule) {
    // The fighters are placed so that the distance term is easy to work out: each unit of distance
    // costs 25. For offensive options the full distance counts whatever their range, so near, 1
    // away, costs 25 even for a spell with range 15. Support options pay just for the part beyond
    // their range, at 250 a unit.
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& x = AddFighter(2, 22.0f, 10.0f, 1);      // 12 away
    Fighter& near = AddFighter(3, 11.0f, 10.0f, 1);   // 1 away
    Fighter& beside = AddFighter(4, 12.0f, 10.0f, 1); // 1 from near
    Fighter& far = AddFighter(5, 11.0f, 20.0f, 1);    // 10 from near
    x.armour = {2, 0, 0, 0, 0, 0, 0};
    x.hp = 40;
    near.hp = 40;
    // Takes 5 off damage value 2 for this fighter alone: the bolt of 30 deals 25 to near and 30 to
    // beside, which makes the area sum 55.
    near.armour = {0, 5, 0, 0, 0, 0, 0};
    beside.hp = 40;
    far.hp = 40;
    const Vector3 p = u.GetLocalPosition();
    CAttackOptions options;
    const std::vector<CMapObject*> three{&near, &beside, &far};
    const Damage melee{0, 12, 0, 0, 0, 0, 0, 0};
    const Damage bolt{32767, 0, 30, 0, 0, 0, 0, 0};
    struct Case {
        std::string name;
        CAttackOption option;
        std::vector<CMapObject*> list;
        CMapObject* current;
        CMapObject* candidate;
        // A score that is still below this after the first terms is returned early, without the
        // costs for distance and hits. Such a value is good for being rejected, not for being
        // compared with full scores: 10 stays 10 in the row with threshold 50, where the full
        // score would be -298.
        float threshold;
        float score;
    };
    // The sums are written out term by term. The hits needed are hit points divided by damage as
    // whole numbers and cost 2 each: 40 / 10 costs 8, 40 / 25 costs 2 and 40 / 55 costs nothing.
    // The current target earns 10 more, which turns -298 into -288. Over time, 55 is multiplied by
    // the whole part of 20 / 8, giving 110.
    const std::vector<Case> table = {
        // d = 12 - 2 = 10; 12 away: 300 off; 40 / 10 = 4 hits: 8 off.
        {"type 0 at 12", Option(0, -1, melee), {&x}, nullptr, &x, kLowestScore, 10.0f - 300.0f - 8.0f},
        {"type 0 on the current target",
         Option(0, -1, melee),
         {&x},
         &x,
         &x,
         kLowestScore,
         20.0f - 300.0f - 8.0f},
        // Below the threshold the score stops before the distance.
        {"type 0 below the threshold", Option(0, -1, melee), {&x}, nullptr, &x, 50.0f, 10.0f},
        // d = 30 - 5 = 25: 32.5 + 3 + 25 x min(2, 1); 1 away; 40 / 25 = 1 hit.
        {"type 1", Option(1, 0, bolt, 15.0f, 1), three, nullptr, &near, kLowestScore,
         32.5f + 3.0f + 25.0f - 25.0f - 2.0f},
        // near 25 + beside 30, far outside the radius 1.5: d = 55.
        {"type 2 sums the area", Option(2, 1, bolt, 15.0f, 5, 1.5f), three, nullptr, &near, kLowestScore,
         55.0f * 1.3f + 3.0f + 55.0f * 3.0f - 25.0f - 0.0f},
        // 55 x floor(20 / 8) = 110; 40 / 110 = 0 hits.
        {"type 3 over time", Option(3, 2, bolt, 15.0f, 0, 1.5f, 20), three, nullptr, &near, kLowestScore,
         110.0f * 1.3f + 3.0f - 25.0f},
        {"type 4", Option(4, 3, {}, 10.0f, 4, 0.0f, 30), three, nullptr, &near, kLowestScore,
         1.0f + 2.0f - 25.0f},
        // Support options reach with their range, at ten times the weight.
        {"type 5 within its range", Option(5, 4, {}, 1.0f, 0, 0.0f, 9), three, nullptr, &near, kLowestScore,
         1.0f},
        {"type 5 two beyond its range",
         Option(5, 4, {}, 10.0f, 0, 0.0f, 9),
         {&x},
         nullptr,
         &x,
         kLowestScore,
         1.0f - 2.0f * 25.0f * 10.0f},
    };
    for (const Case& c : table)
        EXPECT_FLOAT_EQ(options.Evaluate(p, u, c.list, c.current, *c.candidate, c.threshold, c.option),
                        c.score)
            << c.name;
}

TEST_F(AttackTest, EvaluateRefusesWhatCannotHelp) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& x = AddFighter(2, 11.0f, 10.0f, 1);
    const Vector3 p = u.GetLocalPosition();
    CAttackOptions options;
    // Standing still, an enemy takes no damage over time.
    x.halfAction = 0;
    EXPECT_EQ(options.Evaluate(p, u, {&x}, nullptr, x, kLowestScore, Option(3, 0, {}, 5.0f, 0, 2.0f, 40)),
              kInvalidScore);
    x.halfAction = 2;
    EXPECT_GT(options.Evaluate(p, u, {&x}, nullptr, x, kLowestScore, Option(3, 0, {}, 5.0f, 0, 2.0f, 40)),
              kLowestScore);
    // An effect the candidate already carries.
    EffectRecord effect;
    // The code is compared with the option's kind value. Kind 30 is therefore refused for types 4,
    // 5 and 6, while kind 31 on the same unit still scores, so other effects do not get in the
    // way.
    effect.code = 30;
    x.AddEffect(effect);
    for (std::int32_t type : {4, 5, 6}) {
        EXPECT_EQ(
            options.Evaluate(p, u, {&x}, nullptr, x, kLowestScore, Option(type, 0, {}, 5.0f, 0, 0.0f, 30)),
            kInvalidScore)
            << type;
        EXPECT_GT(
            options.Evaluate(p, u, {&x}, nullptr, x, kLowestScore, Option(type, 0, {}, 5.0f, 0, 0.0f, 31)),
            kLowestScore)
            << type;
    }
}

TEST_F(AttackTest, HealingScoresByTheAllysHealthAndStrength) {
    Fighter& healer = AddFighter(1, 10.0f, 10.0f);
    Fighter& ally = AddFighter(2, 12.0f, 10.0f);
    // The ally's brain has not built any options here, so its rating is set by hand. The heal
    // score for a badly hurt ally is a multiple of this number, not of the healer's own rating.
    BrainOf(ally).attackOptions.bestRating = 30.0f;
    // With range 8 the ally, 2 away, costs nothing for distance, so the scores below depend on the
    // health of the two units and on the ally's rating.
    const CAttackOption heal = Option(7, 0, {}, 8.0f, 2, 25.0f);
    const std::vector<CMapObject*> list{&healer, &ally};
    struct Case {
        std::int32_t allyHp;
        std::int32_t healerHp;
        float score;
    };
    // With 100 as the maximum the limits are easy to read. At 99 the ally is not worth a heal, at
    // 98 it is. At 34 it is still above a third and scores 7; at 20 it scores 3 x 30 = 90, or 4 x
    // 30 = 120 when the healer has all its hit points. An ally at 0 is scored like one at 20.
    const std::vector<Case> table = {
        {100, 40, kInvalidScore},
        {99, 40, kInvalidScore},
        {98, 40, 3.0f + 2.0f + 2.0f * 1.0f},
        {34, 40, 3.0f + 2.0f + 2.0f * 1.0f},
        // Under a third: three times the ally's rating, four when the healer is unhurt.
        {20, 40, 90.0f},
        {20, 100, 120.0f},
        {0, 100, 120.0f},
    };
    for (const Case& c : table) {
        ally.hp = c.allyHp;
        ally.maxHp = 100;
        healer.hp = c.healerHp;
        healer.maxHp = 100;
        // A new, empty CAttackOptions does the scoring, so nothing in the result can come from
        // options built earlier; the rating is read from the ally's brain.
        EXPECT_FLOAT_EQ(CAttackOptions().Evaluate(healer.GetLocalPosition(), healer, list, nullptr, ally,
                                                  kLowestScore, heal),
                        c.score)
            << c.allyHp << " / " << c.healerHp;
    }
}

TEST_F(AttackTest, AreaSpellsSpareTheCasterAndLowFriends) {
    struct Case {
        std::string name;
        int casterLayer;
        float casterHeight;
        bool friendNear;
        float enemyDistance;
        bool valid;
    };
    // The spell's radius is 5, so a caster 3 away from the enemy stands inside it and one 6 away
    // does not. Being inside matters for a flying caster or one lower than 0.5; exactly 0.5 is
    // high enough. A low friend near the enemy rules the choice out for a flying caster but not
    // for one on the ground.
    const std::vector<Case> table = {
        {"flying caster 3 away", 3, 1.8f, false, 3.0f, false},
        {"ground caster 3 away", 0, 1.8f, false, 3.0f, true},
        {"ground caster exactly 0.5 high", 0, 0.5f, false, 3.0f, true},
        {"low caster 3 away", 0, 0.4f, false, 3.0f, false},
        {"flying caster 6 away", 3, 1.8f, false, 6.0f, true},
        {"flying caster, a low friend by the enemy", 3, 1.8f, true, 6.0f, false},
        {"ground caster, a low friend by the enemy", 0, 1.8f, true, 6.0f, true},
    };
    // Counted up across all rows, as the fighters of earlier rows stay in the world at the same
    // spots. Each row has a caster with its own brain and candidate list.
    std::int32_t id = 10;
    for (const Case& c : table) {
        Fighter& u = AddFighter(id++, 10.0f, 10.0f);
        Fighter& e = AddFighter(id++, 10.0f + c.enemyDistance, 10.0f, 1);
        u.layer = c.casterLayer;
        u.height = c.casterHeight;
        CUnitLogic& brain = BrainOf(u);
        // The lists are filled by hand instead of by Build, which gives slot 1 an area option
        // without any spell behind it. A choice names its option by slot number, not by its place
        // in the list.
        brain.attackOptions.offensive = {Option(0, -1), Option(2, 1, {}, 10.0f, 0, 5.0f)};
        if (c.friendNear) {
            // The friend stands 6 from the enemy, the same distance as the caster. The flying
            // caster alone is accepted at 6 while this friend makes the choice invalid, so the two
            // distances are not judged by the same limit.
            Fighter& f = AddFighter(id++, 10.0f + c.enemyDistance, 16.0f, 0);
            f.layer = 0;
            f.height = 0.3f;
            brain.record.candidates.push_back(CObjectRef(&f));
        }
        brain.record.candidates.push_back(CObjectRef(&e));
        EXPECT_EQ(brain.attackOptions.IsChoiceValid(brain, {1, &e}), c.valid) << c.name;
        // Other types and no object are always valid; an unknown slot never.
        EXPECT_TRUE(brain.attackOptions.IsChoiceValid(brain, {-1, &e})) << c.name;
        // Slot 5 is in neither list, yet the choice is valid without an object and invalid with
        // one. The object therefore has to be looked at before the slot is searched for.
        EXPECT_TRUE(brain.attackOptions.IsChoiceValid(brain, {5, nullptr})) << c.name;
        EXPECT_FALSE(brain.attackOptions.IsChoiceValid(brain, {5, &e})) << c.name;
        brain.record.candidates.clear();
    }
}

// ---------------------------------------------------------------------------
// Choosing and starting

TEST_F(AttackTest, TheStandpointIsPlannedOncePerObject) {
    // Everything is made to fail, so the search cannot stop at a first success and has to go
    // through every pair of option and enemy. That makes the number of plans and reach tests
    // exact.
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    u.reachable = false;
    u.planSucceeds = false;
    // s % 3 gives the indices 0, 1 and 2, all of type 1, so all eight slots become offensive
    // options. With the plain attack that makes nine.
    for (int s = 0; s < 8; ++s)
        u.spells[std::size_t(s)] = Spell(s % 3); // damage spells
    CUnitLogic& brain = BrainOf(u);
    brain.RebuildAttackOptions();
    ASSERT_EQ(brain.attackOptions.offensive.size(), 9u);
    std::vector<CMapObject*> enemies;
    for (int i = 0; i < 10; ++i)
        enemies.push_back(&AddFighter(20 + i, 14.0f + float(i), 12.0f, 1));
    // Starts with a choice that must not survive, so the null object afterwards shows that
    // ChooseAttack clears it when nothing can be reached.
    AttackChoice choice{3, &u};
    brain.attackOptions.ChooseAttack(brain, choice, enemies, u.GetLocalPosition(), 0, false);
    EXPECT_EQ(choice.object, nullptr);
    EXPECT_LE(u.plans.size(), 10u);
    // Each enemy was tried: one plan each, approach the two radii, and the
    // reach tested from the enemy's own spot for every option.
    std::vector<CMapObject*> planned;
    for (const Fighter::Plan& p : u.plans) {
        planned.push_back(p.object);
        EXPECT_FLOAT_EQ(p.approach, u.GetRadius() + p.object->GetRadius());
    }
    // Both lists are sorted by address because the plans are made in order of score, not in the
    // order of enemies. Equality then means that each enemy was planned for exactly once.
    std::sort(planned.begin(), planned.end());
    std::vector<CMapObject*> sorted = enemies;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(planned, sorted);
    // Nine options for each of ten enemies give 90 tests against ten plans, so a failed plan is
    // remembered for the object and shared by all its options.
    EXPECT_EQ(u.reachTests.size(), 90u);
    // Lone unreachable objects go on the ignore list.
    for (CMapObject* e : enemies)
        EXPECT_TRUE(brain.record.IsIgnored(e)) << e->GetKey();
    // The next choice finds the same standpoints again, once per object.
    u.plans.clear();
    // The first call put all ten on the ignore list. Without this they would be passed over and
    // the second call would make no plans. That it makes ten again shows that standpoints are kept
    // for the length of one call and not longer.
    brain.record.ignored.clear();
    brain.attackOptions.ChooseAttack(brain, choice, enemies, u.GetLocalPosition(), 0, false);
    EXPECT_EQ(u.plans.size(), 10u);
}

TEST_F(AttackTest, TheBestReachableEntryIsChosen) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& a = AddFighter(2, 13.0f, 10.0f, 1);
    Fighter& b = AddFighter(3, 10.0f, 13.0f, 1); // as far as a
    Fighter& c = AddFighter(4, 11.0f, 10.0f, 1); // nearer
    CUnitLogic& brain = BrainOf(u);
    brain.RebuildAttackOptions();
    const Vector3 p = u.GetLocalPosition();
    // The same choice is used for every call below, so each result also proves that the call
    // replaced the one before it, down to the null object at the end.
    AttackChoice choice;

    // Equal scores: the one appended first.
    brain.attackOptions.ChooseAttack(brain, choice, {&a, &b}, p, 0, false);
    EXPECT_EQ(choice.object, &a);
    brain.attackOptions.ChooseAttack(brain, choice, {&b, &a}, p, 0, false);
    EXPECT_EQ(choice.object, &b);
    // The nearer one scores higher.
    brain.attackOptions.ChooseAttack(brain, choice, {&a, &b, &c}, p, 0, false);
    EXPECT_EQ(choice.object, &c);
    EXPECT_EQ(choice.slot, -1);
    // The reach is tested from the planned standpoint.
    u.planEnd = Vector3{12.0f, 10.0f, 0.0f};
    // From here the reach holds at the planned point alone. If the test were made from the unit's
    // own position, c would be refused; the single entry in reachTests shows that the search ended
    // with the first entry it tried.
    u.reachOnlyFrom = u.planEnd;
    u.reachTests.clear();
    brain.attackOptions.ChooseAttack(brain, choice, {&c, &b, &a}, p, 0, false);
    EXPECT_EQ(choice.object, &c);
    ASSERT_EQ(u.reachTests.size(), 1u);
    EXPECT_EQ(u.reachTests[0].from.x, 12.0f);
    // Unreachable: the next best, and the lone object is ignored for a while.
    u.unreachableObjects = {&c};
    brain.attackOptions.ChooseAttack(brain, choice, {&c, &b, &a}, p, 0, false);
    EXPECT_EQ(choice.object, &b);
    EXPECT_TRUE(brain.record.IsIgnored(&c));
    EXPECT_FALSE(brain.record.IsIgnored(&b));
    u.unreachableObjects.clear();
    // Standing still: no plan, the reach from where the unit stands.
    u.plans.clear();
    u.reachTests.clear();
    // planEnd is still x = 12, so a plan would lead to a point from which the reach fails.
    // Choosing a is possible only if the reach is tested from p, as the last argument asks.
    u.reachOnlyFrom = p;
    brain.attackOptions.ChooseAttack(brain, choice, {&a}, p, 0, true);
    EXPECT_EQ(choice.object, &a);
    EXPECT_TRUE(u.plans.empty());
    ASSERT_EQ(u.reachTests.size(), 1u);
    EXPECT_EQ(u.reachTests[0].from.x, p.x);
    // Nothing to choose from.
    brain.attackOptions.ChooseAttack(brain, choice, {}, p, 0, false);
    EXPECT_EQ(choice.object, nullptr);
    // Consider mode ignores enemies.
    brain.attackOptions.ChooseAttack(brain, choice, {&a}, p, 1, false);
    EXPECT_EQ(choice.object, nullptr);
}

TEST_F(AttackTest, TheRunningAttackIsKept) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& a = AddFighter(2, 13.0f, 10.0f, 1);
    Fighter& c = AddFighter(3, 11.0f, 10.0f, 1);
    CUnitLogic& brain = BrainOf(u);
    brain.RebuildAttackOptions();
    const Vector3 p = u.GetLocalPosition();
    // GetCurrentAttack reads the running attack back from the brain's action and target instead of
    // keeping a copy. Both must be set here: the attack action gives slot -1, and the target gives
    // the object.
    brain.actionState = kBrainAttack;
    brain.target.Assign(&a);
    AttackChoice running = brain.attackOptions.GetCurrentAttack(brain);
    EXPECT_EQ(running.object, &a);
    EXPECT_EQ(running.slot, -1);
    AttackChoice choice;
    // A single candidate and no support: the running attack at once.
    u.reachable = false;
    // a is not in the list, yet it is the answer: with a running attack and one candidate the list
    // is not scored. The reach is off and no test is recorded, so the running attack is not
    // checked again on this path.
    brain.attackOptions.ChooseAttack(brain, choice, {&c}, p, 0, false);
    EXPECT_EQ(choice.object, &a);
    EXPECT_TRUE(u.reachTests.empty());
    // A nearer enemy beats the running attack's 10 bonus.
    u.reachable = true;
    // c is 1 away and a is 3 away, which makes 50 points at 25 a unit. The other terms are equal,
    // so c still leads by 40 after the bonus of 10.
    brain.attackOptions.ChooseAttack(brain, choice, {&a, &c}, p, 0, false);
    EXPECT_EQ(choice.object, &c);
    // Every better entry unreachable: the running attack stays.
    u.reachable = false;
    brain.attackOptions.ChooseAttack(brain, choice, {&a, &c}, p, 0, false);
    EXPECT_EQ(choice.object, &a);
    // Neither a running attack nor a unit target.
    brain.actionState = kBrainWalkAndLook;
    EXPECT_EQ(brain.attackOptions.GetCurrentAttack(brain).object, nullptr);
    brain.actionState = kBrainUse;
    // For a use the slot is taken from the action parameter. The unit has no spell in slot 4, so
    // the value is passed on without being looked up in the options.
    brain.actionParameter = 4;
    EXPECT_EQ(brain.attackOptions.GetCurrentAttack(brain).slot, 4);
}

TEST_F(AttackTest, ConsideringHealsAWoundedAllyAndStartsTheUse) {
    Fighter& healer = AddFighter(1, 10.0f, 10.0f);
    Fighter& ally = AddFighter(2, 14.0f, 10.0f);
    Fighter& enemy = AddFighter(3, 11.0f, 10.0f, 1);
    healer.spells[3] = Spell(24, 8.0f, 1, 0.0f, 30.0f);
    CUnitLogic& brain = BrainOf(healer);
    brain.RebuildAttackOptions();
    ASSERT_EQ(brain.attackOptions.support.size(), 1u);
    brain.record.candidates = {CObjectRef(&ally), CObjectRef(&enemy)};
    // Considering measures from the brain's home. Setting it to where the healer stands keeps the
    // ally well inside the limit, so the extra reach test for units far from home plays no part
    // here.
    brain.home = healer.GetLocalPosition();
    brain.previousHome = brain.home;
    // The ally never builds its options, so it gets a rating by hand. Once it is below a third of
    // its health, the unhurt healer scores the heal at 4 x 12 = 48.
    BrainOf(ally).attackOptions.bestRating = 12.0f;

    // Healthy: nothing.
    brain.attackOptions.ConsiderAttack(brain, false);
    EXPECT_TRUE(healer.uses.empty());
    EXPECT_EQ(brain.actionState, kBrainIdle);
    // Wounded: the heal on the ally, action 4 with the slot.
    ally.hp = 10;
    brain.attackOptions.ConsiderAttack(brain, false);
    ASSERT_EQ(healer.uses.size(), 1u);
    EXPECT_EQ(healer.uses[0].first, 3);
    EXPECT_EQ(healer.uses[0].second, &ally);
    EXPECT_EQ(brain.actionState, kBrainUse);
    EXPECT_EQ(brain.actionParameter, 3);
    EXPECT_EQ(brain.GetTarget(), &ally);
    // The same choice again is the running one: no second order.
    brain.attackOptions.ConsiderAttack(brain, false);
    EXPECT_EQ(healer.uses.size(), 1u);
    // An ignored ally is not helped; the healer itself is.
    brain.actionState = kBrainIdle;
    brain.record.Ignore(&ally, 20);
    healer.hp = 5;
    brain.attackOptions.ConsiderAttack(brain, false);
    ASSERT_EQ(healer.uses.size(), 2u);
    EXPECT_EQ(healer.uses[1].second, &healer);
}

TEST_F(AttackTest, ConsideringAwayFromHomeFirstTestsTheReachFromWhereTheUnitStands) {
    // A wounded ally beyond 30.0 of the brain's home area is helped only
    // when the heal reaches it from where the healer stands; nearer home the
    // healer may walk to a standpoint first.
    struct Case {
        const char* what;
        Vector3 home;
        bool reachOnlyFromStandpoint;
        std::vector<float> reachFromX; // where the reach was tested from, in order
        std::size_t plans;
        bool healed;
    } cases[] = {
        {"near home: the standpoint is planned", {12.0f, 0.0f, 0.0f}, true, {13.0f}, 1, true},
        {"away from home, reached from here", {60.0f, 0.0f, 0.0f}, false, {10.0f, 13.0f}, 1, true},
        {"away from home, out of reach from here", {60.0f, 0.0f, 0.0f}, true, {10.0f}, 0, false},
    };
    std::int32_t id = 1;
    float y = 10.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Fighter& healer = AddFighter(id++, 10.0f, y);
        Fighter& ally = AddFighter(id++, 16.0f, y);
        healer.spells[3] = Spell(24, 8.0f, 1, 0.0f, 30.0f);
        // Each row needs its own standpoint with its own y, since reachOnlyFrom is compared in x
        // and y.
        healer.planEnd = {13.0f, y, 0.0f};
        if (k.reachOnlyFromStandpoint)
            healer.reachOnlyFrom = healer.planEnd;
        ally.hp = 10;
        CUnitLogic& brain = BrainOf(healer);
        brain.RebuildAttackOptions();
        brain.record.candidates = {CObjectRef(&ally)};
        // Both homes are set alike, so the distance from home is the same whichever of them is
        // used.
        brain.home = brain.previousHome = {k.home.x, y, 0.0f};
        BrainOf(ally).attackOptions.bestRating = 12.0f;

        brain.attackOptions.ConsiderAttack(brain, false);
        // The x values alone are compared, because y is the same for healer, ally and standpoint
        // within a row.
        std::vector<float> from;
        for (const Fighter::Reach& r : healer.reachTests)
            from.push_back(r.from.x);
        EXPECT_EQ(from, k.reachFromX);
        EXPECT_EQ(healer.plans.size(), k.plans);
        EXPECT_EQ(healer.uses.size(), k.healed ? 1u : 0u);
        EXPECT_EQ(brain.actionState, k.healed ? kBrainUse : kBrainIdle);
        // A lone object out of reach is ignored for a while.
        EXPECT_EQ(brain.record.IsIgnored(&ally), !k.healed);
        // Moves the next pair to a line of its own, so units left from the rows before do not
        // stand in the same place.
        y += 8.0f;
    }
}

TEST_F(AttackTest, ConsideringLeavesOutTheEffectsOfNearAllies) {
    // Type 6 options (effects on allies near the caster) are chosen when the
    // brain looks for an attack, never when it only considers one.
    Fighter& caster = AddFighter(1, 10.0f, 10.0f);
    Fighter& ally = AddFighter(2, 12.0f, 10.0f);
    Fighter& enemy = AddFighter(3, 11.0f, 12.0f, 1);
    caster.spells[5] = Spell(12, 8.0f);
    CUnitLogic& brain = BrainOf(caster);
    brain.RebuildAttackOptions();
    ASSERT_EQ(Kinds(brain.attackOptions.support),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 5}}));
    brain.record.candidates = {CObjectRef(&ally)};
    brain.home = brain.previousHome = caster.GetLocalPosition();
    // The ally has no effect on it and is within the range of 8, so the option would be open. No
    // use may follow all the same, because the type itself is left out when considering.
    brain.attackOptions.ConsiderAttack(brain, false);
    EXPECT_TRUE(caster.uses.empty());
    AttackChoice choice;
    brain.attackOptions.ChooseAttack(brain, choice, {&enemy}, caster.GetLocalPosition(), 0, false);
    // Slot 5 wins because it pays nothing for an ally within its range. The plain attack on the
    // enemy, about 2.24 away, scores about 10 - 55.9 - 8 = -53.9. Which friendly unit is picked is
    // left open, so the next check asks just for an object.
    EXPECT_EQ(choice.slot, 5);
    EXPECT_NE(choice.object, nullptr);
}

TEST_F(AttackTest, StartAttackGivesTheOrderOfTheSlot) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& e = AddFighter(2, 11.0f, 10.0f, 1);
    CUnitLogic& brain = BrainOf(u);
    FakeHalf& half = HalfOf(u);
    struct Case {
        std::int32_t slot;
        std::int32_t instantSlot;
        std::int32_t action;
        std::size_t uses;
        std::size_t attacks;
    };
    // The value -1000 matches no slot. Slot -1 goes to the half as an attack order, any other to
    // the unit as a use. When the slot equals instantSlot the use is still ordered but the brain
    // stays idle, since there is no lasting action to wait for. The target is set in all three
    // cases.
    const std::vector<Case> table = {
        {-1, -1000, kBrainAttack, 0, 1},
        {2, -1000, kBrainUse, 1, 0},
        {2, 2, kBrainIdle, 1, 0},
    };
    for (const Case& c : table) {
        brain.actionState = kBrainIdle;
        // Without this reset the target of the row before would still be there and the check at
        // the end of the loop would prove nothing.
        brain.target.Reset();
        u.uses.clear();
        half.orders.clear();
        half.instantSlot = c.instantSlot;
        brain.attackOptions.StartAttack(brain, {c.slot, &e});
        EXPECT_EQ(brain.actionState, c.action) << c.slot << " " << c.instantSlot;
        EXPECT_EQ(u.uses.size(), c.uses) << c.slot;
        EXPECT_EQ(half.orders.size(), c.attacks) << c.slot;
        if (c.attacks) {
            EXPECT_EQ(half.orders[0].kind, "attack");
            EXPECT_EQ(half.orders[0].parameter, 6 * 1000 + 28);
        }
        EXPECT_EQ(brain.GetTarget(), &e);
    }
    // No object: nothing.
    half.orders.clear();
    brain.attackOptions.StartAttack(brain, {-1, nullptr});
    EXPECT_TRUE(half.orders.empty());
}

TEST_F(AttackTest, GroundPointSpellsCannotAimAtStandingObjects) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    Fighter& e = AddFighter(2, 13.0f, 10.0f, 1);
    // The last argument marks the spell as cast at a point, the property this test depends on. The
    // reach is left unrestricted, so a refusal below cannot come from CanAttackObjectFrom.
    u.spells[0] = Spell(3, 12.0f, 1, 2.0f, 10.0f, 0, true);
    CUnitLogic& brain = BrainOf(u);
    brain.RebuildAttackOptions();
    struct Case {
        int layer;
        float height;
        bool can;
    };
    // A target on layer 0 at least 0.5 high is refused, with 0.5 itself on the refused side. It
    // can be aimed at when it is lower than that or on another layer.
    const std::vector<Case> table = {{0, 1.8f, false}, {0, 0.5f, false}, {0, 0.4f, true}, {2, 1.8f, true}};
    for (const Case& c : table) {
        e.layer = c.layer;
        e.height = c.height;
        EXPECT_EQ(brain.attackOptions.CanAttackFrom(brain, {0, &e}, false), c.can)
            << c.layer << " " << c.height;
        // The plain attack is not cast at a point.
        EXPECT_TRUE(brain.attackOptions.CanAttackFrom(brain, {-1, &e}, false));
    }
    // The unit itself needs no standpoint.
    u.plans.clear();
    EXPECT_TRUE(brain.attackOptions.CanAttackFrom(brain, {-1, &u}, false));
    EXPECT_TRUE(u.plans.empty());
    // A failed plan measures from the object's own position.
    u.planSucceeds = false;
    u.reachTests.clear();
    // With no planned point, the reach is tested from the object's own x = 13 instead of the
    // unit's 10. The plan was still asked for, with the limit for 3 units of distance: 3 x 3 + 10
    // = 19.
    brain.attackOptions.CanAttackFrom(brain, {-1, &e}, false);
    ASSERT_EQ(u.reachTests.size(), 1u);
    EXPECT_EQ(u.reachTests[0].from.x, 13.0f);
    ASSERT_EQ(u.plans.size(), 1u);
    EXPECT_FLOAT_EQ(u.plans[0].limit, 3.0f * 3.0f + 10.0f);
}

// ---------------------------------------------------------------------------
// The image

std::vector<std::uint8_t> SavedBytes(const CAttackOptions& o) {
    CMemoryStream s;
    o.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Loads from a stream of exactly these bytes. left reports what Load did not read, which shows
// whether it took a byte too many or too few; it is filled after a failed load as well.
bool LoadBytes(CAttackOptions& o, const std::vector<std::uint8_t>& bytes, std::int32_t version,
               std::int64_t* left = nullptr, std::string* error = nullptr) {
    CMemoryStream s;
    if (!bytes.empty())
        s.Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, so without going back to the start Load would find
    // nothing to read.
    s.Seek(0);
    const bool ok = o.Load(s, version, error);
    if (left)
        *left = s.GetRemaining();
    return ok;
}

TEST(AttackOptionsImage, EachVersionReadsItsForm) {
    const attackoptionswriter::OptionsFields sample = attackoptionswriter::SampleOptions();
    // The versions stand on both sides of the two changes of form: 74 and 75, then 89 and 90.
    // Below 75 the options take no bytes, from 75 to 89 there is one short list, and from 90 on
    // there are two full lists and the best rating.
    for (std::int32_t version : {0, 68, 74, 75, 80, 89, 90, 102, 113}) {
        const std::vector<std::uint8_t> bytes = attackoptionswriter::BuildOptionsImage(sample, version);
        std::vector<std::uint8_t> withTail = bytes;
        withTail.push_back(0xAB); // the next field of the brain
        CAttackOptions o;
        // Old contents that every version must replace. Below 75 Load reads nothing but still has
        // to succeed and empty the lists, or these values would live on.
        o.offensive = {Option(0, -1)};
        o.bestRating = 5.0f;
        std::int64_t left = -1;
        ASSERT_TRUE(LoadBytes(o, withTail, version, &left)) << version;
        // Just the added tail byte may remain. Reading more or less would shift every field of the
        // brain that follows in the save.
        EXPECT_EQ(left, 1) << version;
        if (version < 75) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_TRUE(o.offensive.empty()) << version;
            EXPECT_TRUE(o.support.empty());
            EXPECT_EQ(o.bestRating, 0.0f);
            continue;
        }
        ASSERT_EQ(o.offensive.size(), sample.offensive.size()) << version;
        if (version < 90) {
            // An option takes 24 bytes here against 40 in the full form. The short form has no
            // type, so it is derived from the slot: -1 becomes type 0 and any other slot type 1.
            // The range is set to 1, and support and best rating stay empty.
            EXPECT_EQ(bytes.size(), 4u + 24u * sample.offensive.size());
            EXPECT_TRUE(o.support.empty());
            EXPECT_EQ(o.bestRating, 0.0f);
            for (std::size_t i = 0; i < o.offensive.size(); ++i) {
                const auto& f = sample.offensive[i];
                Damage d{};
                std::copy(std::begin(f.damage), std::end(f.damage), d.begin());
                EXPECT_TRUE(o.offensive[i] == Option(f.slot >= 0 ? 1 : 0, f.slot, d, 1.0f))
                    << version << " " << i;
            }
            continue;
        }
        EXPECT_EQ(bytes.size(), 4u + 40u * sample.offensive.size() + 4u + 40u * sample.support.size() + 4u);
        ASSERT_EQ(o.support.size(), sample.support.size());
        EXPECT_EQ(o.bestRating, sample.bestRating);
        for (std::size_t i = 0; i < o.support.size(); ++i) {
            const auto& f = sample.support[i];
            Damage d{};
            std::copy(std::begin(f.damage), std::end(f.damage), d.begin());
            EXPECT_TRUE(o.support[i] ==
                        Option(f.type, f.slot, d, f.range, f.extraTargets, f.radius, f.kindValue));
        }
        // The full form saves back to the same bytes.
        EXPECT_EQ(SavedBytes(o), bytes) << version;
    }
}

// Each image differs from a good one in a single respect, so a row that loads points to the check
// that is gone. Load has to finish reading and checking before it changes the object, as a failure
// can come as late as the last byte.
TEST(AttackOptionsImage, BadImagesAreRefusedAndChangeNothing) {
    using attackoptionswriter::BuildOptionsImage;
    const attackoptionswriter::OptionsFields sample = attackoptionswriter::SampleOptions();
    auto full = BuildOptionsImage(sample, 113);
    auto old = BuildOptionsImage(sample, 80);
    // Returns a changed copy with a 32-bit count written low byte first at the given place,
    // leaving the good image usable for the other rows.
    auto withCount = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t count) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(std::uint32_t(count) >> (8 * i));
        return b;
    };
    // The second count follows the first count's 4 bytes and the 40 bytes of each offensive
    // option.
    const std::size_t supportAt = 4 + 40 * sample.offensive.size();
    auto badType = sample;
    badType.offensive[1].type = 5;
    auto badSupport = sample;
    badSupport.support[0].type = 2;
    auto badSlot = sample;
    badSlot.support[1].slot = 8;
    auto highSlot = sample;
    highSlot.offensive[1].slot = 8;
    auto lowSlot = sample;
    lowSlot.offensive[2].slot = -2;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int32_t version;
    };
    // Counts have to be checked against the bytes left before any memory is set aside: 0x7FFFFFFF
    // options of 40 bytes would overflow a 32-bit size. The cut at 50 falls 6 bytes into the
    // second option, since the first ends at 44. Slots run from -1 to 7, so -2 and 8 are the
    // nearest bad values.
    const std::vector<Case> table = {
        {"empty", {}, 113},
        {"a short count", {1, 0}, 113},
        {"a negative count", withCount(full, 0, -1), 113},
        {"a count past the bytes", withCount(full, 0, 1000000), 113},
        {"the largest count", withCount(full, 0, 0x7FFFFFFF), 113},
        {"a support count past the bytes", withCount(full, supportAt, 3), 113},
        {"no best rating", std::vector<std::uint8_t>(full.begin(), full.end() - 1), 113},
        {"cut inside an option", std::vector<std::uint8_t>(full.begin(), full.begin() + 50), 113},
        {"a support type offensive", BuildOptionsImage(badType, 113), 113},
        {"an offensive type in support", BuildOptionsImage(badSupport, 113), 113},
        {"slot 8", BuildOptionsImage(badSlot, 113), 113},
        {"slot -2", BuildOptionsImage(lowSlot, 113), 113},
        {"old form: a count past the bytes", withCount(old, 0, 6), 80},
        {"old form: a negative count", withCount(old, 0, -3), 80},
        {"old form: slot 8", BuildOptionsImage(highSlot, 89), 89},
        {"old form: slot -2", BuildOptionsImage(lowSlot, 75), 75},
        {"old form: the full form's bytes short", std::vector<std::uint8_t>(old.begin(), old.end() - 2), 80},
    };
    for (const Case& c : table) {
        CAttackOptions o;
        o.offensive = {Option(0, -1, {0, 9, 0, 0, 0, 0, 0, 0}, 2.0f)};
        o.support = {Option(7, 3)};
        o.bestRating = 9.0f;
        // A full copy taken before the load. Both lists and the rating hold something, so a Load
        // that cleared or filled even one of them before failing would be noticed.
        const CAttackOptions before = o;
        std::string error;
        EXPECT_FALSE(LoadBytes(o, c.bytes, c.version, nullptr, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(o == before) << c.name;
    }
}

TEST_F(AttackTest, BuiltOptionsSaveAndLoadUnchanged) {
    Fighter& u = AddFighter(1, 10.0f, 10.0f);
    // Slots 0, 1, 4 and 6 give types 2, 3, 7 and 5, so with the plain attack both lists are
    // filled. The best rating to be carried over is 15 x 1.3 = 19.5, from slot 1.
    u.spells[0] = Spell(5, 14.0f, 3, 4.5f, 50.0f, 80);
    u.spells[1] = Spell(6, 9.0f, 0, 2.5f, 10.0f, 44);
    u.spells[4] = Spell(24, 7.0f, 1, 3.0f, 35.0f, 12);
    u.spells[6] = Spell(29, 7.0f, 2, 0.0f, 1.0f, 100);
    CAttackOptions built;
    built.Build(&u);
    const std::vector<std::uint8_t> bytes = SavedBytes(built);
    CAttackOptions loaded;
    // Save writes the full form, so the bytes must be read with a version that expects it; an
    // older one would take the 40-byte options for 24-byte ones.
    ASSERT_TRUE(LoadBytes(loaded, bytes, CAttackOptions::kFullVersion));
    EXPECT_TRUE(loaded == built);
    EXPECT_EQ(SavedBytes(loaded), bytes);
}

} // namespace
