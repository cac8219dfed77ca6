// Writes binary registry files (".reg"): a hashed key table, each key record
// followed by its hashed value table and its value records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regwriter {

constexpr std::uint32_t kMagic = 0x45AB3EFB;

enum TypeCode : std::uint8_t {
    kInt = 0,
    kFloat = 1,
    kString = 2,
    kIntArray = 0x80,
    kFloatArray = 0x81,
    kStringArray = 0x82,
};

// Case-folded sum of the name's bytes taken as signed values.
std::uint32_t HashName(std::string_view name);

class RegFileWriter {
public:
    // Keys are made on first use; names are unique without letter case within
    // their table (a repeated value name throws std::invalid_argument).
    void AddKey(std::string_view key);
    void AddInt(std::string_view key, std::string_view name, std::int32_t value);
    void AddFloat(std::string_view key, std::string_view name, float value);
    void AddString(std::string_view key, std::string_view name, std::string_view value);
    void AddIntArray(std::string_view key, std::string_view name, const std::vector<std::int32_t>& values);
    void AddFloatArray(std::string_view key, std::string_view name, const std::vector<float>& values);
    void AddStringArray(std::string_view key, std::string_view name, const std::vector<std::string>& values);
    // A value of any type code with the given data bytes (after the name).
    void AddRaw(std::string_view key, std::string_view name, std::uint8_t type,
                std::vector<std::uint8_t> data);

    std::vector<std::uint8_t> Build() const;
    void WriteFile(const std::string& path) const;

private:
    struct Value {
        std::string name;
        std::uint8_t type;
        std::vector<std::uint8_t> data;
    };
    struct Key {
        std::string name;
        std::vector<Value> values;
    };
    Key& FindOrAddKey(std::string_view key);
    std::vector<Key> keys_;
};

} // namespace regwriter
