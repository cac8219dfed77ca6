/*
 * Keeps the state of one unit (sides, posture, animation, weapon numbers, packed stats, carried
 * items) and passes behaviour on to an attached server or client half, with fallbacks for a unit
 * that has none. Setters store a field and report the change by number through MarkChanged. Slots
 * and backpack hold one counted reference per item, and a method that returns a taken or displaced
 * item hands that reference to its caller. Full stats are packed into packedStats_, from which
 * speeds and spell costs are computed. Loading reads the unit's and the half's parts into
 * temporaries, then applies them with the half last.
 */
#include "units/unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ai/route.h"
#include "ai/rules_config.h"
#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "gamedata/perks_database.h"
#include "mapobjects/map_object_manager.h"
#include "models/animation_database.h"
#include "models/figure.h"
#include "units/unit_item_link.h"
#include "units/unit_prototype_block.h"
#include "units/unit_server.h"

namespace {

// A function-local static is initialised on the first call, so the locator can be set from another
// file's static initialiser without depending on the order in which files are initialised.
UnitWorldLocator& Locator() {
    static UnitWorldLocator locator = nullptr;
    return locator;
}

// Empties the slot before releasing, so that code run by the release finds no pointer to an item
// whose last reference may just have gone.
void ReleaseItem(IUnitItem*& item) {
    if (item) {
        IUnitItem* held = item;
        item = nullptr;
        held->Release();
    }
}

// Packed bytes of the gaits and the speed are scaled to whole bytes.
constexpr float kSpeedScale = 25.5f;
constexpr float kRotateSpeedMult = 100.0f;

} // namespace

// Returns the locator that was set before, so that a caller can put it back. Setting null makes
// FindUnitWorld return null for every object.
UnitWorldLocator SetUnitWorldLocator(UnitWorldLocator locator) {
    UnitWorldLocator previous = Locator();
    Locator() = locator;
    return previous;
}

// The locator is asked with the object's owner. Null is an ordinary answer, and callers have to
// cope with a unit that has no world.
IUnitWorld* FindUnitWorld(const CBaseObject& object) {
    return Locator() ? Locator()(object.GetOwner()) : nullptr;
}

// A maximum of 0 or less counts as full health, which also avoids dividing by zero. The ratio is
// not clamped: 150 of 100 gives 1.5, and negative hit points give a negative ratio.
float HitRatio(std::int32_t hitPoints, std::int32_t maximum) {
    if (maximum <= 0)
        return 1.0f;
    return static_cast<float>(hitPoints) / static_cast<float>(maximum);
}

CUnit::CUnit() {
    ResetFields();
}

CUnit::~CUnit() {
    DetachAll();
    CMapObject::Done();
    ResetFields();
}

int CUnit::Init() {
    CMapObject::Init();
    // Slots are overwritten here without a release, so Init expects a unit that holds no items,
    // either fresh or after Done.
    ResetFields();
    stateSet_.SetBlockCount(kStateBlocks);
    return 1;
}

void CUnit::Done() {
    // Has to come before ResetFields, which sets the slots to null and discards the backpack list:
    // an item still held at that point would keep its reference count raised for good.
    DetachAll();
    CMapObject::Done();
    ResetFields();
}

void CUnit::ResetFields() {
    name_.clear();
    templatePrototype_ = -1;
    SetUnitHalf(nullptr);
    enemySides_ = 0;
    targetMask_ = 0xFFFFFFFFu;
    player_ = nullptr;
    side_ = 0;
    animationA_ = animationB_ = 0xFF;
    animationByte_ = 0;
    animationStart_ = animationMode_ = animationHold_ = 0;
    posture_ = requestedPosture_ = 2;
    currentWeapon_ = wantedWeapon_ = -1;
    dead_ = moving_ = 0;
    motion_ = UnitMotionPlan{};
    heightOffset_ = 0.0f;
    aiLayer_ = 3;
    radius_ = 0.75f;
    reachRadius_ = 0.5f;
    packedStats_.Reset();
    spare_ = 0;
    // The caller has released what the slots held.
    items_.fill(nullptr);
    // Swapping with an empty temporary also frees the vector's storage, which clear() would keep.
    std::vector<IUnitItem*>().swap(backpack_);
    stateSet_.Reset();
    initiativeMode_ = 1;
}

int CUnit::Segment() {
    if (half_)
        half_->Segment();
    return CMapObject::Segment();
}

// A half must carry the unit-half type code and really be a CUnitSpecific to become the unit's
// half. Anything else, null included, goes to the map object's own handling.
void CUnit::AttachHalf(CBaseObject* half) {
    if (half && half->GetType() == CUnitSpecific::kHalfKind)
        if (auto* specific = dynamic_cast<CUnitSpecific*>(half)) {
            SetUnitHalf(specific);
            return;
        }
    CMapObject::AttachHalf(half);
}

// Swaps the half, of which the unit holds one counted reference. The early return keeps the same
// half from being released and taken again. The member is cleared before the old half is told, so
// a call back into the unit during SetUnit or Release already sees no half.
void CUnit::SetUnitHalf(CUnitSpecific* half) {
    if (half == half_)
        return;
    if (half_) {
        CUnitSpecific* old = half_;
        half_ = nullptr;
        old->SetUnit(nullptr);
        old->Release();
    }
    half_ = half;
    if (half_) {
        half_->SetUnit(this);
        half_->AddRef();
    }
}

int CUnit::CompleteFigure() {
    // Once the complete flag is set, further calls return 1 without telling the half again.
    if (flags_ & kObjectFigureComplete)
        return 1;
    const int result = CMapObject::CompleteFigure();
    if (half_)
        half_->OnFigureCompleted();
    return result;
}

void CUnit::UpdateMorphFromEffects() {
    CMapObject::UpdateMorphFromEffects();
    if (half_)
        half_->OnMorphChanged();
}

int CUnit::UpdateEffectFlags() {
    return half_ ? half_->UpdateEffectFlags() : 0;
}

int CUnit::OnHit(HitRecord& hit, CMapObject* attacker, CMapObject* attackingObject) {
    return half_ ? half_->OnAttacked(hit, attacker, attackingObject) : 0;
}

int CUnit::PackParameters() {
    CMapObject::PackParameters();
    if (half_)
        half_->RepackParameters();
    return 1;
}

void CUnit::SetHeld(bool on) {
    if (on)
        flags_ |= kUnitHeld;
    else
        flags_ &= ~kUnitHeld;
}

