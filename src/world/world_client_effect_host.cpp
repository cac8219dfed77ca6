#include "world/world_client_effect_host.h"

#include "effects/lightning.h"
#include "effects/particle.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"
#include "render/camera.h"
#include "terrain/terrain.h"
#include "terrain/terrain_prints.h"
#include "world/world_client.h"
#include "world/world_client_effects.h"

std::int32_t CClientEffectHost::GetTickCount() {
    return world_.GetCurrentTick();
}

float CClientEffectHost::GetSurfaceHeight(float x, float y) {
    return world_.GetSurfaceHeight(x, y);
}

float CClientEffectHost::GetBridgeHeight(float x, float y) {
    return world_.GetSurfaceHeightOverBridges(x, y);
}

CRandom& CClientEffectHost::GetRandom() {
    return effects_.GetRandom();
}

bool CClientEffectHost::GetObjectPosition(std::int32_t id, Vector3& out) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    if (!object)
        return false;
    out = object->GetWorldPosition();
    return true;
}

bool CClientEffectHost::IsUnit(std::int32_t id) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    return object && dynamic_cast<IMapUnit*>(object) != nullptr;
}

bool CClientEffectHost::GetShotOrigin(std::int32_t id, Vector3& out) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    return object && dynamic_cast<IMapUnit*>(object) && effects_.GetMissileOrigin(*object, out);
}

bool CClientEffectHost::HasPlayer(std::int32_t unitId) {
    CMapObject* object = unitId == -1 ? nullptr : world_.FindObject(unitId);
    return object && effects_.HasPlayer(*object);
}

CParticle* CClientEffectHost::CreateParticle(int type) {
    CParticle* emitter = effects_.GetParticles().CreateParticle(type);
    if (emitter)
        emitter->AddRef();
    return emitter;
}

CObject3D* CClientEffectHost::FindCarrier(std::int32_t id) {
    return id == -1 ? nullptr : world_.FindObject(id);
}

void CClientEffectHost::AddFirePrint(float x, float y, float outer, float inner, float angle,
                                     float strength) {
    if (CTerrainPrints* prints = world_.GetPrints())
        prints->AddFirePrint(x, y, outer, inner, angle, strength);
}

void CClientEffectHost::AddCameraShake(const Vector3& at, float size, float strength, float time) {
    GetCamera().AddShake(at, size, strength, time);
}

CLightning* CClientEffectHost::CreateBolt() {
    return effects_.GetLightning().CreateBolt();
}

CLight* CClientEffectHost::CreateLight() {
    return world_.CreatePointLight();
}

void CClientEffectHost::AddLight(CLight& light) {
    world_.AddTerrainLight(light);
}

void CClientEffectHost::RemoveLight(CLight& light) {
    world_.RemoveTerrainLight(light);
}

void CClientEffectHost::MoveLight(CLight& light, const Vector3& move) {
    world_.MoveTerrainLight(light, move);
}

std::int64_t CClientEffectHost::GetMapCellCount() {
    CTerrain* terrain = world_.GetTerrain();
    if (!terrain || !terrain->IsLoaded())
        return 0;
    return std::int64_t(terrain->GetMapWidth()) * terrain->GetMapHeight();
}
