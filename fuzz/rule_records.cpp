// Map-object parameter blocks (88 bytes) and hit records (60 bytes) from
// saves: any bytes. A refused image changes nothing; accepted ones save back
// the same bytes, and the hit then lands on a whole body without trouble.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "units/combat_rules.h"
#include "units/unit_stats.h"

namespace {

// Runs one input through the combat rules: a flag byte, then a parameter block, then a hit record.
// Both images must load before any rule is tried, since a refusal ends the run once the object is
// shown to be unchanged. The hit then strikes a hand-built body, while the unit and weapon classes
// give the rules simple answers in place of live game objects. The same parameters and body go on
// through object damage, packing, regeneration and the armour summary.
class QuietUnit : public IRulesUnit {
public:
    bool named = false, player = false;
    bool IsNamed() const override { return named; }
    bool HasPlayer() const override { return player; }
    bool IsServerHalf() const override { return true; }
    void GetActiveEffects(std::vector<UnitEffect>&) const override {}
    float GetEquippedWeight() const override { return 0.0f; }
    void MarkBlock(int) override {}
    void NotifyPlayer(int) override {}
    void DropBrokenItems() override {}
    IArmourItem* GetArmourSlotItem(int) override { return nullptr; }
    bool GetWieldedModifiers(int&, int&) const override { return false; }
    int GetQuickItemSkillBonus(int, int) const override { return 0; }
    void GetMorph(int, float& base, float& current) const override { base = current = 0.0f; }
    void SetMorph(int, float, float) override {}
};

class Weapon : public IWearItem {
public:
    float condition = 100.0f;
    float GetCondition() const override { return condition; }
    void SetCondition(float c) override { condition = c; }
    float GetMaxCondition() const override { return 100.0f; }
    std::int32_t GetWearDivisor() const override { return 3; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The shortest input that runs is 1 + 88 + 60 = 149 bytes; bytes after that are ignored.
    if (size < 1 + ObjectParams::kImageSize + HitRecord::kImageSize)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t* paramsImage = data + 1;
    const std::uint8_t* hitImage = paramsImage + ObjectParams::kImageSize;

    ObjectParams params;
    params.hitPoints = 1.0f;
    const auto paramsBefore = params.ToImage();
    if (!params.LoadImage(paramsImage)) {
        if (params.ToImage() != paramsBefore)
            std::abort();
        return 0;
    }
    // Comparing bytes rather than floats also catches a changed NaN pattern or zero sign.
    if (std::memcmp(params.ToImage().data(), paramsImage, ObjectParams::kImageSize) != 0)
        std::abort();
    HitRecord hit;
    const auto hitBefore = hit.ToImage();
    if (!hit.LoadImage(hitImage)) {
        if (hit.ToImage() != hitBefore)
            std::abort();
        return 0;
    }
    if (std::memcmp(hit.ToImage().data(), hitImage, HitRecord::kImageSize) != 0)
        std::abort();

    CUnitStats stats;
    stats.Reset();
    // The shares add up to 1 (0.1 + 0.4 + 4 * 0.125). The loop indexes them by location, so
    // kHitLocations must not exceed 6.
    const float weights[6] = {0.1f, 0.4f, 0.125f, 0.125f, 0.125f, 0.125f};
    for (int i = 0; i < kHitLocations; ++i) {
        HitLocation& loc = stats.locations[i];
        // For i = 0 to 5 this gives classes 0, 1, 2, 2, 3, 3.
        loc.bodyPartClass = i == 0 ? 0 : (i == 1 ? 1 : (i < 4 ? 2 : 3));
        loc.state = kWhole;
        loc.cripplingMask = flags;
        loc.baseMaximum = loc.maximum = loc.hitPoints = 10.0f;
        loc.weight = weights[i];
        loc.layers[2].presence = 3;
        loc.layers[2].absorption[i] = 2.0f;
    }
    QuietUnit unit, attacker;
    unit.named = flags & 1;
    unit.player = flags & 2;
    Weapon weapon;
    const RulesConfig rules;
    // Bit 2 chooses between a weapon and null, so both cases get run. The shift keeps the top two
    // bits as 0 to 3: flags 0xC4 gives the weapon and 3.
    HitContext ctx{unit, params, (flags & 4) ? &weapon : nullptr, &attacker, rules, flags >> 6};
    ApplyHit(stats, ctx, hit);
    for (const HitLocation& loc : stats.locations)
        if (loc.state < kAbsent || loc.state > kWhole)
            std::abort();
    TakeObjectHit(params, hit);
    PackedObjectParams packed;
    PackObjectParams(params, packed);
    stats.Regenerate(params, unit, flags & 8, nullptr);
    ArmourSummary summary;
    stats.GetBodyArmour(unit, params, summary);
    return 0;
}
