// Starts the real game headless on the sample data, types into its console
// and checks how it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/host_system.h"
#include "platform/settings_store.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The build folder: the tests live in its "tests" folder.
fs::path BuildRoot() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Runs a program in a folder with extra environment values; the exit status,
// or -1000 when it had to be killed after the time limit.
int RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
               const std::vector<std::string>& env, int seconds) {
    // The given values replace inherited ones of the same name.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& value : env)
            replaced = replaced || value.rfind(name, 0) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const std::string& value : env)
        environment.push_back(value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        execve(args[0], args.data(), envp.data());
        _exit(121);
    }
    if (pid < 0)
        return -2000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3000 - WTERMSIG(status);
}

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
    std::vector<std::string> Environment(const std::string& input) {
        // The OpenGL driver is unloaded at exit, so its leftovers cannot be
        // told from ours there; the unit tests look for our leaks.
        return {"SDL_VIDEODRIVER=offscreen",
                "SDL_AUDIODRIVER=dummy",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "GALLIUM_DRIVER=llvmpipe",
                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0",
                "MORVAITH_CONFIG_HOME=" + (data / "settings").string(),
                "XDG_RUNTIME_DIR=" + data.string(),
                "MORVAITH_TEST_INPUT=" + input};
    }

    testsupport::TempDir dir;
    fs::path root, game, maker, data;
};

TEST_F(EndToEnd, RunsTakesQuitFromTheConsoleAndShowsIt) {
    int code =
        RunProgram({game.string()}, data,
                   Environment("wait:3000 text:quit wait:200 key:PrintScreen wait:300 key:Return"), 240);
    EXPECT_EQ(code, 0);

    // The frame: the console at the top, the empty screen below it.
    Bitmap shot = ReadBitmap((data / "shot0000.bmp").string());
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    ASSERT_GE(shot.bits, 24);
    EXPECT_EQ(shot.Pixel(700, 60), 0x282828u);
    EXPECT_EQ(shot.Pixel(400, 400), 0x101820u);
    // "> quit" typed but not yet entered: white text in the input band.
    bool inputDrawn = false;
    for (int y = 150 - 23; y < 150 - 8; ++y)
        for (int x = 8; x < 80; ++x)
            if (shot.Pixel(x, y) == 0xFFFFFFu)
                inputDrawn = true;
    EXPECT_TRUE(inputDrawn);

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

TEST_F(EndToEnd, SecondCopyEndsWithMinusOne) {
    platform::SingleInstanceLock running;
    ASSERT_EQ(running.Acquire("morvaith.lock", data.string()),
              platform::SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(RunProgram({game.string()}, data, Environment(""), 120), 255);
}

} // namespace
