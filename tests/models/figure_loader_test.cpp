/*
 * Drives a CFigureLoader over real pack files in a temporary folder and checks which meshes it
 * shares, blends, rebuilds or skips. The usual order is to fill a pack writer, write it as
 * figures.res and then start the loader, since the loader works from what is on disk. Positions
 * are chosen so that the first x of a part tells which file it came from and how it was blended.
 * Meshes are reference counted: the cache holds one reference, and a test that keeps a mesh beyond
 * the cache adds its own and releases it at the end.
 */
#include "models/figure_loader.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure_draw_fakes.h"
#include "foundation/error_report.h"
#include "models/figure_mesh.h"
#include "render/geometry_processor.h"
#include "test_support.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"

namespace {

using figdrawtest::RecordingDrawDevice;
namespace fw = figurewriter;

// Only x differs between the four points of a block: base 50 gives x = 50, 51, 52, 53 with y = 60
// and z = 70 throughout. That makes the middle of the x range base + 1.5, which the bounds checks
// rely on.
fw::PosBlock Block(float base) {
    fw::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = base + float(j);
        b.y[j] = base + 10.0f;
        b.z[j] = base + 20.0f;
    }
    return b;
}

// The bounds handed to the writer are left at their defaults, so a sensible centre in a draw
// record must have been worked out from the positions.
fw::Bytes PlainFig(float base, char version = '7') {
    return fw::WritePlainFig(fw::SimpleMesh(1), {Block(base)}, fw::Bounds{}, version);
}

// Corner k of every value is base + k (x), base + 10 + k (y), base + 20 + k (z).
fw::Bytes MorphFig(float base) {
    std::array<fw::PosBlock, 8> corners;
    // Corner k lies k further along than corner 0, so with coefficients a, b, c the blended first
    // x is base + a + 2b + 4c. Changing this step shifts the expected numbers of the blending
    // tests.
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = Block(base + float(k));
    return fw::WriteMorphFig(fw::SimpleMesh(1), {corners}, {});
}

// The first x of a part's first position block.
float FirstX(const CFigureMesh& mesh, const std::string& part) {
    const PositionBlock* p = nullptr;
    std::int32_t blocks = 0;
    // A missing part or one without blocks gives a value far from any fixture position, so the
    // comparison in the test fails cleanly instead of reading through a null pointer.
    if (!mesh.GetPart(part, &p, nullptr, nullptr, &blocks, nullptr) || blocks == 0)
        return -1e9f;
    return p[0].x[0];
}

class FigureLoaderTest : public ::testing::Test {
protected:
    // A fatal report becomes a C++ exception here, so a test can catch it and go on. The former
    // handler is kept and put back in TearDown, because the handler is shared by the whole test
    // program.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    // Must run before Start. Without a menus writer no menus.res is written, and the loader is
    // expected to manage with figures.res alone.
    void Write(const reswriter::ResPackWriter& figures, const reswriter::ResPackWriter* menus = nullptr) {
        figures.WriteFile(dir_.file("figures.res"));
        if (menus)
            menus->WriteFile(dir_.file("menus.res"));
    }
    // The sample-like model set "hero": parts body and arm (plain), link table.
    static fw::ModelSet Hero() {
        fw::ModelSet set;
        set.model = "hero";
        // One morphing and one plain part: body moves with the coefficients, while arm stays at 50
        // whatever they are.
        set.parts = {{"body", MorphFig(0.0f)}, {"arm", PlainFig(50.0f)}};
        set.links = {{"body", ""}, {"arm", "body"}};
        set.withBones = false;
        set.withAnimations = false;
        return set;
    }
    CFigureLoader& Start() {
        // The loader gets plain pointers to the device and the geometry processor, so both must
        // outlive it. Calling Start again replaces the former loader, and references to that one
        // then dangle.
        loader_ = std::make_unique<CFigureLoader>(&device_, dir_.path().string() + "/", &geometry_);
        return *loader_;
    }
    void TearDownLoader() { loader_.reset(); }

    testsupport::TempDir dir_;
    CSoftwareGeometryProcessor geometry_{GeometryPath::Scalar};
    RecordingDrawDevice device_;
    // Declared after the folder, the geometry processor and the device, so that it is destroyed
    // before them; members go in reverse order of declaration.
    std::unique_ptr<CFigureLoader> loader_;
    FatalHandler previous_ = nullptr;
};

