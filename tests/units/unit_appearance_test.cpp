/*
 * Checks how the looks of a zone's units are gathered into a table, written to a stream and read
 * back by a client. Build enters units one at a time into a registry, Write puts out the figure
 * records and then the unit records, and Read returns them as two lists or refuses the table.
 * Units that look alike share a record, whose key is then -1 instead of a unit's own key. The
 * fixture keeps units and their map halves alive until TearDown, while the later tests feed
 * hand-made tables, numbers and item ids straight to the functions. A stream has to be sought back
 * to 0 between writing and reading.
 */
#include "units/unit_appearance.h"

#include <gtest/gtest.h>

#include "mapobjects/server_halves.h"
#include "units/unit_fixtures.h"
#include "writers/unit_writer.h"

namespace {

using namespace unittest;

// Stands for an empty slot in the armour and weapon ids, and also replaces an item whose prototype
// or material is past the limits.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

class AppearanceTest : public ::testing::Test {
protected:
    // The halves are owned by halves_ and the units only point at them, so each unit is detached
    // before it ends.
    void TearDown() override {
        for (CUnit* u : units_) {
            u->RemoveAllItems();
            u->SetMapHalf(nullptr);
            u->Release();
            u->Done();
        }
    }
    // The prototype index comes back as the type of the written records. The part names are put in
    // the map half, where Build finds them for beasts, and the half must outlive the unit's use of
    // it.
    CUnit* Unit(int kind, std::int32_t prototype, float m0, float m1 = 0.0f, float m2 = 0.0f,
                std::vector<std::string> parts = {}) {
        CUnit* u = MakeUnit(manager_, kind);
        u->SetPrototypeIndex(prototype);
        u->SetMorphCoefficients(m0, m1, m2);
        auto half = std::make_unique<CMapObjectServer>();
        half->GetPartNames() = std::move(parts);
        u->SetMapHalf(half.get());
        halves_.push_back(std::move(half));
        units_.push_back(u);
        return u;
    }
    static std::vector<std::uint8_t> Bytes(const UnitAppearanceRegistry& r) {
        CMemoryStream s;
        r.Write(s);
        return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    // Stricter than the registry's own Read: the table must also end exactly where the stream
    // does, so a stray byte after the last record fails.
    static bool Read(const std::vector<std::uint8_t>& bytes, std::vector<FigureAppearance>& f,
                     std::vector<UnitAppearance>& u) {
        CMemoryStream s;
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        return UnitAppearanceRegistry::Read(s, f, u) && s.GetPosition() == s.GetSize();
    }

    // The last number limits materials. An item id has its prototype in the upper 16 bits and its
    // material below, so 0x00020009 is prototype 2 with material 9 and is refused because 9 is not
    // under 4.
    AppearanceItemLimits limits_{10, 10, 4};
    UnitManager manager_;
    std::vector<std::unique_ptr<CMapObjectServer>> halves_;
    std::vector<CUnit*> units_;
};

// These are the two 32-bit record counts, figures and units, both 0.
TEST_F(AppearanceTest, AZoneWithoutUnitsWritesEightZeroBytes) {
    UnitAppearanceRegistry r(limits_);
    EXPECT_EQ(Bytes(r), std::vector<std::uint8_t>(8, 0));
}

// A coefficient is multiplied by 127 and cut to a whole number. 0.5 gives 63.5 and 0.503 gives
// 63.88, both 63, so the beasts share a figure; 0.51 gives 64.77, so 64 gets a figure of its own.
// The unit record takes no account of the morph and is shared in both cases.
TEST_F(AppearanceTest, MorphStepsDecideWhetherTwoBeastsShareAFigure) {
    struct Case {
        float a, b;
        std::size_t figures;
        std::vector<std::int32_t> figureKeys;
        std::int32_t unitKey;
    } cases[] = {{0.5f, 0.503f, 1, {-1}, -1}, {0.5f, 0.51f, 2, {0, 1}, -1}};
    for (const Case& c : cases) {
        UnitAppearanceRegistry r(limits_);
        CUnit* first = Unit(51, 3, c.a, 0, 0, {"hd", "bd"});
        CUnit* second = Unit(51, 3, c.b, 0, 0, {"xx"});
        r.Build(*first);
        r.Build(*second);
        std::vector<FigureAppearance> figures;
        std::vector<UnitAppearance> units;
        ASSERT_TRUE(Read(Bytes(r), figures, units));
        ASSERT_EQ(figures.size(), c.figures);
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].unitKey, c.unitKey);
        for (std::size_t i = 0; i < figures.size(); ++i) {
            // units_ grows with every case, so this case's pair is its last two entries. Figures
            // are sorted by morph and the smaller one was entered first, so figure i belongs to
            // unit i of the pair.
            const std::int32_t key = c.figureKeys[i] < 0 ? -1 : units_[units_.size() - 2 + i]->GetKey();
            EXPECT_EQ(figures[i].unitKey, key);
            EXPECT_EQ(figures[i].type, 3);
            EXPECT_TRUE(figures[i].armorIds.empty());
            EXPECT_EQ(figures[i].weaponIndex, 0xFF);
        }
        EXPECT_EQ(figures[0].partNames, (std::vector<std::string>{"hd", "bd"})) << "the first unit's parts";
        // The record keeps the first unit's exact coefficient, not the rounded step used for
        // matching.
        EXPECT_EQ(figures[0].morph[0], c.a);
    }
}

