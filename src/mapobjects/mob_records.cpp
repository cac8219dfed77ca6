/*
 * Converts map-object records to and from their chunk form. Each record is itself a chunk cursor:
 * MakeMobRecord creates the right type for a chunk id, and Handle passes each child's id to the
 * virtual ReadField. The unit, fire, trap and lever records take their own ids and hand the rest
 * to CMobObjectRecord, while lights, sounds and particle sources have separate id sets. WriteTo
 * runs the other way, wrapping WriteFields in the record's chunk. Fields are found by id, so an
 * absent one keeps its default, and a field added to a ReadField needs its counterpart in
 * WriteFields.
 */
#include "mapobjects/mob_records.h"

#include <cstring>

#include "foundation/little_endian.h"
#include "mapobjects/map_object_manager.h"

namespace {

// Stores the float's bit pattern in little-endian order whatever the host's own order: 1.0 becomes
// the bytes 00 00 80 3F.
void AppendFloat(std::vector<std::uint8_t>& out, float v) {
    std::uint8_t b[4];
    PutU32LE(b, std::bit_cast<std::uint32_t>(v));
    out.insert(out.end(), b, b + 4);
}

// The cast to unsigned keeps the bit pattern of negative values, so -1 becomes four FF bytes.
void AppendInt(std::vector<std::uint8_t>& out, std::int32_t v) {
    std::uint8_t b[4];
    PutU32LE(b, static_cast<std::uint32_t>(v));
    out.insert(out.end(), b, b + 4);
}

// Reads [int32 count][count × n floats]; false (nothing taken) when the
// count does not fit the body.
bool ReadFloatRows(CChunk& cursor, int n, std::vector<float>& out) {
    if (cursor.GetRemaining() < 4)
        return false;
    const std::int32_t count = cursor.ReadInt();
    // Worked out in 64 bits because the count comes from the file: a count of 1,000,000,000 with n
    // = 3 needs 12,000,000,000 bytes, which 32 bits cannot hold.
    const std::int64_t need = static_cast<std::int64_t>(count) * n * 4;
    // Checked before the resize, so a false count cannot cause a huge allocation. What remains is
    // measured after the count itself. A count of zero passes and gives an empty list, and bytes
    // beyond the rows are tolerated.
    if (count < 0 || need > cursor.GetRemaining())
        return false;
    out.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(n));
    for (float& v : out)
        v = cursor.ReadFloat();
    return true;
}

// Fills one route entry in place; unknown ids are passed over and leave the entry's defaults.
class RouteEntryReader : public CChunk {
public:
    RouteEntryReader(CChunk* parent, MobRouteEntry& entry) : CChunk(parent), entry_(entry) {}
    void Handle() override {
        switch (GetId()) {
        case 0xBBBE0001:
            entry_.point = ReadVec3();
            break;
        case 0xBBBE0002:
            entry_.value = ReadInt();
            break;
        case 0xBBBE0003:
            entry_.amount = ReadFloat();
            break;
        case 0xBBBE0004:
            entry_.flag = ReadByte();
            break;
        default:
            break;
        }
    }

private:
    MobRouteEntry& entry_;
};

class RouteGroupReader : public CChunk {
public:
    RouteGroupReader(CChunk* parent, MobRouteGroup& group) : CChunk(parent), group_(group) {}
    void Handle() override {
        if (GetId() == 0xBBBD0001) {
            group_.point = ReadVec3();
        } else if (GetId() == mobchunk::kRouteEntry) {
            // The entry is added first and filled through a reference. That reference stays valid
            // because the vector does not grow again until ReadChildren has returned. Entries keep
            // their file order.
            group_.entries.emplace_back();
            RouteEntryReader reader(this, group_.entries.back());
            reader.ReadChildren();
        }
    }

private:
    MobRouteGroup& group_;
};

