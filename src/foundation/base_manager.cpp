/*
 * Keeps objects registered under integer keys, in registration order, and recycles them by kind.
 * RegisterInstant takes an object from a pool or has CreateInstant make one, links it into the
 * maps and the list, and runs its Init. The object's last Release leads to UnregisterInstant,
 * which undoes the links and pools it. ReleaseAll turns objects that are still referenced into
 * orphans, which are pooled later in the same way. When loading, the key table must be read before
 * the object states, since states find their objects by key.
 */
#include "foundation/base_manager.h"

#include <algorithm>

#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "platform/runtime_rand.h"

namespace {

constexpr int kKeyDraws = 100000;
constexpr std::size_t kKeyBuckets = 1024;
constexpr std::size_t kPoolBuckets = 256;
constexpr std::size_t kInitialBuckets = 100;
// key, type and user word
constexpr std::int64_t kKeyTableEntryBytes = 12;

template <typename Map> std::vector<std::int32_t> SortedKeys(const Map& map) {
    std::vector<std::int32_t> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

CBaseManager::CBaseManager() {
    keyMap_.rehash(kInitialBuckets);
    nodeMap_.rehash(kInitialBuckets);
    pools_.rehash(kInitialBuckets);
    pooledTally_.rehash(kInitialBuckets);
}

CBaseManager::~CBaseManager() {
    // The derived part is already gone here, so this class's own Done is run. Cursors that outlive
    // the manager then lose their pointer to it, which makes their Leave return early.
    CBaseManager::Done();
    for (CInstantIterator* it : iterators_)
        it->manager_ = nullptr;
    iterators_.clear();
}

int CBaseManager::Init() {
    lowestKey_ = kDefaultLowestKey;
    keyLimit_ = kDefaultKeyLimit;
    // A manager initialised again while it still holds objects lets them go
    // like ReleaseAll does, so that their later release cannot touch new entries.
    for (CBaseObject* object : instances_)
        orphans_.push_back(object);
    DetachIterators();
    instances_.clear();
    keyMap_.clear();
    keyMap_.rehash(kKeyBuckets);
    highestKey_ = 0;
    nodeMap_.clear();
    nodeMap_.rehash(kKeyBuckets);
    DeletePools();
    pools_.rehash(kPoolBuckets);
    pooledTally_.rehash(kPoolBuckets);
    spareSetting0_ = 0;
    spareSetting1_ = 300;
    return 1;
}

int CBaseManager::Create(CWorld* world) {
    ownerWorld_ = world;
    if (Init() == 0) {
        ownerWorld_ = nullptr;
        return 0;
    }
    return 1;
}

void CBaseManager::Done() {
    std::vector<std::int32_t> keys;
    keys.reserve(instances_.size());
    for (CBaseObject* object : instances_) {
        // The extra reference keeps an object from being pooled while Done of another one drops
        // its references. Keys are remembered and looked up anew, so an object that has left the
        // manager meanwhile is skipped.
        object->AddRef();
        keys.push_back(object->key_);
    }
    for (std::int32_t key : keys)
        if (CBaseObject* object = FindInstant(key))
            object->Done();
    for (std::int32_t key : keys)
        if (CBaseObject* object = FindInstant(key))
            object->Release();

    DetachIterators();
    instances_.clear();
    nodeMap_.clear();

    // Whatever is still registered is deleted, held or not, in key order.
    for (std::int32_t key : SortedKeys(keyMap_)) {
        auto found = keyMap_.find(key);
        if (found == keyMap_.end())
            continue;
        CBaseObject* object = found->second;
        // Entry and owner go first, so that code run by the destructor can neither find the object
        // by key nor send it back to the pool.
        keyMap_.erase(found);
        object->owner_ = nullptr;
        delete object;
    }
    keyMap_.clear();
    highestKey_ = 0;

    DeletePools();
    // Survivors of ReleaseAll are no longer ours; their last release must not come back here.
    for (CBaseObject* object : orphans_)
        object->owner_ = nullptr;
    orphans_.clear();
    ownerWorld_ = nullptr;
}

// An object without references goes 0, 1, 0 and lands in the pool through Release; one held once
// elsewhere goes 1, 2, 1 and becomes an orphan. Orphans keep this manager as owner, so their last
// release still reaches UnregisterInstant.
void CBaseManager::ReleaseAll() {
    std::vector<CBaseObject*> objects(instances_.begin(), instances_.end());
    for (CBaseObject* object : objects)
        object->AddRef();
    for (CBaseObject* object : objects)
        object->Done();
    // Nothing is deleted here, so the copied pointers stay valid.
    for (CBaseObject* object : objects)
        object->Release();

    for (CBaseObject* object : instances_)
        orphans_.push_back(object);
    DetachIterators();
    instances_.clear();
    nodeMap_.clear();
    keyMap_.clear();
    highestKey_ = 0;
}

int CBaseManager::OpenResource(const char*) {
    return 0;
}
int CBaseManager::CloseResource(const char*) {
    return 0;
}
int CBaseManager::CloseAllResources() {
    return 0;
}
const void* CBaseManager::OpenFile(const char*, int*) {
    return nullptr;
}
bool CBaseManager::CloseFile(const void*) {
    return false;
}
int CBaseManager::HasFile(const char*) {
    return 0;
}
void CBaseManager::FlushResources() {}

std::int32_t CBaseManager::ChooseNewKey() {
    // highestKey_ is at least as large as every registered key, so the next number is free without
    // a lookup. Keys freed below it are not reused on this path.
    if (highestKey_ < keyLimit_ && highestKey_ >= lowestKey_)
        return highestKey_ + 1;
    const std::int64_t range = static_cast<std::int64_t>(keyLimit_) - lowestKey_;
    if (range > 0) {
        for (int i = 0; i < kKeyDraws; ++i) {
            std::int64_t high = RuntimeRand();
            // Two draws are joined to cover a wider range than one: 2 and 5 give 2 * 32768 + 5 =
            // 65541, which the remainder then keeps below the limit.
            std::int64_t r = high * 32768 + RuntimeRand();
            auto key = static_cast<std::int32_t>(lowestKey_ + r % range);
            if (key == 0 || key == -1)
                continue;
            if (keyMap_.find(key) == keyMap_.end())
                return key;
        }
    }
    ReportError("CBaseManager::RegisterInstant.\n Can't find first free key.\n");
}

void CBaseManager::Link(CBaseObject* object, std::int32_t key) {
    instances_.push_back(object);
    nodeMap_[key] = std::prev(instances_.end());
    keyMap_[key] = object;
    highestKey_ = std::max(highestKey_, key);
    object->key_ = key;
    lastKey_ = key;
    object->SetOwner(this);
}

CBaseObject* CBaseManager::RegisterInstant(int type, int key) {
    if (key != -1 && keyMap_.find(key) != keyMap_.end()) {
        // Registering over a held key would leave the old object listed but unreachable.
        DebugTrace("CBaseManager::RegisterInstant.\n Key %d is already in use.\n", key);
        return nullptr;
    }
    CBaseObject* object = nullptr;
    bool fromPool = false;
    auto tally = pooledTally_.find(type);
    auto pool = pools_.find(type);
    if (tally != pooledTally_.end() && tally->second >= 1 && pool != pools_.end() && !pool->second.empty()) {
        object = pool->second.front();
        pool->second.pop_front();
        fromPool = true;
    } else {
        object = CreateInstant(type);
        if (!object)
            return nullptr;
    }
    object->flags_ = 0;
    object->type_ = type;
    if (key == -1) {
        try {
            key = ChooseNewKey();
        } catch (...) {
            // A fatal handler that throws: leave the pools as they were.
            if (fromPool)
                pools_[type].push_front(object);
            else
                delete object;
            throw;
        }
    }
    // Linking comes first so that Init can already use the key, the owner and the owner's world.
    // No reference is added here; a caller that keeps the object has to take its own.
    Link(object, key);
    object->Init();
    return object;
}

int CBaseManager::RegisterInstantObject(CBaseObject* object) {
    if (!object || object->owner_) {
        DebugTrace("CBaseManager::RegisterInstantObject.\n Object already has a manager.\n");
        return -1;
    }
    std::int32_t key = ChooseNewKey();
    Link(object, key);
    return key;
}

void CBaseManager::UnregisterInstant(CBaseObject* object) {
    if (!object || object->refCount_ != 0)
        return;
    if (object->owner_ != this) {
        DebugTrace("CBaseManager::UnregisterInstant.\n Object belongs to another manager.\n");
        return;
    }
    // Only this object's own node is unlinked: after ReleaseAll its key may
    // already belong to another registration.
    auto node = nodeMap_.find(object->key_);
    if (node != nodeMap_.end() && *node->second == object) {
        // Must precede the erase, which would leave a cursor standing on this node with an invalid
        // iterator.
        MoveIteratorsOff(node->second);
        instances_.erase(node->second);
        nodeMap_.erase(node);
    }
    ForgetOrphan(object);
    // Done runs while the owner is still set, so the object can reach its world. A registered
    // object can also still be found by key, because its map entry goes only afterwards.
    object->Done();
    object->SetOwner(nullptr);
    auto entry = keyMap_.find(object->key_);
    if (entry != keyMap_.end() && entry->second == object)
        keyMap_.erase(entry);
    pools_[object->type_].push_back(object);
    object->key_ = -1;
    // Counts returns to the pool and is not lowered by reuse: after two returns and one reuse the
    // tally is 2 while the pool holds 1.
    ++pooledTally_[object->type_];
}

CBaseObject* CBaseManager::FindInstant(int key) const {
    auto found = keyMap_.find(key);
    return found == keyMap_.end() ? nullptr : found->second;
}

bool CBaseManager::RekeyInstant(CBaseObject* object, std::int32_t key) {
    if (!object || object->owner_ != this || key == -1)
        return false;
    // Rejects orphans, which still name this manager as owner but no longer have an entry of their
    // own in the map.
    auto entry = keyMap_.find(object->key_);
    if (entry == keyMap_.end() || entry->second != object)
        return false;
    if (key == object->key_)
        return true;
    if (keyMap_.find(key) != keyMap_.end())
        return false;
    // Erased before the insertion, because inserting may rehash the map and invalidate the
    // iterator.
    keyMap_.erase(entry);
    keyMap_[key] = object;
    auto node = nodeMap_.find(object->key_);
    if (node != nodeMap_.end()) {
        auto place = node->second;
        nodeMap_.erase(node);
        nodeMap_[key] = place;
    }
    highestKey_ = std::max(highestKey_, key);
    object->key_ = key;
    return true;
}

bool CBaseManager::LoadInstants(CStream& stream) {
    DeletePools();
    if (stream.GetRemaining() < 4) {
        stream.SetGood(false);
        return false;
    }
    std::int32_t count = stream.ReadInt32();
    // Checked before the loop so that a damaged count cannot start it: 3 entries need 36 bytes. In
    // 64 bits the product cannot overflow.
    if (count < 0 || static_cast<std::int64_t>(count) * kKeyTableEntryBytes > stream.GetRemaining()) {
        DebugTrace("CBaseManager::LoadInstants.\n Bad entry count %d.\n", count);
        stream.SetGood(false);
        return false;
    }
    bool ok = true;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t key = stream.ReadInt32();
        std::int32_t type = stream.ReadInt32();
        std::int32_t userWord = stream.ReadInt32();
        // A key of -1 would ask RegisterInstant for a new one. The entry's three words have been
        // read by now, so the next entry still starts in the right place.
        if (key == -1) {
            ok = false;
            continue;
        }
        CBaseObject* object = RegisterInstant(type, key);
        if (!object) {
            DebugTrace("CBaseManager::LoadInstants.\n Entry %d (key %d, type %d) not registered.\n", i, key,
                       type);
            ok = false;
            continue;
        }
        object->userWord_ = userWord;
    }
    return ok;
}

void CBaseManager::SaveInstants(CStream& stream) {
    stream.WriteInt32(static_cast<std::int32_t>(instances_.size()));
    for (CBaseObject* object : instances_) {
        stream.WriteInt32(object->key_);
        stream.WriteInt32(object->type_);
        stream.WriteInt32(object->userWord_);
    }
}

bool CBaseManager::LoadObjects(CStream& stream) {
    for (;;) {
        if (stream.GetRemaining() < 4) {
            stream.SetGood(false);
            return false;
        }
        std::int32_t key = stream.ReadInt32();
        if (key == kEndOfObjects) {
            if (stream.GetRemaining() < 1) {
                stream.SetGood(false);
                return false;
            }
            // A byte 0 after the mark ends the list; another value means that an object really has
            // the key -1313, and its state follows.
            if (stream.ReadUInt8() == 0)
                return true;
        }
        CBaseObject* object = FindInstant(key);
        // The saved state carries no length, so the state of an unknown key cannot be skipped and
        // loading has to stop.
        if (!object) {
            DebugTrace("CBaseManager::LoadObjects.\n No object with key %d.\n", key);
            return false;
        }
        object->Load(stream);
        if (!stream.IsGood())
            return false;
    }
}

void CBaseManager::SaveObjects(CStream& stream) {
    std::vector<CBaseObject*> objects(instances_.begin(), instances_.end());
    for (CBaseObject* object : objects) {
        stream.WriteInt32(object->key_);
        if (object->key_ == kEndOfObjects)
            stream.WriteUInt8(1);
        object->Save(stream);
    }
    stream.WriteInt32(kEndOfObjects);
    stream.WriteUInt8(0);
}

void CBaseManager::ReleaseUnreferenced() {
    std::vector<std::int32_t> keys;
    keys.reserve(instances_.size());
    for (CBaseObject* object : instances_)
        keys.push_back(object->key_);
    for (std::int32_t key : keys) {
        CBaseObject* object = FindInstant(key);
        if (object && object->refCount_ == 0) {
            // Release ignores a count of 0, so one reference is lent to take the normal path
            // through UnregisterInstant. Pooling one object may release others, hence the fresh
            // lookup for each key.
            object->refCount_ = 1;
            object->Release();
        }
    }
}

int CBaseManager::GetPooledCount(int type) const {
    auto pool = pools_.find(type);
    return pool == pools_.end() ? 0 : static_cast<int>(pool->second.size());
}

int CBaseManager::GetPooledTally(int type) const {
    auto tally = pooledTally_.find(type);
    return tally == pooledTally_.end() ? 0 : tally->second;
}

void CBaseManager::DeletePools() {
    // A pooled object's destructor may release others into the pools again.
    while (!pools_.empty()) {
        // The batch is moved out so that objects pooled by the destructors land in the emptied map
        // and not in a deque being walked; the loop then takes them as the next batch.
        auto pools = std::move(pools_);
        pools_.clear();
        for (std::int32_t type : SortedKeys(pools))
            for (CBaseObject* object : pools[type])
                delete object;
    }
    pooledTally_.clear();
}

void CBaseManager::ForgetOrphan(CBaseObject* object) {
    // A pooled object may be deleted by DeletePools, and Done would then write to it through a
    // stale entry here.
    auto found = std::find(orphans_.begin(), orphans_.end(), object);
    if (found != orphans_.end())
        orphans_.erase(found);
}

// With objects A, B, C and a cursor about to return B, releasing B makes the cursor return C next.
void CBaseManager::MoveIteratorsOff(InstanceList::iterator node) {
    for (CInstantIterator* it : iterators_)
        if (it->next_ == node)
            ++it->next_;
}

void CBaseManager::DetachIterators() {
    for (CInstantIterator* it : iterators_)
        it->next_ = instances_.end();
}

// ---------------------------------------------------------------------------
// CInstantIterator

CInstantIterator::~CInstantIterator() {
    Leave();
}

void CInstantIterator::Leave() {
    if (!manager_)
        return;
    // Lowered directly and not through Release, so a cursor that leaves does not hand the manager
    // back to its own owner.
    --manager_->refCount_;
    auto& list = manager_->iterators_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    manager_ = nullptr;
}

CBaseObject* CInstantIterator::First(CBaseManager* manager) {
    Leave();
    manager_ = manager;
    if (!manager_)
        return nullptr;
    ++manager_->refCount_;
    manager_->iterators_.push_back(this);
    next_ = manager_->instances_.begin();
    return Next();
}

CBaseObject* CInstantIterator::Next() {
    // The test of manager_ comes first because next_ refers to no list before First has run.
    // Objects registered during the walk are met too, unless the cursor has already reached the
    // end.
    if (!manager_ || next_ == manager_->instances_.end())
        return nullptr;
    CBaseObject* object = *next_;
    ++next_;
    return object;
}
