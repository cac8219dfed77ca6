// What the replicated effects' mirrors find in the client world: its own
// tick and generator, the ground and objects, the effects' emitters and
// bolts, the terrain's lights and prints, and the camera's shake.
#pragma once

#include "effects/objects/effect_host.h"

class CWorldClient;
class CClientEffects;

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
    bool IsUnit(std::int32_t id) override;
    bool GetShotOrigin(std::int32_t id, Vector3& out) override;
    bool HasPlayer(std::int32_t unitId) override;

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

private:
    CWorldClient& world_;
    CClientEffects& effects_;
};