// The trailing numbers are squared differences: 0.001 squared is 0.000001 and still counts as the
// same figure, 0.005 squared is 0.000025 and does not. The sharing limit lies between the two.
TEST_F(FigureLoaderTest, NearlyEqualCoefficientsShareAMesh) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    const std::vector<std::string> parts{"body"};
    CFigureMesh* m = loader.GetFigure("hero", parts, 0.5f, 0.5f, 0.5f, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(loader.GetFigure("hero", parts, 0.501f, 0.5f, 0.5f, false), m);        // 0.000001
    CFigureMesh* other = loader.GetFigure("hero", parts, 0.505f, 0.5f, 0.5f, false); // 0.000025
    EXPECT_NE(other, m);
    EXPECT_EQ(loader.GetCachedCount(), 2u);
    EXPECT_EQ(loader.GetCacheMemorySize(), m->GetMemorySize() + other->GetMemorySize());
    // The morphing part is blended by the eight-corner rule: x = 0 + (a + 2b + 4c) here.
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 0.5f + 1.0f + 2.0f);
}

// The last argument skips the search of the cache but still stores the new mesh. Later requests
// without it go on finding the first entry, whether they come through GetLinkedFigure or
// GetFigure.
TEST_F(FigureLoaderTest, BypassMakesASecondEntry) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* first = loader.GetLinkedFigure("hero", 0, 0, 0, false);
    CFigureMesh* second = loader.GetLinkedFigure("hero", 0, 0, 0, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(loader.GetCachedCount(), 2u);
    EXPECT_EQ(loader.GetLinkedFigure("hero", 0, 0, 0, false), first);
    EXPECT_EQ(loader.GetFigure("hero", {"body"}, 0, 0, 0, false), first);
    CFigureMesh* third = loader.GetFigure("hero", {"body"}, 0, 0, 0, true);
    EXPECT_NE(third, first);
    EXPECT_EQ(loader.GetCachedCount(), 3u);
}

TEST_F(FigureLoaderTest, LinkedFigureHoldsEveryPartOfTheTable) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* m = loader.GetLinkedFigure("hero", 0, 0, 0, false);
    std::vector<std::string> names;
    m->ListParts(names);
    // The names come back in alphabetical order, although the link table lists body first.
    EXPECT_EQ(names, (std::vector<std::string>{"arm", "body"}));
    EXPECT_FLOAT_EQ(FirstX(*m, "arm"), 50.0f);
    // Draw records carry the file header's words and bounds from the blended positions.
    const FigureDrawRecord& arm = m->GetDrawRecord("arm");
    EXPECT_EQ(arm.material, 3u);
    EXPECT_EQ(arm.textureType, 1u);
    EXPECT_EQ(arm.bounds.flags, 3u);
    // The arm's x runs from 50 to 53, so the centre is 51.5.
    EXPECT_FLOAT_EQ(arm.bounds.centre[0], 51.5f);
}

// The part list is not what tells cached meshes apart: the same model and coefficients return the
// same mesh, which then loads the parts it lacks. An unknown part such as tail is passed over
// without a fatal report. EnsurePart and LoadPartInto answer 1 also for a part that is already
// there.
TEST_F(FigureLoaderTest, CachedMeshLoadsPartsItLacks) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* m = loader.GetFigure("hero", {"body"}, 0.25f, 0, 0, false);
    EXPECT_FALSE(m->HasPart("arm"));
    EXPECT_EQ(loader.GetFigure("hero", {"body", "arm", "tail"}, 0.25f, 0, 0, false), m);
    EXPECT_TRUE(m->HasPart("arm"));
    EXPECT_FALSE(m->HasPart("tail"));
    EXPECT_EQ(m->EnsurePart("tail"), 0);
    EXPECT_EQ(m->EnsurePart("arm"), 1);
    EXPECT_EQ(loader.LoadPartInto(m, "arm"), 1);
}

