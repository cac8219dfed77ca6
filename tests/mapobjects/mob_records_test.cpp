/*
 * Builds chunks from plain field structs, writes them to a temporary file and reads them back
 * through the record class that the outer chunk id selects. The round-trip tests compare the
 * decoded values with the structs, then write the record to a second file and require the same
 * bytes, which ties reader and writer to one layout. Other tests feed sparse, overlong or
 * inconsistent chunks and look at the defaults and the cursor's error mark. The fixture's path a
 * takes the writer's output and b the record's own, so the expected bytes are copied out before a
 * is written again.
 */
#include "mapobjects/mob_records.h"

#include <cstring>

#include <gtest/gtest.h>

#include "mapobjects/mob_test_support.h"
#include "test_support.h"

using namespace mobwriter;
using mobtest::ReadRecordFile;
using mobtest::RecordBytes;
using mobtest::WrittenBytes;

namespace {

// Neighbouring fields get different values, so two swapped reads show up. The flags are the
// reverse of what a bare record holds (dynamic 1 against false, shown 0 against true), so a reader
// that skipped either byte would fail.
ObjectFields SampleObject() {
    ObjectFields o;
    o.id = 41;
    o.kind = 55;
    o.label1 = "first";
    o.modelName = "st.rock";
    o.primaryTextureSet = "rocky";
    o.secondaryTextureSet = "mossy";
    o.position = {10.5f, -3.0f, 1.25f};
    o.orientation[0] = 0.5f;
    o.orientation[1] = 0.5f;
    o.orientation[2] = -0.5f;
    o.orientation[3] = 0.5f;
    o.morph[0] = 0.25f;
    o.morph[1] = 0.75f;
    o.morph[2] = 0.125f;
    o.bodyparts = {"base01", "top"};
    o.prototypeName = "rockproto";
    o.label2 = "second";
    o.side = 7;
    o.typeNumber = 12;
    o.dynamic = 1;
    o.shown = 0;
    o.scriptName = "rock1";
    return o;
}

// Compares across the two representations: the field struct keeps the orientation as an array with
// w at index 0 and z at index 3, and the flags as bytes, where the record has named components and
// bools.
void ExpectObject(const CMobObjectRecord& r, const ObjectFields& o) {
    EXPECT_EQ(r.id, o.id);
    EXPECT_EQ(r.kind, o.kind);
    EXPECT_EQ(r.label1, o.label1);
    EXPECT_EQ(r.modelName, o.modelName);
    EXPECT_EQ(r.primaryTextureSet, o.primaryTextureSet);
    EXPECT_EQ(r.secondaryTextureSet, o.secondaryTextureSet);
    EXPECT_EQ(r.position.x, o.position.x);
    EXPECT_EQ(r.position.y, o.position.y);
    EXPECT_EQ(r.position.z, o.position.z);
    EXPECT_EQ(r.orientation.w, o.orientation[0]);
    EXPECT_EQ(r.orientation.z, o.orientation[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.morph[i], o.morph[i]) << i;
    EXPECT_EQ(r.bodyparts, o.bodyparts);
    EXPECT_EQ(r.prototypeName, o.prototypeName);
    EXPECT_EQ(r.label2, o.label2);
    EXPECT_EQ(r.side, o.side);
    EXPECT_EQ(r.typeNumber, o.typeNumber);
    // Only the byte value 1 counts as true. A byte of 2 must read as false, which is why this
    // compares with 1 and does not test for non-zero.
    EXPECT_EQ(r.dynamic, o.dynamic == 1);
    EXPECT_EQ(r.shown, o.shown == 1);
    EXPECT_EQ(r.scriptName, o.scriptName);
}

// Varies the fields with n so that a behaviour read into the wrong slot is noticed: n = 0 to 4
// gives modes 0, 1, 2, 0, 1 and bit values 0, 1, 0, 1, 0. Only n = 0 sets option3, matching the
// defaults of a record's five slots.
BehaviourFields SampleBehaviour(int n, const V3& home) {
    BehaviourFields b;
    b.option4 = static_cast<std::uint8_t>(n);
    b.range3 = 5.0f + static_cast<float>(n);
    b.option1 = 2;
    b.mode = n % 3;
    b.optionBit3 = n % 2;
    b.kind = 10 + n;
    b.range1 = 1.5f;
    b.range2 = 2.5f;
    b.home = home;
    b.option3 = n == 0 ? 1 : 0;
    b.option2 = 9;
    // Behaviour 1 alone carries routes: a first group with two entries, one of them with a
    // negative value, and a second group with none. That covers the nested list both filled and
    // empty.
    if (n == 1)
        b.groups = {{{1, 2, 3}, {{{4, 5, 6}, 7, 8.5f, 9}, {{1, 1, 1}, -1, 0.5f, 0}}}, {{7, 7, 7}, {}}};
    return b;
}

class MobRecords : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and the
    // initialisers of both paths call dir.file.
    testsupport::TempDir dir;
    std::string a = dir.file("a.chunk");
    std::string b = dir.file("b.chunk");
};

// Follows one object all the way round: fields to bytes, bytes to record, and record to bytes
// again, with the two byte strings equal.
TEST_F(MobRecords, ObjectReadsEveryFieldAndWritesTheWritersBytes) {
    const ObjectFields o = SampleObject();
    const auto expected = WrittenBytes(a, Object(o));
    auto record = ReadRecordFile(a);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetTypeCode(), 1);
    // The type name of an object is its typeNumber in decimal, here 12 from SampleObject. A record
    // that was given no number answers "-1".
    EXPECT_EQ(record->GetTypeName(), "12");
    ExpectObject(static_cast<CMobObjectRecord&>(*record), o);
    EXPECT_EQ(RecordBytes(b, *record), expected);
}

