// What the server half keeps current from the unit's parameter block: the
// movement layers of its size, the perception factors and step noise, the
// wielded weapon, the recalculation and the packed copy.
#include <algorithm>
#include <cmath>

#include "ai/rules_config.h"
#include "units/unit.h"
#include "units/unit_server.h"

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

std::int32_t StretchStrikeTick(std::int32_t now, std::int32_t strikeTick, float before, float after) {
    if (now >= strikeTick || !(after > 0.0f) || !std::isfinite(before) || !std::isfinite(after) ||
        before < 0.0f)
        return strikeTick;
    const double wait = std::nearbyint(double(strikeTick - now) * double(before) / double(after));
    return static_cast<std::int32_t>(std::clamp(double(now) + wait, double(now), 2147483647.0));
}

void CUnitServer::UpdateMovementLayers() {
    if (!unit_)
        return;
    CUnitStats stats = unit_->GetUnitStats();
    if (stats.bodyType == 2) {
        // Swimmers keep to the water surface.
        stats.layerUpright = 0;
        stats.layerPosture0 = 0;
    } else {
        const float w = unit_->GetBodyWidth();
        const UnitStatsRecord* record = unit_->GetStatsRecord();
        float h = unit_->GetBodyHeight() * (record ? record->bodyHeightScale : 1.0f);
        if (unit_->GetType() == 50)
            h = std::min(h, 1.89f);
        stats.layerUpright = static_cast<std::uint16_t>(MovementLayerClass(w, h));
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
    sight = (n * nightSight / 100.0f + (1.0f - n)) * light;
    const std::int32_t posture = unit_->GetPosture();
    if (posture == kPostureLying)
        visibility = 0.5f;
    else if (posture == kPostureCrawling)
        visibility = 0.75f;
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
    stepNoiseMask_ = s > 1.2f ? 0 : s > 0.6f ? 1 : s > 0.3f ? 3 : s > 0.15f ? 7 : 15;
}

int CUnitServer::SelectWeapon(int index) {
    if (!unit_)
        return 0;
    IUnitItem* weapon = index >= 0 && index < CUnit::kWeaponSlots ? unit_->GetWeapon(index) : nullptr;
    const bool usable = weapon && std::nearbyint(weapon->GetCondition()) > 0.0f;
    const std::int32_t slot = usable ? index : -1;
    unit_->SetCurrentWeapon(slot);
    unit_->SetWantedWeapon(slot);
    unit_->MarkBlock(6);
    if (unit_->HasPlayer())
        logic_.RebuildAttackOptions();
    return usable ? 1 : 0;
}

int CUnitServer::Recalculate(int /*refreshMaximum*/) {
    if (!unit_)
        return 1;
    const float before = unit_->GetUnitStats().actions;
    const std::int32_t now = Now();
    CUnitStats stats = unit_->GetUnitStats();
    stats.Recalculate(unit_->GetLoad(), GetRulesConfig(), nullptr);
    unit_->SetUnitStats(stats);
    const float after = unit_->GetUnitStats().actions;
    // A change of the unit's speed of action stretches the wait for its
    // next blow.
    nextStrikeTick_ = StretchStrikeTick(now, nextStrikeTick_, before, after);
    unit_->MarkBlock(0);
    return 1;
}

void CUnitServer::RepackParameters() {
    if (!unit_)
        return;
    const PackedUnitStats before = unit_->GetPackedStats();
    // Setting the block packs it for state block 4.
    unit_->SetUnitStats(unit_->GetUnitStats());
    unit_->MarkBlock(4);
    if (!(before.gait[0] == unit_->GetPackedStats().gait[0] &&
          before.gait[1] == unit_->GetPackedStats().gait[1] &&
          before.gait[2] == unit_->GetPackedStats().gait[2] &&
          before.gait[3] == unit_->GetPackedStats().gait[3]))
        replan_ = 1;
}
