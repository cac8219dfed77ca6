/*
 * Checks a mesh that keeps the blocks, wedges and indices of several named parts end to end in
 * shared arrays. PartData builds the input of one part, AddPart takes it in, and View copies a
 * part back out so that its state can be compared before and after a change. The fixture joins the
 * mesh to a recording device and rasteriser, so a draw ends as a record of what was handed over.
 * Stored wedges and indices count from the start of their own part, and vertex n lies in block n /
 * 4 at lane n % 4.
 */
#include "models/figure_mesh.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure_draw_fakes.h"
#include "models/figure_loader.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "test_support.h"

namespace {

using figdrawtest::RecordedDraw;
using figdrawtest::RecordingDrawDevice;
using figdrawtest::RecordingRasteriser;

// One part's arrays: `blocks` position blocks whose coordinates start at
// `base`, one normal block per position block and one triangle per block.
struct PartData {
    std::vector<PositionBlock> positions;
    std::vector<PositionBlock> normals;
    std::vector<FigureTexCoord> texCoords;
    std::vector<FigureWedge> wedges;
    std::vector<LightingRecord> lighting;
    std::vector<std::uint16_t> indices;

    // A vertex can be told by its x, which is base + 4 * b + j: with base 50, vertex 6 is block 1,
    // lane 2 and has x = 56. Whole numbers this small are exact in float, so the tests can compare
    // them with ==. With triangles false the part has positions and normals but no wedges, texture
    // coordinates, lighting records or indices.
    PartData(int blocks, float base, bool triangles = true) {
        for (int b = 0; b < blocks; ++b) {
            PositionBlock p{};
            PositionBlock n{};
            for (int j = 0; j < 4; ++j) {
                p.x[j] = base + float(4 * b + j);
                p.y[j] = base + 100.0f;
                p.z[j] = base + 200.0f;
                p.w[j] = 1.0f;
                n.z[j] = 1.0f;
            }
            positions.push_back(p);
            normals.push_back(n);
            // The triangle takes the first three vertices of its block and leaves the fourth
            // unused. The order of the pushes matters, because size() - 1 names the entry just
            // added. Block 1 gives vertices 4, 5, 6 through wedges 3, 4, 5.
            for (int k = 0; k < 3 && triangles; ++k) {
                const auto v = std::uint16_t(4 * b + k);
                texCoords.push_back({0.5f * float(k), 1.0f});
                wedges.push_back({v, v, std::uint16_t(texCoords.size() - 1)});
                lighting.push_back({v, v});
                indices.push_back(std::uint16_t(wedges.size() - 1));
            }
        }
    }
    // The result points into this object's vectors, so it holds only while the PartData lives and
    // the vectors are not resized. Position and normal counts are in blocks of four vertices.
    FigurePartArrays Arrays() const {
        FigurePartArrays a;
        a.positions = positions.data();
        a.positionCount = std::uint32_t(positions.size());
        a.normals = normals.data();
        a.normalCount = std::uint32_t(normals.size());
        a.texCoords = texCoords.data();
        a.texCoordCount = std::uint32_t(texCoords.size());
        a.wedges = wedges.data();
        a.wedgeCount = std::uint32_t(wedges.size());
        a.lighting = lighting.data();
        a.lightingCount = std::uint32_t(lighting.size());
        a.indices = indices.data();
        a.indexCount = std::uint32_t(indices.size());
        return a;
    }
};

// Holds copies, so a view taken before AddPart or RemovePart keeps the old contents afterwards.
struct PartView {
    std::vector<PositionBlock> positions;
    std::vector<FigureWedge> wedges;
    std::vector<std::uint16_t> indices;
};

// An unknown part gives an empty view, because the function returns before the pointers are used.
PartView View(const CFigureMesh& mesh, const std::string& part) {
    const PositionBlock* p = nullptr;
    const FigureWedge* w = nullptr;
    const std::uint16_t* i = nullptr;
    std::int32_t blocks = 0, indexCount = 0;
    PartView v;
    if (!mesh.GetPart(part, &p, &w, &i, &blocks, &indexCount))
        return v;
    v.positions.assign(p, p + blocks);
    v.indices.assign(i, i + indexCount);
    // A part's wedges are as many as its indices in these fixtures.
    v.wedges.assign(w, w + indexCount);
    return v;
}

// Compares bits, so 0.0f and -0.0f count as different. The size test has to come first, since
// memcmp reads a.size() blocks from both.
bool SameBlocks(const std::vector<PositionBlock>& a, const std::vector<PositionBlock>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PositionBlock)) == 0;
}
bool SameWedges(const std::vector<FigureWedge>& a, const std::vector<FigureWedge>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].position != b[k].position || a[k].normal != b[k].normal || a[k].texCoord != b[k].texCoord)
            return false;
    return true;
}

