/*
 * Lends replicated effects the client world's ground, objects, sounds, lights, fog and figures.
 * Most calls pass straight on to the world, the effects or the sound manager, once the id -1 and
 * unknown objects have been turned into a null or false answer. Fog areas and figures are
 * different: the host keeps them in maps under ids it gives out, and a later call with an id the
 * map lacks does nothing. Each figure in the map carries one reference, taken in CreateFigure and
 * dropped in RemoveFigure.
 */
#include "world/world_client_effect_host.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "effects/lightning.h"
#include "effects/objects/missile_effects.h"
#include "effects/particle.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/object3d_client.h"
#include "models/animation_system.h"
#include "models/figure_manager.h"
#include "models/model_set.h"
#include "render/camera.h"
#include "sound/sound_manager.h"
#include "sound/sound_services.h"
#include "terrain/terrain.h"
#include "terrain/terrain_prints.h"
#include "terrain/visibility_fog.h"
#include "world/world_client.h"
#include "world/world_client_effects.h"

namespace {
// Turns an object (facing along its local -y, +z up) to look along the
// direction: the heading about z, then the climb about its own x axis.
void FaceAlong(CPositionedObject& object, const Vector3& direction) {
    // The length of the direction's ground part decides whether there is a heading at all and is
    // also the base of the climb angle.
    const float planar = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero direction points nowhere, so the object keeps the orientation it has.
    if (planar == 0.0f && direction.z == 0.0f)
        return;
    Quaternion q;
    if (planar > 0.0f)
        OrientTurnToDirection(q, direction);
    else
        q = object.GetLocalOrientation();
    // The climb runs from -90 to 90 degrees: for (3, 0, 3) planar is 3 and the angle 45. It is
    // negated because the object faces -y, and a positive right-handed turn about x would dip that
    // side towards -z.
    OrientRotateLocal(q, Vector3{1.0f, 0.0f, 0.0f}, -std::atan2(direction.z, planar));
    object.SetLocalOrientation(q);
    object.SetWorldOrientation(q);
}

// The full sound manager when the program installed one.
CSoundManager* FullSounds() {
    // The cast gives null when another kind of sound manager is installed, so callers test the
    // result. It is made afresh on each call and never kept.
    return dynamic_cast<CSoundManager*>(&GetSoundManager());
}
} // namespace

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

// On false, out is left as the caller had it.
bool CClientEffectHost::GetObjectPosition(std::int32_t id, Vector3& out) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    if (!object)
        return false;
    out = object->GetWorldPosition();
    return true;
}

// An unknown id reaches AimHeightOf as null, since a dynamic_cast of a null pointer gives null.
float CClientEffectHost::GetObjectAimHeight(std::int32_t id) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    return AimHeightOf(dynamic_cast<CObject3D*>(object));
}

bool CClientEffectHost::IsUnit(std::int32_t id) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    return object && dynamic_cast<IMapUnit*>(object) != nullptr;
}

// Only units are asked for a missile origin. For anything else the chain stops early and out is
// not written.
bool CClientEffectHost::GetShotOrigin(std::int32_t id, Vector3& out) {
    CMapObject* object = id == -1 ? nullptr : world_.FindObject(id);
    return object && dynamic_cast<IMapUnit*>(object) && effects_.GetMissileOrigin(*object, out);
}

bool CClientEffectHost::HasPlayer(std::int32_t unitId) {
    CMapObject* object = unitId == -1 ? nullptr : world_.FindObject(unitId);
    return object && effects_.HasPlayer(*object);
}

// The added reference belongs to the caller, who has to release it. Null means no emitter could be
// made.
CParticle* CClientEffectHost::CreateParticle(int type) {
    CParticle* emitter = effects_.GetParticles().CreateParticle(type);
    if (emitter)
        emitter->AddRef();
    return emitter;
}

// The object is only lent: unlike CreateParticle, no reference is added here for the caller.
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
    // Sight areas count the AI map's cells of half a unit, as the fog does.
    CTerrain* terrain = world_.GetTerrain();
    // Without a loaded terrain the count is 0, so a caller that divides by it has to test it
    // first.
    if (!terrain || !terrain->IsLoaded())
        return 0;
    // Each side is doubled and floored before multiplying, so part cells at the edge are dropped:
    // 64.25 by 48 gives 128 by 96, or 12288 cells.
    const double w = std::floor(static_cast<double>(terrain->GetMapWidth()) * 2.0);
    const double h = std::floor(static_cast<double>(terrain->GetMapHeight()) * 2.0);
    return w > 0.0 && h > 0.0 ? static_cast<std::int64_t>(w * h) : 0;
}

