// The marks the client world's emitters put on its objects and its ground:
// spell effects on units and stones shown by the emitters of the world's own
// particle manager, an order's route dots and target ring from the server's
// answer, and the bridges the marks stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/route.h"
#include "effects/particle.h"
#include "foundation/delta_state.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_client.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_object_parameters.h"
#include "players/object_records.h"
#include "services/settings.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "units/unit_halves.h"
#include "world/client_world_fixture.h"
#include "world/world_client.h"
#include "world/world_client_effects.h"

namespace {

class ClientMarksTest : public clientworldtest::ClientWorldFixture {
protected:
    void TearDown() override {
        for (CMapObject* o : held) {
            if (auto* unit = dynamic_cast<CUnit*>(o))
                unit->SetUnitHalf(nullptr);
            o->SetMapHalf(nullptr);
            o->DetachParticles();
            o->Release();
        }
        held.clear();
        halves.clear();
        ClientWorldFixture::TearDown();
    }
    // A living object of the world's manager with the client's map half.
    CMapObject* Make(int kind, std::int32_t key, const Vector3& at) {
        auto* o = dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(kind, key));
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        o->AddRef();
        held.push_back(o);
        o->SetLocalPosition(at);
        CMapObjectParameters alive;
        alive.SetHitPoints(10);
        alive.SetMaxHitPoints(10);
        o->SetPackedParameters(PackParameterBlock(alive));
        CBaseObject* half = MakeClientMapHalf();
        halves.emplace_back(half);
        o->SetMapHalf(dynamic_cast<CMapObjectSpecific*>(half));
        return o;
    }
    CUnitClientSpecific* GiveClientHalf(CUnit& unit) {
        auto* half = new CUnitClientSpecific;
        halves.emplace_back(half);
        unit.SetUnitHalf(half);
        return half;
    }
    CClientEffects& Effects() { return *world->GetEffects(); }
    // The emitters the object carries, as the world's particles.
    static std::vector<CParticle*> Carried(CMapObject& o) {
        std::vector<CParticle*> out;
        for (CCarriedEmitter* e : o.GetParticles())
            if (auto* p = dynamic_cast<CParticle*>(e))
                out.push_back(p);
        return out;
    }
    // A walk from (5, 4) east along y = 4 to (10.25, 4.25), starting now.
    CRoute Walk() {
        CRoute route;
        route.SetStanding(Vector3{5.0f, 4.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, world->GetCurrentTick());
        for (int x = 11; x <= 20; ++x)
            route.GetMotionPoints().PushTail(PathPoint{std::int16_t(x), 8, kFullPointSpeed, 0});
        route.SetMoveTarget(20.5f, 8.5f);
        return route;
    }
    // The plan as the order's message carries it: a fresh block's creation
    // changes.
    static void Plan(const CRoute& route, CMemoryStream& out) {
        CDeltaStateBlock block;
        block.BeginWrite(false);
        route.WriteMotionDelta(block);
        block.Finish();
        CDeltaBytes& bytes = block.GetCreationChanges();
        out.Write(bytes.GetBuffer(), bytes.GetSize());
        out.Seek(0);
    }
    bool Order(int kind, int flag, float x, float y, std::int32_t unit, float ticks, const CRoute* route) {
        UnitEffectEvent feedback;
        feedback.kind = kind;
        feedback.flag = flag;
        feedback.x = x;
        feedback.y = y;
        feedback.unitKey = unit;
        feedback.ticks = ticks;
        if (!route)
            return world->GetObjectWorld().OnUnitEffectEvent(feedback, nullptr);
        CMemoryStream plan;
        Plan(*route, plan);
        return world->GetObjectWorld().OnUnitEffectEvent(feedback, &plan);
    }
    // The world's emitters of a type, in the order they were made.
    std::vector<CParticle*> OfType(int type) {
        std::vector<CParticle*> out;
        CInstantIterator it;
        for (CBaseObject* o = it.First(&Effects().GetParticles()); o; o = it.Next())
            if (auto* p = dynamic_cast<CParticle*>(o); p && p->GetTypeId() == type)
                out.push_back(p);
        return out;
    }

    std::vector<CMapObject*> held;
    // The halves have no manager: the test owns them.
    std::vector<std::unique_ptr<CBaseObject>> halves;
};

TEST_F(ClientMarksTest, SpellEffectsShowTheWorldsEmittersOnUnitsAndStones) {
    RegisterUnitClasses();
    struct Case {
        int code;
        int type;
    };
    const Case cases[] = {{9, 8215},  {10, 8214}, {11, 8213}, {12, 8260}, {13, 8261}, {14, 8262}, {16, 8268},
                          {19, 8211}, {26, 8218}, {31, 8264}, {32, 8265}, {33, 8267}, {34, 8266}};
    std::int32_t key = 7000;
    for (int kind : {50, mapobjectkind::kStone}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " code " << c.code);
            CMapObject* o = Make(kind, ++key, {20.0f, 30.0f, 0.0f});
            ASSERT_NE(o, nullptr);
            world->AddObject(o);
            EffectRecord r;
            r.code = std::uint8_t(c.code);
            r.level = 16;
            r.ticksLeft = 100;
            o->AddEffect(r);
            o->GetMapHalf()->OnStateReceived(true);
            const std::vector<CParticle*> carried = Carried(*o);
            ASSERT_EQ(carried.size(), 1u);
            CParticle* e = carried[0];
            EXPECT_EQ(e->GetTypeId(), c.type);
            EXPECT_EQ(e->GetManager(), &Effects().GetParticles());
            EXPECT_EQ(e->GetCarrier(), o);
            EXPECT_TRUE(e->HasFlag(CParticle::kEmitting));
            // The record's end stops the emitter and takes it off the object.
            o->GetEffects().clear();
            o->GetMapHalf()->OnStateReceived(false);
            EXPECT_TRUE(Carried(*o).empty());
            EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
            world->RemoveObject(o->GetKey());
        }
    }
}

