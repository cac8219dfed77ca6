/*
 * Makes the server world's effects and answers what running effects ask of that world. Zone
 * records, script requests, tornadoes and arrows all start in Make, which registers an instance
 * under a key; the caller then fills in the fields of its class. The factory methods return the
 * effect with one reference added and leave the world's table alone, while ShootArrow enters its
 * arrow there itself. In the other direction, an effect names objects by id, and the host methods
 * look the id up in the world, go on to its map object where they need one, and read from it or
 * strike it.
 */
#include "world/world_effects.h"

#include <cstring>

#include "ai/perception.h"
#include "effects/objects/visibility_effect.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/object3d.h"
#include "script/script_world.h"
#include "services/log_channels.h"
#include "units/combat_rules.h"
#include "units/unit_server.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

// The host is set in the body, when all bases are constructed, so the IEffectHost part handed over
// is complete.
CWorldEffects::CWorldEffects(CWorldServer& world) : CEffectManager(nullptr), world_(world) {
    SetHost(this);
}

// Wraps the class in CServerEffect, which adds IWorldEffect and IReplicatedEffect. The
// dynamic_casts in AddToWorld and in the factory methods rely on that wrapper.
CEffect* CWorldEffects::Create(int classCode) {
    CEffect* effect = NewEffectOfClass<CServerEffect>(classCode);
    if (!effect)
        return nullptr;
    effect->SetType(classCode);
    effect->SetHost(this);
    return effect;
}

bool CWorldEffects::LoadEffectTable(CStream& in) {
    // The zone's effects before the load are gone: their keys serve again.
    ReleaseUnreferenced();
    // The stream is tested as well, so a load that ran into a bad stream fails even if
    // LoadInstants reports success.
    return LoadInstants(in) && in.IsGood();
}

// Key -1 stands for no effect and is answered without a lookup. A found object that is no world
// effect also gives null, and no reference is added here.
IWorldEffect* CWorldEffects::FindSavedEffect(std::int32_t key) {
    CBaseObject* object = key == -1 ? nullptr : FindInstant(key);
    return object ? dynamic_cast<IWorldEffect*>(object) : nullptr;
}

// An effect without the IWorldEffect side is passed over silently.
void CWorldEffects::AddToWorld(CEffect& effect) {
    if (auto* entry = dynamic_cast<IWorldEffect*>(&effect))
        world_.AddEffect(*entry);
}

std::int32_t CWorldEffects::GetTickCount() { return world_.GetTickCount(); }
// Change stamps count world segments, not ticks, which matches the segment number
// CServerEffect::MarkChanged takes.
std::int32_t CWorldEffects::GetChangeTick() { return world_.GetSegmentCount(); }
float CWorldEffects::GetSurfaceHeight(float x, float y) { return world_.GetSurfaceHeight(x, y); }
CRandom& CWorldEffects::GetRandom() { return SharedRandom(); }

// On false, `out` keeps the value it came with.
bool CWorldEffects::GetObjectPosition(std::int32_t id, Vector3& out) {
    IWorldObject* object = id == -1 ? nullptr : world_.GetObjectById(id);
    if (!object)
        return false;
    out = object->GetPosition();
    return true;
}

float CWorldEffects::GetObjectAimHeight(std::int32_t id) {
    IWorldObject* object = id == -1 ? nullptr : world_.GetObjectById(id);
    // An unknown id and a map object that is no CObject3D end alike: AimHeightOf gets null.
    return AimHeightOf(object ? dynamic_cast<CObject3D*>(object->GetMapObject()) : nullptr);
}

// False means that one of the two is missing or cannot perceive, and `area` is then untouched.
// True with an empty area is a different answer: the pair is valid but there is no map.
bool CWorldEffects::ComputeSightArea(std::int32_t viewerId, std::int32_t otherId,
                                     std::vector<std::uint8_t>& area) {
    IWorldObject* viewerObject = viewerId == -1 ? nullptr : world_.GetObjectById(viewerId);
    IWorldObject* otherObject = otherId == -1 ? nullptr : world_.GetObjectById(otherId);
    auto* viewer = viewerObject ? dynamic_cast<IPerceptionUnit*>(viewerObject->GetMapObject()) : nullptr;
    auto* other = otherObject ? dynamic_cast<IPerceptionUnit*>(otherObject->GetMapObject()) : nullptr;
    if (!viewer || !other)
        return false;
    const CAIMap* map = world_.GetLoadedOwnAIMap();
    if (!map) {
        // No map to see over: the effect lives on and shows nothing.
        area = CEffectShowVisibility::EmptyArea();
        return true;
    }
    CVisibleArea seen;
    ComputeVisibleArea(*viewer, *other, *map, seen);
    // The area travels as the bytes CVisibleArea::Save writes, so the cells go through a memory
    // stream and replace the old contents of `area` whole.
    CMemoryStream bytes;
    seen.Save(bytes);
    area.assign(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize());
    return true;
}

