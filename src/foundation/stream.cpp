/*
 * Codes numbers, strings, length-prefixed blocks and run-length deltas on top of the virtual Read,
 * Write and Seek, then implements those for memory and for disk files. Block readers empty the
 * target, decode a length and hand the copy to PumpBlockBody, which checks it against what is
 * left. The good flag is sticky: later successful Read and Write calls do not raise it again. In
 * the memory stream, bits gather in a pending byte that reaches the buffer only when stored, for
 * instance by Seek or FlushBits, so do that before using the buffer directly.
 */
#include "foundation/stream.h"

#include "foundation/little_endian.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kCopyBlock = 1024;
// Longest block that the two-byte prefix carries.
constexpr std::int64_t kShortBlockLimit = 30000;

std::int32_t LoadInt32(const std::uint8_t* b) {
    return static_cast<std::int32_t>(GetU32LE(b));
}

} // namespace

// ---------------------------------------------------------------------------
// CStream

void CStream::CopyFrom(CStream& source) {
    // The source is rewound but this stream is not: the copy lands at its current position.
    source.Seek(0);
    source.SetReading(true);
    SetReading(false);
    std::uint8_t block[kCopyBlock];
    for (;;) {
        int got = source.Read(block, kCopyBlock);
        if (got <= 0)
            break;
        Write(block, got);
    }
}

std::int64_t CStream::GetRemaining() {
    std::int64_t left = static_cast<std::int64_t>(GetSize()) - GetPosition();
    return left > 0 ? left : 0;
}

std::int64_t CStream::Pump(CStream& source, std::int64_t limit) {
    std::uint8_t block[kCopyBlock];
    std::int64_t done = 0;
    while (done < limit) {
        // Asks for no more than the limit leaves, so a source that holds enough is not read past
        // its end and keeps its good flag. A limit of 2500 is read as 1024, 1024 and 452.
        int want = static_cast<int>(std::min<std::int64_t>(kCopyBlock, limit - done));
        int got = source.Read(block, want);
        if (got <= 0)
            break;
        Write(block, got);
        done += got;
        if (got < want)
            break;
    }
    return done;
}

void CStream::WriteUInt8(std::uint8_t v) {
    Write(&v, 1);
}

void CStream::WriteUInt16(std::uint16_t v) {
    // Shifting the bytes out keeps the stored order independent of the machine's own.
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Write(b, 2);
}

void CStream::WriteUInt32(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    Write(b, 4);
}

void CStream::WriteFloat(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteUInt32(bits);
}

std::uint8_t CStream::ReadUInt8() {
    std::uint8_t b = 0;
    if (Read(&b, 1) != 1) {
        good_ = 0;
        return 0;
    }
    return b;
}

std::uint16_t CStream::ReadUInt16() {
    std::uint8_t b[2] = {0, 0};
    if (Read(b, 2) != 2) {
        good_ = 0;
        return 0;
    }
    return GetU16LE(b);
}

std::uint32_t CStream::ReadUInt32() {
    std::uint8_t b[4] = {0, 0, 0, 0};
    if (Read(b, 4) != 4) {
        good_ = 0;
        return 0;
    }
    return static_cast<std::uint32_t>(LoadInt32(b));
}

