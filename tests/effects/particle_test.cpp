// The emitter, its tick, its draw and the manager, on a fake world with a
// reseeded generator and a recording device.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "effects/particle_manager.h"
#include "effects/particle_types.h"
#include "effects_fakes.h"
#include "models/figure.h"
#include "platform/device_3d.h"
#include "services/interface_host.h"
#include "services/log_channels.h"

using namespace effectstest;

namespace {

// Collects the log lines that reach the console.
class LineCollector final : public CInterfaceHost {
public:
    // Text is appended without a separator, so a test can't split it into lines and has to count a
    // phrase that occurs once in each message.
    void AddConsoleLine(const std::string& text) override { text_ += text; }
    void SetConsolePlacement(const ScreenRect&) override {}
    void SetConsoleHistory(int) override {}
    void ShowFps(bool) override {}
    void StartFade(int) override {}
    void RebuildTopScreenAssortment() override {}
    ScreenRect ScaleRectToScreen(const ScreenRect& r) override { return r; }
    ScreenRect ScaleRectToVirtual(const ScreenRect& r) override { return r; }
    int GetDisplayWidth() override { return 800; }
    int GetDisplayHeight() override { return 600; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// RecordEmit writes indices and reads accept: one index per attempt that reaches the callback, and
// the answer it gives back. Setting accept to 0 makes the callback refuse every particle.
struct Offers {
    std::vector<int> indices;
    int accept = 1;
};
// The callbacks get only the emitter, the record and the index, so they reach the running test's
// Offers through this global. It is null outside SetUp and TearDown, and RecordEmit uses it
// unchecked, so no recording emitter may tick out of that span.
Offers* g_offers = nullptr;

// The index is stored before the answer is given, so refused attempts are counted too. The record
// gets a fixed look at the emitter's world position, which lets later checks compare against known
// values.
int RecordEmit(CParticle& e, ParticleRecord& p, int index) {
    g_offers->indices.push_back(index);
    p.position = e.worldPosition;
    p.size = 1.0f;
    p.frame = 0;
    p.colour = 0xFFFFFFFFu;
    return g_offers->accept;
}
// Always answering 1 means no particle ends by itself, so live counts in these tests change
// through emission, Kill or a replaced callback.
int KeepAlive(CParticle&, ParticleRecord&) { return 1; }

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEffectsWorld(&world);
        manager.Init();
        g_offers = &offers;
    }
    void TearDown() override {
        // The manager shuts down while g_offers still points at live data; the pointer is cleared
        // only afterwards.
        manager.Done();
        g_offers = nullptr;
    }
    // An emitter whose callbacks record what they are offered.
    CParticle* Recording(int base, int chance, int maximum = 500) {
        CParticle* e = manager.CreateParticle(8193);
        e->onEmit = RecordEmit;
        e->onUpdate = KeepAlive;
        e->baseEmissions = base;
        e->emitChance = chance;
        e->maxParticles = maximum;
        // With no carrier this copies localPosition into worldPosition. A test that changes
        // localPosition afterwards therefore makes the next Segment see a move from the old place
        // to the new one.
        e->SetCarrier(nullptr);
        return e;
    }

