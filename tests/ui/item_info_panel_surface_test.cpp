// The information panel on a real text surface: the sample sword describes
// itself in the panel's own pixels (title white, lines in the text colour,
// nothing below the description) and an empty panel is clear again.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/text_manager.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_text_tables.h"
#include "panel_fixture.h"
#include "players/party_item_support.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/items/item_info_panel.h"
#include "writers/sample_game_data.h"
#include "writers/sample_texts.h"

namespace {

using paneltest::PanelTest;

class InfoPanelSurfaceTest : public PanelTest {
protected:
    void SetUp() override {
        const auto items = gamedatawriter::SampleItemsDatabase(false);
        const auto spells = gamedatawriter::SampleSpellsDatabase(false);
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spells.data(), spells.size()));
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        textwriter::WriteSampleTextPacks(dir_.path().string());
        texts_.Init();
        texts_.AddPack(dir_.file("texts.res").c_str());
        owner_ = std::make_unique<gamedatatest::ItemOwner>();
        InstallPartyItems();
    }
    void TearDown() override {
        SetPartyItemSupport(nullptr);
        owner_.reset();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        PanelTest::TearDown();
    }
    // Pixels of the panel's rows [top, bottom) that are not the clear colour,
    // and of those the ones exactly `argb`.
    static std::pair<int, int> Count(CI3DSurface& s, int top, int bottom, std::uint32_t argb) {
        int lit = 0, exact = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < s.GetWidth(); ++x) {
                const std::uint32_t p = s.GetPixel(x, y) & 0xFFFFFF;
                lit += p != 0;
                exact += p == (argb & 0xFFFFFF);
            }
        return {lit, exact};
    }

    CTextManager texts_{nullptr, &GetGameDataTextTables()};
    std::unique_ptr<gamedatatest::ItemOwner> owner_;
};

TEST_F(InfoPanelSurfaceTest, SampleSwordDescribesItselfInThePanelsPixels) {
    static const platform::SurfacePixelFormat k32 = platform::FormatX888();
    Open(800, 600, &k32);
    CItemInfoPanel panel(&ui_, nullptr, &texts_);
    panel.Init(600, 100);
    ASSERT_EQ(panel.GetSurfaceCount(), 1u);
    CI3DSurface& surface = *panel.GetSurface(0);
    ASSERT_TRUE(surface.HasSurface());
    EXPECT_EQ(surface.GetWidth(), 200);
    EXPECT_EQ(surface.GetHeight(), 300);
    EXPECT_EQ(surface.GetRect().left, 600);
    EXPECT_EQ(surface.GetRect().top, 100);

    CItem* sword = owner_->items.CreateItem("short sword.iron");
    ASSERT_NE(sword, nullptr);
    panel.SetItem(sword);
    const auto title = Count(surface, 10, 25, 0xFFFFFF);
    EXPECT_GT(title.second, 0) << "no white title pixels";
    const auto kind = Count(surface, 40, 55, GdiToArgb(0xA7D7E4));
    EXPECT_GT(kind.second, 0) << "no kind line in the text colour";
    EXPECT_EQ(Count(surface, 40, 55, 0xFFFFFF).second, 0) << "the kind line is drawn in the title colour";
    EXPECT_EQ(Count(surface, 240, 300, 0).first, 0) << "something below the description";
    // The title is centred: lit on both sides of the middle, not at the edges.
    EXPECT_GT(Count(surface, 10, 25, 0).first, 0);
    int leftmost = 200, rightmost = -1;
    for (int y = 10; y < 25; ++y)
        for (int x = 0; x < 200; ++x)
            if (surface.GetPixel(x, y) & 0xFFFFFF) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(leftmost, 15);
    EXPECT_LT(rightmost, 185);
    EXPECT_NEAR((leftmost + rightmost) / 2.0, 100.0, 3.0);

    panel.SetItem(nullptr);
    EXPECT_EQ(Count(surface, 0, 300, 0).first, 0) << "the panel is not cleared";
}

} // namespace