// Members are built in the order they are declared, so the folder, the geometry processor and the
// device exist when loader_ takes them, and loader_ exists when the mesh is made. Moving a
// declaration can break this.
class FigureMeshTest : public ::testing::Test {
protected:
    FigureMeshTest()
        : geometry_(GeometryPath::Scalar), loader_(&device_, dir_.path().string() + "/", &geometry_),
          mesh_(new CFigureMesh(&loader_, "model", 0.0f, 0.0f, 0.0f)) {
        // The fixture holds its own reference and gives it back in the destructor. The destructor
        // body runs before the members are destroyed, so the mesh still has its loader then.
        mesh_->AddRef();
        device_.rasteriser = &rasteriser_;
    }
    ~FigureMeshTest() override { ReleaseRefCounted32(mesh_); }

    testsupport::TempDir dir_;
    CSoftwareGeometryProcessor geometry_;
    RecordingDrawDevice device_;
    RecordingRasteriser rasteriser_;
    CFigureLoader loader_;
    CFigureMesh* mesh_;
    FigureColourArray colours_, speculars_;
};

// Had `b` been taken in, the mesh would hold 3 blocks and 9 indices: `a` brings 2 and 6, `b` would
// add 1 and 3.
TEST_F(FigureMeshTest, AddPartUnderExistingNameChangesNothing) {
    PartData a(2, 0.0f), b(1, 50.0f);
    ASSERT_EQ(mesh_->AddPart("arm", a.Arrays()), 1);
    const std::uint64_t size = mesh_->GetMemorySize();
    const PartView before = View(*mesh_, "arm");
    EXPECT_EQ(mesh_->AddPart("arm", b.Arrays()), 0);
    EXPECT_EQ(mesh_->GetMemorySize(), size);
    EXPECT_EQ(mesh_->GetPositions().GetSize(), 2);
    EXPECT_EQ(mesh_->GetIndices().GetSize(), 6);
    EXPECT_TRUE(SameBlocks(View(*mesh_, "arm").positions, before.positions));
}

