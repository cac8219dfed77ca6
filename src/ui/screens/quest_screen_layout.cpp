/*
 * Turns a zone's size in cells into a place on screen and keeps the five-row quest window around
 * the selection. The sprite and point functions share one centre and one scale, 300 units along
 * the longer side, so a change to one must be made in the other.
 */
#include "ui/screens/quest_screen_layout.h"

#include <algorithm>
#include <cmath>

namespace questlayout {

// A zone of 20 x 10 cells gives w = 1 and h = 0.5: screen 430..730 by 115..265, texture rows
// 128..256.
std::optional<ZoneMapSprite> ZoneMapSpriteOf(std::int32_t width, std::int32_t height) {
    const std::int32_t longer = std::max(width, height);
    if (longer <= 0)
        return std::nullopt;
    const float w = static_cast<float>(width) / static_cast<float>(longer);
    const float h = static_cast<float>(height) / static_cast<float>(longer);
    ZoneMapSprite sprite;
    sprite.screen = {580.0f - 150.0f * w, 190.0f - 150.0f * h, 580.0f + 150.0f * w, 190.0f + 150.0f * h};
    sprite.texture = {0.0f, 256.0f * (1.0f - h), 256.0f * w, 256.0f};
    return sprite;
}

Point ZoneMapScreenPoint(float mapX, float mapY, std::int32_t width, std::int32_t height) {
    const float w = 32.0f * static_cast<float>(width);
    const float h = 32.0f * static_cast<float>(height);
    const float longer = std::max(w, h);
    if (!(longer > 0.0f))
        return {580.0f, 190.0f};
    // Map y grows upwards and screen y downwards, hence the subtraction below.
    const float x = (mapX - w / 2.0f) * 300.0f / longer + 580.0f;
    const float y = 190.0f - (mapY - h / 2.0f) * 300.0f / longer;
    // Points come from map packs' own lists: one far off the screen stays
    // far off, within what the hot areas' whole pixels can hold.
    if (!std::isfinite(x) || !std::isfinite(y))
        return {580.0f, 190.0f};
    return {std::clamp(x, -kScreenPointLimit, kScreenPointLimit), std::clamp(y, -kScreenPointLimit, kScreenPointLimit)};
}

ListWindow ClampSelection(ListWindow window, std::int32_t count) {
    if (count <= 0)
        return window;
    window.selected = std::clamp(window.selected, 0, count - 1);
    if (window.selected >= window.first + kVisibleQuestRows)
        window.first = window.selected - (kVisibleQuestRows - 1);
    if (window.selected < window.first)
        window.first = window.selected;
    // After a list shrinks to 3 quests, a first row of 2 returns to 0 here.
    window.first = std::clamp(window.first, 0, std::max(count - kVisibleQuestRows, 0));
    return window;
}

} // namespace questlayout
