/*
 * Reads, writes, copies and edits parties, mostly against hand-built forms. A form is built from
 * PartyFields for one version, put into a memory stream that carries the version, and read by
 * CParty::Read; CParty::Write then gives the newest form, which is read again. Damage tests break
 * a count, key or value and expect the read to fail with the party unchanged, using MakeHeldParty
 * and ExpectHeldParty as a matching pair. The archive tests wrap the same forms in a tagged record
 * and go through Serialize. The fixture's members register the item and hero helpers, which have
 * to be in place before a party is used.
 */
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "players/party.h"
#include "players/party_fixtures.h"
#include "writers/party_form_writer.h"
#include "writers/tagged_archive_writer.h"
#include "writers/unit_stats_writer.h"

namespace {

using partytest::AsItem;
using partytest::ItemState;
using partytest::kPlainKind;
using partytest::kQuestKind;

// The form holds no version, so Read learns it from the stream. Without the seek the stream would
// stand at its end and offer nothing to read.
void Load(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes, std::int32_t version) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    stream.SetVersion(version);
}

std::vector<std::uint8_t> WriteParty(const CParty& party, bool withVariables) {
    CMemoryStream s;
    party.Write(s, withVariables);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// A party form with two items, one quest item, one hero holding item 9 as
// a weapon, and the given stats image length.
partywriter::PartyFields SampleFields(std::int32_t version) {
    partywriter::PartyFields f;
    f.zone = "forest";
    f.entryPoint = 3;
    // The inventory refers to items 5 and 12 and the hero's weapon list to 9, so all three are
    // still held after a read.
    f.itemInstances = {{5, kPlainKind, 0}, {9, kPlainKind, 7}, {12, kQuestKind, 0}};
    f.itemStates = {{5, ItemState(4, 1.0f, "arrows")},
                    {9, ItemState(1, 3.0f, "sword")},
                    {12, ItemState(1, 0.1f, "letter", 42)}};
    // Four slots: a plain item, a marked empty one, a key without an item, and the quest item. The
    // middle two read as null and still keep their places.
    f.inventory = {5, -1, 77, 12};
    partywriter::HeroFields h;
    h.name = "Ayla";
    h.figureText = "fig";
    h.appearance1 = "app1";
    h.appearance2 = "app2";
    h.unitType = "Human Hero";
    h.unitId = 1000000123;
    unitstatswriter::StatsFields stats = unitstatswriter::WholeBody();
    stats.experience = 250.0f;
    // The image length depends on the version, so fields made for one version do not suit a form
    // built for another.
    h.statsImage = unitstatswriter::StatsImage(stats, CUnitStats::ImageLengthForVersion(version));
    h.build[0] = 0.7f;
    h.weapons = {9, -1};
    h.quickItems = {};
    h.armour = {55};
    h.spells = {};
    h.objectName = "ayla";
    // These values differ from what a reader fills in when an older form lacks the field: posture
    // 2, weapon set 0, mark 0, linked unit -1, initiative 1, and the unit type as the equipped
    // type. With equal values the test could not tell a field that was read from a default.
    h.posture = 1;
    h.weaponSet = 1;
    h.interfaceMark = 1;
    h.linkedUnit = 44;
    h.initiative = 0;
    h.equippedUnitType = "Old Type";
    f.heroes = {h};
    f.variables = {{"gtime", 12.5f}, {"z.forest", 1.0f}};
    f.money = -1234;
    return f;
}

class PartyTest : public ::testing::Test {
protected:
    partytest::TestItemSupport items_;
    partytest::TestOutfitter outfitter_;
};

struct VersionCase {
    std::int32_t version;
    bool withVariables;
};

class PartyVersionTest : public PartyTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PartyVersionTest, ReadsTheFormOfItsVersionAndRoundTrips) {
    const auto [version, withVariables] = GetParam();
    const partywriter::PartyFields fields = SampleFields(version);
    CMemoryStream s;
    Load(s, partywriter::BuildPartyForm(fields, version, withVariables), version);
    CParty party;
    party.Init();
    // With variables in the form the party's own set is replaced, so "kept" vanishes; without them
    // it stays and gtime is not added.
    party.GetVariables().Set("kept", 2.0f);
    ASSERT_TRUE(party.Read(s, withVariables));
    EXPECT_TRUE(s.IsGood());
    EXPECT_EQ(s.GetRemaining(), 0);