TEST_F(FigureLoaderTest, LooseFilesWithoutModelSet) {
    reswriter::ResPackWriter figures;
    // Without a model set, a part is found as model name plus part name plus .fig, so part big of
    // rock is rockbig.fig.
    figures.Add("rockbig.fig", PlainFig(7.0f));
    figures.Add("rock.lnk", fw::WriteLinkTable({{"big", ""}, {"small", "big"}}));
    Write(figures);
    CFigureLoader& loader = Start();
    EXPECT_EQ(loader.GetModelSet("rock"), nullptr);
    CFigureMesh* m = loader.GetLinkedFigure("rock", 0, 0, 0, false);
    EXPECT_TRUE(m->HasPart("big"));
    EXPECT_FALSE(m->HasPart("small")); // missing files are skipped
    EXPECT_FLOAT_EQ(FirstX(*m, "big"), 7.0f);
    EXPECT_EQ(m->EnsurePart("small"), 0);
}

TEST_F(FigureLoaderTest, MissingLinkTableIsFatal) {
    reswriter::ResPackWriter figures;
    figures.Add("other.fig", PlainFig(1.0f));
    Write(figures);
    CFigureLoader& loader = Start();
    try {
        loader.GetLinkedFigure("ghost", 0, 0, 0, false);
        // Reached only if the call returns normally, which would mean that the report was never
        // made.
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& e) {
        EXPECT_STREQ(e.what(), "Can't find link file for \"ghost\"\n");
    }
    // The failed request must leave no half-made mesh behind in the cache.
    EXPECT_EQ(loader.GetCachedCount(), 0u);
}

// Unlike a missing table, which is fatal, a table that cannot be read yields a mesh without parts.
// The good rockbig.fig shows that the emptiness comes from the table and not from a missing part
// file.
TEST_F(FigureLoaderTest, DamagedLinkTableGivesAnEmptyMesh) {
    reswriter::ResPackWriter figures;
    fw::Bytes table = fw::WriteLinkTable({{"big", ""}});
    table[0] = 200; // far more pairs than bytes
    figures.Add("rock.lnk", table);
    figures.Add("rockbig.fig", PlainFig(7.0f));
    Write(figures);
    CFigureMesh* m = Start().GetLinkedFigure("rock", 0, 0, 0, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPartCount(), 0u);
}

