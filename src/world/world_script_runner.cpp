#include "world/world_script_runner.h"

#include "ai/unit_logic.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/side_relations.h"
#include "units/unit_server.h"
#include "world/world_server.h"

namespace {

CMapObject* MapObject(CBaseObject* object) {
    return dynamic_cast<CMapObject*>(object);
}

bool ValidSide(std::int32_t side) {
    return side >= 0 && side <= 31;
}

} // namespace

CBaseObject* CWorldScriptHost::FindObject(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetMapObject() : nullptr;
}

bool CWorldScriptHost::GetPosition(CBaseObject* object, float& x, float& y, float& z) {
    CMapObject* map = MapObject(object);
    if (!map)
        return false;
    const Vector3 p = map->GetPosition();
    x = p.x;
    y = p.y;
    z = p.z;
    return true;
}

float CWorldScriptHost::GetObjectZ(CBaseObject* object) {
    float x = 0, y = 0, z = 0;
    if (!GetPosition(object, x, y, z))
        return 0.0f;
    return world_.GetGroundHeight(x, y) + z;
}

std::int32_t CWorldScriptHost::GetTick() {
    return world_.GetTickCount();
}

float CWorldScriptHost::GroundHeight(float x, float y) {
    return world_.GetGroundHeight(x, y);
}

void CWorldScriptHost::InvokeAlarm(std::int32_t level, float x, float y) {
    world_.InvokeAlarm(level, x, y, false);
}

std::int32_t CWorldScriptHost::GetSide(CBaseObject* unit) {
    IWorldObject* object = world_.GetObjectById(unit->GetKey());
    return object ? object->GetSide() : 0;
}

std::int32_t CWorldScriptHost::GetRelation(std::int32_t a, std::int32_t b) {
    return ValidSide(a) && ValidSide(b) ? world_.GetSideRelations().GetRelation(a, b) : CSideRelations::kNeutral;
}

void CWorldScriptHost::SetRelation(std::int32_t a, std::int32_t b, std::int32_t relation) {
    if (ValidSide(a) && ValidSide(b))
        world_.GetSideRelations().SetRelation(a, b, relation, true);
}

std::uint32_t CWorldScriptHost::GetHostileMask(std::int32_t side) {
    return ValidSide(side) ? world_.GetSideRelations().GetHostileMask(side) : 0u;
}

CUnitLogic* CWorldScriptHost::Brain(CBaseObject* unit) {
    CMapObject* map = MapObject(unit);
    auto* half = map ? dynamic_cast<CUnitServer*>(map->GetServerHalf()) : nullptr;
    return half ? &half->GetLogic() : nullptr;
}

bool CWorldScriptHost::HasBrain(CBaseObject* unit) {
    return Brain(unit) != nullptr;
}

std::int32_t CWorldScriptHost::GetActionState(CBaseObject* unit) {
    CUnitLogic* brain = Brain(unit);
    return brain ? brain->GetActionState() : 0;
}

void CWorldScriptHost::MoveTo(CBaseObject* unit, float x, float y) {
    if (CUnitLogic* brain = Brain(unit))
        brain->MoveTo(Vector3{x, y, 0.0f}, false, false);
}

void CWorldScriptHost::RotateTo(CBaseObject* unit, float dx, float dy, float dz) {
    float x = 0, y = 0, z = 0;
    CUnitLogic* brain = Brain(unit);
    if (brain && GetPosition(unit, x, y, z))
        brain->RotateTo(Vector3{x + dx, y + dy, z + dz}, 0);
}

void CWorldScriptHost::ApproachObject(CBaseObject* unit, CBaseObject* target) {
    if (CUnitLogic* brain = Brain(unit))
        brain->ApproachObject(MapObject(target));
}

void CWorldScriptHost::AttackTarget(CBaseObject* unit, CBaseObject* target) {
    CUnitLogic* brain = Brain(unit);
    if (brain && MapObject(target))
        brain->AttackTarget(MapObject(target));
}

void CWorldScriptHost::StopAction(CBaseObject* unit) {
    if (CUnitLogic* brain = Brain(unit))
        brain->StopAction();
}

CWorldScriptRunner::CWorldScriptRunner(CWorldServer& world) : world_(world), host_(world) {
    world_.GetMapScripts().SetWorld(&host_);
    world_.GetConsoleScripts().SetWorld(&host_);
}

void CWorldScriptRunner::RunMapScripts() {
    world_.GetMapScripts().Segment();
}

void CWorldScriptRunner::RunConsoleScripts() {
    world_.GetConsoleScripts().Segment();
}

void CWorldScriptRunner::RestartMapScripts() {
    world_.GetMapScripts().Restart();
}

void CWorldScriptRunner::DropObject(std::int32_t /*id*/) {
    // The object carries the removed bit by now.
    world_.GetMapScripts().PurgeRemoved();
    world_.GetConsoleScripts().PurgeRemoved();
}
