// Starts the real game headless on the sample data, types into its console
// and checks how it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/lz_codec.h"
#include "master_server.h"
#include "net/datagram_port.h"
#include "net/remote_guest.h"
#include "platform/host_system.h"
#include "platform/settings_store.h"
#include "platform/udp_socket.h"
#include "program_runner.h"
#include "sound/wave_file.h"
#include "test_support.h"
#include "writers/camera_path_writer.h"
#include "writers/cursor_writer.h"
#include "writers/game_message_writer.h"
#include "writers/sample_battle_hud.h"
#include "writers/sample_music.h"
#include "writers/sample_portraits.h"
#include "writers/sample_mob.h"
#include "writers/sample_shell_data.h"
#include "writers/sample_sounds.h"

namespace {

namespace fs = std::filesystem;

using namespace programrunner;

struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;

    // 0xRRGGBB of a pixel, top row 0.
    std::uint32_t Pixel(int x, int y) const {
        std::size_t stride = (static_cast<std::size_t>(width) * bits / 8 + 3) & ~std::size_t(3);
        int row = height > 0 ? height - 1 - y : y;
        const std::uint8_t* p = bytes.data() + offset + stride * row + static_cast<std::size_t>(x) * bits / 8;
        return (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
    }
};

Bitmap ReadBitmap(const std::string& path) {
    Bitmap b;
    b.bytes = testsupport::ReadBytes(path);
    if (b.bytes.size() < 54 || b.bytes[0] != 'B' || b.bytes[1] != 'M')
        return Bitmap();
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b.bytes[at] | (b.bytes[at + 1] << 8) | (b.bytes[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(b.bytes[at + 3]) << 24));
    };
    b.offset = u32(10);
    b.width = static_cast<int>(u32(18));
    b.height = static_cast<int>(u32(22));
    b.bits = b.bytes[28] | (b.bytes[29] << 8);
    return b;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        root = BuildRoot();
        game = root / "src" / "morvaith";
        maker = root / "tools" / "make_sample_data";
        ASSERT_TRUE(fs::exists(game)) << game << " is not built";
        ASSERT_TRUE(fs::exists(maker)) << maker << " is not built";
        data = dir.path() / "data";
        ASSERT_EQ(RunProgram({maker.string(), data.string()}, dir.path(), {}, 120), 0);
    }
    std::vector<std::string> Environment(const std::string& input) { return HeadlessEnvironment(data, input); }
    // The headless environment with OpenAL Soft mixing into `wave` (16-bit
    // stereo at 44,100 Hz) through a configuration file of the test's own.
    std::vector<std::string> WaveOutputEnvironment(const std::string& input, const fs::path& wave) {
        const fs::path conf = dir.path() / "alsoft.conf";
        {
            std::ofstream out(conf);
            out << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\nhrtf = false\n"
                << "[wave]\nfile = " << wave.string() << "\n";
        }
        std::vector<std::string> environment = Environment(input);
        environment.push_back("ALSOFT_DRIVERS=wave");
        environment.push_back("ALSOFT_CONF=" + conf.string());
        return environment;
    }

    // The frames before and after `typed`: the sample zone from the command
    // line, a screenshot of the first view, then the console opened and
    // `typed` given to it (it closes the console and waits itself), another
    // screenshot, and quit. Both frames are full size or the test fails.
    struct ZoneShots {
        Bitmap before, after;
        std::string log;
    };
    ZoneShots ZoneShotsAround(const std::string& typed);

    testsupport::TempDir dir;
    fs::path root, game, maker, data;
};

constexpr std::uint32_t kBackground = 0x101820;
constexpr int kConsoleBottom = 150;
// The main menu's version line stands in the band below this.
constexpr int kVersionBandTop = 520;

// The scene below the console: what is not background there.
struct SceneArea {
    int count = 0;
    int left = 800, top = 600, right = -1, bottom = -1;
    int red = 0;    // the sample skin's red squares, lit
    int yellow = 0; // and its yellow ones
    int dimmed = 0; // no channel above the skin's own (0xE0): lit, not glowing
};

SceneArea MeasureScene(const Bitmap& shot) {
    SceneArea a;
    for (int y = kConsoleBottom; y < std::min(shot.height, kVersionBandTop); ++y)
        for (int x = 0; x < shot.width; ++x) {
            std::uint32_t p = shot.Pixel(x, y);
            if (p == kBackground)
                continue;
            ++a.count;
            a.left = std::min(a.left, x);
            a.right = std::max(a.right, x);
            a.top = std::min(a.top, y);
            a.bottom = std::max(a.bottom, y);
            const double r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The skin is 0xE02010 and 0xE0D020 under a white light on a grey
            // material: each keeps its hue, darker.
            if (r >= 32 && g < 0.25 * r && b < 0.25 * r)
                ++a.red;
            if (r >= 32 && g > 0.8 * r && g < 1.05 * r && b < 0.3 * r)
                ++a.yellow;
            if (r <= 0xE0 && g <= 0xE0 && b <= 0xE0)
                ++a.dimmed;
        }
    return a;
}


TEST_F(EndToEnd, RunsTakesQuitFromTheConsoleAndShowsIt) {
    // A texture an earlier run generated, on the texture manager's list, and
    // a bitmap override that is not on it.
    fs::create_directories(data / "textures");
    testsupport::WriteBytes((data / "textures" / "prot1p.mmp").string(), {1, 2, 3});
    testsupport::WriteBytes((data / "textures" / "keep.bmp").string(), {4, 5, 6});
    testsupport::WriteBytes((data / "textures" / "generated.lst").string(),
                            {'p', 'r', 'o', 't', '1', 'p', '\n'});

    const fs::path errors = dir.path() / "stderr.txt";
    // The first shot waits out the main menu's fade-in with room to spare:
    // on a loaded machine start-up alone can take seconds.
    int code = RunProgram({game.string()}, data,
                          Environment("wait:6000 key:` key:ScrollLock wait:400 key:ScrollLock wait:400 text:quit "
                                      "wait:200 key:ScrollLock wait:300 key:Return"),
                          240, errors);
    EXPECT_EQ(code, 0);

    // The frame: the console at the top, the main menu's scene below it.
    Bitmap shot = ReadBitmap((data / "shot0002.bmp").string());
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    ASSERT_GE(shot.bits, 24);
    EXPECT_EQ(shot.Pixel(700, 60), 0x282828u);
    // Away from the model the scene is cleared to the background.
    EXPECT_EQ(shot.Pixel(20, 580), kBackground);
    EXPECT_EQ(shot.Pixel(780, 580), kBackground);
    EXPECT_EQ(shot.Pixel(20, 160), kBackground);

    // The sample model stands on the camera's line of sight, so it covers the
    // middle column of the screen; it is textured (both colours of its skin
    // show) and lit (darker than the skin itself).
    Bitmap first = ReadBitmap((data / "shot0000.bmp").string());
    Bitmap second = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(second.width, 800);
    for (const Bitmap* b : {&first, &second, &shot}) {
        SceneArea a = MeasureScene(*b);
        EXPECT_GT(a.count, 3000);
        EXPECT_LT(a.count, 800 * 450 / 4);
        EXPECT_LE(a.left, 400);
        EXPECT_GE(a.right, 400);
        EXPECT_GT(a.red, 300);
        EXPECT_GT(a.yellow, 300);
        EXPECT_EQ(a.dimmed, a.count);
    }
    // It waves: its arm is somewhere else in at least one of the three frames.
    auto scene = [](const Bitmap& b) {
        std::vector<std::uint32_t> pixels;
        for (int y = kConsoleBottom; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                pixels.push_back(b.Pixel(x, y));
        return pixels;
    };
    EXPECT_TRUE(scene(first) != scene(second) || scene(second) != scene(shot));

    // Start-up would name what is still missing: nothing is, textures,
    // materials, lights, figures, their drawing, the camera and the voice
    // sets included.
    std::string log = ReadText(errors);
    EXPECT_EQ(log.find("not there yet"), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("not there yet") == std::string::npos)
            continue;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        for (const char* word :
             {"texture", "material", "light", "figure", "model", "animation", "camera", "3d"})
            EXPECT_EQ(lower.find(word), std::string::npos) << line;
    }
    // No part of the interface is missing, the mouse and the cursor included.
    EXPECT_EQ(log.find("mouse and cursor"), std::string::npos) << log;
    // "> quit" typed but not yet entered: white text in the input band.
    bool inputDrawn = false;
    for (int y = 150 - 23; y < 150 - 8; ++y)
        for (int x = 8; x < 80; ++x)
            if (shot.Pixel(x, y) == 0xFFFFFFu)
                inputDrawn = true;
    EXPECT_TRUE(inputDrawn);

    // Generated textures are gone, and nothing else of the folder.
    EXPECT_FALSE(fs::exists(data / "textures" / "prot1p.mmp"));
    EXPECT_TRUE(fs::exists(data / "textures" / "keep.bmp"));

    // The folders and the settings written at exit.
    EXPECT_TRUE(fs::is_directory(data / "saves"));
    EXPECT_TRUE(fs::is_directory(data / "textures"));
    SettingsStore store((data / "settings" / "settings.cfg").string());
    auto full = store.Get("Software\\Varnok\\Morvaith\\General Settings", "FullScreen");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->dword, 0u);
    EXPECT_TRUE(store.Get("Software\\Varnok\\Morvaith\\Terrain Settings", "LOD1").has_value() ||
                store.Get("Software\\Varnok\\Morvaith\\General Settings", "Audio").has_value());
}

TEST_F(EndToEnd, ServerWorldTakesConsoleScriptsAndLootAll) {
    // Unlock the developer commands, a script line that does not compile,
    // "lootall" over the empty zone, then quit.
    const fs::path errors = dir.path() / "stderr.txt";
    int code =
        RunProgram({game.string()}, data,
                   Environment("wait:3000 key:` text:anvilheart key:Return wait:200 text:@Nonsense key:Return "
                               "wait:200 text:lootall key:Return wait:200 text:quit wait:200 key:Return"),
                   240, errors);
    EXPECT_EQ(code, 0);
    // Start-up no longer counts the server world among what is missing, and
    // the server world makes its map objects from the units database with
    // items of its own item manager.
    std::string log = ReadText(errors);
    EXPECT_NE(log.find("Morvaith: server world: map objects from the units database, items from its item "
                       "manager."),
              std::string::npos)
        << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("not there yet") != std::string::npos) {
            EXPECT_EQ(line.find("worlds and game flow"), std::string::npos) << line;
        }
    }
}

// The sample zone's files where hosting looks for zones.
void PlaceSampleZone(const fs::path& data) {
    fs::create_directories(data / "maps");
    for (const char* name : {"greenfold.mpr", "greenfold.mob", "greenfold.grp"})
        fs::copy_file(data / name, data / "maps" / name, fs::copy_options::overwrite_existing);
}

EndToEnd::ZoneShots EndToEnd::ZoneShotsAround(const std::string& typed) {
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe wait:300 key:ScrollLock wait:300 key:` " + typed +
                                            " key:ScrollLock wait:300 key:` text:quit key:Return"),
                                240, errors);
    ZoneShots shots;
    shots.log = ReadText(errors);
    EXPECT_EQ(code, 0) << shots.log;
    shots.before = ReadBitmap((data / "shot0000.bmp").string());
    shots.after = ReadBitmap((data / "shot0001.bmp").string());
    EXPECT_EQ(shots.before.width, 800) << shots.log;
    EXPECT_EQ(shots.after.width, 800) << shots.log;
    return shots;
}

// A free UDP port of the loopback address: bound, read back, let go.
int FreeUdpPort() {
    CUdpSocket socket;
    if (!socket.OpenLoopback(0))
        return 0;
    return socket.GetLocalPort();
}

