// Builds tagged-record archives for tests, fuzz seeds and sample data: whole
// archives through the engine's own archive, and single fields and sections
// coded by hand for damaged inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTaggedArchive;

// Runs `writeRoot` on an archive in save mode and returns the file's bytes.
std::vector<std::uint8_t> SaveArchiveBytes(int version,
                                           const std::function<void(CTaggedArchive&)>& writeRoot);
// The same, written to a file. False when the file cannot be written.
bool WriteArchiveFile(const std::string& path, int version,
                      const std::function<void(CTaggedArchive&)>& writeRoot);

// [tag][length][bytes]: the length n as one byte 2n below 128, else four
// bytes 2n + 1, little-endian. Fields, records and sections share the coding.
std::vector<std::uint8_t> ArchiveField(int tag, const std::vector<std::uint8_t>& bytes);
// An int32 field (little-endian).
std::vector<std::uint8_t> ArchiveIntField(int tag, std::int32_t value);
// Concatenation of fields (a record).
std::vector<std::uint8_t> ArchiveRecord(const std::vector<std::vector<std::uint8_t>>& fields);
