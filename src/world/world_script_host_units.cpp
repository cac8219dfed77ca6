// What the scripts ask of units, their brains and sides, and of the world
// around them: orders and motivations reach the unit's brain, postures and
// animations its server half, hits its half or the object's map half.
#include <algorithm>
#include <cmath>

#include "ai/motivations.h"
#include "ai/unit_logic.h"
#include "foundation/object_set.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_parameters.h"
#include "mapobjects/server_halves.h"
#include "players/party.h"
#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "gamedata/item.h"
#include "mapobjects/lever_object.h"
#include "units/combat_rules.h"
#include "units/unit_item_link.h"
#include "units/unit_server_params.h"
#include "units/unit_stats.h"
#include "ai/rules_config.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "net/game_server_session.h"
#include "world/lobby_hosts.h"
#include "world/world_players.h"
#include "world/world_script_runner.h"
#include "world/world_server.h"

namespace {

// Gives null both for a null object and for one that is not a unit, so callers need a single test.
CUnit* Unit(CBaseObject* object) {
    return dynamic_cast<CUnit*>(object);
}

CUnitServer* UnitHalf(CBaseObject* object) {
    CUnit* unit = Unit(object);
    return unit ? unit->GetServerUnitHalf() : nullptr;
}

// Returns a new motivation on the heap, which the caller must hand on, or null for a kind not
// listed. Each kind reads only its own fields: Guard takes the point, radius and stay, Follow only
// the target. The mode is cut to one byte, so 257 would arrive as 1.
CMotivation* MakeScriptMotivation(const SScriptMotivation& m) {
    const Vector3 point{m.x, m.y, 0.0f};
    switch (m.kind) {
    case SScriptMotivation::Sentry:
        return new CSentryMotivation(point);
    case SScriptMotivation::Guard:
        return new CGuardMotivation(point, m.radius, m.stay);
    case SScriptMotivation::Patrol:
        return new CPatrolMotivation;
    case SScriptMotivation::Aggression:
        return new CAggressionMotivation(static_cast<std::uint8_t>(m.mode));
    case SScriptMotivation::Suspection:
        return new CSuspectionMotivation;
    case SScriptMotivation::CorpseWatcher:
        return new CCorpseWatcherMotivation;
    case SScriptMotivation::Player:
        return MakeOwnerMotivation(kMotivationPlayer);
    case SScriptMotivation::Fear:
        return new CFearMotivation(static_cast<std::uint8_t>(m.mode));
    case SScriptMotivation::Follow:
        return new CFollowMotivation(m.target);
    }
    return nullptr;
}

} // namespace

// ---- brains ----

void CWorldScriptHost::UseAtPoint(CBaseObject* unit, float x, float y, float z) {
    if (CUnitLogic* brain = Brain(unit))
        brain->UseAtPoint(0, Vector3{x, y, z}, 0);
}

void CWorldScriptHost::SetGuardBehaviour(CBaseObject* unit, float x, float y, float radius) {
    // Scripts give guard points in the plane only, so the height is set to 0.
    if (CUnitLogic* brain = Brain(unit))
        brain->SetGuardBehaviour(Vector3{x, y, 0.0f}, radius);
}

void CWorldScriptHost::SetSentryBehaviour(CBaseObject* unit, float x, float y) {
    if (CUnitLogic* brain = Brain(unit))
        brain->SetSentryBehaviour(Vector3{x, y, 0.0f});
}

void CWorldScriptHost::ResetBrain(CBaseObject* unit) {
    if (CUnitLogic* brain = Brain(unit))
        brain->Reset();
}

void CWorldScriptHost::RebuildMotivations(CBaseObject* unit) {
    if (CUnitLogic* brain = Brain(unit))
        brain->RebuildMotivations();
}

void CWorldScriptHost::AddMotivation(CBaseObject* unit, const SScriptMotivation& m) {
    // The motivation is built only once a brain is found; an object without one allocates nothing.
    if (CUnitLogic* brain = Brain(unit))
        brain->AddMotivation(MakeScriptMotivation(m));
}

void CWorldScriptHost::RemoveMotivationsOfKind(CBaseObject* unit, std::int32_t kind) {
    if (CUnitLogic* brain = Brain(unit))
        brain->RemoveMotivationsOfKind(kind);
}

// Works on a patrol motivation the brain already has and does not create one, so a script must add
// the Patrol motivation before clearing it or giving it points.
void CWorldScriptHost::ClearPatrol(CBaseObject* unit) {
    CUnitLogic* brain = Brain(unit);
    if (CPatrolMotivation* patrol = brain ? brain->FindPatrolMotivation() : nullptr)
        patrol->Clear();
}

