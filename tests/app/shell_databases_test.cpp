// The shell starts headless on the sample data and loads the game databases
// through the real loaders; item texts come out of the loaded tables.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell.h"
#include "app/shell_databases.h"
#include "foundation/text_manager.h"
#include "gamedata/item_text_tables.h"
#include "gamedata/items_database.h"
#include "gamedata/levers_database.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spells_database.h"
#include "services/settings.h"
#include "shell_fakes.h"
#include "sound/voices/acks_database.h"
#include "test_support.h"
#include "world/world_client.h"
#include "writers/sample_game_data.h"
#include "writers/text_pack_writer.h"

namespace {

// Runs the real shell start-up against sample database packs in a temporary folder, with the other
// shell systems faked. SetUp writes the packs, makes that folder the working directory, queues a
// quit message and puts the real databases in place of the fake ones; each test then calls RunGame
// and looks at the global tables. The tables, the settings and the working directory belong to the
// whole process, so TearDown puts them back for the tests that follow.
class ShellDatabasesTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
        GetSettings() = CSettings();
        gamedatawriter::WriteSampleDatabasePacks(dir.file("res"));
        char buffer[4096];
        // getcwd returns null when the path does not fit the buffer; the folder has to be known
        // before chdir so that TearDown can return to it.
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previousFolder_ = buffer;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // Queued before RunGame because the fake host has no other source of messages here: its
        // GetMessage returns false for the quit message and hands out 5 as the exit code, which
        // ends the run.
        shell.host.messages.push_back({platform::kMsgQuit, 5, 0});
        // The fake databases were installed when shell was constructed, so this has to come
        // afterwards. The destructor of shell puts the earlier systems back.
        GetShellSystems().databases = &GetShellDatabases();
    }
    void TearDown() override {
        // Leaves the temporary folder before dir is destroyed with the fixture.
        EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
        GetSettings() = CSettings();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        GetPerksDatabase().Clear();
        GetLeversDatabase().Clear();
        GetQuestsDatabase().ResetForTests();
    }

    testsupport::TempDir dir;
    FakeShellSystems shell;
    std::string previousFolder_;
};

TEST_F(ShellDatabasesTest, StartUpLoadsOneRecordOfEachTable) {
    // The 5 is the exit code queued in SetUp, so getting it back shows that start-up finished and
    // the message loop ran.
    EXPECT_EQ(RunGame(""), 5);
    ASSERT_NE(GetPerksDatabase().FindPerkByName("perk16_1"), nullptr);
    EXPECT_EQ(GetPerksDatabase().GetSkillCount(), 11);
    ASSERT_NE(GetQuestsDatabase().FindQuest("sample quest"), nullptr);
    EXPECT_NE(GetQuestsDatabase().FindBriefing("sample_3"), nullptr);
    ASSERT_NE(GetSpellsDatabase().GetSpellPrototypeByIndex(39), nullptr);
    EXPECT_EQ(GetSpellsDatabase().GetSpellPrototypeByIndex(39)->identifier, "campfire");
    EXPECT_NE(GetItemsDatabase().FindWeaponPrototype("short sword"), nullptr);
    EXPECT_NE(GetLeversDatabase().FindLever("lever01"), nullptr);

    // The voice sets: the sample prototypes' and the alarm sets under a stats name.
    ASSERT_NE(GetAcksDatabase().FindAckSet("Villager"), nullptr);
    EXPECT_FALSE(GetAcksDatabase().FindAckSet("Villager")->conditional.empty());
    EXPECT_NE(GetAcksDatabase().FindAlarmSoundSet("human"), nullptr);
    const std::vector<std::string>& missing = GetMissingSubsystems();
    // Reaching end() means the name is not in the list of missing subsystems; the strings must
    // match the listed names exactly.
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "unit voice sets (acks)"), missing.end());
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "prints"), missing.end());
    EXPECT_EQ(GetShellDatabases().GetPrints().Blood().size(), 4u);
    // The client world's prints read the table just loaded.
    EXPECT_EQ(GetClientWorld().GetPrintsDatabase(), &GetShellDatabases().GetPrints());
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "databases"), missing.end());

    // An item text built through the tables over the loaded databases.
    textwriter::TextPackWriter texts;
    // The key joins the item kind, the prototype name with its space turned into an underscore,
    // and the material. The first line of the text is what later comes back as the item's name.
    texts.AddEntry("weapon short_sword steel", "Steel Short Sword\r\nA plain blade.\r\n##");
    texts.AddString("item_weapon", "Weapon");
    texts.WriteFile(dir.file("texts.res"));
    CTextManager manager(nullptr, &GetGameDataTextTables());
    ASSERT_EQ(manager.AddPack(dir.file("texts.res").c_str()), 1);
    CItemTextFacts sword;
    sword.kindCode = CItemTextFacts::kWeapon;
    const int weapon =
        GetItemsDatabase().Weapons().PositionOf(GetItemsDatabase().FindWeaponPrototype("short sword"));
    // The id packs the weapon's table position into the upper 16 bits and the material number into
    // the lower 16. Position 2 with material 3, for instance, gives 2 * 65536 + 3 = 131075.
    sword.id = std::uint32_t(weapon) << 16 | std::uint32_t(GetItemsDatabase().FindMaterial("steel")->number);
    std::string name, description, label;
    manager.FormatItemDescription(sword, name, description, label);
    EXPECT_EQ(name, "Steel Short Sword");
    EXPECT_EQ(label, "Weapon");
}

// Going from 108 perks to 54 and back to 108 shows that a reload replaces the records: if it added
// to them, the first switch would leave 162.
TEST_F(ShellDatabasesTest, ThePackSwitchReplacesPerksSpellsAndItems) {
    EXPECT_EQ(RunGame(""), 5);
    ASSERT_EQ(GetPerksDatabase().GetPerkCount(), 108);
    GetShellDatabases().ReloadFromPack(GetSettings().resourcesPath, "databaseLMP.res");
    EXPECT_EQ(GetPerksDatabase().GetPerkCount(), 54);
    EXPECT_EQ(GetItemsDatabase().Materials().Size(), 4);
    EXPECT_EQ(GetSpellsDatabase().GetRuneCount(), 5);
    GetShellDatabases().ReloadFromPack(GetSettings().resourcesPath, "database.res");
    EXPECT_EQ(GetPerksDatabase().GetPerkCount(), 108);
}

} // namespace