// Estimates where the unit will be at a tick. A unit moving along a route is evaluated from its
// motion plan, with x and y halved (a plan x of 7 becomes 3.5) and the present height kept. A dead
// unit gives GetPosition, which may be shifted by its pose, and the remaining cases give the
// present local position.
Vector3 CUnit::PredictPosition(float time) {
    if (dead_)
        return GetPosition();
    CRoute* route = half_ ? half_->GetRoute() : nullptr;
    // A NaN time would pass through the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (!route || route->GetType() != kMotionMove || (flags_ & kUnitKeepPosition) != 0 || !std::isfinite(time))
        return localPosition_;
    // Ticks out of the counter's range are clamped onto it.
    const double clamped = std::clamp(std::nearbyint(double(time)), double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    MotionSample at;
    motion_.plan.EvaluateAt(nullptr, *route, static_cast<std::int32_t>(clamped), at);
    // The plan runs in half units.
    return Vector3{at.x * 0.5f, at.y * 0.5f, localPosition_.z};
}

// Checks two requirement bits of the record: 0x10 asks for a current weapon number inside the
// weapon slots, 0x20 for worn body or outer armour. Without a half the armour cannot be confirmed,
// so a record with 0x20 is refused.
bool CUnit::IsAnimationSuitable(const AnimationRecord& record) {
    const std::uint32_t needs = AnimationRequirement(record);
    if ((needs & 0x10u) != 0 && (currentWeapon_ < 0 || currentWeapon_ >= kWeaponSlots))
        return false;
    if ((needs & 0x20u) != 0 && !(half_ && (half_->WearsBodyArmor() || half_->WearsOuterArmor())))
        return false;
    return true;
}

// A living unit is where its local position says. For a dead one the animation record can shift
// the point by the figure's extent along one axis, turned by the unit's orientation. Example:
// direction code 1 with a positive y extent of 0.9 and no rotation moves (10, 5) to (10, 4.1).
Vector3 CUnit::GetPosition() {
    if (!dead_)
        return localPosition_;
    const AnimationRecord* record = GetAnimationRecord(animationA_);
    if (!record) {
        // The model name comes from data: it is an argument, never the format.
        MapObjectLog("Can't find animation entry index %d for model %s.\n", animationA_, modelName_.c_str());
        return localPosition_;
    }
    // Bits 18 to 21 of the flags hold the animation's kind, the same field GetAnimationSpeedFactor
    // switches on. Kinds other than 7 leave the position as it is.
    if (((record->GetFlags() >> 18) & 0xFu) != 7)
        return localPosition_;
    Vector3 axis{0, 0, 0};
    float extent = 0.0f;
    // Bits 22 to 24 of the requirement pick the direction. Codes 1 and 2 run along y, 3 and 4
    // along x; code 0 and codes 5 to 7 mean no shift.
    switch ((AnimationRequirement(*record) >> 22) & 7u) {
    case 1:
        axis = Vector3{0, -1, 0};
        extent = positiveExtents_.y;
        break;
    case 2:
        axis = Vector3{0, 1, 0};
        extent = positiveExtents_.y;
        break;
    case 3:
        axis = Vector3{1, 0, 0};
        extent = positiveExtents_.x;
        break;
    case 4:
        axis = Vector3{-1, 0, 0};
        extent = positiveExtents_.x;
        break;
    default:
        return localPosition_;
    }
    Vector3 turned;
    QuaternionRotateVector(turned, localOrientation_, axis);
    const Vector3 moved{localPosition_.x + turned.x * extent, localPosition_.y + turned.y * extent,
                        localPosition_.z + turned.z * extent};
    IUnitWorld* world = FindUnitWorld(*this);
    // Without an AI map there is nothing to test the shifted point against, so it is used as it
    // is. With a map the shift is taken only if layer 3 is open there.
    if (!world || !world->HasAIMap())
        return moved;
    return world->IsLayerOpen(3, moved) ? moved : localPosition_;
}

void CUnit::OnObjectRemoved(CMapObject* object) {
    if (half_)
        half_->OnObjectRemoved(object);
}

void CUnit::OnParametersChanged() {
    if (half_)
        half_->UpdateWounds();
}

bool CUnit::IsNamed() const {
    return IsNameObjectId(GetKey());
}

void CUnit::UpdateFrame(float time) {
    // Comes before the footprint call below, so that the position read there is the one the half
    // leaves after this frame.
    if (half_)
        half_->AdvanceTo(time);
    if (!IsNameObjectId(GetKey()))
        return;
    if (IUnitWorld* world = FindUnitWorld(*this))
        world->RevealFootprints(GetPosition(), packedStats_.GetSightRange(world->GetWorldNightLevel()));
}

// ---------------------------------------------------------------------------
// Sides, hostility and players

void CUnit::AddEnemySides(std::uint32_t bits) {
    // Bits that are already set change nothing, so nothing is marked: with 0b0110 held, adding
    // 0b0010 ends here, while adding 0b1000 goes on.
    if ((enemySides_ | bits) == enemySides_)
        return;
    enemySides_ |= bits;
    flags_ |= kUnitHostilityChanged;
    MarkChanged(11);
}

// Replaces the whole mask. Unlike AddEnemySides it also tells the half, and it marks the change
// even when the mask stays the same.
void CUnit::SetEnemySides(std::uint32_t mask) {
    enemySides_ = mask;
    if (half_)
        half_->OnEnemiesChanged();
    flags_ |= kUnitHostilityChanged;
    MarkChanged(11);
}

void CUnit::SetTargetMask(std::uint32_t mask) {
    targetMask_ = mask;
    MarkChanged(11);
}

void CUnit::SetSide(int side) {
    // IsEnemyOf shifts by the side: only 32 sides exist.
    if (side < 0 || side > kMaxSide)
        return;
    side_ = side;
    flags_ |= kUnitHostilityChanged;
    if (half_)
        MarkChanged(11);
}

// Hostility runs one way: this unit's masks are tested against the other's side, and the answer
// can differ when the two are swapped. A side must be in both masks. With enemy sides 0b1100 and
// target mask 0b0100, side 2 is an enemy and side 3 is not.
bool CUnit::IsEnemyOf(const CUnit& other) const {
    const std::int32_t side = other.side_;
    if (side < 0 || side > kMaxSide)
        return false;
    return ((targetMask_ & enemySides_) >> side) & 1u;
}

void CUnit::LeavePlayer() {
    if (!player_)
        return;
    IUnitPlayer* old = player_;
    // Cleared before RemoveUnit, so a call back into LeavePlayer from there returns at once
    // instead of removing the unit a second time.
    player_ = nullptr;
    old->RemoveUnit(*this);
    MarkChanged(11);
    if (half_)
        half_->OnPlayerChanged(nullptr);
}

// Null leaves the current player without joining another. There is no test for the same player
// here, so that case removes and adds the unit again; SetPlayer is the entry that skips it.
void CUnit::JoinPlayer(IUnitPlayer* player) {
    if (player_)
        player_->RemoveUnit(*this);
    player_ = player;
    if (player_)
        player_->AddUnit(*this);
    MarkChanged(11);
    if (half_)
        half_->OnPlayerChanged(player_);
}

void CUnit::SetPlayer(IUnitPlayer* player) {
    if (player == player_)
        return;
    JoinPlayer(player);
}

void CUnit::SetInitiativeMode(std::int32_t mode) {
    initiativeMode_ = mode;
    MarkChanged(13);
}

// Applies to plain units; other kinds are visible to everyone. Outer armour asks for the value 16
// in the observer's user word and body armour for 32, and all the needed bits must be there. A
// unit that wears both needs 48, so an observer with 16 alone does not see it.
bool CUnit::IsVisibleTo(const CBaseObject& observer) {
    if (type_ != kKindUnit)
        return true;
    std::uint32_t needed = 0;
    if (half_ && half_->WearsOuterArmor())
        needed |= 16;
    if (half_ && half_->WearsBodyArmor())
        needed |= 32;
    return (static_cast<std::uint32_t>(observer.GetUserWord()) & needed) == needed;
}

bool CUnit::IsServerHalf() const {
    return GetServerHalf() != nullptr;
}

void CUnit::GetActiveEffects(std::vector<UnitEffect>& out) const {
    out.clear();
    for (const EffectRecord& r : effects_)
        out.push_back(UnitEffect{r.code, r.strength});
}

void CUnit::NotifyPlayer(int code) {
    if (player_)
        player_->OnUnitEvent(*this, code);
}

IArmourItem* CUnit::GetArmourSlotItem(int kind) {
    IUnitItem* item = GetArmor(kind);
    return item ? item->GetArmour() : nullptr;
}

// Negative bonuses count as 0. Both outputs are set to 0 before the weapon is looked up, so they
// are valid even when false is returned for want of a weapon.
bool CUnit::GetWieldedModifiers(int& melee, int& ranged) const {
    melee = 0;
    ranged = 0;
    const IUnitItem* weapon = GetWeapon(currentWeapon_);
    if (!weapon)
        return false;
    melee = std::max(0, weapon->GetSkillBonus(0));
    ranged = std::max(0, weapon->GetSkillBonus(1));
    return true;
}

int CUnit::GetQuickItemSkillBonus(int slot, int skill) const {
    const IUnitItem* item = GetQuickItem(slot);
    if (!item || skill < 0 || skill > 2)
        return 0;
    return std::max(0, item->GetSkillBonus(skill));
}

void CUnit::GetMorph(int index, float& base, float& current) const {
    base = 0.0f;
    current = 0.0f;
    if (index < 0 || index > 1)
        return;
    base = baseMorph_[index];
    current = morph_[index];
}

// Accepts index 0 or 1. The coefficients can be set only as a group of three, so the other two are
// passed along with their present values, the third among them.
void CUnit::SetMorph(int index, float base, float current) {
    if (index < 0 || index > 1)
        return;
    baseMorph_[index] = base;
    float m[3] = {morph_[0], morph_[1], morph_[2]};
    m[index] = current;
    SetMorphCoefficients(m[0], m[1], m[2]);
}

// ---------------------------------------------------------------------------
// Posture, animation and motion

void CUnit::SetPosture(std::int32_t posture, std::int32_t requested) {
    posture_ = posture;
    requestedPosture_ = requested;
    MarkChanged(6);
}

void CUnit::SetAnimationState(std::uint8_t a, std::uint8_t b, std::int32_t startTick, std::uint8_t byte) {
    animationA_ = a;
    animationB_ = b;
    animationStart_ = startTick;
    animationByte_ = byte;
    MarkChanged(8);
}

void CUnit::SetAnimationMode(std::int32_t mode) {
    if (mode == animationMode_)
        return;
    animationMode_ = mode;
    MarkChanged(7);
}

void CUnit::SetAnimationHold(std::int32_t hold) {
    if (hold == animationHold_)
        return;
    animationHold_ = hold;
    MarkChanged(7);
}

void CUnit::SetDead(bool dead) {
    dead_ = dead ? 1 : 0;
    MarkChanged(7);
}

void CUnit::SetMoving(bool moving) {
    moving_ = moving ? 1 : 0;
    MarkChanged(7);
}

void CUnit::SetCurrentWeapon(std::int32_t weapon) {
    // -1 stands for no weapon. A number outside the slots is ignored and the old one stays,
    // because the number is later used to look up a slot.
    if (weapon < -1 || weapon >= kWeaponSlots)
        return;
    currentWeapon_ = weapon;
    MarkChanged(6);
}

void CUnit::SetDetectionMargins(const float (&margins)[kDetectionMargins]) {
    std::copy(std::begin(margins), std::end(margins), margins_);
    MarkChanged(12);
}

// Maps a packed byte onto 0 to 2: a byte of 255 gives 2.0, 51 gives 0.4, and 128 is just above 1.
float CUnit::GaitFactor(int gait) const {
    return static_cast<float>(packedStats_.gait[gait]) * 2.0f / 255.0f;
}

// Postures 0, 1 and 3 use their own gait for both speeds; postures 2 and 4 move with gait 2 and
// turn with gait 3. Another posture uses the base speed without a gait. Example in posture 2: a
// speed byte of 51 gives a base of 2.0; gait bytes of 255 and 51 then give a move speed of 4.0 and
// a turn speed of 0.8 x 100 = 80.
void CUnit::GetMoveSpeeds(float& move, float& turn) const {
    const float base = static_cast<float>(packedStats_.speed) / kSpeedScale;
    move = base;
    turn = base;
    switch (posture_) {
    case 0:
    case 1:
    case 3:
        move = base * GaitFactor(posture_);
        turn = move;
        break;
    case 2:
    case 4:
        move = base * GaitFactor(2);
        turn = base * GaitFactor(3);
        break;
    default:
        break;
    }
    turn *= kRotateSpeedMult;
}

// Answers for a posture the unit need not be in. The cases repeat the move half of GetMoveSpeeds,
// so a change to one has to be made in the other as well.
float CUnit::GetMoveSpeedInPosture(int posture) const {
    const float base = static_cast<float>(packedStats_.speed) / kSpeedScale;
    switch (posture) {
    case 0:
    case 1:
    case 3:
        return base * GaitFactor(posture);
    case 2:
    case 4:
        return base * GaitFactor(2);
    default:
        return base;
    }
}

float CUnit::GetMoveSpeed() {
    float move = 0.0f;
    float turn = 0.0f;
    GetMoveSpeeds(move, turn);
    return move;
}

void CUnit::RebuildMotionPlan() {
    float move = 0.0f;
    float turn = 0.0f;
    GetMoveSpeeds(move, turn);
    SetMotionPlan(move, turn);
    MarkChanged(10);
}

// Stores the speeds and lays the plan out again from the half's route, with the segment set back
// to -1. Without a half or a route the plan is emptied. This does not mark the change;
// RebuildMotionPlan does.
void CUnit::SetMotionPlan(float move, float turn) {
    motion_.moveSpeed = move;
    motion_.turnSpeed = turn;
    motion_.segment = -1;
    motion_.plan.SetSpeeds(move, turn);
    if (CRoute* route = half_ ? half_->GetRoute() : nullptr)
        motion_.plan.BuildFromRoute(*route);
    else
        motion_.plan.Clear();
}

// ---------------------------------------------------------------------------
// Items

int CUnit::AddToSlots(IUnitItem* item, int first, int count) {
    if (!item)
        return 0;
    // Every slot is searched: an item held in a later slot than the first
    // empty one would otherwise be added twice and released twice.
    int empty = -1;
    for (int i = 0; i < count; ++i) {
        IUnitItem* held = items_[static_cast<std::size_t>(first + i)];
        if (held == item)
            return i;
        if (!held && empty < 0)
            empty = i;
    }
    // -1 reports that the slots of this group are full. No reference has been taken at this point,
    // so the caller has nothing to undo.
    if (empty < 0)
        return -1;
    item->AddRef();
    items_[static_cast<std::size_t>(first + empty)] = item;
    MarkChanged(5);
    // Counted from `first`, not from the start of the whole array; ClearSlot expects the same
    // numbering.
    return empty;
}

void CUnit::ClearSlot(int i, int first, int count) {
    if (i < 0 || i >= count)
        return;
    ReleaseItem(items_[static_cast<std::size_t>(first + i)]);
    MarkChanged(5);
}

bool CUnit::ReadsHeroRecord() const {
    return half_ && half_->GetClassCode() == CUnitClientSpecific::kClassCode;
}

// With a client half the unit's own slots are not consulted: the item comes from the player's
// record under this unit's key, and a unit without a player has none. Other units read their slot
// directly.
IUnitItem* CUnit::CarriedItem(HeroItemList list, int i, int first, int count) const {
    if (i < 0 || i >= count)
        return nullptr;
    if (!ReadsHeroRecord())
        return items_[static_cast<std::size_t>(first + i)];
    return player_ ? player_->GetHeroItem(key_, list, i) : nullptr;
}

CSpell* CUnit::GetSpellOfSpellItem(int i) const {
    IUnitItem* item = GetSpellItem(i);
    return item ? item->GetSpell() : nullptr;
}

IUnitItem* CUnit::EquipArmor(IUnitItem* item) {
    if (!item || std::nearbyint(item->GetCondition()) < 1.0f)
        return nullptr;
    // The kind comes from item data: a kind outside 0..6 has no slot.
    const int kind = item->GetArmorKind();
    if (kind < 0 || kind >= kArmorSlots)
        return nullptr;
    IUnitItem*& slot = items_[static_cast<std::size_t>(kFirstArmorSlot + kind)];
    // Wearing the same item again must not take another reference, since the slot accounts for
    // one.
    if (slot == item)
        return nullptr;
    item->AddRef();
    IUnitItem* displaced = slot;
    slot = item;
    if (half_)
        half_->PutOnArmor(item->GetTypeCode());
    MarkChanged(5);
    return displaced;
}

// The slot's reference passes to the caller, who has to release the returned item. The slot is
// emptied before the half is told, so the half already sees the armour gone.
IUnitItem* CUnit::RemoveArmor(int i) {
    if (i < 0 || i >= kArmorSlots)
        return nullptr;
    IUnitItem*& slot = items_[static_cast<std::size_t>(kFirstArmorSlot + i)];
    IUnitItem* item = slot;
    if (!item)
        return nullptr;
    slot = nullptr;
    if (half_)
        half_->TakeOffArmor(i);
    MarkChanged(5);
    MarkChanged(4);
    return item;
}

void CUnit::AddToBackpack(IUnitItem* item) {
    if (!item)
        return;
    item->AddRef();
    backpack_.push_back(item);
    MarkChanged(5);
}

void CUnit::RemoveFromBackpack(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= backpack_.size())
        return;
    IUnitItem* item = backpack_[static_cast<std::size_t>(i)];
    // Erased before the release, so that code run by the release does not find the item in the
    // list.
    backpack_.erase(backpack_.begin() + i);
    item->Release();
    MarkChanged(5);
}