TEST_F(FigureMeshTest, AddPartRefusesIndicesOutsideThePart) {
    struct Case {
        const char* what;
        void (*spoil)(PartData&);
    };
    // A one-block part has wedges 0 to 2, vertices and normals 0 to 3 and texture coordinates 0 to
    // 2, so 3, 4 and 3 are the first values out of range. The last case leaves two indices, too
    // few for a triangle.
    const Case cases[] = {
        {"index past the wedges", [](PartData& d) { d.indices[1] = 3; }},
        {"wedge past the vertices", [](PartData& d) { d.wedges[0].position = 4; }},
        {"wedge past the normals", [](PartData& d) { d.wedges[2].normal = 9; }},
        {"wedge past the texture coordinates", [](PartData& d) { d.wedges[1].texCoord = 3; }},
        {"partial triangle", [](PartData& d) { d.indices.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Fresh data for each case means one bad value at a time. The mesh is shared by the cases,
        // so a position count of 0 also shows that earlier refusals left nothing behind.
        PartData d(1, 0.0f);
        c.spoil(d);
        EXPECT_EQ(mesh_->AddPart("bad", d.Arrays()), 0) << c.what;
        EXPECT_FALSE(mesh_->HasPart("bad")) << c.what;
        EXPECT_EQ(mesh_->GetPositions().GetSize(), 0) << c.what;
    }
}

// The sum is 176 + 384 + 72 + 54 + 36 + 18 + 96 = 836. A block is 16 floats, a texture coordinate
// two floats, a wedge three 16-bit numbers and a lighting record two, so a new field in one of
// them changes the expected total.
TEST_F(FigureMeshTest, MemorySizeCountsEveryArrayAndPart) {
    PartData a(2, 0.0f), b(1, 5.0f);
    mesh_->AddPart("a", a.Arrays());
    mesh_->AddPart("b", b.Arrays());
    // 3 position and 3 normal blocks, 9 texture coordinates, wedges, records and indices.
    EXPECT_EQ(mesh_->GetMemorySize(), 176u + 64u * 6 + 8u * 9 + 6u * 9 + 4u * 9 + 2u * 9 + 48u * 2);
}

// Removing `a` leaves a gap of 2 blocks at the front that has to be closed. Wedges and indices
// count from their part's own start, so their values must stay the same through the move.
TEST_F(FigureMeshTest, RemovingFirstOfThreeKeepsTheOthers) {
    PartData a(2, 0.0f), b(1, 50.0f), c(3, 90.0f), d(1, 300.0f);
    mesh_->AddPart("a", a.Arrays());
    mesh_->AddPart("b", b.Arrays());
    mesh_->AddPart("c", c.Arrays());
    const PartView vb = View(*mesh_, "b"), vc = View(*mesh_, "c");
    EXPECT_EQ(mesh_->RemovePart("a"), 1);
    EXPECT_EQ(mesh_->RemovePart("a"), 0);
    EXPECT_FALSE(mesh_->HasPart("a"));
    for (auto [name, view] : {std::pair{"b", &vb}, std::pair{"c", &vc}}) {
        const PartView now = View(*mesh_, name);
        EXPECT_TRUE(SameBlocks(now.positions, view->positions)) << name;
        EXPECT_TRUE(SameWedges(now.wedges, view->wedges)) << name;
        EXPECT_EQ(now.indices, view->indices) << name;
    }
    EXPECT_EQ(mesh_->GetPositions().GetSize(), 4);
    // The new part goes behind the 4 blocks (6 - 2) and 12 indices (18 - 6) that remain. Totals
    // left over from before the removal would put it at 6 and 18. Looking at `c` again shows that
    // the new part did not land on it.
    ASSERT_EQ(mesh_->AddPart("d", d.Arrays()), 1);
    const FigurePartRecord* rd = mesh_->FindPart("d");
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->start[kMeshPositions], 4);
    EXPECT_EQ(rd->start[kMeshIndices], 12);
    EXPECT_TRUE(SameBlocks(View(*mesh_, "d").positions, d.positions));
    EXPECT_TRUE(SameBlocks(View(*mesh_, "c").positions, vc.positions));
}

// `empty` brings 2 position and 2 normal blocks but adds nothing to the wedges and indices. The
// removal must therefore close up each array by its own count: the block starts of `later` go from
// 2 to 0, while its triangles have nowhere to move.
TEST_F(FigureMeshTest, RemovingPartWithoutTrianglesKeepsLaterPartsInPlace) {
    PartData empty(2, 0.0f, false), later(1, 50.0f);
    mesh_->AddPart("empty", empty.Arrays());
    mesh_->AddPart("later", later.Arrays());
    const PartView before = View(*mesh_, "later");
    ASSERT_EQ(mesh_->RemovePart("empty"), 1);
    EXPECT_TRUE(SameBlocks(View(*mesh_, "later").positions, before.positions));
    EXPECT_EQ(mesh_->FindPart("later")->start[kMeshPositions], 0);
    EXPECT_EQ(mesh_->FindPart("later")->start[kMeshNormals], 0);
}

// Order goes by byte value and not by alphabet: 'H' is 0x48, '_' is 0x5F and 'a' is 0x61. `arm`
// precedes `arm2` because it is a prefix of it. ListParts appends, so `first` stays in front,
// outside the sorting.
TEST_F(FigureMeshTest, ListPartsInByteOrder) {
    PartData d(1, 0.0f);
    for (const char* name : {"torso", "Head", "arm", "_x", "arm2"})
        mesh_->AddPart(name, d.Arrays());
    std::vector<std::string> names{"first"};
    mesh_->ListParts(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "Head", "_x", "arm", "arm2", "torso"}));
}

