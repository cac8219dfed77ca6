// How item pictures spin, glow and carry rune marks, and the record an item
// keeps of it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/random.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "ui/ingame/items/item_display_state.h"
#include "ui/ingame/items/item_picture_rules.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ItemPictureRulesTest, DisplayStateIsMadeOnceWithAGlowPhaseFromTheGivenGenerator) {
    CRandom a, b;
    a.SeedFrom(7);
    b.SeedFrom(7);
    CItemWeapon sword;
    EXPECT_EQ(FindItemDisplayState(sword), nullptr);
    CItemDisplayState* state = EnsureItemDisplayState(sword, a);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->angle, 0.0f);
    EXPECT_EQ(state->speed, 0.0f);
    EXPECT_EQ(state->marker, 0);
    const double expected = IsaacNextRandom(b) * (6.283185307179586 / 4294967296.0);
    EXPECT_FLOAT_EQ(state->glowPhase, static_cast<float>(expected));
    EXPECT_GE(state->glowPhase, 0.0f);
    EXPECT_LT(state->glowPhase, kFullTurn);

    // The second call finds the same record and draws nothing more.
    const std::int32_t left = a.count;
    EXPECT_EQ(EnsureItemDisplayState(sword, a), state);
    EXPECT_EQ(FindItemDisplayState(sword), state);
    EXPECT_EQ(a.count, left);

    // A second item starts at its own phase; the shared table is not used.
    const std::int32_t shared = SharedRandom().count;
    CItemWeapon axe;
    EXPECT_NE(EnsureItemDisplayState(axe, a)->glowPhase, state->glowPhase);
    EXPECT_EQ(SharedRandom().count, shared);

    // A clone copies the four values and holds nothing.
    state->angle = 1.5f;
    state->speed = 2.5f;
    state->marker = 1;
    std::unique_ptr<CSharedObject> copy(state->Clone());
    auto* c = dynamic_cast<CItemDisplayState*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->angle, 1.5f);
    EXPECT_EQ(c->speed, 2.5f);
    EXPECT_EQ(c->marker, 1);
    EXPECT_EQ(c->glowPhase, state->glowPhase);
    EXPECT_EQ(c->GetRefCount(), 0);
}

TEST(ItemPictureRulesTest, GlowPulsesInItsColourAndOnlyIndexes0To7Glow) {
    const float colours[8][3] = {{1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0},
                                 {1, 1, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}};
    for (int index = 0; index < 8; ++index) {
        CItemDisplayState s;
        s.glowPhase = 0.0f;
        std::uint32_t specular = 0;
        // A quarter of a period at 5 rad/s: the phase reaches pi/2, the
        // pulse its top of 0.3.
        ASSERT_TRUE(AdvanceGlow(s, index, static_cast<float>(M_PI / 10.0), &specular));
        EXPECT_NEAR(s.glowPhase, M_PI / 2.0, 1e-5);
        const std::uint32_t top = static_cast<std::uint32_t>(0.3f * 255.0f); // 76
        const std::uint32_t expected = 0xFF000000u |
                                       static_cast<std::uint32_t>(colours[index][0]) * top << 16 |
                                       static_cast<std::uint32_t>(colours[index][1]) * top << 8 |
                                       static_cast<std::uint32_t>(colours[index][2]) * top;
        EXPECT_EQ(specular, expected) << index;
        // At three quarters the pulse is at 0.
        ASSERT_TRUE(AdvanceGlow(s, index, static_cast<float>(M_PI / 5.0), &specular));
        EXPECT_EQ(specular, 0xFF000000u) << index;
    }
    // The phase wraps at a whole turn.
    CItemDisplayState s;
    s.glowPhase = 6.0f;
    ASSERT_TRUE(AdvanceGlow(s, 0, 0.1f, nullptr));
    EXPECT_NEAR(s.glowPhase, 6.5f - kFullTurn, 1e-5);

    // Outside the table: no glow, phase back to 0, specular untouched.
    for (const int index : {8, 9, 255, -1, -8, INT_MIN, INT_MAX}) {
        CItemDisplayState t;
        t.glowPhase = 2.0f;
        std::uint32_t specular = 0x12345678u;
        float rgb[3] = {-1, -1, -1};
        EXPECT_FALSE(GetGlowColour(index, rgb)) << index;
        EXPECT_EQ(rgb[0], -1.0f);
        EXPECT_FALSE(AdvanceGlow(t, index, 0.1f, &specular)) << index;
        EXPECT_EQ(t.glowPhase, 0.0f);
        EXPECT_EQ(specular, 0x12345678u);
    }
}