// Fills one behaviour slot. It relies on CMobUnitRecord::ReadField having set the mode to 4
// beforehand, since the older mode chunks only lower the value they find.
class BehaviourReader : public CChunk {
public:
    BehaviourReader(CChunk* parent, MobBehaviour& behaviour) : CChunk(parent), b_(behaviour) {}
    void Handle() override {
        switch (GetId()) {
        case 0xBBBC0003:
            b_.kind = ReadInt();
            break;
        case 0xBBBC0002:
            b_.option1 = ReadByte();
            break;
        case 0xBBBC000E:
            b_.mode = ReadByte();
            break;
        // Each of the three older flags puts a ceiling on the mode: 0 here, 1 for 0xBBBC0008 and 2
        // for 0xBBBC0009. Starting from 4, flags 0009 and 0008 together give 1 in either order. A
        // zero byte changes nothing, and 0xBBBC000E sets the mode outright.
        case 0xBBBC0001: // older forms of the mode
            if (ReadByte() != 0 && b_.mode > 0)
                b_.mode = 0;
            break;
        case 0xBBBC0008:
            if (ReadByte() != 0 && b_.mode >= 2)
                b_.mode = 1;
            break;
        case 0xBBBC0009:
            if (ReadByte() != 0 && b_.mode >= 3)
                b_.mode = 2;
            break;
        case 0xBBBC0004:
            b_.range1 = ReadFloat();
            break;
        case 0xBBBC0005:
            b_.home = ReadVec3();
            break;
        case 0xBBBC0006:
            b_.option2 = ReadByte();
            break;
        case 0xBBBC0007:
            b_.option3 = ReadByte();
            break;
        case 0xBBBC000A:
            b_.range2 = ReadFloat();
            break;
        case 0xBBBC000B:
            b_.option4 = ReadByte();
            break;
        case 0xBBBC000C:
            b_.range3 = ReadFloat();
            break;
        case 0xBBBC000D:
            // Sets or clears this single bit, so the other bits of the option word survive.
            if (ReadByte() != 0)
                b_.optionWord |= MobBehaviour::kOptionBit3;
            else
                b_.optionWord &= ~MobBehaviour::kOptionBit3;
            break;
        case mobchunk::kRouteGroup: {
            // Same pattern as the route entries: append, then fill through the reference before
            // another group can be added.
            b_.groups.emplace_back();
            RouteGroupReader reader(this, b_.groups.back());
            reader.ReadChildren();
            break;
        }
        default:
            break;
        }
    }

private:
    MobBehaviour& b_;
};

// Writes one behaviour with its route groups and their entries nested inside. The mode goes out
// only as 0xBBBC000E; the older flag chunks are read but not written.
void WriteBehaviour(CChunk& out, const MobBehaviour& b) {
    CChunk chunk(&out);
    chunk.BeginWrite(mobchunk::kBehaviour);
    chunk.WriteByte(0xBBBC000B, b.option4);
    WriteFloatChunk(chunk, 0xBBBC000C, b.range3);
    chunk.WriteByte(0xBBBC0002, b.option1);
    chunk.WriteByte(0xBBBC000E, b.mode);
    chunk.WriteByte(0xBBBC000D, (b.optionWord & MobBehaviour::kOptionBit3) ? 1 : 0);
    chunk.WriteInt(0xBBBC0003, b.kind);
    WriteFloatChunk(chunk, 0xBBBC0004, b.range1);
    WriteFloatChunk(chunk, 0xBBBC000A, b.range2);
    chunk.WriteVec3(0xBBBC0005, b.home);
    chunk.WriteByte(0xBBBC0007, b.option3);
    chunk.WriteByte(0xBBBC0006, b.option2);
    for (const MobRouteGroup& g : b.groups) {
        // Each inner chunk is ended before its parent writes anything more or is ended itself; the
        // nesting in the file depends on this order.
        CChunk group(&chunk);
        group.BeginWrite(mobchunk::kRouteGroup);
        group.WriteVec3(0xBBBD0001, g.point);
        for (const MobRouteEntry& e : g.entries) {
            CChunk entry(&group);
            entry.BeginWrite(mobchunk::kRouteEntry);
            entry.WriteVec3(0xBBBE0001, e.point);
            entry.WriteInt(0xBBBE0002, e.value);
            WriteFloatChunk(entry, 0xBBBE0003, e.amount);
            entry.WriteByte(0xBBBE0004, e.flag);
            entry.EndWrite();
        }
        group.EndWrite();
    }
    chunk.EndWrite();
}

} // namespace

// Writes a float as a chunk of four little-endian bytes, the form the readers here take back with
// ReadFloat.
void WriteFloatChunk(CChunk& cursor, std::uint32_t id, float value) {
    std::uint8_t b[4];
    PutU32LE(b, std::bit_cast<std::uint32_t>(value));
    cursor.WriteBytes(id, b, 4);
}

// The result of ReadField is dropped, so an unknown or refused field does not stop the rest of the
// record from being read.
void CMobRecord::Handle() {
    ReadField(GetId());
}

