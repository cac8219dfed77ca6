// Chunk files: the nested container format of the map-object files and the
// zone data.
//
// A chunk is [u32 id][u32 size][body], the size counting the 8 header bytes;
// a body is a value or a sequence of further chunks. A CChunk is a cursor that
// reads or writes one chunk at a time directly on the file, and keeps for
// itself and every enclosing cursor how many bytes have been consumed, so that
// a reader knows when a container is used up and can skip what it does not
// understand. CChunkFile is the outermost cursor and owns the file.
//
// Files come from outside. Every read is held inside the chunk being read and
// every child inside its container; a damaged file sets the error flag of the
// whole cursor tree, and the readers stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "platform/raw_file.h"

class CChunk {
public:
    explicit CChunk(CChunk* parent);
    virtual ~CChunk();
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // Called by ReadChildren for each child, with the id and size set and the
    // header consumed. Readers derive a cursor per container kind and read the
    // child's body here; what they leave unread is skipped.
    virtual void Handle();
    // The file of the outermost cursor.
    virtual CRawFile& GetFile();

    std::uint32_t GetId() const { return id_; }
    std::uint32_t GetSize() const { return size_; }
    std::int64_t GetConsumed() const { return consumed_; }
    CChunk* GetParent() const { return parent_; }
    // Body bytes of the current chunk not read yet.
    std::int64_t GetRemaining() const { return size_ > consumed_ ? size_ - consumed_ : 0; }

    // Set once anything went wrong anywhere in this cursor's file: a short or
    // failed read, a size that does not fit, a failed write. Readers stop.
    bool HasError() const;
    void SetError();

    // Adds n to the consumed count of this cursor and every enclosing one.
    void Advance(std::int64_t n);

    // --- reading ---

    // Skips what is left unread of the previous chunk, then reads the next
    // header. False (and the error flag) when the header is cut short or the
    // size is below 8 or does not fit the enclosing chunk (the file, for the
    // outermost cursor).
    bool ReadHeader();
    // When exactly the header of a chunk with a body has been consumed, skips
    // the body and returns true.
    bool SkipBody();
    // Skips whatever is left unread of the current chunk's body.
    void SkipRest();
    // Reads the children of the parent's chunk through this cursor, handing
    // each to Handle, until the parent is used up or the file proves damaged.
    void ReadChildren();

    // Typed reads from the current chunk. A value that is not wholly inside the
    // chunk's body reads as zero (a quaternion as the identity) and sets the
    // error flag.
    std::int32_t ReadInt();
    float ReadFloat();
    std::uint8_t ReadByte();
    Vector3 ReadVec3();
    Quaternion ReadQuat();
    // Reads n bytes; the part beyond the body or the file is zero and the
    // error flag is set. Returns whether all n came.
    bool ReadBytes(void* dst, std::int64_t n);
    // The rest of the body as text, ending at its first zero byte.
    std::string ReadString();
    // The rest of the body, unscrambled ([u32 seed][bytes]).
    std::string ReadScrambledString();
    // [int32 count] then one string chunk per element. The count must fit the
    // bytes left in the chunk. Returns false on damage.
    bool ReadStringArray(std::vector<std::string>& out);

    // --- writing ---

    // Each writes one value chunk into the current container and advances it
    // (and its enclosing cursors) by the value chunk's full size.
    void WriteInt(std::uint32_t id, std::int32_t value);
    void WriteByte(std::uint32_t id, std::uint8_t value);
    void WriteVec3(std::uint32_t id, const Vector3& value);
    void WriteQuat(std::uint32_t id, const Quaternion& value);
    void WriteString(std::uint32_t id, const std::string& value);
    void WriteBytes(std::uint32_t id, const void* data, std::int64_t n);
    void WriteStringArray(std::uint32_t id, const std::vector<std::string>& values);

    // Writes [id][bodyLength + 8] and advances by the whole chunk at once; the
    // caller then writes the body bytes directly to the file.
    void WriteHeader(std::uint32_t id, std::int64_t bodyLength);
    // Opens a container: writes the id and a size placeholder and remembers
    // where the size goes.
    void BeginWrite(std::uint32_t id);
    // Closes the container: fills in its size (the bytes written through it).
    void EndWrite();

protected:
    // Resets the cursor fields (not the parent).
    void ResetCursor();

private:
    // Reads up to n bytes of the current body; zero-fills and flags the rest.
    std::int64_t ReadRaw(void* dst, std::int64_t n);
    // The unread rest of the body, as far as it can be read.
    std::string ReadRest();
    void WriteRaw(const void* src, std::int64_t n);
    void WriteChunk(std::uint32_t id, const void* body, std::int64_t n);
    void SkipForward(std::int64_t n);
    CChunk* Root();
    const CChunk* Root() const;

    std::uint32_t id_ = 0;
    std::int64_t consumed_ = 0;
    std::uint32_t size_ = 0;
    std::int64_t sizePosition_ = 0;
    CChunk* parent_ = nullptr;
    bool error_ = false; // kept by the outermost cursor
};

class CChunkFile : public CChunk {
public:
    // Open modes, as the callers pass them (only the low 16 bits count).
    static constexpr int kModeRead = 0;
    static constexpr int kModeWrite = 0x0001;
    static constexpr int kModeReadWrite = 0x0002;
    static constexpr int kModeCreate = 0x1000;
    static constexpr int kModeCreateWrite = kModeCreate | kModeWrite;

    CChunkFile();
    ~CChunkFile() override;

    // Opens the file and resets the cursor; false when it cannot be opened or
    // the mode is unknown.
    bool Open(const char* name, int mode);
    void Close();
    CRawFile& GetFile() override { return file_; }

private:
    CRawFile file_;
};

// The text scrambler of chunk texts and the zone data's text block. A body is
// [u32 seed][bytes]; each byte is XORed with bits 16..23 of a 32-bit linear
// congruential state that starts at the seed and steps once before each byte.
// Unscrambling ends the text at its first zero byte; a body shorter than the
// seed gives the empty text.
std::string UnscrambleText(const std::uint8_t* body, std::int64_t n);
// The body that UnscrambleText turns back into `text`.
std::vector<std::uint8_t> ScrambleText(std::uint32_t seed, const std::string& text);
