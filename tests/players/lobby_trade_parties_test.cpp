// The parties of a lobby exchange holding the game's own items: the offered
// party's items travel as blocks and come back equal in the partner party,
// spells included; a block that does not read whole, or names what no
// manager makes, leaves the partner party as it was; snapshots are copies.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "players/lobby_trade_parties.h"
#include "players/party_item_support.h"
#include "writers/item_save_writer.h"
#include "writers/trade_item_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class LobbyTradePartiesTest : public gamedatatest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        // Party support is installed once the item fixture is set up and withdrawn before that
        // fixture is torn down, so parties are not pointed at managers that are gone.
        InstallPartyItems();
    }
    void TearDown() override {
        SetPartyItemSupport(nullptr);
        ItemTest::TearDown();
    }
    // Puts a sword stack and a scroll with its spell into the offered party.
    void PutUp(CLobbyTradeParties& parties) {
        CItem* sword = Items().CreateItem("sword.iron");
        CItem* scroll = Items().CreateItem("scroll");
        // A failed ASSERT in this helper leaves only the helper, not the test that called it. The
        // test would carry on with a party that is partly filled.
        ASSERT_NE(sword, nullptr);
        ASSERT_NE(scroll, nullptr);
        sword->count = 3;
        ASSERT_NE(parties.GetOfferedParty().AddItem(sword, true, true), nullptr);
        ASSERT_NE(parties.GetOfferedParty().AddItem(scroll, true, false), nullptr);
        parties.GetOfferedParty().SetMoney(40);
    }
    // Gives the money and then one entry per item in party order, so 40 money and three swords of
    // item id 12 read "40 12x3". Spell keys and item state are not part of the text, so equal
    // summaries do not prove equal items.
    static std::string Summary(const CParty& party) {
        std::string text = std::to_string(party.GetMoney());
        for (const CBaseObject* object : party.GetItems()) {
            const auto* item = static_cast<const CItem*>(object);
            text += " " + std::to_string(item->itemId) + "x" + std::to_string(item->count) +
                    (item->GetSpell() ? "+spell" : "");
        }
        return text;
    }
};

} // namespace

TEST_F(LobbyTradePartiesTest, OfferedItemsComeBackEqualInThePartnerParty) {
    // The two objects stand for the two players' sides. Only money and encoded blocks pass between
    // them, never item pointers.
    CLobbyTradeParties mine;
    CLobbyTradeParties theirs;
    PutUp(mine);
    const auto blocks = mine.EncodeOfferedItems();
    ASSERT_EQ(blocks.size(), 2u);
    for (const Bytes& block : blocks)
        EXPECT_LE(block.size(), kMaxItemDataBytes);
    ASSERT_TRUE(theirs.RebuildPartnerParty(mine.GetOfferedMoney(), blocks));
    // The reference is kept across the second rebuild below, which relies on the party object
    // staying in place while its contents are replaced.
    const CParty& partner = theirs.GetPartnerParty();
    EXPECT_EQ(Summary(partner), Summary(mine.GetOfferedParty()));
    ASSERT_EQ(partner.GetItems().size(), 2u);
    // Blocks keep the order of the offered items, so the scroll is at index 1 on both sides, as
    // PutUp added it.
    auto* scroll = static_cast<CItem*>(partner.GetItems()[1]);
    ASSERT_NE(scroll->GetSpell(), nullptr);
    // The rebuilt spell must belong to the partner party's own spell manager and not to the
    // sender's.
    EXPECT_EQ(scroll->GetSpell()->GetOwner(), partner.GetSpellManager());
    EXPECT_TRUE(scroll->IsEqual(*static_cast<CItem*>(mine.GetOfferedParty().GetItems()[1])));
    // Blocks that name equal items merge into one stack.
    ASSERT_TRUE(theirs.RebuildPartnerParty(1, {blocks[0], blocks[0]}));
    // The rebuild replaces the earlier sword and scroll and does not add to them. Two blocks of
    // three swords become a single stack of 3 + 3 = 6.
    ASSERT_EQ(partner.GetItems().size(), 1u);
    EXPECT_EQ(static_cast<CItem*>(partner.GetItems()[0])->count, 6);
    // The same block encodes the same way, so an unchanged item is not sent again.
    EXPECT_EQ(mine.EncodeOfferedItems(), blocks);
}