// Shared by the record types, which differ in GetChunkId and WriteFields. The id must be one that
// MakeMobRecord knows, or the record would be skipped at the next load.
void CMobRecord::WriteTo(CChunk& container) {
    CChunk chunk(&container);
    chunk.BeginWrite(GetChunkId());
    WriteFields(chunk);
    chunk.EndWrite();
}

// Reads the fields common to the object family and is the last stop for the derived records' ids.
// False tells the caller that the id is not known here either.
bool CMobObjectRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xB002:
        id = ReadInt();
        return true;
    case 0xB003:
        kind = ReadInt();
        return true;
    case 0xB004:
        label1 = ReadString();
        return true;
    case 0xB006:
        modelName = ReadString();
        return true;
    case 0xB007:
        primaryTextureSet = ReadString();
        return true;
    case 0xB008:
        secondaryTextureSet = ReadString();
        return true;
    case 0xB009:
        position = ReadVec3();
        return true;
    case 0xB00A:
        orientation = ReadQuat();
        return true;
    case 0xB00C: {
        // Stored second, first, third.
        const float second = ReadFloat();
        const float first = ReadFloat();
        const float third = ReadFloat();
        // The first two values change places: 0.3, 0.5, 0.7 in the file become morph {0.5, 0.3,
        // 0.7}. The reads are separate statements because their order matters. WriteFields swaps
        // them back.
        morph[0] = first;
        morph[1] = second;
        morph[2] = third;
        return true;
    }
    case 0xB00D: {
        // Read into a local list, so a failed read leaves the earlier body parts in place.
        std::vector<std::string> names;
        if (ReadStringArray(names))
            bodyparts = std::move(names);
        return true;
    }
    case 0xB00E:
        prototypeName = ReadString();
        return true;
    case 0xB00F:
        label2 = ReadString();
        return true;
    case 0xB011:
        side = ReadByte();
        return true;
    case 0xB012:
        typeNumber = ReadInt();
        return true;
    case 0xB013:
        dynamic = ByteAsFlag(ReadByte());
        return true;
    case 0xB014:
        shown = ByteAsFlag(ReadByte());
        return true;
    case 0xB016:
        scriptName = ReadString();
        return true;
    default:
        return false;
    }
}

// Derived records call this for the common part of their chunk, so a field added here appears in
// units, fires, traps and levers as well.
void CMobObjectRecord::WriteFields(CChunk& out) {
    out.WriteStringArray(0xB00D, bodyparts);
    out.WriteByte(0xB011, side);
    out.WriteInt(0xB002, id);
    out.WriteInt(0xB003, kind);
    out.WriteString(0xB004, label1);
    out.WriteString(0xB006, modelName);
    out.WriteString(0xB00E, prototypeName);
    out.WriteString(0xB007, primaryTextureSet);
    out.WriteString(0xB008, secondaryTextureSet);
    out.WriteString(0xB00F, label2);
    out.WriteVec3(0xB009, position);
    out.WriteQuat(0xB00A, orientation);
    out.WriteByte(0xB013, dynamic ? 1 : 0);
    out.WriteByte(0xB014, shown ? 1 : 0);
    out.WriteInt(0xB012, typeNumber);
    out.WriteString(0xB016, scriptName);
    std::vector<std::uint8_t> body;
    // Second, first, third, matching the order in which ReadField takes them; changing one side
    // alone would swap two morph values at each save and load.
    AppendFloat(body, morph[1]);
    AppendFloat(body, morph[0]);
    AppendFloat(body, morph[2]);
    out.WriteBytes(0xB00C, body.data(), static_cast<std::int64_t>(body.size()));
}

CMobUnitRecord::CMobUnitRecord(CChunk* parent) : CMobObjectRecord(parent, mobrecordtype::kUnit) {
    // Only the first slot starts with this option set. Reading a behaviour does not reset it, so
    // it holds unless the file has a 0xBBBC0007 chunk for that slot.
    behaviours[0].option3 = 1;
}

