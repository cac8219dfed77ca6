// Spells the server world applies become spell objects over the world's real
// units: they run with the world's ticks, end, and leave with their target.
#include <gtest/gtest.h>

#include "spells/spell_works.h"
#include "units/unit.h"
#include "world/hero_units_fixture.h"

namespace {

// Plugs a CSpellWorks into the server world, so spells applied through the world become spell
// objects there, and adds caster 5000 and target 5001, four units apart along x.
class SpellWorksTest : public worldfakes::HeroUnitsTest {
protected:
    void SetUp() override {
        HeroUnitsTest::SetUp();
        works = std::make_unique<CSpellWorks>(*world);
        // The links are read, changed in one member and set back whole, so the ones already
        // installed stay in place.
        WorldServerLinks l = world->GetLinks();
        l.spells = works.get();
        world->SetLinks(l);
        world->AddUnitToServer(5000, "Villager", "caster", {20.0f, 20.0f, 0.0f});
        world->AddUnitToServer(5001, "Wolf", "target", {24.0f, 20.0f, 0.0f});
    }
    void TearDown() override {
        // The world was handed only a raw pointer to works, so the base teardown runs first, while
        // works still exists.
        HeroUnitsTest::TearDown();
        works.reset();
    }
    CWorldSpell Spell(int type, std::int32_t duration = 0, std::int32_t flags = 0) {
        CSpell spell;
        spell.Init();
        // The shift binds tighter than the or: type 4 gives 4 * 65536 + 1 = 262145, the id the
        // first test expects back.
        spell.SetIdentifier(type << 16 | 1);
        spell.effect.prototypeIndex = std::uint8_t(type);
        spell.effect.duration = duration;
        spell.effect.strength = 10.0f;
        spell.effect.radius = 2.0f;
        spell.spellFlags = flags;
        spell.targetCount = 1;
        return CWorldSpell(spell);
    }
    CUnit* UnitAt(std::int32_t id) { return dynamic_cast<CUnit*>(world->GetObjectById(id)->GetMapObject()); }

    std::unique_ptr<CSpellWorks> works;
};

TEST_F(SpellWorksTest, TheGameSpellReachesTheWorldsTargeting) {
    CWorldSpell spell = Spell(4, 9, CSpell::kCastAtPoint | 0x3);
    const WorldSpellInfo info = spell.GetInfo();
    EXPECT_EQ(info.id, 4 << 16 | 1);
    EXPECT_EQ(info.flags, std::uint32_t(CSpell::kCastAtPoint | 0x3));
    EXPECT_EQ(info.targetCount, 1);
    ASSERT_NE(spell.GetSpell(), nullptr);
    EXPECT_EQ(spell.GetSpell()->effect.duration, 9);
}

// Each spell lives as long as its type says, counted in world ticks.
TEST_F(SpellWorksTest, AppliedSpellsLiveTheirTicksAndEnd) {
    struct Case {
        int type;
        std::int32_t duration;
        int ticks; // world ticks the object is kept, 0: never kept
    };
    // With 0 ticks the object is not kept after the apply call, so the active count is already
    // zero before the first tick.
    const Case cases[] = {{1, 0, 88}, {5, 0, 31}, {22, 0, 0}, {12, 30, 0}, {24, 0, 31}};
    IWorldObject* caster = world->GetObjectById(5000);
    IWorldObject* target = world->GetObjectById(5001);
    for (const Case& c : cases) {
        CWorldSpell spell = Spell(c.type, c.duration);
        world->ApplySpellToTarget(spell, caster, caster->GetPosition(), target, target->GetPosition(), 0);
        EXPECT_EQ(world->GetActiveSpellCount(), c.ticks ? 1u : 0u) << c.type;
        // The others hand their record to the target, which counts it down.
        if (c.type == 12) {
            // All cases share one target, so the newest record is the one to look at. No tick has
            // run since the apply, hence the full 30.
            const auto& records = UnitAt(5001)->GetEffects();
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.back().code, 12);
            EXPECT_EQ(records.back().ticksLeft, 30);
        }
        int kept = 0;
        // The cap turns a spell that never ends into a failed count of 500 instead of a hang.
        // Draining to zero also lets the next case start with no active spell.
        while (world->GetActiveSpellCount() > 0 && kept < 500) {
            world->WorldTick(true);
            ++kept;
        }
        EXPECT_EQ(kept, c.ticks) << c.type;
    }
}

TEST_F(SpellWorksTest, RemovingTheTargetDropsTheSpellRemovingTheCasterDoesNot) {
    IWorldObject* caster = world->GetObjectById(5000);
    IWorldObject* target = world->GetObjectById(5001);
    CWorldSpell spell = Spell(1);
    world->ApplySpellToTarget(spell, caster, caster->GetPosition(), target, target->GetPosition(), 0);
    ASSERT_EQ(world->GetActiveSpellCount(), 1u);
    world->RemoveObject(5000);
    EXPECT_EQ(world->GetActiveSpellCount(), 1u);
    // Type 1 lives 88 ticks, so one tick cannot end it by age, and the drop to zero further down
    // comes from the target's removal.
    world->WorldTick(true);
    EXPECT_EQ(world->GetActiveSpellCount(), 1u);
    world->RemoveObject(5001);
    EXPECT_EQ(world->GetActiveSpellCount(), 0u);
}

TEST_F(SpellWorksTest, ASpellWithoutAGameSpellMakesNothing) {
    struct Bare : IWorldSpell {
        WorldSpellInfo GetInfo() const override { return {}; }
        bool AcceptsTarget(IWorldObject&) override { return true; }
    } bare;
    // Bare carries no CSpell, so there is nothing to build an object from and the result is null.
    EXPECT_EQ(works->MakeSpellObject(bare, nullptr, {}, nullptr, {}, 0), nullptr);
    EXPECT_EQ(works->CreateSpell("no such spell"), nullptr);
}

} // namespace