    EXPECT_EQ(party.GetZone(), "forest");
    EXPECT_EQ(party.GetEntryPoint(), 3);
    EXPECT_EQ(party.GetMoney(), -1234);
    // Key 77 names no item: an empty slot, not an error.
    ASSERT_EQ(party.GetItems().size(), 4u);
    EXPECT_EQ(party.GetItems()[0]->GetKey(), 5);
    EXPECT_EQ(AsItem(party.GetItems()[0]).count, 4);
    EXPECT_EQ(party.GetItems()[1], nullptr);
    EXPECT_EQ(party.GetItems()[2], nullptr);
    EXPECT_EQ(AsItem(party.GetItems()[3]).quest, 42);
    ASSERT_EQ(party.GetHeroes().size(), 1u);
    const CHeroRecord& hero = party.GetHeroes()[0];
    EXPECT_EQ(hero.name, "Ayla");
    EXPECT_EQ(hero.unitType, "Human Hero");
    EXPECT_EQ(hero.objectName, "ayla");
    EXPECT_EQ(hero.unitId, 1000000123);
    EXPECT_FLOAT_EQ(hero.stats.experience, 250.0f);
    EXPECT_FLOAT_EQ(hero.build[0], 0.7f);
    ASSERT_EQ(hero.weapons.size(), 2u);
    EXPECT_EQ(hero.weapons[0]->GetKey(), 9);
    EXPECT_EQ(hero.weapons[1], nullptr);
    ASSERT_EQ(hero.armour.size(), 1u);
    EXPECT_EQ(hero.armour[0], nullptr);
    // The fields come in at versions 81, 91, 97 and 107. A version 99 form yields posture 1,
    // linked unit 44 and initiative 0, while the equipped type, still absent there, is taken from
    // the unit type.
    EXPECT_EQ(hero.posture, version >= 81 ? 1 : 2);
    EXPECT_EQ(hero.weaponSet, version >= 81 ? 1 : 0);
    EXPECT_EQ(hero.interfaceMark, version >= 81 ? 1 : 0);
    EXPECT_EQ(hero.linkedUnit, version >= 91 ? 44 : -1);
    EXPECT_EQ(hero.initiative, version >= 97 ? 0 : 1);
    EXPECT_EQ(hero.equippedUnitType, version >= 107 ? "Old Type" : "Human Hero");
    if (withVariables) {
        EXPECT_FLOAT_EQ(party.GetVariables().Get("gtime"), 12.5f);
        EXPECT_FALSE(party.GetVariables().Contains("kept"));
    } else {
        EXPECT_FLOAT_EQ(party.GetVariables().Get("kept"), 2.0f);
        EXPECT_FALSE(party.GetVariables().Contains("gtime"));
    }
    // Only held items stay: the unreferenced one was pooled by the read.
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 3);

    // Written back at the newest version and read again, the party is the same.
    CMemoryStream again;
    party.Write(again, withVariables);
    again.Seek(0);
    again.SetVersion(113);
    // There is no Init call: Read also works on a party that was just constructed.
    CParty copy;
    ASSERT_TRUE(copy.Read(again, withVariables));
    EXPECT_EQ(copy.GetZone(), party.GetZone());
    EXPECT_EQ(copy.GetMoney(), party.GetMoney());
    ASSERT_EQ(copy.GetItems().size(), party.GetItems().size());
    // Keys are compared and not pointers, since each party has its own items. An empty slot counts
    // as -1, so empty slots must match by position too.
    for (std::size_t i = 0; i < copy.GetItems().size(); ++i)
        EXPECT_EQ(copy.GetItems()[i] ? copy.GetItems()[i]->GetKey() : -1,
                  party.GetItems()[i] ? party.GetItems()[i]->GetKey() : -1);
    ASSERT_EQ(copy.GetHeroes().size(), 1u);
    EXPECT_EQ(copy.GetHeroes()[0].weapons[0]->GetKey(), 9);
    EXPECT_EQ(copy.GetHeroes()[0].posture, hero.posture);
    EXPECT_EQ(copy.GetHeroes()[0].linkedUnit, hero.linkedUnit);
    EXPECT_EQ(copy.GetHeroes()[0].equippedUnitType, hero.equippedUnitType);
    EXPECT_EQ(copy.GetHeroes()[0].stats.ToImage(), hero.stats.ToImage());
    if (withVariables) {
        EXPECT_EQ(copy.GetVariables().GetEntries(), party.GetVariables().GetEntries());
    }
}