bool CWorldEffects::IsUnit(std::int32_t id) {
    IWorldObject* object = id == -1 ? nullptr : world_.GetObjectById(id);
    return object && object->GetClassCode() == kWorldUnitClassCode;
}

// Without an AI map `out` stays as it came; it is not cleared.
void CWorldEffects::QueryUnits(const Vector3& centre, float radius, std::vector<std::int32_t>& out) {
    if (world_.GetLinks().aiMap)
        world_.GetLinks().aiMap->QueryRadius(centre, radius, out);
}

bool CWorldEffects::HasPlayer(std::int32_t unitId) {
    IWorldObject* object = world_.GetObjectById(unitId);
    // Player numbers start at 0, so a negative number means that no player owns the object.
    return object && object->GetPlayerNumber() >= 0;
}

// Ids that lead to no server half are ignored. The kind of the strike travels in the hit's
// location field.
void CWorldEffects::StrikeUnit(std::int32_t unitId, float skill, float damage, std::int32_t kind) {
    IWorldObject* object = world_.GetObjectById(unitId);
    CUnitServer* half = object ? FindUnitHalf(object->GetMapObject()) : nullptr;
    if (!half)
        return;
    // The weather's blow: general damage only, with nobody behind it.
    HitRecord hit;
    // Clearing comes first, so that the 1.0 set at index 6 is the whole blow and the shares add up
    // to 1.
    for (float& share : hit.shares)
        share = 0.0f;
    hit.shares[6] = 1.0f;
    hit.skill = skill;
    hit.amount = damage;
    hit.armourFactor = 1.0f;
    hit.location = kind;
    half->OnAttacked(hit, nullptr, nullptr);
}

void CWorldEffects::HitObject(std::int32_t targetId, const std::uint8_t* hitInfo, std::int32_t shooterId) {
    IWorldObject* target = world_.GetObjectById(targetId);
    CUnitServer* half = target ? FindUnitHalf(target->GetMapObject()) : nullptr;
    if (!half)
        return;
    HitRecord hit;
    // An image that cannot be read drops the blow before the unit hears of it.
    if (!hit.LoadImage(hitInfo))
        return;
    // The shooter may be gone when the blow lands. The hit still counts then, with a null
    // attacker.
    IWorldObject* shooter = shooterId == -1 ? nullptr : world_.GetObjectById(shooterId);
    CMapObject* attacker = shooter ? shooter->GetMapObject() : nullptr;
    half->OnAttacked(hit, attacker, attacker);
}

// The record's type code picks the effect class; `effectCode` only matters for sounds, where it
// chooses between ambient and plain. The effect is registered under the record's own id. Null
// comes back for other record types, for a sound without waves and when Make fails.
IWorldEffect* CWorldEffects::CreateSourceEffect(int effectCode, const CMobRecord& record) {
    CEffect* effect = nullptr;
    switch (record.GetTypeCode()) {
    case mobrecordtype::kLight: {
        const auto& light = static_cast<const CMobLightRecord&>(record);
        auto* e = Make<CEffectPointLight>(effectclass::kPointLight, record.id);
        if (!e)
            return nullptr;
        e->colour = light.colour;
        e->range = light.range;
        effect = e;
        break;
    }
    case mobrecordtype::kSound: {
        const auto& sound = static_cast<const CMobSoundRecord&>(record);
        // Tested before Make, so no instance is registered for nothing, and front() below has an
        // element to return.
        if (sound.waves.empty())
            return nullptr;
        if (effectCode == effectclass::kAmbientSound) {
            auto* e = Make<CEffectAmbientSound>(effectclass::kAmbientSound, record.id);
            if (!e)
                return nullptr;
            e->names = sound.waves;
            // The log line comes before the resize because it reports the uncut count.
            if (e->names.size() > static_cast<std::size_t>(CEffectAmbientSound::kMaxNames)) {
                EventLog << "Sound source " << record.id << ": " << e->names.size() << " waves cut to "
                         << CEffectAmbientSound::kMaxNames << std::endl;
                e->names.resize(CEffectAmbientSound::kMaxNames);
            }
            e->innerRadius = static_cast<float>(sound.nearDistance);
            e->outerRadius = static_cast<float>(sound.farDistance);
            e->minPause = sound.interval1;
            e->maxPause = sound.interval2;
            effect = e;
        } else {
            auto* e = Make<CEffectSound>(effectclass::kSound, record.id);
            if (!e)
                return nullptr;
            // A plain sound holds one name, so the first wave is used and the rest are ignored.
            e->SetName(sound.waves.front());
            e->minDistance = static_cast<float>(sound.nearDistance);
            e->maxDistance = static_cast<float>(sound.farDistance);
            effect = e;
        }
        break;
    }
    case mobrecordtype::kParticleSource: {
        const auto& source = static_cast<const CMobParticleSourceRecord&>(record);
        auto* e = Make<CEffectParticle>(effectclass::kParticle, record.id);
        if (!e)
            return nullptr;
        e->typeId = source.particleType;
        e->size = source.strength;
        effect = e;
        break;
    }
    default:
        return nullptr;
    }
    effect->position = record.position;
    // Marked after the fields are filled: WriteChanges calls WriteUpdate when it finds the mark,
    // and that must see the final values.
    effect->MarkChanged();
    // One reference for the caller.
    effect->AddRef();
    return dynamic_cast<IWorldEffect*>(effect);
}

