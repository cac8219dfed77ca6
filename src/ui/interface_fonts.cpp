/*
 * Creates one set of fonts sized to the display width, hands them out by index and measures text
 * with them.
 */
#include "ui/interface_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSizeFactor[CInterfaceFonts::kCount] = {104, 112, 144};
constexpr const char* kFamily = "Times New Roman";

} // namespace

int CInterfaceFonts::PointTenths(int displayWidth, int index, float dpiFactor) {
    // Written as a negated comparison so that a NaN factor is refused too.
    if (index < 0 || index >= kCount || !(dpiFactor > 0.0f))
        return 0;
    // The float constant lies a hair below 0.00125; the product is kept in
    // double so that the hair survives the truncation.
    const float scale = 0.00125f;
    // At width 800 and factor 1 the first font gives just under 104, which truncates to 103.
    const double size = static_cast<double>(displayWidth) * kSizeFactor[index] /
                        static_cast<double>(dpiFactor) * static_cast<double>(scale);
    return static_cast<int>(size);
}

// Tenths of a point to pixels, 720 tenths to the inch: 103 at 96 dpi is 9888 / 720, rounded to 14.
int CInterfaceFonts::CharacterHeight(int tenths, int dpi) {
    // MulDiv: rounded to the nearest.
    const std::int64_t product = static_cast<std::int64_t>(tenths) * dpi;
    return static_cast<int>((product + 360) / 720);
}

// All fonts or none: a failure partway destroys those already made. A dpi of zero or less counts
// as 96.
bool CInterfaceFonts::Create(int displayWidth, int dpi) {
    Destroy();
    if (dpi <= 0)
        dpi = 96;
    const float factor = static_cast<float>(dpi) / 96.0f;
    for (int i = 0; i < kCount; ++i) {
        platform::FontDesc desc;
        desc.family = kFamily;
        // The dpi divides in PointTenths and multiplies in CharacterHeight, so the pixel height
        // hardly depends on it. The minimum of 1 prevents a zero height.
        desc.height = -std::max(1, CharacterHeight(PointTenths(displayWidth, i, factor), dpi));
        fonts_[static_cast<std::size_t>(i)] = platform::TextFont::Create(desc);
        if (!fonts_[static_cast<std::size_t>(i)]) {
            Destroy();
            return false;
        }
    }
    return true;
}

void CInterfaceFonts::Destroy() {
    for (auto& f : fonts_)
        f.reset();
}

const platform::TextFont* CInterfaceFonts::Get(int index) const {
    if (index < 0 || index >= kCount)
        return nullptr;
    return fonts_[static_cast<std::size_t>(index)].get();
}

// Both sizes stay 0 for a bad index or a font not created.
void CInterfaceFonts::MeasurePixels(const std::string& text, int font, int& width, int& height) const {
    width = height = 0;
    if (const platform::TextFont* f = Get(font))
        platform::MeasureText(*f, text, 0, &width, &height);
}
