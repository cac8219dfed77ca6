// The rules by which a party screen animates and decorates an item picture:
// its spin, the pulsing glow of a weapon's or armour's spell, the rune marks
// round a spell item and the turn the figure is shown at. Numbers from data
// (glow indexes, rune bytes, bounding extents) are checked here: a value
// outside its table draws no glow or mark, an unusable extent counts as 1.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/vector_math.h"

class CItem;
class CItemDisplayState;

inline constexpr float kFullTurn = 6.28318530717958647692f;
// The picture request's mode of the item information panel.
inline constexpr int kInfoPanelPictureMode = 9;
// The most rune marks a spell item shows: a spell has eight rune slots.
inline constexpr int kMaxRuneMarks = 8;

// How an item's figure is turned.
enum class ItemPictureShape {
    kFlat,   // spell items, spell and rune instructions: face on, no spin
    kWeapon, // spins about the diagonal
    kShape,  // weapon, armour and wand instructions: no spin
    kOther,  // spins about the vertical
};
ItemPictureShape ClassifyItemPicture(const CItem& item);
// Spell items, spell instructions and rune instructions.
bool IsFlatItemPicture(const CItem& item);

// The glow colour (red, green, blue in 0..1) of a glow index; false outside 0..7.
bool GetGlowColour(int index, float rgb[3]);
// The glow index of an item: the spell prototype's skill field for a weapon
// or armour that carries a spell with a prototype; -1 otherwise.
int GetItemGlowIndex(const CItem& item);
// One frame of the glow: a weapon or armour whose spell has a glow colour
// moves its phase on by 5 rad/s and answers true with the specular colour;
// any other index sets the phase to 0 and answers false.
bool AdvanceGlow(CItemDisplayState& state, int glowIndex, float dt, std::uint32_t* specular);

// One frame of the spin: a hovered item speeds up by 8 rad/s^2, a released
// one turns on towards its rest at a whole turn and stops once slow; never
// faster than 5 rad/s; the angle stays within (0, 2 pi].
void AdvanceSpin(CItemDisplayState& state, bool hovered, float dt);

// The orientation of an item's figure (Hamilton products, left applied last).
Quaternion ItemPictureOrientation(ItemPictureShape shape, float spinAngle, bool infoPanel);

// The bounding extent the information panel divides by: 1 for 0 or a value
// that is not finite.
float UsableExtent(float m);

// A rune mark: its cell of the 8 x 8 rune picture as texture offsets; false
// for a byte that names no rune (0, or an index of 64 or more).
bool GetRuneMarkCell(std::uint8_t runeByte, float* u, float* v);
// Where the i-th mark (0..7, clockwise from the top) sits relative to the
// figure, k the distance.
void GetRuneMarkOffset(int i, float k, float* dx, float* dy);
// The rune bytes a spell item shows: at most the spell's eight slots, up to
// the first 0.
int GetRuneMarks(const CItem& item, std::array<std::uint8_t, kMaxRuneMarks>& runes);
