/*
 * Makes archive bytes in two ways: by running the caller's function on a real archive saved to
 * memory, or by coding fields by hand. WriteArchiveFile puts bytes of the first kind on disk. The
 * hand-coded functions nest, since the bytes of a record can be the content of another field.
 */
#include "writers/tagged_archive_writer.h"

#include "foundation/stream.h"
#include "foundation/tagged_archive.h"

std::vector<std::uint8_t> SaveArchiveBytes(int version,
                                           const std::function<void(CTaggedArchive&)>& writeRoot) {
    CMemoryStream out;
    CTaggedArchive archive;
    archive.Open(out, false, version);
    if (writeRoot)
        writeRoot(archive);
    archive.Close(out);
    const std::uint8_t* bytes = out.GetBuffer();
    // A null buffer gives an empty vector.
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + out.GetSize()) : std::vector<std::uint8_t>{};
}

bool WriteArchiveFile(const std::string& path, int version,
                      const std::function<void(CTaggedArchive&)>& writeRoot) {
    std::vector<std::uint8_t> bytes = SaveArchiveBytes(version, writeRoot);
    CFileStream file;
    if (!file.Open(path.c_str(), CFileStream::kModeCreateWrite))
        return false;
    if (!bytes.empty())
        file.Write(bytes.data(), int(bytes.size()));
    // Taken before Close, so the result tells how the write went.
    const bool ok = file.IsGood();
    file.Close();
    return ok;
}

std::vector<std::uint8_t> ArchiveField(int tag, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    out.push_back(std::uint8_t(tag));
    const std::uint64_t n = bytes.size();
    // The low bit of the first byte tells the forms apart: 5 bytes give the single byte 10 (even),
    // while 200 bytes give 401, stored as 91 01 00 00 (odd).
    if (n < 128) {
        out.push_back(std::uint8_t(2 * n));
    } else {
        const std::uint32_t value = std::uint32_t(2 * n + 1);
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<std::uint8_t> ArchiveIntField(int tag, std::int32_t value) {
    std::vector<std::uint8_t> bytes;
    // The shift works on the unsigned value, so -1 gives the tag, the length byte 8 and four FF
    // bytes.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
    return ArchiveField(tag, bytes);
}

std::vector<std::uint8_t> ArchiveRecord(const std::vector<std::vector<std::uint8_t>>& fields) {
    std::vector<std::uint8_t> out;
    for (const auto& field : fields)
        out.insert(out.end(), field.begin(), field.end());
    return out;
}
