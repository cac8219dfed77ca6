/*
 * Codes fields as flag bits and changed bytes against remembered copies, and decodes them again. A
 * pass on the set goes from BeginWrite or BeginRead through SelectBlock, the field calls and
 * Finish of each chosen block to EndPass. Reader and writer must make the same field calls in the
 * same order, because nothing on the wire names a field or its size. An update write may merely
 * note its items for the creation side, which is later coded from the running baseline and the
 * update changes. A failed field read sticks in its block until the next begin or Reset.
 */
#include "foundation/delta_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/little_endian.h"

namespace {

// Scales of the typed fields and the float values nearest to their inverses.
constexpr float kCoordScaleXY = 120.46875f;
constexpr float kCoordScaleZ = 341.328125f;
constexpr float kCoord2Scale = 60.234375f;
// The scales fix the covered ranges: 65535 / 120.46875 = 544, so x and y run from -16 to 528;
// 65535 / 341.328125 = 192, so z runs from -32 to 160. The coarser pair form spans 1088, from -32
// to 1056.
constexpr float kCoordFactorXY = float(0x110011) / float(1 << 27);
constexpr float kCoordFactorZ = float(0x30003) / float(1 << 26);
constexpr float kCoord2Factor = float(0x110011) / float(1 << 26);
constexpr float kRangeFactor = float(0x10001) / 4294967296.0f;

std::uint8_t* BufferAt(CDeltaBytes& s, int position) {
    return s.GetBuffer() + position;
}

// Empties a stream but keeps its storage: every pass refills the same streams.
void Empty(CMemoryStream& s) {
    s.Resize(0);
    s.SetGood(true);
}

// Sizes and positions are 32-bit signed, so ends are computed in 64 bits and checked against this.
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

} // namespace

// ---------------------------------------------------------------------------
// Coding helpers

std::uint16_t CDeltaStateBlock::Low16OfRounded(double v) {
    if (!std::isfinite(v))
        return 0;
    // nearbyint and fmod are exact, so every finite value keeps its true low
    // bits without an out-of-range integer conversion.
    double m = std::fmod(std::nearbyint(v), 65536.0);
    // fmod keeps the sign of its argument, so negatives are shifted up: -1 becomes 65535, as two's
    // complement would give. 70000 becomes 4464.
    if (m < 0.0)
        m += 65536.0;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(m));
}

// Packs a float into 1 sign bit, 7 exponent bits and 8 mantissa bits. 1.0 has exponent 127, stored
// as 127 - 64 = 63, which gives 0x3F00; DecodeFloat16 adds the 64 back.
std::uint16_t CDeltaStateBlock::EncodeFloat16(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    std::uint32_t out = (b >> 16) & 0x8000u;
    const std::uint32_t exponent = (b >> 23) & 0xFFu;
    if (exponent >= 64)
        out |= ((exponent - 64) & 0x7Fu) << 8;
    // The exponent is taken before rounding: a carry out of the mantissa is dropped.
    out |= (((b & 0x7FFFFFu) + 0x4000u) >> 15) & 0xFFu;
    return static_cast<std::uint16_t>(out);
}

float CDeltaStateBlock::DecodeFloat16(std::uint16_t u) {
    std::uint32_t b = (std::uint32_t(u) & 0x8000u) << 16;
    const std::uint32_t bits = (u >> 8) & 0x7Fu;
    if (bits != 0)
        b |= (bits + 64) << 23;
    b |= (std::uint32_t(u) & 0xFFu) << 15;
    return std::bit_cast<float>(b);
}

// ---------------------------------------------------------------------------
// CDeltaBytes