// 80 is the last version before the fields of 81; 99 has the fields of 81, 91 and 97 but no
// equipped type; 107 is the first version with it.
INSTANTIATE_TEST_SUITE_P(Versions, PartyVersionTest,
                         ::testing::Values(VersionCase{68, true}, VersionCase{80, true},
                                           VersionCase{80, false}, VersionCase{99, true},
                                           VersionCase{99, false}, VersionCase{107, true},
                                           VersionCase{107, false}, VersionCase{108, true},
                                           VersionCase{113, true}, VersionCase{113, false}));

TEST_F(PartyTest, MoneySurvivesPlainAndMaskedForms) {
    // The ends of the 32-bit range and -1 catch a masking step that loses the sign or the top bit.
    for (std::int32_t money : {0, -1, INT32_MIN, INT32_MAX, 77}) {
        SCOPED_TRACE(money);
        CParty party;
        party.Init();
        party.SetMoney(money);
        const std::vector<std::uint8_t> form = WriteParty(party, true);
        // The same party writes the same bytes, and the amount never stands
        // in the clear in either money word.
        EXPECT_EQ(WriteParty(party, true), form);
        ASSERT_GE(form.size(), 8u);
        // The form ends in two words, the masked amount and then the mask; their exclusive or
        // gives the amount.
        std::uint32_t masked = 0, mask = 0;
        std::memcpy(&masked, form.data() + form.size() - 8, 4);
        std::memcpy(&mask, form.data() + form.size() - 4, 4);
        // A zero mask would leave the amount readable, since x ^ 0 = x.
        EXPECT_NE(mask, 0u);
        EXPECT_NE(masked, static_cast<std::uint32_t>(money));
        CMemoryStream s;
        Load(s, form, 113);
        CParty back;
        ASSERT_TRUE(back.Read(s, true));
        EXPECT_EQ(back.GetMoney(), money);

        partywriter::PartyFields plain;
        plain.money = money;
        // Version 107 stores the amount plain, so the same value is read by the other path.
        Load(s, partywriter::BuildPartyForm(plain, 107, true), 107);
        ASSERT_TRUE(back.Read(s, true));
        EXPECT_EQ(back.GetMoney(), money);
        EXPECT_EQ(s.GetRemaining(), 0);
    }
}

TEST_F(PartyTest, WritingLeavesTheSharedRandomSequenceAlone) {
    CParty party;
    party.Init();
    party.SetMoney(500);
    SharedRandom().Seed();
    // The generator is copied whole and compared by count and by table, so a mask drawn from the
    // shared sequence during Write would show.
    const CRandom before = SharedRandom();
    WriteParty(party, true);
    WriteParty(party, false);
    EXPECT_EQ(SharedRandom().count, before.count);
    EXPECT_EQ(0, std::memcmp(SharedRandom().results, before.results, sizeof before.results));
}

// Damaged forms are refused whole: the stream fails and the party keeps
// everything it had.
struct DamageCase {
    const char* what;
    // This is a function rather than the bytes, so a form is built when its test runs and not
    // while the tests are being registered.
    std::vector<std::uint8_t> (*make)();
};

