/*
 * Turns a unit's situation into behaviour: every motivation answers GetPower with a bid, and the
 * Act of the chosen one starts walks, attacks or flight on the brain. The kinds exchange nothing
 * directly but meet in the brain's state, above all in the perception record, whose investigation
 * point and alert some bids write and suspicion and fear read. A bid can therefore change state
 * even when it loses. Act builds on what the last bid left, such as a chosen target or a flee
 * point, so GetPower has to run first. Enter and Leave prepare the action state and the alert flag
 * when the current motivation changes.
 */
#include "ai/motivations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_map.h"
#include "ai/rules_config.h"
#include "ai/unit_logic.h"
#include "foundation/random.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"

namespace {

// Lies below the 50 of the standing kinds, so a kind that returns it loses to any of them.
constexpr std::int32_t kNoBid = -1000;

float GroundDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float Distance3(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The centre of the point's tile at height 0.
Vector3 TileCentre(const Vector3& p) {
    return Vector3{(std::nearbyint(2.0f * p.x) + 0.5f) * 0.5f, (std::nearbyint(2.0f * p.y) + 0.5f) * 0.5f, 0.0f};
}

// The object is a unit whose side the brain's unit counts as friend.
bool IsFriendlyUnit(CUnitLogic& brain, CMapObject& object) {
    // An object that is not a unit gives false, so callers that test for "not friendly" also
    // accept such an attacker as a foe.
    IPerceptionUnit* self = brain.GetPerceptionUnit();
    return self && AsPerceptionUnit(&object) && perception::IsFriendly(*self, object, SharedPerceptionContext().world);
}

// The height is dropped, so a Distance3 from a unit to this point includes the unit's own height
// above 0.
Vector3 InvestigationPoint(const CPerceptionRecord& r) {
    return Vector3{r.investigationX, r.investigationY, 0.0f};
}

// Unit vector from a toward b in the ground plane; zero when they meet.
Vector3 GroundDirection(const Vector3& a, const Vector3& b) {
    Vector3 d{b.x - a.x, b.y - a.y, 0.0f};
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 0.0f) {
        d.x /= len;
        d.y /= len;
    }
    return d;
}

OwnerMotivationMaker g_ownerMaker = nullptr;

} // namespace

OwnerMotivationMaker SetOwnerMotivationMaker(OwnerMotivationMaker maker) {
    // The old maker goes back to the caller, who can install it again later.
    const OwnerMotivationMaker previous = g_ownerMaker;
    g_ownerMaker = maker;
    return previous;
}

CMotivation* MakeOwnerMotivation(std::int32_t kind) {
    return g_ownerMaker ? g_ownerMaker(kind) : nullptr;
}

// ---------------------------------------------------------------------------
// Standing kinds

void CStandingMotivation::Act(CUnitLogic& brain) {
    // One remainder out of 1001 raises the alarm, so on average it happens once in 1001 idle
    // steps.
    if (IsaacNextRandom() % 1001u == 1u)
        brain.RaiseAlarm(1);
    // This may leave the brain busy, which is why the derived kinds test actionState after calling
    // this step and start no walk unless it is still idle.
    brain.attackOptions.ConsiderAttack(brain, false);
}

void CStandingMotivation::Enter(CUnitLogic& brain) {
    brain.target.Reset();
    brain.actionState = kBrainIdle;
    // Spreads units around 1.0: a draw of 0 gives 0.8, a draw of 0.5 gives 1.0.
    brain.reactionFactor = float(0.8 + 0.4 * RandomUnit());
    if (IUnitBrainHost* host = brain.GetHost())
        host->SetAlertFlag(false);
}

void CActiveMotivation::Enter(CUnitLogic& brain) {
    brain.target.Reset();
    brain.actionState = kBrainIdle;
}

// Only values below zero fall back to the rules. A radius of 0 is kept and is handled apart in
// Act, where it would otherwise be a divisor.
CGuardMotivation::CGuardMotivation(const Vector3& point, float r, float s) : guardPoint(point) {
    const RulesConfig& rules = GetRulesConfig();
    radius = r < 0.0f ? rules.guardRadius : r;
    stay = s < 0.0f ? rules.guardStayTime : s;
}

