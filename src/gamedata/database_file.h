// What every game database loader shares: taking the entry out of its pack,
// reading its blocks of records through the tagged archive, a name index, the
// announcements around a reload, and the console line for data problems.
//
// A database file is an archive whose root holds numbered blocks; a block is
// a record whose tag-1 fields are the table's records, in table order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hash_table.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"

// The bytes of `entryName` in the pack `resourcePath + packName`. A pack that
// cannot be opened reports "Can't open database file \"%s\"\n" with the joined
// path; a missing entry reports `missingEntryMessage`. Both are fatal.
std::vector<std::uint8_t> ReadDatabaseEntry(const std::string& resourcePath, const char* packName,
                                            const char* entryName, const char* missingEntryMessage);

// The fatal report of an entry the reader refused: the entry's missing message.
[[noreturn]] void ReportDatabaseRefused(const char* missingEntryMessage);

// A line on the console channel about the game data.
void GameDataLog(const std::string& line);

// Reads a database image. The image must be whole archive sections, one of
// them the root; after the reads, any field that was cut short refuses it.
class CDatabaseReader {
public:
    // False when the image is no archive (sections cut short or no root).
    bool Open(const std::uint8_t* data, std::size_t size);

    CTaggedArchive& Archive() { return archive_; }

    // Enters block `block` of the root: false when the file has none. Then
    // Count() gives its records and Enter(n) / Leave() walk them.
    bool OpenBlock(int block);
    void CloseBlock();
    int Count() { return archive_.CountFields(1); }
    // Enters record n (0-based) of the open block or list.
    bool Enter(int n);
    void Leave() { archive_.CloseRecord(); }

    // True while no read was cut short.
    bool IsGood() const { return archive_.IsGood(); }
    // Closes the archive; answers whether every read was whole.
    bool Finish();

private:
    CMemoryStream stream_;
    CTaggedArchive archive_;
    bool open_ = false;
};

// Reads the records of block `block` into `out` with `read(archive, record)`,
// at most `keep` of them; a missing block leaves `out` empty. Returns how many
// records the block holds, which may be more than were kept.
template <class Record, class Read>
int ReadRecords(CDatabaseReader& reader, int block, int keep, std::vector<Record>& out, Read read) {
    out.clear();
    if (!reader.OpenBlock(block))
        return 0;
    const int n = reader.Count();
    out.resize(std::size_t(n < keep ? n : keep));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (reader.Enter(int(i))) {
            read(reader.Archive(), out[i]);
            reader.Leave();
        }
    }
    reader.CloseBlock();
    return n;
}

// The loader every database shares: the entry's bytes from the pack, read
// into `database` (its ReadImage); a refused entry counts as a missing one.
template <class Database>
int LoadDatabaseEntry(Database& database, const std::string& resourcePath, const char* packName,
                      const char* entryName, const char* missingEntryMessage) {
    const std::vector<std::uint8_t> bytes =
        ReadDatabaseEntry(resourcePath, packName, entryName, missingEntryMessage);
    if (!database.ReadImage(bytes.data(), bytes.size()))
        ReportDatabaseRefused(missingEntryMessage);
    return 1;
}

// Field readers over the archive's current record (load mode only).
std::int32_t ReadInt(CTaggedArchive& a, int tag);
std::uint32_t ReadUInt(CTaggedArchive& a, int tag);
float ReadFloat(CTaggedArchive& a, int tag);
std::uint8_t ReadByte(CTaggedArchive& a, int tag);
std::string ReadText(CTaggedArchive& a, int tag);
// A raw block of `n` bytes.
void ReadBytes(CTaggedArchive& a, int tag, std::uint8_t* out, int n);
// `n` little-endian floats stored as one block of 4n bytes.
void ReadFloats(CTaggedArchive& a, int tag, float* out, int n);
// A nested record whose tag-1 fields are the elements; empty when missing.
std::vector<std::int32_t> ReadIntList(CTaggedArchive& a, int tag);
std::vector<float> ReadFloatList(CTaggedArchive& a, int tag);
std::vector<std::string> ReadTextList(CTaggedArchive& a, int tag);

// Names to positions; a later record of the same name replaces an earlier one.
using CNameIndex = CHashTable<std::string, int>;

// Told before a table is emptied and refilled and after it was, so that holders
// of record pointers let go and find their records again by name.
class IDatabaseReloadListener {
public:
    virtual ~IDatabaseReloadListener() = default;
    virtual void OnDatabaseReloading(const char* database) = 0;
    virtual void OnDatabaseReloaded(const char* database) = 0;
};

class CReloadAnnouncer {
public:
    void AddListener(IDatabaseReloadListener* listener);
    void RemoveListener(IDatabaseReloadListener* listener);
    void AnnounceReloading(const char* database) const;
    void AnnounceReloaded(const char* database) const;

private:
    std::vector<IDatabaseReloadListener*> listeners_;
};
