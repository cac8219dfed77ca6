/*
 * Checks how a 3D map object gets its parts and bounding box from a sample model of four nodes.
 * The fixture writes two model sets to packs, starts a figure manager on them and hands it to a
 * fake world, so that objects made later find their models. LoadFigureParts is tested as the
 * server's path, which keeps part names and records, and CreateFigure as the client's, which makes
 * figures. The remaining tests change morphs or part positions and look at the box again, or
 * follow halves and deferred parts through the object's life.
 */
#include "mapobjects/object3d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "mapobjects/mapobject_fixtures.h"
#include "models/figure.h"
#include "models/model_fixtures.h"
#include "writers/map_object_writer.h"

namespace {

using namespace mapobjecttest;

// The sample model's nodes, their rest positions and the flags their names give.
struct NodeCase {
    const char* name;
    Vector3 rest;
    std::uint32_t flags;
};
// The order is the part order: tests compare entry i with part i, so Crown has to stay at index 1
// and xbase at 3. The name xbase contains base but does not begin with it, so it earns no flag
// beyond the placement bit.
const NodeCase kNodes[] = {
    {"base01", {0, 0, 0}, kPartPlaced | kPartBase},
    {"Crown", {0, 0, 2}, kPartPlaced | 0x90},
    {"emptyhand", {1, 0, 1}, kPartPlaced | 0x890},
    {"xbase", {-3, 0, 0}, kPartPlaced},
};

class Object3DTest : public modeltest::FigurePackTest {
protected:
    void SetUp() override {
        FigurePackTest::SetUp();
        reswriter::ResPackWriter figures;
        figurewriter::AddModelSet(figures, mapobjectwriter::SampleObjectModelSet());
        // The same model with its Crown image cut inside the bounds block.
        figurewriter::ModelSet cut = mapobjectwriter::SampleObjectModelSet();
        cut.model = "objcut";
        cut.parts[1].second.resize(60);
        figurewriter::AddModelSet(figures, cut);
        WritePacks(figures);
        // Comes after WritePacks, so both sets are on hand when the manager starts.
        world_.figures = &StartManager();
    }
    // Gives back the reference Make took on each object before the base fixture is torn down.
    void TearDown() override {
        for (TestObject* o : made_)
            o->Release();
        made_.clear();
        FigurePackTest::TearDown();
    }

    // Makes an object of the given kind and holds one reference to it until TearDown. With
    // animated set, it also gets an animation system tied to the figure manager, which supplies
    // the node names and positions; without one, a test has to pass part names itself.
    TestObject* Make(int kind = 55, bool animated = true) {
        auto* o = static_cast<TestObject*>(objects_.RegisterInstant(kind, -1));
        o->AddRef();
        if (animated) {
            auto* system =
                static_cast<CAnimationSystem2*>(manager_->RegisterInstant(CAnimationSystem2::kKind, -1));
            system->SetFigureManager(manager_.get());
            o->SetAnimationSystem(system);
        }
        made_.push_back(o);
        return o;
    }

