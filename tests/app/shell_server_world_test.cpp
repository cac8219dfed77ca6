// The shell creates, ticks and destroys the program's server world.
#include <gtest/gtest.h>

#include "app/shell_worlds.h"
#include "foundation/error_report.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_server.h"
#include "writers/message_base_writer.h"

namespace {

class ShellServerWorldTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        saved_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
    }
    void TearDown() override {
        GetShellWorlds().ServerDestroy();
        GetSettings().resourcesPath = saved_;
        SetFatalHandler(previous_);
    }
    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
    std::string saved_;
};

TEST_F(ShellServerWorldTest, CreateSegmentDestroyReachTheServerWorld) {
    messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ServerCreate();
    EXPECT_TRUE(GetServerWorld().IsMessageBaseOpen());
    const std::int32_t before = GetServerWorld().GetSegmentCount();
    EXPECT_EQ(worlds.ServerSegment(), 1);
    EXPECT_EQ(worlds.ServerSegment(), 1);
    EXPECT_EQ(GetServerWorld().GetSegmentCount(), before + 2);
    // Unpaused, without a zone: the world still ticks.
    EXPECT_EQ(GetServerWorld().GetTickCount(), 2);
    worlds.ServerDestroy();
    EXPECT_FALSE(GetServerWorld().IsMessageBaseOpen());
}

TEST_F(ShellServerWorldTest, AMissingMessageBaseIsFatal) {
    EXPECT_THROW(GetShellWorlds().ServerCreate(), FatalReport);
}

} // namespace