int CClientEffectHost::PlaySampleAt(const std::string& name, int priority, const Vector3& at,
                                    float minDistance, float maxDistance, bool loop) {
    return GetSoundManager().PlaySampleAt(name, priority, at.x, at.y, at.z, minDistance, maxDistance, loop,
                                          false);
}

void CClientEffectHost::MoveSample(int id, const Vector3& at, float minDistance, float maxDistance) {
    if (id == -1)
        return;
    // The full manager takes new hearing distances along with the position. The plain interface
    // takes only the position, so there the distances given to PlaySampleAt stay.
    if (CSoundManager* sounds = FullSounds())
        sounds->MoveSample(id, at.x, at.y, at.z, minDistance, maxDistance);
    else
        GetSoundManager().MoveSample(id, at.x, at.y, at.z);
}

void CClientEffectHost::StopSample(int id) {
    if (id != -1)
        GetSoundManager().StopSample(id);
}

// The -1 given without a full manager is the handle that SetSequence and StopSequence ignore, so
// an effect can pass it back without a test of its own.
int CClientEffectHost::PlaySequence(const std::vector<std::string>& names, int priority, const Vector3& at,
                                    float minDistance, float maxDistance, SoundSequenceChooser chooser) {
    CSoundManager* sounds = FullSounds();
    if (!sounds)
        return -1;
    return sounds->PlaySequence(names, priority, at.x, at.y, at.z, minDistance, maxDistance, false, -1,
                                std::move(chooser));
}

void CClientEffectHost::SetSequence(int handle, const Vector3& at, float minDistance, float maxDistance) {
    if (CSoundManager* sounds = FullSounds(); sounds && handle != -1)
        sounds->SetSequence(handle, at.x, at.y, at.z, minDistance, maxDistance, -1);
}

void CClientEffectHost::StopSequence(int handle) {
    if (CSoundManager* sounds = FullSounds(); sounds && handle != -1)
        sounds->StopSequence(handle);
}

int CClientEffectHost::AddAmbientSlot(const std::vector<std::string>& names, const Vector3& at, float inner,
                                      float outer, std::int32_t minPause, std::int32_t maxPause) {
    CSoundManager* sounds = FullSounds();
    if (!sounds)
        return -1;
    return sounds->AddAmbientSlot(names, at.x, at.y, at.z, inner, outer, minPause, maxPause);
}

void CClientEffectHost::SetAmbientSlot(int slot, const Vector3& at, float inner, float outer,
                                       std::int32_t minPause, std::int32_t maxPause) {
    if (CSoundManager* sounds = FullSounds(); sounds)
        sounds->SetAmbientSlot(slot, at.x, at.y, at.z, inner, outer, minPause, maxPause);
}

void CClientEffectHost::RemoveAmbientSlot(int slot) {
    if (CSoundManager* sounds = FullSounds(); sounds)
        sounds->RemoveAmbientSlot(slot);
}

// Gives -1 without a fog manager. Real ids start at 0 and are never negative, so SetFogArea and
// ReleaseFog find nothing under -1.
int CClientEffectHost::AddFog() {
    CVisFogManager* manager = world_.GetFog();
    if (!manager)
        return -1;
    // Ids run on from 0 and skip any still held.
    int id = nextFog_;
    while (fogs_.count(id))
        id = id == 0x7FFFFFFF ? 0 : id + 1;
    // The wrap is tested before adding, as overflow of a signed int is undefined: after 2147483647
    // comes 0. With 0 and 1 still held and nextFog_ at 0, this call gives 2 and leaves 3 for the
    // next.
    nextFog_ = id == 0x7FFFFFFF ? 0 : id + 1;
    fogs_[id] = manager->AddFog();
    return id;
}

void CClientEffectHost::SetFogArea(int fog, const std::vector<std::uint8_t>& area) {
    // Sixteen bytes are the four header numbers; anything shorter cannot be read. A held entry may
    // also be null, if the manager gave no fog.
    auto found = fogs_.find(fog);
    if (found == fogs_.end() || !found->second || area.size() < 16)
        return;
    // The area as the effect keeps it: origin, width and height, then the
    // cells row by row. The fog checks its shape again.
    FogArea cells;
    std::int32_t head[4];
    // The bytes are copied because a byte vector promises no alignment for 32-bit reads. They are
    // taken in the machine's own byte order.
    std::memcpy(head, area.data(), sizeof head);
    cells.x0 = head[0];
    cells.y0 = head[1];
    cells.width = head[2];
    cells.height = head[3];
    cells.cells.assign(area.begin() + 16, area.end());
    // An area that covers nothing (the empty area lies far off the map) lets
    // every revealed cell fade.
    bool covers = false;
    for (std::uint8_t cell : cells.cells)
        covers = covers || cell != 0;
    // A 2 by 2 area of four zero cells is thus replaced by a default FogArea, origin and size
    // included.
    if (!covers)
        cells = FogArea{};
    found->second->SetArea(cells);
}