TEST_F(AppearanceTest, HumanoidsMatchByItemsAndKeepTheFirstWeaponIndex) {
    // The mail's last argument, 1, is the armour slot where its id is expected. The next two items
    // are past the limits, 0x20 as a prototype and 9 as a material, so slots 2 and 3 are written
    // as empty.
    FakeItem sword(1, 0x00010002u), mail(2, 0x00020001u, 1);
    FakeItem unknownPrototype(3, 0x00200001u, 2), unknownMaterial(4, 0x00020009u, 3);
    CUnit* a = Unit(50, 7, 0.5f);
    CUnit* b = Unit(50, 7, 0.5f);
    CUnit* bare = Unit(50, 8, 0.5f);
    for (CUnit* u : {a, b}) {
        u->AddWeapon(&sword);
        u->EquipArmor(&mail);
        u->EquipArmor(&unknownPrototype);
        u->EquipArmor(&unknownMaterial);
    }
    // The two differ only in the weapon in hand. They still share one record, so the index takes
    // no part in the match and the first unit's 0 stays.
    a->SetCurrentWeapon(0);
    b->SetCurrentWeapon(-1);
    UnitAppearanceRegistry r(limits_);
    for (CUnit* u : {a, b, bare})
        r.Build(*u);
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    ASSERT_TRUE(Read(Bytes(r), figures, units));
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].type, 7);
    EXPECT_EQ(units[0].unitKey, -1);
    EXPECT_EQ(units[0].weaponIndex, 0);
    EXPECT_EQ(units[0].armorIds,
              (std::vector<std::uint32_t>{kNone, 0x00020001u, kNone, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(units[0].weaponIds, (std::vector<std::uint32_t>{0x00010002u, kNone, kNone, kNone}));
    EXPECT_EQ(units[1].type, 8);
    // No other unit has type 8, so the record carries the unit's own key.
    EXPECT_EQ(units[1].unitKey, bare->GetKey());
    EXPECT_EQ(units[1].armorIds, std::vector<std::uint32_t>(7, kNone)) << "nothing equipped still gives 7";
    EXPECT_EQ(units[1].weaponIds, std::vector<std::uint32_t>(4, kNone));
    EXPECT_EQ(units[1].weaponIndex, 0xFF);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_TRUE(figures[0].partNames.empty()) << "humanoids carry no part names";
    // The items are locals of this test and are gone by TearDown, so the units must give them up
    // here.
    for (CUnit* u : {a, b})
        u->RemoveAllItems();
}

TEST_F(AppearanceTest, AFigureRecordWithTwoNamesHasTheseBytesAfterItsMorph) {
    CUnit* u = Unit(51, 2, 0.0f, 0, 0, {"hd", "bd"});
    UnitAppearanceRegistry r(limits_);
    r.Build(*u);
    const auto bytes = Bytes(r);
    // N1, type, two zero counts, weapon index, key, three coefficients.
    const std::size_t afterMorph = 4 + 2 + 4 + 4 + 1 + 4 + 12;
    // The names are a 32-bit count, low byte first, then each name with a closing zero: 4 + 3 + 3
    // = 10 bytes, starting at offset 31.
    const std::vector<std::uint8_t> names{2, 0, 0, 0, 'h', 'd', 0, 'b', 'd', 0};
    // Stops before the range below could run past the end of the bytes.
    ASSERT_GE(bytes.size(), afterMorph + names.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + afterMorph, bytes.begin() + afterMorph + 10), names);
}

TEST_F(AppearanceTest, RecordsStandByTypeThenMorphKeyThenEntry) {
    // Types entered 9 before 2, and within type 9 the larger morph first.
    std::vector<CUnit*> list = {Unit(51, 9, 0.9f), Unit(51, 2, 0.1f), Unit(52, 9, 0.2f), Unit(51, 2, 0.3f)};
    UnitAppearanceRegistry first(limits_), second(limits_);
    for (CUnit* u : list)
        first.Build(*u);
    // The same units entered in the same order must give the same bytes.
    for (CUnit* u : list)
        second.Build(*u);
    EXPECT_EQ(Bytes(first), Bytes(second));
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    ASSERT_TRUE(Read(Bytes(first), figures, units));
    ASSERT_EQ(figures.size(), 4u);
    // The morph steps are 12 and 38 for type 2, then 25 and 114 for type 9. The types are held as
    // floats only to share the array; such small whole numbers compare exactly.
    const float order[4][2] = {{2, 0.1f}, {2, 0.3f}, {9, 0.2f}, {9, 0.9f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(figures[static_cast<std::size_t>(i)].type, order[i][0]) << i;
        EXPECT_EQ(figures[static_cast<std::size_t>(i)].morph[0], order[i][1]) << i;
    }
    // The type 9 units are of kinds 51 and 52 and still share one unit record, so the kind does
    // not split them.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].type, 2);
    EXPECT_EQ(units[1].type, 9);
}

// Each coefficient takes ten bits, the first at bit 20, the second at bit 10 and the third at bit
// 0. Cutting goes toward zero: -0.5 gives -63.5 and then -63, which masked to ten bits is 961.
TEST(MorphKey, QuantisesByTruncationAndRefusesWhatCannotScale) {
    struct Case {
        // A coefficient that is not finite, or whose product leaves the int range, counts as 0 by
        // itself; the others keep their bits, as 1e30 beside 0.5 shows.
        float m0, m1, m2;
        std::uint32_t key;
    } cases[] = {{0.5f, 0.503f, 0.0f, 63u << 20 | 63u << 10},
                 {0.51f, 0.0f, 1.0f, 64u << 20 | 127u},
                 {-0.5f, 0.0f, 0.0f, (static_cast<std::uint32_t>(-63) & 0x3FFu) << 20},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0},
                 {std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0},
                 {1e30f, 0.5f, 0.0f, 63u << 10},
                 {-1e30f, 0.0f, 0.0f, 0},
                 {16909320.0f, 0.0f, 0.0f, (static_cast<std::uint32_t>(2147483640) & 0x3FFu) << 20}};
    // The last row is the edge of the range: 16909320 * 127 is 2147483640, just under the int
    // maximum. In float that product would round up to 2147483648 and be refused, so the scaling
    // needs more precision than float.
    for (const Case& c : cases)
        EXPECT_EQ(PackMorphKey(c.m0, c.m1, c.m2), c.key) << c.m0 << " " << c.m1 << " " << c.m2;
}

// Each case spoils one thing in a table of one figure and one unit, so a refusal can be traced to
// that change.
TEST(AppearanceRead, RefusesTablesItsCountsCannotBack) {
    using unitwriter::AppearanceRecord;
    AppearanceRecord figure;
    figure.type = 4;
    figure.partNames = {"hd", "bd"};
    AppearanceRecord hero;
    hero.armorIds = std::vector<std::uint32_t>(7, kNone);
    hero.weaponIds = std::vector<std::uint32_t>(4, 5);
    struct Case {
        // The count overrides write a number that the ids or names behind it do not match.
        // 0x40000000 ids of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits, so the check
        // against the remaining data must not multiply in that width.
        const char* what;
        void (*change)(AppearanceRecord& f, AppearanceRecord& u);
        bool ok;
    } cases[] = {
        {"as written", [](AppearanceRecord&, AppearanceRecord&) {}, true},
        {"armour count 6", [](AppearanceRecord&, AppearanceRecord& u) { u.armorIds.resize(6); }, false},
        {"weapon count 3", [](AppearanceRecord&, AppearanceRecord& u) { u.weaponIds.resize(3); }, false},
        {"weapon count past the data",
         [](AppearanceRecord&, AppearanceRecord& u) { u.weaponCountOverride = 0x40000000; }, false},
        {"name count past the data",
         [](AppearanceRecord& f, AppearanceRecord&) { f.nameCountOverride = 0x7FFFFFFF; }, false},
        {"name with a separator", [](AppearanceRecord& f, AppearanceRecord&) { f.partNames[1] = "../bd"; },
         false},
        {"name with a backslash", [](AppearanceRecord& f, AppearanceRecord&) { f.partNames[0] = "a\\b"; },
         false},
        {"empty name", [](AppearanceRecord& f, AppearanceRecord&) { f.partNames[0] = ""; }, false},
        {"dotted name", [](AppearanceRecord& f, AppearanceRecord&) { f.partNames[0] = "hr.07.armor02"; },
         true},
    };
    for (const Case& c : cases) {
        // Works on copies, so one case's change does not reach the next.
        AppearanceRecord f = figure, u = hero;
        c.change(f, u);
        const auto bytes = unitwriter::WriteAppearanceTable({f}, {u});
        std::vector<FigureAppearance> figures;
        std::vector<UnitAppearance> units;
        CMemoryStream s;
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        EXPECT_EQ(UnitAppearanceRegistry::Read(s, figures, units), c.ok) << c.what;
        if (c.ok) {
            ASSERT_EQ(figures.size(), 1u);
            EXPECT_EQ(figures[0].partNames, f.partNames);
            ASSERT_EQ(units.size(), 1u);
            EXPECT_EQ(units[0].weaponIds, u.weaponIds);
        } else {
            // The figures come first and may have been read well before a bad unit record turns
            // up; they must still not be handed out.
            EXPECT_TRUE(figures.empty() && units.empty()) << c.what;
        }
        // Every cut of the table is refused.
        if (c.ok)
            for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
                CMemoryStream t;
                t.Write(bytes.data(), static_cast<int>(cut));
                t.Seek(0);
                EXPECT_FALSE(UnitAppearanceRegistry::Read(t, figures, units)) << cut;
            }
    }
    // Counts of records the bytes cannot hold are refused before anything is sized.
    const std::vector<std::uint8_t> huge{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The first count is 0xFFFFFFFF with only four bytes behind it.
    CMemoryStream s;
    s.Write(huge.data(), static_cast<int>(huge.size()));
    s.Seek(0);
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    EXPECT_FALSE(UnitAppearanceRegistry::Read(s, figures, units));
}

// Prototype 0 is kind 1 with model 3, prototype 1 is kind 0 with model 2, and prototype 2 is kind
// 4 with model 9. The arrays are read without a range check, so a caller must compare the
// prototype with the count first.
class Tables : public IAppearanceItemTables {
public:
    std::uint32_t GetArmorPrototypeCount() const override { return 3; }
    int GetArmorKind(std::uint32_t p) const override { return kinds[p]; }
    int GetArmorModel(std::uint32_t p) const override { return models[p]; }
    std::uint32_t GetWeaponPrototypeCount() const override { return 1; }
    void GetWeaponPartNames(std::uint32_t, std::vector<std::string>& out) const override {
        // Adds to the list and does not clear it, so weapon names can follow armour names already
        // there.
        out.push_back("sword01");
    }
    int kinds[3] = {1, 0, 4};
    int models[3] = {3, 2, 9};
};

TEST(CollectFigurePartNames, BuildsArmourAndBodyRows) {
    Tables tables;
    const std::vector<std::string> bodyAndLegs = {"bd", "rh1", "rh2", "rh3", "lh1", "lh2", "lh3",
                                                  "hp", "rl1", "rl2", "rl3", "ll1", "ll2", "ll3"};
    {
        std::vector<std::string> a, b;
        // Id 0x00000001 is prototype 0 with material 1. Kind 1 covers seven body parts, model 3
        // becomes the two-digit ".armor03", and the material leaves no trace in the names. kNone
        // is skipped, and -1 leaves out the "hr" name.
        CollectFigurePartNames(-1, tables, {0x00000001u, kNone}, {}, a, b);
        EXPECT_EQ(a, (std::vector<std::string>{"bd.armor03", "rh1.armor03", "rh2.armor03", "rh3.armor03",
                                               "lh1.armor03", "lh2.armor03", "lh3.armor03"}));
        auto expected = bodyAndLegs;
        expected.push_back("hd");
        EXPECT_EQ(b, expected);
    }
    {
        std::vector<std::string> a, b;
        // Prototype 1 has kind 0 and dresses "hr.07" and "hd" with model 2, while prototype 2, of
        // kind 4, adds no name. Weapon 0x00050000 is prototype 5 where only one exists, so it is
        // passed over.
        CollectFigurePartNames(7, tables, {0x00010000u, 0x00020000u}, {0x00000000u, 0x00050000u}, a, b);
        EXPECT_EQ(a, (std::vector<std::string>{"hr.07.armor02", "hd.armor02", "sword01"}));
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b[b.size() - 2], "hr.07");
        EXPECT_EQ(b.back(), "hd");
    }
}

