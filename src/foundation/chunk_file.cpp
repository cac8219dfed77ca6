/*
 * Reads and writes a file of nested chunks, each a u32 id and a u32 size that counts its own 8
 * header bytes, followed by the body. Cursors form a chain through their parents: they share one
 * file and its position, and an error raised by one is kept at the root for the whole chain. Bytes
 * consumed or produced are added to a cursor and to its ancestors, which is how a container knows
 * what is left of it or how large it has grown. A reader calls ReadHeader before the body, and the
 * next ReadHeader on that cursor steps over what was left unread. A writer either knows the body
 * length beforehand or brackets the body with BeginWrite and EndWrite.
 */
#include "foundation/chunk_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"

namespace {

constexpr std::int64_t kHeaderSize = 8;
// The size field is a u32 and includes the header, so a body may have at most this many bytes less
// 8.
constexpr std::int64_t kMaxChunkSize = 0xFFFFFFFF;
// Strings are read in pieces so that memory grows only with bytes that came.
constexpr std::int64_t kStringPiece = 4096;

// The scrambler's generator: state := state * kScrambleMultiplier + kScrambleAddend.
constexpr std::uint32_t kScrambleMultiplier = 1103515245u;
constexpr std::uint32_t kScrambleAddend = 12345u;

// Steps the state modulo 2^32 and yields its bits 16 to 23. From state 1 the next state is
// 0x41C67EA6 and the byte is 0xC6.
std::uint8_t NextScrambleByte(std::uint32_t& state) {
    state = state * kScrambleMultiplier + kScrambleAddend;
    return std::uint8_t(state >> 16);
}

} // namespace

// ---- text scrambler ----