bool CMobUnitRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xBBBB0002:
        unitPrototype = ReadString();
        return true;
    case 0xBBBB0004:
        // The block is exactly 172 bytes; a shorter one is refused whole.
        if (GetRemaining() < static_cast<std::int64_t>(kStatsSize)) {
            MapObjectLog("Unit record %d: stats block of %lld bytes skipped.\n", id,
                         static_cast<long long>(GetRemaining()));
            return false;
        }
        // A longer chunk passes the test above as well, but only the size of the block is taken
        // from it.
        ReadBytes(stats.data(), static_cast<std::int64_t>(kStatsSize));
        return true;
    case 0xBBBB0005:
        ReadStringArray(backpack);
        return true;
    case 0xBBBB0006:
        ReadStringArray(quickItems);
        return true;
    case 0xBBBB0007:
        ReadStringArray(spells);
        return true;
    case 0xBBBB0008:
        ReadStringArray(weapons);
        return true;
    case 0xBBBB0009:
        ReadStringArray(armour);
        return true;
    case 0xBBBB000A:
        customStats = ReadByte();
        return true;
    case mobchunk::kBehaviour: {
        // Slots are filled in file order. Once they are used up, a further record is only counted
        // and logged, and the slots already read stay as they are.
        if (behavioursRead >= kBehaviours) {
            // A unit holds five; further ones have nowhere to go.
            ++extraBehaviours;
            MapObjectLog("Unit record %d: behaviour record beyond the fifth skipped.\n", id);
            return false;
        }
        MobBehaviour& b = behaviours[static_cast<std::size_t>(behavioursRead++)];
        // Clears the option word and sets the mode to 4 as a mark for "not given". The slot's
        // other fields keep their defaults until a chunk replaces them.
        b.optionWord = 0;
        b.mode = 4;
        BehaviourReader reader(this, b);
        reader.ReadChildren();
        // Still 4 means that no chunk lowered or set the mode, and it becomes 0. With only a
        // nonzero 0xBBBC0008 the mode is 1 by now and stays so. A 4 written in the file also ends
        // as 0.
        if (b.mode == 4)
            b.mode = 0;
        return true;
    }
    default:
        // Ids that are not the unit's own go on to the common object fields.
        return CMobObjectRecord::ReadField(field);
    }
}

// Changes the record while saving, because the behaviours' homes are set below. All slots are
// written, including those that no file ever filled, so a saved unit comes back with its full set.
void CMobUnitRecord::WriteFields(CChunk& out) {
    out.WriteByte(0xBBBB000A, customStats);
    out.WriteString(0xBBBB0002, unitPrototype);
    out.WriteStringArray(0xBBBB0009, armour);
    out.WriteStringArray(0xBBBB0008, weapons);
    out.WriteStringArray(0xBBBB0007, spells);
    out.WriteStringArray(0xBBBB0006, quickItems);
    out.WriteStringArray(0xBBBB0005, backpack);
    out.WriteBytes(0xBBBB0004, stats.data(), static_cast<std::int64_t>(stats.size()));
    CMobObjectRecord::WriteFields(out);
    for (MobBehaviour& b : behaviours) {
        // A unit moved in the editor takes its home along: each behaviour's home is saved as the
        // unit's present position, and a differing home read earlier is lost.
        b.home = position;
        WriteBehaviour(out, b);
    }
}

// A fire is an object record with three more fields; the other ids go to the base.
bool CMobFireRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xBBBF0001:
        flameSize = ReadFloat();
        return true;
    case 0xBBBF0002:
        flameOffset = ReadVec3();
        return true;
    case 0xBBBF0003:
        sound = ReadString();
        return true;
    default:
        return CMobObjectRecord::ReadField(field);
    }
}

// Own fields first, then the common ones. Reading goes by id, so it does not depend on this order.
void CMobFireRecord::WriteFields(CChunk& out) {
    out.WriteVec3(0xBBBF0002, flameOffset);
    WriteFloatChunk(out, 0xBBBF0001, flameSize);
    out.WriteString(0xBBBF0003, sound);
    CMobObjectRecord::WriteFields(out);
}

bool CMobMagicTrapRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xBBAB0001:
        // Kept as read for saving, but loading into the world recomputes it from the side table in
        // ApplyMobContents.
        targetSides = ReadInt();
        return true;
    case 0xBBAB0002:
        spell = ReadString();
        return true;
    case 0xBBAB0003: {
        std::vector<float> rows;
        // The rows go to a local list first, so a refused chunk leaves the earlier zones
        // untouched. Three floats make a zone: x, y and radius.
        if (!ReadFloatRows(*this, 3, rows)) {
            MapObjectLog("Magic trap record %d: zone list does not fit its chunk.\n", id);
            return false;
        }
        zones.clear();
        // The bound i + 2 keeps all three reads inside the list. Six floats give two zones, at i =
        // 0 and i = 3.
        for (std::size_t i = 0; i + 2 < rows.size(); i += 3)
            zones.push_back(MobTrapZone{rows[i], rows[i + 1], rows[i + 2]});
        return true;
    }
    case 0xBBAB0004: {
        std::vector<float> rows;
        if (!ReadFloatRows(*this, 2, rows)) {
            MapObjectLog("Magic trap record %d: point list does not fit its chunk.\n", id);
            return false;
        }
        // Replaces the list instead of adding to it, so a repeated chunk does not double the
        // points.
        points.clear();
        for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
            points.push_back(MobTrapPoint{rows[i], rows[i + 1]});
        return true;
    }
    case 0xBBAB0005:
        period = ReadInt();
        return true;
    case 0xBBAC0005:
        aimAtOne = ByteAsFlag(ReadByte());
        return true;
    default:
        return CMobObjectRecord::ReadField(field);
    }
}

