// Builds chunk files from a tree of chunk descriptions, through the engine's
// own chunk cursors, for tests, fuzz seeds and sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChunkFields {
    enum class Kind { Raw, Container, StringArray };

    Kind kind = Kind::Raw;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> body;    // Raw
    std::vector<ChunkFields> children; // Container
    std::vector<std::string> strings;  // StringArray

    static ChunkFields Raw(std::uint32_t id, std::vector<std::uint8_t> body);
    static ChunkFields Container(std::uint32_t id, std::vector<ChunkFields> children);
    static ChunkFields Int(std::uint32_t id, std::int32_t value);
    static ChunkFields Byte(std::uint32_t id, std::uint8_t value);
    static ChunkFields Float(std::uint32_t id, float value);
    static ChunkFields Vec3(std::uint32_t id, float x, float y, float z);
    static ChunkFields Quat(std::uint32_t id, float w, float x, float y, float z);
    static ChunkFields String(std::uint32_t id, const std::string& text);
    static ChunkFields Scrambled(std::uint32_t id, std::uint32_t seed, const std::string& text);
    static ChunkFields Strings(std::uint32_t id, std::vector<std::string> strings);
};

// Writes `root` as the file's outermost chunk. False when the file cannot be
// written.
bool WriteChunkFile(const std::string& path, const ChunkFields& root);

// Little-endian helpers for hand-made bodies.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendFloat(std::vector<std::uint8_t>& out, float value);