TEST_F(MobRecords, UnitWithBehavioursAndRoutes) {
    UnitFields u;
    u.object = SampleObject();
    u.object.kind = 50;
    u.customStats = 1;
    u.unitPrototype = "Orc";
    u.armour = {"helm"};
    u.weapons = {"sword", "bow"};
    u.spells = {"fire 1"};
    u.quickItems = {"potion", "potion"};
    u.backpack = {"gold"};
    // The cast keeps the low eight bits, so the pattern wraps: index 85 gives 255 and index 86
    // would give 258, stored as 2.
    for (std::size_t i = 0; i < u.stats.size(); ++i)
        u.stats[i] = static_cast<std::uint8_t>(i * 3);
    for (int n = 0; n < 5; ++n)
        u.behaviours.push_back(SampleBehaviour(n, u.object.position));
    const auto expected = WrittenBytes(a, Unit(u));
    auto record = ReadRecordFile(a);
    ASSERT_NE(record, nullptr);
    // An ASSERT because the static_cast below is unchecked. With a wrong class the test has to end
    // here and not read through a mistyped reference.
    ASSERT_EQ(record->GetTypeCode(), 5);
    auto& unit = static_cast<CMobUnitRecord&>(*record);
    ExpectObject(unit, u.object);
    EXPECT_EQ(unit.unitPrototype, "Orc");
    EXPECT_EQ(unit.customStats, 1);
    EXPECT_EQ(unit.armour, u.armour);
    EXPECT_EQ(unit.weapons, u.weapons);
    EXPECT_EQ(unit.spells, u.spells);
    EXPECT_EQ(unit.quickItems, u.quickItems);
    EXPECT_EQ(unit.backpack, u.backpack);
    // The comparison runs for the length of the record's block, so u.stats must hold at least that
    // many bytes.
    EXPECT_TRUE(std::equal(unit.stats.begin(), unit.stats.end(), u.stats.begin()));
    for (int n = 0; n < 5; ++n) {
        const MobBehaviour& got = unit.behaviours[static_cast<std::size_t>(n)];
        EXPECT_EQ(got.kind, 10 + n);
        EXPECT_EQ(got.mode, n % 3);
        // The writer's separate bit field comes back as part of a word: bit 3 is worth 8, so odd n
        // reads 8 and even n reads 0.
        EXPECT_EQ(got.optionWord, n % 2 ? 8u : 0u);
        EXPECT_EQ(got.range3, 5.0f + static_cast<float>(n));
        EXPECT_EQ(got.option2, 9);
        // SampleBehaviour does not set this field; 75 is what a behaviour carries when nobody
        // chooses a value.
        EXPECT_EQ(got.further, 75);
    }
    const MobBehaviour& routed = unit.behaviours[1];
    // The sizes are asserted before the elements are indexed, since a short vector would make the
    // checks below read out of range.
    ASSERT_EQ(routed.groups.size(), 2u);
    EXPECT_EQ(routed.groups[0].point.y, 2.0f);
    ASSERT_EQ(routed.groups[0].entries.size(), 2u);
    EXPECT_EQ(routed.groups[0].entries[0].value, 7);
    EXPECT_EQ(routed.groups[0].entries[0].amount, 8.5f);
    EXPECT_EQ(routed.groups[0].entries[0].flag, 9);
    EXPECT_EQ(routed.groups[0].entries[1].value, -1);
    EXPECT_TRUE(routed.groups[1].entries.empty());
    EXPECT_EQ(RecordBytes(b, *record), expected);
}

