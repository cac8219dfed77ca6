/*
 * Holds a unit's timed animation steps, merges and compares them, and moves them through a stream;
 * stateless helpers then work out the bits, strike locations and tick counts that go with
 * animations. Join builds on the two append methods, so their rules on reusing the last step
 * decide how many steps a merge adds. Read and Write mirror each other field by field and must
 * change together.
 */
#include "units/anim_sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/stream.h"

void AnimSequence::AppendFirst(std::uint8_t index, std::int32_t ticks) {
    AnimStep step;
    step.first = index;
    step.ticks = ticks;
    steps.push_back(step);
}

void AnimSequence::SetSecondEndless(std::uint8_t index) {
    if (steps.empty() || steps.back().second != kAnimNone) {
        AnimStep step;
        step.ticks = kAnimEndless;
        steps.push_back(step);
    }
    // An existing last step keeps its first animation, tag and mode but loses its tick count:
    // {first 5, none, 30 ticks} given index 9 becomes {5, 9, endless}.
    steps.back().second = index;
    steps.back().ticks = kAnimEndless;
}

void AnimSequence::SetModeAll(std::int32_t mode) {
    for (AnimStep& step : steps)
        step.mode = mode;
}

std::int32_t AnimSequence::TotalTicks() const {
    // Summed in 64 bits so that a total beyond the int range can be clamped below instead of
    // overflowing. An empty sequence gives 0.
    std::int64_t total = 0;
    for (const AnimStep& step : steps) {
        if (step.ticks == kAnimEndless)
            return kAnimEndless;
        total += step.ticks;
    }
    if (total > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (total < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(total);
}

bool AnimSequence::SameAs(const AnimSequence& other) const {
    if (steps.size() != other.steps.size())
        return false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const AnimStep& a = steps[i];
        const AnimStep& b = other.steps[i];
        if (a.first != b.first || a.second != b.second || a.tag != b.tag || a.ticks != b.ticks || a.mode != b.mode)
            return false;
    }
    return true;
}

void AnimSequence::Join(const AnimSequence& other) {
    // The other sequence must not be this one, since appending can move the array that is being
    // walked.
    for (const AnimStep& step : other.steps) {
        const std::size_t before = steps.size();
        // A step with neither animation also takes this branch, and its own ticks give way to
        // endless. Only the last branch carries tag and reserved over; the two append methods
        // leave them at 0.
        if (step.first == kAnimNone)
            SetSecondEndless(step.second);
        else if (step.second == kAnimNone)
            AppendFirst(step.first, step.ticks);
        else
            steps.push_back(step);
        // A step made for the joined one plays the way it did (a cycle stays
        // a cycle).
        if (steps.size() > before)
            steps.back().mode = step.mode;
    }
}

bool AnimSequence::Read(CStream& stream, std::string& reason) {
    const std::int32_t count = stream.ReadInt32();
    if (!stream.IsGood()) {
        reason = "the animation sequence is cut short before its step count";
        return false;
    }
    if (count < 0) {
        reason = "the animation sequence has a negative step count";
        return false;
    }
    // The steps and the start tick must fit in what is left, so a large
    // count never sizes the array beyond the bytes behind it.
    const std::int64_t needed = std::int64_t(count) * kStepBytes + 4;
    // Three steps need 3 * 12 + 4 = 40 bytes. The product is taken in 64 bits, as a large count
    // times 12 would overflow an int.
    if (needed > stream.GetRemaining()) {
        reason = "the animation sequence's step count does not fit its bytes";
        return false;
    }
    // Filled aside and moved in after the last check, so a stream that fails midway leaves both
    // steps and start as they were.
    std::vector<AnimStep> read(static_cast<std::size_t>(count));
    for (AnimStep& step : read) {
        step.first = stream.ReadUInt8();
        step.second = stream.ReadUInt8();
        step.tag = stream.ReadUInt8();
        step.reserved = stream.ReadUInt8();
        step.ticks = stream.ReadInt32();
        step.mode = stream.ReadInt32();
    }
    const std::int32_t readStart = stream.ReadInt32();
    if (!stream.IsGood()) {
        reason = "the animation sequence is cut short";
        return false;
    }
    steps = std::move(read);
    start = readStart;
    return true;
}

void AnimSequence::Write(CStream& stream) const {
    stream.WriteInt32(Count());
    // Four single bytes and two 32-bit values make up the 12 bytes of kStepBytes, which Read
    // relies on for its size check.
    for (const AnimStep& step : steps) {
        stream.WriteUInt8(step.first);
        stream.WriteUInt8(step.second);
        stream.WriteUInt8(step.tag);
        stream.WriteUInt8(step.reserved);
        stream.WriteInt32(step.ticks);
        stream.WriteInt32(step.mode);
    }
    stream.WriteInt32(start);
}

namespace animkey {

std::uint32_t WeaponBit(int wieldedKind, int bareHandKind) {
    // Only a negative wielded kind falls back to the bare hand: -1 with bare-hand kind 2 gives bit
    // 4, while a wielded kind of 7 gives no bit at all.
    const int kind = wieldedKind >= 0 ? wieldedKind : bareHandKind;
    return kind >= 0 && kind <= 6 ? 1u << kind : 0u;
}

std::uint32_t PostureBits(int postureState, bool combatStance, bool kind50) {
    switch (postureState) {
    case kPostureLying:
        return kLying;
    case kPostureCrawling:
        return kCrawling;
    case kPostureStanding:
        return combatStance || !kind50 ? kStandingReady : 0u;
    case kPostureResting:
        return kResting;
    default:
        return 0u;
    }
}

std::uint32_t HitDirection(const Vector3& position, const Vector3& forward, const Vector3& side,
                           const Vector3& attacker) {
    Vector3 d;
    VectorSubtract(d, attacker, position);
    const float f = -VectorDot(forward, d);
    const float s = -VectorDot(side, d);
    // Ties go to the side. An attacker at the unit's own position has both parts 0 and so counts
    // as coming from the left.
    if (std::fabs(s) >= std::fabs(f))
        return s > 0.0f ? kFromRight : kFromLeft;
    return f > 0.0f ? kFromFront : kFromBehind;
}

int MeleeTableLocation(std::uint32_t draw) {
    static constexpr int kTable[20] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    // A draw of 47 lands on entry 7, which is location 1; 48 lands on entry 8, location 2.
    return kTable[draw % 20u];
}

namespace {
// Hundredths in [low, high], rounded; 0 for an empty or unmeasurable span.
std::uint32_t Hundredths(float low, float high) {
    const double n = std::nearbyint((double(high) - double(low)) * 100.0);
    // Written as a negated comparison so that a NaN span also ends up as 0. A span from 1.2 to 1.5
    // gives 30.
    if (!(n >= 1.0))
        return 0;
    return n >= 1e9 ? 1000000000u : static_cast<std::uint32_t>(n);
}
} // namespace

std::uint32_t MeleeHeightClass(const MeleeHeights& h, int location, float b,
                               const std::function<std::uint32_t()>& draw) {
    const float i = h.attackerBase, a = h.attackerSpan, j = i + a;
    const float t = h.targetBase, s = h.targetSpan, u = t + s;
    std::uint32_t heightClass = kStrikeMiddle;
    float slope = 0.0f;
    if (j < t) {
        heightClass = kStrikeHigh;
        slope = t - j;
    } else if (i > u) {
        heightClass = kStrikeLow;
        slope = i - u;
    } else {
        // Neither body is wholly above the other here, so lo to hi is their shared height range.
        // The target's own height is cut into bands at 40% and 80%: with base 0 and span 2,
        // location 0 starts at 1.6, locations 4 and 5 end at 0.8, and the rest lie between.
        const float lo = std::max(i, t), hi = std::min(j, u);
        float bottom = std::max(lo, t + 0.4f * s), top = std::min(hi, t + 0.8f * s);
        if (location == 0) {
            bottom = std::max(lo, t + 0.8f * s);
            top = std::min(u, hi);
        } else if (location == 4 || location == 5) {
            bottom = lo;
            top = std::min(hi, t + 0.4f * s);
        }
        float x = lo;
        // The band may miss the overlap, leaving top below bottom; Hundredths then gives 0 and the
        // height is drawn from the whole overlap. If that is under a hundredth too, x stays at lo
        // and nothing is drawn. With a band of 0.8 to 1.6, n is 80 and a draw of 130 gives 0.8 +
        // 0.50 = 1.3.
        if (const std::uint32_t n = Hundredths(bottom, top))
            x = bottom + float(draw() % n) * 0.01f;
        else if (const std::uint32_t m = Hundredths(lo, hi))
            x = lo + float(draw() % m) * 0.01f;
        // The class follows the attacker's own height, not the target's: for an attacker with base
        // 0, a height of 1.3 is middle with span 2 (0.8 to 1.6) but high with span 1.5 (above
        // 1.2).
        if (x >= i && x <= i + 0.4f * a)
            heightClass = kStrikeLow;
        else if (x > i + 0.4f * a && x <= i + 0.8f * a)
            heightClass = kStrikeMiddle;
        else if (x > i + 0.8f * a && x <= j)
            heightClass = kStrikeHigh;
        else
            heightClass = kStrikeMiddle;
        slope = std::fabs(x - i + 0.7f * a);
    }
    if (b > 5.0f) {
        const float ratio = slope / b;
        heightClass = ratio > 1.73205f ? kStrikeHigh : ratio >= -1.73205f ? kStrikeMiddle : kStrikeLow;
    }
    return heightClass;
}

std::int32_t TicksFromFrames(double frames, float factor) {
    const double divisor = std::isfinite(factor) && factor > 0.0f ? double(factor) : 1.0;
    const double ticks = std::trunc(frames / divisor);
    // The negated test also catches NaN, which becomes 0 on the next line, and it keeps the final
    // cast within range. In the plain case 45 frames at factor 2 give 22.5, cut to 22.
    if (!(ticks > double(std::numeric_limits<std::int32_t>::min())))
        return ticks != ticks ? 0 : std::numeric_limits<std::int32_t>::min();
    if (ticks >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ticks);
}

} // namespace animkey
