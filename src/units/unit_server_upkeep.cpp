// What the server half keeps current from the unit's parameter block: the
// movement layers of its size, the perception factors and step noise, the
// wielded weapon, the recalculation and the packed copy, the armour summary
// and layers, the refit after a change of size, the replaced block,
// experience and the effect flag.
#include <algorithm>
#include <cmath>

#include "ai/ai_map.h"
#include "ai/rules_config.h"
#include "ai/sector_grid.h"
#include "units/unit.h"
#include "units/unit_hit_world.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"

namespace {

// Holds the refit off while it runs.
class RefitBlock {
public:
    // Remembers the flag's earlier value and puts it back on destruction, so an early return or a
    // nested block leaves the flag as it was found. The flag must outlive this object.
    explicit RefitBlock(std::uint8_t& flag) : flag_(flag), old_(flag) { flag_ = 1; }
    ~RefitBlock() { flag_ = old_; }
    RefitBlock(const RefitBlock&) = delete;
    RefitBlock& operator=(const RefitBlock&) = delete;

private:
    std::uint8_t& flag_;
    std::uint8_t old_;
};

} // namespace

int MovementLayerClass(float width, float height) {
    if (width > 1.5f)
        return 7;
    if (width > 0.85f)
        return height > 1.7f ? 6 : 5;
    if (height < 0.6f)
        return 1;
    if (height < 1.2f)
        return 2;
    if (height < 1.9f)
        return 3;
    return 4;
}

// Scales the time left by before / after. With now 100, a strike at 130 and actions rising from 10
// to 15, the 30 ticks left become 20 and the result is 120.
std::int32_t StretchStrikeTick(std::int32_t now, std::int32_t strikeTick, float before, float after) {
    if (now >= strikeTick)
        return strikeTick;
    // A unit left without actions has no wait to stretch: its wait ends now.
    if (!(after > 0.0f))
        return now;
    if (!std::isfinite(before) || !std::isfinite(after) || before < 0.0f)
        return strikeTick;
    // The product is formed in double, since it can pass 32 bits. The clamp keeps the result from
    // falling before now or past the largest tick, so the cast stays in range.
    const double wait = std::nearbyint(double(strikeTick - now) * double(before) / double(after));
    return static_cast<std::int32_t>(std::clamp(double(now) + wait, double(now), 2147483647.0));
}

void CUnitServer::UpdateMovementLayers() {
    if (!unit_)
        return;
    CUnitStats stats = unit_->GetUnitStats();
    // This branch leaves layerPosture1 as it was.
    if (stats.bodyType == 2) {
        // Swimmers keep to the water surface.
        stats.layerUpright = 0;
        stats.layerPosture0 = 0;
    } else {
        const float w = unit_->GetBodyWidth();
        const UnitStatsRecord* record = unit_->GetStatsRecord();
        float h = unit_->GetBodyHeight() * (record ? record->bodyHeightScale : 1.0f);
        // 1.89 lies just under the 1.9 bound of MovementLayerClass, so a narrow unit of this type
        // gets class 3 at most.
        if (unit_->GetType() == 50)
            h = std::min(h, 1.89f);
        stats.layerUpright = static_cast<std::uint16_t>(MovementLayerClass(w, h));
        // The two posture layers use the same width with a fifth and three fifths of the upright
        // height. Width 0.6 and height 1.8 give layers 3, 1 and 2.
        stats.layerPosture0 = static_cast<std::uint16_t>(MovementLayerClass(w, 0.2f * h));
        stats.layerPosture1 = static_cast<std::uint16_t>(MovementLayerClass(w, 0.6f * h));
    }
    unit_->SetUnitStats(stats);
}

void CUnitServer::UpdatePerceptionFactors() {
    if (!unit_)
        return;
    float& step = perception_[0];
    float& hearing = perception_[1];
    float& visibility = perception_[2];
    float& sight = perception_[3];
    step = hearing = visibility = 1.0f;
    IUnitServerWorld* world = GetServerWorld();
    const float n = world ? world->GetNightLevel() : 0.0f;
    const float light = world ? world->GetLightFactor() : 1.0f;
    const float nightSight = unit_->GetUnitStats().perceptionA[1][1];
    // Blends night sight, a percentage, with full day sight by the night level. Level 0.5, night
    // sight 40 and light 1 give 0.5 * 0.4 + 0.5 = 0.7.
    sight = (n * nightSight / 100.0f + (1.0f - n)) * light;
    const std::int32_t posture = unit_->GetPosture();
    if (posture == kPostureLying)
        visibility = 0.5f;
    else if (posture == kPostureCrawling)
        visibility = 0.75f;
    // A unit not following a route makes no step noise and keeps full hearing even in the running
    // posture. Visibility is set before this return, so posture still counts for a unit that
    // stands still.
    if (actionState_ != kActionFollowRoute) {
        step = 0.0f;
        stepNoiseMask_ = 15;
        return;
    }
    if (posture == kPostureLying)
        step = 0.4f;
    else if (posture == kPostureCrawling)
        step = 0.2f;
    if (posture == kPostureRunning) {
        step *= 2.0f;
        hearing = 0.5f;
    }
    const float s = unit_->GetMoveSpeed();
    // Each slower speed band sets one more low bit: 0.5 gives 3 and 0.15 or less gives 15. A speed
    // exactly on a bound belongs to the slower band.
    stepNoiseMask_ = s > 1.2f ? 0 : s > 0.6f ? 1 : s > 0.3f ? 3 : s > 0.15f ? 7 : 15;
}

