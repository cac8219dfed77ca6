/*
 * Feeds quests and briefings to a QuestsDatabase and checks what comes back. Two routes lead in:
 * ReadImage takes a whole database image with many records, and AddQuestFile takes the image of
 * one quest with its three briefings. The routes treat a repeated name differently: within a
 * database image the later record answers the lookup, while a quest file never replaces a record
 * already found by that name. Other tests cover stable record addresses, the parsing of place
 * texts, a locale with a decimal comma, and the fatal messages of the pack loader.
 */
#include "gamedata/quests_database.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "writers/quests_db_writer.h"
#include "writers/reg_writer.h"

namespace {

using namespace questswriter;

// GoogleTest builds a new fixture object for each test, so db starts empty and the counts in one
// test do not depend on another.
class QuestsDatabaseTest : public gamedatatest::GameDataTest {
protected:
    // Sets just the name and the experience. The other fields keep the defaults of Quest, so a
    // test that needs them must fill them in itself.
    static Quest MakeQuest(const std::string& name, float exp) {
        Quest q;
        q.name = name;
        q.exp = exp;
        return q;
    }
    // The quest name and the briefing prefix are separate arguments, so a test can repeat one and
    // change the other. With folder "other" the briefings are named "other_1", "other_2" and
    // "other_3", in the order receive, reject, complete.
    static QuestFile MakeFile(const std::string& quest, const std::string& folder) {
        QuestFile f;
        f.name = quest;
        f.exp = 50;
        f.money = 20;
        f.zoneIndex = 3;
        f.order = 4;
        f.receive.name = folder + "_1";
        f.reject.name = folder + "_2";
        f.complete.name = folder + "_3";
        return f;
    }
    // The image is a local buffer that is gone when this returns, so the later lookups also show
    // that the records do not depend on the caller's bytes.
    bool Add(const QuestFile& f) {
        const auto image = QuestFileImage(f);
        return db.AddQuestFile(image.data(), image.size());
    }
    QuestsDatabase db;
};

TEST_F(QuestsDatabaseTest, ReadsQuestsAndBriefings) {
    Quest q = MakeQuest("find the key", 100);
    q.extraNumber = 7;
    q.money = 25;
    q.zoneIndex = 2;
    // This value does not fit a signed 32-bit integer and a float would round it, so it comes back
    // unchanged just when the order is kept as an unsigned whole number.
    q.order = 0xFFFFFFFEu;
    q.questPlaces = {1, 2, 3, 4};
    q.extraText = "x";
    Briefing b;
    b.name = "key_1";
    b.exp = 5;
    // 6.5 has an exact binary form, which is why the check below can use plain equality.
    b.money = 6.5f;
    b.giveItems = {"sword iron"};
    b.removeItems = {"key"};
    b.giveQuests = {"q1", "q2"};
    b.completeQuests = {"q0"};
    b.availableZones = {"z1"};
    b.completeZones = {"z0"};
    b.special = 3;
    // The text is added by hand to field 4 of the finished briefing record. It must come back as
    // extraText.
    dbwriter::Record extra = BriefingEntry(b);
    extra.Text(4, "note");
    const auto image = QuestsImage({QuestEntry(q)}, {extra});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));

    const QuestRecord* r = db.FindQuest("find the key");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->exp, 100);
    EXPECT_EQ(r->extraNumber, 7);
    EXPECT_EQ(r->money, 25);
    EXPECT_EQ(r->zoneIndex, 2);
    EXPECT_EQ(r->order, 0xFFFFFFFEu);
    EXPECT_EQ(r->questPlaces, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(r->extraText, "x");
    const QuestBriefing* s = db.FindBriefing("key_1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->exp, 5);
    EXPECT_EQ(s->money, 6.5f);
    EXPECT_EQ(s->giveItems, (std::vector<std::string>{"sword iron"}));
    EXPECT_EQ(s->removeItems, (std::vector<std::string>{"key"}));
    EXPECT_EQ(s->giveQuests, (std::vector<std::string>{"q1", "q2"}));
    EXPECT_EQ(s->completeQuests, (std::vector<std::string>{"q0"}));
    EXPECT_EQ(s->availableZones, (std::vector<std::string>{"z1"}));
    EXPECT_EQ(s->completeZones, (std::vector<std::string>{"z0"}));
    EXPECT_EQ(s->extraText, "note");
    EXPECT_EQ(s->special, 3);
}

TEST_F(QuestsDatabaseTest, WithinTheFileTheLaterNameWinsAndMissingPartsAreEmpty) {
    // The third entry is a record with no fields at all. It still counts as a quest and takes
    // index 2, with an empty name and no places.
    const auto image =
        QuestsImage({QuestEntry(MakeQuest("a", 1)), QuestEntry(MakeQuest("a", 2)), dbwriter::Record()}, {});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    EXPECT_EQ(db.GetQuestCount(), 3);
    // Lookup by name gives the second "a", but the first keeps its place and stays reachable by
    // index. Both count, so the total is 3 and not 2.
    EXPECT_EQ(db.FindQuest("a")->exp, 2);
    EXPECT_EQ(db.GetQuest(0)->exp, 1);
    EXPECT_EQ(db.GetQuest(2)->name, "");
    EXPECT_TRUE(db.GetQuest(2)->questPlaces.empty());
    EXPECT_EQ(db.GetBriefingCount(), 0);
    EXPECT_EQ(db.FindQuest("b"), nullptr);
    // With three quests the valid indices are 0 to 2, so 3 is the first one past the end and gives
    // null.
    EXPECT_EQ(db.GetQuest(3), nullptr);
}

TEST_F(QuestsDatabaseTest, QuestFilesAddTheirQuestAndThreeBriefings) {
    QuestFile f = MakeFile("rescue", "rescue");
    f.receive.exp = 10;
    f.receive.money = 3;
    // The blank entry stands between two real ones, to show that reading goes on after it instead
    // of stopping there.
    f.receive.giveItems = {"sword iron", "", "potion"};
    f.complete.completeQuests = {"rescue"};
    f.questPlaces = {"{10;20}"};
    ASSERT_TRUE(Add(f));
    const QuestRecord* q = db.FindQuest("rescue");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->exp, 50);
    EXPECT_EQ(q->money, 20);
    EXPECT_EQ(q->zoneIndex, 3);
    EXPECT_EQ(q->order, 4u);
    // MakeFile sets no extra number, and the record must then hold zero and not a leftover value.
    EXPECT_EQ(q->extraNumber, 0);
    EXPECT_EQ(q->questPlaces, (std::vector<float>{10, 20}));
    const QuestBriefing* receive = db.FindBriefing("rescue_1");
    ASSERT_NE(receive, nullptr);
    EXPECT_EQ(receive->exp, 10);
    EXPECT_EQ(receive->giveItems, (std::vector<std::string>{"sword iron", "potion"}))
        << "empty entries dropped";
    ASSERT_NE(db.FindBriefing("rescue_2"), nullptr);
    // The reject briefing has no items, while the receive briefing before it has two. A list
    // reused between briefings without clearing would show up here.
    EXPECT_TRUE(db.FindBriefing("rescue_2")->giveItems.empty())
        << "lists of one briefing do not leak into the next";
    ASSERT_NE(db.FindBriefing("rescue_3"), nullptr);
    EXPECT_EQ(db.FindBriefing("rescue_3")->completeQuests, (std::vector<std::string>{"rescue"}));
    EXPECT_EQ(db.FindBriefing("rescue_3")->special, 0);
}