// Waits until a file holds a text, after the first place of `after` when
// that is given; false after the time limit.
bool WaitForText(const fs::path& path, const std::string& text, int seconds, const std::string& after = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string content = ReadText(path);
        const std::size_t from = after.empty() ? 0 : content.find(after);
        if (from != std::string::npos && content.find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits until a file exists; false after the time limit.
bool WaitForFile(const fs::path& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The share of a screen rectangle's pixels that pass a colour test.
template <typename Test>
double ShareOf(const Bitmap& shot, int left, int top, int right, int bottom, Test test) {
    int hits = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = shot.Pixel(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            hits += test(r, g, b) ? 1 : 0;
            ++all;
        }
    return all ? double(hits) / all : 0.0;
}

TEST_F(EndToEnd, AJoiningProcessLogsInToAHostingProcess) {
    // Two copies of the game, each in a folder of its own (one copy runs per
    // folder): one hosts the sample zone, the other joins it on loopback once
    // the host's own client world holds the zone. The guest, which started at
    // its own main menu, takes the host's screen switch to the zone and draws
    // the zone in place of the menu's scene. The zone's script brings a
    // lightning bolt down once the guest's hero stands in the host's world,
    // and the guest draws it from the host's effect messages. Both quit when
    // the test has seen that, however slow the machine runs.
    const fs::path guestData = dir.path() / "guest";
    ASSERT_EQ(RunProgram({maker.string(), guestData.string()}, dir.path(), {}, 120), 0);
    PlaceSampleZone(data);
    // The joining client world loads the zone's map from its own folder.
    PlaceSampleZone(guestData);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const std::string portValue = "MORVAITH_GAME_PORT=" + std::to_string(port);
    // The guest quits first, the host once the guest has ended.
    const fs::path done = dir.path() / "done.flag";
    const fs::path hostDone = dir.path() / "host-done.flag";
    const fs::path look = dir.path() / "look.flag";
    const std::string quitWhenDone = " until:" + look.string() + " wait:1500 key:ScrollLock until:" +
                                     done.string() + " wait:500 text:quit key:Return";

    std::vector<std::string> hostEnv = Environment(
        "wait:3000 key:` text:anvilheart key:Return wait:200 text:server%20greenfold key:Return until:" +
        hostDone.string() + " wait:500 text:quit key:Return");
    hostEnv.push_back(portValue);
    const fs::path hostErrors = dir.path() / "host.txt";
    const pid_t host = StartProgram({game.string()}, data, hostEnv, hostErrors);
    const std::string hosting = "Hosting \"Greenfold\" on port " + std::to_string(port);
    const std::string zoneTaken = "world data received for \"greenfold.mpr\"";
    // The guest's login is answered once the host's own client world has
    // taken the zone; before that its retries can run out on a slow machine.
    const bool hosted = WaitForText(hostErrors, hosting, 120) && WaitForText(hostErrors, zoneTaken, 120);

    int guestCode = -2000;
    const fs::path guestErrors = dir.path() / "guest.txt";
    if (hosted) {
        std::vector<std::string> guestEnv = Environment(
            "wait:2000 key:` text:anvilheart key:Return wait:200 text:join%20127.0.0.1 key:Return" +
            quitWhenDone);
        guestEnv.push_back(portValue);
        for (std::string& value : guestEnv)
            if (value.rfind("MORVAITH_CONFIG_HOME=", 0) == 0)
                value = "MORVAITH_CONFIG_HOME=" + (guestData / "settings").string();
            else if (value.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                value = "XDG_RUNTIME_DIR=" + guestData.string();
        const pid_t guest = StartProgram({game.string()}, guestData, guestEnv, guestErrors);
        // The host switches the guest to the zone's screen once the guest has
        // loaded the zone; a guest that has fallen behind the host's ticks
        // takes it once it has caught up.
        WaitForText(guestErrors, "screen 1 from the server", 180, "Logged in to 127.0.0.1:" + std::to_string(port));
        testsupport::WriteBytes(look.string(), {1});
        WaitForFile(guestData / "shot0000.bmp", 60);
        testsupport::WriteBytes(done.string(), {1});
        guestCode = WaitForProgram(guest, 120);
    }
    testsupport::WriteBytes(hostDone.string(), {1});
    EXPECT_EQ(WaitForProgram(host, 200), 0);
    const std::string hostLog = ReadText(hostErrors);
    ASSERT_TRUE(hosted) << hostLog;
    EXPECT_EQ(guestCode, 0);
    const std::string guestLog = ReadText(guestErrors);
    // The host's own player is 0, the guest 1.
    EXPECT_NE(hostLog.find("Accepted player 0"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Accepted player 1"), std::string::npos) << hostLog;
    // The guest starts at the main menu, whose zone its own server serves:
    // the party counted here is the one the host sends after the login.
    const std::size_t loggedIn = guestLog.find("Logged in to 127.0.0.1:" + std::to_string(port));
    ASSERT_NE(loggedIn, std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("party received on client", loggedIn), std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("world data received for \"greenfold.mpr\"", loggedIn), std::string::npos)
        << guestLog;
    EXPECT_NE(guestLog.find("screen 1 from the server", loggedIn), std::string::npos) << guestLog;
    EXPECT_EQ(guestLog.find("Connection failed"), std::string::npos) << guestLog;
    EXPECT_EQ(guestLog.find("Disconnecting"), std::string::npos) << guestLog;
    // Below the open console the guest draws the host's zone: the lake fills
    // the lower middle and the grass the right bank, never the menu's scene
    // on the shell's background.
    const Bitmap shot = ReadBitmap((guestData / "shot0000.bmp").string());
    ASSERT_EQ(shot.width, 800) << guestLog;
    const auto lake = [](int r, int g, int b) { return b > r + 16 && b > g; };
    const auto grass = [](int r, int g, int b) { return g > r + 16 && g > b + 16; };
    const auto background = [](int r, int g, int b) {
        return (std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b)) == kBackground;
    };
    EXPECT_GT(ShareOf(shot, 100, 450, 400, 590, lake), 0.6);
    EXPECT_GT(ShareOf(shot, 650, 380, 800, 480, grass), 0.6);
    EXPECT_LT(ShareOf(shot, 0, 230, 800, 600, background), 0.01);
    // The sample bolt texture's magenta runs down the lake's far side, from
    // below the console to the water, and nowhere left or right of it.
    const auto bolt = [](int r, int g, int b) { return r > 200 && b > 200 && g < 190; };
    EXPECT_GT(ShareOf(shot, 460, 160, 560, 300, bolt), 0.03) << guestLog;
    EXPECT_GT(ShareOf(shot, 460, 300, 560, 440, bolt), 0.03) << guestLog;
    EXPECT_EQ(ShareOf(shot, 0, 160, 400, 600, bolt), 0.0);
    EXPECT_EQ(ShareOf(shot, 620, 160, 800, 600, bolt), 0.0);
}

// The objects of a client world report ("object KEY KIND X Y Z") by key,
// and its zone and tick.
struct ClientReport {
    std::string zone;
    int tick = -1;
    std::map<int, std::array<float, 4>> objects; // kind, x, y, z
};
ClientReport ReadClientReport(const std::string& text) {
    ClientReport report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "zone") {
            words >> report.zone;
        } else if (word == "tick") {
            words >> report.tick;
        } else if (word == "object") {
            int key = 0;
            std::array<float, 4> v{};
            if (words >> key >> v[0] >> v[1] >> v[2] >> v[3])
                report.objects[key] = v;
        }
    }
    return report;
}

// Two copies of the game, each with its own data, settings and runtime
// folders: A hosts "bz1mpg" from its console, B joins it at A's port from
// its console and reports its client world twice, seconds apart. With
// `shim`, B's session sends through the seeded loss, copy and reorder shim.
void EndToEndPlayTwoCopies(const fs::path& root, const fs::path& game, const fs::path& maker,
                           const fs::path& data, bool shim) {
    const fs::path guestData = root / "guest";
    ASSERT_EQ(RunProgram({maker.string(), guestData.string()}, root, {}, 120), 0);
    PlaceSampleZone(data);
    PlaceSampleZone(guestData);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const fs::path done = root / "done.flag";
    const fs::path hostDone = root / "host-done.flag";
    const fs::path look = root / "look.flag";
    const fs::path first = root / "first.report";
    const fs::path second = root / "second.report";

    std::vector<std::string> hostEnv = HeadlessEnvironment(
        data, "wait:3000 key:` text:anvilheart key:Return wait:200 text:server%20bz1mpg key:Return until:" +
                  hostDone.string() + " wait:500 text:quit key:Return");
    hostEnv.push_back("MORVAITH_GAME_PORT=" + std::to_string(port));
    const fs::path hostErrors = root / "host.txt";
    const pid_t host = StartProgram({game.string()}, data, hostEnv, hostErrors);
    const bool hosted = WaitForText(hostErrors, "Hosting \"bz1mpg\" on port " + std::to_string(port), 120) &&
                        WaitForText(hostErrors, "world data received for \"greenfold.mpr\"", 120);

    int guestCode = -2000;
    const fs::path guestErrors = root / "guest.txt";
    if (hosted) {
        // The guest keeps the default game port: the address names A's.
        std::vector<std::string> guestEnv = HeadlessEnvironment(
            guestData, "wait:2000 key:` text:anvilheart key:Return wait:200 text:join%20127.0.0.1:" +
                           std::to_string(port) + " key:Return until:" + look.string() + " clientreport:" +
                           first.string() + " wait:4000 clientreport:" + second.string() + " until:" +
                           done.string() + " wait:500 text:quit key:Return");
        if (shim)
            guestEnv.push_back("MORVAITH_NET_SHIM=4242,0.05,0.05,3");
        const pid_t guest = StartProgram({game.string()}, guestData, guestEnv, guestErrors);
        WaitForText(guestErrors, "screen 1 from the server", 180, "Logged in to 127.0.0.1:" + std::to_string(port));
        // A few seconds in the zone before the first report.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        testsupport::WriteBytes(look.string(), {1});
        WaitForFile(second, 60);
        testsupport::WriteBytes(done.string(), {1});
        guestCode = WaitForProgram(guest, 120);
    }
    testsupport::WriteBytes(hostDone.string(), {1});
    EXPECT_EQ(WaitForProgram(host, 200), 0);
    const std::string hostLog = ReadText(hostErrors);
    ASSERT_TRUE(hosted) << hostLog;
    const std::string guestLog = ReadText(guestErrors);
    EXPECT_EQ(guestCode, 0) << guestLog;
    EXPECT_NE(hostLog.find("Accepted player "), std::string::npos) << hostLog;
    const std::size_t loggedIn = guestLog.find("Logged in to 127.0.0.1:" + std::to_string(port));
    ASSERT_NE(loggedIn, std::string::npos) << guestLog;
    EXPECT_NE(guestLog.find("world data received for \"greenfold.mpr\"", loggedIn), std::string::npos)
        << guestLog;
    if (shim) {
        EXPECT_NE(guestLog.find("Datagram shim"), std::string::npos) << guestLog;
    }

    const ClientReport a = ReadClientReport(ReadText(first));
    const ClientReport b = ReadClientReport(ReadText(second));
    EXPECT_NE(a.zone.find("greenfold"), std::string::npos) << a.zone;
    EXPECT_EQ(a.zone, b.zone);
    // Seconds apart in the host's ticks.
    EXPECT_GT(b.tick, a.tick + 20) << a.tick << " " << b.tick;
    std::set<int> unitsA, unitsB;
    for (const auto& [key, v] : a.objects)
        if (v[0] == 80.0f)
            unitsA.insert(key);
    for (const auto& [key, v] : b.objects)
        if (v[0] == 80.0f)
            unitsB.insert(key);
    EXPECT_GE(unitsA.size(), 2u) << ReadText(first);
    EXPECT_EQ(unitsA, unitsB) << ReadText(first) << ReadText(second);
    int moved = 0;
    for (int key : unitsA) {
        const auto& p = a.objects.at(key);
        const auto it = b.objects.find(key);
        if (it != b.objects.end() && std::hypot(p[1] - it->second[1], p[2] - it->second[2]) > 0.5f)
            ++moved;
    }
    EXPECT_GE(moved, 1) << ReadText(first) << ReadText(second);
}

TEST_F(EndToEnd, AGuestProcessSeesTheUnitsOfTheZoneItsHostServesMove) {
    EndToEndPlayTwoCopies(dir.path(), game, maker, data, false);
}

TEST_F(EndToEnd, AGuestBehindALossyReorderingLinkSeesTheUnitsMoveAllTheSame) {
    EndToEndPlayTwoCopies(dir.path(), game, maker, data, true);
}

TEST_F(EndToEnd, AHostListedByTheMasterServerKicksItsGuest) {
    // The stand-in master server runs in this test; the hosting copy has it
    // as its master host and is listed there, the guest joins, and the
    // host's console kicks the guest by its hero's name.
    CMasterServerStandIn master;
    ASSERT_TRUE(master.Open(0, 0, true));
    const fs::path guestData = dir.path() / "guest";
    ASSERT_EQ(RunProgram({maker.string(), guestData.string()}, dir.path(), {}, 120), 0);
    PlaceSampleZone(data);
    PlaceSampleZone(guestData);
    {
        SettingsStore store((data / "settings" / "settings.cfg").string());
        ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\Network Settings", "Master Server Name",
                              SettingValue::String("127.0.0.1:" + std::to_string(master.GetUdpPort()))));
    }
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const std::string portValue = "MORVAITH_GAME_PORT=" + std::to_string(port);
    const fs::path kick = dir.path() / "kick.flag";
    const fs::path done = dir.path() / "done.flag";
    const std::string quitWhenDone = " until:" + done.string() + " wait:500 text:quit key:Return";

    std::vector<std::string> hostEnv =
        Environment("wait:3000 key:` text:anvilheart key:Return wait:200 text:server%20Greenfold key:Return until:" +
                    kick.string() + " text:kick%20Hercules key:Return" + quitWhenDone);
    hostEnv.push_back(portValue);
    const fs::path hostErrors = dir.path() / "host.txt";
    const pid_t host = StartProgram({game.string()}, data, hostEnv, hostErrors);

    // Listed as "Server" from the host's game port.
    bool listed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    double now = 0;
    while (!listed && std::chrono::steady_clock::now() < deadline) {
        master.Poll(now += 0.05);
        for (const auto& [key, server] : master.GetServers()) {
            const std::string record(server.record.begin(), server.record.end());
            listed = listed || (key.first.GetPort() == port && record.find("Server") != std::string::npos &&
                                server.masterId > 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<std::uint8_t> list = master.ListData();
    EXPECT_NE(std::string(list.begin(), list.end()).find("Server"), std::string::npos);

    std::vector<std::string> guestEnv = Environment(
        "wait:2000 key:` text:anvilheart key:Return wait:200 text:join%20127.0.0.1 key:Return" + quitWhenDone);
    guestEnv.push_back(portValue);
    for (std::string& value : guestEnv)
        if (value.rfind("MORVAITH_CONFIG_HOME=", 0) == 0)
            value = "MORVAITH_CONFIG_HOME=" + (guestData / "settings").string();
        else if (value.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            value = "XDG_RUNTIME_DIR=" + guestData.string();
    const fs::path guestErrors = dir.path() / "guest.txt";
    pid_t guest = -1;
    bool joined = false, lost = false;
    if (listed) {
        guest = StartProgram({game.string()}, guestData, guestEnv, guestErrors);
        joined = WaitForText(guestErrors, "world data received for \"greenfold.mpr\"", 120);
    }
    if (joined) {
        testsupport::WriteBytes(kick.string(), {1});
        lost = WaitForText(guestErrors, "CONNECTION LOST server link is lost, entering idle", 60);
    }
    testsupport::WriteBytes(kick.string(), {1});
    testsupport::WriteBytes(done.string(), {1});
    const int guestCode = guest > 0 ? WaitForProgram(guest, 120) : -1;
    const int hostCode = WaitForProgram(host, 120);
    const std::string hostLog = ReadText(hostErrors);
    const std::string guestLog = ReadText(guestErrors);
    ASSERT_TRUE(listed) << hostLog;
    ASSERT_TRUE(joined) << guestLog;
    EXPECT_TRUE(lost) << guestLog;
    EXPECT_EQ(hostCode, 0) << hostLog;
    EXPECT_EQ(guestCode, 0) << guestLog;
    EXPECT_NE(guestLog.find("Logged in to 127.0.0.1:" + std::to_string(port)), std::string::npos) << guestLog;
}

TEST_F(EndToEnd, TheClientWorldMirrorsTheCommandLineZone) {
    // Started with the sample zone's map and object file: the server world
    // loads the zone and the local player's client world joins it in the
    // same process, loads the terrain and takes every object without a
    // damaged message.
    // The party's entry starts the zone's script: the wolf is sent to the
    // ford, whose trigger writes its message and the wolf's x there, raises
    // the lever and lowers it again, which completes the quest "fordwatch".
    // Console fragments then ask the server world's console program where
    // the wolf stands, for the quest's variable and for the lever's state;
    // test runs mirror the console to standard error.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string report = (dir.path() / "tick240").string();
    const int code =
        RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                   Environment("wait:4000 key:` text:anvilheart key:Return wait:200 "
                               "text:#GetX(GetObject(999)) key:Return report:240:" +
                               report + " until:" + report +
                               " text:#GetX(GetObject(201)) key:Return wait:300 "
                               "text:#GSGetVar(0,\"q.fordwatch.fordwatch\") key:Return wait:300 "
                               "text:#GetLeverState(GetObject(302)) key:Return wait:300 text:quit key:Return"),
                   240, errors);
    EXPECT_EQ(code, 0);
    const std::string log = ReadText(errors);
    EXPECT_NE(log.find("Accepted player "), std::string::npos) << log;
    EXPECT_NE(log.find("world data received for \"greenfold.mpr\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Disconnecting"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't load terrain or map file"), std::string::npos) << log;
    // The trigger's message, once, followed by the wolf's x at the ford
    // (within 2 of x 112, sent from its post at 106).
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::regex number("-?[0-9]+\\.[0-9]{6}");
    const auto arrival = std::find(lines.begin(), lines.end(), "The wolf has reached the ford");
    ASSERT_NE(arrival, lines.end()) << log;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "The wolf has reached the ford"), 1) << log;
    ASSERT_NE(arrival + 1, lines.end()) << log;
    ASSERT_TRUE(std::regex_match(arrival[1], number)) << log;
    EXPECT_GT(std::stof(arrival[1]), 110.0f) << arrival[1];
    EXPECT_LT(std::stof(arrival[1]), 114.0f) << arrival[1];
    // The console's own lines in order: the unlock, 0 for an object the
    // world does not hold, the wolf's x (back at its guard post or on the
    // way), the quest's variable (2: complete) and the lever's state (0:
    // lowered again).
    std::vector<std::string> console;
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (it != arrival + 1 && (*it == "Activated!" || std::regex_match(*it, number)))
            console.push_back(*it);
    ASSERT_EQ(console.size(), 5u) << log;
    EXPECT_EQ(console[0], "Activated!");
    EXPECT_EQ(console[1], "0.000000");
    const float x = std::stof(console[2]);
    EXPECT_GE(x, 100.0f) << console[2];
    EXPECT_LE(x, 114.0f) << console[2];
    EXPECT_EQ(console[3], "2.000000");
    EXPECT_EQ(console[4], "0.000000");
}

TEST_F(EndToEnd, TheMainMenuShowsItsVersionAndItsNewGameButtonStartsTheFirstZone) {
    // Without zone words the program opens on the main menu. Its version
    // line ends at the right of the screen; the new-game button starts the
    // campaign's first zone, which shows with the battle screen.
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string()}, data,
                                Environment("wait:6000 key:ScrollLock move:140,220 wait:300 click:left zoneframe "
                                            "wait:500 key:ScrollLock wait:300 key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap menu = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap zone = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(menu.width, 800) << log;
    ASSERT_EQ(zone.width, 800) << log;
    // The version line's light text, right-aligned to x 775, and nothing
    // of it elsewhere.
    const auto versionText = [](int r, int g, int b) { return r >= 0x90 && g >= 0x80 && b >= 0x60 && r > b; };
    int rightmost = -1;
    for (int y = kVersionBandTop; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint32_t p = menu.Pixel(x, y);
            if (versionText(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)))
                rightmost = std::max(rightmost, x);
        }
    EXPECT_GE(rightmost, 765);
    EXPECT_LE(rightmost, 777);
    EXPECT_GT(ShareOf(menu, 600, 540, 780, 580, versionText), 0.03);
    EXPECT_EQ(ShareOf(menu, 0, 540, 500, 600, versionText), 0.0);
    // The first zone loaded and the server switched the guest's screen to it.
    EXPECT_NE(log.find("world data received for \"greenfold.mpr\""), std::string::npos) << log;
    EXPECT_NE(log.find("screen 1 from the server"), std::string::npos) << log;
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    // The zone's lake fills the lower middle, where the menu had none.
    const auto lake = [](int r, int g, int b) { return b > r + 16 && b > g; };
    EXPECT_GT(ShareOf(zone, 100, 440, 360, 580, lake), 0.6);
    EXPECT_LT(ShareOf(menu, 100, 440, 360, 580, lake), 0.01);
}

TEST_F(EndToEnd, TheMainMenusQuitBoxClosesOnCancelAndEndsTheProgramOnOk) {
    // Escape asks before leaving: the box shows over the greyed scene,
    // Escape again cancels it, and the second box's Enter ends the program
    // with exit code 0.
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string()}, data,
                                Environment("wait:6000 key:ScrollLock key:Escape wait:2000 key:ScrollLock "
                                            "key:Escape wait:2000 key:ScrollLock key:Escape wait:2000 key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap menu = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap box = ReadBitmap((data / "shot0001.bmp").string());
    const Bitmap cancelled = ReadBitmap((data / "shot0002.bmp").string());
    ASSERT_EQ(menu.width, 800) << log;
    ASSERT_EQ(box.width, 800) << log;
    ASSERT_EQ(cancelled.width, 800) << log;
    // The corner far from the model and the version line is the cleared
    // background, grey behind the box.
    EXPECT_EQ(menu.Pixel(20, 580), kBackground);
    EXPECT_NE(box.Pixel(20, 580), kBackground);
    EXPECT_EQ(cancelled.Pixel(20, 580), kBackground);
}

TEST_F(EndToEnd, TheStartViewShowsTheSampleZone) {
    // The sample zone's start view ("camera/greenfold.cam") looks north from
    // the road over the lake toward the ridge, 8 degrees down: the sky fills
    // the band below the console, the lit hills stand left and right of the
    // lake, and the lake fills the lower middle of the frame.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram(
        {game.string(), "greenfold.mpr", "greenfold.mob"}, data,
        Environment("zoneframe wait:300 key:ScrollLock wait:500 key:` text:quit key:Return"), 240, errors);
    EXPECT_EQ(code, 0) << ReadText(errors);
    const Bitmap shot = ReadBitmap((data / "shot0000.bmp").string());
    ASSERT_EQ(shot.width, 800) << ReadText(errors);
    ASSERT_EQ(shot.height, 600);
    ASSERT_GE(shot.bits, 24);
    // Sky: the dome's light blue, never the cleared background.
    const auto sky = [](int r, int g, int b) { return b >= 0x90 && b > r + 20 && b >= g; };
    // Ground: the grass tiles' green under the sun.
    const auto grass = [](int r, int g, int b) { return g > r + 16 && g > b + 16; };
    // The lake: its blue water tiles blended over the ground below it.
    const auto lake = [](int r, int g, int b) { return b > r + 16 && b > g; };
    const auto background = [](int r, int g, int b) {
        return (std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b)) == kBackground;
    };
    EXPECT_GT(ShareOf(shot, 0, 155, 800, 190, sky), 0.9);
    EXPECT_GT(ShareOf(shot, 0, 250, 150, 350, grass), 0.6);
    EXPECT_GT(ShareOf(shot, 650, 380, 800, 480, grass), 0.6);
    EXPECT_GT(ShareOf(shot, 100, 450, 400, 590, lake), 0.6);
    // Sky and lake are told apart: no sky in the lake, no lake in the sky.
    EXPECT_LT(ShareOf(shot, 100, 450, 400, 590, sky), 0.1);
    EXPECT_LT(ShareOf(shot, 0, 155, 800, 190, grass), 0.01);
    EXPECT_EQ(ShareOf(shot, 0, 150, 800, 600, background), 0.0);
    // The hut on the grass right of the lake's far shore (writers::kSampleHutX,
    // kSampleHutY; 6 wide, 4 high, about 60 units ahead and 16 right of the
    // view's middle) stands out from the grass and the sky, with grass left
    // and right of it. It is lit by the zone's nine o'clock sun from its
    // first frame on: the wood's grey, its front wall half lit, its roof
    // more, its west wall in the shade.
    const auto wall = [&](int r, int g, int b) { return !grass(r, g, b) && !sky(r, g, b); };
    const auto front = [](int r, int g, int b) {
        return r >= 0x60 && r <= 0x88 && std::abs(r - g) < 0x18 && std::abs(g - b) < 0x18;
    };
    const auto roof = [](int r, int g, int b) {
        return r > 0x88 && std::abs(r - g) < 0x18 && std::abs(g - b) < 0x18;
    };
    EXPECT_GT(ShareOf(shot, 585, 270, 655, 300, wall), 0.9);
    EXPECT_GT(ShareOf(shot, 595, 285, 645, 315, front), 0.9);
    EXPECT_GT(ShareOf(shot, 600, 267, 640, 276, roof), 0.9);
    EXPECT_GT(ShareOf(shot, 480, 270, 540, 290, grass), 0.9);
    EXPECT_GT(ShareOf(shot, 680, 270, 760, 300, grass), 0.9);
    // The stone beyond the left shore (writers::kSampleRockX, kSampleRockY;
    // 2.4 wide, 1.4 high) stands on the ridge against the sky: its stone lit
    // as the hut's wood, the sky left and right of it.
    EXPECT_GT(ShareOf(shot, 218, 180, 248, 194, front), 0.9);
    EXPECT_GT(ShareOf(shot, 190, 178, 208, 192, sky), 0.9);
    EXPECT_GT(ShareOf(shot, 258, 178, 280, 192, sky), 0.9);
    // The hut's shadow (the sample settings switch building shadows on)
    // falls away from the sun, north-west: a streak along its west wall at
    // half the lit grass's level; the grass right of it stays lit.
    const auto shade = [](int r, int g, int b) { return g < 0x40 && g > r + 8 && g > b + 8; };
    EXPECT_GT(ShareOf(shot, 560, 297, 568, 304, shade), 0.8);
    EXPECT_EQ(ShareOf(shot, 680, 300, 760, 360, shade), 0.0);
    EXPECT_EQ(ShareOf(shot, 600, 255, 800, 300, shade), 0.0);
}

TEST_F(EndToEnd, TheInterfaceShowsTheZoneWithTheConsoleOneKeyAwayAndFades) {
    // The program runs on the interface manager: the zone's screen alone,
    // the console band after its key, a black frame after "fadeout 1"; each
    // frame is kept by Scroll Lock next to an older screenshot, which stays.
    PlaceSampleZone(data);
    const std::vector<std::uint8_t> older = {'o', 'l', 'd'};
    testsupport::WriteBytes((data / "shot0000.bmp").string(), older);
    const std::vector<std::uint8_t> keyboard = testsupport::ReadBytes((data / "config" / "keyboard.ini").string());
    ASSERT_FALSE(keyboard.empty());
    ASSERT_FALSE(fs::exists(data / "config" / "tutorial.ini"));
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe wait:500 key:ScrollLock wait:300 key:` wait:300 "
                                            "key:ScrollLock wait:300 text:anvilheart key:Return "
                                            "text:fadeout%201 key:Return key:` wait:500 key:ScrollLock "
                                            "wait:300 key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    // 4. "quit" ends the run cleanly; the key bindings nobody changed are
    // left as they were, and the tutorial topics are written.
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(testsupport::ReadBytes((data / "config" / "keyboard.ini").string()), keyboard);
    EXPECT_TRUE(fs::exists(data / "config" / "tutorial.ini")) << log;
    EXPECT_EQ(testsupport::ReadBytes((data / "shot0000.bmp").string()), older);
    EXPECT_FALSE(fs::exists(data / "shot0004.bmp"));

    const auto sky = [](int r, int g, int b) { return b >= 0x90 && b > r + 20 && b >= g; };
    const auto consoleBack = [](int r, int g, int b) { return r == 0x28 && g == 0x28 && b == 0x28; };
    const auto black = [](int r, int g, int b) { return r == 0 && g == 0 && b == 0; };
    // 1. The zone fills the frame: sky where the console's band would be.
    const Bitmap zone = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(zone.width, 800) << log;
    ASSERT_EQ(zone.height, 600);
    EXPECT_GT(ShareOf(zone, 0, 60, 800, 190, sky), 0.9);
    EXPECT_EQ(ShareOf(zone, 0, 60, 800, 150, consoleBack), 0.0);
    // 2. The console key shows the console's band over the zone.
    const Bitmap console = ReadBitmap((data / "shot0002.bmp").string());
    ASSERT_EQ(console.width, 800) << log;
    EXPECT_GT(ShareOf(console, 400, 20, 800, 100, consoleBack), 0.9);
    EXPECT_GT(ShareOf(console, 0, 155, 800, 190, sky), 0.9);
    // 3. Faded out, with the console hidden again: black below the chat lines.
    const Bitmap faded = ReadBitmap((data / "shot0003.bmp").string());
    ASSERT_EQ(faded.width, 800) << log;
    EXPECT_EQ(ShareOf(faded, 0, 120, 800, 600, black), 1.0);
    EXPECT_EQ(ShareOf(faded, 0, 0, 800, 600, consoleBack), 0.0);
}

// The peer text of a loopback port as the host's log names it.
TEST_F(EndToEnd, TheSoftwareCursorIsDrawnAtThePointer) {
    // After the zone's load (whose loading stages hide the cursor until the
    // movie closes), the pointer moves to (400, 300): the default shape's
    // wedge (x <= y in the top three quarters of its 32-pixel cell, hot spot
    // at its top-left corner) hangs from that point in its own colour.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe wait:300 move:400,300 wait:500 key:ScrollLock wait:500 "
                                            "key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap shot = ReadBitmap((data / "shot0000.bmp").string());
    ASSERT_EQ(shot.width, 800) << log;
    ASSERT_EQ(shot.height, 600);
    ASSERT_GE(shot.bits, 24);
    const std::uint32_t colour = writers::CursorColour(0, 0) & 0xFFFFFFu;
    const auto isCursor = [colour](std::uint32_t p) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 1)
                return false;
        return true;
    };
    struct Case {
        int dx, dy;
    };
    // The wedge's corners, its edge and its inside.
    for (const Case& c : {Case{0, 0}, Case{0, 23}, Case{23, 23}, Case{5, 5}, Case{3, 20}, Case{12, 18}})
        EXPECT_TRUE(isCursor(shot.Pixel(400 + c.dx, 300 + c.dy)))
            << c.dx << "," << c.dy << ": " << std::hex << shot.Pixel(400 + c.dx, 300 + c.dy);
    // Nothing of the shape stands above the pointer or left of it.
    int above = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 800; ++x)
            above += isCursor(shot.Pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(above, 0);
    int left = 0;
    for (int y = 300; y < 324; ++y)
        for (int x = 360; x < 400; ++x)
            left += isCursor(shot.Pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(left, 0);
}

TEST_F(EndToEnd, AThreadedCursorFollowsThePointerForTwoSeconds) {
    // With "FPSIndependentCursor" on, the cursor's thread shows it between
    // frames through a context of its own, or, where the system lets only
    // one thread draw to the window, the cursor is drawn with each frame and
    // the log says so. Either way the pointer's moves over two seconds end
    // with the cursor at the last place and the program ends cleanly.
    PlaceSampleZone(data);
    {
        fs::create_directories(data / "settings");
        SettingsStore store((data / "settings" / "settings.cfg").string());
        ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\General Settings", "FPSIndependentCursor",
                              SettingValue::DWord(1)));
    }
    std::string moves;
    for (int i = 0; i < 20; ++i)
        moves += "move:" + std::to_string(100 + 25 * i) + "," + std::to_string(120 + 10 * i) + " wait:100 ";
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe wait:300 " + moves + "move:600,350 wait:500 "
                                            "key:ScrollLock wait:500 key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const bool ownContext = log.find("cannot draw to the window") == std::string::npos;
    if (!ownContext) {
        EXPECT_NE(log.find("drawn with each frame"), std::string::npos) << log;
    }
    const Bitmap shot = ReadBitmap((data / "shot0000.bmp").string());
    ASSERT_EQ(shot.width, 800) << log;
    ASSERT_GE(shot.bits, 24);
    const std::uint32_t colour = writers::CursorColour(0, 0) & 0xFFFFFFu;
    const auto isCursor = [colour](std::uint32_t p) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 1)
                return false;
        return true;
    };
    struct Case {
        int dx, dy;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 23}, Case{23, 23}, Case{5, 5}, Case{12, 18}})
        EXPECT_TRUE(isCursor(shot.Pixel(600 + c.dx, 350 + c.dy))) << c.dx << "," << c.dy;
    // Only one cursor in the frame: none left where the pointer went before.
    int elsewhere = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (!(x >= 600 && x < 632 && y >= 350 && y < 382))
                elsewhere += isCursor(shot.Pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(EndToEnd, TheConsolesFpsCommandShowsTheFrameRatePanel) {
    // "fps 1" shows the frame-rate panel at the top right of the virtual
    // screen: white text ("FPS:" and the rate) over the sky, where the frame
    // before the command had none.
    const ZoneShots shots = ZoneShotsAround("text:fps%201 key:Return key:` wait:1000");
    ASSERT_FALSE(HasFailure());
    const Bitmap& before = shots.before;
    const Bitmap& after = shots.after;
    const auto white = [](int r, int g, int b) { return r >= 0xF0 && g >= 0xF0 && b >= 0xF0; };
    EXPECT_EQ(ShareOf(before, 730, 10, 800, 28, white), 0.0);
    EXPECT_GT(ShareOf(after, 730, 10, 800, 28, white), 0.03);
    // The text keeps to the panel.
    EXPECT_EQ(ShareOf(after, 600, 30, 800, 60, white), 0.0);
}

TEST_F(EndToEnd, AScriptsPoisonFogShowsOverTheLakeInTheStartView) {
    // A console script makes a "PoisonFog" source of size 6 on the lake in
    // the start view: the server world's particle effect reaches the client
    // world, whose mirror lays the poison cloud's disc of puffs. The frame
    // after it shows the poison atlas's colours where the disc lies and
    // nowhere else.
    const ZoneShots shots =
        ZoneShotsAround("text:anvilheart key:Return wait:200 "
                        "text:@CreateParticleSource(-1,34,88,0,6,\"PoisonFog\") key:Return "
                        "key:` wait:1500");
    ASSERT_FALSE(HasFailure());
    const Bitmap& before = shots.before;
    const Bitmap& after = shots.after;
    // The atlas's cells have red channels of 100, 160 and 220 over most of
    // their area, blended at alpha 160; nothing of the lake, the grass or
    // the hills is that red, and the sky is told apart by its blue.
    const auto poison = [](int r, int, int b) { return r > 80 && !(b >= 0x90 && b > r + 20); };
    const auto sky = [](int r, int g, int b) { return b >= 0x90 && b > r + 20 && b >= g; };
    // The hut beyond the lake (565..670 x 255..345) and the stone on the ridge
    // left of it (205..260 x 170..202) are left out: lit, their walls may be
    // as red as the atlas.
    const auto noPoison = [&](const Bitmap& shot, int left, int top, int right, int bottom) {
        const int objects[2][4] = {{565, 255, 670, 345}, {205, 170, 260, 202}};
        int hits = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                bool inside = false;
                for (const auto& o : objects)
                    inside = inside || (x >= o[0] && x < o[2] && y >= o[1] && y < o[3]);
                const std::uint32_t p = shot.Pixel(x, y);
                hits += !inside && poison(int(p >> 16), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
            }
        return hits;
    };
    EXPECT_EQ(noPoison(before, 0, 155, 800, 600), 0);
    // The disc of radius 6 at (34, 88) lies on the lake in the lower middle.
    // Its puffs lie at random within their cells and cycle through the
    // atlas's frames, so how much of the rectangle they cover changes from
    // frame to frame (a loaded run gave 0.29); without the cloud it is none.
    EXPECT_GT(ShareOf(after, 320, 440, 480, 540, poison), 0.15);
    // Beside and above it nothing changed.
    EXPECT_EQ(noPoison(after, 0, 190, 200, 600), 0);
    EXPECT_EQ(noPoison(after, 600, 190, 800, 600), 0);
    EXPECT_EQ(noPoison(after, 0, 155, 800, 380), 0);
    EXPECT_GT(ShareOf(after, 0, 155, 800, 190, sky), 0.9);
}

// The share of a rectangle's pixels whose change from `before` to `after`
// (the sum of the channels' differences) passes the test.
template <class Test>
double ChangeShare(const Bitmap& before, const Bitmap& after, int left, int top, int right, int bottom, Test test) {
    int hits = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t a = before.Pixel(x, y), b = after.Pixel(x, y);
            int change = 0;
            for (int shift : {0, 8, 16})
                change += int((b >> shift) & 0xFF) - int((a >> shift) & 0xFF);
            hits += test(change) ? 1 : 0;
            ++all;
        }
    return all ? double(hits) / all : 0.0;
}

