// The quest screen's geometry and list window that do not need the screen:
// where the zone map and its entries sit, and which five quests show.
#pragma once

#include <cstdint>
#include <optional>

namespace questlayout {

struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

struct ZoneMapSprite {
    Rect screen;
    Rect texture;
};

// The zone map centred on (580, 190), 300 units along its longer side, for
// a zone of `width` x `height` cells. None for a zone without a size, which
// would divide by zero.
std::optional<ZoneMapSprite> ZoneMapSpriteOf(std::int32_t width, std::int32_t height);

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// The screen point of a map point (32 map units per cell) on that sprite; a
// zone without a size, or a point beyond any float, puts it at the map's
// centre (580, 190). Each coordinate stays within kScreenPointLimit.
inline constexpr float kScreenPointLimit = 100000.0f;
Point ZoneMapScreenPoint(float mapX, float mapY, std::int32_t width, std::int32_t height);

// The quest list shows this many rows.
constexpr std::int32_t kVisibleQuestRows = 5;

struct ListWindow {
    std::int32_t selected = 0;
    std::int32_t first = 0;
};

// The selection clamped to the `count` quests, and the first visible row moved
// so the selection shows, kept within the scroll bar's range 0..count - 5.
// Without quests the window is returned unchanged.
ListWindow ClampSelection(ListWindow window, std::int32_t count);

} // namespace questlayout