std::vector<std::uint8_t> HugeInventory() {
    partywriter::PartyFields f;
    std::vector<std::uint8_t> bytes = partywriter::BuildPartyForm(f, 113, true);
    // The inventory count follows the zone (1), entry point, two empty tables
    // and two ended state lists: 1 + 4 + 4 + 4 + 5 + 5 bytes.
    const std::size_t at = 23;
    // A billion keys of 4 bytes would need 4 GB, while 20 bytes, room for five keys, follow. The
    // count has to be held against what remains in the stream.
    const std::int32_t count = 1000000000;
    std::memcpy(&bytes[at], &count, 4);
    bytes.resize(at + 4 + 20, 0);
    return bytes;
}
std::vector<std::uint8_t> HugeHeroCount() {
    partywriter::PartyFields f;
    std::vector<std::uint8_t> bytes = partywriter::BuildPartyForm(f, 113, true);
    const std::int32_t count = 3;
    // The hero count comes right after the empty inventory's count, at 23 + 4 = 27. Three is a
    // plausible number, but the bytes that follow hold no hero.
    std::memcpy(&bytes[27], &count, 4);
    return bytes;
}
std::vector<std::uint8_t> HugeWeaponList() {
    partywriter::PartyFields f = SampleFields(113);
    // Three equal keys make the list easy to find: the count 3 and three 9s form a 16-byte run,
    // and the search below stops at the first match.
    f.heroes[0].weapons.assign(3, 9);
    std::vector<std::uint8_t> bytes = partywriter::BuildPartyForm(f, 113, true);
    // Find the weapon count (3 followed by three 9s) and raise it.
    for (std::size_t i = 0; i + 16 <= bytes.size(); ++i) {
        const std::uint8_t pattern[16] = {3, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0};
        if (std::memcmp(&bytes[i], pattern, 16) == 0) {
            // This is 2147483632. Times 4 bytes per key it overflows 32-bit arithmetic and comes
            // out as -64, which would pass a plain comparison with the bytes left.
            const std::int32_t count = 0x7FFFFFF0;
            std::memcpy(&bytes[i], &count, 4);
            break;
        }
    }
    return bytes;
}
std::vector<std::uint8_t> UnknownStateKey() {
    partywriter::PartyFields f = SampleFields(113);
    // No instance has key 31. An unknown key in the inventory reads as an empty slot, but a state
    // for an unknown item makes the whole form fail.
    f.itemStates.push_back({31, ItemState(1, 1.0f, "ghost")});
    return partywriter::BuildPartyForm(f, 113, true);
}
std::vector<std::uint8_t> UnknownItemKind() {
    partywriter::PartyFields f = SampleFields(113);
    // TestItemManager makes nothing for 0x1234, so the item cannot be created and the read has to
    // fail.
    f.itemInstances.push_back({40, 0x1234, 0});
    return partywriter::BuildPartyForm(f, 113, true);
}
std::vector<std::uint8_t> NegativeHeroCount() {
    partywriter::PartyFields f;
    std::vector<std::uint8_t> bytes = partywriter::BuildPartyForm(f, 113, true);
    // A negative count lies below any limit, so a check of the upper bound alone would let it
    // through.
    const std::int32_t count = -1;
    std::memcpy(&bytes[27], &count, 4);
    return bytes;
}
std::vector<std::uint8_t> UnusableStats() {
    partywriter::PartyFields f = SampleFields(113);
    unitstatswriter::StatsFields stats = unitstatswriter::WholeBody();
    // One field is not a number while the rest of the form is as usual, so the refusal has to come
    // from checking the value.
    stats.experience = std::numeric_limits<float>::quiet_NaN();
    f.heroes[0].statsImage = unitstatswriter::StatsImage(stats);
    return partywriter::BuildPartyForm(f, 113, true);
}

class PartyDamageTest : public PartyTest, public ::testing::WithParamInterface<DamageCase> {};

// The values here and in ExpectHeldParty belong together. They differ from SampleFields in zone,
// money, variables and hero, so a part taken over from a damaged form of that kind would show.
CParty* MakeHeldParty(CParty& party) {
    party.Init();
    party.SetZone("home");
    party.SetMoney(99);
    party.GetVariables().Set("q", 1.0f);
    party.AddHero("bren", "Human Hero", "Bren");
    return &party;
}

void ExpectHeldParty(const CParty& party) {
    EXPECT_EQ(party.GetZone(), "home");
    EXPECT_EQ(party.GetMoney(), 99);
    EXPECT_FLOAT_EQ(party.GetVariables().Get("q"), 1.0f);
    // ASSERT_EQ leaves only this helper, not the calling test, and guards the index in the lines
    // after it.
    ASSERT_EQ(party.GetHeroes().size(), 1u);
    EXPECT_EQ(party.GetHeroes()[0].name, "Bren");
    EXPECT_EQ(party.GetHeroes()[0].armour.size(), 2u);
}

