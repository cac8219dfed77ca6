/*
 * Builds voice database images with the test writers, reads them back and looks the sets up by
 * name. The main, alarm and extra tables each have their own sets, and inside a set a list is
 * found by its say event, with the event 41 entries kept apart. The tests also pin down what
 * absent fields read as, which of two sets with one name is found, and that a refused image leaves
 * the loaded sets in place.
 */
#include "sound/voices/acks_database.h"

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "writers/acks_db_writer.h"

namespace {

using namespace ackswriter;

class AcksDatabaseTest : public gamedatatest::GameDataTest {
protected:
    static Line L(const std::string& sound, std::int32_t chance = 100, const std::string& key = "",
                  std::uint32_t mask = 0) {
        Line l;
        l.sound = sound;
        l.chance = chance;
        l.text = sound + " text";
        l.key = key;
        l.mask = mask;
        return l;
    }
    bool Read(const std::vector<std::uint8_t>& image) { return db.ReadImage(image.data(), image.size()); }

    AcksDatabase db;
};

// A set with one line per say event, named after the event, in the tag the
// writer gives it.
VoiceSet EveryEventSet(const std::string& name) {
    VoiceSet s;
    s.name = name;
    for (int e = 0; e <= 42; ++e) {
        const int tag = AckTagOfEvent(e);
        // A negative tag means the event has no list to be written under, so it gets no line.
        if (tag < 0)
            continue;
        Line l;
        l.sound = "e" + std::to_string(e);
        // Event 41 alone gets a mask, so the test can see the value arrive in the conditional
        // entry.
        l.mask = e == 41 ? 0x2322 : 0;
        s.lists[tag].push_back(l);
    }
    return s;
}

TEST_F(AcksDatabaseTest, EveryTagFeedsTheListOfItsSayEvent) {
    VoiceSet alarm{"guard", {}};
    // In the alarm table tags 10 to 14 stand for events 46 to 50.
    for (int i = 0; i < 5; ++i)
        alarm.lists[10 + i] = {L("a" + std::to_string(46 + i))};
    // Tags are read per table: 10 and 11 are events 44 and 45 here, while tag 10 of the main table
    // is event 0.
    VoiceSet extra{"guard", {{10, {L("x44")}}, {11, {L("x45")}}}};
    ASSERT_TRUE(Read(AcksImage({EveryEventSet("guard")}, {alarm}, {extra})));

    const AckSet* set = db.FindAckSet("guard");
    ASSERT_NE(set, nullptr);
    for (std::uint32_t e = 0; e <= 50; ++e) {
        SCOPED_TRACE(e);
        const SoundList* list = set->Find(e);
        // Event 41 is missing here on purpose: its entries go to the conditional list, so Find
        // gives null for it as it does for events without a list.
        const bool speaks = (e <= 21) || (e >= 28 && e <= 36) || e == 39 || e == 40 || e == 42;
        if (!speaks) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front().sound(), "e" + std::to_string(e));
    }
    ASSERT_EQ(set->conditional.size(), 1u);
    EXPECT_EQ(set->conditional[0].sound(), "e41");
    EXPECT_EQ(set->conditional[0].situationMask, 0x2322u);
    EXPECT_EQ(set->conditional[0].text, "");

    const AlarmSoundSet* a = db.FindAlarmSoundSet("guard");
    ASSERT_NE(a, nullptr);
    for (std::uint32_t e = 46; e <= 50; ++e)
        EXPECT_EQ(a->Find(e)->front().sound(), "a" + std::to_string(e));
    EXPECT_EQ(a->Find(45), nullptr);
    const ExtraSoundSet* x = db.FindExtraSoundSet("guard");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Find(44)->front().text, "x44 text");
    EXPECT_EQ(x->Find(45)->front().sound(), "x45");
    EXPECT_EQ(x->Find(42), nullptr);
}

