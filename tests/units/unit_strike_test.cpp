// The strike of the unit server half with real items and spells from small
// written databases: the combat parameters of named and unnamed units with
// and without weapons, the blow of a named swordsman with its skill from
// the world's 15-bit sequence, arrows that carry the blow or are lost, the
// noise of blows, and the payment of casts from wands, scrolls and mana.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/named_variables.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/server_halves.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_item_link.h"
#include "units/unit_server.h"

namespace {

using gamedatatest::ItemTest;
using unittest::FakePlayer;
using unittest::MakeUnit;
using unittest::UnitManager;

// Byte offsets of two floats in the parameters of a map half, for use with Set and Get.
constexpr int kManaOffset = 20;
constexpr int kMaxManaOffset = 24;

// A world that records what the server half asks of it instead of acting. Tests read the lists
// after a call and clear them between cases, since they only grow.
class StrikeWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return 100; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return nullptr; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 2; }
    void EmitNoise(CUnit&, float loudness, int kind) override { noises.push_back({loudness, kind}); }
    // The projectile of the tests hands its blow over when it arrives.
    bool ShootArrow(CUnit& shooter, CMapObject& target, const Vector3&, const HitRecord& blow) override {
        // False tells the shooter that no projectile left. The blow is then lost, not dealt
        // directly.
        if (!arrows)
            return false;
        flying.push_back({&shooter, &target, blow});
        return true;
    }
    void ApplySpell(CSpell& spell, CUnit& caster, const Vector3&, CMapObject* target, const Vector3&) override {
        // The cast is recorded before the hook runs, so it is in the list even when the hook
        // changes the unit's equipment.
        spells.push_back({&spell, &caster, target});
        if (onSpell)
            onSpell();
    }
    void MarkItemChanged(CUnit&, IUnitItem& item, float) override { changed.push_back(&item); }

    struct Arrow {
        CUnit* shooter;
        CMapObject* target;
        // Held by value, so the blow in flight does not depend on the shooter's own record.
        HitRecord blow;
    };
    struct Cast {
        CSpell* spell;
        CUnit* caster;
        CMapObject* target;
    };
    bool arrows = true;
    // What a spell does to the world as it is applied.
    std::function<void()> onSpell;
    std::vector<std::pair<float, int>> noises;
    std::vector<Arrow> flying;
    std::vector<Cast> spells;
    std::vector<IUnitItem*> changed;
};

// A server half that notes blows instead of suffering them, which leaves the target's health out
// of the strike tests.
class TargetServer : public CUnitServer {
public:
    // Puts an order in place directly, without the checks and start-up of a normally given one.
    void SetCurrent(const CUnitOrder& order) { current_ = order; }
    int TakeBlow(const HitRecord& blow, CUnit* attacker, CMapObject*) override {
        blows.push_back({blow, attacker});
        return 1;
    }
    // The arrival of a projectile.
    void Arrive(const StrikeWorld::Arrow& arrow) { TakeBlow(arrow.blow, arrow.shooter, nullptr); }
    // Each blow with its attacker, in the order of arrival.
    std::vector<std::pair<HitRecord, CUnit*>> blows;
};

// Fixture that builds units with known natural values, gives them items from the database and
// connects their server halves to the recording world.
class UnitStrikeTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        worlds.Set(&world);
    }
    void TearDown() override {
        // The units go first, while the fixture still holds its own references to their items. The
        // items follow, and the base fixture comes last.
        unittest::ReleaseUnits(units, nullptr, true);
        for (CItem* item : items)
            item->Release();
        ItemTest::TearDown();
    }

    // Makes a unit with fixed stats, binds a server half to it and returns the half. The reference
    // stays valid when more units are spawned, because the vector holds pointers and the halves
    // themselves do not move.
    TargetServer& Spawn(const Vector3& at, bool named, IUnitPlayer* player = nullptr) {
        // A named unit's key is made from a name; the others take plain
        // keys, not the next one after a named key.
        const std::int32_t key = named ? NameToObjectId("striker" + std::to_string(units.size()))
                                       : 100 + static_cast<std::int32_t>(units.size());
        CUnit* unit = static_cast<CUnit*>(manager.RegisterInstant(50, key));
        // The fixture's own reference, which keeps the unit alive until TearDown.
        unit->AddRef();
        CUnitStats stats;
        stats.speed = 1.0f;
        stats.actions = 1.0f;
        // 25 is the neutral value of a stat: it adds nothing to a skill, so expected numbers need
        // no correction.
        stats.strength = stats.dexterity = stats.intelligence = 25.0f;
        stats.bareHandReach = 0.5f;
        stats.bareHandClass = 8;
        stats.naturalAttack = 20.0f;
        // The fraction is there on purpose: it shows that defence is cut to 11 and not rounded to
        // 12.
        stats.naturalDefence = 11.7f;
        stats.naturalWeight = 3.0f;
        // Minimum 2 and range 1 make the natural damage 2 to 3, and the share below puts all of it
        // on kind 2.
        stats.naturalDamageMin = 2.0f;
        stats.naturalDamageRange = 1.0f;
        stats.naturalDamage[2] = 1.0f;
        stats.attackSpread = 4.0f;
        unit->SetUnitStats(stats);
        unit->SetLocalPosition(at);
        TargetServer& half = unittest::BindServerHalf(*unit, halves);
        if (player)
            unit->SetPlayer(player);
        units.push_back(unit);
        return half;
    }
    // The reference goes into items and is released in TearDown. An unknown name fails the test
    // but still returns null, so callers that go on must check.
    CItem* Make(const char* name) {
        CItem* item = Items().CreateItem(name);
        EXPECT_NE(item, nullptr) << name;
        if (item)
            items.push_back(item);
        return item;
    }
    // Meant for a unit without weapons, because the new one has to land in slot 0. A failed
    // assertion leaves only this helper, not the calling test.
    void Wield(TargetServer& half, const char* name) {
        IMapUnit& map = *half.GetUnit();
        ASSERT_EQ(map.AddWeapon(Make(name)), 0);
        half.GetUnit()->SetCurrentWeapon(0);
    }
    // Runs an expected number through the same size scaling as the code under test, so that the
    // tables can hold plain values.
    static float Scaled(TargetServer& half, float x) { return CUnitStats::ScaleBySizeEffects(half.GetUnit(), x); }

    StrikeWorld world;
    UnitManager manager;
    FakePlayer player{1, 1};
    std::vector<std::unique_ptr<TargetServer>> halves;
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
    std::vector<CItem*> items;
    // The units hold plain pointers to these, so they must outlast them: they go with the fixture,
    // after TearDown has released the units.
    std::vector<std::unique_ptr<CMapObjectServer>> mapHalves;
};