TEST_P(PartyDamageTest, IsRefusedAndThePartyStaysAsItWas) {
    CParty party;
    MakeHeldParty(party);
    CMemoryStream s;
    Load(s, GetParam().make(), 113);
    EXPECT_FALSE(party.Read(s, true));
    EXPECT_FALSE(s.IsGood());
    ExpectHeldParty(party);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PartyDamageTest,
    ::testing::Values(DamageCase{"huge inventory", HugeInventory}, DamageCase{"hero count", HugeHeroCount},
                      DamageCase{"negative heroes", NegativeHeroCount},
                      DamageCase{"weapon list", HugeWeaponList}, DamageCase{"state key", UnknownStateKey},
                      DamageCase{"item kind", UnknownItemKind}, DamageCase{"stats", UnusableStats}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores in these names, so "huge inventory"
        // becomes huge_inventory. Two cases must not share a text.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST_F(PartyTest, EveryCutShortFormIsRefused) {
    const std::vector<std::uint8_t> whole = partywriter::BuildPartyForm(SampleFields(113), 113, true);
    CParty party;
    MakeHeldParty(party);
    CMemoryStream s;
    // Each length from zero to one byte short is tried, so the cut falls on every field boundary
    // and at every place inside a field.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        Load(s, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)),
             113);
        ASSERT_FALSE(party.Read(s, true)) << n;
        ASSERT_EQ(party.GetZone(), "home") << n;
    }
    ExpectHeldParty(party);
}

TEST_F(PartyTest, CopyFromMakesAnEqualPartyOfItsOwnItems) {
    CParty a;
    MakeHeldParty(a);
    a.SetEntryPoint(2);
    CParty b;
    b.CopyFrom(a);
    ExpectHeldParty(b);
    EXPECT_EQ(b.GetEntryPoint(), 2);
    // The key is the same but object and owner are not: the copy can change or drop its items
    // without touching the first party.
    EXPECT_NE(b.GetHeroes()[0].armour[0], a.GetHeroes()[0].armour[0]);
    EXPECT_EQ(b.GetHeroes()[0].armour[0]->GetKey(), a.GetHeroes()[0].armour[0]->GetKey());
    EXPECT_EQ(b.GetHeroes()[0].armour[0]->GetOwner(), b.GetItemManager());
}

TEST_F(PartyTest, AddItemMergesOrCopies) {
    CParty party;
    party.Init();
    partytest::TestItemManager elsewhere;
    elsewhere.Init();
    CBaseObject* outside = elsewhere.RegisterInstant(kPlainKind, -1);
    AsItem(outside).text = "arrows";
    AsItem(outside).count = 5;

    // The party keeps a copy and leaves outside with its count of 5, which is why the second call
    // adds 5 again and gives 10. With the first flag off a single piece is taken; with the second
    // off an equal stack is not merged into.
    CBaseObject* own = party.AddItem(outside, true, true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, outside);
    EXPECT_EQ(own->GetOwner(), party.GetItemManager());
    EXPECT_EQ(AsItem(own).count, 5);
    EXPECT_EQ(party.AddItem(outside, true, true), own);
    EXPECT_EQ(AsItem(own).count, 10);
    EXPECT_EQ(party.GetItems().size(), 1u);
    CBaseObject* single = party.AddItem(outside, false, false);
    EXPECT_NE(single, own);
    EXPECT_EQ(AsItem(single).count, 1);
    EXPECT_EQ(party.GetItems().size(), 2u);
    EXPECT_EQ(party.AddItem(nullptr, true, true), nullptr);

    // A merge that would pass the largest count goes to the next equal stack,
    // or starts a stack of its own: nothing is lost and no count turns
    // negative.
    const std::int32_t nearlyFull = std::numeric_limits<std::int32_t>::max() - 3;
    // 2147483644 + 5 would pass the largest count, so the 5 go to the other stack: 1 + 5 = 6. Once
    // that one is nearly full too, neither has room and a third stack starts with 5.
    AsItem(own).count = nearlyFull;
    EXPECT_EQ(party.AddItem(outside, true, true), single);
    EXPECT_EQ(AsItem(own).count, nearlyFull);
    EXPECT_EQ(AsItem(single).count, 6);
    AsItem(single).count = nearlyFull;
    CBaseObject* rest = party.AddItem(outside, true, true);
    ASSERT_NE(rest, nullptr);
    EXPECT_NE(rest, own);
    EXPECT_NE(rest, single);
    EXPECT_EQ(AsItem(rest).count, 5);
    EXPECT_EQ(party.GetItems().size(), 3u);
    EXPECT_EQ(AsItem(own).count, nearlyFull);
    EXPECT_EQ(AsItem(single).count, nearlyFull);
}

