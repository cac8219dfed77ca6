/*
 * Checks a single figure from an image built in memory to the triangles it hands to a rasteriser.
 * LoadInto feeds the image in; a copied figure then has its own arrays, while a mapped one can
 * point into the image. A separate draw description names the arrays that drawing uses. The copy
 * and stream tests turn on that split: arrays can be filled without being described, and
 * UseOwnArrays makes the link. Vertex n lies in block n / 4 at lane n % 4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "model_fixtures.h"
#include "models/figure.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/transform_library.h"
#include "writers/figure_writer.h"

namespace {

using figurewriter::Bytes;
using modeltest::Block;

// The last group is the file bounds: tests find its third vector as `second`, with z = 6, and its
// last number as the radius, 9. Two calls give equal images, so two figures can be loaded alike
// and compared.
Bytes TwoBlockFigure() {
    return figurewriter::WritePlainFig(figurewriter::SimpleMesh(2), {Block(1), Block(50)},
                                       {{1, 2, 3}, {-1, -2, -3}, {4, 5, 6}, 9});
}

// A mapped figure can go on pointing into the image after this returns, so its caller must keep
// the bytes alive. A copied figure has its own arrays, which is why tests can pass a temporary. A
// failed ASSERT leaves only this helper, and the calling test carries on.
void LoadInto(CFigure& figure, const Bytes& image) {
    figure.Init();
    ImageCursor cursor(image.data(), image.size());
    ASSERT_EQ(figure.LoadImage(cursor, 0, 0, 0), 1);
}

// Lays each block out as 16 floats: four x, then four y, z and w. Element 5 is therefore y of
// vertex 1. With a count of 0 the pointer is not read and may be null.
std::vector<float> Floats(const PositionBlock* blocks, std::uint32_t count) {
    std::vector<float> out(16 * std::size_t(count));
    if (count)
        std::memcpy(out.data(), blocks, out.size() * sizeof(float));
    return out;
}

// Records every triangle handed to the shadow rasteriser.
class RecordingRasteriser : public IGraphicsProcessor {
public:
    void SetPixelConversion(int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void ConvertPixels(std::uint16_t*, const std::uint32_t*, int, int) override {}
    bool UnpackImage(std::uint32_t*, const std::uint8_t*, std::size_t, int, bool) override { return false; }
    void HalveImage(std::uint32_t*, const std::uint32_t*, int) override {}
    void HalveImageRect(std::uint32_t*, const std::uint32_t*, int, int) override {}
    // Stores a copy, because the caller lends one record for the whole run of triangles and its
    // contents change from one to the next.
    void DrawTriangleRecord(const CTriangleRecord& record) override { first.push_back(record); }
    void DrawTriangleRecordAlt(const CTriangleRecord& record) override { second.push_back(record); }
    bool UnpackLevel(void*, const std::uint8_t*, std::size_t, int, int, int, std::int64_t) override {
        return false;
    }
    void FilterImagePass1(std::uint16_t*, int, int) override {}
    void FilterImagePass2(std::uint16_t*, int, int) override {}

    // A record whose selector is left as made ends up in `first`, and one with selector 1 in
    // `second`.
    std::vector<CTriangleRecord> first;
    std::vector<CTriangleRecord> second;
};

// The figure is loaded and changed before the second Init, so the checks are of a reset and not of
// a fresh object. The constant colours go back to all bits set, whereas flags, offsets and
// description go back to zero.
TEST(Figures, InitGivesEmptyDescriptionAndWhiteConstantColours) {
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    figure.SetFlags(kFigureHidden | kFigureLit);
    figure.SetTextureOffsets(0.5f, 0.25f);
    figure.SetConstantColours(1, 2);
    figure.Init();
    EXPECT_EQ(figure.GetFlags(), 0);
    EXPECT_EQ(figure.GetDrawDescription().positions, nullptr);
    EXPECT_EQ(figure.GetDrawDescription().indexCount, 0u);
    EXPECT_EQ(figure.GetConstantColour(), 0xFFFFFFFFu);
    EXPECT_EQ(figure.GetConstantSpecular(), 0xFFFFFFFFu);
    EXPECT_EQ(figure.GetTextureOffsetU(), 0.0f);
    EXPECT_EQ(figure.GetBoundsRecord().flags, 0u);
    EXPECT_EQ(figure.GetMaterialNumber(), 0u);
    EXPECT_STREQ(figure.GetClassName(), "CFigure");
    EXPECT_EQ(figure.GetClassCode(), 68);
}

// SetClientHalf links both ways: the half learns its figure, and the figure holds the half's one
// reference. Done gives that reference back, so `half` must not be used after it.
TEST(Figures, DoneEmptiesEverythingAndLetsTheHalfGo) {
    modeltest::FakeHalfManager halves;
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    figure.SetName("arm");
    figure.SetFolder("hero");
    auto* half = halves.RegisterFigureHalf();
    figure.SetClientHalf(half);
    EXPECT_EQ(half->GetFigure(), &figure);
    EXPECT_EQ(half->GetRefCount(), 1);
    const Vector3 offsets[2] = {{1, 1, 1}, {2, 2, 2}};
    figure.SetVertexOffsets(offsets, 2);
    figure.Done();
    EXPECT_STREQ(figure.GetName(), "");
    EXPECT_EQ(figure.GetFolder(), "");
    EXPECT_EQ(figure.GetVertexOffsetCount(), 0);
    EXPECT_EQ(figure.GetColours().GetSize(), 0);
    EXPECT_EQ(figure.GetPositionArray().GetSize(), 0);
    EXPECT_EQ(figure.GetClientHalf(), nullptr);
    EXPECT_EQ(figure.GetFlags(), 0);
    EXPECT_EQ(halves.GetInstantCount(), 0); // the half went back to its pool
}

// Negating a float twice gives the same bits, so exact comparison works. Mirroring also reverses
// the winding of a triangle, and swapping its first two indices makes up for that while the third
// stays. A second call undoes both changes.
TEST(Figures, MirrorTwiceRestoresTheFigureExactly) {
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    const auto positions = Floats(figure.GetPositionArray().GetData(), 2);
    const auto normals = Floats(figure.GetNormalArray().GetData(), 2);
    // Taken as a copy, because MirrorX changes the index array in place.
    std::vector<std::uint16_t> indices(figure.GetIndexArray().GetData(),
                                       figure.GetIndexArray().GetData() + figure.GetIndexArray().GetSize());
    figure.MirrorX();
    EXPECT_EQ(figure.GetPositionArray()[0].x[1], -positions[1]);
    EXPECT_EQ(figure.GetPositionArray()[0].y[1], positions[5]);
    EXPECT_EQ(figure.GetIndexArray()[0], indices[1]);
    EXPECT_EQ(figure.GetIndexArray()[1], indices[0]);
    EXPECT_EQ(figure.GetIndexArray()[2], indices[2]);
    figure.MirrorX();
    EXPECT_EQ(Floats(figure.GetPositionArray().GetData(), 2), positions);
    EXPECT_EQ(Floats(figure.GetNormalArray().GetData(), 2), normals);
    for (std::size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(figure.GetIndexArray()[int(i)], indices[i]);
    figure.MirrorY();
    // Element 16 + 7 skips the 16 floats of block 0 and the four x values of block 1, and so is y
    // of lane 3.
    EXPECT_EQ(figure.GetPositionArray()[1].y[3], -positions[16 + 7]);
    figure.MirrorY();
    EXPECT_EQ(Floats(figure.GetPositionArray().GetData(), 2), positions);
}

// After Copy both descriptions hold the same index, wedge, texture coordinate and lighting
// pointers, so the copy relies on the source's arrays staying alive and in place. Positions and
// normals are not taken over, and their counts stay 0.
TEST(Figures, CopySharesTheTopologyButNotThePositions) {
    CCopiedFigure source;
    LoadInto(source, TwoBlockFigure());
    source.SetName("crown");
    source.SetLocalPosition({1, 2, 3});
    CCopiedFigure copy;
    copy.Init();
    // Set before the copy to show that an old offset does not survive it: U reads 0 afterwards.
    copy.SetTextureOffsets(0.5f, 0.5f);
    copy.Copy(source);
    const FigureDrawDescription& s = source.GetDrawDescription();
    const FigureDrawDescription& d = copy.GetDrawDescription();
    EXPECT_EQ(d.indices, s.indices);
    EXPECT_EQ(d.wedges, s.wedges);
    EXPECT_EQ(d.texCoords, s.texCoords);
    EXPECT_EQ(d.lighting, s.lighting);
    EXPECT_EQ(d.indexCount, s.indexCount);
    EXPECT_EQ(d.positions, nullptr);
    EXPECT_EQ(d.positionCount, 0u);
    EXPECT_EQ(d.normalCount, 0u);
    EXPECT_STREQ(copy.GetName(), "crown");
    EXPECT_EQ(copy.GetLocalPosition().y, 2.0f);
    EXPECT_EQ(copy.GetMaterialNumber(), source.GetMaterialNumber());
    EXPECT_EQ(copy.GetFileBounds().radius, 9.0f);
    EXPECT_EQ(copy.GetTextureOffsetU(), 0.0f);
    EXPECT_EQ(copy.GetFlags() & kFigureLoaded, 0);

    // Without positions the shared triangles draw nothing; with them, all of them.
    RecordingRasteriser rasteriser;
    CTriangleRecord record;
    std::vector<ProjectedPoint> points(8, ProjectedPoint{0, 0});
    copy.RasterizeTriangles(rasteriser, points.data(), record);
    EXPECT_TRUE(rasteriser.first.empty());
    // Describing the source's blocks is enough to make the shared triangles drawable; the copy's
    // own position array plays no part.
    copy.GetDrawDescription().positions = s.positions;
    copy.GetDrawDescription().positionCount = s.positionCount;
    copy.RasterizeTriangles(rasteriser, points.data(), record);
    EXPECT_EQ(rasteriser.first.size(), s.indexCount / 3);
}

// Rows 0 to 2 hold the images of the axes and row 3 the translation. The quarter turn sends +x to
// +y, so row 0 is (0, 1, 0), and +y to -x, so row 1 is (-1, 0, 0).
TEST(Figures, TransformByBuildsTheWorldMatrixFromPlacement) {
    CCopiedFigure figure;
    figure.Init();
    Quaternion local;
    QuaternionFromAxisAngle(local, Vector3{0, 0, 1}, kHalfPi);
    figure.SetLocalOrientation(local);
    figure.SetLocalPosition({1, 2, 3});
    figure.TransformBy(kIdentityQuaternion, {10, 20, 30});
    const Matrix4& m = figure.GetFigureWorldMatrix();
    // A quarter turn about +z: the object's +x axis points along world +y.
    EXPECT_NEAR(m(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(m(0, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m(1, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(m(2, 2), 1.0f, 1e-6f);
    // The orientation passed in is the identity, so the positions simply add: 1 + 10, 2 + 20, 3 +
    // 30. The figure's own turn does not affect its position. These sums are exact, while the axes
    // need a tolerance because half pi is rounded.
    EXPECT_EQ(m(3, 0), 11.0f);
    EXPECT_EQ(m(3, 1), 22.0f);
    EXPECT_EQ(m(3, 2), 33.0f);
    EXPECT_EQ(m(3, 3), 1.0f);
    EXPECT_EQ(m(0, 3), 0.0f);
}

// Elements 0 to 2 of the extent are the maxima of x, y and z, and 3 to 5 the minima. `first` and
// `second` are measured from the centre, so x runs from 10 + 1 - 1 = 10 to 10 + 1 + 2 = 13.
TEST(Figures, ExpandExtentWidensByTheBoxUnlessFarAway) {
    CCopiedFigure figure;
    figure.Init();
    BoundsRecord& box = figure.GetBoundsRecord();
    box.centre[0] = 1;
    box.first[0] = -1;
    box.second[0] = 2;
    box.first[1] = -3;
    box.second[1] = 3;
    box.first[2] = 0;
    box.second[2] = 5;
    figure.SetLocalPosition({10, 0, 0});
    // Maxima start very low and minima very high, so the first box replaces them.
    float extent[6] = {-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f};
    figure.ExpandExtent(extent);
    EXPECT_EQ(extent[0], 13.0f);
    EXPECT_EQ(extent[3], 10.0f);
    EXPECT_EQ(extent[1], 3.0f);
    EXPECT_EQ(extent[4], -3.0f);
    EXPECT_EQ(extent[2], 5.0f);
    EXPECT_EQ(extent[5], 0.0f);

    // One coordinate of 1e4 is enough to leave the figure out. If it were counted, extent[0] would
    // rise from 1 to 10003.
    figure.SetLocalPosition({1e4f, 1, 0});
    float untouched[6] = {1, 2, 3, 4, 5, 6};
    figure.ExpandExtent(untouched);
    const float same[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(untouched[i], same[i]);
}

TEST(Figures, StreamFormRoundTripsAndRefusesCutShortData) {
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    figure.SetName("hand");
    CMemoryStream stream;
    figure.WritePosition(stream);

    CCopiedFigure back;
    back.Init();
    stream.Seek(0);
    back.ReadPosition(stream);
    EXPECT_TRUE(stream.IsGood());
    // Reading must take exactly the bytes that writing put out, with nothing left over.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_STREQ(back.GetName(), "hand");
    EXPECT_EQ(Floats(back.GetPositionArray().GetData(), 2), Floats(figure.GetPositionArray().GetData(), 2));
    EXPECT_EQ(back.GetIndexArray().GetSize(), figure.GetIndexArray().GetSize());
    EXPECT_EQ(back.GetWedgeArray()[4].texCoord, figure.GetWedgeArray()[4].texCoord);
    EXPECT_EQ(back.GetLightingArray().GetSize(), figure.GetLightingArray().GetSize());
    EXPECT_EQ(back.GetFileBounds().second.z, 6.0f);
    EXPECT_EQ(back.GetMaterialNumber(), figure.GetMaterialNumber());
    // Reading leaves the draw description and the loaded flag alone.
    EXPECT_EQ(back.GetDrawDescription().positionCount, 0u);
    EXPECT_EQ(back.GetFlags() & kFigureLoaded, 0);

    // The cuts run from no data at all to one byte short of the end. In that last case the
    // positions could have been read in full, yet they must come out empty too: a failed read
    // leaves no half-filled figure.
    for (int size : {0, 3, 10, stream.GetSize() / 2, stream.GetSize() - 1}) {
        CMemoryStream cut;
        cut.Write(stream.GetBuffer(), size);
        cut.Seek(0);
        CCopiedFigure refused;
        refused.Init();
        refused.ReadPosition(cut);
        EXPECT_FALSE(cut.IsGood()) << size;
        EXPECT_EQ(refused.GetPositionArray().GetSize(), 0) << size;
        EXPECT_EQ(refused.GetIndexArray().GetSize(), 0) << size;
    }
    // A count that no stream could back allocates nothing.
    CMemoryStream huge;
    huge.WriteUInt32(0);
    // At 64 bytes a block this count would mean about 137 GB. It has to be held against the bytes
    // left before an array is sized, which is why the capacity is checked and not just the size.
    huge.WriteUInt32(0x7FFFFFFF);
    huge.Seek(0);
    CCopiedFigure refused;
    refused.Init();
    refused.ReadPosition(huge);
    EXPECT_FALSE(huge.IsGood());
    EXPECT_EQ(refused.GetPositionArray().GetCapacity(), 0);
}

// Reading replaces the figure's own arrays, so description pointers to the old ones would dangle
// and are set to null, with the position count back at 0. A pointer to another figure's array is
// kept, since that array has not moved.
TEST(Figures, ReadingAStreamDropsDescriptionsOfTheReplacedArrays) {
    CCopiedFigure source;
    LoadInto(source, TwoBlockFigure());
    CMemoryStream stream;
    source.WritePosition(stream);

    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    CCopiedFigure shared;
    LoadInto(shared, TwoBlockFigure());
    figure.GetDrawDescription().indices = shared.GetDrawDescription().indices; // not its own
    stream.Seek(0);
    figure.ReadPosition(stream);
    ASSERT_TRUE(stream.IsGood());
    const FigureDrawDescription& d = figure.GetDrawDescription();
    EXPECT_EQ(d.positions, nullptr);
    EXPECT_EQ(d.positionCount, 0u);
    EXPECT_EQ(d.wedges, nullptr);
    EXPECT_EQ(d.indices, shared.GetDrawDescription().indices);
    // Until this call the new arrays are filled but not described, so they are not yet what
    // drawing would use.
    figure.UseOwnArrays();
    EXPECT_EQ(figure.GetDrawDescription().positionCount, 2u);
    EXPECT_EQ(figure.GetDrawDescription().positions, figure.GetPositionArray().GetData());
}

TEST(Figures, OffsetsBeyondTheVerticesAreNeverApplied) {
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    std::vector<Vector3> offsets(20, Vector3{1, 2, 3});
    figure.SetVertexOffsets(offsets.data(), 20);
    // The offsets are stored as given, and the limit applies when they are used: the smaller of 20
    // and 2 * 4 vertices is 8.
    EXPECT_EQ(figure.GetVertexOffsetCount(), 20);
    EXPECT_EQ(figure.GetUsableOffsetCount(), 8);
    // CopyOffsetPositions writes unmoved vertices as well, so the buffer needs room for both
    // blocks whatever the offset count.
    std::vector<PositionBlock> out(2);
    figure.CopyOffsetPositions(out.data());
    EXPECT_EQ(out[1].x[3], figure.GetPositionArray()[1].x[3] + 1.0f);
    EXPECT_EQ(out[1].z[3], figure.GetPositionArray()[1].z[3] + 3.0f);

    // Fewer offsets than vertices: the later vertices stay where they are.
    figure.SetVertexOffsets(offsets.data(), 5);
    figure.CopyOffsetPositions(out.data());
    // Five offsets reach vertices 0 to 4. Vertex 4 is block 1, lane 0 and moves; vertex 5, in lane
    // 1, is written again without the 1 that the earlier call had added.
    EXPECT_EQ(out[1].x[0], figure.GetPositionArray()[1].x[0] + 1.0f);
    EXPECT_EQ(out[1].x[1], figure.GetPositionArray()[1].x[1]);
}

// The expected values come from a second figure whose positions already contain the offsets, and
// not from worked numbers. Both ways of projecting, through the processor and through the
// transform library, are held against it.
TEST(Figures, ProjectVerticesAddsTheOffsetsFirst) {
    CSoftwareGeometryProcessor geometry(GeometryPath::Scalar);
    Matrix4 m;
    m(0, 0) = 2.0f;
    m(3, 1) = 5.0f;
    CCopiedFigure moved;
    LoadInto(moved, TwoBlockFigure());
    std::vector<Vector3> offsets(8);
    for (int i = 0; i < 8; ++i)
        offsets[std::size_t(i)] = Vector3{float(i), -float(i), 0.5f};
    moved.SetVertexOffsets(offsets.data(), 8);

    // The same figure with the offsets already in its positions.
    CCopiedFigure baked;
    LoadInto(baked, TwoBlockFigure());
    for (int i = 0; i < 8; ++i) {
        // Offset i belongs to block i / 4, lane i % 4, so offset 6 goes to block 1, lane 2.
        baked.GetPositionArray()[i / 4].x[i % 4] += offsets[std::size_t(i)].x;
        baked.GetPositionArray()[i / 4].y[i % 4] += offsets[std::size_t(i)].y;
        baked.GetPositionArray()[i / 4].z[i % 4] += offsets[std::size_t(i)].z;
    }
    std::vector<ProjectedPoint> a(8), b(8), c(8);
    EXPECT_EQ(moved.ProjectVertices(geometry, m, a.data(), nullptr), 8);
    EXPECT_EQ(baked.ProjectVertices(geometry, m, b.data(), nullptr), 8);
    CDXTransformLibrary library(".\\", &geometry);
    EXPECT_EQ(moved.ProjectVertices(library, m, c.data(), nullptr), 8);
    for (int i = 0; i < 8; ++i) {
        // Exact equality is right here, because both figures form the same float sums before the
        // same projection. Offsets added after it would miss the scaling in m.
        EXPECT_EQ(a[std::size_t(i)].x, b[std::size_t(i)].x) << i;
        EXPECT_EQ(a[std::size_t(i)].y, b[std::size_t(i)].y) << i;
        EXPECT_EQ(c[std::size_t(i)].x, b[std::size_t(i)].x) << i;
    }
}

TEST(Figures, RasterizeTrianglesHandsCornersWithIntegerTextureCoordinates) {
    CCopiedFigure figure;
    LoadInto(figure, TwoBlockFigure());
    // x is the vertex number and y is 100 more, so a corner shows which vertex it was taken from.
    std::vector<ProjectedPoint> points(8);
    for (int i = 0; i < 8; ++i)
        points[std::size_t(i)] = ProjectedPoint{float(i), 100.0f + float(i)};
    RecordingRasteriser rasteriser;
    CTriangleRecord record;
    // The result counts vertices, 8 for two blocks, and not the two triangles drawn.
    EXPECT_EQ(figure.RasterizeTriangles(rasteriser, points.data(), record), 8);
    ASSERT_EQ(rasteriser.first.size(), 2u);
    EXPECT_TRUE(rasteriser.second.empty());
    // Triangle 1 covers vertices 4, 5, 6 with texture coordinates (0,0), (0.25,0.5), (0.5,0).
    const CTriangleRecord& t = rasteriser.first[1];
    EXPECT_EQ(t.corners[0].x, 4.0f);
    EXPECT_EQ(t.corners[1].y, 105.0f);
    EXPECT_EQ(t.corners[1].u, 64);  // 0.25 * 255 = 63.75
    EXPECT_EQ(t.corners[1].v, 128); // 0.5 * 255 = 127.5, ties to even
    EXPECT_EQ(t.corners[2].u, 128);

    // The figure obeys the selector of the caller's record, unlike the mesh, which goes to the
    // first rasteriser whatever it says.
    record.selector = 1;
    figure.RasterizeTriangles(rasteriser, points.data(), record);
    EXPECT_EQ(rasteriser.second.size(), 2u);
}

TEST(Figures, MappedFigureUsesAlignedImagesInPlaceAndCopiesOthers) {
    const Bytes image = TwoBlockFigure();
    CMappedFigure inPlace;
    LoadInto(inPlace, image);
    FigureLayout l;
    std::string reason;
    ASSERT_TRUE(ParseFigureLayout(image.data(), image.size(), l, reason));
    EXPECT_TRUE(inPlace.UsesImageInPlace());
    // The index pointer lies inside the image itself, so `image` must outlive `inPlace`.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(inPlace.GetDrawDescription().indices),
              image.data() + l.indicesOffset);

    // The same image one byte further on: nothing lies on its alignment.
    std::vector<std::uint8_t> shifted(image.size() + 1);
    std::memcpy(shifted.data() + 1, image.data(), image.size());
    CMappedFigure copied;
    copied.Init();
    ImageCursor cursor(shifted.data() + 1, image.size());
    ASSERT_EQ(copied.LoadImage(cursor, 0, 0, 0), 1);
    EXPECT_FALSE(copied.UsesImageInPlace());
    // Copying may change where the data lies but not what it says, so the two descriptions must
    // agree in content.
    const FigureDrawDescription& a = inPlace.GetDrawDescription();
    const FigureDrawDescription& b = copied.GetDrawDescription();
    ASSERT_EQ(a.indexCount, b.indexCount);
    for (std::uint32_t i = 0; i < a.indexCount; ++i)
        EXPECT_EQ(a.indices[i], b.indices[i]);
    EXPECT_EQ(a.wedges[5].position, b.wedges[5].position);
    EXPECT_EQ(a.texCoords[4].u, b.texCoords[4].u);
    EXPECT_EQ(a.lighting[3].position, b.lighting[3].position);
}

TEST(Figures, UpdateBoundsMeasuresTheOwnPositions) {
    CCopiedFigure figure;
    figure.Init();
    figure.GetPositionArray().SetSize(1);
    PositionBlock& b = figure.GetPositionArray()[0];
    // The vertices are (-2, 0), (2, 0), (0, -1) and (0, 1), a flat diamond twice as wide as it is
    // high.
    const float xs[4] = {-2, 2, 0, 0}, ys[4] = {0, 0, -1, 1};
    for (int j = 0; j < 4; ++j) {
        b.x[j] = xs[j];
        b.y[j] = ys[j];
        b.z[j] = 0;
        b.w[j] = 1;
    }
    // The array was filled by hand and not by LoadImage, so the description has to be pointed at
    // it before the bounds are measured.
    figure.UseOwnArrays();
    figure.UpdateBounds();
    // The geometry processor works out the expected record from the same block, so the test
    // settles which positions are measured and not how bounds are formed.
    BoundsRecord want{};
    CSoftwareGeometryProcessor(GeometryPath::Scalar).ComputeBounds(&want, &b, 1);
    EXPECT_EQ(figure.GetBoundsRecord().flags, want.flags);
    EXPECT_EQ(figure.GetBoundsRecord().radius, want.radius);
    EXPECT_EQ(figure.GetBoundsRecord().centre[0], want.centre[0]);
}

} // namespace
