/*
 * Checks that a spells image built by the test writers is read into prototype and rune tables, and
 * that those tables answer lookups by key, index and name. A test builds records, turns them into
 * an image, passes it to ReadImage and then queries the database. The later tests cover table size
 * limits and loading from a pack file, where a refused image must leave the earlier tables in
 * place and a successful load is announced to listeners.
 */
#include "gamedata/spells_database.h"

#include <gtest/gtest.h>

#include "gamedata/spell_fixtures.h"

namespace {

using namespace spellswriter;
using gamedatatest::MakeRune;

class SpellsDatabaseTest : public gamedatatest::GameDataTest {
protected:
    static Prototype Proto(const std::string& name, const std::string& id) {
        Prototype p;
        p.name = name;
        p.identifier = id;
        return p;
    }
    // GoogleTest builds a new fixture object for each test, so a test starts with a fresh database
    // and no tables from the one before.
    SpellsDatabase db;
};

TEST_F(SpellsDatabaseTest, ReadsEveryFieldOfPrototypesAndRunes) {
    // The number fields get different values, so two fields swapped in the reader show up as a
    // mismatch. The fractions used are exact in binary, which allows plain equality.
    Prototype p = Proto("Fire Arrow", "fa");
    p.baseValue = 1;
    p.school = 2;
    p.skillIndex = 3;
    p.manaCost = 4;
    p.rankCount = 5;
    p.carriedFirst = 6;
    p.range = 7;
    p.area = 8;
    p.effect = 9;
    p.targetKind = 'u';
    // The largest unsigned value shows that the count is read as unsigned and not cut down or
    // rejected as negative.
    p.targetCount = 0xFFFFFFFFu;
    p.duration = 11;
    p.carriedSecond = 12;
    p.baseSkillLevel = 13;
    p.lightColour = {0.25f, 0.5f, 0.75f};
    p.lightRange = 14;
    p.lightDivisor = 15;
    p.runePermissions = {1, 0, 1, 0, 1};
    p.traderMask = 16;
    dbwriter::Record record = PrototypeRecord(p);
    // These fields are added by number on top of what PrototypeRecord wrote. The empty list 17 is
    // written out as well, to show that it reads back as an empty vector.
    record.Text(2, "third").Float(15, 17).IntList(16, {1, 2, 3}).IntList(17, {}).Int(18, 19);
    // The arguments after the code are factor, mana, value and skill level, as the checks at the
    // end of the test show.
    Rune r = MakeRune("Range", "ra", 0.5f, 2, 3, 4);
    r.traderMask = 5;
    dbwriter::Record rune = RuneRecord(r);
    rune.UInt(3, 6).Text(7, "seven");
    const auto image = SpellsImage({record}, {rune});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));

    const SpellPrototype* q = db.FindSpellPrototype("fa");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->name, "Fire Arrow");
    EXPECT_EQ(q->thirdText, "third");
    EXPECT_EQ(q->baseValue, 1);
    EXPECT_EQ(q->school, 2);
    EXPECT_EQ(q->skillIndex, 3);
    EXPECT_EQ(q->manaCost, 4);
    EXPECT_EQ(q->rankCount, 5);
    EXPECT_EQ(q->carriedFirst, 6);
    EXPECT_EQ(q->range, 7);
    EXPECT_EQ(q->area, 8);
    EXPECT_EQ(q->effect, 9);
    EXPECT_EQ(q->targetKind, 'u');
    EXPECT_EQ(q->targetCount, 0xFFFFFFFFu);
    EXPECT_EQ(q->duration, 11u);
    EXPECT_EQ(q->carriedSecond, 12);
    EXPECT_EQ(q->eleventh, 17);
    EXPECT_EQ(q->baseSkillLevel, 13);
    EXPECT_EQ(q->numbers16, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(q->numbers17.empty());
    EXPECT_EQ(q->field18, 19);
    EXPECT_EQ(q->lightColour, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(q->lightRange, 14);
    EXPECT_EQ(q->lightDivisor, 15);
    EXPECT_EQ(q->runePermissions, (std::array<std::uint8_t, 5>{1, 0, 1, 0, 1}));
    EXPECT_EQ(q->traderMask, 16);

    const SpellRune* s = db.FindSpellRune("ra");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Range");
    EXPECT_EQ(s->value, 3);
    EXPECT_EQ(s->field3, 6u);
    EXPECT_EQ(s->mana, 2);
    EXPECT_EQ(s->factor, 0.5f);
    EXPECT_EQ(s->skillLevel, 4);
    EXPECT_EQ(s->text7, "seven");
    EXPECT_EQ(s->traderMask, 5);
}

// An image without records is valid and must be accepted. An empty key and index 0 are the lookups
// most likely to hit a blank entry by mistake, so they have to give null here.
TEST_F(SpellsDatabaseTest, EmptyListsGiveEmptyTables) {
    const auto image = SpellsImage({}, {});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    EXPECT_EQ(db.GetPrototypeCount(), 0);
    EXPECT_EQ(db.GetRuneCount(), 0);
    EXPECT_EQ(db.FindSpellPrototype(""), nullptr);
    EXPECT_EQ(db.FindSpellRune(""), nullptr);
    EXPECT_EQ(db.GetSpellPrototypeByIndex(0), nullptr);
    EXPECT_EQ(db.GetSpellRuneByIndex(0), nullptr);
    EXPECT_EQ(db.FindPrototypeIdentifier(""), nullptr);
}

TEST_F(SpellsDatabaseTest, LookupsByKeyIndexAndName) {
    // The two "fa" entries differ in range, which tells the test which of them a lookup returned.
    Prototype first = Proto("Fire Arrow", "fa");
    first.range = 1;
    Prototype second = Proto("Second", "fa");
    second.range = 2;
    const auto image =
        SpellsImage({PrototypeRecord(first), PrototypeRecord(second), PrototypeRecord(Proto("Heal", "HE"))},
                    {RuneRecord(MakeRune("Range", "ra", 1)), RuneRecord(MakeRune("Range X", "rax", 2)),
                     RuneRecord(MakeRune("Four", "rabc", 3)), RuneRecord(MakeRune("range", "rb", 4))});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));

    // Two prototypes of one identifier: the map finds the later, indices reach both.
    EXPECT_EQ(db.FindSpellPrototype("fa")->range, 2);
    // The index lookup agrees with the map and gives the later duplicate, index 1. The earlier one
    // at index 0 can be reached by index but not by identifier.
    EXPECT_EQ(db.FindPrototypeIndex("fa"), 1);
    EXPECT_EQ(db.GetSpellPrototypeByIndex(0)->range, 1);
    EXPECT_EQ(db.GetSpellPrototypeByIndex(3), nullptr);
    EXPECT_EQ(db.GetSpellPrototypeByIndex(-1), nullptr);

    // Codes are whole texts; four characters are no code.
    EXPECT_EQ(db.FindSpellRune("ra")->factor, 1);
    EXPECT_EQ(db.FindSpellRune("rax")->factor, 2);
    EXPECT_EQ(db.FindSpellRune("rabc"), nullptr);
    // A code that is too long must not be cut to its first three characters, or "rab" would find
    // it. The rune keeps its place at index 2 with an empty code, so the indices of later runes do
    // not move.
    EXPECT_EQ(db.FindSpellRune("rab"), nullptr);
    EXPECT_EQ(db.GetSpellRuneByIndex(2)->code, "");
    EXPECT_TRUE(ConsoleHas("rune \"Four\" has a code of four characters"));

    // Names without regard to case, the first in table order; identifiers with it.
    ASSERT_NE(db.FindPrototypeIdentifier("fire ARROW"), nullptr);
    EXPECT_STREQ(db.FindPrototypeIdentifier("fire ARROW"), "fa");
    EXPECT_STREQ(db.FindPrototypeIdentifier("heal"), "HE");
    EXPECT_EQ(db.FindSpellPrototype("he"), nullptr);
    // Both "Range" and "range" match when case is ignored. Table order decides, giving "ra" and
    // not "rb".
    EXPECT_STREQ(db.FindRuneCode("RANGE"), "ra");
    EXPECT_EQ(db.FindRuneCode("nothing"), nullptr);

    std::vector<std::string> names;
    db.GetSpellPrototypeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Fire Arrow", "Second", "Heal"}));
    // The vector still holds the three prototype names. The four expected entries show that the
    // call replaces the contents and does not append.
    db.GetRuneNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Range", "Range X", "Four", "range"}));
}