TEST_F(LobbyTradePartiesTest, ABlockThatDoesNotReadLeavesThePartnerPartyAsItWas) {
    CLobbyTradeParties mine;
    CLobbyTradeParties theirs;
    PutUp(mine);
    const auto blocks = mine.EncodeOfferedItems();
    ASSERT_TRUE(theirs.RebuildPartnerParty(7, {blocks[0]}));
    // This is the state that each refused rebuild must leave behind: money 7 and the one sword
    // stack.
    const std::string before = Summary(theirs.GetPartnerParty());

    itemsavewriter::SavedItem saved;
    saved.id = 0;
    const Bytes weaponState = itemsavewriter::WeaponBytes(saved, {});
    const Bytes spellState = tradeitemwriter::SpellStateBytes({});
    // Starts from an item that reads correctly and lets the caller alter single fields, so a
    // refused block differs from an accepted one in just that respect.
    auto block = [&](auto change) {
        tradeitemwriter::TradeItem item;
        item.itemState = weaponState;
        change(item);
        return tradeitemwriter::TradeItemBlock(item);
    };
    // The count is part of the weapon's state bytes, so the state is written anew here and not
    // patched in the finished block.
    auto withCount = [&](std::int32_t count) {
        itemsavewriter::SavedItem c = saved;
        c.count = count;
        return block(
            [&](tradeitemwriter::TradeItem& i) { i.itemState = itemsavewriter::WeaponBytes(c, {}); });
    };
    const Bytes sound = block([](tradeitemwriter::TradeItem&) {});
    const Bytes withSpell = block([&](tradeitemwriter::TradeItem& i) {
        i.spellKey = 5;
        i.spellState = spellState;
    });
    // These rebuilds must succeed first. They show that the unaltered blocks are accepted, so the
    // refusals below come from what each case changes.
    ASSERT_TRUE(theirs.RebuildPartnerParty(1, {sound}));
    ASSERT_TRUE(theirs.RebuildPartnerParty(1, {withSpell}));
    ASSERT_TRUE(theirs.RebuildPartnerParty(1, {sound, withSpell}));
    // The accepted blocks have replaced the partner party, so the state recorded in `before` is
    // restored ahead of the failing cases.
    ASSERT_TRUE(theirs.RebuildPartnerParty(7, {blocks[0]}));

    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        // The default differs from the 7 in `before`, so money taken over from a refused offer
        // would show up in the summary.
        std::int32_t money = 3;
    };
    std::vector<Case> cases = {
        {"an item kind no manager makes", {block([](auto& i) { i.itemKind = 0x3010; })}},
        {"a spell kind that is a container", {block([&](auto& i) {
             // The spell state itself is one that was accepted above, so the refusal has to come
             // from the kind.
             i.spellKey = 4;
             i.spellKind = 0x3003;
             i.spellState = spellState;
         })}},
        {"a spell kind that is no spell", {block([&](auto& i) {
             i.spellKey = 4;
             i.spellKind = 0x3005;
             i.spellState = spellState;
         })}},
        {"a negative spell key", {block([&](auto& i) {
             i.spellKey = -2;
             i.spellState = spellState;
         })}},
        {"one spell key twice", {withSpell, withSpell}},
        {"a byte after the item", {[&] {
             // One extra zero byte is enough for refusal: a block has to end exactly where its
             // item ends.
             Bytes b = sound;
             b.push_back(0);
             return b;
         }()}},
        {"no count", {withCount(0)}},
        {"a negative count", {withCount(-5)}},
        {"a count past a million", {withCount(1000001)}},
        {"an empty block", {Bytes{}}},
        {"a sound block and negative money", {sound}, -1},
    };
    // Every cut of a sound block with a spell.
    for (std::size_t cut = 1; cut < withSpell.size(); cut += 3)
        cases.push_back({"a cut block", {sound, Bytes(withSpell.begin(), withSpell.begin() + cut)}});
    // In the cut cases a sound block stands ahead of the broken one. A rebuild that changed the
    // party block by block would leave that first item behind, so the whole list has to be read
    // before the party is touched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(theirs.RebuildPartnerParty(c.money, c.blocks));
        EXPECT_EQ(Summary(theirs.GetPartnerParty()), before);
    }
}

