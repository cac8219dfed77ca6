/*
 * Counts the holders of an object and deletes it when ReleaseRef drops the last one. The handle
 * methods update their own pointer before they release, because a release can run a destructor
 * that reaches the same handle again. AssignUnique, Dispose and Detach add container ownership on
 * top, using the held and dead marks.
 */
#include "foundation/ref_object.h"

#include "foundation/error_report.h"

CRefObject::~CRefObject() = default;

void CRefObject::Serialize(CTaggedArchive&) {}

void CRefObject::AddRef() {
    // A wrapped count would delete the object under its holders' feet.
    if (refCount_ == kMaxRefCount)
        ReportError("CRefObject::AddRef().\nToo many holders of one object.\n");
    ++refCount_;
}

void CRefObject::ReleaseRef() {
    // Tested before the decrement, since a 16-bit count of 0 would wrap to 65535.
    if (refCount_ == 0)
        ReportError("CRefObject::ReleaseRef().\nReleased an object nobody holds.\n");
    if (--refCount_ == 0)
        delete this;
}

void CRefObject::DropRefKeepAlive() {
    if (refCount_ == 0)
        ReportError("CRefObject::DropRefKeepAlive().\nReleased an object nobody holds.\n");
    --refCount_;
}

void CSharedObject::ClearKeepAlive() {
    AddRef();
    Clear();
    DropRefKeepAlive();
}

CRefHandle& CRefHandle::operator=(CRefHandle&& other) noexcept {
    // Without this test a self-move would empty the handle and release its object.
    if (this != &other) {
        CRefObject* previous = object_;
        object_ = other.object_;
        other.object_ = nullptr;
        if (previous)
            previous->ReleaseRef();
    }
    return *this;
}

void CRefHandle::Release() {
    CRefObject* object = object_;
    object_ = nullptr;
    if (object)
        object->ReleaseRef();
}

void CRefHandle::Release(CRefObject* object) {
    if (object)
        object->ReleaseRef();
}

void CRefHandle::Assign(CRefObject* object) {
    if (object)
        object->AddRef();
    CRefObject* previous = object_;
    object_ = object;
    if (previous)
        previous->ReleaseRef();
}

void CRefHandle::CopyConstruct(const CRefHandle& other) {
    // Any object held before is not released, so the handle must be empty or a reference is lost.
    object_ = other.object_;
    if (object_)
        object_->AddRef();
}

void CRefHandle::AssignUnique(CRefObject* object) {
    Release();
    if (!object || object->IsDead())
        return;
    // An object held only by plain handles is unmarked and is shared as it is; one already marked
    // is cloned, and the clone gets its own mark below.
    if (object->IsHeld()) {
        auto* shared = dynamic_cast<CSharedObject*>(object);
        if (!shared)
            ReportError("CRefHandle::AssignUnique().\nA held object that cannot be copied.\n");
        object = shared->Clone();
    }
    object->AddRef();
    object->SetHeld(true);
    object_ = object;
}

void CRefHandle::Dispose() {
    if (!object_)
        return;
    // A sole holder needs no dead mark, since Release deletes the object. With a count of 3, the
    // object is marked dead and two holders remain, whose Get now returns null.
    if (object_->GetRefCount() != 1) {
        object_->MarkDead();
        if (auto* shared = dynamic_cast<CSharedObject*>(object_))
            shared->ClearKeepAlive();
    }
    Release();
}

CRefObject* CRefHandle::Detach() {
    CRefObject* object = object_;
    object_ = nullptr;
    if (object) {
        // The count may reach 0 with the object still alive. Clearing the mark lets AssignUnique
        // take it without a clone.
        object->DropRefKeepAlive();
        object->SetHeld(false);
    }
    return object;
}