// What a client's map load prepares, in order.
class RecordingPreparer : public IUnitLookPreparer {
public:
    void PrepareFigure(const FigureAppearance& look) override {
        calls.push_back("figure " + std::to_string(look.type) + " " + std::to_string(look.unitKey));
    }
    void PrepareUnit(const UnitAppearance& look) override {
        calls.push_back("unit " + std::to_string(look.type) + " " + std::to_string(look.unitKey));
    }
    // Both calls write to one list, so the order between figures and units is checked too.
    std::vector<std::string> calls;
};

// The beast is entered first but has type 4, so it comes after the two men of type 2 in each half
// of the table. The men share their records and show -1.
TEST_F(AppearanceTest, TheClientsMapLoadPreparesFiguresThenUnitsOrNothingFromABadTable) {
    CUnit* beast = Unit(51, 4, 0.5f, 0, 0, {"bd"});
    CUnit* man = Unit(50, 2, 0.25f);
    CUnit* twin = Unit(50, 2, 0.25f);
    UnitAppearanceRegistry r(limits_);
    for (CUnit* u : {beast, man, twin})
        r.Build(*u);
    const std::vector<std::uint8_t> bytes = Bytes(r);
    const std::string beastKey = std::to_string(beast->GetKey());
    {
        CMemoryStream s;
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        RecordingPreparer preparer;
        ASSERT_TRUE(LoadSnapshotLooks(s, preparer));
        EXPECT_EQ(preparer.calls, (std::vector<std::string>{"figure 2 -1", "figure 4 " + beastKey,
                                                            "unit 2 -1", "unit 4 " + beastKey}));
    }
    // Cut anywhere, the table prepares nothing at all.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        // The cuts fall before the first count, inside it, midway and one byte short of the end.
        // Even the last must leave the list empty, so the whole table has to be read before the
        // first prepare call.
        CMemoryStream s;
        s.Write(bytes.data(), static_cast<int>(cut));
        s.Seek(0);
        RecordingPreparer preparer;
        EXPECT_FALSE(LoadSnapshotLooks(s, preparer)) << cut;
        EXPECT_TRUE(preparer.calls.empty()) << cut;
    }
}

} // namespace