TEST_F(EndToEnd, AScriptsLightningBlastFlashesOnTheBankRightOfTheLake) {
    // A console script makes a "LightningBlast" source of size 4 on the
    // grass right of the lake: the server world's effect reaches the client
    // world, whose mirror runs the tendril light. Its flash lasts about a
    // second (ten ticks of tendrils, then their sparks die), so the frame is
    // taken a fifth of a second after the console closes. It is much brighter
    // where the tendrils flash; the sky and the far hills stay as they were.
    // A third frame, three seconds later, shows the fire print it leaves.
    const ZoneShots shots = ZoneShotsAround(
        "text:anvilheart key:Return wait:200 text:@CreateParticleSource(-1,46,76,0,4,\"LightningBlast\") "
        "key:Return key:` wait:200 key:ScrollLock wait:3000");
    ASSERT_FALSE(HasFailure());
    const Bitmap& before = shots.before;
    const Bitmap& after = shots.after;
    const Bitmap later = ReadBitmap((data / "shot0002.bmp").string());
    ASSERT_EQ(later.width, 800) << shots.log;
    const auto brighter = [](int change) { return change > 120; };
    EXPECT_GT(ChangeShare(before, after, 600, 380, 800, 560, brighter), 0.05);
    // Nothing flashes left of the blast's rising sparks: not in the sky
    // (below the console's message line), whose shades drift with the time
    // of day, and not on the hills behind the lake.
    EXPECT_EQ(ChangeShare(before, after, 0, 40, 560, 330, brighter), 0.0);
    // Three seconds on the tendrils are gone and the blast's scorch print
    // darkens the grass where it struck (a loaded run: 0.58 of the band);
    // the hills and the sky (below the two screenshot lines) stay as they
    // were.
    const auto darker = [](int change) { return change < -30; };
    EXPECT_GT(ChangeShare(before, later, 700, 450, 800, 510, darker), 0.25);
    EXPECT_EQ(ChangeShare(before, later, 0, 60, 560, 330, darker), 0.0);
    EXPECT_EQ(ChangeShare(before, later, 0, 60, 560, 330, brighter), 0.0);
}

