// Fast byte streams: readers and writers work on a raw window of bytes and call
// a virtual operation only when the window runs out.
//
//   CByteBuffer          growable buffer in memory (datagrams, codec input and output, saves)
//   CByteView            fixed view over memory owned by someone else
//   CBufferedFileStream  1 KB window sliding over a disk file
//   CBitStream           cursor that packs bits between ordinary bytes
//
// Positions are kept as offsets from the window's start, so that a file
// stream's data end may lie beyond its window without forming wild pointers.
// Reads past the data end never touch memory outside the data: they zero the
// missing bytes and set the error flag, which callers test after a whole
// message or block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raw_file.h"

class CBitStream;

class CByteStream {
public:
    enum : std::int32_t {
        kFlagWritten = 1, // set by every write, cleared once a window is written back
        kFlagError = 8,   // a read past the data end, a write that did not fit, or a file error
    };

    CByteStream() = default;
    virtual ~CByteStream() = default;
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    // Make n bytes readable at the position (as far as the data goes).
    virtual void ReserveRead(std::int64_t n) = 0;
    // Make room for n bytes at the position.
    virtual void ReserveWrite(std::int64_t n) = 0;
    // Called after a string has been read.
    virtual void Sync() {}
    // Deliver n bytes that lie beyond the window; returns the count delivered.
    virtual int Underflow(void* dst, int n) = 0;
    // Take n bytes that do not fit the window; returns the count taken.
    virtual int Overflow(const void* src, int n) = 0;
    // Absolute offset.
    virtual void Seek(std::int64_t offset) = 0;

    // Returns the count delivered; a read past the data end zero-fills the
    // missing bytes and sets the error flag.
    int Read(void* dst, int n) {
        if (n <= 0)
            return 0;
        if (position_ + n > dataEnd_)
            return ReadChecked(dst, n);
        if (position_ + n > limit_)
            return Underflow(dst, n);
        CopyOut(dst, n);
        return n;
    }
    int ReadChecked(void* dst, int n);

    void Write(const void* src, int n) {
        if (n <= 0)
            return;
        flags_ |= kFlagWritten;
        if (position_ + n > writeLimit_) {
            Overflow(src, n);
            return;
        }
        CopyIn(src, n);
    }

    // Raises the data end to the position; writers call it before handing the data on.
    void UpdateEnd() {
        if (position_ > dataEnd_)
            dataEnd_ = position_;
    }

    // Little-endian values; a short read yields 0 and sets the error flag.
    void WriteUInt8(std::uint8_t v) { Write(&v, 1); }
    void WriteUInt16(std::uint16_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
    void WriteFloat(float v);
    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    float ReadFloat();

    // Length-prefixed bytes: below 128 one byte 2n, else the u32 2n + 1; then the bytes.
    void WriteString(const char* begin, const char* end);
    void WriteString(const std::string& s) { WriteString(s.data(), s.data() + s.size()); }
    // False, with the error flag, when the length exceeds a positive maxLength
    // (only the prefix is consumed) or the bytes run past the data end.
    bool ReadString(std::string& target, int maxLength);

    std::int32_t GetFlags() const { return flags_; }
    void SetFlags(std::int32_t flags) { flags_ = flags; }
    bool HasError() const { return (flags_ & kFlagError) != 0; }
    void SetError() { flags_ |= kFlagError; }
    void ClearError() { flags_ &= ~kFlagError; }

    // Absolute position and absolute data end.
    std::int64_t GetPosition() const { return base_ + position_; }
    std::int64_t GetDataEnd() const { return base_ + dataEnd_; }
    // Bytes between the position and the data end (0 when the position lies beyond).
    std::int64_t GetRemaining() const { return dataEnd_ > position_ ? dataEnd_ - position_ : 0; }
    // Window bytes and offsets relative to its start.
    std::int64_t GetBase() const { return base_; }
    std::int64_t GetWindowSize() const { return limit_; }

protected:
    friend class CBitStream;

    void CopyOut(void* dst, int n);
    void CopyIn(const void* src, int n);

    std::uint8_t* begin_ = nullptr; // start of the window
    std::int64_t position_ = 0;     // read and write position, 0..limit_
    std::int64_t limit_ = 0;        // size of the window's storage
    std::int64_t writeLimit_ = 0;   // limit_, or 0 for memory that must not be written
    std::int64_t dataEnd_ = 0;      // end of the valid data; may lie beyond the window for files
    std::int64_t base_ = 0;         // absolute offset of the window's start
    std::int32_t flags_ = 0;
};

// A growable buffer in memory that owns its storage.
class CByteBuffer : public CByteStream {
public:
    CByteBuffer();
    // A copy of the other's whole storage, position, data end and flags.
    CByteBuffer(const CByteBuffer& other);
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    ~CByteBuffer() override = default;

    void ReserveRead(std::int64_t n) override { ReserveWrite(n); }
    void ReserveWrite(std::int64_t n) override;
    int Underflow(void* dst, int n) override;
    int Overflow(const void* src, int n) override;
    void Seek(std::int64_t offset) override;

    // Grows the storage to 2 * offset + 64 bytes; for a seek beyond the storage.
    void Reserve(std::int64_t offset);
    // Takes a copy of the other's storage, position, data end and flags (base kept).
    void CopyContent(const CByteBuffer& other);

