/*
 * Checks that a CGameData object keeps its presets, traders and numbered parties correctly in
 * memory and through its saved block. The fixture fills the global spell and item databases from
 * sample images before a test and empties them afterwards, because traders stock real items from
 * them. State is compared as text: Digest writes the object out in words, so two states match when
 * their strings match. Blocks come either from Save on the object itself or from the separate
 * block writer, which can also build damaged ones for the refusal test.
 */
#include "players/game_data.h"

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "gamedata/item.h"
#include "platform/runtime_rand.h"
#include "players/party_item_support.h"
#include "writers/game_data_writer.h"
#include "writers/party_form_writer.h"
#include "writers/sample_game_data.h"

namespace {

using namespace gamedatablockwriter;

// Saved, LoadBytes and the block writer have to agree on this number, since the party forms nested
// inside a block are built with it too.
constexpr std::int32_t kVersion = 110;

class GameDataTest : public ::testing::Test {
protected:
    // The throwing handler goes in first, so that a fatal report raised while the databases load
    // becomes an exception the test framework can show. The databases and the party item support
    // have to be in place before a test stocks a trader or loads a party with goods.
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spells.data(), spells.size()));
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        InstallPartyItems();
        RegisterGameDataArchiveClasses();
        data_.Reset();
    }
    // Undoes SetUp from the inside out. The game data is emptied while the item support and the
    // databases still exist, because its parties hold items that refer to prototypes. The earlier
    // fatal handler returns last, so the steps above are still covered by the throwing one.
    void TearDown() override {
        data_.Reset();
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        SetFatalHandler(previous_);
    }
    // Copies the bytes out of the stream, whose buffer ends with this call.
    std::vector<std::uint8_t> Saved() {
        CMemoryStream s;
        data_.Save(s, kVersion);
        return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    // Writing leaves the stream position at the end, so it is moved back to the start before Load
    // reads. Load's own result is returned, and a refusal is therefore an ordinary false.
    bool LoadBytes(const std::vector<std::uint8_t>& bytes) {
        CMemoryStream s;
        s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        return data_.Load(s, kVersion);
    }
    // Lists the goods in the order the party holds them, so two lists are equal only when the
    // order is equal too. An item of class C with prototype name n, id 12 and count 3 becomes
    // "C:n:12x3"; without a prototype the name part is empty. The cast relies on the party's item
    // list holding nothing but CItem objects.
    static std::vector<std::string> Goods(const CParty& party) {
        std::vector<std::string> out;
        for (const CBaseObject* object : party.GetItems()) {
            const auto* item = static_cast<const CItem*>(object);
            const ItemPrototype* p = item->GetPrototype();
            out.push_back(std::string(item->GetClassName()) + ":" + (p ? p->name : "") + ":" +
                          std::to_string(item->itemId) + "x" + std::to_string(item->count));
        }
        return out;
    }

    // Everything the game data holds, in words.
    std::string Digest() {
        std::string out;
        for (const CTrader* t : data_.Traders()) {
            out += "trader " + std::to_string(t->number) + " " + std::to_string(t->itemTrade) +
                   std::to_string(t->spellTrade) + std::to_string(t->restockPending);
            // to_string keeps six decimals, so price factors that differ by less than that read as
            // equal here.
            for (float f : t->priceFactors)
                out += " " + std::to_string(f);
            // The instruction sets are compared through their written form. The string is built
            // with an explicit length because the form may hold zero bytes, which would otherwise
            // end it early.
            for (const CInstructionSet* set : {&t->itemSet, &t->spellSet}) {
                CMemoryStream form;
                set->Write(form);
                out += " set:" + std::string(reinterpret_cast<const char*>(form.GetBuffer()),
                                             std::size_t(form.GetSize()));
            }
            for (const std::string& g : Goods(t->items.party))
                out += " " + g;
            for (const std::string& g : Goods(t->spells.party))
                out += " " + g;
            out += "\n";
        }
        for (const CPartyPreset* p : data_.Presets())
            out += "preset " + p->name + " " + p->party.GetZone() + " " +
                   std::to_string(p->party.GetHeroes().size()) + " " +
                   std::to_string(p->party.GetVariables().Get("gtime")) + " " +
                   std::to_string(p->party.GetMoney()) + "\n";
        out += "next " + data_.GetNextPreset() + " current " + data_.GetCurrentPreset() + " stored " +
               std::to_string(data_.GetStoredPartyCount()) + "\n";
        // Only the numbers 1 to 49 are asked for, so a test that relies on the digest must store
        // its parties below 50. Number 0 is left out because asking for it succeeds even when
        // nothing is stored. The stored count in the line above still shows a party outside this
        // range.
        for (std::int32_t n = 1; n < 50; ++n) {
            CParty party;
            party.Init();
            if (data_.GetPartyByNumber(n, party))
                out += "party " + std::to_string(n) + " " + party.GetZone() + " " +
                       std::to_string(party.GetMoney()) + "\n";
        }
        return out;
    }

    // The text of the fatal report `f` makes, or "" when it makes none.
    template <class F> static std::string FatalText(F&& f) {
        // Only FatalReport is caught; another exception passes through and fails the test under
        // its own name.
        try {
            f();
        } catch (const FatalReport& report) {
            return report.what();
        }
        return "";
    }

    CGameData data_;
    // The handler that was active before the test, put back by TearDown.
    FatalHandler previous_ = nullptr;
};

