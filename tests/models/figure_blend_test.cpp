// Bounds and bones blended at coefficients between the corners, for both
// figure layouts. Corner values are chosen so that each blend has a closed
// form, worked out by hand below:
//   eight corners C_k = 1 + 2 bit0(k) + 4 bit1(k) + 8 bit2(k)  ->  1 + 2a + 4b + 8c
//   six shapes S = {0, 4, 8, 16, 20, 24}                         ->  4a + b (8 - 4a) + 16c
// All values are dyadic, so every blend is exact.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "models/figure.h"
#include "models/figure_file.h"
#include "writers/figure_writer.h"

namespace {

using figurewriter::Bounds;
using figurewriter::Bytes;
using figurewriter::PosBlock;
using figurewriter::Vec;

// The three low bits of k pick the end of the a, b and c axes. Corner(5) has bits 0 and 2 set: 1 +
// 2 + 8 = 11.
float Corner(int k) {
    return 1.0f + 2.0f * float(k & 1) + 4.0f * float((k >> 1) & 1) + 8.0f * float((k >> 2) & 1);
}
// Shapes 0 to 2 belong to c = 0 and shapes 3 to 5, each 16 higher, to c = 1. Within a group a
// blends the first into the second, then b blends that towards the third, so b = 1 gives the third
// shape whatever a is.
constexpr float kShapes[6] = {0, 4, 8, 16, 20, 24};

// Each quantity carries v in its own way, so a mixed-up component shows.
Vec Centre(float v) {
    // Linear in v, so blending the mapped corners gives the same as mapping the blended value. The
    // expectations rely on this.
    return Vec{v, -v, 0.5f * v};
}
Vec First(float v) {
    return Vec{2.0f * v, v, -v};
}
Vec Second(float v) {
    return Vec{-2.0f * v, 0.5f * v, v};
}
// The added 1 survives a blend because the weights sum to one.
Bounds BoundsOf(float v) {
    return Bounds{Centre(v), First(v), Second(v), v + 1.0f};
}

// The positions stay zero; the bounds are what varies, stored by corner number.
Bytes MorphImage() {
    std::array<PosBlock, 8> shapes{};
    std::array<Bounds, 8> bounds;
    for (int k = 0; k < 8; ++k)
        bounds[std::size_t(k)] = BoundsOf(Corner(k));
    return figurewriter::WriteMorphFig(figurewriter::SimpleMesh(1), {shapes}, bounds);
}

Bytes OldImage() {
    std::array<PosBlock, 6> shapes{};
    std::array<Bounds, 6> bounds;
    for (int k = 0; k < 6; ++k)
        bounds[std::size_t(k)] = BoundsOf(kShapes[k]);
    return figurewriter::WriteOldFig(figurewriter::SimpleMesh(1), {shapes}, bounds);
}

struct BlendCase {
    float a, b, c;
    float corners; // 1 + 2a + 4b + 8c
    float shapes;  // 4a + b (8 - 4a) + 16c
};

// The first row works out as 1 + 1 + 1 + 6 = 9 for the corners and 2 + 0.25 * 6 + 12 = 15.5 for
// the shapes.
const BlendCase kCases[] = {
    {0.5f, 0.25f, 0.75f, 9.0f, 15.5f}, {0.25f, 1.0f, 0.5f, 9.5f, 16.0f},     {0.75f, 0.0f, 0.25f, 4.5f, 7.0f},
    {1.0f, 0.5f, 0.0f, 5.0f, 6.0f},    {0.125f, 0.5f, 1.0f, 11.25f, 20.25f},
};

void ExpectVec(const float got[3], const Vec& want) {
    EXPECT_EQ(got[0], want.x);
    EXPECT_EQ(got[1], want.y);
    EXPECT_EQ(got[2], want.z);
}
void ExpectVec(const Vector3& got, const Vec& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

void ExpectRecord(const BoundsRecord& record, float v) {
    EXPECT_EQ(record.flags, kBoundsCube | kBoundsBox);
    ExpectVec(record.centre, Centre(v));
    ExpectVec(record.first, First(v));
    ExpectVec(record.second, Second(v));
    EXPECT_EQ(record.radius, v + 1.0f);
}

// Two routes over the same bytes must agree: reading the bounds alone into a record, and loading a
// whole figure that keeps them as its file bounds.
TEST(BlendBetweenCorners, MorphingBoundsBlendIntoTheRecordAndTheFileBounds) {
    const Bytes image = MorphImage();
    for (const BlendCase& t : kCases) {
        SCOPED_TRACE(testing::Message() << t.a << ", " << t.b << ", " << t.c);
        BoundsRecord record{};
        std::string reason;
        ASSERT_TRUE(ReadFigureBoundsOnly(image.data(), image.size(), t.a, t.b, t.c, record, reason))
            << reason;
        ExpectRecord(record, t.corners);

        // Each case gets a new figure and cursor, so the load starts at the first byte and finds
        // nothing left from the case before.
        CCopiedFigure figure;
        figure.Init();
        ImageCursor cursor(image.data(), image.size());
        ASSERT_EQ(figure.LoadImage(cursor, t.a, t.b, t.c), 1);
        const FigureFileBounds& file = figure.GetFileBounds();
        ExpectVec(file.centre, Centre(t.corners));
        ExpectVec(file.first, First(t.corners));
        ExpectVec(file.second, Second(t.corners));
        EXPECT_EQ(file.radius, t.corners + 1.0f);
    }
}

TEST(BlendBetweenCorners, OldBoundsBlendBySixShapes) {
    const Bytes image = OldImage();
    for (const BlendCase& t : kCases) {
        SCOPED_TRACE(testing::Message() << t.a << ", " << t.b << ", " << t.c);
        BoundsRecord record{};
        std::string reason;
        ASSERT_TRUE(ReadFigureBoundsOnly(image.data(), image.size(), t.a, t.b, t.c, record, reason))
            << reason;
        ExpectRecord(record, t.shapes);
    }
}

// The calls name no layout, so the entry's bytes and size have to tell eight corners from six
// shapes.
TEST(BlendBetweenCorners, BonesBlendByCornersOrShapes) {
    std::array<Vec, 8> corners;
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = Centre(Corner(k));
    std::array<Vec, 6> points;
    for (int k = 0; k < 6; ++k)
        points[std::size_t(k)] = Centre(kShapes[k]);
    const Bytes eight = figurewriter::WriteBoneCorners(corners);
    const Bytes six = figurewriter::WriteBonePoints(points);
    for (const BlendCase& t : kCases) {
        SCOPED_TRACE(testing::Message() << t.a << ", " << t.b << ", " << t.c);
        Vector3 bone;
        std::string reason;
        ASSERT_TRUE(BlendBoneEntry(eight.data(), eight.size(), t.a, t.b, t.c, bone, reason)) << reason;
        ExpectVec(bone, Centre(t.corners));
        // bone still holds the corner blend here. The two expected values differ in each case, so
        // a call that left it alone would fail.
        ASSERT_TRUE(BlendBoneEntry(six.data(), six.size(), t.a, t.b, t.c, bone, reason)) << reason;
        ExpectVec(bone, Centre(t.shapes));
    }
}

} // namespace
