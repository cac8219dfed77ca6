/*
 * Reads lever records from archives built in memory and checks lookup by name and by position, the
 * limit on the approach count, and loading from a pack on disk. An image goes through ReadImage
 * directly or through LoadLeversDatabase, which ends in a fatal message when the pack or its entry
 * cannot be used. A failed load must leave the records of the last good one in place.
 */
#include "gamedata/levers_database.h"

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "writers/levers_db_writer.h"

namespace {

using namespace leverswriter;

class LeversDatabaseTest : public gamedatatest::GameDataTest {
protected:
    // Fixed values fill the fields that the tests do not vary; the count and the time are what
    // tell the records apart.
    static Lever MakeLever(const std::string& name, std::uint32_t count, std::uint32_t time) {
        Lever l;
        l.name = name;
        l.approachOffsets = {1, 0, 0, -2};
        l.approachCount = count;
        l.approachScale = 1.5f;
        l.switchTime = time;
        l.switchSound = "lever.wav";
        return l;
    }
    LeversDatabase db;
};

TEST_F(LeversDatabaseTest, ReadsRecordsAndFindsTheLaterOfOneName) {
    // MakeLever does not set fields 5 and 7, so they are added to the finished record and must
    // come back as text5 and text7.
    dbwriter::Record extra = LeverEntry(MakeLever("lever01", 2, 12));
    extra.Text(5, "five").Text(7, "seven");
    const auto image =
        LeversImage({extra, LeverEntry(MakeLever("lever02", 1, 3)), LeverEntry(MakeLever("lever02", 0, 4))});
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    const LeverRecord* r = db.FindLever("lever01");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->approachOffsets, (std::array<float, 4>{1, 0, 0, -2}));
    EXPECT_EQ(r->approachCount, 2u);
    EXPECT_EQ(r->approachScale, 1.5f);
    EXPECT_EQ(r->switchTime, 12u);
    EXPECT_EQ(r->text5, "five");
    EXPECT_EQ(r->switchSound, "lever.wav");
    EXPECT_EQ(r->text7, "seven");
    // Of two levers with one name the later is found, with time 4. The earlier, with time 3, can
    // still be reached by its position.
    EXPECT_EQ(db.FindLever("lever02")->switchTime, 4u);
    EXPECT_EQ(db.GetLever(1)->switchTime, 3u);
    EXPECT_EQ(db.FindLever("LEVER01"), nullptr);
    EXPECT_EQ(db.GetLeverCount(), 3);
}

TEST_F(LeversDatabaseTest, ApproachCountsAboveTwoAreLimited) {
    struct Case {
        std::uint32_t stored, kept;
    };
    // 0xFFFFFFFF would be -1 as a signed number and slip under the limit, so this case holds the
    // comparison to unsigned.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0xFFFFFFFFu, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto image = LeversImage({LeverEntry(MakeLever("l", c.stored, 1))});
        ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
        EXPECT_EQ(db.FindLever("l")->approachCount, c.kept);
    }
}

TEST_F(LeversDatabaseTest, LoadsFromDatabaseResAndRefusesBrokenEntries) {
    const std::string res =
        WritePack("database.res", {{"Levers.ldb", LeversImage({LeverEntry(MakeLever("a", 1, 1))})}});
    EXPECT_EQ(LoadLeversDatabase(db, res), 1);
    EXPECT_NE(db.FindLever("a"), nullptr);
    dbwriter::Record cut;
    cut.Text(0, "b").Bytes(1, {0, 0, 0}); // 16 bytes asked for
    // Writes the pack again under the same name, so res from the first call still leads to it.
    WritePack("database.res", {{"levers.ldb", LeversImage({cut})}});
    EXPECT_EQ(FatalText([&] { LoadLeversDatabase(db, res); }), "Can't open Levers database\n");
    // Lever a remains and b never gets in, although b's name comes before the field that is too
    // short.
    EXPECT_NE(db.FindLever("a"), nullptr);
    EXPECT_EQ(db.FindLever("b"), nullptr);
    WritePack("database.res", {{"items.idb", {}}});
    EXPECT_EQ(FatalText([&] { LoadLeversDatabase(db, res); }), "Can't open Levers database\n");
    EXPECT_EQ(FatalText([&] { LoadLeversDatabase(db, res + "x/"); }),
              "Can't open database file \"" + res + "x/database.res\"\n");
}

} // namespace