std::string LoopbackPeer(int port) {
    return NetAddressToText(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port)));
}

// Steps a guest until its link to the host exists; false after the limit.
bool ConnectGuest(nettest::RemoteGuest& guest, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!guest.IsConnected() && std::chrono::steady_clock::now() < deadline) {
        guest.Step(0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return guest.IsConnected();
}

// Steps a guest until the host's log drops it; false after the limit.
bool WaitForDrop(nettest::RemoteGuest& guest, const fs::path& hostLog, int milliseconds) {
    const std::string at = " at " + LoopbackPeer(guest.GetLocalPort());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (int step = 0;; ++step) {
        guest.Step(0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (step % 10 == 0) {
            std::istringstream lines(ReadText(hostLog));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("Disconnecting player ", 0) == 0 && line.size() >= at.size() &&
                    line.compare(line.size() - at.size(), at.size(), at) == 0)
                    return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
}

TEST_F(EndToEnd, HostilePeersAreDroppedWhileTheHostingProcessServesItsGuests) {
    // A hosting process with an honest guest process; then hostile peers from
    // this test: random datagrams, a correct login cut at every length,
    // random records squeezed with a correct codec after a correct login,
    // oversized datagrams, replayed ones and spoofed ones.
    // Then a second guest process joins. The copies quit once the test
    // writes its flag file.
    const fs::path guestData = dir.path() / "guest";
    const fs::path lateData = dir.path() / "late";
    for (const fs::path& folder : {guestData, lateData})
        ASSERT_EQ(RunProgram({maker.string(), folder.string()}, dir.path(), {}, 120), 0);
    PlaceSampleZone(data);
    // The guests' client worlds load the zone's map from their own folders.
    PlaceSampleZone(guestData);
    PlaceSampleZone(lateData);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const std::string portValue = "MORVAITH_GAME_PORT=" + std::to_string(port);
    const fs::path done = dir.path() / "done.flag";
    const std::string quitWhenDone = " until:" + done.string() + " wait:500 text:quit key:Return";

    // The host quits after its guests, which would otherwise see it leave.
    const fs::path hostDone = dir.path() / "host-done.flag";
    std::vector<std::string> hostEnv =
        Environment("wait:3000 key:` text:anvilheart key:Return wait:200 text:server%20greenfold key:Return until:" +
                    hostDone.string() + " wait:500 text:quit key:Return");
    hostEnv.push_back(portValue);
    const fs::path hostErrors = dir.path() / "host.txt";
    const pid_t host = StartProgram({game.string()}, data, hostEnv, hostErrors);
    const bool hosted = WaitForText(hostErrors, "Hosting \"Greenfold\" on port " + std::to_string(port), 90);

    auto guestEnvironment = [&](const fs::path& folder) {
        std::vector<std::string> env = Environment(
            "wait:2000 key:` text:anvilheart key:Return wait:200 text:join%20127.0.0.1 key:Return" + quitWhenDone);
        env.push_back(portValue);
        for (std::string& value : env)
            if (value.rfind("MORVAITH_CONFIG_HOME=", 0) == 0)
                value = "MORVAITH_CONFIG_HOME=" + (folder / "settings").string();
            else if (value.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                value = "XDG_RUNTIME_DIR=" + folder.string();
        return env;
    };
    const fs::path guestErrors = dir.path() / "guest.txt";
    const fs::path lateErrors = dir.path() / "late.txt";
    pid_t guest = -1, late = -1;
    bool guestIn = false, lateIn = false;
    int cutDrops = 0, cuts = 0, recordGuests = 0, recordDrops = 0;
    if (hosted) {
        guest = StartProgram({game.string()}, guestData, guestEnvironment(guestData), guestErrors);
        // The host's zone, not the main menu's the guest starts in.
        guestIn = WaitForText(guestErrors, "world data received for \"greenfold.mpr\"", 120);
    }
    int replayedPort = 0;
    if (guestIn) {
        std::mt19937 random(32);
        const CNetAddress server = CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port));
        // Random datagrams from a socket of no session; half of them start
        // with one of the session's own kinds.
        {
            CUdpDatagramPort raw;
            ASSERT_TRUE(raw.GetSocket().OpenLoopback(0));
            std::uniform_int_distribution<int> size(0, 700);
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = 0; i < 20000; ++i) {
                std::vector<std::uint8_t> datagram(static_cast<std::size_t>(size(random)));
                for (auto& b : datagram)
                    b = static_cast<std::uint8_t>(byte(random));
                if (!datagram.empty() && i % 2 == 0)
                    datagram[0] = static_cast<std::uint8_t>(i / 2 % 8);
                raw.SendTo(server, datagram.data(), datagram.size());
                if (i % 20 == 19)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // A correct login, squeezed, cut at every length: each peer dropped.
        {
            CLzCodec codec;
            const auto login =
                gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), codec);
            for (std::size_t cut = 1; cut < login.size(); ++cut) {
                nettest::RemoteGuest bad(port);
                if (!ConnectGuest(bad, 20))
                    continue;
                ++cuts;
                bad.Send(
                    gamemsgwriter::Bytes(login.begin(), login.begin() + static_cast<std::ptrdiff_t>(cut)));
                cutDrops += WaitForDrop(bad, hostErrors, 10000) ? 1 : 0;
            }
            EXPECT_EQ(cuts, static_cast<int>(login.size()) - 1);
            EXPECT_EQ(cutDrops, cuts);
        }
        // After a correct login, random records under the peer's own codec.
        {
            const std::vector<std::uint8_t> ids = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                   0x09, 0x10, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                                   0x37, 0x38, 0x39, 0x3a, 0x3b, 0x40, 0x50, 0x11, 0xff};
            std::uniform_int_distribution<std::size_t> pickId(0, ids.size() - 1);
            std::uniform_int_distribution<int> payloadSize(0, 48);
            std::uniform_int_distribution<int> byte(0, 255);
            for (int g = 0; g < 12; ++g) {
                nettest::RemoteGuest bad(port);
                if (!ConnectGuest(bad, 20))
                    continue;
                ++recordGuests;
                CLzCodec out;
                bad.Send(
                    gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), out));
                bool dropped = WaitForDrop(bad, hostErrors, 300);
                for (int m = 0; m < 20 && !dropped; ++m) {
                    gamemsgwriter::Bytes records;
                    for (int r = 0; r < 3; ++r) {
                        gamemsgwriter::Bytes payload(static_cast<std::size_t>(payloadSize(random)));
                        for (auto& b : payload)
                            b = static_cast<std::uint8_t>(byte(random));
                        const auto record = gamemsgwriter::Record(ids[pickId(random)], payload);
                        records.insert(records.end(), record.begin(), record.end());
                    }
                    if (!bad.Send(gamemsgwriter::Squeeze(records, out)))
                        break;
                    dropped = WaitForDrop(bad, hostErrors, 100);
                }
                recordDrops += dropped || WaitForDrop(bad, hostErrors, 2000) ? 1 : 0;
            }
            EXPECT_EQ(recordGuests, 12);
            EXPECT_GT(recordDrops, 0);
        }
        // Oversized datagrams, up to the largest a UDP datagram can be.
        {
            CUdpDatagramPort raw;
            ASSERT_TRUE(raw.GetSocket().OpenLoopback(0));
            std::uniform_int_distribution<int> size(1000, 65000);
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = 0; i < 200; ++i) {
                std::vector<std::uint8_t> datagram(static_cast<std::size_t>(size(random)));
                for (auto& b : datagram)
                    b = static_cast<std::uint8_t>(byte(random));
                datagram[0] = static_cast<std::uint8_t>(i % 8);
                raw.SendTo(server, datagram.data(), datagram.size());
                if (i % 10 == 9)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Replays: a guest's datagrams (its session login, its game login and
        // a view message) sent again from its own address while it is
        // connected, then from another address.
        {
            nettest::RemoteGuest replayed(port);
            ASSERT_TRUE(ConnectGuest(replayed, 20));
            ASSERT_NE(replayed.GetPort(), nullptr);
            replayedPort = replayed.GetLocalPort();
            CLzCodec out;
            replayed.Send(
                gamemsgwriter::Squeeze(gamemsgwriter::Login(100, "Tango", "Plain blue kite", 0), out));
            replayed.Send(gamemsgwriter::Squeeze(gamemsgwriter::ViewPosition(3.0f, 4.0f), out));
            WaitForDrop(replayed, hostErrors, 500);
            for (int r = 0; r < 3; ++r) {
                replayed.GetPort()->Replay();
                WaitForDrop(replayed, hostErrors, 200);
            }
            nettest::RecordingUdpPort elsewhere;
            ASSERT_TRUE(elsewhere.Open());
            elsewhere.sent = replayed.GetPort()->sent;
            elsewhere.Replay();
            WaitForDrop(replayed, hostErrors, 500);
        }
        // Spoofed: data and disconnect datagrams for links this address does
        // not have, with headers that look right.
        {
            CUdpDatagramPort raw;
            ASSERT_TRUE(raw.GetSocket().OpenLoopback(0));
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = 0; i < 400; ++i) {
                std::vector<std::uint8_t> datagram(i % 2 ? 5 : 11 + static_cast<std::size_t>(i % 40));
                for (auto& b : datagram)
                    b = static_cast<std::uint8_t>(byte(random));
                datagram[0] = static_cast<std::uint8_t>(i % 2);
                raw.SendTo(server, datagram.data(), datagram.size());
                if (i % 20 == 19)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // The server still serves: a second guest logs in and gets the zone.
        late = StartProgram({game.string()}, lateData, guestEnvironment(lateData), lateErrors);
        lateIn = WaitForText(lateErrors, "world data received for \"greenfold.mpr\"", 120);
    }
    testsupport::WriteBytes(done.string(), {1});
    const int lateCode = WaitForProgram(late, 120);
    const int guestCode = WaitForProgram(guest, 120);
    testsupport::WriteBytes(hostDone.string(), {1});
    const int hostCode = WaitForProgram(host, 120);

    const std::string hostLog = ReadText(hostErrors);
    const std::string guestLog = ReadText(guestErrors);
    const std::string lateLog = ReadText(lateErrors);
    ASSERT_TRUE(hosted) << hostLog;
    ASSERT_TRUE(guestIn) << guestLog;
    EXPECT_TRUE(lateIn) << lateLog;
    EXPECT_EQ(hostCode, 0) << hostLog;
    EXPECT_EQ(guestCode, 0) << guestLog;
    EXPECT_EQ(lateCode, 0) << lateLog;
    // The host's own player is 0 and the honest guest 1; both stay, and every
    // dropped peer is named.
    EXPECT_NE(hostLog.find("Accepted player 1"), std::string::npos);
    int drops = 0;
    std::istringstream lines(hostLog);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Disconnecting player ", 0) != 0)
            continue;
        ++drops;
        EXPECT_NE(line.find(" at 127.0.0.1:"), std::string::npos) << line;
        EXPECT_NE(line.rfind("Disconnecting player 0 ", 0), 0u) << line;
        EXPECT_NE(line.rfind("Disconnecting player 1 ", 0), 0u) << line;
    }
    EXPECT_GE(drops, cutDrops + recordDrops);
    // Replays and spoofs were refused with their lines, none of them fatal.
    EXPECT_TRUE(hostLog.find("DUPLICATE update received from " + LoopbackPeer(replayedPort)) !=
                    std::string::npos ||
                hostLog.find("SKIP too old update") != std::string::npos)
        << hostLog;
    EXPECT_NE(
        hostLog.find("ERROR: Ignoring login request for active session from " + LoopbackPeer(replayedPort)),
        std::string::npos);
    EXPECT_NE(hostLog.find("ERROR: Update from unknown host"), std::string::npos);
    // Neither guest lost its host or saw garbage from it.
    for (const std::string* log : {&guestLog, &lateLog})
        for (const char* text : {"CONNECTION LOST", "Disconnecting client", "Connection failed"})
            EXPECT_EQ(log->find(text), std::string::npos) << text << "\n" << *log;
}

