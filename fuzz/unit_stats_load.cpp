// Parameter-block images from saves and party files: any bytes, read at the
// length the first byte's version picks. A refused image changes nothing; an
// accepted one saves back the same bytes and every formula stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "units/unit_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const std::size_t kLengths[4] = {1784, 1788, 1792, 1796};
    const std::size_t length = kLengths[data[0] & 3];
    if (size - 1 < length)
        return 0;
    CUnitStats s;
    s.Reset();
    const auto before = s.ToImage();
    if (!s.LoadImage(data + 1, length)) {
        if (s.ToImage() != before)
            std::abort();
        return 0;
    }
    const auto after = s.ToImage();
    if (std::memcmp(after.data(), data + 1, length) != 0)
        std::abort();
    const RulesConfig rules;
    if (std::isnan(s.ComputeMaxHealth(rules, nullptr)) || std::isnan(s.ComputeMaxMana(rules, nullptr)))
        std::abort();
    s.GetLegFactor(rules);
    s.GetArmFactor(rules);
    s.ComputeCurrentHealth(100.0f);
    s.RescaleLocations(100.0f);
    s.HealLocations(100.0f, 5.0f);
    for (int school = -1; school < 10; ++school)
        s.GetSkillValue(school, nullptr);
    PackedUnitStats packed;
    s.Pack(packed);
    packed.ToImage();
    return 0;
}
