/*
 * Exercises the services the program needs from the host: a lock that admits one holder, free disk
 * space, folder creation and a check that OpenGL 3.3 can be used. The OpenGL test also counts
 * shared objects through the dynamic linker, which ties this code to platforms that have link.h.
 */
#include <gtest/gtest.h>
#include <link.h>

#include "platform/display.h"
#include "platform/host_system.h"
#include "render/display_env.h"
#include "test_support.h"

namespace {

using platform::SingleInstanceLock;

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    testsupport::TempDir dir;
    // Two lock objects in one process play two running programs, so the lock must conflict between
    // holders and not just between processes.
    SingleInstanceLock first, second;
    EXPECT_EQ(first.Acquire("game.lock", dir.path().string()), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(second.Acquire("game.lock", dir.path().string()), SingleInstanceLock::Result::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.Acquire("game.lock", dir.path().string()), SingleInstanceLock::Result::Acquired);
}

TEST(SingleInstance, UnwritableFolderFails) {
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("game.lock", "/nonexistent/folder"), SingleInstanceLock::Result::Failed);
}

TEST(SingleInstance, RuntimeFolderIsUsable) {
    std::string folder = SingleInstanceLock::RuntimeFolder();
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(DiskSpace, FreeBytesOfAFolderAndFailure) {
    testsupport::TempDir dir;
    EXPECT_GT(platform::GetFreeDiskBytes(dir.path().string()), 0.0);
    EXPECT_EQ(platform::GetFreeDiskBytes("/nonexistent/folder/x"), 0.0);
}

TEST(Folders, CreateWithBackslashesAndExisting) {
    testsupport::TempDir dir;
    std::string path = dir.path().string() + "\\saves\\";
    EXPECT_TRUE(platform::CreateFolder(path));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "saves"));
    EXPECT_TRUE(platform::CreateFolder(path)); // already there
    // Only the last part of a path may be missing: neither a nor a/b exists here, so the call
    // fails instead of building the chain.
    EXPECT_FALSE(platform::CreateFolder(dir.path().string() + "/a/b/c"));
}

// How many shared objects the dynamic linker has loaded and unloaded so far.
struct LoadCounts {
    unsigned long long adds = 0;
    unsigned long long subs = 0;
};

LoadCounts CurrentLoadCounts() {
    LoadCounts counts;
    // The totals are process-wide and repeated in each entry, so returning 1 ends the walk after
    // the first object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* c = static_cast<LoadCounts*>(data);
            c->adds = info->dlpi_adds;
            c->subs = info->dlpi_subs;
            return 1;
        },
        &counts);
    return counts;
}

TEST(GraphicsProbe, HeadlessSoftwareOpenGlIsEnough) {
    // The final 0 keeps a value already set in the environment. These calls must come before the
    // first probe, because the video and OpenGL libraries read them when they start up.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    EXPECT_TRUE(platform::CanCreateGl33Context());
    // The driver the first probe loaded stays loaded: a second probe, and a
    // window after it, load and unload no shared object. Unloading the driver
    // between uses would strand whatever it keeps until exit.
    LoadCounts before = CurrentLoadCounts();
    EXPECT_TRUE(platform::CanCreateGl33Context());
    std::string error;
    auto window = platform::DisplayWindow::Create("probe", 32, 32, false, &error);
    ASSERT_TRUE(window) << error;
    // Destroyed before the second count, so that an unload caused by closing the window would show
    // up.
    window.reset();
    LoadCounts after = CurrentLoadCounts();
    // Both totals only grow, so an unload followed by a reload is caught even though the number of
    // loaded objects ends up the same.
    EXPECT_EQ(after.adds, before.adds);
    EXPECT_EQ(after.subs, before.subs);
}

} // namespace