TEST_F(QuestsDatabaseTest, TheFirstDefinitionWinsAtRunTime) {
    ASSERT_TRUE(Add(MakeFile("rescue", "rescue")));
    // The pointer is kept so that the second file can be shown to leave this very record in place,
    // not an equal copy of it.
    const QuestRecord* first = db.FindQuest("rescue");
    QuestFile again = MakeFile("rescue", "rescue");
    again.exp = 999;
    // A file whose names are all known still returns true. Success means that the image was read,
    // not that something was added.
    ASSERT_TRUE(Add(again));
    EXPECT_EQ(db.GetQuestCount(), 1);
    EXPECT_EQ(db.GetBriefingCount(), 3);
    EXPECT_EQ(db.FindQuest("rescue"), first);
    EXPECT_EQ(first->exp, 50);

    // A known quest name with new briefings: the briefings still come in.
    ASSERT_TRUE(Add(MakeFile("rescue", "other")));
    EXPECT_EQ(db.GetQuestCount(), 1);
    // Each briefing is judged by its own name, apart from the quest: 3 known ones plus 3 new ones
    // make 6.
    EXPECT_EQ(db.GetBriefingCount(), 6);
    EXPECT_NE(db.FindBriefing("other_2"), nullptr);
}

TEST_F(QuestsDatabaseTest, RecordsNeverMoveAsTheTablesGrow) {
    ASSERT_TRUE(Add(MakeFile("q0", "f0")));
    const QuestRecord* quest = db.FindQuest("q0");
    const QuestBriefing* briefing = db.FindBriefing("f0_1");
    // 199 more files bring the tables to 200 quests and 600 briefings, enough growth to move the
    // elements of a plain growing array. Callers may keep record pointers, so the addresses must
    // hold.
    for (int i = 1; i < 200; ++i)
        ASSERT_TRUE(Add(MakeFile("q" + std::to_string(i), "f" + std::to_string(i))));
    EXPECT_EQ(db.FindQuest("q0"), quest);
    EXPECT_EQ(db.FindBriefing("f0_1"), briefing);
    EXPECT_EQ(quest->name, "q0");
    const auto image = QuestsImage({QuestEntry(MakeQuest("q0", 5))}, {});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    EXPECT_EQ(quest->name, "q0") << "a later load adds records and leaves the old ones where they are";
    // After a later ReadImage the name leads to the new record with 5, while the old pointer still
    // reads its own record. Code that keeps a pointer across a load therefore goes on seeing the
    // older data.
    EXPECT_EQ(db.FindQuest("q0")->exp, 5);
}