float CStream::ReadFloat() {
    std::uint32_t bits = ReadUInt32();
    // After a short read bits is 0, which is the pattern of 0.0f.
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void CStream::ReadString(char* buffer, int size) {
    if (!buffer || size < 1)
        return;
    for (int i = 0; i < size; ++i) {
        char c = 0;
        // A failed read counts as the terminator.
        if (Read(&c, 1) != 1)
            c = 0;
        buffer[i] = c;
        if (c == 0)
            break;
    }
    // With size 4 and the data "abcdef", four bytes are consumed but the d gives way to the zero,
    // leaving "abc".
    buffer[size - 1] = 0;
}

std::string CStream::ReadCString() {
    std::string text;
    for (;;) {
        char c = 0;
        if (Read(&c, 1) != 1 || c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

void CStream::WriteCString(const char* text) {
    // A null text is stored like an empty one, as a single zero byte.
    if (!text)
        text = "";
    Write(text, static_cast<int>(std::strlen(text)) + 1);
}

void CStream::WriteBlock(CStream& source) {
    std::int64_t n = source.GetSize();
    // Bit 0 of the prefix tells its width: even means two bytes, odd means four. A length of 300
    // is stored as 600; 40000 is stored as 80001. The limit doubled is 60000, which still fits 16
    // bits.
    if (n <= kShortBlockLimit) {
        WriteUInt16(static_cast<std::uint16_t>(n * 2));
    } else {
        // The length shifted left keeps 31 bits; a larger block cannot be coded.
        n = std::min<std::int64_t>(n, INT32_MAX);
        WriteUInt32(static_cast<std::uint32_t>(n * 2 + 1));
    }
    source.Seek(0);
    Pump(source, n);
}

bool CStream::ReadBlock(CStream& target) {
    target.Clear();
    target.Seek(0);
    std::uint8_t low[2] = {0, 0};
    if (Read(low, 2) != 2) {
        good_ = 0;
        return false;
    }
    std::uint32_t value = GetU16LE(low);
    // The low half comes first, so the width bit is already known after two bytes. For 80001 the
    // high half is then added and the shift below gives 40000 back.
    if (value & 1) {
        std::uint8_t high[2] = {0, 0};
        if (Read(high, 2) != 2) {
            good_ = 0;
            return false;
        }
        value |= std::uint32_t(GetU16LE(high)) << 16;
    }
    if (!PumpBlockBody(target, value >> 1))
        return false;
    target.Seek(0);
    return true;
}

bool CStream::PumpBlockBody(CStream& target, std::int64_t length) {
    // A corrupt length fails here, before a single byte is copied or the target grows.
    if (length < 0 || length > GetRemaining()) {
        good_ = 0;
        return false;
    }
    if (target.Pump(*this, length) != length) {
        good_ = 0;
        target.Clear();
        target.Seek(0);
        return false;
    }
    return true;
}

void CStream::WriteSignature(std::int32_t magic, std::int32_t version) {
    WriteInt32(magic);
    WriteInt32(version);
    // Keeps the version on the stream, as ReadSignature does, so GetVersion answers alike on both
    // sides.
    version_ = version;
}

bool CStream::ReadSignature(std::int32_t magic, std::int32_t maxVersion, std::int32_t minVersion) {
    std::uint8_t b[4] = {0, 0, 0, 0};
    if (Read(b, 4) != 4)
        return false;
    std::int32_t got = LoadInt32(b);
    // A mismatch returns with the four bytes consumed; the position is not restored, and version_
    // changes only when both tests pass. Both version limits are inclusive.
    if (got != magic)
        return false;
    if (Read(b, 4) != 4)
        return false;
    std::int32_t version = LoadInt32(b);
    if (version > maxVersion || version < minVersion)
        return false;
    version_ = version;
    return true;
}

void CStream::WriteTaggedBlock(std::int32_t tag, CStream& source) {
    // One below the maximum, so that the stored n + 1 still fits an int32. A body of 10 bytes
    // stores 11.
    std::int64_t n = std::min<std::int64_t>(source.GetSize(), INT32_MAX - 1);
    WriteInt32(tag);
    WriteInt32(static_cast<std::int32_t>(n + 1));
    source.Seek(0);
    Pump(source, n);
}

bool CStream::ReadTaggedBlock(std::int32_t& tag, CStream& target) {
    target.Clear();
    target.Seek(0);
    std::uint8_t b[4] = {0, 0, 0, 0};
    if (Read(b, 4) != 4) {
        good_ = 0;
        return false;
    }
    std::int32_t got_tag = LoadInt32(b);
    if (Read(b, 4) != 4) {
        good_ = 0;
        return false;
    }
    std::int64_t stored = LoadInt32(b);
    // The stored length counts one more than the body; 0 or less is no block.
    if (!PumpBlockBody(target, stored - 1))
        return false;
    // The caller's tag is set only once the whole body has arrived.
    tag = got_tag;
    target.SetReading(false);
    target.Seek(0);
    return true;
}

bool CStream::FindTaggedBlock(std::int32_t tag, CStream& target) {
    // The search covers the stream from its start, whatever the position was, and clears an
    // earlier failure. Each block passed over is copied into the target and dropped by the next
    // read. After a hit, this stream stands just behind the block; a miss ends on a failed read
    // and leaves the good flag down.
    Seek(0);
    SetReading(true);
    good_ = 1;
    std::int32_t got = 0;
    while (ReadTaggedBlock(got, target)) {
        if (got == tag)
            return true;
    }
    target.Clear();
    return false;
}

namespace {

// Fills a run's count byte in place and returns to the end.
void PutCount(CStream& out, int slot, int count) {
    int end = out.GetPosition();
    out.Seek(slot);
    out.WriteUInt8(static_cast<std::uint8_t>(count));
    out.Seek(end);
}

} // namespace

void CStream::WriteDelta(CStream& base, CStream& current) {
    int total = base.GetSize();
    if (total != current.GetSize())
        return;
    base.Seek(0);
    current.Seek(0);

    // The output alternates an equal count, a fresh count and that many fresh bytes. A count is
    // known only when its run ends, so slot remembers where its byte was reserved. Base 1 2 3 4
    // against current 1 2 9 4 gives 2, 1, 9, 1, 0.
    int slot = GetPosition();
    WriteUInt8(0);
    bool same_run = true;
    int run = 0;
    std::uint8_t bb[kCopyBlock];
    std::uint8_t cb[kCopyBlock];
    for (int done = 0; done < total;) {
        int want = std::min(kCopyBlock, total - done);
        int got_b = base.Read(bb, want);
        int got_c = current.Read(cb, want);
        // A source that delivers less than it claims is compared as zeros.
        if (got_b < want)
            std::memset(bb + std::max(got_b, 0), 0, static_cast<std::size_t>(want - std::max(got_b, 0)));
        if (got_c < want)
            std::memset(cb + std::max(got_c, 0), 0, static_cast<std::size_t>(want - std::max(got_c, 0)));
        for (int i = 0; i < want; ++i) {
            std::uint8_t b = bb[i];
            std::uint8_t c = cb[i];
            if (b == c) {
                if (same_run) {
                    // A count byte holds at most 255, so a longer run is split by an empty fresh
                    // run to keep the alternation. 300 equal bytes become 255, 0, 45, 0.
                    if (run == 255) {
                        PutCount(*this, slot, 255);
                        WriteUInt8(0);
                        slot = GetPosition();
                        WriteUInt8(0);
                        run = 1;
                    } else {
                        ++run;
                    }
                } else {
                    PutCount(*this, slot, run);
                    slot = GetPosition();
                    WriteUInt8(0);
                    same_run = true;
                    run = 1;
                }
            } else {
                if (same_run) {
                    // If the very first bytes differ, this stores an equal count of 0, so the
                    // output still opens with an equal run.
                    PutCount(*this, slot, run);
                    slot = GetPosition();
                    WriteUInt8(0);
                    same_run = false;
                    run = 1;
                } else if (run == 255) {
                    PutCount(*this, slot, 255);
                    WriteUInt8(0);
                    slot = GetPosition();
                    WriteUInt8(0);
                    run = 1;
                } else {
                    ++run;
                }
                // Must follow the slot handling above, so that the byte lands behind the count of
                // its own run.
                WriteUInt8(c);
            }
        }
        done += want;
    }
    PutCount(*this, slot, run);
    // When the data ends in an equal run, this is the fresh count that completes the pair.
    WriteUInt8(0);
}

bool CStream::ApplyDelta(CStream& base, CStream& delta) {
    std::int64_t total = base.GetSize();
    base.Seek(0);
    Seek(0);
    if (total == 0)
        return true;
    std::int64_t done = 0;
    while (done < total) {
        std::uint8_t count = 0;
        if (delta.Read(&count, 1) != 1)
            return false;
        std::int64_t same = count;
        // Runs are tested against the base size before copying, so a malformed count cannot carry
        // the result beyond it.
        if (done + same > total)
            return false;
        if (Pump(base, same) != same)
            return false;
        done += same;
        // A delta that stops after an equal count is accepted if that run completed the data.
        if (delta.Read(&count, 1) != 1)
            return done == total;
        std::int64_t fresh = count;
        if (done + fresh > total)
            return false;
        // The fresh bytes replace the same number of base bytes, so the base skips them to stay
        // level with the output.
        base.Seek(static_cast<int>(base.GetPosition() + fresh));
        if (Pump(delta, fresh) != fresh)
            return false;
        done += fresh;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CMemoryStream

void CMemoryStream::Reallocate(std::int64_t capacity, int keep) {
    capacity = std::min<std::int64_t>(capacity, INT32_MAX);
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[static_cast<std::size_t>(capacity)]());
    keep = std::min<int>(keep, static_cast<int>(capacity));
    // Copies before the old buffer is released by the move below; a stream without a buffer has
    // nothing to copy.
    if (buffer_ && keep > 0)
        std::memcpy(fresh.get(), buffer_.get(), static_cast<std::size_t>(std::min(keep, capacity_)));
    buffer_ = std::move(fresh);
    capacity_ = static_cast<std::int32_t>(capacity);
}

int CMemoryStream::Read(void* dst, int n) {
    if (n <= 0 || !dst)
        return 0;
    // The sum is formed in 64 bits because position plus n can exceed an int. With size 10,
    // position 8 and n = 4, the flag drops, dst is zeroed, two bytes are copied and 2 is returned.
    if (static_cast<std::int64_t>(position_) + n > size_) {
        good_ = 0;
        std::memset(dst, 0, static_cast<std::size_t>(n));
        n = size_ - position_;
        if (n <= 0)
            return 0;
    }
    std::memcpy(dst, buffer_.get() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int CMemoryStream::WriteSlow(const void* src, int n) {
    if (n <= 0 || !src)
        return position_;
    std::int64_t end = static_cast<std::int64_t>(position_) + n;
    // The unchanged position tells the caller that nothing was written.
    if (end > INT32_MAX) {
        good_ = 0;
        return position_;
    }
    if (end > capacity_) {
        // Doubling keeps appends cheap; a write after a far seek needs at least its end.
        std::int64_t grown = (static_cast<std::int64_t>(capacity_) + n) * 2;
        // With capacity 20, position 100 and n = 4, doubling gives 48, so the end, 104, wins.
        // Reallocate caps the size at INT32_MAX, which end never exceeds here.
        Reallocate(std::max(grown, end), size_);
    }
    // Bytes between the old end and a write beyond it must not carry stale data into a save.
    if (position_ > size_)
        std::memset(buffer_.get() + size_, 0, static_cast<std::size_t>(position_ - size_));
    std::memcpy(buffer_.get() + position_, src, static_cast<std::size_t>(n));
    position_ = static_cast<std::int32_t>(end);
    if (position_ > size_)
        size_ = position_;
    return position_;
}

void CMemoryStream::Clear() {
    buffer_.reset();
    capacity_ = 0;
    position_ = 0;
    size_ = 0;
    good_ = 1;
    // Pending bits are dropped, not stored, as their buffer is gone.
    pending_bits_ = 0;
    EndBits();
}

void CMemoryStream::CopyFrom(CStream& source) {
    source.Seek(0);
    int n = source.GetSize();
    // Unlike the base class version, this replaces the content. SetSize makes room for n bytes, so
    // the source can read straight into the buffer.
    SetSize(n);
    int got = source.Read(buffer_.get(), n);
    if (got < n) {
        // The source held less than it claimed: keep only what came.
        good_ = 0;
        size_ = std::max(got, 0);
    }
    Seek(0);
}

void CMemoryStream::SetSize(int n) {
    if (n < 0)
        n = 0;
    // Must come before the reallocation, so that the pending bits are copied along with the data.
    StorePendingBits();
    if (n > capacity_)
        Reallocate(static_cast<std::int64_t>(n) + n / 2 + 16, size_);
    else if (n > size_)
        std::memset(buffer_.get() + size_, 0, static_cast<std::size_t>(n - size_));
    EndBits();
    position_ = 0;
    size_ = n;
}

void CMemoryStream::ResizeUp(int n) {
    if (n > capacity_) {
        // Released first, so the old and new buffers do not exist together. The new one has
        // exactly n bytes, without the slack SetSize adds.
        buffer_.reset();
        capacity_ = 0;
        Reallocate(n, 0);
    } else {
        StorePendingBits();
        if (n > size_)
            std::memset(buffer_.get() + size_, 0, static_cast<std::size_t>(n - size_));
    }
    EndBits();
    position_ = 0;
    size_ = n;
}

bool CMemoryStream::ReadBit() {
    // A mask of 128 means the current byte is used up or none was begun, so the shift to 256
    // fetches the next. Bits come lowest first: a byte of 5 yields 1, 0, 1 and five zeros. Past
    // the end, b stays 0 and the bits read as false.
    bit_mask_ <<= 1;
    if (bit_mask_ > 128) {
        bit_mask_ = 1;
        std::uint8_t b = 0;
        Read(&b, 1);
        pending_bits_ = b;
    }
    return (pending_bits_ & bit_mask_) != 0;
}

void CMemoryStream::BeginBitByte() {
    StorePendingBits();
    std::uint8_t zero = 0;
    // The byte is reserved now and filled later, so whole bytes written meanwhile go behind it.
    // Its place is kept as an index, which stays valid when Write moves the buffer.
    int reserved = position_;
    Write(&zero, 1);
    bit_byte_position_ = reserved;
    pending_bits_ = 0;
    bit_mask_ = 1;
}

// ---------------------------------------------------------------------------
// CFileStream

bool CFileStream::Open(const char* path, int mode) {
    CRawFile::Mode raw;
    int access = mode & 0x0003;
    bool create = (mode & kModeCreate) != 0;
    // Access value 3 and unknown flag bits are refused, and a file opened earlier is closed too.
    // Create with read access falls under CreateWrite below.
    if ((mode & ~(kModeCreate | 0x0003)) != 0 || access == 3) {
        file_.Close();
        good_ = 0;
        return false;
    }
    if (create)
        raw = access == kModeReadWrite ? CRawFile::Mode::CreateReadWrite : CRawFile::Mode::CreateWrite;
    else if (access == kModeWrite)
        raw = CRawFile::Mode::Write;
    else if (access == kModeReadWrite)
        raw = CRawFile::Mode::ReadWrite;
    else
        raw = CRawFile::Mode::Read;
    good_ = file_.Open(path, raw) ? 1 : 0;
    return good_ != 0;
}

int CFileStream::Read(void* dst, int n) {
    if (n <= 0 || !dst)
        return 0;
    std::int64_t got = file_.Read(dst, n);
    // Unlike the memory stream, this method does not itself zero the rest of dst.
    if (got < n)
        good_ = 0;
    return static_cast<int>(got);
}

int CFileStream::Write(const void* src, int n) {
    if (n <= 0 || !src)
        return GetPosition();
    if (file_.Write(src, n) != n)
        good_ = 0;
    // Returning the position lets a caller detect a short write by comparing it with the one
    // before.
    return GetPosition();
}

void CFileStream::Seek(int position) {
    // A negative position is refused without moving, whereas the memory stream goes to 0.
    if (position < 0 || !file_.Seek(position))
        good_ = 0;
}

int CFileStream::GetSize() {
    // Capped, since the interface counts in int; bytes beyond that are outside what GetRemaining
    // reports.
    return static_cast<int>(std::min<std::int64_t>(file_.GetLength(), INT32_MAX));
}

int CFileStream::GetPosition() {
    return static_cast<int>(std::min<std::int64_t>(file_.GetPosition(), INT32_MAX));
}

void CFileStream::Clear() {
    file_.Seek(0);
    good_ = 1;
}
