#include <gtest/gtest.h>

#include "platform/host_system.h"
#include "render/display_env.h"
#include "test_support.h"

namespace {

using platform::SingleInstanceLock;

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    testsupport::TempDir dir;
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
    EXPECT_FALSE(platform::CreateFolder(dir.path().string() + "/a/b/c"));
}

TEST(GraphicsProbe, HeadlessSoftwareOpenGlIsEnough) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    EXPECT_TRUE(platform::CanCreateGl33Context());
    // Nothing is left behind: a second probe works the same.
    EXPECT_TRUE(platform::CanCreateGl33Context());
}

} // namespace
