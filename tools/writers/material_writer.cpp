/*
 * Builds one material entry as bytes; the length prefix marks where the name ends, so no
 * terminator is written.
 */
#include "writers/material_writer.h"

#include <cstring>

#include "foundation/little_endian.h"

namespace materialwriter {

std::vector<std::uint8_t> MaterialEntry(std::string_view name, const std::array<float, 17>& description) {
    std::vector<std::uint8_t> out;
    out.reserve(2 + name.size() + 4 * description.size());
    // The prefix has 16 bits, so it matches only names of at most 65535 bytes.
    AppendU16LE(out, static_cast<std::uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (float f : description)
        AppendF32LE(out, f);
    return out;
}

} // namespace materialwriter
