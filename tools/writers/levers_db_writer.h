// Writes "Levers.ldb": block 1 of lever records by model name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace leverswriter {

struct Lever {
    std::string name;
    std::array<float, 4> approachOffsets{};
    std::uint32_t approachCount = 0;
    float approachScale = 1;
    std::uint32_t switchTime = 0;
    std::string switchSound;
};

dbwriter::Record LeverEntry(const Lever& l);
std::vector<std::uint8_t> LeversImage(const std::vector<dbwriter::Record>& levers);

} // namespace leverswriter