void CMobMagicTrapRecord::WriteFields(CChunk& out) {
    out.WriteInt(0xBBAB0001, targetSides);
    out.WriteString(0xBBAB0002, spell);
    out.WriteInt(0xBBAB0005, period);
    out.WriteByte(0xBBAC0005, aimAtOne ? 1 : 0);
    std::vector<std::uint8_t> body;
    // The count leads the rows, as ReadFloatRows expects: two zones make 4 + 2 * 12 = 28 bytes. An
    // empty list still writes its zero count, and reading that back clears the zones.
    AppendInt(body, static_cast<std::int32_t>(zones.size()));
    for (const MobTrapZone& z : zones) {
        AppendFloat(body, z.x);
        AppendFloat(body, z.y);
        AppendFloat(body, z.radius);
    }
    out.WriteBytes(0xBBAB0003, body.data(), static_cast<std::int64_t>(body.size()));
    // The buffer is reused; without this the zones would stand in front of the point count. Three
    // points then make 4 + 3 * 8 = 28 bytes.
    body.clear();
    AppendInt(body, static_cast<std::int32_t>(points.size()));
    for (const MobTrapPoint& p : points) {
        AppendFloat(body, p.x);
        AppendFloat(body, p.y);
    }
    out.WriteBytes(0xBBAB0004, body.data(), static_cast<std::int64_t>(body.size()));
    CMobObjectRecord::WriteFields(out);
}

bool CMobLeverRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xBBAC0006:
        // The size is tested before the first word is read, so a short chunk leaves the whole
        // requirement as it was.
        if (GetRemaining() < 12)
            return false;
        for (std::int32_t& word : requirement)
            word = ReadInt();
        return true;
    case 0xBBAC0002:
        state = ReadByte();
        return true;
    case 0xBBAC0003:
        states = ReadByte();
        return true;
    case 0xBBAC0004:
        cycling = ByteAsFlag(ReadByte());
        return true;
    case 0xBBAC0007:
        noScienceCursor = ByteAsFlag(ReadByte());
        return true;
    case 0xBBAC0008:
        passability = ByteAsFlag(ReadByte());
        return true;
    default:
        return CMobObjectRecord::ReadField(field);
    }
}

// The requirement words are packed into one chunk without a count, because the reader expects a
// fixed size.
void CMobLeverRecord::WriteFields(CChunk& out) {
    std::vector<std::uint8_t> body;
    for (std::int32_t word : requirement)
        AppendInt(body, word);
    out.WriteBytes(0xBBAC0006, body.data(), static_cast<std::int64_t>(body.size()));
    out.WriteByte(0xBBAC0002, state);
    out.WriteByte(0xBBAC0003, states);
    out.WriteByte(0xBBAC0004, cycling ? 1 : 0);
    out.WriteByte(0xBBAC0007, noScienceCursor ? 1 : 0);
    out.WriteByte(0xBBAC0008, passability ? 1 : 0);
    CMobObjectRecord::WriteFields(out);
}

// Lights share no field ids with the object records, so an unknown id ends here with false instead
// of going to a base reader.
bool CMobLightRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xAA05:
        id = ReadInt();
        return true;
    case 0xAA04:
        position = ReadVec3();
        return true;
    case 0xAA07:
        colour = ReadVec3();
        return true;
    case 0xAA02:
        range = ReadFloat();
        return true;
    case 0xAA06:
        switchedOn = ReadByte() != 0;
        return true;
    case 0xAA03:
        label1 = ReadString();
        return true;
    case 0xAA08:
        label2 = ReadString();
        return true;
    default:
        return false;
    }
}

