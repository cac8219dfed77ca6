/*
 * Packs named data blocks into one image: header, data, directory, then names. The directory is a
 * hash table laid out by LayOutChains, which knows nothing of packs and serves the registry writer
 * too. Add only stores entries; Build works out the offsets as it appends and fills in the header
 * last.
 */
#include "writers/res_writer.h"

#include "foundation/little_endian.h"
#include "platform/ascii.h"

#include <fstream>
#include <stdexcept>

namespace reswriter {

std::uint32_t HashName(std::string_view name) {
    std::uint32_t h = 0;
    // Bytes are added as unsigned values, so those from 0x80 up raise the sum.
    for (char c : name)
        h += AsciiLower(static_cast<unsigned char>(c));
    return h;
}

// Overwrites bytes that must already exist; it does not grow the vector.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    PutU16LE(&out[at], v);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    PutU32LE(&out[at], v);
}

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    AppendU16LE(out, v);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    AppendU32LE(out, v);
}

// Homes must be below homes.size(). For homes {0, 0, 1}, items 0 and 2 take slots 0 and 1, then
// item 1 goes to slot 2 and slot 0 links to it. Placing home items first means the slots left over
// are nobody's home, so chains never merge.
void LayOutChains(const std::vector<std::uint32_t>& homes, std::vector<std::size_t>& itemOfSlot,
                  std::vector<std::int64_t>& nextOfSlot) {
    const std::size_t n = homes.size();
    const std::size_t none = n;
    itemOfSlot.assign(n, none);
    nextOfSlot.assign(n, -1);
    std::vector<bool> placed(n, false);
    // Items take their home slot where they can; the rest fill free slots and
    // are linked to the end of the chain that starts at their home slot.
    for (std::size_t i = 0; i < n; ++i) {
        if (itemOfSlot[homes[i]] == none) {
            itemOfSlot[homes[i]] = i;
            placed[i] = true;
        }
    }
    std::size_t freeSlot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (placed[i])
            continue;
        // The search never goes back because slots are not freed, and with as many slots as items
        // one is always left.
        while (itemOfSlot[freeSlot] != none)
            ++freeSlot;
        itemOfSlot[freeSlot] = i;
        std::size_t tail = homes[i];
        while (nextOfSlot[tail] >= 0)
            tail = static_cast<std::size_t>(nextOfSlot[tail]);
        nextOfSlot[tail] = static_cast<std::int64_t>(freeSlot);
    }
}

void ResPackWriter::Add(std::string_view name, std::vector<std::uint8_t> data) {
    for (const Entry& e : entries_)
        if (AsciiEqualNoCase(e.name, name))
            throw std::invalid_argument("duplicate entry name: " + std::string(name));
    entries_.push_back(Entry{std::string(name), std::move(data)});
}

void ResPackWriter::Add(std::string_view name, std::string_view text) {
    // The text is stored without a terminating zero.
    Add(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ResPackWriter::Build() const {
    const std::size_t n = entries_.size();
    std::vector<std::uint32_t> homes(n);
    for (std::size_t i = 0; i < n; ++i)
        homes[i] = HashName(entries_[i].name) % static_cast<std::uint32_t>(n);
    std::vector<std::size_t> itemOfSlot;
    std::vector<std::int64_t> nextOfSlot;
    LayOutChains(homes, itemOfSlot, nextOfSlot);

    // The header is reserved as zeros so that the offsets taken from out.size() count from the
    // start of the image.
    std::vector<std::uint8_t> out(kHeaderSize, 0);
    std::vector<std::uint32_t> dataOffset(n);
    for (std::size_t i = 0; i < n; ++i) {
        dataOffset[i] = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), entries_[i].data.begin(), entries_[i].data.end());
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    std::string names;
    std::vector<std::uint32_t> nameOffset(n);
    for (std::size_t slot = 0; slot < n; ++slot) {
        const Entry& e = entries_[itemOfSlot[slot]];
        // Data stays in insertion order but names follow slot order, so both offsets are kept by
        // item number.
        nameOffset[itemOfSlot[slot]] = static_cast<std::uint32_t>(names.size());
        names += e.name;
    }
    for (std::size_t slot = 0; slot < n; ++slot) {
        std::size_t item = itemOfSlot[slot];
        const Entry& e = entries_[item];
        // The end of a chain, -1, goes out as 0xFFFFFFFF.
        AppendU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(nextOfSlot[slot])));
        AppendU32(out, static_cast<std::uint32_t>(e.data.size()));
        AppendU32(out, dataOffset[item]);
        AppendU32(out, 0);
        // Names are joined without separators, so a reader needs this length along with the
        // offset, which counts from the start of the name block.
        AppendU16(out, static_cast<std::uint16_t>(e.name.size()));
        AppendU32(out, nameOffset[item]);
    }
    out.insert(out.end(), names.begin(), names.end());
    PutU32(out, 0, kMagic);
    PutU32(out, 4, static_cast<std::uint32_t>(n));
    PutU32(out, 8, directoryOffset);
    // The name block has no offset in the header; it follows the directory, whose entries take 22
    // bytes.
    PutU32(out, 12, static_cast<std::uint32_t>(names.size()));
    return out;
}

void ResPackWriter::WriteFile(const std::string& path) const {
    // Building first means the old file is truncated only once the new image is complete.
    std::vector<std::uint8_t> image = Build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace reswriter
