// A set of counted object references kept in a fixed order: by the key each
// object had when it was inserted (kept with the element), so that walks over
// a set give the same order on every machine and in every run. Parties,
// worlds, players and the script language's groups use it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_ref.h"

class CBaseObject;
class CStream;

// Turns saved object ids into the objects they name (the server world, a fake in tests).
class IObjectResolver {
public:
    virtual ~IObjectResolver() = default;
    // The object of that key, or null.
    virtual CBaseObject* GetObjectById(std::int32_t id) = 0;
};

class CObjectSet {
public:
    struct Element {
        CObjectRef object;
        std::int32_t key = -1;
    };

    CObjectSet() = default;
    CObjectSet(const CObjectSet& other) = default;
    CObjectSet& operator=(const CObjectSet& other);
    virtual ~CObjectSet() = default;

    // Null does nothing; an object already present is not added again.
    CBaseObject* Insert(CBaseObject* object);
    void InsertList(const std::vector<CBaseObject*>& objects);
    void Remove(const CBaseObject* object);
    int IndexOf(const CBaseObject* object) const;
    bool Contains(const CBaseObject* object) const { return IndexOf(object) >= 0; }

    // This set becomes a ∪ b, a − b, a ∩ b; this set may be either operand.
    void Union(const CObjectSet& a, const CObjectSet& b);
    void Difference(const CObjectSet& a, const CObjectSet& b);
    void Intersection(const CObjectSet& a, const CObjectSet& b);
    void Assign(const CObjectSet& other) { *this = other; }

    // Drops objects that carry the removed bit, and any null element.
    void PurgeRemoved();
    // [int32 count][count int32 ids]; -1 for none.
    void SaveIds(CStream& stream) const;
    // Replaces the set with the objects the ids name; ids that name nothing
    // are dropped. A count or list that the stream cannot back fails and
    // leaves the set unchanged.
    bool LoadIds(CStream& stream, IObjectResolver& resolver);
    void ToRefList(std::vector<CObjectRef>& out) const;
    // Shrinking releases the dropped elements; a set never grows by this.
    void Truncate(int count);
    void Clear() { elements_.clear(); }

    int GetSize() const { return static_cast<int>(elements_.size()); }
    bool IsEmpty() const { return elements_.empty(); }
    CBaseObject* GetAt(int index) const { return elements_[static_cast<std::size_t>(index)].object.Get(); }
    std::int32_t GetKeyAt(int index) const { return elements_[static_cast<std::size_t>(index)].key; }
    const std::vector<Element>& GetElements() const { return elements_; }

private:
    // First index whose key is not below `key`.
    std::size_t LowerBound(std::int32_t key) const;
    // Index of the object within its key's run, or -1.
    int FindInRun(const CBaseObject* object, std::int32_t key) const;

    std::vector<Element> elements_;
};
