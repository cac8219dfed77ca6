/*
 * Checks the matrix builders, matrix stacks and bounds tests of CDXTransformLibrary, and which
 * transform it picks from them. Matrices are laid out by rows and applied to column vectors, so
 * translation sits in column 3 and the rightmost factor acts first. The fixture gives the library
 * a RecordingProcessor, which notes each call and its matrix and then runs the software version,
 * so both the choice and the output can be checked. Tests that depend on clipping call
 * StandardView first, which fills the object-to-clip stack that the bounds tests and the
 * transforms read.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/transform_library.h"

namespace {

// Takes the 16 values row by row, as they would be written on paper. The count is not checked, so
// a list must not be longer than the matrix.
Matrix4 Rows(std::initializer_list<float> values) {
    Matrix4 m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// Multiplies by (x, y, z, 1) and returns x, y and z before any division. For a projection the
// caller asks for w and divides by it.
Vector3 Transform(const Matrix4& m, const Vector3& p, float* wOut = nullptr) {
    float v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    if (wOut)
        *wOut = v[3];
    return {v[0], v[1], v[2]};
}

// Records which transform the library chose and with which matrix.
class RecordingProcessor : public CSoftwareGeometryProcessor {
public:
    // Names are added in call order and stay until a test clears them, so back() is the latest
    // call.
    std::vector<std::string> calls;
    // A copy of the matrix from the latest call only; each call overwrites it.
    Matrix4 matrix;

    int TransformScreen(const Matrix4& m, const PositionBlock* b, PointRecord* o, std::uint32_t n) override {
        calls.push_back("TransformScreen");
        matrix = m;
        // Passing the call on to the base class keeps the output records and the return value
        // real, so the library reacts as it would without the recorder.
        return CSoftwareGeometryProcessor::TransformScreen(m, b, o, n);
    }
    int TransformClip(const Matrix4& m, const PositionBlock* b, PointRecord* o, std::uint8_t* c,
                      std::uint32_t n) override {
        calls.push_back("TransformClip");
        matrix = m;
        return CSoftwareGeometryProcessor::TransformClip(m, b, o, c, n);
    }
    int TransformGrid(const Matrix4& m, const PointRecord* p, PointRecord* o, std::uint32_t n) override {
        calls.push_back("TransformGrid");
        matrix = m;
        return CSoftwareGeometryProcessor::TransformGrid(m, p, o, n);
    }
    int TransformGridClip(const Matrix4& m, const PointRecord* p, PointRecord* o, std::uint8_t* c,
                          std::uint32_t n) override {
        calls.push_back("TransformGridClip");
        matrix = m;
        return CSoftwareGeometryProcessor::TransformGridClip(m, p, o, c, n);
    }
};

class TransformLibraryTest : public testing::Test {
protected:
    // Must be declared before the library, whose initialiser takes its address; it also outlives
    // the library, since members are destroyed in reverse order.
    RecordingProcessor processor;
    CDXTransformLibrary library{".\\", &processor};

    // A 90-degree view (x / w = x / z), near 1, far 100, flipped, on stack 2.
    void StandardView() {
        Matrix4 projection, flip;
        CDXTransformLibrary::Perspective(&projection, 1.5707964f, 1.0f, 1.0f, 100.0f);
        CDXTransformLibrary::FlipMatrix(&flip);
        // The flip goes first because a push multiplies on the right: the top becomes flip x
        // projection, so a point is projected and then has its y negated.
        library.PushMatrix(flip, kStackObjectToClip);
        library.PushMatrix(projection, kStackObjectToClip);
    }
    static BoundsRecord Cube(float x, float y, float z, float r) {
        // Everything not set below is zero, including the box corners. Only the cube flag is on,
        // so tests that want the box fill it in and change the flags themselves.
        BoundsRecord b{};
        b.flags = kBoundsCube;
        b.centre[0] = x;
        b.centre[1] = y;
        b.centre[2] = z;
        b.radius = r;
        return b;
    }
};

TEST_F(TransformLibraryTest, PushComposesWithTheTop) {
    const Matrix4 a = Rows({1, 0, 0, 5, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // scale y, then move x
    const Matrix4 b = Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); // quarter turn
    EXPECT_TRUE(library.PushMatrix(a, 4));
    EXPECT_TRUE(library.PushMatrix(b, 4));
    EXPECT_EQ(library.GetDepth(4), 2);
    const Matrix4& top = library.TopMatrix(4);
    // A x B: the point is turned by B first: (1, 0, 0) -> (0, 1, 0) -> (5, 2, 0).
    const Vector3 p = Transform(top, {1, 0, 0});
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 2.0f);
    // These two entries tell the orders apart: A x B has -1 and 2 here, while B x A would have -2
    // and 1.
    EXPECT_EQ(top(0, 1), -1.0f);
    EXPECT_EQ(top(1, 0), 2.0f);
    EXPECT_TRUE(library.PopMatrix(4));
    // Popping brings back A alone, with its translation of 5.
    EXPECT_EQ(library.TopMatrix(4)(0, 3), 5.0f);
}

TEST_F(TransformLibraryTest, FullStackAndEmptyStackRefuse) {
    const Matrix4 twice = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    for (int i = 0; i < CDXTransformLibrary::kStackDepth; ++i)
        EXPECT_TRUE(library.PushMatrix(twice, 3));
    EXPECT_FALSE(library.PushMatrix(twice, 3));
    EXPECT_EQ(library.GetDepth(3), 16);
    // Sixteen doublings give 2^16 = 65536, which a float holds exactly. The refused seventeenth
    // push must not have changed the top.
    EXPECT_EQ(library.TopMatrix(3)(0, 0), 65536.0f);
    EXPECT_EQ(library.TopMatrix(4)(0, 0), 1.0f); // the next stack is untouched
    library.ResetStacks();
    EXPECT_EQ(library.GetDepth(3), 0);
    EXPECT_FALSE(library.PopMatrix(3));
    // A refused pop leaves the depth at 0 instead of taking it below zero.
    EXPECT_EQ(library.GetDepth(3), 0);
    EXPECT_EQ(library.TopMatrix(3)(0, 0), 1.0f); // identity for an empty stack
    // Stack numbers outside the valid range are refused at both ends, 16 as well as -1.
    EXPECT_FALSE(library.PushMatrix(twice, 16));
    EXPECT_FALSE(library.PushMatrix(twice, -1));
}

TEST_F(TransformLibraryTest, PerspectiveDepthRangeAndEdges) {
    Matrix4 p;
    CDXTransformLibrary::Perspective(&p, 1.5707964f, 1.0f, 1.0f, 100.0f);
    float w;
    Vector3 c = Transform(p, {0, 0, 1}, &w);
    // After the division by w, depth runs from 0 at the near plane to 1 at the far plane.
    EXPECT_NEAR(c.z / w, 0.0f, 1e-6f);
    c = Transform(p, {0, 0, 100}, &w);
    EXPECT_NEAR(c.z / w, 1.0f, 1e-6f);
    c = Transform(p, {10, -10, 10}, &w); // on the left and bottom edges of a 90-degree view
    EXPECT_NEAR(c.x / w, 1.0f, 1e-6f);
    EXPECT_NEAR(c.y / w, -1.0f, 1e-6f);
    // w comes from z alone, without a constant term; that is what makes x / w equal x / z in this
    // view.
    EXPECT_EQ(p(3, 3), 0.0f);
    EXPECT_EQ(p(0, 1), 0.0f);
    // The aspect scales y.
    CDXTransformLibrary::Perspective(&p, 1.5707964f, 2.0f, 1.0f, 100.0f);
    c = Transform(p, {0, 5, 10}, &w);
    // With aspect 2 the visible height is halved: y = 5 at depth 10 gives 5 * 2 / 10 = 1, already
    // on the edge.
    EXPECT_NEAR(c.y / w, 1.0f, 1e-6f);
}

TEST_F(TransformLibraryTest, ViewportCorners) {
    Matrix4 v, flip;
    CDXTransformLibrary::ViewportMatrix(&v, {0, 0, 640, 480});
    float w;
    Vector3 s = Transform(v, {-1, 1, 0.5f}, &w);
    // The corner (-1, 1) lands on pixel (0, 0), so y is turned over: up in clip space is towards
    // row 0 on the screen.
    EXPECT_EQ(s.x / w, 0.0f);
    EXPECT_EQ(s.y / w, 0.0f);
    EXPECT_EQ(s.z, 0.5f);
    s = Transform(v, {1, -1, 0}, &w);
    EXPECT_EQ(s.x / w, 640.0f);
    EXPECT_EQ(s.y / w, 480.0f);
    CDXTransformLibrary::ViewportMatrix(&v, {10, 20, 651, 501}); // odd sizes lose their half pixel
    // The rectangle is left, top, right, bottom, so its size is 641 x 481 and the halves are cut
    // to 320 and 240. The y translation is 240 and not 260: the top edge of 20 is not added.
    EXPECT_EQ(v(0, 0), 320.0f);
    EXPECT_EQ(v(1, 3), 240.0f);
    CDXTransformLibrary::FlipMatrix(&flip);
    EXPECT_EQ(flip(1, 1), -1.0f);
    EXPECT_EQ(flip(0, 0), 1.0f);
}

TEST_F(TransformLibraryTest, ViewMatrixPutsTheEyeAtTheOrigin) {
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{0, 0, 1}, 1.5707964f);
    Matrix4 view;
    CDXTransformLibrary::ViewMatrix(&view, q, {1, 2, 3});
    Vector3 axisX;
    QuaternionAxisX(axisX, q);
    Vector3 p = Transform(view, {1, 2, 3});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    // A point one unit from the eye along the camera's own x axis must come out at (1, 0, 0),
    // which shows that the view applies the inverse of q and not q itself.
    p = Transform(view, {1 + axisX.x, 2 + axisX.y, 3 + axisX.z});
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    // The bottom row stays 0, 0, 0, 1, so a view transform leaves w at 1.
    EXPECT_EQ(view(3, 3), 1.0f);
    EXPECT_EQ(view(3, 0), 0.0f);
}

TEST_F(TransformLibraryTest, HorizontalRotationAndShadowMatrix) {
    Quaternion q;
    CDXTransformLibrary::HorizontalRotation({0, 2, -1}, &q);
    Vector3 turned;
    QuaternionRotateVector(turned, q, Vector3{0, 2, -1});
    // The turn is about z only: the horizontal part (0, 2) swings onto +x with its length of 2
    // kept, and z stays -1.
    EXPECT_NEAR(turned.x, 2.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.z, -1.0f, 1e-5f);
    CDXTransformLibrary::HorizontalRotation({0, 0, -1}, &q); // no horizontal part
    // A vertical vector has no heading to turn from, so the result is the identity rotation.
    EXPECT_EQ(q.w, 1.0f);

    Matrix4 shadow;
    CDXTransformLibrary::ShadowMatrix(&shadow, {1, 0, -1});
    // A point one unit up falls one unit along +x onto z = 0.
    const Vector3 p = Transform(shadow, {0, 0, 1});
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_EQ(p.z, 0.0f);
}

TEST_F(TransformLibraryTest, BoundsInsideStraddlingBeyondFar) {
    StandardView();
    EXPECT_EQ(library.TestBounds(Cube(0, 0, 10, 1)), kClipInside);
    EXPECT_EQ(library.TestBounds(Cube(-10, 0, 10, 1)), kClipCrossing); // across the left plane
    EXPECT_EQ(library.TestBounds(Cube(0, 0, 200, 1)), kClipOutside);   // beyond far
    EXPECT_EQ(library.TestBounds(Cube(0, 0, -5, 1)), kClipOutside);    // behind the eye
    // With no bounds flag set there is nothing to test. The answer is crossing, which rules
    // nothing out, even though this same cube counts as inside when its flag is on.
    BoundsRecord none = Cube(0, 0, 10, 1);
    none.flags = 0;
    EXPECT_EQ(library.TestBounds(none), kClipCrossing);
}

TEST_F(TransformLibraryTest, BoxOnlyRecordSkipsTheCube) {
    StandardView();
    // The cube (radius 0.5 around z = 200) is beyond far; the box reaches back to z = 10.
    BoundsRecord b = Cube(0, 0, 200, 0.5f);
    // The corners are offsets from the centre: 200 - 191 = 9 and 200 - 189 = 11, so the box spans
    // z from 9 to 11.
    const float first[3] = {-1, -1, -191}, second[3] = {1, 1, -189};
    std::copy(first, first + 3, b.first);
    std::copy(second, second + 3, b.second);
    // When both flags are set, a cube that is outside settles the result and the box cannot change
    // it.
    b.flags = kBoundsCube | kBoundsBox;
    EXPECT_EQ(library.TestBounds(b), kClipOutside);
    b.flags = kBoundsBox;
    EXPECT_EQ(library.TestBounds(b), kClipInside);
}

TEST_F(TransformLibraryTest, TransformChoosesByTheBoundsTest) {
    StandardView();
    // A scale of 3 cannot be mistaken for the clip matrix, so the recorded matrix shows which
    // stack was used.
    const Matrix4 screen = Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1});
    library.PushMatrix(screen, kStackObjectToScreen);
    std::vector<PositionBlock> blocks(1);
    // One block holds four points, with separate arrays for x, y and z. The count passed below is
    // therefore 1, while the output and the codes have four entries.
    for (int j = 0; j < 4; ++j) {
        blocks[0].x[j] = 0.5f * j;
        blocks[0].y[j] = 0;
        blocks[0].z[j] = 10;
    }
    std::vector<PointRecord> out(4);
    // Starting at 9 makes it visible that the codes are cleared even on the path that computes no
    // clip codes.
    std::uint8_t codes[4] = {9, 9, 9, 9};
    BoundsRecord inside = Cube(0, 0, 10, 2);
    EXPECT_EQ(library.TransformWithBounds(blocks.data(), out.data(), codes, 1, &inside), kClipInside);
    ASSERT_EQ(processor.calls.size(), 1u);
    EXPECT_EQ(processor.calls[0], "TransformScreen");
    EXPECT_EQ(processor.matrix(0, 0), 3.0f);
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(out[1].x, 1.5f);

    // Without bounds each point has to be clip tested. All four lie in view, so the combined
    // result is still inside.
    EXPECT_EQ(library.TransformWithBounds(blocks.data(), out.data(), codes, 1, nullptr), kClipInside);
    EXPECT_EQ(processor.calls.back(), "TransformClip");
    EXPECT_EQ(std::memcmp(&processor.matrix, &library.TopMatrix(kStackObjectToClip), sizeof(Matrix4)), 0);

    BoundsRecord outside = Cube(0, 0, 500, 1);
    processor.calls.clear();
    EXPECT_EQ(library.TransformWithBounds(blocks.data(), out.data(), codes, 1, &outside), kClipOutside);
    // Bounds that are outside end the work early: no transform is called at all.
    EXPECT_TRUE(processor.calls.empty());

    std::vector<PointRecord> points = {{0, 0, 10, 0}, {1, 1, 10, 0}};
    EXPECT_EQ(library.TransformGridWithBounds(points.data(), out.data(), codes, 2, &inside), kClipInside);
    EXPECT_EQ(processor.calls.back(), "TransformGrid");
    // Unlike the block version, the grid version uses the clip matrix even when the bounds are
    // inside. Its count is in points, here 2.
    EXPECT_EQ(std::memcmp(&processor.matrix, &library.TopMatrix(kStackObjectToClip), sizeof(Matrix4)), 0);
    EXPECT_EQ(library.TransformGridWithBounds(points.data(), out.data(), codes, 2, nullptr), kClipInside);
    EXPECT_EQ(processor.calls.back(), "TransformGridClip");
}

TEST(TransformLibrary, UsesTheLinkedInProcessorByDefault) {
    CDXTransformLibrary library("");
    // When no processor is passed, the library takes the one GetTLPipeline returns. A newly built
    // library starts with a reference count of 0.
    EXPECT_EQ(library.GetGeometryProcessor(), GetTLPipeline());
    EXPECT_EQ(library.GetRefCount(), 0);
}

} // namespace