void CWorldScriptHost::AddPatrolPoint(CBaseObject* unit, float x, float y) {
    CUnitLogic* brain = Brain(unit);
    if (CPatrolMotivation* patrol = brain ? brain->FindPatrolMotivation() : nullptr)
        patrol->AddPoint(Vector3{x, y, 0.0f});
}

// The look belongs to the patrol point added last, so the order of script calls decides where it
// goes. Point A, look, look, point B, look gives A two looks and B one. Without a patrol or a
// point the call does nothing.
void CWorldScriptHost::AddPatrolLook(CBaseObject* unit, float heading, float stay, std::uint32_t turn) {
    CUnitLogic* brain = Brain(unit);
    CPatrolMotivation* patrol = brain ? brain->FindPatrolMotivation() : nullptr;
    if (ActionPoint* last = patrol ? patrol->GetLastPoint() : nullptr) {
        LookStop look;
        look.heading = heading;
        look.stay = stay;
        look.turnParameter = static_cast<std::int32_t>(turn);
        look.special = 0;
        last->looks.push_back(look);
    }
}

// ---- the unit's server half ----

void CWorldScriptHost::PlayAnimation(CBaseObject* unit, const std::string& name) {
    if (CUnitServer* half = UnitHalf(unit))
        half->PlayAnimation(name.c_str());
}

void CWorldScriptHost::SetPosture(CBaseObject* unit, std::int32_t posture) {
    if (CUnitServer* half = UnitHalf(unit))
        half->SetPosture(posture);
}

void CWorldScriptHost::Rest(CBaseObject* unit) {
    if (CUnitServer* half = UnitHalf(unit))
        half->Rest();
}

// ---- sides and control ----

std::uint32_t CWorldScriptHost::GetEnemyMask(CBaseObject* unit) {
    CUnit* u = Unit(unit);
    // An object that is not a unit answers 0, a mask with no side set.
    return u ? u->GetEnemySides() : 0u;
}

std::uint32_t CWorldScriptHost::GetTargetMask(CBaseObject* unit) {
    CUnit* u = Unit(unit);
    return u ? u->GetTargetMask() : 0u;
}

void CWorldScriptHost::SetSide(CBaseObject* unit, std::int32_t side) {
    if (CUnit* u = Unit(unit))
        u->SetSide(side);
}

void CWorldScriptHost::SetEnemySides(CBaseObject* unit, std::uint32_t mask) {
    if (CUnit* u = Unit(unit))
        u->SetEnemySides(mask);
}

void CWorldScriptHost::SetController(CBaseObject* unit, std::int32_t player) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    // A negative number takes the unit away from its player. A number of 0 or more that matches no
    // player changes nothing, so the old controller stays.
    if (player < 0) {
        u->SetPlayer(nullptr);
        return;
    }
    if (IWorldPlayer* entry = world_.FindPlayer(player))
        u->SetPlayer(entry->GetUnitPlayer());
}

std::int32_t CWorldScriptHost::GetAIClass(CBaseObject* unit) {
    CUnit* u = Unit(unit);
    // -1 marks an object that is not a unit.
    return u ? u->GetAILayer() : -1;
}

void CWorldScriptHost::GetSideUnits(std::int32_t side, CObjectSet& out) {
    for (const auto& entry : world_.GetDynamicObjects().GetMap()) {
        // An entry may be null or hold something other than a unit; both end up as a null unit and
        // fail the test below.
        CUnit* unit = Unit(entry.second ? entry.second->GetMapObject() : nullptr);
        if (unit && unit->GetSide() == side)
            out.Insert(unit);
    }
}

void CWorldScriptHost::GetSeen(CBaseObject* unit, CObjectSet& out) {
    CUnit* u = Unit(unit);
    // The perception record is asked for only when the unit has its server half.
    CPerceptionRecord* perception = u && u->GetServerUnitHalf() ? u->GetPerceptionRecord() : nullptr;
    if (!perception)
        return;
    // Adds to the set without clearing it, which lets GetPlayerView collect the sight of several
    // units in one set.
    for (const CObjectRef& seen : perception->seen)
        out.Insert(seen.Get());
}

// ---- hits ----

