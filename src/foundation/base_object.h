// The root of every managed engine object: reference count, flags, key, kind
// code, owning manager and a user word, with the life-cycle operations that
// the managers drive.
#pragma once

#include <cstdint>

class CBaseManager;
class CStream;
class CWorld;

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    // Copies flags, type code and user word; key, count and owner stay.
    virtual void Assign(const CBaseObject& other);
    // Called by the manager right after registration; non-zero means success.
    virtual int Init() = 0;
    // Called when the object leaves its manager; must tolerate a second call.
    virtual void Done() = 0;
    // Drops one reference; the last one hands the object back to its manager's pool.
    virtual void Release();
    // Lets go of what the object holds (attached emitters, children).
    virtual void Detach() {}
    // One tick.
    virtual int Segment() { return 0; }
    virtual const char* GetName() const { return "noname"; }
    virtual const char* GetDescription() const { return "nodesc"; }
    virtual void Load(CStream& stream);
    virtual void Save(CStream& stream);
    virtual const char* GetClassName() const = 0;
    virtual int GetClassCode() const = 0;

    // Returns the previous owner.
    CBaseManager* SetOwner(CBaseManager* manager);
    CBaseManager* GetOwner() const { return owner_; }
    // The world of the owning manager; the object must have an owner.
    CWorld* GetWorld() const;
    // The same, or none while the manager has no world yet.
    CWorld* GetWorldChecked() const;

    void AddRef() { ++refCount_; }
    std::int32_t GetRefCount() const { return refCount_; }
    std::int32_t GetFlags() const { return flags_; }
    void SetFlags(std::int32_t flags) { flags_ = flags; }
    std::int32_t GetKey() const { return key_; }
    std::int32_t GetType() const { return type_; }
    std::int32_t GetUserWord() const { return userWord_; }
    void SetUserWord(std::int32_t word) { userWord_ = word; }

protected:
    std::int32_t refCount_ = 0;
    std::int32_t flags_ = 0;
    std::int32_t key_ = -1;
    std::int32_t type_ = 0;
    CBaseManager* owner_ = nullptr;
    std::int32_t userWord_ = 0;

private:
    friend class CBaseManager;
};
