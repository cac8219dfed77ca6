/*
 * Reads named entries out of a resource pack, through file reads with a use-counted cache, from an
 * image in memory, or from a mapped file. Opening takes one path in each case: read the header,
 * check the whole directory against the pack size, set the directory pointers, then build the name
 * table. Lookups turn a name into an entry index, and the pack class turns that index into a data
 * pointer. The pointers stay good only while the pack is open and, for cached entries, until the
 * last matching close. A separate stream reads one loose file in pieces.
 */
#include "foundation/resource_pack.h"

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "platform/ascii.h"

#include <cstring>

namespace {

// Directory entry fields.
constexpr std::size_t kNext = 0;
constexpr std::size_t kDataSize = 4;
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kNameLength = 16;
// This field ends the 22-byte entry exactly (18 + 4). Neither it nor the entries as a whole fall
// on four-byte boundaries, so fields are read through the little-endian getters and not through
// cast pointers.
constexpr std::size_t kNameOffset = 18;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFFu;

// FNV-1a over the name folded as the lookup folds it ('A'-'Z' only).
std::uint32_t FoldedNameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= AsciiLower(static_cast<unsigned char>(c));
        hash *= 16777619u;
    }
    return hash;
}

// The parts are views into the text that was split, so that text must outlive them.
struct PathParts {
    std::string_view drive, dir, name, ext;
};

// For example, "c:\maps\a.b.res" gives drive "c:", dir "\maps\", name "a.b" and ext ".res". The
// dir keeps its last slash and the ext its dot, so joining the parts gives the path back.
PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        parts.dir = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    // Searched only after the directory is cut off, so a dot in a directory name does not start an
    // extension. The last dot counts.
    std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        parts.ext = path.substr(dot);
        path = path.substr(0, dot);
    }
    parts.name = path;
    return parts;
}

// '*' takes the whole rest of the part; '?' any one character; others match
// without letter case. A used-up name leaves only '?' and '*' to the pattern.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    while (p < pattern.size() && n < name.size()) {
        char c = pattern[p];
        if (c == '*')
            return true;
        if (c != '?' && AsciiLower(c) != AsciiLower(name[n]))
            return false;
        ++p;
        ++n;
    }
    // Here one side or both are used up. "ab?" takes "ab" because the leftover '?' may stand for
    // nothing, while "ab" refuses "abc" because part of the name is left.
    if (n == name.size()) {
        for (; p < pattern.size(); ++p)
            if (pattern[p] != '?' && pattern[p] != '*')
                return false;
        return true;
    }
    return false;
}