void CWorldScriptHost::Hit(CBaseObject* object, const SScriptHit& hit) {
    CMapObject* map = dynamic_cast<CMapObject*>(object);
    if (!map)
        return;
    // Units take another path because their half wants the whole hit: skill, backstab, location
    // and the separate shares. The other objects use only the factors and the damage.
    if (Unit(map)) {
        Attacked(map, hit);
        return;
    }
    // Any other object takes the blow on its map half, armour against it.
    if (CMapObjectServer* half = map->GetServerHalf()) {
        DamageRecord damage;
        // Here the amounts are already multiplied out: a factor of 0.5 with damage 40 gives 20 for
        // that kind.
        for (int kind = 0; kind < kDamageKinds; ++kind)
            damage.amounts[kind] = hit.factors[kind] * hit.damage;
        half->TakeDamage(damage);
    }
}

void CWorldScriptHost::Attacked(CBaseObject* unit, const SScriptHit& hit) {
    CUnitServer* half = UnitHalf(unit);
    if (!half)
        return;
    HitRecord record;
    // The shares stay unmultiplied and the damage travels separately in amount. The same hit of
    // factor 0.5 and damage 40 arrives as share 0.5 and amount 40, so multiplying here as well
    // would count the damage twice.
    for (int kind = 0; kind < kDamageKinds; ++kind)
        record.shares[kind] = hit.factors[kind];
    record.skill = hit.attackSkill;
    record.amount = hit.damage;
    record.backstabPower = hit.backstab;
    record.location = hit.location;
    record.calledShot = 0;
    half->OnAttacked(record, nullptr, nullptr);
}

// ---- the world around ----

bool CWorldScriptHost::PredictPosition(CBaseObject* object, std::int32_t tick, float& x, float& y) {
    // When the object is not a map object, x and y are left as the caller set them. The predicted
    // height is dropped.
    CMapObject* map = dynamic_cast<CMapObject*>(object);
    if (!map)
        return false;
    const Vector3 p = map->PredictPosition(static_cast<float>(tick));
    x = p.x;
    y = p.y;
    return true;
}

float CWorldScriptHost::SurfaceHeight(float x, float y) {
    return world_.GetSurfaceHeight(x, y);
}

bool CWorldScriptHost::IsWater(float x, float y) {
    const IWorldAIMap* map = world_.GetLinks().aiMap;
    // Also false when there is no AI map, so a false answer does not prove dry ground.
    return map && map->IsWater(x, y);
}

float CWorldScriptHost::GetNightLevel() {
    return world_.GetNightLevelState();
}

bool CWorldScriptHost::GetAlarm(std::int32_t level, SScriptAlarm& alarm) {
    // Levels 0 to 4 are accepted. For any other level the result is false and alarm is not
    // written.
    if (level < 0 || level > 4)
        return false;
    const WorldAlarm& record = world_.GetAlarm(level);
    alarm.set = record.set;
    alarm.tick = record.tick;
    alarm.x = record.x;
    alarm.y = record.y;
    return true;
}

// ---- players ----

std::int32_t CWorldScriptHost::GetLivingHeroCount(std::int32_t player) {
    IWorldPlayer* found = world_.FindPlayer(player);
    CParty* party = found ? found->GetParty() : nullptr;
    if (!party)
        return 0;
    std::int32_t living = 0;
    for (const auto& hero : party->GetHeroes()) {
        CMapObject* unit = dynamic_cast<CMapObject*>(FindObject(hero.unitId));
        // A hero whose unit is not in the world counts as not living, just like a dead one.
        if (unit && !unit->IsDead())
            ++living;
    }
    return living;
}

std::int32_t CWorldScriptHost::GetDangerState(std::int32_t player) {
    IWorldPlayer* found = world_.FindPlayer(player);
    // -1 means there is no such player, apart from the alarm level of one that exists.
    return found ? found->GetAlarmLevel() : -1;
}

bool CWorldScriptHost::IsVisibleToFirstPlayer(CBaseObject* object) {
    IWorldPlayer* first = world_.FindPlayer(0);
    if (!first || !object)
        return false;
    const std::vector<std::int32_t>& visible = first->VisibleIds();
    // The binary search relies on the visible ids being in ascending order; an unsorted list would
    // miss objects that are in it.
    return std::binary_search(visible.begin(), visible.end(), object->GetKey());
}

CBaseObject* CWorldScriptHost::GetLeader() {
    // The program falls back on the unit named "Hero".
    if (IsNetworkHost())
        return FindObject(sessions_->GetServerSession()->GetLeaderPlayerId());
    return GetHeroUnit(0, 0);
}

