// The snapshot's figure looks loaded ahead of the units: which figure, with
// which parts and build, from the units and items databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/item_fixtures.h"
#include "models/figure_loader.h"
#include "units/units_database.h"
#include "world/world_client_looks.h"
#include "writers/units_db_writer.h"

namespace {

// A loader that records what it is asked for and loads nothing.
class RecordingLoader : public IFigureLoader {
public:
    struct Request {
        std::string model;
        std::vector<std::string> parts;
        float a, b, c;
    };
    std::size_t GetCachedCount() const override { return requests.size(); }
    std::uint64_t GetCacheMemorySize() const override { return 0; }
    CFigureMesh* GetFigure(const std::string& model, const std::vector<std::string>& parts, float a, float b,
                           float c, bool) override {
        // The last flag is not recorded, so the tests say nothing about it.
        requests.push_back({model, parts, a, b, c});
        // No mesh is ever handed back, so a preparer tested with this loader has to cope with
        // null.
        return nullptr;
    }
    // Linked figures leave no record; a look that went this way would fail the request count.
    CFigureMesh* GetLinkedFigure(const std::string&, float, float, float, bool) override { return nullptr; }
    void ClearCache() override {}
    CFigureMesh* RebuildFigure(CFigureMesh* mesh, float, float, float) override { return mesh; }
    std::vector<Request> requests;
};

class ClientLooks : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace unitsdbwriter;
        // Prototypes: 0 "Hero" (hair 2, figure "unhuma"), 1 "Bald" (no hair),
        // 2 "Stray" of a figure name with a folder.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("human", 50, "unhuma"), Stats("odd", 51, "units\\odd")}},
            {kPrototypeTable,
             {Prototype("Hero", "human", 100.0f, 0.0f).Int(4, 2),
              Prototype("Bald", "human", 80.0f, 0.0f).Int(4, -1), Prototype("Stray", "odd", 10.0f, 0.0f)}},
        });
        std::string error;
        // An ASSERT here ends SetUp and keeps the test body from running on an empty database.
        ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
        const auto items = gamedatatest::SampleItemsImage();
        // Fills the database that GetItemsDatabase hands out, the same one the tests pass to the
        // preparer, whereas units belongs to the fixture.
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
    }
    // The type is the prototype's index. With parts left empty, the preparer has to work the list
    // out from the prototype and the items; a given list is taken instead.
    static FigureAppearance Look(std::uint16_t type, std::vector<std::uint32_t> armour,
                                 std::vector<std::uint32_t> weapons, std::vector<std::string> parts = {}) {
        FigureAppearance look;
        look.type = type;
        look.armorIds = std::move(armour);
        look.weaponIds = std::move(weapons);
        look.partNames = std::move(parts);
        // Three different values that float holds exactly, so swapped arguments are noticed and
        // the checks can compare without a tolerance.
        look.morph[0] = 0.25f;
        look.morph[1] = 0.5f;
        look.morph[2] = 0.75f;
        return look;
    }

    // The preparers get a pointer to this, so it has to outlive them; they are locals of the test
    // bodies.
    CUnitsDatabase units;
};

// The body rows every humanoid look ends with, hair as given.
std::vector<std::string> BodyRows(const char* hair) {
    // The order counts, since the tests compare whole vectors: hair, when there is any, comes
    // between the limbs and the head.
    std::vector<std::string> rows = {"bd", "rh1", "rh2", "rh3", "lh1", "lh2", "lh3",
                                     "hp", "rl1", "rl2", "rl3", "ll1", "ll2", "ll3"};
    if (hair)
        rows.push_back(hair);
    rows.push_back("hd");
    return rows;
}

// Item parts go in front of the body rows, which stay complete: a helmet adds rows and does not
// replace the plain hair or head.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ClientLooks, FigureLooksLoadTheirPrototypesFigureWithTheirParts) {
    // An item id with all bits set marks an empty slot and adds no part.
    const std::uint32_t none = 0xFFFFFFFFu;
    // Items: armour 0 is a helmet (slot 0, model 12), armour 1 boots (slot 5,
    // no figure part); weapon 0 a sword (class 0, model 7), weapon 3 a bow.
    struct Case {
        const char* what;
        // An item's table index sits in the upper 16 bits of its id: 0x00010000 is armour 1, and
        // 0x00630000 is index 99, past the end of the sample tables. Type 3 is likewise one past
        // the last prototype.
        FigureAppearance look;
        bool loads;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a listed part list is used as it is", Look(0, {}, {}, {"body", "arm"}), true, {"body", "arm"}},
        {"a bare humanoid", Look(0, {none, none}, {none}), true, BodyRows("hr.02")},
        {"helmet and sword", Look(0, {0x00000000u}, {0x00000000u}), true,
         Join({"hr.02.armor12", "hd.armor12", "rh3.sword07"}, BodyRows("hr.02"))},
        {"boots have no figure part, a bald head no hair", Look(1, {0x00010000u}, {}), true,
         BodyRows(nullptr)},
        {"items outside the tables add nothing", Look(0, {0x00630000u}, {0x00630000u}), true,
         BodyRows("hr.02")},
        {"a prototype outside the table", Look(3, {}, {}), false, {}},
        {"a figure name with a folder", Look(2, {}, {}, {"body"}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new loader and preparer for each row, so both counts start at 0.
        RecordingLoader loader;
        CClientLookPreparer preparer(&units, GetItemsDatabase(), &loader);
        preparer.PrepareFigure(c.look);
        // Counts 1 although the loader returned null: the number tells of figures asked for, not
        // of meshes received.
        EXPECT_EQ(preparer.GetLoadedFigures(), c.loads ? 1 : 0);
        // Has to be an ASSERT, because requests[0] is read below.
        ASSERT_EQ(loader.requests.size(), c.loads ? 1u : 0u);
        if (!c.loads)
            continue;
        const RecordingLoader::Request& r = loader.requests[0];
        // Both prototypes that load, Hero and Bald, share the "human" stats row and so its figure
        // name.
        EXPECT_EQ(r.model, "unhuma");
        EXPECT_EQ(r.parts, c.parts);
        EXPECT_EQ(r.a, 0.25f);
        EXPECT_EQ(r.b, 0.5f);
        EXPECT_EQ(r.c, 0.75f);
    }
}

TEST_F(ClientLooks, NothingLoadsWithoutALoaderOrAUnitsDatabase) {
    RecordingLoader loader;
    // This look names its parts and has a valid prototype, so it would load if loader and units
    // were both there; what stops it is the null alone.
    const FigureAppearance look = Look(0, {}, {}, {"body"});
    CClientLookPreparer noLoader(&units, GetItemsDatabase(), nullptr);
    noLoader.PrepareFigure(look);
    EXPECT_EQ(noLoader.GetLoadedFigures(), 0);
    CClientLookPreparer noUnits(nullptr, GetItemsDatabase(), &loader);
    noUnits.PrepareFigure(look);
    EXPECT_EQ(noUnits.GetLoadedFigures(), 0);
    EXPECT_TRUE(loader.requests.empty());
    // Unit looks make nothing until skins are composed.
    CClientLookPreparer preparer(&units, GetItemsDatabase(), &loader);
    // Everything is supplied here, so the empty request list comes from PrepareUnit itself.
    preparer.PrepareUnit(Look(0, {0x00000000u}, {}));
    EXPECT_TRUE(loader.requests.empty());
}

} // namespace
