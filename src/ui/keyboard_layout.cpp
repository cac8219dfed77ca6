/*
 * Picks a layout in one pass, noting the fallback on the way, and returns its index without
 * activating it.
 */
#include "ui/keyboard_layout.h"

int ChooseKeyboardLayout(const std::vector<KeyboardLayoutEntry>& layouts, std::int32_t setting,
                         int currentIndex) {
    int usEnglish = -1;
    // Only the first 16 layouts are considered; a match at index 16 is not found.
    const std::size_t count = layouts.size() < 16 ? layouts.size() : 16;
    for (std::size_t i = 0; i < count; ++i) {
        const KeyboardLayoutEntry& layout = layouts[i];
        if (!layout.nameReadable)
            continue;
        const std::uint32_t language = layout.id & 0xFFFFu;
        if (static_cast<std::int64_t>(language) == setting)
            return static_cast<int>(i);
        if (language == kUsEnglishLanguage)
            usEnglish = static_cast<int>(i);
    }
    return usEnglish >= 0 ? usEnglish : currentIndex;
}
