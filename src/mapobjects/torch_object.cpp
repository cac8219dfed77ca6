/*
 * Carries a torch's flame, light and sound settings, held in a counted half, through saves and
 * state block 4. The torch object owns a reference to the half, which points back to it, and
 * passes saving, loading and block work on to it after the base class has done its part. The save
 * puts the sound name second and the block puts it last, so each reader must follow its own
 * writer. InstallTorchServerHalf must run before the server factory can make this half.
 */
#include "mapobjects/torch_object.h"

#include <cmath>

#include "foundation/stream.h"
#include "mapobjects/server_halves.h"

namespace {

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void WriteVec(CStream& s, const Vector3& v) {
    s.WriteFloat(v.x);
    s.WriteFloat(v.y);
    s.WriteFloat(v.z);
}

Vector3 ReadVec(CStream& s) {
    Vector3 v;
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
    return v;
}

CBaseObject* MakeServerTorchHalf() {
    return new CTorchObjectSpecific;
}

} // namespace

void InstallTorchServerHalf() {
    CServerSpecificManager::RegisterHalfKind(CTorchObjectSpecific::kHalfKind, MakeServerTorchHalf);
}

// These defaults are also what WriteStateBlocks sends for a torch with no half attached.
int CTorchObjectSpecific::Init() {
    torch_ = nullptr;
    flameType = 0;
    soundName.clear();
    flameSize = 1.0f;
    lightRange = 10.0f;
    for (float& c : lightColour)
        c = 1.0f;
    flameOffset = Vector3{0.0f, 0.0f, 0.0f};
    lightOffset = Vector3{0.0f, 0.0f, 0.0f};
    return 1;
}

void CTorchObjectSpecific::Done() {
    torch_ = nullptr;
    soundName.clear();
}

void CTorchObjectSpecific::SetFlame(std::int32_t particleType, const Vector3& offset, float size) {
    flameType = particleType;
    flameOffset = offset;
    flameSize = size;
}

void CTorchObjectSpecific::SetLight(const Vector3& offset, float range, const float colour[4]) {
    lightOffset = offset;
    lightRange = range;
    for (int i = 0; i < 4; ++i)
        lightColour[i] = colour[i];
}

void CTorchObjectSpecific::SetSound(const std::string& name) {
    soundName = name;
}

void CTorchObjectSpecific::Save(CStream& stream) {
    stream.WriteInt32(flameType);
    stream.WriteCString(soundName.c_str());
    stream.WriteFloat(flameSize);
    stream.WriteFloat(lightRange);
    for (float c : lightColour)
        stream.WriteFloat(c);
    WriteVec(stream, flameOffset);
    WriteVec(stream, lightOffset);
}

// Values go into locals and are stored once the stream proves good at the end, so a truncated save
// leaves the old settings whole.
bool CTorchObjectSpecific::ReadSaved(CStream& stream) {
    const std::int32_t type = stream.ReadInt32();
    std::string sound;
    if (!ReadSavedText(stream, sound))
        return false;
    const float size = stream.ReadFloat();
    const float range = stream.ReadFloat();
    float colour[4];
    for (float& c : colour)
        c = stream.ReadFloat();
    const Vector3 flame = ReadVec(stream);
    const Vector3 light = ReadVec(stream);
    if (!stream.IsGood())
        return false;
    flameType = type;
    soundName = sound;
    flameSize = size;
    lightRange = range;
    for (int i = 0; i < 4; ++i)
        lightColour[i] = colour[i];
    flameOffset = flame;
    lightOffset = light;
    return true;
}

// The fixed part is 4 + 4 + 4 + 16 + 24 = 52 bytes, followed by the name. The offsets are packed
// into a plain array first, so the block does not depend on the memory layout of Vector3.
void CTorchObjectSpecific::WriteBlock(CDeltaStateBlock& block) const {
    block.Write(&flameType, 4);
    block.Write(&flameSize, 4);
    block.Write(&lightRange, 4);
    block.Write(lightColour, 16);
    const float offsets[6] = {flameOffset.x, flameOffset.y, flameOffset.z,
                              lightOffset.x, lightOffset.y, lightOffset.z};
    block.Write(offsets, 24);
    block.WriteString(soundName.c_str());
}

