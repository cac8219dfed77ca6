/*
 * Turns plain field structs into the nested chunk tree of a map-object file. Each record function
 * gathers its child chunks in a fixed order and wraps them in a container whose id tells the
 * record kind. Units, fires, traps and levers share the object fields through ObjectChildren,
 * which they place directly among their own chunks. A caller builds the records, passes them to
 * RecordList, and hands that list with the environment, side table, markers and scripts to File.
 * The functions keep no state, so records may be built in any order; the vectors passed in decide
 * the order in the file.
 */
#include "writers/mob_writer.h"

namespace mobwriter {

namespace {

using C = ChunkFields;

C Vec(std::uint32_t id, const V3& v) {
    return C::Vec3(id, v.x, v.y, v.z);
}

// Returns the bare child list without a container, so that Object can wrap it and the other record
// kinds can merge it into theirs. The sequence of the calls is the order in the file and does not
// follow the numeric ids.
std::vector<C> ObjectChildren(const ObjectFields& f) {
    std::vector<C> c;
    c.push_back(C::Strings(0xB00D, f.bodyparts));
    c.push_back(C::Byte(0xB011, f.side));
    if (f.withId)
        c.push_back(C::Int(0xB002, f.id));
    c.push_back(C::Int(0xB003, f.kind));
    c.push_back(C::String(0xB004, f.label1));
    c.push_back(C::String(0xB006, f.modelName));
    c.push_back(C::String(0xB00E, f.prototypeName));
    c.push_back(C::String(0xB007, f.primaryTextureSet));
    c.push_back(C::String(0xB008, f.secondaryTextureSet));
    c.push_back(C::String(0xB00F, f.label2));
    c.push_back(Vec(0xB009, f.position));
    c.push_back(C::Quat(0xB00A, f.orientation[0], f.orientation[1], f.orientation[2], f.orientation[3]));
    c.push_back(C::Byte(0xB013, f.dynamic));
    c.push_back(C::Byte(0xB014, f.shown));
    c.push_back(C::Int(0xB012, f.typeNumber));
    c.push_back(C::String(0xB016, f.scriptName));
    // The morph values are stored second, first, third: {0.1, 0.2, 0.3} goes out as 0.2, 0.1, 0.3.
    // Code that reads this chunk back has to undo the swap.
    std::vector<std::uint8_t> morph;
    AppendFloat(morph, f.morph[1]);
    AppendFloat(morph, f.morph[0]);
    AppendFloat(morph, f.morph[2]);
    c.push_back(C::Raw(0xB00C, morph));
    return c;
}

// The list is taken by value, so its chunks can be moved out without touching a list the caller
// still holds.
void Append(std::vector<C>& to, std::vector<C> more) {
    for (C& c : more)
        to.push_back(std::move(c));
}

} // namespace

C Object(const ObjectFields& f) {
    return C::Container(0xB001, ObjectChildren(f));
}

// The four mode fields are optional: a negative value leaves the chunk out altogether, which
// differs from writing a zero. Each is cut to one byte, so values from 0 to 255 survive unchanged.
C Behaviour(const BehaviourFields& f) {
    std::vector<C> c;
    c.push_back(C::Byte(0xBBBC000B, f.option4));
    c.push_back(C::Float(0xBBBC000C, f.range3));
    c.push_back(C::Byte(0xBBBC0002, f.option1));
    if (f.mode >= 0)
        c.push_back(C::Byte(0xBBBC000E, static_cast<std::uint8_t>(f.mode)));
    if (f.olderMode1 >= 0)
        c.push_back(C::Byte(0xBBBC0001, static_cast<std::uint8_t>(f.olderMode1)));
    if (f.olderMode8 >= 0)
        c.push_back(C::Byte(0xBBBC0008, static_cast<std::uint8_t>(f.olderMode8)));
    if (f.olderMode9 >= 0)
        c.push_back(C::Byte(0xBBBC0009, static_cast<std::uint8_t>(f.olderMode9)));
    c.push_back(C::Byte(0xBBBC000D, f.optionBit3));
    c.push_back(C::Int(0xBBBC0003, f.kind));
    c.push_back(C::Float(0xBBBC0004, f.range1));
    c.push_back(C::Float(0xBBBC000A, f.range2));
    c.push_back(Vec(0xBBBC0005, f.home));
    c.push_back(C::Byte(0xBBBC0007, f.option3));
    c.push_back(C::Byte(0xBBBC0006, f.option2));
    // Each route group becomes a container with its own point first and then one nested container
    // per entry. A group without entries still writes its point.
    for (const RouteGroupFields& g : f.groups) {
        std::vector<C> group;
        group.push_back(Vec(0xBBBD0001, g.point));
        for (const RouteEntryFields& e : g.entries)
            group.push_back(
                C::Container(0xBBBE0000, {Vec(0xBBBE0001, e.point), C::Int(0xBBBE0002, e.value),
                                          C::Float(0xBBBE0003, e.amount), C::Byte(0xBBBE0004, e.flag)}));
        c.push_back(C::Container(0xBBBD0000, std::move(group)));
    }
    return C::Container(0xBBBC0000, std::move(c));
}

// Behaviours come last, after the merged object fields, one container for each given; an empty
// list writes none.
C Unit(const UnitFields& f) {
    std::vector<C> c;
    c.push_back(C::Byte(0xBBBB000A, f.customStats));
    c.push_back(C::String(0xBBBB0002, f.unitPrototype));
    c.push_back(C::Strings(0xBBBB0009, f.armour));
    c.push_back(C::Strings(0xBBBB0008, f.weapons));
    c.push_back(C::Strings(0xBBBB0007, f.spells));
    c.push_back(C::Strings(0xBBBB0006, f.quickItems));
    c.push_back(C::Strings(0xBBBB0005, f.backpack));
    // The stats block goes out as raw bytes at whatever length it has; the default is 172 zero
    // bytes, and a caller who replaces it is responsible for the size.
    c.push_back(C::Raw(0xBBBB0004, f.stats));
    Append(c, ObjectChildren(f.object));
    for (const BehaviourFields& b : f.behaviours)
        c.push_back(Behaviour(b));
    return C::Container(0xBBBB0000, std::move(c));
}

C Fire(const FireFields& f) {
    std::vector<C> c;
    c.push_back(Vec(0xBBBF0002, f.flameOffset));
    c.push_back(C::Float(0xBBBF0001, f.flameSize));
    c.push_back(C::String(0xBBBF0003, f.sound));
    Append(c, ObjectChildren(f.object));
    return C::Container(0xBBBF0000, std::move(c));
}

C MagicTrap(const MagicTrapFields& f) {
    std::vector<C> c;
    c.push_back(C::Int(0xBBAB0001, f.targetSides));
    c.push_back(C::String(0xBBAB0002, f.spell));
    c.push_back(C::Int(0xBBAB0005, f.period));
    // This id starts with 0xBBAC like the lever's chunks, unlike the other trap ids; Lever itself
    // does not use 0xBBAC0005.
    c.push_back(C::Byte(0xBBAC0005, f.aimAtOne));
    // Zones and points are each packed into one raw chunk: a 32-bit count, then the floats without
    // separators. Two zones of three floats take 4 + 2 * 12 = 28 bytes, and three points of two
    // floats take 4 + 3 * 8 = 28 as well. An empty list still writes its zero count.
    std::vector<std::uint8_t> zones;
    AppendU32(zones, static_cast<std::uint32_t>(f.zones.size()));
    for (const auto& z : f.zones)
        for (float v : z)
            AppendFloat(zones, v);
    c.push_back(C::Raw(0xBBAB0003, zones));
    std::vector<std::uint8_t> points;
    AppendU32(points, static_cast<std::uint32_t>(f.points.size()));
    for (const auto& p : f.points)
        for (float v : p)
            AppendFloat(points, v);
    c.push_back(C::Raw(0xBBAB0004, points));
    Append(c, ObjectChildren(f.object));
    return C::Container(0xBBAB0000, std::move(c));
}

C Lever(const LeverFields& f) {
    std::vector<C> c;
    // The three requirement words have no count before them, so the chunk is always 12 bytes long.
    std::vector<std::uint8_t> requirement;
    for (std::int32_t w : f.requirement)
        AppendU32(requirement, static_cast<std::uint32_t>(w));
    c.push_back(C::Raw(0xBBAC0006, requirement));
    c.push_back(C::Byte(0xBBAC0002, f.state));
    c.push_back(C::Byte(0xBBAC0003, f.states));
    c.push_back(C::Byte(0xBBAC0004, f.cycling));
    c.push_back(C::Byte(0xBBAC0007, f.noScienceCursor));
    c.push_back(C::Byte(0xBBAC0008, f.passability));
    Append(c, ObjectChildren(f.object));
    return C::Container(0xBBAC0000, std::move(c));
}

C Light(const LightFields& f) {
    return C::Container(0xAA01, {C::Int(0xAA05, f.id), C::Byte(0xAA06, f.switchedOn), Vec(0xAA04, f.position),
                                 Vec(0xAA07, f.colour), C::Float(0xAA02, f.range),
                                 C::String(0xAA03, f.label1), C::String(0xAA08, f.label2)});
}

C Sound(const SoundFields& f) {
    return C::Container(0xCC01, {C::Strings(0xCC0A, f.waves), C::Int(0xCC02, f.id), Vec(0xCC03, f.position),
                                 C::Int(0xCC04, f.nearDistance), C::Int(0xCC0B, f.farDistance),
                                 C::String(0xCC05, f.label1), C::String(0xCC08, f.label2),
                                 C::Int(0xCC06, f.interval1), C::Int(0xCC07, f.interval2),
                                 C::Byte(0xCC0D, f.ambient), C::Byte(0xCC0E, f.secondFlag)});
}

C Particle(const ParticleFields& f) {
    return C::Container(0xDD01, {C::Int(0xDD02, f.id), Vec(0xDD03, f.position), C::String(0xDD05, f.label1),
                                 C::String(0xDD04, f.label2), C::Int(0xDD06, f.particleType),
                                 C::Float(0xDD07, f.strength)});
}

C Environment(const EnvironmentFields& f) {
    // The child ids 1 to 5 have meaning only inside this container; SideTable uses 1 and 2 for
    // other things.
    return C::Container(0xABD0, {Vec(1, f.windDirection), C::Float(2, f.windForce), C::Float(3, f.timeOfDay),
                                 C::Float(4, f.value4), C::Float(5, f.value5)});
}

C RecordList(std::vector<C> records) {
    return C::Container(0xB000, std::move(records));
}

// Gives 0 for a side towards itself and 1 towards every other side, so the table starts out
// symmetric.
RelationTable DefaultRelations() {
    RelationTable t{};
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = i == j ? 0 : 1;
    return t;
}

// The table is written row by row without a size, 32 * 32 * 4 = 4096 bytes. Side i towards side j
// sits at byte 4 * (32 * i + j), so side 1 towards side 2 is at 136.
C SideTable(const RelationTable& relations, const std::vector<std::string>& names) {
    std::vector<std::uint8_t> body;
    for (const auto& row : relations)
        for (std::int32_t v : row)
            AppendU32(body, static_cast<std::uint32_t>(v));
    return C::Container(0xDDDDDDD1, {C::Raw(1, body), C::Strings(2, names)});
}

// A marker has no payload; its id alone carries the message.
C ApplyRelationsMarker() {
    return C::Raw(0xC000, {});
}
C KeepRelationsMarker() {
    return C::Raw(0xD000, {});
}
C Script(const std::string& text) {
    return C::String(0xACCEECCA, text);
}
// The seed is handed over together with the plain text, and the scrambling itself is left to the
// chunk writer.
C ScrambledScript(std::uint32_t seed, const std::string& text) {
    return C::Scrambled(0xACCEECCB, seed, text);
}
// The chunks keep the order in which the caller lists them; nothing here sorts them or adds one
// that was left out.
C File(std::vector<C> topLevel) {
    return C::Container(0x4D4F4246, std::move(topLevel));
}

} // namespace mobwriter
