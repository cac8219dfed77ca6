/*
 * A counted pointer to a CBaseObject that owns one count while non-null: Attach takes it, a move
 * hands it over, the destructor gives it back. Streams carry the object's key instead of the
 * pointer.
 */
#include "foundation/object_ref.h"

#include "foundation/base_manager.h"
#include "foundation/stream.h"

CObjectRef& CObjectRef::operator=(CObjectRef&& other) noexcept {
    if (this != &other) {
        CBaseObject* previous = object_;
        object_ = other.object_;
        other.object_ = nullptr;
        if (previous)
            previous->Release();
    }
    return *this;
}

CObjectRef::~CObjectRef() {
    if (object_)
        object_->Release();
}

// AddRef comes before Release, so attaching the object already held cannot drop its last count in
// between.
void CObjectRef::Attach(CBaseObject* object) {
    CBaseObject* previous = object_;
    object_ = object;
    if (object)
        object->AddRef();
    if (previous)
        previous->Release();
}

void CObjectRef::DropIfRemoved() {
    if (object_ && (object_->GetFlags() & kRemovedFlag) != 0)
        Reset();
}

void CObjectRef::Save(CStream& stream) const {
    stream.WriteInt32(object_ ? object_->GetKey() : -1);
}

// A short stream leaves the reference unchanged; key -1 or a null manager empties it and still
// counts as success.
bool CObjectRef::Load(CStream& stream, const CBaseManager* objects) {
    if (stream.GetRemaining() < 4) {
        stream.SetGood(false);
        return false;
    }
    const std::int32_t key = stream.ReadInt32();
    if (key == -1 || !objects) {
        Reset();
        return true;
    }
    CBaseObject* found = objects->FindInstant(key);
    if (found != object_)
        Attach(found);
    return true;
}
