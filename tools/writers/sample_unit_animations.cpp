#include "writers/sample_unit_animations.h"

#include <string>

namespace sampleanim {

namespace {

using figurewriter::AnimationEntry;

// Class parameters (bits 22..29).
constexpr std::uint32_t kParam1 = 0x400000;
constexpr std::uint32_t kParam2 = 0x800000;
constexpr std::uint32_t kParam3 = 0xC00000;
constexpr std::uint32_t kParam4 = 0x1000000;
constexpr std::uint32_t kParam5 = 0x1400000;

struct Weapon {
    std::uint32_t bit;
    const char* suffix;
};
constexpr Weapon kWeapons[] = {{0, ""}, {kSword, "_s"}, {kBow, "_b"}};

// What the client plays at the record's frames, by its event kind (bits
// 18..21): a step at a quarter and at three quarters of a walk or run, the
// attack's sound just before its blow lands, a fall's, a hit's and a
// stand's sound near their start. Kinds without events get none.
void AddEvents(AnimationEntry& e) {
    switch ((e.flags >> 18) & 0xF) {
    case 4:
    case 5:
        e.stepMarks[0] = std::int32_t(e.length / 4 + 1);
        e.stepMarks[1] = std::int32_t(e.length * 3 / 4 + 1);
        break;
    case 2:
        e.soundFrame = e.strike > 1 ? e.strike - 1 : 1;
        e.soundNumbers[0] = 1;
        e.soundNumbers[1] = 2;
        break;
    case 6:
        e.soundFrame = 5;
        e.soundNumbers[0] = 1;
        break;
    case 7:
        e.soundFrame = 2;
        e.soundNumbers[0] = 1;
        break;
    case 8:
        e.soundFrame = 1;
        e.soundNumbers[0] = 1;
        break;
    default:
        break;
    }
}

void Add(std::vector<AnimationEntry>& out, const std::string& name, std::uint32_t key, std::uint32_t frames,
         std::uint32_t strike = 0) {
    AnimationEntry e;
    e.name = name;
    e.flags = key;
    e.length = frames;
    e.strike = strike;
    AddEvents(e);
    out.push_back(e);
}

// Hit directions: behind, front, right, left.
constexpr std::uint32_t kDirections[] = {kParam1, kParam2, kParam3, kParam4};
const char* const kDirectionNames[] = {"bk", "fr", "rt", "lf"};

} // namespace

std::vector<AnimationEntry> SampleHumanAnimations() {
    std::vector<AnimationEntry> out;
    for (const Weapon& w : kWeapons) {
        const std::string s = w.suffix;
        // Stand cycles of every posture with a record (a hero standing
        // relaxed plays the client's own idle).
        const std::uint32_t stand = kEndless | kParam1 | kStand | w.bit;
        Add(out, "st_rdy" + s, stand | kReady, kStandFrames);
        Add(out, "st_lie" + s, stand | kLying, kStandFrames);
        Add(out, "st_crawl" + s, stand | kCrawling, kStandFrames);
        Add(out, "st_rest" + s, stand | kResting, kStandFrames);
        // Walk and run cycles, endless and once through.
        Add(out, "walk_rdy" + s, kEndless | kWalk | kReady | w.bit, kWalkFrames);
        Add(out, "walk_crawl" + s, kEndless | kWalk | kCrawling | w.bit, kWalkFrames + 8);
        Add(out, "walk1_rdy" + s, kOneCycle | kWalk | kReady | w.bit, kWalkFrames);
        Add(out, "walk1_free" + s, kOneCycle | kWalk | w.bit, kWalkFrames);
        Add(out, "run_rdy" + s, kEndless | kRun | kReady | w.bit, kRunFrames);
        Add(out, "run1_rdy" + s, kOneCycle | kRun | kReady | w.bit, kRunFrames);
        Add(out, "run1_free" + s, kOneCycle | kRun | w.bit, kRunFrames);
        // Posture transitions: from the posture's bits to a target.
        const std::uint32_t t = kTransition | w.bit;
        Add(out, "tr_rdy_lie" + s, t | kReady | kParam4, kTransitionFrames);
        Add(out, "tr_rdy_crawl" + s, t | kReady | kParam3, kTransitionFrames);
        Add(out, "tr_rdy_rest" + s, t | kReady | kParam5, kTransitionFrames + 6);
        Add(out, "tr_rdy_free" + s, t | kReady | kParam1, kTransitionFrames - 4);
        Add(out, "tr_free_rdy" + s, t | kParam2, kTransitionFrames - 4);
        Add(out, "tr_free_lie" + s, t | kParam4, kTransitionFrames);
        Add(out, "tr_free_crawl" + s, t | kParam3, kTransitionFrames);
        Add(out, "tr_free_rest" + s, t | kParam5, kTransitionFrames + 6);
        Add(out, "tr_lie_std" + s, t | kLying | kParam2, kTransitionFrames + 2);
        Add(out, "tr_lie_crawl" + s, t | kLying | kParam3, kTransitionFrames);
        Add(out, "tr_crawl_std" + s, t | kCrawling | kParam2, kTransitionFrames + 2);
        Add(out, "tr_crawl_lie" + s, t | kCrawling | kParam4, kTransitionFrames);
        Add(out, "tr_rest_std" + s, t | kResting | kParam2, kTransitionFrames + 6);
        // Hit reactions: the standing bit is dropped from a hero's reaction
        // keys; standing, crawling, resting, walking and running.
        Add(out, "hit_std" + s, kHit | 0x6000000 | w.bit, kHitFrames);
        Add(out, "hit_crawl" + s, kHit | 0x6000000 | kCrawling | w.bit, kHitFrames);
        Add(out, "hit_rest" + s, kHit | 0x6000000 | kResting | w.bit, kHitFrames);
        Add(out, "hit_walk" + s, kHit | 0x4000000 | w.bit, kHitFrames - 2);
        Add(out, "hit_run" + s, kHit | 0x2010000 | w.bit, kHitFrames - 3);
        // Falls from every side, falls while walking (two variants) and a
        // lying unit's fall.
        for (int d = 0; d < 4; ++d)
            Add(out, std::string("fall_") + kDirectionNames[d] + s, kFall | 0x6000000 | kDirections[d] | w.bit,
                kFallFrames);
        Add(out, "fall_walk1" + s, kFall | 0x4000000 | kParam1 | w.bit, kFallFrames - 6);
        Add(out, "fall_walk2" + s, kFall | 0x4000000 | kParam2 | w.bit, kFallFrames - 6);
        Add(out, "fall_lie" + s, kFall | 0x6030000 | w.bit, kFallFrames - 10);
        // Melee by height class, and casts.
        Add(out, "hit_high" + s, 0x1890000 | w.bit, kAttackFrames, kStrikeFrame);
        Add(out, "hit_mid" + s, 0x2890000 | w.bit, kAttackFrames, kStrikeFrame);
        Add(out, "hit_low" + s, 0x3890000 | w.bit, kAttackFrames, kStrikeFrame);
        Add(out, "cast_a" + s, 0x18D0000 | w.bit, kCastFrames, kStrikeFrame);
        Add(out, "cast_b" + s, 0x28D0000 | w.bit, kCastFrames, kStrikeFrame);
        Add(out, "cast_free" + s, 0x18C0000 | w.bit, kCastFrames, kStrikeFrame);
        Add(out, "cast_crawl" + s, 0x28E0000 | w.bit, kCastFrames, kStrikeFrame);
    }
    // Limping walks (plain key only).
    Add(out, "walk_limp1", kEndless | kWalk | kReady | kParam1, kWalkFrames + 6);
    Add(out, "walk_limp2", kEndless | kWalk | kReady | kParam2, kWalkFrames + 12);
    return out;
}

std::vector<AnimationEntry> SampleWolfAnimations() {
    std::vector<AnimationEntry> out;
    Add(out, "st_rdy", kEndless | kParam1 | kStand | kReady, kStandFrames);
    Add(out, "st_lie", kEndless | kParam1 | kStand | kLying, kStandFrames);
    Add(out, "st_rest", kEndless | kParam1 | kStand | kResting, kStandFrames);
    Add(out, "walk_rdy", kEndless | kWalk | kReady, kWalkFrames);
    Add(out, "run_rdy", kEndless | kRun | kReady, kRunFrames);
    Add(out, "tr_rdy_rest", kTransition | kReady | kParam5, kTransitionFrames);
    Add(out, "tr_rest_std", kTransition | kResting | kParam2, kTransitionFrames);
    // Other units keep their posture bits and the front and behind sides.
    for (std::uint32_t p : {0u, kParam1, kParam2}) {
        const std::string side = p == kParam1 ? "bk" : p == kParam2 ? "fr" : "sd";
        Add(out, "hit_" + side, kHit | 0x6000000 | kReady | p, kHitFrames);
        Add(out, "fall_" + side, kFall | 0x6000000 | kReady | p, kFallFrames);
    }
    Add(out, "bite", 0x2890000, kAttackFrames, kStrikeFrame);
    Add(out, "bite_near", 0x3890000, kAttackFrames - 4, kStrikeFrame - 3);
    return out;
}

void AddSampleUnitAnimations(reswriter::ResPackWriter& pack) {
    pack.Add("unhuma.adb", figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, SampleHumanAnimations()));
    pack.Add("unwolf.adb", figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, SampleWolfAnimations()));
}

} // namespace sampleanim
