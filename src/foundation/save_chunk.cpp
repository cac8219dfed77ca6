/*
 * Wraps a memory payload in a tagged, versioned chunk and unwraps it again. Writing picks the
 * layout from the version, sends header words and body through WriteAll and gathers the outcomes
 * in one flag. Reading checks the signature, loads the rest of the source, expands it if needed
 * and compares the check value; only then does it touch the destination. The source must end where
 * the chunk ends, because the header stores no body length.
 */
#include "foundation/save_chunk.h"

#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "foundation/lz_codec.h"

namespace {

// Writes n bytes and tells whether all of them went out. Streams return
// their position after a write and clear their good flag on a short one.
bool WriteAll(CStream& stream, const void* data, std::int64_t n) {
    if (n <= 0)
        return true;
    // A flag that was already down says nothing about this write, so the position alone decides
    // then.
    const bool wasGood = stream.IsGood();
    const std::int64_t before = stream.GetPosition();
    const std::int64_t after = stream.Write(data, static_cast<int>(n));
    return after == before + n && (stream.IsGood() || !wasGood);
}

bool WriteWord(CStream& stream, std::uint32_t value) {
    std::uint8_t b[4];
    PutU32LE(b, value);
    return WriteAll(stream, b, 4);
}

} // namespace

std::uint32_t SaveChunkCheckValue(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        h ^= GetU32LE(data + i);
        // The multiplier comes from the freshly mixed h and has its two low bits set, so it is odd
        // and never zero. A single word of 5 gives h = 5, multiplier (5 & 0xFC) | 3 = 7 and result
        // 35; fewer than four bytes give 0.
        h *= (h & 0xFCu) | 3u;
    }
    return h;
}

bool WriteSaveChunk(CStream& destination, std::uint32_t tag, std::int32_t version, CMemoryStream& payload) {
    const std::uint8_t* data = payload.GetBuffer();
    const std::int64_t size = payload.GetSize();

    // A payload the reader would refuse is not written at all.
    if (size > static_cast<std::int64_t>(kMaxSaveChunkPayload))
        return false;
    CByteBuffer squeezed;
    if (version > kSaveChunkRawVersion) {
        // A payload that was never written has a null buffer; the codec then gets a valid address
        // with length zero.
        static const std::uint8_t kNothing = 0;
        CByteView input(size > 0 ? data : &kNothing, size);
        CLzCodec codec;
        codec.Compress(input, squeezed);
        squeezed.UpdateEnd();
    }

    bool ok = WriteWord(destination, tag);
    // The write stands left of && so that it runs even after an earlier failure, while ok stays
    // false once it has dropped.
    ok = WriteWord(destination, static_cast<std::uint32_t>(version)) && ok;
    destination.SetVersion(version);
    if (version > kSaveChunkUncheckedVersion)
        ok = WriteWord(destination, SaveChunkCheckValue(data, static_cast<std::size_t>(size))) && ok;
    if (version > kSaveChunkRawVersion)
        ok = WriteAll(destination, squeezed.GetData(), squeezed.GetDataEnd()) && ok;
    else
        ok = WriteAll(destination, data, size) && ok;
    return ok;
}

bool ReadSaveChunk(CMemoryStream& destination, std::uint32_t tag, std::int32_t newestVersion,
                   std::int32_t oldestVersion, CStream& source) {
    const std::int32_t sourceVersion = source.GetVersion();
    if (!source.ReadSignature(static_cast<std::int32_t>(tag), newestVersion, oldestVersion)) {
        source.SetVersion(sourceVersion);
        return false;
    }
    const std::int32_t version = source.GetVersion();
    // ReadSignature left the chunk's version on the source; the old one goes back, since the
    // caller finds the chunk's version on the destination.
    source.SetVersion(sourceVersion);

    std::uint32_t storedCheck = 0;
    if (version > kSaveChunkUncheckedVersion) {
        std::uint8_t b[4];
        if (source.Read(b, 4) != 4)
            return false;
        storedCheck = GetU32LE(b);
    }

    const std::int64_t remaining = source.GetRemaining();
    // A raw body is the payload itself and takes the same bound.
    if (version <= kSaveChunkRawVersion && remaining > static_cast<std::int64_t>(kMaxSaveChunkPayload))
        return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(remaining));
    if (remaining > 0 && source.Read(body.data(), static_cast<int>(remaining)) != remaining)
        return false;

    const std::uint8_t* payload = body.data();
    std::int64_t payloadSize = remaining;
    CByteBuffer expanded;
    // Version 100 is raw, 104 is squeezed without a check value, 113 is squeezed with one. The
    // comparison can sit inside this branch because the unchecked limit lies above the raw one.
    if (version > kSaveChunkRawVersion) {
        CByteView input(body.data(), remaining);
        CLzCodec codec;
        if (!codec.Decompress(input, expanded, kMaxSaveChunkPayload) || input.GetRemaining() != 0)
            return false;
        expanded.UpdateEnd();
        payload = expanded.GetData();
        payloadSize = expanded.GetDataEnd();
        if (version > kSaveChunkUncheckedVersion &&
            SaveChunkCheckValue(payload, static_cast<std::size_t>(payloadSize)) != storedCheck)
            return false;
    }

    // payload points into body or expanded, which both live to the end of the function.
    destination.Resize(static_cast<int>(payloadSize));
    if (payloadSize > 0)
        destination.Write(payload, static_cast<int>(payloadSize));
    destination.Seek(0);
    destination.SetGood(true);
    destination.SetVersion(version);
    return true;
}

bool ReadSaveChunkBytes(const std::string& bytes, std::uint32_t tag, CMemoryStream& payload) {
    // Write takes an int length, so larger input is turned away before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    CMemoryStream source;
    if (!bytes.empty())
        source.Write(bytes.data(), static_cast<int>(bytes.size()));
    source.Seek(0);
    return ReadSaveChunk(payload, tag, kSaveChunkVersion, kOldestSaveChunkVersion, source);
}