TEST_F(ClientMarksTest, AStenchAndAShieldOnAUnitEmitAsTheWorldTicks) {
    RegisterUnitClasses();
    CMapObject* o = Make(50, 7100, {20.0f, 30.0f, 0.0f});
    ASSERT_NE(o, nullptr);
    o->SetBounds(Vector3{-0.5f, -0.5f, 0.0f}, Vector3{0.5f, 0.5f, 2.0f});
    world->AddObject(o);
    for (int code : {19, 9}) {
        EffectRecord r;
        r.code = std::uint8_t(code);
        r.level = 16;
        o->AddEffect(r);
    }
    // Arriving with the object, the effects run ahead and show at once.
    o->GetMapHalf()->OnStateReceived(true);
    const std::vector<CParticle*> carried = Carried(*o);
    ASSERT_EQ(carried.size(), 2u);
    for (CParticle* e : carried)
        EXPECT_GT(e->GetLiveCount(), 0) << e->GetTypeId();
    // The world's tick moves them on; each sprite stays near the unit.
    const int before = carried[0]->GetLiveCount() + carried[1]->GetLiveCount();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(world->Segment(), 1);
    EXPECT_GT(carried[0]->GetLiveCount() + carried[1]->GetLiveCount(), before / 2);
    for (CParticle* e : carried)
        for (const ParticleRecord* p : e->particles)
            EXPECT_LT(std::hypot(p->position.x - 20.0f, p->position.y - 30.0f), 5.0f) << e->GetTypeId();
    world->RemoveObject(o->GetKey());
}

TEST_F(ClientMarksTest, TheWispModelCarriesItsSparklesAtATwentiethOfTheirSize) {
    struct Case {
        const char* model;
        bool sparkles;
    };
    const Case cases[] = {{"unmowi", true}, {"unmogo", false}, {"UNMOWI", false}, {"", false}};
    std::int32_t key = 7300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        CMapObject* o = Make(mapobjectkind::kStone, ++key, {12.0f, 12.0f, 0.0f});
        ASSERT_NE(o, nullptr);
        o->SetModelName(c.model);
        Effects().DressCopy(*o);
        const std::vector<CParticle*> carried = Carried(*o);
        ASSERT_EQ(carried.size(), c.sparkles ? 1u : 0u);
        if (!c.sparkles)
            continue;
        CParticle* fresh = Effects().GetParticles().CreateParticle(8269);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(carried[0]->GetTypeId(), 8269);
        EXPECT_FLOAT_EQ(carried[0]->size, fresh->size * 0.05f / fresh->GetBaseSize());
        fresh->Kill();
    }
}

