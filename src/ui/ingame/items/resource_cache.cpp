/*
 * Keeps named, reference-counted objects and drops the least recently used ones. Get looks a name
 * up through Find, and on a miss runs the loader and passes the result to Insert, which ends in
 * Trim. Find and Insert both stamp the entry from one rising counter, and Trim reads those stamps
 * to choose what goes.
 */
#include "ui/ingame/items/resource_cache.h"

#include "foundation/base_object.h"

CResourceCache::~CResourceCache() {
    Clear();
}

CBaseObject* CResourceCache::Find(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end())
        return nullptr;
    it->second.lastUse = ++useCounter_;
    return it->second.object;
}

CBaseObject* CResourceCache::Get(const std::string& name, const Loader& load) {
    if (CBaseObject* object = Find(name))
        return object;
    if (!load)
        return nullptr;
    ++loads_;
    CBaseObject* object = load(name);
    if (!object)
        return nullptr;
    Insert(name, object);
    return object;
}

void CResourceCache::Insert(const std::string& name, CBaseObject* object) {
    if (!object)
        return;
    Entry& entry = entries_[name];
    CBaseObject* previous = entry.object;
    entry.object = object;
    entry.lastUse = ++useCounter_;
    if (previous && previous != object)
        previous->Release();
    Trim();
}

void CResourceCache::Trim() {
    // With a limit of 2 and stamps 1, 2 and 3, the entry stamped 1 goes. A limit of 0 still leaves
    // the newest entry.
    while (entries_.size() > limit_) {
        // The smallest stamp; stamps are distinct, so the entry used last
        // (the newest stamp) is the oldest only when it is alone.
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.lastUse != useCounter_ &&
                (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == entries_.end())
            return;
        CBaseObject* object = oldest->second.object;
        // Erased first, so the map holds no pointer to an object already released.
        entries_.erase(oldest);
        if (object)
            object->Release();
    }
}

void CResourceCache::Clear() {
    std::map<std::string, Entry> entries;
    entries.swap(entries_);
    for (auto& [name, entry] : entries)
        if (entry.object)
            entry.object->Release();
}
