// A counted reference to a managed object: holding it keeps one reference on
// the object, letting go calls the object's Release, which hands the object
// back to its manager when nobody else holds it.
#pragma once

#include <cstdint>

#include "foundation/base_object.h"

class CBaseManager;
class CStream;

class CObjectRef {
public:
    // Bit of the object's flags word set once the object has left the world.
    static constexpr std::int32_t kRemovedFlag = 0x1;

    CObjectRef() = default;
    explicit CObjectRef(CBaseObject* object) { Attach(object); }
    CObjectRef(const CObjectRef& other) { Attach(other.object_); }
    CObjectRef(CObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    CObjectRef& operator=(const CObjectRef& other) {
        Attach(other.object_);
        return *this;
    }
    CObjectRef& operator=(CObjectRef&& other) noexcept;
    // Releases the object held; the pointer goes with the member.
    ~CObjectRef();

    // Counts the new object before the old one is released, so attaching the
    // object already held never hands it back to its manager. Null allowed.
    void Attach(CBaseObject* object);
    void Assign(CBaseObject* object) { Attach(object); }
    // Releases the object held and holds nothing.
    void Reset() { Attach(nullptr); }
    // Releases the object when it carries the removed bit.
    void DropIfRemoved();

    CBaseObject* Get() const { return object_; }
    CBaseObject* operator->() const { return object_; }
    bool IsEmpty() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const CObjectRef& other) const { return object_ == other.object_; }
    bool operator==(const CBaseObject* object) const { return object_ == object; }

    // The object's key as a 32-bit integer, -1 for none.
    void Save(CStream& stream) const;
    // Reads a key: -1 holds nothing; any other key holds the object of that key
    // in `objects` (nothing when it has none, or when no manager is given). A
    // stream cut short changes nothing and answers false.
    bool Load(CStream& stream, const CBaseManager* objects);

private:
    CBaseObject* object_ = nullptr;
};
