/*
 * Moves bytes, little-endian numbers, strings and bit fields through a window of memory. The
 * window is a growing buffer, a block owned by the caller or a part of a file; position_, dataEnd_
 * and the limits count from its start. Underflow and Overflow handle what the window cannot meet,
 * by loading, growing or refusing. Trouble is gathered in the error flag, which callers can test
 * after a run of calls. A bit session opens with a Begin call and closes with the matching End
 * call, and the stream must not be moved in between.
 */
#include "foundation/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"

// ---------------------------------------------------------------------------
// CByteStream

void CByteStream::CopyOut(void* dst, int n) {
    std::memcpy(dst, begin_ + position_, static_cast<std::size_t>(n));
    position_ += n;
}

void CByteStream::CopyIn(const void* src, int n) {
    std::memcpy(begin_ + position_, src, static_cast<std::size_t>(n));
    position_ += n;
}

// Delivers what is left, with zeros after it and the error flag set: at position 10 with data up
// to 13, a request for 8 gives 3 bytes and 5 zeros and returns 3. It copies all remaining data, so
// it must be called only when fewer than n bytes remain.
int CByteStream::ReadChecked(void* dst, int n) {
    flags_ |= kFlagError;
    std::memset(dst, 0, static_cast<std::size_t>(n));
    // Bytes written but not yet counted as data must not be dropped by moving
    // the position back to the data end.
    if (position_ > dataEnd_ && (flags_ & kFlagWritten))
        UpdateEnd();
    if (position_ >= dataEnd_) {
        if (dataEnd_ >= 0)
            position_ = dataEnd_;
        return 0;
    }
    int count = static_cast<int>(dataEnd_ - position_);
    if (dataEnd_ > limit_)
        return Underflow(dst, count);
    CopyOut(dst, count);
    return count;
}

void CByteStream::WriteUInt16(std::uint16_t v) {
    std::uint8_t b[2];
    PutU16LE(b, v);
    Write(b, 2);
}

void CByteStream::WriteUInt32(std::uint32_t v) {
    std::uint8_t b[4];
    PutU32LE(b, v);
    Write(b, 4);
}

void CByteStream::WriteFloat(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    WriteUInt32(u);
}

std::uint8_t CByteStream::ReadUInt8() {
    std::uint8_t b = 0;
    Read(&b, 1);
    return b;
}

std::uint16_t CByteStream::ReadUInt16() {
    std::uint8_t b[2];
    Read(b, 2);
    return GetU16LE(b);
}

std::uint32_t CByteStream::ReadUInt32() {
    std::uint8_t b[4];
    Read(b, 4);
    return GetU32LE(b);
}

