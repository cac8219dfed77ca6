// Save chunks of any tag and version, for fixtures of old and damaged files:
// raw bodies up to version 100, squeezed ones without a check value from 101
// to 107, squeezed with a check value from 108.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

// The whole chunk file. `check` replaces the check value written (versions
// above 107) when given, for files whose value does not match.
std::vector<std::uint8_t> BuildSaveChunk(std::uint32_t tag, std::int32_t version,
                                         const std::vector<std::uint8_t>& payload,
                                         std::optional<std::uint32_t> check = std::nullopt);
// Throws std::runtime_error when the file cannot be written.
void WriteSaveChunkFile(const std::string& path, std::uint32_t tag, std::int32_t version,
                        const std::vector<std::uint8_t>& payload);

} // namespace writers