// The four draw calls answer 2 for an unknown name and the other calls 0. Draw also gives 2 when
// the device reports that result, so a caller cannot tell the two cases apart by the number.
TEST_F(FigureMeshTest, MissingPartDrawsNothing) {
    EXPECT_EQ(mesh_->Draw("none", 1, colours_, speculars_, 0, 0), 2);
    EXPECT_EQ(mesh_->DrawMorphed("none", 1, colours_, speculars_, nullptr, 0, 0, 0), 2);
    EXPECT_EQ(mesh_->DrawOverlay("none", 1, nullptr, nullptr, colours_, speculars_, 0, 0), 2);
    EXPECT_EQ(mesh_->DrawOverlayMorphed("none", 1, nullptr, nullptr, colours_, speculars_, nullptr, 0, 0, 0),
              2);
    CMaterial material;
    EXPECT_EQ(mesh_->LightPart("none", nullptr, 0, &material, 255, colours_, speculars_), 0);
    EXPECT_EQ(mesh_->FillColours("none", 1, 2, colours_, speculars_), 0);
    EXPECT_EQ(mesh_->SetPartPositions("none", nullptr, 0), 0);
    ProjectedPoint out[4];
    EXPECT_EQ(mesh_->ProjectVertices("none", nullptr, 0, Matrix4{}, out, nullptr), 0);
    CTriangleRecord record;
    EXPECT_EQ(mesh_->RasterizeTriangles("none", out, record), 0);
    EXPECT_TRUE(device_.draws.empty());
    EXPECT_TRUE(rasteriser_.triangles.empty());
}

// Part `a` lies ahead of `b`, so numbers counted within the part differ from numbers counted over
// the whole mesh. Counted over the mesh, the first index would be 3 and wedge 3 of `b` would name
// vertex 8.
TEST_F(FigureMeshTest, DrawHandsThePartsArraysToTheDevice) {
    PartData a(1, 0.0f), b(2, 40.0f);
    mesh_->AddPart("a", a.Arrays());
    mesh_->AddPart("b", b.Arrays());
    ASSERT_EQ(mesh_->Draw("b", kFigureDrawClip, colours_, speculars_, 0.25f, 0.5f), 1);
    ASSERT_EQ(device_.draws.size(), 1u);
    const RecordedDraw& d = device_.draws[0];
    EXPECT_FALSE(d.twoTextures);
    EXPECT_TRUE(SameBlocks(d.positions, b.positions));
    EXPECT_EQ(d.params.colourBlockCount, 2u);
    EXPECT_EQ(d.params.cornerCount, 6u);
    EXPECT_EQ(d.params.indexCount, 6u);
    EXPECT_EQ(d.params.indices[0], 0);
    EXPECT_EQ(d.params.corners[3 * 3], 4); // wedge 3 is vertex 4 of part b
    // Texture coordinates arrive as a run of floats, u then v, so element 2 is the u of the second
    // one.
    EXPECT_EQ(d.params.texCoords[2], 0.5f);
    EXPECT_EQ(d.params.uOffset, 0.25f);
    EXPECT_EQ(d.params.vOffset, 0.5f);
    EXPECT_EQ(d.params.fog, 255u);
    EXPECT_EQ(d.params.flags, kFigureDrawClip);
    // The caller's arrays were grown to cover the part's normals.
    EXPECT_EQ(colours_.GetSize(), 8);
    EXPECT_EQ(speculars_.GetSize(), 8);
}

// The flag turns specular on before the device call and off after it, hence one `true` and one
// `false`. The next two calls leave the count at 2: a draw without the flag switches nothing, and
// an overlay switches nothing even with it.
TEST_F(FigureMeshTest, SpecularFlagSwitchesStateAroundOneTextureDraws) {
    PartData a(1, 0.0f);
    mesh_->AddPart("a", a.Arrays());
    mesh_->Draw("a", kFigureDrawSpecular, colours_, speculars_, 0, 0);
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_TRUE(device_.draws[0].specularOn);
    EXPECT_EQ(device_.specularSwitches, (std::vector<bool>{true, false}));
    mesh_->Draw("a", 0, colours_, speculars_, 0, 0);
    mesh_->DrawOverlay("a", kFigureDrawSpecular, nullptr, nullptr, colours_, speculars_, 0, 0);
    EXPECT_EQ(device_.specularSwitches.size(), 2u);
    EXPECT_TRUE(device_.draws[2].twoTextures);
}

