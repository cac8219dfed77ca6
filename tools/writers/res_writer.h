// Writes ".res" resource packs: a 16-byte header, the entries' data, the
// hashed directory (22-byte entries, slot i holding entry i) and the name block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reswriter {

constexpr std::uint32_t kMagic = 0x019CE23C;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 22;

// Case-folded byte sum, as the pack's lookup hashes names.
std::uint32_t HashName(std::string_view name);

class ResPackWriter {
public:
    // Entry names are unique without letter case; a repeated name throws
    // std::invalid_argument.
    void Add(std::string_view name, std::vector<std::uint8_t> data);
    void Add(std::string_view name, std::string_view text);

    // The pack image. Every name is reachable from its home slot (hash mod N)
    // through the `next` links.
    std::vector<std::uint8_t> Build() const;
    // Throws std::runtime_error when the file cannot be written.
    void WriteFile(const std::string& path) const;

    std::size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Entry> entries_;
};

// Chain layout shared with the registry writer: given each item's home slot
// (< count), returns slot -> item and slot -> next slot (-1 ends), such that
// every item is reachable from its home slot.
void LayOutChains(const std::vector<std::uint32_t>& homes, std::vector<std::size_t>& itemOfSlot,
                  std::vector<std::int64_t>& nextOfSlot);

void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v);
void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v);

} // namespace reswriter