void CGuardMotivation::Act(CUnitLogic& brain) {
    CStandingMotivation::Act(brain);
    if (brain.actionState != kBrainIdle)
        return;
    // Home and ranges are set before the search, so they hold even on a tick that finds no point.
    // A radius of 10 gives ranges of 45 and 90.
    brain.MoveHome(guardPoint);
    brain.nearRange = radius + 35.0f;
    brain.farRange = radius + 80.0f;
    Vector3 p;
    // Read before the search, because a failed search sets it; the fallback below must tell a
    // back-off that was already running from one made just now.
    const std::int32_t backOff = brain.searchBackOff;
    if (!brain.FindRandomPoint(guardPoint, radius, p)) {
        ++failures;
        // The first 100 failures in a row just wait. From the 101st on, each failed tick also
        // tries around the unit, since the count returns to 0 only when a point is found.
        if (failures <= 100)
            return;
        // The back-off that this tick's failed search has just set would
        // refuse the try around the unit at once, every tick, and leave the
        // guard standing for good; a back-off that was already running still
        // holds.
        if (backOff == 0)
            brain.searchBackOff = 0;
        CMapObject* unit = brain.GetUnit();
        if (!unit || !brain.FindRandomPoint(unit->GetLocalPosition(), radius, p))
            return;
    }
    failures = 0;
    Vector3 d{p.x - guardPoint.x, p.y - guardPoint.y, p.z - guardPoint.z};
    if (radius != 0.0f) {
        // Scales the offset by half its share of the radius, so the look vector grows with the
        // square of the distance from the post. With radius 10, an offset of length 10 becomes 5,
        // and one of length 4 becomes 0.8.
        const float k = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / radius * 0.5f;
        d = Vector3{d.x * k, d.y * k, d.z * k};
    }
    ActionPoint r;
    r.point = p;
    // One walk in eleven, on average, asks for the special look.
    const bool special = IsaacNextRandom() % 11u == 0u;
    brain.FindLookPoint(r, d, stay, special);
    brain.StartWalk(r);
}

// A patrol without points declines once and adds the unit's own position as its single point. The
// next bid is then 50, so the report is written at most once for an empty list.
std::int32_t CPatrolMotivation::GetPower(CUnitLogic& brain) {
    if (!points.empty())
        return 50;
    CMapObject* unit = brain.GetUnit();
    if (!unit)
        return kNoBid;
    // Patrol points come from map files and scripts: a patrol without them
    // is reported and keeps its post.
    if (AiChannelOpen()) {
        char line[96];
        std::snprintf(line, sizeof line, "Unit %i has no patrol points, switching to guard", int(unit->GetKey()));
        AiLog << line << std::endl;
    }
    AddPoint(unit->GetLocalPosition());
    return kNoBid;
}

void CPatrolMotivation::AddPoint(const Vector3& point) {
    ActionPoint p;
    p.point = TileCentre(point);
    points.push_back(std::move(p));
}

void CPatrolMotivation::Act(CUnitLogic& brain) {
    CStandingMotivation::Act(brain);
    if (brain.actionState != kBrainIdle || points.empty())
        return;
    // Steps before use, so a fresh patrol with index 0 walks to the second point first: with three
    // points the order is 1, 2, 0. A single point, or an index out of range, ends at 0.
    ++index;
    if (index < 0 || std::size_t(index) >= points.size())
        index = 0;
    // A copy, so that look stops found for this visit do not stay in the patrol, and a point
    // without its own gets new ones each time.
    ActionPoint r = points[std::size_t(index)];
    if (r.looks.empty())
        brain.FindLookPoint(r, Vector3{}, -1.0f, false);
    brain.StartWalk(r);
    brain.nearRange = 35.0f;
    brain.farRange = 80.0f;
    brain.MoveHome(r.point);
}