// The session functions below follow both pointers without testing them again, so each must ask
// this first.
bool CWorldScriptHost::IsNetworkHost() {
    return sessions_ && sessions_->GetServerSession();
}

float CWorldScriptHost::GetSessionVariable(const std::string& name) {
    // Off a network host the answer is 0, which a script cannot tell from a variable holding 0.
    return IsNetworkHost() ? sessions_->GetServerSession()->GetVariable(name) : 0.0f;
}

void CWorldScriptHost::SetSessionVariable(const std::string& name, float value) {
    if (IsNetworkHost())
        sessions_->GetServerSession()->SetVariable(name, value);
}

void CWorldScriptHost::DeleteSessionVariable(const std::string& name) {
    if (IsNetworkHost())
        sessions_->GetServerSession()->RemoveVariable(name);
}

std::int32_t CWorldScriptHost::GetLootCount(std::int32_t player) {
    CWorldPlayerEntry* entry = Entry(player);
    return entry ? static_cast<std::int32_t>(entry->GetPlayer().GetObjects().size()) : 0;
}

bool CWorldScriptHost::HaveQuestItem(std::int32_t player, std::int32_t parameter) {
    CWorldPlayerEntry* entry = Entry(player);
    return entry && entry->GetPlayer().HasQuestItem(parameter) != 0;
}

// ---- objects ----

void CWorldScriptHost::MarkChanged(CBaseObject* object, int block) {
    if (CMapObject* map = dynamic_cast<CMapObject*>(object))
        map->MarkChanged(block);
}

void CWorldScriptHost::MoveObject(CBaseObject* object, float x, float y, float z, bool fast) {
    CMapObject* map = dynamic_cast<CMapObject*>(object);
    if (!map)
        return;
    const Vector3 to{x, y, z};
    // Read before the move, because the position is overwritten below and the old height is still
    // needed at the end.
    const float oldZ = map->GetLocalPosition().z;
    // Through the grid when the zone's AI map is loaded; directly otherwise.
    CAIMap* ai = world_.GetLoadedOwnAIMap();
    // The direct write also serves when the grid does not carry out the move.
    if (!ai || !ai->GetSectorGrid().MoveObject(map, to))
        map->SetLocalPosition(to);
    // A moved unit drops what it was doing. Any other object may now stand on top of units, so
    // those near it are pushed aside, unless the move is a fast one.
    CUnitServer* half = UnitHalf(map);
    if (half)
        half->Stop();
    else if (ai && !fast)
        PushUnitsAside(*ai, *map);
    // Block 2 is left unmarked in one case: a unit moved without fast and at exactly the same
    // height. Moving a unit from z 1.5 to z 1.5 skips it; moving it to z 2.0, or moving a lever at
    // all, marks it.
    if (fast || !half || oldZ != z)
        map->MarkChanged(2);
}

void CWorldScriptHost::PushUnitsAside(CAIMap& ai, CMapObject& object) {
    // Every unit near the object leaves the grid; one by one, each that is
    // now boxed in is stopped at the nearest free place, and goes back in.
    CSectorGrid& grid = ai.GetSectorGrid();
    std::vector<CMapObject*> near;
    // The search reaches twice the object's own radius: an object of radius 1.5 looks 3.0 around
    // its new position.
    grid.QueryRadius(object.GetLocalPosition(), near, 2.0f * object.GetRadius());
    // The moved object may be among the results and must keep its place in the grid, so it is
    // struck from the list first.
    near.erase(std::remove(near.begin(), near.end(), &object), near.end());
    // The list is a separate vector, so taking objects out of the grid does not disturb the loop.
    for (CMapObject* unit : near)
        grid.RemoveObject(unit);
    // The order counts: the first unit is checked while the others are still out, and the second
    // when the first is already back, perhaps at a new place.
    for (CMapObject* unit : near) {
        if (!ai.HasOpenNeighbour(unit)) {
            Vector3 free;
            // If no free place is found the unit keeps its position, but it is still stopped and
            // marked.
            if (ai.FindFreePlaceNear(unit, unit->GetLocalPosition(), free))
                unit->SetLocalPosition(free);
            if (CUnitServer* half = UnitHalf(unit))
                half->Stop();
            unit->MarkChanged(2);
        }
        // Runs for each unit taken out, moved or not; one left out could no longer be found by
        // position.
        grid.AddObject(unit);
    }
}

// ---- items, spells and sciences of units and levers ----

