/*
 * Carries the behaviour that map objects share: the link to the map half, spell effects and the
 * morph they cause, parameters, the saved form and the header of the create message. Calls that
 * depend on the side go to the half, with a neutral result when there is none. Effect changes mark
 * state block 3 and morph changes block 1. Both readers parse into locals and store only at the
 * end, so input that is cut short leaves the target as it was.
 */
#include "mapobjects/map_object.h"

#include <algorithm>

#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/server_halves.h"

namespace {

// Bytes one effect takes in Save: two single bytes, two 32-bit integers and a float, 1 + 1 + 4 + 4
// + 4. LoadState checks the effect count with it, so it must change together with that format.
constexpr int kSavedEffectSize = 14;

} // namespace

// An empty text is a lone zero byte. On false, out holds whatever came before the stream ended, so
// callers must not use it then.
bool ReadSavedText(CStream& stream, std::string& out) {
    out.clear();
    for (;;) {
        char c = 0;
        if (stream.Read(&c, 1) != 1)
            return false;
        if (c == 0)
            return true;
        out.push_back(c);
    }
}

bool effect::IsSizeCode(int code) {
    return code == kStrengthen || code == kWeaken || code == kEnlarge || code == kShrink;
}

CMapObject::~CMapObject() = default;

int CMapObject::Init() {
    CObject3D::Init();
    // Does nothing on a new object, whose half is null; on one used before, it releases the old
    // half.
    SetMapHalf(nullptr);
    packed_ = PackedParameters{};
    savedValue_ = 1.0f;
    // A copy of an object is made far less often than its state is sent.
    stateSet_.SetCreationOnDemand(true);
    stateSet_.SetBlockCount(kStateBlocks);
    lastChangeTick_ = -1;
    effects_.clear();
    activityCounter_ = 5;
    scriptName_.clear();
    baseMorph_[0] = baseMorph_[1] = baseMorph_[2] = 0.0f;
    footprintX_ = footprintY_ = -1;
    return 1;
}

void CMapObject::Done() {
    effects_.clear();
    // Drops the object's reference to its half and clears the half's pointer back; the destructor
    // does neither.
    SetMapHalf(nullptr);
    CObject3D::Done();
}

int CMapObject::Segment() {
    if (mapHalf_)
        mapHalf_->Segment();
    return 1;
}

void CMapObject::AttachHalf(CBaseObject* half) {
    auto* specific = dynamic_cast<CMapObjectSpecific*>(half);
    // The cast and the kind must both fit; a half that fails either goes to the base class. A null
    // half casts to null, so its type is never asked for.
    if (specific && half->GetType() == CMapObjectSpecific::kHalfKind) {
        SetMapHalf(specific);
        return;
    }
    CObject3D::AttachHalf(half);
}

void CMapObject::SetMapHalf(CMapObjectSpecific* half) {
    if (half == mapHalf_)
        return;
    // The new half gains its reference before the old one loses its own. The old half's pointer
    // back is cleared before Release, which may destroy it. The cached serverHalf_ changes only
    // here, together with mapHalf_, so a half must not be set in any other way.
    if (half)
        half->AddRef();
    if (mapHalf_) {
        mapHalf_->SetObject(nullptr);
        mapHalf_->Release();
    }
    mapHalf_ = half;
    serverHalf_ =
        half && half->GetClassCode() == CMapObjectServer::kClassCode ? half->AsMapObjectServer() : nullptr;
    if (mapHalf_)
        mapHalf_->SetObject(this);
}

CMapObjectServer* CMapObject::GetServerHalf() const {
    return serverHalf_;
}

int CMapObject::LeaveGrid() {
    if (mapHalf_)
        mapHalf_->OnLeaveGrid();
    return 1;
}

// ---------------------------------------------------------------------------
// Effects and morph

