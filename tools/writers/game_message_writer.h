// Game messages built byte by byte for tests and fuzz seeds: the records of
// both directions, and whole messages squeezed with a given codec state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLzCodec;

namespace gamemsgwriter {

using Bytes = std::vector<std::uint8_t>;

// One record: the id byte and its payload.
Bytes Record(std::uint8_t id, const Bytes& payload = {});
void PutU8(Bytes& out, std::uint8_t v);
void PutI32(Bytes& out, std::int32_t v);
void PutF32(Bytes& out, float v);
// The text and its zero byte.
void PutText(Bytes& out, const std::string& text);
// The text in a zero-filled field of `size` bytes (cut to fit).
void PutField(Bytes& out, const std::string& text, std::size_t size);

// Client to server.
Bytes Login(std::uint32_t version, const std::string& name, const std::string& password,
            std::int32_t partyId);
Bytes ViewPosition(float x, float y);
Bytes WithdrawParty(std::int32_t screen);
// Server to client.
Bytes LoginAccepted(std::int32_t key);
Bytes Screen(std::int32_t screen, std::int32_t tick);
Bytes ZoneChange(const std::string& zone, std::int32_t entry);
Bytes Music(const std::string& track);
Bytes TextEvent(const std::string& text);
// A record holding an embedded stream: one byte of length·2 up to 254, else
// four bytes of length·2+1.
Bytes EmbeddedStream(std::uint8_t id, const Bytes& data);

Bytes Join(const std::vector<Bytes>& records);
// Squeezes the records with the codec, which continues from its last block.
Bytes Squeeze(const Bytes& records, CLzCodec& codec);

} // namespace gamemsgwriter
