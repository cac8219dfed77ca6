// Seekable byte streams: the abstract CStream with its common codings, a
// growable memory stream that can pack single bits between its bytes, and a
// stream over a disk file.
//
// All multi-byte values are little-endian, written field by field. Streams are
// fed by save files and network data, so every length read from one is checked
// against the bytes that are actually there.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/raw_file.h"

// A stream's version before a signature has been read: every version test passes.
constexpr std::int32_t kNewestStreamVersion = 2000000000;

class CStream {
public:
    CStream() = default;
    virtual ~CStream() = default;

    // Returns the number of bytes delivered.
    virtual int Read(void* dst, int n) = 0;
    virtual int Write(const void* src, int n) = 0;
    // Absolute position from the start.
    virtual void Seek(int position) = 0;
    virtual int GetSize() = 0;
    virtual int GetPosition() = 0;
    virtual void Clear() = 0;
    // Replaces or extends the content with the whole source.
    virtual void CopyFrom(CStream& source);

    bool IsGood() const { return good_ != 0; }
    void SetGood(bool good) { good_ = good ? 1 : 0; }
    bool IsReading() const { return reading_ != 0; }
    void SetReading(bool reading) { reading_ = reading ? 1 : 0; }
    std::int32_t GetVersion() const { return version_; }
    void SetVersion(std::int32_t version) { version_ = version; }

    // Bytes between the position and the end (0 when the position lies beyond).
    std::int64_t GetRemaining();

    // Little-endian values. A short read clears the good flag and yields 0.
    void WriteUInt8(std::uint8_t v);
    void WriteInt8(std::int8_t v) { WriteUInt8(static_cast<std::uint8_t>(v)); }
    void WriteUInt16(std::uint16_t v);
    void WriteInt16(std::int16_t v) { WriteUInt16(static_cast<std::uint16_t>(v)); }
    void WriteUInt32(std::uint32_t v);
    void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
    void WriteFloat(float v);
    std::uint8_t ReadUInt8();
    std::int8_t ReadInt8() { return static_cast<std::int8_t>(ReadUInt8()); }
    std::uint16_t ReadUInt16();
    std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    float ReadFloat();

    // Reads up to `size` bytes or through a zero byte; the last byte of the
    // buffer is always set to zero. Nothing happens when size is below 1.
    void ReadString(char* buffer, int size);
    // Reads through a zero byte or the end of the data.
    std::string ReadCString();
    // Writes the text and its zero byte.
    void WriteCString(const char* text);

    // Whole content of `source` as a length-prefixed block (two- or four-byte prefix).
    void WriteBlock(CStream& source);
    // Reads a block into the emptied target. False (and good cleared) when the
    // prefix or the body is cut short; the target is then left empty.
    bool ReadBlock(CStream& target);

    void WriteSignature(std::int32_t magic, std::int32_t version);
    bool ReadSignature(std::int32_t magic, std::int32_t maxVersion, std::int32_t minVersion);

    // [int32 tag][int32 length + 1][length bytes]
    void WriteTaggedBlock(std::int32_t tag, CStream& source);
    bool ReadTaggedBlock(std::int32_t& tag, CStream& target);
    bool FindTaggedBlock(std::int32_t tag, CStream& target);

    // Appends the run-length difference of `current` against `base`; nothing
    // when their sizes differ.
    void WriteDelta(CStream& base, CStream& current);
    // Rebuilds the data a delta describes. False when the delta is malformed
    // (runs beyond the base, cut short); what was rebuilt so far stays.
    bool ApplyDelta(CStream& base, CStream& delta);

protected:
    // Drains the source from its current position into this stream, in
    // blocks; stops after `limit` bytes or when the source runs dry. Returns
    // the bytes copied.
    std::int64_t Pump(CStream& source, std::int64_t limit);
    // Copies the next `length` bytes into `target`. A length that is negative
    // or beyond what is left fails this stream; a short copy also empties `target`.
    bool PumpBlockBody(CStream& target, std::int64_t length);