void CClientEffectHost::ReleaseFog(int fog) {
    fogs_.erase(fog);
}

// Returns a negative key, or 0 on any failure. The object joins the world and figures_ only once
// it is complete, so a failure after registration has nothing to undo but the reference taken
// here.
std::int32_t CClientEffectHost::CreateFigure(const Vector3& at, const char* model, const char* animation,
                                             const char* textureSet) {
    // Figures are built only with a display, as the copies' are.
    CMapObjectManager* manager = world_.GetMapObjectManager();
    CFigureManager* figureManager = world_.GetGraphics().GetFigureManager();
    if (!manager || !figureManager || !world_.GetGraphics().GetFigureLoader() || !model || !*model)
        return 0;
    // A model the packs lack, or whose skeleton they lack, is refused here:
    // building its figure would end the program.
    CModelSet* held = figureManager->LoadModelSet(model);
    if (!held || !held->HasEntry(model))
        return 0;
    std::int32_t key = world_.NextLocalKey();
    // A key must be free in the world, among the manager's instants and in figures_, since a
    // figure can have left the world while the host still holds it. The search stops at INT32_MIN
    // by setting 0, which the test below takes as failure.
    while (key < 0 && (world_.FindObject(key) || manager->FindInstant(key) || figures_.count(key)))
        key = key == INT32_MIN ? 0 : world_.NextLocalKey();
    if (key >= 0)
        return 0; // the client-only keys are used up
    auto* object = dynamic_cast<CMapObject*>(manager->RegisterInstant(mapobjectkind::kStuff, key));
    if (!object)
        return 0;
    // This reference becomes the one behind the figures_ entry; the failure path below gives it
    // back.
    object->AddRef();
    object->SetLocalPosition(at);
    object->SetWorldPosition(at);
    // A figure that was built but has no parts counts as a failure too.
    if (!object->CreateFigure(model, {}, true) || object->GetParts().empty()) {
        object->Release();
        return 0;
    }
    auto* half = dynamic_cast<CObject3DClientSpecific*>(object->GetHalf());
    if (half)
        half->ApplyMaterials();
    if (animation && *animation) {
        object->PlayAnimation(animation);
        object->RestartAnimation();
    }
    if (half)
        half->SetTextureSets(textureSet ? textureSet : "", "");
    world_.AddObject(object);
    figures_[key] = object;
    return key;
}

void CClientEffectHost::MoveFigure(std::int32_t key, const Vector3& at, const Vector3& facing) {
    auto found = figures_.find(key);
    if (found == figures_.end())
        return;
    CMapObject& object = *found->second;
    // The world is told first, while the object still carries its old position; the object's own
    // positions follow.
    world_.MoveObject(object, at);
    object.SetLocalPosition(at);
    object.SetWorldPosition(at);
    FaceAlong(object, facing);
}

void CClientEffectHost::AdvanceFigure(std::int32_t key, float ticks) {
    auto found = figures_.find(key);
    if (found == figures_.end())
        return;
    if (CAnimationSystem2* animation = found->second->GetAnimationSystem())
        animation->AdvanceBy(ticks);
}

void CClientEffectHost::StartFirstAnimation(std::int32_t key) {
    auto found = figures_.find(key);
    if (found == figures_.end())
        return;
    CMapObject& object = *found->second;
    CAnimationSystem2* animation = object.GetAnimationSystem();
    // Record 0 is the model's first animation. If it or the animation system is absent, the return
    // comes before the queue is touched, so whatever was playing goes on.
    const AnimationRecord* first = object.GetAnimationRecord(0);
    if (!animation || !first)
        return;
    animation->ClearQueue();
    animation->StartObjectAnimation(first);
}

void CClientEffectHost::RemoveFigure(std::int32_t key) {
    auto found = figures_.find(key);
    if (found == figures_.end())
        return;
    // The pointer is saved before the entry is erased, because the object is still needed below.
    CMapObject* object = found->second;
    figures_.erase(found);
    // The key may by now be free or name another object in the world; only the host's own figure
    // is taken out.
    if (world_.FindObject(key) == object)
        world_.RemoveObject(key);
    // Last, since this may be the final reference and the object must not be used afterwards.
    object->Release();
}

void CClientEffectHost::ReleaseFigures() {
    // RemoveFigure erases the entry it is given, so the loop reads the first key anew each time
    // instead of keeping an iterator.
    while (!figures_.empty())
        RemoveFigure(figures_.begin()->first);
}
