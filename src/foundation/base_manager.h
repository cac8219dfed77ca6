// Managers own every object of one family in one world: they create objects
// by kind code, key them, keep them in registration order, take them back
// into per-kind pools when the last reference goes, and save and restore the
// table of keys and the objects' states.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "foundation/base_object.h"

class CInstantIterator;

class CBaseManager : public CBaseObject {
public:
    // Bounds of randomly drawn keys, used once the handed-out keys reach the limit.
    static constexpr std::int32_t kDefaultLowestKey = 0;
    static constexpr std::int32_t kDefaultKeyLimit = 2000000000;
    // Marks the end of a saved object-state list.
    static constexpr std::int32_t kEndOfObjects = -1313;

    CBaseManager();
    ~CBaseManager() override;

    int Init() override;
    void Done() override;
    // Load and save of a manager are its key table.
    void Load(CStream& stream) override { LoadInstants(stream); }
    void Save(CStream& stream) override { SaveInstants(stream); }

    // Stores the world and runs init; on failure the world is cleared again.
    virtual int Create(CWorld* world);
    // A new, unregistered object of that kind, or none for a kind not known.
    virtual CBaseObject* CreateInstant(int type) = 0;
    // Forgets every registered object without deleting it.
    virtual void ReleaseAll();

    // Resource-pack hooks: a manager without packs.
    virtual int OpenResource(const char* name);
    virtual int CloseResource(const char* name);
    virtual int CloseAllResources();
    virtual const void* OpenFile(const char* name, int* size);
    virtual bool CloseFile(const void* data);
    virtual int HasFile(const char* name);
    virtual void FlushResources();

    // Key -1 asks for a new key. None when the kind cannot be created or the
    // explicit key is already in use.
    virtual CBaseObject* RegisterInstant(int type, int key);
    // Takes an object whose count is 0 back into the pool of its kind.
    virtual void UnregisterInstant(CBaseObject* object);

    void SetWorld(CWorld* world) { ownerWorld_ = world; }
    CWorld* GetOwnerWorld() const { return ownerWorld_; }

    // Registers an object the caller made; returns its new key, or -1 when the
    // object already belongs to a manager.
    int RegisterInstantObject(CBaseObject* object);
    CBaseObject* FindInstant(int key) const;
    // Moves a registered object to another key, keeping its place in the
    // order. False, changing nothing, when the object is not registered here
    // or the new key is -1 or held by another object.
    bool RekeyInstant(CBaseObject* object, std::int32_t key);

    // Key table: count, then key, type and user word of each object in
    // registration order. Loading returns false when an entry could not be
    // registered or the table is cut short; the entries that could be are kept.
    bool LoadInstants(CStream& stream);
    void SaveInstants(CStream& stream);
    // Object states: key (with a byte 1 when it equals the end mark), state;
    // then the end mark and a byte 0. Loading returns false on a key that no
    // object has, a cut-short list, or a state that could not be read.
    bool LoadObjects(CStream& stream);
    void SaveObjects(CStream& stream);
    // Pools every registered object that nothing refers to.
    void ReleaseUnreferenced();

    int GetInstantCount() const { return static_cast<int>(instances_.size()); }
    int GetPooledCount(int type) const;
    int GetPooledTally(int type) const;
    std::int32_t GetHighestKey() const { return highestKey_; }
    std::int32_t GetLastKey() const { return lastKey_; }

private:
    friend class CInstantIterator;
    using InstanceList = std::list<CBaseObject*>;

    std::int32_t ChooseNewKey();
    // Inserts a fresh registration under `key` (not in the key map).
    void Link(CBaseObject* object, std::int32_t key);
    void DeletePools();
    void ForgetOrphan(CBaseObject* object);
    void MoveIteratorsOff(InstanceList::iterator node);
    void DetachIterators();

    std::unordered_map<std::int32_t, CBaseObject*> keyMap_;
    std::int32_t highestKey_ = 0;
    InstanceList instances_;
    std::unordered_map<std::int32_t, InstanceList::iterator> nodeMap_;
    std::unordered_map<std::int32_t, std::deque<CBaseObject*>> pools_;
    std::unordered_map<std::int32_t, std::int32_t> pooledTally_;
    std::int32_t lowestKey_ = kDefaultLowestKey;
    std::int32_t keyLimit_ = kDefaultKeyLimit;
    std::int32_t spareSetting0_ = -1;
    std::int32_t spareSetting1_ = -1;
    std::int32_t lastKey_ = -1;
    CWorld* ownerWorld_ = nullptr;

    // Objects that survived ReleaseAll still referenced: no longer registered,
    // pooled by their last release.
    std::vector<CBaseObject*> orphans_;
    // Cursors standing in the instance list, moved along when a node goes.
    std::vector<CInstantIterator*> iterators_;
};

// A cursor over a manager's objects in registration order. The object
// returned is already behind the cursor, so the caller may release it. The
// cursor holds a reference on the manager.
class CInstantIterator {
public:
    CInstantIterator() = default;
    ~CInstantIterator();
    CInstantIterator(const CInstantIterator&) = delete;
    CInstantIterator& operator=(const CInstantIterator&) = delete;

    CBaseObject* First(CBaseManager* manager);
    CBaseObject* Next();

private:
    friend class CBaseManager;
    void Leave();

    CBaseManager* manager_ = nullptr;
    CBaseManager::InstanceList::iterator next_;
};