TEST_F(EndToEnd, SecondCopyEndsWithMinusOne) {
    platform::SingleInstanceLock running;
    ASSERT_EQ(running.Acquire("morvaith.lock", data.string()),
              platform::SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(RunProgram({game.string()}, data, Environment(""), 120), 255);
}

} // namespace

// The words of a world report's unit line: key, position, motivation kind,
// action state and hit points, by key.
struct ReportedUnit {
    float x = 0.0f, y = 0.0f;
    int motivation = -1, action = -1;
    float hp = 0.0f;
    int posture = -1;
};
std::map<int, ReportedUnit> ReportedUnits(const std::string& report, int* tick) {
    std::map<int, ReportedUnit> units;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "tick") {
            words >> *tick;
            continue;
        }
        int key = 0, kind = 0;
        float z = 0.0f;
        ReportedUnit u;
        if (word != "object" || !(words >> key >> kind >> u.x >> u.y >> z) || kind != 80)
            continue;
        std::string m, a, h;
        if (words >> m >> u.motivation >> a >> u.action >> h >> u.hp && m == "motivation" && a == "action" &&
            h == "hp") {
            // Named values follow: the weapon slot, then the posture.
            std::string name;
            int value = 0;
            while (words >> name >> value)
                if (name == "posture")
                    u.posture = value;
            units[key] = u;
        }
    }
    return units;
}

TEST_F(EndToEnd, TheSampleZonesUnitsPatrolAndReactUnderTheirBrains) {
    // The program on the sample zone with a fixed seed writes reports of its
    // server world at several ticks, then quits. The wolf that hears the
    // elder's walk investigates for a few dozen ticks before it sees him, so
    // the first hundred ticks are reported every ten.
    PlaceSampleZone(data);
    const int ticks[] = {20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 300};
    std::string input;
    for (int tick : ticks)
        input += "report:" + std::to_string(tick) + ":" + (dir.path() / ("report" + std::to_string(tick))).string() + " ";
    input += "until:" + (dir.path() / "report300").string() + " key:` text:quit key:Return";
    std::vector<std::string> environment = Environment(input);
    environment.push_back("MORVAITH_SEED=4242");
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, environment, 300, errors);
    EXPECT_EQ(code, 0) << ReadText(errors);

    std::vector<std::map<int, ReportedUnit>> reports;
    for (int tick : ticks) {
        const std::string text = ReadText(dir.path() / ("report" + std::to_string(tick)));
        ASSERT_EQ(text.rfind("zone greenfold", 0), 0u) << text;
        int reported = -1;
        reports.push_back(ReportedUnits(text, &reported));
        // Written at the first tick the world reached.
        EXPECT_EQ(reported, tick) << text;
        for (int key : {200, 201, 203, 204, 205})
            EXPECT_EQ(reports.back().count(key), 1u) << key << "\n" << text;
    }
    // The patrolling units (the villager, the prowling wolf) move between reports.
    for (int key : {200, 205}) {
        int moves = 0;
        for (std::size_t i = 1; i < reports.size(); ++i) {
            const ReportedUnit& a = reports[i - 1][key];
            const ReportedUnit& b = reports[i][key];
            moves += std::hypot(a.x - b.x, a.y - b.y) > 0.5f ? 1 : 0;
        }
        EXPECT_GE(moves, 4) << key;
    }
    // A wolf (the villagers' enemies) investigates what it heard (Suspection, kind 3).
    bool investigating = false;
    for (const auto& report : reports)
        for (const auto& [key, unit] : report)
            investigating = investigating || ((key == 201 || key == 203 || key == 205) && unit.motivation == 3);
    EXPECT_TRUE(investigating);
}

TEST_F(EndToEnd, TheSampleZonesUnitsFightUnderTheirBrainsUntilTheFightEnds) {
    // The sample zone with a fixed seed, reported every 25 ticks: the wolves
    // and villagers who meet fight under their brains, and the fight ends
    // with a fighter dead.
    PlaceSampleZone(data);
    std::vector<int> ticks;
    for (int tick = 25; tick <= 600; tick += 25)
        ticks.push_back(tick);
    std::string input;
    for (int tick : ticks)
        input += "report:" + std::to_string(tick) + ":" + (dir.path() / ("fight" + std::to_string(tick))).string() + " ";
    input += "until:" + (dir.path() / "fight600").string() + " key:` text:quit key:Return";
    std::vector<std::string> environment = Environment(input);
    environment.push_back("MORVAITH_SEED=4242");
    const fs::path errors = dir.path() / "stderr.txt";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, environment, 300, errors);
    EXPECT_EQ(code, 0) << ReadText(errors);

    std::vector<std::map<int, ReportedUnit>> reports;
    for (int tick : ticks) {
        const std::string text = ReadText(dir.path() / ("fight" + std::to_string(tick)));
        int reported = -1;
        reports.push_back(ReportedUnits(text, &reported));
        ASSERT_EQ(reported, tick) << text;
    }
    // A unit of each side in Aggression (kind 4) and attacking (action 3).
    const std::set<int> villagers = {200, 204, 206, 207, 208}, wolves = {201, 203, 205};
    bool villagerAttacks = false, wolfAttacks = false;
    for (const auto& report : reports)
        for (const auto& [key, unit] : report) {
            const bool attacking = unit.motivation == 4 && unit.action == 3;
            villagerAttacks = villagerAttacks || (attacking && villagers.count(key));
            wolfAttacks = wolfAttacks || (attacking && wolves.count(key));
        }
    EXPECT_TRUE(villagerAttacks);
    EXPECT_TRUE(wolfAttacks);
    // Hit points fall between reports, and the fight ends: a fighter that
    // started whole lies dead (no hit points, no motivation) in the last one.
    bool fell = false;
    for (std::size_t i = 1; i < reports.size(); ++i)
        for (const auto& [key, unit] : reports[i])
            fell = fell || (reports[i - 1].count(key) && unit.hp < reports[i - 1].at(key).hp);
    EXPECT_TRUE(fell);
    // Both sides draw blood in the fight: some villager and some wolf have
    // fewer hit points than in the report before, and were in Aggression in
    // one of the two (the torch by the road burns a wolf that passes it).
    bool villagerHurt = false, wolfHurt = false;
    for (std::size_t i = 1; i < reports.size(); ++i)
        for (const auto& [key, unit] : reports[i]) {
            const auto before = reports[i - 1].find(key);
            const bool hurt = before != reports[i - 1].end() && unit.hp < before->second.hp &&
                              (unit.motivation == 4 || before->second.motivation == 4);
            villagerHurt = villagerHurt || (hurt && villagers.count(key));
            wolfHurt = wolfHurt || (hurt && wolves.count(key));
        }
    EXPECT_TRUE(villagerHurt);
    EXPECT_TRUE(wolfHurt);
    int dead = 0;
    for (const auto& [key, unit] : reports.back())
        if (unit.hp <= 0.0f && unit.motivation == -1 && reports.front().count(key) && reports.front().at(key).hp > 0.0f)
            ++dead;
    EXPECT_GE(dead, 1);
}

// The camera line of a report: the eye, the turn about the vertical, the
// pitch and the distance.
struct ReportedCamera {
    bool found = false;
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 0, distance = 0;
    // The point it looks at.
    bool hasTarget = false;
    float tx = 0, ty = 0, tz = 0;
};
ReportedCamera CameraOf(const std::string& report) {
    ReportedCamera c;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, yaw, pitch, distance;
        words >> word;
        if (word == "camera" &&
            words >> c.x >> c.y >> c.z >> yaw >> c.yaw >> pitch >> c.pitch >> distance >> c.distance) {
            c.found = yaw == "yaw" && pitch == "pitch" && distance == "distance";
            std::string target;
            c.hasTarget = words >> target >> c.tx >> c.ty >> c.tz && target == "target";
        }
    }
    return c;
}

TEST_F(EndToEnd, TheCameraAnswersTheArrowKeysTheRightDragAndTheWheel) {
    // On the sample zone's camera view: the Up arrow held for a second moves
    // the camera forward; a right drag to the right turns it; three wheel
    // notches forward multiply its distance by 1.05 to the power -3 (the
    // sample set's zoom settings are 1), within its limits.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const auto report = [&](int n) { return (dir.path() / ("camera" + std::to_string(n))).string(); };
    const auto step = [&](int n, int tick = 0) {
        return " report:" + std::to_string(tick) + ":" + report(n) + " until:" + report(n) + " ";
    };
    // The server places the party's camera as the party enters, in its first
    // ticks; the keys and the drag come after it, at tick 40, or the server's
    // placement would undo them on a machine slow to get there.
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe wait:500" + step(0, 40) + "keydown:Up wait:1000 keyup:Up wait:1500" +
                                            step(1) + "move:400,300 down:right wait:100 move:450,300 wait:100 "
                                            "move:500,300 wait:100 move:550,300 wait:100 up:right wait:1500" +
                                            step(2) + "wheel:3 wait:200" + step(3) + "key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    ReportedCamera c[4];
    for (int n = 0; n < 4; ++n) {
        c[n] = CameraOf(ReadText(report(n)));
        ASSERT_TRUE(c[n].found) << n << "\n" << ReadText(report(n)) << log;
    }
    // Forward: along the view's ground direction, not across it.
    const float fx = -std::sin(c[1].yaw), fy = std::cos(c[1].yaw);
    const float along = (c[1].x - c[0].x) * fx + (c[1].y - c[0].y) * fy;
    const float across = (c[1].x - c[0].x) * fy - (c[1].y - c[0].y) * fx;
    EXPECT_GT(along, 1.0f) << log;
    EXPECT_LT(std::abs(across), 0.25f * along);
    // The drag turned the camera; the zoom did not.
    EXPECT_GT(std::abs(std::remainder(c[2].yaw - c[1].yaw, 2 * 3.14159265f)), 0.05f);
    EXPECT_NEAR(c[3].yaw, c[2].yaw, 1e-3);
    const float zoomed = std::clamp(c[2].distance * std::pow(1.05f, -3.0f), 3.0f, 80.0f);
    EXPECT_NEAR(c[3].distance, zoomed, 0.01f * zoomed) << c[2].distance;
}

