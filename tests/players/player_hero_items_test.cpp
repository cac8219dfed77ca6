// A client reads a hero's weapons, quick items and spell items from its
// player's hero record, found by the unit's id: the real player, party and
// items.
#include <gtest/gtest.h>

#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "players/party.h"
#include "players/party_fixtures.h"
#include "players/party_item_support.h"
#include "players/player.h"
#include "units/unit_item_link.h"

namespace {

class PlayerHeroItems : public gamedatatest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        InstallPartyItems();
        players_.Init();
        player_ = players_.CreatePlayer();
        ASSERT_NE(player_, nullptr);
    }
    void TearDown() override {
        ReleasePlayer(player_);
        SetPartyItemSupport(nullptr);
        ItemTest::TearDown();
    }
    CItem* Item(HeroItemList list, int index) {
        return LinkedItem(player_->GetHeroItem(kUnit, list, index));
    }

    static constexpr std::int32_t kUnit = 40;
    partytest::TestOutfitter outfitter_;
    CPlayerManager players_;
    CPlayer* player_ = nullptr;
};

TEST_F(PlayerHeroItems, TheListsOfTheUnitsOwnHeroRecordAreRead) {
    outfitter_.equipment = {{"helmet.iron"}, {"sword.iron", "None"}, {"fa{ra}"}};
    CParty& party = player_->GetParty();
    ASSERT_NE(party.AddHero("", "Human Hero", "Other"), nullptr);
    ASSERT_NE(party.AddHero("", "Human Hero", "Bren"), nullptr);
    ASSERT_EQ(party.GetHeroes().size(), 2u);
    party.GetHeroes()[0].unitId = kUnit + 1;
    CHeroRecord* hero = &party.GetHeroes()[1];
    hero->unitId = kUnit;
    ASSERT_EQ(hero->weapons.size(), 1u);
    ASSERT_EQ(hero->spells.size(), 1u);
    CItem* wand = Items().CreateItem("wand");
    CItem* scroll = Items().CreateItem("scroll");
    ASSERT_NE(wand, nullptr);
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(hero->AddQuickItem(party, wand), nullptr);
    ASSERT_NE(hero->AddQuickItem(party, scroll), nullptr);
    // The scroll is used up: its entry no longer counts.
    static_cast<CItem*>(hero->quickItems[1])->count = 0;

    EXPECT_EQ(Item(HeroItemList::kWeapons, 0), hero->weapons[0]);
    EXPECT_EQ(Item(HeroItemList::kWeapons, 1), nullptr);
    EXPECT_EQ(Item(HeroItemList::kQuickItems, 0), hero->quickItems[0]);
    EXPECT_EQ(Item(HeroItemList::kQuickItems, 1), nullptr) << "used up";
    EXPECT_EQ(Item(HeroItemList::kQuickItems, 2), nullptr);
    EXPECT_EQ(Item(HeroItemList::kSpells, 0), hero->spells[0]);
    // The spell item's view carries the item's spell.
    IUnitItem* spellItem = player_->GetHeroItem(kUnit, HeroItemList::kSpells, 0);
    ASSERT_NE(spellItem, nullptr);
    ASSERT_NE(spellItem->GetSpell(), nullptr);
    EXPECT_EQ(spellItem->GetSpell(), static_cast<CItem*>(hero->spells[0])->GetSpell());
    for (int i : {-1, 1, 8, 1000})
        for (HeroItemList list : {HeroItemList::kWeapons, HeroItemList::kSpells})
            EXPECT_EQ(Item(list, i), nullptr) << i;
    // The same item always gives the same view, and reading holds nothing.
    EXPECT_EQ(player_->GetHeroItem(kUnit, HeroItemList::kWeapons, 0),
              player_->GetHeroItem(kUnit, HeroItemList::kWeapons, 0));

    // A scroll given back a count counts again.
    static_cast<CItem*>(hero->quickItems[1])->count = 2;
    EXPECT_EQ(Item(HeroItemList::kQuickItems, 1), hero->quickItems[1]);

    // The other hero's record answers for its own unit only.
    EXPECT_EQ(LinkedItem(player_->GetHeroItem(kUnit + 1, HeroItemList::kWeapons, 0)),
              party.GetHeroes()[0].weapons[0]);
    EXPECT_NE(party.GetHeroes()[0].weapons[0], hero->weapons[0]);
    // Without a record of its own a unit is shown nothing.
    hero->unitId = kUnit + 2;
    EXPECT_EQ(Item(HeroItemList::kWeapons, 0), nullptr);
    EXPECT_EQ(Item(HeroItemList::kSpells, 0), nullptr);
}

} // namespace
