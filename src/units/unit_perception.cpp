// A unit as its own and other brains' perception read it: the senses of its
// parameter block scaled by the server half's per-tick factors, the eye
// terms of its figure, and the brain, record and alarm its server half keeps.
#include "ai/unit_logic.h"
#include "units/unit.h"
#include "units/unit_server.h"

std::int32_t CUnit::GetPlayerKey() const {
    return player_ ? player_->GetId() : -1;
}

bool CUnit::IsEnemyOf(const IPerceptionUnit& other) const {
    const int side = other.GetSide();
    if (side < 0 || side > kMaxSide)
        return false;
    return ((targetMask_ & enemySides_) >> side) & 1u;
}

const PerceptionValues& CUnit::GetPerceptionValues() const {
    PerceptionValues& v = perceptionValues_;
    const CUnitServer* half = GetServerUnitHalf();
    if (!half) {
        // Nothing to sense with and nothing to be sensed by.
        v = PerceptionValues{};
        v.noiseMultiplier = v.hearingMultiplier = v.visibilityMultiplier = v.sightMultiplier = 0.0f;
        return v;
    }
    // Step loudness, hearing, visibility and sight, recomputed by the half.
    const float* factors = half->GetPerceptionFactors();
    v.noiseMultiplier = factors[0];
    v.hearingMultiplier = factors[1];
    v.visibilityMultiplier = factors[2];
    v.sightMultiplier = factors[3];
    // Pairs A are what the unit senses with, pairs B what it gives off
    // (current values).
    const CUnitStats& s = unitStats_;
    v.sightRange = s.perceptionA[0][1];
    v.visibilityFactor = s.perceptionB[0][1];
    v.senseLifeRange = s.perceptionA[2][1];
    v.lifeSignFactor = s.perceptionB[2][1];
    v.hearingRange = s.perceptionA[3][1];
    v.stepNoise = s.perceptionB[3][1];
    v.smellRange = s.perceptionA[4][1];
    v.smellFactor = s.perceptionB[4][1];
    v.viewConeCos = s.viewCone;
    v.peripheralRadius = s.peripheralRange;
    return v;
}

EyeTerms CUnit::GetEyeTerms() const {
    // The terms add up to the standing figure height: 1.8 x the height value
    // for figures measured by it, else 0.7 x the length over the base height.
    if (figureSizes_.flags & 2u)
        return EyeTerms{figureSizes_.height, 0.0f, 0.0f};
    return EyeTerms{0.0f, 0.7f * figureSizes_.length, figureSizes_.baseHeight};
}

bool CUnit::GetAlertFlag() const {
    const CUnitServer* half = GetServerUnitHalf();
    return half && half->GetBrainAlertFlag();
}

bool CUnit::IsKeptActive() const {
    const CUnitServer* half = GetServerUnitHalf();
    return half && half->GetLogic().alwaysActive != 0;
}

CPerceptionRecord* CUnit::GetPerceptionRecord() {
    CUnitServer* half = GetServerUnitHalf();
    return half ? &half->GetLogic().record : nullptr;
}

const IPerceptionBrain* CUnit::GetPerceptionBrain() const {
    const CUnitServer* half = GetServerUnitHalf();
    return half ? &half->GetLogic() : nullptr;
}

CAlarmState* CUnit::GetAlarmState() {
    CUnitServer* half = GetServerUnitHalf();
    return half ? &half->GetAlarmState() : nullptr;
}
