/*
 * Keeps one light object of the host in step with the replicated fields of an effect. ReadState
 * takes a payload laid out by WriteState, commits it only when it is complete and hands over to
 * Start, which creates the light or adjusts the one already there; Segment then carries it along
 * its velocity tick by tick. The registered_ flag records whether the host holds the light, so
 * that adding and removing stay paired. Save and LoadRecord carry the same fields through a stream
 * without touching the light.
 */
#include "effects/objects/point_light_effect.h"

#include <cmath>

#include "foundation/stream.h"
#include "render/light.h"

namespace {
Vector3 LightPosition(const CLight& light) {
    const float* p = light.State().description.position;
    return Vector3{p[0], p[1], p[2]};
}
Vector3 LightColour(const CLight& light) {
    const float* c = light.State().description.diffuse;
    return Vector3{c[0], c[1], c[2]};
}
} // namespace

// Unregister dereferences the light, so it has to run before Release and before the pointer is
// cleared. A second call finds no light and only clears the fields again.
void CEffectPointLight::Reset() {
    if (light) {
        Unregister();
        light->Release();
        light = nullptr;
    }
    registered_ = false;
    colour = Vector3{};
    range = 0.0f;
    lightFlags = 0;
    ResetBase();
}

void CEffectPointLight::SetRadius() {
    // The sign of the range is dropped here and lives on only as a flag set in Start: a range of
    // -300 gives a radius of 300 and a square of 90000.
    const float r = std::fabs(range);
    LightState& s = light->State();
    s.description.range = r;
    s.rangeSquared = r * r;
    // A light of no radius would make the inverse infinite; it lights nothing.
    s.reciprocalRangeSquared = s.rangeSquared > 0.0f ? 1.0f / s.rangeSquared : 0.0f;
}

void CEffectPointLight::Register() {
    // A light of zero radius is not handed to the host, and one already held is not added twice.
    if (!registered_ && light->State().description.range > 0.0f) {
        host_->AddLight(*light);
        registered_ = true;
    }
}

void CEffectPointLight::Unregister() {
    if (registered_ && host_)
        host_->RemoveLight(*light);
    registered_ = false;
}

void CEffectPointLight::WriteState() {
    WriteCoord(position);
    WriteVec3(colour);
    state.WriteFloat16(range);
    WriteVec3(velocity);
    WriteWord(lightFlags);
}

int CEffectPointLight::ReadState(int mode) {
    Vector3 at, c, v;
    ReadCoord(at);
    ReadVec3(c);
    const float r = state.ReadFloat16();
    ReadVec3(v);
    std::int32_t newFlags = 0;
    ReadWord(newFlags);
    if (!state.IsReadComplete())
        return 0;
    colour = c;
    range = r;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    lightFlags = newFlags;
    position = at;
    Start(mode);
    return 1;
}

void CEffectPointLight::Start(int mode) {
    if (!host_)
        return;
    if (mode == kEffectCreateMode) {
        if (light) {
            Unregister();
            light->Release();
        }
        light = host_->CreateLight();
        if (!light)
            return;
        light->SetPoint(colour, position);
        SetRadius();
        light->SetFlags(light->GetFlags() | lightFlags);
        Register();
        if (moving)
            light->SetFlags(light->GetFlags() | kLightMoves);
    } else {
        if (!light)
            return;
        // The new colour goes in at the old position, because the shift for MoveLight is measured
        // from where the light still stands: from x 100 to x 130 it is 30.
        light->SetPoint(colour, LightPosition(*light));
        // Only the magnitude counts, so a change from 300 to -300 takes the cheaper move and
        // leaves the sign to the flag below.
        if (std::fabs(std::fabs(range) - light->State().description.range) < 0.001f) {
            const Vector3 from = LightPosition(*light);
            if (registered_)
                host_->MoveLight(*light, VecSub(position, from));
            light->SetPoint(colour, position);
        } else {
            // The light is taken out while it still has the position and radius it was held with,
            // and added again with the new ones.
            Unregister();
            light->SetPoint(colour, position);
            SetRadius();
            Register();
        }
    }
    if (range < 0.0f)
        light->SetFlags(light->GetFlags() | kLightNegative);
    else
        light->SetFlags(light->GetFlags() & ~kLightNegative);
}

int CEffectPointLight::Segment() {
    if (moving)
        position = VecAdd(position, velocity);
    if (light && host_) {
        // Every 16th tick of the world the light is registered anew, which
        // relights every sector it touches; between, it only moves.
        if ((host_->GetTickCount() & 15) == 0) {
            Unregister();
            light->SetPoint(LightColour(*light), position);
            Register();
        } else {
            if (registered_)
                host_->MoveLight(*light, velocity);
            light->SetPoint(LightColour(*light), position);
        }
    }
    return 1;
}

void CEffectPointLight::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    effectsave::WriteVector(out, colour);
    out.WriteFloat(range);
    effectsave::WriteVector(out, velocity);
    if (out.GetVersion() >= effectversion::kLightFlags)
        out.WriteInt32(lightFlags);
}

bool CEffectPointLight::LoadRecord(CStream& in) {
    Vector3 at, c, v;
    float r = 0.0f;
    std::int32_t newFlags = 0;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadVector(in, c) || !effectsave::ReadFloat(in, r) ||
        !effectsave::ReadVector(in, v))
        return false;
    // Older records end before the flags, which then stay 0.
    if (in.GetVersion() >= effectversion::kLightFlags && !effectsave::ReadInt(in, newFlags))
        return false;
    position = at;
    colour = c;
    range = r;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    lightFlags = newFlags;
    return true;
}