void CSentryMotivation::Act(CUnitLogic& brain) {
    CStandingMotivation::Act(brain);
    if (brain.actionState != kBrainIdle)
        return;
    const RulesConfig& rules = GetRulesConfig();
    ActionPoint r;
    r.point = sentryPoint;
    // Ten times in eleven the sentry makes the ordinary stop; otherwise it stays for the guard's
    // time and asks for the special look.
    if (IsaacNextRandom() % 11u != 0u)
        brain.FindLookPoint(r, Vector3{}, rules.sentryStayTime, false);
    else
        brain.FindLookPoint(r, Vector3{}, rules.guardStayTime, true);
    brain.StartWalk(r);
    brain.nearRange = 35.0f;
    brain.farRange = 80.0f;
    brain.MoveHome(sentryPoint);
}

void CFollowMotivation::Act(CUnitLogic& brain) {
    CStandingMotivation::Act(brain);
    // The reference is empty once the followed object has left the world; the unit then merely
    // performs the idle step.
    if (brain.actionState == kBrainIdle && followed.Get())
        brain.ApproachObject(BrainMapObject(followed.Get()));
}

// ---------------------------------------------------------------------------
// Suspection

std::int32_t CSuspectionMotivation::GetPower(CUnitLogic& brain) {
    // The bid follows the alert of the current investigation point but can only fall while that
    // point stays the same, so the deductions made in Act last. With alert 800 and a value worn
    // down to 750, the bid stays 750 until the alert drops below it or the point moves.
    CPerceptionRecord& r = brain.record;
    if (CMapObject* a = BrainMapObject(brain.attacker.Get()))
        if (!IsFriendlyUnit(brain, *a))
            r.SetInvestigation(a->GetLocalPosition(), 1000, -2);
    // Exact comparison works here because the stored point is a plain copy of the record's
    // coordinates.
    if (r.investigationX != point.x || r.investigationY != point.y) {
        point = InvestigationPoint(r);
        value = r.alert;
    } else if (r.alert < value) {
        value = r.alert;
    }
    return value;
}

void CSuspectionMotivation::Act(CUnitLogic& brain) {
    CMapObject* unit = brain.GetUnit();
    if (!unit)
        return;
    const Vector3 up = unit->GetLocalPosition();
    if (brain.actionState != kBrainIdle) {
        const float dx = brain.actionPoint.x - point.x, dy = brain.actionPoint.y - point.y,
                    dz = brain.actionPoint.z - point.z;
        // The limit is a squared distance, so about 0.45 units. The walk already leads to the
        // point and is left running; once the unit is within 5 units, each step costs 5 of the
        // bid, which lets other motivations take over in time.
        if (dx * dx + dy * dy + dz * dz <= 0.2f) {
            if (Distance3(up, point) < 5.0f)
                value -= 5;
            return;
        }
    }
    // A busy unit whose goal no longer matches the point is sent straight to the new one. An idle
    // unit instead searches a random spot within 5 units of it.
    Vector3 walk = point;
    if (brain.actionState == kBrainIdle) {
        if (brain.GetHost()->HasMoveEnded())
            value -= 50;
        if (!brain.FindRandomPoint(point, 5.0f, walk)) {
            value -= 5;
            return;
        }
    }
    ActionPoint r;
    r.point = walk;
    brain.FindLookPoint(r, Vector3{}, -1.0f, false);
    brain.StartWalk(r);
    // A started walk restores the full alert, so deductions made while idle last only when the
    // search fails and the step returns early.
    value = brain.record.alert;
}

// Walks at once to the point that GetPower stored, instead of clearing the action state as the
// other active kinds do.
void CSuspectionMotivation::Enter(CUnitLogic& brain) {
    brain.GetHost()->SetAlertFlag(true);
    ActionPoint r;
    r.point = point;
    brain.FindLookPoint(r, Vector3{}, -1.0f, false);
    brain.StartWalk(r);
    brain.RaiseAlarm(5);
}

void CSuspectionMotivation::Leave(CUnitLogic& brain) {
    brain.GetHost()->SetAlertFlag(false);
    brain.RaiseAlarm(3);
}

// ---------------------------------------------------------------------------
// Aggression

