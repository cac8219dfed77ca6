/*
 * Builds figure, link table, bone and animation images in memory with the writers, then reads them
 * back through the loaders and compares the results exactly. Figure images come in three layouts:
 * one with a single shape, one blending eight shapes and an older one blending six, the last two
 * steered by three coefficients. The helpers at the top give each shape numbers that reveal its
 * index, so a wrong pick or a wrong blending order shows up in the values. The other half of the
 * work is damage: images cut short or holding counts and indices out of range must be refused and
 * leave the figure unloaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "models/animation_database.h"
#include "models/figure.h"
#include "models/figure_file.h"
#include "writers/figure_writer.h"

namespace {

using figurewriter::Bounds;
using figurewriter::Bytes;
using figurewriter::PosBlock;
using figurewriter::Vec;

// Shape k of a figure: every coordinate of block 0 carries k in its own way.
PosBlock Shape(int k) {
    // Shape(3), for instance, has x from 300 to 303, y from -300 to -297 and z from 1030 to 1033.
    // These are whole numbers a float holds exactly, so the tests can compare with equality.
    PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = 100.0f * float(k) + float(j);
        b.y[j] = -100.0f * float(k) + float(j);
        b.z[j] = 1000.0f + 10.0f * float(k) + float(j);
    }
    return b;
}

// Puts k in a different component of each vector and 2 + k in the radius, so swapped vectors or a
// neighbouring shape's bounds cannot pass for the right ones.
Bounds ShapeBounds(int k) {
    return Bounds{{float(k), 0, 0}, {0, float(k), 0}, {0, 0, float(k)}, 2.0f + float(k)};
}

// One position block in eight shapes, one for each corner of the cube that the three coefficients
// span.
Bytes MorphFigure() {
    std::array<PosBlock, 8> shapes;
    std::array<Bounds, 8> bounds;
    for (int k = 0; k < 8; ++k) {
        shapes[std::size_t(k)] = Shape(k);
        bounds[std::size_t(k)] = ShapeBounds(k);
    }
    return figurewriter::WriteMorphFig(figurewriter::SimpleMesh(1), {shapes}, bounds);
}

// The older layout has six shapes rather than eight: two groups of three, with the third
// coefficient blending between the groups.
Bytes OldFigure() {
    std::array<PosBlock, 6> shapes;
    std::array<Bounds, 6> bounds;
    for (int k = 0; k < 6; ++k) {
        shapes[std::size_t(k)] = Shape(k);
        bounds[std::size_t(k)] = ShapeBounds(k);
    }
    return figurewriter::WriteOldFig(figurewriter::SimpleMesh(1), {shapes}, bounds, 2);
}

// Two position blocks, each in one shape. Blocks and bounds use different indices (3, 5 and 4), so
// a reader that mixes them up is caught.
Bytes PlainFigure(char version = '7') {
    return figurewriter::WritePlainFig(figurewriter::SimpleMesh(2), {Shape(3), Shape(5)}, ShapeBounds(4),
                                       version);
}

// Looks at block 0 alone. The w column is not part of the shape as written; the loaded figure must
// hold 1 there.
void ExpectShape(const CFigure& figure, int k) {
    const PositionBlock& b = figure.GetDrawDescription().positions[0];
    const PosBlock want = Shape(k);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(b.x[j], want.x[j]) << "column " << j;
        EXPECT_EQ(b.y[j], want.y[j]) << "column " << j;
        EXPECT_EQ(b.z[j], want.z[j]) << "column " << j;
        EXPECT_EQ(b.w[j], 1.0f);
    }
}

// The cursor is local, so a caller cannot see how far the loader moved it. Tests that care about
// this make their own.
int Load(CFigure& figure, const Bytes& image, float a, float b, float c) {
    ImageCursor cursor(image.data(), image.size());
    return figure.LoadImage(cursor, a, b, c);
}

// Coefficients of 0 or 1 select one stored shape outright, and shape is the index expected for
// them.
struct CornerCase {
    float a, b, c;
    int shape;
};

// The shape index is a + 2b + 4c: (1, 0, 1) gives 5 and (0, 1, 1) gives 6. The bounds must follow
// the same corner as the positions, so both are checked.
TEST(FigureBlend, MorphingImageTakesTheCornerOfTheCoefficients) {
    const CornerCase cases[] = {{0, 0, 0, 0}, {1, 1, 1, 7}, {1, 0, 0, 1}, {0, 1, 0, 2},
                                {0, 0, 1, 4}, {1, 1, 0, 3}, {0, 1, 1, 6}, {1, 0, 1, 5}};
    const Bytes image = MorphFigure();
    for (const CornerCase& t : cases) {
        SCOPED_TRACE(t.shape);
        CCopiedFigure figure;
        figure.Init();
        ASSERT_EQ(Load(figure, image, t.a, t.b, t.c), 1);
        ExpectShape(figure, t.shape);
        EXPECT_EQ(figure.GetFileBounds().centre.x, float(t.shape));
        EXPECT_EQ(figure.GetFileBounds().first.y, float(t.shape));
        EXPECT_EQ(figure.GetFileBounds().second.z, float(t.shape));
        EXPECT_EQ(figure.GetFileBounds().radius, 2.0f + float(t.shape));
    }
}

// Within a group, b blends from the a-blend of the first two shapes towards the third, so at b = 1
// the value of a no longer matters: (1, 1, 0) and (0, 1, 0) both give shape 2. Setting c to 1
// moves to the second group and adds 3, so (1, 0, 1) gives 4.
TEST(FigureBlend, OldImageTakesTheShapeOfTheCoefficients) {
    const CornerCase cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 2}, {0, 1, 0, 2},
                                {0, 0, 1, 3}, {1, 0, 1, 4}, {1, 1, 1, 5}};
    const Bytes image = OldFigure();
    for (const CornerCase& t : cases) {
        SCOPED_TRACE(t.shape);
        CCopiedFigure figure;
        figure.Init();
        ASSERT_EQ(Load(figure, image, t.a, t.b, t.c), 1);
        ExpectShape(figure, t.shape);
    }
}

TEST(FigureBlend, InBetweenCoefficientsBlendInTheGivenOrder) {
    // All three differ, so swapping two coefficients changes the result. For x[2], which is 100k +
    // 2, the a-blends are 27, 227, 427 and 627, the b-blends 127 and 527, and c = 0.75 gives 427.
    const float a = 0.25f, b = 0.5f, c = 0.75f;
    float k[8];
    for (int i = 0; i < 8; ++i)
        k[i] = Shape(i).x[2];
    // The order of operations matters as well as the formula, because the results are compared for
    // exact equality.
    auto lerp = [](float p, float q, float t) { return p + t * (q - p); };
    const float want = lerp(lerp(lerp(k[0], k[1], a), lerp(k[2], k[3], a), b),
                            lerp(lerp(k[4], k[5], a), lerp(k[6], k[7], a), b), c);
    CCopiedFigure figure;
    figure.Init();
    ASSERT_EQ(Load(figure, MorphFigure(), a, b, c), 1);
    EXPECT_EQ(figure.GetDrawDescription().positions[0].x[2], want);

    // The same steps on y[1], which is 1 - 100k: a gives -24 and -324, b pulls these towards
    // shapes 2 and 5 to give -111.5 and -411.5, and c ends at -336.5.
    float s[6];
    for (int i = 0; i < 6; ++i)
        s[i] = Shape(i).y[1];
    const float wantOld = lerp(lerp(lerp(s[0], s[1], a), s[2], b), lerp(lerp(s[3], s[4], a), s[5], b), c);
    CCopiedFigure old;
    old.Init();
    ASSERT_EQ(Load(old, OldFigure(), a, b, c), 1);
    EXPECT_EQ(old.GetDrawDescription().positions[0].y[1], wantOld);
}

// Only the character '8' selects the morphing layout; a different digit, a letter or even a zero
// byte is read as the plain one.
TEST(FigureLayouts, AnyVersionButEightIsThePlainKind) {
    for (char version : {'7', '0', 'A', '9', '\0'}) {
        SCOPED_TRACE(int(version));
        const Bytes image = PlainFigure(version);
        FigureLayout layout;
        std::string reason;
        ASSERT_TRUE(ParseFigureLayout(image.data(), image.size(), layout, reason)) << reason;
        EXPECT_FALSE(layout.morphing);
        // Three coordinates of four floats make 48 bytes, as w is not stored. Positions start at
        // 80, after a 40-byte header and one 40-byte bounds entry.
        EXPECT_EQ(layout.positionBlockSize, 48u);
        EXPECT_EQ(layout.positionsOffset, 80u);
        EXPECT_EQ(layout.totalSize, image.size());
        CMappedFigure figure;
        figure.Init();
        // Fractional coefficients on purpose: if the plain kind blended at all, the exact
        // comparison below would fail.
        ASSERT_EQ(Load(figure, image, 0.3f, 0.6f, 0.9f), 1);
        ExpectShape(figure, 3); // the plain kind ignores the coefficients
        EXPECT_EQ(figure.GetDrawDescription().positions[1].x[0], Shape(5).x[0]);
    }
}

// The cursor must end exactly at the image's end, and the counts and sampled entries must match
// the mesh that was written, which together show that the arrays were read in the right order.
TEST(FigureLayouts, OldLayoutReadsItsOrderAndMarksSpecularsOpaqueBlack) {
    CCopiedFigure figure;
    figure.Init();
    const Bytes image = OldFigure();
    ImageCursor cursor(image.data(), image.size());
    ASSERT_EQ(figure.LoadImage(cursor, 0, 0, 0), 1);
    EXPECT_EQ(cursor.cursor, image.data() + image.size());
    const FigureDrawDescription& d = figure.GetDrawDescription();
    const figurewriter::Mesh mesh = figurewriter::SimpleMesh(1);
    EXPECT_EQ(d.indexCount, mesh.indices.size());
    EXPECT_EQ(d.wedgeCount, mesh.wedges.size());
    EXPECT_EQ(d.texCoordCount, mesh.texCoords.size());
    EXPECT_EQ(d.lightingCount, mesh.lighting.size());
    EXPECT_EQ(d.wedges[1].texCoord, mesh.wedges[1][2]);
    EXPECT_EQ(d.texCoords[2].u, mesh.texCoords[2].first);
    EXPECT_EQ(figure.GetMaterialNumber(), mesh.material);
    EXPECT_EQ(figure.GetTextureType(), mesh.textureType);
    // One block of four vertices gives four speculars, each with full alpha and no red, green or
    // blue.
    ASSERT_EQ(figure.GetSpeculars().GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(figure.GetSpeculars()[i], 0xFF000000u);
    // The old layout leaves the figure's file bounds alone but fills the record.
    EXPECT_EQ(figure.GetFileBounds().radius, 0.0f);
    // Both low bits must be set in the record, although the figure's own file bounds stay at zero.
    EXPECT_EQ(figure.GetBoundsRecord().flags & 3u, 3u);
}

// A second load reports success without reading: the cursor stays at the start of the other image
// and the first shape remains. A caller must therefore not take a result of 1 as proof that its
// image was consumed.
TEST(FigureLayouts, AFigureIsLoadedOnlyOnce) {
    CCopiedFigure figure;
    figure.Init();
    ASSERT_EQ(Load(figure, MorphFigure(), 0, 0, 0), 1);
    ImageCursor cursor;
    const Bytes other = PlainFigure();
    cursor = ImageCursor(other.data(), other.size());
    EXPECT_EQ(figure.LoadImage(cursor, 1, 1, 1), 1);
    EXPECT_EQ(cursor.cursor, other.data());
    ExpectShape(figure, 0);
}

// Every prefix of a good image is refused, and the figure stays unloaded.
TEST(DamagedFigures, EveryCutShortImageIsRefused) {
    // All three layouts are cut at each length from 0 up to one byte short of whole, so the checks
    // on the header, the counts and each array all get their turn.
    for (const Bytes& image : {PlainFigure(), MorphFigure(), OldFigure()}) {
        for (std::size_t size = 0; size < image.size(); ++size) {
            CCopiedFigure copied;
            copied.Init();
            ImageCursor cursor(image.data(), size);
            EXPECT_EQ(copied.LoadImage(cursor, 0, 0, 0), 0) << size;
            // Beyond the result of 0, the loaded flag must stay clear and the cursor must not have
            // moved, so the caller still knows where the image began.
            EXPECT_EQ(copied.GetFlags() & kFigureLoaded, 0);
            EXPECT_EQ(cursor.cursor, image.data());
            // The mapped kind is given the same cut images, since it must refuse them just as the
            // copying kind does.
            CMappedFigure mapped;
            mapped.Init();
            ImageCursor again(image.data(), size);
            EXPECT_EQ(mapped.LoadImage(again, 0, 0, 0), 0) << size;
        }
    }
}

// One field of a good image to overwrite. With wide set, four bytes are replaced, as for the
// header's counts; otherwise two, as for an index or a wedge member.
struct Corruption {
    const char* what;
    std::size_t offset; // from the start of the image (plain layout of PlainFigure)
    std::uint32_t value;
    bool wide;
};

// Each case damages one field and leaves the rest good, so a refusal can be laid to that field.
// The two position blocks hold vertices 0 to 7, which makes 8 the first vertex index out of range.
// Four indices are refused because triangles need a multiple of three.
TEST(DamagedFigures, CountsAndIndicesOutsideTheirArraysAreRefused) {
    const Bytes good = PlainFigure();
    // The good image is parsed first to learn where its indices and wedges lie, as those offsets
    // depend on the counts.
    FigureLayout l;
    std::string reason;
    ASSERT_TRUE(ParseFigureLayout(good.data(), good.size(), l, reason));
    const Corruption cases[] = {
        {"position blocks", 4, 0x7FFFFFFF, true},
        {"normal blocks", 8, 1000, true},
        {"texture coordinates", 12, 0xFFFFFFFF, true},
        {"indices not whole triangles", 16, 4, true},
        {"an index past the wedges", l.indicesOffset, 6, false},
        {"a wedge past the vertices", l.wedgesOffset, 8, false},
        {"a wedge past the normals", l.wedgesOffset + 2, 8, false},
        {"a wedge past the texture coordinates", l.wedgesOffset + 4, 6, false},
    };
    for (const Corruption& t : cases) {
        SCOPED_TRACE(t.what);
        Bytes image = good;
        if (t.wide) {
            std::memcpy(image.data() + t.offset, &t.value, 4);
        } else {
            // Narrowed to 16 bits so that the neighbouring index or wedge member keeps its good
            // value.
            const std::uint16_t v = static_cast<std::uint16_t>(t.value);
            std::memcpy(image.data() + t.offset, &v, 2);
        }
        FigureLayout layout;
        EXPECT_FALSE(ParseFigureLayout(image.data(), image.size(), layout, reason));
        EXPECT_FALSE(reason.empty());
        CCopiedFigure figure;
        figure.Init();
        EXPECT_EQ(Load(figure, image, 0, 0, 0), 0);
        // A refused figure must not expose a position count from the damaged image, or drawing
        // could trust it.
        EXPECT_EQ(figure.GetDrawDescription().positionCount, 0u);
    }
}

// Eight bounds entries of 40 bytes follow the 40-byte header, so the first 360 bytes are enough
// and 359 are not. Coefficients (1, 1, 1) pick shape 7, whose radius is 2 + 7 = 9.
TEST(FigureBounds, BoundsOnlyNeedTheBoundsBlock) {
    const Bytes morph = MorphFigure();
    BoundsRecord record{};
    std::string reason;
    ASSERT_TRUE(ReadFigureBoundsOnly(morph.data(), 40 + 320, 1, 1, 1, record, reason)) << reason;
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.centre[0], 7.0f);
    EXPECT_EQ(record.radius, 9.0f);
    EXPECT_EQ(record.first[1], 7.0f);
    EXPECT_EQ(record.second[2], 7.0f);
    EXPECT_FALSE(ReadFigureBoundsOnly(morph.data(), 40 + 319, 1, 1, 1, record, reason));

    const Bytes old = OldFigure();
    BoundsRecord oldRecord{};
    // The old layout needs its first 248 bytes. Coefficients (1, 1, 0) pick shape 2, hence a
    // centre x of 2 and a radius of 4.
    ASSERT_TRUE(ReadFigureBoundsOnly(old.data(), 248, 1, 1, 0, oldRecord, reason));
    EXPECT_EQ(oldRecord.centre[0], 2.0f);
    EXPECT_EQ(oldRecord.radius, 4.0f);
    EXPECT_FALSE(ReadFigureBoundsOnly(old.data(), 247, 1, 1, 0, oldRecord, reason));
}

// A closed box read back: eight corners, six outward unit normals, two
// triangles a face wound counter-clockwise seen from outside (the object pass
// culls clockwise faces), every face lit once
// (a lighting record naming its normal and a corner of it), the material,
// the texture type and the bounds as written.
TEST(BoxFigures, ABoxReadsBackAsSixLitFacesFacingOutward) {
    struct Case {
        const char* name;
        Vec minimum, maximum;
        std::uint32_t material;
    };
    const Case cases[] = {
        {"unit cube", {0, 0, 0}, {1, 1, 1}, figurewriter::kWood},
        {"hut standing on its centre", {-3, -2, 0}, {3, 2, 4}, figurewriter::kStone},
        {"thin post off the origin", {9.9f, -0.1f, 2.0f}, {10.1f, 0.1f, 3.6f}, figurewriter::kMetal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the centre follows from the box. The two vectors and the radius are made-up values,
        // so finding them again shows that bounds are carried through and not worked out from the
        // corners.
        const Bounds bounds{{(c.minimum.x + c.maximum.x) / 2, (c.minimum.y + c.maximum.y) / 2,
                             (c.minimum.z + c.maximum.z) / 2},
                            {-1, -2, -3},
                            {1, 2, 3},
                            7.5f};
        const Bytes image = figurewriter::WriteBoxFig(c.minimum, c.maximum, bounds, c.material);
        CCopiedFigure figure;
        figure.Init();
        ImageCursor cursor(image.data(), image.size());
        ASSERT_EQ(figure.LoadImage(cursor, 0, 0, 0), 1);
        EXPECT_EQ(cursor.cursor, image.data() + image.size());
        EXPECT_EQ(figure.GetMaterialNumber(), c.material);
        EXPECT_EQ(figure.GetTextureType(), 1u);
        EXPECT_EQ(figure.GetFileBounds().centre.x, bounds.centre.x);
        EXPECT_EQ(figure.GetFileBounds().second.y, 2.0f);
        EXPECT_EQ(figure.GetFileBounds().radius, 7.5f);

        const FigureDrawDescription& d = figure.GetDrawDescription();
        // Blocks hold four entries, so eight corners fill two. Six normals also take two blocks,
        // leaving two spare slots that no triangle may use. Twelve triangles of three give 36
        // indices.
        ASSERT_EQ(d.positionCount, 2u);
        ASSERT_EQ(d.normalCount, 2u);
        ASSERT_EQ(d.indexCount, 36u);
        // Vertex i sits in column i % 4 of block i / 4, so vertex 6 is column 2 of block 1.
        const auto position = [&](int i) {
            const PositionBlock& b = d.positions[i / 4];
            return Vector3{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
        };
        const auto normal = [&](int i) {
            const PositionBlock& b = d.normals[i / 4];
            return Vector3{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
        };
        // Every corner of the box once.
        std::set<std::tuple<float, float, float>> corners;
        for (int i = 0; i < 8; ++i) {
            const Vector3 p = position(i);
            EXPECT_TRUE(p.x == c.minimum.x || p.x == c.maximum.x) << i;
            EXPECT_TRUE(p.y == c.minimum.y || p.y == c.maximum.y) << i;
            EXPECT_TRUE(p.z == c.minimum.z || p.z == c.maximum.z) << i;
            corners.insert({p.x, p.y, p.z});
        }
        // Eight vertices, each coordinate at one of its two limits, and eight distinct points:
        // together these mean that no corner is missing or doubled.
        EXPECT_EQ(corners.size(), 8u);
        // The face a normal belongs to: the plane its axis and sign pick.
        const auto onFace = [&](const Vector3& p, const Vector3& n) {
            // The normal's first non-zero axis picks the plane, its sign the side: (0, 0, -1) asks
            // for p.z equal to the minimum z. A zero normal matches no face.
            const float lo[3] = {c.minimum.x, c.minimum.y, c.minimum.z};
            const float hi[3] = {c.maximum.x, c.maximum.y, c.maximum.z};
            const float at[3] = {p.x, p.y, p.z}, along[3] = {n.x, n.y, n.z};
            for (int a = 0; a < 3; ++a)
                if (along[a] != 0.0f)
                    return at[a] == (along[a] > 0 ? hi[a] : lo[a]);
            return false;
        };
        std::set<std::tuple<float, float, float>> normals;
        // Keyed by the normal's index and not its direction, so the count of six below also
        // requires the two triangles of a face to share one normal entry.
        std::map<int, float> faceArea;
        for (std::uint32_t t = 0; t < 12; ++t) {
            const FigureWedge* w[3];
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t index = d.indices[3 * t + std::uint32_t(k)];
                // Asserted before the wedge is touched, because a bad index would read outside the
                // array.
                ASSERT_LT(index, d.wedgeCount);
                w[k] = &d.wedges[index];
            }
            // The first wedge's normal stands for the whole triangle from here on, which holds
            // only if all three agree.
            ASSERT_EQ(w[0]->normal, w[1]->normal);
            ASSERT_EQ(w[0]->normal, w[2]->normal);
            const Vector3 n = normal(w[0]->normal);
            EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f) << t;
            normals.insert({n.x, n.y, n.z});
            const Vector3 p0 = position(w[0]->position), p1 = position(w[1]->position),
                          p2 = position(w[2]->position);
            for (const Vector3& p : {p0, p1, p2})
                EXPECT_TRUE(onFace(p, n)) << "triangle " << t;
            // The cross product of two edges is as long as twice the triangle's area and points
            // towards the side from which the corners run counter-clockwise. Its dot product with
            // the unit normal is thus positive for an outward face, and half of it is the area:
            // 0.5 for each triangle of the unit cube.
            const Vector3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
            const Vector3 cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const float facing = cross.x * n.x + cross.y * n.y + cross.z * n.z;
            EXPECT_GT(facing, 0.0f) << "triangle " << t << " is not counter-clockwise seen from outside";
            faceArea[w[0]->normal] += std::fabs(facing) / 2;
        }
        EXPECT_EQ(normals.size(), 6u);
        // The two triangles of a face cover it.
        ASSERT_EQ(faceArea.size(), 6u);
        const float sx = c.maximum.x - c.minimum.x, sy = c.maximum.y - c.minimum.y,
                    sz = c.maximum.z - c.minimum.z;
        for (const auto& [n, area] : faceArea) {
            const Vector3 v = normal(n);
            // The area is the product of the two sides the normal does not run along. The hut
            // measures 6 by 4 by 4, so its x faces have 16 and its y and z faces 24.
            const float want = v.x != 0 ? sy * sz : v.y != 0 ? sx * sz : sx * sy;
            // The tolerance scales with the area because sides such as 10.1 - 9.9 are not exact in
            // float.
            EXPECT_NEAR(area, want, 1e-4f * want) << "normal " << n;
        }
        // Each face's normal is lit once, at a corner of that face.
        ASSERT_EQ(d.lightingCount, 6u);
        // Six records with six different normals mean each is named exactly once. The index checks
        // come first, since position() and normal() do no checking of their own.
        std::set<int> lit;
        for (std::uint32_t i = 0; i < d.lightingCount; ++i) {
            const LightingRecord& r = d.lighting[i];
            ASSERT_LT(r.normal, 8u);
            ASSERT_LT(r.position, 8u);
            EXPECT_TRUE(faceArea.count(r.normal)) << "record " << i << " lights no face's normal";
            EXPECT_TRUE(onFace(position(r.position), normal(r.normal))) << "record " << i;
            lit.insert(r.normal);
        }
        EXPECT_EQ(lit.size(), 6u);
    }
}

// The first pair has an empty parent, which must come back as an empty string and not as an error.
// Tables cut at each shorter length are refused.
TEST(LinkTables, PairsAreReadAndDamageIsRefused) {
    const Bytes table = figurewriter::WriteLinkTable({{"torso", ""}, {"head", "torso"}, {"arm", "torso"}});
    std::vector<LinkEntry> links;
    std::string reason;
    ASSERT_TRUE(ParseLinkTable(table.data(), table.size(), links, reason)) << reason;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].part, "torso");
    EXPECT_EQ(links[0].parent, "");
    EXPECT_EQ(links[2].part, "arm");
    EXPECT_EQ(links[2].parent, "torso");
    for (std::size_t size = 0; size < table.size(); ++size)
        EXPECT_FALSE(ParseLinkTable(table.data(), size, links, reason)) << size;
    Bytes huge = table;
    // This is the top byte of the leading count, so the table now claims more than two thousand
    // million pairs.
    huge[3] = 0x7F; // a count no file could back
    EXPECT_FALSE(ParseLinkTable(huge.data(), huge.size(), links, reason));
    Bytes longName = table;
    // Raises the first name's length from 5 for "torso" to 255.
    longName[4] = 0xFF; // a name longer than the table
    EXPECT_FALSE(ParseLinkTable(longName.data(), longName.size(), links, reason));
}

// The entry's size alone tells the forms apart. Six points of three floats take 72 bytes and eight
// take 96; coefficients (1, 1, 1) then reach point 5 or point 7.
TEST(Bones, OnlyExactlySeventyTwoBytesSelectSixShapes) {
    std::array<Vec, 6> points;
    for (int k = 0; k < 6; ++k)
        points[std::size_t(k)] = Vec{float(k), 10.0f * float(k), 0};
    std::array<Vec, 8> corners;
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = Vec{float(k), 0, -float(k)};
    const Bytes six = figurewriter::WriteBonePoints(points);
    Bytes eight = figurewriter::WriteBoneCorners(corners);
    Vector3 bone;
    std::string reason;
    ASSERT_TRUE(BlendBoneEntry(six.data(), six.size(), 0, 0, 0, bone, reason));
    EXPECT_EQ(bone.x, 0.0f);
    ASSERT_TRUE(BlendBoneEntry(six.data(), six.size(), 1, 1, 1, bone, reason));
    EXPECT_EQ(bone.x, 5.0f);
    EXPECT_EQ(bone.y, 50.0f);
    ASSERT_TRUE(BlendBoneEntry(eight.data(), eight.size(), 1, 1, 1, bone, reason));
    EXPECT_EQ(bone.x, 7.0f);
    EXPECT_EQ(bone.z, -7.0f);
    // Extra bytes after the eight points are allowed: at 100 bytes the entry still blends as
    // eight, and (1, 0, 0) gives point 1.
    eight.resize(100, 0);
    ASSERT_TRUE(BlendBoneEntry(eight.data(), eight.size(), 1, 0, 0, bone, reason));
    EXPECT_EQ(bone.x, 1.0f);
    // Neither 80 nor 95 will do: both are more than six points need but fewer than eight, and an
    // entry is not cut down to the smaller form.
    EXPECT_FALSE(BlendBoneEntry(eight.data(), 80, 1, 0, 0, bone, reason));
    EXPECT_FALSE(BlendBoneEntry(eight.data(), 95, 1, 0, 0, bone, reason));
}

// A record loops when bit 31 is set and bit 30 is clear, so 0x80000000 loops while 0xC0000000 and
// 0 do not. Names are found whatever their case, and an index equal to the count gives null.
TEST(AnimationDatabases, RecordsKnowTheirDatabaseAndLoopBits) {
    const Bytes adb = figurewriter::WriteAnimationDatabase(2.0f, 4.0f, 6.0f,
                                                           {{"walk", 0, 0x80000000u, 0, 100, 20},
                                                            {"die", 0, 0xC0000000u, 0, 100, 7},
                                                            {"stand", 0, 0, 0, 100, 1}});
    CAnimationDatabase database;
    std::string reason;
    ASSERT_TRUE(database.Parse(adb.data(), adb.size(), reason)) << reason;
    ASSERT_EQ(database.GetCount(), 3);
    EXPECT_EQ(database.GetRecord(0)->GetName(), "walk");
    EXPECT_TRUE(database.GetRecord(0)->Loops());
    EXPECT_FALSE(database.GetRecord(1)->Loops()); // bit 30 set too: holds
    EXPECT_FALSE(database.GetRecord(2)->Loops());
    EXPECT_EQ(database.GetRecord(1)->GetLength(), 7u);
    EXPECT_EQ(&database.GetRecord(2)->GetDatabase(), &database);
    EXPECT_EQ(database.FindByName("WALK"), database.GetRecord(0));
    EXPECT_EQ(database.GetRecord(3), nullptr);
    // The size factor blends from the first value to the third and divides by the second: (2 + 4 *
    // 0.5) / 4 = 1.
    EXPECT_EQ(database.GetSizeFactor(0.5f), (2.0f + (6.0f - 2.0f) * 0.5f) / 4.0f);

    // Records begin at byte 44, so 43 cuts the header and the last size cuts the final record. A
    // failed parse must leave a count of 0, not the records read so far.
    for (std::size_t size : {std::size_t(0), std::size_t(43), adb.size() - 1}) {
        CAnimationDatabase shortOne;
        EXPECT_FALSE(shortOne.Parse(adb.data(), size, reason)) << size;
        EXPECT_EQ(shortOne.GetCount(), 0);
    }
    Bytes negative = adb;
    // Sets the sign bit of the 32-bit value in bytes 4 to 7.
    negative[7] = 0x80;
    CAnimationDatabase bad;
    EXPECT_FALSE(bad.Parse(negative.data(), negative.size(), reason));
}

// A name of sixteen characters has no terminating zero, so the reader must stop at the field's
// width instead of running on into the next field.
TEST(AnimationDatabases, ANameFillingItsSixteenBytesStopsThere) {
    Bytes adb = figurewriter::WriteAnimationDatabase(0, 0, 0, {{"x", 0, 0, 0, 0, 3}});
    std::memset(adb.data() + 44, 'q', 16);
    CAnimationDatabase database;
    std::string reason;
    ASSERT_TRUE(database.Parse(adb.data(), adb.size(), reason));
    EXPECT_EQ(database.GetRecord(0)->GetName(), std::string(16, 'q'));
    // All three size values are 0 here; the factor falls back to 1 instead of dividing by zero.
    EXPECT_EQ(database.GetSizeFactor(0.7f), 1.0f); // divisor 0
}

} // namespace
