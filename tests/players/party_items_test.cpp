// Parties holding the game's own items: copies in the party's manager,
// spells carried across a write and read, heroes equipped from item texts.
#include <gtest/gtest.h>

#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "players/party.h"
#include "players/party_fixtures.h"
#include "players/party_item_support.h"
#include "players/player.h"

namespace {

// The item support goes in after the base fixture has set up and comes out before that fixture is
// torn down. The outfitter registers itself on construction, so it is in place before SetUp runs.
class PartyItemsTest : public gamedatatest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        InstallPartyItems();
    }
    void TearDown() override {
        SetPartyItemSupport(nullptr);
        ItemTest::TearDown();
    }

    partytest::TestOutfitter outfitter_;
};

TEST_F(PartyItemsTest, ItemsAndSpellsSurviveAWriteAndRead) {
    CParty party;
    party.Init();
    CItem* sword = Items().CreateItem("sword.iron");
    CItem* scroll = Items().CreateItem("scroll");
    ASSERT_NE(sword, nullptr);
    ASSERT_NE(scroll, nullptr);
    sword->count = 2;
    // The first flag takes the whole count, 2, and the second allows a merge into an equal stack.
    // The later call with the first flag off adds a single sword to the same stack, giving 3.
    auto* ownSword = static_cast<CItem*>(party.AddItem(sword, true, true));
    ASSERT_NE(ownSword, nullptr);
    EXPECT_EQ(ownSword->GetOwner(), party.GetItemManager());
    EXPECT_EQ(party.AddItem(sword, false, true), ownSword);
    EXPECT_EQ(ownSword->count, 3);
    // The scroll carries a spell, and the copy gets its own in the party's spell manager instead
    // of pointing at the source's.
    auto* ownScroll = static_cast<CItem*>(party.AddItem(scroll, true, false));
    ASSERT_NE(ownScroll, nullptr);
    ASSERT_NE(ownScroll->GetSpell(), nullptr);
    EXPECT_EQ(ownScroll->GetSpell()->GetOwner(), party.GetSpellManager());

    CMemoryStream s;
    party.Write(s, true);
    s.Seek(0);
    // The form does not hold its version; the reader takes it from the stream, so it has to be set
    // before Read.
    s.SetVersion(113);
    CParty back;
    ASSERT_TRUE(back.Read(s, true));
    ASSERT_EQ(back.GetItems().size(), 2u);
    auto* backSword = static_cast<CItem*>(back.GetItems()[0]);
    auto* backScroll = static_cast<CItem*>(back.GetItems()[1]);
    EXPECT_EQ(backSword->itemId, sword->itemId);
    EXPECT_EQ(backSword->count, 3);
    EXPECT_TRUE(backSword->IsEqual(*ownSword));
    ASSERT_NE(backScroll->GetSpell(), nullptr);
    EXPECT_EQ(backScroll->GetSpell()->GetOwner(), back.GetSpellManager());
}

// A party set up again drops what it held with the managers that made it,
// and works as a fresh one afterwards.
TEST_F(PartyItemsTest, APartySetUpAgainStartsEmptyAndWorks) {
    outfitter_.equipment = {{"helmet.iron"}, {"sword.iron"}, {}};
    CParty party;
    party.Init();
    party.AddHero("bren", "Human Hero", "Bren");
    CItem* scroll = Items().CreateItem("scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(party.AddItem(scroll, true, false), nullptr);
    party.Init();
    EXPECT_TRUE(party.GetHeroes().empty());
    EXPECT_TRUE(party.GetItems().empty());
    // Zero covers the hero's equipment too: the helmet and sword made by AddHero are gone along
    // with the copied scroll.
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 0);
    CItem* sword = Items().CreateItem("sword.iron");
    ASSERT_NE(sword, nullptr);
    auto* own = static_cast<CItem*>(party.AddItem(sword, true, true));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetOwner(), party.GetItemManager());
    CHeroRecord* hero = party.AddHero("bren", "Human Hero", "Bren");
    ASSERT_EQ(hero->weapons.size(), 1u);
    EXPECT_EQ(hero->weapons[0]->GetOwner(), party.GetItemManager());
}

TEST_F(PartyItemsTest, HeroesAreEquippedWithItemsMadeFromTexts) {
    // Six texts give four items: "no such thing" yields nothing, and "None" means no weapon.
    outfitter_.equipment = {
        {"helmet.iron", "boots.bronze", "no such thing"}, {"sword.iron", "None"}, {"fa{ra}"}};
    CParty party;
    party.Init();
    CHeroRecord* hero = party.AddHero("bren", "Human Hero", "Bren");
    ASSERT_EQ(hero->armour.size(), 2u);
    EXPECT_EQ(hero->armour[0]->GetClassCode(), CItemArmor::kClassCode);
    ASSERT_EQ(hero->weapons.size(), 1u);
    EXPECT_EQ(hero->weapons[0]->GetClassCode(), CItemWeapon::kClassCode);
    ASSERT_EQ(hero->spells.size(), 1u);
    EXPECT_EQ(hero->spells[0]->GetClassCode(), CItemSpell::kClassCode);
    float weight = 0.0f;
    for (auto* list : {&hero->armour, &hero->weapons, &hero->spells})
        for (CBaseObject* item : *list) {
            EXPECT_EQ(item->GetOwner(), party.GetItemManager());
            // A negative weight counts as nothing in the encumbrance.
            weight += std::max(0.0f, static_cast<CItem*>(item)->weight);
        }
    EXPECT_FLOAT_EQ(hero->GetEncumbrance(), weight);
    // Only the heroes' copies are left in the manager.
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 4);

    CParty copy;
    // Copied items keep their keys but are made anew in the copy's manager, so an equal key and a
    // different owner are both expected.
    copy.CopyFrom(party);
    ASSERT_EQ(copy.GetHeroes().size(), 1u);
    EXPECT_EQ(copy.GetHeroes()[0].weapons[0]->GetKey(), hero->weapons[0]->GetKey());
    EXPECT_EQ(copy.GetHeroes()[0].weapons[0]->GetOwner(), copy.GetItemManager());
}

TEST_F(PartyItemsTest, QuestItemsAreFoundByTheirNumber) {
    CPlayerManager players;
    players.Init();
    CPlayer* player = players.CreatePlayer();
    CItem* amulet = Items().CreateItem("amulet");
    ASSERT_NE(amulet, nullptr);
    player->AddObjects({amulet}, 0);
    // The amulet's quest number is 42; asking for 41 shows that the number has to match, and not
    // just the kind of item.
    EXPECT_EQ(player->HasQuestItem(42), 1);
    EXPECT_EQ(player->HasQuestItem(41), 0);
    EXPECT_EQ(player->RemoveQuestItem(42), 1);
    EXPECT_EQ(player->HasQuestItem(42), 0);

    CParty& party = player->GetParty();
    // The party holds copies of both items. RemoveQuestItems takes no number: it drops the amulet
    // and leaves the sword.
    party.AddItem(Items().CreateItem("amulet"), true, false);
    party.AddItem(Items().CreateItem("sword.iron"), true, false);
    party.RemoveQuestItems();
    ASSERT_EQ(party.GetItems().size(), 1u);
    EXPECT_EQ(party.GetItems()[0]->GetClassCode(), CItemWeapon::kClassCode);
    // The party reference points into the player, so it must not be used after this.
    ReleasePlayer(player);
}

} // namespace
