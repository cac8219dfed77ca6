// The fires of zone files: where a fire's flame burns, whether it lies low
// enough for a campfire, and the flame, light and sound its torch half
// takes from the fire record.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"

class CMobFireRecord;
class CTorchObject;

inline constexpr std::int32_t kFireParticleType = 0x2001;
inline constexpr float kFireLightColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
inline constexpr float kCampfireHeight = 0.7f;
inline constexpr const char* kCampfireSpell = "campfire";

// The record's position plus its flame offset.
Vector3 GetFlamePoint(const CMobFireRecord& record);
// A flame point less than 0.7 from height 0 (one that is not a number never is).
bool FireLightsCampfire(const CMobFireRecord& record);
// The torch half's flame (type 0x2001 at the offset with the record's size),
// light (at the offset, range 10 x size, grey) and looping sound. False,
// with the half unchanged, when the torch has no half or the record's flame
// size or offset is not a number (clients would refuse the torch's block).
bool SetUpFireHalf(const CMobFireRecord& record, CTorchObject& torch);
