/*
 * Reads the three print tables (blood, foot and fire) from images built in memory, and from a pack
 * on disk for the tests of Load. The two ways in fail differently: ReadImage returns false on a
 * damaged image, while Load reports a fatal error when the pack or its entry is not there. The
 * fixture therefore swaps in a fatal handler that throws, so a test can catch the report and look
 * at its text. The last test reads the sample database without that fixture.
 */
#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "terrain/prints_database.h"
#include "test_support.h"
#include "writers/prints_db_writer.h"
#include "writers/res_writer.h"

namespace {

using printswriter::Entry;
using printswriter::PrintsImage;
using printswriter::Values;

// Gives each test an empty database and a fatal handler that throws. The handler found at the
// start is put back afterwards, since it is global and would otherwise stay in force for the tests
// that follow.
class PrintsDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }

    bool Read(const std::vector<std::uint8_t>& image) { return db.ReadImage(image.data(), image.size()); }

    CPrintsDatabase db;

private:
    FatalHandler previous_ = nullptr;
};

// Takes the numbers in the order in which Values is written in the tables: opacity, ticks,
// lifetime.
void ExpectValues(const CPrintValues& v, float opacity, int ticks, int lifetime) {
    EXPECT_FLOAT_EQ(v.opacity, opacity);
    EXPECT_EQ(v.ticks, ticks);
    EXPECT_EQ(v.lifetime, lifetime);
}

TEST_F(PrintsDatabaseTest, ReadsThreeTablesInFileOrder) {
    // Each entry is a name followed by its dry, wet and third values; empty braces leave that
    // record out of the image.
    const std::vector<Entry> blood = {{"mud", Values{0.5f, 10, 8}, Values{0.25f, 5, 4}, {}},
                                      {"rock", Values{1.0f, 20, 16}, Values{0.75f, 7, 6}, {}}};
    const std::vector<Entry> foot = {{"mud", Values{0.4f, 30, 25}, Values{0.3f, 15, 12}, Values{0.2f, 3, 2}}};
    const std::vector<Entry> fire = {{"a", Values{1, 1, 1}, {}, {}},
                                     {"b", Values{0.1f, 2, 3}, {}, {}},
                                     {"c", Values{0.2f, 4, 5}, Values{0.3f, 6, 7}, {}}};
    ASSERT_TRUE(Read(PrintsImage(blood, foot, fire)));
    ASSERT_EQ(db.Blood().size(), 2u);
    EXPECT_EQ(db.Blood()[1].name, "rock");
    ExpectValues(db.Blood()[0].dry, 0.5f, 10, 8);
    ExpectValues(db.Blood()[0].wet, 0.25f, 5, 4);
    ExpectValues(db.Blood()[1].dry, 1.0f, 20, 16);
    ASSERT_EQ(db.FootPrints().size(), 1u);
    ExpectValues(db.FootPrints()[0].dry, 0.4f, 30, 25);
    ExpectValues(db.FootPrints()[0].wet, 0.3f, 15, 12);
    ExpectValues(db.FootPrints()[0].third, 0.2f, 3, 2);
    ASSERT_EQ(db.Fire().size(), 3u);
    ExpectValues(db.Fire()[2].wet, 0.3f, 6, 7);
    // The find methods return the position in the table, so the second of three fire entries is 1,
    // and an unknown name gives -1.
    EXPECT_EQ(db.FindFire("b"), 1);
    EXPECT_EQ(db.FindBlood("none"), -1);
}

TEST_F(PrintsDatabaseTest, MissingRecordsReadAsZeros) {
    // A missing wet record and a missing table.
    ASSERT_TRUE(Read(PrintsImage(std::vector<Entry>{{"dry only", Values{0.5f, 10, 8}, {}, {}}}, std::nullopt,
                                 std::vector<Entry>{})));
    ASSERT_EQ(db.Blood().size(), 1u);
    ExpectValues(db.Blood()[0].wet, 0.0f, 0, 0);
    EXPECT_TRUE(db.FootPrints().empty());
    EXPECT_TRUE(db.Fire().empty());
}

TEST_F(PrintsDatabaseTest, RepeatedNamesStayInOrderAndTheLastIsIndexed) {
    ASSERT_TRUE(Read(PrintsImage(
        std::vector<Entry>{{"same", Values{0.1f, 1, 1}, {}, {}}, {"same", Values{0.2f, 2, 2}, {}, {}}},
        std::nullopt, std::nullopt)));
    // Both rows are kept, so positions still follow the file. The name leads to row 1, and row 0
    // can be reached only by its position.
    ASSERT_EQ(db.Blood().size(), 2u);
    EXPECT_FLOAT_EQ(db.Blood()[0].dry.opacity, 0.1f);
    EXPECT_FLOAT_EQ(db.Blood()[1].dry.opacity, 0.2f);
    EXPECT_EQ(db.FindBlood("same"), 1);
}