TEST_F(SpellsDatabaseTest, TablesTooLongForTheirBytesRefuseTheFile) {
    const auto keep = gamedatatest::SampleSpellsImage();
    ASSERT_TRUE(db.ReadImage(keep.data(), keep.size()));
    struct Case {
        int prototypes, runes;
        bool accepted;
    };
    // The first row is the largest size accepted for both tables, the other two go one over in one
    // table at a time. With 255 prototypes the indices end at 254, which leaves 255 free as the
    // marker for a missing prototype.
    const Case cases[] = {{255, 126, true}, {256, 0, false}, {0, 127, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prototypes) + " " + std::to_string(c.runes));
        // The records are left blank, so acceptance depends on the number of records and not on
        // their fields.
        const auto image = SpellsImage(std::vector<dbwriter::Record>(std::size_t(c.prototypes)),
                                       std::vector<dbwriter::Record>(std::size_t(c.runes)));
        EXPECT_EQ(db.ReadImage(image.data(), image.size()), c.accepted);
        if (!c.accepted) {
            EXPECT_NE(db.FindSpellPrototype("fa"), nullptr);
        }
        // An accepted image of blank records replaces the sample tables. Reading the sample again
        // gives the next refused row an "fa" that it must leave in place.
        ASSERT_TRUE(db.ReadImage(keep.data(), keep.size()));
    }
}

