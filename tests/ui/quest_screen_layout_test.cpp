#include "ui/screens/quest_screen_layout.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using questlayout::ListWindow;

TEST(QuestScreenLayout, ZoneMapSpriteAndPoints) {
    const auto wide = questlayout::ZoneMapSpriteOf(4, 2);
    ASSERT_TRUE(wide.has_value());
    EXPECT_FLOAT_EQ(wide->screen.x0, 430.0f);
    EXPECT_FLOAT_EQ(wide->screen.y0, 115.0f);
    EXPECT_FLOAT_EQ(wide->screen.x1, 730.0f);
    EXPECT_FLOAT_EQ(wide->screen.y1, 265.0f);
    EXPECT_FLOAT_EQ(wide->texture.y0, 128.0f);
    EXPECT_FLOAT_EQ(wide->texture.x1, 256.0f);
    const auto tall = questlayout::ZoneMapSpriteOf(0, 5);
    ASSERT_TRUE(tall.has_value());
    EXPECT_FLOAT_EQ(tall->screen.x0, 580.0f);
    EXPECT_FLOAT_EQ(tall->screen.y0, 40.0f);
    EXPECT_FLOAT_EQ(tall->texture.x1, 0.0f);
    EXPECT_FLOAT_EQ(tall->texture.y0, 0.0f);
    // A zone without a size gets no map sprite rather than a division by zero.
    EXPECT_FALSE(questlayout::ZoneMapSpriteOf(0, 0).has_value());
    EXPECT_FALSE(questlayout::ZoneMapSpriteOf(-3, -1).has_value());

    struct Case {
        float mapX, mapY;
        std::int32_t width, height;
        float x, y;
    };
    const Case cases[] = {
        {64, 32, 4, 2, 580, 190}, {128, 64, 4, 2, 730, 115}, {0, 0, 4, 2, 430, 265},
        {0, 128, 2, 4, 505, 40},  {50, 70, 0, 0, 580, 190},  {-9, 1e6f, -2, -2, 580, 190},
        // A map pack's point far beyond the zone stays far off the screen,
        // within whole pixels; one beyond any float goes to the centre.
        {1e30f, -1e30f, 4, 2, questlayout::kScreenPointLimit, questlayout::kScreenPointLimit},
        {-1e30f, 64, 4, 2, -questlayout::kScreenPointLimit, 115},
        {std::numeric_limits<float>::infinity(), 0, 4, 2, 580, 190},
        {std::numeric_limits<float>::quiet_NaN(), 0, 4, 2, 580, 190},
    };
    for (const Case& c : cases) {
        const questlayout::Point p = questlayout::ZoneMapScreenPoint(c.mapX, c.mapY, c.width, c.height);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.mapX << "," << c.mapY;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.mapX << "," << c.mapY;
    }
}

TEST(QuestScreenLayout, ClampSelectionKeepsTheSelectionInView) {
    struct Case {
        ListWindow in;
        std::int32_t count;
        ListWindow out;
    };
    const Case cases[] = {
        {{7, 3}, 0, {7, 3}},    // no quests: unchanged
        {{11, 0}, 12, {11, 7}}, // below the rows: the window follows
        {{20, 0}, 12, {11, 7}}, // Page Down past the end stops at the last
        {{-3, 4}, 12, {0, 0}},  // Page Up past the start stops at the first
        {{6, 2}, 12, {6, 2}},   // within the rows: nothing moves
        {{7, 2}, 12, {7, 3}},   {{1, 2}, 12, {1, 1}},
        {{1, 2}, 3, {1, 0}}, // fewer quests than rows: the window stays at 0
        {{2, 9}, 12, {2, 2}},   {{5, 50}, 12, {5, 5}},
    };
    for (const Case& c : cases) {
        const ListWindow got = questlayout::ClampSelection(c.in, c.count);
        EXPECT_EQ(got.selected, c.out.selected) << c.in.selected << "/" << c.in.first << "/" << c.count;
        EXPECT_EQ(got.first, c.out.first) << c.in.selected << "/" << c.in.first << "/" << c.count;
    }
}

} // namespace
