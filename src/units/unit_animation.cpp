// Finding a unit's animation record by key. A key names a group (bits
// 15..31: posture, class and class parameters) and wanted properties (bits
// 0..14: the weapon bit). A model rarely has a record for every key, so the
// lookup loosens the key step by step.
#include "mapobjects/object3d.h"
#include "units/unit.h"

namespace {

constexpr std::uint32_t kPropertyBits = 0x7FFFu;
constexpr std::uint32_t kPostureBits = 0x38000u;
// Bits 15..17 of a resting posture, and of the two standing ones.
constexpr std::uint32_t kResting = 0x08000u;
constexpr std::uint32_t kStandingFree = 0x00000u;
constexpr std::uint32_t kStandingReady = 0x10000u;

bool AnimatesByKey(int kind) {
    return kind >= 50 && kind <= 52;
}

} // namespace

const AnimationRecord* CUnit::FindAnimation(std::uint32_t key, bool fallback) {
    if (!AnimatesByKey(GetType()))
        return nullptr;
    // 1. The key as asked.
    if (const AnimationRecord* record = ChooseAnimation(key))
        return record;
    // 2. Without the weapon and other property bits.
    const std::uint32_t plain = key & ~kPropertyBits;
    if (const AnimationRecord* record = ChooseAnimation(plain))
        return record;
    // 3. A resting unit may use what a standing one plays, free or ready.
    if ((plain & kPostureBits) == kResting) {
        for (std::uint32_t posture : {kStandingFree, kStandingReady})
            if (const AnimationRecord* record = ChooseAnimation((plain & ~kPostureBits) | posture))
                return record;
    }
    // 4. Any record of the plain key's group, whatever its properties.
    return fallback ? ChooseAnimationOfGroup(plain) : nullptr;
}