TEST_F(EndToEnd, AClickOnTheMinimapMovesTheCameraThere) {
    // On the campaign's first game zone (8 x 8 sectors, 256 world units) the
    // minimap starts at zoom 1: its rim of 64 pixels reaches 0.4 of the
    // zone, so a click 40 pixels right of its centre (700, 80) asks for the
    // point 64 world units east of where the camera looks, and the camera
    // stops following the hero to look there.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const auto report = [&](int n) { return (dir.path() / ("minimap" + std::to_string(n))).string(); };
    const auto step = [&](int n, int tick = 0) {
        return " report:" + std::to_string(tick) + ":" + report(n) + " until:" + report(n) + " ";
    };
    const int code =
        RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                   Environment("wait:500 zone:Greenfold" + step(0, 60) + "move:740,80 click:left wait:300" +
                               step(1) + "wait:500" + step(2) + "key:` text:quit key:Return"),
                   240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    ReportedCamera c[3];
    for (int n = 0; n < 3; ++n) {
        c[n] = CameraOf(ReadText(report(n)));
        ASSERT_TRUE(c[n].found && c[n].hasTarget) << n << "\n" << ReadText(report(n)) << log;
    }
    EXPECT_NEAR(c[1].tx, c[0].tx + 64.0f, 1.0f) << log;
    EXPECT_NEAR(c[1].ty, c[0].ty, 1.0f) << log;
    // It stays there: nothing follows the hero any more.
    EXPECT_NEAR(c[2].tx, c[1].tx, 0.01f);
    EXPECT_NEAR(c[2].ty, c[1].ty, 0.01f);
}

// The rectangles a report's last frame left to pick, by object key.
std::map<int, std::array<int, 4>> ReportedPicks(const std::string& report) {
    std::map<int, std::array<int, 4>> picks;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        int key = 0, classCode = 0;
        std::array<int, 4> rect{};
        if (words >> word >> key >> classCode >> rect[0] >> rect[1] >> rect[2] >> rect[3] && word == "pick")
            picks[key] = rect;
    }
    return picks;
}

TEST_F(EndToEnd, AClickedHeroWalksToTheGroundClickedNext) {
    // Started on the sample map, the campaign's zone on it brings the
    // party's hero, and the camera starts on it. A first run finds where the
    // hero is drawn: the rectangle its figure leaves to pick. In a second
    // run a Shift click on its portrait takes the selection away, a click in
    // the middle of that rectangle selects the hero again through the
    // world's pick, and a click on open ground below the middle of the view
    // sends it there: the server's reports show it walking to the clicked
    // point. A hero that could not be picked stays unselected and where it
    // was.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const auto report = [&](int n) { return (dir.path() / ("hero" + std::to_string(n))).string(); };
    const auto step = [&](int n, int tick = 0) {
        return " report:" + std::to_string(tick) + ":" + report(n) + " until:" + report(n) + " ";
    };
    const auto heroOf = [](const std::map<int, ReportedUnit>& units) {
        // The hero: the unit the player's orders drive (motivation 6).
        int hero = -1;
        for (const auto& [key, unit] : units)
            if (unit.motivation == 6)
                hero = key;
        return hero;
    };
    // The zone's world counts its ticks from its start; the party has
    // walked in well before tick 60, and stands there until it is ordered.
    int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                          Environment("wait:500 zone:Greenfold" + step(9, 60) + "key:` text:quit key:Return"),
                          240, errors);
    std::string log = ReadText(errors);
    ASSERT_EQ(code, 0) << log;
    int tick = -1;
    const std::string look = ReadText(report(9));
    const int heroKey = heroOf(ReportedUnits(look, &tick));
    ASSERT_GE(heroKey, 0) << look << log;
    const auto picks = ReportedPicks(look);
    ASSERT_EQ(picks.count(heroKey), 1u) << "the hero leaves no rectangle to pick\n" << look;
    const std::array<int, 4>& rect = picks.at(heroKey);
    ASSERT_LT(rect[0], rect[2]) << look;
    ASSERT_LT(rect[1], rect[3]) << look;
    const int hx = (rect[0] + rect[2]) / 2, hy = (rect[1] + rect[3]) / 2;
    ASSERT_TRUE(hx >= 0 && hx < 800 && hy >= 0 && hy < 500) << hx << "," << hy << "\n" << look;
    // The ground click lands beside the hero, not on it.
    ASSERT_FALSE(400 >= rect[0] && 400 < rect[2] && 420 >= rect[1] && 420 < rect[3]) << look;

    // The last report waits for a tick, not a time, so a loaded machine
    // gives the hero as many steps as any other: the clicks come some ten
    // ticks after tick 60, and the walk takes well under a hundred.
    const std::string heroPoint = " move:" + std::to_string(hx) + "," + std::to_string(hy) + " ";
    code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                      Environment("wait:500 zone:Greenfold" + step(0, 60) +
                                  "keydown:Left%20Shift move:420,515 click:left keyup:Left%20Shift wait:300" +
                                  heroPoint + "click:left wait:300 move:400,420 click:left wait:300" +
                                  step(1) + step(2, 240) + "key:` text:quit key:Return"),
                      240, errors);
    log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    std::map<int, ReportedUnit> units[3];
    for (int n = 0; n < 3; ++n) {
        tick = -1;
        units[n] = ReportedUnits(ReadText(report(n)), &tick);
        ASSERT_GE(tick, 0) << n << "\n" << ReadText(report(n)) << log;
    }
    const int hero = heroOf(units[0]);
    ASSERT_EQ(hero, heroKey) << ReadText(report(0)) << log;
    ASSERT_EQ(units[2].count(hero), 1u);
    // The new game's hero enters alive, with hit points to lose.
    EXPECT_GT(units[0].at(hero).hp, 0.0f) << ReadText(report(0));
    // The camera starts on the hero: its eye stands within its distance.
    const ReportedCamera camera = CameraOf(ReadText(report(0)));
    ASSERT_TRUE(camera.found);
    EXPECT_LT(std::hypot(camera.x - units[0].at(hero).x, camera.y - units[0].at(hero).y),
              camera.distance + 1.0f)
        << ReadText(report(0));
    // It is drawn where the first run drew it, give or take a pixel: the
    // click lands on it.
    const auto again = ReportedPicks(ReadText(report(0)));
    ASSERT_EQ(again.count(hero), 1u) << ReadText(report(0));
    const std::array<int, 4>& now = again.at(hero);
    EXPECT_TRUE(hx >= now[0] && hx < now[2] && hy >= now[1] && hy < now[3]) << ReadText(report(0));
    // The clicked point, as the battle screen logs a plain ground click
    // given to a selected hero.
    const std::size_t at = log.rfind("Terrain Coords ");
    ASSERT_NE(at, std::string::npos) << "no hero was selected for the ground click\n" << log;
    float gx = 0, gy = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Terrain Coords %f %f", &gx, &gy), 2) << log;
    const ReportedUnit& from = units[0].at(hero);
    const ReportedUnit& to = units[2].at(hero);
    const float start = std::hypot(gx - from.x, gy - from.y);
    const float end = std::hypot(gx - to.x, gy - to.y);
    EXPECT_GT(start, 3.0f) << gx << "," << gy << " from " << from.x << "," << from.y;
    EXPECT_LT(end, 1.5f) << gx << "," << gy << " hero at " << to.x << "," << to.y << "\n" << log;
}

// Puts a one-keyframe camera path into the sample data's camera folder: a
// script's PlayCamera of it sets the camera there and leaves it.
void WriteView(const fs::path& data, const std::string& name, const float eye[3], const float point[3]) {
    fs::create_directories(data / "camera");
    campathwriter::WritePathFile((data / "camera" / name).string(), {campathwriter::ViewFrom(eye, point)});
}

TEST_F(EndToEnd, TheSampleFiresSmokeRisesInItsAtlasColoursAboveTheFire) {
    // The sample zone's smoke source (8193, "TendriSmoke") stands over the
    // fire at (62, 60), which the start view does not show. A console script
    // plays a camera path that looks at the fire from the road south of it.
    // The smoke's puffs show their atlas cells, whose purples and pinks
    // (green below red and blue) nothing else of the zone has: they fill part
    // of the band above the fire, drift east with the wind, and show nowhere
    // left of it or below it; the start view has none.
    const float eye[3] = {62.0f, 48.0f, 25.0f}, fire[3] = {62.0f, 60.0f, 21.0f};
    WriteView(data, "fire.cam", eye, fire);
    const ZoneShots shots = ZoneShotsAround("text:anvilheart key:Return wait:200 "
                                            "text:@PlayCamera(\"fire.cam\") key:Return key:` wait:1500");
    ASSERT_FALSE(HasFailure());
    const auto atlas = [](int r, int g, int b) { return g + 20 < r && g + 20 < b; };
    // Below the console's message line.
    EXPECT_EQ(ShareOf(shots.before, 0, 40, 800, 600, atlas), 0.0);
    EXPECT_GT(ShareOf(shots.after, 300, 40, 640, 300, atlas), 0.03) << shots.log;
    EXPECT_EQ(ShareOf(shots.after, 0, 40, 280, 600, atlas), 0.0);
    EXPECT_EQ(ShareOf(shots.after, 0, 420, 800, 600, atlas), 0.0);
}

TEST_F(EndToEnd, AHitHerosNumberRisesRightOfItsHeadInItsPlayersRed) {
    // On the campaign's first zone the camera looks at the party's hero, who
    // stands where he entered. A console script hits him; a frame 0.7 s
    // later shows his number ("7", in red, the colour of a unit with a
    // player) up and right of his head: the pixels that turned red since the
    // frame before the hit lie there. A number is shown only over units the
    // player knows, and the villagers he cannot see from there show none.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string before = (dir.path() / "before").string(), after = (dir.path() / "after").string();
    const int code = RunProgram(
        {game.string(), "greenfold.mpr", "greenfold.mob"}, data,
        Environment("wait:500 zone:Greenfold report:60:" + before + " until:" + before +
                    " key:` text:anvilheart key:Return wait:200 key:` wait:300 key:ScrollLock wait:100 key:` "
                    "text:@InflictDamage(GetUnitOfPlayer(0,0),7) key:Return key:` wait:700 key:ScrollLock "
                    "report:0:" +
                    after + " until:" + after + " key:` text:quit key:Return"),
        240, errors);
    const std::string log = ReadText(errors);
    ASSERT_EQ(code, 0) << log;
    int tick = -1;
    int hero = -1;
    for (const auto& [key, unit] : ReportedUnits(ReadText(before), &tick))
        if (unit.motivation == 6)
            hero = key;
    ASSERT_GE(hero, 0) << ReadText(before) << log;
    const auto picks = ReportedPicks(ReadText(before));
    ASSERT_EQ(picks.count(hero), 1u) << ReadText(before);
    // He stands: the frame after the hit draws him where the first did.
    ASSERT_EQ(ReportedPicks(ReadText(after)).count(hero), 1u) << ReadText(after);
    const std::array<int, 4> rect = picks.at(hero);
    for (int i = 0; i < 4; ++i)
        ASSERT_NEAR(ReportedPicks(ReadText(after)).at(hero)[i], rect[i], 1) << ReadText(after);
    const Bitmap first = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap second = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(first.width, 800) << log;
    ASSERT_EQ(second.width, 800) << log;
    const auto turnedRed = [&](int x, int y) {
        const std::uint32_t p = first.Pixel(x, y), q = second.Pixel(x, y);
        const int r = int(q >> 16), g = int((q >> 8) & 0xFF), b = int(q & 0xFF);
        return r > g + 30 && r > b + 30 && r >= int(p >> 16) + 20;
    };
    // The head is the top of his figure; in 0.7 to 2 s the number rises 28 to
    // 80 pixels right of it and 23 to 67 up.
    const int cx = (rect[0] + rect[2]) / 2, top = rect[1];
    int count = 0, left = 800, right = -1, highest = 600, lowest = -1;
    for (int y = std::max(40, top - 90); y < top + 30; ++y)
        for (int x = std::max(0, cx - 40); x < std::min(800, cx + 120); ++x)
            if (turnedRed(x, y)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                highest = std::min(highest, y);
                lowest = std::max(lowest, y);
            }
    // One digit: 8 x 12 pixels, some of its cell darker than the rule.
    EXPECT_GE(count, 40) << "head at " << cx << "," << top << "\n" << log;
    EXPECT_GT((left + right) / 2, cx + 10) << left << ".." << right << " head " << cx;
    EXPECT_LT((highest + lowest) / 2, top + 5) << highest << ".." << lowest << " head top " << top;
    EXPECT_LE(right - left, 12);
}

TEST_F(EndToEnd, TheUnitPanelKeySwitchesToTheSelectedHerosStatistics) {
    // The zone starts with the party's first hero selected, so the unit panel
    // in the top left corner shows its figure. "D" (the panel's third mode)
    // switches the panel to the hero's statistics: lines of text in the
    // panel's colour where the figure stood.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string ready = (dir.path() / "tick60").string();
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zone:Greenfold report:60:" + ready + " until:" + ready +
                                            " key:ScrollLock wait:300 key:D wait:300 key:ScrollLock wait:300 "
                                            "key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap figure = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap stats = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(figure.width, 800) << log;
    ASSERT_EQ(stats.width, 800) << log;
    // The panel's text colour (0xA7D7E4 as a GDI colour), smoothed edges aside.
    const auto text = [](int r, int g, int b) {
        return std::abs(r - 0xE4) <= 12 && std::abs(g - 0xD7) <= 12 && std::abs(b - 0xA7) <= 12;
    };
    // Rows 35 to 185 of the panel: the figure in mode 0, the statistics lines
    // in mode 2 (the name above and the bars' numbers below stay out).
    const double statsText = ShareOf(stats, 25, 35, 175, 185, text);
    const double figureText = ShareOf(figure, 25, 35, 175, 185, text);
    EXPECT_GT(statsText, 0.01) << log;
    EXPECT_LT(figureText, statsText / 4);
}