TEST_F(PrintsDatabaseTest, ASecondLoadReplacesTheTables) {
    ASSERT_TRUE(Read(
        PrintsImage(std::vector<Entry>{{"a", {}, {}, {}}, {"b", {}, {}, {}}}, std::nullopt, std::nullopt)));
    ASSERT_TRUE(Read(PrintsImage(std::vector<Entry>{{"c", {}, {}, {}}}, std::nullopt, std::nullopt)));
    ASSERT_EQ(db.Blood().size(), 1u);
    EXPECT_EQ(db.Blood()[0].name, "c");
    // The name index must be replaced along with the rows. A leftover entry for "b" would point at
    // row 1 of a table that now has one row.
    EXPECT_EQ(db.FindBlood("a"), -1);
}

TEST_F(PrintsDatabaseTest, ImagesCutShortChangeNothing) {
    ASSERT_TRUE(Read(
        PrintsImage(std::vector<Entry>{{"kept", Values{0.5f, 10, 8}, {}, {}}}, std::nullopt, std::nullopt)));
    const std::vector<std::uint8_t> whole =
        PrintsImage(std::vector<Entry>{{"new", Values{0.7f, 1, 1}, {}, {}}, {"other", {}, {}, {}}},
                    std::nullopt, std::nullopt);
    // Nothing, one byte, half and all but the last byte. The longer cuts may already hold readable
    // rows, yet none of them may reach the tables.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), whole.size() / 2, whole.size() - 1}) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(Read(part)) << cut;
        ASSERT_EQ(db.Blood().size(), 1u) << cut;
        EXPECT_EQ(db.Blood()[0].name, "kept") << cut;
    }
}

TEST_F(PrintsDatabaseTest, LoadFindsTheEntryInThePack) {
    testsupport::TempDir dir;
    reswriter::ResPackWriter pack;
    // Load looks for the entry prints.db inside database.res, so both names have to match exactly.
    pack.Add("prints.db", PrintsImage(std::vector<Entry>{{"mud", Values{0.5f, 10, 8}, {}, {}}}, std::nullopt,
                                      std::nullopt));
    pack.WriteFile(dir.file("database.res"));
    // The folder is handed over with its trailing slash.
    db.Load(dir.path().string() + "/");
    ASSERT_EQ(db.Blood().size(), 1u);
    EXPECT_EQ(db.Blood()[0].name, "mud");
}

TEST_F(PrintsDatabaseTest, MissingPackOrEntryIsFatal) {
    testsupport::TempDir dir;
    try {
        // The folder is still empty, so the pack cannot be opened. The report leaves Load as an
        // exception, and the line after it runs only if no report was made.
        db.Load(dir.path().string() + "/");
        FAIL() << "no report";
    } catch (const FatalReport& report) {
        EXPECT_NE(std::string(report.what()).find("Can't open database file"), std::string::npos);
    }
    // Now the pack opens but has no prints.db, which leads to the second report with its own text.
    reswriter::ResPackWriter pack;
    pack.Add("other.db", std::string_view("x"));
    pack.WriteFile(dir.file("database.res"));
    try {
        db.Load(dir.path().string() + "/");
        FAIL() << "no report";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't open terrain prints database\n");
    }
}

} // namespace

namespace {

TEST(SamplePrintsDatabase, EverySampleSurfaceMakesPrintsInAnyWeather) {
    const std::vector<std::uint8_t> image = printswriter::SamplePrintsDatabase();
    CPrintsDatabase db;
    ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    ASSERT_EQ(db.Blood().size(), 4u);
    ASSERT_EQ(db.FootPrints().size(), 4u);
    ASSERT_EQ(db.Fire().size(), 4u);
    // Takes one row from each table. The foot rows have a type of their own with a third record,
    // so their pointer is cast to the shared base to give the braced list a single element type.
    for (const CPrintRecord* r :
         {&db.Blood()[0], static_cast<const CPrintRecord*>(&db.FootPrints()[3]), &db.Fire()[2]})
        for (const CPrintValues* v : {&r->dry, &r->wet}) {
            // A record left out of the image reads as zeros, so positive numbers show that both
            // the dry and the wet record are really there.
            EXPECT_GT(v->opacity, 0.0f) << r->name;
            EXPECT_GE(v->ticks, 1) << r->name;
            EXPECT_GE(v->lifetime, 1) << r->name;
        }
}

} // namespace
