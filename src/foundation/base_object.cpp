/*
 * Implements the shared part of an object's life: copying its plain data, counting references down
 * and finding its world through its owner.
 */
#include "foundation/base_object.h"

#include "foundation/base_manager.h"
#include "foundation/error_report.h"

CBaseObject::~CBaseObject() {
    owner_ = nullptr;
}

void CBaseObject::Assign(const CBaseObject& other) {
    flags_ = other.flags_;
    type_ = other.type_;
    userWord_ = other.userWord_;
}

void CBaseObject::Release() {
    if (refCount_ <= 0) {
        // A release without a matching reference would pool the object twice.
        DebugTrace("CBaseObject::Release.\n Reference count already %d.\n", refCount_);
        return;
    }
    // Without an owner the object just stays at count 0, since nothing here deletes it.
    if (--refCount_ == 0 && owner_)
        owner_->UnregisterInstant(this);
}

void CBaseObject::Load(CStream&) {}

void CBaseObject::Save(CStream&) {}

CBaseManager* CBaseObject::SetOwner(CBaseManager* manager) {
    CBaseManager* previous = owner_;
    owner_ = manager;
    return previous;
}

// Gives null for an object without an owner, such as one sitting in a pool.
CWorld* CBaseObject::GetWorld() const {
    return owner_ ? owner_->GetOwnerWorld() : nullptr;
}

CWorld* CBaseObject::GetWorldChecked() const {
    return owner_ ? owner_->GetOwnerWorld() : nullptr;
}