    FakeObjectManager objects_;
    FakeWorld world_;
    // Declared after objects_ and world_, whose addresses it takes, so it is also destroyed before
    // them.
    WorldScope scope_{&objects_, &world_};
    std::vector<TestObject*> made_;
};

TEST_F(Object3DTest, ServerPartsFromTheNodes) {
    TestObject* o = Make();
    o->LoadFigureParts("objset");
    ASSERT_EQ(o->GetPartNames().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kNodes[i].name);
        EXPECT_EQ(o->GetPartNames()[i], kNodes[i].name);
        const PartRecord& r = o->GetPartRecords()[i];
        // The two shape bits are masked off, since the table holds just the placement bit and the
        // bits that follow from the name.
        EXPECT_EQ(r.flags & ~(kBoundsCube | kBoundsBox), kNodes[i].flags);
        // In these records spare holds the node's rest position, while first and centre describe
        // the part's box around its own origin.
        EXPECT_EQ(r.spare[0], kNodes[i].rest.x);
        EXPECT_EQ(r.spare[2], kNodes[i].rest.z);
        EXPECT_EQ(r.first[0], -0.5f); // morph 0: the smallest corner shape
        EXPECT_EQ(r.centre[2], 0.5f);
    }
    // Box: x from -3.5 to 1.5, y -0.5..0.5, z 0..3 (centre 0.5, half 0.5).
    EXPECT_EQ(o->GetBoundsFlags(), kBoundsValid | kBoundsBoxValid);
    // Extents are relative to the centre: x runs from -3.5 to 1.5, so the centre is (-3.5 + 1.5) /
    // 2 = -1 and the extents are -2.5 and 2.5. The radius is half the diagonal, sqrt(6.25 + 0.25 +
    // 2.25), about 2.96.
    EXPECT_EQ(o->GetBoundsCentre().x, -1.0f);
    EXPECT_EQ(o->GetBoundsCentre().z, 1.5f);
    EXPECT_EQ(o->GetNegativeExtents().x, -2.5f);
    EXPECT_EQ(o->GetPositiveExtents().y, 0.5f);
    EXPECT_FLOAT_EQ(o->GetBoundsRadius(), std::sqrt(2.5f * 2.5f + 0.25f + 1.5f * 1.5f));
    // The animated model let its nodes go; the server keeps names and records.
    EXPECT_TRUE(o->GetAnimationSystem()->GetNodes().empty());
    EXPECT_TRUE(o->GetParts().empty());
}

// Flags follow from how a name begins, whatever its case; bas is too short and xfence begins
// otherwise, so both give 0. Looking up an index needs the exact name instead, and a null or
// unmatched name gives -1.
TEST_F(Object3DTest, NameRulesAndCase) {
    const struct {
        const char* name;
        std::uint32_t flags;
    } cases[] = {{"base01", 0x400}, {"BASEplate", 0x400}, {"Crown", 0x90},
                 {"crown2", 0x90},  {"emptyhand", 0x890}, {"EMPTY", 0x890},
                 {"xbase", 0},      {"bas", 0},           {"", 0},
                 {"FENCE", 0x48},   {"fence_low", 0x48},  {"xfence", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CObject3D::PartFlagsForName(c.name), c.flags) << c.name;

    TestObject* o = Make();
    o->LoadFigureParts("objset");
    EXPECT_EQ(o->FindBodyPartIndex("Crown"), 1);
    EXPECT_EQ(o->FindBodyPartIndex("crown"), -1);
    EXPECT_EQ(o->FindBodyPartIndex("xbase"), 3);
    EXPECT_EQ(o->FindBodyPartIndex(nullptr), -1);
}

// For this kind the nodes' x span of -3.5 to 1.5 is dropped for a box reaching 0.5 either side of
// the origin.
TEST_F(Object3DTest, UnitKindBoxIsHalfAUnitWide) {
    TestObject* o = Make(kKindUnit);
    o->LoadFigureParts("objset");
    EXPECT_EQ(o->GetBoundsCentre().x, 0.0f);
    EXPECT_EQ(o->GetNegativeExtents().x, -0.5f);
    EXPECT_EQ(o->GetPositiveExtents().y, 0.5f);
    EXPECT_EQ(o->GetBoundsCentre().z, 1.5f); // z kept
}

// Without an animation system there are no nodes to build a box from, so the radius has to be a
// plain 0.
TEST_F(Object3DTest, NoNodesLeavesTheBoundsInvalid) {
    TestObject* o = Make(55, false);
    o->LoadFigureParts("objset");
    EXPECT_EQ(o->GetBoundsFlags() & (kBoundsValid | kBoundsBoxValid), 0u);
    EXPECT_TRUE(std::isfinite(o->GetBoundsRadius()));
    EXPECT_EQ(o->GetBoundsRadius(), 0.0f);
    EXPECT_TRUE(o->GetPartNames().empty());
}

TEST_F(Object3DTest, ClientFigureTakesNodeNamesWhenNoListIsGiven) {
    TestObject* o = Make();
    ASSERT_EQ(o->CreateFigure("objset", {}, false), 1);
    ASSERT_EQ(o->GetParts().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kNodes[i].name);
        CFigure* part = o->GetParts()[i];
        EXPECT_STREQ(part->GetName(), kNodes[i].name);
        EXPECT_EQ(part->GetBoundsRecord().flags & ~(kBoundsCube | kBoundsBox), kNodes[i].flags);
        EXPECT_EQ(part->GetOwnerData(), o);
        // The texture set comes from the set's entry; the geometry is not loaded yet.
        EXPECT_EQ(part->GetTextureType(), mapobjectwriter::kSampleObjectParts[i].textureType);
        EXPECT_EQ(part->GetMaterialNumber(), mapobjectwriter::kSampleObjectParts[i].material);
        EXPECT_EQ(part->GetFlags() & kFigureLoaded, 0);
    }
    EXPECT_TRUE(o->GetFlags() & kObjectFigureComplete); // a model set was found
    EXPECT_EQ(o->FindPart("Crown"), o->GetParts()[1]);
    // Both lookups respect case, unlike the flags taken from a name. The prefix base collects
    // base01 but not xbase.
    EXPECT_EQ(o->FindPart("crown"), nullptr);
    EXPECT_EQ(o->FindPartByPrefix("empty"), o->GetParts()[2]);
    EXPECT_EQ(o->FindPartByPrefix("EMPTY"), nullptr);
    std::vector<CFigure*> bases;
    o->CollectPartsByPrefix("base", bases);
    EXPECT_EQ(bases.size(), 1u);

    // Without an animated model and without names, no part is made.
    TestObject* plain = Make(55, false);
    plain->CreateFigure("objset", {}, false);
    EXPECT_TRUE(plain->GetParts().empty());
    // A named part missing from the set is left out; the others load.
    TestObject* named = Make(55, false);
    named->CreateFigure("objset", {"xbase", "ghost"}, true);
    ASSERT_EQ(named->GetParts().size(), 1u);
    EXPECT_STREQ(named->GetParts()[0]->GetName(), "xbase");
}

