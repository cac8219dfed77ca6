// A growable 32-byte-aligned array of plain elements (position blocks,
// wedges, indices, vectors), grown by the engine's aligned-array rule.
#pragma once

#include <type_traits>

#include "foundation/aligned_array.h"

template <typename T> class CTypedAlignedArray : public CAlignedArrayCore {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw bytes");

public:
    CTypedAlignedArray() : CAlignedArrayCore(sizeof(T)) {}

    T* GetData() { return static_cast<T*>(data_); }
    const T* GetData() const { return static_cast<const T*>(data_); }
    T& operator[](int i) { return GetData()[i]; }
    const T& operator[](int i) const { return GetData()[i]; }
};