// A record writes all five slots whatever the file held, and writes the object's position as each
// home. One behaviour homed at (99, 99, 99) therefore comes back as five homed at (10.5, -3,
// 1.25).
TEST_F(MobRecords, UnitWritesFiveBehavioursHomedAtItsPosition) {
    UnitFields u;
    u.object = SampleObject();
    u.behaviours.push_back(SampleBehaviour(0, {99, 99, 99}));
    WrittenBytes(a, Unit(u));
    auto record = ReadRecordFile(a);
    ASSERT_NE(record, nullptr);
    auto& unit = static_cast<CMobUnitRecord&>(*record);
    // Counts the behaviours found in the file, not the slots: 1 here, although five are written
    // later.
    EXPECT_EQ(unit.behavioursRead, 1);
    // Slots the file left keep their defaults (the first has option 3 set).
    EXPECT_EQ(unit.behaviours[1].kind, 3);
    EXPECT_EQ(unit.behaviours[1].option3, 0);
    UnitFields expected = u;
    expected.behaviours.clear();
    // Builds the expected chunk by hand. Slot 0 is the sample with its home moved to the object,
    // and slots 1 to 4 are default fields with mode 0; option3 stays set in slot 0 alone.
    for (int n = 0; n < 5; ++n) {
        BehaviourFields b;
        if (n == 0)
            b = SampleBehaviour(0, u.object.position);
        b.mode = 0;
        if (n == 0)
            b.mode = 0;
        b.home = u.object.position;
        b.option3 = n == 0 ? 1 : 0;
        expected.behaviours.push_back(b);
    }
    EXPECT_EQ(RecordBytes(b, *record), WrittenBytes(dir.file("c.chunk"), Unit(expected)));
}

// The mode can come from a newer byte or from three older ones. It starts from the mark 4, the
// older bytes may then change it, and a mark still standing at the end becomes 0.
TEST_F(MobRecords, BehaviourModeFromNewAndOlderBytes) {
    // A value of -1 leaves that byte out of the file. In the row {2, -1, 1, -1, 1} the newer byte
    // says 2, but olderMode8 is present and non-zero, so the result is 1.
    struct Case {
        int mode, older1, older8, older9;
        int expected;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, 0},                    // nothing: the reading mark 4 becomes 0
        {2, -1, -1, -1, 2},  {1, 1, -1, -1, 0}, // older byte 1 sets any mode above 0 to 0
        {2, 0, -1, -1, 2},                      // a zero older byte changes nothing
        {2, -1, 1, -1, 1},   {1, -1, 1, -1, 1},  {-1, -1, 1, -1, 1}, // 4 while reading: becomes 1
        {-1, -1, -1, 1, 2},                                          // 4 becomes 2
        {2, -1, -1, 1, 2},   {-1, 1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        UnitFields u;
        BehaviourFields b;
        b.mode = c.mode;
        b.olderMode1 = c.older1;
        b.olderMode8 = c.older8;
        b.olderMode9 = c.older9;
        u.behaviours.push_back(b);
        WrittenBytes(a, Unit(u));
        auto record = ReadRecordFile(a);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(static_cast<CMobUnitRecord&>(*record).behaviours[0].mode, c.expected)
            << c.mode << " " << c.older1 << " " << c.older8 << " " << c.older9;
    }
}

// Seven behaviours meet five slots: kinds 100 to 104 are stored, the other two are only counted in
// extraBehaviours, and the surplus is not treated as damage.
TEST_F(MobRecords, BehavioursBeyondFiveAreSkipped) {
    UnitFields u;
    for (int n = 0; n < 7; ++n) {
        BehaviourFields b;
        b.kind = 100 + n;
        u.behaviours.push_back(b);
    }
    WrittenBytes(a, Unit(u));
    // Starts as true so that the check below proves ReadRecordFile reached the end and stored the
    // cursor's state; its early returns leave the variable alone.
    bool damaged = true;
    auto record = ReadRecordFile(a, &damaged);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(damaged);
    auto& unit = static_cast<CMobUnitRecord&>(*record);
    EXPECT_EQ(unit.behavioursRead, 5);
    EXPECT_EQ(unit.extraBehaviours, 2);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(unit.behaviours[static_cast<std::size_t>(n)].kind, 100 + n);
}

