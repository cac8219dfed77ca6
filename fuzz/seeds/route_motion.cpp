// Seeds of the route images: a route mid-walk with its motion, a turning and
// a facing header, a motion plan, and the motion as block 10 carries it.
#include <cmath>

#include "seed_folder.h"
#include "writers/route_writer.h"

namespace {

// Saves six images, each behind a leading byte that tells the kinds apart: 0 for a route, 1 for a
// plan and 2 for a motion delta. Tagged puts that byte before the body a writer returns. Walking
// supplies the motion shared by the walking route and both deltas, and returns a new value on each
// call, so the point added for the jump seed does not reach the others.
routewriter::Bytes Tagged(std::uint8_t mode, const routewriter::Bytes& body) {
    routewriter::Bytes out{mode};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

routewriter::MotionFields Walking() {
    routewriter::MotionFields m;
    m.type = 2;
    m.startX = 20.5f;
    m.startY = 10.5f;
    m.heading = 0.7f;
    m.startTick = 1200;
    m.param[0] = routewriter::FloatParam(27.5f);
    m.param[1] = routewriter::FloatParam(14.5f);
    const int xs[] = {20, 21, 22, 23, 23, 24, 25, 26, 27};
    const int ys[] = {10, 11, 11, 12, 13, 13, 14, 14, 14};
    // The third value climbs by 40 per point from 400 to 720, and the fourth cycles through 0 to
    // 3, ending at 0.
    for (int i = 0; i < 9; ++i)
        m.points.push_back({std::int16_t(xs[i]), std::int16_t(ys[i]), std::uint16_t(400 + 40 * i),
                            std::uint16_t(i % 4)});
    return m;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    routewriter::RouteFields route;
    route.motion = Walking();
    // These points start at 27, 14, where the motion's own points end.
    route.routePoints = {{27, 14, 512, 0}, {28, 15, 512, 1}, {29, 15, 512, 0}};
    route.goal[0] = 29.5f;
    route.goal[1] = 15.5f;
    route.target[0] = 14.75f;
    route.target[1] = 7.75f;
    route.finalBatch = 0;
    route.blocked = {{3, 1}, {4, 1}};
    route.cost = 40960;
    folder.Save("walking.route", Tagged(0, routewriter::BuildRoute(route)));

    routewriter::RouteFields turning;
    turning.motion.type = 1;
    turning.motion.heading = -1.0f;
    turning.motion.param[0] = routewriter::FloatParam(2.5f);
    turning.motion.param[1] = routewriter::FloatParam(0.1f);
    folder.Save("turning.route", Tagged(0, routewriter::BuildRoute(turning)));
    routewriter::RouteFields facing;
    facing.motion.type = 3;
    // The parameters are plain integers here, while the walking and turning motions pass floats
    // through FloatParam.
    facing.motion.param[0] = 7;
    facing.motion.param[1] = 30;
    facing.motion.param[2] = 40;
    folder.Save("facing.route", Tagged(0, routewriter::BuildRoute(facing)));

    routewriter::PlanFields plan;
    plan.segments = {{20.5f, 10.5f, 1, 0, 0.3f, 20, 10}, {21.5f, 11.0f, 0.7f, 0.7f, 0.2f, 21, 11},
                     {23.0f, 12.5f, 0, 1, 0.25f, 23, 12}};
    plan.wayPoints = {{20.5f, 10.5f, 1}, {22.0f, 11.0f, 2}, {23.5f, 12.5f, 0}};
    plan.pointSpeeds = {512, 400, 512};
    plan.moveSpeed = 0.3f;
    plan.turnSpeed = 0.2f;
    plan.turnRate = 0.2f;
    plan.initialTurn = 0.5f;
    folder.Save("walk.plan", Tagged(1, routewriter::BuildPlan(plan)));

    folder.Save("walking.delta", Tagged(2, routewriter::BuildMotionDelta(Walking())));
    routewriter::MotionFields far = Walking();
    // From the last point 27, 14 this moves by -327 and 886, whereas the other points are at most
    // one apart on each axis.
    far.points.push_back({-300, 900, 2000, 3});
    folder.Save("jump.delta", Tagged(2, routewriter::BuildMotionDelta(far)));
    return folder.ExitCode();
}
