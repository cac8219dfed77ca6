/*
 * Checks the steps that turn a figure's raw positions, faces and texture coordinates into draw
 * arrays: welding, packing into blocks of four lanes, normals, wedges and bounds. The tests fill a
 * CFakeFigure by hand, run one or two steps and read the results from the figure's own members.
 * The steps share the corner numbers stored in the faces: welding rewrites them to the kept
 * entries, the normal step fills in the normal numbers and the wedge step reads them, so normals
 * are built before wedges.
 */
#include "models/fake_figure.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "models/amf_scene.h"

namespace {

// The normal numbers are left as constructed. Tests that need other texture numbers overwrite them
// afterwards.
FakeFace Face(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    FakeFace f;
    f.position[0] = f.texCoord[0] = a;
    f.position[1] = f.texCoord[1] = b;
    f.position[2] = f.texCoord[2] = c;
    return f;
}

void SetTexCoords(CFakeFigure& figure, const std::vector<FigureTexCoord>& uv) {
    figure.texCoords.SetSize(int(uv.size()));
    for (std::size_t i = 0; i < uv.size(); ++i)
        figure.texCoords[int(i)] = uv[i];
}

void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

// With a weld distance of 0.00001, position 2 lies 0.000005 from position 0 and joins it, while
// position 1 lies 0.00002 away and stays. The face (2, 1, 0) therefore turns into (0, 1, 0).
TEST(NodeFigureWeld, PositionsCloserThanTheWeldDistanceJoinTheFirst) {
    CFakeFigure figure;
    figure.positions = {{1.0f, 1.0f, 1.0f}, {1.00002f, 1.0f, 1.0f}, {1.000005f, 1.0f, 1.0f}};
    SetTexCoords(figure, {{0, 0}, {0, 0}, {0, 0}});
    figure.faces = {Face(2, 1, 0)};
    AmfSceneObject object;
    // The frame has one position for each original. Numbers 0 and 2 both land on kept position 0,
    // so 10 is written first and then replaced by 30.
    object.morphFrames = {{3, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}};
    WeldNodeFigure(figure, &object);

    ASSERT_EQ(figure.positions.size(), 2u);
    ExpectVector(figure.positions[0], 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(figure.positions[1].x, 1.00002f);
    EXPECT_EQ(figure.faces[0].position[0], 0u);
    EXPECT_EQ(figure.faces[0].position[1], 1u);
    EXPECT_EQ(figure.faces[0].position[2], 0u);
    // Morph positions follow the kept positions, later numbers overwriting.
    ASSERT_EQ(object.morphFrames[0].positions.size(), 2u);
    EXPECT_FLOAT_EQ(object.morphFrames[0].positions[0].x, 30.0f);
    EXPECT_FLOAT_EQ(object.morphFrames[0].positions[1].x, 20.0f);
    // All three texture coordinates were equal: one remains.
    EXPECT_EQ(figure.texCoords.GetSize(), 1);
    EXPECT_EQ(figure.faces[0].texCoord[1], 0u);
}

// The first two pairs differ by 0.0000004 in u and 0.0000003 in v, so they count as equal. The
// third differs by 0.1 in v and moves from number 2 to number 1.
TEST(NodeFigureWeld, TextureCoordinatesDifferingAfterTheSixthDecimalMerge) {
    CFakeFigure figure;
    figure.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    SetTexCoords(figure, {{0.25f, 0.5f}, {0.2500004f, 0.5000003f}, {0.25f, 0.6f}});
    figure.faces = {Face(0, 1, 2)};
    WeldNodeFigure(figure, nullptr);
    ASSERT_EQ(figure.texCoords.GetSize(), 2);
    EXPECT_EQ(figure.faces[0].texCoord[0], 0u);
    EXPECT_EQ(figure.faces[0].texCoord[1], 0u);
    EXPECT_EQ(figure.faces[0].texCoord[2], 1u);
    EXPECT_FLOAT_EQ(figure.texCoords[1].v, 0.6f);
    // Positions and their face numbers are untouched.
    EXPECT_EQ(figure.positions.size(), 3u);
    EXPECT_EQ(figure.faces[0].position[1], 1u);
}

// The rule as written: each position against every kept one, in order.
std::vector<std::uint32_t> ReferenceWeld(const std::vector<Vector3>& in, std::vector<Vector3>& kept) {
    std::vector<std::uint32_t> map;
    for (const Vector3& p : in) {
        // The size of the kept list marks that no match was found, and it is also the number the
        // position gets once it is appended.
        std::uint32_t found = std::uint32_t(kept.size());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const float dx = p.x - kept[k].x, dy = p.y - kept[k].y, dz = p.z - kept[k].z;
            // A NaN distance fails this comparison, so a NaN position joins nothing. Neither do
            // two equal infinities, since their difference is NaN.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.00001f) {
                found = std::uint32_t(k);
                break;
            }
        }
        if (found == kept.size())
            kept.push_back(p);
        map.push_back(found);
    }
    return map;
}