TEST_F(UnitStrikeTest, CombatParametersComeFromTheWeaponOnlyForNamedUnits) {
    struct Case {
        bool named;
        const char* weapon; // none: bare-handed
        std::int32_t weaponClass;
        float min, max; // before size scaling; weapons: from the item
        bool fromWeapon;
    };
    // The unnamed unit shows the split: it reports the weapon's class 0 but keeps its natural
    // damage of 2 to 3. Only for named units do the damage numbers come from the item.
    const Case cases[] = {
        {true, "sword.iron", 0, 3.0f, 7.0f, true},
        {false, "sword.iron", 0, 2.0f, 3.0f, false},
        {true, nullptr, 8, 2.0f, 3.0f, false},
        {true, "bow.oak", 5, 3.0f, 7.0f, true},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        TargetServer& half = Spawn(Vector3{x += 3.0f, 0.0f, 0.0f}, c.named);
        if (c.weapon)
            Wield(half, c.weapon);
        CombatParams r;
        half.GetCombatParams(r);
        EXPECT_EQ(r.weaponClass, c.weaponClass) << (c.weapon ? c.weapon : "bare");
        float min = c.min, max = c.max;
        if (c.fromWeapon) {
            // For weapons the item's own numbers replace the 3 and 7 of the table, so the test
            // does not depend on the written database.
            const auto* weapon = static_cast<CItemWeapon*>(LinkedItem(half.GetWieldedWeapon()));
            min = weapon->minDamage;
            max = weapon->minDamage + weapon->damageSpread;
            // Guards the test itself: a weapon minimum of 2 would look the same as the natural
            // one.
            EXPECT_NE(min, 2.0f);
        }
        EXPECT_FLOAT_EQ(r.damageMin, Scaled(half, min));
        EXPECT_FLOAT_EQ(r.damageMax, Scaled(half, max));
        EXPECT_EQ(r.attackSpread, 4.0f);
        if (!c.fromWeapon) {
            EXPECT_EQ(r.weight, 3.0f);
            EXPECT_EQ(r.attack, 20);
            EXPECT_EQ(r.defence, 11) << "truncated";
        } else {
            // A named unit strikes with the weight of the weapon's prototype, found by item id, in
            // place of its natural 3.
            EXPECT_EQ(r.weight, GetWeaponWeight(LinkedItem(half.GetWieldedWeapon())->itemId));
        }
        if (c.weaponClass == 5) {
            EXPECT_EQ(r.defence, 0) << "bows do not defend";
        }
        if (!c.weapon) {
            EXPECT_EQ(r.damageKind, 0) << "no kind in the unit-stats record: left as it was";
        }
    }
}

TEST_F(UnitStrikeTest, ANamedSwordsmansBlowTakesItsSkillFromTheWorldsBlowSequence) {
    TargetServer& a = Spawn(Vector3{1, 1, 0}, true);
    Wield(a, "sword.iron");
    auto* sword = static_cast<CItemWeapon*>(LinkedItem(a.GetWieldedWeapon()));
    // A marker value, to be found again in the blow's weapon word.
    sword->hitValue = 77;
    // A fixed seed makes the draws below repeatable.
    world.SeedBlowRandom(1);
    // Draws 41, 18467, 6334, 26500 give k = r x 5 / 32767 mod 5 = 0, 2, 0, 4.
    const float skills[] = {-4.0f, 0.0f, -4.0f, 4.0f};
    // The skill is 2k - 4, so k = 0, 2, 0, 4 gives -4, 0, -4, 4. The four matches in a row also
    // show that a blow takes exactly one number from this sequence; a second draw would shift the
    // later ones.
    for (float skill : skills) {
        HitRecord blow;
        a.BuildBlow(blow, false, 2, false);
        EXPECT_EQ(blow.skill, skill);
        EXPECT_EQ(blow.weaponWord, 77);
        // The sword puts its whole damage on kind 1, so the shares of the other kinds stay empty.
        EXPECT_EQ(blow.shares[1], 1.0f);
        EXPECT_EQ(blow.shares[0], 0.0f);
        // The amount is random within the weapon's range, so only its limits are checked, with a
        // little room for float error.
        EXPECT_GE(blow.amount, Scaled(a, sword->minDamage) - 1e-4f);
        EXPECT_LE(blow.amount, Scaled(a, sword->minDamage + sword->damageSpread) + 1e-4f);
        EXPECT_EQ(blow.location, 2);
        EXPECT_EQ(blow.calledShot, 0);
    }
}

