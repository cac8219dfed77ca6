/*
 * Builds single binary records: each function appends its fields to a payload in a fixed order and
 * passes it with a record id to Record. The fields carry no tags, so their order and width are the
 * format. Object streams are appended raw, while effect states and plans go through PutEmbedded,
 * which puts a length in front.
 */
#include "writers/object_record_writer.h"

namespace objrecwriter {

using gamemsgwriter::PutF32;
using gamemsgwriter::PutI32;
using gamemsgwriter::PutText;
using gamemsgwriter::PutU8;
using gamemsgwriter::Record;

// The low bit of the prefix tells its width: clear for one byte, set for a 32-bit word, with the
// length in the bits above. A length of 5 is written as the byte 10 and 200 as the word 401; 127
// is the longest short form, since 254 still fits a byte.
void PutEmbedded(Bytes& out, const Bytes& data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    if (n <= 127)
        PutU8(out, static_cast<std::uint8_t>(n * 2));
    else
        PutI32(out, static_cast<std::int32_t>(n * 2 + 1));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes ObjectCreateRecord(const ObjectCreate& c) {
    Bytes p;
    PutI32(p, c.key);
    PutI32(p, c.kind);
    PutI32(p, c.prototype);
    PutI32(p, c.flags);
    for (float m : c.morph)
        PutF32(p, m);
    PutText(p, c.scriptName);
    PutText(p, c.modelName);
    PutText(p, c.primaryTextures);
    PutText(p, c.secondaryTextures);
    // The count is 16 bits wide, low byte first, so 300 parts give 0x2C then 0x01. It has to fit
    // in 65535.
    PutU8(p, static_cast<std::uint8_t>(c.parts.size()));
    PutU8(p, static_cast<std::uint8_t>(c.parts.size() >> 8));
    for (const std::string& part : c.parts)
        PutText(p, part);
    PutText(p, c.displayName);
    PutI32(p, c.templatePrototype);
    // No length goes before the state, so it must stay the last field: it runs to the end of the
    // payload.
    p.insert(p.end(), c.state.begin(), c.state.end());
    return Record(0x40, p);
}

Bytes ObjectUpdate(std::int32_t key, const Bytes& state) {
    Bytes p;
    PutI32(p, key);
    p.insert(p.end(), state.begin(), state.end());
    return Record(0x41, p);
}

namespace {
// Shared by the records whose whole payload is one key; only the id tells them apart.
Bytes KeyRecord(std::uint8_t id, std::int32_t key) {
    Bytes p;
    PutI32(p, key);
    return Record(id, p);
}
} // namespace

Bytes ObjectDelete(std::int32_t key) {
    return KeyRecord(0x42, key);
}

Bytes UnitNotice(std::int32_t key) {
    return KeyRecord(0x43, key);
}

// Unlike an object's creation stream, the state here carries its own length, so an empty one still
// adds a single 0 byte.
Bytes EffectCreate(std::int32_t key, std::int32_t classCode, const Bytes& state) {
    Bytes p;
    PutI32(p, key);
    PutI32(p, classCode);
    PutEmbedded(p, state);
    return Record(0x50, p);
}

Bytes EffectUpdate(std::int32_t key, const Bytes& state) {
    Bytes p;
    PutI32(p, key);
    PutEmbedded(p, state);
    return Record(0x51, p);
}

Bytes EffectDelete(std::int32_t key) {
    return KeyRecord(0x52, key);
}

// Each list follows its own count, which is what separates known from the alarm word behind it:
// {4, 9} is written as 2, 4, 9, and an empty list as 0 alone.
Bytes Status(bool paused, std::int32_t sharedSight, const std::vector<std::int32_t>& known,
             std::int32_t alarm, const std::vector<std::int32_t>& team) {
    Bytes p;
    PutU8(p, paused ? 1 : 0);
    PutI32(p, sharedSight);
    PutI32(p, static_cast<std::int32_t>(known.size()));
    for (std::int32_t key : known)
        PutI32(p, key);
    PutI32(p, alarm);
    PutI32(p, static_cast<std::int32_t>(team.size()));
    for (std::int32_t key : team)
        PutI32(p, key);
    return Record(0x60, p);
}

Bytes UnitEvent(std::int32_t key, std::int32_t code) {
    Bytes p;
    PutI32(p, key);
    PutI32(p, code);
    return Record(0x0b, p);
}

// For kind 3 the payload ends at ticks, without even a length prefix; for other kinds an empty
// plan still writes a 0 byte.
Bytes UnitEffectEvent(std::int32_t kind, std::int32_t flag, float x, float y, std::int32_t unitKey,
                      float ticks, const Bytes& plan) {
    Bytes p;
    PutI32(p, kind);
    PutI32(p, flag);
    PutF32(p, x);
    PutF32(p, y);
    PutI32(p, unitKey);
    PutF32(p, ticks);
    if (kind != 3)
        PutEmbedded(p, plan);
    return Record(0x0e, p);
}

Bytes Experience(float amount) {
    Bytes p;
    PutF32(p, amount);
    return Record(0x15, p);
}

Bytes UnitExperience(std::int32_t key, float amount) {
    Bytes p;
    PutI32(p, key);
    PutF32(p, amount);
    return Record(0x18, p);
}

Bytes Selection(std::uint8_t operation, std::int32_t key) {
    Bytes p;
    PutU8(p, operation);
    PutI32(p, key);
    return Record(0x19, p);
}

} // namespace objrecwriter