TEST_F(ClientMarksTest, TheRaisedSurfaceIsTheHighestBridgeFaceAboveTheGround) {
    BridgeBox box;
    box.minimum = Vector3{-2.0f, -2.0f, 0.0f};
    box.maximum = Vector3{2.0f, 2.0f, 1.0f};
    box.radius = 5.0f;
    world->GetBridges().AddPartBox(7, box, Vector3{30.0f, 30.0f, 2.0f}, kIdentityQuaternion);
    struct Case {
        float x, y;
        bool raised;
        float height;
    };
    const Case cases[] = {
        {30.0f, 30.0f, true, 3.0f}, {31.5f, 28.5f, true, 3.0f}, {50.0f, 50.0f, false, 0.0f}};
    for (const Case& c : cases) {
        float height = -1.0f;
        Vector3 normal{};
        EXPECT_EQ(Effects().GetRaisedSurface(c.x, c.y, height, normal), c.raised) << c.x;
        EXPECT_FLOAT_EQ(height, c.height) << c.x;
        EXPECT_FLOAT_EQ(normal.z, 1.0f) << c.x;
    }
    // A target ring on the bridge lies on its top, not on the ground below.
    ASSERT_TRUE(Order(1, 0, 30.0f, 30.0f, -1, 10.0f, nullptr));
    const std::vector<CParticle*> rings = OfType(8250);
    ASSERT_EQ(rings.size(), 1u);
    rings[0]->Segment();
    rings[0]->Segment();
    ASSERT_FALSE(rings[0]->particles.empty());
    for (const ParticleRecord* p : rings[0]->particles)
        EXPECT_FLOAT_EQ(p->position.z, 3.1f);
    world->GetBridges().Clear();
}

