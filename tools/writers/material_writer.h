// Writes material entries of "materials.res": u16 name length, the name, then
// the 17 floats of the description (diffuse, ambient, specular, emissive
// colours and the specular power), little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace materialwriter {

std::vector<std::uint8_t> MaterialEntry(std::string_view name, const std::array<float, 17>& description);

} // namespace materialwriter