std::int32_t CAggressionMotivation::GetPower(CUnitLogic& brain) {
    // Mode 0 picks the best attack among the seen enemies anew for each bid. Any other mode holds
    // on to one target and uses the plain attack. The 10000 beats fear's 3000 for an enemy in
    // sight but yields to its 15000 for keeping a ranged distance.
    IPerceptionUnit* self = brain.GetPerceptionUnit();
    CMapObject* unit = brain.GetUnit();
    if (!self || !unit)
        return kNoBid;
    if (mode == 0) {
        // Cleared before the early returns, so Act finds no object from an older choice.
        optionIndex = -1;
        optionObject.Reset();
        // The target is kept here: Leave then sees that the enemy is only out of sight and does
        // not wipe the alert.
        if (!brain.enemyInSight)
            return kNoBid;
        std::vector<CMapObject*> candidates;
        brain.record.GetSeenEnemies(*self, candidates);
        AttackChoice choice;
        brain.attackOptions.ChooseAttack(brain, choice, candidates, unit->GetLocalPosition(), 0, false);
        target.Assign(choice.object);
        if (!choice.object)
            return kNoBid;
        optionIndex = choice.slot;
        optionObject.Assign(choice.object);
        return 10000;
    }
    CMapObject* t = BrainMapObject(target.Get());
    if (t && t->IsDead()) {
        target.Reset();
        return kNoBid;
    }
    if (!t) {
        CMapObject* a = BrainMapObject(brain.attacker.Get());
        // With no target left, the attacker takes its place unless it is a friend, the unit itself
        // or on the ignore list.
        if (a && !IsFriendlyUnit(brain, *a) && a != unit && !brain.record.IsIgnored(a))
            target.Assign(a);
        t = BrainMapObject(target.Get());
        if (!t)
            return kNoBid;
    }
    IPerceptionUnit* tu = AsPerceptionUnit(t);
    if (tu && !t->IsDead()) {
        // An unknown target gives no bid but stays assigned, so the pursuit resumes as soon as it
        // is known again.
        if (!brain.record.IsKnown(*self, *tu))
            return kNoBid;
        optionIndex = -1;
        optionObject.Assign(t);
        return 10000;
    }
    target.Reset();
    return kNoBid;
}

void CAggressionMotivation::Act(CUnitLogic& brain) {
    if (IsaacNextRandom() % 1001u == 1u)
        brain.RaiseAlarm(2);
    CMapObject* o = BrainMapObject(optionObject.Get());
    if (!o)
        return;
    brain.CallForHelp(o->GetLocalPosition());
    if (optionIndex == -1) {
        // An attack already running on this object is left alone; starting it again on each step
        // would interrupt it. The same holds for the option below.
        if (brain.actionState == kBrainAttack && brain.GetTarget() == o)
            return;
        brain.AttackTarget(o);
        return;
    }
    if (brain.actionState == kBrainUse && brain.actionParameter == optionIndex && brain.GetTarget() == o)
        return;
    brain.attackOptions.StartAttack(brain, AttackChoice{optionIndex, o});
}

void CAggressionMotivation::Enter(CUnitLogic& brain) {
    brain.GetHost()->SetAlertFlag(true);
    brain.target.Reset();
    brain.actionState = kBrainIdle;
    brain.RaiseAlarm(6);
}

void CAggressionMotivation::Leave(CUnitLogic& brain) {
    CMapObject* t = BrainMapObject(target.Get());
    // With the enemy dead or gone the alert is wiped, so suspicion, whose bid never exceeds the
    // alert it reads, does not send the unit searching. A living target leaves the alert as it is.
    if (!t || t->IsDead()) {
        brain.record.alert = 0;
        brain.record.alertStep = 0;
    }
    target.Reset();
    brain.GetHost()->SetAlertFlag(false);
    brain.RaiseAlarm(4);
}

// ---------------------------------------------------------------------------
// CorpseWatcher

std::int32_t CCorpseWatcherMotivation::GetPower(CUnitLogic& brain) {
    // The bid serves as a hook: it never wins, but turns a fresh corpse into an investigation
    // point for suspicion to follow. References that no longer resolve are thrown away, and at
    // most one corpse is used per call; the rest wait for later bids.
    CPerceptionRecord& r = brain.record;
    while (!r.newFriendlyCorpses.empty()) {
        CObjectRef first = r.newFriendlyCorpses.front();
        r.newFriendlyCorpses.erase(r.newFriendlyCorpses.begin());
        if (CMapObject* corpse = BrainMapObject(first.Get())) {
            r.SetInvestigation(corpse->GetLocalPosition(), 800, -3);
            break;
        }
    }
    return kNoBid;
}

