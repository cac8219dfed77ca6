// The replicated state of a map object: blocks 0 to 3 written through the
// object's delta-coded state set, and the create and update messages.
#include <array>
#include <cmath>

#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/server_halves.h"

namespace {

bool AllFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

void PutFloats(std::uint8_t* out, const float* v, int n) {
    for (int i = 0; i < n; ++i)
        PutF32LE(out + 4 * i, v[i]);
}

void GetFloats(const std::uint8_t* in, float* v, int n) {
    for (int i = 0; i < n; ++i)
        v[i] = GetF32LE(in + 4 * i);
}

// Ends a block read; true when the block consumed its baseline exactly.
bool FinishRead(CDeltaStateBlock& block) {
    // Completeness is asked before Finish closes the block, and Finish runs whatever the answer
    // is.
    const bool complete = block.IsReadComplete();
    block.Finish();
    return complete;
}

} // namespace

// A negative block marks no block dirty but still raises the changed flag, so the next message
// runs PrepareStateUpdate. The change tick moves only for an object that is referenced and has a
// world.
void CMapObject::MarkChanged(int block) {
    if (block >= 0)
        stateSet_.MarkDirty(block);
    flags_ |= kMapObjectStateChanged;
    if (refCount_ != 0)
        if (IMapObjectWorld* world = FindMapObjectWorld(*this))
            lastChangeTick_ = world->GetCurrentTick();
}

// Runs the same block walk as an update, but as a non-update pass. Clearing the flag lets a
// following create message use this baseline without preparing an update first.
void CMapObject::ResetStateBaseline() {
    stateSet_.BeginWrite(false);
    WriteStateBlocks();
    stateSet_.EndPass();
    flags_ &= ~kMapObjectStateChanged;
}

void CMapObject::PrepareStateUpdate() {
    // Block 0 sends packed_, not the live parameters, so the packed form has to be rebuilt before
    // the blocks are written. A dirty block 4 triggers the rebuild as well.
    if (stateSet_.GetDirtyMask() & ((1u << 0) | (1u << 4)))
        PackParameters();
    stateSet_.BeginWrite(true);
    WriteStateBlocks();
    stateSet_.EndPass();
    flags_ &= ~kMapObjectStateChanged;
}

bool CMapObject::ReadState(bool isUpdate, CMemoryStream& stream) {
    if (!stateSet_.BeginRead(isUpdate, stream))
        return false;
    // The result is kept so that EndPass still closes the pass when a block is refused. Blocks
    // applied before the refused one stay applied.
    const bool ok = ReadStateBlocks(isUpdate);
    stateSet_.EndPass();
    return ok && stream.IsGood();
}

// Blocks that SelectBlock does not hand out are skipped. ReadStateBlocks must take the same blocks
// in the same order with the same item sizes, so any layout change has to be made in both.
void CMapObject::WriteStateBlocks() {
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(0)) {
        block->Write(packed_.data(), static_cast<int>(packed_.size()));
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(1)) {
        std::uint8_t bytes[12];
        PutFloats(bytes, morph_, 3);
        block->Write(bytes, 12);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(2)) {
        // Block 2 is three separate items of 1, 12 and 16 bytes: the hidden flag, the position,
        // then the orientation with w first. The reader asks for the same three sizes.
        const std::uint8_t hidden = (flags_ & kMapObjectHidden) ? 1 : 0;
        block->Write(&hidden, 1);
        const float position[3] = {localPosition_.x, localPosition_.y, localPosition_.z};
        const float orientation[4] = {localOrientation_.w, localOrientation_.x, localOrientation_.y,
                                      localOrientation_.z};
        std::uint8_t bytes[16];
        PutFloats(bytes, position, 3);
        block->Write(bytes, 12);
        PutFloats(bytes, orientation, 4);
        block->Write(bytes, 16);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(3)) {
        // The count travels in one byte: past 255 records the first 255 go.
        const std::size_t count = std::min<std::size_t>(effects_.size(), kMaxCarriedEffects);
        // One raw item: the count, then code, level, ticks (low 16 bits) and
        // no-warning flag of each record.
        std::array<std::uint8_t, 1 + 5 * kMaxCarriedEffects> bytes;
        // With two records the item is 1 + 5 * 2 = 11 bytes long, and the second record starts at
        // byte 6.
        bytes[0] = static_cast<std::uint8_t>(count);
        for (std::size_t i = 0; i < count; ++i) {
            const EffectRecord& r = effects_[i];
            std::uint8_t* at = bytes.data() + 1 + 5 * i;
            at[0] = r.code;
            at[1] = r.level;
            // Only 16 bits travel, so 70000 ticks would go out as 4464.
            PutU16LE(at + 2, static_cast<std::uint16_t>(static_cast<std::uint32_t>(r.ticksLeft) & 0xFFFFu));
            at[4] = r.noWarning;
        }
        block->WriteRaw(bytes.data(), static_cast<int>(1 + 5 * count));
        block->Finish();
    }
}