int CUnitServer::SelectWeapon(int index) {
    if (!unit_)
        return 0;
    IUnitItem* weapon = index >= 0 && index < CUnit::kWeaponSlots ? unit_->GetWeapon(index) : nullptr;
    // Condition is rounded to the nearest integer before the test, so a weapon at 0.4 counts as
    // broken and is put away like an empty slot or an index out of range.
    const bool usable = weapon && std::nearbyint(weapon->GetCondition()) > 0.0f;
    const std::int32_t slot = usable ? index : -1;
    // The slot must be set before the spell items and attack options are rebuilt, because they
    // depend on the wielded weapon.
    unit_->SetCurrentWeapon(slot);
    unit_->SetWantedWeapon(slot);
    unit_->MarkBlock(6);
    // Only the wielded weapon's spell works by itself.
    RebuildSpellItems();
    if (unit_->HasPlayer())
        logic_.RebuildAttackOptions();
    return usable ? 1 : 0;
}

// Works on copies of the block and parameters and stores both at the end. A nonzero refreshMaximum
// first rescales hit points along with their maxima; the recalculation after it only caps them.
int CUnitServer::Recalculate(int refreshMaximum) {
    if (!unit_)
        return 1;
    CUnit& u = *unit_;
    // Read before the recalculation, because StretchStrikeTick needs the old and the new speed of
    // action.
    const float before = u.GetUnitStats().actions;
    const std::int32_t now = Now();
    CUnitStats stats = u.GetUnitStats();
    ObjectParams params;
    const bool haveParams = ReadUnitParams(u, params);
    if (refreshMaximum)
        stats.RefreshMaxHealth(params, u, GetRulesConfig(), UnitPerks());
    stats.RecalculateForUnit(params, u, GetRulesConfig(), UnitPerks());
    if (haveParams)
        WriteUnitParams(u, params);
    u.SetUnitStats(stats);
    // A change of the unit's speed of action stretches the wait for its
    // next blow.
    nextStrikeTick_ = StretchStrikeTick(now, nextStrikeTick_, before, stats.actions);
    u.MarkBlock(0);
    return 1;
}

void CUnitServer::RepackParameters() {
    if (!unit_)
        return;
    CUnit& u = *unit_;
    // Kept to see whether this repack changes the gait bytes. A gait change too small to move a
    // byte does not set replan_.
    const PackedUnitStats before = u.GetPackedStats();
    // Setting the block packs it for state block 4.
    u.SetUnitStats(u.GetUnitStats());
    // The packed copy carries this update's hit flags; the block starts
    // over so the next update carries only the flags of new hits.
    const PackedUnitStats packed = u.GetPackedStats();
    CUnitStats stats = u.GetUnitStats();
    stats.hitFlags = 0;
    u.SetUnitStats(stats);
    // Storing the block with cleared flags packed it again with hitFlags 0. Putting the saved copy
    // back keeps the flags for block 4.
    u.GetPackedStats() = packed;
    UpdateArmourSummary();
    u.MarkBlock(4);
    if (!std::equal(std::begin(before.gait), std::end(before.gait), std::begin(packed.gait)))
        replan_ = 1;
}

void CUnitServer::UpdateArmourSummary() {
    if (!unit_)
        return;
    CUnit& u = *unit_;
    const CUnitStats& stats = u.GetUnitStats();
    ObjectParams params;
    ReadUnitParams(u, params);
    ArmourSummary summary;
    stats.GetBodyArmour(u, params, summary);
    const RulesConfig& rules = GetRulesConfig();
    IUnitServerWorld* world = GetServerWorld();
    // A unit with a player is not scaled by difficulty. Without a world, difficulty 0 is used.
    const float f = u.HasPlayer() ? 1.0f : rules.defence[ClampDifficulty(world ? world->GetDifficulty() : 0)];
    IUnitItem* weapon = u.GetWeapon(u.GetCurrentWeapon());
    const float s = u.HasPlayer() && weapon ? stats.GetWeaponSkill(weapon->GetWeaponClass(), u, UnitPerks())
                                            : stats.naturalDefence;
    const double word = std::trunc(double(f) * double(s));
    // The fraction is dropped and the value kept within 16 bits: 1.5 * 33 = 49.5 is stored as 49,
    // while a negative or non-finite product becomes 0.
    summary.word = static_cast<std::uint16_t>(std::isfinite(word) ? std::clamp(word, 0.0, 65535.0) : 0.0);
    armourSummary_ = summary;
}

