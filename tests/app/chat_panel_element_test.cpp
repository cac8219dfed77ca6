// The chat panel's element: its lines and input line as panels over the
// frame, on a memory back buffer and on the OpenGL framebuffer.
#include <array>

#include <gtest/gtest.h>

#include "app/chat_panel_element.h"
#include "ui/console_window.h"
#include "platform/text_render.h"
#include "ui/i3d_surface.h"
#include "ui/panel_fixture.h"

namespace {

using paneltest::PanelTest;
using platform::PixelRect;

const platform::SurfacePixelFormat kFormat = platform::FormatX888();

class ChatElementTest : public PanelTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // 800 x 600: virtual points are display pixels.
        if (GetParam())
            Open(800, 600, nullptr);
        else
            Open(800, 600, &kFormat);
        font_ = platform::TextFont::Create(platform::FontDesc{"Arial", -14, 400, false});
        ASSERT_NE(font_, nullptr);
    }
    int Measure(const std::string& text) const {
        int w = 0, h = 0;
        platform::MeasureText(*font_, text, 0, &w, &h);
        return w;
    }
    // Pixels of the rectangle whose colour passes the test.
    template <typename F> int Count(int left, int top, int right, int bottom, F test) {
        platform::PixelView v;
        EXPECT_EQ(back_->Lock(nullptr, platform::kLockReadOnly, &v, nullptr), platform::kDisplayOk);
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const std::uint32_t c = platform::UnpackColour(v.format, v.Get(x, y));
                n += test(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)) ? 1 : 0;
            }
        back_->Unlock();
        return n;
    }

    std::shared_ptr<platform::TextFont> font_;
};

std::array<int, 4> Sides(const PixelRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

bool Red(int r, int g, int b) {
    return r >= 0xF0 && g <= 0x10 && b <= 0x10;
}
bool White(int r, int g, int b) {
    return r >= 0xF0 && g >= 0xF0 && b >= 0xF0;
}
bool Blue(int r, int g, int b) {
    return r == 0 && g == 0 && b == 0xFF;
}
bool NearBlack(int r, int g, int b) {
    return r <= 0x10 && g <= 0x10 && b <= 0x10;
}

TEST_P(ChatElementTest, LinesShowInTheirColoursOverTheFrameAndOnlyWhereTheirTextIs) {
    CChatPanel chat([this](const std::string& t) { return Measure(t); });
    CChatPanelElement element(&ui_, chat, font_);
    chat.AddMessage("^4Danger ^7ahead", 1000);
    chat.AddMessage("^0dark", 1000);
    FillBack(0xFF0000FF);
    element.Draw2D();
    ASSERT_EQ(element.GetSurfaceCount(), 2u);
    // Line 0 at (10, 10), the line's width plus 3 by 17 pixels; line 1 16 lower.
    const int danger = Measure("Danger ");
    const int width0 = danger + Measure("ahead");
    const PixelRect r0 = element.GetSurface(0)->GetRect();
    EXPECT_EQ(Sides(r0), (std::array<int, 4>{10, 10, 10 + width0 + 3, 27}));
    EXPECT_EQ(element.GetSurface(1)->GetRect().top, 26);
    // "^4" is red (GDI 0x0000FF), "^7" white; "^0" black stays visible
    // although black is the panels' transparent colour.
    EXPECT_GT(Count(10, 10, 10 + danger, 26, Red), 5);
    EXPECT_EQ(Count(10, 10, 10 + danger - 2, 26, White), 0);
    EXPECT_GT(Count(10 + danger, 10, 10 + width0, 26, White), 5);
    EXPECT_EQ(Count(10 + danger + 1, 10, 10 + width0 + 3, 26, Red), 0);
    EXPECT_GT(Count(10, 27, 10 + Measure("dark"), 43, NearBlack), 5);
    // Between the letters, and all around, the frame shows through.
    EXPECT_GT(Count(r0.left, r0.top, r0.right, r0.bottom, Blue), (r0.right - r0.left) * 17 / 2);
    EXPECT_EQ(Count(0, 0, 800, 10, Blue), 800 * 10);
    EXPECT_EQ(Count(0, 10, 10, 60, Blue), 10 * 50);
    EXPECT_EQ(Count(0, 60, 800, 600, Blue), 800 * 540);
}

TEST_P(ChatElementTest, PanelsAreMadeAgainOnlyWhenTheChatChanges) {
    CChatPanel chat([this](const std::string& t) { return Measure(t); });
    CChatPanelElement element(&ui_, chat, font_);
    element.Draw2D();
    EXPECT_EQ(element.GetSurfaceCount(), 0u);
    chat.AddMessage("one", 1000);
    element.Draw2D();
    ASSERT_EQ(element.GetSurfaceCount(), 1u);
    const CI3DSurface* first = element.GetSurface(0);
    // Frames that show the same chat keep the panel and upload nothing more.
    element.Draw2D();
    element.Draw2D();
    ASSERT_EQ(element.GetSurface(0), first);
    EXPECT_EQ(first->GetUploadCount(), GetParam() ? 1 : 0);
    // Nothing expired: nothing is made again either.
    chat.Expire(2000);
    element.Draw2D();
    EXPECT_EQ(element.GetSurface(0), first);
    chat.AddMessage("two", 3000);
    element.Draw2D();
    EXPECT_EQ(element.GetSurfaceCount(), 2u);
    // Once the first line is 20 s old it goes, and the second moves up.
    chat.Expire(21001);
    element.Draw2D();
    ASSERT_EQ(element.GetSurfaceCount(), 1u);
    EXPECT_EQ(element.GetSurface(0)->GetRect().top, 10);
    chat.Expire(25000);
    element.Draw2D();
    EXPECT_EQ(element.GetSurfaceCount(), 0u);
}

TEST_P(ChatElementTest, TheOpenInputLineShowsAtTheBottomUntilItCloses) {
    CChatPanel chat([this](const std::string& t) { return Measure(t); });
    CChatPanelElement element(&ui_, chat, font_);
    FillBack(0xFF0000FF);
    chat.OpenInput();
    for (char c : std::string("HELL"))
        chat.OnChar(std::uint32_t(c), false);
    element.Draw2D();
    ASSERT_EQ(element.GetSurfaceCount(), 1u);
    EXPECT_EQ(Sides(element.GetSurface(0)->GetRect()), (std::array<int, 4>{10, 573, 790, 590}));
    EXPECT_GT(Count(10, 573, 10 + Measure("HELL") + 2, 590, White), 5);
    EXPECT_EQ(Count(10 + Measure("HELL") + 2, 573, 800, 590, White), 0);
    EXPECT_EQ(Count(0, 0, 800, 573, Blue), 800 * 573);
    // A character typed shows at once.
    chat.OnChar('H', false);
    element.Draw2D();
    FillBack(0xFF0000FF);
    element.Draw2D();
    EXPECT_GT(Count(10 + Measure("HELL") + 1, 573, 10 + Measure("HELLH") + 2, 590, White), 5);
    chat.OnChar(0x1B, false); // Escape closes it
    FillBack(0xFF0000FF);
    element.Draw2D();
    EXPECT_EQ(element.GetSurfaceCount(), 0u);
    EXPECT_EQ(Count(0, 560, 800, 600, Blue), 800 * 40);
}

INSTANTIATE_TEST_SUITE_P(Targets, ChatElementTest, ::testing::Bool());

} // namespace
