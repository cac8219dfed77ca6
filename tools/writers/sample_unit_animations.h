// The animation databases of the sample unit models: "unhuma" (heroes and
// villagers) and "unwolf". Each record's flags word is the animation key a
// server unit asks for, so a unit of the sample zone finds its stand, walk
// and run cycles, posture transitions, hit reactions and falls (and a few
// attacks and casts) by key.
#pragma once

#include <cstdint>
#include <vector>

#include "writers/figure_writer.h"
#include "writers/res_writer.h"

namespace sampleanim {

// Key parts, as the unit composes them.
inline constexpr std::uint32_t kSword = 0x1;  // weapon kind 0
inline constexpr std::uint32_t kBow = 0x20;   // weapon kind 5
inline constexpr std::uint32_t kResting = 0x8000;
inline constexpr std::uint32_t kReady = 0x10000;
inline constexpr std::uint32_t kCrawling = 0x20000;
inline constexpr std::uint32_t kLying = 0x30000;
inline constexpr std::uint32_t kRun = 0x100000;
inline constexpr std::uint32_t kWalk = 0x140000;
inline constexpr std::uint32_t kStand = 0x180000;
inline constexpr std::uint32_t kFall = 0x1C0000;
inline constexpr std::uint32_t kHit = 0x200000;
inline constexpr std::uint32_t kTransition = 0x240000;
inline constexpr std::uint32_t kOneCycle = 0x40000000;
inline constexpr std::uint32_t kEndless = 0x80000000;

// Frames of the records by what they show; the strike of an attack or
// cast lands on its `kStrikeFrame`.
inline constexpr std::uint32_t kStandFrames = 40;
inline constexpr std::uint32_t kWalkFrames = 24;
inline constexpr std::uint32_t kRunFrames = 16;
inline constexpr std::uint32_t kTransitionFrames = 12;
inline constexpr std::uint32_t kHitFrames = 9;
inline constexpr std::uint32_t kFallFrames = 30;
inline constexpr std::uint32_t kAttackFrames = 20;
inline constexpr std::uint32_t kCastFrames = 18;
inline constexpr std::uint32_t kStrikeFrame = 11;

// The human model: every record for the plain key and for the sword and bow
// weapon bits.
std::vector<figurewriter::AnimationEntry> SampleHumanAnimations();
// The wolf: bare jaws, so plain keys only.
std::vector<figurewriter::AnimationEntry> SampleWolfAnimations();
// "unhuma.adb" and "unwolf.adb".
void AddSampleUnitAnimations(reswriter::ResPackWriter& pack);

} // namespace sampleanim
