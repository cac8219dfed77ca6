/*
 * Collects typed values under named keys and turns them into one hashed registry image. The Add
 * methods encode their value to bytes at once and hand it to AddRaw, which stores it in keys_;
 * nothing is laid out until Build, since the slots depend on the final number of names. Build uses
 * the same slot layout twice, for the keys and for the values within a key. Build and WriteFile
 * leave the stored data unchanged, so more values can be added afterwards.
 */
#include "writers/reg_writer.h"

#include "writers/res_writer.h"

#include "platform/ascii.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace regwriter {

namespace {

void AppendBytes(std::vector<std::uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

void AppendString(std::vector<std::uint8_t>& out, std::string_view s) {
    // The length takes 16 bits and no terminator follows, so s must not exceed 65535 bytes.
    reswriter::AppendU16(out, static_cast<std::uint16_t>(s.size()));
    AppendBytes(out, s);
}

std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Slot layout for one table; `next` values use 0xFFFF as the end.
void Layout(const std::vector<std::string>& names, std::vector<std::size_t>& itemOfSlot,
            std::vector<std::int64_t>& nextOfSlot) {
    // The table has exactly as many slots as names, and the home slot is the hash modulo that
    // number. With no names the loop does not run, so there is no division by zero.
    std::vector<std::uint32_t> homes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        homes[i] = HashName(names[i]) % static_cast<std::uint32_t>(names.size());
    reswriter::LayOutChains(homes, itemOfSlot, nextOfSlot);
}

} // namespace

std::uint32_t HashName(std::string_view name) {
    std::uint32_t h = 0;
    // Bytes from 0x80 up count as negative: 0xE0 adds -32, which wraps in the unsigned sum. The
    // hash in reswriter adds 224 for the same byte, so the two cannot be swapped. "Ab" gives 97 +
    // 98 = 195.
    for (char c : name)
        h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(AsciiLower(c))));
    return h;
}

// The first spelling of a key is the one kept. The returned reference points into keys_ and may
// dangle once another key is added, so use it straight away.
RegFileWriter::Key& RegFileWriter::FindOrAddKey(std::string_view key) {
    for (Key& k : keys_)
        if (AsciiEqualNoCase(k.name, key))
            return k;
    keys_.push_back(Key{std::string(key), {}});
    return keys_.back();
}

void RegFileWriter::AddKey(std::string_view key) {
    FindOrAddKey(key);
}

void RegFileWriter::AddRaw(std::string_view key, std::string_view name, std::uint8_t type,
                           std::vector<std::uint8_t> data) {
    // The type code is stored without being compared with the data, so the caller must make them
    // agree.
    Key& k = FindOrAddKey(key);
    for (const Value& v : k.values)
        if (AsciiEqualNoCase(v.name, name))
            throw std::invalid_argument("duplicate value name: " + std::string(name));
    k.values.push_back(Value{std::string(name), type, std::move(data)});
}

void RegFileWriter::AddInt(std::string_view key, std::string_view name, std::int32_t value) {
    std::vector<std::uint8_t> data;
    reswriter::AppendU32(data, static_cast<std::uint32_t>(value));
    AddRaw(key, name, kInt, std::move(data));
}

void RegFileWriter::AddFloat(std::string_view key, std::string_view name, float value) {
    std::vector<std::uint8_t> data;
    reswriter::AppendU32(data, FloatBits(value));
    AddRaw(key, name, kFloat, std::move(data));
}

void RegFileWriter::AddString(std::string_view key, std::string_view name, std::string_view value) {
    std::vector<std::uint8_t> data;
    AppendString(data, value);
    AddRaw(key, name, kString, std::move(data));
}

void RegFileWriter::AddIntArray(std::string_view key, std::string_view name,
                                const std::vector<std::int32_t>& values) {
    std::vector<std::uint8_t> data;
    // Arrays start with a 16-bit element count, which limits them to 65535 elements.
    reswriter::AppendU16(data, static_cast<std::uint16_t>(values.size()));
    for (std::int32_t v : values)
        reswriter::AppendU32(data, static_cast<std::uint32_t>(v));
    AddRaw(key, name, kIntArray, std::move(data));
}