    // Members are destroyed in reverse order, so the manager goes before the world it was given a
    // pointer to. Keep the world declared ahead of it.
    FakeCatalog catalog;
    FakeEffectsWorld world;
    CParticleManager manager;
    Offers offers;
};

TEST_F(ParticleTest, ManagerMakesKeyedEmittersAndRefusesUnknownIds) {
    CParticle* a = manager.CreateParticle(8192);
    CParticle* b = manager.CreateParticle(8192);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetKey(), b->GetKey());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(manager.HoldsKey(a->GetKey()));
    EXPECT_EQ(a->GetClassCode(), 12);
    EXPECT_STREQ(a->GetClassName(), "CParticle");
    EXPECT_EQ(manager.GetClassCode(), 44);
    // Ids from servers and data outside the types: no emitter, nothing
    // registered, and one line for each id however often it comes.
    LineCollector log;
    CInterfaceHost* host = GetInterfaceHost();
    // The collector is a local object, so the previous host has to be put back before this test
    // ends, or the global would point at a dead one. The filter mask is restored for the same
    // reason of not leaking into other tests.
    SetInterfaceHost(&log);
    const std::uint32_t mask = LogFilterMask;
    LogFilterMask |= kLogGraphics;
    const int before = manager.GetInstantCount();
    // Eight calls with five different ids: 8191 comes three times, 8275 twice, and -1, 0 and the
    // largest int once each. That gives the five lines expected below.
    for (int id : {8191, 8275, -1, 0, std::numeric_limits<int>::max(), 8191, 8275, 8191})
        EXPECT_EQ(manager.CreateParticle(id), nullptr) << id;
    EXPECT_EQ(manager.GetInstantCount(), before);
    LogFilterMask = mask;
    SetInterfaceHost(host);
    const std::string text = log.Text();
    std::size_t lines = 0;
    // Each search starts one character after the last hit, so every occurrence is counted once and
    // the loop ends at npos.
    for (std::size_t at = text.find("Unknown ETypeID"); at != std::string::npos;
         at = text.find("Unknown ETypeID", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u) << text;
    EXPECT_NE(text.find("CParticle::Create()."), std::string::npos) << text;
    // Both ends of the range are set up.
    EXPECT_NE(manager.CreateParticle(8274), nullptr);
}

TEST_F(ParticleTest, AtlasFramesAreInsetCellsRowByRowFromTheTop) {
    CParticle* e = manager.CreateParticle(8194); // 16 frames on 4 columns
    ASSERT_EQ(e->frames.size(), 16u);
    // The order is left, top, right, bottom, with the vertical coordinate falling from 1 at the
    // top. A cell is 0.25 wide and inset by 1/512 = 0.001953125 on each side: frame 0 spans 0 to
    // 0.25, so its right edge is 0.25 - 1/512 = 0.248046875. Frame 15 is column 3 of row 3, so its
    // left edge is 0.75 + 1/512 = 0.751953125.
    const float f0[4] = {0.001953125f, 0.998046875f, 0.248046875f, 0.751953125f};
    const float f15[4] = {0.751953125f, 0.248046875f, 0.998046875f, 0.001953125f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(e->frames[0].r[i], f0[i]);
        EXPECT_FLOAT_EQ(e->frames[15].r[i], f15[i]);
    }
    // 15 frames never reach the last cell.
    CParticle* smoke = manager.CreateParticle(8192);
    EXPECT_EQ(smoke->frames.size(), 15u);
    // An empty catalog turns the left side into an empty string, so the check fails rather than
    // passing on the name alone.
    EXPECT_STREQ(catalog.handles.empty() ? "" : smoke->textureName, "FireSmoke");
    EXPECT_NE(catalog.Named("FireSmoke"), nullptr);
    EXPECT_NE(catalog.Named("Explosion"), nullptr);
}

TEST_F(ParticleTest, PoolIsFirstInFirstOutAndNewRecordsAreZero) {
    ParticleRecord* fresh = manager.AllocParticle();
    EXPECT_EQ(fresh->dead, 0);
    EXPECT_EQ(fresh->frame, 0);
    EXPECT_EQ(fresh->colour, 0u);
    EXPECT_EQ(fresh->velocity.x, 0.0f);
    ParticleRecord* a = manager.AllocParticle();
    ParticleRecord* b = manager.AllocParticle();
    ParticleRecord* c = manager.AllocParticle();
    // Returned in the order a, b, c. A stack would hand c back first; getting a and then b shows a
    // queue, and also that nothing was waiting in the pool ahead of them.
    manager.FreeParticle(a);
    manager.FreeParticle(b);
    manager.FreeParticle(c);
    EXPECT_EQ(manager.AllocParticle(), a);
    EXPECT_EQ(manager.AllocParticle(), b);
    manager.FreeParticle(fresh);
}

TEST_F(ParticleTest, EmissionAttemptsFollowBaseSpacingChanceAndLimit) {
    // Standing still: exactly the base attempts, indexed from 0.
    CParticle* e = Recording(2, 100);
    e->Segment();
    EXPECT_EQ(offers.indices, (std::vector<int>{0, 1}));
    e->Kill();

    // Carried 0.9 with a spacing of 0.09: ten attempts.
    offers.indices.clear();
    FakeCarrier carrier;
    CParticle* moving = Recording(1, 100);
    moving->emitSpacing = 0.09f;
    moving->SetCarrier(&carrier);
    // This tick runs with the carrier still at its starting place and its attempts are thrown
    // away, so the count below comes from the tick with the 0.9 move alone.
    moving->Segment();
    offers.indices.clear();
    carrier.SetLocalPosition(Vector3{0.9f, 0.0f, 0.0f});
    moving->Segment();
    EXPECT_EQ(offers.indices.size(), 10u);
    // The carrier is local to the test body and is gone before TearDown runs, so the emitter is
    // let go of here while both still exist.
    carrier.DetachParticles();

    // No attempt passes: a chance above 50 still emits one with index 0; 50 does not.
    struct Case {
        int chance;
        std::size_t expected;
    };
    for (const Case& c : {Case{88, 1}, Case{50, 0}}) {
        offers.indices.clear();
        CParticle* unlucky = Recording(5, c.chance);
        // A draw of 99 fails against 88 as well as 50, so all five attempts miss and whatever is
        // offered comes from the fallback.
        world.ForceDraws(99);
        unlucky->Segment();
        EXPECT_EQ(offers.indices.size(), c.expected) << c.chance;
        if (c.expected) {
            EXPECT_EQ(offers.indices[0], 0);
        }
        unlucky->Kill();
    }

    // 499 live of 500: one more at most.
    offers.indices.clear();
    CParticle* full = Recording(499, 100, 500);
    full->Segment();
    EXPECT_EQ(full->GetLiveCount(), 499);
    // Ten attempts meet one free place. KeepAlive lets nothing leave in between, so the count can
    // only go from 499 to 500.
    full->baseEmissions = 10;
    full->Segment();
    EXPECT_EQ(full->GetLiveCount(), 500);
    full->Kill();
}

TEST_F(ParticleTest, RunawayQuotientsAndCountsCannotSpin) {
    // A spacing of 0 gives an infinite quotient, counted as no extra attempts.
    CParticle* e = Recording(3, 100);
    e->emitSpacing = 0.0f;
    // The move must not be zero: 5 / 0 is infinite, while 0 / 0 would be NaN and test something
    // else.
    e->localPosition = Vector3{5.0f, 0.0f, 0.0f};
    e->Segment();
    EXPECT_EQ(offers.indices.size(), 3u);
    // A carrier that jumps to infinity.
    offers.indices.clear();
    e->localPosition = Vector3{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    e->Segment();
    EXPECT_EQ(offers.indices.size(), 3u);
    e->Kill();

    // The largest count with a refusing callback stops at the attempt limit.
    offers.indices.clear();
    offers.accept = 0;
    // Nothing is accepted, so the live count stays at 0 and the limit of 500 particles can't end
    // the loop. Only kMaxAttempts bounds it, and the offers must match that number exactly.
    CParticle* greedy = Recording(std::numeric_limits<std::int32_t>::max(), 100);
    greedy->Segment();
    EXPECT_EQ(offers.indices.size(), std::size_t(CParticle::kMaxAttempts));
    EXPECT_EQ(greedy->GetLiveCount(), 0);
}

TEST_F(ParticleTest, ScaleSizeRefusesZeroAndNonFiniteFactors) {
    CParticle* e = manager.CreateParticle(8193);
    e->Reset();
    // Size, spacing and the stored scale all follow the factor, while the particle limit stays as
    // it was.
    e->ScaleSize(2.0f);
    EXPECT_FLOAT_EQ(e->size, 2.0f);
    EXPECT_FLOAT_EQ(e->emitSpacing, 2000.0f);
    EXPECT_FLOAT_EQ(e->sizeScale, 2.0f);
    EXPECT_EQ(e->maxParticles, 500);
    for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        e->ScaleSize(bad);
        EXPECT_FLOAT_EQ(e->sizeScale, 2.0f);
        EXPECT_FLOAT_EQ(e->size, 2.0f);
    }
    // Factors multiply the scale already held: 2.0 * -0.5 = -1.0. The result also confirms that
    // the refused factors above left 2.0 in place.
    e->ScaleSize(-0.5f); // bursts negate their scale
    EXPECT_FLOAT_EQ(e->sizeScale, -1.0f);
}

TEST_F(ParticleTest, RefusedParticleFreezesAndLeavesNextTick) {
    CParticle* e = Recording(1, 100);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 1);
    ParticleRecord* p = e->particles[0];
    int updates = 0;
    // A lambda can use a static local without capturing it, so the callback below stays
    // captureless like the plain functions it replaces. The pointer is set again on each run
    // because the counter itself is an ordinary local.
    static int* s_updates;
    s_updates = &updates;
    e->onUpdate = [](CParticle&, ParticleRecord& r) {
        ++*s_updates;
        r.position.x += 7.0f;
        r.frame = 3;
        return 0;
    };
    // With emission off no new particle joins, so the live count below speaks for this one record.
    e->SetFlag(CParticle::kEmitting, false);
    e->SetFlag(CParticle::kKeepAlive, true);
    e->Segment();
    // The callback moved the record to x = 7 and frame 3 before it answered 0. Both changes are
    // undone, so the particle keeps its last accepted state, and it still counts as live for this
    // tick.
    EXPECT_EQ(p->dead, 1);
    EXPECT_EQ(p->position.x, 0.0f);
    EXPECT_EQ(p->frame, 0);
    EXPECT_EQ(e->GetLiveCount(), 1);
    // The next tick removes the dead record without calling onUpdate again, which is why updates
    // stays at 1.
    e->Segment();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(e->GetLiveCount(), 0);
}

