// Base of the display wrappers: a reference count and the last result.
#pragma once

#include <cstdint>

#include "foundation/error_report.h"

class CDXObject {
public:
    CDXObject() = default;
    virtual ~CDXObject() = default;
    CDXObject(const CDXObject&) = delete;
    CDXObject& operator=(const CDXObject&) = delete;

    // The holder that stores a pointer adds one; Release deletes at zero.
    std::int32_t AddRef() { return ++refCount_; }
    std::int32_t Release() {
        std::int32_t left = --refCount_;
        if (left <= 0)
            delete this;
        return left;
    }
    std::int32_t GetRefCount() const { return refCount_; }

    DisplayResult GetLastResult() const { return lastResult_; }
    void SetLastResult(DisplayResult result) { lastResult_ = result; }

protected:
    std::int32_t refCount_ = 0;
    DisplayResult lastResult_ = 0; // of the wrapper's latest display call
};

// Counted reference to a CDXObject-derived wrapper.
template <class T> class CDXRef {
public:
    CDXRef() = default;
    CDXRef(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    CDXRef(const CDXRef& o) : CDXRef(o.p_) {}
    CDXRef& operator=(const CDXRef& o) {
        Reset(o.p_);
        return *this;
    }
    ~CDXRef() { Reset(nullptr); }
    void Reset(T* p) {
        if (p)
            p->AddRef();
        T* old = p_;
        p_ = p;
        if (old)
            old->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
