// A client torch with its client torch half and client map half reads an
// arbitrary creation stream and then arbitrary update streams ([uint16
// length][bytes] each), ticking after every read: block 4 rebuilds its flame,
// light and sound, block 3's effect records its spell visuals and sounds.
// Reads stay in bounds; a light exists only with a positive finite range; a
// sound handle is -1 or a real id; the halves never hold more entries than
// there are effect records.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/base_manager.h"
#include "framed_messages.h"
#include "mapobjects/map_object_client.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/particle_services.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/torch_object_client.h"
#include "render/light.h"

namespace {

class Torches : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CTorchObject; }
    const char* GetClassName() const override { return "CFuzzTorches"; }
    int GetClassCode() const override { return 905; }
};

class Halves : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        if (kind == CTorchObjectSpecific::kHalfKind)
            return MakeClientTorchHalf();
        if (kind == CMapObjectSpecific::kHalfKind)
            return MakeClientMapHalf();
        return nullptr;
    }
    const char* GetClassName() const override { return "CFuzzHalves"; }
    int GetClassCode() const override { return 906; }
};

// Emitters have no manager: the particle manager deletes them at the end.
class Emitter final : public CParticleEmitter {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CFuzzEmitter"; }
    int GetClassCode() const override { return 0; }
    void SetCarrier(CObject3D* carrier) override { carrier_ = carrier; }
    CObject3D* GetCarrier() const override { return carrier_; }
    void SetPosition(const Vector3&) override {}
    void ScaleSize(float factor) override {
        if (std::isinf(factor))
            __builtin_trap();
    }
    void StopEmitting() override {}
    void ResumeEmitting() override {}
    void Advance(int) override {}
    float GetBaseSize() const override { return base_; }

    float base_ = 0.0f;

private:
    CObject3D* carrier_ = nullptr;
};

class Particles : public IParticleManager {
public:
    CParticleEmitter* CreateParticle(int type) override {
        // Some types are unknown; some have a base size of 0.
        if (type % 7 == 0)
            return nullptr;
        auto* e = new Emitter;
        e->base_ = type % 3 == 0 ? 0.0f : 2.0f;
        e->AddRef();
        made_.push_back(e);
        return e;
    }
    ~Particles() override {
        for (Emitter* e : made_)
            delete e;
    }
    std::vector<Emitter*> made_;
};

class LightWorld : public IMapObjectWorld {
public:
    LightWorld() { lights.Init(); }
    std::int32_t GetCurrentTick() const override { return 0; }
    float GetGroundHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject&, const Vector3&) override {}
    CFigureManager* GetFigureManager() override { return nullptr; }
    CLight* CreatePointLight() override {
        auto* light = static_cast<CLight*>(lights.RegisterInstant(kLightTypePoint, -1));
        if (light)
            light->AddRef();
        return light;
    }
    CLightManager* GetLightManager() override { return &lights; }
    CLightManager lights;
};

LightWorld* g_world = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    LightWorld world;
    g_world = &world;
    const MapObjectWorldLocator previous =
        SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return g_world; });
    Particles particles;
    InstallParticleManager(&particles);
    {
        Torches torches;
        Halves halves;
        auto* torch = static_cast<CTorchObject*>(torches.RegisterInstant(58, 1000000001));
        torch->AddRef();
        torch->AttachHalf(halves.RegisterInstant(CTorchObjectSpecific::kHalfKind, -1));
        torch->AttachHalf(halves.RegisterInstant(CMapObjectSpecific::kHalfKind, -1));
        torch->ResetStateBaseline();
        auto* torchHalf = dynamic_cast<CTorchObjectClientSpecific*>(torch->GetTorchHalf());
        auto* mapHalf = dynamic_cast<CMapObjectClientSpecific*>(torch->GetMapHalf());
        if (!torchHalf || !mapHalf)
            __builtin_trap();

        bool update = false;
        int messages = 0;
        fuzzframes::ForEachMessage(data, size, [&](CMemoryStream& message) {
            const bool ok = torch->ReadState(update, message);
            if (message.GetPosition() > message.GetSize())
                __builtin_trap();
            update = true;
            // Every other message also turns the quest light on or off.
            if (++messages % 2 == 0)
                torch->SetLightMode(messages % 4 == 0 ? 1 : 2);
            for (int tick = 0; tick < 3; ++tick)
                torch->Segment();
            if (CLight* light = torchHalf->GetLight()) {
                const float range = light->State().description.range;
                if (!(range > 0.0f) || !std::isfinite(range))
                    __builtin_trap();
            }
            if (torchHalf->GetSoundHandle() < -1 || mapHalf->GetWarningSound() < -1)
                __builtin_trap();
            const std::size_t records = torch->GetEffects().size();
            if (mapHalf->GetParticleEntries().size() > records || mapHalf->GetSoundEntries().size() > records)
                __builtin_trap();
            return ok;
        });
        torch->Release();
    }
    InstallParticleManager(nullptr);
    SetMapObjectWorldLocator(previous);
    g_world = nullptr;
    return 0;
}
