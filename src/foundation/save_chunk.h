// The container of every file that keeps game state between runs (saved
// games, zone states, party files): [u32 tag][i32 version][u32 check value
// when the version is above 107][body to the end of the file]. Bodies of
// versions above 100 are squeezed by a fresh codec; older ones are raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/stream.h"

constexpr std::int32_t kSaveChunkVersion = 113;
constexpr std::int32_t kOldestSaveChunkVersion = 66;
// Bodies of versions above this are squeezed.
constexpr std::int32_t kSaveChunkRawVersion = 100;
// Files of versions above this carry the check value.
constexpr std::int32_t kSaveChunkUncheckedVersion = 107;
// A squeezed body may declare at most this many payload bytes; larger ones
// are refused before anything is allocated for them.
constexpr std::uint32_t kMaxSaveChunkPayload = 64u << 20;

constexpr std::uint32_t kScenarioSaveTag = 0xDEAD; // "scenario.sav"
constexpr std::uint32_t kZoneSaveTag = 0x102;      // "mission.sav" and the zone state files
constexpr std::uint32_t kPartyFileTag = 0x114;     // ".mp" party files

// The check value over the payload: each whole little-endian word is folded
// in; the one to three bytes after the last whole word take no part.
std::uint32_t SaveChunkCheckValue(const std::uint8_t* data, std::size_t size);

// Writes one chunk for the whole content of `payload` at the destination's
// position and gives the destination that version. True only when every
// byte was written: a full disk must not pass for a saved game. A payload
// above kMaxSaveChunkPayload, which no reader would take, writes nothing.
bool WriteSaveChunk(CStream& destination, std::uint32_t tag, std::int32_t version, CMemoryStream& payload);

// Reads the chunk from the source's position to its end. On success the
// destination holds exactly the payload, positioned at its start, and carries
// the chunk's version. False, with the destination untouched, for a wrong
// tag, a version outside oldest..newest, a raw body longer than
// kMaxSaveChunkPayload, a squeezed body that is broken, declares more than
// kMaxSaveChunkPayload bytes or has bytes after its block, and a check value
// that does not match.
bool ReadSaveChunk(CMemoryStream& destination, std::uint32_t tag, std::int32_t newestVersion,
                   std::int32_t oldestVersion, CStream& source);

// A whole file's bytes read as one chunk of that tag, between the oldest and
// the current version; false as ReadSaveChunk, and for more bytes than a
// stream can hold.
bool ReadSaveChunkBytes(const std::string& bytes, std::uint32_t tag, CMemoryStream& payload);