TEST(NodeFigureWeld, MatchesTheFullScanOnCrowdedPoints) {
    // Points on a coarse lattice jittered by about the weld distance, so that
    // many pairs sit right at the threshold and across cell borders.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(-3, 3);
    std::uniform_real_distribution<float> jitter(-0.000012f, 0.000012f);
    // At the smallest scale the lattice step is twice the weld distance, so points of neighbouring
    // cells mix. Near 300 a float step is about 0.00003, so rounding swallows the jitter except
    // around coordinate zero.
    for (float scale : {0.00002f, 1.0f, 300.0f}) {
        std::vector<Vector3> points;
        for (int i = 0; i < 3000; ++i)
            points.push_back({cell(rng) * scale + jitter(rng), cell(rng) * scale + jitter(rng),
                              cell(rng) * scale + jitter(rng)});
        points.push_back({NAN, 0, 0});
        points.push_back({INFINITY, 0, 0});
        points.push_back({INFINITY, 0, 0});
        // Squares of differences this large overflow a float to infinity, which counts as far
        // apart. The second copy still joins the first, as their difference is exactly zero.
        points.push_back({3.0e20f, 1.0f, 1.0f});
        points.push_back({3.0e20f, 1.0f, 1.0f});
        std::vector<Vector3> expectedKept;
        const std::vector<std::uint32_t> expectedMap = ReferenceWeld(points, expectedKept);

        CFakeFigure figure;
        figure.positions = points;
        // Face i uses point i for its three corners, so after the weld its first corner is the new
        // number of point i and can be compared with the reference map.
        for (std::uint32_t i = 0; i < points.size(); ++i)
            figure.faces.push_back(Face(i, i, i));
        WeldNodeFigure(figure, nullptr);
        ASSERT_EQ(figure.positions.size(), expectedKept.size()) << scale;
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(figure.faces[i].position[0], expectedMap[i]) << scale << " " << i;
    }
}

// Factors 1, 10 and 100 tell the axes apart. The fifth position fills lane 0 of the second block,
// and lanes 1 to 3 repeat position 0, which is (1, 10, 100).
TEST(NodeFigureBlocks, FivePositionsGiveTwoBlocksPaddedWithTheFirst) {
    CFakeFigure figure;
    for (int i = 0; i < 5; ++i)
        figure.positions.push_back({float(i + 1), float(10 * (i + 1)), float(100 * (i + 1))});
    BuildNodePositionBlocks(figure);
    ASSERT_EQ(figure.positionBlocks.GetSize(), 2);
    const PositionBlock& first = figure.positionBlocks[0];
    const PositionBlock& second = figure.positionBlocks[1];
    EXPECT_EQ(first.x[3], 4.0f);
    EXPECT_EQ(first.y[2], 30.0f);
    EXPECT_EQ(second.x[0], 5.0f);
    EXPECT_EQ(second.z[0], 500.0f);
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_EQ(second.x[lane], 1.0f);
        EXPECT_EQ(second.y[lane], 10.0f);
        EXPECT_EQ(second.z[lane], 100.0f);
    }
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(first.w[lane], 1.0f);
        EXPECT_EQ(second.w[lane], 1.0f);
    }
}