    // The data from the start up to the data end.
    const std::uint8_t* GetData() const { return begin_; }
    std::uint8_t* GetData() { return begin_; }
    std::int64_t GetCapacity() const { return limit_; }

private:
    void Grow(std::int64_t size);

    std::vector<std::uint8_t> storage_;
};

// A fixed view over memory owned by someone else. Reads stop at the end of the
// memory; a write that does not fit is refused and sets the error flag.
class CByteView : public CByteStream {
public:
    CByteView() : CByteView(static_cast<const void*>(nullptr), 0) {}
    CByteView(const void* data, std::int64_t size);
    // A writable view.
    CByteView(void* data, std::int64_t size);

    void ReserveRead(std::int64_t) override {}
    void ReserveWrite(std::int64_t) override {}
    int Underflow(void*, int) override { return 0; }
    int Overflow(const void* src, int n) override;
    void Seek(std::int64_t offset) override;
};

// A window of (at least) 1 KB that slides over a disk file.
class CBufferedFileStream : public CByteStream {
public:
    static constexpr std::int64_t kWindowSize = 1024;

    CBufferedFileStream() = default;
    ~CBufferedFileStream() override;

    // mode is a stdio mode: "rb", "r+b", "wb" or "w+b" (the 'b' is optional).
    // Writes back and closes a file already open. Sets the flags to `flags`;
    // the error flag when the file cannot be opened.
    bool Open(const char* path, const char* mode, std::int32_t flags);
    // Writes the window back when it was written, then closes the file.
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    void ReserveRead(std::int64_t n) override;
    void ReserveWrite(std::int64_t n) override;
    void Sync() override;
    int Underflow(void* dst, int n) override;
    int Overflow(const void* src, int n) override;
    void Seek(std::int64_t offset) override;

    // Writes the window back when it was written, then loads it at `offset`
    // keeping the absolute position and data end.
    void LoadWindow(std::int64_t offset);

private:
    void WriteBack();
    void GrowWindow(std::int64_t size);
    void ReloadAtPosition();

    CRawFile file_;
    std::vector<std::uint8_t> window_;
    // Highest window offset written since the last write-back: a seek back
    // inside the window must not lose what was written after the new position.
    std::int64_t dirtyEnd_ = 0;
};

// Reads or writes bits and bytes directly in the window of a byte stream.
// Bits are packed least significant first into bit bytes that sit in the byte
// sequence where the first of their bits was written; raw bytes follow them.
// Every access is bounded: reads by the stream's data end, writes by the
// room reserved. A read past the end yields zeros, a write past the end is
// dropped; both set the error flag here and in the stream.
class CBitStream {
public:
    // Asks the stream to make n bytes readable, then starts at its position.
    void BeginRead(CByteStream& stream, std::int64_t n);
    // Sets the stream's written flag, asks for room for n bytes, starts at its position.
    void BeginWrite(CByteStream& stream, std::int64_t n);

    int ReadBit() {
        if (held_ == 0) {
            bits_ = NextByte();
            held_ = 8;
        }
        int bit = static_cast<int>(bits_ & 1u);
        bits_ >>= 1;
        --held_;
        return bit;
    }
    // n from 0 to 24.
    std::uint32_t ReadBits(int n);
    // n from 0 to 24; the low n bits of value.
    void WriteBits(std::uint32_t value, int n);
    // False when the bytes ran past the end (the missing ones are zero).
    bool ReadBytes(void* dst, std::int64_t n);
    // The n bytes at the cursor, in place, and moves past them; none (and the
    // error flag) when fewer are left. Valid until the stream's window moves.
    const std::uint8_t* ReadSpan(std::int64_t n);
    // Bytes between the cursor and the end.
    std::int64_t GetAvailable() const { return end_ - cursor_; }
    void WriteBytes(const void* src, std::int64_t n);

    // Stores the held bits, puts the stream's position at the cursor and syncs it.
    void EndWrite();
    // Puts the stream's position at the cursor.
    void EndRead();

    bool HasError() const { return error_; }
    // Window offset of the cursor in the stream.
    std::int64_t GetCursor() const { return cursor_; }

private:
    std::uint8_t NextByte() {
        if (cursor_ < end_)
            return stream_->begin_[cursor_++];
        Fail();
        return 0;
    }
    void Fail();
    void ReserveBitByte();

    CByteStream* stream_ = nullptr;
    std::int64_t cursor_ = 0;    // window offset of the next byte
    std::int64_t end_ = 0;       // reading: the data end (within the window); writing: the window end
    std::int64_t reserved_ = -1; // window offset of the open bit byte; -1 for none
    std::uint32_t bits_ = 0;
    int held_ = 0;
    bool error_ = false;
};

// Readers of u32-length-prefixed strings in raw memory, for the figure
// loaders. The cursor is advanced past what was read; the string ends at its
// first zero byte. False, with nothing consumed, when the length runs past end.
bool ReadLenCString(std::string& target, const std::uint8_t*& cursor, const std::uint8_t* end);
// The same for strings of at most 4,095 bytes; longer ones are refused.
bool ReadLenStdString(std::string& target, const std::uint8_t*& cursor, const std::uint8_t* end);