TEST_F(PartyTest, RemoveItemTakesOneOrAll) {
    CParty party;
    party.Init();
    partytest::TestItemManager elsewhere;
    elsewhere.Init();
    CBaseObject* outside = elsewhere.RegisterInstant(kPlainKind, -1);
    AsItem(outside).count = 3;
    CBaseObject* own = party.AddItem(outside, true, false);
    // The item is returned while some of it is left. Null means that nothing remains or that the
    // object was not held: outside is equal to own in text, but it is not the party's object, so
    // nothing is taken.
    EXPECT_EQ(party.RemoveItem(own, false), own);
    EXPECT_EQ(AsItem(own).count, 2);
    EXPECT_EQ(party.RemoveItem(outside, true), nullptr);
    EXPECT_EQ(party.GetItems().size(), 1u);
    EXPECT_EQ(party.RemoveItem(own, true), nullptr);
    EXPECT_TRUE(party.GetItems().empty());
}

TEST_F(PartyTest, RemoveQuestItemsLeavesOtherItems) {
    CMemoryStream s;
    Load(s, partywriter::BuildPartyForm(SampleFields(113), 113, true), 113);
    CParty party;
    ASSERT_TRUE(party.Read(s, true));
    // Item 12 goes together with its slot, while the two empty slots stay, so four slots become
    // three.
    party.RemoveQuestItems();
    ASSERT_EQ(party.GetItems().size(), 3u);
    EXPECT_EQ(party.GetItems()[0]->GetKey(), 5);
}

TEST_F(PartyTest, AddHeroSetsIdsAndEquips) {
    CParty party;
    party.Init();
    // Without an object name there is nothing to derive an id from, so it stays -1.
    CHeroRecord* nameless = party.AddHero("", "Human Hero", "Nobody");
    EXPECT_EQ(nameless->unitId, -1);
    CHeroRecord* hero = party.AddHero("bren", "Human Hero", "Bren");
    EXPECT_EQ(hero->unitId, NameToObjectId("bren"));
    EXPECT_EQ(hero->figureText, "hero_figure");
    EXPECT_FLOAT_EQ(hero->build[2], 1.5f);
    EXPECT_FLOAT_EQ(hero->stats.experience, 1000.0f);
    EXPECT_EQ(hero->equippedUnitType, "Human Hero");
    ASSERT_EQ(hero->armour.size(), 2u);
    EXPECT_EQ(AsItem(hero->armour[1]).text, "iron helm");
    // "NONE" is no weapon, whatever its letters' case.
    ASSERT_EQ(hero->weapons.size(), 1u);
    EXPECT_EQ(AsItem(hero->weapons[0]).text, "short sword");
    ASSERT_EQ(hero->spells.size(), 1u);
    // Two armour pieces and one weapon at 2.5 each and one spell at 0.5 make 8.
    EXPECT_FLOAT_EQ(hero->GetEncumbrance(), 2.5f * 3 + 0.5f);
    // Only the heroes' copies stay in the manager: two heroes of four items.
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 8);
    EXPECT_EQ(party.FindHero(NameToObjectId("bren")), &party.GetHeroes()[1]);
    // RemoveHero returns how many heroes went, so the second call gives 0. The hero's items leave
    // the manager with the record: 8 - 4 = 4.
    EXPECT_EQ(party.RemoveHero(NameToObjectId("bren")), 1);
    EXPECT_EQ(party.RemoveHero(NameToObjectId("bren")), 0);
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 4);
}

TEST_F(PartyTest, UnknownUnitTypeEquipsNothing) {
    CParty party;
    party.Init();
    // A hero is added even when no prototype is found, but without figure or items. The empty
    // created list shows that no item text was even tried.
    CHeroRecord* hero = party.AddHero("x", "Dragon", "X");
    EXPECT_TRUE(hero->armour.empty());
    EXPECT_TRUE(hero->weapons.empty());
    EXPECT_TRUE(hero->figureText.empty());
    EXPECT_TRUE(hero->equippedUnitType.empty());
    EXPECT_FALSE(party.EquipHero(*hero));
    EXPECT_TRUE(items_.created.empty());
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 0);
}