// ---------------------------------------------------------------------------
// Fear

std::int32_t CFearMotivation::GetPower(CUnitLogic& brain) {
    // The cases run from most to least urgent and the first that fits returns, so the order sets
    // the priority. Record, radius and spread may be changed on the way even if the bid loses.
    CMapObject* unit = brain.GetUnit();
    IPerceptionUnit* self = brain.GetPerceptionUnit();
    IUnitBrainHost* host = brain.GetHost();
    CAIMap* map = SharedPerceptionContext().map;
    if (!unit || !self || !host)
        return kNoBid;
    CPerceptionRecord& r = brain.record;
    const Vector3 up = unit->GetLocalPosition();
    // Draws the spread back toward 3, a third of the way each time: 6 becomes 5. Act doubles it
    // with each attempt to flee.
    spread = (spread * 2.0f + 3.0f) / 3.0f;
    if (CMapObject* a = BrainMapObject(brain.attacker.Get())) {
        r.SetInvestigation(a->GetLocalPosition(), 1000, -2);
        // The radius reaches half as far again as the attacker: one at 20 units gives at least 30.
        radius = std::max(radius, 1.5f * Distance3(up, a->GetLocalPosition()));
    }
    CMapObject* e = r.GetNearestEnemy(*self);
    if (e && host->CanKeepRangedDistance()) {
        const RulesConfig& rules = GetRulesConfig();
        const float keep = brain.GetCurrentKind() == kMotivationAggression ? rules.rangedRunDist
                                                                           : rules.rangedAttackDist;
        const Vector3 ep = e->GetLocalPosition();
        if (GroundDistance(up, ep) < keep) {
            // Under a move order no flee point is planned, and Act does not flee either, so the
            // order keeps control of the movement.
            if (brain.HasOrder(IUnitBrainHost::kOrderMove))
                return 15000;
            const Vector3 u = GroundDirection(up, ep);
            const float rx = RandomRange(-3.0f, 3.0f);
            const float ry = RandomRange(-3.0f, 3.0f);
            // Five units straight away from the enemy, shifted by up to 3 on each axis.
            const Vector3 c{up.x - 5.0f * u.x + rx, up.y - 5.0f * u.y + ry, up.z};
            const float d = Distance3(c, up);
            std::int32_t cost = 0;
            Vector3 end;
            // Retreats only where the route is not too costly for its length, the enemy can still
            // be reached from its end, and the end lies within 1 unit of the wanted spot.
            // Otherwise the weaker cases below decide.
            if (brain.PlanRouteTo(c, d * 3.0f + 10.0f, cost, end) && float(cost) <= 10000.0f * d &&
                host->CanReachTargetFrom(end, *e) && Distance3(end, c) <= 1.0f) {
                fleePoint = Vector3{c.x, c.y, 1.0f};
                return 15000;
            }
        }
    }
    if (brain.enemyInSight)
        return 3000;
    if (map) {
        if (map->IsInKind3Zone(up) && host->IsHurtByHazards()) {
            hazard = up;
            return 350;
        }
        // The remembered spot keeps the bid alive after the unit has stepped out of the zone, so a
        // standing kind with its 50 does not lead it back in.
        if (hazard.x != kUnsetPoint && map->IsInKind3Zone(hazard))
            return 350;
    }
    if (fearKind == 1) {
        CMapObject* nearest = nullptr;
        // Starting at the radius means that only units nearer than that count.
        float best = radius;
        for (const CObjectRef& ref : r.seen) {
            CMapObject* o = BrainMapObject(ref.Get());
            IPerceptionUnit* ou = AsPerceptionUnit(o);
            if (!ou || !ou->HasPlayer())
                continue;
            const float d = GroundDistance(up, o->GetLocalPosition());
            if (d < best) {
                best = d;
                nearest = o;
            }
        }
        if (nearest)
            r.SetInvestigation(nearest->GetLocalPosition(), 1000, -2);
    }
    hazard = Vector3{kUnsetPoint, 0.0f, 0.0f};
    // A unit already in fear stays in it at any distance, while another starts only inside the
    // radius. The division makes this a mild bid: alert 1000 gives 166, and 300 gives 50, level
    // with the standing kinds.
    if (r.alert > 50 &&
        (brain.GetCurrentMotivation() == this || Distance3(InvestigationPoint(r), up) < radius))
        return r.alert / 6;
    // Shrinks toward 10 only on calls that reach the end without a bid: 41 becomes 40.
    radius = (radius * 30.0f + 10.0f) / 31.0f;
    return kNoBid;
}

