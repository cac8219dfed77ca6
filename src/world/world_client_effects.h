// The client world's effects: the particle emitters with their own random
// generator, and what the effects ask of the world.
#pragma once

#include <memory>
#include <vector>

#include "effects/effects_scene.h"
#include "effects/effects_world.h"
#include "effects/flying_hit_points.h"
#include "effects/lightning.h"
#include "effects/objects/effect.h"
#include "effects/particle_manager.h"
#include "terrain/map_area.h"
#include "world/world_client_effect_host.h"

class CEffectMoshka;
class CMapObject;
class CWorldClient;
class IFlockEffect;

// What the objects' halves make emitters with: the maker holds the first
// reference of each emitter, beside the one the particle manager keeps.
class CEmitterMaker : public IParticleManager {
public:
    explicit CEmitterMaker(CParticleManager& particles) : particles_(particles) {}
    CParticleEmitter* CreateParticle(int type) override {
        CParticle* emitter = particles_.CreateParticle(type);
        if (emitter)
            emitter->AddRef();
        return emitter;
    }

private:
    CParticleManager& particles_;
};

class CClientEffects : public IEffectsWorld, public IEffectsScene {
public:
    explicit CClientEffects(CWorldClient& world);
    ~CClientEffects() override;

    // Makes the managers and installs the particle manager for the objects' halves.
    void Init();
    void Done();
    // A zone load: emitters nobody else holds go.
    void OnZoneLoad();
    void Tick(bool paused);
    // Particles, then bolts, inside the scene's blended pass.
    void DrawScene(CVisualizator& device, const Quaternion& cameraOrientation, const Vector3& eye);
    // The hit numbers over the finished scene, on a surface of that size.
    void DrawHitPoints(CVisualizator& device, int width, int height);
    // A hit number over the unit the key names; nothing for any other key.
    void ShowHitPoints(std::int32_t key, std::int32_t value, std::int32_t flags);

    // The mirrors of the server's effects: made from a create payload (none
    // for a class the server never sends or a payload that does not read; one
    // reference for the caller), updated, and taken out (what they started
    // given back). Each client tick runs every mirror.
    CEffect* CreateMirror(std::int32_t classCode, CMemoryStream& state);
    bool UpdateMirror(CBaseObject& mirror, CMemoryStream& state);
    void RemoveMirror(CBaseObject& mirror);
    std::size_t GetMirrorCount() const { return mirrors_.size(); }
    IEffectHost& GetEffectHost() { return effectHost_; }
    // The figures the effects show leave the world (before its objects go).
    void ReleaseFigures() { effectHost_.ReleaseFigures(); }
    std::size_t GetFigureCount() const { return effectHost_.GetHeldFigureCount(); }
    // The client's own bird, made by the effects' factory so that it flies
    // through the world as the mirrors do; none before Init.
    std::unique_ptr<IFlockEffect> MakeFlock();

    CParticleManager& GetParticles() { return particles_; }
    CLightningManager& GetLightning() { return lightning_; }
    // Made at a zone load; none before the first.
    CFlyingHitPoints* GetHitPoints() const { return hitPoints_.get(); }
    bool HasPlayer(CObject3D& unit) override;
    // A unit's posture; 0 for anything that is no unit.
    int GetUnitPosture(CObject3D& object) override;

    // The motes of the zone's exit areas: one emitter for each marked area,
    // at its centre, covering its turned rectangle, warmed up over 20 ticks
    // so that the area shows covered at once. Replaces the ones before.
    void SetExitAreas(const std::vector<CMapArea>& areas, const std::vector<bool>& marked,
                      const std::vector<int>& states);
    // The marks of an order the server answered (the route kind and flag,
    // its target point and route length in ticks, the route's motion plan):
    // dots along the route the unit will walk (none without a plan), lit
    // green for kind 0, grey for kind 1 and orange for kind 2, and the
    // spreading ring at the target, crossed out red when the flag is set.
    // Nothing for kind 3. The order's unit, when the key names one, holds
    // both until its next order. False when the plan does not read.
    bool ShowOrderMarkers(int kind, int flag, float x, float y, std::int32_t unitKey, float ticks,
                          CMemoryStream* plan);
    // What a new copy carries by its model: the "unmowi" wisp its sparkles,
    // at a twentieth of their size.
    void DressCopy(CMapObject& copy);
    // State 1 tints an area's new motes reddish, any other white.
    void SetExitAreaStates(const std::vector<int>& states);
    // The emitter of each exit area, none where the area is not marked.
    const std::vector<CParticle*>& GetExitEmitters() const { return exitEmitters_; }

    float GetSurfaceHeight(float x, float y) override;
    // The highest bridge face over (x, y) that stands above 0.
    bool GetRaisedSurface(float x, float y, float& height, Vector3& normal) override;
    CObject3D* FindObject(std::int32_t key) override;
    std::int32_t GetTickCount() override;
    float GetInterpolationFactor() override;
    float GetClientTime() override;
    Vector3 GetWindDirection() override;
    float GetWindStrength() override;
    CRandom& GetRandom() override { return random_; }
    Vector3 GetCameraPosition() override { return eye_; }
    Quaternion GetCameraOrientation() override { return orientation_; }

    // The scene: shakes go to the run's camera; the light is the current
    // light of the device the scene was last drawn with (the render device
    // before the first frame): the zone's sun once the day lighting has run.
    // White while there is no light.
    void AddCameraShake(const Vector3& point, float time, float amplitude, float decay) override;
    Vector3 GetLightColour() override;

private:
    void ReleaseExitEmitters();

    CWorldClient& world_;
    std::vector<CParticle*> exitEmitters_;
    CRandom random_;
    CParticleManager particles_;
    CEmitterMaker maker_{particles_};
    CLightningManager lightning_;
    std::unique_ptr<CFlyingHitPoints> hitPoints_;
    bool started_ = false;
    Vector3 eye_;
    Quaternion orientation_;
    CVisualizator* device_ = nullptr;
    CClientEffectHost effectHost_{world_, *this};
    CEffectManager mirrorMaker_{&effectHost_};
    // Each with a reference of ours, in the order they came.
    std::vector<CEffect*> mirrors_;
    void ReleaseMirrors();
};
