// Delta-coded replication state. A block codes an object's fields one by one
// against two remembered copies of what was sent before (the baselines): an
// unchanged field costs one flag bit, a changed one its changed 4-byte words.
// A set groups up to 16 blocks of one object and assembles the creation
// stream (every block changed since the last reset pass, coded against the
// reset state) and the update stream (the blocks of the last pass, coded
// against the previous pass). Readers run the same calls in read modes.
//
// Wire form of a field of n bytes: unchanged: flag 1; changed: flag 0, then
// per whole word flag 1 (same) or flag 0 and the 4 bytes, then the n mod 4
// remaining bytes; new (beyond the baseline): flag 0 and every word sent.
// Flags pack least significant bit first into flag bytes reserved in the
// stream where the first flag of each group of eight falls.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/stream.h"

// The bytes of one baseline or change stream of a block: written at a
// position, growing, with flag bits packed as CMemoryStream packs them. The
// first kInline bytes live in the object itself, so a block's four streams
// lie together with the block (every state block of a map object fits)
// instead of in four places on the heap.
class CDeltaBytes {
public:
    static constexpr int kInline = 32;

    CDeltaBytes() = default;
    ~CDeltaBytes() { FreeHeap(); }
    CDeltaBytes(const CDeltaBytes&) = delete;
    CDeltaBytes& operator=(const CDeltaBytes&) = delete;

    std::uint8_t* GetBuffer() { return data_; }
    const std::uint8_t* GetBuffer() const { return data_; }
    int GetSize() const { return size_; }
    int GetPosition() const { return position_; }
    int GetCapacity() const { return capacity_; }
    bool IsInline() const { return data_ == inline_; }

    // Writes at the position and moves past; the size grows to cover it.
    void Write(const void* bytes, int n) {
        if (n > 0 && position_ <= size_ && n <= capacity_ - position_) {
            std::memcpy(data_ + position_, bytes, static_cast<std::size_t>(n));
            position_ += n;
            if (position_ > size_)
                size_ = position_;
            return;
        }
        WriteSlow(bytes, n);
    }
    // A flag bit; the first of each eight reserves a flag byte at the position.
    void WriteBit(bool bit) {
        bitMask_ = static_cast<std::uint8_t>(bitMask_ << 1);
        if (bitMask_ == 0) {
            // Reserving the flag byte in place is the common case.
            if (position_ <= size_ && position_ < capacity_) {
                StorePendingBits();
                bitBytePosition_ = position_;
                data_[position_++] = 0;
                if (position_ > size_)
                    size_ = position_;
                pendingBits_ = 0;
                bitMask_ = 1;
            } else {
                BeginBitByte();
            }
        }
        if (bit)
            pendingBits_ = static_cast<std::uint8_t>(pendingBits_ | bitMask_);
    }
    void FlushBits() {
        StorePendingBits();
        EndBits();
    }
    void Seek(int position) {
        StorePendingBits();
        EndBits();
        position_ = position < 0 ? 0 : position;
    }
    // Moves the position of a stream that packs no flag bits (a baseline).
    void MoveTo(int position) { position_ = position < 0 ? 0 : position; }
    // Size and position 0; the storage stays.
    void Empty() {
        FlushBits();
        position_ = 0;
        size_ = 0;
    }
    // The size becomes the position, and the position 0.
    void CutAtPosition() {
        FlushBits();
        size_ = position_;
        position_ = 0;
    }
    // Empty, and back to the inline storage.
    void Clear() {
        FreeHeap();
        position_ = 0;
        size_ = 0;
        pendingBits_ = 0;
        EndBits();
    }

private:
    void WriteSlow(const void* bytes, int n);
    void BeginBitByte();
    void FreeHeap();
    void StorePendingBits() {
        if (bitBytePosition_ >= 0)
            data_[bitBytePosition_] = pendingBits_;
    }
    void EndBits() {
        bitBytePosition_ = -1;
        bitMask_ = 128;
    }

    std::uint8_t* data_ = inline_;
    std::int32_t capacity_ = kInline;
    std::int32_t size_ = 0;
    std::int32_t position_ = 0;
    std::int32_t bitBytePosition_ = -1;
    std::uint8_t bitMask_ = 128;
    std::uint8_t pendingBits_ = 0;
    std::uint8_t inline_[kInline] = {};
};

class CDeltaStateBlock {
public:
    // Embedded streams larger than this are refused by the reader.
    static constexpr int kMaxEmbeddedStream = 100000;

