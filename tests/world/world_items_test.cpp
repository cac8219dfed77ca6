// The server world's own managers, and the game's items in its ticking list
// and in a unit's instant use: real items of a small items database.
#include "world/world_items.h"

#include <gtest/gtest.h>

#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "world/world_fixture.h"
#include "world/world_server.h"

namespace {

using namespace worldfakes;

// Adds the spells and items databases to the created world, along with the party item support.
// These are shared globals and not members, so TearDown has to empty them for the next test.
class WorldItemsTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        const auto spellsImage = gamedatatest::ItemSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spellsImage.data(), spellsImage.size()));
        const auto itemsImage = gamedatatest::SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
        InstallPartyItems();
    }
    void TearDown() override {
        // Runs first, so the world and the items it holds are gone before the databases they were
        // made from are cleared.
        ServerWorldTest::TearDown();
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
    }
    // A failure is reported and null is returned, because an ASSERT cannot be used in a function
    // that returns a value. Callers check the pointer before using it.
    CItem* Make(const std::string& text) {
        CItem* item = world->GetItemManager()->CreateItem(text);
        EXPECT_NE(item, nullptr) << text;
        return item;
    }
    // Hero 7 of the party carries a copy of a new item made from the text:
    // the party's item, or none; `copy` is the world's item.
    CItem* HeroWithQuickItem(CParty& party, const std::string& text, CItem*& copy) {
        party.Init();
        CHeroRecord* hero = party.AddHero("", "nobody", "Ann");
        copy = Make(text);
        if (!hero || !copy)
            return nullptr;
        // Ties the hero to the unit with id 7, so tests must enter the hero's unit under that id.
        hero->unitId = 7;
        return static_cast<CItem*>(hero->AddQuickItem(party, copy));
    }
    // The list holds links and not the items themselves, so each one is resolved to its item
    // before comparing.
    bool IsTicking(const CItem* item) const {
        for (IWorldItem* held : world->GetTickingItems())
            if (LinkedWorldItem(held) == item)
                return true;
        return false;
    }
};

TEST_F(WorldItemsTest, ManagersBelongToTheWorldFromCreateToDestroy) {
    CWorldServer& w = *world;
    EXPECT_EQ(w.GetItemManager()->GetOwnerWorld(), &w);
    EXPECT_EQ(w.GetItemManager()->GetItemOwner(), &w);
    EXPECT_EQ(w.GetSpellManager()->GetOwnerWorld(), &w);
    EXPECT_EQ(w.GetSpellManager()->GetSpellOwner(), &w);
    EXPECT_EQ(w.GetPlayerManager().GetOwnerWorld(), &w);
    // Without the units database there is no map-object manager, and so no
    // figure manager for its units.
    EXPECT_EQ(w.GetMapObjectManager(), nullptr);
    EXPECT_EQ(w.GetFigureManager(), nullptr);

    // Items made from texts carry spells of the world's spell manager.
    CItem* scroll = Make("scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->GetSpell(), nullptr);
    EXPECT_EQ(scroll->GetSpell()->GetOwner(), w.GetSpellManager());
    CPlayer* player = w.GetPlayerManager().CreatePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetOwner(), &w.GetPlayerManager());
    ReleasePlayer(player);

    // The scroll was not released by the test, so a count of 0 shows that Destroy empties the
    // managers itself. The item manager can still be asked afterwards but no longer has an owner
    // world.
    w.Destroy();
    EXPECT_EQ(w.GetItemManager()->GetInstantCount(), 0);
    EXPECT_EQ(w.GetSpellManager()->GetInstantCount(), 0);
    EXPECT_EQ(w.GetPlayerManager().GetInstantCount(), 0);
    EXPECT_EQ(w.GetItemManager()->GetOwnerWorld(), nullptr);

    ASSERT_EQ(w.Create(), 1);
    EXPECT_EQ(w.GetItemManager()->GetOwnerWorld(), &w);
    // The items database is not part of the world, so it survives Destroy and the world can make
    // items again once created.
    EXPECT_NE(Make("sword.iron"), nullptr);
}