// The cut Crown is skipped and xbase moves down to index 1. Its material 12 and texture type 6
// show that it keeps its own entry's values after the gap.
TEST_F(Object3DTest, PartsWhoseEntryIsCutAreLeftOut) {
    TestObject* o = Make(55, false);
    o->CreateFigure("objcut", {"base01", "Crown", "xbase"}, true);
    ASSERT_EQ(o->GetParts().size(), 2u);
    EXPECT_STREQ(o->GetParts()[0]->GetName(), "base01");
    EXPECT_STREQ(o->GetParts()[1]->GetName(), "xbase");
    EXPECT_EQ(o->GetParts()[1]->GetMaterialNumber(), 12u);
    EXPECT_EQ(o->GetParts()[1]->GetTextureType(), 6u);
}

TEST_F(Object3DTest, MorphChangesRebuildRecordsOnlyWhenTheyDiffer) {
    TestObject* o = Make();
    o->CreateFigure("objset", {}, false);
    const Vector3 before = o->GetNegativeExtents();
    // Park a part far away and ask for the same coefficients: nothing recomputes.
    o->GetParts()[3]->SetLocalPosition(Vector3{1e5f, 0, 0});
    o->SetMorphCoefficients(0, 0, 0);
    // A rebuilt box would leave out the part at 1e5 and run from -0.5 to 1.5, making this extent
    // -1 instead of -2.5.
    EXPECT_EQ(o->GetNegativeExtents().x, before.x);
    EXPECT_EQ(o->GetParts()[0]->GetBoundsRecord().first[0], -0.5f);
    // New coefficients: every part re-read, and the parked part no longer counts.
    o->SetMorphCoefficients(1, 0, 0);
    EXPECT_EQ(o->GetParts()[0]->GetBoundsRecord().first[0], -1.5f);
    EXPECT_EQ(o->GetParts()[3]->GetBoundsRecord().second[1], 1.5f);
    EXPECT_EQ(o->GetParts()[1]->GetMaterialNumber(), 18u); // the texture set stays
    float a = 0, b = 0, c = 0;
    o->GetAnimationSystem()->GetCoefficients(a, b, c);
    EXPECT_EQ(a, 1.0f);
    float lowest = FLT_MAX;
    // The other three parts set the left edge. Their positions are read back rather than taken
    // from kNodes, so the check holds wherever the new coefficients put them.
    for (int i = 0; i < 3; ++i)
        lowest = std::min(lowest, o->GetParts()[std::size_t(i)]->GetLocalPosition().x);
    EXPECT_EQ(o->GetBoundsCentre().x + o->GetNegativeExtents().x, lowest - 1.5f);
}

