// The console reaches the server world through its facade: script lines
// compile into the console scripts, "lootall" empties the dead into player 0.
#include "services/app_fakes.h"
#include "services/console_commands.h"
#include "world_fixture.h"

namespace {

using namespace worldfakes;
using testing::NiceMock;

// Runs console lines against a server world and checks what the console answers and what changes
// in the world. SetUp makes a facade the console's server target, and the interface host collects
// the answers, which Lines() hands out and clears. The console and its host are shared by the
// whole program, so TearDown puts the earlier targets back and removes the host.
class ConsoleTest : public ServerWorldTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the facade is built on its world.
        ServerWorldTest::SetUp();
        facade = std::make_unique<CWorldServerFacade>(*world);
        SetInterfaceHost(&host);
        saved = GetConsoleCommands().GetTargets();
        ConsoleTargets targets;
        targets.server = facade.get();
        GetConsoleCommands().SetTargets(targets);
        GetConsoleCommands().ExecuteLine("anvilheart");
        // Drops the answer to the line above, so a test sees just its own.
        host.texts.clear();
    }
    void TearDown() override {
        // Done while the facade still exists, so the console isn't left pointing at a dead one.
        GetConsoleCommands().SetTargets(saved);
        SetInterfaceHost(nullptr);
        ServerWorldTest::TearDown();
    }
    // The console's lines since the last call.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        out.swap(host.texts);
        return out;
    }

    NiceMock<FakeInterfaceHost> host;
    std::unique_ptr<CWorldServerFacade> facade;
    ConsoleTargets saved;
};

TEST_F(ConsoleTest, ScriptLinesThatDoNotCompileAreAnswered) {
    const char* bad[] = {"@Nonsense", "@1+", "#", "$("};
    for (const char* line : bad) {
        GetConsoleCommands().ExecuteLine(line);
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << line;
        // Searching backwards from position 0 can match only there, so this tests for a prefix.
        EXPECT_EQ(lines[0].rfind("Script error: ", 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("Script error: \n").size()) << line;
    }
    ConsoleScriptError error;
    EXPECT_EQ(facade->RunConsoleScript("WorldScript(Nonsense)", false, &error), 0);
    EXPECT_FALSE(error.text.empty());
}

TEST_F(ConsoleTest, LootAllAndPlayersByNumber) {
    FakePlayer& p = players.Add(0);
    NiceMock<FakeServerPlayer> consolePlayer;
    p.consolePlayer = &consolePlayer;
    FakeObject& body = AddUnit(31, {0, 0, 0});
    body.dead = true;
    // A body with an empty first part and 9 in money; looting moves the 9 to player 0 and removes
    // the object.
    loot.bodies[31] = {{}, 9};
    GetConsoleCommands().ExecuteLine("lootall");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Looting...\n"}));
    EXPECT_EQ(p.money, 9);
    EXPECT_EQ(world->GetObjectById(31), nullptr);
    EXPECT_EQ(facade->FindPlayer(0), &consolePlayer);
    EXPECT_EQ(facade->FindPlayer(1), nullptr);
}

} // namespace