TEST_F(GameDataTest, ResetGivesOneHeroPresetInTheFirstZone) {
    data_.ResetForSinglePlayer();
    ASSERT_EQ(data_.Presets().size(), 1u);
    const CPartyPreset& preset = *data_.Presets()[0];
    // The preset has no name, which makes it the answer to a search for any name that no other
    // preset carries.
    EXPECT_EQ(preset.name, "");
    ASSERT_EQ(preset.party.GetHeroes().size(), 1u);
    EXPECT_EQ(preset.party.GetHeroes()[0].objectName, "Hero");
    EXPECT_EQ(preset.party.GetHeroes()[0].unitType, "Human Hero");
    EXPECT_EQ(preset.party.GetZone(), "gz1g");
    EXPECT_EQ(preset.party.GetEntryPoint(), 0);
    EXPECT_EQ(preset.party.GetVariables().Get("gtime"), 6.0f);
    EXPECT_EQ(data_.Traders().size(), 5u);
}

// The search takes the first preset with exactly the wanted name, then falls back to the last
// unnamed one, and gives null when there is neither.
TEST_F(GameDataTest, PresetsAreFoundByNameOrTheLastUnnamed) {
    struct Case {
        std::vector<std::string> presets;
        std::string name;
        int found; // index into presets, -1 none
    };
    // With "a", "a" and "" a search for "a" gives index 0, the first of the two, while "b" matches
    // nothing and falls back to index 2. With two unnamed presets around "x" the fallback is index
    // 2, not 0.
    const std::vector<Case> cases = {
        {{""}, "anything", 0},
        {{""}, "", 0},
        {{"a", "a", ""}, "a", 0},
        {{"a", "a", ""}, "b", 2},
        {{"", "x", ""}, "b", 2},
        {{"a"}, "b", -1},
        {{}, "", -1},
    };
    for (const Case& c : cases) {
        data_.Reset();
        for (const std::string& name : c.presets)
            data_.AddPreset(name);
        CParty* party = data_.FindPreset(c.name);
        // Addresses are compared rather than names, since two presets may share a name and only
        // the address tells which one was found.
        CParty* expected = c.found < 0 ? nullptr : &data_.Presets()[std::size_t(c.found)]->party;
        EXPECT_EQ(party, expected) << c.name;
    }
}

TEST_F(GameDataTest, RemovingANameRemovesEveryPresetOfIt) {
    // The name stands twice in a row and once more after "b". A removal that steps over the
    // element following an erased one would leave an "a" behind.
    for (const char* name : {"a", "a", "b", "a", ""})
        data_.AddPreset(name);
    data_.RemovePreset("a");
    ASSERT_EQ(data_.Presets().size(), 2u);
    EXPECT_EQ(data_.Presets()[0]->name, "b");
    EXPECT_EQ(data_.Presets()[1]->name, "");
}