TEST(ItemPictureRulesTest, HoveredItemsSpinUpAndReleasedOnesTurnOnToRest) {
    CItemDisplayState s;
    // 8 rad/s^2 while hovered, never past 5 rad/s.
    AdvanceSpin(s, true, 0.25f);
    EXPECT_FLOAT_EQ(s.speed, 2.0f);
    EXPECT_FLOAT_EQ(s.angle, 0.5f);
    AdvanceSpin(s, true, 0.5f);
    EXPECT_FLOAT_EQ(s.speed, 5.0f);
    EXPECT_FLOAT_EQ(s.angle, 3.0f);
    for (int i = 0; i < 100; ++i) {
        AdvanceSpin(s, true, 0.1f);
        EXPECT_LE(s.speed, 5.0f);
        EXPECT_GT(s.angle, 0.0f);
        EXPECT_LE(s.angle, kFullTurn);
    }

    // Released: speed is four times the way left to a whole turn (capped),
    // slowing as it nears the rest, and it stops at 0 once slower than 0.1.
    CItemDisplayState r;
    r.angle = 5.5f;
    r.speed = 5.0f;
    AdvanceSpin(r, false, 0.1f);
    EXPECT_NEAR(r.speed, (kFullTurn - 5.5f) * 4.0f, 1e-5);
    EXPECT_NEAR(r.angle, 5.5f + 0.1f * (kFullTurn - 5.5f) * 4.0f, 1e-5);
    // Far from rest the speed is capped.
    CItemDisplayState far;
    far.angle = 1.0f;
    far.speed = 1.0f;
    AdvanceSpin(far, false, 0.1f);
    EXPECT_EQ(far.speed, 5.0f);
    float previous = r.speed;
    int frames = 0;
    while (r.speed != 0.0f && frames < 1000) {
        AdvanceSpin(r, false, 0.01f);
        if (r.speed != 0.0f) {
            EXPECT_LE(r.speed, previous);
            previous = r.speed;
        }
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(r.angle, 0.0f);
    EXPECT_EQ(r.speed, 0.0f);

    // A frame time or a stored value that is not finite stops the spin
    // instead of poisoning it.
    for (const float bad : {kNaN, kInf}) {
        CItemDisplayState t;
        t.angle = bad;
        t.speed = 1.0f;
        AdvanceSpin(t, true, 0.1f);
        EXPECT_TRUE(std::isfinite(t.angle));
        EXPECT_TRUE(std::isfinite(t.speed));
        CItemDisplayState u;
        AdvanceSpin(u, true, bad);
        EXPECT_TRUE(std::isfinite(u.angle));
        EXPECT_LE(u.angle, kFullTurn);
    }
}

TEST(ItemPictureRulesTest, RuneMarksSitClockwiseFromTheTopInTheirGridCells) {
    struct Mark {
        float dx, dy;
    };
    const Mark expected[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int i = 0; i < 8; ++i) {
        float dx = 9, dy = 9;
        GetRuneMarkOffset(i, 2.0f, &dx, &dy);
        EXPECT_EQ(dx, expected[i].dx * 2.0f) << i;
        EXPECT_EQ(dy, expected[i].dy * 2.0f) << i;
    }
    struct Cell {
        std::uint8_t byte;
        bool valid;
        float u, v;
    };
    for (const Cell c : {Cell{1, true, 0.0f, 0.0f}, Cell{2, true, 0.125f, 0.0f},
                         Cell{10, true, 0.125f, -0.125f}, Cell{64, true, 0.875f, -0.875f},
                         Cell{0, false, 0, 0}, Cell{65, false, 0, 0}, Cell{255, false, 0, 0}}) {
        float u = -7, v = -7;
        EXPECT_EQ(GetRuneMarkCell(c.byte, &u, &v), c.valid) << int(c.byte);
        if (c.valid) {
            EXPECT_EQ(u, c.u) << int(c.byte);
            EXPECT_EQ(v, c.v) << int(c.byte);
        }
    }

    // A spell item shows its runes up to the first 0, at most eight; a full
    // rune list has no 0 and stops at the eighth slot.
    CSpell spell;
    CItemSpell scroll;
    scroll.AttachSpell(&spell);
    std::array<std::uint8_t, kMaxRuneMarks> runes{};
    spell.runes = {3, 7, 12, 0, 5, 0, 0, 0};
    EXPECT_EQ(GetRuneMarks(scroll, runes), 3);
    EXPECT_EQ(runes[0], 3);
    EXPECT_EQ(runes[2], 12);
    EXPECT_EQ(runes[3], 0);
    spell.runes = {1, 2, 3, 4, 5, 6, 7, 200};
    EXPECT_EQ(GetRuneMarks(scroll, runes), 8);
    EXPECT_EQ(runes[7], 200);
    // Another kind of item with a spell shows none.
    CItemWeapon sword;
    sword.AttachSpell(&spell);
    EXPECT_EQ(GetRuneMarks(sword, runes), 0);
    scroll.AttachSpell(nullptr);
    sword.AttachSpell(nullptr);
}

TEST(ItemPictureRulesTest, ShapesTurnsAndExtents) {
    CItemWeapon sword;
    CItemArmor mail;
    CItemSpell scroll;
    CItemLoot spellShape, runeShape, weaponShape, wandShape, material;
    spellShape.lootKind = runeShape.lootKind = weaponShape.lootKind = wandShape.lootKind =
        CItemLoot::kInstruction;
    spellShape.instructionType = CItemLoot::kForSpell;
    runeShape.instructionType = CItemLoot::kForRune;
    weaponShape.instructionType = CItemLoot::kForWeapon;
    wandShape.instructionType = CItemLoot::kForQuickItem;
    material.lootKind = CItemLoot::kMaterial;
    material.instructionType = CItemLoot::kForSpell; // not an instruction: no matter
    EXPECT_EQ(ClassifyItemPicture(sword), ItemPictureShape::kWeapon);
    EXPECT_EQ(ClassifyItemPicture(mail), ItemPictureShape::kOther);
    EXPECT_EQ(ClassifyItemPicture(scroll), ItemPictureShape::kFlat);
    EXPECT_EQ(ClassifyItemPicture(spellShape), ItemPictureShape::kFlat);
    EXPECT_EQ(ClassifyItemPicture(runeShape), ItemPictureShape::kFlat);
    EXPECT_EQ(ClassifyItemPicture(weaponShape), ItemPictureShape::kShape);
    EXPECT_EQ(ClassifyItemPicture(wandShape), ItemPictureShape::kShape);
    EXPECT_EQ(ClassifyItemPicture(material), ItemPictureShape::kOther);

    auto apply = [](const Quaternion& q, Vector3 v) {
        Vector3 out;
        return QuaternionRotateVector(out, q, v);
    };
    auto near = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    // Flat pictures turn half about the view axis, whatever the spin.
    EXPECT_TRUE(
        near(apply(ItemPictureOrientation(ItemPictureShape::kFlat, 1.0f, false), {1, 0, 0}), {-1, 0, 0}));
    // The half turn about x comes first; at spin 0 every other shape is just that.
    for (const auto shape : {ItemPictureShape::kWeapon, ItemPictureShape::kShape, ItemPictureShape::kOther})
        EXPECT_TRUE(near(apply(ItemPictureOrientation(shape, 0.0f, false), {0, 1, 0}), {0, -1, 0}));
    // Then a quarter spin about y for other items: y -> -y -> -y (y is the
    // axis), x -> x -> -z.
    const Quaternion other =
        ItemPictureOrientation(ItemPictureShape::kOther, static_cast<float>(M_PI / 2), false);
    EXPECT_TRUE(near(apply(other, {1, 0, 0}), {0, 0, -1}));
    EXPECT_TRUE(near(apply(other, {0, 1, 0}), {0, -1, 0}));
    // Instruction shapes and the information panel do not spin.
    EXPECT_TRUE(
        near(apply(ItemPictureOrientation(ItemPictureShape::kShape, 1.0f, false), {1, 0, 0}), {1, 0, 0}));
    EXPECT_TRUE(
        near(apply(ItemPictureOrientation(ItemPictureShape::kWeapon, 1.0f, true), {1, 0, 0}), {1, 0, 0}));

    EXPECT_EQ(UsableExtent(2.5f), 2.5f);
    EXPECT_EQ(UsableExtent(-2.0f), -2.0f);
    for (const float bad : {0.0f, -0.0f, kNaN, kInf, -kInf})
        EXPECT_EQ(UsableExtent(bad), 1.0f);
}

} // namespace