// Writes the same seven fields that ReadField knows; the switch state is reduced to 0 or 1.
void CMobLightRecord::WriteFields(CChunk& out) {
    out.WriteInt(0xAA05, id);
    out.WriteByte(0xAA06, switchedOn ? 1 : 0);
    out.WriteVec3(0xAA04, position);
    out.WriteVec3(0xAA07, colour);
    WriteFloatChunk(out, 0xAA02, range);
    out.WriteString(0xAA03, label1);
    out.WriteString(0xAA08, label2);
}

bool CMobSoundRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xCC02:
        id = ReadInt();
        return true;
    case 0xCC03:
        position = ReadVec3();
        return true;
    case 0xCC0A:
        // The list may be empty: loading then logs the sound but still hands it to the world,
        // while the editor's Apply places no sound for it.
        ReadStringArray(waves);
        return true;
    case 0xCC04:
        nearDistance = ReadInt();
        return true;
    case 0xCC0B:
        farDistance = ReadInt();
        return true;
    case 0xCC06:
        interval1 = ReadInt();
        return true;
    case 0xCC07:
        interval2 = ReadInt();
        return true;
    case 0xCC0D:
        ambient = ByteAsFlag(ReadByte());
        return true;
    case 0xCC0E:
        secondFlag = ByteAsFlag(ReadByte());
        return true;
    case 0xCC05:
        label1 = ReadString();
        return true;
    case 0xCC08:
        label2 = ReadString();
        return true;
    default:
        return false;
    }
}

// The distances and intervals are written as whole numbers, as they are read, and the two flags as
// 0 or 1.
void CMobSoundRecord::WriteFields(CChunk& out) {
    out.WriteStringArray(0xCC0A, waves);
    out.WriteInt(0xCC02, id);
    out.WriteVec3(0xCC03, position);
    out.WriteInt(0xCC04, nearDistance);
    out.WriteInt(0xCC0B, farDistance);
    out.WriteString(0xCC05, label1);
    out.WriteString(0xCC08, label2);
    out.WriteInt(0xCC06, interval1);
    out.WriteInt(0xCC07, interval2);
    out.WriteByte(0xCC0D, ambient ? 1 : 0);
    out.WriteByte(0xCC0E, secondFlag ? 1 : 0);
}

bool CMobParticleSourceRecord::ReadField(std::uint32_t field) {
    switch (field) {
    case 0xDD02:
        id = ReadInt();
        return true;
    case 0xDD03:
        position = ReadVec3();
        return true;
    case 0xDD06:
        // The value 0 matters to the editor: Apply creates no new source for it.
        particleType = ReadInt();
        return true;
    case 0xDD07:
        strength = ReadFloat();
        return true;
    case 0xDD05:
        label1 = ReadString();
        return true;
    case 0xDD04:
        label2 = ReadString();
        return true;
    default:
        return false;
    }
}

// The strength is the one float here and goes through WriteFloatChunk, like the light's range.
void CMobParticleSourceRecord::WriteFields(CChunk& out) {
    out.WriteInt(0xDD02, id);
    out.WriteVec3(0xDD03, position);
    out.WriteString(0xDD05, label1);
    out.WriteString(0xDD04, label2);
    out.WriteInt(0xDD06, particleType);
    WriteFloatChunk(out, 0xDD07, strength);
}

// Gives back an empty record that has not read anything yet; the caller owns it and must call Read
// while the parent still stands on this chunk. Null means an unknown id, which RecordListReader
// passes over. A new record type needs a case here before files can bring it in.
std::unique_ptr<CMobRecord> MakeMobRecord(std::uint32_t chunkId, CChunk* parent) {
    switch (chunkId) {
    case mobchunk::kObject:
        return std::make_unique<CMobObjectRecord>(parent);
    case mobchunk::kUnit:
        return std::make_unique<CMobUnitRecord>(parent);
    case mobchunk::kFire:
        return std::make_unique<CMobFireRecord>(parent);
    case mobchunk::kMagicTrap:
        return std::make_unique<CMobMagicTrapRecord>(parent);
    case mobchunk::kLever:
        return std::make_unique<CMobLeverRecord>(parent);
    case mobchunk::kLight:
        return std::make_unique<CMobLightRecord>(parent);
    case mobchunk::kSound:
        return std::make_unique<CMobSoundRecord>(parent);
    case mobchunk::kParticleSource:
        return std::make_unique<CMobParticleSourceRecord>(parent);
    default:
        return nullptr;
    }
}