TEST_F(WorldItemsTest, DuplicatesJoinTheTickingItemsWhileTheirChargeIsLow) {
    struct Case {
        const char* text;
        float charge; // part of the full charge left in the source
        bool ticks;
    };
    const Case cases[] = {
        {"sword.iron", 1.0f, false}, {"sword.iron", 0.5f, true}, {"wand", 0.0f, true},
        {"scroll", 1.0f, false},     {"amulet", 1.0f, false},    {"helmet.bronze", 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.charge));
        CItem* source = Make(c.text);
        ASSERT_NE(source, nullptr);
        // A share of the maximum: 0.5 leaves half the charge. For an item whose maximum is 0, each
        // share gives 0, which is also full.
        source->magicEnergy = source->maxMagicEnergy * c.charge;
        source->condition = 3.0f;
        // Copies from earlier cases are still in the list, so growth is measured and not the size.
        const std::size_t before = world->GetTickingItems().size();
        CItem* copy = world->DuplicateItem(*source);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_NE(copy->GetKey(), source->GetKey());
        EXPECT_EQ(copy->GetOwner(), world->GetItemManager());
        EXPECT_EQ(copy->GetType(), source->GetType());
        EXPECT_EQ(copy->itemId, source->itemId);
        EXPECT_TRUE(copy->IsEqual(*source));
        EXPECT_EQ(IsTicking(copy), c.ticks);
        // Only the copy is entered, even when the source is just as low on charge.
        EXPECT_FALSE(IsTicking(source));
        EXPECT_EQ(world->GetTickingItems().size(), before + (c.ticks ? 1u : 0u));
        if (source->GetSpell()) {
            ASSERT_NE(copy->GetSpell(), nullptr);
            // The copy gets a spell of its own instead of sharing the one of its source.
            EXPECT_NE(copy->GetSpell(), source->GetSpell());
            EXPECT_EQ(copy->GetSpell()->GetOwner(), world->GetSpellManager());
        }
    }
}

