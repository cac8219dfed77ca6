// A player's game units answer for the quest items they carry, with the
// game's own items from the sample items database.
#include <string>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "players/object_records.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "players/party_items.h"
#include "players/player.h"
#include "players/player_server.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_item_link.h"
#include "writers/sample_game_data.h"

namespace {

class PlayerUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spells.data(), spells.size()));
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        InstallPartyItems();
        // The items are made in a party of their own, as the game makes them
        // in a world's manager.
        source_ = std::make_unique<CParty>();
        source_->Init();
        items_ = dynamic_cast<CItemManager*>(source_->GetItemManager());
        ASSERT_NE(items_, nullptr);
        players_.Init();
        player_ = players_.CreatePlayer();
        ASSERT_NE(player_, nullptr);
        units_.Init();
    }
    void TearDown() override {
        if (player_)
            ReleasePlayer(player_);
        source_.reset();
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        SetFatalHandler(previous_);
    }

    std::unique_ptr<CParty> source_;
    CItemManager* items_ = nullptr;
    CPlayerManager players_;
    CPlayer* player_ = nullptr;
    unittest::UnitManager units_;
    FatalHandler previous_ = nullptr;
};

TEST_F(PlayerUnitsTest, QuestItemsCarriedByThePlayersUnitsCount) {
    enum Place { kBackpack, kWeaponSlot, kQuickSlot };
    struct Case {
        const char* what;
        const char* item;
        Place place;
        bool owned;
        int hasQuest1;
    } const cases[] = {
        {"quest item in the backpack", "old key", kBackpack, true, 1},
        {"quest item in a quick slot", "old key", kQuickSlot, true, 1},
        {"a weapon is no quest item", "short sword.iron", kWeaponSlot, true, 0},
        {"quest item of a unit the player does not own", "old key", kBackpack, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnit* unit = unittest::MakeUnit(units_);
        CItem* item = items_->CreateItem(c.item);
        ASSERT_NE(item, nullptr);
        IUnitItem* link = LinkItem(item);
        ASSERT_NE(link, nullptr);
        switch (c.place) {
        case kBackpack:
            unit->AddToBackpack(link);
            break;
        case kWeaponSlot:
            ASSERT_GE(unit->AddWeapon(link), 0);
            break;
        case kQuickSlot:
            ASSERT_GE(unit->AddQuickItem(link), 0);
            break;
        }
        if (c.owned)
            unit->SetPlayer(player_);
        EXPECT_EQ(player_->HasQuestItem(1), c.hasQuest1);
        EXPECT_EQ(player_->HasQuestItem(2), 0);
        // What the units carry is not the player's to remove.
        EXPECT_EQ(player_->RemoveQuestItem(1), 0);
        unit->SetPlayer(nullptr);
        unit->RemoveAllItems();
        unit->Release();
        unit->Done();
        item->Release();
    }
}

} // namespace

namespace {

// A unit's events (its answer to an order, what hit it) leave through its
// player's server half as unit-event records with the unit's key, in the
// order they came; a unit without a player sends nothing.
TEST_F(PlayerUnitsTest, AUnitsEventsGoToItsPlayersClientAsUnitEventRecords) {
    CPlayerServer half;
    half.AddRef(); // it lives on this stack
    CPlayerServer* server = &half;
    player_->SetHalf(server);
    CUnit* unit = unittest::MakeUnit(units_);
    unit->NotifyPlayer(1);
    EXPECT_EQ(server->GetOutgoing().GetSize(), 0);

    unit->SetPlayer(player_);
    for (int code : {1, 14, 48})
        unit->NotifyPlayer(code);
    unit->SetPlayer(nullptr);
    unit->NotifyPlayer(11);
    CMemoryStream& out = server->GetOutgoing();
    ASSERT_EQ(out.GetSize(), 3 * 9);
    out.Seek(0);
    for (int code : {1, 14, 48}) {
        EXPECT_EQ(out.ReadUInt8(), objrec::kUnitEvent);
        EXPECT_EQ(out.ReadInt32(), unit->GetKey());
        EXPECT_EQ(out.ReadInt32(), code);
    }
    player_->SetHalf(nullptr);
}

} // namespace
