// Builds chunk files from a tree of chunk descriptions, through the engine's
// own chunk cursors, for tests, fuzz seeds and sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChunkSpec {
    enum class Kind { Raw, Container, StringArray };

    Kind kind = Kind::Raw;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> body;   // Raw
    std::vector<ChunkSpec> children;  // Container
    std::vector<std::string> strings; // StringArray

    static ChunkSpec Raw(std::uint32_t id, std::vector<std::uint8_t> body);
    static ChunkSpec Container(std::uint32_t id, std::vector<ChunkSpec> children);
    static ChunkSpec Int(std::uint32_t id, std::int32_t value);
    static ChunkSpec Byte(std::uint32_t id, std::uint8_t value);
    static ChunkSpec Float(std::uint32_t id, float value);
    static ChunkSpec Vec3(std::uint32_t id, float x, float y, float z);
    static ChunkSpec Quat(std::uint32_t id, float w, float x, float y, float z);
    static ChunkSpec String(std::uint32_t id, const std::string& text);
    static ChunkSpec Scrambled(std::uint32_t id, std::uint32_t seed, const std::string& text);
    static ChunkSpec Strings(std::uint32_t id, std::vector<std::string> strings);
};

// Writes `root` as the file's outermost chunk. False when the file cannot be
// written.
bool WriteChunkFile(const std::string& path, const ChunkSpec& root);

// Little-endian helpers for hand-made bodies.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendFloat(std::vector<std::uint8_t>& out, float value);
