/*
 * Turns a tree of ChunkFields into a chunk file. The typed factories, from Int to Scrambled,
 * encode their value at once into a byte body and return it as a Raw chunk, so the writing side
 * has just three kinds to tell apart. WriteChunkFile opens the file, writes the root through it
 * and hands a container's children to WriteChildren, which recurses with one cursor per nested
 * container. The factories touch no file, so a tree can be built and changed freely before that
 * call.
 */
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

ChunkFields ChunkFields::Raw(std::uint32_t id, std::vector<std::uint8_t> body) {
    ChunkFields chunk;
    chunk.kind = Kind::Raw;
    chunk.id = id;
    chunk.body = std::move(body);
    return chunk;
}

ChunkFields ChunkFields::Container(std::uint32_t id, std::vector<ChunkFields> children) {
    ChunkFields chunk;
    chunk.kind = Kind::Container;
    chunk.id = id;
    chunk.children = std::move(children);
    return chunk;
}

// The cast keeps the bit pattern: -2 becomes 0xFFFFFFFE and the body FE FF FF FF.
ChunkFields ChunkFields::Int(std::uint32_t id, std::int32_t value) {
    std::vector<std::uint8_t> body;
    AppendU32(body, std::uint32_t(value));
    return Raw(id, std::move(body));
}

ChunkFields ChunkFields::Byte(std::uint32_t id, std::uint8_t value) {
    return Raw(id, {value});
}

ChunkFields ChunkFields::Float(std::uint32_t id, float value) {
    std::vector<std::uint8_t> body;
    AppendFloat(body, value);
    return Raw(id, std::move(body));
}

ChunkFields ChunkFields::Vec3(std::uint32_t id, float x, float y, float z) {
    std::vector<std::uint8_t> body;
    for (float f : {x, y, z})
        AppendFloat(body, f);
    return Raw(id, std::move(body));
}

ChunkFields ChunkFields::Quat(std::uint32_t id, float w, float x, float y, float z) {
    std::vector<std::uint8_t> body;
    for (float f : {w, x, y, z})
        AppendFloat(body, f);
    return Raw(id, std::move(body));
}

// The body is the characters alone, with no terminating zero or length in it, so an empty text
// gives an empty body.
ChunkFields ChunkFields::String(std::uint32_t id, const std::string& text) {
    return Raw(id, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ChunkFields ChunkFields::Scrambled(std::uint32_t id, std::uint32_t seed, const std::string& text) {
    return Raw(id, ScrambleText(seed, text));
}

ChunkFields ChunkFields::Strings(std::uint32_t id, std::vector<std::string> strings) {
    ChunkFields chunk;
    chunk.kind = Kind::StringArray;
    chunk.id = id;
    chunk.strings = std::move(strings);
    return chunk;
}

namespace {

// Writes the children of a container through `cursor`, whose chunk is open.
void WriteChildren(CChunk& cursor, const std::vector<ChunkFields>& children) {
    for (const ChunkFields& child : children) {
        switch (child.kind) {
        case ChunkFields::Kind::Raw:
            cursor.WriteBytes(child.id, child.body.data(), std::int64_t(child.body.size()));
            break;
        case ChunkFields::Kind::StringArray:
            cursor.WriteStringArray(child.id, child.strings);
            break;
        case ChunkFields::Kind::Container: {
            // The nested cursor is tied to its parent, so this chunk has to be ended before the
            // loop goes on to the next sibling through `cursor`.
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

bool WriteChunkFile(const std::string& path, const ChunkFields& root) {
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeCreateWrite))
        return false;
    switch (root.kind) {
    case ChunkFields::Kind::Raw:
        file.WriteBytes(root.id, root.body.data(), std::int64_t(root.body.size()));
        break;
    case ChunkFields::Kind::StringArray:
        file.WriteStringArray(root.id, root.strings);
        break;
    case ChunkFields::Kind::Container:
        // The file object is itself the outermost cursor, so the children go through it between
        // its own BeginWrite and EndWrite.
        file.BeginWrite(root.id);
        WriteChildren(file, root.children);
        file.EndWrite();
        break;
    }
    // The writes above are not checked one by one; the error state is read once here, before
    // Close, and decides the result.
    bool ok = !file.HasError();
    file.Close();
    return ok;
}