TEST_F(Object3DTest, ParkedPartsDoNotWidenTheBox) {
    TestObject* o = Make();
    o->CreateFigure("objset", {}, false);
    // The limit lies between 31622 and 31623, whose squares, 999950884 and 1000014129, fall on
    // either side of 1e9.
    const struct {
        float x;
        bool counts;
    } cases[] = {{-3.0f, true}, {-31622.0f, true}, {-31623.0f, false}, {-1e6f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        o->GetParts()[3]->SetLocalPosition(Vector3{c.x, 0, 0});
        o->ComputeBounds();
        // Centre plus negative extent gives back the left edge. At -3 that is -1 + -2.5 = -3.5;
        // with the part left out, the box runs from -0.5 to 1.5 and gives 0.5 + -1 = -0.5.
        const float minimumX = o->GetBoundsCentre().x + o->GetNegativeExtents().x;
        EXPECT_EQ(minimumX, c.counts ? c.x - 0.5f : -0.5f);
    }
}

TEST_F(Object3DTest, AttachHalfTakesOnlyKindSeventy) {
    CServerSpecificManager halves;
    TestObject* o = Make();
    CBaseObject* mapHalf = halves.RegisterInstant(71, -1);
    // The qualified call runs CObject3D's own version even if a derived class overrides it. A
    // refused half must not gain a reference.
    o->CObject3D::AttachHalf(mapHalf);
    EXPECT_EQ(o->GetHalf(), nullptr);
    EXPECT_EQ(mapHalf->GetRefCount(), 0);
    CBaseObject* half = halves.RegisterInstant(70, -1);
    o->AttachHalf(half);
    EXPECT_EQ(o->GetHalf(), half);
    EXPECT_EQ(half->GetRefCount(), 1);
    EXPECT_EQ(o->GetHalf()->GetObject(), o);
    o->Done();
    EXPECT_EQ(half->GetRefCount(), 0);
    halves.UnregisterInstant(mapHalf);
}

TEST_F(Object3DTest, CompleteFigureMovesDeferredPartsAndMarksStatic) {
    TestObject* o = Make(55, false);
    o->SetModelName("objset");
    auto* half = new RecordingObjectHalf;
    o->SetHalf(half);
    CFigure* waiting = manager_->CreateFigure("objset", "Crown", false);
    o->AddDeferredPart(waiting);
    EXPECT_EQ(o->FindPart("Crown"), waiting); // found among the deferred parts
    EXPECT_EQ(o->CompleteFigure(), 1);
    ASSERT_EQ(o->GetParts().size(), 1u);
    EXPECT_TRUE(o->GetDeferredParts().empty());
    EXPECT_EQ(half->added, std::vector<CFigure*>{waiting});
    EXPECT_EQ(half->completed, 1);
    EXPECT_TRUE(waiting->GetFlags() & 0x8);
    EXPECT_TRUE(o->GetFlags() & (kObjectFigureComplete | kObjectStaticFigure));
    // Moving from the deferred list to the parts leaves a single reference, so the object neither
    // leaks nor doubles its hold.
    EXPECT_EQ(waiting->GetRefCount(), 1);
    // Complete already: nothing more happens.
    o->CompleteFigure();
    EXPECT_EQ(half->completed, 1);
    EXPECT_EQ(o->RemovePart(waiting), 1);
    EXPECT_EQ(half->removed, std::vector<CFigure*>{waiting});
    EXPECT_EQ(o->RemovePart(waiting), 0);
    // The test owns this half, and the object lives on until TearDown, so it must let go of the
    // half before the delete.
    o->SetHalf(nullptr);
    delete half;
}

} // namespace
