/*
 * Checks how the unit database counts the step samples in each folder, how pack files are listed,
 * and how sample names and chances are worked out. The counting tests load a database image built
 * in memory and then pass a lister to LoadUnitSounds: a fake one gives exact names, while the pack
 * tests write real packs into a temporary folder. The picking tests need no database, since they
 * pass hand-made records and a raw draw r to the unitsounds functions. LoadBytes comes before
 * LoadUnitSounds, because the counts are kept in the loaded records.
 */
#include "units/unit_sounds.h"

#include "foundation/error_report.h"
#include "test_support.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using dbwriter::Record;
using namespace unitsdbwriter;

// The sound manager's listing, recorded: hands out the names given.
class RecordingLister : public IUnitSampleLister {
public:
    explicit RecordingLister(std::vector<std::string> names) : names_(std::move(names)) {}
    // Replaces the caller's list whole and does not filter by the pattern, so a test gets exactly
    // the names it gave. The pattern is only recorded, for Counts to check afterwards.
    void ListFiles(std::vector<std::string>& names, const char* pattern) override {
        patterns.push_back(pattern);
        names = names_;
    }
    std::vector<std::string> patterns;

private:
    std::vector<std::string> names_;
};

// Both ends are included and the numbers are not padded: 2 to 4 gives 2.wav, 3.wav and 4.wav.
std::vector<std::string> Numbered(const std::string& folder, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back(folder + "\\" + std::to_string(i) + ".wav");
    return out;
}

// Keeps order and repeats; the case of one name in two packs depends on the repeats.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Counts for one unit-stats record with the given step folders.
std::vector<std::int32_t> Counts(const std::vector<std::string>& folders,
                                 const std::vector<std::string>& names,
                                 std::vector<std::string>* loweredFolders = nullptr) {
    CUnitsDatabase db;
    const std::vector<std::uint8_t> image =
        UnitsDatabaseImage({{kStatsTable, {Stats("s", 51, "f").TextList(35, folders)}}});
    std::string error;
    // Not an ASSERT, because fatal gtest assertions need a function returning void and this one
    // returns the counts.
    EXPECT_TRUE(db.LoadBytes(image.data(), image.size(), &error));
    RecordingLister lister(names);
    db.LoadUnitSounds(lister);
    // Exactly one entry: a load asks for the listing once, however many folders the record has.
    EXPECT_EQ(lister.patterns, std::vector<std::string>{"*.wav"});
    if (loweredFolders)
        *loweredFolders = db.GetStatsRecord(0)->stepFolders;
    return db.GetStatsRecord(0)->stepCounts;
}

// Each row fixes one rule for the same folder: the run starts at 1, stops at the first missing
// number and counts a name once. With 1-3 and 5-7 listed the count is 3; with only 2-4 listed it
// is 0.
TEST(UnitSoundCounts, UnbrokenNumberedRunsEachNameOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::int32_t expected;
    };
    // The first row guards against matching by prefix alone: the four files of steps\grass2 must
    // not change the 5 of steps\grass.
    const Case cases[] = {
        {"beside a folder that begins alike",
         Join({Numbered("steps\\grass", 1, 5), Numbered("steps\\grass2", 1, 4)}), 5},
        {"1-5 and a file that is not numbered",
         Join({Numbered("steps\\grass", 1, 5), {"steps\\grass\\x.wav"}}), 5},
        {"a gap after 3", Join({Numbered("steps\\grass", 1, 3), Numbered("steps\\grass", 5, 7)}), 3},
        {"one name in two packs", Join({Numbered("steps\\grass", 1, 2), Numbered("steps\\grass", 1, 2)}), 2},
        {"no 1", Numbered("steps\\grass", 2, 4), 0},
        {"names in capitals", {"STEPS\\Grass\\1.WAV", "steps\\GRASS\\2.wav"}, 2},
        {"zero-padded numbers", {"steps\\grass\\01.wav"}, 0},
        {"nothing listed", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Counts({"steps\\grass"}, c.names), std::vector<std::int32_t>{c.expected}) << c.what;
}

TEST(UnitSoundCounts, FoldersAreLowerCasedInTheRecord) {
    std::vector<std::string> folders;
    const auto names = Join({Numbered("steps\\grass", 1, 3), Numbered("steps\\stone", 1, 2)});
    // Counts stay parallel to the folders, with 0 for a folder that has no samples. The last
    // folder is kept with its closing separator and gets 0, although the same folder without it
    // gets 3.
    EXPECT_EQ(Counts({"Steps\\GRASS", "steps\\stone", "steps\\sand", "steps\\grass\\"}, names, &folders),
              (std::vector<std::int32_t>{3, 2, 0, 0}));
    EXPECT_EQ(folders,
              (std::vector<std::string>{"steps\\grass", "steps\\stone", "steps\\sand", "steps\\grass\\"}));
    // No folders means an empty count list, even when the listing holds names.
    EXPECT_TRUE(Counts({}, names).empty());
}