TEST_F(FigureLoaderTest, VersionCharacterDecidesTheKind) {
    // A current-layout part of the plain kind is read as plain, not as morphing.
    reswriter::ResPackWriter figures;
    figures.Add("boxa.fig", PlainFig(3.0f, '7'));
    figures.Add("boxb.fig", PlainFig(4.0f, 'X'));
    figures.Add("boxc.fig", MorphFig(10.0f));
    Write(figures);
    // With a = 1 the morphing part c lands on corner 1, so 10 + 1 = 11, while the plain parts a
    // and b keep their stored positions.
    CFigureMesh* m = Start().GetFigure("box", {"a", "b", "c"}, 1.0f, 0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(FirstX(*m, "a"), 3.0f);
    EXPECT_FLOAT_EQ(FirstX(*m, "b"), 4.0f);
    EXPECT_FLOAT_EQ(FirstX(*m, "c"), 11.0f); // corner 1
    const PositionBlock* p = nullptr;
    m->GetPart("a", &p, nullptr, nullptr, nullptr, nullptr);
    // Block sets no w, yet the loaded block must have 1 there.
    EXPECT_EQ(p[0].w[2], 1.0f);
    EXPECT_FLOAT_EQ(p[0].z[3], 23.0f);
}

// Shape k starts at x = 100 * k. Coefficients 1, 1, 0 must give shape 2 and so 200; the
// eight-corner rule would pick index 1 + 2 = 3 and give 300, so the two blending rules cannot be
// mixed up unnoticed.
TEST_F(FigureLoaderTest, OldLayoutPartBlendsSixShapes) {
    std::array<fw::PosBlock, 6> shapes;
    for (int k = 0; k < 6; ++k)
        shapes[std::size_t(k)] = Block(100.0f * float(k));
    reswriter::ResPackWriter figures;
    figures.Add("oldbody.fig", fw::WriteOldFig(fw::SimpleMesh(1), {shapes}, {}, 2));
    Write(figures);
    CFigureMesh* m = Start().GetFigure("old", {"body"}, 1.0f, 1.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 200.0f); // shape 2
    EXPECT_EQ(m->GetDrawRecord("body").material, 3u);
}

TEST_F(FigureLoaderTest, DamagedPartsAreSkipped) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one damages
        // a valid plain part in place, and the offsets depend on the layout that WritePlainFig
        // produces.
        void (*spoil)(fw::Bytes&);
    };
    const Case cases[] = {
        {"position count past the end", [](fw::Bytes& b) { b[4] = 0xFF; }},
        {"index count past the end", [](fw::Bytes& b) { b[17] = 0x40; }},
        {"cut short", [](fw::Bytes& b) { b.resize(b.size() - 3); }},
        {"wedge names a missing vertex", [](fw::Bytes& b) { b[b.size() - 12 - 18] = 9; }},
        {"too short for a header", [](fw::Bytes& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        fw::Bytes bad = PlainFig(1.0f);
        c.spoil(bad);
        reswriter::ResPackWriter figures;
        figures.Add("boxbad.fig", bad);
        figures.Add("boxgood.fig", PlainFig(2.0f));
        Write(figures);
        // Both parts are asked for in one call, the damaged one first, so the test also shows that
        // a refused part does not stop the ones after it.
        CFigureMesh* m = Start().GetFigure("box", {"bad", "good"}, 0, 0, 0, false);
        EXPECT_FALSE(m->HasPart("bad")) << c.what;
        EXPECT_TRUE(m->HasPart("good")) << c.what;
        // The loader goes before the next round overwrites figures.res, the file it has been
        // reading from.
        TearDownLoader();
    }
}

// A mesh may be changed in place only while one object uses it, since a second object would see
// its shape change too. The reference of the cache does not count as a user.
TEST_F(FigureLoaderTest, RebuildInPlaceOnlyForASingleHolder) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* m = loader.GetLinkedFigure("hero", 0, 0, 0, false);
    m->AddRef(); // one object
    const float before = FirstX(*m, "body");
    CFigureMesh* same = loader.RebuildFigure(m, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(same, m);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), before + 1.0f);
    // With a = 1 the body's x runs from 1 to 4, so the bounds must have been worked out again to
    // give 2.5.
    EXPECT_FLOAT_EQ(m->GetDrawRecord("body").bounds.centre[0], 2.5f);
    float a, b, c;
    m->GetCoefficients(a, b, c);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(loader.GetCachedCount(), 1u);

    m->AddRef(); // a second object
    CFigureMesh* fresh = loader.RebuildFigure(m, 0.0f, 1.0f, 0.0f);
    EXPECT_NE(fresh, m);
    // b = 1 selects corner 2 for the new mesh, while the old one keeps corner 1 for its two
    // holders.
    EXPECT_FLOAT_EQ(FirstX(*fresh, "body"), 2.0f);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 1.0f);
    EXPECT_EQ(loader.RebuildFigure(nullptr, 0, 0, 0), nullptr);
    ReleaseRefCounted32(m);
    ReleaseRefCounted32(m);
}

// Two references mean one holder for a cached mesh but two holders for a mesh that has left the
// cache. The rebuild must tell these cases apart; a bare test for a count of 2 would change a
// shared mesh.
TEST_F(FigureLoaderTest, RebuildAfterClearCacheCountsEveryHolder) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* m = loader.GetLinkedFigure("hero", 0, 0, 0, false);
    m->AddRef();
    m->AddRef(); // two objects
    loader.ClearCache();
    EXPECT_EQ(loader.GetCachedCount(), 0u);
    EXPECT_EQ(m->GetRefCount(), 2); // the meshes held elsewhere live on
    CFigureMesh* other = loader.RebuildFigure(m, 1.0f, 0, 0);
    EXPECT_NE(other, m);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 0.0f);
    ReleaseRefCounted32(m);
    // One holder left and not cached: re-blended in place.
    EXPECT_EQ(loader.RebuildFigure(m, 0, 0, 1.0f), m);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 4.0f);
    ReleaseRefCounted32(m);
}

TEST_F(FigureLoaderTest, SamePackPathTwiceKeepsOnePack) {
    reswriter::ResPackWriter figures;
    figures.Add("a.fig", PlainFig(1.0f));
    Write(figures);
    CFigureLoader& loader = Start();
    EXPECT_EQ(loader.GetPackCount(), 1u); // menus.res is missing
    EXPECT_EQ(loader.AddPack(dir_.file("figures.res")), 1);
    // Asking again for an open pack succeeds without adding it, while a file that does not exist
    // gives 0.
    EXPECT_EQ(loader.AddPack(dir_.file("figures.res")), 1);
    EXPECT_EQ(loader.GetPackCount(), 1u);
    EXPECT_EQ(loader.AddPack(dir_.file("nothing.res")), 0);
    EXPECT_EQ(loader.GetPackCount(), 1u);
}