TEST_F(ParticleTest, MotionFrameOfVerticalMotion) {
    CParticle* e = Recording(0, 100);
    // The emitter goes from z = 0 to z = 2. Such a move has no horizontal part to take a side
    // direction from, yet the axes must still come out as definite unit values and not as NaN.
    e->localPosition = Vector3{0.0f, 0.0f, 2.0f};
    e->Segment();
    EXPECT_FLOAT_EQ(e->sideAxis.x, -1.0f);
    EXPECT_FLOAT_EQ(e->sideAxis.y, 0.0f);
    EXPECT_FLOAT_EQ(e->upAxis.y, -1.0f);
    EXPECT_FLOAT_EQ(e->moveDistance, 2.0f);
}

TEST_F(ParticleTest, LifeRulesOfCarriedFreeAndStoppedEmitters) {
    FakeCarrier carrier;
    CParticle* carried = Recording(0, 100);
    carried->SetFlag(CParticle::kCarrierOnly, true);
    carried->SetCarrier(&carrier);
    // Segment answers 1 while the emitter is to go on and 0 once it is finished.
    EXPECT_EQ(carried->Segment(), 1); // emitting, no particles
    carried->baseEmissions = 1;
    carried->Segment();
    // The emitter loses its carrier and stops emitting, but the particle made one tick earlier
    // stays. That particle alone keeps the answer at 1, even with kCarrierOnly set, until Kill
    // takes it away.
    carried->StopAndDetach();
    EXPECT_EQ(carried->GetCarrier(), nullptr);
    offers.indices.clear();
    EXPECT_EQ(carried->Segment(), 1); // its particle lives on
    EXPECT_TRUE(offers.indices.empty());
    carried->Kill();
    EXPECT_EQ(carried->Segment(), 0);

    CParticle* kept = Recording(0, 100);
    kept->SetFlag(CParticle::kKeepAlive, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept->Segment(), 1);
}