TEST_F(EndToEnd, TheHerosPortraitShowsItsFaceAndBarsAndAClickOnItSelectsIt) {
    // The campaign's zone with its one hero: the portrait row stands at the
    // bottom centre, the hero's face (the sample "facem01") at its head, both
    // bars under it and the selection frame round it, since the zone starts
    // with the first hero selected. A Shift click on the portrait takes the
    // selection away and a plain click gives it back, as clicks on the hero
    // in the world would; then a ground click moves the hero there. The
    // clicks go to the portrait's top right, where the cursor hides nothing
    // that is looked at.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const auto report = [&](int n) { return (dir.path() / ("portrait" + std::to_string(n))).string(); };
    const auto step = [&](int n, int tick = 0) {
        return " report:" + std::to_string(tick) + ":" + report(n) + " until:" + report(n) + " ";
    };
    const std::string portrait = " move:420,515 ";
    const int code =
        RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                   Environment("wait:500 zone:Greenfold" + step(0, 60) + "frame key:ScrollLock wait:300" +
                               " keydown:Left%20Shift" + portrait + "click:left keyup:Left%20Shift wait:300 frame" +
                               " key:ScrollLock wait:300" + portrait + "click:left wait:300 frame" +
                               " key:ScrollLock wait:300 move:400,420 click:left wait:300" + step(1) +
                               step(2, 240) + "key:` text:quit key:Return"),
                   240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap shots[3] = {ReadBitmap((data / "shot0000.bmp").string()),
                             ReadBitmap((data / "shot0001.bmp").string()),
                             ReadBitmap((data / "shot0002.bmp").string())};
    for (const Bitmap& shot : shots) {
        ASSERT_EQ(shot.width, 800) << log;
        ASSERT_GE(shot.bits, 24);
    }
    const auto near = [](std::uint32_t got, std::uint32_t want, int tolerance) {
        for (int shift : {16, 8, 0})
            if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
                return false;
        return true;
    };
    const std::uint32_t face = writers::PortraitFaceColour(1, "");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Bitmap& shot = shots[n];
        // One hero: the portrait spans x 372..428; its head's middle shows
        // the face, the bars start at x 375.
        EXPECT_TRUE(near(shot.Pixel(392, 552), face, 24)) << std::hex << shot.Pixel(392, 552);
        EXPECT_TRUE(near(shot.Pixel(380, 589), writers::kHudHitPointStrip.colour, 24))
            << std::hex << shot.Pixel(380, 589);
        EXPECT_TRUE(near(shot.Pixel(380, 594), writers::kHudManaStrip.colour, 24))
            << std::hex << shot.Pixel(380, 594);
        // The frame's left edge: shown while the hero is selected.
        const bool framed = near(shot.Pixel(373, 570), writers::kHudPortraitFrame.colour, 24);
        EXPECT_EQ(framed, n != 1) << std::hex << shot.Pixel(373, 570);
    }
    // Then the ground click moved the selected hero to the clicked point.
    std::map<int, ReportedUnit> units[3];
    for (int n = 0; n < 3; ++n) {
        int tick = -1;
        units[n] = ReportedUnits(ReadText(report(n)), &tick);
        ASSERT_GE(tick, 0) << n << "\n" << ReadText(report(n)) << log;
    }
    int hero = -1;
    for (const auto& [key, unit] : units[0])
        if (unit.motivation == 6)
            hero = key;
    ASSERT_GE(hero, 0) << ReadText(report(0)) << log;
    ASSERT_EQ(units[2].count(hero), 1u);
    const std::size_t at = log.rfind("Terrain Coords ");
    ASSERT_NE(at, std::string::npos) << log;
    float gx = 0, gy = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Terrain Coords %f %f", &gx, &gy), 2) << log;
    const ReportedUnit& to = units[2].at(hero);
    EXPECT_LT(std::hypot(gx - to.x, gy - to.y), 1.5f)
        << gx << "," << gy << " hero at " << to.x << "," << to.y;
}

TEST_F(EndToEnd, TheHudDialsSetThePostureAndPauseTheGame) {
    // "1" selects the hero; a click on the posture dial's run sector sets
    // its posture, and the dial's pointer moves over that sector. A click on
    // the clock's pause sector stops the game: a move order then leaves the
    // hero in place for a second; a second click resumes and it walks.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const auto report = [&](int n) { return (dir.path() / ("dial" + std::to_string(n))).string(); };
    const auto step = [&](int n, int tick = 0) {
        return " report:" + std::to_string(tick) + ":" + report(n) + " until:" + report(n) + " ";
    };
    const std::string pauseSector = " move:745,585 click:left wait:300 ";
    const int code =
        RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                   Environment("wait:500 zone:Greenfold" + step(0, 60) +
                               "key:1 wait:300 move:11,544 click:left wait:300" + step(1) +
                               "move:400,300 frame key:ScrollLock wait:300" + pauseSector +
                               "move:400,420 click:left wait:300" + step(2) + "wait:1000" + step(3) +
                               pauseSector + step(4) + "wait:2000" + step(5) + "key:` text:quit key:Return"),
                   240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    std::map<int, ReportedUnit> units[6];
    for (int n = 0; n < 6; ++n) {
        int tick = -1;
        units[n] = ReportedUnits(ReadText(report(n)), &tick);
        ASSERT_GE(tick, 0) << n << "\n" << log;
    }
    int hero = -1;
    for (const auto& [key, unit] : units[0])
        if (unit.motivation == 6)
            hero = key;
    ASSERT_GE(hero, 0) << ReadText(report(0)) << log;
    for (int n = 1; n < 6; ++n)
        ASSERT_EQ(units[n].count(hero), 1u) << n;
    EXPECT_NE(units[0].at(hero).posture, 3);
    EXPECT_EQ(units[1].at(hero).posture, 3) << ReadText(report(1));
    // Paused: a second apart, the ordered hero has not moved.
    const ReportedUnit& a = units[2].at(hero);
    const ReportedUnit& b = units[3].at(hero);
    EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 0.01f) << log;
    // Resumed, it walks to the clicked point.
    const ReportedUnit& c = units[4].at(hero);
    const ReportedUnit& d = units[5].at(hero);
    EXPECT_GT(std::hypot(c.x - d.x, c.y - d.y), 0.5f) << log;

    const Bitmap dial = ReadBitmap((data / "shot0000.bmp").string());
    ASSERT_EQ(dial.width, 800) << log;
    ASSERT_EQ(dial.height, 600);
    const auto channel = [&](const Bitmap& shot, int x, int y, int shift) {
        return static_cast<int>((shot.Pixel(x, y) >> shift) & 0xFF);
    };
    // The run sector is lit (tint 1.0), the sneak sector dimmed (0.7): both
    // show the sectors' green.
    const int runGreen = channel(dial, 12, 541, 8), sneakGreen = channel(dial, 50, 567, 8);
    EXPECT_GT(runGreen, sneakGreen + 25) << runGreen << " " << sneakGreen;
    EXPECT_GT(sneakGreen, channel(dial, 50, 567, 16) + 40);
    // The pointer's red stands at the run sector's outer end.
    const auto red = [](int r, int g, int bl) { return r > 120 && r > 2 * g && r > 2 * bl; };
    EXPECT_GT(ShareOf(dial, 2, 518, 28, 540, red), 0.1);
}

TEST_F(EndToEnd, TheCampaignZonesExitShowsItsMotesWhiteThenReddishOnceThePartyOpensIt) {
    // The campaign's zone brings the party in at its entrance, beside the
    // exit to "Stonewatch": the first view looks over the exit's turned
    // rectangle, whose motes rise from the ground near the camera. A script
    // then sets the party's variable "z.Stonewatch" to 1, and the motes made
    // after it are tinted reddish. Both shots wait for the new zone's ticks,
    // so a loaded machine has run as many of them; by tick 120 every mote of
    // before the change has died.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string first = (dir.path() / "tick40").string();
    const std::string later = (dir.path() / "tick120").string();
    const int code = RunProgram(
        {game.string(), "greenfold.mpr", "greenfold.mob"}, data,
        Environment("zoneframe zone:Greenfold report:40:" + first + " until:" + first +
                    " key:ScrollLock wait:300 key:` text:anvilheart key:Return wait:200 "
                    "text:@GSSetVar(0,\"z.Stonewatch\",1) key:Return key:` report:120:" +
                    later + " until:" + later + " key:ScrollLock wait:300 key:` text:quit key:Return"),
        240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    // The camera stands over the entrance, east of the exit.
    const ReportedCamera camera = CameraOf(ReadText(first));
    ASSERT_TRUE(camera.found) << ReadText(first) << log;
    ASSERT_GT(camera.x, 110.0f) << ReadText(first);
    const Bitmap white = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap reddish = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(white.width, 800) << log;
    ASSERT_EQ(reddish.width, 800) << log;
    // The atlas's cells are blue (200) in half of them, added onto dark
    // grass and road that have no channel near that; tinted (1, 0.38, 0.38)
    // no cell keeps more than 75 of blue, and the red cells stand out.
    const auto blue = [](int, int, int b) { return b > 140; };
    const auto red = [](int r, int g, int b) { return r > 140 && g < 110 && b < 110; };
    // A loaded run's motes cover 1.5 to 2 percent of the rows near the
    // camera in either colour. The hero's portrait (its face, its bars and
    // the marker over it) stands in the middle of those rows: the bands
    // either side of it are measured.
    const auto besidePortrait = [](const Bitmap& shot, const auto& colour) {
        return (ShareOf(shot, 0, 440, 360, 600, colour) + ShareOf(shot, 440, 440, 800, 600, colour)) / 2.0;
    };
    EXPECT_GT(besidePortrait(white, blue), 0.004) << log;
    EXPECT_LT(besidePortrait(reddish, blue), 0.0005);
    EXPECT_GT(besidePortrait(reddish, red), 0.004);
    // The far ground lies outside the rectangle: no mote there (the unit
    // panel covers the top left corner up to x = 185 and its button's
    // tooltip, once shown, down to y = 48; the minimap covers the top right
    // corner from x = 620 down to y = 125).
    for (const Bitmap* shot : {&white, &reddish})
        for (const auto& [left, top, right] : {std::array{190, 52, 620}, std::array{620, 130, 800}}) {
            EXPECT_EQ(ShareOf(*shot, left, top, right, 340, blue), 0.0) << left << "," << top;
            EXPECT_EQ(ShareOf(*shot, left, top, right, 340, red), 0.0) << left << "," << top;
        }
}

// The particle types the client world's object `key` carries, as a report
// lists them; none when the object carries none.
std::vector<int> CarriedTypes(const std::string& report, std::int32_t key) {
    std::istringstream lines(report);
    const std::string prefix = "carries " + std::to_string(key) + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream words(line.substr(prefix.size()));
        std::vector<int> types;
        for (int type = 0; words >> type;)
            types.push_back(type);
        return types;
    }
    return {};
}

TEST_F(EndToEnd, SpellsAScriptCastsOnAVillagerShowTheirMarksOnItInTheClientWorld) {
    // A console script casts the sample spells "ha" and "co" on the standing
    // villager 200 with no caster. Their effect records (12 and 33) reach the
    // client world with the unit's state, and its copy carries the emitters
    // of the sight stars and the speed fog until they end 200 ticks later.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string before = (dir.path() / "tick20").string();
    const std::string after = (dir.path() / "tick120").string();
    const int code = RunProgram(
        {game.string(), "greenfold.mpr", "greenfold.mob"}, data,
        Environment("zoneframe report:20:" + before + " until:" + before +
                    " key:` text:anvilheart key:Return wait:200 "
                    "text:@CastSpellUnit(\"ha\",60,60,GetObject(200)) key:Return wait:200 "
                    "text:@CastSpellUnit(\"co\",60,60,GetObject(200)) key:Return report:120:" +
                    after + " until:" + after + " text:quit key:Return"),
        240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    ASSERT_NE(ReadText(before).find("object 200 "), std::string::npos) << ReadText(before) << log;
    EXPECT_EQ(CarriedTypes(ReadText(before), 200), std::vector<int>{}) << ReadText(before);
    EXPECT_EQ(CarriedTypes(ReadText(after), 200), (std::vector<int>{8260, 8267})) << ReadText(after) << log;
}

// The numbers console scripts printed on standard error, in order; the
// wolf's own line (its x at the ford, after its message) is left out.
std::vector<double> PrintedNumbers(const std::string& log) {
    static const std::regex number("^-?[0-9]+\\.[0-9]{6}$");
    std::vector<double> out;
    std::istringstream lines(log);
    bool wolfsLine = false;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, number) && !wolfsLine)
            out.push_back(std::stod(line));
        wolfsLine = line.find("The wolf has reached the ford") != std::string::npos;
    }
    return out;
}

TEST_F(EndToEnd, ALightningHurtsAVillagerAndLootingHisBodyPaysHisFixedMoney) {
    // Console script fragments on the sample zone: the elder's hit points,
    // a lightning cast at him, his hit points again, then every body there
    // is looted (the traveller's), the party's money read, the elder killed
    // and looted, and the money read again: his prototype pays a fixed 25.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    // "lootall" acts at once, a script line at the server's next tick: the
    // kill is given time to land. The zone's own fights go on meanwhile, so
    // who lies dead is read just before the last loot and again after it:
    // every body of the first reading is looted, and none beyond the second.
    auto typed = [](const std::string& line, int wait = 300) {
        std::string text;
        for (char c : line)
            text += c == ' ' ? std::string("%20") : std::string(1, c);
        return "text:" + text + " key:Return wait:" + std::to_string(wait) + " ";
    };
    // The elder, villagers 204, 206, 207 and 208, then wolves 201, 203, 205
    // and 209.
    const std::vector<int> villagerIds = {200, 204, 206, 207, 208};
    const std::vector<int> wolfIds = {201, 203, 205, 209};
    // One console line per group keeps each within the console's input
    // length. A looted body leaves the world, so after the loot the reading
    // is who still lives.
    auto reading = [&](const char* test) {
        std::string lines;
        for (const std::vector<int>* ids : {&villagerIds, &wolfIds}) {
            std::string line = "@";
            for (int id : *ids)
                line += std::string("ConsoleFloat(") + test + "(GetObject(" + std::to_string(id) + ")))";
            lines += typed(line, 300);
        }
        return lines;
    };
    const std::string readDead = reading("IsDead"), readAlive = reading("IsAlive");
    const std::string input = "zoneframe wait:300 key:` text:anvilheart key:Return wait:200 " +
                              typed("#HP( GetObject( 200 ) )") +
                              typed("@CastSpellUnit( \"li\", 60, 64, GetObject( 200 ) )") + "wait:300 " +
                              typed("#HP( GetObject( 200 ) )") + typed("lootall") + typed("#GetMoney( 0 )") +
                              typed("@KillUnit( GetObject( 200 ) )", 3000) + readDead +
                              typed("lootall") + typed("#GetMoney( 0 )") + readAlive + "wait:300 " +
                              "text:quit key:Return";
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, Environment(input), 240,
                                errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    // Hit points before and after, money, who lies dead, the money again,
    // and who lives after the loot.
    const std::vector<double> numbers = PrintedNumbers(log);
    const size_t group = villagerIds.size() + wolfIds.size();
    ASSERT_EQ(numbers.size(), 4 + 2 * group) << log;
    EXPECT_GT(numbers[0], 0.0) << log;
    EXPECT_LT(numbers[1], numbers[0]) << log;
    const size_t before = 3, after = 4 + group;
    EXPECT_EQ(numbers[before], 1.0) << log;
    auto sum = [&](size_t from, size_t count) {
        double total = 0.0;
        for (size_t i = 0; i < count; ++i)
            total += numbers[from + i];
        return total;
    };
    // Every villager's body pays the fixed 25, the elder's among them; a
    // wolf that fell in the zone's own fights pays 0 or 2 to 9.
    const double paid = numbers[3 + group] - numbers[2];
    EXPECT_GE(paid, 25.0 * sum(before, villagerIds.size())) << log;
    const double fallenVillagers = double(villagerIds.size()) - sum(after, villagerIds.size());
    const double fallenWolves = double(wolfIds.size()) - sum(after + villagerIds.size(), wolfIds.size());
    EXPECT_LE(paid, 25.0 * fallenVillagers + 9.0 * fallenWolves) << log;
}