void CMapObject::AddEffect(const EffectRecord& record) {
    // Effects are appended without merging, so the same code can be in the list twice. The record
    // goes in first because the recalculation and the morph update below work from the list.
    effects_.push_back(record);
    MarkChanged(3);
    const bool size = effect::IsSizeCode(record.code);
    RecalculateParameters(size);
    if (record.code == effect::kStun || record.code == effect::kHolding)
        SetHeld(true);
    OnEffectsChanged();
    if (size)
        UpdateMorphFromEffects();
}

void CMapObject::ClearEffects() {
    effects_.clear();
    MarkChanged(3);
    // The list is already empty, so which effects it held is no longer known. Everything is undone
    // as if a size effect and a hold had been among them; the morph falls back to its base.
    RecalculateParameters(true);
    SetHeld(false);
    UpdateMorphFromEffects();
}

bool CMapObject::HasEffect(int code) const {
    return std::any_of(effects_.begin(), effects_.end(),
                       [code](const EffectRecord& r) { return r.code == code; });
}

// Gives 0 both when the effect is absent and when no record of it has a strength above 0.
// HasEffect is the test for presence.
float CMapObject::GetStrongestEffect(int code) const {
    float strongest = 0.0f;
    for (const EffectRecord& r : effects_)
        if (r.code == code && r.strength > strongest)
            strongest = r.strength;
    return strongest;
}

void CMapObject::ResetMorph() {
    // Compared before the call below overwrites the old coefficients.
    const bool same = morph_[0] == baseMorph_[0] && morph_[1] == baseMorph_[1] && morph_[2] == baseMorph_[2];
    SetMorphCoefficients(baseMorph_[0], baseMorph_[1], baseMorph_[2]);
    // Block 1 is replicated state: an unsent change would leave the server's
    // running baseline behind a client created afterwards, which would then
    // take a later return to the old value from its own stale copy.
    if (!same)
        MarkChanged(1);
}

void CMapObject::UpdateMorphFromEffects() {
    // Starting from the base each time keeps effects from piling up over repeated calls.
    ResetMorph();
    // Each sum is -1, 0 or 1: duplicates of a code count once and opposite codes cancel out.
    const int s = (HasEffect(effect::kStrengthen) ? 1 : 0) - (HasEffect(effect::kWeaken) ? 1 : 0);
    const int e = (HasEffect(effect::kEnlarge) ? 1 : 0) - (HasEffect(effect::kShrink) ? 1 : 0);
    float c[3] = {morph_[0], morph_[1], morph_[2]};
    if (e != 0) {
        // With a net enlarge or shrink, all three coefficients move by 0.4 per step. Enlarge alone
        // adds 0.4, enlarge with strengthen 0.8, and enlarge with weaken leaves the base. Results
        // below 0 are held at 0.
        if (s + e != 0)
            for (float& v : c)
                v = std::max(0.0f, v + 0.4f * float(s + e));
    } else if (s != 0) {
        // Strength alone moves the first coefficient and, except for units, the third. Weaken on a
        // base of 0.3 gives -0.1, which is held at 0.
        c[0] = std::max(0.0f, c[0] + 0.4f * float(s));
        if (GetType() != kKindUnit)
            c[2] = std::max(0.0f, c[2] + 0.4f * float(s));
    }
    SetMorphCoefficients(c[0], c[1], c[2]);
    MarkChanged(1);
}

// ---------------------------------------------------------------------------
// Parameters and forwarding

int CMapObject::OnHit(HitRecord& hit, CMapObject* attacker, CMapObject* /*attackingObject*/) {
    return mapHalf_ ? mapHalf_->OnHit(hit, attacker) : 0;
}

int CMapObject::PackParameters() {
    CMapObjectServer* server = GetServerHalf();
    // Without a server half, packed_ keeps its last value and 0 is returned.
    if (!server)
        return 0;
    packed_ = PackParameterBlock(server->GetParameters());
    return 1;
}