// A block of 100 bytes is shorter than the record's array. It is not copied in part: no 0xAB
// arrives, the array stays zero and the file does not count as damaged.
TEST_F(MobRecords, ShortStatsBlockIsSkippedWhole) {
    UnitFields u;
    u.stats = std::vector<std::uint8_t>(100, 0xAB);
    WrittenBytes(a, Unit(u));
    bool damaged = true;
    auto record = ReadRecordFile(a, &damaged);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(damaged);
    auto& unit = static_cast<CMobUnitRecord&>(*record);
    for (std::uint8_t byte : unit.stats)
        EXPECT_EQ(byte, 0);
}

// The chunk stores morph[1] first and morph[0] second, so 0.2, 0.1, 0.3 in memory lie as 0.1, 0.2,
// 0.3 in the file. A reader without the swap would exchange the first two.
TEST_F(MobRecords, MorphChunkOrderAndByteFlags) {
    struct Case {
        std::uint8_t dynamic, shown;
        bool dynamicFlag, shownFlag;
    };
    // Flag bytes other than 1 read as false, 2 and 255 included. The last row differs in the two
    // bytes, so exchanged flags would fail.
    const Case cases[] = {
        {1, 1, true, true}, {2, 2, false, false}, {0, 0, false, false}, {255, 1, false, true}};
    for (const Case& c : cases) {
        ObjectFields o;
        o.dynamic = c.dynamic;
        o.shown = c.shown;
        o.morph[0] = 0.2f; // stored second: bytes 8..11 of the chunk hold 0.1
        o.morph[1] = 0.1f;
        o.morph[2] = 0.3f;
        ChunkFields chunk = Object(o);
        // The morph chunk is the last child; its body holds 0.1, 0.2, 0.3.
        const auto& body = chunk.children.back().body;
        float stored[3];
        // Copies the three floats out because a byte vector promises no float alignment or type
        // for a direct cast.
        std::memcpy(stored, body.data(), 12);
        EXPECT_EQ(stored[0], 0.1f);
        EXPECT_EQ(stored[1], 0.2f);
        WrittenBytes(a, chunk);
        auto record = ReadRecordFile(a);
        ASSERT_NE(record, nullptr);
        auto& r = static_cast<CMobObjectRecord&>(*record);
        EXPECT_EQ(r.morph[0], 0.2f);
        EXPECT_EQ(r.morph[1], 0.1f);
        EXPECT_EQ(r.morph[2], 0.3f);
        EXPECT_EQ(r.dynamic, c.dynamicFlag) << int(c.dynamic);
        EXPECT_EQ(r.shown, c.shownFlag) << int(c.shown);
    }
}

// The only child sets none of the checked fields, so each value below is the record's starting
// value. Older or sparse files depend on these, for example shown being true and the morph resting
// at 0.5.
TEST_F(MobRecords, ObjectWithoutFieldsKeepsDefaults) {
    WrittenBytes(a, ChunkFields::Container(0xB001, {ChunkFields::Int(0xB0FF, 5)}));
    auto record = ReadRecordFile(a);
    ASSERT_NE(record, nullptr);
    auto& r = static_cast<CMobObjectRecord&>(*record);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.modelName, "none");
    EXPECT_EQ(r.morph[0], 0.5f);
    EXPECT_TRUE(r.shown);
    EXPECT_FALSE(r.dynamic);
    EXPECT_EQ(r.orientation.w, 1.0f);
    EXPECT_EQ(r.GetTypeName(), "-1");
}