TEST_F(PartyTest, MissingEquipmentEquipsNoItems) {
    // Here the prototype is found and only its equipment is missing. The equipped type stays
    // empty, so it tells what a hero was really equipped as, not what was asked for.
    outfitter_.equipmentFound = false;
    CParty party;
    party.Init();
    CHeroRecord* hero = party.AddHero("x", "Human Hero", "X");
    EXPECT_FALSE(party.EquipHero(*hero));
    EXPECT_TRUE(hero->armour.empty());
    EXPECT_TRUE(hero->equippedUnitType.empty());
}

TEST_F(PartyTest, ClearEmptiesButKeepsVariablesUnlessAsked) {
    CParty party;
    MakeHeldParty(party);
    // The flag decides on the variables alone; heroes, money, zone and held items go even when it
    // is false.
    party.Clear(false);
    EXPECT_TRUE(party.GetHeroes().empty());
    EXPECT_EQ(party.GetMoney(), 0);
    EXPECT_TRUE(party.GetZone().empty());
    EXPECT_FLOAT_EQ(party.GetVariables().Get("q"), 1.0f);
    EXPECT_EQ(party.GetItemManager()->GetInstantCount(), 0);
    party.Clear(true);
    EXPECT_EQ(party.GetVariables().GetCount(), 0u);
}

TEST_F(PartyTest, HeroKitIsAbsentForATypeWithoutOne) {
    CParty party;
    party.Init();
    CHeroRecord* hero = party.AddHero("x", "Human Hero", "X");
    EXPECT_EQ(party.ApplyHeroKit(*hero), 0);
    // Spells and weapons go even so; armour stays.
    EXPECT_TRUE(hero->spells.empty());
    EXPECT_TRUE(hero->weapons.empty());
    EXPECT_EQ(hero->armour.size(), 2u);
}

// ---- the archive form ----

// An archive whose root holds, under `tag`, the nested record {1: size, 2:
// bytes} coded by hand around the form.
std::vector<std::uint8_t> ArchiveHolding(int version, int tag, const std::vector<std::uint8_t>& form,
                                         std::int32_t storedSize) {
    // The size is stored apart from the bytes and comes from the caller, so a test can make the
    // two disagree.
    std::vector<std::uint8_t> record = ArchiveRecord({ArchiveIntField(1, storedSize), ArchiveField(2, form)});
    return SaveArchiveBytes(version, [&](CTaggedArchive& a) {
        a.SerializeData(tag, record.data(), static_cast<int>(record.size()));
    });
}

// Loads the archive (taking its stored version) and runs `read` on its root.
template <class F> void LoadArchive(const std::vector<std::uint8_t>& bytes, F&& read) {
    CMemoryStream in;
    in.Write(bytes.data(), static_cast<int>(bytes.size()));
    in.Seek(0);
    CTaggedArchive archive;
    archive.Open(in, true, 1);
    // An ASSERT inside the callback returns from that lambda only, so the archive is still closed.
    read(archive);
    archive.Close(in);
}

struct ArchiveCase {
    std::int32_t version;
    int tag;
};

class PartyArchiveTest : public PartyTest, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(PartyArchiveTest, ReadsTheFormInTheArchivesVersion) {
    const auto [version, tag] = GetParam();
    const std::vector<std::uint8_t> form = partywriter::BuildPartyForm(SampleFields(version), version, true);
    CParty party;
    MakeHeldParty(party);
    LoadArchive(ArchiveHolding(version, tag, form, static_cast<std::int32_t>(form.size())),
                [&](CTaggedArchive& a) {
                    EXPECT_EQ(a.GetVersion(), version);
                    ASSERT_TRUE(party.Serialize(a, tag));
                });
    EXPECT_EQ(party.GetZone(), "forest");
    EXPECT_EQ(party.GetEntryPoint(), 3);
    EXPECT_EQ(party.GetMoney(), -1234);
    EXPECT_EQ(party.GetItems().size(), 4u);
    ASSERT_EQ(party.GetHeroes().size(), 1u);
    EXPECT_EQ(party.GetHeroes()[0].name, "Ayla");
    EXPECT_EQ(party.GetHeroes()[0].linkedUnit, version >= 91 ? 44 : -1);
    EXPECT_EQ(party.GetHeroes()[0].equippedUnitType, version >= 107 ? "Old Type" : "Human Hero");
    // The form carries variables: the party's own are replaced.
    EXPECT_FLOAT_EQ(party.GetVariables().Get("gtime"), 12.5f);
    EXPECT_FALSE(party.GetVariables().Contains("q"));
}

