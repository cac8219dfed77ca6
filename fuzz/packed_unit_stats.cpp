// Packed parameter records from the wire: any 264 bytes. Every query answers
// without reading outside its tables, and the record writes back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "units/unit_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < PackedUnitStats::kImageSize + 1)
        return 0;
    const PackedUnitStats packed = PackedUnitStats::FromImage(data);
    if (std::memcmp(packed.ToImage().data(), data, PackedUnitStats::kImageSize) != 0)
        std::abort();
    const RulesConfig rules;
    std::int16_t params[kDamageKinds];
    for (int k = 0; k < kDamageKinds; ++k)
        params[k] = static_cast<std::int16_t>(data[PackedUnitStats::kImageSize] * (k + 1));
    float out[kDamageKinds];
    const int difficulty = static_cast<std::int8_t>(data[PackedUnitStats::kImageSize]);
    packed.GetDisplayedArmour(params, out, true, rules, difficulty);
    packed.GetDisplayedArmour(params, out, false, rules, difficulty);
    packed.GetSpellCostFactor();
    return 0;
}
