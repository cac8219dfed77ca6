/*
 * Checks the render helpers against hand-worked numbers: matrix products, quaternion rotations,
 * face planes, 32-byte aligned arrays and texture references. The math and array tests stand alone
 * and compare exactly wherever the inputs are exact in binary. The texture tests share
 * FakeCatalog, which their fixture installs globally before each test and removes afterwards. The
 * catalog owns the FakeTexture objects and logs the calls it receives, so a test can assert
 * reference counts as well as the order of find, register and load.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "render/draw_helpers.h"

namespace {

// Fills a matrix row by row; element (r, c) is value r * 4 + c. The list may hold at most sixteen
// values, since the copy has no bound of its own.
Matrix4 Rows(std::initializer_list<float> values) {
    Matrix4 m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

TEST(Matrix4Multiply, RowsTimesColumns) {
    // The entries are chosen so that the operand order shows: out(0, 1) is 1 * 0 + 2 * 3 = 6,
    // while b times a would give 4 there.
    const Matrix4 a = Rows({1, 2, 0, 0, 0, 1, 0, 3, 0, 0, 1, 0, 0, 0, 0, 1});
    const Matrix4 b = Rows({2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    Matrix4 out;
    Matrix4Multiply(&out, a, b);
    EXPECT_EQ(out(0, 0), 2.0f);
    EXPECT_EQ(out(0, 1), 6.0f);
    EXPECT_EQ(out(0, 3), 1.0f);
    EXPECT_EQ(out(1, 1), 3.0f);
    EXPECT_EQ(out(1, 3), 3.0f);
    EXPECT_EQ(out(2, 2), 4.0f);
    Matrix4 c = a;
    Matrix4Multiply(&c, c, b); // the result may replace an operand
    // A product written in place would read elements it had already replaced; comparing bytes with
    // the separate result rules that out.
    EXPECT_EQ(std::memcmp(&c, &out, sizeof c), 0);
}

TEST(QuaternionToMatrix, IdentityLeavesTheRestAlone) {
    Matrix4 m;
    // Seven is a value the rotation cannot produce, so an element that still holds it was not
    // written.
    std::fill(m.m, m.m + 16, 7.0f);
    QuaternionToMatrix(kIdentityQuaternion, &m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
    // The fourth row and column must keep the caller's contents, so a caller has to set them
    // itself to get a full transform.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m(3, i), 7.0f);
        EXPECT_EQ(m(i, 3), 7.0f);
    }
}

TEST(QuaternionToMatrix, QuarterTurnAboutZForColumnVectors) {
    // The sine and cosine of half of 90 degrees are both the root of 0.5. It is rounded, hence the
    // tolerance in the checks below.
    const float h = std::sqrt(0.5f);
    Matrix4 m;
    QuaternionToMatrix(Quaternion{h, 0, 0, h}, &m);
    // (1, 0, 0) turns to (0, 1, 0).
    EXPECT_NEAR(m(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(m(1, 0), 1.0f, 1e-6f);
    // The sign separates the two conventions: the transposed matrix would have +1 here and -1 at
    // (1, 0).
    EXPECT_NEAR(m(0, 1), -1.0f, 1e-6f);
    EXPECT_NEAR(m(2, 2), 1.0f, 1e-6f);
    // The transpose of the rotation rows of a world matrix for row vectors.
    Vector3 axisX;
    QuaternionAxisX(axisX, Quaternion{h, 0, 0, h});
    EXPECT_NEAR(m(0, 0), axisX.x, 1e-6f);
    EXPECT_NEAR(m(1, 0), axisX.y, 1e-6f);
}

TEST(ComputeFacePlane, NormalAndDistance) {
    // The edges from the first point are (-1, 0, 0) and (-1, 5, 0); their cross product (0, 0, -5)
    // normalises to (0, 0, -1). The distance is the normal dotted with a point of the face: -1 * 2
    // = -2.
    const Vector3 points[4] = {{1, 0, 2}, {0, 0, 2}, {0, 5, 2}, {0, 0, 2}};
    FaceTriangle t{{0, 1, 2}, {9, 9, 9}, 9};
    EXPECT_TRUE(ComputeFacePlane(t, points, 4));
    EXPECT_EQ(t.normal.x, 0.0f);
    EXPECT_EQ(t.normal.y, 0.0f);
    EXPECT_EQ(t.normal.z, -1.0f);
    EXPECT_EQ(t.distance, -2.0f);
}

TEST(ComputeFacePlane, DegenerateAndBadIndices) {
    // Two equal corners give a zero cross product. That still counts as success, with a zero plane
    // in place of a division by zero length.
    const Vector3 points[3] = {{1, 2, 3}, {1, 2, 3}, {4, 0, 1}};
    FaceTriangle t{{0, 1, 2}, {9, 9, 9}, 9};
    EXPECT_TRUE(ComputeFacePlane(t, points, 3));
    EXPECT_EQ(t.normal.x, 0.0f);
    EXPECT_EQ(t.normal.y, 0.0f);
    EXPECT_EQ(t.normal.z, 0.0f);
    EXPECT_EQ(t.distance, 0.0f);
    // Index 3 is one past the three points. The call reports failure, yet it also clears the
    // normal, which started at 9.
    FaceTriangle bad{{0, 1, 3}, {9, 9, 9}, 9};
    EXPECT_FALSE(ComputeFacePlane(bad, points, 3));
    EXPECT_EQ(bad.normal.x, 0.0f);
    bad.index[2] = -1;
    EXPECT_FALSE(ComputeFacePlane(bad, points, 3));
}

TEST(PositionBlockArray, LastBlockIsAlwaysFull) {
    CPositionBlockArray polyline;
    // AddPoint returns the number of points after the call, not the index of the new one.
    EXPECT_EQ(polyline.AddPoint({1, 2, 3}), 1);
    ASSERT_EQ(polyline.GetBlockCount(), 1);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(polyline.GetBlocks()[0].x[lane], 1.0f);
        EXPECT_EQ(polyline.GetBlocks()[0].z[lane], 3.0f);
        EXPECT_EQ(polyline.GetBlocks()[0].w[lane], 1.0f);
    }
    polyline.AddPoint({4, 5, 6});
    // The second point takes lane 1 and also overwrites the copies in lanes 2 and 3; lane 0 keeps
    // the first point.
    EXPECT_EQ(polyline.GetBlocks()[0].x[0], 1.0f);
    EXPECT_EQ(polyline.GetBlocks()[0].x[1], 4.0f);
    EXPECT_EQ(polyline.GetBlocks()[0].x[3], 4.0f);
    polyline.AddPoint({7, 8, 9});
    polyline.AddPoint({10, 11, 12});
    EXPECT_EQ(polyline.GetBlockCount(), 1);
    // Four points fill block 0, so the fifth opens block 1 and is repeated through its lanes,
    // while lane 3 of block 0 keeps the fourth point.
    EXPECT_EQ(polyline.AddPoint({13, 14, 15}), 5);
    ASSERT_EQ(polyline.GetBlockCount(), 2);
    EXPECT_EQ(polyline.GetBlocks()[1].y[0], 14.0f);
    EXPECT_EQ(polyline.GetBlocks()[1].y[3], 14.0f);
    EXPECT_EQ(polyline.GetBlocks()[0].y[3], 11.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(polyline.GetBlocks()) % 32, 0u);
}

TEST(AlignedWordArray, AddReturnsTheSlot) {
    CAlignedWordArray words;
    // Unlike AddPoint, Add returns the index the word was stored at, so the first call gives 0.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(words.Add(static_cast<std::uint16_t>(100 + i)), i);
    EXPECT_EQ(words.GetSize(), 20);
    EXPECT_EQ(words[0], 100);
    EXPECT_EQ(words[19], 119);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words.GetData()) % 32, 0u);
}

TEST(AlignedVertexArray, SizeWithAndWithoutCopying) {
    CAlignedVertexArray v;
    // From empty, the capacity is exactly the size asked for; growing by one element later
    // reserves some spare room.
    v.SetSize(10);
    EXPECT_EQ(v.GetCapacity(), 10);
    for (int i = 0; i < 10; ++i)
        v[i].x = static_cast<float>(i);
    v.SetSize(11); // copying growth
    EXPECT_EQ(v.GetCapacity(), 14);
    EXPECT_EQ(v[9].x, 9.0f);
    // Kept to tell reuse from reallocation in the SetSizeDiscard calls below.
    const TexturedVertex* storage = v.GetData();
    v.SetSizeDiscard(5); // smaller: same storage, first elements kept
    EXPECT_EQ(v.GetData(), storage);
    EXPECT_EQ(v.GetSize(), 5);
    EXPECT_EQ(v[4].x, 4.0f);
    v.SetSizeDiscard(0); // keeps the storage
    EXPECT_EQ(v.GetData(), storage);
    EXPECT_EQ(v.GetSize(), 0);
    v.SetSizeDiscard(100); // beyond the capacity: fresh storage
    EXPECT_EQ(v.GetSize(), 100);
    EXPECT_GE(v.GetCapacity(), 100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.GetData()) % 32, 0u);
    // SetSize(0) gives the storage up, whereas SetSizeDiscard(0) above kept it for reuse.
    v.SetSize(0); // frees
    EXPECT_EQ(v.GetData(), nullptr);
}

TEST(AlignedAllocBytes, ThirtyTwoByteBoundary) {
    void* p = AlignedAllocBytes(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    AlignedFreeBytes(p);
}

// A texture manager standing in for the real one.
class FakeTexture : public ITextureHandle {
public:
    // A bare counter: reaching zero does not delete the texture, so tests can read it after a
    // release. FakeCatalog frees it.
    int refs = 0;
    std::string name;
    bool loaded = false;
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetName(const char* n) override { name = n; }
    bool IsLoaded() const override { return loaded; }
};

class FakeCatalog : public ITextureCatalog {
public:
    std::vector<FakeTexture*> textures;
    std::vector<std::string> calls;
    int loadResult = 1;
    // Matches by name alone; the type only goes into the log.
    ITextureHandle* FindTexture(int type, const char* name) override {
        calls.push_back("find " + std::to_string(type) + " " + name);
        for (FakeTexture* t : textures)
            if (t->name == name)
                return t;
        return nullptr;
    }
    // The new texture has no name and no reference yet; both are left to the caller.
    ITextureHandle* RegisterTexture(int type) override {
        calls.push_back("register " + std::to_string(type));
        textures.push_back(new FakeTexture);
        return textures.back();
    }
    // Leaves the texture's loaded flag as it was, so a test that needs a loaded texture sets the
    // flag itself.
    int LoadTexture(ITextureHandle*) override {
        calls.push_back("load");
        return loadResult;
    }
    ~FakeCatalog() override {
        for (FakeTexture* t : textures)
            delete t;
    }
};

class TextureHelpers : public testing::Test {
protected:
    FakeCatalog catalog;
    void SetUp() override { SetTextureCatalog(&catalog); }
    // Clears the global pointer before the catalog member is destroyed.
    void TearDown() override { SetTextureCatalog(nullptr); }
};

TEST_F(TextureHelpers, NamingCreatesAnUnloadedTexture) {
    TextureReference ref;
    // The lookup misses, so a texture is registered, named and referenced once; nothing is loaded
    // until FinishTextureLoad.
    SetTextureByName(ref, 6, "RainSnow");
    ASSERT_NE(ref.texture, nullptr);
    auto* rain = static_cast<FakeTexture*>(ref.texture);
    EXPECT_EQ(rain->name, "RainSnow");
    EXPECT_EQ(rain->refs, 1);
    EXPECT_FALSE(rain->loaded);
    EXPECT_EQ(catalog.calls, (std::vector<std::string>{"find 6 RainSnow", "register 6"}));
    EXPECT_EQ(FinishTextureLoad(ref), 1);
    EXPECT_EQ(catalog.calls.back(), "load");

    // Naming again finds it; the old reference is let go first.
    TextureReference other;
    SetTextureByName(other, 6, "RainSnow");
    EXPECT_EQ(other.texture, rain);
    EXPECT_EQ(rain->refs, 2);
    // Pointing ref at another texture drops its count on the first from 2 to 1, leaving the one
    // held by other.
    SetTextureByName(ref, 11, "Sky");
    EXPECT_EQ(rain->refs, 1);
    EXPECT_NE(ref.texture, rain);
}

TEST_F(TextureHelpers, LoadedTextureSkipsTheManager) {
    TextureReference ref;
    SetTextureByName(ref, 6, "VisionFog");
    static_cast<FakeTexture*>(ref.texture)->loaded = true;
    catalog.calls.clear();
    // The fake's load result is also 1, so only the empty log proves that the catalog was not
    // asked.
    EXPECT_EQ(FinishTextureLoad(ref), 1);
    EXPECT_TRUE(catalog.calls.empty());
}

TEST_F(TextureHelpers, EmptyReferenceIsFatal) {
    // Turns the fatal report into an exception the test can catch; the former handler is put back
    // at the end.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    TextureReference empty;
    try {
        FinishTextureLoad(empty);
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& report) {
        EXPECT_NE(std::string(report.what()).find("Final loading data to NULL texture!\n"),
                  std::string::npos);
    }
    SetFatalHandler(previous);
}

} // namespace