TEST_F(WorldItemsTest, ItemsTheManagerCannotMakeAreNotDuplicated) {
    struct Case {
        int kind;
        // The position in the table sits in the upper 16 bits, so 9u << 16 is position 9 with the
        // lower half zero.
        std::uint32_t id;
    };
    // A prototype position past its table, and the loot and quest tables'.
    const Case cases[] = {
        {kItemKindWeapon, 200u << 16}, {kItemKindQuest, 9u << 16}, {kItemKindLoot, 30u << 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* odd = static_cast<CItem*>(world->GetItemManager()->RegisterInstant(c.kind, -1));
        ASSERT_NE(odd, nullptr);
        odd->itemId = c.id;
        // A charge of 0 out of 5 would put a copy in the ticking list, so the empty list checked
        // below means that nothing was entered for the failed copy.
        odd->magicEnergy = 0.0f;
        odd->maxMagicEnergy = 5.0f;
        // Counted after the odd item was registered, so an equal count later shows that the failed
        // attempt left no half-made item behind.
        const int before = world->GetItemManager()->GetInstantCount();
        EXPECT_EQ(world->DuplicateItem(*odd), nullptr);
        EXPECT_EQ(world->GetItemManager()->GetInstantCount(), before);
        EXPECT_TRUE(world->GetTickingItems().empty());
    }
}

TEST_F(WorldItemsTest, ADrainedCopyRechargesAndLeavesWhenFull) {
    CItem* source = Make("wand");
    ASSERT_NE(source, nullptr);
    ASSERT_GT(source->maxMagicEnergy, 0.0f);
    source->magicEnergy = 0.0f;
    // Set before duplicating, because the copy is expected to recharge at the rate of its source:
    // a quarter of the full charge per run.
    source->rechargeRate = 0.25f;
    CItem* copy = world->DuplicateItem(*source);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(world->GetTickingItems().size(), 1u);
    IWorldItem* link = world->GetTickingItems()[0];
    EXPECT_EQ(link->GetId(), copy->GetKey());
    EXPECT_EQ(link->GetClassCode(), CItemQuick::kClassCode);
    // The list holds the item.
    EXPECT_EQ(copy->GetRefCount(), 1);

    const float full = copy->maxMagicEnergy;
    for (int tick = 1; tick <= 4; ++tick) {
        world->RunObjects();
        SCOPED_TRACE(tick);
        EXPECT_FLOAT_EQ(copy->magicEnergy, full * 0.25f * static_cast<float>(tick));
        // Holds for the fourth run too. The charge is then 4 * 0.25 = 1.0 of full, but the item is
        // still listed.
        EXPECT_EQ(world->GetTickingItems().size(), 1u);
    }
    // The fifth run finds the item full and takes it out, which drops the list's reference. The
    // copy can still be read at count 0 because the item manager keeps it.
    world->RunObjects();
    EXPECT_TRUE(world->GetTickingItems().empty());
    EXPECT_EQ(copy->GetRefCount(), 0);
    EXPECT_FLOAT_EQ(source->magicEnergy, 0.0f);
}

TEST_F(WorldItemsTest, AnItemTicksOnceHoweverItIsEntered) {
    CItem* item = Make("wand");
    ASSERT_NE(item, nullptr);
    item->magicEnergy = 0.0f;
    world->AddTickingItem(*item);
    world->AddTickingItem(*item);
    // A second link to the same item, separate from the one in the list. The world therefore has
    // to compare the items behind the links, since the link pointers differ.
    IWorldItem* other = LinkWorldItem(*item);
    // Our own reference, taken before the link is offered, keeps it alive although the world does
    // not add it.
    other->AddRef();
    world->AddTickingItem(other);
    EXPECT_EQ(world->GetTickingItems().size(), 1u);
    EXPECT_EQ(item->GetRefCount(), 2); // the list's link and ours
    other->Release();
    EXPECT_EQ(item->GetRefCount(), 1);

    // Duplicating an item already ticking adds the copy, not the item again.
    CItem* copy = world->DuplicateItem(*item);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(world->GetTickingItems().size(), 2u);
    EXPECT_TRUE(IsTicking(item));
    EXPECT_TRUE(IsTicking(copy));

    // A world item that is not a game item has no item behind it.
    FakeItem fake;
    // A world item of another class, and also null, must give null here, since the ticking list
    // can hold items that are not links.
    EXPECT_EQ(LinkedWorldItem(&fake), nullptr);
    EXPECT_EQ(LinkedWorldItem(nullptr), nullptr);
}

TEST_F(WorldItemsTest, GameItemsLeftWithABodyGoToItsLooter) {
    CItem* sword = Make("sword.iron");
    CItem* amulet = Make("amulet");
    ASSERT_NE(sword, nullptr);
    ASSERT_NE(amulet, nullptr);
    std::vector<IWorldItem*> links = {LinkWorldItem(*sword), LinkWorldItem(*amulet)};
    // A link starts without references. This one belongs to the test and keeps the link usable
    // after the world has let go of it.
    for (IWorldItem* link : links)
        link->AddRef();
    // Stored under body id 5 before a unit with that id exists. The unit added below is matched to
    // the belongings by its id.
    world->StoreBodyBelongings(5, 0, 30, links);
    // The record holds each item through its link.
    EXPECT_EQ(sword->GetRefCount(), 1);
    EXPECT_EQ(amulet->GetRefCount(), 1);
    EXPECT_EQ(links[1]->GetClassCode(), CItemQuest::kClassCode);

    FakeObject& body = AddUnit(5, {3, 3, 0});
    body.dead = true;
    // The body is a fake, so the state that marks its belongings as stored has to be set by hand
    // before the loot is taken.
    body.flags |= kWorldObjectStoredBelongings;
    FakePlayer& looter = players.Add(0);
    EXPECT_TRUE(world->TakeBodyLoot(&body, &looter));
    EXPECT_EQ(looter.money, 30);
    const std::vector<std::int32_t> keys = {sword->GetKey(), amulet->GetKey()};
    // The ids must arrive in the order in which the belongings were stored.
    EXPECT_EQ(looter.items, keys);
    EXPECT_TRUE(world->GetStoredBelongings().empty());
    // The looter's references and ours are all that is left.
    EXPECT_EQ(sword->GetRefCount(), 1);
    for (IWorldItem* link : links) {
        link->Release(); // the fake looter's
        link->Release(); // ours: the link goes and lets go of its item
    }
    EXPECT_EQ(sword->GetRefCount(), 0);
    EXPECT_EQ(amulet->GetRefCount(), 0);
}

TEST_F(WorldItemsTest, UsingUpAQuickItemTakesOneFromTheHeroesPartyItem) {
    CParty party;
    CItem* potion = nullptr;
    CItem* kept = HeroWithQuickItem(party, "potion", potion);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->GetOwner(), party.GetItemManager());

    FakePlayer& withParty = players.Add(0);
    withParty.party = &party;
    players.Add(1); // a player without a party

    FakeObject& heroUnit = AddUnit(7, {1, 1, 0});
    FakeObject& otherUnit = AddUnit(8, {2, 2, 0});

    // Markers for the table below, since the key of the party's item is known only at run time.
    // The loop replaces -3 with that key and leaves the origin cleared for -2.
    constexpr std::int32_t kNoOrigin = -2;
    constexpr std::int32_t kKept = -3;
    struct Case {
        const char* what;
        FakeObject* unit;
        int playerNumber;
        std::int32_t origin;
        std::int32_t count;
        std::int32_t countAfter;
        std::int32_t keptAfter;
    };
    // The used item loses a piece in each case unless it has none. The party's item goes from 5 to
    // 4 only when the whole chain holds: the unit's player exists and has a party, that party has
    // a hero for the unit, and it owns an item with the origin's key. The last case shows that it
    // is charged even when the used item was already at 0.
    const Case cases[] = {
        {"a hero's copy", &heroUnit, 0, kKept, 3, 2, 4},
        {"the last piece", &heroUnit, 0, kKept, 1, 0, 4},
        {"a unit without a player", &heroUnit, -1, kKept, 3, 2, 5},
        {"an item without an origin", &heroUnit, 0, kNoOrigin, 3, 2, 5},
        {"a unit the party has no hero for", &otherUnit, 0, kKept, 3, 2, 5},
        {"an origin the party does not have", &heroUnit, 0, 999999, 3, 2, 5},
        {"a player number nobody has", &heroUnit, 4, kKept, 3, 2, 5},
        {"a player without a party", &heroUnit, 1, kKept, 3, 2, 5},
        {"an item with no pieces left", &heroUnit, 0, kKept, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kept->count = 5;
        c.unit->player = c.playerNumber;
        potion->count = c.count;
        // Cleared first, because otherwise the case without an origin would keep the key set by
        // the case before it.
        potion->ClearOrigin();
        if (c.origin != kNoOrigin)
            potion->SetOrigin(c.origin == kKept ? kept->GetKey() : c.origin);
        world->UseUpItem(*c.unit, *potion);
        EXPECT_EQ(potion->count, c.countAfter);
        EXPECT_EQ(kept->count, c.keptAfter);
    }

    // A party item with no pieces left stays at 0.
    kept->count = 0;
    heroUnit.player = 0;
    potion->count = 2;
    potion->SetOrigin(kept->GetKey());
    // The two counts are handled separately: the potion still goes from 2 to 1 although the
    // party's item has nothing to give.
    world->UseUpItem(heroUnit, *potion);
    EXPECT_EQ(kept->count, 0);
    EXPECT_EQ(potion->count, 1);
}

// Covers the path from a unit's spent charge to its player's party: the party's item pays, the
// player is told, and the used copy joins the ticking items. The first two depend on finding the
// hero, the last does not.
TEST_F(WorldItemsTest, SpentChargesComeOffTheHeroesPartyItemWhichRechargesInTheWorld) {
    CParty party;
    CItem* wand = nullptr;
    CItem* kept = HeroWithQuickItem(party, "wand.oak", wand);
    ASSERT_NE(kept, nullptr);
    FakePlayer& owner = players.Add(0);
    owner.party = &party;
    FakeObject& heroUnit = AddUnit(7, {1, 1, 0});
    FakeObject& otherUnit = AddUnit(8, {2, 2, 0});

    struct Case {
        const char* what;
        FakeObject* unit;
        int playerNumber;
        float keptBefore;
        float spent;
        float keptAfter;
        // Whether the player is told that the party's item changed.
        bool told;
    };
    // The first case leaves 30 - 12 = 18. In the second, 5 - 12 would be -7 and is held at 0, and
    // the player is still told.
    const Case cases[] = {
        {"a hero's copy", &heroUnit, 0, 30.0f, 12.0f, 18.0f, true},
        {"more than the party item holds: down to 0", &heroUnit, 0, 5.0f, 12.0f, 0.0f, true},
        {"a unit without a player", &heroUnit, -1, 30.0f, 12.0f, 30.0f, false},
        {"a unit the party has no hero for", &otherUnit, 0, 30.0f, 12.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that a report from an earlier one cannot pass for a new one.
        owner.changedItems.clear();
        kept->magicEnergy = c.keptBefore;
        wand->SetOrigin(kept->GetKey());
        c.unit->player = c.playerNumber;
        world->SpendItemCharges(*c.unit, *wand, c.spent);
        EXPECT_FLOAT_EQ(kept->magicEnergy, c.keptAfter);
        // The key reported is that of the party's item, not of the copy the unit used.
        EXPECT_EQ(owner.changedItems, c.told ? std::vector<std::int32_t>{kept->GetKey()} : std::vector<std::int32_t>{});
        // Whoever spent them, the item recharges once in the world's list.
        EXPECT_TRUE(IsTicking(wand));
    }
    // The same wand was entered by each of the four cases, so finding it once shows that repeated
    // spending adds no second link.
    std::size_t ticking = 0;
    for (IWorldItem* held : world->GetTickingItems())
        ticking += LinkedWorldItem(held) == wand ? 1 : 0;
    EXPECT_EQ(ticking, 1u);
}

} // namespace
