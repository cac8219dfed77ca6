/*
 * Encodes effect objects in two forms: delta payloads and saved records. For payloads, FieldsOf
 * lists an object's values as Field items in writing order, and CreatePayload or UpdatePayload
 * replays such lists through a CDeltaStateBlock and returns the changes it gathered. SavedRecord
 * skips the Field step and writes plain values to a memory stream, with some of them depending on
 * the version. The two forms order the same values differently, so a new member needs its place
 * chosen in each.
 */
#include "writers/effect_record_writer.h"

#include <algorithm>
#include <cstring>

#include "foundation/delta_state.h"
#include "foundation/stream.h"

namespace effectrecordwriter {

namespace {

// Picks the block call by the field's kind; the kind also tells which member holds the value:
// `bytes`, `v` or `text`.
void Put(CDeltaStateBlock& block, const Field& f) {
    switch (f.kind) {
    case Field::kWord:
        block.Write(f.bytes.data(), int(f.bytes.size()));
        break;
    case Field::kCoord:
        block.WriteCoord(f.v[0], f.v[1], f.v[2]);
        break;
    case Field::kFloat16:
        block.WriteFloat16(f.v[0]);
        break;
    case Field::kVec3Float16:
        block.WriteVec3Float16(f.v[0], f.v[1], f.v[2]);
        break;
    case Field::kText:
        // Passed as a C string, so the text ends at its first zero character.
        block.WriteString(f.text.c_str());
        break;
    case Field::kBlock: {
        CMemoryStream bytes;
        // Empty bytes skip the write but still send a stream, an empty one, so the field keeps its
        // place in the sequence.
        if (!f.bytes.empty())
            bytes.Write(f.bytes.data(), int(f.bytes.size()));
        block.WriteStream(bytes);
        break;
    }
    }
}

void PutAll(CDeltaStateBlock& block, const Fields& fields) {
    for (const Field& f : fields)
        Put(block, f);
}

std::vector<std::uint8_t> BytesOf(CDeltaBytes& bytes) {
    return std::vector<std::uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize());
}

std::vector<std::uint8_t> BytesOf(CMemoryStream& out) {
    std::vector<std::uint8_t> bytes(std::size_t(out.GetSize()));
    // Writing has left the position at the end, so it goes back to the start before the bytes are
    // read out.
    out.Seek(0);
    if (!bytes.empty())
        out.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

void PutVec(CStream& out, const Vec& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

void PutList(CStream& out, const std::vector<std::string>& names) {
    // The count comes from the list itself, so it always agrees with the strings that follow.
    out.WriteInt32(std::int32_t(names.size()));
    for (const std::string& n : names)
        out.WriteCString(n.c_str());
}

} // namespace

// Word32, Word8 and Word12 fill `bytes` and leave the kind at its default. The value is copied in
// the host's byte order.
Field Word32(std::int32_t value) {
    Field f;
    f.bytes.resize(4);
    std::memcpy(f.bytes.data(), &value, 4);
    return f;
}

Field Word8(std::uint8_t value) {
    Field f;
    f.bytes = {value};
    return f;
}

Field Word12(float x, float y, float z) {
    Field f;
    const float v[3] = {x, y, z};
    f.bytes.resize(12);
    std::memcpy(f.bytes.data(), v, 12);
    return f;
}

Field Coord(float x, float y, float z) {
    Field f;
    f.kind = Field::kCoord;
    f.v[0] = x;
    f.v[1] = y;
    f.v[2] = z;
    return f;
}

Field Float16(float value) {
    Field f;
    f.kind = Field::kFloat16;
    f.v[0] = value;
    return f;
}

// Borrows Coord to fill the three values, then changes the kind, so that Put sends them through
// WriteVec3Float16 instead of WriteCoord.
Field Vec3(float x, float y, float z) {
    Field f = Coord(x, y, z);
    f.kind = Field::kVec3Float16;
    return f;
}

Field Text(const std::string& text) {
    Field f;
    f.kind = Field::kText;
    f.text = text;
    return f;
}

Field Block(const std::vector<std::uint8_t>& bytes) {
    Field f;
    f.kind = Field::kBlock;
    f.bytes = bytes;
    return f;
}

// Two passes in a fixed order: the values of a freshly made object, then the current ones. The
// result is read only after the second Finish.
std::vector<std::uint8_t> CreatePayload(const Fields& fresh, const Fields& fields) {
    CDeltaStateBlock block;
    block.BeginWrite(false);
    PutAll(block, fresh);
    block.Finish();
    block.BeginWrite(true);
    PutAll(block, fields);
    block.Finish();
    return BytesOf(block.GetCreationChanges());
}

// Like CreatePayload with one more pass between: `sent` is written after `fresh`, so it is the
// state that comes just before `fields`, and the update changes are returned instead of the
// creation changes.
std::vector<std::uint8_t> UpdatePayload(const Fields& fresh, const Fields& sent, const Fields& fields) {
    CDeltaStateBlock block;
    block.BeginWrite(false);
    PutAll(block, fresh);
    block.Finish();
    block.BeginWrite(true);
    PutAll(block, sent);
    block.Finish();
    block.BeginWrite(true);
    PutAll(block, fields);
    block.Finish();
    return BytesOf(block.GetUpdateChanges());
}

// Four 32-bit numbers make a 16-byte head and the cells follow as given. Their number is not
// compared with width times height, so a 2 x 2 area with 3 cells simply gives 19 bytes.
std::vector<std::uint8_t> VisibilityArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                         const std::vector<std::uint8_t>& cells) {
    std::vector<std::uint8_t> bytes(16);
    const std::int32_t head[4] = {x, y, width, height};
    std::memcpy(bytes.data(), head, 16);
    bytes.insert(bytes.end(), cells.begin(), cells.end());
    return bytes;
}

Fields FieldsOf(const Sound& s) {
    return {Coord(s.position.x, s.position.y, s.position.z), Word32(s.loop), Text(s.name), Float16(s.minDistance),
            Float16(s.maxDistance), Vec3(s.velocity.x, s.velocity.y, s.velocity.z), Word8(s.highPriority)};
}

Fields FieldsOf(const SoundSeq& s) {
    // `ownCount` lets the written count differ from the list: with two names and a count of 5, the
    // block gets 5 and then two texts. Otherwise the count is the number of names.
    Fields f{Coord(s.position.x, s.position.y, s.position.z), Text(s.name),
             Word32(s.ownCount ? s.count : std::int32_t(s.names.size()))};
    for (const std::string& n : s.names)
        f.push_back(Text(n));
    f.push_back(Float16(s.minDistance));
    f.push_back(Float16(s.maxDistance));
    f.push_back(Vec3(s.velocity.x, s.velocity.y, s.velocity.z));
    f.push_back(Word8(s.highPriority));
    return f;
}

Fields FieldsOf(const Ambient& s) {
    // The count is a single byte here but 32 bits in a saved record, so a list must stay within
    // 255 names for the two to agree.
    Fields f{Coord(s.position.x, s.position.y, s.position.z), Word8(std::uint8_t(s.names.size()))};
    for (const std::string& n : s.names)
        f.push_back(Text(n));
    f.push_back(Float16(s.innerRadius));
    f.push_back(Float16(s.outerRadius));
    f.push_back(Word32(s.minPause));
    f.push_back(Word32(s.maxPause));
    return f;
}

Fields FieldsOf(const Particle& s) {
    Fields f{Coord(s.position.x, s.position.y, s.position.z),
             Word32(s.birthTick),
             Word32(s.typeId),
             Float16(s.size),
             Word32(s.carrierId),
             Vec3(s.velocity.x, s.velocity.y, s.velocity.z),
             Coord(s.target.x, s.target.y, s.target.z),
             Word32(s.shooterId),
             Float16(s.param1),
             Float16(s.param2)};
    // The wall vector is optional and comes last, so the fields before it keep their places
    // whether or not it is there.
    if (s.wall)
        f.push_back(Vec3(s.wallVector.x, s.wallVector.y, s.wallVector.z));
    return f;
}

Fields FieldsOf(const Light& s) {
    return {Coord(s.position.x, s.position.y, s.position.z), Vec3(s.colour.x, s.colour.y, s.colour.z),
            Float16(s.range), Vec3(s.velocity.x, s.velocity.y, s.velocity.z), Word32(s.lightFlags)};
}

Fields FieldsOf(const Lightning& s) {
    // Here `demon` stands before the two object ids, while the saved record has it at the end. In
    // both, the end object's id comes before the start object's.
    return {Coord(s.position.x, s.position.y, s.position.z),
            Coord(s.startPoint.x, s.startPoint.y, s.startPoint.z),
            Coord(s.endPoint.x, s.endPoint.y, s.endPoint.z),
            Float16(s.kind),
            Word8(s.demon),
            Word32(s.endObjectId),
            Word32(s.startObjectId)};
}

Fields FieldsOf(const Arrow& s) {
    return {Word32(s.targetId),
            Word32(s.shooterId),
            Text(s.soundName),
            Vec3(s.lightColour.x, s.lightColour.y, s.lightColour.z),
            Float16(s.lightRange),
            Word32(s.particleType),
            Float16(s.particleSize),
            Coord(s.position.x, s.position.y, s.position.z),
            Vec3(s.velocity.x, s.velocity.y, s.velocity.z),
            Word8(s.launched)};
}

// The same order as Arrow with the sound, light and particle fields left out.
Fields FieldsOf(const ArrowFigure& s) {
    return {Word32(s.targetId), Word32(s.shooterId), Coord(s.position.x, s.position.y, s.position.z),
            Vec3(s.velocity.x, s.velocity.y, s.velocity.z), Word8(s.launched)};
}

Fields FieldsOf(const Tornado& s) {
    // Position and velocity go as the raw 12 bytes of their floats, not through the coordinate and
    // 16-bit float calls that the other effects use.
    return {Word12(s.position.x, s.position.y, s.position.z), Word32(s.ticksLeft),
            Word12(s.velocity.x, s.velocity.y, s.velocity.z)};
}

std::vector<std::uint8_t> SavedRecord(const Sound& s, std::int32_t version) {
    CMemoryStream out;
    PutVec(out, s.position);
    // The name fills a fixed 256-byte field. The array starts zeroed and at most 255 characters
    // are copied, so a terminating zero remains: a 300-character name keeps its first 255.
    char name[256] = {};
    std::memcpy(name, s.name.data(), std::min<std::size_t>(s.name.size(), 255));
    out.Write(name, 256);
    out.WriteFloat(s.minDistance);
    out.WriteFloat(s.maxDistance);
    PutVec(out, s.velocity);
    // Later versions only add to the end. A record is 288 bytes before version 92, 292 with the
    // loop value and 293 from version 109 on with the priority byte.
    if (version >= 92)
        out.WriteInt32(s.loop);
    if (version >= 109)
        out.WriteUInt8(s.highPriority);
    return BytesOf(out);
}

std::vector<std::uint8_t> SavedRecord(const SoundSeq& s, std::int32_t version) {
    CMemoryStream out;
    PutVec(out, s.position);
    // Velocity comes straight after position here, whereas FieldsOf puts it near the end. The list
    // writes its real length, so `ownCount` and `count` have no effect on a saved record.
    PutVec(out, s.velocity);
    out.WriteCString(s.name.c_str());
    PutList(out, s.names);
    out.WriteFloat(s.minDistance);
    out.WriteFloat(s.maxDistance);
    if (version >= 109)
        out.WriteUInt8(s.highPriority);
    return BytesOf(out);
}

// The version is unnamed because the layout is the same for every value of it.
std::vector<std::uint8_t> SavedRecord(const Ambient& s, std::int32_t) {
    CMemoryStream out;
    PutVec(out, s.position);
    PutList(out, s.names);
    out.WriteFloat(s.innerRadius);
    out.WriteFloat(s.outerRadius);
    out.WriteInt32(s.minPause);
    out.WriteInt32(s.maxPause);
    return BytesOf(out);
}

std::vector<std::uint8_t> SavedRecord(const Particle& s, std::int32_t version) {
    CMemoryStream out;
    PutVec(out, s.position);
    out.WriteInt32(s.typeId);
    out.WriteFloat(s.size);
    out.WriteInt32(s.carrierId);
    PutVec(out, s.velocity);
    out.WriteInt32(s.birthTick);
    PutVec(out, s.target);
    // The base is 52 bytes; the shooter brings it to 56 from version 67 and the two parameters to
    // 64 from version 88.
    if (version >= 67)
        out.WriteInt32(s.shooterId);
    if (version >= 88) {
        out.WriteFloat(s.param1);
        out.WriteFloat(s.param2);
    }
    // Depends on the object and not on the version, so the 12 bytes can follow any of the three
    // lengths above.
    if (s.wall)
        PutVec(out, s.wallVector);
    return BytesOf(out);
}

std::vector<std::uint8_t> SavedRecord(const Light& s, std::int32_t version) {
    CMemoryStream out;
    PutVec(out, s.position);
    PutVec(out, s.colour);
    out.WriteFloat(s.range);
    PutVec(out, s.velocity);
    // 40 bytes before version 103, 44 from then on.
    if (version >= 103)
        out.WriteInt32(s.lightFlags);
    return BytesOf(out);
}

std::vector<std::uint8_t> SavedRecord(const Lightning& s, std::int32_t version) {
    CMemoryStream out;
    PutVec(out, s.position);
    PutVec(out, s.startPoint);
    PutVec(out, s.endPoint);
    out.WriteFloat(s.kind);
    out.WriteInt32(s.endObjectId);
    out.WriteInt32(s.startObjectId);
    // Version 100 adds this one byte after the 48 that every version has.
    if (version >= 100)
        out.WriteUInt8(s.demon);
    return BytesOf(out);
}

std::vector<std::uint8_t> SavedRecord(const Tornado& s, std::int32_t) {
    CMemoryStream out;
    PutVec(out, s.position);
    PutVec(out, s.velocity);
    out.WriteInt32(s.ticksLeft);
    // A constant zero word closes the record, making it 32 bytes; it has no counterpart in
    // FieldsOf.
    out.WriteInt32(0);
    return BytesOf(out);
}

} // namespace effectrecordwriter
