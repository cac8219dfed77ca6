// A party screen's cache of what its item pictures are made of: one for the
// figures, one for the picture textures. Every item in view is drawn every
// frame, so an object stays loaded while it is in use; only the least
// recently used beyond the limit are let go.
//
// Recency is a count of uses kept by the cache itself, not the millisecond
// clock: many entries can be stamped within one millisecond (and the clock
// wraps), which would leave no entry older than another and the trim unable
// to choose.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CBaseObject;

class CResourceCache {
public:
    // Makes the object of a name with one reference for the cache, or null.
    using Loader = std::function<CBaseObject*(const std::string& name)>;

    explicit CResourceCache(unsigned limit = 30) : limit_(limit) {}
    ~CResourceCache();
    CResourceCache(const CResourceCache&) = delete;
    CResourceCache& operator=(const CResourceCache&) = delete;

    // The object of the name, marked as just used; on a miss it is loaded,
    // entered and the cache trimmed. Null when the load fails (nothing is
    // entered). The cache keeps the reference; the caller holds none.
    CBaseObject* Get(const std::string& name, const Loader& load);
    // The object of the name without loading, marked as just used; null on a miss.
    CBaseObject* Find(const std::string& name);
    // Enters an object with the caller's reference (null is ignored), marks
    // it as just used and trims; an object already under that name is let go.
    void Insert(const std::string& name, CBaseObject* object);

    // Lets go of the least recently used entries until no more than the
    // limit remain; never the entry used last.
    void Trim();
    void SetLimit(unsigned limit) { limit_ = limit; }
    unsigned GetLimit() const { return limit_; }
    // Lets go of every entry.
    void Clear();

    std::size_t GetSize() const { return entries_.size(); }
    bool Contains(const std::string& name) const { return entries_.count(name) != 0; }
    // Loads done by Get since the cache was made.
    std::uint64_t GetLoadCount() const { return loads_; }

private:
    struct Entry {
        CBaseObject* object = nullptr;
        std::uint64_t lastUse = 0;
    };

    std::map<std::string, Entry> entries_;
    unsigned limit_;
    std::uint64_t useCounter_ = 0;
    std::uint64_t loads_ = 0;
};
