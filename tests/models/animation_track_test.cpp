/*
 * Feeds single tracks, written to bytes by the figure writer, through CAnimationTrack::Read and
 * checks what Evaluate makes of them. Rotations, positions and morph frames share one time,
 * counted in keys: a whole time gives a key itself, a fraction blends it with the next, and times
 * outside the keys hold the first or last one. The other half of the tests covers reading, where a
 * track that does not fit its data is refused and leaves no keys behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "models/animation_system.h"
#include "models/animation_track.h"
#include "writers/figure_writer.h"

namespace {

using figurewriter::Bytes;
using figurewriter::Track;
using figurewriter::Vec;

class TrackTest : public ::testing::Test {
protected:
    void SetUp() override { track_.Init(); }
    bool Read(const Bytes& bytes) {
        // Callers pass temporaries, so the bytes are copied into the fixture, where they stay
        // alive for the evaluations that follow.
        data_ = bytes;
        ImageCursor cursor(data_.data(), data_.size());
        return track_.Read(cursor);
    }
    Bytes data_;
    CAnimationTrack track_;
};

Track TenPositions() {
    Track t;
    for (int i = 0; i < 10; ++i)
        t.positions.push_back(Vec{float(i), 10.0f * float(i), -float(i)});
    return t;
}

TEST_F(TrackTest, WholeTimesGiveTheirKeysExactly) {
    Track t = TenPositions();
    t.rotations = {{1, 0, 0, 0}, {0.8f, 0.6f, 0, 0}, {0.6f, 0.8f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    t.vertexCount = 2;
    for (int f = 0; f < 5; ++f)
        t.frames.push_back({Vec{float(f), 0, 0}, Vec{0, 2.0f * float(f), 0}});
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    track_.Evaluate(3.0f);
    EXPECT_EQ(track_.GetPosition().x, 3.0f);
    EXPECT_EQ(track_.GetPosition().y, 30.0f);
    EXPECT_EQ(track_.GetRotation().w, 0.0f);
    EXPECT_EQ(track_.GetRotation().x, 1.0f);
    ASSERT_EQ(track_.GetMorphCount(), 2);
    EXPECT_EQ(track_.GetMorphOutput()[0].x, 3.0f);
    EXPECT_EQ(track_.GetMorphOutput()[1].y, 6.0f);
    EXPECT_EQ(track_.GetLastTime(), 3.0f);
}

TEST_F(TrackTest, PositionsInterpolateAndHoldTheLastKey) {
    ASSERT_TRUE(Read(figurewriter::WriteTrack(TenPositions())));
    struct Case {
        float t;
        float x;
    };
    // Key 9 is the last of ten, so 9.5 has no second key to blend with and holds it. 1e20 is far
    // beyond what an integer key index can hold, so the time has to be limited before it is
    // converted. The fractions used are exact in binary, which allows exact comparisons.
    const Case cases[] = {{9.0f, 9.0f},   {9.5f, 9.0f}, {25.0f, 9.0f},
                          {8.25f, 8.25f}, {0.5f, 0.5f}, {1e20f, 9.0f}};
    for (const Case& c : cases) {
        track_.Evaluate(c.t);
        EXPECT_EQ(track_.GetPosition().x, c.x) << c.t;
    }
    track_.Evaluate(8.5f);
    EXPECT_GT(track_.GetPosition().y, 80.0f);
    EXPECT_LT(track_.GetPosition().y, 90.0f);
}

TEST_F(TrackTest, NegativeTimesStandAtTheFirstKey) {
    ASSERT_TRUE(Read(figurewriter::WriteTrack(TenPositions())));
    // NaN fails every ordered comparison, so a plain test for t < 0 would let it through. The last
    // time reads 0 afterwards: the limited time is stored, not the one passed in.
    for (float t : {-0.5f, -3.0f, -1e30f, std::nanf("")}) {
        track_.Evaluate(t);
        EXPECT_EQ(track_.GetPosition().x, 0.0f) << t;
        EXPECT_EQ(track_.GetLastTime(), 0.0f);
    }
}

TEST_F(TrackTest, NoKeysMeansOriginAndIdentity) {
    ASSERT_TRUE(Read(figurewriter::WriteTrack(Track{})));
    for (float t : {0.0f, 1.5f, 100.0f}) {
        track_.Evaluate(t);
        EXPECT_EQ(track_.GetPosition().x, 0.0f);
        EXPECT_EQ(track_.GetPosition().z, 0.0f);
        EXPECT_EQ(track_.GetRotation().w, 1.0f);
        EXPECT_EQ(track_.GetRotation().x, 0.0f);
    }
}

TEST_F(TrackTest, OneKeyHoldsAtEveryTime) {
    Track t;
    t.positions = {Vec{4, 5, 6}};
    t.rotations = {{0.6f, 0, 0.8f, 0}};
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    for (float time : {0.0f, 0.5f, 7.0f}) {
        track_.Evaluate(time);
        EXPECT_EQ(track_.GetPosition().y, 5.0f);
        EXPECT_EQ(track_.GetRotation().y, 0.8f);
    }
}

TEST_F(TrackTest, VerticesWithoutFramesGiveThatManyVectorsLeftAloneByEvaluation) {
    // First a track with frames, so that the output has something to lose.
    Track moving;
    moving.vertexCount = 2;
    moving.frames = {{Vec{7, 8, 9}, Vec{1, 2, 3}}};
    ASSERT_TRUE(Read(figurewriter::WriteTrack(moving)));
    track_.Evaluate(0.0f);
    ASSERT_EQ(track_.GetMorphOutput()[0].x, 7.0f);

    Track t;
    t.vertexCount = 5;
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    EXPECT_EQ(track_.GetVertexCount(), 5u);
    EXPECT_EQ(track_.GetFrameCount(), 0u);
    for (float time : {-1.0f, 0.0f, 2.0f}) {
        track_.Evaluate(time);
        ASSERT_EQ(track_.GetMorphCount(), 5);
        for (int v = 0; v < 5; ++v) {
            const Vector3& out = track_.GetMorphOutput()[v];
            EXPECT_EQ(out.x, 0.0f) << v;
            EXPECT_EQ(out.y, 0.0f) << v;
            EXPECT_EQ(out.z, 0.0f) << v;
        }
    }
    // Without frames nothing backs the count: one past what a mesh can number is refused.
    for (std::uint32_t count :
         {CAnimationTrack::kMaxUnbackedVertices, CAnimationTrack::kMaxUnbackedVertices + 1, 0xFFFFFFFFu}) {
        // The limit itself is accepted and one more is refused. A refusal gives a reason and a
        // morph count of 0, while success leaves the reason empty.
        t.vertexCount = count;
        std::string reason;
        data_ = figurewriter::WriteTrack(t);
        ImageCursor cursor(data_.data(), data_.size());
        const bool fits = count <= CAnimationTrack::kMaxUnbackedVertices;
        EXPECT_EQ(track_.Read(cursor, &reason), fits) << count;
        EXPECT_EQ(track_.GetMorphCount(), fits ? int(count) : 0) << count;
        EXPECT_EQ(reason.empty(), fits) << count;
    }
}

TEST_F(TrackTest, KindsRunOutIndependently) {
    Track t;
    t.rotations = {{1, 0, 0, 0}};
    t.positions = {Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{4, 0, 0}};
    t.vertexCount = 1;
    t.frames = {{Vec{1, 0, 0}}, {Vec{3, 0, 0}}};
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    // Halfway between keys 1 and 2 the position is (2 + 4) / 2 = 3. The frames end at index 1 and
    // hold their last value, and the single rotation holds as well: each kind is limited by its
    // own count.
    track_.Evaluate(1.5f);
    EXPECT_EQ(track_.GetPosition().x, 3.0f);
    EXPECT_EQ(track_.GetMorphOutput()[0].x, 3.0f); // frames held at the last
    EXPECT_EQ(track_.GetRotation().w, 1.0f);
    track_.Evaluate(0.5f);
    EXPECT_EQ(track_.GetMorphOutput()[0].x, 2.0f);
}

TEST_F(TrackTest, OppositeKeysTakeTheShorterArc) {
    Track t;
    // The second key is the negation of a small turn: the same rotation.
    t.rotations = {{1, 0, 0, 0}, {-0.9950042f, 0, 0, -0.0998334f}};
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    // The keys' dot product is about -0.995, so the second has to be negated before blending. It
    // is then a turn of 0.2 radians about z, and half of it gives w = cos 0.05, about 0.999, and z
    // = sin 0.05, about 0.05. Without the negation w would come out near 0.05.
    track_.Evaluate(0.5f);
    const Quaternion& q = track_.GetRotation();
    EXPECT_GT(q.w, 0.99f); // halfway along the short arc, not through the long way round
    EXPECT_GT(q.z, 0.04f);
    EXPECT_LT(q.z, 0.06f);
}

TEST_F(TrackTest, NearlyEqualKeysBlendLinearly) {
    Track t;
    t.rotations = {{1, 0, 0, 0}, {0.99999f, 0.004f, 0, 0}};
    ASSERT_TRUE(Read(figurewriter::WriteTrack(t)));
    track_.Evaluate(0.25f);
    // Keys this close are weighted per component, 0.75 and 0.25, and not normalized afterwards;
    // either a spherical blend or a normalization could break these exact comparisons.
    EXPECT_EQ(track_.GetRotation().x, 0.25f * 0.004f);
    EXPECT_EQ(track_.GetRotation().w, 0.75f * 1.0f + 0.25f * 0.99999f);
}

TEST_F(TrackTest, AnEmptyTrackTakesSixteenBytes) {
    Bytes bytes = figurewriter::WriteTrack(Track{});
    ASSERT_EQ(bytes.size(), 16u);
    // The filler stands for whatever follows the track in a larger file. Reading must stop right
    // behind the four counts, since the cursor is where the next item begins.
    bytes.resize(40, 0xEE);
    ImageCursor cursor(bytes.data(), bytes.size());
    ASSERT_TRUE(track_.Read(cursor));
    EXPECT_EQ(cursor.cursor, bytes.data() + 16);
}

TEST_F(TrackTest, TracksRunningPastTheirDataAreRefusedAndDropTheirKeys) {
    Track t = TenPositions();
    t.vertexCount = 3;
    t.frames = {{Vec{}, Vec{}, Vec{}}, {Vec{}, Vec{}, Vec{}}};
    const Bytes good = figurewriter::WriteTrack(t);
    for (std::size_t size = 0; size < good.size(); ++size) {
        // The whole track is read again in each round, so that there are keys to lose when the
        // shortened one is refused. The cursor must not move on a refusal.
        ASSERT_TRUE(Read(good));
        data_.resize(size);
        ImageCursor cursor(data_.data(), size);
        std::string reason;
        EXPECT_FALSE(track_.Read(cursor, &reason)) << size;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(cursor.cursor, data_.data());
        EXPECT_EQ(track_.GetPositionKeyCount(), 0u);
        EXPECT_EQ(track_.GetMorphCount(), 0);
    }
    // Counts no entry could back.
    Bytes huge = good;
    // In little-endian order this is the top byte of the first count and adds 2^30 keys. At 12 or
    // 16 bytes a key that is a multiple of 2^32, which a size computed in 32 bits would lose,
    // making the track seem to fit.
    huge[3] = 0x40;
    EXPECT_FALSE(Read(huge));
    Bytes frames = figurewriter::WriteTrack(Track{});
    frames[8] = 0xFF;  // many frames
    frames[12] = 0xFF; // of many vertices
    EXPECT_FALSE(Read(frames));
}

TEST_F(TrackTest, FramesWithoutVerticesNeedNoTable) {
    Bytes bytes = figurewriter::WriteTrack(Track{});
    bytes[8] = 0xFF;
    bytes[9] = 0xFF;
    bytes[10] = 0xFF;
    bytes[11] = 0xFF; // 2^32 - 1 frames of 0 vertices
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(track_.GetFrameCount(), 0xFFFFFFFFu);
    track_.Evaluate(5.0f);
    EXPECT_EQ(track_.GetMorphCount(), 0);
}

TEST_F(TrackTest, DroppingKeysKeepsTheNodeButInitForgetsIt) {
    ASSERT_TRUE(Read(figurewriter::WriteTrack(TenPositions())));
    CAnimationNode owner;
    owner.Init();
    CAnimationNode* node = &owner;
    track_.SetOwnerNode(node);
    track_.Evaluate(4.0f);
    // Dropping the keys also resets the evaluated output and the last time, so no value of time 4
    // remains, but the link to the node survives a reload.
    track_.DropKeys();
    EXPECT_EQ(track_.GetOwnerNode(), node);
    EXPECT_EQ(track_.GetPositionKeyCount(), 0u);
    EXPECT_EQ(track_.GetPosition().x, 0.0f);
    EXPECT_EQ(track_.GetLastTime(), 0.0f);
    track_.Init();
    EXPECT_EQ(track_.GetOwnerNode(), nullptr);
    EXPECT_STREQ(track_.GetClassName(), "CAnimationTrack");
    EXPECT_EQ(track_.GetClassCode(), 34);
}

} // namespace