TEST_F(FigureMeshTest, OffsetsMoveOnlyThePartsVertices) {
    PartData a(2, 0.0f);
    mesh_->AddPart("a", a.Arrays());
    // Fewer offsets than vertices: only the first move.
    std::vector<Vector3> few{{1, 2, 3}, {4, 5, 6}};
    mesh_->DrawMorphed("a", 0, colours_, speculars_, few.data(), int(few.size()), 0, 0);
    // More offsets than vertices: the extra ones are ignored.
    std::vector<Vector3> many(20, Vector3{0.5f, 0.5f, 0.5f});
    mesh_->DrawOverlayMorphed("a", 0, nullptr, nullptr, colours_, speculars_, many.data(), int(many.size()),
                              0, 0);
    ASSERT_EQ(device_.draws.size(), 2u);
    const auto& p = device_.draws[0].positions;
    // Vertex 0 gets x + 1 and vertex 1 gets z + 6, while vertex 2 and vertex 7 (block 1, lane 3)
    // keep their places.
    EXPECT_EQ(p[0].x[0], a.positions[0].x[0] + 1);
    EXPECT_EQ(p[0].z[1], a.positions[0].z[1] + 6);
    EXPECT_EQ(p[0].x[2], a.positions[0].x[2]);
    EXPECT_EQ(p[1].y[3], a.positions[1].y[3]);
    const auto& q = device_.draws[1].positions;
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].z[3], a.positions[1].z[3] + 0.5f);
    // The part itself is untouched.
    EXPECT_TRUE(SameBlocks(View(*mesh_, "a").positions, a.positions));
}

TEST_F(FigureMeshTest, ScreenRectangleOfEachPartAndTheirUnion) {
    PartData d(1, 0.0f);
    for (const char* name : {"a", "b", "c"})
        mesh_->AddPart(name, d.Arrays());
    mesh_->ComputeScreenRect();
    // Nothing has been drawn, so the union keeps its starting values. They are inverted, with left
    // far beyond right, so that the first real rectangle replaces them when minima and maxima are
    // taken.
    EXPECT_EQ(mesh_->GetScreenRect().left, 2000000000);
    EXPECT_EQ(mesh_->GetScreenRect().right, -2000000000);

    // The fake device hands out this rectangle, so it has to be set before the draw that stores it
    // in the part's record.
    device_.rect = ViewRect{10, 20, 30, 40};
    mesh_->Draw("a", kFigureDrawScreenRect, colours_, speculars_, 0, 0);
    device_.rect = ViewRect{5, 25, 20, 60};
    mesh_->Draw("b", kFigureDrawScreenRect, colours_, speculars_, 0, 0);
    // Without flag 1 the record is emptied.
    mesh_->Draw("c", 0, colours_, speculars_, 0, 0);
    EXPECT_EQ(mesh_->GetDrawRecord("c").rect.right, 0);
    mesh_->ComputeScreenRect();
    // The smaller left and top and the larger right and bottom win, so `b` gives 5 and 60 and `a`
    // gives 20 and 30. If the emptied record of `c` were joined in, its zeros would pull left and
    // top to 0.
    const ViewRect r = mesh_->GetScreenRect();
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 60);

    // A draw that ends outside the view empties the part's record.
    device_.result = 2;
    EXPECT_EQ(mesh_->Draw("b", kFigureDrawScreenRect, colours_, speculars_, 0, 0), 2);
    const ViewRect rb = mesh_->GetDrawRecord("b").rect;
    EXPECT_EQ(rb.left | rb.top | rb.right | rb.bottom, 0);
    // With `b` and `c` empty, the union shrinks to the rectangle of `a`. It is built anew by the
    // call and does not grow from the last result.
    mesh_->ComputeScreenRect();
    EXPECT_EQ(mesh_->GetScreenRect().left, 10);
    EXPECT_EQ(mesh_->GetScreenRect().bottom, 40);
}

