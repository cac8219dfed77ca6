// The interface's block travels in real saved games: the game flow saves the
// sample zone with the block, loads it back into the interface, and refuses
// a save whose block is damaged before anything of the game changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "test_support.h"
#include "foundation/text_manager.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "ui/interface_block.h"
#include "world/hero_units_fixture.h"
#include "world/saved_games.h"
#include "world/world_map_list.h"
#include "world/world_server.h"
#include "writers/interface_block_writer.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace worldfakes;

// Holds the saved fields in memory for the block to read and set. `sets` counts SetSavedFields
// calls, so a test can tell that nothing was applied even when the values would look the same.
struct InterfaceOwner : IInterfaceBlockOwner {
    CInterfaceSavedFields fields;
    std::vector<std::uint8_t> bottomState;
    int sets = 0;
    CInterfaceSavedFields GetSavedFields() override { return fields; }
    void SetSavedFields(const CInterfaceSavedFields& f) override {
        fields = f;
        ++sets;
    }
    // Writes the bytes raw, without a length of its own; the test later expects the block to give
    // back exactly as many as were stored.
    void StoreBottomScreenState(CStream& stream) override {
        stream.Write(bottomState.data(), static_cast<int>(bottomState.size()));
    }
};

// The shell of the game flow with the interface's block in it; `damaged`
// makes the next saves carry a block with a negative pair count.
struct InterfaceShell : IGameFlowShell {
    explicit InterfaceShell(CInterfaceBlock& b) : block(b) {}
    void SaveInterfaceState(CStream& stream) override {
        if (!damaged) {
            block.Write(stream);
            return;
        }
        // The damaged path goes around `block` and builds its bytes with the test writer, so the
        // save gets the bad block whatever the owner holds.
        writers::InterfaceBlockFields bad;
        bad.overridePairCount = true;
        bad.pairCount = -1;
        bad.scriptTutorial = "tut_damaged";
        const std::vector<std::uint8_t> bytes = writers::InterfaceBlock(bad);
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Loading only stages the block; its result tells the flow whether the block was accepted. The
    // owner should receive the values in CommitInterfaceState, which lets a load fail after this
    // step without touching the interface.
    bool LoadInterfaceState(CStream& stream, std::int32_t version) override {
        return block.Stage(stream, version);
    }
    void CommitInterfaceState() override { block.CommitStaged(); }
    void GoToMainMenu(const std::string& message) override { menus.push_back(message); }
    CInterfaceBlock& block;
    bool damaged = false;
    // Messages passed to GoToMainMenu, kept so that a test can show that a refused load did not
    // leave the game for the menu.
    std::vector<std::string> menus;
};

class SavedGameInterfaceTest : public UnitsWorldTest {
protected:
    // The steps build on each other: the pack file is written before AddPack reads it, the map
    // list is parsed from that pack, and the party preset is stored before the flow enters the
    // party's zone. Saving is tried only once the zone is entered and the mode set.
    void SetUp() override {
        UnitsWorldTest::SetUp();
        WriteSampleZones();
        writers::MapListWriter list;
        list.Thalm("ardan", {"a", "b", "c", "d", "e"});
        list.Zone("zone1", "ardan", "game").Res("zone1", "zone1");
        list.Exit("zone2", 1).Deploy(10.0f, 10.0f, 14.0f, 14.0f);
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", list.Text());
        pack.WriteFile(dir.file("maptexts.res"));
        ASSERT_EQ(texts.AddPack(dir.file("maptexts.res").c_str()), 1);
        ASSERT_TRUE(mapList.ParseFile(texts, "map.txt"));
        InstallPartyItems();
        RegisterGameDataArchiveClasses();
        data.Reset();
        data.AddPreset("");
        CParty party;
        party.Init();
        party.SetZone("zone1");
        data.StorePartyPreset(party);
        flow = std::make_unique<CGameFlow>(*world, data, mapList, PlatformSaveFiles(), shell);
        ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
        world->SetZoneType(kZoneGame);
        ASSERT_EQ(world->SetMode(1), 1);
    }
    // Runs against the order of SetUp: the flow was built on the world and the game data, so it
    // goes first, and the base class, which set up the world, comes last.
    void TearDown() override {
        flow.reset();
        data.Reset();
        SetPartyItemSupport(nullptr);
        UnitsWorldTest::TearDown();
    }