TEST(UnitSoundCounts, RebuiltOnEveryCall) {
    CUnitsDatabase db;
    const auto image = SampleUnitsDatabase();
    ASSERT_TRUE(db.LoadBytes(image.data(), image.size(), nullptr));
    RecordingLister full(Join({Numbered("steps\\grass", 1, 4), Numbered("steps\\stone", 1, 3)}));
    db.LoadUnitSounds(full);
    for (std::size_t i = 0; i < db.GetStatsRecordCount(); ++i)
        EXPECT_EQ(db.GetStatsRecord(i)->stepCounts, (std::vector<std::int32_t>{4, 3, 0}));
    // An empty listing must bring every count back to 0; counts kept or added up from the first
    // call would show here.
    RecordingLister silent({});
    db.LoadUnitSounds(silent);
    EXPECT_EQ(db.GetStatsRecord(0)->stepCounts, (std::vector<std::int32_t>{0, 0, 0}));
}

// Writes two packs and names an absent one between them, which must add nothing and not stop the
// listing. The shared name steps\grass\1.wav has to appear twice in the list yet count once in the
// database.
TEST(PackSampleLister, ListsPackByPackKeepingRepeats) {
    testsupport::TempDir dir;
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    reswriter::ResPackWriter sfx;
    for (const auto& [name, data] : SampleStepSounds())
        sfx.Add(name, data);
    // Does not match *.wav, so it must be left out.
    sfx.Add("music\\theme.ogg", std::string_view("x"));
    sfx.WriteFile(dir.file("sfx.res"));
    reswriter::ResPackWriter speech;
    speech.Add("steps\\grass\\1.wav", std::string_view("x"));
    speech.Add("voices\\hello.wav", std::string_view("x"));
    speech.WriteFile(dir.file("speech.res"));

    CPackSampleLister lister({dir.file("sfx.res"), dir.file("absent.res"), dir.file("speech.res")});
    // The old entry must be gone afterwards: 7 names from the first pack and 2 from the second
    // make exactly 9.
    std::vector<std::string> names = {"stale"};
    lister.ListFiles(names, "*.wav");
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "steps\\grass\\1.wav"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "music\\theme.ogg"), 0);
    // The second pack's names come after all of the first's.
    std::vector<std::string> tail(names.begin() + 7, names.end());
    // Sorted because only the order between packs is tested here, not the order inside one.
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"steps\\grass\\1.wav", "voices\\hello.wav"}));

    CUnitsDatabase db;
    const auto image = SampleUnitsDatabase();
    ASSERT_TRUE(db.LoadBytes(image.data(), image.size(), nullptr));
    db.LoadUnitSounds(lister);
    // The repeated grass sample leaves the count at 4, not 5.
    EXPECT_EQ(db.FindStatsRecord("human")->stepCounts, (std::vector<std::int32_t>{4, 3, 0}));
    SetFatalHandler(previous);
}

TEST(PackSampleLister, ProgramPacksAreTheEffectsThenTheSpeech) {
    testsupport::TempDir dir;
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    std::filesystem::create_directories(dir.path() / "res");
    std::filesystem::create_directories(dir.path() / "cd" / "res");
    reswriter::ResPackWriter sfx;
    sfx.Add("steps\\grass\\1.wav", std::string_view("x"));
    sfx.WriteFile(dir.file("res/sfx.res"));
    reswriter::ResPackWriter speech;
    speech.Add("steps\\grass\\2.wav", std::string_view("x"));
    speech.WriteFile(dir.file("cd/res/speech.res"));
    // The first argument is the folder that holds sfx.res itself, the second a root with
    // speech.res in its res folder. The names are compared unsorted, so swapping the packs would
    // fail the test.
    CPackSampleLister lister = MakeProgramSampleLister(dir.file("res/"), dir.file("cd/"));
    std::vector<std::string> names;
    lister.ListFiles(names, "*.wav");
    EXPECT_EQ(names, (std::vector<std::string>{"steps\\grass\\1.wav", "steps\\grass\\2.wav"}));
    SetFatalHandler(previous);
}

// Folder i is named steps\s followed by i, so an expected name shows which surface was chosen.
UnitStatsRecord StepRecord(std::vector<std::int32_t> counts) {
    UnitStatsRecord r;
    for (std::size_t i = 0; i < counts.size(); ++i)
        r.stepFolders.push_back("steps\\s" + std::to_string(i));
    r.stepCounts = std::move(counts);
    return r;
}

