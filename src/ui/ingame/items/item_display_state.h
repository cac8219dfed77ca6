// How a party screen last showed an item: the spin of its picture, the phase
// of its spell glow and the mark a move can leave on it. The record hangs on
// the item itself, so the spin and the glow carry on across screens.
#pragma once

#include <cstdint>

#include "foundation/ref_object.h"

class CItem;
class CRandom;

class CItemDisplayState : public CSharedObject {
public:
    CItemDisplayState() = default;
    CItemDisplayState(float spinAngle, float spinSpeed, std::uint8_t mark, float glow)
        : angle(spinAngle), speed(spinSpeed), marker(mark), glowPhase(glow) {}

    // Nothing to drop: the record holds no references.
    void Clear() override {}
    CSharedObject* Clone() const override { return new CItemDisplayState(angle, speed, marker, glowPhase); }

    // Radians, 0 .. 2 pi.
    float angle = 0.0f;
    // Radians per second.
    float speed = 0.0f;
    // Set when the item was moved with a mark (taken from a trader's stock).
    std::uint8_t marker = 0;
    // Radians.
    float glowPhase = 0.0f;
};

// The item's record, or null before its first drawing.
CItemDisplayState* FindItemDisplayState(CItem& item);
// The item's record, made on first use with angle 0, speed 0, no mark and a
// glow phase drawn from `random` over [0, 2 pi), so items pulse apart.
CItemDisplayState* EnsureItemDisplayState(CItem& item, CRandom& random);