    CDeltaStateBlock() = default;
    CDeltaStateBlock(const CDeltaStateBlock&) = delete;
    CDeltaStateBlock& operator=(const CDeltaStateBlock&) = delete;

    // Empties the four streams.
    void Reset();

    // Starts a write: both baselines rewound, both change streams emptied.
    // Keeping the creation baseline codes the creation changes against the
    // state of the last reset.
    void BeginWrite(bool keepCreationBaseline);
    // Starts a read from `stream` against the running baseline (update) or
    // the creation baseline (creation).
    void BeginRead(bool update, CMemoryStream* stream);

    // A delta-coded field.
    void Write(const void* bytes, int n);
    // False when the field cannot be read: a flag says "unchanged" for bytes
    // the read baseline does not hold (only a damaged message does that).
    // The block read has then failed; `bytes` is zero-filled.
    bool Read(void* bytes, int n);

    // Raw items: no flags, no baseline.
    void WriteRaw(const void* bytes, int n);
    void ReadRaw(void* bytes, int n);
    void WriteString(const char* text);
    std::string ReadString();
    // Copies the text when it is shorter than size - 1, else stores "".
    void ReadStringInto(char* buffer, int size);
    // [length prefix][bytes]: one byte length*2 up to 127 bytes, else four
    // bytes length*2+1.
    void WriteStream(CMemoryStream& stream);
    // False on an announced length above kMaxEmbeddedStream or a short
    // message; on success `stream` holds the bytes, rewound, good.
    bool ReadStream(CMemoryStream& stream);

    // Typed fields, each component one delta-coded 2-byte field holding the
    // low 16 bits of the rounded scaled value (ties to even). Values outside
    // the covered range wrap; NaN and infinities write 0.
    void WriteCoord(float x, float y, float z);
    void ReadCoord(float& x, float& y, float& z);
    void WriteCoord2(float x, float y);
    void ReadCoord2(float& x, float& y);
    // With hi == lo the value writes 0 and reads back as lo.
    void WriteRange(float v, float lo, float hi);
    float ReadRange(float lo, float hi);
    void WriteFloat16(float v);
    float ReadFloat16();
    void WriteVec3Float16(float x, float y, float z);
    void ReadVec3Float16(float& x, float& y, float& z);

    // True when the delta-coded fields read since the block was begun cover
    // the read baseline exactly and no field read failed.
    bool IsReadComplete();
    // No field read has failed and the message is intact so far.
    bool IsReadGood() const;
    // Bytes of the message still unread (0 outside a read).
    std::int64_t GetReadRemaining() const;
    // Ends the use of the block: finishes the bit packing; after a write cuts
    // the baselines being updated to what this pass wrote.
    void Finish();

    CDeltaBytes& GetCreationBaseline() { return creationBaseline_; }
    CDeltaBytes& GetRunningBaseline() { return runningBaseline_; }
    // Codes the creation side first where it was left for later.
    CDeltaBytes& GetCreationChanges() {
        if (creationPending_ && !writing_)
            CodeCreationSide(true);
        return creationChanges_;
    }
    CDeltaBytes& GetUpdateChanges() { return updateChanges_; }

    // With this on, an update write codes only the update side and notes
    // where its fields lie; the creation side is coded from the running
    // baseline when it is next asked for, with the same bytes. A write that
    // would grow the creation baseline, or has more than kMaxNotedItems
    // items, codes both sides at once as before.
    void SetCreationOnDemand(bool on);
    bool IsCreationPending() const { return creationPending_; }
    static constexpr int kMaxNotedItems = 6;
    // Asks for the lines an update write touches: with the creation side
    // left for later, the part before it.
    void PrefetchForWrite() const {
        const char* at = reinterpret_cast<const char*>(this);
        const char* end = creationOnDemand_ ? reinterpret_cast<const char*>(&creationBaseline_)
                                            : reinterpret_cast<const char*>(this + 1);
        for (; at < end; at += 64)
            __builtin_prefetch(at, 1);
    }

    // The 16-bit forms, exposed for their own checks.
    static std::uint16_t EncodeFloat16(float v);
    static float DecodeFloat16(std::uint16_t u);
    // Low 16 bits of the value rounded to nearest, ties to even; exact for
    // every finite value, 0 for NaN and infinities.
    static std::uint16_t Low16OfRounded(double v);

private:
    void WriteAgainst(CDeltaBytes& changes, CDeltaBytes& baseline, bool update, const std::uint8_t* bytes,
                      int n);
    void FinishRead();
    // Compares two 4-byte words with plain loads (a library compare call
    // costs more than the compare for such small fields).
    static bool SameWord(const std::uint8_t* a, const std::uint8_t* b) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    void WriteU16(std::uint16_t v);
    std::uint16_t ReadU16();

