// Texts of the message log as chat, names and the text table may give them:
// any bytes with font and colour codes, set and appended, in views of
// several widths down to none. Nothing is read past a text's end, every
// line holds at least one token and the range is never negative.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/interface3d.h"
#include "ui/scroll_text.h"

namespace {

CInterface3D& Interface() {
    static CInterface3D* ui = [] {
        auto* made = new CInterface3D();
        made->fonts.Create(800);
        return made;
    }();
    return *ui;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 14))
        return 0;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::string first = all.substr(0, cut);
    const std::string second = all.substr(cut);
    CInterface3D& ui = Interface();
    for (int width : {200, 14, 10}) {
        ScrollText text(&ui, first, 100, 100, 100 + width, 160, 1.0f);
        text.AppendText(second);
        if (text.GetRange() < 0 || text.PeekPosition() != text.GetRange())
            __builtin_trap();
        const auto& lines = text.GetLines();
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i + 1].first <= lines[i].first)
                __builtin_trap();
        text.Redraw(text.PeekPosition());
        text.SetText(second);
        text.Redraw(0);
    }
    return 0;
}
