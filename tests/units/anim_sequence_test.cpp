// Animation step queues, their stream form, and the building blocks of the
// animation keys, checked against the sample models' animation databases.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "foundation/vector_math.h"
#include "models/animation_database.h"
#include "units/anim_sequence.h"
#include "writers/figure_writer.h"
#include "writers/sample_unit_animations.h"

namespace {

// Takes plain ints and narrows them to bytes, so a table can write the markers 254 and 255 as they
// are. Mode and tag default to 0. There is no parameter for reserved; a test that needs it sets it
// afterwards.
AnimStep Step(int first, int second, std::int32_t ticks, std::int32_t mode = 0, int tag = 0) {
    AnimStep s;
    s.first = std::uint8_t(first);
    s.second = std::uint8_t(second);
    s.ticks = ticks;
    s.mode = mode;
    s.tag = std::uint8_t(tag);
    return s;
}

// The start of -1 lets a table leave out the start tick when only the steps matter. Tests that
// check how start is carried pass their own value.
AnimSequence Seq(std::vector<AnimStep> steps, std::int32_t start = -1) {
    AnimSequence s;
    s.steps = std::move(steps);
    s.start = start;
    return s;
}

// Each row applies one operation to a copy of its queue. AppendFirst adds a step whose second is
// 255, the mark for none, with mode 0. SetSecondEndless fills the last step when its second is
// 255, and that step's 5 ticks become -1, so it no longer ends. If the last step has a second
// already, or there is no step, a new one with first 255 is added. SetModeAll rewrites the mode of
// both steps in its row.
TEST(AnimSequence, BuildingOperations) {
    struct Case {
        const char* what;
        AnimSequence before;
        int op; // 0 AppendFirst(7, 12), 1 SetSecondEndless(9), 2 SetModeAll(2)
        std::vector<AnimStep> after;
    } cases[] = {
        {"append to nothing", {}, 0, {Step(7, 255, 12)}},
        {"append after a step", Seq({Step(3, 4, 5, 1)}), 0, {Step(3, 4, 5, 1), Step(7, 255, 12)}},
        {"second to nothing: a fresh continuing step", {}, 1, {Step(255, 9, -1)}},
        {"second onto a step without one", Seq({Step(3, 255, 5)}), 1, {Step(3, 9, -1)}},
        {"a step with a second keeps it", Seq({Step(3, 4, 5)}), 1, {Step(3, 4, 5), Step(255, 9, -1)}},
        {"client idle counts as a second", Seq({Step(3, 254, 5)}), 1, {Step(3, 254, 5), Step(255, 9, -1)}},
        {"every mode", Seq({Step(1, 255, 2), Step(255, 3, -1, 1)}), 2, {Step(1, 255, 2, 2), Step(255, 3, -1, 2)}},
    };
    for (Case& c : cases) {
        AnimSequence s = c.before;
        if (c.op == 0)
            s.AppendFirst(7, 12);
        else if (c.op == 1)
            s.SetSecondEndless(9);
        else
            s.SetModeAll(2);
        // This compares the step vectors alone, so a changed start would not show here.
        EXPECT_EQ(s.steps, c.after) << c.what;
    }
}

TEST(AnimSequence, TotalsAndComparison) {
    // Two steps of this length add up to 4294967284, beyond a 32-bit signed integer. The total
    // must stop at the maximum: a wrapped sum would be negative and could pass for an endless
    // queue.
    const std::int32_t big = std::numeric_limits<std::int32_t>::max() - 5;
    // A step of -1 ticks makes the whole total -1, even when a step of 6 ticks follows it. An
    // empty queue totals 0, which keeps it distinct from an endless one.
    struct Total {
        AnimSequence s;
        std::int32_t total;
    } totals[] = {
        {{}, 0},
        {Seq({Step(1, 255, 4), Step(2, 255, 6)}), 10},
        {Seq({Step(1, 255, 4), Step(2, 255, -1), Step(3, 255, 6)}), -1},
        {Seq({Step(1, 255, big), Step(2, 255, big)}), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Total& t : totals)
        EXPECT_EQ(t.s.TotalTicks(), t.total) << t.s.Count();

    // The two steps differ from each other in each field, and each row below changes one thing
    // against this base. A field left out of the comparison therefore fails exactly one row. The
    // start of 30 is there to be ignored.
    const AnimSequence base = Seq({Step(1, 2, 4, 0, 5), Step(255, 255, 6, 1)}, 30);
    struct Same {
        const char* what;
        AnimSequence other;
        bool same;
    } sames[] = {
        {"equal steps, another start", Seq({Step(1, 2, 4, 0, 5), Step(255, 255, 6, 1)}, 99), true},
        {"first", Seq({Step(0, 2, 4, 0, 5), Step(255, 255, 6, 1)}, 30), false},
        {"second", Seq({Step(1, 3, 4, 0, 5), Step(255, 255, 6, 1)}, 30), false},
        {"tag", Seq({Step(1, 2, 4, 0, 6), Step(255, 255, 6, 1)}, 30), false},
        {"ticks", Seq({Step(1, 2, 4, 0, 5), Step(255, 255, 7, 1)}, 30), false},
        {"mode", Seq({Step(1, 2, 4, 0, 5), Step(255, 255, 6, 0)}, 30), false},
        {"count", Seq({Step(1, 2, 4, 0, 5)}, 30), false},
    };
    for (const Same& c : sames) {
        // Both directions are checked because the operands may differ in length: in the count row
        // one queue is a prefix of the other, and neither order may call them equal.
        EXPECT_EQ(base.SameAs(c.other), c.same) << c.what;
        EXPECT_EQ(c.other.SameAs(base), c.same) << c.what;
    }
}

// Join appends the other queue's steps, except that an endless step with first 255 is folded into
// the step before it if that one has no second. A reaction can thus go straight over into a cycle
// without a step of its own for it.
TEST(AnimSequence, JoiningACycleToAReaction) {
    // A reaction, then an endless cycle (its second animation) and a one-off.
    AnimSequence reaction = Seq({Step(40, 255, 9, 2)}, 100);
    // Step 40 has no second, so it takes over 12 and the -1 ticks, and its own 9 ticks disappear.
    // The queue stays one step long and keeps its start of 100, although the joined queue carries
    // -1.
    reaction.Join(Seq({Step(255, 12, -1, 2)}));
    EXPECT_EQ(reaction.steps, (std::vector<AnimStep>{Step(40, 12, -1, 2)}));
    EXPECT_EQ(reaction.start, 100);

    AnimSequence b = Seq({Step(40, 7, 9)});
    // Step 40 already has the second 7, so it is left alone and step 5 is appended. The endless
    // cycle then folds into step 5, which was itself just joined, giving 5, 12, -1. Step 6 has its
    // own first and follows separately, so three joined steps add only two.
    b.Join(Seq({Step(5, 255, 8, 2), Step(255, 12, -1, 2), Step(6, 3, 4, 1)}));
    EXPECT_EQ(b.steps, (std::vector<AnimStep>{Step(40, 7, 9), Step(5, 12, -1, 2), Step(6, 3, 4, 1)}));
    // Onto nothing, the endless cycle keeps its mode.
    AnimSequence c;
    // There is no earlier step to fold into, so the step is taken over whole. Its mode 2 matters
    // here: SetSecondEndless on an empty queue would have made a step of mode 0.
    c.Join(Seq({Step(255, 12, -1, 2)}));
    EXPECT_EQ(c.steps, (std::vector<AnimStep>{Step(255, 12, -1, 2)}));
}

TEST(AnimSequence, StreamFormRoundTripsAndRefusesBadCounts) {
    AnimSequence s = Seq({Step(1, 255, 4, 0, 3), Step(255, 254, -1, 2)}, 1234);
    // A value other than 0 shows that the byte is really written and read back, rather than being
    // filled with a default.
    s.steps[0].reserved = 0x7F;
    CMemoryStream out;
    s.Write(out);
    // Four bytes of count, the steps, and four bytes of start tick at the end. ASSERT is used
    // because the byte checks below would read past the buffer if the stream were shorter.
    ASSERT_EQ(out.GetSize(), 4 + 2 * AnimSequence::kStepBytes + 4);
    // A step takes 12 bytes: four single bytes, then ticks and mode of four bytes each. The first
    // step starts at offset 4 and the second at 16, so the second step's ticks lie at 20 and its
    // mode at 24.
    const std::uint8_t* b = static_cast<const std::uint8_t*>(out.GetBuffer());
    // Field order: count, then first, second, tag, reserved, ticks, mode.
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 255);
    EXPECT_EQ(b[6], 3);
    EXPECT_EQ(b[7], 0x7F);
    EXPECT_EQ(b[8], 4);
    EXPECT_EQ(b[16 + 4], 0xFF); // -1 ticks of the second step
    EXPECT_EQ(b[16 + 8], 2);
    // Writing leaves the position at the end of the stream, so it must go back to 0 before the
    // same stream can be read.
    out.Seek(0);
    AnimSequence back;
    std::string reason;
    ASSERT_TRUE(back.Read(out, reason)) << reason;
    // SameAs ignores the start tick, so start needs its own check, and reserved is compared
    // directly as well.
    EXPECT_TRUE(back.SameAs(s));
    EXPECT_EQ(back.start, 1234);
    EXPECT_EQ(back.steps[0].reserved, 0x7F);

    // Numbers are little-endian, so the huge count is 0x7FFFFFFF. A reader must hold the count
    // against the bytes left before it trusts it. The last row has its 16 bytes for count and one
    // full step, and lacks only the four bytes of the start tick.
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } bads[] = {
        {"nothing", {}},
        {"a cut count", {1, 0}},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"a huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"one step announced, none there", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"a step without the start tick", {1, 0, 0, 0, 1, 2, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Bad& c : bads) {
        CMemoryStream in;
        if (!c.bytes.empty())
            in.Write(c.bytes.data(), int(c.bytes.size()));
        in.Seek(0);
        // The target starts with known content, so a refused read can be shown to leave both steps
        // and start as they were. A reader that fills the queue while it parses would fail here.
        AnimSequence kept = s;
        std::string why;
        EXPECT_FALSE(kept.Read(in, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(kept.SameAs(s)) << c.what;
        EXPECT_EQ(kept.start, s.start) << c.what;
    }
}

TEST(AnimKeys, WeaponAndPostureBits) {
    // A wielded kind from 0 to 6 sets the bit of its own number: 5 gives 1 << 5, which is 0x20.
    // Only with wielded -1 does the bare value count, so -1 and 3 give 0x8, while bare 7, 8 and -1
    // give no bit. A wielded 7 gives 0 and does not fall back to the bare value 2.
    struct Weapon {
        int wielded, bare;
        std::uint32_t bit;
    } weapons[] = {
        {0, 8, 0x1}, {5, 8, 0x20}, {6, 0, 0x40}, {-1, 3, 0x8}, {-1, 8, 0}, {-1, 7, 0}, {-1, -1, 0}, {7, 2, 0},
    };
    for (const Weapon& w : weapons)
        EXPECT_EQ(animkey::WeaponBit(w.wielded, w.bare), w.bit) << w.wielded << " " << w.bare;

    // The two flags matter for posture 2 alone: its bit 0x10000 drops out only when kind50 is set
    // and stance is not. Postures 0, 1 and 4 have fixed bits. The values 3, 5 and -1 give 0
    // instead of failing.
    struct Posture {
        int posture;
        bool stance, kind50;
        std::uint32_t bits;
    } postures[] = {
        {0, false, true, 0x30000},  {1, false, true, 0x20000},  {2, true, true, 0x10000},
        {2, false, true, 0},        {2, false, false, 0x10000}, {2, true, false, 0x10000},
        {4, false, true, 0x8000},   {3, true, false, 0},        {5, true, true, 0},
        {-1, false, false, 0},
    };
    for (const Posture& p : postures)
        EXPECT_EQ(animkey::PostureBits(p.posture, p.stance, p.kind50), p.bits)
            << p.posture << " " << p.stance << " " << p.kind50;
}

TEST(AnimKeys, HitDirectionOnAllFourSides) {
    // The unit faces its negated forward axis; its right hand is facing x up.
    const Vector3 up{0, 0, 1};
    const Vector3 at{10, 20, 1};
    // Headings off the axes make the test depend on the rotated vectors, so a function that
    // compared plain world x and y would fail.
    for (float heading : {0.0f, 0.7f, 1.5707964f, 2.5f, -2.0f}) {
        Quaternion q;
        QuaternionFromAxisAngle(q, up, heading);
        Vector3 forward, side, facing, right;
        QuaternionRotateVector(forward, q, Vector3{0, 1, 0});
        QuaternionRotateVector(side, q, Vector3{1, 0, 0});
        // At heading 0 forward is (0, 1, 0), so facing is (0, -1, 0) and right comes out as (-1,
        // 0, 0). The unit's right is therefore the negated side axis.
        VectorNegate(facing, forward);
        VectorCross(right, facing, up);
        // The attacker's place is given in the unit's own frame, as parts along facing and right.
        // The larger part picks the side: 3 ahead and 1 to the right is still a hit from the
        // front.
        struct Case {
            float alongFacing, alongRight;
            std::uint32_t key;
        } cases[] = {
            {5, 0, animkey::kFromFront},  {-5, 0, animkey::kFromBehind}, {0, 5, animkey::kFromRight},
            {0, -5, animkey::kFromLeft},  {3, 1, animkey::kFromFront},   {-3, -1, animkey::kFromBehind},
            {1, 3, animkey::kFromRight},  {-1, -3, animkey::kFromLeft},
            // Equal parts go to the sides.
            {2, 2, animkey::kFromRight},  {2, -2, animkey::kFromLeft},
        };
        for (const Case& c : cases) {
            // At heading 0 the row 5, 0 puts the attacker at (10, 15, 1.5). The half unit of extra
            // height must not change the key.
            const Vector3 attacker{at.x + facing.x * c.alongFacing + right.x * c.alongRight,
                                   at.y + facing.y * c.alongFacing + right.y * c.alongRight, at.z + 0.5f};
            // Exact halves of the diagonal cases depend on rounding; keep the
            // ties to headings that are exact.
            if (c.alongFacing == c.alongRight || c.alongFacing == -c.alongRight) {
                if (heading != 0.0f)
                    continue;
            }
            EXPECT_EQ(animkey::HitDirection(at, forward, side, attacker), c.key)
                << heading << ": " << c.alongFacing << ", " << c.alongRight;
        }
    }
}

TEST(AnimKeys, TicksFromFramesWithBadFactors) {
    const float inf = std::numeric_limits<float>::infinity();
    // The result is frames divided by factor, cut toward zero: 31 / 2 gives 15. A factor that is
    // zero, negative, infinite or not a number counts as 1, so 30 stays 30. Results beyond 32 bits
    // stop at the maximum; 4e9 / 1e-30 is 4e39, which would not even fit a float.
    struct Case {
        double frames;
        float factor;
        std::int32_t ticks;
    } cases[] = {
        {30, 1.0f, 30},     {30, 2.0f, 15},         {31, 2.0f, 15},   {30, 0.5f, 60},
        {30, 0.0f, 30},     {30, -2.0f, 30},        {30, inf, 30},    {30, -inf, 30},
        {30, std::nanf(""), 30}, {4e9, 1.0f, std::numeric_limits<std::int32_t>::max()},
        {4e9, 1e-30f, std::numeric_limits<std::int32_t>::max()},     {0, 3.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animkey::TicksFromFrames(c.frames, c.factor), c.ticks) << c.frames << " / " << c.factor;
}

// The sample models carry a record for each key the server asks for: the
// stand, walk and run cycles of each posture and the sample's weapon kinds,
// the transitions, reactions and falls.
TEST(AnimKeys, SampleHumanDatabaseHoldsTheKeysOfEachWeapon) {
    const std::vector<std::uint8_t> bytes = figurewriter::WriteAnimationDatabase(
        1.0f, 1.0f, 1.0f, sampleanim::SampleHumanAnimations());
    CAnimationDatabase db;
    std::string reason;
    ASSERT_TRUE(db.Parse(bytes.data(), bytes.size(), reason)) << reason;
    // Indices 254 and 255 are markers: every record must lie below them.
    ASSERT_LT(db.GetCount(), 254);
    // Insert reports false for a value already present, so this loop also proves that no two
    // records share their flags. Without that, a key could stand for more than one record.
    std::set<std::uint32_t> keys;
    for (int i = 0; i < db.GetCount(); ++i)
        EXPECT_TRUE(keys.insert(db.GetRecord(i)->GetFlags()).second) << db.GetRecord(i)->GetName();

    using namespace animkey;
    // Sword (0), bow (5), bare hands (8: no bit).
    for (int weapon : {0, 5, -1}) {
        // Gives 0x1 for the sword, 0x20 for the bow and 0 for -1, because bare 8 has no bit. The
        // bare-handed keys below are thus the same combinations without a weapon bit.
        const std::uint32_t w = WeaponBit(weapon, 8);
        const std::uint32_t ready = PostureBits(kPostureStanding, true, true);
        // Each entry is a complete key, and the set is searched for the exact value. A record that
        // has the wanted bits and one more does not count.
        const std::uint32_t wanted[] = {
            w | PostureBits(kPostureStanding, true, true) | 0x80580000u,
            w | PostureBits(kPostureLying, false, true) | 0x80580000u,
            w | PostureBits(kPostureCrawling, false, true) | 0x80580000u,
            w | PostureBits(kPostureResting, false, true) | 0x80580000u,
            w | ready | kClassWalk | kEndless,
            w | ready | kClassRun | kEndless,
            w | PostureBits(kPostureStanding, false, true) | kClassWalk | kOneCycle,
            w | PostureBits(kPostureCrawling, false, true) | kClassWalk | kEndless,
            w | ready | kClassTransition | 0x1000000,
            w | PostureBits(kPostureLying, false, true) | kClassTransition | 0x800000,
            w | PostureBits(kPostureStanding, false, true) | kClassTransition | 0x800000,
            w | ready | kClassTransition | 0x1400000,
            w | 0x6000000 | kClassHit,
            w | 0x4000000 | kClassHit,
            w | 0x2010000 | kClassHit,
            w | 0x6000000 | kFromFront | kClassFall,
            w | 0x6000000 | kFromLeft | kClassFall,
            w | 0x6030000 | kClassFall,
            w | 0x2890000,
        };
        for (std::uint32_t key : wanted)
            EXPECT_EQ(keys.count(key), 1u) << std::hex << key << " weapon " << std::dec << weapon;
    }
    // Every record is a whole number of frames long; attacks and casts strike
    // inside their length.
    for (int i = 0; i < db.GetCount(); ++i) {
        const AnimationRecord* r = db.GetRecord(i);
        EXPECT_GT(r->GetLength(), 0u) << r->GetName();
        // The comparison is strict, since the last frame is length - 1. A record with strike frame
        // 0 passes as long as it has a length.
        EXPECT_LT(r->GetStrikeFrame(), r->GetLength()) << r->GetName();
    }
}

} // namespace

// Running through the 20 draws once gives each location's exact weight, with no random sampling.
// The weights add up to 20, so location 1 is hit in 6 of 20 cases and location 0 in 2.
TEST(AnimKeys, AMeleeBlowAimedAnywhereDrawsFromTwentyEntries) {
    int counts[6] = {};
    for (std::uint32_t draw = 0; draw < 20; ++draw)
        ++counts[animkey::MeleeTableLocation(draw)];
    const int expected[6] = {2, 6, 3, 3, 3, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(counts[i], expected[i]) << i;
    // Large draws must wrap by modulo 20: 123456 behaves like 16 and 0xFFFFFFFF like 15.
    for (std::uint32_t draw : {0u, 7u, 19u, 123456u, 0xFFFFFFFFu})
        EXPECT_EQ(animkey::MeleeTableLocation(draw), animkey::MeleeTableLocation(draw % 20u)) << draw;
}

TEST(AnimKeys, AMeleeBlowsHeightClassByTheBodiesHeightsTheLocationAndTheDistance) {
    using animkey::kStrikeHigh;
    using animkey::kStrikeLow;
    using animkey::kStrikeMiddle;
    struct Case {
        const char* what;
        // Four numbers: the attacker's bottom and height, then the target's bottom and height. So
        // {0, 2, 3, 2} is an attacker from 0 to 2 and a target from 3 to 5.
        animkey::MeleeHeights h;
        int location;
        float b;
        // A draw picks a height in hundredths above the bottom of the range. For the head, 1.6 to
        // 2, a draw of 5 gives 1.65 and 45 wraps to the same. For the body, 0.8 to 1.6, a draw of
        // 40 gives 1.2.
        std::uint32_t draw;
        std::uint32_t expected;
        // How often the random source may be asked. Bodies that do not overlap, or only touch,
        // leave nothing to choose and must not use up a draw.
        int draws;
    } cases[] = {
        {"target wholly above", {0, 2, 3, 2}, 1, 1.0f, 0, kStrikeHigh, 0},
        {"target wholly below", {3, 2, 0, 2}, 1, 1.0f, 0, kStrikeLow, 0},
        // Level bodies 0..2: head 1.6..2, body and hands 0.8..1.6, legs 0..0.8.
        {"head, drawn high", {0, 2, 0, 2}, 0, 1.0f, 5, kStrikeHigh, 1},
        {"head, the draw taken modulo its 40 hundredths", {0, 2, 0, 2}, 0, 1.0f, 45, kStrikeHigh, 1},
        {"body, drawn at middle height", {0, 2, 0, 2}, 1, 1.0f, 40, kStrikeMiddle, 1},
        {"right hand as the body", {0, 2, 0, 2}, 3, 1.0f, 40, kStrikeMiddle, 1},
        {"legs, drawn low", {0, 2, 0, 2}, 4, 1.0f, 10, kStrikeLow, 1},
        {"right leg, the draw taken modulo 80", {0, 2, 0, 2}, 5, 1.0f, 90, kStrikeLow, 1},
        // The target's body part lies outside the overlap 0..0.1: the overlap's own height.
        {"body part outside the overlap", {0, 2, -1.9f, 2}, 1, 1.0f, 7, kStrikeLow, 1},
        // Touching at 2: nothing to draw, the overlap's bottom is the attacker's top.
        {"touching bodies", {0, 2, 2, 2}, 0, 1.0f, 0, kStrikeHigh, 0},
        // Beyond 5 units the slope to the height decides.
        {"far, a gentle slope up", {0, 2, 3, 2}, 1, 6.0f, 0, kStrikeMiddle, 0},
        {"far, a steep slope up", {0, 2, 20, 2}, 1, 6.0f, 0, kStrikeHigh, 0},
        {"far, level head", {0, 2, 0, 2}, 0, 6.0f, 5, kStrikeMiddle, 1},
        {"at 5 units the height still decides", {0, 2, 3, 2}, 1, 5.0f, 0, kStrikeHigh, 0},
        // An endless target: its body part cannot be measured, the overlap 0..2 can.
        {"an endless target span",
         {0, 2, 0, std::numeric_limits<float>::infinity()},
         1,
         1.0f,
         3,
         kStrikeLow,
         1},
    };
    for (const Case& c : cases) {
        int draws = 0;
        // The draw is passed as a callable so that it is taken only when needed, and the counter
        // makes an unneeded call visible.
        const std::uint32_t got = animkey::MeleeHeightClass(c.h, c.location, c.b, [&] {
            ++draws;
            return c.draw;
        });
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(draws, c.draws) << c.what;
    }
}
