// What the replicated effects' mirrors find in the client world: its own
// tick and generator, the ground and objects, the effects' emitters and
// bolts, the terrain's lights and prints, and the camera's shake.
#pragma once

#include <map>
#include <memory>

#include "effects/objects/effect_host.h"

class CMapObject;
class CWorldClient;
class CClientEffects;
class CVisibilityFog;

class CClientEffectHost : public IEffectHost {
public:
    CClientEffectHost(CWorldClient& world, CClientEffects& effects) : world_(world), effects_(effects) {}

    bool IsServer() const override { return false; }
    std::int32_t GetTickCount() override;
    std::int32_t GetChangeTick() override { return GetTickCount(); }
    float GetSurfaceHeight(float x, float y) override;
    float GetBridgeHeight(float x, float y) override;
    CRandom& GetRandom() override;
    bool GetObjectPosition(std::int32_t id, Vector3& out) override;
    float GetObjectAimHeight(std::int32_t id) override;
    bool IsUnit(std::int32_t id) override;
    bool GetShotOrigin(std::int32_t id, Vector3& out) override;
    bool HasPlayer(std::int32_t unitId) override;

    // Sounds go to the program's sound manager; sequences and ambient
    // sources need the full one and are silent under the quiet stand-in.
    int PlaySampleAt(const std::string& name, int priority, const Vector3& at, float minDistance,
                     float maxDistance, bool loop) override;
    void MoveSample(int id, const Vector3& at, float minDistance, float maxDistance) override;
    void StopSample(int id) override;
    int PlaySequence(const std::vector<std::string>& names, int priority, const Vector3& at,
                     float minDistance, float maxDistance, SoundSequenceChooser chooser) override;
    void SetSequence(int handle, const Vector3& at, float minDistance, float maxDistance) override;
    void StopSequence(int handle) override;
    int AddAmbientSlot(const std::vector<std::string>& names, const Vector3& at, float inner, float outer,
                       std::int32_t minPause, std::int32_t maxPause) override;
    void SetAmbientSlot(int slot, const Vector3& at, float inner, float outer, std::int32_t minPause,
                        std::int32_t maxPause) override;
    void RemoveAmbientSlot(int slot) override;

    CParticle* CreateParticle(int type) override;
    CObject3D* FindCarrier(std::int32_t id) override;
    void AddFirePrint(float x, float y, float outer, float inner, float angle, float strength) override;
    void AddCameraShake(const Vector3& at, float size, float strength, float time) override;
    CLightning* CreateBolt() override;
    CLight* CreateLight() override;
    void AddLight(CLight& light) override;
    void RemoveLight(CLight& light) override;
    void MoveLight(CLight& light, const Vector3& move) override;
    std::int64_t GetMapCellCount() override;

    // Figures: plain map objects of the client world under its client-only
    // keys, each held by the host until the effect gives it back. A model
    // the packs lack gives none.
    std::int32_t CreateFigure(const Vector3& at, const char* model, const char* animation,
                              const char* textureSet) override;
    void MoveFigure(std::int32_t key, const Vector3& at, const Vector3& facing) override;
    void AdvanceFigure(std::int32_t key, float ticks) override;
    void StartFirstAnimation(std::int32_t key) override;
    void RemoveFigure(std::int32_t key) override;
    // Takes every figure out of the world and lets it go (before the world's
    // objects and their manager go); the effects' later gives are ignored.
    void ReleaseFigures();
    std::size_t GetHeldFigureCount() const { return figures_.size(); }

    // Fog areas of the world's visibility fog, by an id of the host's own;
    // a released one stays with the fog manager until its cells fade.
    int AddFog() override;
    void SetFogArea(int fog, const std::vector<std::uint8_t>& area) override;
    void ReleaseFog(int fog) override;
    std::size_t GetHeldFogCount() const { return fogs_.size(); }

private:
    CWorldClient& world_;
    CClientEffects& effects_;
    std::map<int, std::shared_ptr<CVisibilityFog>> fogs_;
    // Each with a reference of ours.
    std::map<std::int32_t, CMapObject*> figures_;
    int nextFog_ = 0;
};