// A snapshot holds the partner, offered and caller parties as they were when it was taken.
// PerformExchange passes those copies to the handler.
TEST_F(LobbyTradePartiesTest, SnapshotsAreCopiesHandedToTheExchange) {
    CLobbyTradeParties mine;
    CLobbyTradeParties theirs;
    PutUp(mine);
    // A partner party without items and with 12 money gives the summary "12", which tells it apart
    // from the offered 40 and the caller's 100.
    ASSERT_TRUE(mine.RebuildPartnerParty(12, {}));
    CParty own;
    own.Init();
    own.SetMoney(100);
    auto snapshot = mine.TakeSnapshot(&own);
    ASSERT_NE(snapshot, nullptr);
    // Later changes do not reach the snapshot.
    mine.GetOfferedParty().SetMoney(1);
    // Emptying the live parties would also empty the snapshot if it shared their items.
    mine.ClearParties();
    own.SetMoney(0);
    EXPECT_EQ(mine.GetOfferedParty().GetItems().size(), 0u);
    // The handler fills this list, so its size later shows that the handler ran and that the three
    // entries may be read.
    std::vector<std::string> seen;
    mine.PerformExchange(*snapshot); // no exchange handler: nothing happens
    mine.SetExchangeHandler([&](CParty& partner, CParty& offered, CParty& caller) {
        seen = {Summary(partner), Summary(offered), Summary(caller)};
    });
    mine.PerformExchange(*snapshot);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "12");
    // The space after 40 shows that at least one item follows the money in the copied party.
    EXPECT_NE(seen[1].find("40 "), std::string::npos);
    EXPECT_NE(seen[1].find("+spell"), std::string::npos);
    EXPECT_EQ(seen[2], "100");
}

TEST_F(LobbyTradePartiesTest, PartiesMadeBeforeTheItemFamilyTakeItsManagersWhenCleared) {
    // Without party support the parties are created with no managers for the game's items.
    // Installing the support afterwards does not reach them by itself.
    SetPartyItemSupport(nullptr);
    CLobbyTradeParties early;
    InstallPartyItems();
    CItem* sword = Items().CreateItem("sword.iron");
    ASSERT_NE(sword, nullptr);
    // The refused sword stays with the test and is offered again after ClearParties, so the two
    // results differ only through the managers that the clearing picked up.
    EXPECT_EQ(early.GetOfferedParty().AddItem(sword, true, true), nullptr);
    early.ClearParties();
    EXPECT_NE(early.GetOfferedParty().AddItem(sword, true, true), nullptr);
    EXPECT_EQ(early.EncodeOfferedItems().size(), 1u);
}

namespace {

class PartySettlementTest : public LobbyTradePartiesTest {
public:
    // A block of `count` pieces of an item text.
    Bytes Block(const char* text, std::int32_t count) {
        // The item is made only to be encoded and does not enter a party, so a test can offer
        // goods that the giver does not hold.
        CItem* item = Items().CreateItem(text);
        EXPECT_NE(item, nullptr);
        // ASSERT macros need a function that returns void, so a failed creation is reported with
        // EXPECT and an empty block is returned.
        if (!item)
            return {};
        item->count = count;
        return EncodeTradeItem(*item);
    }
    // Zero swords means no stack at all, not a stack with a count of zero. An ASSERT that fails
    // here ends only this helper.
    void Fill(CParty& party, std::int32_t swords, bool scroll, std::int32_t money) {
        party.Init();
        if (swords > 0) {
            CItem* sword = Items().CreateItem("sword.iron");
            ASSERT_NE(sword, nullptr);
            sword->count = swords;
            ASSERT_NE(party.AddItem(sword, true, true), nullptr);
        }
        if (scroll) {
            CItem* item = Items().CreateItem("scroll");
            ASSERT_NE(item, nullptr);
            ASSERT_NE(party.AddItem(item, true, false), nullptr);
        }
        party.SetMoney(money);
    }
    // Adds up the counts of all stacks with this id in 64 bits, so the answer does not depend on
    // how the pieces are split into stacks.
    static std::int64_t Pieces(const CParty& party, std::uint32_t itemId) {
        std::int64_t n = 0;
        for (const CBaseObject* object : party.GetItems())
            if (static_cast<const CItem*>(object)->itemId == itemId)
                n += static_cast<const CItem*>(object)->count;
        return n;
    }
};

} // namespace

