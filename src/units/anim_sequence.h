// What a server unit does with its body: a queue of timed animation steps,
// its stream form, and the building blocks of the 32-bit keys the unit looks
// its animation records up by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/vector_math.h"

class CStream;

// Animation indices are one byte; the top two values are markers.
inline constexpr std::uint8_t kAnimNone = 255;
// As the second animation: the client plays its own standing idle.
inline constexpr std::uint8_t kAnimClientIdle = 254;

// Step modes.
inline constexpr std::int32_t kAnimModePlay = 0;
// The step's picture stands still while the step runs.
inline constexpr std::int32_t kAnimModeHold = 1;
// Walk, run and transition steps.
inline constexpr std::int32_t kAnimModeCycle = 2;

inline constexpr std::int32_t kAnimEndless = -1;

struct AnimStep {
    std::uint8_t first = kAnimNone;
    std::uint8_t second = kAnimNone;
    std::uint8_t tag = 0;
    // Carried with the step; transitions keep the top byte of the record's
    // length here.
    std::uint8_t reserved = 0;
    std::int32_t ticks = 0;
    std::int32_t mode = kAnimModePlay;

    // Both animations none: the step goes on with the step before it.
    bool Continues() const { return first == kAnimNone && second == kAnimNone; }
    bool operator==(const AnimStep&) const = default;
};

struct AnimSequence {
    // Bytes of one step in the stream form.
    static constexpr int kStepBytes = 12;

    std::vector<AnimStep> steps;
    // The tick the head step started at; -1 unset.
    std::int32_t start = -1;

    bool Empty() const { return steps.empty(); }
    int Count() const { return static_cast<int>(steps.size()); }
    void Clear() {
        steps.clear();
        start = -1;
    }
    void Append(const AnimStep& step) { steps.push_back(step); }

    // Appends {index, none, 0, ticks, play}.
    void AppendFirst(std::uint8_t index, std::int32_t ticks);
    // Gives the last step `index` as its endless second animation; a fresh
    // continuing endless step is appended first when there is no step or the
    // last one already has a second animation.
    void SetSecondEndless(std::uint8_t index);
    void SetModeAll(std::int32_t mode);
    // Sum of the steps' ticks; -1 when a step is endless. Saturates at the
    // int range.
    std::int32_t TotalTicks() const;
    // Same steps (animations, tag, ticks and mode); the start and the
    // reserved bytes are not compared.
    bool SameAs(const AnimSequence& other) const;
    // Appends another sequence's steps the way an interruption joins a cycle
    // to a reaction: a step without a first animation gives its second one to
    // the last step (endless), a step without a second is appended by its
    // first, others as they are. Steps appended keep the joined step's mode.
    void Join(const AnimSequence& other);

    // [i32 count][count x (u8 first, u8 second, u8 tag, u8 reserved, i32
    // ticks, i32 mode)][i32 start]. Read refuses a negative count, a count the
    // remaining bytes cannot hold and a short stream, and then leaves the
    // sequence unchanged with the reason.
    bool Read(CStream& stream, std::string& reason);
    void Write(CStream& stream) const;
};

// Building blocks of animation keys.
namespace animkey {

inline constexpr std::uint32_t kResting = 0x8000;
inline constexpr std::uint32_t kStandingReady = 0x10000;
inline constexpr std::uint32_t kCrawling = 0x20000;
inline constexpr std::uint32_t kLying = 0x30000;
inline constexpr std::uint32_t kPostureMask = 0x38000;

// Animation classes (bits 18..21).
inline constexpr std::uint32_t kClassAct = 0x40000;
inline constexpr std::uint32_t kClassAttack = 0x80000;
inline constexpr std::uint32_t kClassCast = 0xC0000;
inline constexpr std::uint32_t kClassRun = 0x100000;
inline constexpr std::uint32_t kClassWalk = 0x140000;
inline constexpr std::uint32_t kClassStand = 0x180000;
inline constexpr std::uint32_t kClassFall = 0x1C0000;
inline constexpr std::uint32_t kClassHit = 0x200000;
inline constexpr std::uint32_t kClassTransition = 0x240000;
inline constexpr std::uint32_t kClassMask = 0x3C0000;
inline constexpr std::uint32_t kParameterMask = 0x3FC00000;
inline constexpr std::uint32_t kOneCycle = 0x40000000;
inline constexpr std::uint32_t kEndless = 0x80000000;

// Hit directions (class parameters of reactions).
inline constexpr std::uint32_t kFromBehind = 0x400000;
inline constexpr std::uint32_t kFromFront = 0x800000;
inline constexpr std::uint32_t kFromRight = 0xC00000;
inline constexpr std::uint32_t kFromLeft = 0x1000000;

// Postures as posture states hold them: running is standing with the run
// bit, so 3 never reaches the key.
inline constexpr int kPostureLying = 0;
inline constexpr int kPostureCrawling = 1;
inline constexpr int kPostureStanding = 2;
inline constexpr int kPostureRunning = 3;
inline constexpr int kPostureResting = 4;

// 1 << kind for a weapon kind 0..6; the bare-hand kind stands in when no
// weapon is wielded (kind < 0). No bit for any kind outside 0..6.
std::uint32_t WeaponBit(int wieldedKind, int bareHandKind);
// Lying 0x30000, crawling 0x20000, standing 0x10000 (0 for a kind-50 unit
// standing without combat stance), resting 0x8000, any other value 0.
std::uint32_t PostureBits(int postureState, bool combatStance, bool kind50);
// The direction an attacker at `attacker` strikes a unit at `position` from,
// with the unit's forward and side axes: right or left when the side part is
// at least the forward part, else front or behind.
std::uint32_t HitDirection(const Vector3& position, const Vector3& forward, const Vector3& side,
                           const Vector3& attacker);
// Height classes of a melee blow (class parameters of attacks).
inline constexpr std::uint32_t kStrikeHigh = 0x1000000;
inline constexpr std::uint32_t kStrikeMiddle = 0x2000000;
inline constexpr std::uint32_t kStrikeLow = 0x3000000;

// Where a melee blow's two bodies stand in height: each one's base (ground
// plus its height above it) and span.
struct MeleeHeights {
    float attackerBase = 0.0f;
    float attackerSpan = 0.0f;
    float targetBase = 0.0f;
    float targetSpan = 0.0f;
};
// The location a blow aimed anywhere goes for, from a draw over 20 entries:
// head 2, body 6, each hand and each leg 3.
int MeleeTableLocation(std::uint32_t draw);
// How high the attacker strikes at the target's `location` (0..5), with b
// the distance capped at the reach: wholly above or below it, or at a
// height drawn within the location's part of the overlap. Beyond 5 units
// the slope to that height decides instead. `draw` is asked only for the
// height within the overlap.
std::uint32_t MeleeHeightClass(const MeleeHeights& h, int location, float b,
                               const std::function<std::uint32_t()>& draw);

// Frames / factor, truncated; a factor that is not finite or not above 0
// counts as 1, and the result is clamped to the int range.
std::int32_t TicksFromFrames(double frames, float factor);

} // namespace animkey
