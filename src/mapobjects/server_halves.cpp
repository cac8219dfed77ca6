/*
 * Keeps the server-side state of a map object and builds the halves that hold it. Hits lower the
 * hit points in the parameter block, while Segment counts down, one tick per call, the effects
 * stored on the object itself. Save and ReadSaved share one fixed order of fields and must be
 * changed together. The factory makes kinds 70 and 71 itself and looks up the others in file-wide
 * maker pointers, which must be registered before such a half is asked for.
 */
#include "mapobjects/server_halves.h"

#include <algorithm>
#include <cstring>

#include "foundation/stream.h"

namespace {

ServerHalfMaker g_unitHalf = nullptr;   // kind 72
ServerHalfMaker g_playerHalf = nullptr; // kind 73
ServerHalfMaker g_torchHalf = nullptr;  // kind 75

// Returns the address of the pointer so that registering and creating share one list of kinds;
// null marks a kind that cannot be registered.
ServerHalfMaker* MakerSlot(int kind) {
    switch (kind) {
    case 72:
        return &g_unitHalf;
    case 73:
        return &g_playerHalf;
    case 75:
        return &g_torchHalf;
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CMapObjectServer

int CMapObjectServer::Init() {
    object_ = nullptr;
    parameters_.Reset();
    primaryTextureSet_.clear();
    secondaryTextureSet_.clear();
    return 1;
}

void CMapObjectServer::Done() {
    parameters_.Reset();
    partNames_.clear();
    object_ = nullptr;
}

void CMapObjectServer::SetParameters(const CMapObjectParameters& block) {
    parameters_ = block;
    if (object_)
        object_->MarkChanged(0);
}

// Judged on the rounded value, so a small positive remainder that rounds to 0 already counts as
// dead.
bool CMapObjectServer::IsDead() {
    return RoundToInt16(parameters_.GetHitPoints()) <= 0;
}

bool CMapObjectServer::IsDestroyed() {
    return parameters_.GetHitPoints() < -5.0f * parameters_.GetMaxHitPoints();
}

// Armour is subtracted from each damage kind separately, so surplus armour against one kind does
// not soften another. With amount 10, multiplier 1.5 and armour 5 the object loses 15 - 5 = 10.
int CMapObjectServer::TakeDamage(const DamageRecord& damage) {
    float hp = parameters_.GetHitPoints();
    for (int kind = 0; kind < kDamageKinds; ++kind) {
        // Armour only absorbs: a negative excess heals nothing.
        const float excess = damage.amounts[kind] * damage.multiplier - parameters_.GetArmour(kind);
        if (excess > 0.0f)
            hp -= excess;
    }
    // Limits how far below zero repeated hits can go: with a maximum of 20 the points stop at
    // -100.
    hp = std::max(hp, -5.0f * parameters_.GetMaxHitPoints());
    parameters_.SetHitPoints(hp);
    if (object_) {
        object_->MarkChanged(0);
        if (IsDead()) {
            object_->ClearEffects();
            object_->SetFlags(object_->GetFlags() | kMapObjectDead);
        }
    }
    return 1;
}

int CMapObjectServer::Segment() {
    if (!object_)
        return 0;
    CMapObject& object = *object_;
    std::size_t i = 0;
    while (i < object.GetEffects().size()) {
        EffectRecord& record = object.GetEffects()[i];
        if (--record.ticksLeft > 0) {
            ++i;
            continue;
        }
        // Copied out first, because the erase below leaves the record reference dangling. The
        // index stays where it is, as the next effect slides into this place.
        const int code = record.code;
        object.GetEffects().erase(object.GetEffects().begin() + static_cast<std::ptrdiff_t>(i));
        const bool size = effect::IsSizeCode(code);
        if (size)
            object.UpdateMorphFromEffects();
        object.MarkChanged(3);
        object.RecalculateParameters(size);
        object.OnEffectsChanged();
        // Stun and holding both keep the object held, so the end of one must not free it while the
        // other still runs.
        if (!object.HasEffect(effect::kStun) && !object.HasEffect(effect::kHolding))
            object.SetHeld(false);
    }
    return 0;
}

void CMapObjectServer::Save(CStream& stream) {
    parameters_.Write(stream);
    stream.WriteCString(primaryTextureSet_.c_str());
    stream.WriteCString(secondaryTextureSet_.c_str());
    stream.WriteInt32(static_cast<std::int32_t>(partNames_.size()));
    for (const std::string& name : partNames_)
        stream.WriteCString(name.c_str());
}

// Everything is read into locals first, so a short or malformed record leaves the half unchanged.
// With apply false the stream still moves past the record.
bool CMapObjectServer::ReadSaved(CStream& stream, bool apply) {
    std::uint8_t raw[CMapObjectParameters::kSize];
    if (stream.Read(raw, CMapObjectParameters::kSize) != CMapObjectParameters::kSize)
        return false;
    std::string primary, secondary;
    if (!ReadSavedText(stream, primary) || !ReadSavedText(stream, secondary))
        return false;
    const std::int32_t count = stream.ReadInt32();
    // Each name takes at least its zero byte.
    if (!stream.IsGood() || count < 0 || count > stream.GetRemaining())
        return false;
    std::vector<std::string> names(static_cast<std::size_t>(count));
    for (std::string& name : names)
        if (!ReadSavedText(stream, name))
            return false;
    if (!apply)
        return true;
    parameters_.Read(raw);
    primaryTextureSet_ = primary;
    secondaryTextureSet_ = secondary;
    partNames_.insert(partNames_.end(), names.begin(), names.end());
    return true;
}

// ---------------------------------------------------------------------------
// CServerSpecificManager

bool CServerSpecificManager::RegisterHalfKind(int kind, ServerHalfMaker maker) {
    ServerHalfMaker* slot = MakerSlot(kind);
    if (!slot)
        return false;
    *slot = maker;
    return true;
}

CBaseObject* CServerSpecificManager::CreateInstant(int kind) {
    switch (kind) {
    case CObject3DSpecific::kHalfKind:
        return new CObject3DServer;
    case CMapObjectSpecific::kHalfKind:
        return new CMapObjectServer;
    default:
        break;
    }
    ServerHalfMaker* slot = MakerSlot(kind);
    return slot && *slot ? (*slot)() : nullptr;
}