// Takes three record classes in turn through the same two files. Since expected is a copy of the
// bytes, path a can be reused for the next class once its round trip is done.
TEST_F(MobRecords, FireMagicTrapAndLever) {
    FireFields f;
    f.object = SampleObject();
    f.object.kind = 58;
    f.flameOffset = {0, 0, 1.5f};
    f.flameSize = 1.25f;
    f.sound = "nature\\fire\\big.wav";
    auto expected = WrittenBytes(a, Fire(f));
    auto fire = ReadRecordFile(a);
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->GetTypeCode(), 6);
    auto& fr = static_cast<CMobFireRecord&>(*fire);
    EXPECT_EQ(fr.flameSize, 1.25f);
    EXPECT_EQ(fr.flameOffset.z, 1.5f);
    EXPECT_EQ(fr.sound, "nature\\fire\\big.wav");
    ExpectObject(fr, f.object);
    EXPECT_EQ(RecordBytes(b, *fire), expected);

    MagicTrapFields t;
    t.object = SampleObject();
    t.object.kind = 59;
    t.targetSides = 0x21;
    t.spell = "lightning 3";
    t.period = 0;
    t.aimAtOne = 1;
    // Zones are triples ending in a radius, so the second one reads 6; points are pairs, so the y
    // of the first reads 8. Both lists differ in length to tell them apart.
    t.zones = {{1, 2, 3}, {4, 5, 6}};
    t.points = {{7, 8}};
    expected = WrittenBytes(a, MagicTrap(t));
    auto trap = ReadRecordFile(a);
    ASSERT_NE(trap, nullptr);
    ASSERT_EQ(trap->GetTypeCode(), 7);
    EXPECT_EQ(trap->GetTypeName(), "MagicTrap");
    auto& tr = static_cast<CMobMagicTrapRecord&>(*trap);
    EXPECT_EQ(tr.targetSides, 0x21);
    EXPECT_EQ(tr.spell, "lightning 3");
    EXPECT_EQ(tr.period, 0);
    EXPECT_TRUE(tr.aimAtOne);
    ASSERT_EQ(tr.zones.size(), 2u);
    EXPECT_EQ(tr.zones[1].radius, 6.0f);
    ASSERT_EQ(tr.points.size(), 1u);
    EXPECT_EQ(tr.points[0].y, 8.0f);
    EXPECT_EQ(RecordBytes(b, *trap), expected);

    LeverFields l;
    l.object = SampleObject();
    l.object.kind = 60;
    l.requirement[0] = 8;
    l.requirement[1] = 12;
    l.requirement[2] = 3;
    l.state = 1;
    l.states = 3;
    l.cycling = 1;
    l.noScienceCursor = 1;
    l.passability = 1;
    expected = WrittenBytes(a, Lever(l));
    auto lever = ReadRecordFile(a);
    ASSERT_NE(lever, nullptr);
    ASSERT_EQ(lever->GetTypeCode(), 8);
    auto& lr = static_cast<CMobLeverRecord&>(*lever);
    EXPECT_EQ(lr.requirement[0], 8);
    EXPECT_EQ(lr.requirement[1], 12);
    EXPECT_EQ(lr.requirement[2], 3);
    EXPECT_EQ(lr.state, 1);
    EXPECT_EQ(lr.states, 3);
    EXPECT_TRUE(lr.cycling && lr.noScienceCursor && lr.passability);
    EXPECT_EQ(RecordBytes(b, *lever), expected);
}

// The count at the head of a list must agree with the floats behind it: a zone takes three and a
// point two. Otherwise the list stays empty, and reading goes on with the next chunk.
TEST_F(MobRecords, TrapListsThatDoNotFitAreRefused) {
    struct Case {
        std::int32_t count;
        std::size_t floats;
    };
    // Four zones need 12 floats and four points 8, but 7 are there. The count 0x40000000 is chosen
    // for overflow: times 8 or 12 bytes its low 32 bits are 0, so a size worked out in 32 bits
    // would seem to fit.
    const Case cases[] = {{4, 7}, {-1, 0}, {0x7FFFFFFF, 3}, {0x40000000, 12}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> body;
        AppendU32(body, static_cast<std::uint32_t>(c.count));
        for (std::size_t i = 0; i < c.floats; ++i)
            AppendFloat(body, 1.0f);
        // Both lists get the same body, and an id chunk follows them. Reading that id as 5 shows
        // the cursor stood at the right place after each refusal.
        WrittenBytes(a, ChunkFields::Container(0xBBAB0000, {ChunkFields::Raw(0xBBAB0003, body),
                                                            ChunkFields::Raw(0xBBAB0004, body),
                                                            ChunkFields::Int(0xB002, 5)}));
        bool damaged = true;
        auto record = ReadRecordFile(a, &damaged);
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(damaged) << c.count;
        auto& tr = static_cast<CMobMagicTrapRecord&>(*record);
        EXPECT_TRUE(tr.zones.empty()) << c.count;
        EXPECT_TRUE(tr.points.empty()) << c.count;
        EXPECT_EQ(tr.id, 5); // the fields after it are still read
    }
}