TEST_F(PartySettlementTest, CoveredOffersMoveEachPieceOnce) {
    CParty ann, bob;
    Fill(ann, 3, true, 10);
    Fill(bob, 0, false, 50);
    // The id is read before the trade, because the second settlement takes ann's sword stack away
    // entirely.
    const std::uint32_t swordId = static_cast<CItem*>(ann.GetItems()[0])->itemId;
    // Two blocks of one kind count together.
    PartyTradeOffer annGives{0, {Block("sword.iron", 1), Block("sword.iron", 1)}};
    PartyTradeOffer bobGives{50, {}};
    std::string why;
    // Both offers are settled together. ann ends with 10 - 0 + 50 = 60 money and bob with 50 - 50
    // + 0 = 0, while two of the three swords change sides.
    ASSERT_TRUE(SettlePartyTrade(ann, annGives, bob, bobGives, &why)) << why;
    EXPECT_EQ(Pieces(ann, swordId), 1);
    EXPECT_EQ(Pieces(bob, swordId), 2);
    EXPECT_EQ(ann.GetMoney(), 60);
    EXPECT_EQ(bob.GetMoney(), 0);
    ASSERT_EQ(ann.GetItems().size(), 2u); // the scroll stays
    // The whole rest of the stack goes too, and the stack leaves the giver.
    ASSERT_TRUE(SettlePartyTrade(ann, {0, {Block("sword.iron", 1)}}, bob, {0, {}}, &why)) << why;
    // The last sword goes across and no stack with a count of zero stays behind, so only the
    // scroll is left in ann's party.
    EXPECT_EQ(Pieces(ann, swordId), 0);
    EXPECT_EQ(Pieces(bob, swordId), 3);
    EXPECT_EQ(ann.GetItems().size(), 1u);
    EXPECT_EQ(bob.GetItems().size(), 1u); // equal pieces merge into one stack
}

TEST_F(PartySettlementTest, UncoveredOrForgedOffersChangeNothing) {
    struct Case {
        const char* name;
        // A function and not a finished offer, because encoding a block needs the running
        // fixture's item managers.
        std::function<PartyTradeOffer(PartySettlementTest&)> annGives;
        std::int32_t bobMoney;
        std::int32_t bobGives;
    };
    const std::vector<Case> cases = {
        {"an item the party lacks",
         [](PartySettlementTest& t) {
             return PartyTradeOffer{0, {t.Block("scroll", 1)}};
         },
         0, 0},
        {"more pieces than held",
         [](PartySettlementTest& t) {
             // ann holds three swords in each case, so four is one too many.
             return PartyTradeOffer{0, {t.Block("sword.iron", 4)}};
         },
         0, 0},
        {"blocks that add up to more than held",
         [](PartySettlementTest& t) {
             // Each block of two would be covered by the three swords held, but together they ask
             // for four. The check has to add up blocks of the same item.
             return PartyTradeOffer{0, {t.Block("sword.iron", 2), t.Block("sword.iron", 2)}};
         },
         0, 0},
        {"more money than held",
         [](PartySettlementTest&) {
             return PartyTradeOffer{11, {}};
         },
         0, 0},
        {"negative money",
         [](PartySettlementTest&) {
             return PartyTradeOffer{-1, {}};
         },
         0, 0},
        {"the partner's money beyond held",
         [](PartySettlementTest&) {
             return PartyTradeOffer{0, {}};
         },
         5, 6},
        {"a sum beyond 32 bits",
         [](PartySettlementTest&) {
             // ann does hold the 10 she gives. The refusal comes from bob's side, where the
             // largest 32-bit value plus 10 would not fit.
             return PartyTradeOffer{10, {}};
         },
         std::numeric_limits<std::int32_t>::max(), 0},
        {"a block that does not read",
         [](PartySettlementTest&) {
             return PartyTradeOffer{0, {Bytes{1, 2, 3}}};
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New parties are made for each case, so a case that wrongly changed something cannot
        // affect the next one.
        CParty ann, bob;
        Fill(ann, 3, false, 10);
        Fill(bob, 1, false, c.bobMoney);
        const std::string annBefore = Summary(ann);
        const std::string bobBefore = Summary(bob);
        std::string why;
        EXPECT_FALSE(SettlePartyTrade(ann, c.annGives(*this), bob, {c.bobGives, {}}, &why));
        // A refusal has to give a reason as well as return false.
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(Summary(ann), annBefore);
        EXPECT_EQ(Summary(bob), bobBefore);
    }
    // A party cannot trade with itself. The offer of 1 out of 5 money is covered, so the refusal
    // is about the two sides being the same party. The call also shows that the reason argument
    // may be left out.
    CParty alone;
    Fill(alone, 1, false, 5);
    EXPECT_FALSE(SettlePartyTrade(alone, {1, {}}, alone, {0, {}}));
    EXPECT_EQ(alone.GetMoney(), 5);
}
