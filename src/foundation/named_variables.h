// Named float values that outlive a script program: quest and zone states,
// the game clock and other flags kept with the worlds and with each party.
// Zero stands for an absent name. Also the object ids derived from names, so
// that heroes and named units keep their ids across zones, saves and peers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CStream;

class CNamedVariables {
public:
    // h = h*5 + c over the name's bytes taken as signed, modulo 2^32.
    static std::uint32_t HashName(const std::string& name);

    // The stored value, 0 when absent.
    float Get(const std::string& name) const;
    // A value unequal to zero (not 0, -0 or NaN) is stored; any other removes
    // the name. The empty name is never stored.
    void Set(const std::string& name, float value);
    void Remove(const std::string& name);
    // The entry's value, inserted as 0 when absent (a stored zero stays an entry).
    float& Lookup(const std::string& name);
    // Clears `destination` and copies every entry whose name begins with the prefix.
    void CopyPrefixed(const std::string& prefix, CNamedVariables& destination) const;
    void Clear() { values_.clear(); }

    // Each entry as its name, a zero byte and a 4-byte float; then one zero byte.
    void Save(CStream& stream) const;
    // Replaces the set with the list in the stream. A list that ends before its
    // empty name fails and leaves the set as it was.
    bool Load(CStream& stream);

    std::size_t GetCount() const { return values_.size(); }
    bool Contains(const std::string& name) const { return values_.count(name) != 0; }
    // Entries in name order: saving and listing do not depend on memory layout.
    const std::map<std::string, float>& GetEntries() const { return values_; }

private:
    std::map<std::string, float> values_;
};

// (h mod 1,000,000,000) + 1,000,000,000 with h = h*5 + toupper(c) over the
// name's bytes (ASCII letters only fold), modulo 2^32.
std::int32_t NameToObjectId(const std::string& name);
bool IsNameObjectId(std::int32_t id);