// Matches on the high 16 bits of the type code and stops at the first match. AddArmourItem adds to
// the layers, so a second call for the same item would count it twice. The result is false on
// every path.
bool CUnitServer::PutOnArmor(std::uint32_t itemId) {
    if (!unit_)
        return false;
    // The item just put in place: the worn armour of the same prototype.
    for (int kind = 0; kind < CUnit::kArmorSlots; ++kind) {
        IUnitItem* item = unit_->GetArmor(kind);
        if (!item || (item->GetTypeCode() >> 16) != (itemId >> 16))
            continue;
        if (IArmourItem* armour = item->GetArmour()) {
            CUnitStats stats = unit_->GetUnitStats();
            stats.AddArmourItem(*armour);
            unit_->SetUnitStats(stats);
        }
        break;
    }
    return false;
}

// Layers hold sums and merged masks, from which one item cannot be taken out, so they are built
// again from the armour slots. An item still in its slot is counted again.
bool CUnitServer::TakeOffArmor(int /*armorKind*/) {
    if (!unit_)
        return true;
    CUnitStats stats = unit_->GetUnitStats();
    stats.RebuildArmour(*unit_);
    unit_->SetUnitStats(stats);
    return true;
}

void CUnitServer::TakeOffAllArmor() {
    if (!unit_)
        return;
    CUnitStats stats = unit_->GetUnitStats();
    stats.ClearArmourLayers();
    unit_->SetUnitStats(stats);
}

int CUnitServer::OnEquipmentChanged() {
    RebuildSpellItems();
    logic_.RebuildAttackOptions();
    return 1;
}

int CUnitServer::RefreshPerception() {
    UpdatePerceptionFactors();
    return 1;
}

int CUnitServer::UpdateEffectFlags() {
    if (!unit_)
        return 0;
    constexpr std::int32_t kSpellsBlockedLook = 0x10000000;
    const bool on = unit_->HasEffect(32) && unit_->GetUnitStats().bareHandClass != 16;
    unit_->SetFlags(on ? (unit_->GetFlags() | kSpellsBlockedLook) : (unit_->GetFlags() & ~kSpellsBlockedLook));
    return 1;
}

int CUnitServer::OnMorphChanged() {
    // A dying unit's effects are cleared before it falls, and a crushed
    // unit's death clears them again: neither refits.
    if (!unit_ || unit_->IsDead() || refitBlocked_)
        return 0;
    RefitBlock block(refitBlocked_);
    CUnit& u = *unit_;
    CAIMap* map = GetAIMap();
    // The unit leaves the grid before its size or place changes and joins it again at the end,
    // even after being crushed.
    if (map)
        map->GetSectorGrid().RemoveObject(&u);
    if (!u.GetModel().empty())
        u.LoadFigureParts(u.GetModel());
    UpdateMovementLayers();
    u.UpdateFootprint();
    if (map && !map->HasOpenNeighbour(&u)) {
        Vector3 place = u.GetLocalPosition();
        if (map->FindFreePlaceNear(&u, u.GetLocalPosition(), place)) {
            u.SetLocalPosition(place);
        } else {
            // Nowhere to stand: the unit is crushed.
            HitRecord crush;
            // The refit is still blocked here, so an effect cleared during this death returns from
            // OnMorphChanged at once instead of starting a second refit.
            OnAttacked(crush, nullptr, nullptr);
        }
    }
    if (map)
        map->GetSectorGrid().AddObject(&u);
    return 1;
}

void CUnitServer::SetStats(const CUnitStats& block) {
    if (!unit_)
        return;
    unit_->SetUnitStats(block);
    unit_->MarkBlock(4);
    // The first recalculation gives the new block its location maxima, which the healing then
    // fills. The second works out limb factors, speed and actions from the healed locations.
    Recalculate(0);
    CUnitStats stats = unit_->GetUnitStats();
    stats.HealAllLocations();
    unit_->SetUnitStats(stats);
    Recalculate(0);
    ObjectParams params;
    if (ReadUnitParams(*unit_, params)) {
        params.hitPoints = params.maxHitPoints;
        params.mana = params.maxMana;
        WriteUnitParams(*unit_, params);
    }
}

void CUnitServer::GetStats(CUnitStats& out) const {
    if (unit_)
        out = unit_->GetUnitStats();
}

void CUnitServer::AddExperience(float amount) {
    if (!unit_)
        return;
    CUnitStats stats = unit_->GetUnitStats();
    ObjectParams params;
    const bool haveParams = ReadUnitParams(*unit_, params);
    stats.AddExperienceAndRefresh(*unit_, amount, params, GetRulesConfig(), UnitPerks());
    // Parameters and block must both be stored before Recalculate, which reads them afresh from
    // the unit and would otherwise work without the gain.
    if (haveParams)
        WriteUnitParams(*unit_, params);
    unit_->SetUnitStats(stats);
    Recalculate(0);
}