    // An item of an update write whose creation side is left for later:
    // a delta-coded field of `size` bytes (rawAt < 0), or raw bytes found at
    // rawAt in the update changes.
    struct NotedItem {
        std::int32_t size;
        std::int32_t rawAt;
    };
    void CodeCreationSide(bool finished);

    // What an update pass touches comes first; the creation side, left for
    // later, after it.
    CDeltaBytes runningBaseline_;
    CDeltaBytes updateChanges_;

    // Coder state of the block being written or read.
    bool updateCreation_ = false;
    bool updateRunning_ = false;
    bool writing_ = false;
    bool failed_ = false;
    bool creationOnDemand_ = false;
    // The creation side of the last write is not coded yet.
    bool creationPending_ = false;
    std::int32_t notedCount_ = 0;
    // The creation baseline's size (it changes only in reset writes and
    // when a field grows it) and the bytes of the noted fields so far.
    std::int32_t creationSize_ = 0;
    std::int32_t notedBytes_ = 0;
    CDeltaBytes* readBaseline_ = nullptr;
    CMemoryStream* message_ = nullptr;
    NotedItem noted_[kMaxNotedItems] = {};

    CDeltaBytes creationBaseline_;
    CDeltaBytes creationChanges_;
};

class CDeltaStateSet {
public:
    static constexpr int kMaxBlocks = 16;

    enum Mode : int {
        kResetWrite = 0,
        kUpdateWrite = 1,
        kCreationRead = 2,
        kUpdateRead = 3,
        kIdle = 4,
    };

    CDeltaStateSet() : blocks_(new CDeltaStateBlock[1]) {}
    CDeltaStateSet(const CDeltaStateSet&) = delete;
    CDeltaStateSet& operator=(const CDeltaStateSet&) = delete;

    // Fixes the number of blocks (clamped to 1..16) and resets the set.
    void SetBlockCount(int count);
    // Each block codes its creation side only when the creation stream is
    // asked for (the bytes are the same); kept across SetBlockCount.
    void SetCreationOnDemand(bool on);
    int GetBlockCount() const { return count_; }

    // Empties every block and both set streams; masks 0, idle.
    void Reset();
    // Update: mode 1 (dirty blocks). Otherwise mode 0 with every block dirty.
    void BeginWrite(bool update);
    // Reads the block mask into the dirty mask; mode 3 for an update, else 2.
    // False (and idle) when the mask is cut short or names a block this set
    // does not own.
    bool BeginRead(bool update, CMemoryStream& stream);
    // The block when its dirty bit is set, begun for the current mode; else none.
    CDeltaStateBlock* SelectBlock(int n);
    // Ends the pass; an update write rebuilds the update stream. The
    // creation stream, needed only when a copy of the object is made, is
    // rebuilt when it is next asked for outside a pass.
    void EndPass();

    void MarkDirty(int n) {
        if (n >= 0 && n < count_)
            dirtyMask_ = static_cast<std::uint16_t>(dirtyMask_ | (1u << n));
    }
    std::uint16_t GetDirtyMask() const { return dirtyMask_; }
    std::uint16_t GetCreationMask() const { return creationMask_; }
    std::uint16_t GetLastUpdateMask() const { return lastUpdateMask_; }
    Mode GetMode() const { return mode_; }
    // 0 <= n < GetBlockCount().
    CDeltaStateBlock& GetBlock(int n) { return blocks_[static_cast<std::size_t>(n)]; }

    // [uint16 mask][change streams of the blocks of the mask, ascending].
    CMemoryStream& GetCreationStream() {
        if (creationStale_ && mode_ == kIdle) {
            BuildStream(creationStream_, creationMask_, true);
            creationStale_ = false;
        }
        return creationStream_;
    }
    CMemoryStream& GetUpdateStream() { return updateStream_; }

private:
    void BuildStream(CMemoryStream& out, std::uint16_t mask, bool creation);

    // The pass state and the set streams come before the blocks, next to the
    // first ones, which are the ones in use.
    int count_ = 1;
    std::uint16_t creationMask_ = 0;
    std::uint16_t lastUpdateMask_ = 0;
    std::uint16_t dirtyMask_ = 0;
    Mode mode_ = kIdle;
    bool creationStale_ = false;
    bool creationOnDemand_ = false;
    CMemoryStream* readSource_ = nullptr;
    CMemoryStream creationStream_;
    CMemoryStream updateStream_;
    // Only the blocks in use, side by side: an object's state set stays
    // small and a pass over its blocks reads one stretch of memory.
    std::unique_ptr<CDeltaStateBlock[]> blocks_;
};

