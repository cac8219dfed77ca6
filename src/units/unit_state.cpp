// A unit's replicated state: blocks 4 to 13 after the map-object blocks.
#include <cmath>

#include "foundation/little_endian.h"
#include "ai/route.h"
#include "foundation/stream.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

// Ends a block read; true when the block consumed its data exactly.
bool FinishRead(CDeltaStateBlock& block) {
    const bool complete = block.IsReadComplete();
    block.Finish();
    return complete;
}

void WriteI32(CDeltaStateBlock& block, std::int32_t v) {
    std::uint8_t bytes[4];
    PutU32LE(bytes, static_cast<std::uint32_t>(v));
    block.Write(bytes, 4);
}

std::int32_t ReadI32(CDeltaStateBlock& block) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    block.Read(bytes, 4);
    return static_cast<std::int32_t>(GetU32LE(bytes));
}

// Reads the low three bits as a signed number from -4 to 3: 7 gives -1, 4 gives -4 and 3 stays 3.
std::int32_t SignExtend3(std::uint32_t bits) {
    bits &= 7u;
    return bits & 4u ? static_cast<std::int32_t>(bits) - 8 : static_cast<std::int32_t>(bits);
}

// The maximum is the signed 16-bit word at bytes 4 and 5 of the packed parameters.
float ObjectHitRatio(const PackedParameters& packed) {
    return HitRatio(PackedHitPoints(packed), static_cast<std::int16_t>(GetU16LE(packed.data() + 4)));
}

// The maximum was packed as a low word, so 40000 is held as -25536; reading it as unsigned gives
// 40000 back.
float LocationRatio(const PackedLocation& location) {
    return HitRatio(location.hitPoints, static_cast<std::uint16_t>(location.maximum));
}

} // namespace

// The order and width of the fields in each block must match ReadStateBlocks, which rejects a
// block whose data is not used up exactly.
void CUnit::WriteStateBlocks() {
    CMapObject::WriteStateBlocks();
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(4)) {
        const auto image = packedStats_.ToImage();
        block->Write(image.data(), static_cast<int>(image.size()));
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(5)) {
        std::uint32_t weapons[kWeaponSlots];
        std::uint32_t armor[kArmorSlots];
        GetEquipmentCodes(weapons, armor);
        // Only the code being sent changes. The helmet stays in its slot, and the receiver sees
        // the value -1 for it.
        if (flags_ & kUnitHelmetHidden)
            armor[0] = 0xFFFFFFFFu;
        for (std::uint32_t code : weapons)
            WriteI32(*block, static_cast<std::int32_t>(code));
        for (std::uint32_t code : armor)
            WriteI32(*block, static_cast<std::int32_t>(code));
        block->Finish();
        // Writing this block also makes the server half rebuild its spell items and attack
        // options. A receiving unit's half is told at the end of ReadStateBlocks instead.
        if (half_ && half_->GetClassCode() == CUnitServer::kClassCode)
            half_->OnEquipmentChanged();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(6)) {
        WriteI32(*block, posture_);
        WriteI32(*block, requestedPosture_);
        WriteI32(*block, currentWeapon_);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(7)) {
        // Bits 0 to 2 hold the mode, 3 to 5 the hold, 6 dead and 7 moving. Mode -1 with hold 1 on
        // a dead, still unit gives 7 + 8 + 64 = 0x4F.
        const std::uint8_t bits =
            static_cast<std::uint8_t>((static_cast<std::uint32_t>(animationMode_) & 7u) |
                                      (static_cast<std::uint32_t>(animationHold_) & 7u) << 3 |
                                      (dead_ ? 0x40u : 0u) | (moving_ ? 0x80u : 0u));
        block->Write(&bits, 1);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(8)) {
        block->Write(&animationA_, 1);
        block->Write(&animationB_, 1);
        WriteI32(*block, animationStart_);
        block->Write(&animationByte_, 1);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(9)) {
        block->WriteString(name_.c_str());
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(10)) {
        // A unit without a route writes an empty one, so the block always has a form the reader
        // can parse.
        if (CRoute* r = half_ ? half_->GetRoute() : nullptr)
            r->WriteMotionDelta(*block);
        else
            CRoute().WriteMotionDelta(*block);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(11)) {
        // Only sides present in both masks are sent, and the reader stores the result as its
        // enemySides_.
        WriteI32(*block, static_cast<std::int32_t>(targetMask_ & enemySides_));
        const std::uint8_t side = static_cast<std::uint8_t>(side_);
        block->Write(&side, 1);
        WriteI32(*block, player_ ? player_->GetId() : -1);
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(12)) {
        std::uint8_t bytes[4 * kDetectionMargins];
        for (int i = 0; i < kDetectionMargins; ++i)
            PutF32LE(bytes + 4 * i, margins_[i]);
        block->Write(bytes, static_cast<int>(sizeof bytes));
        block->Finish();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(13)) {
        WriteI32(*block, initiativeMode_);
        block->Finish();
    }
}