// An empty drive, dir or ext in the pattern accepts anything there, but an empty name part accepts
// only an empty name. So "*.txt" takes "maps\A.TXT", while ".txt" takes only names with nothing
// before the dot.
bool MatchesPattern(const PathParts& pattern, std::string_view fullName) {
    PathParts name = SplitPath(fullName);
    if (!pattern.drive.empty() && !WildcardMatch(pattern.drive, name.drive))
        return false;
    if (!pattern.dir.empty() && !WildcardMatch(pattern.dir, name.dir))
        return false;
    if (pattern.name.empty() ? !name.name.empty() : !WildcardMatch(pattern.name, name.name))
        return false;
    if (!pattern.ext.empty() && !WildcardMatch(pattern.ext, name.ext))
        return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CResourceDirectory

std::uint32_t CResourceDirectory::HashName(std::string_view name) {
    std::uint32_t hash = 0;
    for (char c : name)
        hash += AsciiLower(static_cast<unsigned char>(c));
    return hash;
}

// Reads kHeaderSize bytes without a check; the caller must have that many.
CResourceDirectory::Header CResourceDirectory::ReadHeader(const std::uint8_t* bytes) {
    Header h;
    h.magic = GetU32LE(bytes);
    h.count = GetU32LE(bytes + 4);
    h.directoryOffset = GetU32LE(bytes + 8);
    h.namesSize = GetU32LE(bytes + 12);
    return h;
}

// The accessors below do no range checks of their own and rely on this having passed. The callers
// have already made sure that the directory bytes can be read, since the loop goes through all of
// them.
bool CResourceDirectory::CheckDirectory(const Header& header, const std::uint8_t* directory,
                                        const std::uint8_t* names, std::uint64_t packSize,
                                        std::string& reason) {
    (void)names;
    // Entry indexes are kept as signed 32-bit numbers with -1 for none, so a count above this
    // limit could not be represented.
    if (header.count > 0x7FFFFFFFu) {
        reason = "The entry count is too large.";
        return false;
    }
    const std::uint64_t directoryEnd =
        std::uint64_t(header.directoryOffset) + std::uint64_t(header.count) * kEntrySize;
    if (directoryEnd + header.namesSize > packSize) {
        reason = "The directory lies outside the file.";
        return false;
    }
    for (std::uint32_t i = 0; i < header.count; ++i) {
        const std::uint8_t* e = directory + std::size_t(i) * kEntrySize;
        const std::uint32_t next = GetU32LE(e + kNext);
        // The end mark is tested first because it is itself larger than any allowed count. With
        // this check, following a link always lands on an entry of the directory.
        if (next != kEndOfChain && next >= header.count) {
            reason = "Entry " + std::to_string(i) + " links to a missing entry.";
            return false;
        }
        // The sum is made in 64 bits. In 32 bits an offset of 4294967295 and a length of 10 would
        // wrap round to 9 and pass.
        if (std::uint64_t(GetU32LE(e + kNameOffset)) + GetU16LE(e + kNameLength) > header.namesSize) {
            reason = "The name of entry " + std::to_string(i) + " lies outside the name block.";
            return false;
        }
        const std::uint32_t size = GetU32LE(e + kDataSize);
        // Sizes are handed to callers as int, hence the second limit on top of the range check.
        if (std::uint64_t(GetU32LE(e + kDataOffset)) + size > packSize || size > 0x7FFFFFFFu) {
            reason = "The data of entry " + std::to_string(i) + " lies outside the file.";
            return false;
        }
    }
    return true;
}

void CResourceDirectory::ForgetDirectory() {
    header_ = Header{};
    directory_ = nullptr;
    names_ = nullptr;
    indexSlots_.clear();
    indexSlots_.shrink_to_fit();
}

// The index must come from FindEntry or be below the entry count.
std::uint32_t CResourceDirectory::GetEntryDataSize(int index) const {
    return GetU32LE(EntryAt(index) + kDataSize);
}

std::uint32_t CResourceDirectory::GetEntryDataOffset(int index) const {
    return GetU32LE(EntryAt(index) + kDataOffset);
}

// The view points into the name block, has no terminating NUL to rely on, and ends with the
// directory.
std::string_view CResourceDirectory::GetEntryName(int index) const {
    const std::uint8_t* e = EntryAt(static_cast<std::uint32_t>(index));
    return std::string_view(reinterpret_cast<const char*>(names_) + GetU32LE(e + kNameOffset),
                            GetU16LE(e + kNameLength));
}

int CResourceDirectory::FindEntry(const char* name) const {
    if (!HasDirectory() || header_.count == 0 || !name)
        return -1;
    if (indexSlots_.empty())
        return FindEntryByChain(name);
    const std::string_view wanted(name);
    // For an unknown name the probe stops at a free slot, whose `found` is -1, so both cases need
    // no separate test.
    return indexSlots_[FindIndexSlot(wanted, FoldedNameHash(wanted))].found;
}

// Starts at the slot given by the hash and returns the first entry on the chain whose name
// matches. Among names equal but for case, the chain order therefore decides, and BuildNameIndex
// has to reproduce that choice.
int CResourceDirectory::FindEntryByChain(const char* name) const {
    if (!HasDirectory() || header_.count == 0 || !name)
        return -1;
    const std::string_view wanted(name);
    std::uint32_t slot = HashName(wanted) % header_.count;
    // A damaged pack may link its chains into a loop: no chain is longer than
    // the directory.
    for (std::uint32_t steps = 0; steps < header_.count; ++steps) {
        if (AsciiEqualNoCase(GetEntryName(static_cast<int>(slot)), wanted))
            return static_cast<int>(slot);
        const std::uint32_t next = GetU32LE(EntryAt(slot) + kNext);
        if (next == kEndOfChain)
            return -1;
        slot = next;
    }
    return -1;
}

// Returns the slot holding this name, or the free slot where it belongs. The table must not be
// empty, and it ends the search only because at least half its slots are free. With 8 slots the
// mask is 7: hash 15 starts at slot 7 and the next probe wraps to slot 0.
std::size_t CResourceDirectory::FindIndexSlot(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = indexSlots_.size() - 1;
    std::size_t i = hash & mask;
    for (;;) {
        const IndexSlot& slot = indexSlots_[i];
        if (slot.entry < 0 || (slot.hash == hash && AsciiEqualNoCase(GetEntryName(slot.entry), name)))
            return i;
        i = (i + 1) & mask;
    }
}

// Works in two passes: the first gives each distinct folded name a slot, the second walks the
// stored chains to fill in `found`. The header and both directory pointers must be set and checked
// before the call, as names are read through them.
void CResourceDirectory::BuildNameIndex() {
    indexSlots_.clear();
    const std::uint32_t count = header_.count;
    if (!HasDirectory() || count == 0)
        return;
    // At least twice as many slots as entries keeps probes short; the table
    // grows with the checked directory, never with an unchecked number.
    std::size_t slots = 1;
    // For example, 3 entries need at least 6 slots and get 8. A power of two is required by the
    // mask in FindIndexSlot.
    while (slots < std::size_t(count) * 2)
        slots *= 2;
    indexSlots_.assign(slots, IndexSlot{});

    // Home slot of every entry; names holding a NUL never equal a looked-up
    // C string and stay out of the table.
    constexpr std::uint32_t kNoHome = 0xFFFFFFFFu;
    std::vector<std::uint32_t> home(count, kNoHome);
    // Names per home slot still waiting for the chain walk to reach them.
    std::vector<std::uint32_t> waiting(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view name = GetEntryName(static_cast<int>(i));
        if (name.find('\0') != std::string_view::npos)
            continue;
        home[i] = HashName(name) % count;
        const std::uint32_t hash = FoldedNameHash(name);
        IndexSlot& slot = indexSlots_[FindIndexSlot(name, hash)];
        // A second name differing only in case finds the slot taken and is not counted again.
        // "Tree.bmp" and "tree.bmp" share one slot and raise `waiting` by one.
        if (slot.entry < 0) {
            slot = IndexSlot{hash, static_cast<std::int32_t>(i), -1};
            ++waiting[home[i]];
        }
    }

    // Walk each home's chain as a lookup would; the first entry of a name met
    // on its home's chain is the one a lookup gives. A walk stops at the chain
    // end, at a slot it has seen (a loop), or once every name is placed. A
    // damaged pack whose chains would cost too much keeps the chain walk.
    const std::uint64_t budget = std::uint64_t(count) * 32 + 65536;
    // Counted over all the walks together, not per chain; with 1000 entries the limit is 97536
    // steps.
    std::uint64_t steps = 0;
    std::vector<std::uint32_t> seenBy(count, 0);
    for (std::uint32_t start = 0; start < count; ++start) {
        if (waiting[start] == 0)
            continue;
        std::uint32_t slot = start;
        // The stamp is start + 1, so zero means never visited and one array serves every walk
        // without being cleared in between.
        while (seenBy[slot] != start + 1) {
            seenBy[slot] = start + 1;
            // A chain can run through entries whose names hash to another slot. They are passed
            // over here, because a lookup of those names would start elsewhere.
            if (home[slot] == start) {
                const std::string_view name = GetEntryName(static_cast<int>(slot));
                IndexSlot& entry = indexSlots_[FindIndexSlot(name, FoldedNameHash(name))];
                // Only the first entry met is kept, so later duplicates on the chain cannot
                // replace it. Names the walk never reaches keep -1, just as the chain lookup would
                // miss them.
                if (entry.found < 0) {
                    entry.found = static_cast<std::int32_t>(slot);
                    if (--waiting[start] == 0)
                        break;
                }
            }
            if (++steps > budget) {
                // An empty table sends FindEntry back to the chain walk, which gives the same
                // answers more slowly. A half-filled table would report existing entries as
                // missing.
                indexSlots_.clear();
                indexSlots_.shrink_to_fit();
                return;
            }
            const std::uint32_t next = GetU32LE(EntryAt(slot) + kNext);
            if (next == kEndOfChain)
                break;
            slot = next;
        }
    }
}

void CResourceDirectory::ListNames(std::vector<std::string>& names, const char* pattern) const {
    names.clear();
    if (!HasDirectory())
        return;
    PathParts parts;
    // The parts point into `pattern`, which stays alive for the whole call.
    if (pattern)
        parts = SplitPath(pattern);
    for (std::uint32_t i = 0; i < header_.count; ++i) {
        std::string_view name = GetEntryName(static_cast<int>(i));
        // Names are compared as C strings, as far as their first NUL.
        name = name.substr(0, std::min(name.size(), name.find('\0')));
        if (!pattern || MatchesPattern(parts, name))
            names.emplace_back(name);
    }
}

// ---------------------------------------------------------------------------
// CMappedResource

CMappedResource::~CMappedResource() {
    CMappedResource::Close();
}

// Makes every pointer handed out by OpenFile in file mode invalid, and drops changes in entries
// still open. It leaves lastError_ alone, so a failed open can still be explained.
void CMappedResource::Close() {
    CMappedResource::DiscardCache();
    file_.Close();
    ownDirectory_.clear();
    ownDirectory_.shrink_to_fit();
    ownNames_.clear();
    ownNames_.shrink_to_fit();
    image_ = nullptr;
    fileName_.clear();
    ForgetDirectory();
}

// Whatever was open before is closed even when the new open fails. Each failure after the file is
// opened closes it again, leaving an empty pack with only the reason set.
int CMappedResource::TryOpenResource(const char* fileName, int writable) {
    Close();
    writable_ = writable != 0;
    lastError_.clear();
    const std::string name = fileName ? fileName : "";
    if (!file_.Open(name.c_str(), writable_ ? CRawFile::Mode::ReadWrite : CRawFile::Mode::Read)) {
        lastError_ = "CMappedResource::OpenResource()\nUnable to open file \"" + name + "\"";
        return 0;
    }
    const std::string readError = "CMappedResource::OpenResource()\nUnable to read file \"" + name + "\"";
    std::uint8_t headerBytes[kHeaderSize];
    if (!file_.Seek(0) || file_.Read(headerBytes, kHeaderSize) != std::int64_t(kHeaderSize)) {
        // The message is set after Close because Close is virtual, and an override may clear
        // lastError_, as the one in CMappedResourceFile does.
        Close();
        lastError_ = readError;
        return 0;
    }
    Header header = ReadHeader(headerBytes);
    if (header.magic != kMagic) {
        Close();
        lastError_ = "Wrong format resource file \"" + name + "\"";
        return 0;
    }
    const std::int64_t fileSize = file_.GetLength();
    const std::uint64_t directoryBytes = std::uint64_t(header.count) * kEntrySize;
    // The sizes are checked against the file before anything is allocated.
    if (fileSize < 0 ||
        std::uint64_t(header.directoryOffset) + directoryBytes + header.namesSize > std::uint64_t(fileSize)) {
        Close();
        lastError_ = "Wrong format resource file \"" + name + "\"\nThe directory lies outside the file.";
        return 0;
    }
    ownDirectory_.resize(static_cast<std::size_t>(directoryBytes));
    ownNames_.resize(header.namesSize);
    // One seek is enough: the name block follows the directory directly, so the second read
    // continues where the first ended.
    if (!file_.Seek(header.directoryOffset) ||
        file_.Read(ownDirectory_.data(), std::int64_t(directoryBytes)) != std::int64_t(directoryBytes) ||
        file_.Read(ownNames_.data(), header.namesSize) != std::int64_t(header.namesSize)) {
        Close();
        lastError_ = readError;
        return 0;
    }
    std::string reason;
    if (!CheckDirectory(header, ownDirectory_.data(), ownNames_.data(), std::uint64_t(fileSize), reason)) {
        Close();
        lastError_ = "Wrong format resource file \"" + name + "\"\n" + reason;
        return 0;
    }
    // Set only after every check has passed. The pointers refer to the two vectors, which must not
    // be resized while the pack is open.
    header_ = header;
    directory_ = ownDirectory_.data();
    names_ = ownNames_.data();
    BuildNameIndex();
    fileName_ = name;
    return 1;
}

int CMappedResource::OpenResource(const char* fileName, int writable) {
    if (TryOpenResource(fileName, writable))
        return 1;
    // The report is fatal, so no value is returned after it.
    ReportError("%s", lastError_.c_str());
}

// A refusal changes nothing but lastError_. On success the directory is set up over the caller's
// memory, but the image pointer is not kept here: each class stores it in its own member
// afterwards.
bool CMappedResource::AttachImage(std::uint8_t* image, std::uint64_t size) {
    lastError_.clear();
    if (!image || size < kHeaderSize) {
        lastError_ = "Wrong format resource\n";
        return false;
    }
    Header header = ReadHeader(image);
    if (header.magic != kMagic) {
        lastError_ = "Wrong format resource\n";
        return false;
    }
    // Also where the names begin. With the directory at 16 and 3 entries it is 16 + 66 = 82, so a
    // name block of 40 bytes needs an image of at least 122.
    const std::uint64_t directoryEnd =
        std::uint64_t(header.directoryOffset) + std::uint64_t(header.count) * kEntrySize;
    if (directoryEnd + header.namesSize > size) {
        lastError_ = "Wrong format resource\nThe directory lies outside the image.\n";
        return false;
    }
    std::string reason;
    if (!CheckDirectory(header, image + header.directoryOffset, image + directoryEnd, size, reason)) {
        lastError_ = "Wrong format resource\n" + reason + "\n";
        return false;
    }
    header_ = header;
    directory_ = image + header.directoryOffset;
    names_ = image + directoryEnd;
    BuildNameIndex();
    return true;
}

// The image must stay in place until Close, since the directory, names and entry data are all used
// where they lie.
int CMappedResource::TryAttach(void* image, std::uint64_t size) {
    Close();
    if (!AttachImage(static_cast<std::uint8_t*>(image), size)) {
        ForgetDirectory();
        return 0;
    }
    image_ = static_cast<std::uint8_t*>(image);
    return 1;
}

int CMappedResource::Attach(void* image, std::uint64_t size) {
    if (TryAttach(image, size))
        return 1;
    ReportError("%s", lastError_.c_str());
}

void* CMappedResource::OpenFile(const char* name, int* size) {
    if (!HasDirectory())
        return nullptr;
    const int index = FindEntry(name);
    if (index < 0)
        return nullptr;
    // Entries of an image are not counted or cached; CloseFile has nothing to do for them.
    if (image_) {
        if (size)
            *size = static_cast<int>(GetEntryDataSize(index));
        return image_ + GetEntryDataOffset(index);
    }
    auto cached = cacheByIndex_.find(index);
    if (cached != cacheByIndex_.end()) {
        // All openers of an entry get the same buffer, so one sees what another writes into it.
        // Each successful open needs its own CloseFile.
        ++cached->second->useCount;
        if (size)
            *size = static_cast<int>(cached->second->size);
        return cached->second->data.get();
    }
    auto entry = std::make_unique<CachedEntry>();
    entry->name = std::string(GetEntryName(index));
    entry->size = GetEntryDataSize(index);
    entry->offset = GetEntryDataOffset(index);
    entry->useCount = 1;
    entry->index = index;
    // One byte at least, so that an empty entry still has its own pointer.
    entry->data.reset(new std::uint8_t[entry->size ? entry->size : 1]);
    // On failure neither map knows the entry yet, so its buffer is freed on return and a later
    // call tries again. `size` is left unwritten.
    if (!file_.Seek(entry->offset) || file_.Read(entry->data.get(), entry->size) != std::int64_t(entry->size))
        return nullptr;
    if (size)
        *size = static_cast<int>(entry->size);
    // Taken before the move below. Moving the unique_ptr does not move the entry, so the plain
    // pointer in cacheByData_ stays valid.
    void* data = entry->data.get();
    cacheByData_[data] = entry.get();
    cacheByIndex_[index] = std::move(entry);
    return data;
}

bool CMappedResource::CloseFile(const void* data) {
    if (image_)
        return true;
    if (!data)
        return false;
    auto found = cacheByData_.find(data);
    if (found == cacheByData_.end()) {
        DebugTrace("CMappedResource::CloseFile()\nFile already closed\n");
        return false;
    }
    CachedEntry* entry = found->second;
    // Only the last close goes on to write and free. After two opens the first close leaves a
    // count of 1 and returns here.
    if (--entry->useCount > 0)
        return true;
    // The whole buffer goes back to its old place whether or not it was changed, so an entry
    // cannot grow. This must come before the erases, which free the buffer.
    if (writable_) {
        if (!file_.Seek(entry->offset) ||
            file_.Write(entry->data.get(), entry->size) != std::int64_t(entry->size))
            ReportError("CMappedResource::CloseFile()\nUnable to write file \"%s\"", entry->name.c_str());
    }
    cacheByData_.erase(found);
    // cacheByIndex_ owns the entry, so this frees the data.
    cacheByIndex_.erase(entry->index);
    return true;
}

// The map of plain pointers is emptied before the one that owns the entries.
void CMappedResource::DiscardCache() {
    if (image_)
        return;
    cacheByData_.clear();
    cacheByIndex_.clear();
}

// ---------------------------------------------------------------------------
// CMappedResourceFile

CMappedResourceFile::~CMappedResourceFile() {
    CMappedResourceFile::Close();
}

// Unmapping ends every entry pointer given out from the mapping. This also clears lastError_, so
// callers that need the reason must copy it first.
void CMappedResourceFile::Close() {
    mapped_.Close();
    mappedImage_ = nullptr;
    lastError_.clear();
    ForgetDirectory();
}

int CMappedResourceFile::TryAttach(void* image, std::uint64_t size) {
    Close();
    if (!AttachImage(static_cast<std::uint8_t*>(image), size)) {
        ForgetDirectory();
        return 0;
    }
    mappedImage_ = static_cast<std::uint8_t*>(image);
    return 1;
}

int CMappedResourceFile::Attach(void* image, std::uint64_t size) {
    if (TryAttach(image, size))
        return 1;
    ReportError("%s", lastError_.c_str());
}

int CMappedResourceFile::TryOpenResource(const char* fileName, int writable) {
    Close();
    if (!mapped_.Open(fileName, writable)) {
        lastError_ = std::string("CMappedFile::Open().\nUnable to open file \"") +
                     (fileName ? fileName : "") + "\".\n";
        return 0;
    }
    // Attach closes first; keep the mapping by attaching its view directly.
    if (!AttachImage(mapped_.GetWritableView(), mapped_.GetSize())) {
        // Copied because Close clears lastError_, then put back for GetLastError.
        std::string reason = lastError_;
        Close();
        lastError_ = reason;
        return 0;
    }
    mappedImage_ = mapped_.GetWritableView();
    return 1;
}

// Does not go through TryOpenResource, because the two failures differ here: a file that cannot be
// mapped returns 0 quietly, while a mapped file with a bad format is fatal.
int CMappedResourceFile::OpenResource(const char* fileName, int writable) {
    Close();
    if (!mapped_.Open(fileName, writable))
        return 0;
    if (!AttachImage(mapped_.GetWritableView(), mapped_.GetSize())) {
        std::string reason = lastError_;
        Close();
        ReportError("%s", reason.c_str());
    }
    mappedImage_ = mapped_.GetWritableView();
    return 1;
}

void CMappedResourceFile::Flush() {
    mapped_.Flush();
}

// Returns a place inside the mapping, without copying or counting, so it holds until Close.
void* CMappedResourceFile::OpenFile(const char* name, int* size) {
    if (!HasDirectory())
        return nullptr;
    const int index = FindEntry(name);
    if (index < 0)
        return nullptr;
    if (size)
        *size = static_cast<int>(GetEntryDataSize(index));
    return mappedImage_ + GetEntryDataOffset(index);
}

// ---------------------------------------------------------------------------
// CResourceStream

int CResourceStream::Open(const char* fileName, int* size) {
    if (open_)
        Close();
    if (!fileName || !file_.Open(fileName, CRawFile::Mode::Read))
        return 0;
    const std::int64_t length = file_.GetLength();
    if (length < 0) {
        file_.Close();
        return 0;
    }
    // Longer files are reported as the largest int: 3000000000 bytes gives 2147483647. Reading and
    // seeking still use 64-bit positions.
    if (size)
        *size = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    open_ = true;
    return 1;
}

std::int64_t CResourceStream::Read(void* buffer, std::int64_t count) {
    if (!open_)
        return -1;
    if (count <= 0)
        return 0;
    return file_.Read(buffer, count);
}

std::int64_t CResourceStream::Seek(std::int64_t position, int origin) {
    if (!open_)
        return -1;
    // From the end, a position is normally negative: -100 in a file of 1000 bytes gives 900. A
    // target before the start is refused without moving.
    std::int64_t target = origin == 2 ? file_.GetLength() + position : position;
    if (target < 0 || !file_.Seek(target))
        return -1;
    return file_.GetPosition();
}

void CResourceStream::Close() {
    file_.Close();
    open_ = false;
}