TEST_F(FigureLoaderTest, DamagedPackIsLeftOut) {
    std::vector<std::uint8_t> junk(64, 0xAB);
    testsupport::WriteBytes(dir_.file("figures.res"), junk);
    reswriter::ResPackWriter menus;
    menus.Add("xa.fig", PlainFig(5.0f));
    menus.WriteFile(dir_.file("menus.res"));
    CFigureLoader& loader = Start();
    // The one pack counted is menus.res; an unreadable figures.res does not keep the loader from
    // starting.
    EXPECT_EQ(loader.GetPackCount(), 1u);
    EXPECT_TRUE(loader.GetFigure("x", {"a"}, 0, 0, 0, false)->HasPart("a"));
}

// The packs are searched one after the other for each part: a is in both and comes from
// figures.res, b is missing there and is still found in menus.res.
TEST_F(FigureLoaderTest, FiguresPackWinsOverMenusPack) {
    reswriter::ResPackWriter figures, menus;
    figures.Add("pica.fig", PlainFig(1.0f));
    menus.Add("pica.fig", PlainFig(2.0f));
    menus.Add("picb.fig", PlainFig(3.0f));
    Write(figures, &menus);
    CFigureMesh* m = Start().GetFigure("pic", {"a", "b"}, 0, 0, 0, false);
    EXPECT_FLOAT_EQ(FirstX(*m, "a"), 1.0f);
    EXPECT_FLOAT_EQ(FirstX(*m, "b"), 3.0f);
}

TEST_F(FigureLoaderTest, ModelSetWithoutBonesOrAnimations) {
    fw::ModelSet set = Hero();
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, set);
    figures.Add("herobody.fig", PlainFig(99.0f)); // loose file is not used when a set exists
    Write(figures);
    CFigureLoader& loader = Start();
    CModelSet* modelSet = loader.GetModelSet("hero");
    ASSERT_NE(modelSet, nullptr);
    EXPECT_EQ(loader.GetModelSet("hero"), modelSet);
    int size = 0;
    // The bones pack can be asked even when the set has none; it simply finds nothing.
    EXPECT_EQ(modelSet->GetBones().OpenFile("body", &size), nullptr);
    CFigureMesh* m = loader.GetFigure("hero", {"body"}, 0, 0, 0, false);
    EXPECT_FLOAT_EQ(FirstX(*m, "body"), 0.0f);
}

TEST_F(FigureLoaderTest, ClearCacheReleasesEntries) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureLoader& loader = Start();
    CFigureMesh* held = loader.GetLinkedFigure("hero", 0, 0, 0, false);
    held->AddRef();
    loader.GetLinkedFigure("hero", 1, 1, 1, false);
    EXPECT_EQ(loader.GetCachedCount(), 2u);
    loader.ClearCache();
    EXPECT_EQ(loader.GetCachedCount(), 0u);
    EXPECT_EQ(loader.GetCacheMemorySize(), 0u);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_TRUE(held->HasPart("arm"));
    // A new request makes a new mesh.
    EXPECT_NE(loader.GetLinkedFigure("hero", 0, 0, 0, false), held);
    ReleaseRefCounted32(held);
}

// The mesh keeps its loaded parts when the loader goes, but it must no longer reach for the loader
// or the device: Draw returns 2 and records nothing, and a part it lacks cannot be fetched any
// more. The last release happens with no loader left.
TEST_F(FigureLoaderTest, MeshHeldPastTheLoaderDrawsNothing) {
    reswriter::ResPackWriter figures;
    fw::AddModelSet(figures, Hero());
    Write(figures);
    CFigureMesh* held = Start().GetLinkedFigure("hero", 0, 0, 0, false);
    held->AddRef();
    EXPECT_EQ(loader_->GetLiveMeshCount(), 1u);
    TearDownLoader();
    FigureColourArray colours, speculars;
    EXPECT_EQ(held->Draw("body", 1, colours, speculars, 0, 0), 2);
    EXPECT_EQ(held->EnsurePart("tail"), 0);
    EXPECT_TRUE(held->HasPart("arm"));
    EXPECT_TRUE(device_.draws.empty());
    ReleaseRefCounted32(held);
}

} // namespace
