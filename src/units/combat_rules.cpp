/*
 * Works out what a blow does: whether it lands, where it strikes, how much absorption and armour
 * take off, and which items wear. ApplyHit first takes off the unit-wide absorption and hands a
 * reduced copy of the hit to ApplyDamage, once for a single location or once per location for a
 * spread hit. ApplyDamage then goes through the armour layers, changes the location's state and
 * has the unit's health computed anew. Weapon and armour wear happens along the way, so these
 * calls change items as well as hit points. TakeObjectHit is the short path for a single pool of
 * hit points.
 */
#include "units/combat_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "services/log_channels.h"
#include "units/rules_image_io.h"

namespace {

std::int16_t Low16(float v) {
    if (!std::isfinite(v))
        return 0;
    // The clamp keeps the value inside the 64-bit range, where the cast is defined. The result
    // wraps rather than saturates, since only the low 16 bits are kept: 40000 becomes -25536.
    const double d = std::clamp(std::nearbyint(double(v)), -9.0e18, 9.0e18);
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d))));
}

std::int32_t TruncScale(std::int32_t v, float factor) {
    const double d = std::trunc(double(v) * double(factor));
    // An infinite product gives 0 instead of the nearest limit. Finite ones are cut toward zero,
    // so 7 * 1.5 gives 10 and -7 * 1.5 gives -10.
    if (!std::isfinite(d))
        return 0;
    return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

namespace {

// One visitor serves both writing and reading, so the order of these calls is the image layout;
// moving a line changes the format in both directions.
void VisitHit(rulesimage::ImageIo& io, HitRecord& h) {
    io.F32s(h.shares);
    io.I32(h.weaponWord);
    io.F32(h.skill);
    io.F32(h.amount);
    io.F32(h.armourFactor);
    io.I32(h.location);
    io.I32(h.directionOverride);
    io.F32(h.backstabPower);
    io.U8(h.calledShot);
    io.Bytes(h.reserved, 3);
}

} // namespace

std::array<std::uint8_t, HitRecord::kImageSize> HitRecord::ToImage() const {
    return rulesimage::WriteImage<kImageSize>(*this, VisitHit);
}

bool HitRecord::LoadImage(const std::uint8_t* image) {
    // Read into a fresh record, so that a refused image leaves this one unchanged.
    HitRecord next;
    if (!rulesimage::ReadImage<kImageSize>(image, kImageSize, next, VisitHit))
        return false;
    *this = next;
    return true;
}

int CombatParams::ApplyDifficulty(int named, const RulesConfig& rules, int difficulty) {
    // A nonzero value comes straight back and nothing is scaled; otherwise the result is the
    // scaled defence. The scaling is done in place, so a second call would scale again.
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
        // Each kind is judged alone, so spare absorption against one does not help against
        // another: amount 10 split evenly against absorptions 2 and 8 costs 3 hit points.
        const float v = hit.shares[k] * hit.amount - params.absorption[k];
        if (v > 0.0f)
            params.hitPoints -= v;
    }
    params.hitPoints = std::max(params.hitPoints, -5.0f * params.maxHitPoints);
    return true;
}

