// Starting a motion from a unit's place (turns, facing an object, timed
// turns, standing still), handing a route's motion to another route, and
// the plan of a route that faces an object found through the world.
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "ai_map_fixtures.h"

namespace aimaptest {
namespace {

constexpr float kPi = 3.14159265f;
// Both components of a unit vector at heading pi/4, the direction expected once the unit faces the
// object's north-east prediction.
constexpr float kHalfRoot = 0.70710678f;

// Takes plain ints and narrows them to the point's field widths, so tables can use bare literals.
// The default speed 512 is the full speed that a copied move is expected to carry.
PathPoint P(int x, int y, int speed = 512, int flags = 0) {
    PathPoint p;
    p.x = std::int16_t(x);
    p.y = std::int16_t(y);
    p.speed = std::uint16_t(speed);
    p.flags = std::uint16_t(flags);
    return p;
}

// A unit turned by `heading` about +z: its facing (local -y) then points at
// heading - pi/2.
Quaternion TurnedBy(float heading) {
    // A rotation about z needs only w and z, each taken from half the angle. With heading pi/2,
    // local -y ends up along +x, so the resulting facing heading is 0.
    Quaternion q;
    q.w = std::cos(heading * 0.5f);
    q.z = std::sin(heading * 0.5f);
    return q;
}

// A route with something in every field that Clear resets.
CRoute Busy() {
    CRoute r;
    r.GetRoutePoints().PushTail(P(1, 1));
    r.GetRoutePoints().PushTail(P(2, 2));
    r.GetMotionPoints().PushTail(P(3, 3));
    r.SetMoveTarget(9.5f, 9.5f);
    r.SetGoal(40.0f, 41.0f);
    // Names the same place as the goal (40, 41), since a world unit spans two tiles: 20 * 2 = 40
    // and 20.5 * 2 = 41.
    r.SetTarget(Vector3{20.0f, 20.5f, 1.0f});
    r.SetFinalBatch(false);
    r.SetPartial(true);
    r.SetRetryOnBlockFailure(true);
    r.SetFirstPlanning(false);
    r.GetBlockedBlocks().push_back(BlockPair{4, 5});
    r.SetCost(1234);
    return r;
}

// Runs the four ways of starting over a route full of stale values, then checks the header and the
// reset fields. Positions arrive in world units and are stored in tiles, so (3, 5.5) becomes (6,
// 11). The vectors given to the turns are directions, not points: (0, 3, 0) gives heading pi/2
// wherever the unit stands, and its length does not matter.
TEST(RouteStart, EachStartResetsTheRouteStandsTheUnitThenSetsItsHeader) {
    TestUnit unit;
    unit.Place(3.0f, 5.5f);
    unit.SetLocalOrientation(TurnedBy(kPi / 2)); // facing +x: heading 0
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer, which lets starts with
        // different arguments share one table.
        void (*start)(CRoute&, CMapObject*);
        std::int32_t type;
        std::int32_t tick;
        std::uint32_t p0, p1, p2;
    };
    // Header parameters are raw 32-bit words that hold either a float or an integer. Passing the
    // expected float through the same setter lets all three words be compared as integers, bit for
    // bit.
    auto bits = [](float v) {
        MotionHeader h;
        h.SetParamFloat(0, v);
        return h.param[0];
    };
    const Case cases[] = {
        {"turn", [](CRoute& r, CMapObject* u) { r.StartTurn(70, u, Vector3{0.0f, 3.0f, 0.0f}, 0.25f); }, kMotionTurn,
         70, bits(kPi / 2), bits(0.25f), 0},
        {"face an object", [](CRoute& r, CMapObject* u) { r.StartFaceObject(71, u, 606, 90, 95); },
         kMotionFaceObject, 71, 606, 90, 95},
        {"timed turn", [](CRoute& r, CMapObject* u) { r.StartTimedTurn(72, u, Vector3{-1.0f, 0.0f, 0.0f}, 8, -9); },
         kMotionTimedTurn, 72, bits(kPi), 8, std::uint32_t(-9)},
        {"stand still", [](CRoute& r, CMapObject* u) { r.StandStill(u); }, kMotionStand, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a field that one start has already reset cannot hide that
        // the next start leaves it alone.
        CRoute r = Busy();
        c.start(r, &unit);
        const MotionHeader& h = r.GetHeader();
        EXPECT_EQ(h.type, c.type);
        EXPECT_EQ(h.startX, 6.0f);
        EXPECT_EQ(h.startY, 11.0f);
        EXPECT_NEAR(h.startHeading, 0.0f, 1e-6f);
        EXPECT_EQ(h.startTick, c.tick);
        EXPECT_EQ(h.param[0], c.p0);
        EXPECT_EQ(h.param[1], c.p1);
        EXPECT_EQ(h.param[2], c.p2);
        // Reset like Clear, the goal at the unit.
        EXPECT_TRUE(r.GetMotionPoints().Empty());
        EXPECT_TRUE(r.GetRoutePoints().Empty());
        EXPECT_EQ(r.GetGoalX(), 6.0f);
        EXPECT_EQ(r.GetGoalY(), 11.0f);
        EXPECT_TRUE(r.IsFinalBatch());
        EXPECT_FALSE(r.IsPartial());
        EXPECT_FALSE(r.GetRetryOnBlockFailure());
        EXPECT_TRUE(r.IsFirstPlanning());
        EXPECT_TRUE(r.GetBlockedBlocks().empty());
        EXPECT_EQ(r.GetCost(), 0);
    }
    // The facing is the unit's own: turned the other way, heading pi.
    unit.SetLocalOrientation(TurnedBy(-kPi / 2));
    CRoute r;
    r.StartTurn(5, &unit, Vector3{1.0f, 0.0f, 0.0f}, 0.1f);
    // Headings pi and -pi are the same facing, and rounding in the quaternion decides which sign
    // comes out, so only the size is compared.
    EXPECT_NEAR(std::fabs(r.GetHeader().startHeading), kPi, 1e-5f);
    EXPECT_EQ(r.GetHeader().ParamFloat(0), 0.0f);
    // Without a unit the route is still reset and given the header's values.
    CRoute none = Busy();
    none.StartFaceObject(9, nullptr, 7, 1, 2);
    EXPECT_EQ(none.GetType(), kMotionFaceObject);
    EXPECT_TRUE(none.GetRoutePoints().Empty());
    // With no unit to take a place from, the goal falls back to 0 instead of keeping the 40 that
    // Busy left there.
    EXPECT_EQ(none.GetGoalX(), 0.0f);
}

// A move is handed over as its current batch followed by the rest of the route. A point at the
// same place as the one before it is dropped, so (4, 2) and (5, 3) appear once each and 3 + 4
// points become 5. Speeds rise to 512 while flags stay. A standing route passes on only its batch,
// with speeds untouched.
TEST(RouteCopy, AMoveHandsOverItsRestSpeedsFullAndEndsAtTheGoal) {
    struct Case {
        const char* what;
        bool move;
    } cases[] = {{"a move", true}, {"a standing route", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRoute from;
        from.SetStanding(Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 33);
        for (const PathPoint& p : {P(2, 2, 300, 1), P(3, 2, 200), P(4, 2, 100)})
            from.GetMotionPoints().PushTail(p);
        // The rest starts with the batch's last point, and repeats itself.
        for (const PathPoint& p : {P(4, 2, 50), P(5, 3, 60), P(5, 3, 70), P(6, 4, 80, 2)})
            from.GetRoutePoints().PushTail(p);
        from.SetGoal(13.0f, 9.0f);
        // This call is the only difference between the two cases, and it is what makes the route a
        // move.
        if (c.move)
            from.SetMoveTarget(8.5f, 4.5f);
        CRoute to = Busy();
        from.CopyMotionTo(to);
        const MotionHeader& h = to.GetHeader();
        EXPECT_EQ(h.startX, from.GetHeader().startX);
        EXPECT_EQ(h.startTick, 33);
        EXPECT_EQ(h.type, from.GetType());
        std::vector<PathPoint> got(to.GetMotionPoints().Points().begin(), to.GetMotionPoints().Points().end());
        if (c.move) {
            const std::vector<PathPoint> expected = {P(2, 2, 512, 1), P(3, 2, 512), P(4, 2, 512), P(5, 3, 512),
                                                     P(6, 4, 512, 2)};
            EXPECT_EQ(got, expected);
            // The copied move ends at the goal (13, 9), not at the source's move target (8.5,
            // 4.5), because the points now run past the batch that target belonged to.
            EXPECT_EQ(h.ParamFloat(0), 13.0f);
            EXPECT_EQ(h.ParamFloat(1), 9.0f);
        } else {
            const std::vector<PathPoint> expected = {P(2, 2, 300, 1), P(3, 2, 200), P(4, 2, 100)};
            EXPECT_EQ(got, expected);
            EXPECT_EQ(h.param[0], 0u);
        }
        // Only the motion travels; the source keeps its own.
        EXPECT_EQ(from.GetRoutePoints().Size(), 4u);
        EXPECT_EQ(from.GetMotionPoints()[0].speed, 300);
        // The destination's own cost survives, so the copy must not clear the whole route first.
        EXPECT_EQ(to.GetCost(), 1234);
    }
    // Copying onto itself changes nothing.
    CRoute self;
    // This route is a move with a point still waiting, so an ordinary copy would append (2, 2) and
    // raise the speed to 512. One point at speed 100 shows that neither happened.
    self.GetMotionPoints().PushTail(P(1, 1, 100));
    self.GetRoutePoints().PushTail(P(2, 2));
    self.SetMoveTarget(1.0f, 1.0f);
    self.CopyMotionTo(self);
    EXPECT_EQ(self.GetMotionPoints().Size(), 1u);
    EXPECT_EQ(self.GetMotionPoints()[0].speed, 100);
}

// A unit whose predicted position is given.
class PredictedUnit : public TestUnit {
public:
    Vector3 PredictPosition(float time) override {
        asked.push_back(time);
        return predicted;
    }
    Vector3 predicted{0.0f, 0.0f, 0.0f};
    std::vector<float> asked;
};

// Stands in for the world's object lookup. Ids are logged even when nothing is found, an unknown
// id gives null, and the map does not own the objects it points to.
class RecordingObjects : public IRouteObjects {
public:
    CMapObject* FindRouteObject(std::int32_t id) override {
        asked.push_back(id);
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : it->second;
    }
    std::map<std::int32_t, CMapObject*> objects;
    std::vector<std::int32_t> asked;
};

// The heading is interpolated from the start tick 100 to the end tick, and the object's place is
// looked up anew at each evaluation. Halfway to the predicted place, the turn from -pi/2 to pi/4
// has covered 3pi/8 of its 3pi/4, leaving -pi/8. If end and start ticks coincide there is no span
// to interpolate over, so the unit faces the object at once.
TEST(RouteFaceObject, TheUnitTurnsTowardTheObjectUntilTheEndTickThenFacesIt) {
    TestUnit unit;
    unit.Place(2.0f, 2.0f); // tiles (4, 4); facing -y: heading -pi/2
    PredictedUnit object;
    object.Place(4.0f, 2.0f);           // due east: heading 0
    object.predicted = {4.0f, 4.0f, 0}; // north-east: heading pi/4
    RecordingObjects world;
    world.objects[606] = &object;
    const float h0 = -kPi / 2;
    struct Case {
        const char* what;
        // The prediction tick counts while it is not behind t: at t = 130, ticks 150 and 130 use
        // the predicted place, but 129 uses the current one.
        std::int32_t id, prediction, end, t;
        bool found;
        float heading;    // while turning
        float dx, dy;     // once turned
        bool predicted;   // the prediction was asked for
    } cases[] = {
        {"at the start", 606, 0, 120, 100, true, h0, 0, 0, false},
        {"halfway", 606, 0, 120, 110, true, h0 / 2, 0, 0, false},
        {"before the start counts as the start", 606, 0, 120, 50, true, h0, 0, 0, false},
        {"at the end tick", 606, 0, 120, 120, true, 0, 1, 0, false},
        {"long after", 606, 0, 120, 900, true, 0, 1, 0, false},
        {"an end tick at the start: faces at once", 606, 0, 100, 100, true, 0, 1, 0, false},
        {"the prediction while its tick is ahead", 606, 150, 100, 130, true, 0, kHalfRoot, kHalfRoot, true},
        {"the prediction at its very tick", 606, 130, 100, 130, true, 0, kHalfRoot, kHalfRoot, true},
        {"the current place once the tick passed", 606, 129, 100, 130, true, 0, 1, 0, false},
        {"halfway to the predicted place", 606, 200, 120, 110, true, -kPi / 8, 0, 0, true},
        {"a forgotten object stands", -1, 0, 120, 110, false, h0, 0, 0, false},
        {"an unknown object stands", 77, 0, 120, 110, false, h0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRoute r;
        r.StartFaceObject(100, &unit, c.id, c.prediction, c.end);
        CMotionPlan plan;
        plan.SetSpeeds(0.3f, 0.2f);
        plan.BuildFromRoute(r);
        // Both logs are shared by all cases and must be emptied, or the exact comparisons below
        // would see earlier requests.
        world.asked.clear();
        object.asked.clear();
        MotionSample s;
        EXPECT_TRUE(plan.EvaluateAt(&world, r, c.t, s));
        // One evaluation makes exactly one lookup, even for id -1.
        EXPECT_EQ(world.asked, std::vector<std::int32_t>{c.id});
        EXPECT_EQ(s.x, 4.0f);
        EXPECT_EQ(s.y, 4.0f);
        EXPECT_EQ(object.asked.empty(), !c.predicted);
        if (c.predicted) {
            // The object is asked about the prediction tick itself, not about the ticks left until
            // then.
            EXPECT_EQ(object.asked[0], float(c.prediction));
        }
        // Rows still turning, and rows whose object is missing, are checked by angle. The finished
        // ones are checked by direction components, and their heading column is not read.
        const bool turning = c.found && c.end > c.t && c.end != 100;
        if (turning || !c.found) {
            EXPECT_NEAR(std::atan2(s.dirY, s.dirX), c.heading, 1e-5f);
        } else {
            EXPECT_NEAR(s.dirX, c.dx, 1e-6f);
            EXPECT_NEAR(s.dirY, c.dy, 1e-6f);
        }
    }
    // Without a world the object cannot be found: the unit stands.
    CRoute r;
    r.StartFaceObject(100, &unit, 606, 0, 120);
    CMotionPlan plan;
    plan.SetSpeeds(0.3f, 0.2f);
    plan.BuildFromRoute(r);
    MotionSample s;
    // Tick 130 is past the end tick 120, yet the unit keeps its starting heading because there is
    // nothing to face.
    EXPECT_TRUE(plan.EvaluateAt(nullptr, r, 130, s));
    EXPECT_NEAR(std::atan2(s.dirY, s.dirX), h0, 1e-5f);
    // An object on the unit's own place gives no direction.
    object.Place(2.0f, 2.0f);
    CRoute on;
    on.StartFaceObject(100, &unit, 606, 0, 100);
    plan.BuildFromRoute(on);
    // The sample still holds the direction from the evaluation before, so the zeros below prove
    // that it was overwritten and that a zero-length offset was not normalized.
    EXPECT_TRUE(plan.EvaluateAt(&world, on, 100, s));
    EXPECT_EQ(s.dirX, 0.0f);
    EXPECT_EQ(s.dirY, 0.0f);
}

} // namespace
} // namespace aimaptest