void CDeltaBytes::WriteSlow(const void* bytes, int n) {
    // Takes the writes the inline path declines: nothing to write, a position beyond the size, or
    // too little room. A write that would pass the limit changes nothing, and WriteRaw detects
    // that by comparing sizes.
    if (n <= 0 || bytes == nullptr)
        return;
    const std::int64_t end = std::int64_t(position_) + n;
    if (end > kMaxBytes)
        return;
    if (end > capacity_) {
        // Doubling keeps appends cheap; a write after a far seek needs at least its end.
        const std::int64_t grown =
            std::min<std::int64_t>(std::max<std::int64_t>((std::int64_t(capacity_) + n) * 2, end), kMaxBytes);
        // With capacity 32, position 30 and 4 bytes to write, the end is 34 and the new capacity
        // (32 + 4) * 2 = 72. The old bytes must be copied before FreeHeap, which releases them and
        // points data_ at the inline storage.
        auto* fresh = new std::uint8_t[static_cast<std::size_t>(grown)]();
        std::memcpy(fresh, data_, static_cast<std::size_t>(size_));
        FreeHeap();
        data_ = fresh;
        capacity_ = static_cast<std::int32_t>(grown);
    }
    // Emptying a stream does not clear its storage, so a gap left by seeking past the size could
    // otherwise expose old bytes.
    if (position_ > size_)
        std::memset(data_ + size_, 0, static_cast<std::size_t>(position_ - size_));
    std::memcpy(data_ + position_, bytes, static_cast<std::size_t>(n));
    position_ = static_cast<std::int32_t>(end);
    if (position_ > size_)
        size_ = position_;
}

void CDeltaBytes::BeginBitByte() {
    // The finished flag byte is stored first, because pendingBits_ and bitBytePosition_ are about
    // to describe the next one. The place is kept as an index, not a pointer, since Write may move
    // the storage.
    StorePendingBits();
    const std::uint8_t zero = 0;
    const int reserved = position_;
    Write(&zero, 1);
    bitBytePosition_ = reserved;
    pendingBits_ = 0;
    bitMask_ = 1;
}

// Leaves size and position alone; the caller must set them or install new storage.
void CDeltaBytes::FreeHeap() {
    if (data_ != inline_)
        delete[] data_;
    data_ = inline_;
    capacity_ = kInline;
}

// ---------------------------------------------------------------------------
// CDeltaStateBlock

void CDeltaStateBlock::Reset() {
    // The on-demand setting survives a reset. With creationSize_ at 0 no field can be noted, so
    // the first fields written afterwards are coded on both sides.
    creationBaseline_.Clear();
    runningBaseline_.Clear();
    creationChanges_.Clear();
    updateChanges_.Clear();
    creationPending_ = false;
    notedCount_ = 0;
    notedBytes_ = 0;
    creationSize_ = 0;
    readBaseline_ = nullptr;
    message_ = nullptr;
    failed_ = false;
    writing_ = false;
}

void CDeltaStateBlock::SetCreationOnDemand(bool on) {
    // Items already noted are coded now, while the running baseline still holds their bytes.
    // During a write they are left alone, because the write is still adding to them.
    if (!on && creationPending_ && !writing_)
        CodeCreationSide(true);
    creationOnDemand_ = on;
}

// Codes the noted items' creation side as the write would have: each field
// from the running baseline, where the write left its bytes, against the
// creation baseline, and raw bytes again from the update changes. Within a
// write the coding then goes on for both sides; after it the flag bits are
// finished as the write's end finishes them.
void CDeltaStateBlock::CodeCreationSide(bool finished) {
    creationPending_ = false;
    creationBaseline_.MoveTo(0);
    creationChanges_.Empty();
    int at = 0;
    // Only fields advance the offset, since raw items have no place in a baseline. For a 4-byte
    // field, 3 raw bytes and a 2-byte field, the fields come from offsets 0 and 4 and the raw
    // bytes from their noted position in the update changes.
    for (int i = 0; i < notedCount_; ++i) {
        const NotedItem& item = noted_[i];
        if (item.rawAt >= 0) {
            creationChanges_.Write(updateChanges_.GetBuffer() + item.rawAt, item.size);
        } else {
            // The false leaves the creation baseline's bytes as they were at the last reset. It
            // cannot grow here either, because Write noted only fields that fit inside it.
            WriteAgainst(creationChanges_, creationBaseline_, false, runningBaseline_.GetBuffer() + at,
                         item.size);
            at += item.size;
        }
    }
    notedCount_ = 0;
    notedBytes_ = 0;
    // In the middle of a write the flag byte stays open, so that the next field's flag goes into
    // the same byte.
    if (finished)
        creationChanges_.FlushBits();
}