bool DecideHit(HitRecord& hit, bool hasAttacker, float attackRoll, const HitDefence& defender) {
    constexpr float kMax = std::numeric_limits<float>::max();
    // Without an attacker, or with elemental damage, p stays so large that no defence exceeds it
    // and the hit lands.
    float p = kMax;
    if (!hit.HasElementalDamage()) {
        // Must come before the defence is chosen below, where a backstabPower above 1 sets the
        // defence to 0.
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
    // A tie lands: a roll of 60 called at the head becomes 35, which beats a defence of 35 but not
    // 36.
    const bool lands = !(d > p);
    hit.skill = lands ? kMax : -kMax;
    return lands;
}

int ChooseHitLocation(const CUnitStats& stats, int requested, std::uint32_t randomWord) {
    // Substitutes for a location that is no longer whole, in order of preference. Entries left out
    // of a row are 0, a real location, so the closing -1 is needed in each row.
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
    // Leaving here also keeps the modulus below from dividing by zero.
    if (count == 0)
        return kBody;
    int pick = int(randomWord % std::uint32_t(count));
    for (int i = 0; i < kHitLocations; ++i)
        if (whole(i) && pick-- == 0)
            return i;
    return kBody;
}

void WearItem(IWearItem* item, IRulesUnit* reportTo, float amount, int brokenCode, int criticalCode,
              const RulesConfig& rules) {
    // Without a unit to report to, the item does not wear either. The negated test turns away NaN
    // along with zero and negative amounts.
    if (!item || !reportTo || !(amount > 0.0f))
        return;
    const float critical = item->GetMaxCondition() * rules.itemDurabilityCritical;
    const float before = item->GetCondition();
    const std::int32_t divisor = item->GetWearDivisor();
    const float after = before - (divisor > 0 ? amount / float(divisor) : amount);
    item->SetCondition(after);
    int code = 0;
    // Rounding makes a condition of 0.4 count as broken. The critical code is sent only when this
    // wear crosses the threshold: with the threshold at 10, going from 11 to 9 sends it, going
    // from 9 to 8 does not.
    if (std::nearbyint(after) <= 0.0f)
        code = brokenCode;
    else if (before >= critical && after < critical)
        code = criticalCode;
    if (code != 0 && reportTo->IsServerHalf())
        reportTo->NotifyPlayer(code);
}

void WearArmour(IRulesUnit& unit, int location, int layer, float amount, const RulesConfig& rules) {
    // ApplyDamage calls this for layer 0 as well, which has no kinds to wear and is turned away
    // here.
    if (!unit.IsNamed() || location < 0 || location > 5 || (layer != 1 && layer != 2))
        return;
    // Armour kinds that wear, by location and layer (-1 ends a list).
    static const int kKinds[6][3][3] = {{{-1}, {-1}, {0, -1}},       {{-1}, {3, -1}, {1, -1}},
                                        {{-1}, {3, 6, -1}, {1, -1}}, {{-1}, {3, 6, -1}, {1, -1}},
                                        {{-1}, {4, 5, -1}, {2, -1}}, {{-1}, {4, 5, -1}, {2, -1}}};
    for (int i = 0; i < 3 && kKinds[location][layer][i] >= 0; ++i)
        WearItem(unit.GetArmourSlotItem(kKinds[location][layer][i]), &unit, amount, 35, 37, rules);
}

bool ApplyDamage(CUnitStats& stats, HitContext& ctx, const HitRecord& hit) {
    if (hit.location < 0 || hit.location >= kHitLocations)
        return false;
    HitLocation& loc = stats.locations[hit.location];
    if (loc.state < kDown)
        return false;
    static const char* const kWords[kDamageKinds] = {"impaling", "slashing",   "crushing", "termical",
                                                     "chemical", "electrical", "general"};
    const bool named = ctx.unit.IsNamed();
    bool result = false;
    for (int k = 0; k < kDamageKinds; ++k) {
        float d = hit.shares[k] * hit.amount;
        if (!(d > 0.0f))
            continue;
        if (named)
            for (int layer = 2; layer >= 0; --layer) {
                if (loc.layers[layer].presence < 2)
                    continue;
                // Layers are passed from 2 down to 0, each wearing by what gets through it. With d
                // 10, factor 1 and absorptions 4 and 3, the first wears by 6, the second by 3, and
                // 3 reach the body; a layer that stops the blow does not wear.
                d -= hit.armourFactor * loc.layers[layer].absorption[k];
                WearArmour(ctx.unit, hit.location, layer, std::max(0.0f, d), ctx.rules);
                if (d <= 0.0f)
                    break;
            }
        // The weapon wears by what the armour held back, 7 in that example. This stands before the
        // backstab factor, which would otherwise distort the difference.
        if (ctx.weapon)
            WearItem(ctx.weapon, ctx.attacker, hit.shares[k] * hit.amount - std::max(0.0f, d), 36, 38,
                     ctx.rules);
        if (d <= 0.0f)
            continue;
        if (hit.backstabPower > 1.0f)
            d *= hit.backstabPower;
        const float n = loc.hitPoints - d;
        loc.hitPoints = n;
        // Two ways to cripple: one kind with its mask bit set does at least the location's
        // maximum, or the hit points fall below -5 times it. With a maximum of 20, a masked blow
        // of 20 is enough at full health; otherwise the points must drop below -100.
        if ((d >= loc.maximum && (loc.cripplingMask >> k) & 1u) || n < -5.0f * loc.maximum) {
            // Later kinds of the same hit can come here again, so the player is told only on the
            // first change to crippled.
            if (loc.state == kDown || loc.state == kWhole) {
                if (loc.bodyPartClass == 2)
                    ctx.unit.NotifyPlayer(30);
                else if (loc.bodyPartClass == 3)
                    ctx.unit.NotifyPlayer(31);
            }
            loc.state = kCrippled;
            loc.hitPoints = -5.0f * loc.maximum;
        } else if (n <= 0.0f) {
            loc.state = kDown;
        }
        RpgLog << kWords[k] << " passed damage = " << d
               << (loc.state == kCrippled ? " HL was crippled" : (loc.state == kDown ? " HL is dead" : ""))
               << '\n'
               << std::flush;
        result = true;
    }
    if (hit.backstabPower != 1.0f)
        stats.hitFlags |= 1u;
    ctx.params.hitPoints = stats.ComputeCurrentHealth(ctx.params.maxHitPoints);
    return result;
}

bool ApplyHit(CUnitStats& stats, HitContext& ctx, const HitRecord& hit) {
    // Negative locations do nothing, like 7 and above.
    if (hit.location < 0 || hit.location >= 7)
        return false;
    // The flags are set before any check of the amount, so a fully absorbed hit still leaves them.
    if (hit.location == kHead)
        stats.hitFlags |= 2u;
    if (hit.shares[5] != 0.0f)
        stats.hitFlags |= 4u;
    HitRecord k = hit;
    // Must return before the loop, which divides by the amount.
    if (hit.amount == 0.0f)
        return false;
    const float f = ctx.unit.HasPlayer() ? 1.0f : ctx.rules.absorption[ClampDifficulty(ctx.difficulty)];
    float total = 0.0f;
    for (int i = 0; i < kDamageKinds; ++i) {
        const float v = hit.amount * hit.shares[i] - hit.armourFactor * ctx.params.absorption[i] * f;
        const float h = std::max(0.0f, v);
        total += h;
        // Shares are rewritten so that share times amount gives the reduced damage in ApplyDamage:
        // amount 20, share 0.5 and 4 absorbed leave 6, a share of 0.3.
        k.shares[i] = h / hit.amount;
        if (ctx.weapon)
            WearItem(ctx.weapon, ctx.attacker, hit.shares[i] * hit.amount - h, 36, 38, ctx.rules);
    }
    if (!(total > 0.0f))
        return false;
    bool result = false;
    if (hit.location < 6) {
        result = ApplyDamage(stats, ctx, k);
    } else {
        float w6 = 0.0f;
        for (const HitLocation& loc : stats.locations)
            if (loc.state == kDown || loc.state == kWhole)
                w6 += loc.weight;
        // Damage per point of location maximum, over the locations not yet crippled. Amount 30,
        // weights adding up to 1 and 100 maximum hit points give 0.3, so a location with maximum
        // 40 takes 12 with 0.4 of the armour factor. Weights of zero make this infinite or NaN,
        // and the spread is skipped.
        const float g = hit.amount / (w6 * ctx.params.maxHitPoints);
        if (std::isfinite(g))
            for (int i = 0; i < kHitLocations; ++i) {
                const float m = stats.locations[i].maximum;
                k.location = i;
                k.armourFactor = m * hit.armourFactor * g / hit.amount;
                k.amount = g * m;
                result |= ApplyDamage(stats, ctx, k);
            }
    }
    // Comes after the last ApplyDamage, which still looks up the unit's armour items to wear them.
    ctx.unit.DropBrokenItems();
    return result;
}
