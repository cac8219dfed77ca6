/*
 * Keeps counted references in one vector sorted by the key stored with each element, so a lookup
 * can binary search for a key and then walk its run of equals. Whatever changes the vector has to
 * keep that order: Insert places by key, the set operations merge or filter sorted input, and
 * removals leave the rest in sequence. Whole replacements are built in a separate vector and
 * swapped in, so a failure midway leaves the old content.
 */
#include "foundation/object_set.h"

#include <algorithm>

#include "foundation/base_object.h"
#include "foundation/stream.h"

CObjectSet& CObjectSet::operator=(const CObjectSet& other) {
    if (this != &other) {
        // The old references are released only when copy goes out of scope, after this set already
        // holds its new content.
        std::vector<Element> copy = other.elements_;
        elements_.swap(copy);
    }
    return *this;
}

// With stored keys 2, 5, 5, 9, key 5 gives 1, key 6 gives 3 and key 10 gives 4, the end, so
// callers must check the index before reading.
std::size_t CObjectSet::LowerBound(std::int32_t key) const {
    auto it = std::lower_bound(elements_.begin(), elements_.end(), key,
                               [](const Element& e, std::int32_t k) { return e.key < k; });
    return static_cast<std::size_t>(it - elements_.begin());
}

int CObjectSet::FindInRun(const CBaseObject* object, std::int32_t key) const {
    for (std::size_t i = LowerBound(key); i < elements_.size() && elements_[i].key == key; ++i)
        if (elements_[i].object.Get() == object)
            return static_cast<int>(i);
    return -1;
}

CBaseObject* CObjectSet::Insert(CBaseObject* object) {
    if (!object)
        return object;
    const std::int32_t key = object->GetKey();
    // The search uses the object's present key, so it finds a duplicate only while that key equals
    // the one stored at insertion.
    if (FindInRun(object, key) >= 0)
        return object;
    // After the run of equal keys: equal keys keep their order of insertion.
    std::size_t at = LowerBound(key);
    while (at < elements_.size() && elements_[at].key == key)
        ++at;
    Element element;
    element.object.Attach(object);
    element.key = key;
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), std::move(element));
    return object;
}

void CObjectSet::InsertList(const std::vector<CBaseObject*>& objects) {
    for (CBaseObject* object : objects)
        Insert(object);
}

void CObjectSet::Remove(const CBaseObject* object) {
    int index = IndexOf(object);
    if (index >= 0)
        elements_.erase(elements_.begin() + index);
}

// Compares pointers and ignores keys, so Remove and Contains find an object even if its key has
// changed since insertion; the price is a linear scan.
int CObjectSet::IndexOf(const CBaseObject* object) const {
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].object.Get() == object)
            return static_cast<int>(i);
    return -1;
}

void CObjectSet::Union(const CObjectSet& a, const CObjectSet& b) {
    std::vector<Element> out;
    out.reserve(a.elements_.size() + b.elements_.size());
    std::size_t i = 0, j = 0;
    const auto& ea = a.elements_;
    const auto& eb = b.elements_;
    while (i < ea.size() || j < eb.size()) {
        // The end tests come first so that neither vector is read past its end; once one is used
        // up, the rest of the other is copied in order.
        if (j >= eb.size() || (i < ea.size() && ea[i].key < eb[j].key)) {
            out.push_back(ea[i++]);
        } else if (i >= ea.size() || eb[j].key < ea[i].key) {
            out.push_back(eb[j++]);
        } else {
            // One key's run: a's members, then b's that a lacks.
            const std::int32_t key = ea[i].key;
            std::size_t runStart = i;
            while (i < ea.size() && ea[i].key == key)
                out.push_back(ea[i++]);
            for (; j < eb.size() && eb[j].key == key; ++j) {
                bool present = false;
                // If a holds P, Q and b holds Q, R, all under one key, Q is skipped here and the
                // run becomes P, Q, R.
                for (std::size_t k = runStart; k < i && !present; ++k)
                    present = ea[k].object.Get() == eb[j].object.Get();
                if (!present)
                    out.push_back(eb[j]);
            }
        }
    }
    elements_.swap(out);
}

void CObjectSet::Difference(const CObjectSet& a, const CObjectSet& b) {
    std::vector<Element> out;
    out.reserve(a.elements_.size());
    for (const Element& e : a.elements_)
        if (b.FindInRun(e.object.Get(), e.key) < 0)
            out.push_back(e);
    elements_.swap(out);
}

void CObjectSet::Intersection(const CObjectSet& a, const CObjectSet& b) {
    std::vector<Element> out;
    out.reserve(std::min(a.elements_.size(), b.elements_.size()));
    for (const Element& e : a.elements_)
        if (b.FindInRun(e.object.Get(), e.key) >= 0)
            out.push_back(e);
    elements_.swap(out);
}

void CObjectSet::PurgeRemoved() {
    // The null test must precede GetFlags. Erasing keeps the survivors in order, so LowerBound
    // still works afterwards.
    std::erase_if(elements_, [](const Element& e) {
        return !e.object || (e.object->GetFlags() & CObjectRef::kRemovedFlag) != 0;
    });
}

void CObjectSet::SaveIds(CStream& stream) const {
    stream.WriteInt32(static_cast<std::int32_t>(elements_.size()));
    for (const Element& e : elements_)
        stream.WriteInt32(e.object ? e.object->GetKey() : -1);
}

bool CObjectSet::LoadIds(CStream& stream, IObjectResolver& resolver) {
    if (stream.GetRemaining() < 4)
        return false;
    const std::int32_t count = stream.ReadInt32();
    // The product is taken in 64 bits because a count of 0x40000000 would wrap to 0 bytes in 32.
    // The check also bounds the reserve below.
    if (count < 0 || static_cast<std::int64_t>(count) * 4 > stream.GetRemaining())
        return false;
    CObjectSet loaded;
    loaded.elements_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = stream.ReadInt32();
        if (id == -1)
            continue;
        // Insert sorts by the object's own key and skips repeats, so the set can end up smaller
        // than count.
        if (CBaseObject* object = resolver.GetObjectById(id))
            loaded.Insert(object);
    }
    if (!stream.IsGood())
        return false;
    elements_.swap(loaded.elements_);
    return true;
}

void CObjectSet::ToRefList(std::vector<CObjectRef>& out) const {
    out.clear();
    out.reserve(elements_.size());
    for (const Element& e : elements_)
        out.push_back(e.object);
}

// The tail is dropped, so the highest keys go: 2, 5, 9 cut to two keeps 2 and 5. A negative count
// is ignored.
void CObjectSet::Truncate(int count) {
    if (count >= 0 && static_cast<std::size_t>(count) < elements_.size())
        elements_.resize(static_cast<std::size_t>(count));
}