void CDeltaStateBlock::BeginRead(bool update, CMemoryStream* stream) {
    // A read rewrites the running baseline the noted fields lie in.
    if (creationPending_)
        CodeCreationSide(true);
    creationBaseline_.MoveTo(0);
    runningBaseline_.MoveTo(0);
    readBaseline_ = update ? &runningBaseline_ : &creationBaseline_;
    message_ = stream;
    writing_ = false;
    failed_ = stream == nullptr;
}

bool CDeltaStateBlock::Read(void* bytes, int n) {
    if (n <= 0 || !bytes)
        return n == 0;
    // The output is zeroed before anything can fail, so callers that ignore the result, such as
    // ReadU16, still get defined values.
    auto* out = static_cast<std::uint8_t*>(bytes);
    std::memset(out, 0, static_cast<std::size_t>(n));
    if (failed_ || !readBaseline_ || !message_) {
        failed_ = true;
        return false;
    }
    CDeltaBytes& base = *readBaseline_;
    const int position = base.GetPosition();
    const std::int64_t held = static_cast<std::int64_t>(base.GetSize()) - position;
    const int words = n / 4;
    const int rest = n % 4;
    // This first flag covers the whole field. A 6-byte field that differs continues with one word
    // flag, 4 bytes if that word changed, and then 2 bytes without a flag.
    if (message_->ReadBit()) {
        if (held < n) {
            failed_ = true;
            return false;
        }
        std::memcpy(out, BufferAt(base, position), static_cast<std::size_t>(n));
        base.MoveTo(position + n);
        return true;
    }
    for (int w = 0; w < words; ++w) {
        if (message_->ReadBit()) {
            if (held < 4 * (w + 1)) {
                failed_ = true;
                // Earlier words may already be stored, so the whole output is cleared again. The
                // message is not rewound, and failed_ makes the block's later field reads fail
                // too.
                std::memset(out, 0, static_cast<std::size_t>(n));
                return false;
            }
            std::memcpy(out + 4 * w, BufferAt(base, position + 4 * w), 4);
        } else {
            message_->Read(out + 4 * w, 4);
        }
    }
    message_->Read(out + 4 * words, rest);
    // What was read becomes the running baseline; in an update read that is
    // the read baseline itself, whose position thereby moves on by n.
    runningBaseline_.MoveTo(position);
    runningBaseline_.Write(out, n);
    // In a creation read only the position of the creation baseline moves; its bytes stay as they
    // are.
    base.MoveTo(position + n);
    return true;
}

void CDeltaStateBlock::WriteRaw(const void* bytes, int n) {
    // While the creation side is pending, raw bytes are stored once, in the update changes, and
    // CodeCreationSide copies them from there.
    if (creationPending_) {
        if (n <= 0 || bytes == nullptr)
            return;
        if (notedCount_ < kMaxNotedItems) {
            const int at = updateChanges_.GetPosition();
            const int before = updateChanges_.GetSize();
            updateChanges_.Write(bytes, n);
            // Noted only when the bytes went where they can be found again.
            if (updateChanges_.GetSize() - before == n && at == before) {
                noted_[notedCount_++] = NotedItem{n, at};
                return;
            }
            // Not written (the stream is at its limit): the creation side
            // is coded now and the write is not repeated on it either.
            CodeCreationSide(false);
            creationChanges_.Write(bytes, n);
            return;
        }
        // A seventh item does not fit the notes. The six before it must be coded first, so that
        // the creation changes keep the order of the calls.
        CodeCreationSide(false);
    }
    creationChanges_.Write(bytes, n);
    updateChanges_.Write(bytes, n);
}