TEST_F(ParticleTest, DeletedCarrierIsLeftWhereItStood) {
    FakeCarrier carrier;
    carrier.SetLocalPosition(Vector3{3.0f, 4.0f, 5.0f});
    CParticle* e = Recording(0, 100);
    e->localPosition = Vector3{0.0f, 0.0f, 1.0f};
    e->SetCarrier(&carrier);
    EXPECT_EQ(carrier.GetParticles().size(), 1u);
    // One reference is the manager's from creation, the other came with the carrier. Leaving the
    // carrier must give back just the second.
    EXPECT_EQ(e->GetRefCount(), 2);
    // Bit 1 in the carrier's flags marks it as deleted. The emitter notices this in its own tick
    // and detaches itself.
    carrier.SetFlags(carrier.GetFlags() | 1);
    e->Segment();
    EXPECT_EQ(e->GetCarrier(), nullptr);
    EXPECT_TRUE(carrier.GetParticles().empty());
    EXPECT_EQ(e->GetRefCount(), 1);
    // The carrier's place is folded into the local offset on leaving: 5 + 1 = 6. Without that the
    // emitter would jump to its bare offset near the origin.
    EXPECT_FLOAT_EQ(e->localPosition.z, 6.0f);
    EXPECT_FLOAT_EQ(e->worldPosition.x, 3.0f);
}

