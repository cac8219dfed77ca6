// The movement header of a route, its images (save and state block 10) and
// the motion plan built from it. Images are compared with the route writer's,
// which codes every field on its own.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "foundation/delta_state.h"
#include "foundation/stream.h"
#include "writers/route_writer.h"

namespace {

using routewriter::Bytes;
// These are constexpr at namespace scope so that the captureless lambdas in the case tables can
// use them and still convert to plain function pointers.
constexpr float kPi = 3.14159265f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Copies the whole buffer from its first byte up to GetSize, so the current position of the stream
// has no effect on the result.
Bytes StreamBytes(CMemoryStream& s) {
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Leaves the stream at its first byte, ready for a Load. An empty vector may return a null data
// pointer, so nothing is written for it and the reader meets an empty stream, as happens with cut
// images of length 0.
void Fill(CMemoryStream& s, const Bytes& b) {
    if (!b.empty())
        s.Write(b.data(), int(b.size()));
    s.Seek(0);
}

Bytes SaveOf(const CRoute& r) {
    CMemoryStream s;
    r.Save(s);
    return StreamBytes(s);
}

Bytes SaveOf(const CMotionPlan& p) {
    CMemoryStream s;
    p.Save(s);
    return StreamBytes(s);
}

// Gives the bytes of block 10 alone. The order matters: the block is reset and opened before the
// route writes, and Finish comes before the creation changes are fetched. The false given to
// BeginWrite matches the one given to BeginRead in ReadDelta.
Bytes DeltaOf(const CRoute& r) {
    CDeltaStateBlock block;
    block.Reset();
    block.BeginWrite(false);
    r.WriteMotionDelta(block);
    block.Finish();
    CDeltaBytes& c = block.GetCreationChanges();
    return Bytes(c.GetBuffer(), c.GetBuffer() + c.GetSize());
}

// Feeds bytes to the route the way DeltaOf made them. The block keeps reading from the stream by
// pointer, so the stream is declared first and outlives it. The result is stored before Finish,
// which runs after a refused read as well.
bool ReadDelta(CRoute& r, const Bytes& b) {
    CMemoryStream s;
    Fill(s, b);
    CDeltaStateBlock block;
    block.BeginRead(false, &s);
    const bool ok = r.ReadMotionDelta(block);
    block.Finish();
    return ok;
}

// Builds a point from plain ints, which spares the callers the narrowing casts. Values must fit 16
// bits: coordinates are signed, so -7 survives, while speed is unsigned and reaches 65535. The
// default speed of 512 stands for the unit's full move speed, as the walk at 0.3 tiles a tick
// below shows.
PathPoint P(int x, int y, int speed = 512, int flags = 0) {
    PathPoint p;
    p.x = std::int16_t(x);
    p.y = std::int16_t(y);
    p.speed = std::uint16_t(speed);
    p.flags = std::uint16_t(flags);
    return p;
}

// A move route from tile start (sx, sy) along the points, ending at the last
// point's centre.
CRoute MoveRoute(float sx, float sy, float heading, const std::vector<PathPoint>& points, std::int32_t tick = 100) {
    // World units are two tiles long, so tile coordinates are halved for SetStanding and the
    // header doubles them again. The heading is handed over as a unit vector because the route
    // derives the angle itself. The list must not be empty, since its last point gives the target:
    // a last point (5, 4) gives the move end (5.5, 4.5).
    CRoute r;
    r.SetStanding(Vector3{sx * 0.5f, sy * 0.5f, 0.0f}, Vector3{std::cos(heading), std::sin(heading), 0.0f}, tick);
    for (const PathPoint& p : points)
        r.GetMotionPoints().PushTail(p);
    r.SetMoveTarget(float(points.back().x) + 0.5f, float(points.back().y) + 0.5f);
    return r;
}

// The speeds go in before the build because the segment speeds are worked out from them. Both are
// per tick: 0.3 tiles of walking and 0.2 radians of turning unless a test says otherwise.
CMotionPlan PlanOf(const CRoute& r, float move = 0.3f, float turn = 0.2f) {
    CMotionPlan plan;
    plan.SetSpeeds(move, turn);
    plan.BuildFromRoute(r);
    return plan;
}

// Zero counts as positive, so the result is 1 or -1 and can be used as a factor.
float Sign(float v) {
    return v < 0 ? -1.0f : 1.0f;
}

// Turns the sample's direction back into an angle in -pi to pi. A half turn can come out with
// either sign, which is why tests near pi compare absolute values.
float HeadingOf(const MotionSample& s) {
    return std::atan2(s.dirY, s.dirX);
}

// Hands the route's own values to the independent writer, so a comparison made with it proves the
// layout and coding of the bytes, not that the values are right. The separate count field keeps
// its default here; the damage cases set it to contradict the list.
routewriter::MotionFields FieldsOf(const CRoute& r) {
    routewriter::MotionFields m;
    const MotionHeader& h = r.GetHeader();
    m.type = h.type;
    m.startX = h.startX;
    m.startY = h.startY;
    m.heading = h.startHeading;
    m.startTick = h.startTick;
    for (int i = 0; i < 3; ++i)
        m.param[i] = h.param[i];
    for (const PathPoint& p : r.GetMotionPoints().Points())
        m.points.push_back({p.x, p.y, p.speed, p.flags});
    return m;
}

TEST(RouteHeader, OperationsSetTheirFields) {
    CRoute r;
    EXPECT_TRUE(r.IsFinalBatch());
    EXPECT_TRUE(r.IsFirstPlanning());
    // The facing has length 2 on purpose: only its direction may count, giving pi/2. The position
    // (2, 3) in world units becomes tile position (4, 6).
    EXPECT_TRUE(r.SetStanding(Vector3{2.0f, 3.0f, 0.0f}, Vector3{0.0f, 2.0f, 0.0f}, 40));
    EXPECT_EQ(r.GetHeader().startX, 4.0f);
    EXPECT_EQ(r.GetHeader().startY, 6.0f);
    EXPECT_FLOAT_EQ(r.GetHeader().startHeading, kPi / 2);
    EXPECT_EQ(r.GetHeader().startTick, 40);
    // Standing again in the same place facing the same way is no change,
    // whatever the tick; a zero facing is heading 0.
    EXPECT_FALSE(r.SetStanding(Vector3{2.0f, 3.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 41));
    EXPECT_EQ(r.GetHeader().startTick, 41);
    EXPECT_TRUE(r.SetStanding(Vector3{2.0f, 3.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f}, 41));
    EXPECT_EQ(r.GetHeader().startHeading, 0.0f);

    // The three parameters are raw 32-bit words whose meaning depends on the type. Angles, rates
    // and coordinates are kept as float bit patterns, object ids and ticks as integers, so -6 is
    // expected as its unsigned wraparound.
    struct Case {
        const char* what;
        void (*apply)(CRoute&);
        std::int32_t type;
        std::uint32_t p0, p1, p2;
    };
    using routewriter::FloatParam;
    const Case cases[] = {
        {"turn", [](CRoute& x) { x.SetTurn(Vector3{-1.0f, 0.0f, 0.0f}, 0.25f); }, 1, FloatParam(kPi), FloatParam(0.25f), 0},
        {"face", [](CRoute& x) { x.SetFaceObject(77, 120, 130); }, 3, 77, 120, 130},
        {"timed turn", [](CRoute& x) { x.SetTimedTurn(Vector3{0.0f, -1.0f, 0.0f}, 5, -6); }, 4,
         FloatParam(-kPi / 2), 5, std::uint32_t(-6)},
        {"move", [](CRoute& x) { x.SetMoveTarget(12.5f, 7.5f); }, 2, FloatParam(12.5f), FloatParam(7.5f), 0},
        {"forget the faced object", [](CRoute& x) { x.SetFaceObject(77, 1, 2), x.ForgetObject(77); }, 3,
         std::uint32_t(-1), 1, 2},
        {"forget another object", [](CRoute& x) { x.SetFaceObject(77, 1, 2), x.ForgetObject(78); }, 3, 77, 1, 2},
        {"shift a faced object's ticks", [](CRoute& x) { x.SetFaceObject(5, 100, 200), x.ShiftTime(-3); }, 3, 5, 97,
         197},
        {"shift a move's tick only", [](CRoute& x) { x.SetMoveTarget(1.0f, 2.0f), x.ShiftTime(-3); }, 2,
         FloatParam(1.0f), FloatParam(2.0f), 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new route, so a parameter expected to be 0 can't be hiding a value left
        // by the case before.
        CRoute x;
        x.SetStanding(Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 50);
        c.apply(x);
        EXPECT_EQ(x.GetType(), c.type) << c.what;
        EXPECT_EQ(x.GetHeader().param[0], c.p0) << c.what;
        EXPECT_EQ(x.GetHeader().param[1], c.p1) << c.what;
        EXPECT_EQ(x.GetHeader().param[2], c.p2) << c.what;
        // The name of a case decides the expected tick: names that begin with "shift" move the
        // start from 50 to 47, and the rest must leave it alone. A new case that shifts time has
        // to be named accordingly.
        EXPECT_EQ(x.GetHeader().startTick, std::string(c.what).rfind("shift", 0) == 0 ? 47 : 50) << c.what;
    }

    // The target is reported in world units: the last tile (5, 4) has its centre at (5.5, 4.5),
    // which halves to (2.75, 2.25).
    CRoute m = MoveRoute(4, 4, 0, {P(4, 4), P(5, 4)});
    EXPECT_EQ(m.GetTargetPoint().x, 2.75f);
    EXPECT_EQ(m.GetTargetPoint().y, 2.25f);
    m.SetPointSpeeds(300);
    EXPECT_EQ(m.GetMotionPoints()[1].speed, 300);
    // Clearing the header also empties the motion points, and the target point of a standing route
    // reads as 0.
    m.ClearHeader();
    EXPECT_EQ(m.GetType(), kMotionStand);
    EXPECT_TRUE(m.GetMotionPoints().Empty());
    EXPECT_EQ(m.GetTargetPoint().x, 0.0f);
}

TEST(RouteHeader, AnglesWrapIntoHalfTurnsAndNonFiniteAnglesCountAsZero) {
    struct Case {
        float in, out;
    };
    // 3 pi wraps to pi and -2.5 pi to -0.5 pi. At 1e30 a full turn is far smaller than the gap
    // between neighbouring floats, so subtracting turns one by one would make no progress; the
    // expected value comes from std::remainder in double.
    for (const Case& c : std::vector<Case>{{0.5f, 0.5f},
                                           {3 * kPi, kPi},
                                           {-2.5f * kPi, -0.5f * kPi},
                                           {1.0e30f, float(std::remainder(double(1.0e30f), 2 * 3.141592653589793))},
                                           {kNaN, 0.0f},
                                           {kInf, 0.0f},
                                           {-kInf, 0.0f}}) {
        const float w = WrapAngle(c.in);
        // Signs are dropped because pi and -pi are the same direction and rounding may choose
        // either. The second check keeps the result within half a turn even where the first would
        // tolerate a small excess.
        EXPECT_NEAR(std::fabs(w), std::fabs(c.out), 1e-4f) << c.in;
        EXPECT_LE(std::fabs(w), kPi + 1e-5f) << c.in;
    }
}

TEST(RouteImages, SaveMatchesTheWriterAndLoadsBackToTheSameBytes) {
    CRoute r = MoveRoute(20.5f, 10.5f, 0.4f, {P(20, 10, 512, 1), P(21, 11, 700, 2), P(22, 11, 1300, 3)});
    r.GetRoutePoints().PushTail(P(22, 11));
    r.GetRoutePoints().PushTail(P(23, 12, 400, 1));
    r.SetGoal(30.5f, 12.5f);
    r.SetTarget(Vector3{15.25f, 6.25f, 1.5f});
    r.SetFinalBatch(false);
    r.SetPartial(true);
    r.SetRetryOnBlockFailure(true);
    r.SetFirstPlanning(false);
    r.GetBlockedBlocks().push_back({3, -4});
    r.SetCost(123456);

    // Everything outside the movement header is written out by hand rather than read from the
    // route, so a setter that stored a wrong value would show up in the comparison. The first
    // route point has the defaults of P, 512 and 0.
    routewriter::RouteFields f;
    f.routePoints = {{22, 11, 512, 0}, {23, 12, 400, 1}};
    f.motion = FieldsOf(r);
    f.goal[0] = 30.5f;
    f.goal[1] = 12.5f;
    f.target[0] = 15.25f;
    f.target[1] = 6.25f;
    f.target[2] = 1.5f;
    f.finalBatch = 0;
    f.partial = 1;
    f.retry = 1;
    f.firstPlanning = 0;
    f.blocked = {{3, -4}};
    f.cost = 123456;
    const Bytes saved = SaveOf(r);
    EXPECT_EQ(saved, routewriter::BuildRoute(f));

    CRoute back;
    CMemoryStream s;
    Fill(s, saved);
    ASSERT_TRUE(back.Load(s));
    // Saving again and comparing bytes catches any saved field that Load drops, including those
    // with no check of their own here.
    EXPECT_EQ(SaveOf(back), saved);
    EXPECT_EQ(back.GetRoutePoints(), r.GetRoutePoints());
    EXPECT_EQ(back.GetBlockedBlocks().size(), 1u);

    // The plans of both evaluate alike at every tick of the walk.
    CMotionPlan a = PlanOf(r), b = PlanOf(back);
    // The range begins ten ticks before the start tick of 100, so the wait before the walk is
    // compared too. Exact equality is right because both plans are built from identical values.
    for (int t = 90; t < 130; ++t) {
        MotionSample x, y;
        EXPECT_EQ(a.EvaluateAt(nullptr, r, t, x), b.EvaluateAt(nullptr, back, t, y)) << t;
        EXPECT_EQ(x.x, y.x) << t;
        EXPECT_EQ(x.y, y.y) << t;
        EXPECT_EQ(x.dirX, y.dirX) << t;
        EXPECT_EQ(x.tileX, y.tileX) << t;
    }
}

TEST(RouteImages, DamagedImagesAreRefusedAndChangeNothing) {
    // A valid move of one point, from which each case spoils a copy. It has to be valid in all
    // other respects, or a refusal would not prove that the damage was noticed.
    routewriter::RouteFields good;
    good.motion.type = 2;
    good.motion.param[0] = routewriter::FloatParam(4.5f);
    good.motion.param[1] = routewriter::FloatParam(4.5f);
    good.motion.points = {{4, 4, 512, 0}};
    good.routePoints = {{4, 4, 512, 0}};
    struct Case {
        const char* what;
        void (*damage)(routewriter::RouteFields&);
    };
    // Whether a parameter must be finite depends on the type, so the turn case changes the type
    // along with the angle. The count cases leave the lists as they are and only make the count
    // disagree with the bytes that follow; the huge ones would also overflow a 32-bit size once
    // multiplied by the size of a point.
    const Case cases[] = {
        {"type 5", [](routewriter::RouteFields& f) { f.motion.type = 5; }},
        {"type -1", [](routewriter::RouteFields& f) { f.motion.type = -1; }},
        {"start not finite", [](routewriter::RouteFields& f) { f.motion.startX = kNaN; }},
        {"heading not finite", [](routewriter::RouteFields& f) { f.motion.heading = kInf; }},
        {"move end not finite",
         [](routewriter::RouteFields& f) { f.motion.param[1] = routewriter::FloatParam(kNaN); }},
        {"turn angle not finite",
         [](routewriter::RouteFields& f) { f.motion.type = 1, f.motion.param[0] = routewriter::FloatParam(kInf); }},
        {"negative point count", [](routewriter::RouteFields& f) { f.motion.count = -1; }},
        {"point count beyond the bytes", [](routewriter::RouteFields& f) { f.motion.count = 1000; }},
        {"route count beyond the bytes", [](routewriter::RouteFields& f) { f.routeCount = 0x7FFFFFFF; }},
        {"huge route count", [](routewriter::RouteFields& f) { f.routeCount = 0xFFFFFFFF; }},
        {"blocked count beyond the bytes", [](routewriter::RouteFields& f) { f.blockedCount = 50; }},
        {"target not finite", [](routewriter::RouteFields& f) { f.target[1] = kNaN; }},
    };
    // The route starts with a header and points of its own, so a load that clears or overwrites
    // before it has checked the whole image changes the saved bytes. The same route goes through
    // all cases, and the expected bytes stay those taken here.
    CRoute kept = MoveRoute(2, 2, 0, {P(2, 2), P(3, 3)});
    const Bytes before = SaveOf(kept);
    for (const Case& c : cases) {
        routewriter::RouteFields f = good;
        c.damage(f);
        CMemoryStream s;
        Fill(s, routewriter::BuildRoute(f));
        EXPECT_FALSE(kept.Load(s)) << c.what;
        EXPECT_EQ(SaveOf(kept), before) << c.what;
    }
    // A cut image fails at every length.
    const Bytes whole = routewriter::BuildRoute(good);
    // Goes from the empty stream to one byte short of the whole, so a read without a check at any
    // field boundary, or inside a field, would be found.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        CMemoryStream s;
        Fill(s, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        EXPECT_FALSE(kept.Load(s)) << n;
    }
    EXPECT_EQ(SaveOf(kept), before);

    // The motion image alone: refused into a route that already has points.
    CMemoryStream m;
    Fill(m, routewriter::BuildMotion(good.motion));
    EXPECT_FALSE(kept.LoadMotion(m));
    EXPECT_EQ(SaveOf(kept), before);
    CRoute empty;
    // The image itself is good, so the refusal above came from the points already in the route.
    // Rewinding lets the empty route read from the first byte, wherever the refused call left the
    // position.
    m.Seek(0);
    ASSERT_TRUE(empty.LoadMotion(m));
    EXPECT_EQ(empty.GetMotionPoints().Size(), 1u);
}

TEST(RouteDelta, MotionTravelsAsTheWriterCodesIt) {
    CRoute r = MoveRoute(20.5f, 10.5f, -2.0f,
                         {P(20, 10, 512, 1), P(21, 11, 1023, 2), P(21, 12, 1024, 3), P(400, -7, 65535, 6)}, 777);
    // The move set last decides the type and the first two parameters, while the turn before it
    // must leave the start heading at -2.
    r.SetTurn(Vector3{0.0f, 1.0f, 0.0f}, 0.0f);
    r.SetMoveTarget(400.5f, -6.5f);
    const Bytes bytes = DeltaOf(r);
    EXPECT_EQ(bytes, routewriter::BuildMotionDelta(FieldsOf(r)));
    CRoute back;
    back.GetMotionPoints().PushTail(P(1, 1)); // replaced, not appended to
    ASSERT_TRUE(ReadDelta(back, bytes));
    const MotionHeader& h = back.GetHeader();
    EXPECT_EQ(h.type, 2);
    // The start and heading lose some precision on the way, hence the tolerances, while the tick
    // and the move end must arrive exactly.
    EXPECT_NEAR(h.startX, 20.5f, 0.01f);
    EXPECT_NEAR(h.startY, 10.5f, 0.01f);
    EXPECT_NEAR(h.startHeading, -2.0f, 0.001f);
    EXPECT_EQ(h.startTick, 777);
    EXPECT_EQ(h.param[0], r.GetHeader().param[0]);
    EXPECT_EQ(h.param[1], r.GetHeader().param[1]);
    ASSERT_EQ(back.GetMotionPoints().Size(), 4u);
    struct Want {
        int x, y, speed, flags;
    };
    // Speeds above 1023 are held at 1023 instead of wrapping, so 1024 does not become 0. Of the
    // flags only the low two bits travel: 6 is binary 110 and arrives as 2. The last point lies
    // 379 and -19 tiles from the one before, which covers long steps and a negative coordinate.
    const Want want[] = {{20, 10, 512, 1}, {21, 11, 1023, 2}, {21, 12, 1023, 3}, {400, -7, 1023, 2}};
    for (int i = 0; i < 4; ++i) {
        const PathPoint& p = back.GetMotionPoints()[std::size_t(i)];
        EXPECT_EQ(p.x, want[i].x) << i;
        EXPECT_EQ(p.y, want[i].y) << i;
        EXPECT_EQ(p.speed, want[i].speed) << i;
        EXPECT_EQ(p.flags, want[i].flags) << i;
    }
}

// A count of 70000 cut to 16 bits would read 4464 and disagree with the points behind it, so both
// the count and the list stop at 65535. The last point received has index 65534, which is even, so
// its x is 0.
TEST(RouteDelta, ALongListSendsItsFirst65535PointsWithACountThatAgrees) {
    CRoute r;
    r.SetMoveTarget(1.0f, 1.0f);
    for (int i = 0; i < 70000; ++i)
        r.GetMotionPoints().PushTail(P(i % 2, 0));
    CRoute back;
    ASSERT_TRUE(ReadDelta(back, DeltaOf(r)));
    ASSERT_EQ(back.GetMotionPoints().Size(), 65535u);
    EXPECT_EQ(back.GetMotionPoints()[65534].x, 0);
}

TEST(RouteDelta, DamagedBlocksAreRefusedAndChangeNothing) {
    routewriter::MotionFields good;
    good.type = 2;
    good.param[0] = routewriter::FloatParam(3.5f);
    good.param[1] = routewriter::FloatParam(3.5f);
    // The second point is 97 tiles from the first, so the cut blocks below also end inside the
    // coding of a long step.
    good.points = {{3, 3, 512, 0}, {100, 3, 512, 0}};
    struct Case {
        const char* what;
        void (*damage)(routewriter::MotionFields&);
    };
    const Case cases[] = {
        {"type 5", [](routewriter::MotionFields& f) { f.type = 5; }},
        {"type 255", [](routewriter::MotionFields& f) { f.type = 255; }},
        {"end not finite", [](routewriter::MotionFields& f) { f.param[0] = routewriter::FloatParam(kNaN); }},
        {"count beyond the bytes", [](routewriter::MotionFields& f) { f.count = 3; }},
        {"largest count", [](routewriter::MotionFields& f) { f.count = 65535; }},
    };
    CRoute kept = MoveRoute(2, 2, 0, {P(2, 2), P(3, 3)});
    const Bytes before = SaveOf(kept);
    // The parameters follow the same rule as in a saved image: refused values must leave the
    // route's own header and points intact, although a good block would replace them.
    for (const Case& c : cases) {
        routewriter::MotionFields f = good;
        c.damage(f);
        EXPECT_FALSE(ReadDelta(kept, routewriter::BuildMotionDelta(f))) << c.what;
        EXPECT_EQ(SaveOf(kept), before) << c.what;
    }
    const Bytes whole = routewriter::BuildMotionDelta(good);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(ReadDelta(kept, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)))) << n;
        EXPECT_EQ(SaveOf(kept), before) << n;
    }
    // The uncut block is accepted by the same route, which shows that the refusals came from the
    // missing bytes. It comes last because it changes the route.
    EXPECT_TRUE(ReadDelta(kept, whole));
}

TEST(MotionPlan, TurnsOnTheSpotTakeTheirTime) {
    CRoute r;
    r.SetStanding(Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 100);
    // The route's own rate of 0.1 must win over the 0.2 that PlanOf gives the unit. The start
    // heading is 0, so the turn is a quarter to the left.
    r.SetTurn(Vector3{0.0f, 1.0f, 0.0f}, 0.1f);
    CMotionPlan plan = PlanOf(r);
    EXPECT_FLOAT_EQ(plan.GetInitialTurn(), kPi / 2);
    // The result is true while the turn is under way. Ten ticks in, the heading is 10 * 0.1 = 1.0;
    // at tick 116 it would be 1.6, past pi/2, so it is held at the target and the result becomes
    // false. The turning flag remains true even then. Before the start tick the unit keeps its old
    // heading.
    struct Case {
        int tick;
        bool result, turning;
        float heading;
    };
    // +pi/2 at 0.1 a tick takes about 15.7 ticks.
    for (const Case& c : std::vector<Case>{{90, true, true, 0.0f},
                                           {100, true, true, 0.0f},
                                           {110, true, true, 1.0f},
                                           {115, true, true, 1.5f},
                                           {116, false, true, kPi / 2},
                                           {300, false, true, kPi / 2}}) {
        MotionSample s;
        EXPECT_EQ(plan.EvaluateAt(nullptr, r, c.tick, s), c.result) << c.tick;
        EXPECT_EQ(s.turning, c.turning) << c.tick;
        EXPECT_NEAR(HeadingOf(s), c.heading, 1e-4f) << c.tick;
        EXPECT_EQ(s.x, 2.0f) << c.tick;
    }
    // A timed turn at the unit's own speed stays true, turning only while it turns.
    r.SetTimedTurn(Vector3{-1.0f, 0.0f, 0.0f}, 1, 2);
    // The changed route needs a new plan, since the old one still holds the quarter turn. At 0.5 a
    // tick, two ticks give 1.0 radian, and twenty are more than enough for the half turn. Either
    // direction is fair for a half turn, hence the absolute values.
    plan = PlanOf(r, 0.3f, 0.5f);
    MotionSample s;
    EXPECT_TRUE(plan.EvaluateAt(nullptr, r, 102, s));
    EXPECT_TRUE(s.turning);
    EXPECT_NEAR(std::fabs(HeadingOf(s)), 1.0f, 1e-4f);
    EXPECT_TRUE(plan.EvaluateAt(nullptr, r, 120, s));
    EXPECT_FALSE(s.turning);
    EXPECT_NEAR(std::fabs(HeadingOf(s)), kPi, 1e-4f);
}

TEST(MotionPlan, TwoTilesGiveSegmentsAtTheStartAndTheEnd) {
    CRoute r = MoveRoute(10.5f, 10.5f, 0.0f, {P(10, 10), P(11, 10)});
    CMotionPlan plan = PlanOf(r);
    ASSERT_EQ(plan.GetSegments().size(), 2u);
    EXPECT_EQ(plan.GetSegments()[0].x, 10.5f);
    EXPECT_EQ(plan.GetSegments()[1].x, 11.5f);
    EXPECT_EQ(plan.GetSegments()[1].tileX, 11);
    EXPECT_EQ(plan.GetInitialTurn(), 0.0f);
    // Straight ahead the curve is the line, at 0.3 tiles a tick; before the
    // start tick it is the start.
    struct Case {
        int tick;
        bool result;
        float x;
    };
    // The line is one tile long, so three ticks cover 0.9 and the fourth would reach 1.2. Tick 104
    // is therefore held at the end, 11.5, and reports that the walk is over.
    for (const Case& c : std::vector<Case>{{50, true, 10.5f}, {100, true, 10.5f}, {101, true, 10.8f},
                                           {103, true, 11.4f}, {104, false, 11.5f}}) {
        MotionSample s;
        EXPECT_EQ(plan.EvaluateAt(nullptr, r, c.tick, s), c.result) << c.tick;
        EXPECT_NEAR(s.x, c.x, 1e-4f) << c.tick;
        EXPECT_NEAR(s.y, 10.5f, 1e-5f) << c.tick;
    }
    // One point: two segments, both on its tile.
    CRoute one = MoveRoute(10.5f, 10.5f, 0.0f, {P(11, 10)});
    // The start lies on tile 10 but the route's only point is on tile 11, so the first segment
    // takes its tile from the point and not from where the unit stands.
    CMotionPlan single = PlanOf(one);
    ASSERT_EQ(single.GetSegments().size(), 2u);
    EXPECT_EQ(single.GetSegments()[0].tileX, 11);
    EXPECT_EQ(single.GetSegments()[1].tileX, 11);
}

TEST(MotionPlan, TheFirstStepBendsOrTurnsByHowFarItLeavesTheHeading) {
    struct Case {
        float heading;
        bool turns;
    };
    // The first step runs along heading 0, so the start heading is also the angle to be made up.
    // The limit between bending and turning lies between 0.45 and 0.5, and it applies to both
    // signs.
    for (const Case& c : std::vector<Case>{{0.3f, false}, {-0.45f, false}, {0.5f, true}, {2.0f, true}}) {
        CRoute r = MoveRoute(10.5f, 10.5f, c.heading, {P(10, 10), P(11, 10), P(12, 10), P(13, 10)});
        CMotionPlan plan = PlanOf(r);
        EXPECT_EQ(plan.GetInitialTurn() != 0.0f, c.turns) << c.heading;
        MotionSample s;
        EXPECT_TRUE(plan.EvaluateAt(nullptr, r, 101, s));
        if (c.turns) {
            // The turn is signed and leads back to the step's direction, so a heading of 2.0 gives
            // -2.0. After one tick at 0.2 the heading is 1.8 and the position has not changed,
            // because walking waits for the turn.
            EXPECT_NEAR(plan.GetInitialTurn(), -c.heading, 1e-5f);
            EXPECT_TRUE(s.turning);
            EXPECT_NEAR(HeadingOf(s), c.heading - Sign(c.heading) * 0.2f, 1e-4f);
            EXPECT_EQ(s.x, 10.5f);
        } else {
            // Tangent to the heading at the start.
            EXPECT_NEAR(plan.GetSegments()[0].dx, std::cos(c.heading), 1e-6f);
            EXPECT_FALSE(s.turning);
            EXPECT_GT(s.x, 10.5f);
            // The curve leaves along the old heading before it swings back, so it bulges to the
            // side that heading points to.
            EXPECT_EQ(s.y > 10.5f, c.heading > 0.0f);
        }
    }
}

TEST(MotionPlan, SpeedsAreLimitedByTheTurnsAhead) {
    CRoute r = MoveRoute(10.5f, 10.5f, 0.0f,
                         {P(10, 10), P(11, 10), P(12, 11), P(12, 12), P(11, 13), P(10, 13), P(10, 14)});
    const float move = 0.3f, turn = 0.2f;
    CMotionPlan plan = PlanOf(r, move, turn);
    const auto& seg = plan.GetSegments();
    ASSERT_EQ(seg.size(), 7u);
    int limited = 0;
    // Each segment is checked against the next, so the last one has no partner and is left out.
    // Walking the gap must take at least as long as turning between the two directions: a quarter
    // turn at 0.2 needs about 7.9 ticks, so over one tile the speed may not exceed about 0.127.
    for (std::size_t i = 0; i + 1 < seg.size(); ++i) {
        const double d = std::hypot(seg[i + 1].x - seg[i].x, seg[i + 1].y - seg[i].y);
        double theta = std::fabs(std::atan2(seg[i].dy, seg[i].dx) - std::atan2(seg[i + 1].dy, seg[i + 1].dx));
        // Two angles from atan2 can differ by up to a full turn although the directions are close.
        // A difference of 5.5 is really 2 pi - 5.5, about 0.78.
        if (theta > 3.141592653589793)
            theta = 2 * 3.141592653589793 - theta;
        EXPECT_GE(d / seg[i].speed + 1e-4, theta / turn) << i;
        EXPECT_LE(seg[i].speed, move + 1e-6f) << i;
        limited += seg[i].speed < move - 1e-6f;
    }
    // Without this the loop would also pass on a path whose turns are too gentle to slow the unit,
    // and the limit would go untested.
    EXPECT_GT(limited, 0);
    // Way points at the corners of the diagonal steps and before sharp turns.
    const auto& w = plan.GetWayPoints();
    EXPECT_EQ(w.front().x, 10.5f);
    EXPECT_EQ(w.back().x, 10.5f);
    EXPECT_EQ(w.back().y, 14.5f);
    // The counts of the way points must add up to the seven motion points, so that each point is
    // covered once.
    int counted = 0;
    for (const MotionWayPoint& p : w)
        counted += p.count;
    EXPECT_EQ(counted, 7);
    // The walk keeps moving forward in time and ends on the last tile.
    MotionSample s;
    int t = 100;
    // The cap of 1000 turns a walk that doesn't finish into a failed check rather than an endless
    // loop. The sample left by the final call is the arrival, which the checks below read.
    while (plan.EvaluateAt(nullptr, r, t, s) && t < 1000)
        ++t;
    EXPECT_LT(t, 1000);
    EXPECT_EQ(s.tileX, 10);
    EXPECT_EQ(s.tileY, 14);
    EXPECT_EQ(s.speed, 0.0f);
}

TEST(MotionPlan, ZeroOrNonFiniteSpeedsStandAtTheStart) {
    CRoute r = MoveRoute(10.5f, 10.5f, 1.0f, {P(10, 10), P(11, 10), P(12, 10)});
    struct Case {
        float move, turn;
    };
    // One bad speed is enough to stop the plan, even if the other is usable. The result stays true
    // at tick 1000, so standing this way doesn't count as having arrived.
    for (const Case& c : std::vector<Case>{{0.0f, 0.2f}, {0.3f, 0.0f}, {-1.0f, 0.2f}, {kNaN, 0.2f}, {0.3f, kInf}}) {
        CMotionPlan plan = PlanOf(r, c.move, c.turn);
        for (int t : {100, 110, 1000}) {
            MotionSample s;
            EXPECT_TRUE(plan.EvaluateAt(nullptr, r, t, s)) << c.move << " " << c.turn;
            EXPECT_EQ(s.x, 10.5f);
            EXPECT_EQ(s.y, 10.5f);
            EXPECT_NEAR(HeadingOf(s), 1.0f, 1e-5f);
            EXPECT_TRUE(std::isfinite(s.dirX));
        }
    }
    // A turn of rate 0 takes the unit's turn speed; with that 0 too it stands.
    CRoute turn;
    turn.SetTurn(Vector3{0.0f, 1.0f, 0.0f}, 0.0f);
    CMotionPlan still = PlanOf(turn, 0.3f, 0.0f);
    MotionSample s;
    EXPECT_TRUE(still.EvaluateAt(nullptr, turn, 5, s));
    EXPECT_EQ(HeadingOf(s), 0.0f);
    // A speed value of 0 counts as 1: the walk is slow but ends.
    CRoute slow = MoveRoute(10.5f, 10.5f, 0.0f, {P(10, 10, 0), P(11, 10, 0)});
    // Speed 1 of 512 at 0.5 tiles a tick is 1/1024 tile a tick, so the single tile takes 1024
    // ticks: still walking after 1000, finished after 1100.
    CMotionPlan crawl = PlanOf(slow, 0.5f, 0.2f);
    EXPECT_EQ(crawl.GetPointSpeeds()[0], 1.0f);
    EXPECT_TRUE(crawl.EvaluateAt(nullptr, slow, 100 + 1000, s));
    EXPECT_FALSE(crawl.EvaluateAt(nullptr, slow, 100 + 1100, s));
}

TEST(MotionPlan, SaveAndLoadKeepThePlan) {
    // The first step points to about 0.79, so a heading of 2.5 forces a turn of about -1.7 before
    // the walk. The saved plan thus has a turn as well as segments to carry over.
    CRoute r = MoveRoute(10.5f, 10.5f, 2.5f, {P(10, 10), P(11, 11), P(12, 11), P(13, 12), P(13, 13)});
    CMotionPlan plan = PlanOf(r);
    const Bytes saved = SaveOf(plan);
    // Filled through the plan's getters, so the comparison checks the order and coding of the
    // saved fields and not the planning itself.
    routewriter::PlanFields f;
    for (const MotionSegment& s : plan.GetSegments())
        f.segments.push_back({s.x, s.y, s.dx, s.dy, s.speed, s.tileX, s.tileY});
    for (const MotionWayPoint& w : plan.GetWayPoints())
        f.wayPoints.push_back({w.x, w.y, w.count});
    f.pointSpeeds = plan.GetPointSpeeds();
    f.moveSpeed = plan.GetMoveSpeed();
    f.turnSpeed = plan.GetTurnSpeed();
    f.turnRate = plan.GetTurnRate();
    f.heading = plan.GetStartHeading();
    f.initialTurn = plan.GetInitialTurn();
    EXPECT_EQ(saved, routewriter::BuildPlan(f));
    CMotionPlan back;
    CMemoryStream s;
    Fill(s, saved);
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(SaveOf(back), saved);
    // The range covers the wait before tick 100, the turn of roughly nine ticks and the walk after
    // it. The route is passed to both, since a plan is evaluated together with the route it was
    // built from.
    for (int t = 95; t < 160; ++t) {
        MotionSample a, b;
        EXPECT_EQ(plan.EvaluateAt(nullptr, r, t, a), back.EvaluateAt(nullptr, r, t, b)) << t;
        EXPECT_EQ(a.x, b.x) << t;
        EXPECT_EQ(a.y, b.y) << t;
        EXPECT_EQ(a.dirX, b.dirX) << t;
        EXPECT_EQ(a.turning, b.turning) << t;
    }

    struct Case {
        const char* what;
        void (*damage)(routewriter::PlanFields&);
    };
    const Case cases[] = {
        {"negative segment count", [](routewriter::PlanFields& p) { p.segmentCount = -1; }},
        {"segment count beyond the bytes", [](routewriter::PlanFields& p) { p.segmentCount = 100000; }},
        {"way point count beyond the bytes", [](routewriter::PlanFields& p) { p.wayPointCount = 1000; }},
        {"speed count beyond the bytes", [](routewriter::PlanFields& p) { p.speedCount = 1000; }},
        {"segment not finite", [](routewriter::PlanFields& p) { p.segments[0].x = kNaN; }},
        {"move speed not finite", [](routewriter::PlanFields& p) { p.moveSpeed = kInf; }},
    };
    // The plan that loaded correctly is the target of every damaged image, so a partial load would
    // show as a change in its saved bytes.
    for (const Case& c : cases) {
        routewriter::PlanFields d = f;
        c.damage(d);
        CMemoryStream m;
        Fill(m, routewriter::BuildPlan(d));
        EXPECT_FALSE(back.Load(m)) << c.what;
        EXPECT_EQ(SaveOf(back), saved) << c.what;
    }
    // Steps of 3 save time, yet the cuts still fall at each offset within a 4-byte field, because
    // 3 and 4 have no common factor. The full length is excluded by the loop condition.
    for (std::size_t n = 0; n < saved.size(); n += 3) {
        CMemoryStream m;
        Fill(m, Bytes(saved.begin(), saved.begin() + std::ptrdiff_t(n)));
        EXPECT_FALSE(back.Load(m)) << n;
    }
}

} // namespace
