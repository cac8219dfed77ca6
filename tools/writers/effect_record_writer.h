// The replicated effects' payloads and saved records, written from plain
// field lists: a create payload coded against the class's fresh state (the
// state every new effect of the class starts from), an update payload coded
// against the state sent before, and a saved record at a stream version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace effectrecordwriter {

// One payload field in the class's order.
struct Field {
    enum Kind { kWord, kCoord, kFloat16, kVec3Float16, kText, kBlock } kind = kWord;
    std::vector<std::uint8_t> bytes; // word: its bytes; block: its bytes
    float v[3] = {0.0f, 0.0f, 0.0f}; // coord, f16, vec3
    std::string text;
};
using Fields = std::vector<Field>;

Field Word32(std::int32_t value);
Field Word8(std::uint8_t value);
// Three raw floats as one 12-byte word.
Field Word12(float x, float y, float z);
Field Coord(float x, float y, float z);
Field Float16(float value);
Field Vec3(float x, float y, float z);
Field Text(const std::string& text);
Field Block(const std::vector<std::uint8_t>& bytes);

// The bytes of a create message's payload: `fields` coded against `fresh`.
std::vector<std::uint8_t> CreatePayload(const Fields& fresh, const Fields& fields);
// The bytes of an update message's payload: `fields` coded against `sent`
// (the state of the previous message).
std::vector<std::uint8_t> UpdatePayload(const Fields& fresh, const Fields& sent, const Fields& fields);

// The payload fields of each class, defaults as a fresh effect has them.
struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Sound { // 'H'
    Vec position;
    std::int32_t loop = 1;
    std::string name;
    float minDistance = 0.0f, maxDistance = 0.0f;
    Vec velocity;
    std::uint8_t highPriority = 0;
};
struct SoundSeq { // 'c'; the count travels as a word of 4 bytes
    Vec position;
    std::string name;
    std::vector<std::string> names;
    // The count sent, when `ownCount` is set; otherwise the number of names.
    bool ownCount = false;
    std::int32_t count = 0;
    float minDistance = 0.0f, maxDistance = 0.0f;
    Vec velocity;
    std::uint8_t highPriority = 0;
};
struct Ambient { // 'I'; the count travels as one byte
    Vec position;
    std::vector<std::string> names;
    float innerRadius = 0.0f, outerRadius = 0.0f;
    std::int32_t minPause = 0, maxPause = 0;
};
struct Particle { // 'J', and 'Z' with the wall's extent
    Vec position;
    std::int32_t birthTick = 0, typeId = 0;
    float size = 1.0f;
    std::int32_t carrierId = -1;
    Vec velocity, target;
    std::int32_t shooterId = -1;
    float param1 = 1.0f, param2 = 1.0f;
    bool wall = false;
    Vec wallVector;
};
struct Light { // 'K'
    Vec position, colour;
    float range = 0.0f;
    Vec velocity;
    std::int32_t lightFlags = 0;
};
struct Lightning { // 'M'
    Vec position, startPoint, endPoint;
    float kind = 1.0f;
    std::uint8_t demon = 0;
    std::int32_t endObjectId = -1, startObjectId = -1;
};
struct Arrow { // 'N'
    std::int32_t targetId = -1, shooterId = -1;
    std::string soundName;
    Vec lightColour;
    float lightRange = 0.0f;
    std::int32_t particleType = 0;
    float particleSize = 1.0f;
    Vec position, velocity;
    std::uint8_t launched = 0;
};
struct ArrowFigure { // '['
    std::int32_t targetId = -1, shooterId = -1;
    Vec position, velocity;
    std::uint8_t launched = 0;
};
struct Tornado { // 'e'
    Vec position;
    std::int32_t ticksLeft = 0;
    Vec velocity;
};
// '^': the area's head (origin x, y, width, height) and cells.
std::vector<std::uint8_t> VisibilityArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                         const std::vector<std::uint8_t>& cells);

Fields FieldsOf(const Sound& s);
Fields FieldsOf(const SoundSeq& s);
Fields FieldsOf(const Ambient& s);
Fields FieldsOf(const Particle& s);
Fields FieldsOf(const Light& s);
Fields FieldsOf(const Lightning& s);
Fields FieldsOf(const Arrow& s);
Fields FieldsOf(const ArrowFigure& s);
Fields FieldsOf(const Tornado& s);

// Saved records at a stream version: the fields that version carries.
std::vector<std::uint8_t> SavedRecord(const Sound& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const SoundSeq& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const Ambient& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const Particle& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const Light& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const Lightning& s, std::int32_t version);
std::vector<std::uint8_t> SavedRecord(const Tornado& s, std::int32_t version);

} // namespace effectrecordwriter
