/*
 * Runs the terrain's tile pages through real texture and material managers, which read small packs
 * written to a scratch folder. SetUp writes the packs, starts the managers and hands their page
 * holder to the terrain, so loading a map through LoadPages also loads its pages. The tests then
 * read textures, materials and reference counts back from the holder, after loading, unloading and
 * failed loads. The holder belongs to the managers while the terrain keeps only a pointer to it,
 * which fixes the order of teardown.
 */
#include "terrain/tile_pages.h"

#include <filesystem>
#include <string>
#include <vector>

#include "terrain_fixture.h"
#include "tile_page_managers.h"
#include "writers/mmp_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"

namespace {

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Builds a one-level 8 x 8 page at two bytes per pixel, so 128 bytes of pixel data, all equal to
// `fill`.
std::vector<std::uint8_t> Page(std::uint8_t fill) {
    writers::MmpFile f;
    f.width = f.height = 8;
    f.format = writers::kMmpFormat565;
    f.levels = {std::vector<std::uint8_t>(8u * 8u * 2u, fill)};
    return writers::BuildMmp(f);
}

class TilePagesTest : public terraintest::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        const std::string res = dir.path().string() + "/res";
        std::filesystem::create_directories(res);
        reswriter::ResPackWriter textures, redress, menus;
        textures.Add("zone000.mmp", Page(0x11));
        textures.Add("zone001.mmp", Page(0x22));
        textures.Add("zoneL00.mmp", Page(0x33));
        std::vector<std::uint8_t> cut = Page(0x44);
        // With its last byte gone, cut000 can still be found by name but cannot be loaded. That is
        // a different failure from a page that is in no pack.
        cut.resize(cut.size() - 1);
        textures.Add("cut000.mmp", cut);
        redress.Add("other000.mmp", Page(0x55));
        menus.Add("button.mmp", Page(0x66));
        textures.WriteFile(res + "/textures.res");
        redress.WriteFile(res + "/redress.res");
        menus.WriteFile(res + "/menus.res");
        writers::WriteSampleMaterialPack(res);
        // The packs must be on disk before this line, because the constructor already starts both
        // managers on that folder.
        managers = std::make_unique<terraintest::TilePageManagers>(res + "/");
        ASSERT_TRUE(managers->started);
        terrain.SetTilePages(managers->pages.get());
    }
    void TearDown() override {
        // The terrain is cleared and detached while the page holder still exists; resetting the
        // managers first would leave it with a dangling pointer.
        terrain.Clear();
        terrain.SetTilePages(nullptr);
        managers.reset();
        TerrainTest::TearDown();
    }

    // A one-sector map with the given number of pages, named `name`.
    int LoadPages(const std::string& name, int pageCount) {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
        // Page names are built from this base: "zone" with two pages asks for zone000 and zone001,
        // and zoneL00 is taken as an extra page.
        fields.base = name;
        fields.map.pageCount = pageCount;
        return Load(fields, "tolvar", false, name);
    }

    std::unique_ptr<terraintest::TilePageManagers> managers;
};