void CDeltaStateBlock::ReadRaw(void* bytes, int n) {
    if (n <= 0 || !bytes)
        return;
    // Without a message the output is zeroed and the block fails. A short read is not turned into
    // failed_ here; IsReadGood also asks the message for its own state.
    if (!message_) {
        std::memset(bytes, 0, static_cast<std::size_t>(n));
        failed_ = true;
        return;
    }
    message_->Read(bytes, n);
}

void CDeltaStateBlock::WriteString(const char* text) {
    const char* t = text ? text : "";
    // The terminating zero is sent as well, since ReadString finds the end by it. A null text is
    // sent as a single zero byte.
    WriteRaw(t, static_cast<int>(std::strlen(t)) + 1);
}

std::string CDeltaStateBlock::ReadString() {
    if (!message_) {
        failed_ = true;
        return std::string();
    }
    // ReadCString stops at the zero byte or the end of the message.
    return message_->ReadCString();
}

void CDeltaStateBlock::ReadStringInto(char* buffer, int size) {
    // The text is taken from the message even when the buffer is unusable, so that the next item
    // is read from the right place. A buffer of size 8 accepts up to 6 characters.
    std::string text = ReadString();
    if (!buffer || size <= 0)
        return;
    if (static_cast<std::int64_t>(text.size()) < static_cast<std::int64_t>(size) - 1)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    else
        buffer[0] = '\0';
}

void CDeltaStateBlock::WriteStream(CMemoryStream& stream) {
    const int length = stream.GetSize();
    const std::int64_t doubled = static_cast<std::int64_t>(length) * 2;
    // The low bit of the first byte tells the two forms apart. Length 127 gives the single byte
    // 254; length 128 gives 257, sent as 01 01 00 00.
    if (doubled <= 254) {
        std::uint8_t prefix = static_cast<std::uint8_t>(doubled);
        WriteRaw(&prefix, 1);
    } else {
        std::uint8_t prefix[4];
        PutU32LE(prefix, static_cast<std::uint32_t>(doubled + 1));
        WriteRaw(prefix, 4);
    }
    if (length > 0)
        WriteRaw(stream.GetBuffer(), length);
}

bool CDeltaStateBlock::ReadStream(CMemoryStream& stream) {
    stream.Clear();
    if (!message_)
        return false;
    std::uint8_t first = 0;
    if (message_->Read(&first, 1) != 1)
        return false;
    std::uint32_t value = first;
    // An odd first byte announces three more, which form the higher bytes of the same
    // little-endian value.
    if (first & 1u) {
        std::uint8_t more[3] = {0, 0, 0};
        if (message_->Read(more, 3) != 3)
            return false;
        value |= std::uint32_t(more[0]) << 8 | std::uint32_t(more[1]) << 16 | std::uint32_t(more[2]) << 24;
    }
    const std::uint32_t length = value >> 1;
    // Checked before Resize, so a damaged prefix cannot cause a large allocation. Returning false
    // leaves the stream empty and does not set failed_, so the caller has to act on the result.
    if (length > static_cast<std::uint32_t>(kMaxEmbeddedStream) || message_->GetRemaining() < length)
        return false;
    if (length > 0) {
        stream.Resize(static_cast<int>(length));
        message_->Read(stream.GetBuffer(), static_cast<int>(length));
    }
    stream.Seek(0);
    stream.SetGood(true);
    return true;
}

void CDeltaStateBlock::WriteU16(std::uint16_t v) {
    std::uint8_t b[2];
    PutU16LE(b, v);
    // Two bytes hold no whole word, so a changed value costs one flag and both bytes, and an
    // unchanged one just the flag.
    Write(b, 2);
}

std::uint16_t CDeltaStateBlock::ReadU16() {
    std::uint8_t b[2] = {0, 0};
    Read(b, 2);
    return GetU16LE(b);
}

void CDeltaStateBlock::WriteCoord(float x, float y, float z) {
    // For x = 0, 16 * 120.46875 = 1927.5 rounds to 1928, which reads back as about 0.004. One step
    // is about 0.0083.
    WriteU16(Low16OfRounded((x + 16.0f) * kCoordScaleXY));
    WriteU16(Low16OfRounded((y + 16.0f) * kCoordScaleXY));
    WriteU16(Low16OfRounded((z + 32.0f) * kCoordScaleZ));
}