void CFearMotivation::Act(CUnitLogic& brain) {
    CMapObject* unit = brain.GetUnit();
    IPerceptionUnit* self = brain.GetPerceptionUnit();
    CAIMap* map = SharedPerceptionContext().map;
    if (!unit || !self)
        return;
    CPerceptionRecord& r = brain.record;
    const Vector3 up = unit->GetLocalPosition();
    // The threat is the nearest enemy in sight, else the unit's own place in a zone, else the
    // remembered hazard, else the investigation point. In that last case the alert is wiped,
    // unless the fear kind is nonzero and the alert above 500.
    Vector3 threat = InvestigationPoint(r);
    CMapObject* e = brain.enemyInSight ? r.GetNearestEnemy(*self) : nullptr;
    if (e) {
        threat = e->GetLocalPosition();
        brain.CallForHelp(threat);
    } else if (map && map->IsInKind3Zone(up)) {
        threat = up;
    } else if (map && hazard.x != kUnsetPoint && map->IsInKind3Zone(hazard)) {
        threat = hazard;
    } else if (fearKind == 0 || r.alert <= 500) {
        r.alert = 0;
        r.alertStep = 0;
    }
    if (Distance3(threat, up) < radius && !brain.HasOrder(IUnitBrainHost::kOrderMove)) {
        Vector3 dest;
        // The spot prepared by the bid serves once; clearing z marks it as used.
        if (fleePoint.z != 0.0f) {
            fleePoint.z = 0.0f;
            dest = Vector3{fleePoint.x, fleePoint.y, 0.0f};
        } else {
            // When the threat is the unit's own position the direction is zero, so the goal is
            // purely random within the spread.
            const Vector3 u = GroundDirection(up, threat);
            // Capped at 2.5 times the radius, so 25 for a radius of 10.
            const float s = std::min(spread, 2.5f * radius);
            spread = s;
            const float rx = RandomRange(-s, s);
            const float ry = RandomRange(-s, s);
            dest = Vector3{up.x - 5.0f * u.x + rx, up.y - 5.0f * u.y + ry, 0.0f};
        }
        std::int32_t cost = 0;
        Vector3 end;
        if (brain.PlanRouteTo(dest, Distance3(dest, up) * 3.0f + 10.0f, cost, end))
            brain.MoveTo(dest, false, false);
        // Doubled whether or not a route was found, so repeated attempts look farther around for a
        // way out.
        spread *= 2.0f;
    }
    if (brain.actionState == kBrainIdle) {
        AttackChoice choice;
        brain.attackOptions.ChooseAttack(brain, choice, {}, up, 1, true);
        brain.attackOptions.StartAttack(brain, choice);
    }
    // Tested again because the attack above may have made the brain busy. Otherwise the unit stays
    // where it is and looks for a stop with the threat's direction.
    if (brain.actionState == kBrainIdle) {
        const Vector3 u = GroundDirection(up, threat);
        ActionPoint p;
        p.point = up;
        brain.FindLookPoint(p, Vector3{u.x * 0.5f, u.y * 0.5f, 0.0f}, -1.0f, false);
        brain.StartWalk(p);
    }
}

void CFearMotivation::Enter(CUnitLogic& brain) {
    brain.GetHost()->SetAlertFlag(true);
    brain.target.Reset();
    brain.actionState = kBrainIdle;
}

void CFearMotivation::Leave(CUnitLogic& brain) {
    brain.GetHost()->SetAlertFlag(false);
}