TEST_F(ClientMarksTest, AnOrdersRouteDotsAndTargetRingGoToItsUnit) {
    RegisterUnitClasses();
    auto* unit = dynamic_cast<CUnit*>(Make(50, 7200, {5.0f, 4.0f, 0.0f}));
    ASSERT_NE(unit, nullptr);
    world->AddObject(unit);
    CUnitClientSpecific* half = GiveClientHalf(*unit);
    const CRoute walk = Walk();
    struct Case {
        int kind, flag;
        int targetType;
        std::uint32_t routeColour;
    };
    const Case cases[] = {{0, 0, 8250, 0x40FF40u}, {1, 1, 8251, 0xB0B0B0u}, {2, 0, 8250, 0xFF8028u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(Order(c.kind, c.flag, 10.25f, 4.25f, unit->GetKey(), 1000000.0f, &walk));
        auto* route = dynamic_cast<CParticle*>(half->GetOrderMarker(0));
        auto* target = dynamic_cast<CParticle*>(half->GetOrderMarker(1));
        ASSERT_TRUE(route && target);
        EXPECT_EQ(route->GetTypeId(), 8249);
        EXPECT_EQ(target->GetTypeId(), c.targetType);
        // The dots were laid in one tick and the route let go of them.
        EXPECT_EQ(route->GetCarrier(), nullptr);
        ASSERT_GE(route->particles.size(), 5u);
        const ParticleRecord* first = route->particles.front();
        const ParticleRecord* last = route->particles.back();
        EXPECT_NEAR(first->position.x, 5.0f, 0.6f);
        EXPECT_NEAR(first->position.y, 4.0f, 0.6f);
        EXPECT_NEAR(last->position.x, 10.25f, 0.6f);
        EXPECT_NEAR(last->position.y, 4.25f, 0.6f);
        float x = first->position.x;
        for (const ParticleRecord* p : route->particles) {
            EXPECT_GE(p->position.x, x - 1e-4f);
            x = p->position.x;
            EXPECT_EQ(p->colour & 0xFFFFFFu, c.routeColour);
            EXPECT_FLOAT_EQ(p->position.z, 0.15f);
        }
        // The ring stands at the target and spreads in the world's ticks.
        EXPECT_FLOAT_EQ(target->worldPosition.x, 10.25f);
        EXPECT_FLOAT_EQ(target->worldPosition.y, 4.25f);
        const std::size_t dots = route->particles.size();
        ASSERT_EQ(world->Segment(), 1);
        EXPECT_EQ(target->GetLiveCount(), c.flag ? 256 : 128);
        // The world's tick lays no more dots: the route is done emitting.
        EXPECT_FALSE(route->HasFlag(CParticle::kEmitting));
        EXPECT_EQ(route->particles.size(), dots);
    }
    // Markers of the order before go with the next.
    CParticle* earlier = dynamic_cast<CParticle*>(half->GetOrderMarker(1));
    ASSERT_NE(earlier, nullptr);
    earlier->AddRef();
    ASSERT_TRUE(Order(0, 0, 10.25f, 4.25f, unit->GetKey(), 1000000.0f, &walk));
    EXPECT_NE(half->GetOrderMarker(1), earlier);
    EXPECT_FALSE(earlier->HasFlag(CParticle::kEmitting));
    earlier->Release();
    world->RemoveObject(unit->GetKey());
}

TEST_F(ClientMarksTest, OrdersWithoutARouteTheOptionOffOrABadPlan) {
    const CRoute walk = Walk();
    // Kind 3 (no route found) shows nothing.
    ASSERT_TRUE(Order(3, 1, 8.0f, 8.0f, -1, 10.0f, nullptr));
    EXPECT_TRUE(OfType(8249).empty());
    EXPECT_TRUE(OfType(8251).empty());
    // A route whose length is 0 ticks still shows its first dot; a key that
    // names no unit leaves the marks to the world alone.
    ASSERT_TRUE(Order(0, 0, 10.25f, 4.25f, 424242, 0.0f, &walk));
    ASSERT_EQ(OfType(8249).size(), 1u);
    EXPECT_EQ(OfType(8249)[0]->GetLiveCount(), 1);
    EXPECT_EQ(OfType(8250).size(), 1u);
    // With the path option off nothing is shown, but the plan is still read.
    GetSettings().drawPath = 0;
    ASSERT_TRUE(Order(0, 1, 10.25f, 4.25f, -1, 50.0f, &walk));
    EXPECT_EQ(OfType(8249).size(), 1u);
    EXPECT_TRUE(OfType(8251).empty());
    GetSettings().drawPath = 1;
    // A plan cut short is refused, and shows nothing.
    CMemoryStream plan;
    Plan(walk, plan);
    for (int keep : {0, 3, 9}) {
        CMemoryStream cut;
        cut.Write(plan.GetBuffer(), keep);
        cut.Seek(0);
        UnitEffectEvent feedback;
        feedback.x = 10.25f;
        feedback.y = 4.25f;
        feedback.ticks = 50.0f;
        EXPECT_FALSE(world->GetObjectWorld().OnUnitEffectEvent(feedback, &cut)) << keep;
    }
    EXPECT_EQ(OfType(8249).size(), 1u);
    EXPECT_EQ(OfType(8250).size(), 1u);
}

// A hit reported for a key adds a rising number only when the key names a
// unit of the world: a stone that shows its hits, a key the world does not
// know and key 0 add nothing, through the object's half and the server's
// message alike.
TEST_F(ClientMarksTest, HitNumbersRiseOverUnitsOnly) {
    RegisterUnitClasses();
    Effects().OnZoneLoad();
    CFlyingHitPoints* numbers = Effects().GetHitPoints();
    ASSERT_NE(numbers, nullptr);
    CMapObject* unit = Make(50, 7400, {20.0f, 30.0f, 0.0f});
    CMapObject* stone = Make(mapobjectkind::kStone, 7401, {22.0f, 30.0f, 0.0f});
    ASSERT_TRUE(unit && stone);
    for (CMapObject* o : {unit, stone}) {
        o->SetFlags(o->GetFlags() | kMapObjectShowHitPoints);
        world->AddObject(o);
    }
    struct Case {
        std::int32_t key;
        bool shown;
    };
    const Case cases[] = {{7400, true}, {7401, false}, {7499, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int route = 0; route < 2; ++route) {
            const std::size_t before = numbers->GetEntries().size();
            if (route == 0)
                world->ShowFlyingNumber(c.key, 12, 0);
            else
                world->GetObjectWorld().ShowNumber(c.key, 12, 0);
            ASSERT_EQ(numbers->GetEntries().size(), before + (c.shown ? 1u : 0u)) << route;
            if (c.shown) {
                EXPECT_EQ(numbers->GetEntries().back().objectId, c.key);
                EXPECT_EQ(numbers->GetEntries().back().value, 12);
            }
        }
    }
    // The stone's own half asks as a unit's would: still nothing.
    const std::size_t before = numbers->GetEntries().size();
    stone->GetMapHalf()->ShowHitPoints(5, 0);
    EXPECT_EQ(numbers->GetEntries().size(), before);
    unit->GetMapHalf()->ShowHitPoints(5, 0);
    ASSERT_EQ(numbers->GetEntries().size(), before + 1);
    EXPECT_EQ(numbers->GetEntries().back().objectId, 7400);
    world->RemoveObject(7400);
    world->RemoveObject(7401);
}

} // namespace
