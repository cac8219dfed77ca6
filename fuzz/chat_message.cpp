// Chat lines as other players may send them: any bytes, colour marks
// anywhere, words wider than a line. Every laid-out line fits the panel (or
// holds a single character), nothing beyond the cut is kept, and the input
// line never grows past its limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/console_window.h"

namespace {

// A width per byte, so that wide and narrow characters mix.
int Measure(const std::string& text) {
    int width = 0;
    for (unsigned char c : text)
        width += 3 + (c % 29);
    return width;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    CChatPanel chat(Measure);
    chat.AddMessage(text, 1000);
    std::size_t kept = 0;
    for (const ChatLine& line : chat.GetLines()) {
        std::string plain;
        for (const ChatPiece& piece : line.pieces) {
            if (piece.colour & ~0xFFFFFFu)
                __builtin_trap();
            plain += piece.text;
        }
        if (plain.size() > 1 && Measure(plain) > CChatPanel::kWrapWidth)
            __builtin_trap();
        kept += plain.size();
    }
    if (kept > CChatPanel::kMaxMessage)
        __builtin_trap();
    chat.Expire(1000 + CChatPanel::kLifetime + 1);
    if (!chat.GetLines().empty())
        __builtin_trap();

    chat.OpenInput();
    for (std::uint8_t byte : text)
        chat.OnChar(byte, false);
    if (chat.IsInputOpen() && (chat.GetInput().size() > CChatPanel::kMaxInput ||
                               Measure(chat.GetInput()) >= CChatPanel::kWrapWidth))
        __builtin_trap();
    return 0;
}