void CDeltaStateBlock::ReadCoord(float& x, float& y, float& z) {
    // Separate statements keep the reads in wire order. After a failed read the raw value is 0,
    // which gives the lower bound, here -16.
    x = float(ReadU16()) * kCoordFactorXY - 16.0f;
    y = float(ReadU16()) * kCoordFactorXY - 16.0f;
    z = float(ReadU16()) * kCoordFactorZ - 32.0f;
}

void CDeltaStateBlock::WriteCoord2(float x, float y) {
    WriteU16(Low16OfRounded((x + 32.0f) * kCoord2Scale));
    WriteU16(Low16OfRounded((y + 32.0f) * kCoord2Scale));
}

void CDeltaStateBlock::ReadCoord2(float& x, float& y) {
    x = float(ReadU16()) * kCoord2Factor - 32.0f;
    y = float(ReadU16()) * kCoord2Factor - 32.0f;
}

void CDeltaStateBlock::WriteRange(float v, float lo, float hi) {
    // An empty range has nothing to divide: 0 reads back as lo.
    const float span = hi - lo;
    // For 5 in the range 0 to 10, 6553.5 * 5 = 32767.5 is sent as 32768 and reads back as about
    // 5.0001. The bounds are not sent, so the reader must pass the same ones.
    WriteU16(span == 0.0f ? 0 : Low16OfRounded(65535.0f / span * (v - lo)));
}

float CDeltaStateBlock::ReadRange(float lo, float hi) {
    return float(ReadU16()) * ((hi - lo) * kRangeFactor) + lo;
}

void CDeltaStateBlock::WriteFloat16(float v) {
    WriteU16(EncodeFloat16(v));
}

float CDeltaStateBlock::ReadFloat16() {
    return DecodeFloat16(ReadU16());
}

void CDeltaStateBlock::WriteVec3Float16(float x, float y, float z) {
    WriteFloat16(x);
    WriteFloat16(y);
    WriteFloat16(z);
}

void CDeltaStateBlock::ReadVec3Float16(float& x, float& y, float& z) {
    x = ReadFloat16();
    y = ReadFloat16();
    z = ReadFloat16();
}

bool CDeltaStateBlock::IsReadComplete() {
    if (failed_ || !readBaseline_ || !message_ || !message_->IsGood())
        return false;
    // Only delta-coded fields move this position; raw items do not count. Ask before Finish, which
    // drops the baseline and makes the answer false.
    return readBaseline_->GetPosition() == readBaseline_->GetSize();
}

bool CDeltaStateBlock::IsReadGood() const {
    return !failed_ && readBaseline_ && message_ && message_->IsGood();
}

std::int64_t CDeltaStateBlock::GetReadRemaining() const {
    return message_ ? message_->GetRemaining() : 0;
}

void CDeltaStateBlock::FinishRead() {
    // Unused flag bits of this block are dropped, matching BuildStream, which starts each block
    // with fresh flag bits.
    if (message_)
        message_->FlushBits();
    readBaseline_ = nullptr;
    message_ = nullptr;
}

// ---------------------------------------------------------------------------
// CDeltaStateSet

void CDeltaStateSet::SetBlockCount(int count) {
    // A count of 0 becomes 1 and 20 becomes 16. A changed count replaces the array, so block
    // pointers and references obtained earlier become invalid, and the new blocks need the
    // on-demand setting applied again.
    const int wanted = count < 1 ? 1 : (count > kMaxBlocks ? kMaxBlocks : count);
    if (wanted != count_) {
        blocks_.reset(new CDeltaStateBlock[static_cast<std::size_t>(wanted)]);
        count_ = wanted;
    }
    Reset();
    for (int n = 0; n < count_; ++n)
        blocks_[static_cast<std::size_t>(n)].SetCreationOnDemand(creationOnDemand_);
}

void CDeltaStateSet::SetCreationOnDemand(bool on) {
    creationOnDemand_ = on;
    for (int n = 0; n < count_; ++n)
        blocks_[static_cast<std::size_t>(n)].SetCreationOnDemand(on);
}

