#include "units/combat_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::int16_t Low16(float v) {
    if (!std::isfinite(v))
        return 0;
    const double d = std::clamp(std::nearbyint(double(v)), -9.0e18, 9.0e18);
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d))));
}

std::int32_t TruncScale(std::int32_t v, float factor) {
    const double d = std::trunc(double(v) * double(factor));
    if (!std::isfinite(d))
        return 0;
    return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

int CombatParams::ApplyDifficulty(int named, const RulesConfig& rules, int difficulty) {
    if (named != 0)
        return named;
    const int d = ClampDifficulty(difficulty);
    attack = TruncScale(attack, rules.attack[d]);
    defence = TruncScale(defence, rules.defence[d]);
    return defence;
}

void PackObjectParams(const ObjectParams& params, PackedObjectParams& out) {
    out.hitPoints = Low16(params.hitPoints);
    out.maxHitPoints = Low16(params.maxHitPoints);
    out.mana = Low16(params.mana);
    out.maxMana = Low16(params.maxMana);
    for (int k = 0; k < kDamageKinds; ++k)
        out.absorption[k] = Low16(params.absorption[k]);
}

bool TakeObjectHit(ObjectParams& params, const HitRecord& hit) {
    for (int k = 0; k < kDamageKinds; ++k) {
        const float v = hit.shares[k] * hit.amount - params.absorption[k];
        if (v > 0.0f)
            params.hitPoints -= v;
    }
    params.hitPoints = std::max(params.hitPoints, -5.0f * params.maxHitPoints);
    return true;
}

bool DecideHit(HitRecord& hit, bool hasAttacker, float attackRoll, const HitDefence& defender) {
    constexpr float kMax = std::numeric_limits<float>::max();
    float p = kMax;
    if (!hit.HasElementalDamage()) {
        if (defender.inCombatStance)
            hit.backstabPower = 1.0f;
        if (hasAttacker)
            p = attackRoll;
        if (hit.calledShot) {
            if (hit.location == kHead)
                p = std::max(0.0f, p - 25.0f);
            else if (hit.location >= 2 && hit.location <= 6)
                p = std::max(0.0f, p - 10.0f);
        }
    }
    const float d = hit.backstabPower > 1.0f ? 0.0f : float(defender.defence);
    const bool lands = !(d > p);
    hit.skill = lands ? kMax : -kMax;
    return lands;
}

int ChooseHitLocation(const CUnitStats& stats, int requested, std::uint32_t randomWord) {
    static const int kNext[6][6] = {{1, 2, 3, -1}, {0, 2, 3, 4, 5, -1}, {3, 1, -1},
                                    {2, 1, -1},    {5, 1, -1},          {4, 1, -1}};
    auto whole = [&](int i) { return stats.locations[i].state == kWhole; };
    if (requested >= 0 && requested < kHitLocations) {
        if (whole(requested))
            return requested;
        for (int i = 0; i < 6 && kNext[requested][i] >= 0; ++i)
            if (whole(kNext[requested][i]))
                return kNext[requested][i];
    }
    int count = 0;
    for (int i = 0; i < kHitLocations; ++i)
        count += whole(i) ? 1 : 0;
    if (count == 0)
        return kBody;
    int pick = int(randomWord % std::uint32_t(count));
    for (int i = 0; i < kHitLocations; ++i)
        if (whole(i) && pick-- == 0)
            return i;
    return kBody;
}