float CByteStream::ReadFloat() {
    std::uint32_t u = ReadUInt32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

void CByteStream::WriteString(const char* begin, const char* end) {
    std::ptrdiff_t n = end - begin;
    if (n < 0 || n > 0x7FFFFFFF)
        ReportError("CByteStream::WriteString().\nString too long.\n");
    // The low bit of the prefix tells its size: 5 characters give the single byte 10, while 200
    // give 401, an odd number stored in four bytes.
    if (n < 128)
        WriteUInt8(static_cast<std::uint8_t>(2 * n));
    else
        WriteUInt32(static_cast<std::uint32_t>(2 * n + 1));
    Write(begin, static_cast<int>(n));
}

bool CByteStream::ReadString(std::string& target, int maxLength) {
    std::uint8_t prefix[4] = {0, 0, 0, 0};
    if (Read(prefix, 1) != 1)
        return false;
    std::uint32_t value = prefix[0];
    if (value & 1u) {
        if (Read(prefix + 1, 3) != 3)
            return false;
        value = GetU32LE(prefix);
    }
    std::int64_t length = value >> 1;
    if (maxLength > 0 && length > maxLength) {
        flags_ |= kFlagError;
        return false;
    }
    if (length > GetRemaining()) {
        flags_ |= kFlagError;
        return false;
    }
    // The length has been checked against the remaining data by now, so a damaged prefix cannot
    // inflate the window. Reserving brings the whole string into one piece for the assignment
    // below.
    ReserveRead(length);
    target.assign(reinterpret_cast<const char*>(begin_ + position_), static_cast<std::size_t>(length));
    position_ += length;
    Sync();
    return true;
}

// ---------------------------------------------------------------------------
// CByteBuffer

CByteBuffer::CByteBuffer() : storage_(32, 0) {
    begin_ = storage_.data();
    limit_ = writeLimit_ = static_cast<std::int64_t>(storage_.size());
    flags_ = 6;
}

CByteBuffer::CByteBuffer(const CByteBuffer& other) : CByteStream(), storage_(other.storage_) {
    begin_ = storage_.data();
    limit_ = writeLimit_ = static_cast<std::int64_t>(storage_.size());
    position_ = other.position_;
    dataEnd_ = other.dataEnd_;
    flags_ = other.flags_;
    base_ = 0;
}

void CByteBuffer::CopyContent(const CByteBuffer& other) {
    if (&other == this)
        return;
    storage_ = other.storage_;
    begin_ = storage_.data();
    limit_ = writeLimit_ = static_cast<std::int64_t>(storage_.size());
    position_ = other.position_;
    dataEnd_ = other.dataEnd_;
    flags_ = other.flags_;
}

void CByteBuffer::Grow(std::int64_t size) {
    if (size <= limit_)
        return;
    // Resizing may move the storage, so begin_ is taken again and pointers into the old window
    // become invalid. Offsets stay good.
    storage_.resize(static_cast<std::size_t>(size), 0);
    begin_ = storage_.data();
    limit_ = writeLimit_ = size;
}

void CByteBuffer::ReserveWrite(std::int64_t n) {
    // Grows past the need to keep repeated small writes cheap: position 30, n 10 and limit 32 give
    // 2 * 40 + 64 = 144.
    if (n > 0 && position_ + n > limit_)
        Grow(2 * (GetPosition() + n) + 64);
}

int CByteBuffer::Underflow(void*, int) {
    return 0;
}

int CByteBuffer::Overflow(const void* src, int n) {
    Grow(2 * (GetPosition() + n) + 64);
    CopyIn(src, n);
    return n;
}

void CByteBuffer::Seek(std::int64_t offset) {
    UpdateEnd();
    if (offset < 0) {
        flags_ |= kFlagError;
        return;
    }
    if (offset > limit_)
        Reserve(offset);
    position_ = offset;
}

void CByteBuffer::Reserve(std::int64_t offset) {
    Grow(2 * offset + 64);
}

// ---------------------------------------------------------------------------
// CByteView

CByteView::CByteView(const void* data, std::int64_t size) {
    // The memory is only read: every write goes to Overflow, which refuses it.
    begin_ = static_cast<std::uint8_t*>(const_cast<void*>(data));
    // The view keeps only the pointer, so the memory has to outlive it. A negative size gives an
    // empty view.
    limit_ = dataEnd_ = size > 0 ? size : 0;
    writeLimit_ = 0;
    flags_ = 2;
}

CByteView::CByteView(void* data, std::int64_t size) {
    begin_ = static_cast<std::uint8_t*>(data);
    limit_ = dataEnd_ = writeLimit_ = size > 0 ? size : 0;
    flags_ = 2;
}

int CByteView::Overflow(const void*, int) {
    flags_ |= kFlagError;
    return 0;
}

void CByteView::Seek(std::int64_t offset) {
    if (offset < 0 || offset > limit_) {
        flags_ |= kFlagError;
        position_ = limit_;
        return;
    }
    position_ = offset;
}

// ---------------------------------------------------------------------------
// CBufferedFileStream

CBufferedFileStream::~CBufferedFileStream() {
    Close();
}

bool CBufferedFileStream::Open(const char* path, const char* mode, std::int32_t flags) {
    Close();
    flags_ = flags;
    std::string m;
    // Dropping b and t makes rb+ the same as r+. A mode outside the four below, such as a, leaves
    // ok false and fails the open.
    for (const char* p = mode; p && *p; ++p)
        if (*p != 'b' && *p != 't')
            m += *p;
    bool ok = false;
    if (m == "r")
        ok = file_.Open(path, CRawFile::Mode::Read);
    else if (m == "r+")
        ok = file_.Open(path, CRawFile::Mode::ReadWrite);
    else if (m == "w")
        ok = file_.Open(path, CRawFile::Mode::CreateWrite);
    else if (m == "w+")
        ok = file_.Open(path, CRawFile::Mode::CreateWrite) && file_.Open(path, CRawFile::Mode::ReadWrite);
    if (!ok) {
        file_.Close();
        flags_ |= kFlagError;
        return false;
    }
    flags_ &= ~kFlagWritten;
    std::int64_t length = file_.GetLength();
    if (length < 0) {
        length = 0;
        flags_ |= kFlagError;
    }
    window_.assign(static_cast<std::size_t>(kWindowSize), 0);
    begin_ = window_.data();
    limit_ = writeLimit_ = kWindowSize;
    base_ = 0;
    position_ = 0;
    dataEnd_ = length;
    dirtyEnd_ = 0;
    LoadWindow(0);
    return true;
}

void CBufferedFileStream::Close() {
    if (file_.IsOpen()) {
        // Unwritten bytes exist only in the window, so they go out before the file is closed. The
        // error flag is kept, so a failed write can still be seen after Close.
        WriteBack();
        file_.Close();
    }
    window_.clear();
    window_.shrink_to_fit();
    begin_ = nullptr;
    position_ = limit_ = writeLimit_ = dataEnd_ = base_ = 0;
    dirtyEnd_ = 0;
}

void CBufferedFileStream::WriteBack() {
    if (!(flags_ & kFlagWritten))
        return;
    flags_ &= ~kFlagWritten;
    // Everything from the window start is written, not just the changed part, which is why the
    // window is filled from the file beforehand. dirtyEnd_ covers writes beyond the present
    // position.
    std::int64_t end = std::max(position_, dirtyEnd_);
    dirtyEnd_ = 0;
    if (end <= 0)
        return;
    if (!file_.Seek(base_) || file_.Write(begin_, end) != end)
        flags_ |= kFlagError;
    if (end > dataEnd_)
        dataEnd_ = end;
}

void CBufferedFileStream::LoadWindow(std::int64_t offset) {
    if (!file_.IsOpen())
        return;
    // Goes first because it saves bytes that the load overwrites, and because it may extend
    // dataEnd_, from which the file's end is computed next.
    WriteBack();
    std::int64_t fileEnd = base_ + dataEnd_;
    std::int64_t absolute = base_ + position_;
    // A file end of 5000, an offset of 4000 and a limit of 2048 give 1000 bytes to load; an offset
    // past the end gives 0.
    std::int64_t count = std::clamp<std::int64_t>(fileEnd - offset, 0, limit_);
    if (count > 0) {
        if (!file_.Seek(offset)) {
            flags_ |= kFlagError;
            count = 0;
        } else {
            std::int64_t got = file_.Read(begin_, count);
            if (got != count) {
                flags_ |= kFlagError;
                count = std::max<std::int64_t>(got, 0);
            }
        }
    }
    // Zeros past the loaded bytes, so that a gap left by a seek beyond the end
    // is written back as zeros.
    std::memset(begin_ + count, 0, static_cast<std::size_t>(limit_ - count));
    base_ = offset;
    position_ = absolute - offset;
    if (position_ < 0 || position_ > limit_)
        position_ = 0;
    // Being relative to the window start, it may exceed limit_ when more of the file follows, or
    // be negative when the window lies past the end.
    dataEnd_ = fileEnd - offset;
}

void CBufferedFileStream::GrowWindow(std::int64_t size) {
    if (size <= limit_)
        return;
    window_.resize(static_cast<std::size_t>(size), 0);
    begin_ = window_.data();
    limit_ = writeLimit_ = size;
}

void CBufferedFileStream::ReloadAtPosition() {
    if (position_ != 0)
        LoadWindow(GetPosition());
}

void CBufferedFileStream::ReserveRead(std::int64_t n) {
    if (!file_.IsOpen() || n <= 0 || position_ + n <= limit_)
        return;
    if (limit_ < n)
        GrowWindow(n + kWindowSize);
    // The window now holds n bytes; load it from the position.
    LoadWindow(GetPosition());
}

void CBufferedFileStream::ReserveWrite(std::int64_t n) {
    if (!file_.IsOpen() || n <= 0 || position_ + n <= limit_)
        return;
    if (limit_ < n)
        GrowWindow(n + kWindowSize);
    LoadWindow(GetPosition());
}

void CBufferedFileStream::Sync() {
    ReloadAtPosition();
}

int CBufferedFileStream::Underflow(void* dst, int n) {
    if (!file_.IsOpen()) {
        flags_ |= kFlagError;
        std::memset(dst, 0, static_cast<std::size_t>(n));
        return 0;
    }
    if (n > limit_) {
        // Too big for the window: straight from the file.
        WriteBack();
        std::int64_t absolute = GetPosition();
        std::int64_t want = std::clamp<std::int64_t>(base_ + dataEnd_ - absolute, 0, n);
        std::int64_t got = 0;
        if (want > 0 && file_.Seek(absolute))
            got = std::max<std::int64_t>(file_.Read(dst, want), 0);
        if (got < n) {
            flags_ |= kFlagError;
            std::memset(static_cast<std::uint8_t*>(dst) + got, 0, static_cast<std::size_t>(n - got));
        }
        // LoadWindow places the position by its old file offset, so it is set to the new window's
        // start afterwards.
        LoadWindow(absolute + got);
        position_ = 0;
        return static_cast<int>(got);
    }
    ReloadAtPosition();
    if (position_ + n > dataEnd_) {
        flags_ |= kFlagError;
        std::memset(dst, 0, static_cast<std::size_t>(n));
        int count = static_cast<int>(std::max<std::int64_t>(dataEnd_ - position_, 0));
        CopyOut(dst, count);
        return count;
    }
    CopyOut(dst, n);
    return n;
}

int CBufferedFileStream::Overflow(const void* src, int n) {
    if (!file_.IsOpen()) {
        flags_ |= kFlagError;
        return 0;
    }
    if (n > limit_) {
        // Too big for the window: straight to the file.
        WriteBack();
        std::int64_t absolute = GetPosition();
        std::int64_t put = 0;
        if (file_.Seek(absolute))
            put = std::max<std::int64_t>(file_.Write(src, n), 0);
        if (put < n)
            flags_ |= kFlagError;
        // Overwriting inside the file must not shorten it: 5000 bytes put at 2000 in a file of
        // 10000 leave the end at 10000. LoadWindow below relies on this value.
        std::int64_t fileEnd = std::max(base_ + dataEnd_, absolute + put);
        dataEnd_ = fileEnd - base_;
        LoadWindow(absolute + put);
        position_ = 0;
        return static_cast<int>(put);
    }
    ReloadAtPosition();
    // Set after the reload, whose WriteBack would clear it.
    flags_ |= kFlagWritten;
    CopyIn(src, n);
    return n;
}

void CBufferedFileStream::Seek(std::int64_t offset) {
    if (offset < 0) {
        flags_ |= kFlagError;
        return;
    }
    UpdateEnd();
    // Remembers how far the written bytes reach. After 50 bytes from the window start, going back
    // to 10 and writing 5 leaves the position at 15, yet WriteBack still has to send 50.
    if (flags_ & kFlagWritten)
        dirtyEnd_ = std::max(dirtyEnd_, position_);
    std::int64_t relative = offset - base_;
    if (relative >= 0 && relative <= limit_) {
        position_ = relative;
        return;
    }
    LoadWindow(offset);
    position_ = 0;
}

// ---------------------------------------------------------------------------
// CBitStream

void CBitStream::BeginRead(CByteStream& stream, std::int64_t n) {
    stream_ = &stream;
    // Comes before the cursor is taken, as it may move the window and change position_.
    stream.ReserveRead(n);
    cursor_ = stream.position_;
    end_ = std::max(cursor_, std::min(stream.dataEnd_, stream.limit_));
    reserved_ = -1;
    bits_ = 0;
    held_ = 0;
    error_ = false;
}

void CBitStream::BeginWrite(CByteStream& stream, std::int64_t n) {
    stream_ = &stream;
    stream.flags_ |= CByteStream::kFlagWritten;
    stream.ReserveWrite(n);
    // Reserving may have written the window back and cleared the flag; the
    // cursor's bytes still have to be written.
    stream.flags_ |= CByteStream::kFlagWritten;
    cursor_ = stream.position_;
    // Fixed for the whole session: later writes fail at this limit and do not enlarge the window,
    // so n must cover all bits and bytes to be written.
    end_ = std::max(cursor_, stream.writeLimit_);
    reserved_ = -1;
    bits_ = 0;
    held_ = 0;
    error_ = false;
}

void CBitStream::Fail() {
    error_ = true;
    if (stream_)
        stream_->flags_ |= CByteStream::kFlagError;
}

namespace {
constexpr std::int64_t kDroppedBitByte = -2; // a bit byte that found no room
}

// Bits and whole bytes share the stream. After 3 bits and 4 raw bytes, the bit byte is at offset 0
// and the raw bytes at 1 to 4; the next bit byte, needed after 8 bits, goes to 5.
void CBitStream::ReserveBitByte() {
    if (cursor_ < end_) {
        reserved_ = cursor_++;
        stream_->begin_[reserved_] = 0;
    } else {
        reserved_ = kDroppedBitByte;
        Fail();
    }
}

std::uint32_t CBitStream::ReadBits(int n) {
    if (n < 0 || n > 24)
        ReportError("CBitStream::ReadBits().\nBit count out of range.\n");
    // At most 23 bits are held when a byte is added, so bits_ never has to take more than 31. From
    // the byte 0xAD, a read of 3 bits gives 5 and the next 5 bits give 21.
    while (held_ < n) {
        bits_ |= static_cast<std::uint32_t>(NextByte()) << held_;
        held_ += 8;
    }
    std::uint32_t value = bits_ & ((1u << n) - 1u);
    bits_ >>= n;
    held_ -= n;
    return value;
}

void CBitStream::WriteBits(std::uint32_t value, int n) {
    if (n < 0 || n > 24)
        ReportError("CBitStream::WriteBits().\nBit count out of range.\n");
    if (n == 0)
        return;
    if (reserved_ == -1)
        ReserveBitByte();
    bits_ |= (value & ((1u << n) - 1u)) << held_;
    held_ += n;
    // A full byte waits until another bit comes, because ReadBits too fetches a byte only when it
    // needs one. Reserving earlier would put the next bit byte before raw bytes that the reader
    // expects first. The 8 bits held at most plus 24 new ones just fit into 32.
    while (held_ > 8) {
        if (reserved_ >= 0)
            stream_->begin_[reserved_] = static_cast<std::uint8_t>(bits_);
        ReserveBitByte();
        bits_ >>= 8;
        held_ -= 8;
    }
}

bool CBitStream::ReadBytes(void* dst, std::int64_t n) {
    if (n <= 0)
        return true;
    std::int64_t available = end_ - cursor_;
    if (n <= available) {
        std::memcpy(dst, stream_->begin_ + cursor_, static_cast<std::size_t>(n));
        cursor_ += n;
        return true;
    }
    if (available > 0)
        std::memcpy(dst, stream_->begin_ + cursor_, static_cast<std::size_t>(available));
    else
        available = 0;
    std::memset(static_cast<std::uint8_t*>(dst) + available, 0, static_cast<std::size_t>(n - available));
    cursor_ += available;
    Fail();
    return false;
}

const std::uint8_t* CBitStream::ReadSpan(std::int64_t n) {
    // The result points into the stream's window and is valid only until the window is loaded anew
    // or resized. A failure leaves the cursor where it was.
    if (!stream_ || n < 0 || n > end_ - cursor_) {
        Fail();
        return nullptr;
    }
    const std::uint8_t* span = stream_->begin_ + cursor_;
    cursor_ += n;
    return span;
}

void CBitStream::WriteBytes(const void* src, std::int64_t n) {
    if (n <= 0)
        return;
    if (n > end_ - cursor_) {
        Fail();
        return;
    }
    std::memcpy(stream_->begin_ + cursor_, src, static_cast<std::size_t>(n));
    cursor_ += n;
}

void CBitStream::EndWrite() {
    if (!stream_)
        return;
    // Stores the last, possibly partly filled byte, whose unused high bits are 0. The stream's
    // position then moves past the written bytes; until here it is where BeginWrite left it.
    if (held_ > 0 && reserved_ >= 0)
        stream_->begin_[reserved_] = static_cast<std::uint8_t>(bits_);
    reserved_ = -1;
    held_ = 0;
    bits_ = 0;
    stream_->position_ = cursor_;
    stream_->Sync();
}

void CBitStream::EndRead() {
    // Bits left over from the last byte read are dropped, since the cursor already stands behind
    // that byte.
    if (stream_)
        stream_->position_ = cursor_;
}

// ---------------------------------------------------------------------------
// u32-prefixed strings in raw memory

namespace {

bool ReadLenString(std::string& target, const std::uint8_t*& cursor, const std::uint8_t* end,
                   std::uint32_t maxLength) {
    if (!cursor || !end || end < cursor || end - cursor < 4)
        return false;
    std::uint32_t n = GetU32LE(cursor);
    if (n > maxLength || static_cast<std::int64_t>(n) > (end - cursor) - 4)
        return false;
    const char* bytes = reinterpret_cast<const char*>(cursor + 4);
    const void* zero = std::memchr(bytes, 0, n);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : n;
    target.assign(bytes, length);
    // The cursor passes all n bytes though the string stops at the first zero: for n = 8 holding
    // abc and zeros, target gets 3 characters and the cursor moves 12.
    cursor += 4 + static_cast<std::size_t>(n);
    return true;
}

} // namespace

bool ReadLenCString(std::string& target, const std::uint8_t*& cursor, const std::uint8_t* end) {
    return ReadLenString(target, cursor, end, 0xFFFFFFFFu);
}

// The limit applies to the stored length, so a block of 4096 is refused even if a zero ends its
// text early.
bool ReadLenStdString(std::string& target, const std::uint8_t*& cursor, const std::uint8_t* end) {
    return ReadLenString(target, cursor, end, 4095);
}
