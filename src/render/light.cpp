/*
 * Keeps the description of a light together with values derived from it, and computes its effect
 * on vertices and points in software. The setters fill the description, and the shading methods
 * add the light's colour to a base colour using the stored direction or reciprocal squared range.
 * The manager creates lights by type, keeps a list of light keys and holds one counted reference.
 */
#include "render/light.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "foundation/error_report.h"
#include "render/geometry_processor.h"
#include "render/material.h"

namespace {

float Luminance(const float colour[4]) {
    return (0.3f * colour[0] + 0.6f * colour[1]) + 0.1f * colour[2];
}

} // namespace

const LightState* GetLightState(const CLight* light) {
    return light ? &light->State() : nullptr;
}

CLight::CLight(int type) : state_{} {
    type_ = type;
    // The largest range whose square still fits a float, so a new point light reaches practically
    // everywhere.
    state_.description.range = std::bit_cast<float>(0x5F7FFFFFu); // the square root of FLT_MAX
    state_.description.falloff = 1.0f;
    state_.description.attenuation0 = 1.0f;
    state_.rangeSquared = FLT_MAX;
    state_.reciprocalRangeSquared = std::bit_cast<float>(0x00200000u);
}

int CLight::SetPoint(const Vector3& colour, const Vector3& position) {
    state_.description.kind = kLightKindPoint;
    state_.description.diffuse[0] = colour.x;
    state_.description.diffuse[1] = colour.y;
    state_.description.diffuse[2] = colour.z;
    state_.description.position[0] = position.x;
    state_.description.position[1] = position.y;
    state_.description.position[2] = position.z;
    // GetLuminanceAt measures from this copy, not from the description's position, so both must be
    // set together.
    localPosition_ = position;
    flags_ |= kFlagSetUp;
    return 1;
}

int CLight::SetDirectional(const Vector3& colour, const Vector3& direction) {
    state_.description.kind = kLightKindDirectional;
    state_.description.diffuse[0] = colour.x;
    state_.description.diffuse[1] = colour.y;
    state_.description.diffuse[2] = colour.z;
    state_.description.direction[0] = direction.x;
    state_.description.direction[1] = direction.y;
    state_.description.direction[2] = direction.z;
    TurnTowards(direction);
    flags_ |= kFlagSetUp;
    return 1;
}

// The products are a snapshot: call this again after the light's colour, the material or the
// intensity changes. Alpha comes from the material alone.
void CLight::SetMaterialColours(const CMaterial& material, float intensity) {
    const MaterialDescription& m = material.Description();
    const float* colour = state_.description.diffuse;
    for (int c = 0; c < 3; ++c) {
        state_.diffuseProduct[c] = (intensity * m.diffuse[c]) * colour[c];
        state_.specularProduct[c] = (colour[c] * intensity) * m.specular[c];
    }
    state_.diffuseProduct[3] = m.diffuse[3];
    state_.specularProduct[3] = 1.0f;
}

float* CLight::ShadeDirectional(float out[4], float scale, const float base[4], const Vector3& normal) const {
    const float* d = state_.description.direction;
    float c = -((d[2] * normal.z + d[1] * normal.y) + d[0] * normal.x);
    // Written as a negation so that a NaN also counts as unlit. An unlit vertex keeps the base's
    // fourth component, while a lit one gets 0 there.
    if (!(c > 0.0f)) {
        std::copy(base, base + 4, out);
        return out;
    }
    c = c * scale;
    for (int i = 0; i < 3; ++i)
        out[i] = std::min(c * state_.description.diffuse[i] + base[i], 1.0f);
    out[3] = 0.0f;
    return out;
}

float* CLight::ShadePoint(float out[4], float scale, const float base[4], const Vector3& a, const Vector3& b,
                          float distance) const {
    // Falls from 1 at the light to 0 at its range: at distance 5 with range 10 it is 0.75.
    const float t = 1.0f - distance * (distance * state_.reciprocalRangeSquared);
    if (!(t >= 0.0f)) {
        std::copy(base, base + 4, out);
        return out;
    }
    const float w = (a.x * b.x + a.y * b.y) + a.z * b.z;
    // Any positive dot product gives full strength. Others fade linearly, so -0.25 gives 0.75, and
    // -1 gives 0.
    const float f = ((w > 0.0f ? 1.0f : w + 1.0f) * t) * scale;
    for (int i = 0; i < 3; ++i)
        out[i] = std::min(f * state_.description.diffuse[i] + base[i], 1.0f);
    out[3] = 0.0f;
    return out;
}

float CLight::GetLuminanceAt(const Vector3& point) const {
    const float luminance = Luminance(state_.description.diffuse);
    // This tests the type given at construction, not the kind written by the setters. Other lights
    // have the same luminance everywhere.
    if (type_ != kLightTypePoint)
        return luminance;
    const float dx = point.x - localPosition_.x, dy = point.y - localPosition_.y,
                dz = point.z - localPosition_.z;
    const float q = (dx * dx + dy * dy) + dz * dz;
    if (!(q < state_.rangeSquared))
        return 0.0f;
    return luminance * (1.0f - q * state_.reciprocalRangeSquared);
}

// The three fields must change together, because shading uses only the derived ones. A range of 0
// makes the reciprocal infinite, and both distance tests then treat every point as unlit.
void CLight::SetRange(float range) {
    state_.description.range = range;
    state_.rangeSquared = range * range;
    state_.reciprocalRangeSquared = 1.0f / state_.rangeSquared;
}

CLightManager::CLightManager() = default;

CLightManager::~CLightManager() {
    if (heldReference_)
        heldReference_->Release();
}

CBaseObject* CLightManager::CreateInstant(int type) {
    if (type == kLightTypeDirectional || type == kLightTypePoint)
        return new CLight(type);
    DebugTrace("CLightManager::CreateInstant.\n Request for light with unknown type %d.\n", type);
    return nullptr;
}

CBaseObject* CLightManager::RegisterInstant(int type, int key) {
    CBaseObject* light = CBaseManager::RegisterInstant(type, key);
    // Clears the off flag on whatever the base class returns, so a light that was switched off
    // comes back on.
    if (light)
        light->SetFlags(light->GetFlags() & ~CLight::kFlagOff);
    return light;
}

void CLightManager::RemoveLightKey(std::int32_t key) {
    // Removes every occurrence of the key; an absent key changes nothing.
    lightKeys_.erase(std::remove(lightKeys_.begin(), lightKeys_.end(), key), lightKeys_.end());
}

void CLightManager::HoldReference(CBaseObject* object) {
    // The new reference is taken before the old one is released, so passing the object already
    // held cannot drop its last reference. Null just lets go of the current one.
    if (object)
        object->AddRef();
    if (heldReference_)
        heldReference_->Release();
    heldReference_ = object;
}