TEST_F(QuestsDatabaseTest, QuestPlaceEntries) {
    struct Case {
        std::vector<std::string> entries;
        std::vector<float> places;
    };
    // An entry counts when it holds exactly two numbers; braces and blanks around them do not
    // matter. One or three numbers drop that entry alone, so "{1;2}", "{3}", "{5;6}" gives 1, 2,
    // 5, 6. Text that is no number reads as 0, so "{x;4}" gives 0, 4.
    const Case cases[] = {
        {{"{10;20}"}, {10, 20}},   {{"10;20"}, {10, 20}},
        {{"{{10;20}}"}, {10, 20}}, {{"{ 1.5 ; -2.25 }"}, {1.5f, -2.25f}},
        {{"{1;2;3}"}, {}},         {{"{7}"}, {}},
        {{"{x;4}"}, {0, 4}},       {{"{1;2}", "{3}", "{5;6}"}, {1, 2, 5, 6}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.front());
        // The first definition of a name wins, so each case needs its own quest name. With a
        // shared name each lookup would return the places of the first case.
        QuestFile f = MakeFile("place" + std::to_string(n), "p" + std::to_string(n));
        ++n;
        f.questPlaces = c.entries;
        ASSERT_TRUE(Add(f));
        EXPECT_EQ(db.FindQuest(f.name)->questPlaces, c.places);
    }
}

