// Starts the real game headless on the sample campaign's first zone, saves
// and loads through the test input's "save:" and "load:" steps, and checks
// what the saved games hold.
#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "program_runner.h"
#include "test_support.h"
#include "ui/screens/save_slots.h"

namespace {

namespace fs = std::filesystem;
using namespace programrunner;

// The payload of a save chunk file; empty when the file is not one of the tag.
std::string ChunkPayload(const fs::path& path, std::uint32_t tag) {
    const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(path.string());
    CMemoryStream source;
    if (!bytes.empty())
        source.Write(bytes.data(), static_cast<int>(bytes.size()));
    source.Seek(0);
    CMemoryStream payload;
    if (!ReadSaveChunk(payload, tag, kSaveChunkVersion, kOldestSaveChunkVersion, source))
        return {};
    return std::string(reinterpret_cast<const char*>(payload.GetBuffer()),
                       static_cast<std::size_t>(payload.GetSize()));
}

// Where two payloads first differ, for the failure text.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string text = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
                       ", first difference at " + std::to_string(at) + ":";
    const std::size_t from = at >= 8 ? at - 8 : 0;
    for (const std::string* s : {&a, &b}) {
        text += "\n ";
        for (std::size_t i = from; i < s->size() && i < at + 16; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>((*s)[i]));
            text += hex;
        }
    }
    return text;
}

class SavedGameEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        root = BuildRoot();
        game = root / "src" / "morvaith";
        maker = root / "tools" / "make_sample_data";
        ASSERT_TRUE(fs::exists(game)) << game << " is not built";
        ASSERT_TRUE(fs::exists(maker)) << maker << " is not built";
        data = dir.path() / "data";
        ASSERT_EQ(RunProgram({maker.string(), data.string()}, dir.path(), {}, 120), 0);
        // The server world finds zone files in its maps folder.
        fs::create_directories(data / "maps");
        for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".mpr" || ext == ".mob" || ext == ".grp")
                fs::copy_file(entry.path(), data / "maps" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
    }

    // Runs the game on the first zone with the input; its exit code, the log in `log`.
    int RunOnFirstZone(const std::string& input, std::string& log) {
        const fs::path errors = dir.path() / ("run" + std::to_string(++runs) + ".txt");
        const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                    HeadlessEnvironment(data, input), 240, errors);
        log = ReadText(errors);
        return code;
    }

    fs::path Saved(const std::string& name, const char* file) const { return data / "saves" / name / file; }

    testsupport::TempDir dir;
    fs::path root, game, maker, data;
    int runs = 0;
};

TEST_F(SavedGameEndToEnd, LoadingAndSavingWithNoTickBetweenKeepsTheMission) {
    std::string log;
    const int code = RunOnFirstZone("wait:3000 save:first wait:300 load:first save:second wait:300 load:../x "
                                    "load:current save:.hidden wait:300 key:` text:quit key:Return",
                                    log);
    EXPECT_EQ(code, 0) << log;
    for (const char* line : {"saved game \"first\"", "loaded game \"first\"", "saved game \"second\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Names that are not save names open nothing; the game goes on to quit.
    for (const char* line : {"load \"../x\" failed", "load \"current\" failed", "save \".hidden\" failed"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_FALSE(fs::exists(data / "saves" / ".hidden"));

    const std::string first = ChunkPayload(Saved("first", "mission.sav"), kZoneSaveTag);
    const std::string second = ChunkPayload(Saved("second", "mission.sav"), kZoneSaveTag);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << FirstDifference(first, second);
    // The party preset names the sample campaign's first zone.
    const std::string scenario = ChunkPayload(Saved("second", "scenario.sav"), kScenarioSaveTag);
    EXPECT_NE(scenario.find("Greenfold"), std::string::npos);
}

TEST_F(SavedGameEndToEnd, AGameSavedBeforeQuittingLoadsInTheNextRun) {
    std::string log;
    ASSERT_EQ(RunOnFirstZone("wait:4000 save:kept wait:300 key:` text:quit key:Return", log), 0) << log;
    const std::string kept = ChunkPayload(Saved("kept", "mission.sav"), kZoneSaveTag);
    ASSERT_FALSE(kept.empty()) << log;
    const std::vector<std::uint8_t> keptFile = testsupport::ReadBytes(Saved("kept", "mission.sav").string());

    // The next run ticks a while on a fresh zone before loading, so the state
    // saved right after the load can only match through the load.
    ASSERT_EQ(RunOnFirstZone("wait:1500 load:kept save:again wait:300 key:` text:quit key:Return", log), 0)
        << log;
    EXPECT_NE(log.find("loaded game \"kept\""), std::string::npos) << log;
    const std::string again = ChunkPayload(Saved("again", "mission.sav"), kZoneSaveTag);
    EXPECT_TRUE(kept == again) << FirstDifference(kept, again);
    // The loaded save itself is left as it was.
    EXPECT_EQ(testsupport::ReadBytes(Saved("kept", "mission.sav").string()), keptFile);
}

// The quick-save key writes the fixed slot with its description and picture
// beside the game.
TEST_F(SavedGameEndToEnd, TheQuickSaveKeyWritesASlotWithItsDescriptionAndPicture) {
    std::string log;
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    // In the campaign's zone, with the party in it, once the world has ticked.
    const auto inZone = [&](int n, int tick) {
        const std::string report = (dir.path() / ("zone" + std::to_string(n))).string();
        return "wait:500 zone:Greenfold report:" + std::to_string(tick) + ":" + report + " until:" + report +
               " ";
    };
    // The quick load key then loads it back: the load closes the zone and
    // connects the local player anew before it reads the player's records.
    ASSERT_EQ(RunOnFirstZone(inZone(0, 60) + "key:F11 wait:500 key:F12 wait:1500 key:` text:quit key:Return", log),
              0)
        << log;
    ASSERT_TRUE(fs::exists(Saved("saveq", "scenario.sav"))) << log;
    EXPECT_NE(log.find("Loaded saveq"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    const std::vector<std::uint8_t> info = testsupport::ReadBytes(Saved("saveq", "info.sav").string());
    saveslots::SaveInfoRecord record;
    ASSERT_EQ(saveslots::DecodeSaveInfo(std::string(info.begin(), info.end()), record),
              saveslots::InfoStatus::Read);
    EXPECT_EQ(info[0], 0x11);
    EXPECT_EQ(info[1], 0x01);
    EXPECT_EQ(record.version, 3);
    EXPECT_EQ(record.displayName, "");
    EXPECT_EQ(record.zoneName, "Greenfold");
    EXPECT_GT(record.gameTime, 0.0f);
    EXPECT_GE(record.saveTime, before);
    EXPECT_LE(record.saveTime, static_cast<std::int64_t>(std::time(nullptr)));
    EXPECT_EQ(fs::file_size(Saved("saveq", "shot.sav")), saveslots::kShotBytes);
}

} // namespace
