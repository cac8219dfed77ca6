// The shell starts headless on the sample data with the game data's archive
// classes; a new single-player game's traders restock from the sample tables.
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/shell.h"
#include "app/shell_databases.h"
#include "foundation/tagged_archive.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "platform/runtime_rand.h"
#include "players/game_data.h"
#include "players/party_item_support.h"
#include "services/settings.h"
#include "shell_fakes.h"
#include "test_support.h"
#include "writers/sample_game_data.h"

namespace {

// Starts the shell with the real databases and the real record factories for game data and
// parties, while the other systems stay fake. The sample packs lie in a temporary working
// directory, and the queued quit message ends RunGame with code 5. TearDown releases the game data
// before it clears the item and spell tables that were loaded for it.
class ShellGameDataTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
        GetSettings() = CSettings();
        gamedatawriter::WriteSampleDatabasePacks(dir.file("res"));
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previousFolder_ = buffer;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        shell.host.messages.push_back({platform::kMsgQuit, 5, 0});
        GetShellSystems().databases = &GetShellDatabases();
        // Set before RunGame, because start-up is what puts these two factories into the archive
        // class registry.
        GetShellSystems().newGameDataRecord = NewGameDataRecord;
        GetShellSystems().newPartyRecord = NewPartyRecord;
    }
    void TearDown() override {
        GetGameData().Reset();
        // Undoes the InstallPartyItems call made in the test body.
        SetPartyItemSupport(nullptr);
        EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
        GetSettings() = CSettings();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
    }

    testsupport::TempDir dir;
    FakeShellSystems shell;
    std::string previousFolder_;
};

TEST_F(ShellGameDataTest, TraderOneRestocksFromTheSampleTables) {
    ASSERT_EQ(RunGame(""), 5);
    EXPECT_EQ(CArchiveClassRegistry::Instance().FindCreate(CTrader::kArchiveClass), &NewGameDataRecord);
    EXPECT_EQ(CArchiveClassRegistry::Instance().FindCreate(CPartyPreset::kArchiveClass), &NewPartyRecord);

    InstallPartyItems();
    CGameData& data = GetGameData();
    data.Reset();
    data.ResetForSinglePlayer();
    CTrader* trader = data.FindTrader(1);
    ASSERT_NE(trader, nullptr);
    // A fixed seed makes the random choices of the restock repeatable from run to run.
    RuntimeSeedRand(1);
    trader->RestockItems();
    std::vector<std::string> kinds;
    for (const CBaseObject* object : trader->items.party.GetItems()) {
        // The cast is unchecked and relies on the trader's party holding nothing but items.
        const auto* item = static_cast<const CItem*>(object);
        const ItemPrototype* p = item->GetPrototype();
        // Class and prototype name form one string, such as "CItemWeapon:short sword". An item
        // without a prototype gives the class and the colon alone.
        kinds.push_back(std::string(item->GetClassName()) + ":" + (p ? p->name : ""));
    }
    // Looks only for presence: extra items, repeats and a different order do not fail the test,
    // and a missing kind is named in the failure message.
    for (const char* expected :
         {"CItemWeapon:short sword", "CItemWeapon:hunting bow", "CItemArmor:leather jacket",
          "CItemQuick:potion", "CItemLoot:instruction weapon", "CItemLoot:instruction armor",
          "CItemLoot:material"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), expected), kinds.end()) << expected;
}

} // namespace