void CUnit::RemoveAllItems() {
    for (int i = 0; i < kWeaponSlots; ++i)
        ReleaseItem(items_[static_cast<std::size_t>(i)]);
    // RemoveArmor hands over the slot's reference, so each returned item is released here.
    for (int i = 0; i < kArmorSlots; ++i)
        if (IUnitItem* item = RemoveArmor(i))
            item->Release();
    if (half_)
        half_->TakeOffAllArmor();
    for (int i = kFirstQuickSlot; i < kFirstArmorSlot; ++i)
        ReleaseItem(items_[static_cast<std::size_t>(i)]);
    MarkChanged(5);
    // The list is moved out first: releases then run over a local copy, and the unit's backpack is
    // already empty if one of them calls back.
    std::vector<IUnitItem*> pack;
    pack.swap(backpack_);
    for (IUnitItem* item : pack)
        item->Release();
}

// Lists the carried items in a fixed order: weapons, armour, quick items, spell items, backpack.
// Spells are gathered from any item that has one, so the two lists need not match in length or
// index. No references are taken, and the pointers are good only as long as the items are held
// elsewhere.
void CUnit::CollectItems(std::vector<IUnitItem*>& items, std::vector<CSpell*>& spells) const {
    items.clear();
    spells.clear();
    auto add = [&](IUnitItem* item) {
        items.push_back(item);
        if (CSpell* spell = item->GetSpell())
            spells.push_back(spell);
    };
    auto take = [&](int first, int count) {
        for (int i = first; i < first + count; ++i)
            if (IUnitItem* item = items_[static_cast<std::size_t>(i)])
                add(item);
    };
    take(0, kWeaponSlots);
    take(kFirstArmorSlot, kArmorSlots);
    take(kFirstQuickSlot, kQuickSlots);
    take(kFirstSpellSlot, kSpellSlots);
    for (IUnitItem* item : backpack_)
        if (item)
            add(item);
}