TEST_F(ParticleTest, AnchorPointsOfTreesAndUnitsWithoutParts) {
    FakeCarrier tree(5);
    tree.SetLocalPosition(Vector3{1.0f, 2.0f, 3.0f});
    tree.SetBox(Vector3{0.0f, 0.0f, -1.0f}, Vector3{0.0f, 0.0f, 1.0f}); // sphere of radius 1
    CParticle* e = Recording(0, 100);
    EXPECT_FLOAT_EQ(e->GetAnchorPoint(&tree).z, 3.0f); // no body anchor: the position
    e->SetFlag(CParticle::kBodyAnchor, true);
    // The body anchor lies 1.6 radii above the object's position: 3 + 1.6 * 1.
    EXPECT_FLOAT_EQ(e->GetAnchorPoint(&tree).z, 3.0f + 1.6f);

    FakeCarrier unit(kClassCodeUnit);
    unit.SetLocalPosition(Vector3{0.0f, 0.0f, 10.0f});
    unit.SetBox(Vector3{-1.0f, -1.0f, 0.0f}, Vector3{1.0f, 1.0f, 2.0f}); // top 2 above
    e->anchor = 2;
    // The unit has no parts, so the point is worked out from its box. Its top is at 10 + 2 = 12;
    // anchor 2 lies 1 above that, and anchor 7 lies at the top itself.
    EXPECT_FLOAT_EQ(e->GetAnchorPoint(&unit).z, 13.0f);
    e->anchor = 7;
    EXPECT_FLOAT_EQ(e->GetAnchorPoint(&unit).z, 12.0f);
    e->anchor = 13; // out of the table: the bounds rule
    // The radius is half the diagonal of the 2 by 2 by 2 box, the square root of 3. The offset is
    // added to the unit's position at z = 10, not to the centre of the box at z = 11.
    EXPECT_FLOAT_EQ(e->GetAnchorPoint(&unit).z, 10.0f + 1.6f * std::sqrt(3.0f));
    EXPECT_EQ(e->GetAnchorPoint(nullptr).z, 0.0f);

    Vector3 centre;
    float radius = 0.0f;
    // The calls above took the object as an argument and never attached the emitter, so it has no
    // carrier here and the radius falls back to 0.1.
    e->GetCarrierSize(centre, radius);
    EXPECT_FLOAT_EQ(radius, 0.1f);
}

