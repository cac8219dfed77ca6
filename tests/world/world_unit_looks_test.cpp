// The server world's own table of unit looks: world objects are found among
// the units of a manager by their ids, and the table is the registry's.
#include "world/world_unit_looks.h"

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "gamedata/items_database.h"
#include "units/unit_fixtures.h"
#include "world/world_fakes.h"

namespace {

std::vector<std::uint8_t> Written(IAppearanceTable& table) {
    CMemoryStream s;
    table.Write(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

TEST(WorldUnitLooks, UnitsEnterByTheirIdsAndOtherObjectsEnterNothing) {
    GetItemsDatabase().Clear();
    unittest::UnitManager units;
    CUnit* beast = unittest::MakeUnit(units, 51);
    CUnit* man = unittest::MakeUnit(units, 50);
    beast->SetPrototypeIndex(4);
    man->SetPrototypeIndex(2);
    CWorldUnitLooks looks(units);
    looks.Clear();
    EXPECT_EQ(Written(looks), std::vector<std::uint8_t>(8, 0)) << "no units: two zero counts";

    struct Case {
        std::int32_t id;
        std::size_t figures, unitLooks;
    } cases[] = {
        {man->GetKey(), 1, 1},
        {man->GetKey(), 1, 1}, // entered again: the same look, now shared
        {beast->GetKey(), 2, 2},
        {9999, 2, 2}, // no object of that id
    };
    for (const Case& c : cases) {
        worldfakes::FakeObject object;
        object.id = c.id;
        looks.Enter(object);
        EXPECT_EQ(looks.GetRegistry().GetFigureCount(), c.figures) << c.id;
        EXPECT_EQ(looks.GetRegistry().GetUnitCount(), c.unitLooks) << c.id;
    }
    // What is written is what the client's map load reads back.
    const std::vector<std::uint8_t> bytes = Written(looks);
    CMemoryStream s;
    s.Write(bytes.data(), static_cast<int>(bytes.size()));
    s.Seek(0);
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> unitLooks;
    ASSERT_TRUE(UnitAppearanceRegistry::Read(s, figures, unitLooks));
    ASSERT_EQ(unitLooks.size(), 2u);
    EXPECT_EQ(unitLooks[0].type, 2);
    EXPECT_EQ(unitLooks[0].unitKey, -1);
    EXPECT_EQ(unitLooks[1].type, 4);
    EXPECT_EQ(unitLooks[1].unitKey, beast->GetKey());
    // A new snapshot starts a new table.
    looks.Clear();
    EXPECT_EQ(looks.GetRegistry().GetFigureCount(), 0u);
    EXPECT_EQ(Written(looks), std::vector<std::uint8_t>(8, 0));
    for (CUnit* u : {beast, man}) {
        u->Release();
        u->Done();
    }
}

} // namespace