// Moves worn-out armour and weapons from the unit to its player, who must exist to receive them.
// The references of the emptied slots travel into the local list and are given up at the end.
void CUnit::DropBrokenItems() {
    if (!player_)
        return;
    std::vector<IUnitItem*> broken;
    for (int i = 0; i < kArmorSlots; ++i) {
        IUnitItem* item = items_[static_cast<std::size_t>(kFirstArmorSlot + i)];
        if (item && std::nearbyint(item->GetCondition()) <= 0.0f)
            broken.push_back(RemoveArmor(i));
    }
    bool weaponGone = false;
    // Runs from the last slot down, so that closing a gap does not move an unchecked weapon. With
    // A, B, C, D and B and D broken, slot 3 goes first and leaves A, B, C; then slot 1 goes and
    // leaves A, C. The player is thus told 3 and 1, the numbers the weapons had at the start.
    for (int i = kWeaponSlots - 1; i >= 0; --i) {
        IUnitItem* item = items_[static_cast<std::size_t>(i)];
        if (!item || std::nearbyint(item->GetCondition()) > 0.0f)
            continue;
        player_->SendWeaponBroken(key_, i);
        broken.push_back(item);
        for (int j = i; j + 1 < kWeaponSlots; ++j)
            items_[static_cast<std::size_t>(j)] = items_[static_cast<std::size_t>(j + 1)];
        items_[kWeaponSlots - 1] = nullptr;
        weaponGone = true;
        MarkChanged(5);
        MarkChanged(6);
    }
    // The weapons may have moved to other numbers, so the half is told to select none rather than
    // keep a number that now means another weapon.
    if (weaponGone && half_)
        half_->SelectWeapon(-1);
    if (broken.empty())
        return;
    player_->AddObjects(broken);
    // The references last until the player has been handed the list, so the items are alive
    // throughout AddObjects.
    for (IUnitItem* item : broken)
        item->Release();
    MarkChanged(5);
}

void CUnit::GetEquipmentCodes(std::uint32_t (&weapons)[kWeaponSlots],
                              std::uint32_t (&armor)[kArmorSlots]) const {
    // 0xFFFFFFFF marks an empty slot, so each array has an entry for every slot and the index
    // stays the slot number.
    for (int i = 0; i < kWeaponSlots; ++i) {
        IUnitItem* item = items_[static_cast<std::size_t>(i)];
        weapons[i] = item ? item->GetTypeCode() : 0xFFFFFFFFu;
    }
    for (int i = 0; i < kArmorSlots; ++i) {
        IUnitItem* item = items_[static_cast<std::size_t>(kFirstArmorSlot + i)];
        armor[i] = item ? item->GetTypeCode() : 0xFFFFFFFFu;
    }
}

void CUnit::UpdateEquipmentLook() {
    if (!half_)
        return;
    std::uint32_t weapons[kWeaponSlots];
    std::uint32_t armor[kArmorSlots];
    GetEquipmentCodes(weapons, armor);
    half_->SetArmorLook(armor, kArmorSlots);
    half_->SetWeaponLook(weapons, kWeaponSlots);
}

void CUnit::SetHelmetVisible(bool visible) {
    if (visible)
        flags_ &= ~kUnitHelmetHidden;
    else
        flags_ |= kUnitHelmetHidden;
    MarkChanged(5);
}

// Sums the weights of the slot items. The backpack is not counted.
float CUnit::GetLoad() const {
    float load = 0.0f;
    for (IUnitItem* item : items_)
        if (item)
            load += item->GetWeight();
    return load;
}

// ---------------------------------------------------------------------------
// Detaching

void CUnit::DetachAll() {
    // Lets go of what the unit refers to, for Done and the destructor. LeavePlayer runs while the
    // half is still attached, because it reports the change to it. The half is reset here but
    // stays attached; ResetFields releases it afterwards.
    CMapObject::Detach();
    LeavePlayer();
    if (half_)
        half_->Reset();
    for (IUnitItem*& item : items_)
        ReleaseItem(item);
    std::vector<IUnitItem*> pack;
    pack.swap(backpack_);
    for (IUnitItem* item : pack)
        item->Release();
}

// ---------------------------------------------------------------------------
// Saved form