void CDeltaStateSet::Reset() {
    for (int n = 0; n < count_; ++n)
        blocks_[static_cast<std::size_t>(n)].Reset();
    creationStream_.Clear();
    updateStream_.Clear();
    creationStale_ = false;
    creationMask_ = 0;
    lastUpdateMask_ = 0;
    dirtyMask_ = 0;
    readSource_ = nullptr;
    mode_ = kIdle;
}

void CDeltaStateSet::BeginWrite(bool update) {
    readSource_ = nullptr;
    if (update) {
        mode_ = kUpdateWrite;
        // A pass reads and writes every dirty block whole (its streams lie
        // inside it) and the update stream: asking for all their lines
        // together lets the cache misses overlap instead of coming one
        // after another.
        for (int n = 0; n < count_; ++n) {
            if ((dirtyMask_ & (1u << n)) == 0)
                continue;
            blocks_[static_cast<std::size_t>(n)].PrefetchForWrite();
        }
        __builtin_prefetch(updateStream_.GetBuffer(), 1);
    } else {
        mode_ = kResetWrite;
        // Three blocks give mask 7. The shift is done in 32 bits, so 16 blocks give 0xFFFF without
        // overflow.
        dirtyMask_ = static_cast<std::uint16_t>((1u << count_) - 1u);
    }
}

bool CDeltaStateSet::BeginRead(bool update, CMemoryStream& stream) {
    // The set stream begins on a byte boundary.
    stream.FlushBits();
    const std::uint16_t mask = stream.ReadUInt16();
    // With three blocks the owned bits are 7, so a mask of 8 is refused. The set then goes idle
    // and SelectBlock returns no block.
    const std::uint32_t owned = (1u << count_) - 1u;
    if (!stream.IsGood() || (mask & ~owned) != 0) {
        readSource_ = nullptr;
        dirtyMask_ = 0;
        mode_ = kIdle;
        return false;
    }
    readSource_ = &stream;
    dirtyMask_ = mask;
    mode_ = update ? kUpdateRead : kCreationRead;
    return true;
}

void CDeltaStateSet::BuildStream(CMemoryStream& out, std::uint16_t mask, bool creation) {
    Empty(out);
    std::uint8_t maskBytes[2];
    PutU16LE(maskBytes, mask);
    out.Write(maskBytes, 2);
    for (int n = 0; n < count_; ++n) {
        if ((mask & (1u << n)) == 0)
            continue;
        out.FlushBits();
        // Asking for the creation changes is what codes a side that was left pending. Blocks must
        // have been finished before this, or their last flag bits are not yet in the buffer.
        CDeltaBytes& changes = creation ? blocks_[static_cast<std::size_t>(n)].GetCreationChanges()
                                        : blocks_[static_cast<std::size_t>(n)].GetUpdateChanges();
        if (changes.GetSize() > 0)
            out.Write(changes.GetBuffer(), changes.GetSize());
    }
}

void CDeltaStateSet::EndPass() {
    if (mode_ == kUpdateWrite) {
        // The creation mask accumulates until the next reset pass: updates of masks 1 and 4 leave
        // 5, while the update stream carries just the last mask.
        creationMask_ = static_cast<std::uint16_t>(creationMask_ | dirtyMask_);
        lastUpdateMask_ = dirtyMask_;
        dirtyMask_ = 0;
        creationStale_ = true;
        BuildStream(updateStream_, lastUpdateMask_, false);
    } else if (mode_ == kResetWrite) {
        // The blocks' baselines now hold the reset state, so no block differs from it and both
        // streams start empty.
        creationStream_.Clear();
        updateStream_.Clear();
        creationStale_ = false;
        creationMask_ = 0;
        lastUpdateMask_ = 0;
        dirtyMask_ = 0;
    }
    // The stream belongs to the caller, so the pointer is not kept beyond the pass. Going idle
    // also lets GetCreationStream rebuild a stale stream.
    readSource_ = nullptr;
    mode_ = kIdle;
}