TEST_F(AcksDatabaseTest, MissingPiecesReadAsDefaultsAndLaterNamesWin) {
    // Two sets of one name, the second without the tag-20 list; an entry without a chance.
    VoiceSet first{"wolf", {{10, {L("old")}}, {20, {L("eleven")}}}};
    VoiceSet second{"wolf", {{10, {L("new", 100, "k")}}}};
    // This entry is put together field by field so that it carries a name and nothing else.
    dbwriter::Record noChance;
    noChance.Text(1, "bare");
    dbwriter::Record list;
    list.Nested(1, noChance);
    dbwriter::Record third;
    third.Text(1, "bat").Nested(10, list);
    const auto image = dbwriter::DatabaseImage({{1, {SetRecord(first), SetRecord(second), third}}});
    ASSERT_TRUE(Read(image));

    ASSERT_EQ(db.GetAckSets().size(), 3u);
    const AckSet* wolf = db.FindAckSet("wolf");
    // Both wolf sets stay in the vector, and the lookup must give the second one itself, hence the
    // comparison of addresses.
    ASSERT_EQ(wolf, &db.GetAckSets()[1]);
    EXPECT_EQ(wolf->Find(0)->front().sound(), "new");
    EXPECT_EQ(wolf->Find(0)->front().key, "k");
    ASSERT_NE(wolf->Find(11), nullptr);
    // The later set replaces the earlier one whole. Its absent list reads as an empty list, not as
    // null, and "eleven" from the first set does not show through.
    EXPECT_TRUE(wolf->Find(11)->empty());
    EXPECT_EQ(db.GetAckSets()[0].Find(11)->front().sound(), "eleven");
    const SoundEntry& bare = db.FindAckSet("bat")->Find(0)->front();
    EXPECT_EQ(bare.chance, 0);
    EXPECT_EQ(bare.text, "");
    EXPECT_EQ(db.FindAckSet("Wolf"), nullptr);
    // Only the main table: no alarm or extra sets.
    EXPECT_TRUE(db.GetAlarmSets().empty());
    EXPECT_TRUE(db.GetExtraSets().empty());
    EXPECT_EQ(db.FindAlarmSoundSet("wolf"), nullptr);
    EXPECT_EQ(db.FindExtraSoundSet("wolf"), nullptr);
}

TEST_F(AcksDatabaseTest, LoadsFromDatabaseResAndRefusesBrokenImages) {
    const std::string res =
        WritePack("database.res", {{"acks.db", AcksImage({EveryEventSet("a")}, {}, {})}});
    EXPECT_EQ(db.Load(res), 1);
    ASSERT_NE(db.FindAckSet("a"), nullptr);
    // The address is kept, not a copy, so the later checks also notice sets that were rebuilt with
    // equal contents.
    const SoundEntry* kept = &db.FindAckSet("a")->Find(3)->front();

    // A field cut short refuses the image and changes nothing.
    dbwriter::Record shortChance;
    shortChance.Text(1, "s").Bytes(2, {1, 2}); // 4 bytes asked for
    dbwriter::Record shortList;
    shortList.Nested(1, shortChance);
    dbwriter::Record cut;
    // The damage sits three levels deep, in an entry of a list of a set, so a failure there has to
    // reach the top of the read.
    cut.Text(1, "b").Nested(20, shortList);
    std::vector<std::uint8_t> broken = dbwriter::DatabaseImage({{1, {cut}}});
    EXPECT_FALSE(db.ReadImage(broken.data(), broken.size()));
    const std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5};
    EXPECT_FALSE(db.ReadImage(garbage.data(), garbage.size()));
    EXPECT_EQ(&db.FindAckSet("a")->Find(3)->front(), kept);
    EXPECT_EQ(db.FindAckSet("b"), nullptr);

    WritePack("database.res", {{"acks.db", garbage}});
    EXPECT_EQ(FatalText([&] { db.Load(res); }), "Can't open acks database\n");
    // A pack without the entry ends in the same message as a pack whose entry can't be read; only
    // a missing pack has its own message, which names the path.
    WritePack("database.res", {{"items.idb", {}}});
    EXPECT_EQ(FatalText([&] { db.Load(res); }), "Can't open acks database\n");
    EXPECT_EQ(FatalText([&] { db.Load(res + "x/"); }),
              "Can't open database file \"" + res + "x/database.res\"\n");
    EXPECT_EQ(&db.FindAckSet("a")->Find(3)->front(), kept);
}

} // namespace
