/*
 * Lays out a save chunk as tag, version, optional check value and body, and can write it to a
 * file. The version alone decides the layout, so one payload gives different bytes at 100, 104 and
 * 108.
 */
#include "writers/save_chunk_writer.h"

#include "foundation/save_chunk.h"
#include "writers/res_writer.h"
#include "writers/squeeze_writer.h"

#include <fstream>
#include <stdexcept>

namespace writers {

std::vector<std::uint8_t> BuildSaveChunk(std::uint32_t tag, std::int32_t version,
                                         const std::vector<std::uint8_t>& payload,
                                         std::optional<std::uint32_t> check) {
    std::vector<std::uint8_t> out;
    reswriter::AppendU32(out, tag);
    reswriter::AppendU32(out, static_cast<std::uint32_t>(version));
    // The computed value covers the payload before squeezing, so it does not depend on how the
    // body is packed.
    if (version > kSaveChunkUncheckedVersion)
        reswriter::AppendU32(out, check ? *check : SaveChunkCheckValue(payload.data(), payload.size()));
    if (version > kSaveChunkRawVersion) {
        const std::vector<std::uint8_t> body = BuildSqueezedBlocks({payload});
        out.insert(out.end(), body.begin(), body.end());
    } else {
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

void WriteSaveChunkFile(const std::string& path, std::uint32_t tag, std::int32_t version,
                        const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> bytes = BuildSaveChunk(tag, version, payload);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after flushing
    // covers opening, writing and flushing.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace writers
