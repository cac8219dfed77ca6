// Actions of the server half: starting and continuing an attack, cast or
// act order, planning the strike against a moving target with the unit's
// turning, the strike tests, pursuit, and the action itself (action state
// 5) up to the strike.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ai/ai_map.h"
#include "ai/path_points.h"
#include "ai/sector_grid.h"
#include "foundation/random.h"
#include "gamedata/spell.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The answer of the tick estimate when the range is never reached.
constexpr float kNeverInRange = 1000000.0f;
// The object flag that keeps a unit's predicted position at its position.
constexpr std::int32_t kNoPrediction = 0x8000000;
// Spell flags.
constexpr std::int32_t kSpellAtPoint = 0x20000000;
// The object flag of a body whose belongings the world keeps.
constexpr std::int32_t kBodyKeptFlag = 0x20000000;
// The object flag of a unit that may not cast.
constexpr std::int32_t kUnitSilencedFlag = 0x10000000;

CMapObject* TargetOf(const CUnitOrder& order) {
    return dynamic_cast<CMapObject*>(order.target.Get());
}

CUnit* AsUnit(CMapObject* object) {
    return object && object->GetClassCode() == CUnit::kClassCode ? static_cast<CUnit*>(object) : nullptr;
}

CUnitServer* HalfOf(CMapObject* object) {
    CUnit* unit = AsUnit(object);
    return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

float Dist2D2(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float Dist3D(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsCast(std::int32_t type) {
    return type == kOrderCastAtPoint || type == kOrderCastAtObject;
}

Vector3 Facing(const CMapObject& object) {
    return ObjectFacing(object);
}

// Tick arithmetic is done in double and saturates here, because converting a value outside the
// 32-bit range to an integer is undefined. For example 3e9 becomes 2147483647 instead of wrapping
// to a negative tick.
std::int32_t ClampTick(double t) {
    return std::int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
}

// Puts a unit's prediction flag back on every exit path.
class NoPredictionGuard {
public:
    // The guard remembers whether it raised the flag itself. If the flag was already up, by an
    // outer guard or for a reason of the unit's own, it stays up afterwards. A null object is
    // accepted and makes the guard do nothing.
    explicit NoPredictionGuard(CMapObject* object) : object_(object) {
        if (object_ && !(object_->GetFlags() & kNoPrediction)) {
            object_->SetFlags(object_->GetFlags() | kNoPrediction);
            set_ = true;
        }
    }
    ~NoPredictionGuard() {
        if (set_)
            object_->SetFlags(object_->GetFlags() & ~kNoPrediction);
    }
    NoPredictionGuard(const NoPredictionGuard&) = delete;
    NoPredictionGuard& operator=(const NoPredictionGuard&) = delete;

private:
    CMapObject* object_;
    bool set_ = false;
};

// Puts a unit back where it stood on every exit path.
class PositionGuard {
public:
    // The object must not be null, since its old position is read before anything else. The move
    // is real while the guard lives: whatever reads the unit's position in that scope sees the
    // borrowed place.
    PositionGuard(CMapObject* object, const Vector3& at) : object_(object), old_(object->GetLocalPosition()) {
        object_->SetLocalPosition(at);
    }
    ~PositionGuard() { object_->SetLocalPosition(old_); }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    CMapObject* object_;
    Vector3 old_;
};

} // namespace

// ---------------------------------------------------------------------------
// Ranges, aim and the strike test

float CUnitServer::GetActionRange(const CUnitOrder& order) {
    if (!unit_)
        return 0.0f;
    // An order with its point flag set asks the unit to stand practically on the point, whatever
    // the order's type, so this test comes before the type is looked at.
    if (order.pointFlag)
        return 0.2f;
    CMapObject* target = TargetOf(order);
    if (IsCast(order.type)) {
        // A unit without a player whose bare hand class is 16 casts at its bare hand reach, and
        // the spell's own range is not consulted. Other casters use the spell's range, or 10 when
        // the order yields no spell.
        if (!unit_->HasPlayer() && unit_->GetUnitStats().bareHandClass == 16)
            return unit_->GetUnitStats().bareHandReach;
        const CSpell* spell = GetOrderSpell(order.parameter);
        return spell ? spell->range : 10.0f;
    }
    if (order.type == kOrderAct) {
        if (!target)
            return 0.0f;
        if (order.parameter == kSkillLootBody)
            return unit_->GetRadius() + 0.3f * target->GetRadius();
        if (CUnit* other = AsUnit(target))
            return unit_->GetReachRadius() + other->GetReachRadius() + 0.6f;
        return target->GetRadius() + unit_->GetRadius() - 0.1f;
    }
    if (order.type == kOrderAttack) {
        const float reach = GetWeaponReach();
        if (CUnit* other = AsUnit(target)) {
            // The margin is a floor under the weapon's reach, not an addition to it. With a reach
            // of 0.4, two units that both have players get 0.4 on top of their reach radii, while
            // any other pair gets 0.6.
            const float margin = unit_->HasPlayer() && other->HasPlayer() ? 0.20000002f : 0.6f;
            return unit_->GetReachRadius() + other->GetReachRadius() + std::max(margin, reach);
        }
        return target ? target->GetRadius() + unit_->GetRadius() + reach : reach;
    }
    return 0.0f;
}

bool CUnitServer::GetAimData(const CUnitOrder& order, AimData& aim) {
    // A false answer means that no line of sight has to be tested, not that the action is
    // impossible: CanStrikeFrom then accepts and EstimateTicksToRange looks at distance alone. The
    // aim is reset first so nothing from an earlier call remains in it.
    aim = AimData{};
    if (!unit_ || order.pointFlag)
        return false;
    CMapObject* target = TargetOf(order);
    if (IsCast(order.type)) {
        CSpell* spell = GetOrderSpell(order.parameter);
        if (!spell)
            return false;
        SpellClassInfo info;
        // Sight is waived only when the spell's class is known and says so. Without a world, or
        // when the lookup fails, the line of sight is still tested.
        IUnitServerWorld* world = GetServerWorld();
        if (world && world->GetSpellClassInfo(*spell, info) && !info.needsSight)
            return false;
        if (AsUnit(target)) {
            aim.unit = target;
        } else {
            aim.point = Vector3{order.point[0], order.point[1], 0.0f};
            aim.point.z = unit_->GetGroundHeight(aim.point.x, aim.point.y) + 1.0f;
        }
        aim.minDistanceSquared = 0.0f;
    } else {
        if (!AsUnit(target))
            return false;
        aim.unit = target;
        // Inside this squared distance, about 3.16 units, the sight test is skipped for attacks
        // and acts. Casts use 0 instead, and since no squared distance is below 0 their sight line
        // is tested at close quarters too.
        aim.minDistanceSquared = 10.0f;
    }
    aim.eyeHeight = unit_->GetFigureHeight();
    return true;
}

// Judges a strike from where the unit stands now at a target that will be at p on the given tick.
// To ask about another standing place, the caller moves the unit first, as CanReachTargetFrom does
// with its guard. Range and turning are not looked at here; PlanAction settles those before it
// calls.
bool CUnitServer::CanStrikeFrom(const CUnitOrder& order, const Vector3& p, std::int32_t tick) {
    if (!unit_)
        return false;
    CMapObject* target = TargetOf(order);
    if (target == unit_ || order.pointFlag)
        return true;
    const Vector3 at = unit_->GetLocalPosition();
    const CUnitStats& stats = unit_->GetUnitStats();
    if (!unit_->HasPlayer() && target) {
        // A unit without a player does not strike beyond its perception, taken as the larger of
        // two values with five percent of slack. If the larger one is 20, a target up to 21 away
        // on the ground plane passes.
        const float limit =
            1.05f * std::max(stats.perceptionA[2][1], perception_[3] * stats.perceptionA[0][1]);
        if (Dist2D2(p, at) > limit * limit)
            return false;
    }
    if ((order.type == kOrderAttack && !WieldsRangedWeapon() && GetWeaponReach() < 3.0f) ||
        order.type == kOrderAct) {
        // A friend standing in the lane of a short melee blow or an act blocks it. Along is the
        // fraction of the way to the target, across the sideways distance. With the target at (2,
        // 0) from the unit, a friend at (1, 0.2) gives 0.5 and -0.2 and blocks; one at (1, 0.5)
        // gives -0.5 across and does not. The outer tenths of the line are ignored.
        const Vector3 v{p.x - at.x, p.y - at.y, p.z - at.z};
        const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
        const float length2D = std::sqrt(v.x * v.x + v.y * v.y);
        // A target on the unit itself leaves no line for a friend to stand in.
        if (length2 > 0.0f && length2D > 0.0f) {
            for (CMapObject* friendObject : logic_.GetSeenFriends()) {
                if (!friendObject || friendObject == target || friendObject == unit_ || friendObject->IsDead())
                    continue;
                // Friends are taken at the same tick as the target's position p, so a friend who
                // will have left the lane by the strike does not block it.
                const Vector3 f = friendObject->PredictPosition(float(tick));
                const Vector3 x{f.x - at.x, f.y - at.y, f.z - at.z};
                const float along = (x.x * v.x + x.y * v.y + x.z * v.z) / length2;
                const float across = (x.x * v.y - x.y * v.x) / length2D;
                if (along > 0.1f && along < 0.9f && across > -0.3f && across < 0.3f)
                    return false;
            }
        }
    }
    if (IsCast(order.type) && (unit_->GetFlags() & kUnitSilencedFlag))
        return false;
    AimData aim;
    if (!GetAimData(order, aim))
        return true;
    Vector3 point = aim.point;
    // For a unit target the sight point is rebuilt over p, on the ground height there, because p
    // may be a predicted place and not the one where the target stands now.
    if (CUnit* aimUnit = AsUnit(aim.unit))
        point = Vector3{p.x, p.y, aimUnit->GetGroundHeight(p.x, p.y) + aimUnit->GetSightHeight()};
    if (Dist2D2(point, at) < aim.minDistanceSquared)
        return true;
    // Without a map there is nothing to block the view, so the strike is allowed.
    CAIMap* map = GetAIMap();
    if (!map)
        return true;
    const Vector3 eye{at.x, at.y, unit_->GetGroundHeight(at.x, at.y) + aim.eyeHeight};
    return map->IsLineOfSight(eye, point) >= 0.1f;
}

// ---------------------------------------------------------------------------
// Planning

bool CUnitServer::BuildMeleeSequence(ActionPlan& plan, const CUnitOrder& order, CMapObject* target,
                                     AnimSequence& out, std::int32_t& strikeTicks) {
    CUnit* targetUnit = AsUnit(target);
    // The body is set as the location before the early return, so a blow at something that is no
    // unit still carries a valid one. Such a blow uses the middle height parameter.
    plan.hitLocation = kBody;
    if (!unit_ || !targetUnit)
        return BuildActionSequence(out, kOrderAttack, 0x2800000u, strikeTicks);
    // The blow aims at the order's location, or at one drawn for a blow
    // aimed anywhere; the target's body settles it on a whole location.
    std::int32_t wanted = order.parameter;
    if (wanted == kHitLocations)
        wanted = animkey::MeleeTableLocation(IsaacNextRandom());
    if (wanted < 0 || wanted >= kHitLocations)
        wanted = kBody;
    // The location stored in the plan may differ from the wanted one. StartAction builds the blow
    // from the stored location, so the animation height below and the damage refer to the same
    // place.
    plan.hitLocation = ChooseHitLocation(targetUnit->GetUnitStats(), wanted, IsaacNextRandom());

    const Vector3 at = unit_->GetLocalPosition();
    const Vector3 aim = targetUnit->GetAimPoint();
    const Vector3 targetAt = targetUnit->GetLocalPosition();
    animkey::MeleeHeights heights;
    heights.attackerBase = unit_->GetGroundHeight(at.x, at.y) + at.z;
    heights.attackerSpan = unit_->GetSightHeight();
    heights.targetBase = targetUnit->GetGroundHeight(aim.x, aim.y) + targetAt.z;
    heights.targetSpan = targetUnit->GetSightHeight();
    const Vector3 from{at.x, at.y, heights.attackerBase};
    const float d = std::sqrt(Dist2D2(aim, from) + (aim.z - from.z) * (aim.z - from.z));
    // The distance handed to the height choice is capped at the action range: a target 3 away with
    // a range of 2 counts as 2. The test for a low strike further down uses the uncapped distance.
    const float b = std::min(d, GetActionRange(order));
    const std::uint32_t heightClass =
        animkey::MeleeHeightClass(heights, plan.hitLocation, b, [] { return IsaacNextRandom(); });
    std::uint32_t parameter = 0;
    // Only units of type 50 use the height class computed above. The rest choose between two fixed
    // parameters by distance.
    if (unit_->GetType() == 50) {
        parameter = heightClass | 0x800000u;
    } else {
        // Others strike low at a target within their reach, else at middle height.
        const float reach =
            unit_->GetRadius() * (unit_->GetUnitStats().reachFactor + 1.0f) + targetUnit->GetReachRadius();
        // With a radius of 0.5, a reach factor of 0.4 and a target reach radius of 0.7, the reach
        // is 0.5 * 1.4 + 0.7 = 1.4, so targets nearer than 1.25 are struck low.
        parameter = reach - 0.15f > d ? 0x3800000u : 0x2800000u;
    }
    return BuildActionSequence(out, kOrderAttack, parameter, strikeTicks);
}

// Looks for the earliest tick at which the action can begin. The sequence is built first, because
// it tells how many ticks n pass between start and strike; then each start tick in a short window
// is tried until the target is in range, the unit has had time to turn and CanStrikeFrom agrees.
// The caller may use the plan only on true: a false answer can leave it untouched, cleared or with
// just a hit location in it.
bool CUnitServer::PlanAction(const CUnitOrder& order, ActionPlan& plan) {
    if (!unit_)
        return false;
    const Vector3 at = unit_->GetLocalPosition();
    const float u0 = GetActionRange(order);
    if (order.pointFlag && Dist2D2(Vector3{order.point[0], order.point[1], 0.0f}, at) > u0 * u0)
        return false;
    plan.Clear();
    CMapObject* target = TargetOf(order);
    CUnit* targetUnit = AsUnit(target);
    const std::int32_t now = Now();
    const float actions = unit_->GetUnitStats().actions;

    AnimSequence sequence;
    std::int32_t n = 0;
    CSpell* spell = IsCast(order.type) ? GetOrderSpell(order.parameter) : nullptr;
    SpellClassInfo info;
    IUnitServerWorld* world = GetServerWorld();
    const bool haveInfo = spell && world && world->GetSpellClassInfo(*spell, info);
    if (order.type == kOrderAttack) {
        BuildMeleeSequence(plan, order, target, sequence, n);
    } else if (IsCast(order.type)) {
        std::int32_t c = 0;
        // The cast time shrinks as the unit's actions grow: a cast time of 2 with 1.5 actions
        // gives 2 * 15 / 1.5 = 20 ticks. Without actions or class data the count stays 0, which
        // also avoids a division by zero.
        if (spell && actions > 0.0f && haveInfo)
            c = ClampTick(std::nearbyint(double(info.castTime) * 15.0 / double(actions)));
        BuildCastSequence(sequence, c, n);
    } else if (order.type == kOrderAct) {
        BuildActionSequence(sequence, kOrderAct, std::uint32_t(order.parameter), n);
    } else {
        return false;
    }
    // At least one tick lies between start and strike, so the strike tick is later than the start
    // tick and StepAction can begin the sequence before it delivers.
    n = std::max(n, 1);

    // A point order has already passed its range test at the top. The huge range switches off the
    // distance test in the loop, which leaves the turning and the strike test to decide.
    const float u = order.pointFlag ? 1e10f : u0;
    const float u2 = u * u;
    const Vector3 facing = Facing(*unit_);
    const float h = std::atan2(facing.y, facing.x);
    float moveSpeed = 0.0f, turnSpeed = 0.0f;
    unit_->GetMoveSpeeds(moveSpeed, turnSpeed);
    // A unit that cannot turn tries three ticks and strikes only straight ahead.
    const bool canTurn = turnSpeed > 0.0f && std::isfinite(turnSpeed);
    // The window covers half a turn, the longest a unit can need, plus three ticks. At a turn
    // speed of 0.2 that is 16 + 3 = 19 ticks. The cap of 4096 bounds the loop for units that turn
    // extremely slowly.
    const std::int32_t window =
        canTurn ? ClampTick(std::min(std::nearbyint(double(kPi) / double(turnSpeed)) + 3.0, 4096.0)) : 3;

    Vector3 p = target ? target->GetPosition() : Vector3{order.point[0], order.point[1], order.point[2]};
    if (targetUnit)
        p = targetUnit->GetPosition();
    Vector3 v{p.x - at.x, p.y - at.y, p.z - at.z};
    const float d2 = v.x * v.x + v.y * v.y;

    float k = u2;
    bool predict = false;
    std::int32_t flight = 0;
    if (targetUnit) {
        const float dot = v.x * facing.x + v.y * facing.y + v.z * facing.z;
        // A target out of range, or about 60 degrees or more off the facing, is followed tick by
        // tick if it moves, and half a unit of extra range is tolerated. On level ground the
        // comparison holds when the cosine of the angle is 0.5 or less.
        if (d2 > u2 || 0.5f * std::sqrt(d2) >= dot) {
            k = (u + 0.5f) * (u + 0.5f);
            predict = targetUnit->IsMoving();
        } else {
            // A target already in range and in front is planned against where it stands now, and
            // the tolerated range grows by what it may walk meanwhile. With move speed 0.1, n 8,
            // window 20 and range 2 this is 0.1 * 18 * 0.5 + 2.5 = 3.4. IsActionValid later
            // measures against this wider range.
            const float reachOut = targetUnit->GetMoveSpeed() * float(n + window / 2) * 0.5f + u + 0.5f;
            k = reachOut * reachOut;
            predict = false;
        }
        // A cast at a moving unit always leads the target, overriding the choice above. Spells
        // that act at a point also add the projectile's flight: distance 12 at speed 10 gives 12 *
        // 15 / 10 - 3 = 15 ticks of further prediction.
        if (IsCast(order.type) && !order.pointFlag && targetUnit->IsMoving()) {
            predict = true;
            if (spell && (spell->spellFlags & kSpellAtPoint) && haveInfo && info.projectileSpeed > 0.0f)
                flight = ClampTick(std::trunc(std::sqrt(d2) * 15.0f / info.projectileSpeed - 3.0f));
            // A negative parameter refers to a quick item. When that item is not found, the flight
            // time is dropped again.
            if (order.parameter < 0 && !GetCastQuickItem(order.parameter))
                flight = 0;
        }
    }
    plan.rangeSquared = k;

    float previous = 1e30f;
    for (std::int32_t i = 0; i < window; ++i) {
        if (predict) {
            p = target->PredictPosition(float(now + n + flight + i));
            v = Vector3{p.x - at.x, p.y - at.y, p.z - at.z};
        }
        const float dd = v.x * v.x + v.y * v.y;
        const float last = previous;
        previous = dd;
        if (dd > u2) {
            // Out of range, the loop waits as long as the target is not getting farther away. The
            // first pass always waits, since the previous distance starts at 1e30. A target that
            // stands still out of range never counts as receding, so the window runs out and the
            // answer is false.
            if (!(dd > last))
                continue;
            // A receding target ends the search once it passes the tolerated range. Between the
            // plain and the tolerated range the strike is still attempted: with range 2 and
            // tolerance 2.5, a target at 2.3 moving away goes on to the turning test.
            if (dd >= k)
                return false;
        }
        if (!(v.x == 0.0f && v.y == 0.0f) && target != unit_) {
            float a = std::fabs(std::atan2(v.y, v.x) - h);
            // The angles are taken the short way round. With a facing of 3.0 and a target
            // direction of -3.0 the raw difference is 6.0, which becomes about 0.28.
            if (a > kPi)
                a = 2.0f * kPi - a;
            if (a > 0.01f) {
                if (!canTurn)
                    continue;
                // Start ticks too early for the turn to be finished are skipped. A turn of 1.0 at
                // speed 0.3 needs trunc(3.33) + 1 = 4 ticks, so the action starts no earlier than
                // four ticks from now.
                if (double(i) < std::trunc(double(a) / double(turnSpeed)) + 1.0)
                    continue;
            }
        }
        // A failed strike test ends the planning at once; later ticks are not tried. The callers
        // respond by pursuing or by looking for another place to stand.
        if (!CanStrikeFrom(order, p, now + n + i))
            return false;
        // The key decides how BeginAction turns the unit: -1 makes it turn to the planned
        // direction, another key makes it face that object. Spells that act at a point are
        // switched to -1 further down even when they were ordered at a target.
        plan.targetKey = target ? target->GetKey() : -1;
        plan.startTick = now + i;
        plan.strikeTick = now + i + n;
        plan.sequence = sequence;
        // Parameter 6 stands for a blow aimed anywhere, so any other value counts as a called
        // shot.
        plan.calledShot = order.parameter != 6 ? 1 : 0;
        plan.direction = v;
        if (IsCast(order.type)) {
            plan.castFlag = 1;
            if (spell) {
                if (spell->spellFlags & kSpellAtPoint)
                    plan.targetKey = -1;
                const int index = spell->GetPrototypeIndex();
                // Prototypes 40 and 41 have fixed kinds whatever their class data says. Kind 8
                // stands for unknown: it lies outside the effect table in StepAction, which then
                // shows its default effect.
                plan.projectileKind = index == 40 ? 1 : index == 41 ? 0 : haveInfo ? info.projectileKind : 8;
            } else {
                plan.projectileKind = 8;
            }
        }
        if (order.type != kOrderAttack)
            plan.hitLocation = kBody;
        return true;
    }
    return false;
}

// Asks whether the action could be done against the target where it is now. The target is held
// still for the test and the plan is thrown away. It is not free of side effects: planning an
// attack on a unit draws from the shared random generator.
bool CUnitServer::ProbeAction(const CUnitOrder& order) {
    NoPredictionGuard still(AsUnit(TargetOf(order)));
    ActionPlan scratch;
    return PlanAction(order, scratch);
}

bool CUnitServer::CanReachTargetHeight(const CUnitOrder& order) {
    CUnit* target = AsUnit(TargetOf(order));
    if (!target || target->IsDead() || target->GetAiLayer() != 0)
        return true;
    if (!((order.type == kOrderAttack && !WieldsRangedWeapon()) || order.type == kOrderAct))
        return true;
    const UnitPrototype* prototype = target->GetPrototypeRecord();
    const float hover = prototype ? prototype->hoverHeight : 0.0f;
    return target->GetLocalPosition().z + hover < 1.5f;
}

bool CUnitServer::CanReachTarget(const CUnitOrder& order) {
    return CanReachTargetHeight(order) && ProbeAction(order);
}

bool CUnitServer::CanReachTargetFrom(const CUnitOrder& order, const Vector3& point) {
    if (!unit_ || !CanReachTargetHeight(order))
        return false;
    PositionGuard moved(unit_, point);
    return ProbeAction(order);
}

// Replays the walk on a scratch motion plan, looking at every fifth tick, and returns how many
// ticks after the route's start the order's range and sight are first met. The unit itself is not
// moved. The target is taken where it stands, so the answer is an estimate for the order feedback.
float CUnitServer::EstimateTicksToRange(const CUnitOrder& order, const CRoute& route) {
    if (!unit_ || route.GetType() != kMotionMove)
        return 0.0f;
    CMotionPlan scratch;
    scratch.SetSpeeds(0.5f, 1e10f);
    scratch.BuildFromRoute(route);
    AimData aim;
    const bool sight = GetAimData(order, aim);
    const float u = GetActionRange(order);
    CMapObject* target = TargetOf(order);
    const Vector3 p = target ? target->GetPosition() : Vector3{order.point[0], order.point[1], order.point[2]};
    IUnitServerWorld* world = GetServerWorld();
    IRouteObjects* objects = world ? world->GetRouteObjects() : nullptr;
    const std::int32_t start = route.GetHeader().startTick;
    bool aimTaken = false;
    // The height of -1000 cannot match a sample, whose height is always 0, so the first comparison
    // never mistakes the start of the walk for its end.
    Vector3 last{0.0f, 0.0f, -1000.0f};
    // The walk ends with the plan's last tick, which the path's length at
    // the plan speed bounds: a plan that never settles is not followed
    // further than it lasts.
    double length = 0.0;
    float fromX = route.GetHeader().startX, fromY = route.GetHeader().startY;
    for (const PathPoint& point : route.GetMotionPoints().Points()) {
        length += std::hypot(double(point.x) - fromX, double(point.y) - fromY);
        fromX = float(point.x);
        fromY = float(point.y);
    }
    // Twice the time the path takes at the plan speed, plus ten ticks: a path 20 long gives 20 /
    // 0.5 * 2 + 10 = 90. The cap keeps a huge length from making the loop endless.
    const std::int64_t end = std::int64_t(std::min(length / 0.5 * 2.0, 1.0e7)) + 10;
    for (std::int64_t t = 0; t <= end; t += 5) {
        MotionSample sample;
        scratch.EvaluateAt(objects, route, ClampTick(double(start) + double(t)), sample);
        const Vector3 position{sample.x, sample.y, 0.0f};
        // Two equal samples in a row mean that the walk has ended, and that time is returned
        // without the range being tested again.
        if (position.x == last.x && position.y == last.y && position.z == last.z)
            return float(t);
        last = position;
        // Routes count in half units, so positions are halved before they are compared with world
        // positions. The same conversion appears wherever a route's goal is read.
        const Vector3 world2{position.x * 0.5f, position.y * 0.5f, 0.0f};
        if (Dist2D2(world2, p) > u * u)
            continue;
        if (!sight)
            return float(t);
        // The aim point is fetched once, when the walk first comes into range, and kept for the
        // later samples.
        if (aim.unit && !aimTaken) {
            aim.point = aim.unit->GetAimPoint();
            aimTaken = true;
        }
        if (Dist2D2(world2, aim.point) < aim.minDistanceSquared)
            return float(t);
        CAIMap* map = GetAIMap();
        const Vector3 eye{world2.x, world2.y, unit_->GetGroundHeight(world2.x, world2.y) + aim.eyeHeight};
        if (!map || map->IsLineOfSight(eye, aim.point) >= 0.1f)
            return float(t);
    }
    return kNeverInRange;
}

// ---------------------------------------------------------------------------
// Starting and continuing an action order

void CUnitServer::ContinueAction() {
    // Decides whether the current order is still worth pursuing. If it is valid, reachable and its
    // target is seen, StartAction carries on; otherwise the player is told why, the order is
    // dropped and the action ends softly. The unreachable mark is set by Pursue, so a failed
    // pursuit is reported on the next call here.
    if (!unit_)
        return;
    CMapObject* target = TargetOf(current_);
    bool seen = true;
    if (unit_->HasPlayer() && AsUnit(target)) {
        // The brain knows its own side; anyone else must be seen by it or
        // by the player. A dead unit leaves every seen list for the brain's
        // corpses, so a body the brain has noticed there is known too:
        // otherwise no player could ever loot a fallen enemy.
        CUnit* other = AsUnit(target);
        const bool knows = other->GetSide() == unit_->GetSide() || other->GetPlayer() == unit_->GetPlayer() ||
                           std::find(logic_.GetSeenFriends().begin(), logic_.GetSeenFriends().end(), target) !=
                               logic_.GetSeenFriends().end() ||
                           (other->IsDead() && logic_.GetRecord().IsCorpse(target));
        IUnitServerWorld* world = GetServerWorld();
        if (!knows)
            seen = world && world->PlayerSees(unit_->GetPlayer(), *target);
    }
    bool valid = !(IsCast(current_.type) && (unit_->GetFlags() & kUnitSilencedFlag));
    if (valid) {
        if (target) {
            // Dead targets stay valid for looting and science alone; an attack, a cast or another
            // act ends when its target dies.
            valid = !target->IsDead() ||
                    (current_.type == kOrderAct &&
                     (current_.parameter == kSkillLootBody || current_.parameter == kSkillScience));
        } else {
            const CSpell* spell = IsCast(current_.type) ? GetOrderSpell(current_.parameter) : nullptr;
            // Without a target object, an order with a point must be a cast, and one without a
            // point needs a spell that acts at a point.
            valid = current_.pointFlag ? IsCast(current_.type) : spell && (spell->spellFlags & kSpellAtPoint);
        }
    }
    if (valid && !unreachable_ && seen) {
        StartAction();
        return;
    }
    if (unreachable_) {
        orderDone_ = 1;
        NotifyPlayer(current_.type == kOrderAttack ? 11 : 14);
    }
    if (!seen) {
        orderDone_ = 1;
        NotifyPlayer(18);
    }
    current_.Clear();
    // A stand order is queued when nothing else waits, so the unit is not left without a next
    // order after the current one is cleared.
    if (pending_.type == kOrderNone)
        pending_.type = kOrderStand;
    EndAction(false);
}

void CUnitServer::StartAction() {
    if (!unit_)
        return;
    postureForAction_ = 0;
    const std::int32_t now = Now();
    // Ends the order without starting the action. FinishOrder is called only when no order is
    // pending, so a waiting order is left to take over.
    auto endOrder = [this] {
        current_.Clear();
        if (pending_.type == kOrderNone)
            FinishOrder();
    };
    // Between blows an attacker does not plan at all; it keeps close to its target through Pursue
    // until the next strike is allowed.
    if (current_.type == kOrderAttack && now < nextStrikeTick_) {
        Pursue();
        return;
    }
    // The weapon is settled before planning, because the range, the friend lane and the height
    // test all depend on the weapon in hand.
    SwitchWeapon();
    if (!PlanAction(current_, actionPlan_)) {
        Pursue();
        return;
    }
    CMapObject* target = TargetOf(current_);
    CUnit* targetUnit = AsUnit(target);
    if (current_.type == kOrderAct && current_.parameter == kSkillLootBody && target && IsBodyBeingLooted(*target)) {
        endOrder();
        return;
    }
    // Posture wish (a running unit stands: posture states keep running as
    // standing with the run bit).
    ReadPostureState();
    bool wish = false;
    if (IsCast(current_.type) && unit_->GetType() == 50) {
        // A caster of type 50 only has to rise from lying to crawling. Other casters, and all
        // attackers, must stand. Acts leave the posture as it is.
        if (currentPosture_.posture == kPostureLying) {
            wish = true;
            SetWantedPosture(kPostureCrawling);
        }
    } else if (current_.type != kOrderAct) {
        if (currentPosture_.posture != kPostureStanding) {
            wish = true;
            SetWantedPosture(kPostureStanding);
        }
    }
    ReadPostureState();
    // When a posture change begins, the action waits and the order stays current. The plan made
    // above is not begun, so its ticks do not matter.
    if (ApplyPostureChange()) {
        postureForAction_ = 1;
        return;
    }
    if (wish && currentPosture_.posture != wantedPosture_.posture) {
        // The footprint of the wished posture does not fit here.
        orderDone_ = 1;
        endOrder();
        return;
    }
    if (!CanReachTargetHeight(current_)) {
        NotifyPlayer(12);
        endOrder();
        return;
    }
    if (current_.type == kOrderAttack) {
        if (actionPlan_.startTick < nextStrikeTick_) {
            Pursue();
            return;
        }
        const CUnitStats& stats = unit_->GetUnitStats();
        // The weapon's own attack time is not among the item data yet: both
        // use the bare hand's.
        const double t = std::trunc(double(stats.bareHandAttackTime));
        const double a = double(stats.actions);
        // No actions at all: no recovery.
        const std::int32_t wait = a > 0.0 && std::isfinite(t / a) ? ClampTick(std::nearbyint(t * 15.0 / a)) : 0;
        // The recovery counts from now, not from the strike. An attack time of 30.7 is cut to 30,
        // and with 2 actions gives 30 * 15 / 2 = 225 ticks. Taking the larger value means a later
        // strike tick already set is never brought forward.
        nextStrikeTick_ = std::max(nextStrikeTick_, ClampTick(double(now) + double(std::max(wait, 0))));
    }
    if (IsCast(current_.type) && !CanPayForCast(current_)) {
        // A parameter of 0 or more is a spell slot and a negative one a quick item, and the two
        // have different messages.
        NotifyPlayer(current_.parameter >= 0 ? 15 : 17);
        orderDone_ = 1;
        endOrder();
        return;
    }
    // When the target's own current order is aimed at this unit, tracking is switched off, and
    // BeginAction passes 0 instead of the strike tick to the facing route.
    bool track = true;
    if (CUnitServer* other = HalfOf(target))
        if (other->GetCurrentOrder().target.Get() == unit_)
            track = false;
    std::uint8_t tag = 0;
    if (current_.type == kOrderAttack && targetUnit) {
        // A backstab needs the attacker behind the target, a melee weapon, and a target that is
        // not in a combat stance. A target without a server half has no stance to prevent it.
        bool backstab = unit_->IsBehind(*targetUnit);
        CUnitServer* other = HalfOf(target);
        if ((other && other->GetWantedPosture().combatStance) || WieldsRangedWeapon())
            backstab = false;
        // The blow and the question whether it hits are settled now, before the animation starts.
        // A miss marks the steps with tag 1, and DeliverAction later uses this same stored blow.
        BuildBlow(blow_, backstab, actionPlan_.hitLocation, actionPlan_.calledShot != 0);
        if (other && !other->DecideHit(blow_, this))
            tag = 1;
    }
    BeginAction(track, tag);
}

bool CUnitServer::IsBodyBeingLooted(CMapObject& body) {
    // For a body whose belongings the world keeps, the world alone decides, and a missing world
    // counts as a refusal. Other bodies are checked against the friends this unit has seen.
    if (body.GetFlags() & kBodyKeptFlag) {
        IUnitServerWorld* world = GetServerWorld();
        return !(world && unit_ && world->CanLootBody(body, unit_->GetPlayer()));
    }
    for (CMapObject* friendObject : logic_.GetSeenFriends()) {
        if (!friendObject || friendObject == unit_ || friendObject->IsDead())
            continue;
        CUnitServer* other = HalfOf(friendObject);
        if (!other)
            continue;
        // A friend who is merely walking to the body does not claim it. It must be carrying out
        // the looting or changing posture for it.
        const CUnitOrder& order = other->GetCurrentOrder();
        if (order.type == kOrderAct && order.parameter == kSkillLootBody && order.target.Get() == &body &&
            (other->GetActionState() == kActionCarryOut || other->IsChangingPostureForAction()))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Pursuit

void CUnitServer::Pursue() {
    // Brings the unit to where its order can be carried out. Against an object it stands and waits
    // if the target is in range or will come into it, keeps a route that is still good, or plans a
    // new one to where the two should meet. A failure sets the unreachable mark, which
    // ContinueAction acts on. Orders for a point, or without a target, take the shorter path at
    // the end.
    if (!unit_)
        return;
    // A pursuer's routes take every open tile at one cost until a move
    // order starts.
    unit_->SetWaterFlag(true);
    CAIMap* map = GetAIMap();
    const std::int32_t now = Now();
    routeBook_.waitingAllowed = 1;
    auto standing = [this] {
        if (actionState_ == kActionStandIdle)
            return;
        const AnimSequence& stand = GetStandSequence();
        if (!currentSequence_.SameAs(stand)) {
            AnimSequence started = stand;
            // A unit with no animation running starts its stand sequence 0 to 50 ticks in the
            // past, so units that come to rest together do not move in step.
            if (currentSequence_.Empty() && currentSequence_.start == -1)
                started.start = ClampTick(double(Now()) - double(IsaacNextRandom() % 51u));
            StartSequence(started);
        }
        StandStill();
        actionState_ = kActionStandIdle;
    };
    CMapObject* target = TargetOf(current_);
    if (!current_.pointFlag && target) {
        const float u = GetActionRange(current_);
        const Vector3 at = unit_->GetLocalPosition();
        Vector3 p = target->GetPosition();
        CUnit* targetUnit = AsUnit(target);
        const bool moves = targetUnit && targetUnit->IsMoving();
        // A still target in range that can be struck leaves nothing to walk for; the unit just
        // waits for its next strike.
        if (!moves && Dist2D2(p, at) <= u * u && CanStrikeFrom(current_, p, now)) {
            standing();
            return;
        }
        if (moves) {
            // For a moving target the unit waits if it could still close the gap by 16 ticks after
            // its next strike. With the strike 10 ticks off, k is 26; a predicted gap of 3, range
            // 1 and v 0.1 need 20 ticks, so it stands.
            const std::int32_t k = nextStrikeTick_ - now + 16;
            if (k > 0) {
                const Vector3 q = target->PredictPosition(float(nextStrikeTick_ + 16));
                const float v = unit_->GetMoveSpeed() * 0.5f;
                if (v > 0.0f && float(k) > (Dist3D(q, at) - u) / v) {
                    standing();
                    return;
                }
            }
        }
        // A walk planned for a meeting at least 16 ticks away is left alone, which avoids planning
        // a new route on each call.
        if (actionState_ != kActionStopped && actionState_ != kActionStandIdle && pursuitTick_ - now >= 16)
            return;
        CMapObject* pursued = target;
        if (waiting_) {
            CUnitServer* blocker = HalfOf(GetBlockingUnit());
            // If the unit in the way is after the same target and not yet striking, follow it
            // instead of the target. Otherwise the waiting ends. The test on the order type relies
            // on attack and the casts being neighbours in the enumeration.
            if (blocker && blocker->GetCurrentOrder().type >= kOrderAttack &&
                blocker->GetCurrentOrder().type <= kOrderCastAtObject &&
                blocker->GetCurrentOrder().target.Get() == target && blocker->GetActionState() != kActionCarryOut) {
                pursued = GetBlockingUnit();
            } else {
                waiting_ = 0;
                blocking_.Reset();
            }
        }
        p = pursued->GetPosition();
        const float d = Dist3D(p, at);
        float c = unit_->GetMoveSpeed();
        CUnit* pursuedUnit = AsUnit(pursued);
        if (pursuedUnit && pursuedUnit->IsMoving() && d > 0.0f) {
            const Vector3 f = ObjectFacing(*pursuedUnit);
            const float dot = (f.x * (p.x - at.x) + f.y * (p.y - at.y) + f.z * (p.z - at.z)) / d;
            // This is the closing speed. At an own speed of 0.2, a target fleeing straight away at
            // 0.1 gives 0.1, and one coming straight on gives 0.3. The floor of 0.1 below keeps
            // the division sound when the target is as fast or faster.
            c = unit_->GetMoveSpeed() - pursuedUnit->GetMoveSpeed() * dot;
        }
        c = std::max(c, 0.1f);
        const double e = std::nearbyint(double(d - u) / double(c));
        // With distance 6, range 1 and closing speed 0.2 the meeting is 25 ticks away. The bounds
        // of 2 and 64 keep the prediction from reaching too far ahead, and a result that is not
        // finite counts as 64.
        const std::int32_t ticks = std::int32_t(std::clamp(std::isfinite(e) ? e : 64.0, 2.0, 64.0));
        const std::int32_t meet = now + ticks;
        const Vector3 q = pursued->PredictPosition(float(meet));
        const float limit = unit_->GetEngageCost(d) + 5.0f;
        if (actionState_ == kActionFollowRoute) {
            const Vector3 goal{route_.GetGoalX() * 0.5f, route_.GetGoalY() * 0.5f, 0.0f};
            // The tolerance grows with distance: from 9 away, a route whose goal lies within 1 of
            // the new meeting point is kept, and just its length limit is renewed. Close to the
            // target the route is replanned for smaller changes.
            const float near = (d + 1.0f) * 0.1f;
            if (Dist2D2(goal, q) <= near * near) {
                routeBook_.lengthLimit = limit;
                return;
            }
        }
        if (Dist2D2(at, q) <= 0.1f)
            return;
        bool planned = false;
        {
            // The target does not block its own pursuit; lifting it leaves
            // the path finder's graph alone.
            const bool graph = map && map->GetGraphUpdates();
            if (map)
                map->SetGraphUpdates(false);
            // The target goes back on the grid only if it was really taken off, and the graph
            // setting returns to what it was, so planning leaves both as it found them.
            const bool lifted = map && targetUnit && map->GetSectorGrid().RemoveObject(targetUnit);
            planned = PlanRouteTo(q, limit);
            if (lifted)
                map->GetSectorGrid().AddObject(targetUnit);
            if (map)
                map->SetGraphUpdates(graph);
        }
        if (!planned) {
            unreachable_ = 1;
            return;
        }
        const Vector3 end{route_.GetGoalX() * 0.5f, route_.GetGoalY() * 0.5f, 0.0f};
        // A route may end short of the meeting point. If its end is outside the range, walking it
        // would not help, so the unit stops and the order counts as unreachable.
        if (Dist2D2(end, q) > u * u) {
            StandStill();
            SetActionState(kActionStopped);
            unreachable_ = 1;
            return;
        }
        pursuitTick_ = meet;
        return;
    }
    // A point, or no target.
    const Vector3 point{current_.point[0], current_.point[1], 0.0f};
    if (actionState_ == kActionFollowRoute) {
        const Vector3 goal{route_.GetGoalX() * 0.5f, route_.GetGoalY() * 0.5f, 0.0f};
        if (Dist2D2(goal, point) <= 0.09f)
            return;
    }
    // The route must end within 0.3 of the point, or at a place from which the action works
    // anyway. If neither holds, the player is told and the order dropped here, without the
    // unreachable mark.
    if (PlanRouteTo(point, kUsualRouteLimit)) {
        const Vector3 end{route_.GetGoalX() * 0.5f, route_.GetGoalY() * 0.5f, 0.0f};
        if (Dist2D2(end, point) <= 0.09f)
            return;
        if (CanReachTargetFrom(current_, end))
            return;
    }
    NotifyPlayer(current_.type == kOrderAttack ? 11 : 14);
    current_.Clear();
    if (pending_.type == kOrderNone)
        FinishOrder();
    orderDone_ = 1;
}

// ---------------------------------------------------------------------------
// The action (state 5)

void CUnitServer::BeginAction(bool track, std::uint8_t tag) {
    if (!unit_)
        return;
    // The tag has to be written before StepAction starts the sequence, since that copies the steps
    // out of the plan.
    for (AnimStep& step : actionPlan_.sequence.steps)
        step.tag = tag;
    if (actionState_ >= kActionPlayOnce) {
        AnimSequence stand = GetStandSequence();
        stand.start = -1;
        StartSequence(stand);
    }
    SetActionState(kActionCarryOut);
    const std::int32_t now = Now();
    // Both routes carry the start and strike ticks of the plan, so the turn runs on the same clock
    // as the animation. StepAction reads the unit's direction from this route.
    if (actionPlan_.targetKey == -1)
        route_.StartTimedTurn(now, unit_, actionPlan_.direction, actionPlan_.strikeTick, actionPlan_.startTick);
    else
        route_.StartFaceObject(now, unit_, actionPlan_.targetKey, track ? actionPlan_.strikeTick : 0,
                               actionPlan_.startTick);
    TellRouteChanged();
    SetMovingMark(false);
}

void CUnitServer::StepAction() {
    // Runs one tick of the action: the sequence begins exactly on the start tick, the unit turns
    // until the strike, and from the strike tick on the action is delivered. The start is compared
    // for equality, so this must be called on that very tick for the animation and the cast effect
    // to appear.
    if (!unit_)
        return;
    const std::int32_t now = Now();
    IUnitServerWorld* world = GetServerWorld();
    if (now == layerRefreshTick_)
        RecomputeLayer();
    if (now == actionPlan_.startTick) {
        StartSequence(actionPlan_.sequence);
        const UnitStatsRecord* record = unit_->GetStatsRecord();
        if (actionPlan_.castFlag && record && record->castCarriesEffect && world) {
            static const int kEffectTypes[8] = {8231, 8232, 8233, 8235, 8234, 8237, 8238, 8236};
            const int kind = actionPlan_.projectileKind;
            world->ShowCastEffect(*unit_, kind >= 0 && kind < 8 ? kEffectTypes[kind] : 8203);
        }
    }
    if (now < actionPlan_.strikeTick) {
        MotionSample sample;
        if (world && plan_.EvaluateAt(world->GetRouteObjects(), route_, now, sample)) {
            SetMovingMark(false);
            const Vector3 dir{sample.dirX, sample.dirY, sample.dirZ};
            // A direction without a horizontal part gives no heading, so the unit then keeps the
            // way it faces.
            if (dir.x != 0.0f || dir.y != 0.0f)
                unit_->TurnToDirection(dir);
        }
        return;
    }
    const std::int32_t location = actionPlan_.hitLocation;
    // The plan is cleared only after delivery. The state then lets the rest of the animation play
    // out while the unit stands still.
    DeliverAction(location);
    actionPlan_.Clear();
    SetActionState(kActionPlayOnce);
    if (world)
        world->RemoveCastEffect(*unit_);
    StandStill();
}

// Breaks off an action. If it has not started, or must end at once, the unit simply stops.
// Otherwise a started animation is shortened and allowed to finish, unless one of its steps is
// endless, which would never let the unit go.
void CUnitServer::EndAction(bool immediate) {
    if (!unit_)
        return;
    const std::int32_t now = Now();
    IUnitServerWorld* world = GetServerWorld();
    if (world && actionState_ == kActionCarryOut)
        world->RemoveCastEffect(*unit_);
    if (immediate || now < actionPlan_.startTick) {
        SetActionState(kActionStopped);
    } else {
        const auto& steps = actionPlan_.sequence.steps;
        bool endless = false;
        for (const AnimStep& step : steps)
            endless = endless || step.ticks == kAnimEndless;
        if (endless) {
            SetActionState(kActionStopped);
            actionPlan_.Clear();
            StandStill();
            return;
        }
        if (steps.size() == 3) {
            const std::size_t left = currentSequence_.steps.size();
            const bool holds = steps[1].mode == kAnimModeHold;
            // With the hold already reached, the first and third steps become one and the start is
            // set back by the first step's length. For steps of 5, a hold and 7, the result lasts
            // 12 ticks and stands at tick 5, so just the closing part is left to play.
            if (left == 2 && holds) {
                AnimSequence cut;
                cut.Append(steps[0]);
                cut.steps[0].ticks = steps[0].ticks + steps[2].ticks;
                cut.start = now - steps[0].ticks;
                currentSequence_ = cut;
            } else if (left == 3) {
                // With all three steps left, the original start is kept, so playback does not
                // jump. A hold is folded into one step as above; another middle step is cut out
                // and its neighbours are joined.
                if (holds) {
                    AnimSequence cut;
                    cut.Append(steps[0]);
                    cut.steps[0].ticks = steps[0].ticks + steps[2].ticks;
                    cut.start = currentSequence_.start;
                    currentSequence_ = cut;
                } else {
                    AnimSequence cut;
                    cut.Append(steps[0]);
                    cut.Append(steps[2]);
                    cut.start = currentSequence_.start;
                    StartSequence(cut);
                }
            }
        }
        SetActionState(kActionPlayOnce);
    }
    actionPlan_.Clear();
    StandStill();
}

// Tests whether the current order still holds against its target. The target is taken where it
// will be at the strike tick and measured against the tolerated range stored by PlanAction, so a
// small drift out of the plain range does not spoil an action under way.
bool CUnitServer::IsActionValid() {
    if (!unit_)
        return false;
    const std::int32_t type = current_.type;
    if (IsCast(type) && (unit_->GetFlags() & kUnitSilencedFlag))
        return false;
    if (type == kOrderCastAtPoint)
        return true;
    if (type != kOrderAttack && type != kOrderCastAtObject && type != kOrderAct)
        return false;
    CMapObject* target = TargetOf(current_);
    if (!target) {
        const CSpell* spell = IsCast(type) ? GetOrderSpell(current_.parameter) : nullptr;
        return spell && (spell->spellFlags & kSpellAtPoint);
    }
    if (target->IsDead() &&
        !(type == kOrderAct && (current_.parameter == kSkillLootBody || current_.parameter == kSkillScience)))
        return false;
    const Vector3 p = target->PredictPosition(float(actionPlan_.strikeTick));
    return Dist2D2(p, unit_->GetLocalPosition()) <= actionPlan_.rangeSquared;
}

bool CUnitServer::HasTimeBeforeStrike(std::int32_t ticks) const {
    // The answer is no only for an attacker standing idle whose next strike comes sooner than the
    // given ticks. At tick 100 with the strike at 110, 16 ticks are too many. The sum is taken in
    // 64 bits so a large count cannot overflow.
    return !(current_.type == kOrderAttack && actionState_ == kActionStandIdle &&
             std::int64_t(nextStrikeTick_) < std::int64_t(Now()) + ticks);
}

void CUnitServer::DeliverAction(std::int32_t hitLocation) {
    if (!unit_)
        return;
    CMapObject* target = TargetOf(current_);
    if (current_.type == kOrderAttack) {
        DeliverMeleeBlow(target, blow_);
        // An attack order stays current after the blow, so the unit strikes again. Once the
        // location it was ordered to hit is no longer whole, the order changes to anywhere. Casts
        // and acts are done once and cleared below.
        if (CUnit* victim = AsUnit(target))
            if (hitLocation >= 0 && hitLocation < 6 &&
                victim->GetUnitStats().locations[hitLocation].state != kWhole && current_.parameter == hitLocation)
                current_.parameter = 6;
        return;
    }
    if (IsCast(current_.type))
        DeliverCast();
    else if (current_.type == kOrderAct)
        DeliverAct(target);
    current_.Clear();
    if (pending_.type == kOrderNone)
        FinishOrder();
}

// ---------------------------------------------------------------------------
// The action orders and their validation

int CUnitServer::OrderAttack(CMapObject* target, std::int32_t location, bool run, int eventCode) {
    // Hit locations are 0..5 and 6 for anywhere; the location comes from
    // players' orders, and a save could not be read back with another.
    if (!unit_ || !target || target == unit_ || location < 0 || location > 6)
        return 0;
    // A location that is no longer whole is not accepted as an aim; the order becomes one for
    // anywhere, the same rule DeliverAction applies after a blow.
    if (CUnit* other = AsUnit(target))
        if (location >= 0 && location < 6 && other->GetUnitStats().locations[location].state != kWhole)
            location = 6;
    // From here on the previous pending order is gone, even if the new one is refused. The result
    // 1 says that the request was taken up, not that an order is waiting; 0 means it was rejected
    // and the pending order kept.
    pending_.Clear();
    pending_.type = kOrderAttack;
    pending_.target.Attach(target);
    pending_.parameter = location;
    pending_.runFlag = run ? 1 : 0;
    if (!CanReachTargetHeight(pending_)) {
        NotifyPlayer(12);
        pending_.Clear();
        return 1;
    }
    if (!ValidateOrder(pending_, eventCode))
        pending_.Clear();
    return 1;
}

int CUnitServer::OrderCastAtPoint(std::int32_t slot, const Vector3& point, bool run) {
    if (!unit_ || !IsCastSlotValid(slot))
        return 0;
    CSpell* spell = GetOrderSpell(slot);
    if (unit_->GetFlags() & kUnitSilencedFlag) {
        NotifyPlayer(19);
        return 0;
    }
    pending_.Clear();
    pending_.type = kOrderCastAtPoint;
    pending_.parameter = slot;
    pending_.point[0] = point.x;
    pending_.point[1] = point.y;
    pending_.point[2] = point.z;
    pending_.pointFlag = 1;
    pending_.runFlag = run ? 1 : 0;
    // A cast that cannot be paid for is still accepted, but with event -1, so no confirmation is
    // given. StartAction checks the payment again when the cast is due and sends the refusal then.
    if (!ValidateOrder(pending_, spell && CanPayForCast(pending_) ? 3 : -1))
        pending_.Clear();
    return 1;
}

int CUnitServer::OrderCastAtObject(std::int32_t slot, CMapObject* target, bool run) {
    if (!unit_ || !target || !IsCastSlotValid(slot))
        return 0;
    CSpell* spell = GetOrderSpell(slot);
    if (unit_->GetFlags() & kUnitSilencedFlag) {
        NotifyPlayer(19);
        return 0;
    }
    pending_.Clear();
    pending_.type = kOrderCastAtObject;
    pending_.parameter = slot;
    pending_.target.Attach(target);
    pending_.point[0] = pending_.point[1] = pending_.point[2] = 0.0f;
    pending_.runFlag = run ? 1 : 0;
    if (!ValidateOrder(pending_, spell && CanPayForCast(pending_) ? 3 : -1))
        pending_.Clear();
    return 1;
}

namespace {

bool SameOwner(const CUnit& a, const CUnit& b) {
    return a.GetPlayer() == b.GetPlayer();
}

} // namespace

int CUnitServer::OrderScience(CMapObject* target, std::int32_t extra, bool run) {
    if (!unit_ || !target)
        return 0;
    pending_.Clear();
    pending_.type = kOrderAct;
    pending_.target.Attach(target);
    pending_.parameter = kSkillScience;
    pending_.extra = extra;
    pending_.runFlag = run ? 1 : 0;
    if (!ValidateOrder(pending_, 5))
        pending_.Clear();
    return 1;
}

int CUnitServer::OrderSteal(CMapObject* target, bool run) {
    CUnit* other = AsUnit(target);
    // The ban on stealing within one owner holds only for units that have a player; units without
    // one may steal from each other.
    if (!unit_ || !target || target->IsDead() || target == unit_ || (other && SameOwner(*unit_, *other) && unit_->HasPlayer()))
        return 0;
    pending_.Clear();
    pending_.type = kOrderAct;
    pending_.target.Attach(target);
    pending_.parameter = kSkillSteal;
    pending_.runFlag = run ? 1 : 0;
    if (!ValidateOrder(pending_, 6))
        pending_.Clear();
    return 1;
}

int CUnitServer::OrderTame(CMapObject* target, bool run) {
    CUnit* other = AsUnit(target);
    // Unlike stealing, taming is refused between units of one owner even when they have no player.
    // Targets of prototype 50 cannot be tamed.
    if (!unit_ || !target || target->IsDead() || target == unit_ || (other && SameOwner(*unit_, *other)) ||
        (other && other->GetPrototypeIndex() == 50))
        return 0;
    pending_.Clear();
    pending_.type = kOrderAct;
    pending_.target.Attach(target);
    pending_.parameter = kSkillTame;
    pending_.runFlag = run ? 1 : 0;
    if (!ValidateOrder(pending_, 5))
        pending_.Clear();
    return 1;
}

int CUnitServer::OrderLootBody(CMapObject* target, bool run) {
    // The target must be dead here, the opposite of stealing and taming.
    if (!unit_ || !target || !target->IsDead() || target == unit_)
        return 0;
    pending_.Clear();
    pending_.type = kOrderAct;
    pending_.target.Attach(target);
    pending_.parameter = kSkillLootBody;
    pending_.runFlag = run ? 1 : 0;
    if (!ValidateOrder(pending_, 4))
        pending_.Clear();
    return 1;
}

// Picks the approach point of a science target that is cheapest to walk to and turns the order
// into one for that point. True also means that no place was needed, as for other orders or
// targets without approach points. False means that places exist but none can be used.
bool CUnitServer::FindSciencePlace(CUnitOrder& order, CRoute& out) {
    order.point[2] = -1.0f;
    CMapObject* target = TargetOf(order);
    CAIMap* map = GetAIMap();
    if (!unit_ || !target || order.type != kOrderAct || order.parameter != kSkillScience)
        return true;
    std::vector<Vector3> places;
    target->GetApproachPoints(places, unit_->GetRadius());
    if (places.empty())
        return true;
    if (!map)
        return false;
    bool found = false;
    std::int32_t best = 0;
    Vector3 bestPlace{};
    for (const Vector3& place : places) {
        CRoute route;
        if (!map->PlanRoute(unit_, place, route, kUsualRouteLimit, 0.0f))
            continue;
        const Vector3 end{route.GetGoalX() * 0.5f, route.GetGoalY() * 0.5f, 0.0f};
        // A route that stops more than 0.2 from the place does not count as reaching it. That is
        // also the range GetActionRange gives a point order.
        if (!(Dist2D2(end, place) < 0.04f))
            continue;
        // On equal cost the earlier place wins. The route's motion and goal are both copied out,
        // because ValidateOrder judges the order by where this route ends.
        if (!found || route.GetCost() < best) {
            found = true;
            best = route.GetCost();
            bestPlace = place;
            route.CopyMotionTo(out);
            out.SetGoal(route.GetGoalX(), route.GetGoalY());
        }
    }
    if (!found)
        return false;
    order.point[0] = bestPlace.x;
    order.point[1] = bestPlace.y;
    order.point[2] = bestPlace.z;
    order.pointFlag = 1;
    return true;
}

// Checks a new order and sends the player feedback on it. Units without a player pass at once,
// except that their acts need a usable science place. For a player's unit the action must be
// possible from where it stands or from the end of a route. May change the order, through
// FindSciencePlace.
bool CUnitServer::ValidateOrder(CUnitOrder& order, int eventCode) {
    if (!unit_)
        return false;
    if (!unit_->HasPlayer() && order.type != kOrderAct)
        return true;
    IUnitServerWorld* world = GetServerWorld();
    CMapObject* target = TargetOf(order);
    CRoute placeRoute;
    const bool placed = FindSciencePlace(order, placeRoute);
    const Vector3 point = target ? target->GetAimPoint() : Vector3{order.point[0], order.point[1], order.point[2]};
    auto refuse = [&](int kind, const CRoute* route) {
        if (world)
            world->SendOrderFeedback(*unit_, kind, 1, route, point, kNeverInRange);
        NotifyPlayer(order.type == kOrderAttack ? 11 : 14);
        return false;
    };
    if (!placed)
        return refuse(1, nullptr);
    if (!unit_->HasPlayer())
        return true;
    auto accept = [&](int kind, const CRoute* route, float ticks) {
        if (world)
            world->SendOrderFeedback(*unit_, kind, 0, route, point, ticks);
        // Codes from 0 to 41, and 48, are passed on. A caller hands in -1 to have the order
        // accepted without a message.
        if (eventCode >= 0 && (eventCode <= 41 || eventCode == 48))
            NotifyPlayer(eventCode);
        return true;
    };
    // The action works from here, so the feedback needs no route and no waiting time.
    if (CanReachTargetHeight(order) && ProbeAction(order))
        return accept(0, nullptr, 0.0f);
    int kind = 1;
    if (order.type == kOrderAttack)
        kind = 2;
    CAIMap* map = GetAIMap();
    CRoute route;
    bool planned = false;
    if (order.pointFlag) {
        route = placeRoute;
        planned = route.GetType() == kMotionMove;
    } else if (map) {
        // The target does not stand in the way of the route to it, and
        // lifting it leaves the path finder's graph alone; the route is
        // judged as a pursuit would plan it.
        CUnit* targetUnit = AsUnit(target);
        const bool graph = map->GetGraphUpdates();
        map->SetGraphUpdates(false);
        const bool lifted = targetUnit && map->GetSectorGrid().RemoveObject(targetUnit);
        // Pursue plans with this flag raised, so the check does the same, then puts the unit's own
        // setting back because the order has not started yet.
        const bool water = unit_->GetWaterFlag();
        unit_->SetWaterFlag(true);
        planned = map->PlanRoute(unit_, point, route, kUsualRouteLimit, 0.0f);
        unit_->SetWaterFlag(water);
        if (lifted)
            map->GetSectorGrid().AddObject(targetUnit);
        map->SetGraphUpdates(graph);
        // When no route is found, a straight line stands in for it. Its end is still tested below,
        // and the order can pass, but then the time is reported as never in range.
        if (!planned)
            route.SetStraightLine(*map, unit_, point);
    }
    const Vector3 end{route.GetGoalX() * 0.5f, route.GetGoalY() * 0.5f, unit_->GetLocalPosition().z};
    if (CanReachTargetFrom(order, end)) {
        const float ticks = planned ? EstimateTicksToRange(order, route) : kNeverInRange;
        return accept(kind, &route, ticks);
    }
    return refuse(kind, &route);
}
