// Reference-counted objects shared between several holders, and the handles
// that hold them.
//
// An object lives while handles hold it. Its owner can withdraw it with
// CRefHandle::Dispose: the object is then marked dead and cleared, and every
// other holder treats it as gone until it lets go. Only the main thread touches
// these objects, so counts and flags are plain memory.
#pragma once

#include <cstdint>
#include <utility>

class CTaggedArchive;

class CRefObject {
public:
    // The most holders an object can have: the count is 16 bits wide.
    static constexpr std::uint32_t kMaxRefCount = 0xFFFF;

    CRefObject() = default;
    // A copy is a new object: it has no holders and no flags of its own.
    CRefObject(const CRefObject&) {}
    CRefObject& operator=(const CRefObject&) { return *this; }
    virtual ~CRefObject();

    // Reads or writes the object's fields through the archive; nothing here.
    virtual void Serialize(CTaggedArchive& archive);

    std::uint16_t GetRefCount() const { return refCount_; }
    bool IsHeld() const { return (heldFlags_ & kHeld) != 0; }
    bool IsDead() const { return (stateFlags_ & kDead) != 0; }

    // Count, held byte and state byte as one little-endian word; the dead bit is
    // its sign bit.
    std::uint32_t GetStateWord() const {
        return refCount_ | (std::uint32_t(heldFlags_) << 16) | (std::uint32_t(stateFlags_) << 24);
    }

    // Raises the count. More than kMaxRefCount holders is a program error.
    void AddRef();
    // Lowers the count and deletes the object when it reaches zero.
    void ReleaseRef();
    // Lowers the count without ever deleting (the caller keeps the object alive
    // by other means).
    void DropRefKeepAlive();

    void MarkDead() { stateFlags_ |= kDead; }
    void SetHeld(bool held) { heldFlags_ = held ? (heldFlags_ | kHeld) : (heldFlags_ & ~kHeld); }

private:
    static constexpr std::uint8_t kHeld = 0x01;
    static constexpr std::uint8_t kDead = 0x80;

    std::uint16_t refCount_ = 0;
    std::uint8_t heldFlags_ = 0;
    std::uint8_t stateFlags_ = 0;
};

// A reference-counted object that can be emptied and copied; the kind that
// containers of handles hold.
class CSharedObject : public CRefObject {
public:
    // Back to the state of a freshly built object, dropping every reference held.
    virtual void Clear() = 0;
    // A new object of the same class with the same content, no holders, no flags.
    virtual CSharedObject* Clone() const = 0;

    // Clear while holding a reference, so that a Clear that drops references
    // leading back to this object cannot delete it midway.
    void ClearKeepAlive();
};

// Holds one reference to an object, or nothing. A handle to a dead object
// counts as empty.
class CRefHandle {
public:
    CRefHandle() = default;
    explicit CRefHandle(CRefObject* object) { Assign(object); }
    CRefHandle(const CRefHandle& other) { CopyConstruct(other); }
    CRefHandle(CRefHandle&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    CRefHandle& operator=(const CRefHandle& other) {
        Assign(other.object_);
        return *this;
    }
    CRefHandle& operator=(CRefHandle&& other) noexcept;
    ~CRefHandle() { Release(); }

    // Drops the reference (deleting the object at zero) and empties the handle.
    void Release();
    // Drops one reference of an object held by other means.
    static void Release(CRefObject* object);

    // Takes the new object first, then drops the old one, so assigning the
    // object already held never deletes it. No clone, no flag change.
    void Assign(CRefObject* object);
    // Makes this empty handle hold the other handle's object.
    void CopyConstruct(const CRefHandle& other);
    // The copy rule of container elements, for a handle that holds nothing: a
    // null or dead object leaves it empty; an object already held by such a copy
    // is replaced by its clone; the object taken is marked held.
    void AssignUnique(CRefObject* object);
    // The owner's withdrawal: when others hold the object too, it is marked dead
    // and cleared; then this handle's reference is dropped.
    void Dispose();
    // Gives the object up without deleting it, to move it into a container
    // without a clone: the count is lowered, the held mark cleared, the handle
    // emptied. The caller must hand the object on at once.
    CRefObject* Detach();

    // The object, or null when the handle is empty or the object is dead.
    CRefObject* Get() const { return object_ && !object_->IsDead() ? object_ : nullptr; }
    // The object even when it is dead.
    CRefObject* GetRaw() const { return object_; }
    bool IsEmpty() const { return Get() == nullptr; }
    explicit operator bool() const { return !IsEmpty(); }

private:
    CRefObject* object_ = nullptr;
};

// A handle typed for one class of objects.
template <class T> class TRefHandle : public CRefHandle {
public:
    TRefHandle() = default;
    explicit TRefHandle(T* object) : CRefHandle(object) {}

    void Assign(T* object) { CRefHandle::Assign(object); }
    T* Get() const { return static_cast<T*>(CRefHandle::Get()); }
    T* GetRaw() const { return static_cast<T*>(CRefHandle::GetRaw()); }
    T* operator->() const { return Get(); }
    T* Detach() { return static_cast<T*>(CRefHandle::Detach()); }
};

// A handle as a container element: copying it copies the object (the unique
// copy rule), and an element that leaves its container disposes of its object,
// so other holders see the object dead. Moves (inside the container) keep the
// same object.
template <class T> class TRefElement {
public:
    TRefElement() = default;
    explicit TRefElement(T* object) { handle_.AssignUnique(object); }
    // Moves the object out of a local handle without cloning it.
    explicit TRefElement(TRefHandle<T>&& local) { handle_.AssignUnique(local.Detach()); }
    TRefElement(const TRefElement& other) { handle_.AssignUnique(other.handle_.GetRaw()); }
    TRefElement(TRefElement&& other) noexcept = default;
    TRefElement& operator=(const TRefElement& other) {
        if (this != &other) {
            handle_.Dispose();
            handle_.AssignUnique(other.handle_.GetRaw());
        }
        return *this;
    }
    TRefElement& operator=(TRefElement&& other) noexcept {
        if (this != &other) {
            handle_.Dispose();
            handle_ = std::move(other.handle_);
        }
        return *this;
    }
    ~TRefElement() { handle_.Dispose(); }

    T* Get() const { return static_cast<T*>(handle_.Get()); }
    T* GetRaw() const { return static_cast<T*>(handle_.GetRaw()); }
    T* operator->() const { return Get(); }
    bool IsEmpty() const { return handle_.IsEmpty(); }
    CRefHandle& Handle() { return handle_; }

private:
    CRefHandle handle_;
};
