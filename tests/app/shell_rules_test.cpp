// The shell starts headless; start-up's rule-constant step reads the sample
// "config\ai.reg" through the real worlds, and its changed factor arrives.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ai/rules_config.h"
#include "app/shell.h"
#include "app/shell_worlds.h"
#include "services/settings.h"
#include "shell_fakes.h"
#include "test_support.h"
#include "writers/rules_config_writer.h"

namespace {

// The recorded worlds with the real rule-constant step; the fake host's folder
// "/game" stands for the test's folder.
class RulesWorlds : public FakeWorlds {
public:
    // The folder takes the place of the fake host's "/game" when a path is passed on to the real
    // worlds.
    RulesWorlds(Journal& j, std::string folder) : FakeWorlds(j), folder_(std::move(folder)) {}
    // Journals the path as the shell gave it, then swaps the prefix and calls the real loader.
    // With the folder /tmp/t, "/game\config\ai.reg" becomes "/tmp/t\config\ai.reg"; the
    // backslashes are left for the loader to handle.
    void LoadRulesConfig(const std::string& path) override {
        FakeWorlds::LoadRulesConfig(path);
        const std::string prefix = "/game";
        // A failed ASSERT returns from this method, so a path outside "/game" is never passed to
        // the real loader.
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0);
        real.LoadRulesConfig(folder_ + path.substr(prefix.size()));
    }
    CShellWorlds real;

private:
    std::string folder_;
};

// Runs start-up with RulesWorlds in place of the plain fake worlds. The rule constants are global,
// so they are reset both before and after each test: a factor changed by one test must not reach
// the next.
class ShellRulesTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
        GetSettings() = CSettings();
        ResetRulesConfig();
        shell.host.messages.push_back({platform::kMsgQuit, 5, 0});
        GetShellSystems().worlds = &worlds;
    }
    void TearDown() override {
        GetSettings() = CSettings();
        ResetRulesConfig();
    }

    testsupport::TempDir dir;
    FakeShellSystems shell;
    // Declared last because its initialiser uses both the journal in shell and the path of dir.
    RulesWorlds worlds{shell.journal, dir.path().string()};
};

// The sample file changes attack[1], while attack[0] and guardStayTime are expected at 1 and 10.
// The journal check shows that the constants came through the shell's own start-up step.
TEST_F(ShellRulesTest, StartUpLoadsTheSampleRuleConstants) {
    std::filesystem::create_directories(dir.path() / "config");
    rulesconfigwriter::WriteSampleRules(dir.file("config/ai.reg"));
    EXPECT_EQ(RunGame(""), 5);
    EXPECT_NE(IndexOf(shell.journal, "worlds.LoadRulesConfig /game\\config\\ai.reg"), -1);
    const RulesConfig& rules = GetRulesConfig();
    EXPECT_EQ(rules.loaded, 1);
    EXPECT_FLOAT_EQ(rules.attack[1], rulesconfigwriter::kSampleAttack1);
    EXPECT_FLOAT_EQ(rules.attack[0], 1.0f);
    EXPECT_FLOAT_EQ(rules.guardStayTime, 10.0f);
}

// loaded is 1 here too, so it tells that the loading step ran, not that a file was found.
TEST_F(ShellRulesTest, WithoutTheFileEveryFactorStaysAtOne) {
    EXPECT_EQ(RunGame(""), 5);
    EXPECT_EQ(GetRulesConfig().loaded, 1);
    for (int d = 0; d < 3; ++d)
        EXPECT_FLOAT_EQ(GetRulesConfig().attack[d], 1.0f);
}

} // namespace