void CMapObject::SetParametersFromPrototype(const char* prototypeName) {
    // Fills packed_ only, not the server half's block. An owner that is not an IMapObjectOwner
    // leaves packed_ as it was, and a null name is passed on as an empty one.
    auto* owner = dynamic_cast<IMapObjectOwner*>(GetOwner());
    if (!owner)
        return;
    CMapObjectParameters block;
    // A unit prototype fills no map-object block: the default one stands in.
    if (prototypeName && owner->IsUnitPrototype(prototypeName))
        owner->BuildDefaultParameters(block);
    else
        owner->BuildPrototypeParameters(prototypeName ? prototypeName : "", block);
    packed_ = PackParameterBlock(block);
}

void CMapObject::SetParameters(const CMapObjectParameters& block) {
    // Hands the block to the server half alone and does nothing without one; PackParameters is
    // what brings the half's values into packed_.
    if (CMapObjectServer* server = GetServerHalf())
        server->SetParameters(block);
}

bool CMapObject::ApplyScience(CMapObject* /*unit*/) {
    // Reached only by objects that do not override this, as levers do.
    DebugTrace("Science is applied on wrong object");
    return false;
}

void CMapObject::SetLightMode(int mode) {
    if (mapHalf_)
        mapHalf_->SetLightMode(mode);
}

void CMapObject::ApplyLightSwitch(float value) {
    // The comparison is exact: 0 gives mode 0, 1 gives mode 1, and any other value, such as 0.5,
    // gives mode 2.
    SetLightMode(value == 0.0f ? 0 : (value == 1.0f ? 1 : 2));
}

void CMapObject::ClearArmourBonuses() {
    if (CMapObjectServer* server = GetServerHalf())
        for (int kind = 0; kind < kDamageKinds; ++kind)
            server->GetParameters().SetBonus(kind, 0.0f);
}

bool CMapObject::IsDead() {
    // An object without a half counts as alive.
    return mapHalf_ ? mapHalf_->IsDead() : false;
}

Vector3 CMapObject::GetAimPoint() {
    const float x = localPosition_.x + boundsCentre_.x;
    const float y = localPosition_.y + boundsCentre_.y;
    IMapObjectWorld* world = FindMapObjectWorld(*this);
    // The ground is taken under the bounds centre, not under the object's own position, and counts
    // as 0 without a world. With ground 12, z 1 and centre 0.5 the aim height is 13.5.
    const float ground = world ? world->GetGroundHeight(x, y) : 0.0f;
    return Vector3{x, y, ground + localPosition_.z + boundsCentre_.z};
}

void CMapObject::SetHeightAboveTerrain(float height) {
    IMapObjectWorld* world = FindMapObjectWorld(*this);
    const float ground = world ? world->GetGroundHeight(localPosition_.x, localPosition_.y) : 0.0f;
    localPosition_.z = ground + height;
}

// ---------------------------------------------------------------------------
// Saved form

void CMapObject::Save(CStream& stream) {
    // The half's part comes first, so LoadState needs a half that reads the same form. The order
    // and widths below must match LoadState; an effect's noWarning is not saved.
    if (mapHalf_)
        mapHalf_->Save(stream);
    stream.WriteFloat(savedValue_);
    CPositionedObject::WritePosition(stream);
    stream.WriteCString(modelName_.c_str());
    for (float c : morph_)
        stream.WriteFloat(c);
    stream.WriteInt32(static_cast<std::int32_t>(effects_.size()));
    for (const EffectRecord& r : effects_) {
        stream.WriteUInt8(r.code);
        stream.WriteUInt8(r.level);
        stream.WriteInt32(r.ticksLeft);
        stream.WriteFloat(r.strength);
        stream.WriteInt32(r.further);
    }
    stream.WriteInt32(flags_);
    stream.WriteCString(scriptName_.c_str());
    for (float c : baseMorph_)
        stream.WriteFloat(c);
}