TEST(NodeFigureNormals, FacePlanesVertexNormalsAndBlocks) {
    CFakeFigure figure;
    // A unit square at height 2 (vertices 0-3), a vertex used by no face (4)
    // and a face whose corners coincide (5, 5, 6 at one point).
    figure.positions = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}, {7, 7, 7}, {3, 3, 3}, {3, 3, 3}};
    figure.faces = {Face(0, 1, 2), Face(0, 2, 3), Face(5, 5, 6), Face(3, 2, 1)};
    // Face 3 is the square's first triangle seen from below: normal (0, 0, -1).
    figure.faces[3] = Face(2, 1, 0);
    BuildNodeNormals(figure);

    ExpectVector(figure.faces[0].planeNormal, 0, 0, 1);
    // The distance is the normal dotted with a point of the plane: (0, 0, 1) with (0, 0, 2) gives
    // 2.
    EXPECT_FLOAT_EQ(figure.faces[0].planeDistance, 2.0f);
    // Coinciding corners span no area, so a zero plane is expected instead of the NaN that
    // dividing by a zero length would give.
    ExpectVector(figure.faces[2].planeNormal, 0, 0, 0);
    EXPECT_EQ(figure.faces[2].planeDistance, 0.0f);
    ExpectVector(figure.faces[3].planeNormal, 0, 0, -1);

    ASSERT_EQ(figure.normals.size(), 7u);
    // Vertex 0: +z twice and -z once; vertex 1: +z and -z cancel.
    ExpectVector(figure.normals[0], 0, 0, 1);
    ExpectVector(figure.normals[1], 0, 0, 0);
    ExpectVector(figure.normals[3], 0, 0, 1);
    ExpectVector(figure.normals[4], 0, 0, 0); // used by no face
    ExpectVector(figure.normals[5], 0, 0, 0); // only in the degenerate face

    // There is one normal for each position, so a corner's normal number equals its position
    // number.
    for (const FakeFace& face : figure.faces)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(face.normal[k], face.position[k]);

    ASSERT_EQ(figure.normalBlocks.GetSize(), 2);
    const PositionBlock& second = figure.normalBlocks[1];
    // Lanes 0-2 hold normals 4-6; lane 3 repeats the last normal.
    EXPECT_EQ(second.z[3], figure.normals[6].z);
    EXPECT_EQ(second.x[3], figure.normals[6].x);
    EXPECT_EQ(figure.normalBlocks[0].z[0], 1.0f);
    EXPECT_EQ(second.w[3], 1.0f);
}

// Normal number 4 takes lane 0 of the second block and also pads lanes 1 to 3. Position blocks
// differ here: they pad with the first entry.
TEST(NodeFigureNormals, LanesAfterTheFifthNormalRepeatIt) {
    CFakeFigure figure;
    figure.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {0, 1, 5}};
    figure.faces = {Face(0, 1, 2), Face(3, 0, 4)}; // second face in the x = 0 plane
    BuildNodeNormals(figure);
    ASSERT_EQ(figure.normalBlocks.GetSize(), 2);
    const Vector3 fifth = figure.normals[4];
    EXPECT_NEAR(std::fabs(fifth.x), 1.0f, 1e-6f);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(figure.normalBlocks[1].x[lane], fifth.x);
        EXPECT_EQ(figure.normalBlocks[1].y[lane], fifth.y);
        EXPECT_EQ(figure.normalBlocks[1].z[lane], fifth.z);
    }
}