void RegFileWriter::AddFloatArray(std::string_view key, std::string_view name,
                                  const std::vector<float>& values) {
    std::vector<std::uint8_t> data;
    reswriter::AppendU16(data, static_cast<std::uint16_t>(values.size()));
    for (float v : values)
        reswriter::AppendU32(data, FloatBits(v));
    AddRaw(key, name, kFloatArray, std::move(data));
}

void RegFileWriter::AddStringArray(std::string_view key, std::string_view name,
                                   const std::vector<std::string>& values) {
    std::vector<std::uint8_t> data;
    reswriter::AppendU16(data, static_cast<std::uint16_t>(values.size()));
    // Strings vary in size, so they carry their own lengths after the shared count.
    for (const std::string& v : values)
        AppendString(data, v);
    AddRaw(key, name, kStringArray, std::move(data));
}

std::vector<std::uint8_t> RegFileWriter::Build() const {
    std::vector<std::uint8_t> out;
    reswriter::AppendU32(out, kMagic);
    reswriter::AppendU16(out, static_cast<std::uint16_t>(keys_.size()));

    std::vector<std::string> keyNames;
    for (const Key& k : keys_)
        keyNames.push_back(k.name);
    std::vector<std::size_t> keyOfSlot;
    std::vector<std::int64_t> keyNext;
    Layout(keyNames, keyOfSlot, keyNext);

    const std::size_t tableAt = out.size();
    // Reserves 6 bytes per slot, a 16-bit next link and a 32-bit offset, to be filled in once the
    // record positions are known. With two keys the table starts at 6 and the first record at 18.
    out.resize(out.size() + 6 * keys_.size());
    for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
        // Records go out in slot order, not in the order the keys were added.
        const Key& key = keys_[keyOfSlot[slot]];
        const std::size_t keyAt = out.size();
        reswriter::PutU16(out, tableAt + 6 * slot,
                          keyNext[slot] < 0 ? 0xFFFF : static_cast<std::uint16_t>(keyNext[slot]));
        // Key offsets count from the start of the image, while the value offsets below count from
        // the start of their key record.
        reswriter::PutU32(out, tableAt + 6 * slot + 2, static_cast<std::uint32_t>(keyAt));

        reswriter::AppendU16(out, static_cast<std::uint16_t>(key.values.size()));
        AppendString(out, key.name);
        std::vector<std::string> valueNames;
        for (const Value& v : key.values)
            valueNames.push_back(v.name);
        std::vector<std::size_t> valueOfSlot;
        std::vector<std::int64_t> valueNext;
        Layout(valueNames, valueOfSlot, valueNext);
        // For the key "quest" this is 9 bytes into the record: 2 for the value count, 2 for the
        // name length and 5 for the name.
        const std::size_t valueTableAt = out.size();
        out.resize(out.size() + 6 * key.values.size());
        for (std::size_t vs = 0; vs < key.values.size(); ++vs) {
            const Value& value = key.values[valueOfSlot[vs]];
            reswriter::PutU16(out, valueTableAt + 6 * vs,
                              valueNext[vs] < 0 ? 0xFFFF : static_cast<std::uint16_t>(valueNext[vs]));
            // The offset has to be taken before the value's type byte is appended, while
            // out.size() is still the start of its record.
            reswriter::PutU32(out, valueTableAt + 6 * vs + 2, static_cast<std::uint32_t>(out.size() - keyAt));
            out.push_back(value.type);
            AppendString(out, value.name);
            out.insert(out.end(), value.data.begin(), value.data.end());
        }
    }
    return out;
}

void RegFileWriter::WriteFile(const std::string& path) const {
    // The image is built before the file is opened, so an exception in Build leaves an existing
    // file untouched.
    std::vector<std::uint8_t> image = Build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // One test covers both steps, since a failed open leaves the stream in a failed state through
    // the write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace regwriter
