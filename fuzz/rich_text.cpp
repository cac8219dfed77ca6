// Credits pages as a pack may hold them: any bytes read as Rich Text, laid
// out and drawn at several scroll values. A page is refused or read whole;
// nothing is drawn outside the panel and the first character that did not
// fit never lies beyond the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_surface.h"
#include "ui/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    rtf::Document doc;
    std::string error;
    if (!rtf::ReadRtf(data, size, doc, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    static rtf::Layout layout; // keeps its fonts between runs
    constexpr int kWidth = 160, kHeight = 90;
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0xFFFFFFFFu);
    platform::PixelView view;
    view.memory = reinterpret_cast<std::uint8_t*>(pixels.data());
    view.pitch = kWidth * 4;
    view.width = kWidth;
    view.height = kHeight;
    view.format = platform::FormatX888();
    for (int width : {kWidth, 0}) {
        layout.Build(doc, width);
        const int count = layout.GetCharacterCount();
        for (int top : {0, -40, 50, -100000, 100000}) {
            const int e = layout.Render(&view, top, kHeight + 66);
            if (e < 0 || e > count)
                __builtin_trap();
        }
    }
    return 0;
}
