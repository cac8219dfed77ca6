// The smallest counted root: objects that only need a shared lifetime and no
// manager (figure meshes, the figure loader, render effects, the input device
// holder).
#pragma once

#include <cstdint>

class CRefCounted {
public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;
    virtual ~CRefCounted() = default;

    void AddRef() { ++refCount_; }
    std::int32_t GetRefCount() const { return refCount_; }

protected:
    std::int32_t refCount_ = 0;

    friend void ReleaseRefCounted32(CRefCounted* object);
};

// Drops one reference and deletes the object when none is left. The caller's
// pointer is left as it is. Null is allowed.
void ReleaseRefCounted32(CRefCounted* object);
