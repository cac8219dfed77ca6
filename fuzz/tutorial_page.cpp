// A tutorial entry as a map pack may bring it: any bytes read as the page
// list and every page laid out. Windows keep their bounds (at least 300
// wide, at most 600 tall), icons their 16 cells, and no page is found beyond
// the outline's count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/screens/tutorial_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string entry(reinterpret_cast<const char*>(data), size);
    const TutorialOutline outline = tutorial::ReadOutline(entry);
    const int pages = static_cast<int>(outline.pageTitleKeys.size());
    TutorialPage page;
    if (tutorial::ReadPage(entry, pages, page) || tutorial::ReadPage(entry, -1, page))
        __builtin_trap();
    for (int p = 0; p < pages && p < 8; ++p) {
        if (!tutorial::ReadPage(entry, p, page))
            __builtin_trap();
        const TutorialRect& w = page.window;
        if (w.right - w.left < tutorial::kMinWindowWidth || w.bottom <= w.top ||
            w.bottom - w.top > tutorial::kMaxWindowHeight || page.lines < 1)
            __builtin_trap();
        // Paragraphs as long as their keys, in lines of 8 characters.
        const TutorialLayout layout = tutorial::LayOut(page, [](const TutorialTextItem& item, int) {
            return static_cast<int>(item.textKey.size() / 8 + 1);
        });
        if (layout.items.size() != page.items.size() || layout.bottom <= w.top ||
            layout.bottom - w.top > tutorial::kMaxWindowHeight)
            __builtin_trap();
        int cells = 0;
        for (const TutorialItemPlace& place : layout.items) {
            if (place.cell >= 0 && place.cell != cells++)
                __builtin_trap();
            if (place.height < tutorial::kLineHeight)
                __builtin_trap();
        }
        if (cells > tutorial::kMaxIcons)
            __builtin_trap();
    }
    return 0;
}