bool CMapObject::LoadState(CStream& stream) {
    const int start = stream.GetPosition();
    // First only check the half's part, so that nothing changes unless the
    // whole object reads.
    if (mapHalf_ && !mapHalf_->ReadSaved(stream, false))
        return false;
    float saved = stream.ReadFloat();
    // Braces make the three reads run from left to right, so x, y and z come in stream order.
    // Ordinary call arguments would not promise that.
    Vector3 position{stream.ReadFloat(), stream.ReadFloat(), stream.ReadFloat()};
    Quaternion orientation;
    orientation.w = stream.ReadFloat();
    orientation.x = stream.ReadFloat();
    orientation.y = stream.ReadFloat();
    orientation.z = stream.ReadFloat();
    std::string model;
    if (!stream.IsGood() || !ReadSavedText(stream, model))
        return false;
    float morph[3];
    for (float& c : morph)
        c = stream.ReadFloat();
    const std::int32_t count = stream.ReadInt32();
    // Tested before the vector is allocated, so a damaged count cannot claim a huge amount of
    // memory. Count 2 needs 28 bytes and is refused with 20 left. The product is taken in 64 bits
    // because a large count times 14 overflows 32.
    if (!stream.IsGood() || count < 0 ||
        static_cast<std::int64_t>(count) * kSavedEffectSize > stream.GetRemaining())
        return false;
    std::vector<EffectRecord> effects(static_cast<std::size_t>(count));
    for (EffectRecord& r : effects) {
        r.code = stream.ReadUInt8();
        r.level = stream.ReadUInt8();
        r.ticksLeft = stream.ReadInt32();
        r.strength = stream.ReadFloat();
        r.further = stream.ReadInt32();
    }
    const std::int32_t flags = stream.ReadInt32();
    std::string script;
    if (!stream.IsGood() || !ReadSavedText(stream, script))
        return false;
    // Saves older than the base morph leave the object's present coefficients in place.
    float base[3] = {baseMorph_[0], baseMorph_[1], baseMorph_[2]};
    if (stream.GetVersion() >= kSaveVersionBaseMorph)
        for (float& c : base)
            c = stream.ReadFloat();
    if (!stream.IsGood())
        return false;

    // The whole object has now been read. The stream goes back to let the half apply the bytes it
    // has already checked, then on to the end, so the caller continues after this object.
    if (mapHalf_) {
        const int end = stream.GetPosition();
        stream.Seek(start);
        mapHalf_->ReadSaved(stream, true);
        stream.Seek(end);
    }
    savedValue_ = saved;
    localPosition_ = position;
    localOrientation_ = orientation;
    modelName_ = model;
    for (int i = 0; i < 3; ++i) {
        morph_[i] = morph[i];
        baseMorph_[i] = base[i];
    }
    effects_ = std::move(effects);
    flags_ = flags;
    scriptName_ = script;
    return true;
}

// ---------------------------------------------------------------------------
// Create message header

bool CMapObject::ReadCreateHeader(CStream& stream, MapObjectCreateHeader& header) {
    // Filled in place of header, which changes only at the final move; every early return leaves
    // it alone.
    MapObjectCreateHeader h;
    h.key = stream.ReadInt32();
    h.kind = stream.ReadInt32();
    h.prototype = stream.ReadInt32();
    h.flags = stream.ReadInt32();
    for (float& c : h.morph)
        c = stream.ReadFloat();
    if (!stream.IsGood() || !ReadSavedText(stream, h.scriptName) || !ReadSavedText(stream, h.modelName) ||
        !ReadSavedText(stream, h.primaryTextureSet) || !ReadSavedText(stream, h.secondaryTextureSet))
        return false;
    // The count is at most 65535, and it is checked against the bytes left before the list is
    // sized: 300 names with 200 bytes left are refused.
    const std::uint16_t parts = stream.ReadUInt16();
    // Each name takes at least its zero byte.
    if (!stream.IsGood() || parts > stream.GetRemaining())
        return false;
    h.partNames.resize(parts);
    for (std::string& name : h.partNames)
        if (!ReadSavedText(stream, name))
            return false;
    if (!ReadSavedText(stream, h.unitName))
        return false;
    h.templatePrototype = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    header = std::move(h);
    return true;
}