// Each block is read into locals and checked before it touches the object, so a refused block
// leaves its own fields unchanged. False ends the walk at once and the later blocks are not read.
bool CMapObject::ReadStateBlocks(bool isUpdate) {
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(0)) {
        PackedParameters fresh{};
        block->Read(fresh.data(), static_cast<int>(fresh.size()));
        if (!FinishRead(*block))
            return false;
        const std::int16_t before = PackedHitPoints(packed_);
        packed_ = fresh;
        // An update reports the change even when the hit points are equal, since other packed
        // values may differ. On creation only different hit points count.
        if (PackedHitPoints(packed_) != before || isUpdate)
            OnParametersChanged();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(1)) {
        std::uint8_t bytes[12];
        block->Read(bytes, 12);
        float morph[3];
        GetFloats(bytes, morph, 3);
        // Coefficients blend geometry: a non-finite one is refused.
        if (!FinishRead(*block) || !AllFinite(morph, 3))
            return false;
        SetMorphCoefficients(morph[0], morph[1], morph[2]);
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(2)) {
        std::uint8_t hidden = 0;
        std::uint8_t bytes[28];
        block->Read(&hidden, 1);
        block->Read(bytes, 12);
        block->Read(bytes + 12, 16);
        float values[7];
        GetFloats(bytes, values, 7);
        // The client world files the object in its grid by position.
        if (!FinishRead(*block) || !AllFinite(values, 7))
            return false;
        // FinishRead stands first in the check above so that the block is finished even when a
        // value is not finite. From here on all seven values are known to be finite.
        if (hidden)
            flags_ |= kMapObjectHidden;
        else
            flags_ &= ~kMapObjectHidden;
        localOrientation_ = Quaternion{values[3], values[4], values[5], values[6]};
        const Vector3 position{values[0], values[1], values[2]};
        // With a world the move goes through MoveObject, which also keeps the client grid in step;
        // writing localPosition_ directly is only for an object without one.
        if (IMapObjectWorld* world = FindMapObjectWorld(*this))
            world->MoveObject(*this, position);
        else
            localPosition_ = position;
        SetHeightAboveTerrain(position.z);
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(3)) {
        // The count byte sizes the list, so at most 255 records are made. Record bytes start as
        // zero, and effects_ is replaced only once the whole block has checked out.
        std::uint8_t n = 0;
        block->ReadRaw(&n, 1);
        std::vector<EffectRecord> records(n);
        for (EffectRecord& r : records) {
            std::uint8_t bytes[5] = {0, 0, 0, 0, 0};
            block->ReadRaw(bytes, 5);
            r.code = bytes[0];
            r.level = bytes[1];
            r.ticksLeft = GetU16LE(bytes + 2);
            r.noWarning = bytes[4];
        }
        if (!FinishRead(*block))
            return false;
        effects_ = std::move(records);
        // Units are not told here. Other objects pass true to their map half for a creation and
        // false for an update.
        if (GetClassCode() != kClassCodeUnit && mapHalf_)
            mapHalf_->OnStateReceived(!isUpdate);
    }
    return true;
}

// The fields have no tags, so the order and the number of writes are the format, and the reader
// has to follow both exactly.
void CMapObject::WriteCreateMessage(CMemoryStream& stream) {
    stream.WriteInt32(key_);
    stream.WriteInt32(type_);
    stream.WriteInt32(userWord_);
    stream.WriteInt32(flags_);
    for (float c : morph_)
        stream.WriteFloat(c);
    stream.WriteCString(scriptName_.c_str());
    stream.WriteCString(modelName_.c_str());
    const CMapObjectServer* server = GetServerHalf();
    // An object without a server half sends "none" for both texture sets and a part count of 0.
    stream.WriteCString(server ? server->GetPrimaryTextureSet().c_str() : "none");
    stream.WriteCString(server ? server->GetSecondaryTextureSet().c_str() : "none");
    const std::size_t parts = server ? std::min<std::size_t>(server->GetPartNames().size(), 0xFFFF) : 0;
    stream.WriteUInt16(static_cast<std::uint16_t>(parts));
    for (std::size_t i = 0; i < parts; ++i)
        stream.WriteCString(server->GetPartNames()[i].c_str());
    if (GetClassCode() == kClassCodeUnit) {
        // A unit that offers no IMapUnit sends -1 as its prototype. Other classes send an empty
        // string and 0 instead, so the layout stays the same for every class.
        const IMapUnit* unit = AsMapUnit(this);
        stream.WriteCString(GetName());
        stream.WriteInt32(unit ? unit->GetTemplatePrototype() : -1);
    } else {
        stream.WriteCString("");
        stream.WriteInt32(0);
    }
    // Pending changes go into the state set before its creation stream is fetched below; otherwise
    // the message would carry the older state.
    if (flags_ & kMapObjectStateChanged)
        PrepareStateUpdate();
    stream.FlushBits();
    CMemoryStream& creation = stateSet_.GetCreationStream();
    // Nothing changed since the baseline leaves no set stream at all; the
    // reader still needs its (empty) mask.
    if (creation.GetSize() == 0)
        stream.WriteUInt16(0);
    else
        stream.Write(creation.GetBuffer(), creation.GetSize());
}

// Sends the key and then the update stream. Preparing clears the changed flag, so a second call
// without a new change appends the stream as it already stands.
void CMapObject::WriteUpdateMessage(CMemoryStream& stream) {
    stream.WriteInt32(key_);
    if (flags_ & kMapObjectStateChanged)
        PrepareStateUpdate();
    stream.FlushBits();
    CMemoryStream& update = stateSet_.GetUpdateStream();
    stream.Write(update.GetBuffer(), update.GetSize());
}