std::string UnscrambleText(const std::uint8_t* body, std::int64_t n) {
    // The first 4 bytes are the seed in plain form, so a shorter body has no text.
    if (!body || n < 4)
        return {};
    std::uint32_t state = GetU32LE(body);
    std::string text;
    for (std::int64_t i = 4; i < n; ++i) {
        char c = char(body[i] ^ NextScrambleByte(state));
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

// XOR with the same byte sequence undoes itself, so UnscrambleText restores the text from the
// stored seed. A zero byte inside the text would end it there on reading. With seed 1, 'A' (0x41)
// is stored as 0x87.
std::vector<std::uint8_t> ScrambleText(std::uint32_t seed, const std::string& text) {
    std::vector<std::uint8_t> body(4 + text.size());
    PutU32LE(body.data(), seed);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < text.size(); ++i)
        body[4 + i] = std::uint8_t(std::uint8_t(text[i]) ^ NextScrambleByte(state));
    return body;
}

// ---- CChunk ----

CChunk::CChunk(CChunk* parent) : parent_(parent) {}

CChunk::~CChunk() = default;

void CChunk::Handle() {}

CRawFile& CChunk::GetFile() {
    if (!parent_)
        ReportError("CChunk::GetFile().\nA chunk cursor without a file.\n");
    return parent_->GetFile();
}

CChunk* CChunk::Root() {
    CChunk* c = this;
    while (c->parent_)
        c = c->parent_;
    return c;
}

const CChunk* CChunk::Root() const {
    const CChunk* c = this;
    while (c->parent_)
        c = c->parent_;
    return c;
}

bool CChunk::HasError() const {
    return Root()->error_;
}

void CChunk::SetError() {
    Root()->error_ = true;
}

// Clears only this cursor's own error flag; the flag that HasError tests is the root's.
void CChunk::ResetCursor() {
    id_ = 0;
    consumed_ = 0;
    size_ = 0;
    sizePosition_ = 0;
    error_ = false;
}

// Ancestors must move too: a child's header and body are also part of its parent's body. Reading a
// 12-byte child leaves every ancestor 12 bytes further on.
void CChunk::Advance(std::int64_t n) {
    for (CChunk* c = this; c; c = c->parent_)
        c->consumed_ += n;
}

// ---- reading ----

void CChunk::SkipForward(std::int64_t n) {
    if (n <= 0)
        return;
    CRawFile& file = GetFile();
    std::int64_t position = file.GetPosition();
    // The counters advance even when the seek fails, so the chunk still counts as used up.
    if (position < 0 || !file.Seek(position + n))
        SetError();
    Advance(n);
}

// Works only directly after the header; returns false when the body is empty or reading it has
// begun.
bool CChunk::SkipBody() {
    if (consumed_ != kHeaderSize || size_ == kHeaderSize || size_ < kHeaderSize)
        return false;
    SkipForward(std::int64_t(size_) - kHeaderSize);
    return true;
}

void CChunk::SkipRest() {
    // Only a chunk whose header was read has a body to skip.
    if (consumed_ >= kHeaderSize)
        SkipForward(GetRemaining());
}

bool CChunk::ReadHeader() {
    // Must come before the parent's remaining bytes are measured, since the skip also advances the
    // parent.
    SkipRest();
    id_ = 0;
    size_ = 0;
    consumed_ = 0;
    if (HasError())
        return false;

    CRawFile& file = GetFile();
    std::int64_t room;
    if (parent_) {
        // Measured before the header is consumed, so it compares directly with a size that
        // includes the header: with 20 bytes left, a child of size 20 fits and one of 21 is
        // refused.
        room = parent_->GetRemaining();
    } else {
        std::int64_t length = file.GetLength();
        std::int64_t position = file.GetPosition();
        room = length >= 0 && position >= 0 && length > position ? length - position : 0;
    }
    if (room < kHeaderSize) {
        SetError();
        return false;
    }
    std::uint8_t header[kHeaderSize];
    std::int64_t got = file.Read(header, kHeaderSize);
    if (got != kHeaderSize) {
        Advance(std::max<std::int64_t>(got, 0));
        size_ = std::uint32_t(consumed_);
        SetError();
        return false;
    }
    id_ = GetU32LE(header);
    std::uint32_t size = GetU32LE(header + 4);
    Advance(kHeaderSize);
    if (size < kHeaderSize || size > room) {
        // Nothing of this chunk can be trusted: treat it as used up.
        size_ = std::uint32_t(consumed_);
        SetError();
        return false;
    }
    size_ = size;
    return true;
}

// Walks the siblings inside the parent, reusing this cursor for each one. The parent's count moves
// through Advance, and an accepted header consumes 8 bytes, so the loop ends even if Handle reads
// nothing.
void CChunk::ReadChildren() {
    if (!parent_)
        return;
    while (!HasError() && parent_->consumed_ < parent_->size_) {
        if (!ReadHeader())
            break;
        Handle();
        if (HasError())
            break;
        // A child the handler ignored, or read only in part, is stepped over.
        SkipRest();
    }
}

std::int64_t CChunk::ReadRaw(void* dst, std::int64_t n) {
    if (n <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    std::int64_t take = std::min(n, GetRemaining());
    // Once an error is set nothing more is read, and later reads deliver zeros.
    std::int64_t got = take > 0 && !HasError() ? GetFile().Read(out, take) : 0;
    if (got < 0)
        got = 0;
    Advance(got);
    if (got < n) {
        std::memset(out + got, 0, std::size_t(n - got));
        SetError();
    }
    return got;
}

bool CChunk::ReadBytes(void* dst, std::int64_t n) {
    if (n < 0) {
        SetError();
        return false;
    }
    return ReadRaw(dst, n) == n;
}

// A short read fills the high bytes with zeros: if only 34 12 arrive the result is 0x1234, so test
// HasError before relying on the value.
std::int32_t CChunk::ReadInt() {
    std::uint8_t b[4];
    ReadRaw(b, 4);
    return std::int32_t(GetU32LE(b));
}

float CChunk::ReadFloat() {
    std::uint8_t b[4];
    ReadRaw(b, 4);
    return GetF32LE(b);
}

std::uint8_t CChunk::ReadByte() {
    std::uint8_t b = 0;
    ReadRaw(&b, 1);
    return b;
}

Vector3 CChunk::ReadVec3() {
    std::uint8_t b[12];
    if (ReadRaw(b, 12) != 12)
        return Vector3{};
    return Vector3{GetF32LE(b), GetF32LE(b + 4), GetF32LE(b + 8)};
}

// Stored w first. A short read gives the identity rotation rather than a partly filled value.
Quaternion CChunk::ReadQuat() {
    std::uint8_t b[16];
    if (ReadRaw(b, 16) != 16)
        return Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
    return Quaternion{GetF32LE(b), GetF32LE(b + 4), GetF32LE(b + 8), GetF32LE(b + 12)};
}

std::string CChunk::ReadRest() {
    std::string bytes;
    std::int64_t left = GetRemaining();
    while (left > 0 && !HasError()) {
        std::int64_t piece = std::min(left, kStringPiece);
        std::size_t at = bytes.size();
        bytes.resize(at + std::size_t(piece));
        std::int64_t got = ReadRaw(bytes.data() + at, piece);
        // Drops the zeros that ReadRaw filled in, keeping only bytes that came from the file.
        bytes.resize(at + std::size_t(got));
        left -= piece;
    }
    return bytes;
}

std::string CChunk::ReadString() {
    std::string bytes = ReadRest();
    std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

std::string CChunk::ReadScrambledString() {
    std::string body = ReadRest();
    return UnscrambleText(reinterpret_cast<const std::uint8_t*>(body.data()), std::int64_t(body.size()));
}

bool CChunk::ReadStringArray(std::vector<std::string>& out) {
    out.clear();
    // The count is checked against the bytes left before it drives the loop: with 40 bytes left,
    // at most 5 elements can be genuine. On a later failure, out keeps the strings already read.
    std::int32_t count = ReadInt();
    if (HasError())
        return false;
    // Every element is a chunk of at least its 8 header bytes.
    if (count < 0 || std::int64_t(count) * kHeaderSize > GetRemaining()) {
        SetError();
        return false;
    }
    CChunk element(this);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!element.ReadHeader())
            return false;
        out.push_back(element.ReadString());
    }
    return !HasError();
}

// ---- writing ----

void CChunk::WriteRaw(const void* src, std::int64_t n) {
    if (n <= 0)
        return;
    if (GetFile().Write(src, n) != n)
        SetError();
}

// Writes a whole child chunk, with this cursor as its container. A 4-byte body gives a size field
// of 12, and the container grows by 12.
void CChunk::WriteChunk(std::uint32_t id, const void* body, std::int64_t n) {
    if (n < 0 || n > kMaxChunkSize - kHeaderSize) {
        SetError();
        return;
    }
    std::uint8_t header[kHeaderSize];
    PutU32LE(header, id);
    PutU32LE(header + 4, std::uint32_t(n + kHeaderSize));
    WriteRaw(header, kHeaderSize);
    WriteRaw(body, n);
    Advance(n + kHeaderSize);
}

void CChunk::WriteInt(std::uint32_t id, std::int32_t value) {
    std::uint8_t b[4];
    PutU32LE(b, std::uint32_t(value));
    WriteChunk(id, b, 4);
}

void CChunk::WriteByte(std::uint32_t id, std::uint8_t value) {
    WriteChunk(id, &value, 1);
}

void CChunk::WriteVec3(std::uint32_t id, const Vector3& value) {
    std::uint8_t b[12];
    PutF32LE(b, value.x);
    PutF32LE(b + 4, value.y);
    PutF32LE(b + 8, value.z);
    WriteChunk(id, b, 12);
}

void CChunk::WriteQuat(std::uint32_t id, const Quaternion& value) {
    std::uint8_t b[16];
    PutF32LE(b, value.w);
    PutF32LE(b + 4, value.x);
    PutF32LE(b + 8, value.y);
    PutF32LE(b + 12, value.z);
    WriteChunk(id, b, 16);
}

// No terminator is written; the chunk size gives the length, and an empty string is a bare header.
void CChunk::WriteString(std::uint32_t id, const std::string& value) {
    WriteChunk(id, value.data(), std::int64_t(value.size()));
}

void CChunk::WriteBytes(std::uint32_t id, const void* data, std::int64_t n) {
    WriteChunk(id, data, n);
}

// The total is computed first because the size precedes the elements. For "ab" and "c" the body is
// 4 + 10 + 9 = 23 and the size field 31. The count must fit a signed 32-bit integer, since the
// reader refuses negative ones.
void CChunk::WriteStringArray(std::uint32_t id, const std::vector<std::string>& values) {
    std::int64_t body = 4;
    for (const std::string& s : values)
        body += kHeaderSize + std::int64_t(s.size());
    if (body > kMaxChunkSize - kHeaderSize || values.size() > 0x7FFFFFFF) {
        SetError();
        return;
    }
    std::uint8_t head[12];
    PutU32LE(head, id);
    PutU32LE(head + 4, std::uint32_t(body + kHeaderSize));
    PutU32LE(head + 8, std::uint32_t(values.size()));
    WriteRaw(head, 12);
    Advance(12);
    // The elements belong to the array chunk; this cursor's container grows with them.
    for (const std::string& s : values)
        WriteString(id, s);
}

// Counts the body along with the header although only the header is written. Writing that body
// through WriteChunk afterwards would count it twice.
void CChunk::WriteHeader(std::uint32_t id, std::int64_t bodyLength) {
    if (bodyLength < 0 || bodyLength > kMaxChunkSize - kHeaderSize) {
        SetError();
        return;
    }
    std::uint8_t header[kHeaderSize];
    PutU32LE(header, id);
    PutU32LE(header + 4, std::uint32_t(bodyLength + kHeaderSize));
    WriteRaw(header, kHeaderSize);
    Advance(bodyLength + kHeaderSize);
}

// Opens a chunk of unknown length. The size written here is provisional; its file position is kept
// so that EndWrite can replace it.
void CChunk::BeginWrite(std::uint32_t id) {
    CRawFile& file = GetFile();
    std::uint8_t b[4];
    PutU32LE(b, id);
    WriteRaw(b, 4);
    id_ = id;
    sizePosition_ = file.GetPosition();
    PutU32LE(b, size_);
    WriteRaw(b, 4);
    // Restarts this cursor's own count, then adds the header to it and to its ancestors.
    consumed_ = 0;
    Advance(kHeaderSize);
}

// By now the count holds the header and everything written through this cursor or its children:
// one WriteInt inside gives 8 + 12 = 20. Ancestors already include these bytes, so nothing is
// advanced here.
void CChunk::EndWrite() {
    CRawFile& file = GetFile();
    if (consumed_ > kMaxChunkSize) {
        SetError();
        return;
    }
    std::int64_t end = file.GetPosition();
    std::uint8_t b[4];
    PutU32LE(b, std::uint32_t(consumed_));
    if (sizePosition_ < 0 || end < 0 || !file.Seek(sizePosition_)) {
        SetError();
        return;
    }
    WriteRaw(b, 4);
    // Returns to the end of the chunk, so that the next write does not overwrite its body.
    if (!file.Seek(end))
        SetError();
}

// ---- CChunkFile ----

CChunkFile::CChunkFile() : CChunk(nullptr) {}

CChunkFile::~CChunkFile() = default;

bool CChunkFile::Open(const char* name, int mode) {
    ResetCursor();
    // Only the low 16 bits select the mode. The create bit overrides the others, while the
    // remaining modes must match exactly, or the open is refused.
    mode &= 0xFFFF;
    CRawFile::Mode fileMode;
    if (mode & kModeCreate)
        fileMode = CRawFile::Mode::CreateWrite;
    else if (mode == kModeRead)
        fileMode = CRawFile::Mode::Read;
    else if (mode == kModeWrite)
        fileMode = CRawFile::Mode::Write;
    else if (mode == kModeReadWrite)
        fileMode = CRawFile::Mode::ReadWrite;
    else
        return false;
    return file_.Open(name, fileMode);
}

void CChunkFile::Close() {
    file_.Close();
    ResetCursor();
}