// Each block here is checked for exact length before its values are stored. A failure stops the
// read, but blocks applied earlier stay applied.
bool CUnit::ReadStateBlocks(bool isUpdate) {
    // Must be taken before the base class reads its blocks, because the hit point display below
    // compares it with the ratio of packed_ after that read.
    const float oldObjectRatio = ObjectHitRatio(packed_);
    const bool effectsRead = (stateSet_.GetDirtyMask() & (1u << 3)) != 0;
    if (!CMapObject::ReadStateBlocks(isUpdate))
        return false;

    // Changes of look are only noted here and applied at the end, once both the equipment codes
    // and the weapon slot are known.
    bool lookChanged = false;
    bool equipmentRead = false;
    std::uint32_t weaponCodes[kWeaponSlots] = {};
    std::uint32_t armorCodes[kArmorSlots] = {};

    if (CDeltaStateBlock* block = stateSet_.SelectBlock(4)) {
        std::uint8_t image[PackedUnitStats::kImageSize];
        block->Read(image, static_cast<int>(sizeof image));
        if (!FinishRead(*block))
            return false;
        // The old ratios must be saved before packedStats_ is replaced, as they are the only
        // record of what each location lost.
        float oldRatios[kHitLocations];
        for (int i = 0; i < kHitLocations; ++i)
            oldRatios[i] = LocationRatio(packedStats_.locations[i]);
        packedStats_ = PackedUnitStats::FromImage(image);
        const std::uint8_t hitFlags = packedStats_.hitFlags;
        bool woundsChanged = !isUpdate;
        // A first full state shows no hit reactions. dead_ still has its earlier value, since
        // block 7 comes later, so the update that kills a unit can still show the hit.
        if (!dead_ && isUpdate)
            for (int i = 0; i < kHitLocations; ++i) {
                const float lost = oldRatios[i] - LocationRatio(packedStats_.locations[i]);
                // Healing passes this test too and reaches OnHitReaction with a negative loss.
                if (std::fabs(lost) > 0.0001f) {
                    woundsChanged = true;
                    if (half_)
                        half_->OnHitReaction(i, lost, hitFlags);
                }
            }
        if (woundsChanged && half_)
            half_->UpdateWounds();
        const float newObjectRatio = ObjectHitRatio(packed_);
        // Flag 0x10 shows a hit even when the ratio did not fall. The lost share times the maximum
        // turns it back into points.
        if (isUpdate && (newObjectRatio < oldObjectRatio || (hitFlags & 0x10))) {
            const int shown = hitFlags & 7;
            const float lost = oldObjectRatio - newObjectRatio;
            const std::int16_t maximum = static_cast<std::int16_t>(GetU16LE(packed_.data() + 4));
            if (mapHalf_)
                mapHalf_->ShowHitPoints(static_cast<int>(lost * static_cast<float>(maximum)), shown);
            if ((hitFlags & 4) && half_)
                half_->OnElectricalHit(lost);
        }
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(5)) {
        for (std::uint32_t& code : weaponCodes)
            code = static_cast<std::uint32_t>(ReadI32(*block));
        for (std::uint32_t& code : armorCodes)
            code = static_cast<std::uint32_t>(ReadI32(*block));
        if (!FinishRead(*block))
            return false;
        lookChanged = true;
        equipmentRead = true;
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(6)) {
        const std::int32_t posture = ReadI32(*block);
        const std::int32_t requested = ReadI32(*block);
        const std::int32_t weapon = ReadI32(*block);
        // The weapon number indexes the four weapon slots.
        if (!FinishRead(*block) || weapon < -1 || weapon >= kWeaponSlots)
            return false;
        posture_ = posture;
        requestedPosture_ = requested;
        if (weapon != currentWeapon_) {
            currentWeapon_ = weapon;
            if (half_)
                half_->SelectWeapon(weapon);
            lookChanged = true;
        }
        // The received slot also replaces any weapon this side still wanted.
        wantedWeapon_ = currentWeapon_;
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(7)) {
        std::uint8_t bits = 0;
        block->Read(&bits, 1);
        if (!FinishRead(*block))
            return false;
        animationMode_ = SignExtend3(bits);
        animationHold_ = SignExtend3(bits >> 3u);
        dead_ = bits & 0x40 ? -1 : 0;
        moving_ = bits & 0x80 ? -1 : 0;
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(8)) {
        std::uint8_t a = 0xFF;
        std::uint8_t b = 0xFF;
        std::uint8_t byte = 0;
        block->Read(&a, 1);
        block->Read(&b, 1);
        std::int32_t start = ReadI32(*block);
        block->Read(&byte, 1);
        if (!FinishRead(*block))
            return false;
        // Block 7 has been read by now, so animationMode_ is already the mode sent along with this
        // start tick.
        if (animationMode_ == 1)
            start -= 1;
        animationA_ = a;
        animationB_ = b;
        animationStart_ = start;
        animationByte_ = byte;
        if (half_)
            half_->OnAnimationStateChanged();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(9)) {
        std::string name = block->ReadString();
        if (!FinishRead(*block))
            return false;
        name_ = std::move(name);
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(10)) {
        // A unit without a route half still reads the block through.
        CRoute scratch;
        CRoute* own = half_ ? half_->GetRoute() : nullptr;
        // The read goes into a separate route, so a bad block leaves the unit's own route
        // untouched. Only the header and motion points are then copied over.
        CRoute read;
        const bool ok = read.ReadMotionDelta(*block);
        if (!FinishRead(*block) || !ok)
            return false;
        CRoute& route = own ? *own : scratch;
        route.GetHeader() = read.GetHeader();
        route.GetMotionPoints() = read.GetMotionPoints();
        // animationHold_ comes from block 7, which must therefore be read before this block.
        if (animationHold_ == 1)
            route.ShiftTime(-1);
        float move = 0.0f;
        float turn = 0.0f;
        GetMoveSpeeds(move, turn);
        SetMotionPlan(move, turn);
        // Without a half the plan follows the route just read.
        if (!own)
            motion_.plan.BuildFromRoute(route);
        MarkChanged(10);
        if (half_)
            half_->RefreshMotion();
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(11)) {
        const std::uint32_t mask = static_cast<std::uint32_t>(ReadI32(*block));
        std::uint8_t side = 0;
        block->Read(&side, 1);
        const std::int32_t playerId = ReadI32(*block);
        // Sides index a 32-bit mask.
        if (!FinishRead(*block) || side > kMaxSide)
            return false;
        enemySides_ = mask;
        side_ = side;
        if (playerId == -1) {
            LeavePlayer();
        } else if (!player_ || player_->GetId() != playerId) {
            IUnitWorld* world = FindUnitWorld(*this);
            IUnitPlayer* local = world ? world->GetLocalPlayer() : nullptr;
            if (local && (local->GetId() == playerId || world->TakesForeignUnits()))
                SetPlayer(local);
        }
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(12)) {
        std::uint8_t bytes[4 * kDetectionMargins];
        block->Read(bytes, static_cast<int>(sizeof bytes));
        if (!FinishRead(*block))
            return false;
        for (int i = 0; i < kDetectionMargins; ++i)
            margins_[i] = GetF32LE(bytes + 4 * i);
    }
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(13)) {
        const std::int32_t mode = ReadI32(*block);
        if (!FinishRead(*block))
            return false;
        initiativeMode_ = mode;
    }
    if (effectsRead && mapHalf_)
        mapHalf_->OnStateReceived(!isUpdate);
    if (lookChanged && half_) {
        // The code arrays are filled only by block 5. After a mere change of weapon they still
        // hold zeros and must not be passed on.
        if (equipmentRead) {
            half_->SetArmorLook(armorCodes, kArmorSlots);
            half_->SetWeaponLook(weaponCodes, kWeaponSlots);
        }
        // Selected again after the looks are set, because the wielded slot may now hold another
        // weapon.
        half_->SelectWeapon(currentWeapon_);
        half_->OnEquipmentChanged();
    }
    return true;
}
