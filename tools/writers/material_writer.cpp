#include "writers/material_writer.h"

#include <cstring>

namespace materialwriter {

std::vector<std::uint8_t> MaterialEntry(std::string_view name, const std::array<float, 17>& description) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(name.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(name.size() >> 8 & 0xFF));
    out.insert(out.end(), name.begin(), name.end());
    for (float f : description) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(bits >> shift & 0xFF));
    }
    return out;
}

} // namespace materialwriter