void CWorldScriptHost::GiveUnitQuestItem(CBaseObject* unit, const std::string& item) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    CBaseObject* made = world_.CreateItem(item);
    if (!made)
        return;
    // An item of another class is not handed over; it is only created and released again.
    if (made->GetClassCode() == CItemQuest::kClassCode)
        u->AddToBackpack(made);
    // Gives back the reference that came with the creation, whether or not the backpack took the
    // item.
    made->Release();
}

void CWorldScriptHost::RemoveQuestItem(CBaseObject* unit, std::int32_t parameter) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    // This is a reference to the unit's own list, which the removal changes. The loop therefore
    // returns right after the first match, and a second item with the same parameter stays.
    const std::vector<IUnitItem*>& backpack = u->GetBackpack();
    for (std::size_t i = 0; i < backpack.size(); ++i) {
        const auto* quest = dynamic_cast<const CItemQuest*>(LinkedItem(backpack[i]));
        if (quest && quest->questParameter == parameter) {
            u->RemoveFromBackpack(static_cast<int>(i));
            return;
        }
    }
}

void CWorldScriptHost::GiveUnitSpell(CBaseObject* unit, const std::string& spell) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    if (CBaseObject* made = world_.CreateSpellItem(spell)) {
        // The unit must have the spell before the creation reference is released, and the rebuild
        // comes last so that it finds the new spell in place.
        u->AddSpellItem(made);
        made->Release();
        // A spell that works by itself starts working.
        if (CUnitServer* half = UnitHalf(u))
            half->RebuildSpellItems();
    }
}

void CWorldScriptHost::SetScience(CBaseObject* lever, std::int32_t a, std::int32_t b, std::uint32_t flags) {
    // The flags go first in the words, ahead of a and b: a 3, b 5 and flags 1 become 1, 3, 5.
    if (auto* found = dynamic_cast<CLeverObject*>(lever))
        found->SetRequirement(ScienceWords{static_cast<std::int32_t>(flags), a, b});
}

// ---- skills and attributes ----

namespace {

// Runs a raise on a copy of the unit's statistics and its parameters, then
// stores both; nothing without the unit's server halves.
template <class Raise> void RaiseUnit(CUnit& unit, Raise raise) {
    ObjectParams params;
    // Without the server half or readable parameters nothing is tried, since the raise needs both
    // records.
    if (!unit.GetServerUnitHalf() || !ReadUnitParams(unit, params))
        return;
    CUnitStats stats = unit.GetUnitStats();
    // A refused raise returns before anything is stored, so changes it made to the two copies are
    // lost and the unit stays as it was.
    if (!raise(stats, params))
        return;
    // Statistics and parameters are stored together because a raise may change both; storing one
    // alone could leave them out of step.
    unit.SetUnitStats(stats);
    WriteUnitParams(unit, params);
    unit.MarkBlock(0);
    unit.MarkBlock(4);
}

} // namespace

void CWorldScriptHost::RaiseSkill(CBaseObject* unit, std::int32_t skill, std::uint8_t points) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    // Any negative skill takes the first branch, not just -1. Skill 2 with 3 points calls
    // GiveCombatSkill with 2 and 3.
    RaiseUnit(*u, [&](CUnitStats& stats, ObjectParams& params) {
        // Skill -1 is the science skill, the first skill bonus byte.
        return skill < 0 ? stats.GiveActionSkill(0, points, *u, params, GetRulesConfig(), UnitPerks())
                         : stats.GiveCombatSkill(skill, points, *u, params, GetRulesConfig(), UnitPerks());
    });
}

void CWorldScriptHost::RaiseAttribute(CBaseObject* unit, std::int32_t attribute, std::int32_t points) {
    CUnit* u = Unit(unit);
    if (!u)
        return;
    const float amount = static_cast<float>(points);
    // Attribute 1 with 2 points gives 2.0 dexterity; attribute 3 returns false, and RaiseUnit then
    // stores nothing. The lambda's return type is deduced, so each branch has to return a bool.
    RaiseUnit(*u, [&](CUnitStats& stats, ObjectParams& params) {
        switch (attribute) {
        case 0:
            return stats.GiveStrength(amount, *u, params, GetRulesConfig(), UnitPerks());
        case 1:
            return stats.GiveDexterity(amount, *u, params, GetRulesConfig(), UnitPerks());
        case 2:
            return stats.GiveIntelligence(amount, *u, params, GetRulesConfig(), UnitPerks());
        default:
            return false;
        }
    });
}
