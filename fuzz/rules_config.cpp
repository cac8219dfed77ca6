// Rule-constant registry files: any bytes. Whatever the file holds, the values
// the formulas divide by, take logarithms of or use as a base stay usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/rules_config.h"
#include "foundation/file_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    CFileRegistry reg;
    reg.IsValidBuffer(image.data(), image.size());
    RulesConfig rules;
    rules.LoadFrom(reg);
    if (!rules.loaded)
        std::abort();
    for (const float* vals : {rules.hpVal, rules.mpVal}) {
        if (!(vals[0] != 0.0f) || !(vals[2] > 0.0f) || !(vals[4] > 0.0f) || vals[4] == 1.0f)
            std::abort();
    }
    if (!(rules.skillVal2 != 0.0f) || !(rules.considerModifier > 0.0f) || !(rules.considerLogBase > 0.0f) ||
        rules.considerLogBase == 1.0f)
        std::abort();
    ComputeConsiderLevel(rules, 1234.0f);
    return 0;
}
