// What the replicated effect objects need of the world they live in. The
// server world and the client world each implement it; the server gives no
// sound, emitters, bolts or lights, the client no strikes. Tests give a
// recording fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/vector_math.h"

class CLight;
class CLightning;
class CObject3D;
class CParticle;

// Chooses the next sample of a sound sequence from the previous pick (-1
// before the first) and the number of picks made; bit 30 of the answer asks
// for the sample to loop.
using SoundSequenceChooser = std::function<int(int previous, int picks)>;

class IEffectHost {
public:
    virtual ~IEffectHost() = default;

    virtual bool IsServer() const = 0;
    // The world's tick counter (the server's simulation ticks, or the
    // client's own ticks).
    virtual std::int32_t GetTickCount() = 0;
    // The tick stamped on a change, which the senders compare with.
    virtual std::int32_t GetChangeTick() = 0;
    // Surface height (ground or water) under (x, y).
    virtual float GetSurfaceHeight(float x, float y) = 0;
    // The surface height refined by the bridges there.
    virtual float GetBridgeHeight(float x, float y) { return GetSurfaceHeight(x, y); }
    // Server draws come from the shared table, client draws from the
    // client's own generator.
    virtual CRandom& GetRandom() = 0;

    // Objects of the world by id: position, and the aim height of its bounds
    // (centre z plus half the box's top).
    virtual bool GetObjectPosition(std::int32_t id, Vector3& out) = 0;
    virtual float GetObjectAimHeight(std::int32_t /*id*/) { return 0.0f; }
    virtual bool IsUnit(std::int32_t id) = 0;
    // A unit's missile origin; false when the id names no unit.
    virtual bool GetShotOrigin(std::int32_t id, Vector3& out) = 0;
    // Line of sight between two points, 0..1.
    virtual float GetLineOfSight(const Vector3& /*from*/, const Vector3& /*to*/) { return 1.0f; }

    // Server only: units within the radius, and a strike of the weather on
    // one (skill, damage, hit-location kind as the tornado strikes).
    virtual void QueryUnits(const Vector3& /*centre*/, float /*radius*/, std::vector<std::int32_t>& /*out*/) {}
    virtual bool HasPlayer(std::int32_t /*unitId*/) { return false; }
    virtual void StrikeUnit(std::int32_t /*unitId*/, float /*skill*/, float /*damage*/, std::int32_t /*kind*/) {}
    // The object's hit operation with a missile's hit description (60
    // bytes), the shooter (-1 for none).
    virtual void HitObject(std::int32_t /*targetId*/, const std::uint8_t* /*hitInfo*/, std::int32_t /*shooterId*/) {}
    // Sight: the area the viewer sees of the other unit, serialized; false
    // when either is no unit.
    virtual bool ComputeSightArea(std::int32_t /*viewerId*/, std::int32_t /*otherId*/, std::vector<std::uint8_t>& /*area*/) {
        return false;
    }

    // Client sound (all quiet failures: -1 or nothing).
    virtual int PlaySampleAt(const std::string& /*name*/, int /*priority*/, const Vector3& /*at*/, float /*minDistance*/,
                             float /*maxDistance*/, bool /*loop*/) {
        return -1;
    }
    virtual void MoveSample(int /*id*/, const Vector3& /*at*/, float /*minDistance*/, float /*maxDistance*/) {}
    virtual void StopSample(int /*id*/) {}
    virtual int PlaySequence(const std::vector<std::string>& /*names*/, int /*priority*/, const Vector3& /*at*/,
                             float /*minDistance*/, float /*maxDistance*/, SoundSequenceChooser /*chooser*/) {
        return -1;
    }
    virtual void SetSequence(int /*handle*/, const Vector3& /*at*/, float /*minDistance*/, float /*maxDistance*/) {}
    virtual void StopSequence(int /*handle*/) {}
    virtual int AddAmbientSlot(const std::vector<std::string>& /*names*/, const Vector3& /*at*/, float /*inner*/,
                               float /*outer*/, std::int32_t /*minPause*/, std::int32_t /*maxPause*/) {
        return -1;
    }
    virtual void SetAmbientSlot(int /*slot*/, const Vector3& /*at*/, float /*inner*/, float /*outer*/,
                                std::int32_t /*minPause*/, std::int32_t /*maxPause*/) {}
    virtual void RemoveAmbientSlot(int /*slot*/) {}

    // Client emitters: a new one with one reference for the caller, or none.
    virtual CParticle* CreateParticle(int /*type*/) { return nullptr; }
    // The client object an emitter can ride on.
    virtual CObject3D* FindCarrier(std::int32_t /*id*/) { return nullptr; }
    virtual void AddFirePrint(float /*x*/, float /*y*/, float /*outer*/, float /*inner*/, float /*angle*/,
                              float /*strength*/) {}
    virtual void AddCameraShake(const Vector3& /*at*/, float /*size*/, float /*strength*/, float /*time*/) {}

    // Client bolts: a new one with one reference for the caller, or none.
    virtual CLightning* CreateBolt() { return nullptr; }

    // Client lights: a new point light with one reference for the caller,
    // or none; the terrain's registration of it.
    virtual CLight* CreateLight() { return nullptr; }
    virtual void AddLight(CLight& /*light*/) {}
    virtual void RemoveLight(CLight& /*light*/) {}
    virtual void MoveLight(CLight& /*light*/, const Vector3& /*move*/) {}

    // Client figures (missiles, the bird): a map object of the client world
    // under the next client-only key with the model, animation and texture
    // set; its key, or 0 for none.
    virtual std::int32_t CreateFigure(const Vector3& /*at*/, const char* /*model*/, const char* /*animation*/,
                                      const char* /*textureSet*/) {
        return 0;
    }
    // Moves the figure in the cell grid and turns it to face along `facing`
    // (unless it is zero).
    virtual void MoveFigure(std::int32_t /*key*/, const Vector3& /*at*/, const Vector3& /*facing*/) {}
    virtual void AdvanceFigure(std::int32_t /*key*/, float /*ticks*/) {}
    // Empties the figure's animation queue and starts its first animation
    // record, when it has one.
    virtual void StartFirstAnimation(std::int32_t /*key*/) {}
    virtual void RemoveFigure(std::int32_t /*key*/) {}

    // The cells of the loaded map: no sight area can hold more.
    virtual std::int64_t GetMapCellCount() { return 0; }

    // Client fog of war (the visibility fog manager's AddFog): a new fog area (an id, -1 for none), its cells
    // (the serialized area), and its release.
    virtual int AddFog() { return -1; }
    virtual void SetFogArea(int /*fog*/, const std::vector<std::uint8_t>& /*area*/) {}
    virtual void ReleaseFog(int /*fog*/) {}
};
