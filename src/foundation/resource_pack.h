// Resource packs (".res"): many named entries in one file behind a hashed
// directory.
//
// Pack file, little-endian: header {magic 0x019CE23C, entry count N, directory
// offset, name block size}; at the directory offset N entries of 22 bytes
// {next (-1 ends the chain), data size, data offset, unused, u16 name length,
// name offset in the name block}, then the name block. Slot i of the hash
// table holds entry i; a name is found from slot hash(name) mod N by following
// `next`. Packs come from other players too (map packs), so every count,
// offset and length is checked against the file before anything is read.
//
// The byte-sum hash crowds similar names into few slots, so chains grow long.
// Once a directory has been checked, an in-memory table keyed by the folded
// name answers lookups with the entry the chain walk would find.
#pragma once

#include "foundation/mapped_file.h"
#include "platform/raw_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CResourceDirectory {
public:
    static constexpr std::uint32_t kMagic = 0x019CE23C;
    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kEntrySize = 22;

    struct Header {
        std::uint32_t magic = 0;
        std::uint32_t count = 0;
        std::uint32_t directoryOffset = 0;
        std::uint32_t namesSize = 0;
    };

    CResourceDirectory() = default;
    CResourceDirectory(const CResourceDirectory&) = delete;
    CResourceDirectory& operator=(const CResourceDirectory&) = delete;

    // Index of the entry, -1 when the pack has no such entry (or no entries).
    // Names match without the letter case of 'A'-'Z'.
    int FindEntry(const char* name) const;
    // The same lookup by walking the hash chain in the directory.
    int FindEntryByChain(const char* name) const;
    // True when lookups are answered from the name table (false for an empty
    // pack, or a damaged one whose chains are too costly to index).
    bool HasNameIndex() const { return !indexSlots_.empty(); }
    // Empties `names` and appends, in directory order, every entry name that
    // matches the wildcard pattern ('*', '?'; drive, directory, file name and
    // extension matched part by part); every name when `pattern` is null.
    void ListNames(std::vector<std::string>& names, const char* pattern) const;

    bool HasDirectory() const { return directory_ != nullptr && names_ != nullptr; }
    const Header& GetHeader() const { return header_; }
    std::uint32_t GetEntryCount() const { return directory_ ? header_.count : 0; }
    std::uint32_t GetEntryDataSize(int index) const;
    std::uint32_t GetEntryDataOffset(int index) const;
    std::string_view GetEntryName(int index) const;

    // Case-folded byte sum used for the hashed lookup.
    static std::uint32_t HashName(std::string_view name);
    static Header ReadHeader(const std::uint8_t* bytes);
    // Checks a directory and name block against a pack of `packSize` bytes:
    // counts, chain links, name ranges and data ranges. False with a reason.
    static bool CheckDirectory(const Header& header, const std::uint8_t* directory, const std::uint8_t* names,
                               std::uint64_t packSize, std::string& reason);

protected:
    const std::uint8_t* EntryAt(std::uint32_t index) const {
        return directory_ + std::size_t(index) * kEntrySize;
    }
    void ForgetDirectory();
    // Builds the name table over a checked directory.
    void BuildNameIndex();

    Header header_{};
    const std::uint8_t* directory_ = nullptr;
    const std::uint8_t* names_ = nullptr;

private:
    // Open addressing over a power-of-two table; `entry` < 0 marks a free slot.
    // `entry` holds one name of the key, `found` the chain walk's answer (-1
    // when the walk never reaches that name).
    struct IndexSlot {
        std::uint32_t hash = 0;
        std::int32_t entry = -1;
        std::int32_t found = -1;
    };
    std::size_t FindIndexSlot(std::string_view name, std::uint32_t hash) const;
    std::vector<IndexSlot> indexSlots_;
};

// A pack read through ordinary file input: each requested entry is read once
// into memory and shared by a use count. Or, after Attach, a pack image lying
// in memory whose entries are handed out in place.
class CMappedResource : public CResourceDirectory {
public:
    CMappedResource() = default;
    virtual ~CMappedResource();

    // 1 on success. A missing, unreadable, foreign or damaged pack is a fatal
    // report (the packs the game ships are needed to run).
    virtual int OpenResource(const char* fileName, int writable);
    // Uses a pack image of `size` bytes already in memory (not copied, not
    // freed). A foreign or damaged image is a fatal report.
    virtual int Attach(void* image, std::uint64_t size);
    virtual void Close();
    // Writes a mapped pack back; nothing for a file pack.
    virtual void Flush() {}
    // The entry's data or null; the size is written when asked.
    virtual void* OpenFile(const char* name, int* size);
    // Hands back data got from OpenFile; false for a pointer this pack did not
    // give out.
    virtual bool CloseFile(const void* data);
    // Frees every cached entry without writing anything.
    virtual void DiscardCache();

    // As OpenResource and Attach, but never fatal: 0 with the reason in
    // GetLastError(), for packs from outside (map packs).
    virtual int TryOpenResource(const char* fileName, int writable);
    virtual int TryAttach(void* image, std::uint64_t size);
    const std::string& GetLastError() const { return lastError_; }

    // Entries currently handed out (file packs).
    std::size_t GetCachedCount() const { return cacheByData_.size(); }

protected:
    // Header check and directory set-up over an image; no fatal report.
    bool AttachImage(std::uint8_t* image, std::uint64_t size);
    std::string lastError_;

private:
    struct CachedEntry {
        std::string name;
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t size = 0;
        int useCount = 0;
        std::uint32_t offset = 0;
        int index = -1;
    };

    CRawFile file_;
    std::uint8_t* image_ = nullptr;
    bool writable_ = false;
    std::string fileName_;
    std::vector<std::uint8_t> ownDirectory_;
    std::vector<std::uint8_t> ownNames_;
    std::unordered_map<const void*, CachedEntry*> cacheByData_;
    // Keyed by entry index: names differing in letter case share one entry.
    std::unordered_map<int, std::unique_ptr<CachedEntry>> cacheByIndex_;
};

// A pack mapped whole into memory; entries are pointers into the mapping.
class CMappedResourceFile : public CMappedResource {
public:
    CMappedResourceFile() = default;
    ~CMappedResourceFile() override;

    // A missing (or empty) file gives 0 silently; a foreign or damaged one is
    // a fatal report.
    int OpenResource(const char* fileName, int writable) override;
    int Attach(void* image, std::uint64_t size) override;
    void Close() override;
    void Flush() override;
    void* OpenFile(const char* name, int* size) override;
    bool CloseFile(const void*) override { return true; }
    void DiscardCache() override {}
    int TryOpenResource(const char* fileName, int writable) override;
    int TryAttach(void* image, std::uint64_t size) override;

private:
    CMappedFile mapped_;
    std::uint8_t* mappedImage_ = nullptr;
};

// A read-and-seek stream over one loose file (sound streaming).
class CResourceStream : public CResourceDirectory {
public:
    // 1 when the file exists and is open for reading; its size is written when
    // asked.
    int Open(const char* fileName, int* size);
    // Bytes read, -1 when nothing is open.
    std::int64_t Read(void* buffer, std::int64_t count);
    // Origin 2 counts from the end, any other from the start. The new position,
    // -1 when nothing is open or the position is refused.
    std::int64_t Seek(std::int64_t position, int origin);
    void Close();
    bool IsOpen() const { return open_; }

private:
    CRawFile file_;
    bool open_ = false;
};