TEST(NodeFigureWedges, IndicesReferToTheSortedWedgeList) {
    CFakeFigure figure;
    figure.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    FakeFace face = Face(2, 1, 0);
    // Texture numbers run against the position numbers, so sorting by texture coordinate first
    // would give another order than the expected one.
    face.texCoord[0] = 0, face.texCoord[1] = 1, face.texCoord[2] = 2;
    FakeFace again = face; // the same corners again
    figure.faces = {face, again};
    BuildNodeNormals(figure);
    BuildNodeWedges(figure);

    ASSERT_EQ(figure.wedges.GetSize(), 3);
    const FigureWedge expected[3] = {{0, 0, 2}, {1, 1, 1}, {2, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(figure.wedges[i].position, expected[i].position);
        EXPECT_EQ(figure.wedges[i].normal, expected[i].normal);
        EXPECT_EQ(figure.wedges[i].texCoord, expected[i].texCoord);
    }
    ASSERT_EQ(figure.indices.GetSize(), 6);
    const std::uint16_t indices[6] = {2, 1, 0, 2, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(figure.indices[i], indices[i]);

    // Three pairs, padded to four by counting the last normal up.
    ASSERT_EQ(figure.lighting.GetSize(), 4);
    EXPECT_EQ(figure.lighting[0].position, 0);
    EXPECT_EQ(figure.lighting[2].position, 2);
    EXPECT_EQ(figure.lighting[2].normal, 2);
    // The padding entry names normal 3, which is past the three real normals but still a lane of
    // their one block of four.
    EXPECT_EQ(figure.lighting[3].position, 2);
    EXPECT_EQ(figure.lighting[3].normal, 3);
}

// Six corners reduce to five wedges, since position 2 with texture coordinate 2 occurs twice.
// Sorted by position and then texture number, (1, 3) is wedge 2, used by the first corner of face
// b. Lighting pairs leave texture coordinates out, so there are four.
TEST(NodeFigureWedges, OnePositionWithTwoTextureCoordinatesGivesTwoWedgesAndOnePair) {
    CFakeFigure figure;
    figure.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    FakeFace a = Face(0, 1, 2);
    FakeFace b = Face(1, 3, 2);
    b.texCoord[0] = 3; // position 1 with another texture coordinate
    figure.faces = {a, b};
    BuildNodeNormals(figure);
    BuildNodeWedges(figure);
    ASSERT_EQ(figure.wedges.GetSize(), 5);
    EXPECT_EQ(figure.wedges[1].texCoord, 1);
    EXPECT_EQ(figure.wedges[2].position, 1);
    EXPECT_EQ(figure.wedges[2].texCoord, 3);
    EXPECT_EQ(figure.indices[3], 2);
    ASSERT_EQ(figure.lighting.GetSize(), 4); // four pairs, no padding
    EXPECT_EQ(figure.lighting[3].position, 3);
    EXPECT_EQ(figure.lighting[3].normal, 3);
}

// The ranges are -1 to 3, -2 to 2 and 3 to 5, so the centre is (1, 0, 4). The corners are stored
// relative to it, and the radius is the length of (2, 2, 1), which is 3.
TEST(NodeFigureBounds, BoxCentreCornersAndRadius) {
    CFakeFigure figure;
    figure.positions = {{-1, 2, 3}, {3, -2, 5}, {0, 0, 4}};
    figure.ComputeBounds();
    ExpectVector(figure.centre, 1, 0, 4);
    ExpectVector(figure.lowerCorner, -2, -2, -1);
    ExpectVector(figure.upperCorner, 2, 2, 1);
    EXPECT_FLOAT_EQ(figure.radius, 3.0f);

    // Without positions the result must be zeros, not the starting limits of a minimum and maximum
    // search.
    CFakeFigure empty;
    empty.ComputeBounds();
    EXPECT_EQ(empty.radius, 0.0f);
    ExpectVector(empty.centre, 0, 0, 0);
}

TEST(NodeFigure, SlotsAnswerAsANodeFigure) {
    CFakeFigure figure;
    figure.name = "Door";
    EXPECT_STREQ(figure.GetName(), "Door");
    EXPECT_STREQ(figure.GetClassName(), "CFakeFigure");
    EXPECT_EQ(figure.GetClassCode(), 71);
    EXPECT_EQ(figure.Init(), 1);
    EXPECT_EQ(figure.Segment(), 0);
    EXPECT_EQ(figure.materialType, 0);
    EXPECT_EQ(figure.textureType, 0);
}

} // namespace