TEST_F(ParticleTest, DetachingFromAUnitsHeadKeepsTheEmitterInPlace) {
    FakeCarrier unit(kClassCodeUnit);
    unit.SetLocalPosition(Vector3{4.0f, 4.0f, 0.0f});
    unit.SetBox(Vector3{-1.0f, -1.0f, 0.0f}, Vector3{1.0f, 1.0f, 2.0f});
    auto* head = new CCopiedFigure;
    head->Init();
    head->SetName("hd");
    // The head is placed at (5, 5, 2), away from the unit at (4, 4, 0), so the checks can tell
    // which of the two the emitter follows. The part's place is used as it stands, without adding
    // the unit's.
    head->TransformBy(Quaternion{}, Vector3{5.0f, 5.0f, 2.0f});
    unit.AddPart(head);
    CParticle* e = Recording(0, 100);
    e->SetFlag(CParticle::kBodyAnchor, true);
    e->anchor = 1;
    e->localPosition = Vector3{0.0f, 0.0f, 1.0f};
    e->SetCarrier(&unit);
    // The head's point, without the local offset.
    EXPECT_FLOAT_EQ(e->worldPosition.x, 5.0f);
    EXPECT_FLOAT_EQ(e->worldPosition.z, 2.0f);
    EXPECT_FLOAT_EQ(e->GetWorldPosition().z, 3.0f);
    // Attaching to the carrier it has changes nothing.
    const int references = e->GetRefCount();
    // A marker value: attaching a second time would compute the position anew and overwrite it, so
    // finding 9 still there shows the call returned early.
    e->worldPosition = Vector3{9.0f, 9.0f, 9.0f};
    e->SetCarrier(&unit);
    EXPECT_EQ(unit.GetParticles().size(), 1u);
    EXPECT_EQ(e->GetRefCount(), references);
    EXPECT_FLOAT_EQ(e->worldPosition.x, 9.0f);
    // Detached, it stays where the head put it.
    e->SetCarrier(nullptr);
    // The place is taken from the head again and not from the planted 9s: (5, 5, 2) plus the
    // offset of 1 in z gives (5, 5, 3).
    EXPECT_FLOAT_EQ(e->localPosition.x, 5.0f);
    EXPECT_FLOAT_EQ(e->localPosition.y, 5.0f);
    EXPECT_FLOAT_EQ(e->localPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(e->worldPosition.z, 3.0f);
    EXPECT_TRUE(unit.GetParticles().empty());
    // A free emitter attached to none only copies its place.
    e->localPosition = Vector3{1.0f, 2.0f, 3.0f};
    e->SetCarrier(nullptr);
    EXPECT_FLOAT_EQ(e->worldPosition.y, 2.0f);
    // The test made the head and deletes it, so the unit must forget its pointer first.
    unit.RemovePart(head);
    delete head;
}

TEST_F(ParticleTest, KillReturnsEveryRecord) {
    CParticle* e = Recording(3, 100);
    e->Segment();
    // Read after the tick, while the three records are out with the emitter, so the difference
    // after Kill is exactly those three.
    const int pooled = manager.GetPoolSize();
    e->Kill();
    EXPECT_EQ(manager.GetPoolSize(), pooled + 3);
    EXPECT_TRUE(e->particles.empty());
}

TEST_F(ParticleTest, TickAllReleasesFinishedEmittersToThePoolAndClearKeepsCarried) {
    CParticle* e = manager.CreateParticle(8192);
    e->SetCarrier(nullptr);
    e->SetFlag(CParticle::kEmitting, false);
    const std::int32_t key = e->GetKey();
    // Flags it picked up on the way are not carried into its next life.
    e->SetFlag(CParticle::kHidden | CParticle::kMaySleep | CParticle::kPauseProof | CParticle::kBodyAnchor, true);
    // Not emitting and without particles, the emitter is finished. The manager held the only
    // reference, so dropping it sends the emitter to the pool kept for its id, and the next
    // request for 8192 gets the same object back.
    manager.TickAll(false);
    EXPECT_FALSE(manager.HoldsKey(key));
    EXPECT_EQ(manager.GetPooledCount(8192), 1);
    CParticle* again = manager.CreateParticle(8192);
    EXPECT_EQ(again, e);
    EXPECT_TRUE(again->HasFlag(CParticle::kEmitting));
    EXPECT_FALSE(again->HasFlag(CParticle::kHidden | CParticle::kMaySleep | CParticle::kPauseProof |
                                CParticle::kBodyAnchor | CParticle::kKeepAlive | CParticle::kCarrierOnly));
    EXPECT_EQ(again->emitChance, 88);

    // Paused: only pause-proof emitters tick.
    CParticle* proof = Recording(1, 100);
    proof->SetFlag(CParticle::kPauseProof, true);
    CParticle* plain = Recording(1, 100);
    manager.TickAll(true);
    EXPECT_EQ(proof->GetLiveCount(), 1);
    EXPECT_EQ(plain->GetLiveCount(), 0);

    // A zone load keeps the carried emitter and drops free ones.
    FakeCarrier carrier;
    CParticle* carried = manager.CreateParticle(8192);
    carried->SetCarrier(&carrier);
    // At this point the manager holds again, proof and plain beside the carried one. Clear must
    // reduce that to one.
    const int held = manager.GetHeldCount();
    manager.Clear();
    EXPECT_TRUE(manager.HoldsKey(carried->GetKey()));
    EXPECT_EQ(manager.GetHeldCount(), 1);
    EXPECT_GT(held, 1);
    carrier.DetachParticles();
}

class DrawTest : public ParticleTest {
protected:
    CParticle* WithParticle(const Vector3& from, const Vector3& to, std::uint32_t c0, std::uint32_t c1, int frame) {
        CParticle* e = Recording(0, 100);
        ParticleRecord* p = manager.AllocParticle();
        p->position = from;
        p->size = 1.0f;
        p->colour = c0;
        p->frame = frame;
        // Adding the record stores its present values as the previous state. The position and
        // colour written afterwards become the current state, so the order of these lines gives a
        // particle halfway between two ticks without running one.
        e->AddParticle(*p);
        p->position = to;
        p->colour = c1;
        return e;
    }
    RecordingVisualizator device;
};

TEST_F(DrawTest, InterpolatesPositionSizeAndColourByTheClampedFactor) {
    CParticle* e = WithParticle(Vector3{}, Vector3{4.0f, 0.0f, 0.0f}, 0xFF000000u, 0xFFFFFFFFu, 2);
    world.interpolation = 0.25f;
    ASSERT_EQ(manager.DrawAll(device), 1);
    ASSERT_EQ(device.clipped.size(), 1u);
    // A quarter of the way from 0 to 4 is 1. Each colour channel goes to 255 * 0.25 = 63.75, cut
    // down to 63 = 0x3F, while alpha is 0xFF at both ends. The frame is not blended.
    EXPECT_FLOAT_EQ(device.clipped[0].points[0].x, 1.0f);
    EXPECT_EQ(device.clipped[0].sprites[0].colour, 0xFF3F3F3Fu);
    EXPECT_EQ(device.clipped[0].rects[0][0], e->frames[2].r[0]);
    struct Case {
        float t;
        float x;
    };
    // 1.3 is held to 1 and gives the end point, -0.2 is held to 0 and gives the start, and NaN
    // counts as 0.
    for (const Case& c : {Case{1.3f, 4.0f}, Case{-0.2f, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        device.clipped.clear();
        world.interpolation = c.t;
        manager.DrawAll(device);
        ASSERT_EQ(device.clipped.size(), 1u);
        EXPECT_FLOAT_EQ(device.clipped[0].points[0].x, c.x) << c.t;
    }
}

TEST_F(DrawTest, FramesOutsideTheAtlasShowTheLastOrNothing) {
    CParticle* e = WithParticle(Vector3{}, Vector3{}, ~0u, ~0u, 17);
    manager.DrawAll(device);
    ASSERT_EQ(device.clipped.size(), 1u);
    EXPECT_EQ(device.clipped[0].rects[0][0], e->frames.back().r[0]);
    // Drawing picks the cell by prevFrame, so that is the field to spoil. A negative number shows
    // the last cell, just as one past the end does.
    e->particles[0]->prevFrame = -4;
    device.clipped.clear();
    manager.DrawAll(device);
    EXPECT_EQ(device.clipped[0].rects[0][0], e->frames.back().r[0]);
    // With no cells at all the emitter is skipped, but the pass still answers 1: having nothing to
    // show is not a failure.
    e->frameCount = 0;
    e->frames.clear();
    device.clipped.clear();
    EXPECT_EQ(manager.DrawAll(device), 1);
    EXPECT_TRUE(device.clipped.empty());
}

TEST_F(DrawTest, EmittersOnUnitsShowOnlyWhileTheUnitIsShown) {
    FakeCarrier unit(kClassCodeUnit), tree(5);
    CParticle* onUnit = WithParticle(Vector3{}, Vector3{}, ~0u, ~0u, 0);
    onUnit->SetCarrier(&unit);
    CParticle* onTree = WithParticle(Vector3{}, Vector3{}, ~0u, ~0u, 1);
    onTree->SetCarrier(&tree);
    struct Case {
        std::int32_t unitFlags;
        std::size_t draws;
    };
    // The tree's emitter is drawn in every case, so the count is 1 or 2. Bit 0x400000 decides for
    // the unit's emitter; 0x20 changes nothing, alone or together with it.
    for (const Case& c : {Case{0, 1}, Case{0x400000, 2}, Case{0x400000 | 0x20, 2}, Case{0x20, 1}}) {
        unit.SetFlags(c.unitFlags);
        device.clipped.clear();
        EXPECT_EQ(manager.DrawAll(device), 1);
        EXPECT_EQ(device.clipped.size(), c.draws) << c.unitFlags;
    }
    unit.DetachParticles();
    tree.DetachParticles();
}

TEST_F(DrawTest, BackToFrontWithBlendSwitchesAndAStrictOrder) {
    CParticle* near = WithParticle(Vector3{0, 0, 5}, Vector3{0, 0, 5}, ~0u, ~0u, 0);
    // The order goes by the emitter's own place, not by its particles, so both are set to the same
    // depth. They are made in the order near, far, middle, which differs from the expected far,
    // middle, near.
    near->localPosition = Vector3{0, 0, 5};
    CParticle* far = WithParticle(Vector3{0, 0, 9}, Vector3{0, 0, 9}, ~0u, ~0u, 1);
    far->localPosition = Vector3{0, 0, 9};
    CParticle* middle = WithParticle(Vector3{0, 0, 7}, Vector3{0, 0, 7}, ~0u, ~0u, 3);
    middle->localPosition = Vector3{0, 0, 7};
    // Sorted from the back, the modes run additive, normal, additive. No two neighbours agree, so
    // the blend is set three times, counting the first.
    far->additive = 1;
    middle->additive = 0;
    near->additive = 1;
    // An emitter that is not at a finite place is left out of the order.
    CParticle* lost = WithParticle(Vector3{}, Vector3{}, ~0u, ~0u, 0);
    // Every comparison with NaN is false, which would break the consistent order a sort relies on,
    // so this emitter must be dropped before sorting.
    lost->localPosition = Vector3{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    manager.DrawAll(device);
    ASSERT_EQ(device.clipped.size(), 3u);
    EXPECT_EQ(device.clipped[0].points[0].z, 9.0f);
    EXPECT_EQ(device.clipped[1].points[0].z, 7.0f);
    EXPECT_EQ(device.clipped[2].points[0].z, 5.0f);
    EXPECT_EQ(manager.GetBlendChanges(), 3);
    ASSERT_EQ(device.blends.size(), 3u);
    EXPECT_EQ(device.blends[0].second, std::uint32_t(platform::rs::kBlendOne));
    EXPECT_EQ(device.blends[1].second, std::uint32_t(platform::rs::kBlendInvSrcAlpha));
    EXPECT_EQ(device.blends[2].second, std::uint32_t(platform::rs::kBlendOne));

    // Equal depths come by key, whatever the registration order.
    device.clipped.clear();
    // Only the emitters move; the particles keep z = 5, 9 and 7, which still tells the draws
    // apart.
    near->localPosition = far->localPosition = middle->localPosition = Vector3{0, 0, 1};
    manager.DrawAll(device);
    ASSERT_EQ(device.clipped.size(), 3u);
    EXPECT_EQ(device.clipped[0].points[0].z, 5.0f); // near has the lowest key
    // Hidden: not drawn; a refused bind ends the pass with 0.
    device.clipped.clear();
    near->SetFlag(CParticle::kHidden, true);
    far->SetFlag(CParticle::kHidden, true);
    manager.DrawAll(device);
    // Near and far are hidden and lost is left out, so middle is the one draw.
    EXPECT_EQ(device.clipped.size(), 1u);
    // The device is told to refuse the texture it bound last, so the next pass fails when it binds
    // middle's.
    device.refused = device.bound;
    EXPECT_EQ(manager.DrawAll(device), 0);
}

} // namespace

namespace {

TEST_F(ParticleTest, MakerCarrierAndManagerEachHoldTheirOwnReference) {
    FakeCarrier carrier;
    CParticle* e = manager.CreateParticle(8192);
    e->AddRef(); // the maker's, as the objects' halves hold it
    carrier.AddParticle(e);
    EXPECT_EQ(e->GetRefCount(), 3);
    e->Release(); // the maker lets go at once (a burst)
    e->SetFlag(CParticle::kEmitting, false);
    const std::int32_t key = e->GetKey();
    // The references go 3, then 2 after the maker's Release, then 1 here, so the carrier's is the
    // last.
    manager.TickAll(false); // finished: the manager drops its hold
    EXPECT_FALSE(manager.HoldsKey(key));
    EXPECT_EQ(e->GetRefCount(), 1);
    // Being held by the manager and being found by key are separate: the key stays valid as long
    // as anyone has a reference.
    EXPECT_EQ(manager.FindInstant(key), e); // the carrier still holds it
    // A second tick must not release again, since the manager has already given up its own
    // reference and the one left belongs to the carrier.
    manager.TickAll(false);
    EXPECT_EQ(e->GetRefCount(), 1);
    // The last reference goes here, so the emitter returns to the pool and its key stops
    // resolving.
    carrier.DetachParticles();
    EXPECT_EQ(manager.GetPooledCount(8192), 1);
    EXPECT_EQ(manager.FindInstant(key), nullptr);
}

} // namespace
