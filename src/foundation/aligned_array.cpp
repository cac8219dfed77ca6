/*
 * Hands out 32-byte-aligned blocks and manages the raw arrays built on them. SetSize decides the
 * storage: zero frees it, a first use allocates exactly n, a size within capacity keeps the block,
 * and anything larger copies the used elements into a new one. That last step moves the data, so
 * pointers taken earlier go stale. Blocks must go back through FreeAligned, which passes the same
 * alignment to delete.
 */
#include "foundation/aligned_array.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "foundation/error_report.h"

void* AllocAligned(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    // Aligned new keeps the allocation's own bookkeeping; no raw address is
    // stored beside the data, so nothing is cut to 32 bits on 64-bit builds.
    bytes = (bytes + kArrayAlignment - 1) / kArrayAlignment * kArrayAlignment;
    return ::operator new(bytes, std::align_val_t(kArrayAlignment));
}

void FreeAligned(void* data) {
    if (data)
        ::operator delete(data, std::align_val_t(kArrayAlignment));
}

void* AllocAlignedArray16(int n) {
    return n > 0 ? AllocAligned(static_cast<std::size_t>(n) * 16) : nullptr;
}

void* AlignedAllocQwords(int n) {
    return n > 0 ? AllocAligned(static_cast<std::size_t>(n) * 8) : nullptr;
}

void CAlignedArrayCore::Free() {
    FreeAligned(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void CAlignedArrayCore::SetSize(int n, int growBy) {
    if (growBy != -1)
        growBy_ = std::max(growBy, 0);
    if (n < 0) {
        DebugTrace("CAlignedArray::SetSize.\n Negative size %d.\n", n);
        n = 0;
    }
    if (n == 0) {
        Free();
        return;
    }
    if (!data_) {
        data_ = AllocAligned(static_cast<std::size_t>(n) * elementSize_);
        size_ = n;
        capacity_ = n;
        return;
    }
    if (n <= capacity_) {
        size_ = n;
        return;
    }
    // A full array of 100 asked for 101 takes an automatic step of 100 / 8 = 12 and gets capacity
    // 112. If n exceeds the stepped capacity, n is used instead.
    std::int64_t step = growBy_;
    if (step == 0)
        step = std::clamp<std::int64_t>(size_ / 8, 4, 1024);
    std::int64_t grown = std::min<std::int64_t>(static_cast<std::int64_t>(capacity_) + step, INT_MAX);
    std::int32_t capacity = static_cast<std::int32_t>(std::max<std::int64_t>(grown, n));
    void* fresh = AllocAligned(static_cast<std::size_t>(capacity) * elementSize_);
    std::memcpy(fresh, data_, static_cast<std::size_t>(size_) * elementSize_);
    FreeAligned(data_);
    data_ = fresh;
    capacity_ = capacity;
    size_ = n;
}

void CAlignedPtrArray::Add(void* p) {
    int at = size_;
    SetSize(at + 1);
    GetData()[at] = p;
}
