/*
 * Builds game messages in layers: the Put functions append single values to a payload, Record puts
 * the id byte in front, Join strings records together and Squeeze compresses the result. Records
 * carry no overall length, so a payload's layout alone tells where the next record begins. Squeeze
 * changes the codec's state, so messages have to be squeezed in the order they are to be unpacked.
 */
#include "writers/game_message_writer.h"

#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/lz_codec.h"

namespace gamemsgwriter {

void PutU8(Bytes& out, std::uint8_t v) {
    out.push_back(v);
}

void PutI32(Bytes& out, std::int32_t v) {
    // Low byte first: 1 goes out as 01 00 00 00. The unsigned copy keeps the shifts well defined
    // for negative values; -1 gives four FF bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

void PutF32(Bytes& out, float v) {
    std::int32_t bits = 0;
    // Copies the bit pattern instead of converting the number: 1.0 becomes 0x3F800000.
    std::memcpy(&bits, &v, 4);
    PutI32(out, bits);
}

void PutText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void PutField(Bytes& out, const std::string& text, std::size_t size) {
    // A text of `size` characters or more fills the field and leaves no closing zero.
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

Bytes Record(std::uint8_t id, const Bytes& payload) {
    Bytes out{id};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Login(std::uint32_t version, const std::string& name, const std::string& password,
            std::int32_t partyId) {
    Bytes p;
    PutI32(p, static_cast<std::int32_t>(version));
    PutField(p, name, 64);
    PutField(p, password, 64);
    PutI32(p, partyId);
    return Record(0x00, p);
}

Bytes ViewPosition(float x, float y) {
    Bytes p;
    PutF32(p, x);
    PutF32(p, y);
    return Record(0x40, p);
}

Bytes WithdrawParty(std::int32_t screen) {
    Bytes p;
    PutI32(p, screen);
    return Record(0x04, p);
}

// Shares id 0x00 with Login; only the direction of travel tells the two apart.
Bytes LoginAccepted(std::int32_t key) {
    Bytes p;
    PutI32(p, key);
    return Record(0x00, p);
}

Bytes Screen(std::int32_t screen, std::int32_t tick) {
    Bytes p;
    PutI32(p, screen);
    PutI32(p, tick);
    return Record(0x07, p);
}

Bytes ZoneChange(const std::string& zone, std::int32_t entry) {
    Bytes p;
    PutText(p, zone);
    PutI32(p, entry);
    return Record(0x08, p);
}

Bytes Music(const std::string& track) {
    Bytes p;
    PutText(p, track);
    return Record(0x0d, p);
}

Bytes TextEvent(const std::string& text) {
    Bytes p;
    PutText(p, text);
    return Record(0x13, p);
}

Bytes EmbeddedStream(std::uint8_t id, const Bytes& data) {
    Bytes p;
    // The lowest bit of the first byte shows which form follows. 127 bytes give the single byte
    // 254; 128 bytes give 257, written as 01 01 00 00.
    const std::uint64_t doubled = static_cast<std::uint64_t>(data.size()) * 2;
    if (doubled <= 254)
        PutU8(p, static_cast<std::uint8_t>(doubled));
    else
        PutI32(p, static_cast<std::int32_t>(doubled + 1));
    p.insert(p.end(), data.begin(), data.end());
    return Record(id, p);
}

Bytes Join(const std::vector<Bytes>& records) {
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

Bytes Squeeze(const Bytes& records, CLzCodec& codec) {
    // An empty vector may hand out a null pointer, so empty input points at this byte with length
    // 0 instead.
    static const std::uint8_t kNothing = 0;
    CByteView input(records.empty() ? &kNothing : records.data(), static_cast<std::int64_t>(records.size()));
    CByteBuffer out;
    codec.Compress(input, out);
    out.UpdateEnd();
    return Bytes(out.GetData(), out.GetData() + out.GetDataEnd());
}

} // namespace gamemsgwriter
