#include "writers/chunk_writer.h"

#include <bit>
#include <utility>

#include "foundation/chunk_file.h"
#include "foundation/little_endian.h"

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendU32LE(out, value);
}

void AppendFloat(std::vector<std::uint8_t>& out, float value) {
    AppendF32LE(out, value);
}

ChunkSpec ChunkSpec::Raw(std::uint32_t id, std::vector<std::uint8_t> body) {
    ChunkSpec chunk;
    chunk.kind = Kind::Raw;
    chunk.id = id;
    chunk.body = std::move(body);
    return chunk;
}

ChunkSpec ChunkSpec::Container(std::uint32_t id, std::vector<ChunkSpec> children) {
    ChunkSpec chunk;
    chunk.kind = Kind::Container;
    chunk.id = id;
    chunk.children = std::move(children);
    return chunk;
}

ChunkSpec ChunkSpec::Int(std::uint32_t id, std::int32_t value) {
    std::vector<std::uint8_t> body;
    AppendU32(body, std::uint32_t(value));
    return Raw(id, std::move(body));
}

ChunkSpec ChunkSpec::Byte(std::uint32_t id, std::uint8_t value) {
    return Raw(id, {value});
}

ChunkSpec ChunkSpec::Float(std::uint32_t id, float value) {
    std::vector<std::uint8_t> body;
    AppendFloat(body, value);
    return Raw(id, std::move(body));
}

ChunkSpec ChunkSpec::Vec3(std::uint32_t id, float x, float y, float z) {
    std::vector<std::uint8_t> body;
    for (float f : {x, y, z})
        AppendFloat(body, f);
    return Raw(id, std::move(body));
}

ChunkSpec ChunkSpec::Quat(std::uint32_t id, float w, float x, float y, float z) {
    std::vector<std::uint8_t> body;
    for (float f : {w, x, y, z})
        AppendFloat(body, f);
    return Raw(id, std::move(body));
}

ChunkSpec ChunkSpec::String(std::uint32_t id, const std::string& text) {
    return Raw(id, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ChunkSpec ChunkSpec::Scrambled(std::uint32_t id, std::uint32_t seed, const std::string& text) {
    return Raw(id, ScrambleText(seed, text));
}

ChunkSpec ChunkSpec::Strings(std::uint32_t id, std::vector<std::string> strings) {
    ChunkSpec chunk;
    chunk.kind = Kind::StringArray;
    chunk.id = id;
    chunk.strings = std::move(strings);
    return chunk;
}

namespace {

// Writes the children of a container through `cursor`, whose chunk is open.
void WriteChildren(CChunk& cursor, const std::vector<ChunkSpec>& children) {
    for (const ChunkSpec& child : children) {
        switch (child.kind) {
        case ChunkSpec::Kind::Raw:
            cursor.WriteBytes(child.id, child.body.data(), std::int64_t(child.body.size()));
            break;
        case ChunkSpec::Kind::StringArray:
            cursor.WriteStringArray(child.id, child.strings);
            break;
        case ChunkSpec::Kind::Container: {
            CChunk nested(&cursor);
            nested.BeginWrite(child.id);
            WriteChildren(nested, child.children);
            nested.EndWrite();
            break;
        }
        }
    }
}

} // namespace

bool WriteChunkFile(const std::string& path, const ChunkSpec& root) {
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeCreateWrite))
        return false;
    switch (root.kind) {
    case ChunkSpec::Kind::Raw:
        file.WriteBytes(root.id, root.body.data(), std::int64_t(root.body.size()));
        break;
    case ChunkSpec::Kind::StringArray:
        file.WriteStringArray(root.id, root.strings);
        break;
    case ChunkSpec::Kind::Container:
        file.BeginWrite(root.id);
        WriteChildren(file, root.children);
        file.EndWrite();
        break;
    }
    bool ok = !file.HasError();
    file.Close();
    return ok;
}