// Same pattern as CreateSourceEffect, but without a record there is no id to use, so each effect
// gets a fresh key. The caller receives one reference.
IWorldEffect* CWorldEffects::CreateScriptEffect(const SScriptEffect& request) {
    const Vector3 at{request.position[0], request.position[1], request.position[2]};
    CEffect* effect = nullptr;
    switch (request.classCode) {
    case effectclass::kSound: {
        auto* e = Make<CEffectSound>(effectclass::kSound);
        if (!e)
            return nullptr;
        e->SetName(request.sound);
        e->minDistance = request.minDistance;
        e->maxDistance = request.maxDistance;
        // A script's sound plays once.
        e->loop = 0;
        effect = e;
        break;
    }
    case effectclass::kParticle: {
        auto* e = Make<CEffectParticle>(effectclass::kParticle);
        if (!e)
            return nullptr;
        e->typeId = request.particleType;
        e->size = request.size;
        effect = e;
        break;
    }
    case effectclass::kPointLight: {
        auto* e = Make<CEffectPointLight>(effectclass::kPointLight);
        if (!e)
            return nullptr;
        e->colour = Vector3{request.colour[0], request.colour[1], request.colour[2]};
        e->range = request.radius;
        effect = e;
        break;
    }
    case effectclass::kLightning: {
        auto* e = Make<CEffectLightning>(effectclass::kLightning);
        if (!e)
            return nullptr;
        // The bolt gets its place from its two ends, which is why the common position step below
        // leaves it out.
        e->SetEndPoints(at, Vector3{request.end[0], request.end[1], request.end[2]}, request.value);
        effect = e;
        break;
    }
    default:
        return nullptr;
    }
    // A bolt stands at the middle of its ends.
    if (request.classCode != effectclass::kLightning)
        effect->position = at;
    effect->MarkChanged();
    effect->AddRef();
    return dynamic_cast<IWorldEffect*>(effect);
}

IWorldEffect* CWorldEffects::CreateTornado(const Vector3& from, const Vector3& to) {
    auto* tornado = Make<CEffectTornado>(effectclass::kTornado);
    if (!tornado)
        return nullptr;
    tornado->Launch(from, to);
    // The reference is the caller's. The tornado is launched but not yet in the world's table.
    tornado->AddRef();
    return dynamic_cast<IWorldEffect*>(tornado);
}

void CWorldEffects::StrikeLightning(const Vector3& sky, const Vector3& ground) {
    // The strike's flash, thunder and two bolts run as the world's own script.
    world_.GetConsoleScripts().LoadText(CWorldServer::MakeLightningScript(sky, ground), 1);
}

// The arrow keeps the blow's image and the shooter's id, which are what HitObject takes besides
// the target.
bool CWorldEffects::ShootArrow(std::int32_t shooterId, std::int32_t targetId, const Vector3& from,
                               const std::uint8_t* hitImage) {
    auto* arrow = Make<CEffectArrowFigure>(effectclass::kArrowFigure);
    if (!arrow)
        return false;
    arrow->position = from;
    arrow->SetTarget(targetId);
    arrow->launched = 1;
    arrow->shooterId = shooterId;
    // `hitImage` must hold at least kHitInfoSize bytes. They are copied, so the caller's buffer
    // need not outlive the call.
    std::memcpy(arrow->hitInfo, hitImage, CEffectArrowFigure::kHitInfoSize);
    // Entered last, so that the world's table receives an arrow with its target, shooter and blow
    // already set.
    AddToWorld(*arrow);
    return true;
}