// Names are matched without regard to case and without the extension: "ZONEl00" finds zoneL00.mmp,
// while "zone000.mmp" finds nothing.
TEST_F(TilePagesTest, PagesAreLookedUpInEveryTexturePack) {
    const struct {
        const char* name;
        bool has;
    } cases[] = {{"zone000", true},  {"ZONEl00", true},      {"other000", true}, // redress.res too
                 {"zoneL01", false}, {"zone000.mmp", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(managers->pages->HasPage(c.name), c.has) << c.name;
}

TEST_F(TilePagesTest, EveryPageGetsALoadedTextureAndAWoodMaterial) {
    // The page count of 2 covers only the numbered pages. The extra page comes on top because the
    // pack holds zoneL00, and with no zoneL01 there is just one, which makes three in all.
    ASSERT_EQ(LoadPages("zone", 2), 1) << terrain.GetLastError();
    EXPECT_EQ(terrain.GetExtraPageCount(), 1);
    CTerrainTilePages& pages = *managers->pages;
    ASSERT_EQ(pages.GetPageCount(), 3);
    EXPECT_EQ(managers->device.loads, 3);
    // The plain description of material number 18, kept for comparison: the pages replace its
    // colours, but the diffuse and specular alpha must still be the ones found here.
    const MaterialDescription table = managers->materials.DescriptionOf(18);
    const char* names[] = {"zone000", "zone001", "zoneL00"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        CTexture* texture = pages.GetTexture(k);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetNameString(), names[k]);
        EXPECT_EQ(texture->GetType(), 11);
        EXPECT_TRUE(texture->IsLoaded());
        // The page holder is the only owner, so one release is enough to bring the count to 0.
        EXPECT_EQ(texture->GetRefCount(), 1);
        CMaterial* material = pages.GetMaterial(k);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetType(), 18);
        EXPECT_STREQ(material->GetName(), "Wood");
        EXPECT_EQ(material->GetRefCount(), 1);
        const MaterialDescription& d = material->Description();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d.ambient[i], 0.3f);
            EXPECT_EQ(d.diffuse[i], 0.7f);
            EXPECT_EQ(d.specular[i], 0.2f);
            EXPECT_EQ(d.emissive[i], 0.0f);
        }
        EXPECT_EQ(d.ambient[3], 1.0f);
        EXPECT_EQ(d.diffuse[3], table.diffuse[3]); // the number's own alpha stays
        EXPECT_EQ(d.specular[3], table.specular[3]);
        EXPECT_EQ(d.power, 5.0f);
    }
    // Valid indices here are 0 to 2; one past the end and a negative index both give null.
    EXPECT_EQ(pages.GetTexture(3), nullptr);
    EXPECT_EQ(pages.GetMaterial(-1), nullptr);

    // Unloading lets every page go: the textures to the manager's cache, the materials to its pool.
    CTexture* first = pages.GetTexture(0);
    // The pointer is fetched before unloading, since afterwards the holder has no pages to ask. It
    // can still be read because the texture manager keeps released textures.
    terrain.Unload();
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_EQ(first->GetRefCount(), 0);
    EXPECT_EQ(managers->textures->GetReleasedCount(), 3u);
    EXPECT_EQ(managers->materials.GetInstantCount(), 0);

    // Loading again takes the same pages anew.
    ASSERT_EQ(LoadPages("zone", 1), 1);
    EXPECT_EQ(pages.GetPageCount(), 2); // zone000 and the extra zoneL00
    EXPECT_TRUE(pages.GetTexture(0)->IsLoaded());
    EXPECT_EQ(pages.GetTexture(0)->GetRefCount(), 1);
}

// A failed page must fail the whole map load, name the page in the error and leave no page,
// material or texture reference behind.
TEST_F(TilePagesTest, APageThatDoesNotLoadFailsTheMapAndHoldsNothing) {
    const struct {
        const char* map;
        const char* message;
    } cases[] = {{"cut", "Unable to load texture cut000"}, {"gone", "Unable to load texture gone000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(LoadPages(c.map, 1), 0);
        EXPECT_EQ(terrain.GetLastError(), c.message);
        EXPECT_FALSE(terrain.IsLoaded());
        EXPECT_EQ(managers->pages->GetPageCount(), 0);
        EXPECT_EQ(managers->materials.GetInstantCount(), 0);
        // The manager may or may not keep an entry for the failed texture. Both are accepted, as
        // long as nobody holds a reference to it.
        CTexture* failed = managers->textures->FindTextureByName(std::string(c.map) + "000");
        if (failed != nullptr) {
            EXPECT_EQ(failed->GetRefCount(), 0);
        }
    }
}

// Both holders get the same texture from the manager, counted twice, so the first release (2 to 1)
// must leave it loaded for the other holder. Materials are not shared this way.
TEST_F(TilePagesTest, TwoHoldersShareAPageTexture) {
    CTerrainTilePages other(*managers->textures, managers->materials);
    ASSERT_TRUE(managers->pages->LoadPage("zone000"));
    ASSERT_TRUE(other.LoadPage("zone000"));
    CTexture* shared = other.GetTexture(0);
    EXPECT_EQ(shared, managers->pages->GetTexture(0));
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_NE(other.GetMaterial(0), managers->pages->GetMaterial(0)); // one material each
    managers->pages->ReleasePages();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_TRUE(shared->IsLoaded());
    other.ReleasePages();
    EXPECT_EQ(shared->GetRefCount(), 0);
}

} // namespace