TEST_F(GameDataTest, PartiesByNumber) {
    // Numbers are handed out from 1, because 0 has a meaning of its own further down.
    EXPECT_EQ(data_.NewPartyNumber(), 1);
    EXPECT_EQ(data_.NewPartyNumber(), 2);
    EXPECT_EQ(data_.NewPartyNumber(), 3);
    CParty party;
    party.Init();
    party.SetZone("zone7");
    party.AddHero("Hero", "Human Hero", "Ann");
    // A party can be stored under a number that was never handed out; the counter stands at 3
    // here.
    EXPECT_TRUE(data_.StorePartyByNumber(7, party));
    CParty out;
    out.Init();
    EXPECT_FALSE(data_.GetPartyByNumber(8, out));
    ASSERT_TRUE(data_.GetPartyByNumber(7, out));
    EXPECT_EQ(out.GetZone(), "zone7");
    EXPECT_EQ(out.GetHeroes().size(), 1u);
    // Number 0 succeeds and gives a cleared party. The variable still holds zone7 and a hero from
    // the call before, so the checks show that both are wiped.
    ASSERT_TRUE(data_.GetPartyByNumber(0, out));
    EXPECT_EQ(out.GetZone(), "");
    EXPECT_TRUE(out.GetHeroes().empty());
}

TEST_F(GameDataTest, PresetsSwitchAndShareTheCampaign) {
    data_.ResetPresets();
    data_.AddPreset("second");
    data_.FindPreset("second")->SetZone("other");
    data_.FindPreset("second")->AddHero("Hero", "Human Hero", "Bo");
    CParty player;
    player.Init();
    // The next preset is only a wish until LoadPartyPreset carries it out, copies the preset into
    // the player's party and makes its name the current one.
    data_.SetNextPreset("second");
    data_.LoadPartyPreset(player);
    EXPECT_EQ(data_.GetCurrentPreset(), "second");
    ASSERT_EQ(player.GetHeroes().size(), 1u);
    EXPECT_EQ(player.GetHeroes()[0].name, "Bo");

    player.SetZone("gz2");
    player.GetVariables().Set("flag", 2.0f);
    player.AddHero("Hero", "Human Hero", "Cy");
    // Storing puts the heroes into the current preset alone, but the zone and the variables into
    // each preset. The campaign's progress is thus the same whichever preset is loaded next.
    data_.StorePartyPreset(player);
    EXPECT_EQ(data_.FindPreset("second")->GetHeroes().size(), 2u);
    for (const CPartyPreset* p : data_.Presets()) {
        EXPECT_EQ(p->party.GetZone(), "gz2") << p->name;
        EXPECT_EQ(p->party.GetVariables().Get("flag"), 2.0f) << p->name;
    }

    data_.Reset();
    data_.SetNextPreset("none");
    data_.LoadPartyPreset(player);
    EXPECT_TRUE(player.GetHeroes().empty()) << "no preset: a cleared party";
}

TEST_F(GameDataTest, DefaultTradersByMode) {
    struct Case {
        bool multiplayer;
        std::vector<std::int32_t> numbers;
    };
    // Multiplayer has no trader 2. Because the second pass expects exactly four numbers, creating
    // the defaults must also replace the traders of the first pass instead of adding to them.
    for (const Case& c : {Case{false, {1, 2, 3, 4, 5}}, Case{true, {1, 3, 4, 5}}}) {
        data_.CreateDefaultTraders(c.multiplayer);
        std::vector<std::int32_t> numbers;
        for (const CTrader* t : data_.Traders()) {
            numbers.push_back(t->number);
            EXPECT_EQ(t->restockPending, 1);
            EXPECT_EQ(t->priceFactors[9], 0.0f);
            // Trader 5 in single player is the exception with a first factor of 0, which makes
            // factor 8 zero as well. The others have 1 and 0.2.
            const float first = !c.multiplayer && t->number == 5 ? 0.0f : 1.0f;
            EXPECT_EQ(t->priceFactors[0], first) << t->number;
            EXPECT_EQ(t->priceFactors[8], first * 0.2f) << t->number;
            // A trader that deals in items must have weapons listed; one that doesn't may have an
            // empty list or a filled one. The spell line follows the same rule.
            EXPECT_FALSE(t->itemSet.Weapons().empty() && t->itemTrade) << t->number;
            EXPECT_FALSE(t->spellSet.Spells().empty() && t->spellTrade) << t->number;
        }
        EXPECT_EQ(numbers, c.numbers);
    }
    data_.CreateDefaultTraders(false);
    const CTrader* one = data_.FindTrader(1);
    const CTrader* two = data_.FindTrader(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->itemTrade, 1);
    EXPECT_EQ(one->spellTrade, 0);
    EXPECT_EQ(two->itemTrade, 0);
    EXPECT_EQ(data_.FindTrader(6), nullptr);

    // Numbers 33 and 1 lie 32 apart and share a bit, so both must be given the same item
    // instructions. The written forms are compared, which covers the whole set at once.
    CTrader thirtyThree;
    thirtyThree.number = 33;
    thirtyThree.FillInstructions();
    CMemoryStream a, b;
    thirtyThree.itemSet.Write(a);
    one->itemSet.Write(b);
    EXPECT_EQ(std::vector<std::uint8_t>(a.GetBuffer(), a.GetBuffer() + a.GetSize()),
              std::vector<std::uint8_t>(b.GetBuffer(), b.GetBuffer() + b.GetSize()))
        << "trader 33 has the bit of trader 1";
}