TEST_F(SpellsDatabaseTest, LoadsFromTheNamedPackAndAnnouncesTheReload) {
    struct Listener : IDatabaseReloadListener {
        // The sign in front of the name records which notice came, so one list shows both the kind
        // and the order of the events.
        void OnDatabaseReloading(const char* n) override { events.push_back(std::string("-") + n); }
        void OnDatabaseReloaded(const char* n) override { events.push_back(std::string("+") + n); }
        std::vector<std::string> events;
    } listener;
    db.Announcer().AddListener(&listener);
    // WritePack returns the path prefix, not the full file name. The loader joins prefix and pack
    // name, as the error text below shows.
    const std::string res = WritePack("databaseLMP.res", {{"spells.sdb", gamedatatest::SampleSpellsImage()}});
    EXPECT_EQ(LoadSpellsDatabase(db, res, "databaseLMP.res"), 1);
    EXPECT_EQ(db.GetPrototypeCount(), 3);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"-spells", "+spells"}));

    // No pack of this name has been written yet, so this is the failure to open the pack itself.
    // FatalText captures the message and lets the test go on.
    EXPECT_EQ(FatalText([&] { LoadSpellsDatabase(db, res, "database.res"); }),
              "Can't open database file \"" + res + "database.res\"\n");
    // Now the pack opens, but its spells entry is a single byte and no readable image, which leads
    // to the second message. The empty entry before it shows that the entry is found by name and
    // not by position.
    const std::string other = WritePack("database.res", {{"items.idb", {}}, {"spells.sdb", {7}}});
    EXPECT_EQ(FatalText([&] { LoadSpellsDatabase(db, res, "database.res"); }),
              "Can't open spells database\n");
    EXPECT_EQ(other, res);
    EXPECT_EQ(db.GetPrototypeCount(), 3) << "a refused entry leaves the tables as they were";
    // The count is still two, so neither failed load announced a reload. Listeners that drop
    // pointers on the first notice are not disturbed for nothing.
    EXPECT_EQ(listener.events.size(), 2u);
}

} // namespace
