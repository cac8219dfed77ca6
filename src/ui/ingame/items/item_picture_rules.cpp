/*
 * Works out the look of an item picture for one frame without drawing anything itself.
 * ClassifyItemPicture picks the shape, and ItemPictureOrientation turns that shape and the spin
 * angle into a rotation. AdvanceSpin and AdvanceGlow step the angle, speed and glow phase kept in
 * the item's CItemDisplayState, so a second call with the same frame time would run them twice as
 * fast. The index from GetItemGlowIndex feeds AdvanceGlow, and GetRuneMarks supplies the bytes
 * that GetRuneMarkCell turns into texture offsets.
 */
#include "ui/ingame/items/item_picture_rules.h"

#include <cmath>

#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "gamedata/spells_database.h"
#include "ui/ingame/items/item_display_state.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Indexed by glow index. Indexes 3 and 4 share one colour, and so do 5 and 6.
constexpr float kGlowColours[8][3] = {
    {1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1},
};

bool IsInstruction(const CItem& item, int forWhat) {
    const auto* loot = dynamic_cast<const CItemLoot*>(&item);
    return loot && loot->lootKind == CItemLoot::kInstruction && loot->instructionType == forWhat;
}

Quaternion Turn(float angle, const Vector3& axis) {
    Quaternion q;
    return QuaternionFromAngleAxis(q, angle, axis);
}

// left . right: right is applied first.
Quaternion Product(const Quaternion& left, const Quaternion& right) {
    Quaternion q = right;
    return QuaternionMultiply(q, left);
}

// Checks the range before the cast, because converting an out-of-range float to an integer is
// undefined. The negated comparison also turns NaN into 0. A full channel at intensity 0.3 gives
// 76.
std::uint32_t Channel(float c, float intensity) {
    const float v = c * intensity * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

} // namespace

bool IsFlatItemPicture(const CItem& item) {
    return item.GetType() == kItemKindSpell || IsInstruction(item, CItemLoot::kForSpell) ||
           IsInstruction(item, CItemLoot::kForRune);
}

ItemPictureShape ClassifyItemPicture(const CItem& item) {
    if (IsFlatItemPicture(item))
        return ItemPictureShape::kFlat;
    if (item.GetType() == kItemKindWeapon)
        return ItemPictureShape::kWeapon;
    if (IsInstruction(item, CItemLoot::kForWeapon) || IsInstruction(item, CItemLoot::kForArmor) ||
        IsInstruction(item, CItemLoot::kForQuickItem))
        return ItemPictureShape::kShape;
    return ItemPictureShape::kOther;
}

bool GetGlowColour(int index, float rgb[3]) {
    if (index < 0 || index > 7)
        return false;
    for (int c = 0; c < 3; ++c)
        rgb[c] = kGlowColours[index][c];
    return true;
}

int GetItemGlowIndex(const CItem& item) {
    if (item.GetType() != kItemKindWeapon && item.GetType() != kItemKindArmor)
        return -1;
    const CSpell* spell = item.GetSpell();
    const SpellPrototype* prototype = spell ? spell->GetPrototype() : nullptr;
    return prototype ? prototype->skillIndex : -1;
}

bool AdvanceGlow(CItemDisplayState& state, int glowIndex, float dt, std::uint32_t* specular) {
    float rgb[3];
    if (!GetGlowColour(glowIndex, rgb)) {
        state.glowPhase = 0.0f;
        return false;
    }
    // The phase wraps at a full turn: 6.2 with a frame of 0.1 s becomes 6.7, stored as about
    // 0.417.
    float phase = std::fmod(state.glowPhase + 5.0f * dt, kFullTurn);
    // fmod keeps the sign of its input, and a frame time that is not finite gives NaN; both
    // restart the pulse at 0.
    if (!std::isfinite(phase) || phase < 0.0f)
        phase = 0.0f;
    state.glowPhase = phase;
    // The sine is lifted to 0..2, so the intensity runs from 0 to 0.3 and starts at 0.15 for phase
    // 0.
    const float intensity = (std::sin(phase) + 1.0f) * 0.15f;
    if (specular)
        *specular = 0xFF000000u | Channel(rgb[0], intensity) << 16 | Channel(rgb[1], intensity) << 8 |
                    Channel(rgb[2], intensity);
    return true;
}

