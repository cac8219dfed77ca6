/*
 * Fetches a database entry out of its pack, walks it as a tagged archive and announces reloads.
 * ReadDatabaseEntry copies the entry's bytes; CDatabaseReader::Open takes such an image, OpenBlock
 * and Enter move into a block and one of its records, the Read functions fetch fields by tag, and
 * Finish tells whether the reads were whole. The ordinal set on the archive picks among fields of
 * the same tag and counts from 1, so it is set before each OpenRecord.
 */
#include "gamedata/database_file.h"

#include <algorithm>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "foundation/resource_pack.h"
#include "services/log_channels.h"

std::vector<std::uint8_t> ReadDatabaseEntry(const std::string& resourcePath, const char* packName,
                                            const char* entryName, const char* missingEntryMessage) {
    const std::string path = resourcePath + (packName ? packName : "");
    CMappedResource pack;
    if (!pack.TryOpenResource(path.c_str(), 0))
        ReportError("Can't open database file \"%s\"\n", path.c_str());
    int size = 0;
    void* data = pack.OpenFile(entryName, &size);
    if (!data || size < 0)
        ReportError("%s", missingEntryMessage);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied before the pack is closed, so that the result does not depend on the pack's memory.
    std::vector<std::uint8_t> copy(bytes, bytes + size);
    pack.CloseFile(data);
    pack.Close();
    return copy;
}

void ReportDatabaseRefused(const char* missingEntryMessage) {
    ReportError("%s", missingEntryMessage);
}

void GameDataLog(const std::string& line) {
    ConsoleLog << line << std::endl;
}

bool CDatabaseReader::Open(const std::uint8_t* data, std::size_t size) {
    // Cleared first, so that Finish answers false after a refused image. The size limit below
    // keeps the cast to int in range.
    open_ = false;
    if (!data || size > std::size_t(2000000000) || !CTaggedArchive::IsWholeImage(data, size))
        return false;
    stream_.Clear();
    stream_.Write(data, int(size));
    stream_.Seek(0);
    archive_.Open(stream_, true, 1);
    open_ = true;
    return true;
}

bool CDatabaseReader::OpenBlock(int block) {
    // Enter leaves the ordinal at n + 1; setting it back to 1 keeps that from carrying over into
    // the choice of block.
    archive_.SetOrdinal(1);
    return archive_.OpenRecord(block);
}

void CDatabaseReader::CloseBlock() {
    archive_.CloseRecord();
}

bool CDatabaseReader::Enter(int n) {
    archive_.SetOrdinal(n + 1);
    return archive_.OpenRecord(1);
}

bool CDatabaseReader::Finish() {
    if (!open_)
        return false;
    // Asked before Close ends the archive. A second Finish returns false because open_ is already
    // cleared.
    const bool good = archive_.IsGood();
    archive_.Close(stream_);
    open_ = false;
    return good;
}

std::int32_t ReadInt(CTaggedArchive& a, int tag) {
    // Starts at 0, which is the result if the archive leaves v unset; the other field readers
    // start from a zero or empty value likewise.
    std::int32_t v = 0;
    a.SerializeInt32(tag, v);
    return v;
}

std::uint32_t ReadUInt(CTaggedArchive& a, int tag) {
    std::uint32_t v = 0;
    a.SerializeUInt32(tag, v);
    return v;
}

float ReadFloat(CTaggedArchive& a, int tag) {
    float v = 0.0f;
    a.SerializeFloat(tag, v);
    return v;
}

std::uint8_t ReadByte(CTaggedArchive& a, int tag) {
    std::uint8_t v = 0;
    a.SerializeUInt8(tag, v);
    return v;
}

std::string ReadText(CTaggedArchive& a, int tag) {
    std::string s;
    a.SerializeCString(tag, s);
    return s;
}

void ReadBytes(CTaggedArchive& a, int tag, std::uint8_t* out, int n) {
    a.SerializeData(tag, out, n);
}

void ReadFloats(CTaggedArchive& a, int tag, float* out, int n) {
    // n must not be negative, as the cast to size_t would turn it into an enormous size. GetF32LE
    // decodes each float from its four bytes, so the host's byte order does not matter.
    std::vector<std::uint8_t> raw(std::size_t(n) * 4);
    a.SerializeData(tag, raw.data(), n * 4);
    for (int i = 0; i < n; ++i)
        out[i] = GetF32LE(raw.data() + 4 * i);
}

namespace {

template <class T, class Read> std::vector<T> ReadList(CTaggedArchive& a, int tag, Read read) {
    std::vector<T> out;
    a.SetOrdinal(1);
    if (!a.OpenRecord(tag))
        return out;
    const int n = a.CountFields(1);
    out.reserve(std::size_t(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        a.SetOrdinal(i);
        out.push_back(read(a));
    }
    a.CloseRecord();
    // Lets the outer record's next fields be looked up from their first occurrence again.
    a.SetOrdinal(1);
    return out;
}

} // namespace

std::vector<std::int32_t> ReadIntList(CTaggedArchive& a, int tag) {
    return ReadList<std::int32_t>(a, tag, [](CTaggedArchive& r) { return ReadInt(r, 1); });
}

std::vector<float> ReadFloatList(CTaggedArchive& a, int tag) {
    return ReadList<float>(a, tag, [](CTaggedArchive& r) { return ReadFloat(r, 1); });
}

std::vector<std::string> ReadTextList(CTaggedArchive& a, int tag) {
    return ReadList<std::string>(a, tag, [](CTaggedArchive& r) { return ReadText(r, 1); });
}

void CReloadAnnouncer::AddListener(IDatabaseReloadListener* listener) {
    // A listener is held once however often it is added, so one RemoveListener is enough. The
    // pointers are not owned.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CReloadAnnouncer::RemoveListener(IDatabaseReloadListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CReloadAnnouncer::AnnounceReloading(const char* database) const {
    // Walks a copy so that a callback may add or remove listeners. One removed meanwhile is still
    // called in this round, so it must stay alive until the round ends.
    const std::vector<IDatabaseReloadListener*> copy = listeners_;
    for (IDatabaseReloadListener* l : copy)
        l->OnDatabaseReloading(database);
}

void CReloadAnnouncer::AnnounceReloaded(const char* database) const {
    const std::vector<IDatabaseReloadListener*> copy = listeners_;
    for (IDatabaseReloadListener* l : copy)
        l->OnDatabaseReloaded(database);
}