    // Puts `value` in slot 0 and its negative in slot 2, so 40 is saved as 40 and -40. A lost sign
    // or a shifted slot then shows up in the comparison.
    static CInterfaceSavedFields Fields(const char* hint, int page, const char* objective,
                                        std::int32_t value) {
        CInterfaceSavedFields f;
        f.hudPanelOpen[1] = true;
        f.hudPanelValue[0] = value;
        f.hudPanelValue[2] = -value;
        f.scriptTutorial = hint;
        f.scriptTutorialPage = page;
        f.objectivePart = objective;
        return f;
    }

    CTextManager texts;
    CWorldMapList mapList;
    CGameData data;
    InterfaceOwner owner;
    // The declaration order matters: the block is built on `owner` and the shell keeps a reference
    // to the block, so both must exist before the shell and outlive it.
    CInterfaceBlock block{owner};
    InterfaceShell shell{block};
    std::unique_ptr<CGameFlow> flow;
};

TEST_F(SavedGameInterfaceTest, TheBlockComesBackWithTheGameAndADamagedOneIsRefused) {
    owner.fields = Fields("tut_bridge", 2, "cross_bridge", 40);
    owner.bottomState = {0x11, 0x22, 0x33};
    ASSERT_EQ(flow->SaveGame("good"), 1) << flow->GetLastError();

    // Every value set by Fields changes and the bottom state is emptied, so a match after the load
    // can only come from the save.
    owner.fields = Fields("tut_other", 5, "elsewhere", 7);
    owner.bottomState.clear();
    ASSERT_EQ(flow->LoadGame("good"), 1) << flow->GetLastError();
    EXPECT_EQ(owner.fields, Fields("tut_bridge", 2, "cross_bridge", 40));
    // The screen bytes come back through the block's own stream, not through the owner, whose
    // `bottomState` stays empty.
    CMemoryStream& screen = block.GetScreenState();
    ASSERT_EQ(screen.GetSize(), 3);
    EXPECT_EQ(screen.ReadUInt8(), 0x11);
    EXPECT_EQ(screen.ReadUInt8(), 0x22);
    EXPECT_EQ(screen.ReadUInt8(), 0x33);

    ASSERT_EQ(world->SetMode(1), 1);
    shell.damaged = true;
    // Saving the bad block succeeds; the refusal is expected only when it is read back. The flag
    // is then cleared so that later saves would be sound.
    ASSERT_EQ(flow->SaveGame("bad"), 1) << flow->GetLastError();
    shell.damaged = false;

    owner.fields = Fields("tut_now", 1, "now", 3);
    // The good load has already raised the count, so it starts again at zero. Assigning `fields`
    // directly does not count.
    owner.sets = 0;
    // Taken after the bad save and right before the load, so any difference found later was made
    // by the refused load.
    const auto current = testsupport::SnapshotFiles(dir.path() / "saves" / "current");
    const std::int32_t tick = world->GetTickCount();
    EXPECT_EQ(flow->LoadGame("bad"), 0);
    EXPECT_NE(flow->GetLastError().find("corrupt"), std::string::npos) << flow->GetLastError();
    EXPECT_EQ(owner.sets, 0);
    EXPECT_EQ(owner.fields, Fields("tut_now", 1, "now", 3));
    EXPECT_EQ(block.GetScreenState().GetSize(), 3) << "the last good load's screen state stays";
    EXPECT_EQ(testsupport::SnapshotFiles(dir.path() / "saves" / "current"), current);
    // An unchanged tick count and a ready map show that the running world was left in place.
    EXPECT_EQ(world->GetTickCount(), tick);
    EXPECT_TRUE(world->IsMapReady());
    EXPECT_TRUE(shell.menus.empty());

    // A sound block in a save that is refused after it (its mission is
    // missing) leaves the interface as it was too.
    fs::copy(dir.path() / "saves" / "good", dir.path() / "saves" / "nomission");
    // Only the copy loses its mission. Its block still holds the "tut_bridge" fields, so
    // committing it too early would replace "tut_now" below.
    fs::remove(dir.path() / "saves" / "nomission" / "mission.sav");
    EXPECT_EQ(flow->LoadGame("nomission"), 0);
    // The count was not reset since the bad load, so zero here covers both refused loads.
    EXPECT_EQ(owner.sets, 0);
    EXPECT_EQ(owner.fields, Fields("tut_now", 1, "now", 3));
    EXPECT_EQ(testsupport::SnapshotFiles(dir.path() / "saves" / "current"), current);
    EXPECT_EQ(world->GetTickCount(), tick);
}

} // namespace