// Light, sound and particle records go through the same round trip. They share the two paths, so
// each block finishes its byte comparison before the next one writes.
TEST_F(MobRecords, Sources) {
    LightFields l;
    l.id = 7;
    l.switchedOn = 0;
    l.position = {1, 2, 3};
    l.colour = {0.5f, 0.25f, 1};
    l.range = 12.5f;
    auto expected = WrittenBytes(a, Light(l));
    auto light = ReadRecordFile(a);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetTypeCode(), 2);
    EXPECT_EQ(light->GetTypeName(), "Light");
    auto& lr = static_cast<CMobLightRecord&>(*light);
    EXPECT_EQ(lr.id, 7);
    EXPECT_FALSE(lr.switchedOn);
    EXPECT_EQ(lr.colour.y, 0.25f);
    EXPECT_EQ(lr.range, 12.5f);
    // The test gives no value for this field; true is what a light carries by default.
    EXPECT_TRUE(lr.editorMarker);
    EXPECT_EQ(RecordBytes(b, *light), expected);

    SoundFields s;
    s.waves = {"a.wav", "b.wav"};
    s.id = 8;
    s.nearDistance = 3;
    s.farDistance = 30;
    s.interval1 = 10;
    s.interval2 = 20;
    s.ambient = 1;
    expected = WrittenBytes(a, Sound(s));
    auto sound = ReadRecordFile(a);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetTypeName(), "Sound");
    auto& sr = static_cast<CMobSoundRecord&>(*sound);
    EXPECT_EQ(sr.waves, s.waves);
    EXPECT_EQ(sr.nearDistance, 3);
    EXPECT_EQ(sr.farDistance, 30);
    EXPECT_EQ(sr.interval2, 20);
    EXPECT_TRUE(sr.ambient);
    EXPECT_EQ(RecordBytes(b, *sound), expected);

    ParticleFields p;
    p.id = 9;
    p.particleType = 8193;
    p.strength = 2.5f;
    expected = WrittenBytes(a, Particle(p));
    auto particle = ReadRecordFile(a);
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->GetTypeName(), "Particle source");
    auto& pr = static_cast<CMobParticleSourceRecord&>(*particle);
    EXPECT_EQ(pr.particleType, 8193);
    EXPECT_EQ(pr.strength, 2.5f);
    EXPECT_EQ(RecordBytes(b, *particle), expected);
}

// Only the wave list is present, so the distances and intervals show the values a sound falls back
// on: 10 and 15, 1500 and 3000.
TEST_F(MobRecords, SoundWithoutAmbientChunkIsASingleWave) {
    WrittenBytes(a, ChunkFields::Container(0xCC01, {ChunkFields::Strings(0xCC0A, {"x.wav"})}));
    auto sound = ReadRecordFile(a);
    ASSERT_NE(sound, nullptr);
    auto& sr = static_cast<CMobSoundRecord&>(*sound);
    EXPECT_FALSE(sr.ambient);
    EXPECT_EQ(sr.nearDistance, 10);
    EXPECT_EQ(sr.farDistance, 15);
    EXPECT_EQ(sr.interval1, 1500);
    EXPECT_EQ(sr.interval2, 3000);
}

// The outer chunk id alone picks the class. The refused ids include 0xB002, which is a field
// inside an object and not a record, and 0xBBBC0000, which lies between valid ones; these give a
// null pointer.
TEST(MobRecordKinds, ChunkIdsSelectClasses) {
    struct Case {
        std::uint32_t id;
        int type; // -1: none
    };
    const Case cases[] = {{0xB001, 1},     {0xBBBB0000, 5}, {0xBBBF0000, 6}, {0xBBAB0000, 7},
                          {0xBBAC0000, 8}, {0xAA01, 2},     {0xCC01, 3},     {0xDD01, 4},
                          {0xB002, -1},    {0, -1},         {0xBBBC0000, -1}};
    for (const Case& c : cases) {
        // A null cursor is enough here because the record is only created and asked for its codes;
        // Read is not called.
        auto record = MakeMobRecord(c.id, nullptr);
        if (c.type < 0) {
            EXPECT_EQ(record, nullptr) << std::hex << c.id;
        } else {
            ASSERT_NE(record, nullptr) << std::hex << c.id;
            EXPECT_EQ(record->GetTypeCode(), c.type);
            // The record must report the same id it was made from.
            EXPECT_EQ(record->GetChunkId(), c.id);
        }
    }
}

} // namespace