// The write path of a pass, inline: it runs for every field of every changed object.

inline void CDeltaStateBlock::BeginWrite(bool keepCreationBaseline) {
    runningBaseline_.MoveTo(0);
    updateChanges_.Empty();
    // The last write's creation side, if still left for later, is replaced.
    creationPending_ = keepCreationBaseline && creationOnDemand_;
    notedCount_ = 0;
    notedBytes_ = 0;
    if (!creationPending_) {
        creationBaseline_.MoveTo(0);
        creationChanges_.Empty();
    }
    updateCreation_ = !keepCreationBaseline;
    updateRunning_ = true;
    writing_ = true;
    failed_ = false;
    readBaseline_ = nullptr;
    message_ = nullptr;
}

inline void CDeltaStateBlock::WriteAgainst(CDeltaBytes& changes, CDeltaBytes& baseline, bool update,
                                           const std::uint8_t* bytes, int n) {
    const int position = baseline.GetPosition();
    const int words = n / 4;
    const int rest = n % 4;
    if (static_cast<std::int64_t>(baseline.GetSize()) < static_cast<std::int64_t>(position) + n) {
        // New: every word is sent, and the baseline grows whatever the update flag.
        changes.WriteBit(false);
        for (int w = 0; w < words; ++w) {
            changes.WriteBit(false);
            changes.Write(bytes + 4 * w, 4);
        }
        if (rest > 0)
            changes.Write(bytes + 4 * words, rest);
        baseline.Write(bytes, n);
        return;
    }
    const std::uint8_t* old = baseline.GetBuffer() + position;
    bool same = true;
    for (int w = 0; w < words && same; ++w)
        same = SameWord(old + 4 * w, bytes + 4 * w);
    for (int i = 4 * words; i < n && same; ++i)
        same = old[i] == bytes[i];
    if (same) {
        changes.WriteBit(true);
    } else {
        changes.WriteBit(false);
        for (int w = 0; w < words; ++w) {
            if (SameWord(old + 4 * w, bytes + 4 * w)) {
                changes.WriteBit(true);
            } else {
                changes.WriteBit(false);
                changes.Write(bytes + 4 * w, 4);
            }
        }
        if (rest > 0)
            changes.Write(bytes + 4 * words, rest);
        if (update)
            std::memcpy(baseline.GetBuffer() + position, bytes, static_cast<std::size_t>(n));
    }
    baseline.MoveTo(position + n);
}

inline void CDeltaStateBlock::Write(const void* bytes, int n) {
    if (n <= 0 || !bytes)
        return;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (creationPending_) {
        if (notedCount_ < kMaxNotedItems &&
            static_cast<std::int64_t>(notedBytes_) + n <= static_cast<std::int64_t>(creationSize_)) {
            noted_[notedCount_++] = NotedItem{n, -1};
            notedBytes_ += n;
            WriteAgainst(updateChanges_, runningBaseline_, updateRunning_, p, n);
            return;
        }
        // Growing the creation baseline, or too many items: both sides now.
        CodeCreationSide(false);
    }
    WriteAgainst(creationChanges_, creationBaseline_, updateCreation_, p, n);
    WriteAgainst(updateChanges_, runningBaseline_, updateRunning_, p, n);
}

inline void CDeltaStateBlock::Finish() {
    if (writing_) {
        if (!creationPending_)
            creationChanges_.FlushBits();
        updateChanges_.FlushBits();
        if (updateCreation_)
            creationBaseline_.CutAtPosition();
        if (!creationPending_)
            creationSize_ = creationBaseline_.GetSize();
        if (updateRunning_)
            runningBaseline_.CutAtPosition();
        writing_ = false;
        return;
    }
    FinishRead();
}

inline CDeltaStateBlock* CDeltaStateSet::SelectBlock(int n) {
    if (n < 0 || n >= count_ || mode_ == kIdle || (dirtyMask_ & (1u << n)) == 0)
        return nullptr;
    CDeltaStateBlock& block = blocks_[static_cast<std::size_t>(n)];
    switch (mode_) {
    case kResetWrite:
        block.BeginWrite(false);
        break;
    case kUpdateWrite:
        block.BeginWrite(true);
        break;
    case kCreationRead:
        block.BeginRead(false, readSource_);
        break;
    case kUpdateRead:
        block.BeginRead(true, readSource_);
        break;
    case kIdle:
        return nullptr;
    }
    return &block;
}
