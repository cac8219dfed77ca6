// The interface's three fonts (small, middle, large) in the serif family,
// sized after the display width and the screen's dots per inch, and the
// measuring of text in 800 x 600 virtual units.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/text_render.h"

class CInterfaceFonts {
public:
    static constexpr int kCount = 3;

    // Tenths of a point of font `index` (0..2) for a display width and a
    // DPI factor (1.0 at 96 DPI): one tenth below the exact value when that
    // is whole (800 pixels: 103, 111, 143).
    static int PointTenths(int displayWidth, int index, float dpiFactor);
    // Character height in pixels of a size in tenths of a point.
    static int CharacterHeight(int tenths, int dpi);

    // False when a font cannot be made; the fonts made so far are dropped.
    bool Create(int displayWidth, int dpi = 96);
    void Destroy();
    // Null for an index outside 0..2 or before Create.
    const platform::TextFont* Get(int index) const;

    // Width and height of the text on one line in display pixels; 0, 0
    // without the font.
    void MeasurePixels(const std::string& text, int font, int& width, int& height) const;

private:
    std::array<std::shared_ptr<platform::TextFont>, kCount> fonts_;
};
