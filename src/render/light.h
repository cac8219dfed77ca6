// Light sources of the client world and the manager that makes them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/positioned_object.h"
#include "render/light_state.h"

class CMaterial;

// Light types of the light manager.
inline constexpr int kLightTypeDirectional = 46; // '.'
inline constexpr int kLightTypePoint = 49;       // '1'

class CLight : public CPositionedObject {
public:
    static constexpr std::int32_t kFlagSetUp = 0x08;
    static constexpr std::int32_t kFlagLive = 0x20;
    static constexpr std::int32_t kFlagOff = 0x80;

    explicit CLight(int type = kLightTypeDirectional);

    int Init() override { return 1; }
    void Done() override { flags_ &= ~kFlagLive; }
    const char* GetClassName() const override { return "CLight"; }
    int GetClassCode() const override { return 10; }

    int SetPoint(const Vector3& colour, const Vector3& position);
    int SetDirectional(const Vector3& colour, const Vector3& direction);
    // Products of the light's colour with a material's colours at intensity f.
    void SetMaterialColours(const CMaterial& material, float intensity);

    // Colours are four floats red, green, blue, alpha.
    float* ShadeDirectional(float out[4], float scale, const float base[4], const Vector3& normal) const;
    float* ShadePoint(float out[4], float scale, const float base[4], const Vector3& a, const Vector3& b,
                      float distance) const;
    float GetLuminanceAt(const Vector3& point) const;

    // The range with its square and reciprocal square, kept together.
    void SetRange(float range);

    LightState& State() { return state_; }
    const LightState& State() const { return state_; }

private:
    LightState state_;
};

class CLightManager : public CBaseManager {
public:
    CLightManager();
    ~CLightManager() override;

    const char* GetClassName() const override { return "CLightManager"; }
    int GetClassCode() const override { return 41; }
    CBaseObject* CreateInstant(int type) override;
    CBaseObject* RegisterInstant(int type, int key) override;

    // Keys of lights kept by map objects.
    void AddLightKey(std::int32_t key) { lightKeys_.push_back(key); }
    // Removes every entry of the key.
    void RemoveLightKey(std::int32_t key);
    const std::vector<std::int32_t>& GetLightKeys() const { return lightKeys_; }

    // A counted object the manager holds until it is destroyed.
    void HoldReference(CBaseObject* object);
    std::int32_t GetFlagWord() const { return flagWord_; }

private:
    std::vector<std::int32_t> lightKeys_;
    CBaseObject* heldReference_ = nullptr;
    std::int32_t flagWord_ = 1;
};