INSTANTIATE_TEST_SUITE_P(Versions, PartyArchiveTest,
                         ::testing::Values(ArchiveCase{80, 1}, ArchiveCase{99, 1}, ArchiveCase{107, 1},
                                           ArchiveCase{107, 2}, ArchiveCase{113, 1}, ArchiveCase{113, 2}));

TEST_F(PartyTest, StoresTheStreamFormAndReadsItBack) {
    for (std::int32_t money : {0, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(money);
        CParty party;
        MakeHeldParty(party);
        party.SetMoney(money);
        party.SetEntryPoint(5);
        const std::vector<std::uint8_t> bytes =
            SaveArchiveBytes(113, [&](CTaggedArchive& a) { EXPECT_TRUE(party.Serialize(a, 2)); });

        // The record holds exactly the stream form, money mask included.
        const std::vector<std::uint8_t> direct = WriteParty(party, true);
        CMemoryStream stored;
        LoadArchive(bytes, [&](CTaggedArchive& a) { a.SerializeStream(2, stored); });
        ASSERT_EQ(stored.GetSize(), static_cast<std::int32_t>(direct.size()));
        EXPECT_EQ(0, std::memcmp(stored.GetBuffer(), direct.data(), direct.size()));
        std::uint32_t masked = 0, mask = 0;
        std::memcpy(&masked, stored.GetBuffer() + direct.size() - 8, 4);
        std::memcpy(&mask, stored.GetBuffer() + direct.size() - 4, 4);
        // For an amount of -1 the masked word is the mask with all its bits flipped, and the
        // exclusive or turns it back into -1.
        EXPECT_EQ(static_cast<std::int32_t>(masked ^ mask), money);

        CParty back;
        back.Init();
        LoadArchive(bytes, [&](CTaggedArchive& a) { ASSERT_TRUE(back.Serialize(a, 2)); });
        EXPECT_EQ(back.GetMoney(), money);
        EXPECT_EQ(back.GetEntryPoint(), 5);
        EXPECT_EQ(back.GetZone(), "home");
        EXPECT_FLOAT_EQ(back.GetVariables().Get("q"), 1.0f);
        ASSERT_EQ(back.GetHeroes().size(), 1u);
        EXPECT_EQ(back.GetHeroes()[0].name, "Bren");
        EXPECT_EQ(back.GetHeroes()[0].armour.size(), 2u);
        EXPECT_EQ(back.GetHeroes()[0].stats.ToImage(), party.GetHeroes()[0].stats.ToImage());
    }
}

TEST_F(PartyTest, DamagedArchiveFormsAreRefusedAndThePartyKept) {
    const std::vector<std::uint8_t> form = partywriter::BuildPartyForm(SampleFields(113), 113, true);
    const auto size = static_cast<std::int32_t>(form.size());
    // The cut form is stored with its true length, size - 5, so the record agrees with itself and
    // the party reader must notice the loss. With size + 1000 or -1 the form is whole and only the
    // stated size is wrong. Tag 3 is stored while tag 1 is asked for.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"no record", SaveArchiveBytes(113, [](CTaggedArchive&) {})},
        {"another tag", ArchiveHolding(113, 3, form, size)},
        {"form cut short",
         ArchiveHolding(113, 1, std::vector<std::uint8_t>(form.begin(), form.end() - 5), size - 5)},
        {"size beyond the bytes", ArchiveHolding(113, 1, form, size + 1000)},
        {"negative size", ArchiveHolding(113, 1, form, -1)},
        {"huge inventory",
         ArchiveHolding(113, 1, HugeInventory(), static_cast<std::int32_t>(HugeInventory().size()))},
        {"unknown state key",
         ArchiveHolding(113, 1, UnknownStateKey(), static_cast<std::int32_t>(UnknownStateKey().size()))},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        CParty party;
        MakeHeldParty(party);
        LoadArchive(bytes, [&](CTaggedArchive& a) { EXPECT_FALSE(party.Serialize(a, 1)); });
        ExpectHeldParty(party);
    }
}

} // namespace