TEST_F(UnitStrikeTest, ArrowsCarryTheBlowAndABlowWithoutProjectileIsLost) {
    struct Case {
        const char* weapon;
        bool arrows;
        bool shot;        // a projectile leaves
        bool hitAtOnce;   // the target takes the blow at the strike
        float backstab;
        bool heard;
    };
    // A sword hits at once, and a backstab power above 1 makes the blow silent. A bow hands its
    // blow to the projectile and is heard. A crossbow whose projectile cannot leave does nothing:
    // no hit, no later arrival and no noise.
    const Case cases[] = {
        {"sword.iron", true, false, true, 1.0f, true},
        {"sword.iron", true, false, true, 2.5f, false},
        {"bow.oak", true, true, false, 1.0f, true},
        {"crossbow.iron", false, false, false, 1.0f, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        world.flying.clear();
        world.noises.clear();
        TargetServer& a = Spawn(Vector3{x += 5.0f, 0, 0}, true);
        TargetServer& b = Spawn(Vector3{x + 1.0f, 0, 0}, false);
        Wield(a, c.weapon);
        world.arrows = c.arrows;
        HitRecord blow;
        a.BuildBlow(blow, false, 1, false);
        // Set after the blow is built, so that the case decides whether it counts as a backstab,
        // not the positions of the two units.
        blow.backstabPower = c.backstab;
        a.DeliverMeleeBlow(b.GetUnit(), blow);
        EXPECT_EQ(world.flying.size(), c.shot ? 1u : 0u) << c.weapon;
        EXPECT_EQ(b.blows.size(), c.hitAtOnce ? 1u : 0u) << c.weapon;
        EXPECT_EQ(world.noises.size(), c.heard ? 1u : 0u) << c.weapon;
        if (c.heard) {
            // 26 is the noise kind expected for sword and bow alike.
            EXPECT_EQ(world.noises[0].second, 26);
        }
        if (c.shot) {
            // Until this call the target has taken nothing. The arrival hands over the stored copy
            // and names the shooter as the attacker.
            b.Arrive(world.flying[0]);
            ASSERT_EQ(b.blows.size(), 1u);
            EXPECT_EQ(b.blows[0].first.ToImage(), blow.ToImage()) << "the arrow carries the blow as it was";
            EXPECT_EQ(b.blows[0].second, a.GetUnit());
        }
    }
}

TEST_F(UnitStrikeTest, CastsArePaidFromChargesOrManaAndUnitsWithoutPlayersCastForFree) {
    TargetServer& caster = Spawn(Vector3{2, 2, 0}, true, &player);
    TargetServer& monster = Spawn(Vector3{8, 2, 0}, false);
    IMapUnit& hero = *caster.GetUnit();
    CItem* scroll = Make("scroll");
    CItem* wand = Make("wand.oak");
    ASSERT_NE(scroll->GetSpell(), nullptr);
    hero.AddQuickItem(scroll);
    hero.AddQuickItem(wand);
    // The top bit marks a quick-item slot and the low bits give its index; a number without the
    // bit is a spell-item slot. As a signed value the quick slots are therefore negative.
    const std::int32_t scrollSlot = std::int32_t(0x80000000u | 0u);
    const std::int32_t wandSlot = std::int32_t(0x80000000u | 1u);
    ASSERT_EQ(caster.GetCastQuickItem(scrollSlot), caster.GetUnit()->GetQuickItem(0));
    EXPECT_TRUE(caster.IsInstantQuickItem(scrollSlot));
    EXPECT_FALSE(caster.IsInstantQuickItem(wandSlot));
    // Plain 0 is spell-item slot 0, not the scroll in quick slot 0.
    EXPECT_FALSE(caster.IsInstantQuickItem(0));

    CUnitOrder order;
    order.type = kOrderCastAtObject;
    order.target.Attach(monster.GetUnit());
    order.parameter = scrollSlot;
    EXPECT_TRUE(caster.CanPayForCast(order)) << "a scroll is used at once";
    order.parameter = wandSlot;
    // A wand without its own spell cannot cast.
    EXPECT_EQ(wand->GetSpell() != nullptr, caster.CanPayForCast(order));
    order.parameter = 5;
    EXPECT_FALSE(caster.CanPayForCast(order)) << "an empty spell-item slot";
    // An order that is no cast has nothing to pay for, and the answer is false.
    EXPECT_FALSE(caster.CanPayForCast(CUnitOrder{}));

    // Left unset on purpose: the call has to write all eight elements itself. Element 0 takes the
    // marker 0x7FFF, and the seven damage kinds follow at 1 to 7.
    std::int16_t damage[8];
    caster.GetSpellDamageByKind(7, damage);
    EXPECT_EQ(damage[0], 0x7FFF);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(damage[k], 0) << "no spell: nothing but the marker";
    caster.GetSpellDamageByKind(scrollSlot, damage);
    EXPECT_EQ(damage[0], 0x7FFF);
    const CSpell* spell = scroll->GetSpell();
    const int kind = spell->GetDamageKind();
    // The kind is used as an index below, so a value outside 0 to 6 must stop the test first.
    ASSERT_GE(kind, 0);
    ASSERT_LT(kind, 7);
    // The spell's value is cut to a whole number and stands one place after its kind, behind the
    // marker.
    EXPECT_EQ(damage[1 + kind], std::int16_t(std::trunc(spell->value)));
}

TEST_F(UnitStrikeTest, TheAttackRollOfANamedAttackerUsesItsWeaponWeightAgainstTheDefendersWeight) {
    TargetServer& a = Spawn(Vector3{0, 0, 0}, true);
    TargetServer& b = Spawn(Vector3{0, 3, 0}, false);
    Wield(a, "sword.iron");
    CombatParams pa;
    a.GetCombatParams(pa);
    // Spread 4: draws in 0..4, times 2, less 5: -5..3.
    for (int i = 0; i < 20; ++i) {
        const float roll = b.EstimateAttack(a, false);
        // The units stand 3 apart, and the distance costs 3 / (10 x the defender's radius). The
        // attacker's weapon weight adds its ratio to the defender's natural weight 3, divided by
        // 20.
        const float base = float(pa.attack) - 3.0f / (10.0f * b.GetUnit()->GetRadius()) + pa.weight / (3.0f * 20.0f);
        // The result never goes below 0, so the expected limits are cut in the same way.
        EXPECT_GE(roll, std::max(0.0f, base - 5.0f) - 1e-4f);
        EXPECT_LE(roll, std::max(0.0f, base + 3.0f) + 1e-4f);
        const float whole = roll - base;
        // A roll cut off at 0 has lost its whole-number distance from the base, so only positive
        // rolls are checked for it.
        if (roll > 0.0f) {
            EXPECT_NEAR(whole, std::nearbyint(whole), 1e-3f) << "the spread moves by whole steps";
        }
    }
}

// A quick item pays from its own charges and does not cast when they are short. A spell item pays
// from the mana of a player's unit and casts even when there is too little.
TEST_F(UnitStrikeTest, ACastPaysFromItsItemOrFromManaAndIsHeard) {
    struct Case {
        const char* what;
        bool player;
        bool quick;          // a scroll in quick slot 0, else the spell item in slot 0
        float charges;       // of the scroll
        float mana, maxMana; // of the caster
        bool casts;
        // A negative expectation here or in the next field stands for the starting value less the
        // spell's cost, which is known only once the spell exists.
        float chargesAfter;
        float manaAfter;
    };
    // With 1 mana the spell still goes off and the mana stops at 0. The unit without a player
    // keeps its 7.
    const Case cases[] = {
        {"scroll with charges", true, true, 25.0f, 0.0f, 0.0f, true, -1.0f, 0.0f},
        {"scroll short of charges", true, true, 1.0f, 0.0f, 0.0f, false, 1.0f, 0.0f},
        {"spell item, mana enough", true, false, 0.0f, 40.0f, 50.0f, true, 0.0f, -1.0f},
        {"spell item, mana short: clamped at 0", true, false, 0.0f, 1.0f, 50.0f, true, 0.0f, 0.0f},
        {"spell item without a player: free", false, false, 0.0f, 7.0f, 50.0f, true, 0.0f, 7.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        world.spells.clear();
        world.noises.clear();
        world.changed.clear();
        TargetServer& caster = Spawn(Vector3{x += 4.0f, 0, 0}, true, c.player ? &player : nullptr);
        TargetServer& target = Spawn(Vector3{x + 1.0f, 0, 0}, false);
        IMapUnit& map = *caster.GetUnit();
        CItem* item = nullptr;
        if (c.quick) {
            item = Make("scroll");
            item->magicEnergy = c.charges;
            map.AddQuickItem(item);
        } else {
            item = Items().CreateSpellItem("fa", &Spells());
            ASSERT_NE(item, nullptr);
            // The item comes with a reference, which TearDown releases along with those from Make.
            items.push_back(item);
            map.AddSpellItem(item);
        }
        CSpell* spell = item->GetSpell();
        ASSERT_NE(spell, nullptr) << c.what;
        mapHalves.push_back(std::make_unique<CMapObjectServer>());
        CMapObjectServer* params = mapHalves.back().get();
        params->GetParameters().Set(kManaOffset, c.mana);
        params->GetParameters().Set(kMaxManaOffset, c.maxMana);
        caster.GetUnit()->SetMapHalf(params);
        CUnitOrder order;
        order.type = kOrderCastAtObject;
        order.target.Attach(target.GetUnit());
        // The top bit alone is quick slot 0; plain 0 is the first spell-item slot.
        order.parameter = c.quick ? std::int32_t(0x80000000u) : 0;
        // DeliverCast takes its spell and target from the current order, so the order has to be in
        // place first.
        caster.SetCurrent(order);
        caster.DeliverCast();
        EXPECT_EQ(world.spells.size(), c.casts ? 1u : 0u) << c.what;
        EXPECT_EQ(world.noises.size(), c.casts ? 1u : 0u) << c.what << ": a cast that is not silent is heard";
        if (c.casts) {
            EXPECT_EQ(world.spells[0].spell, spell);
            EXPECT_EQ(world.spells[0].target, target.GetUnit());
        }
        if (c.quick) {
            // A scroll pays the plain mana cost out of its charges, without the intelligence
            // factor that applies to mana.
            const float after = c.chargesAfter < 0.0f ? c.charges - spell->manaCost : c.chargesAfter;
            EXPECT_FLOAT_EQ(item->magicEnergy, after) << c.what;
            // Spent charges change the item and must be reported to the world. A refused scroll
            // and a spell item paid with mana report nothing here.
            EXPECT_EQ(world.changed.size(), c.casts ? 1u : 0u) << c.what;
        } else {
            ASSERT_NE(params, nullptr) << c.what;
            // The caster's intelligence scales the price in mana.
            const float cost = spell->manaCost * caster.GetUnit()->GetUnitStats().GetSpellCostFactor();
            const float after = c.manaAfter < 0.0f ? c.mana - cost : c.manaAfter;
            EXPECT_FLOAT_EQ(params->GetParameters().Get(kManaOffset), after) << c.what;
        }
    }
}

TEST_F(UnitStrikeTest, DamageByKindUsesTheWeaponOnlyForAPlayersUnit) {
    struct Case {
        bool player;
        bool weapon;
        int kind; // the kind that takes all the damage
    };
    // Kind 1 is the sword's, kind 2 the natural one. The named unit without a player holds a sword
    // and is still shown with its natural damage.
    const Case cases[] = {{true, true, 1}, {false, true, 2}, {true, false, 2}};
    float x = 0.0f;
    for (const Case& c : cases) {
        TargetServer& a = Spawn(Vector3{x += 3.0f, 0, 0}, true, c.player ? &player : nullptr);
        // The natural maximum: 2 plus the range of 1.
        float most = 3.0f;
        if (c.weapon) {
            Wield(a, "sword.iron");
            const auto* sword = static_cast<CItemWeapon*>(LinkedItem(a.GetWieldedWeapon()));
            if (c.player)
                most = sword->minDamage + sword->damageSpread;
        }
        // -7 could not come from the calculation, so finding it again proves that element 0 is not
        // written.
        std::int16_t out[8] = {-7, 0, 0, 0, 0, 0, 0, 0};
        a.GetDamageByKind(out);
        EXPECT_EQ(out[0], -7) << "the first element is left";
        for (int k = 0; k < 7; ++k) {
            // The scaled maximum is rounded to the nearest whole number, unlike spell damage,
            // which is cut.
            const std::int16_t expected = k == c.kind ? std::int16_t(std::nearbyint(Scaled(a, most))) : 0;
            EXPECT_EQ(out[k + 1], expected) << k;
        }
    }
}

TEST_F(UnitStrikeTest, ArmourSpellsActOnTheWearerHealingOnlyWhenItSurvivesDamage) {
    struct Piece {
        const char* name;
        int prototype;    // the spell's prototype index (24 heals)
        bool onHit;       // the spell has the works-on-hit flag
        float charges;
    };
    // Every spell costs its prototype's mana.
    const Piece pieces[] = {
        {"helmet.iron", 0, true, 100.0f},  // fires on a hit
        {"boots.iron", 24, true, 100.0f},  // heals after surviving damage
    };
    struct Case {
        bool hit;
        std::vector<int> fired; // indices into pieces
    };
    // The flag given to ApplyArmourSpells chooses the occasion: true for a hit, which fires the
    // helmet, and false for damage survived, which fires the healing boots.
    const Case cases[] = {{true, {0}}, {false, {1}}};
    TargetServer& wearer = Spawn(Vector3{1, 1, 0}, true, &player);
    IMapUnit& map = *wearer.GetUnit();
    std::vector<CItem*> worn;
    for (const Piece& p : pieces) {
        CItem* item = Make(p.name);
        CSpell* spell = Spells().CreateSpell("fa");
        ASSERT_NE(spell, nullptr);
        // The prototype index sits in the upper 16 bits of the identifier: 24 becomes 0x180000.
        spell->SetIdentifier(std::int32_t(std::uint32_t(p.prototype) << 16));
        spell->spellFlags = p.onHit ? 0x10000 : 0;
        item->AttachSpell(spell);
        item->magicEnergy = p.charges;
        map.EquipArmor(item);
        worn.push_back(item);
    }
    // The helmet goes to slot 0 and the boots to slot 5. Without both in place the counts below
    // would mean nothing.
    ASSERT_NE(wearer.GetUnit()->GetArmor(0), nullptr);
    ASSERT_NE(wearer.GetUnit()->GetArmor(5), nullptr);
    for (const Case& c : cases) {
        world.spells.clear();
        // Both cases use the same two items, so the charges are compared with those just before
        // each call.
        std::vector<float> before;
        for (CItem* item : worn)
            before.push_back(item->magicEnergy);
        wearer.ApplyArmourSpells(c.hit);
        ASSERT_EQ(world.spells.size(), c.fired.size()) << c.hit;
        for (std::size_t i = 0; i < c.fired.size(); ++i) {
            CItem* item = worn[std::size_t(c.fired[i])];
            EXPECT_EQ(world.spells[i].spell, item->GetSpell());
            EXPECT_EQ(world.spells[i].target, wearer.GetUnit()) << "armour spells act on their wearer";
            EXPECT_FLOAT_EQ(item->magicEnergy, before[std::size_t(c.fired[i])] - item->GetSpell()->manaCost);
        }
    }
    // Without charges enough, or without the flag, nothing fires.
    worn[0]->magicEnergy = worn[0]->GetSpell()->manaCost * 0.5f;
    // The boots still have charges enough, so the missing flag alone must keep them from firing.
    // The helmet is the opposite: it has the flag but only half the cost.
    worn[1]->GetSpell()->spellFlags = 0;
    world.spells.clear();
    wearer.ApplyArmourSpells(true);
    wearer.ApplyArmourSpells(false);
    EXPECT_TRUE(world.spells.empty());
}

TEST_F(UnitStrikeTest, AUnitIsAttackingWithAnAttackOrderOrTheCastOfAHostileSpell) {
    TargetServer& caster = Spawn(Vector3{2, 2, 0}, true);
    TargetServer& other = Spawn(Vector3{4, 2, 0}, false);
    // A spells database whose prototypes stand at their type numbers 0..27.
    const char* ids[] = {"fa", "li", "as", "fb", "cl", "pc", "fw", "st", "ar", "he", "cu", "sh", "ha", "sr",
                         "lt", "in", "sl", "sw", "re", "wk", "rg", "mw", "tp", "rc", "en", "sk", "tm", "ca"};
    std::vector<dbwriter::Record> prototypes;
    for (const char* id : ids) {
        // The prototypes have the same numbers and differ in name and identifier, so only the type
        // can decide what counts as hostile.
        spellswriter::Prototype p;
        p.name = std::string("Spell ") + id;
        p.identifier = id;
        p.baseValue = 7;
        p.manaCost = 10;
        p.range = 20;
        prototypes.push_back(spellswriter::PrototypeRecord(p));
    }
    const auto image = spellswriter::SpellsImage(prototypes, {});
    // The spell items below are made from this database, so it has to be read before them.
    ASSERT_TRUE(GetSpellsDatabase().ReadImage(image.data(), image.size()));
    // Spell-item slots 0..3: fire arrow (type 0), acid rain (8), heal (9),
    // tame (26); slot 4 holds calm (27).
    const char* spells[] = {"fa", "ar", "he", "tm", "ca"};
    for (const char* name : spells) {
        CItem* item = Items().CreateSpellItem(name, &Spells());
        ASSERT_NE(item, nullptr) << name;
        items.push_back(item);
        caster.GetUnit()->AddSpellItem(item);
    }
    struct Case {
        const char* what;
        std::int32_t type;
        std::int32_t slot;
        bool attacking;
    };
    // An attack order counts whatever its parameter holds: 6 is no filled slot here. For casts the
    // spell decides, so tame counts as hostile and calm does not, and an empty slot is no attack.
    const Case cases[] = {
        {"no order", kOrderNone, 0, false},
        {"a move", kOrderMove, 0, false},
        {"a stand", kOrderStand, 0, false},
        {"an attack", kOrderAttack, 6, true},
        {"fire arrow on a unit", kOrderCastAtObject, 0, true},
        {"acid rain at a point", kOrderCastAtPoint, 1, true},
        {"heal on a unit", kOrderCastAtObject, 2, false},
        {"tame on a unit", kOrderCastAtObject, 3, true},
        {"calm on a unit", kOrderCastAtObject, 4, false},
        {"an empty spell slot", kOrderCastAtObject, 6, false},
        {"an act", kOrderAct, 0, false},
    };
    for (const Case& c : cases) {
        CUnitOrder order;
        order.type = c.type;
        order.parameter = c.slot;
        order.target.Attach(other.GetUnit());
        caster.SetCurrent(order);
        EXPECT_EQ(caster.IsAttacking(), c.attacking) << c.what;
    }
    // The last order still has the other unit attached. An empty one lets go of it before the
    // units are released.
    caster.SetCurrent(CUnitOrder{});
}

// Items whose spell works by itself: which of the unit's items are listed,
// and how the listed ones fire.
class CarriedSpellItemTest : public UnitStrikeTest {
protected:
    void TearDown() override {
        // The halves let go of their listed items before the items go.
        for (auto& half : halves)
            half->Reset();
        UnitStrikeTest::TearDown();
    }
    // -1 means that the item is not on the list, while 0 means listed and ready to fire.
    static std::int32_t WaitOf(const TargetServer& half, const CItem* item) {
        for (const CarriedSpellItem& node : half.GetSpellItems())
            if (node.item.Get() == item)
                return node.countdown;
        return -1;
    }
    // Makes an item that carries its own spell of the given prototype and flags, with charges for
    // several firings. It returns null when the item cannot be made, so tests assert on the
    // result.
    CItem* WithSpell(const char* name, int prototype, std::int32_t flags, std::int32_t duration = 10) {
        CItem* item = Make(name);
        if (!item)
            return nullptr;
        CSpell* spell = Spells().CreateSpell("fa");
        EXPECT_NE(spell, nullptr);
        spell->SetIdentifier(std::int32_t(std::uint32_t(prototype) << 16));
        spell->spellFlags = flags;
        spell->effect.duration = duration;
        item->AttachSpell(spell);
        item->magicEnergy = 100.0f;
        return item;
    }
    // Gives the unit a map half with hit points, from which a healing item can tell whether its
    // carrier is hurt. The unit keeps only a pointer; mapHalves owns the object.
    CMapObjectServer& Body(TargetServer& half, float hitPoints, float maxHitPoints) {
        mapHalves.push_back(std::make_unique<CMapObjectServer>());
        CMapObjectServer& body = *mapHalves.back();
        body.GetParameters().SetHitPoints(hitPoints);
        body.GetParameters().SetMaxHitPoints(maxHitPoints);
        half.GetUnit()->SetMapHalf(&body);
        return body;
    }
    // The items in list order, which the tests compare as well, because the items fire in that
    // order.
    static std::vector<CBaseObject*> Listed(const TargetServer& half) {
        std::vector<CBaseObject*> out;
        for (const CarriedSpellItem& node : half.GetSpellItems())
            out.push_back(node.item.Get());
        return out;
    }
    // The items the world cast spells of, in order.
    std::vector<CBaseObject*> Fired() const {
        std::vector<CBaseObject*> out;
        for (const StrikeWorld::Cast& cast : world.spells)
            for (CItem* item : items)
                if (item->GetSpell() == cast.spell)
                    out.push_back(item);
        return out;
    }
    // The two flags separate spells that fire on the tick from those that wait for a hit; the list
    // takes up only the first kind.
    static constexpr std::int32_t kByItself = 0x20000;
    static constexpr std::int32_t kOnHit = 0x10000;
};

TEST_F(CarriedSpellItemTest, TheListHoldsWhatWorksByItselfAndIsInUseAndFollowsTheWieldedWeapon) {
    TargetServer& half = Spawn(Vector3{1, 1, 0}, true, &player);
    IMapUnit& map = *half.GetUnit();
    CItem* helmet = WithSpell("helmet.iron", 3, kByItself);
    // Worn like the helmet but with the other flag, so it must stay off the list.
    CItem* boots = WithSpell("boots.iron", 3, kOnHit);
    CItem* sword = WithSpell("sword.iron", 3, kByItself);
    CItem* bow = WithSpell("bow.oak", 3, kByItself);
    CItem* scroll = WithSpell("scroll", 3, kByItself);
    ASSERT_TRUE(helmet && boots && sword && bow && scroll);
    map.EquipArmor(helmet);
    map.EquipArmor(boots);
    ASSERT_EQ(map.AddWeapon(sword), 0);
    ASSERT_EQ(map.AddWeapon(bow), 1);
    half.GetUnit()->AddToBackpack(scroll);
    ASSERT_EQ(half.SelectWeapon(0), 1);
    // The wielded weapon, armour and the backpack's item; not the spell that
    // works on a hit, nor the weapon the unit does not wield.
    EXPECT_EQ(Listed(half), (std::vector<CBaseObject*>{sword, helmet, scroll}));

    // The items fire and wait; a new weapon joins, the old one leaves, and
    // the helmet keeps its wait.
    Body(half, 50.0f, 100.0f);
    half.TickSpellItems();
    // A duration of 10 leaves a wait of 7 after the firing tick.
    EXPECT_EQ(WaitOf(half, helmet), 7);
    half.TickSpellItems();
    ASSERT_EQ(half.SelectWeapon(1), 1);
    // Entries that stay keep their places and the new one goes to the end. The bow is therefore
    // last, although a list built from nothing starts with the wielded weapon.
    EXPECT_EQ(Listed(half), (std::vector<CBaseObject*>{helmet, scroll, bow}));
    // The second tick brought the wait from 7 to 6, and changing weapons did not restart it.
    // Otherwise a unit could fire its items faster by switching weapons.
    EXPECT_EQ(WaitOf(half, helmet), 6);
    EXPECT_EQ(WaitOf(half, bow), 0) << "a new item starts with no wait";
    // Taking the helmet off takes it off the list, on the equipment's change.
    if (IUnitItem* off = half.GetUnit()->RemoveArmor(0))
        off->Release();
    half.OnEquipmentChanged();
    EXPECT_EQ(Listed(half), (std::vector<CBaseObject*>{scroll, bow}));
}

TEST_F(CarriedSpellItemTest, ListedItemsPayAndCastOnTheUnitHealingOnlyWhenHurtAndOneAtATime) {
    TargetServer& half = Spawn(Vector3{1, 1, 0}, true, &player);
    IMapUnit& map = *half.GetUnit();
    CItem* helmet = WithSpell("helmet.iron", 24, kByItself, 10); // heals, waits 7
    CItem* boots = WithSpell("boots.iron", 24, kByItself, 10);   // heals, waits 7
    CItem* scroll = WithSpell("scroll", 3, kByItself, 3);        // a short spell waits 8
    ASSERT_TRUE(helmet && boots && scroll);
    map.EquipArmor(helmet);
    map.EquipArmor(boots);
    half.GetUnit()->AddToBackpack(scroll);
    // Worn and packed items enter the list through this call, in the order armour, then backpack.
    half.RebuildSpellItems();
    ASSERT_EQ(Listed(half), (std::vector<CBaseObject*>{helmet, boots, scroll}));
    Body(half, 50.0f, 100.0f);

    // Tick by tick: which items fire.
    const std::vector<std::vector<CBaseObject*>> expected = {
        {helmet, scroll}, // one healing item a tick
        {boots},          // the second one on the next tick
        {}, {}, {}, {}, {}, {},
        {helmet},        // after a wait of 7
        {boots, scroll}, // the scroll after a wait of 8
    };
    // The table follows from the waits: the helmet fires on tick 0, waits on ticks 1 to 7 and
    // fires on tick 8. The boots do the same one tick later, and the scroll waits on ticks 1 to 8
    // and fires on tick 9.
    const float cost = helmet->GetSpell()->manaCost;
    // A free spell would make the case of charges equal to the cost below meaningless.
    ASSERT_GT(cost, 0.0f);
    for (std::size_t tick = 0; tick < expected.size(); ++tick) {
        // The recording world heals nobody, so the unit stays at 50 of 100 throughout and the
        // healing items never stop for lack of a wound.
        world.spells.clear();
        half.TickSpellItems();
        EXPECT_EQ(Fired(), expected[tick]) << "tick " << tick;
        for (const StrikeWorld::Cast& cast : world.spells) {
            EXPECT_EQ(cast.caster, half.GetUnit());
            EXPECT_EQ(cast.target, half.GetUnit()) << "the spell works on its carrier";
        }
    }
    // Each item fired twice in the ten ticks and paid the plain cost each time.
    EXPECT_FLOAT_EQ(helmet->magicEnergy, 100.0f - 2.0f * cost);
    EXPECT_FLOAT_EQ(scroll->magicEnergy, 100.0f - 2.0f * scroll->GetSpell()->manaCost);
    // Each firing reported its item's spent charges.
    EXPECT_EQ(world.changed.size(), 6u);

    // A unit at full health is not healed; charges that only match the cost
    // do not fire.
    struct Case {
        const char* what;
        float hitPoints;
        float charges;
        bool fires;
    };
    // Comparisons with NaN are false, so the item stays quiet only if firing requires the charges
    // to be greater than the cost. The reversed test, refusing when they are not greater, must be
    // written with care for the same reason.
    const Case cases[] = {
        {"hurt", 99.0f, 100.0f, true},
        {"at full health", 100.0f, 100.0f, false},
        {"charges equal to the cost", 50.0f, cost, false},
        {"charges not a number", 50.0f, std::nanf(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new unit for each case, so that no wait from the case before can keep the item from
        // firing.
        TargetServer& other = Spawn(Vector3{5, 5, 0}, true, &player);
        CItem* ring = WithSpell("helmet.iron", 24, kByItself);
        ASSERT_NE(ring, nullptr);
        ring->magicEnergy = c.charges;
        IMapUnit& worn = *other.GetUnit();
        worn.EquipArmor(ring);
        other.RebuildSpellItems();
        Body(other, c.hitPoints, 100.0f);
        world.spells.clear();
        world.changed.clear();
        other.TickSpellItems();
        EXPECT_EQ(world.spells.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(world.changed.size(), c.fires ? 1u : 0u);
    }
}

TEST_F(UnitStrikeTest, RegenerationComesEveryFifteenthTickAndManaOnlyWhileTheUnitStands) {
    constexpr int kRateOffset = 16;
    constexpr int kManaRateOffset = 28;
    struct Case {
        const char* what;
        std::int32_t order;
        float manaAfter;
    };
    // A gain of rate x maximum, 0.1 x 100 = 10, lifts the mana from 10 to 20. While moving the
    // unit gets none, though its hit points still grow.
    const Case cases[] = {
        {"standing", kOrderStand, 20.0f},
        {"without an order", kOrderNone, 20.0f},
        {"moving", kOrderMove, 10.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetServer& half = Spawn(Vector3{x += 3.0f, 0, 0}, false);
        mapHalves.push_back(std::make_unique<CMapObjectServer>());
        CMapObjectParameters& p = mapHalves.back()->GetParameters();
        p.SetHitPoints(50.0f);
        p.SetMaxHitPoints(100.0f);
        p.Set(kRateOffset, 0.1f);
        p.Set(kManaOffset, 10.0f);
        p.Set(kMaxManaOffset, 100.0f);
        p.Set(kManaRateOffset, 0.1f);
        half.GetUnit()->SetMapHalf(mapHalves.back().get());
        // A copy: the changed maximum has to be written back to the unit to take effect.
        CUnitStats stats = half.GetUnit()->GetUnitStats();
        stats.storedMaxHitPoints = 100.0f;
        half.GetUnit()->SetUnitStats(stats);
        CUnitOrder order;
        order.type = c.order;
        half.SetCurrent(order);
        for (int tick = 1; tick <= 14; ++tick)
            half.Regenerate();
        // Fourteen calls change neither value; the gain comes all at once on the fifteenth, not in
        // small parts.
        EXPECT_FLOAT_EQ(p.GetHitPoints(), 50.0f) << "nothing before the fifteenth tick";
        EXPECT_FLOAT_EQ(p.Get(kManaOffset), 10.0f);
        half.Regenerate();
        EXPECT_GT(p.GetHitPoints(), 50.0f);
        EXPECT_FLOAT_EQ(p.Get(kManaOffset), c.manaAfter);
        // The count starts again.
        p.SetHitPoints(40.0f);
        // Starting from 40 again, another fourteen quiet calls show that the counter went back to
        // zero and did not just stay at its limit.
        for (int tick = 1; tick <= 14; ++tick)
            half.Regenerate();
        EXPECT_FLOAT_EQ(p.GetHitPoints(), 40.0f);
        half.Regenerate();
        EXPECT_GT(p.GetHitPoints(), 40.0f);
    }
}

// The list shrinks while it is being worked through: the first cast removes the item that fired.
// The item after it must be neither skipped nor fired twice.
TEST_F(CarriedSpellItemTest, AnItemTheCastTakesOffLeavesTheListAndTheOthersStillFire) {
    TargetServer& half = Spawn(Vector3{1, 1, 0}, true, &player);
    IMapUnit& map = *half.GetUnit();
    CItem* helmet = WithSpell("helmet.iron", 3, kByItself);
    CItem* boots = WithSpell("boots.iron", 3, kByItself);
    ASSERT_TRUE(helmet && boots);
    map.EquipArmor(helmet);
    map.EquipArmor(boots);
    half.RebuildSpellItems();
    ASSERT_EQ(Listed(half), (std::vector<CBaseObject*>{helmet, boots}));
    Body(half, 50.0f, 100.0f);
    // The helmet's spell takes the helmet off as it is cast.
    world.onSpell = [&half, this] {
        world.onSpell = nullptr;
        if (IUnitItem* off = half.GetUnit()->RemoveArmor(0))
            off->Release();
        half.OnEquipmentChanged();
    };
    const CSpell* helmetSpell = helmet->GetSpell();
    half.TickSpellItems();
    // Two casts, the helmet's and then the boots', although the helmet had already left the list
    // when the boots' turn came.
    ASSERT_EQ(world.spells.size(), 2u);
    EXPECT_EQ(world.spells[0].spell, helmetSpell);
    EXPECT_EQ(world.spells[1].spell, boots->GetSpell());
    EXPECT_EQ(Listed(half), (std::vector<CBaseObject*>{boots}));
    // The full wait of 7 shows that the boots fired in this tick and that rebuilding the list in
    // between did not lose their entry.
    EXPECT_EQ(WaitOf(half, boots), 7);
}

} // namespace

