// Process start to the first frame of the sample zone, headless (goal: under
// 1 s), beside process start to the first frame of the main menu without a
// zone, in the same run. The game is started on the sample data the
// sample-data builder writes; a frame counts as shown when the screenshot
// its Print Screen asks for is on disk, which both runs pay alike. The game
// is then told to quit; its ending is not timed.
//
// Times are wall-clock times (UseManualTime) on the software OpenGL driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SampleData {
    fs::path folder;
    fs::path game;
    bool ready = false;
    ~SampleData() {
        std::error_code ec;
        if (!folder.empty())
            fs::remove_all(folder.parent_path(), ec);
    }
};

// Writes the sample data into a fresh temporary folder.
void Make(SampleData& d) {
    const fs::path root = programrunner::BuildRoot();
    d.game = root / "src" / "morvaith";
    const fs::path maker = root / "tools" / "make_sample_data";
    char pattern[] = "/tmp/morvaith-first-frame-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    d.folder = fs::path(pattern) / "data";
    if (!fs::exists(d.game) || !fs::exists(maker))
        return;
    if (programrunner::RunProgram({maker.string(), d.folder.string()}, pattern, {}, 120) != 0)
        return;
    std::error_code ec;
    fs::create_directories(d.folder / "maps", ec);
    for (const char* name : {"greenfold.mpr", "greenfold.mob", "greenfold.grp"})
        fs::copy_file(d.folder / name, d.folder / "maps" / name, fs::copy_options::overwrite_existing, ec);
    d.ready = !ec;
}

// Built once for the run; the folder goes at its end.
SampleData& Data() {
    static SampleData data;
    static bool made = false;
    if (!made) {
        made = true;
        Make(data);
    }
    return data;
}

// Starts the game with `args` and the input `wait` (the step that waits for
// the frame); the time until the frame's screenshot is written, in seconds,
// or a negative value when it never came.
double TimeToFirstFrame(const std::vector<std::string>& args, const std::string& wait) {
    SampleData& d = Data();
    const fs::path shot = d.folder / "shot0000.bmp";
    std::error_code ec;
    fs::remove(shot, ec);
    std::vector<std::string> argv = {d.game.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = Clock::now();
    const pid_t pid = programrunner::StartProgram(
        argv, d.folder,
        programrunner::HeadlessEnvironment(d.folder,
                                           wait + " key:ScrollLock wait:500 key:` text:quit key:Return"),
        d.folder.parent_path() / "stderr.txt");
    if (pid < 0)
        return -1.0;
    double seconds = -1.0;
    // The screenshot is complete once it has its header and pixels.
    while (Clock::now() - start < std::chrono::seconds(120)) {
        if (fs::exists(shot, ec) && fs::file_size(shot, ec) > 54) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (programrunner::WaitForProgram(pid, 120) != 0 && seconds >= 0.0)
        std::fprintf(stderr, "the game did not end cleanly\n");
    return seconds;
}

void Run(benchmark::State& state, const std::vector<std::string>& args, const std::string& wait) {
    if (!Data().ready) {
        state.SkipWithError("the game or the sample-data builder is not built");
        return;
    }
    for (auto _ : state) {
        const double seconds = TimeToFirstFrame(args, wait);
        if (seconds < 0.0) {
            state.SkipWithError("no frame was shown");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void FirstZoneFrame(benchmark::State& state) {
    Run(state, {"greenfold.mpr", "greenfold.mob"}, "zoneframe");
}

// The reference: the same program to its main menu's first frame.
void FirstMenuFrame(benchmark::State& state) {
    Run(state, {}, "frame");
}

BENCHMARK(FirstZoneFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstMenuFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