TEST_F(GameDataTest, RestockIsDeterministicForASeed) {
    data_.ResetForSinglePlayer();
    for (CTrader* trader : data_.Traders()) {
        // Seeding again for each trader makes its goods independent of the traders before it.
        // Items come before spells in both passes, because the two draw from the same random
        // sequence.
        RuntimeSeedRand(17);
        trader->RestockItems();
        trader->RestockSpells();
        const auto items = Goods(trader->items.party);
        const auto spells = Goods(trader->spells.party);
        EXPECT_EQ(items.empty(), !trader->itemTrade) << trader->number;
        EXPECT_EQ(spells.empty(), !trader->spellTrade) << trader->number;
        RuntimeSeedRand(17);
        trader->RestockItems();
        trader->RestockSpells();
        // Equal lists also prove that a restock replaces the goods; adding to them would give a
        // longer list the second time.
        EXPECT_EQ(Goods(trader->items.party), items) << trader->number;
        EXPECT_EQ(Goods(trader->spells.party), spells) << trader->number;
    }
    CTrader* spellsOnly = data_.FindTrader(2);
    ASSERT_NE(spellsOnly, nullptr);
    // The zone serves as a mark: it would be lost if the restock rebuilt the party.
    spellsOnly->items.party.SetZone("kept");
    spellsOnly->RestockItems();
    EXPECT_EQ(spellsOnly->items.party.GetZone(), "kept") << "no item trade: the assortment stays";
    data_.SetTradersRestock();
    for (const CTrader* t : data_.Traders())
        EXPECT_EQ(t->restockPending, 1);
}

TEST_F(GameDataTest, SaveLoadSaveGivesTheSameBytes) {
    data_.ResetForSinglePlayer();
    data_.AddPreset("second");
    data_.SetNextPreset("second");
    RuntimeSeedRand(5);
    data_.FindTrader(3)->RestockItems();
    // Set away from the 1 that new traders start with, so that the value after loading must have
    // come from the block.
    data_.FindTrader(3)->restockPending = 0;
    CParty party;
    party.Init();
    party.SetZone("mp1");
    // The higher number is stored first. After loading, the counter must go by the largest number,
    // 40, and not by the last one stored, which would give 3 instead of 41.
    data_.StorePartyByNumber(40, party);
    data_.StorePartyByNumber(2, party);
    data_.FindPreset("second")->SetMoney(1234);
    const std::string state = Digest();
    const auto first = Saved();
    // Emptied before loading, so whatever the digest finds afterwards was read from the bytes.
    data_.Reset();
    ASSERT_TRUE(LoadBytes(first));
    EXPECT_EQ(Digest(), state);
    const auto second = Saved();
    EXPECT_EQ(second.size(), first.size());
    data_.Reset();
    ASSERT_TRUE(LoadBytes(second));
    EXPECT_EQ(Digest(), state);
    EXPECT_EQ(data_.Presets().size(), 2u);
    EXPECT_EQ(data_.Traders().size(), 5u);
    EXPECT_EQ(data_.FindTrader(3)->restockPending, 0);
    EXPECT_EQ(data_.GetNextPreset(), "second");
    EXPECT_EQ(data_.GetStoredPartyCount(), 2u);
    EXPECT_EQ(data_.NewPartyNumber(), 41) << "the counter moves past every stored number";
}

