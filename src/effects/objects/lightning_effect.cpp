/*
 * Shares a bolt's two ends, and the ids of the objects they follow, with clients through the
 * effect's state, and shows it there through one host bolt. ReadState stores the fields and calls
 * Start, which makes the bolt; Segment then keeps its ends on the objects. The setters only change
 * fields and mark the effect changed, so a client learns of them from the next state it reads.
 */
#include "effects/objects/lightning_effect.h"

#include "effects/lightning.h"
#include "foundation/stream.h"

// Gives back the one reference that CreateBolt handed over and clears the pointer, so the
// destructor's Reset after an explicit one does not release it twice.
void CEffectLightning::Reset() {
    if (bolt) {
        bolt->Release();
        bolt = nullptr;
    }
    startPoint = Vector3{};
    endPoint = Vector3{};
    kind = 1.0f;
    endObjectId = -1;
    startObjectId = -1;
    demon = 0;
    ResetBase();
}

void CEffectLightning::SetEndPoints(const Vector3& start, const Vector3& end, float newKind) {
    startPoint = start;
    endPoint = end;
    kind = newKind;
    // The effect stands at the middle of its bolt: ends (0, 0, 2) and (10, 4, 4) give (5, 2, 3).
    position = Vector3{(start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f};
    MarkChanged();
}

void CEffectLightning::SetObjects(std::int32_t startObject, std::int32_t endObject) {
    startObjectId = startObject;
    endObjectId = endObject;
    MarkChanged();
}

void CEffectLightning::SetDemon(std::uint8_t value) {
    demon = value;
    MarkChanged();
}

void CEffectLightning::FollowObjects() {
    // An end whose id is -1, or whose object can't be found, keeps its last point, so the bolt
    // stays where the object was last known.
    if (!host_)
        return;
    Vector3 at;
    if (endObjectId != -1 && host_->GetObjectPosition(endObjectId, at))
        endPoint = Vector3{at.x, at.y, at.z + 1.0f};
    // Only a client knows where a unit's missiles leave its figure.
    if (startObjectId != -1 && !host_->IsServer() && host_->IsUnit(startObjectId) &&
        host_->GetShotOrigin(startObjectId, at))
        startPoint = at;
}

void CEffectLightning::WriteState() {
    WriteCoord(position);
    WriteCoord(startPoint);
    WriteCoord(endPoint);
    state.WriteFloat16(kind);
    WriteWord(demon);
    WriteWord(endObjectId);
    WriteWord(startObjectId);
}

int CEffectLightning::ReadState(int mode) {
    Vector3 at, start, end;
    ReadCoord(at);
    ReadCoord(start);
    ReadCoord(end);
    const float newKind = state.ReadFloat16();
    std::uint8_t newDemon = 0;
    std::int32_t endObject = -1, startObject = -1;
    ReadWord(newDemon);
    ReadWord(endObject);
    ReadWord(startObject);
    // Everything is read into locals first, so a state cut short changes no field.
    if (!state.IsReadComplete())
        return 0;
    startPoint = start;
    endPoint = end;
    kind = newKind;
    demon = newDemon;
    endObjectId = endObject;
    startObjectId = startObject;
    FollowObjects();
    position = at;
    Start(mode);
    return 1;
}

void CEffectLightning::Start(int mode) {
    // Later updates bring no new bolt: the ends move in Segment.
    if (mode != kEffectCreateMode || !host_)
        return;
    if (bolt)
        bolt->Release();
    bolt = host_->CreateBolt();
    // Start can also be called without a ReadState before it, so the ends are brought up to date
    // here too.
    FollowObjects();
    if (bolt)
        bolt->SetUp(startPoint, endPoint, kind, demon != 0);
}

int CEffectLightning::Segment() {
    // A bolt tied to no object keeps the ends SetUp gave it.
    if (bolt && (startObjectId != -1 || endObjectId != -1)) {
        FollowObjects();
        bolt->MoveEnds(startPoint, endPoint);
    }
    return 1;
}

void CEffectLightning::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    effectsave::WriteVector(out, startPoint);
    effectsave::WriteVector(out, endPoint);
    out.WriteFloat(kind);
    out.WriteInt32(endObjectId);
    out.WriteInt32(startObjectId);
    if (out.GetVersion() >= effectversion::kDemon)
        out.WriteUInt8(demon);
}

bool CEffectLightning::LoadRecord(CStream& in) {
    Vector3 at, start, end;
    float newKind = 1.0f;
    std::int32_t endObject = -1, startObject = -1;
    std::uint8_t newDemon = 0;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadVector(in, start) || !effectsave::ReadVector(in, end) ||
        !effectsave::ReadFloat(in, newKind) || !effectsave::ReadInt(in, endObject) ||
        !effectsave::ReadInt(in, startObject))
        return false;
    // An older record has no such byte, and demon then becomes 0.
    if (in.GetVersion() >= effectversion::kDemon && !effectsave::ReadByte(in, newDemon))
        return false;
    position = at;
    startPoint = start;
    endPoint = end;
    kind = newKind;
    endObjectId = endObject;
    startObjectId = startObject;
    demon = newDemon;
    return true;
}
