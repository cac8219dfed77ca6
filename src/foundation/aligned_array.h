// Growable arrays whose storage starts on a 32-byte boundary, for the vertex,
// normal and pose data handed to the transform stage, and the aligned
// allocations behind them.
#pragma once

#include <cstddef>
#include <cstdint>

// Boundary of every aligned allocation.
constexpr std::size_t kArrayAlignment = 32;

// Storage of `bytes` bytes starting on a 32-byte boundary; none for 0 bytes.
// Released with FreeAligned only.
void* AllocAligned(std::size_t bytes);
void FreeAligned(void* data);

// Storage for n 16-byte elements.
void* AllocAlignedArray16(int n);
// Storage for n 8-byte elements.
void* AlignedAllocQwords(int n);

// Storage handling shared by the two arrays; elements are raw bytes and are
// not initialised when the array grows.
class CAlignedArrayCore {
public:
    CAlignedArrayCore(const CAlignedArrayCore&) = delete;
    CAlignedArrayCore& operator=(const CAlignedArrayCore&) = delete;

    int GetSize() const { return size_; }
    int GetCapacity() const { return capacity_; }
    int GetGrowBy() const { return growBy_; }

    // Sets the number of elements in use. growBy other than -1 becomes the
    // array's step (0 = automatic: size / 8, kept within 4 and 1,024).
    void SetSize(int n, int growBy = -1);
    // Frees the storage; the array is then empty.
    void Free();

protected:
    CAlignedArrayCore(std::size_t elementSize) : elementSize_(elementSize) {}
    ~CAlignedArrayCore() { Free(); }

    void* data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growBy_ = 0;

private:
    std::size_t elementSize_;
};

// An array of pointers (one per morph frame, one per node).
class CAlignedPtrArray : public CAlignedArrayCore {
public:
    CAlignedPtrArray() : CAlignedArrayCore(sizeof(void*)) {}

    void** GetData() { return static_cast<void**>(data_); }
    void* const* GetData() const { return static_cast<void* const*>(data_); }
    void*& operator[](int i) { return GetData()[i]; }
    void* operator[](int i) const { return GetData()[i]; }
    // Appends one pointer, growing by the array's rule.
    void Add(void* p);
};

// An array of 16-byte elements (vectors padded to four floats, quaternions).
class CAlignedArray16 : public CAlignedArrayCore {
public:
    static constexpr std::size_t kElementSize = 16;

    CAlignedArray16() : CAlignedArrayCore(kElementSize) {}

    // Four floats per element.
    float* GetData() { return static_cast<float*>(data_); }
    const float* GetData() const { return static_cast<const float*>(data_); }
    template <typename T> T* GetDataAs() {
        static_assert(sizeof(T) == kElementSize, "elements are 16 bytes");
        return static_cast<T*>(data_);
    }
};

// Frees an array's storage (destructors do the same).
inline void FreeAlignedArray(CAlignedArrayCore& array) {
    array.Free();
}