    std::uint8_t reading_ = 0;
    std::uint8_t good_ = 1;
    std::int32_t version_ = kNewestStreamVersion;
};

class CMemoryStream : public CStream {
public:
    CMemoryStream() = default;
    ~CMemoryStream() override = default;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // The basic operations are final and their common cases inline: the
    // delta coders call them for every field of every object each tick.
    int Read(void* dst, int n) final;
    // Returns the new position.
    int Write(const void* src, int n) final {
        // An append or overwrite inside the buffer needs no growth and no gap fill.
        if (n > 0 && src && position_ <= size_ && n <= capacity_ - position_) {
            std::memcpy(buffer_.get() + position_, src, static_cast<std::size_t>(n));
            position_ += n;
            if (position_ > size_)
                size_ = position_;
            return position_;
        }
        return WriteSlow(src, n);
    }
    void Seek(int position) final {
        if (position < 0) {
            good_ = 0;
            position = 0;
        }
        position_ = position;
        StorePendingBits();
        EndBits();
    }
    int GetSize() final { return size_; }
    int GetPosition() final { return position_; }
    void Clear() final;
    void CopyFrom(CStream& source) override;

    // Position 0 and size n, keeping the data; grows to n + n/2 + 16.
    void SetSize(int n);
    // Position 0 and size n; drops the content when it must grow.
    void Resize(int n) {
        if (n < 0)
            n = 0;
        if (n > size_) {
            ResizeUp(n);
            return;
        }
        StorePendingBits();
        EndBits();
        position_ = 0;
        size_ = n;
    }

    void WriteBit(bool bit) {
        bit_mask_ <<= 1;
        if (bit_mask_ > 128)
            BeginBitByte();
        if (bit)
            pending_bits_ = static_cast<std::uint8_t>(pending_bits_ | bit_mask_);
    }
    bool ReadBit();
    void BeginBitByte();
    void FlushBits() {
        StorePendingBits();
        EndBits();
    }

    std::uint8_t* GetBuffer() { return buffer_.get(); }
    const std::uint8_t* GetBuffer() const { return buffer_.get(); }
    int GetCapacity() const { return capacity_; }

private:
    int WriteSlow(const void* src, int n);
    void ResizeUp(int n);
    void StorePendingBits() {
        if (bit_byte_position_ >= 0 && bit_byte_position_ < capacity_)
            buffer_[static_cast<std::size_t>(bit_byte_position_)] = pending_bits_;
    }
    void EndBits() {
        bit_byte_position_ = -1;
        bit_mask_ = 128;
    }
    // Replaces the buffer by one of `capacity` zeroed bytes holding the first
    // `keep` bytes of the old one.
    void Reallocate(std::int64_t capacity, int keep);

    // Ordered to leave no padding: coders keep many small streams side by side.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int32_t capacity_ = 0;
    std::int32_t position_ = 0;
    std::int32_t size_ = 0;
    std::int32_t bit_mask_ = 128;
    std::int32_t bit_byte_position_ = -1;
    std::uint8_t pending_bits_ = 0;
};

class CFileStream : public CStream {
public:
    // File-open flags as the callers pass them.
    static constexpr int kModeRead = 0;
    static constexpr int kModeWrite = 0x0001;
    static constexpr int kModeReadWrite = 0x0002;
    static constexpr int kModeCreate = 0x1000;
    static constexpr int kModeCreateWrite = kModeCreate | kModeWrite;

    CFileStream() = default;
    ~CFileStream() override = default;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Sets the good flag to the outcome and returns it.
    bool Open(const char* path, int mode);
    void Close() { file_.Close(); }
    bool IsOpen() const { return file_.IsOpen(); }

    int Read(void* dst, int n) override;
    int Write(const void* src, int n) override;
    void Seek(int position) override;
    int GetSize() override;
    int GetPosition() override;
    // Rewinds and sets good; the file is not truncated.
    void Clear() override;

    CRawFile& GetFile() { return file_; }

private:
    CRawFile file_;
};