// The block here is built by the writer and not by Save, so a mistake made alike in Save and Load
// would still show.
TEST_F(GameDataTest, LoadsTheWritersBlock) {
    partywriter::PartyFields party;
    party.zone = "gz3";
    GameDataFields f;
    f.version = kVersion;
    f.parties = {{9, partywriter::BuildPartyForm(party, kVersion, true)}};
    // The kept entries and the kept word are there to be read past; the traders and presets that
    // are checked below must still come out right.
    f.kept = {{"a", "b", {1, 2}}};
    f.keptWord = 77;
    Trader t;
    t.number = 4;
    t.itemTrade = 1;
    t.priceFactors[9] = 0.5f;
    t.itemParty = partywriter::BuildPartyForm({}, kVersion, false);
    t.spellParty = t.itemParty;
    t.itemSet.weapons = {"short sword"};
    f.traders = {t};
    f.presets = {{"p", partywriter::BuildPartyForm(party, kVersion, true)}};
    f.nextPreset = "p";
    ASSERT_TRUE(LoadBytes(GameDataBlock(f)));
    ASSERT_NE(data_.FindTrader(4), nullptr);
    EXPECT_EQ(data_.FindTrader(4)->priceFactors[9], 0.5f);
    EXPECT_EQ(data_.FindTrader(4)->itemSet.Weapons().size(), 1u);
    ASSERT_NE(data_.FindPreset("p"), nullptr);
    EXPECT_EQ(data_.FindPreset("p")->GetZone(), "gz3");
    EXPECT_EQ(data_.GetNextPreset(), "p");
    CParty out;
    out.Init();
    EXPECT_TRUE(data_.GetPartyByNumber(9, out));
    EXPECT_EQ(out.GetZone(), "gz3");
    EXPECT_EQ(data_.NewPartyNumber(), 10);
}

// Each case damages one thing in a block that is otherwise good, so a refusal can be put down to
// that one thing.
TEST_F(GameDataTest, BadBlocksAreRefusedAndTheOldStateKept) {
    partywriter::PartyFields party;
    GameDataFields good;
    good.version = kVersion;
    good.parties = {{3, partywriter::BuildPartyForm(party, kVersion, true)}};
    Trader t;
    t.number = 2;
    t.itemParty = partywriter::BuildPartyForm({}, kVersion, false);
    t.spellParty = t.itemParty;
    good.traders = {t};
    good.presets = {{"p", partywriter::BuildPartyForm(party, kVersion, true)}};

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    const auto whole = GameDataBlock(good);
    cases.push_back({"cut short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 3)});
    cases.push_back({"empty", {}});
    GameDataFields wrongClass = good;
    // References count objects from 1: the only trader is 1, the only preset 2, and 0 means none.
    // Reference 2 therefore leads to an object that exists but has the wrong class.
    wrongClass.traderRefs = std::vector<std::int32_t>{2}; // the preset
    cases.push_back({"a preset where a trader belongs", GameDataBlock(wrongClass)});
    GameDataFields missing = good;
    missing.presetRefs = std::vector<std::int32_t>{99};
    cases.push_back({"a reference to no object", GameDataBlock(missing)});
    GameDataFields none = good;
    none.traderRefs = std::vector<std::int32_t>{0};
    cases.push_back({"a null reference", GameDataBlock(none)});
    GameDataFields unpaired = good;
    unpaired.dropLastParty = true;
    cases.push_back({"a number without its party", GameDataBlock(unpaired)});
    GameDataFields badParty = good;
    badParty.parties[0].party.resize(3);
    cases.push_back({"a party cut short", GameDataBlock(badParty)});
    GameDataFields badTrader = good;
    badTrader.traders[0].itemSet.materials = {{"iron", 5, 1, 1}};
    cases.push_back({"a trader's set refused", GameDataBlock(badTrader)});

    for (const auto& [what, bytes] : cases) {
        data_.Reset();
        // The old state is built anew for each case, so changes left by one case can't pass for
        // the starting point of the next.
        data_.ResetForMultiplayer();
        const std::string before = Digest();
        // An empty text means that the load reported its failure by returning false, without a
        // fatal report. The digest afterwards shows that nothing was taken over from the part read
        // before the fault was met.
        EXPECT_EQ(FatalText([&] { EXPECT_FALSE(LoadBytes(bytes)) << what; }), "") << what;
        EXPECT_EQ(Digest(), before) << what;
    }
}

} // namespace
