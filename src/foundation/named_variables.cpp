/*
 * Keeps floats in a map sorted by name, streams them as a list ended by an empty name, and derives
 * numbers from names. Set keeps zeros out of the map, while Lookup and Load can put them in, so
 * Contains may be true where Get returns 0.
 */
#include "foundation/named_variables.h"

#include <cmath>
#include <cstring>

#include "foundation/stream.h"

// Bytes from 0x80 up count as negative: "ab" gives 97 * 5 + 98 = 583, but 'a' followed by 0xFF
// gives 97 * 5 - 1 = 484.
std::uint32_t CNamedVariables::HashName(const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name) {
        // Plain char is unsigned on some targets: the hash takes bytes as signed.
        auto signedByte = static_cast<std::int32_t>(static_cast<std::int8_t>(static_cast<unsigned char>(c)));
        h = h * 5u + static_cast<std::uint32_t>(signedByte);
    }
    return h;
}

float CNamedVariables::Get(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? 0.0f : it->second;
}

void CNamedVariables::Set(const std::string& name, float value) {
    if (name.empty())
        return;
    // Zero, minus zero and NaN all read as absent.
    if (value != 0.0f && !std::isnan(value))
        values_[name] = value;
    else
        values_.erase(name);
}

void CNamedVariables::Remove(const std::string& name) {
    values_.erase(name);
}

// The reference stays good while other names are inserted, but ends when this entry is erased or
// Load replaces the map.
float& CNamedVariables::Lookup(const std::string& name) {
    return values_[name];
}

void CNamedVariables::CopyPrefixed(const std::string& prefix, CNamedVariables& destination) const {
    // Clearing the destination first would wipe the source here, so the matches are gathered in a
    // temporary and swapped in.
    if (&destination == this) {
        CNamedVariables copy;
        CopyPrefixed(prefix, copy);
        destination.values_.swap(copy.values_);
        return;
    }
    destination.Clear();
    for (const auto& [name, value] : values_)
        if (name.compare(0, prefix.size(), prefix) == 0)
            destination.Lookup(name) = value;
}

void CNamedVariables::Save(CStream& stream) const {
    for (const auto& [name, value] : values_) {
        stream.WriteCString(name.c_str());
        stream.WriteFloat(value);
    }
    stream.WriteUInt8(0);
}

bool CNamedVariables::Load(CStream& stream) {
    // Entries gather here and are swapped in only after the end mark is read. A failure still
    // leaves the stream advanced. A repeated name keeps its last value.
    std::map<std::string, float> loaded;
    std::string name;
    for (;;) {
        name.clear();
        char c = 0;
        for (;;) {
            if (stream.Read(&c, 1) != 1)
                return false;
            if (c == 0)
                break;
            name.push_back(c);
        }
        if (name.empty())
            break;
        std::uint8_t bytes[4];
        if (stream.Read(bytes, 4) != 4)
            return false;
        float value = 0.0f;
        // Lowest byte first on every host: 00 00 80 3F becomes 0x3F800000, which is 1.0f.
        std::uint32_t bits =
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        std::memcpy(&value, &bits, 4);
        loaded[name] = value;
    }
    values_.swap(loaded);
    return true;
}

// Unlike HashName this takes bytes as unsigned and folds case: "ab" and "AB" both give 65 * 5 + 66
// = 391, so id 1000000391. Different names can collide, as "AF" and "BA" do at 395.
std::int32_t NameToObjectId(const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            u = static_cast<unsigned char>(u - 32);
        h = h * 5u + u;
    }
    return static_cast<std::int32_t>(h % 1000000000u + 1000000000u);
}

bool IsNameObjectId(std::int32_t id) {
    return id >= 1000000000 && id < 2000000000;
}