std::int32_t CUnit::FindPrototypeName(const std::string& name) const {
    if (!prototypeNames_)
        return -1;
    // The first match wins if a name is listed twice. A missing name and a missing list both give
    // -1, which stands for no prototype.
    for (std::size_t i = 0; i < prototypeNames_->size(); ++i)
        if ((*prototypeNames_)[i] == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::string CUnit::PrototypeName(std::int32_t index) const {
    if (!prototypeNames_ || index < 0 || static_cast<std::size_t>(index) >= prototypeNames_->size())
        return std::string();
    return (*prototypeNames_)[static_cast<std::size_t>(index)];
}

// The order of the writes is the format: LoadUnit reads the map-object part, then the half's
// state, then the unit's own fields through ReadSavedUnit. A new field must be added to both sides
// at the same place, with a version test in the reader so that older saves still load.
void CUnit::Save(CStream& stream) {
    CMapObject::Save(stream);
    if (half_)
        half_->Save(stream);
    stream.WriteCString(name_.c_str());
    stream.WriteUInt32(enemySides_);
    stream.WriteInt32(player_ ? player_->GetNumber() : -1);
    stream.WriteUInt32(static_cast<std::uint32_t>(side_));
    stream.WriteUInt8(animationA_);
    stream.WriteUInt8(animationB_);
    // The position in this list is the index into SavedUnit::ints: the posture is ints[3], the
    // current weapon ints[5] and the moving flag ints[8].
    for (std::int32_t v : {animationStart_, animationMode_, animationHold_, posture_, requestedPosture_,
                           currentWeapon_, wantedWeapon_, dead_, moving_})
        stream.WriteInt32(v);
    motion_.plan.Save(stream);
    stream.WriteFloat(heightOffset_);
    stream.WriteInt32(aiLayer_);
    stream.WriteFloat(radius_);
    // Written a second time. The reader compares both copies and refuses a save in which they
    // differ, which catches a stream read out of step.
    stream.WriteInt32(currentWeapon_);
    for (IUnitItem* item : items_)
        stream.WriteInt32(item ? item->GetId() : -1);
    for (float m : margins_)
        stream.WriteFloat(m);
    stream.WriteUInt32(targetMask_);
    stream.WriteInt32(static_cast<std::int32_t>(backpack_.size()));
    for (IUnitItem* item : backpack_)
        stream.WriteInt32(item ? item->GetId() : -1);
    stream.WriteFloat(reachRadius_);
    stream.WriteInt32(initiativeMode_);
    // Prototypes are saved by name and looked up again on loading, so a reordered list still gives
    // the right index. A name that is no longer listed gives -1.
    stream.WriteCString(PrototypeName(userWord_).c_str());
    stream.WriteCString(PrototypeName(templatePrototype_).c_str());
}

namespace {

// The unit's own part of a save, read before anything is applied.
struct SavedUnit {
    std::string name;
    std::uint32_t enemySides = 0;
    std::int32_t playerNumber = -1;
    std::int32_t side = 0;
    std::uint8_t animationA = 0xFF, animationB = 0xFF;
    std::int32_t ints[9] = {};
    UnitMotionPlan motion;
    float heightOffset = 0.0f;
    std::int32_t aiLayer = 3;
    float radius = 0.75f;
    std::int32_t items[CUnit::kItemSlots] = {};
    float margins[CUnit::kDetectionMargins] = {};
    std::uint32_t targetMask = 0;
    std::vector<std::int32_t> backpack;
    float reachRadius = 0.5f;
    bool hasInitiative = false;
    std::int32_t initiative = 1;
    bool hasNames = false;
    std::string prototype;
    std::string templateName;
};

// Fills only the temporary, so a false result leaves the unit as it was. The reads follow the
// order of CUnit::Save exactly, and values used as an index, a shift or a size are checked before
// they are passed on.
bool ReadSavedUnit(CStream& stream, SavedUnit& u) {
    if (!ReadSavedText(stream, u.name))
        return false;
    u.enemySides = stream.ReadUInt32();
    u.playerNumber = stream.ReadInt32();
    const std::uint32_t side = stream.ReadUInt32();
    u.animationA = stream.ReadUInt8();
    u.animationB = stream.ReadUInt8();
    for (std::int32_t& v : u.ints)
        v = stream.ReadInt32();
    // The plan keeps its speeds; a loaded plan starts from no segment.
    if (!stream.IsGood() || !u.motion.plan.Load(stream))
        return false;
    u.motion.moveSpeed = u.motion.plan.GetMoveSpeed();
    u.motion.turnSpeed = u.motion.plan.GetTurnSpeed();
    u.motion.segment = -1;
    u.heightOffset = stream.ReadFloat();
    u.aiLayer = stream.ReadInt32();
    u.radius = stream.ReadFloat();
    const std::int32_t weaponAgain = stream.ReadInt32();
    for (std::int32_t& id : u.items)
        id = stream.ReadInt32();
    for (float& m : u.margins)
        m = stream.ReadFloat();
    u.targetMask = stream.ReadUInt32();
    const std::int32_t count = stream.ReadInt32();
    // The side was read unsigned, so one comparison covers both ends of the range: a saved -1
    // reads as 4294967295 and is refused.
    if (!stream.IsGood() || side > static_cast<std::uint32_t>(CUnit::kMaxSide))
        return false;
    // Weapon numbers index the four weapon slots.
    const std::int32_t current = u.ints[5];
    const std::int32_t wanted = u.ints[6];
    if (current < -1 || current > 3 || wanted < -1 || wanted > 3 || weaponAgain != current)
        return false;
    // Each id takes four bytes, so a count that the rest of the stream cannot hold is refused
    // before any memory is reserved for it. The product is formed in 64 bits, where no 32-bit
    // count can overflow it.
    if (count < 0 || static_cast<std::int64_t>(count) * 4 > stream.GetRemaining())
        return false;
    u.side = static_cast<std::int32_t>(side);
    u.backpack.resize(static_cast<std::size_t>(count));
    for (std::int32_t& id : u.backpack)
        id = stream.ReadInt32();
    u.reachRadius = stream.ReadFloat();
    if (!stream.IsGood())
        return false;
    // An older save lacks this field. hasInitiative then stays false, and the unit keeps the mode
    // it has. The prototype names below work the same way.
    if (stream.GetVersion() >= kSaveVersionInitiative) {
        u.hasInitiative = true;
        u.initiative = stream.ReadInt32();
        if (!stream.IsGood())
            return false;
    }
    if (stream.GetVersion() >= kSaveVersionPrototypeNames) {
        u.hasNames = true;
        if (!ReadSavedText(stream, u.prototype) || !ReadSavedText(stream, u.templateName))
            return false;
    }
    return true;
}

} // namespace

bool CUnit::LoadUnit(CStream& stream) {
    // The map-object part applies only when it reads whole; a keepsake of it
    // puts it back when the unit's own part then fails.
    CMemoryStream keep;
    // The highest version number lets tests of the form \"version at least N\" pass when the
    // keepsake is read back, as fits data just written in the newest form.
    keep.SetVersion(std::numeric_limits<std::int32_t>::max());
    CMapObject::Save(keep);
    if (!LoadState(stream))
        return false;
    // The half's state is read and checked here but taken in only once the
    // unit's own part has read well too.
    SavedUnit u;
    // The half comes first because Save writes it first. Save adds no marker of its own for the
    // half, so the loading unit must have a half exactly when the saved one had one; otherwise the
    // fields that follow are read from the wrong place. On failure the half's pending state is
    // dropped and the map-object part is put back.
    if ((half_ && !half_->ReadSaved(stream)) || !ReadSavedUnit(stream, u)) {
        if (half_)
            half_->DropSaved();
        keep.Seek(0);
        LoadState(keep);
        return false;
    }

    IUnitWorld* world = FindUnitWorld(*this);
    flags_ &= ~kUnitClearedOnLoad;
    name_ = u.name;
    enemySides_ = u.enemySides;
    IUnitPlayer* player = nullptr;
    // Players are looked up only in a server world. Elsewhere the pointer stays null, and
    // SetPlayer below then takes the unit out of any player it had.
    if (world && world->IsServerWorld() && u.playerNumber >= 0)
        player = world->FindPlayerByNumber(u.playerNumber);
    side_ = u.side;
    animationA_ = u.animationA;
    animationB_ = u.animationB;
    animationStart_ = u.ints[0];
    animationMode_ = u.ints[1];
    animationHold_ = u.ints[2];
    posture_ = u.ints[3];
    requestedPosture_ = u.ints[4];
    currentWeapon_ = u.ints[5];
    wantedWeapon_ = u.ints[6];
    dead_ = u.ints[7];
    moving_ = u.ints[8];
    motion_ = u.motion;
    heightOffset_ = u.heightOffset;
    aiLayer_ = u.aiLayer;
    radius_ = u.radius;
    packedStats_.Reset();
    for (IUnitItem*& item : items_)
        ReleaseItem(item);
    // An id that is not found leaves its slot empty, so the other items keep their slot numbers.
    // In the backpack below, where the index has no fixed meaning, such ids are skipped and the
    // list closes up.
    for (int i = 0; i < kItemSlots; ++i) {
        IUnitItem* item = world && u.items[i] != -1 ? world->FindItem(u.items[i]) : nullptr;
        if (item)
            item->AddRef();
        items_[static_cast<std::size_t>(i)] = item;
    }
    std::copy(std::begin(u.margins), std::end(u.margins), margins_);
    PackParameters();
    SetPlayer(player);
    targetMask_ = u.targetMask;
    std::vector<IUnitItem*> old;
    old.swap(backpack_);
    for (IUnitItem* item : old)
        item->Release();
    for (std::int32_t id : u.backpack)
        if (IUnitItem* item = world && id != -1 ? world->FindItem(id) : nullptr) {
            item->AddRef();
            backpack_.push_back(item);
        }
    reachRadius_ = u.reachRadius;
    if (u.hasInitiative)
        initiativeMode_ = u.initiative;
    if (u.hasNames) {
        userWord_ = FindPrototypeName(u.prototype);
        // Both gates resolve the template by its name among the prototypes.
        templatePrototype_ = u.templateName.empty() ? -1 : FindPrototypeName(u.templateName);
    }
    if (half_) {
        // Last, so that the repacking above leaves the half's own flags
        // (such as a pending replan) as they were saved.
        half_->ApplySaved();
        half_->RefreshMotion();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Map-object view

void CUnit::GetPlayerUnits(std::vector<IMapUnit*>& out) {
    out.clear();
    if (!player_)
        return;
    std::vector<CUnit*> units;
    player_->GetUnits(units);
    for (CUnit* unit : units)
        out.push_back(unit);
}

void CUnit::EquipArmor(CBaseObject* item) {
    IUnitItem* link = LinkItem(item);
    if (!link)
        return;
    // The displaced item's reference comes back from the slot, and no one else receives it here,
    // so it is released at once.
    if (IUnitItem* displaced = EquipArmor(link))
        displaced->Release();
    ForgetUnusedLink(link);
}

int CUnit::AddWeapon(CBaseObject* item) {
    IUnitItem* link = LinkItem(item);
    if (!link)
        return -1;
    // The slots may be full. ForgetUnusedLink therefore follows every attempt, so that a link no
    // slot has taken does not linger.
    const int slot = AddWeapon(link);
    ForgetUnusedLink(link);
    return slot;
}

void CUnit::AddQuickItem(CBaseObject* item) {
    if (IUnitItem* link = LinkItem(item)) {
        AddQuickItem(link);
        ForgetUnusedLink(link);
    }
}

void CUnit::AddSpellItem(CBaseObject* item) {
    if (IUnitItem* link = LinkItem(item)) {
        AddSpellItem(link);
        ForgetUnusedLink(link);
    }
}

// The backpack has no limit and takes a reference to any link it is given, so there is no refused
// link to forget.
void CUnit::AddToBackpack(CBaseObject* item) {
    if (IUnitItem* link = LinkItem(item))
        AddToBackpack(link);
}

void CUnit::SelectWeaponSlot(int slot) {
    if (half_)
        half_->SelectWeapon(slot);
    else
        SetCurrentWeapon(slot);
}

namespace {

const IPerkSource& ProgramPerks() {
    static const CPerksDatabaseSource perks(GetPerksDatabase());
    return perks;
}

UnitBlockContext ProgramBlockContext() {
    UnitBlockContext context;
    context.database = &GetUnitsDatabase();
    context.perks = &ProgramPerks();
    context.rules = &GetRulesConfig();
    return context;
}

CUnitStats DefaultUnitStats() {
    CUnitStats stats;
    stats.Reset();
    FillDefaultUnitStats(stats);
    return stats;
}

// Clamps before converting, since a float outside the integer's range has no defined conversion.
// 40000.7 becomes 32767, -3.9 becomes -3, and NaN, which a clamp does not catch, becomes 0.
std::int16_t TruncateToInt16(float value) {
    if (std::isnan(value))
        return 0;
    return static_cast<std::int16_t>(std::trunc(std::clamp(value, -32768.0f, 32767.0f)));
}

} // namespace

void CUnit::SetUnitStats(const CUnitStats& stats) {
    unitStats_ = stats;
    // The block does not hold the hit-sound code of the last blow.
    const std::uint16_t hitSound = packedStats_.hitSound;
    packedStats_.Reset();
    unitStats_.Pack(packedStats_);
    packedStats_.hitSound = hitSound;
    MarkChanged(4);
}

// Packs the given stats without storing them in unitStats_, and writes the resulting health into
// the map-object parameters. The scaled maximum must be known first, because the current health is
// computed from it.
void CUnit::ApplyStats(const CUnitStats& stats) {
    stats.Pack(packedStats_);
    MarkChanged(4);
    const float maximum =
        CUnitStats::ScaleHealthBySize(this, stats.ComputeMaxHealth(GetRulesConfig(), &ProgramPerks()));
    const std::int16_t packedMax = TruncateToInt16(maximum);
    const std::int16_t packedHealth = TruncateToInt16(stats.ComputeCurrentHealth(maximum));
    PackedParameters packed = GetPackedParameters();
    // The current hit points sit at byte 2 and the maximum at byte 4, two bytes each, as in
    // PackedObjectParams. Working on a copy of the block keeps the mana and the other values.
    std::memcpy(packed.data() + 2, &packedHealth, 2);
    std::memcpy(packed.data() + 4, &packedMax, 2);
    SetPackedParameters(packed);
}

void CUnit::ApplyDefaultUnitBlock() {
    SetUnitStats(DefaultUnitStats());
}

// A prototype that cannot be built gives the default stats, so the unit does not keep the block of
// an earlier prototype.
void CUnit::ApplyPrototypeUnitBlock(const std::string& prototypeName) {
    CUnitStats stats;
    if (!BuildPrototypeUnitStats(ProgramBlockContext(), prototypeName, UnitBlockMode::kPrototype, stats))
        stats = DefaultUnitStats();
    SetUnitStats(stats);
}

void CUnit::ApplyRecordStats(const std::uint8_t* block) {
    // Starts from a copy of the present stats, so a refused block leaves both the full and the
    // packed stats untouched.
    CUnitStats stats = unitStats_;
    if (!ApplyRecordStatsBlock(block, stats)) {
        MapObjectLog("Unit %d: stats block with a value that is not a number skipped.\n", GetKey());
        return;
    }
    SetUnitStats(stats);
}

bool CUnit::GetStatsDamageKinds(float (&out)[7]) {
    const UnitStatsRecord* record = GetStatsRecord();
    if (!record)
        return false;
    std::copy(std::begin(record->naturalProtection), std::end(record->naturalProtection), out);
    return true;
}

// Sets both halves of a unit's values: the map-object parameters, from the owner if it can build
// them and otherwise from the defaults, and then the unit's stats block. Null is treated as an
// empty name.
void CUnit::SetParametersFromPrototype(const char* prototypeName) {
    const std::string name = prototypeName ? prototypeName : "";
    CMapObjectParameters block;
    block.Reset();
    auto* owner = dynamic_cast<IMapObjectOwner*>(GetOwner());
    if (owner)
        owner->BuildPrototypeParameters(name.c_str(), block);
    else
        CMapObjectManager::GetDefaultParameters(block);
    SetPackedParameters(PackParameterBlock(block));
    ApplyPrototypeUnitBlock(name);
}

// Backpack items go first, from the front and without any randomness. Only with an empty backpack
// is one of the filled quick slots drawn, and only then is a random number used. The held
// reference passes to the caller, who has to release the item.
IUnitItem* CUnit::TakeRandomItem() {
    IUnitItem* taken = nullptr;
    if (!backpack_.empty()) {
        taken = backpack_.front();
        backpack_.erase(backpack_.begin());
    } else {
        int held[kQuickSlots];
        int count = 0;
        for (int i = 0; i < kQuickSlots; ++i)
            if (items_[static_cast<std::size_t>(kFirstQuickSlot + i)])
                held[count++] = kFirstQuickSlot + i;
        if (count == 0)
            return nullptr;
        const int slot = held[IsaacNextRandom() % static_cast<std::uint32_t>(count)];
        taken = items_[static_cast<std::size_t>(slot)];
        items_[static_cast<std::size_t>(slot)] = nullptr;
    }
    MarkChanged(5);
    return taken;
}

// A lower cost means a more attractive fight. Without a player the cost grows with distance: 5
// gives 25. A motivated player unit has its distance capped at 10, so it pays at most 40. Other
// player units get a cost so high that it outweighs any ordinary distance.
float CUnit::GetEngageCost(float distance) const {
    if (!player_)
        return distance * 3.0f + 10.0f;
    if (flags_ & kUnitPlayerMotivated)
        return std::min(distance, 10.0f) * 3.0f + 10.0f;
    return 1000000.0f;
}

// Bits 18 to 21 hold the animation's kind, and the factors are not stored in the order of the
// kinds: flags of 0x80000 give kind 2 and so factor 0. For kind 9 plain units take the speed from
// the rules instead of their own factor. Kinds without a case run at normal speed.
float CUnit::GetAnimationSpeedFactor(std::uint32_t recordFlags) const {
    switch ((recordFlags >> 18) & 0xFu) {
    case 2:
        return speedFactors_[0];
    case 3:
        return speedFactors_[1];
    case 8:
        return speedFactors_[2];
    case 7:
        return speedFactors_[3];
    case 9:
        return type_ == kKindUnit ? GetRulesConfig().humanCrossAnimationSpeed : speedFactors_[4];
    case 1:
        return speedFactors_[5];
    default:
        return 1.0f;
    }
}

void CUnit::SetAnimationSpeedFactors(const float (&factors)[6]) {
    std::copy(std::begin(factors), std::end(factors), std::begin(speedFactors_));
}

// The inherited user word is the unit's index among the prototypes, and a negative value means it
// has none. GetStatsRecord uses the same index.
const UnitPrototype* CUnit::GetPrototypeRecord() const {
    if (userWord_ < 0)
        return nullptr;
    return GetUnitsDatabase().GetPrototype(static_cast<std::size_t>(userWord_));
}

const UnitStatsRecord* CUnit::GetStatsRecord() const {
    if (userWord_ < 0)
        return nullptr;
    return GetUnitsDatabase().GetStatsRecordOf(static_cast<std::size_t>(userWord_));
}

const UnitPrototype* CUnit::GetTemplatePrototypeRecord() const {
    if (templatePrototype_ < 0)
        return nullptr;
    return GetUnitsDatabase().GetPrototype(static_cast<std::size_t>(templatePrototype_));
}

void CUnit::SetTemplatePrototypeByName(const std::string& name) {
    templatePrototype_ = FindPrototypeName(name);
}

void CUnit::SetTemplatePrototype(const UnitPrototype* record) {
    templatePrototype_ = -1;
    const CUnitsDatabase& database = GetUnitsDatabase();
    // Compares addresses, so the record must be the database's own entry. A copy with equal
    // contents, like null, leaves the template at -1.
    for (std::size_t i = 0; record && i < database.GetPrototypeCount(); ++i)
        if (database.GetPrototype(i) == record) {
            templatePrototype_ = static_cast<std::int32_t>(i);
            return;
        }
}

// Named units take their level from the half, the others from their prototype. When that source is
// absent the result is kNoConsiderLevel.
int CUnit::GetConsiderLevel() const {
    if (IsNamed())
        return half_ ? half_->GetConsiderLevel() : kNoConsiderLevel;
    const UnitPrototype* prototype = GetPrototypeRecord();
    return prototype ? prototype->considerLevel : kNoConsiderLevel;
}

// ---------------------------------------------------------------------------
// Heights, sizes and aim

namespace {

// Body type of units that swim on the water surface.
constexpr std::uint8_t kBodySwimmer = 2;
// The effect that keeps a unit from casting.
constexpr int kEffectSpellsBlocked = 32;
constexpr int kQuickKindWand = 5;
constexpr int kQuickKindScroll = 8;

// The packed mana of the map-object packed parameters (int16 at offset 6).
std::int16_t PackedMana(const PackedParameters& packed) {
    // Joins the low byte first and then reads the result as signed: bytes 0x2C and 0x01 give 300,
    // and two bytes of 0xFF give -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed[6] | (packed[7] << 8)));
}

} // namespace

// For a swimmer this is the water surface plus an offset, which the server takes from the unit's
// own z and a client from heightOffset_. Without a world the surface counts as 0 and the attached
// half decides which offset applies. Other units get the terrain height, or 0 without a world.
float CUnit::GetGroundHeight(float x, float y) {
    IUnitWorld* world = FindUnitWorld(*this);
    if (packedStats_.bodyType == kBodySwimmer) {
        const float surface = world ? world->GetWaterSurfaceHeight(x, y) : 0.0f;
        const bool server = world ? world->IsServerWorld() : IsServerHalf();
        return surface + (server ? localPosition_.z : heightOffset_);
    }
    return world ? world->GetGroundHeight(x, y) : 0.0f;
}

void CUnit::SetHeightAboveTerrain(float height) {
    // Stored before the height is asked for, because GetGroundHeight reads it for a client's
    // swimmer.
    heightOffset_ = height;
    localPosition_.z = GetGroundHeight(localPosition_.x, localPosition_.y);
}

// Sizes measured by FigureSizesFromBox carry flag 2, and their height is half the top of the box:
// a top of 2.0 is stored as 1.0 and gives 1.8 here. Sizes without the flag are judged by length
// and base height.
float CUnit::GetFigureHeight() const {
    if (figureSizes_.flags & 2u)
        return 1.8f * figureSizes_.height;
    return 0.7f * figureSizes_.length + figureSizes_.baseHeight;
}

// Posture 0 and death bring the sight down to a fifth of the figure, posture 1 to seven tenths. A
// figure height of 1.8 gives 0.36 and 1.26.
float CUnit::GetSightHeight() const {
    const float height = GetFigureHeight();
    if (posture_ == 0 || dead_)
        return height * 0.2f;
    if (posture_ == 1)
        return height * 0.7f;
    return height;
}

Vector3 CUnit::GetAimPoint() {
    const float x = localPosition_.x;
    const float y = localPosition_.y;
    return Vector3{x, y, GetGroundHeight(x, y) + GetSightHeight()};
}

float CUnit::GetBodyWidth() const {
    // Client units have the part itself, server units its record.
    const BoundsRecord* bounds = nullptr;
    // \"bd\" is tried completely, as a part and then as a record, before \"chest\" is looked at.
    for (const char* name : {"bd", "chest"}) {
        if (CFigure* part = FindPart(name)) {
            bounds = &part->GetBoundsRecord();
            break;
        }
        const int index = FindBodyPartIndex(name);
        if (index >= 0 && static_cast<std::size_t>(index) < partRecords_.size()) {
            bounds = &partRecords_[static_cast<std::size_t>(index)];
            break;
        }
    }
    if (!bounds)
        return 0.0f;
    // The width is the diagonal of the box seen from above, so it does not depend on which side is
    // longer: sides of 0.3 and 0.4 give 0.5.
    const float sx = bounds->second[0] - bounds->first[0];
    const float sy = bounds->second[1] - bounds->first[1];
    const float width = std::sqrt(sx * sx + sy * sy);
    return GetType() == 51 && modelName_ == "unmosp" ? 2.0f * width : width;
}

float CUnit::GetSizeRatio() {
    const float base = GetSizeFactor(baseMorph_[2]);
    const float ratio = GetSizeFactor(morph_[2]) / base;
    // A database whose sizes give 0 at the base morph measures nothing.
    return base != 0.0f && std::isfinite(ratio) ? ratio : 1.0f;
}

// Turns a bounds box into half sizes. With the centre at z 0.9 and extents of -0.9 and 0.9, the
// top is 1.8, the height 0.9 and the base 0; an x extent from -0.3 to 0.3 gives a width of 0.3.
// Sizes that are negative or not finite become 0, and the rest are capped, so a damaged box cannot
// produce a huge footprint.
UnitFigureSizes CUnit::FigureSizesFromBox(const Vector3& centre, const Vector3& negative, const Vector3& positive) {
    // A footprint is at most 2.0 across its centre (0.9 x extent + 0.05).
    constexpr float kMostExtent = 2.0f;
    const auto size = [](float value, float most) {
        return std::isfinite(value) && value > 0.0f ? std::min(value, most) : 0.0f;
    };
    UnitFigureSizes sizes;
    sizes.flags = 2u;
    const float top = centre.z + positive.z;
    const float bottom = centre.z + negative.z;
    sizes.height = size(0.5f * top, 100.0f);
    sizes.baseHeight = std::isfinite(bottom) ? std::clamp(bottom, -100.0f, 100.0f) : 0.0f;
    sizes.width = size(0.5f * (positive.x - negative.x), kMostExtent);
    sizes.length = size(0.5f * (positive.y - negative.y), kMostExtent);
    return sizes;
}

void CUnit::MeasureFigure(Footprint footprint) {
    // Without a valid box the sizes measured earlier stay in force.
    if (!(boundsFlags_ & kBoundsBoxValid))
        return;
    figureSizes_ = FigureSizesFromBox(boundsCentre_, negativeExtents_, positiveExtents_);
    // A client unit's footprint does not depend on its figure.
    if (footprint == Footprint::Redo && GetServerUnitHalf())
        UpdateFootprint();
}

void CUnit::UpdateFootprint() {
    if (!half_)
        return;
    half_->UpdatePerceptionFactors();
    // Client units use a fixed radius, and their layer depends on the body type alone, so neither
    // posture nor figure matters here.
    if (half_->GetClassCode() == CUnitClientSpecific::kClassCode) {
        aiLayer_ = packedStats_.bodyType == kBodySwimmer ? 0 : 3;
        radius_ = 0.75f;
        return;
    }
    const CUnitStats* stats = half_->GetStats();
    if (!stats)
        return;
    aiLayer_ = posture_ == 0 ? stats->layerPosture0 : posture_ == 1 ? stats->layerPosture1 : stats->layerUpright;
    // The larger half size is used, so the circle does not depend on how the unit is turned. A
    // size of 0.5 gives f = 0.45 and a radius of 0.5; the reach is 0.45, or 0.65 for a unit with a
    // player, and is capped at 2.0.
    const float f = std::max(figureSizes_.width, figureSizes_.length) * 0.9f;
    radius_ = f + 0.05f;
    reachRadius_ = std::min(player_ ? f + 0.2f : f, 2.0f);
    if (aiLayer_ == 0)
        if (const UnitPrototype* prototype = GetPrototypeRecord())
            if (prototype->hoverHeight > 1.5f)
                reachRadius_ = 0.01f;
}

// The server derives the point from the bounds centre, turned with the unit, and needs no drawn
// figure. A client prefers the hand part of a plain unit, then the point its half offers, and last
// the bounds centre without any turning.
Vector3 CUnit::GetShotOrigin() {
    IUnitWorld* world = FindUnitWorld(*this);
    const bool server = world ? world->IsServerWorld() : IsServerHalf();
    if (server) {
        Vector3 turned;
        QuaternionRotateVector(turned, localOrientation_, boundsCentre_);
        return Vector3{localPosition_.x + turned.x, localPosition_.y + turned.y, localPosition_.z + turned.z};
    }
    if (GetType() == kKindUnit)
        if (CFigure* hand = FindPart("rh3"))
            return hand->GetWorldPosition();
    Vector3 point;
    if (half_ && half_->GetShotOrigin(point))
        return point;
    return Vector3{localPosition_.x + boundsCentre_.x, localPosition_.y + boundsCentre_.y,
                   localPosition_.z + boundsCentre_.z};
}

// ---------------------------------------------------------------------------
// Backstabs, spells and quick items

bool CUnit::IsBehind(CUnit& target) {
    // Rules out units without a player and those wielding weapon class 5 or 6. An empty hand
    // passes this test.
    if (!player_)
        return false;
    if (IUnitItem* weapon = GetWeapon(currentWeapon_)) {
        const int weaponClass = weapon->GetWeaponClass();
        if (weaponClass == 5 || weaponClass == 6)
            return false;
    }
    const Vector3 to{target.localPosition_.x - localPosition_.x, target.localPosition_.y - localPosition_.y,
                     target.localPosition_.z - localPosition_.z};
    const float length = VectorLength(to);
    // Standing on the target has no direction to it.
    if (!(length > 0.0f))
        return false;
    Vector3 forward;
    QuaternionRotateVector(forward, target.localOrientation_, Vector3{0.0f, 1.0f, 0.0f});
    // The dot product is the cosine of the angle between the line to the target and the target's
    // own +y axis; below -0.5 means more than 120 degrees. Against an unturned target at the
    // origin, a unit at (0, 2) has the cosine -1 and passes, and one at (0, -2) has 1 and does
    // not.
    const float dot = (to.x * forward.x + to.y * forward.y + to.z * forward.z) / length;
    return dot < -0.5f;
}

int CUnit::CanCastSpell(int i) {
    if (i < 0 || i >= kSpellSlots)
        return kUnitNothingToUse;
    if (HasEffect(kEffectSpellsBlocked))
        return kUnitSpellsBlocked;
    IUnitItem* item = GetSpellItem(i);
    const float cost = item ? item->GetSpellManaCost() : -1.0f;
    // Written as a negation so that a NaN cost is refused together with the -1 of an empty slot.
    if (!(cost >= 0.0f))
        return kUnitNothingToUse;
    // The packed stats scale the item's cost: with a factor of 0.5 a cost of 30 needs 15 mana, and
    // exactly 15 is enough. The factor is not asked for when the stat is 0.
    const float needed = packedStats_.stats[2] != 0 ? packedStats_.GetSpellCostFactor() * cost : 0.0f;
    // Without intelligence nothing but a free spell can be afforded.
    if (packedStats_.stats[2] == 0 && cost > 0.0f)
        return kUnitLacksMana;
    return static_cast<float>(PackedMana(packed_)) >= needed ? kUnitCanUse : kUnitLacksMana;
}

// Wands and scrolls are the kinds that can be used. A wand pays from its own charge, which must
// cover the spell's cost, and a scroll needs none. The unit's mana plays no part in either case.
int CUnit::CanUseQuickItem(int i) {
    IUnitItem* item = GetQuickItem(i);
    const int kind = item ? item->GetQuickKind() : -1;
    if (kind != kQuickKindWand && kind != kQuickKindScroll)
        return kUnitNothingToUse;
    if (kind == kQuickKindWand) {
        const float cost = item->GetSpellManaCost();
        if (cost >= 0.0f && item->GetCharge() < cost)
            return kUnitLacksMana;
    }
    return kUnitCanUse;
}

void CUnit::Stop() {
    // Stopping belongs to the server half. The cast gives null for a client half and for no half,
    // and nothing happens then.
    if (auto* server = dynamic_cast<CUnitServer*>(half_))
        server->Stop();
}