TEST_F(EndToEnd, AMenuPushedOverTheZoneShowsTheGreyCaptureBehindIt) {
    // A shot of the zone once the zone's own screen has come, then a test
    // menu (a white square in the middle) pushed over it with the background
    // capture, then a second shot: the frame around the square is the zone
    // greyed, each pixel (2 red + 4 green + blue) / 16 of the zone as it
    // stood at the push, half a second after the first shot. The server
    // sends the zone's screen in its first ticks, and that screen replaces
    // whatever the interface shows, so the shots wait for the server's 40th
    // tick rather than for a time that a loaded machine may not keep; and
    // the push draws a frame of its own for the capture, which on a loaded
    // machine outlasts any wait, so the second shot waits for frames shown
    // after the push.
    PlaceSampleZone(data);
    const fs::path errors = dir.path() / "stderr.txt";
    const std::string ticked = (dir.path() / "tick40").string();
    const int code = RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data,
                                Environment("zoneframe report:40:" + ticked + " until:" + ticked +
                                            " wait:500 key:ScrollLock wait:500 modal frame "
                                            "key:ScrollLock wait:500 key:` text:quit key:Return"),
                                240, errors);
    const std::string log = ReadText(errors);
    EXPECT_EQ(code, 0) << log;
    const Bitmap zone = ReadBitmap((data / "shot0000.bmp").string());
    const Bitmap menu = ReadBitmap((data / "shot0001.bmp").string());
    ASSERT_EQ(zone.width, 800) << log;
    ASSERT_EQ(menu.width, 800) << log;
    ASSERT_GE(zone.bits, 24);
    ASSERT_GE(menu.bits, 24);
    // The menu's own square.
    EXPECT_EQ(menu.Pixel(400, 300), 0xFFFFFFu) << log;
    // Around it, on a grid away from the square, the cursor and the chat
    // line that names the first shot: grey no lighter than the formula
    // allows, where the zone had colour; on the whole as light as the zone's
    // picture greyed.
    int coloured = 0, checked = 0, notGrey = 0;
    double greyed = 0, shown = 0;
    for (int y = 60; y < 600; y += 40)
        for (int x = 20; x < 800; x += 40) {
            if (x >= 340 && x < 460 && y >= 240 && y < 360)
                continue;
            const std::uint32_t was = zone.Pixel(x, y), now = menu.Pixel(x, y);
            const int r = int(was >> 16 & 0xFF), g = int(was >> 8 & 0xFF), b = int(was & 0xFF);
            coloured += (r != g || g != b) ? 1 : 0;
            greyed += (2 * r + 4 * g + b) / 16;
            const int nr = int(now >> 16 & 0xFF), ng = int(now >> 8 & 0xFF), nb = int(now & 0xFF);
            shown += ng;
            notGrey += (std::abs(nr - ng) > 1 || std::abs(ng - nb) > 1 || ng > 112) ? 1 : 0;
            ++checked;
        }
    EXPECT_GT(coloured, checked / 2) << "the zone's shot has little colour";
    EXPECT_EQ(notGrey, 0) << checked << " points";
    EXPECT_NEAR(shown / checked, greyed / checked, 6.0);
}

namespace {

// The share of the signal's power at `hz` (Goertzel) over `count` frames of
// the left channel from `first`.
double ToneShare(const platform::PcmSound& pcm, std::size_t first, std::size_t count, double hz,
                 bool bothChannels = false) {
    const double w = 2.0 * M_PI * hz / pcm.rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, total = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = bothChannels ? (pcm.samples[2 * i] + pcm.samples[2 * i + 1]) / 65536.0
                                      : pcm.samples[2 * i] / 32768.0;
        total += x * x;
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return total > 0.0 ? 2.0 * power / (double(count) * total) : 0.0;
}

struct MusicLine {
    std::string track;
    int state = -1, mode = -2, load = -1, combat = -1;
};

MusicLine ReadMusicLine(const std::string& report) {
    MusicLine m;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("music ", 0) != 0)
            continue;
        std::istringstream words(line.substr(6));
        std::string key;
        words >> m.track >> key >> m.state >> key >> m.mode >> key >> m.load >> key >> m.combat;
    }
    return m;
}

} // namespace

TEST_F(EndToEnd, TheZonesCalmThemePlaysFromTheNinetiethTickOnTheWaveOutput) {
    // The program on the sample zone with OpenAL's wave output: its report
    // after the 90th tick names the island's calm track on the stream, and
    // the file carries the track's tone; with "AudioStreaming" 0 neither.
    PlaceSampleZone(data);
    struct Case {
        std::uint32_t streaming;
        bool music;
    };
    for (const Case c : {Case{100, true}, Case{0, false}}) {
        SCOPED_TRACE(c.streaming);
        fs::remove_all(data / "settings");
        fs::create_directories(data / "settings");
        SettingsStore store((data / "settings" / "settings.cfg").string());
        ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\General Settings", "AudioStreaming",
                              SettingValue::DWord(c.streaming)));
        const fs::path wave = dir.path() / ("music" + std::to_string(c.streaming) + ".wav");
        const fs::path report = dir.path() / ("music" + std::to_string(c.streaming) + ".txt");
        const std::vector<std::string> environment = WaveOutputEnvironment(
            "report:150:" + report.string() + " until:" + report.string() +
            " wait:1500 key:` text:quit key:Return",
            wave);
        const fs::path errors = dir.path() / "stderr.txt";
        const int code =
            RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, environment, 240, errors);
        EXPECT_EQ(code, 0) << ReadText(errors);

        const MusicLine music = ReadMusicLine(ReadText(report));
        if (c.music) {
            EXPECT_EQ(music.track, std::string(musicwriter::kCalmOpenTrack) + ".mp3") << ReadText(report);
            // Playing, with the change to silence at its end pending: a calm
            // track plays once.
            EXPECT_EQ(music.state, 2);
            EXPECT_EQ(music.mode, 1);
            EXPECT_GE(music.load, 90);
            // No unit of the player's knows of a fight.
            EXPECT_EQ(music.combat, 0);
        } else {
            EXPECT_EQ(music.track, "-") << ReadText(report);
            EXPECT_EQ(music.mode, 0);
        }

        const std::vector<std::uint8_t> image = testsupport::ReadBytes(wave.string());
        sound::WaveInfo info;
        platform::PcmSound heard;
        std::string error;
        ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, heard, &error)) << error;
        ASSERT_EQ(heard.channels, 2);
        // Half-second windows: the calm tone stands out of some of them.
        const std::size_t window = 22050;
        double strongest = 0.0;
        for (std::size_t first = 0; first + window <= heard.FrameCount(); first += window)
            strongest = std::max(strongest, ToneShare(heard, first, window, musicwriter::kCalmOpenHz));
        if (c.music)
            EXPECT_GT(strongest, 0.3);
        else
            EXPECT_LT(strongest, 0.05);
        // The first half second, long before the zone's 90th tick, is without it.
        ASSERT_GE(heard.FrameCount(), window);
        EXPECT_LT(ToneShare(heard, 0, window, musicwriter::kCalmOpenHz), 0.05);
    }
}

TEST_F(EndToEnd, TheStartUpAndLoadingMoviesSoundsReachTheWaveOutputAtTheStreamingVolume) {
    // The program with OpenAL's wave output: the start-up logo's sound plays
    // on a stream voice of the program's sound output, so its first frame's
    // tone is in the file, and so is the loading movie's while the zone
    // loads; with "AudioStreaming" 0 both movies are silent.
    PlaceSampleZone(data);
    struct Case {
        std::uint32_t streaming;
        bool heard;
    };
    for (const Case c : {Case{100, true}, Case{0, false}}) {
        SCOPED_TRACE(c.streaming);
        fs::remove_all(data / "settings");
        fs::create_directories(data / "settings");
        SettingsStore store((data / "settings" / "settings.cfg").string());
        const char* general = "Software\\Varnok\\Morvaith\\General Settings";
        ASSERT_TRUE(store.Set(general, "AudioStreaming", SettingValue::DWord(c.streaming)));
        // Movies on, in a window.
        ASSERT_TRUE(store.Set(general, "Video", SettingValue::DWord(1)));
        ASSERT_TRUE(store.Set(general, "FullScreen", SettingValue::DWord(0)));
        const fs::path wave = dir.path() / ("movie" + std::to_string(c.streaming) + ".wav");
        const fs::path report = dir.path() / ("movie" + std::to_string(c.streaming) + ".txt");
        const std::vector<std::string> environment = WaveOutputEnvironment(
            "report:30:" + report.string() + " until:" + report.string() +
            " wait:300 key:` text:quit key:Return",
            wave);
        const fs::path errors = dir.path() / "stderr.txt";
        const int code =
            RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, environment, 240, errors);
        EXPECT_EQ(code, 0) << ReadText(errors);

        const std::vector<std::uint8_t> image = testsupport::ReadBytes(wave.string());
        sound::WaveInfo info;
        platform::PcmSound heard;
        std::string error;
        ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, heard, &error)) << error;
        ASSERT_EQ(heard.channels, 2);
        ASSERT_GE(heard.FrameCount(), 44100u);
        // A frame of a movie sounds for a tenth of a second.
        for (const double hz : {shellwriter::kLogoMovieToneHz, shellwriter::kLoadingMovieToneHz}) {
            SCOPED_TRACE(hz);
            double strongest = 0.0;
            for (std::size_t first = 0; first + 4410 <= heard.FrameCount(); first += 1102)
                strongest = std::max(strongest, ToneShare(heard, first, 4410, hz));
            if (c.heard)
                EXPECT_GT(strongest, 0.3);
            else
                EXPECT_LT(strongest, 0.05);
        }
    }
}

// The volume of the first playing channel a report shows with `name`; -1
// when none plays it.
int ReportedSoundVolume(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, sample, volumeWord;
        int volume = -1;
        if (words >> word >> sample >> volumeWord >> volume && word == "sound" && sample == name &&
            volumeWord == "volume")
            return volume;
    }
    return -1;
}

TEST_F(EndToEnd, TheSampleFiresLoopIsHeardWhereTheCameraLooksAndNotWithEffectsOff) {
    // In the campaign's first zone the camera follows the hero, about 47
    // units east of the fire, beyond the reach of its loop (three light
    // ranges, 21 units): the loop holds a channel at volume 0. A click on the
    // minimap 29 pixels left of its centre (40 pixels are 64 world units)
    // brings the look-at point, where the listener stands, within a few units
    // of the fire: the loop is loud, and its 441 Hz tone is in OpenAL's wave
    // output. With "AudioSFX" 0 it stays at volume 0 and is not in the file.
    // The music is off so that the effects are all there is to hear.
    PlaceSampleZone(data);
    struct Case {
        std::uint32_t sfx;
        bool heard;
    };
    for (const Case c : {Case{100, true}, Case{0, false}}) {
        SCOPED_TRACE(c.sfx);
        fs::remove_all(data / "settings");
        fs::create_directories(data / "settings");
        SettingsStore store((data / "settings" / "settings.cfg").string());
        const char* general = "Software\\Varnok\\Morvaith\\General Settings";
        ASSERT_TRUE(store.Set(general, "AudioSFX", SettingValue::DWord(c.sfx)));
        ASSERT_TRUE(store.Set(general, "AudioStreaming", SettingValue::DWord(0)));
        const std::string tag = "fire" + std::to_string(c.sfx);
        const fs::path wave = dir.path() / (tag + ".wav");
        const fs::path far = dir.path() / (tag + "far.txt");
        const fs::path near = dir.path() / (tag + "near.txt");
        const std::vector<std::string> environment =
            WaveOutputEnvironment("wait:500 zone:Greenfold report:60:" + far.string() + " until:" + far.string() +
                                      " move:671,80 click:left wait:300 report:0:" + near.string() +
                                      " until:" + near.string() + " wait:1500 key:` text:quit key:Return",
                                  wave);
        const fs::path errors = dir.path() / "stderr.txt";
        const int code =
            RunProgram({game.string(), "greenfold.mpr", "greenfold.mob"}, data, environment, 240, errors);
        EXPECT_EQ(code, 0) << ReadText(errors);

        const std::string farReport = ReadText(far);
        const std::string nearReport = ReadText(near);
        const ReportedCamera camera = CameraOf(nearReport);
        ASSERT_TRUE(camera.found && camera.hasTarget) << nearReport;
        ASSERT_LT(std::hypot(camera.tx - writers::kSampleFireX, camera.ty - writers::kSampleFireY), 6.0f)
            << nearReport;
        // Out of reach the loop waits on its channel, silent.
        EXPECT_EQ(ReportedSoundVolume(farReport, writers::kSampleFireLoop), 0) << farReport;
        const int nearVolume = ReportedSoundVolume(nearReport, writers::kSampleFireLoop);
        if (c.heard)
            EXPECT_GT(nearVolume, 80) << nearReport;
        else
            EXPECT_EQ(nearVolume, 0) << nearReport;

        const std::vector<std::uint8_t> image = testsupport::ReadBytes(wave.string());
        sound::WaveInfo info;
        platform::PcmSound heard;
        std::string error;
        ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, heard, &error)) << error;
        ASSERT_EQ(heard.channels, 2);
        const std::size_t window = 22050;
        ASSERT_GE(heard.FrameCount(), window);
        double strongest = 0.0;
        for (std::size_t first = 0; first + window <= heard.FrameCount(); first += window / 2)
            strongest = std::max(strongest, ToneShare(heard, first, window, 441.0, true));
        if (c.heard)
            EXPECT_GT(strongest, 0.5);
        else
            EXPECT_LT(strongest, 0.05);
    }
}