// The draws fit r * count / 32767 + 1, with a result above the count going back to 1. For count 4,
// r = 16384 gives 3, r = 32766 gives 4, and r = 32767 gives 5, which wraps to 1.
TEST(StepSamples, PickedByTheRules) {
    const UnitStatsRecord counts = StepRecord({4, 0, 3, 0, 0, 0, 2});
    const UnitStatsRecord noBridge = StepRecord({4, 5, 0});
    const UnitStatsRecord empty = StepRecord({});
    struct Case {
        const char* what;
        const UnitStatsRecord* record;
        int surface;
        bool bridge, lying;
        int r;
        const char* expected; // null: no sound
    };
    // The ground is tested before the bridge or the crawl: surface 1 has no samples, so it stays
    // silent even with a bridge or a lying unit. A bridge then uses surface 2 with no fallback, so
    // noBridge is silent despite the 5 samples of surface 1. Lying changes surface 0 to the crawl
    // folder but leaves surface 6 on its own steps.
    const Case cases[] = {
        {"first number", &counts, 0, false, false, 0, "steps\\s0\\1.wav"},
        {"middle", &counts, 0, false, false, 16384, "steps\\s0\\3.wav"},
        {"last draw wraps to 1", &counts, 0, false, false, 32767, "steps\\s0\\1.wav"},
        {"just below the top", &counts, 0, false, false, 32766, "steps\\s0\\4.wav"},
        {"surface without samples", &counts, 1, false, false, 100, nullptr},
        {"surface past the list", &counts, 7, false, false, 100, nullptr},
        {"negative surface", &counts, -1, false, false, 100, nullptr},
        {"bridge takes surface 2", &counts, 0, true, false, 0, "steps\\s2\\1.wav"},
        {"bridge over a silent ground", &counts, 1, true, false, 0, nullptr},
        {"bridge whose surface 2 has none", &noBridge, 1, true, false, 20000, nullptr},
        {"lying crawls", &counts, 0, false, true, 32766, "steps\\human\\crawl\\6.wav"},
        {"lying on surface 6 steps", &counts, 6, false, true, 0, "steps\\s6\\1.wav"},
        {"lying on a silent surface", &counts, 1, false, true, 0, nullptr},
        {"empty record", &empty, 0, false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A failed pick must also clear the name, so it starts out non-empty.
        std::string name = "stale";
        const bool picked = unitsounds::PickStepSample(*c.record, c.surface, c.bridge, c.lying, c.r, name);
        EXPECT_EQ(picked, c.expected != nullptr) << c.what;
        EXPECT_EQ(name, c.expected ? c.expected : "") << c.what;
    }
}

TEST(UnitSampleNames, FoldersChancesAndNames) {
    UnitStatsRecord stats;
    stats.soundFolder = "units\\wolf";
    UnitPrototype plain;
    UnitPrototype own;
    own.soundFolder = "units\\alpha";
    // The prototype's folder wins only when it is set; a null prototype or an empty folder falls
    // back to the stats record.
    EXPECT_EQ(unitsounds::SoundFolder(nullptr, stats), "units\\wolf");
    EXPECT_EQ(unitsounds::SoundFolder(&plain, stats), "units\\wolf");
    EXPECT_EQ(unitsounds::SoundFolder(&own, stats), "units\\alpha");

    EXPECT_EQ(unitsounds::AttackSample("units\\wolf", 2), "units\\wolf\\attack\\2.wav");
    EXPECT_EQ(unitsounds::IdleSample("units\\wolf", 1), "units\\wolf\\idle\\1.wav");
    EXPECT_EQ(unitsounds::DeathSample("units\\wolf", 3), "units\\wolf\\death\\3.wav");
    EXPECT_EQ(unitsounds::HitSample("units\\wolf", 4), "units\\wolf\\hit\\4.wav");
    EXPECT_EQ(unitsounds::RangedAttackSample(12), "weapons\\12.wav");
    EXPECT_EQ(unitsounds::MissSample(), "weapons\\miss.wav");

    struct Case {
        int chance, r;
        bool plays;
    };
    // The rows fit r * 100 / 32768 < chance. For 20 the limit is 6553.6, so 6553 plays and 6554
    // does not; chance 100 plays even at 32767, and chance 0 fails even at 0.
    const Case cases[] = {{20, 0, true},      {20, 6553, true},   {20, 6554, false}, {0, 0, false},
                          {100, 32766, true}, {100, 32767, true}, {50, 16383, true}, {50, 16384, false}};
    for (const Case& c : cases)
        EXPECT_EQ(unitsounds::RollsChance(c.chance, c.r), c.plays) << c.chance << " " << c.r;
}

} // namespace