// Switches the C library's numbers to a decimal comma for one scope, when the
// machine can provide such a locale; builds one in the test folder otherwise.
class CommaLocale {
public:
    explicit CommaLocale(const std::string& folder) {
        const char* old = std::setlocale(LC_ALL, nullptr);
        // The text from setlocale belongs to the C library and a later call may overwrite it, so
        // it is copied before the locale is changed.
        saved_ = old ? old : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!active_) {
            const std::string cmd =
                "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) {
                // LOCPATH tells the GNU C library where to look for compiled locales. It must be
                // set before the second setlocale call, or the locale just built would not be
                // found.
                setenv("LOCPATH", folder.c_str(), 1);
                active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            }
        }
    }
    // The locale is shared by the whole process, so it is put back here. As a destructor this also
    // runs when a failed assertion or a skip leaves the test early.
    ~CommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        unsetenv("LOCPATH");
    }
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

TEST_F(QuestsDatabaseTest, QuestPlacesReadTheSameUnderACommaLocale) {
    CommaLocale locale(dir_.path().string());
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Proves that the comma locale is really in force. Without this the checks below could pass
    // under the ordinary locale and show nothing.
    ASSERT_EQ(std::atof("10.5"), 10.0) << "the locale reads a point as the end of the number";
    QuestFile f = MakeFile("comma", "comma");
    f.questPlaces = {"{10;20}", "{10.5;-0.25}"};
    ASSERT_TRUE(Add(f));
    EXPECT_EQ(db.FindQuest("comma")->questPlaces, (std::vector<float>{10, 20, 10.5f, -0.25f}));
    EXPECT_EQ(ParseDecimal("2.75"), 2.75f);
}

TEST_F(QuestsDatabaseTest, MissingSectionsAndForeignImages) {
    // No sections at all: every record gets an empty name; the first is added.
    const auto empty = regwriter::RegFileWriter().Build();
    ASSERT_TRUE(db.AddQuestFile(empty.data(), empty.size()));
    EXPECT_EQ(db.GetQuestCount(), 1);
    EXPECT_EQ(db.GetBriefingCount(), 1) << "three briefings of one empty name: the first only";
    EXPECT_NE(db.FindQuest(""), nullptr);

    const std::vector<std::uint8_t> foreign = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes of another format and an empty buffer are both refused with false, not with a
    // fatal error, and the quest count stays at 1.
    EXPECT_FALSE(db.AddQuestFile(foreign.data(), foreign.size()));
    EXPECT_FALSE(db.AddQuestFile(nullptr, 0));
    EXPECT_EQ(db.GetQuestCount(), 1);

    // Looked up before it exists, added later.
    EXPECT_EQ(db.FindQuest("late"), nullptr);
    ASSERT_TRUE(Add(MakeFile("late", "late")));
    EXPECT_NE(db.FindQuest("late"), nullptr);
}

TEST_F(QuestsDatabaseTest, LoadsFromDatabaseRes) {
    const std::string res =
        WritePack("database.res", {{"quests.qdb", QuestsImage({QuestEntry(MakeQuest("a", 1))}, {})}});
    EXPECT_EQ(LoadQuestsDatabase(db, res), 1);
    EXPECT_NE(db.FindQuest("a"), nullptr);
    // The folder is put straight in front of the pack name, so it has to end with a slash. The
    // expected message shows the joined path.
    const std::string other = res + "none/";
    EXPECT_EQ(FatalText([&] { LoadQuestsDatabase(db, other); }),
              "Can't open database file \"" + other + "database.res\"\n");
    // Here the entry exists but cannot be read, and further down the pack has no quests entry at
    // all. Both end in the same message, which differs from that of a missing pack.
    WritePack("database.res", {{"quests.qdb", {1, 9}}});
    EXPECT_EQ(FatalText([&] { LoadQuestsDatabase(db, res); }), "Can't open quests database\n");
    WritePack("database.res", {{"perks.pdb", {}}});
    EXPECT_EQ(FatalText([&] { LoadQuestsDatabase(db, res); }), "Can't open quests database\n");
    // The quest from the first, good load is still the one record, so the failed loads added
    // nothing.
    EXPECT_EQ(db.GetQuestCount(), 1);
}

} // namespace