bool CTorchObjectSpecific::ReadBlock(CDeltaStateBlock& block) {
    std::int32_t type = 0;
    float size = 0, range = 0, colour[4] = {}, offsets[6] = {};
    block.Read(&type, 4);
    block.Read(&size, 4);
    block.Read(&range, 4);
    block.Read(colour, 16);
    block.Read(offsets, 24);
    const std::string sound = block.ReadString();
    const Vector3 flame{offsets[0], offsets[1], offsets[2]};
    const Vector3 light{offsets[3], offsets[4], offsets[5]};
    // One infinity or NaN rejects the whole block before anything is stored, so the settings
    // change together or not at all.
    bool finite = std::isfinite(size) && std::isfinite(range) && Finite(flame) && Finite(light);
    for (float c : colour)
        finite = finite && std::isfinite(c);
    if (!finite)
        return false;
    SetFlame(type, flame, size);
    SetLight(light, range, colour);
    SetSound(sound);
    // Both calls follow the setters so that they run with the new settings in place.
    LightUp();
    PreWarm();
    return true;
}

// Clears the half's back pointer as well as dropping the reference, since another holder may keep
// the half alive after the torch is gone.
CTorchObject::~CTorchObject() {
    SetTorchHalf(nullptr);
}

int CTorchObject::Init() {
    CMapObject::Init();
    SetTorchHalf(nullptr);
    stateSet_.SetBlockCount(kStateBlocks);
    stateSet_.Reset();
    return 1;
}

void CTorchObject::Done() {
    SetTorchHalf(nullptr);
    stateSet_.Reset();
    CMapObject::Done();
}

// Takes a reference to the new half and gives up the one on the old. The old half's back pointer
// is cleared before Release, which may destroy it.
void CTorchObject::SetTorchHalf(CTorchObjectSpecific* half) {
    if (half == torchHalf_)
        return;
    if (half)
        half->AddRef();
    if (torchHalf_) {
        torchHalf_->SetTorch(nullptr);
        torchHalf_->Release();
    }
    torchHalf_ = half;
    if (torchHalf_)
        torchHalf_->SetTorch(this);
}

// A half of any other kind, and null, goes to the base class.
void CTorchObject::AttachHalf(CBaseObject* half) {
    if (half && half->GetType() == CTorchObjectSpecific::kHalfKind) {
        if (auto* torch = dynamic_cast<CTorchObjectSpecific*>(half)) {
            SetTorchHalf(torch);
            return;
        }
    }
    CMapObject::AttachHalf(half);
}

void CTorchObject::Save(CStream& stream) {
    CMapObject::Save(stream);
    // Nothing is written for a torch without a half, so LoadTorch needs the half present or absent
    // just as it was at saving.
    if (torchHalf_)
        torchHalf_->Save(stream);
}

bool CTorchObject::LoadTorch(CStream& stream) {
    if (!LoadState(stream))
        return false;
    return !torchHalf_ || torchHalf_->ReadSaved(stream);
}

bool CTorchObject::ReadStateBlocks(bool isUpdate) {
    const bool ok = CMapObject::ReadStateBlocks(isUpdate);
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(4)) {
        bool read = true;
        if (torchHalf_) {
            read = torchHalf_->ReadBlock(*block);
        } else {
            // With no half attached, a throwaway one reads and checks the data, so the
            // completeness test below applies in both cases.
            CTorchObjectSpecific scratch;
            scratch.Init();
            read = scratch.ReadBlock(*block);
        }
        const bool complete = block->IsReadComplete();
        block->Finish();
        if (!complete || !read)
            return false;
    }
    return ok;
}

void CTorchObject::WriteStateBlocks() {
    CMapObject::WriteStateBlocks();
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(4)) {
        if (torchHalf_) {
            torchHalf_->WriteBlock(*block);
        } else {
            // The reader expects the full layout whenever block 4 is present, so defaults fill it:
            // size 1, range 10, all colour values 1 and an empty sound name.
            CTorchObjectSpecific defaults;
            defaults.Init();
            defaults.WriteBlock(*block);
        }
        block->Finish();
    }
}
