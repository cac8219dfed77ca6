// The brain's actions: the orders they give the unit's half and the per-tick
// step that watches them; the look stops, the random point search, the home
// test and the call for help.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ai/ai_map.h"
#include "ai/route.h"
#include "ai/rules_config.h"
#include "ai/sector_grid.h"
#include "ai/unit_logic.h"
#include "foundation/random.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"

namespace {

// Passed as the limit of the plain orders in MoveTo and StartWalk; StepApproach and
// FindRandomPoint pass much smaller ones, mostly scaled from the distance.
constexpr float kRouteSearchLimit = 1000000.0f;

// Height is left out and no root is taken, so callers compare against squared limits: 1.0f means
// within 1 unit, 0.25f would mean within half a unit.
float GroundDistanceSquared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float Distance3(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Turns NaN and both infinities into 0, so that a bad stay, heading or bias reaches neither the
// trigonometry nor the integer conversion below.
float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// rint(tick + stay) within the int range.
std::int32_t StopEnd(std::int32_t tick, float stay) {
    // Summed in double because a float would lose whole ticks above 2^24. Tick 100 with a stay of
    // 30.4 gives 130. The two bounds come first because converting a double outside the int range
    // is undefined.
    const double end = std::nearbyint(double(tick) + double(Finite(stay)));
    if (end >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (end <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(end);
}

} // namespace

// ---------------------------------------------------------------------------
// Starting actions

void CUnitLogic::StopAction() {
    // Changes the brain's state only. The host hears of it at the next StepAction, whose idle case
    // stops the orders.
    target.Reset();
    actionState = kBrainIdle;
}

void CUnitLogic::MoveTo(const Vector3& point, bool run, bool passThrough) {
    // Shared with RotateTo: StepAction keeps this state while a move or a turn order exists and
    // then falls back to idle.
    actionState = kBrainMoveOrTurn;
    if (host_)
        host_->OrderMoveTo(point, run, passThrough, kRouteSearchLimit);
}

void CUnitLogic::RotateTo(const Vector3& point, std::int32_t turnParameter) {
    actionState = kBrainMoveOrTurn;
    CMapObject* unit = GetUnit();
    if (!unit)
        return;
    // The host takes a direction here, not a point, so the unit's own position is subtracted and
    // the height dropped.
    const Vector3& p = unit->GetLocalPosition();
    host_->OrderTurn(Vector3{point.x - p.x, point.y - p.y, 0.0f}, turnParameter);
}

void CUnitLogic::AttackTarget(CMapObject* object) {
    actionState = kBrainAttack;
    target.Assign(object);
    IPerceptionUnit* self = GetPerceptionUnit();
    if (!object || !host_)
        return;
    // Only a player's unit asks the host about reach, as the && stops early for the others; they
    // get 28.
    const bool reach = self && self->HasPlayer() && host_->CanReachTarget(*object);
    host_->OrderAttack(*object, 6, 0, reach ? 255 : 28);
}

void CUnitLogic::ActOnObject(CMapObject* object, std::int32_t kind, CMapObject* item, std::int32_t parameter) {
    if (!object || !host_)
        return;
    actionState = kBrainActOn;
    target.Reset();
    const bool unit = object->GetClassCode() == kClassCodeUnit;
    // Kind 0 acts on any object, the other three kinds on units only. For any other pairing no
    // order goes out though the state is already set; unless an act order is there already, the
    // next StepAction returns the brain to idle.
    if (kind == 0 || ((kind == 1 || kind == 2 || kind == 101013) && unit))
        host_->OrderAct(kind, *object, item, parameter);
}

void CUnitLogic::UseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t parameter) {
    if (!host_)
        return;
    // An instant quick item leaves the action state as it is, so it does not send the brain into
    // the waiting of the use state.
    if (!host_->IsInstantQuickItem(slot))
        actionState = kBrainUse;
    actionParameter = slot;
    host_->OrderUseAtPoint(slot, point, parameter);
}

void CUnitLogic::ApproachObject(CMapObject* object) {
    // Gives no order itself: StepApproach follows the target and orders the moves as the distance
    // demands.
    actionState = kBrainApproach;
    target.Assign(object);
}

void CUnitLogic::CopyActionPoint(const ActionPoint& r) {
    actionPoint = r.point;
    // A copy, because StepWalkAndLook erases each stop as it is taken; the caller's record, such
    // as a patrol point, keeps its full list.
    lookList = r.looks;
}

void CUnitLogic::StartWalk(const ActionPoint& r) {
    target.Reset();
    actionState = kBrainWalkAndLook;
    // Marks that no stop has begun, so StepWalkAndLook starts with the first look once the move
    // order is gone.
    actionParameter = kNoStopRunning;
    CopyActionPoint(r);
    if (host_)
        host_->OrderMoveTo(r.point, false, false, kRouteSearchLimit);
}

void CUnitLogic::MoveHome(const Vector3& point) {
    previousHome = home;
    home = point;
    // On the first call both points become equal, which makes IsNearHome test a plain circle. From
    // the second call on they span the stretch between the last two homes.
    if (previousHome.x == kUnsetPoint)
        previousHome = point;
}

// ---------------------------------------------------------------------------
// The per-tick step

void CUnitLogic::StepAction() {
    switch (actionState) {
    // Stops the orders at every idle step, so code that ends an action needs only to set the
    // state.
    case kBrainIdle:
        target.Reset();
        host_->StopOrders();
        break;
    case kBrainMoveOrTurn:
        target.Reset();
        if (!HasOrder(IUnitBrainHost::kOrderMove) && !HasOrder(IUnitBrainHost::kOrderTurn))
            actionState = kBrainIdle;
        break;
    case kBrainWalkAndLook:
        target.Reset();
        StepWalkAndLook();
        break;
    case kBrainAttack:
        StepAttack();
        break;
    case kBrainUse:
        // The use lasts as long as a cast order is current or pending.
        if (HasOrder(IUnitBrainHost::kOrderCastAtPoint) || HasOrder(IUnitBrainHost::kOrderCastAtObject))
            break;
        // Has to come before the reset below, which drops the object that the record is told to
        // ignore.
        if (target.Get() && host_->HasMoveEnded())
            record.Ignore(target.Get(), 15);
        target.Reset();
        actionState = kBrainIdle;
        break;
    case kBrainActOn:
        target.Reset();
        if (!HasOrder(IUnitBrainHost::kOrderAct))
            actionState = kBrainIdle;
        break;
    case kBrainApproach:
        StepApproach();
        break;
    default:
        actionState = kBrainIdle;
        break;
    }
}

// Takes one phase per call, held in actionParameter: no stop running, turning to a stop, then the
// tick at which the stop ends, and back to no stop running. A move or turn order still under way
// holds every phase. The action ends when the list is empty as a new stop is due.
void CUnitLogic::StepWalkAndLook() {
    if (HasOrder(IUnitBrainHost::kOrderMove) || HasOrder(IUnitBrainHost::kOrderTurn))
        return;
    CMapObject* unit = GetUnit();
    // The position counts only when the host reports the move ended; the unit must then stand
    // within 1 unit of the point on the ground, or the walk is given up with its remaining stops.
    const bool arrived =
        !host_->HasMoveEnded() || GroundDistanceSquared(unit->GetLocalPosition(), actionPoint) <= 1.0f;
    if (!arrived) {
        StopAction();
        return;
    }
    if (actionParameter == kNoStopRunning) {
        if (lookList.empty()) {
            StopAction();
            return;
        }
        // The stop stays at the front of the list during the turn, because its special flag and
        // stay are read only after the turn is done.
        actionParameter = kTurningToStop;
        const float h = Finite(lookList.front().heading);
        host_->OrderTurn(Vector3{std::cos(h), std::sin(h), 0.0f}, lookList.front().turnParameter);
        return;
    }
    if (actionParameter == kTurningToStop) {
        if (lookList.empty()) {
            actionParameter = kNoStopRunning;
            return;
        }
        if (lookList.front().special)
            host_->OrderRest();
        // From here the parameter holds a tick instead of a marker. A stay of 30 begun at tick 500
        // gives 530; the test below is strict, so the stop is held through tick 530 and released
        // at 531.
        actionParameter = StopEnd(Now(), lookList.front().stay);
        lookList.erase(lookList.begin());
        return;
    }
    if (actionParameter < Now())
        actionParameter = kNoStopRunning;
}

void CUnitLogic::StepAttack() {
    CMapObject* t = GetTarget();
    if (!t) {
        actionState = kBrainIdle;
        return;
    }
    IPerceptionUnit* self = GetPerceptionUnit();
    const bool player = self && self->HasPlayer();
    // A brain without a player may fight only what its perception record knows. A player's unit
    // keeps its target until that target is dead.
    if (!player) {
        IPerceptionUnit* tu = AsPerceptionUnit(t);
        const bool unknown = tu && self && !record.IsKnown(*self, *tu);
        if (t->IsDead() || unknown) {
            // A target lost from the record but still alive leaves its present position as the
            // point to investigate; a dead one leaves none.
            if (!t->IsDead())
                record.SetInvestigation(t->GetLocalPosition(), 1000, -2);
            actionState = kBrainIdle;
            return;
        }
    } else if (t->IsDead()) {
        actionState = kBrainIdle;
        return;
    }
    // Either order slot may hold the attack, and it must be on this very target: an attack order
    // on another object does not keep the action alive. A cast order does, whatever it aims at.
    const bool attacking = (host_->GetOrderType(false) == IUnitBrainHost::kOrderAttack &&
                            host_->GetOrderTarget(false) == t) ||
                           (host_->GetOrderType(true) == IUnitBrainHost::kOrderAttack &&
                            host_->GetOrderTarget(true) == t);
    if (!attacking && !HasOrder(IUnitBrainHost::kOrderCastAtPoint) &&
        !HasOrder(IUnitBrainHost::kOrderCastAtObject))
        actionState = kBrainIdle;
}

void CUnitLogic::StepApproach() {
    CMapObject* t = GetTarget();
    if (!t || t->IsDead()) {
        StopAction();
        return;
    }
    // Spaces out the work. From 0, eight steps only count and the ninth acts; a reset to 6 makes
    // the third step act. Without a reset the counter stays above 8 and each step acts.
    const std::int32_t c = approachCounter;
    approachCounter = c + 1;
    if (c < 8)
        return;
    CMapObject* u = GetUnit();
    const RulesConfig& rules = GetRulesConfig();
    const Vector3 up = u->GetLocalPosition();
    const Vector3 tp = t->GetLocalPosition();
    const float v = Distance3(tp, up);
    const float minSq = rules.followMinDist * rules.followMinDist;
    const float maxSq = rules.followMaxDist * rules.followMaxDist;
    // Starts as the unit's own position, which stands in as destination if the host writes none.
    Vector3 dest = up;
    host_->GetMoveDestination(dest);
    const std::int32_t tick = Now();
    if (host_->IsObjectMoving(*t)) {
        const Vector3 q = host_->PredictObjectPosition(*t, tick + 5);
        const float uq = GroundDistanceSquared(up, q);
        // Plain following: five ticks ahead the target is no nearer than now, or still outside the
        // minimum distance. A new move is ordered only when the present destination lies farther
        // than followMaxDist from the predicted point, which spares a new order at every step. At
        // a distance of 10 the limit is 40.
        if (uq >= v * v || uq >= minSq) {
            if (GroundDistanceSquared(q, dest) > maxSq) {
                host_->OrderMoveTo(q, false, false, v * 3.0f + 10.0f);
                approachCounter = 6;
            }
            return;
        }
        // The target comes toward the unit: step aside of its way.
        float last = uq;
        bool close = false;
        // Looks ahead from tick 6 to 99 while the target keeps coming nearer. A squared distance
        // under 1.3, about 1.14 units, counts as a close pass; if the distance stops falling
        // first, the unit stays where it is.
        for (std::int32_t k = 6; k < 100; ++k) {
            const float d = GroundDistanceSquared(host_->PredictObjectPosition(*t, tick + k), up);
            if (!(d < last))
                break;
            last = d;
            if (d < 1.3f) {
                close = true;
                break;
            }
        }
        if (!close)
            return;
        const Vector3 q40 = host_->PredictObjectPosition(*t, tick + 40);
        // Perpendicular to the target's way and scaled to 1.365. A way of (4, 0) gives (0, 4),
        // then (0, 1.365); for a unit on the other side the sign turns, so it does not have to
        // cross the target's path.
        Vector3 w{-(q40.y - tp.y), q40.x - tp.x, 0.0f};
        const float len = std::sqrt(w.x * w.x + w.y * w.y);
        // A target whose predicted point equals its present one gives no direction; the offset
        // then stays zero instead of dividing by zero.
        if (len > 0.0f) {
            w.x *= 1.365f / len;
            w.y *= 1.365f / len;
        }
        // Turned to the unit's side.
        if (w.x * (up.x - tp.x) + w.y * (up.y - tp.y) < 0.0f) {
            w.x = -w.x;
            w.y = -w.y;
        }
        const Vector3 s{q40.x + w.x, q40.y + w.y, q40.z};
        std::int32_t cost = 0;
        Vector3 end;
        if (!PlanRouteTo(s, 10.0f, cost, end))
            return;
        // The route ends more than about 0.32 units from the side point, so that point is not
        // really reachable. The unit then heads for the target's predicted place, unless its
        // destination is already within about 0.71 of it.
        if (GroundDistanceSquared(end, s) >= 0.1f) {
            if (GroundDistanceSquared(dest, q40) > 0.5f) {
                host_->OrderMoveTo(q40, false, false, 20.0f);
                approachCounter = 6;
            }
        } else {
            host_->OrderMoveTo(s, false, false, 10.0f);
            approachCounter = 6;
        }
        return;
    }
    // A standing target: the unit closes in until it is nearer than followMinDist, then stops.
    // After a move order the counter restarts from 0, so the next look comes nine steps later.
    if (v * v >= minSq) {
        if (GroundDistanceSquared(dest, tp) > maxSq) {
            host_->OrderMoveTo(tp, false, false, v * 3.0f + 10.0f);
            approachCounter = 0;
        }
    } else {
        host_->StopOrders();
    }
}

// ---------------------------------------------------------------------------
// Searches

bool CUnitLogic::PlanRouteTo(const Vector3& point, float limit, std::int32_t& cost, Vector3& end) {
    CAIMap* map = SharedPerceptionContext().map;
    CMapObject* unit = GetUnit();
    if (!map || !unit)
        return false;
    CRoute route;
    if (!map->PlanRoute(unit, point, route, limit, 0.0f))
        return false;
    cost = route.GetCost();
    // The route's end is in its route points or, when there are none, in its motion points. With
    // both empty there is nothing to walk and the unit's own position is the end.
    const CPathPointList& tail = route.GetRoutePoints().Empty() ? route.GetMotionPoints() : route.GetRoutePoints();
    if (tail.Empty()) {
        end = unit->GetLocalPosition();
    } else {
        // Tiles are half a unit wide and the end is a tile's centre: index 7 gives (7 + 0.5) * 0.5
        // = 3.75. It can differ from the point asked for, which is why StepApproach compares the
        // two.
        end = Vector3{(float(tail.Back().x) + 0.5f) * 0.5f, (float(tail.Back().y) + 0.5f) * 0.5f, 0.0f};
    }
    return true;
}

void CUnitLogic::FindLookPoint(ActionPoint& r, const Vector3& bias, float stay, bool special) {
    r.looks.clear();
    // The two low bits give 0 to 3, so one to four stops.
    std::int32_t n = std::int32_t(IsaacNextRandom() & 3u) + 1;
    CAIMap* map = SharedPerceptionContext().map;
    const float surface = map ? map->GetSurfaceHeight(r.point) : 0.0f;
    const Vector3 eye{r.point.x, r.point.y, surface + 1.4f};
    const float s = Finite(stay);
    // The upper bound of a stop's length; the draw below starts at a quarter of it. A stay of 4
    // gives 60, so 15 up to 60; a negative stay gives 10 up to 40.
    float m = s >= 0.0f ? s * 15.0f : 40.0f;
    std::uint8_t f = special ? 1 : 0;
    if (f) {
        IPerceptionUnit* self = GetPerceptionUnit();
        CMapObject* unit = GetUnit();
        const bool alert = self && self->GetAlertFlag();
        const bool humanoid = unit && unit->GetModel().compare(0, 4, "unhu") == 0;
        // Such a unit loses the special flag and keeps its separate stops. Any other gets one
        // special stop with the time of all: 3 stops of up to 60 become one of up to 180.
        if (alert || humanoid) {
            f = 0;
        } else {
            m *= float(n);
            n = 1;
        }
    }
    const Vector3 b{Finite(bias.x), Finite(bias.y), Finite(bias.z)};
    for (std::int32_t i = 0; i < n; ++i) {
        float a = 0.0f, t = 0.0f;
        // Draws again while the view is blocked. The seventh draw is taken whatever it sees, and
        // without a map the first, so every stop gets a heading.
        for (int tries = 0; tries < 7; ++tries) {
            // Scales a 32-bit draw to 0 up to 6.3, slightly more than a full circle in radians.
            a = float(double(IsaacNextRandom()) * 6.3 / 4294967296.0);
            t = RandomRange(m / 4.0f, m);
            if (tries == 6 || !map)
                break;
            const Vector3 look{eye.x + 2.0f * (std::cos(a) + b.x), eye.y + 2.0f * (std::sin(a) + b.y),
                               eye.z + 2.0f * b.z};
            if (map->IsLineOfSight(eye, look) == 1.0f)
                break;
        }
        LookStop stop;
        // Built from the same biased sum as the ray tested above, so the unit turns to the
        // direction that was checked and not to the raw angle.
        stop.heading = std::atan2(std::sin(a) + b.y, std::cos(a) + b.x);
        stop.stay = t;
        stop.special = f;
        r.looks.push_back(stop);
    }
}

bool CUnitLogic::FindRandomPoint(const Vector3& z, float radius, Vector3& out) {
    // A negative radius would turn the draw's range inside out.
    if (!std::isfinite(radius) || radius < 0.0f)
        return false;
    // After a failed route search the next calls return at once and count this down, which keeps a
    // unit in a bad spot from searching routes at each call.
    if (searchBackOff >= 1) {
        --searchBackOff;
        return false;
    }
    CMapObject* unit = GetUnit();
    CAIMap* map = SharedPerceptionContext().map;
    if (!unit || !map)
        return false;
    float x = 0.0f, y = 0.0f;
    // Draws in the square until a point falls inside the circle, which about 79 percent of draws
    // do; the bound of eleven keeps the loop finite.
    for (int draw = 0; draw < 11; ++draw) {
        x = RandomRange(-radius, radius);
        y = RandomRange(-radius, radius);
        if (x * x + y * y <= radius * radius)
            break;
    }
    const Vector3 p{z.x + x, z.y + y, 0.0f};
    if (map->GetMaxStepAround(p) > 0.3f)
        return false;
    const float spacing = 2.5f * (host_ ? host_->GetSizeValue() : 0.0f);
    // The list's room is kept between searches (nothing below asks again).
    thread_local std::vector<CMapObject*> near;
    map->GetSectorGrid().QueryRadius(p, near, spacing);
    for (CMapObject* o : near) {
        // Tests the exact ground distance again, so the result does not depend on how finely the
        // grid query selects.
        if (GroundDistanceSquared(o->GetLocalPosition(), p) > spacing * spacing)
            continue;
        // The unit itself counts as a friend.
        if (o == unit)
            return false;
        IPerceptionUnit* other = AsPerceptionUnit(o);
        if (other && perception::IsFriendly(*other, *unit, SharedPerceptionContext().world))
            return false;
    }
    const float d = Distance3(p, unit->GetLocalPosition());
    std::int32_t cost = 0;
    Vector3 end;
    // The cost may be at most 10000 per unit of straight distance: 90000 for a point 9 away,
    // searched with a limit of 37. That failure sets a back-off of 3 calls, never more than 10;
    // the refusals above set none.
    if (!PlanRouteTo(p, d * 3.0f + 10.0f, cost, end) || float(cost) > d * 10000.0f) {
        searchBackOff = std::min(std::int32_t(std::nearbyint(d / 3.0f)), 10);
        return false;
    }
    out = p;
    return true;
}

bool CUnitLogic::IsNearHome(const Vector3& y, float x) const {
    if (GroundDistanceSquared(y, home) <= x * x)
        return true;
    if (previousHome.x == home.x && previousHome.y == home.y && previousHome.z == home.z)
        return false;
    // The distance to the segment from home to the previous home.
    const float sx = previousHome.x - home.x, sy = previousHome.y - home.y;
    // Projects the point on the stretch between the homes. With home (0, 0), previous home (10, 0)
    // and the point (4, 3), t is 0.4 and the nearest spot (4, 0), so any distance from 3 up is
    // near. The clamp keeps the spot between the two ends, and a zero length falls back to home.
    const float len = sx * sx + sy * sy;
    float t = len > 0.0f ? ((y.x - home.x) * sx + (y.y - home.y) * sy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector3 c{home.x + t * sx, home.y + t * sy, 0.0f};
    return GroundDistanceSquared(y, c) <= x * x;
}

// ---------------------------------------------------------------------------
// Help and attackers

void CUnitLogic::CallForHelp(const Vector3& point) {
    CMapObject* unit = GetUnit();
    IPerceptionUnit* self = GetPerceptionUnit();
    CAIMap* map = SharedPerceptionContext().map;
    // Written as a negated comparison so that a NaN radius is refused along with a negative one.
    if (!unit || !self || !map || !(callForHelpRadius >= 0.0f))
        return;
    // The list's room is kept between calls (nothing below asks again).
    thread_local std::vector<CMapObject*> near;
    map->GetSectorGrid().QueryRadius(unit->GetLocalPosition(), near, callForHelpRadius);
    for (CMapObject* o : near) {
        if (o == unit)
            continue;
        IPerceptionUnit* a = AsPerceptionUnit(o);
        if (!a || !perception::IsFriendly(*self, *o, SharedPerceptionContext().world))
            continue;
        // The full distance with height decides, so a friend on another level can be out of range
        // though close on the ground.
        const float d = Distance3(unit->GetLocalPosition(), o->GetLocalPosition());
        if (d > callForHelpRadius)
            continue;
        CPerceptionRecord* r = a->GetPerceptionRecord();
        if (!r)
            continue;
        // The text serves the log channel only; with the channel closed it stays empty and the
        // sound is added all the same.
        std::string text;
        if (AiChannelOpen()) {
            char line[160];
            std::snprintf(line, sizeof line, "Unit %i call for help unit %i from %fm distance", int(unit->GetKey()),
                          int(o->GetKey()), double(d));
            text = line;
        }
        // The sound is placed at the point given, not at the caller, so friends are drawn to the
        // trouble itself.
        r->AddSound(point, 26, text);
    }
}

void CUnitLogic::ReactToAttacker(CMapObject* o) {
    attacker.Assign(o);
    CMapObject* unit = GetUnit();
    IPerceptionUnit* self = GetPerceptionUnit();
    if (!o) {
        // With no known attacker the unit's own position is the best point to offer. A friendly
        // attacker brings no call at all.
        if (unit)
            CallForHelp(unit->GetLocalPosition());
    } else if (!(self && perception::IsFriendly(*self, *o, SharedPerceptionContext().world))) {
        CallForHelp(o->GetLocalPosition());
    }
    if (!alarmFlag && alarmMode == 1)
        alarmFlag = 1;
    if (IPerceptionUnit* ou = AsPerceptionUnit(o))
        if (self)
            record.ForceSee(*self, *ou);
}