// Three blocks make 12 entries in each array, and the call does the sizing, not the caller.
TEST_F(FigureMeshTest, FillColoursSizesAndFills) {
    PartData d(3, 0.0f);
    mesh_->AddPart("a", d.Arrays());
    EXPECT_EQ(mesh_->FillColours("a", 0x11223344u, 0x55667788u, colours_, speculars_), 1);
    ASSERT_EQ(colours_.GetSize(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(colours_[i], 0x11223344u);
        EXPECT_EQ(speculars_[i], 0x55667788u);
    }
}

TEST_F(FigureMeshTest, LightPartColoursAndSpecularByMaterialFlag) {
    PartData d(1, 0.0f);
    mesh_->AddPart("a", d.Arrays());
    geometry_.SetAmbient(1.0f, 1.0f, 1.0f);
    CMaterial material;
    material.Init();
    MaterialDescription& m = material.Description();
    m.ambient[0] = 0.2f;
    m.ambient[1] = 0.4f;
    m.ambient[2] = 0.6f;
    m.diffuse[3] = 1.0f;
    m.specular[0] = 0.5f; // 127.5 -> 127
    m.specular[1] = 1.0f; // 255
    m.specular[2] = 0.1f; // 25.5 -> 25
    ASSERT_EQ(mesh_->LightPart("a", nullptr, 0, &material, 0x40, colours_, speculars_), 1);
    ASSERT_EQ(colours_.GetSize(), 4);
    // Ambient only: 0.2, 0.4, 0.6 of 255, rounded.
    EXPECT_EQ(colours_[0] & 0xFFFFFFu, (51u << 16) | (102u << 8) | 153u);
    EXPECT_EQ(speculars_[3], 0x40000000u);

    material.SetFlags(0x10);
    mesh_->LightPart("a", nullptr, 0, &material, 0x40, colours_, speculars_);
    EXPECT_EQ(speculars_[0], 0x40000000u | (127u << 16) | (255u << 8) | 25u);
}

// One offset for four vertices moves vertex 0 from x = 0 to 2 and leaves vertex 1 at 1. The result
// counts projected vertices, not offsets.
TEST_F(FigureMeshTest, ProjectVerticesWithOffsets) {
    PartData d(1, 0.0f);
    mesh_->AddPart("a", d.Arrays());
    Vector3 offset{2.0f, 0.0f, 0.0f};
    ProjectedPoint out[4];
    Matrix4 identity;
    EXPECT_EQ(mesh_->ProjectVertices("a", &offset, 1, identity, out, nullptr), 4);
    EXPECT_EQ(out[0].x, 2.0f);
    EXPECT_EQ(out[1].x, 1.0f);
    EXPECT_EQ(out[0].y, 100.0f);
}

TEST_F(FigureMeshTest, RasterizeRoundsTextureCoordinates) {
    PartData d(1, 0.0f);
    mesh_->AddPart("a", d.Arrays());
    const ProjectedPoint points[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    CTriangleRecord record;
    record.selector = 1; // the mesh always takes the first rasteriser
    // The result is the part's vertex count, 4, although a single triangle is drawn and points[3]
    // belongs to no corner.
    EXPECT_EQ(mesh_->RasterizeTriangles("a", points, record), 4);
    ASSERT_EQ(rasteriser_.triangles.size(), 1u);
    EXPECT_EQ(rasteriser_.alternate, 0);
    const CTriangleRecord& t = rasteriser_.triangles[0];
    // u = 0, 0.5, 1.0 -> 0, 128 (127.5 to even), 255; v = 1.0 -> 255.
    EXPECT_EQ(t.corners[0].u, 0);
    EXPECT_EQ(t.corners[1].u, 128);
    EXPECT_EQ(t.corners[2].u, 255);
    EXPECT_EQ(t.corners[2].v, 255);
    EXPECT_EQ(t.corners[1].x, 3.0f);
    EXPECT_EQ(t.corners[2].y, 6.0f);
}

// `b` lies right behind `a` in the shared array, and `a` has room for one block. Writing the 3
// blocks on offer would run over `b`, so the surplus is dropped and the call still returns 1.
TEST_F(FigureMeshTest, SetPartPositionsCopiesAtMostThePartsBlocks) {
    PartData a(1, 0.0f), b(1, 10.0f), big(3, 70.0f);
    mesh_->AddPart("a", a.Arrays());
    mesh_->AddPart("b", b.Arrays());
    EXPECT_EQ(mesh_->SetPartPositions("a", big.positions.data(), 3), 1);
    EXPECT_EQ(View(*mesh_, "a").positions[0].x[0], 70.0f);
    EXPECT_TRUE(SameBlocks(View(*mesh_, "b").positions, b.positions));
}

} // namespace
