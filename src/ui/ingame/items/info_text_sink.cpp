/*
 * Forwards text calls to a surface, or ignores them when the pointer is null. ClearText takes and
 * releases the device context itself, so it stands alone, while the two draw calls leave that to
 * the BeginText and EndText around them.
 */
#include "ui/ingame/items/info_text_sink.h"

#include "ui/i3d_surface.h"

void CSurfaceTextSink::ClearText() {
    if (!surface_)
        return;
    surface_->GetDC();
    surface_->Clear();
    surface_->ReleaseDC();
}

void CSurfaceTextSink::BeginText() {
    if (surface_)
        surface_->GetDC();
}

void CSurfaceTextSink::EndText() {
    if (surface_)
        surface_->ReleaseDC();
}

void CSurfaceTextSink::DrawText(const std::string& text, const platform::PixelRect& r, int font,
                                std::uint32_t colour, int format, bool shadow) {
    if (surface_)
        surface_->DrawText(text, r, font, colour, format, shadow);
}

void CSurfaceTextSink::DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines,
                                       int font, std::uint32_t colour, int format, bool shadow) {
    if (surface_)
        surface_->DrawWrappedText(text, r, maxLines, font, colour, format, shadow);
}