void AdvanceSpin(CItemDisplayState& state, bool hovered, float dt) {
    if (!std::isfinite(state.angle) || !std::isfinite(state.speed)) {
        state.angle = 0.0f;
        state.speed = 0.0f;
    }
    if (hovered) {
        // From rest the cap of 5 is reached after 0.625 s of hovering.
        state.speed += 8.0f * dt;
    } else if (state.speed < 0.1f) {
        // Angle 0 looks the same as the full turn the item was closing in on, so the snap does not
        // show.
        state.angle = 0.0f;
        state.speed = 0.0f;
    } else {
        // The speed shrinks with the angle left: at 6.0 rad it is about 1.13 rad/s. It drops below
        // 0.1 within 0.025 rad of the full turn, and the next frame stops the spin.
        state.speed = (kFullTurn - state.angle) * 4.0f;
    }
    state.speed = std::min(state.speed, 5.0f);
    state.angle += dt * state.speed;
    // At most 5 rad/s times one frame: a few turns at worst, and a frame time
    // that is not finite ends the spin.
    if (!std::isfinite(state.angle)) {
        state.angle = 0.0f;
        state.speed = 0.0f;
    }
    state.angle = state.angle > kFullTurn ? std::fmod(state.angle, kFullTurn) : state.angle;
}

Quaternion ItemPictureOrientation(ItemPictureShape shape, float spinAngle, bool infoPanel) {
    const Quaternion halfTurnX = Turn(kPi, Vector3{1.0f, 0.0f, 0.0f});
    const Quaternion halfTurnZ = Turn(kPi, Vector3{0.0f, 0.0f, 1.0f});
    // Tested before the panel mode, so flat items keep this turn in the information panel too.
    if (shape == ItemPictureShape::kFlat)
        return halfTurnZ;
    if (infoPanel || shape == ItemPictureShape::kShape)
        return halfTurnX;
    if (shape == ItemPictureShape::kWeapon)
        return Product(Turn(spinAngle, Vector3{1.0f, 1.0f, 0.0f}), halfTurnX);
    return Product(Turn(spinAngle, Vector3{0.0f, 1.0f, 0.0f}), halfTurnX);
}

float UsableExtent(float m) {
    return std::isfinite(m) && m != 0.0f ? m : 1.0f;
}

bool GetRuneMarkCell(std::uint8_t runeByte, float* u, float* v) {
    if (runeByte == 0 || runeByte > 64)
        return false;
    // Byte 10 gives index 9, column 1 of row 1: u is 0.125 and v is -0.125. Rows count downwards
    // as negative v.
    const int index = runeByte - 1;
    *u = static_cast<float>(index % 8) * 0.125f;
    *v = -static_cast<float>(index / 8) * 0.125f;
    return true;
}

void GetRuneMarkOffset(int i, float k, float* dx, float* dy) {
    *dx = (i == 0 || i == 4) ? 0.0f : (i >= 5 ? -k : k);
    *dy = (i == 0 || i == 1 || i == 7) ? -k : ((i == 2 || i == 6) ? 0.0f : k);
}

int GetRuneMarks(const CItem& item, std::array<std::uint8_t, kMaxRuneMarks>& runes) {
    runes.fill(0);
    if (item.GetType() != kItemKindSpell)
        return 0;
    const CSpell* spell = item.GetSpell();
    if (!spell)
        return 0;
    int count = 0;
    // Stops at the first 0, so runes 5, 12, 0, 7 give two marks.
    for (std::size_t i = 0; i < spell->runes.size() && i < runes.size() && spell->runes[i] != 0; ++i)
        runes[static_cast<std::size_t>(count++)] = spell->runes[i];
    return count;
}
