/*
 * Turns the chat's state into transparent panels that the base element blits. Each draw compares
 * the chat's version with the one last shown; only a difference, or the very first draw, throws
 * the old surfaces away and builds a new set.
 */
#include "app/chat_panel_element.h"

#include <algorithm>

#include "ui/console_window.h"
#include "platform/text_render.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

CChatPanelElement::CChatPanelElement(CInterface3D* owner, const CChatPanel& chat,
                                     std::shared_ptr<platform::TextFont> font)
    : CInterfaceElement(owner), chat_(chat), font_(std::move(font)) {}

void CChatPanelElement::Rebuild() {
    ClearSurfaces();
    CInterface3D* owner = GetInterface();
    if (!owner || !font_)
        return;
    const int width = std::max(1, owner->GetDisplayWidth()), height = std::max(1, owner->GetDisplayHeight());
    const auto& lines = chat_.GetLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int left = 10 * width / 800;
        const int top = static_cast<int>((10 + 16 * static_cast<std::int64_t>(i)) * height / 600);
        // Tops grow with the index, so all later lines would start below the display too.
        if (top >= height)
            break;
        const int lineWidth = chat_.LineWidth(i, *font_);
        auto panel = std::make_unique<CI3DSurface>(owner, left, top, left + lineWidth + 3, top + 17,
                                                   CI3DSurface::kTransparent, false);
        if (const platform::PixelView* dc = panel->GetDC()) {
            chat_.DrawEntry(i, *dc, *font_);
            panel->ReleaseDC();
        }
        AddSurface(std::move(panel));
    }
    if (chat_.IsInputOpen()) {
        auto panel = std::make_unique<CI3DSurface>(owner, 10, 573, 790, 590, CI3DSurface::kTransparent, true);
        if (const platform::PixelView* dc = panel->GetDC()) {
            chat_.DrawInput(*dc, *font_);
            panel->ReleaseDC();
        }
        AddSurface(std::move(panel));
    }
}

void CChatPanelElement::Draw2D() {
    // The version starts at 0 here, so built_ forces the first build even if the chat's own
    // version is still 0.
    if (!built_ || shownVersion_ != chat_.GetVersion()) {
        Rebuild();
        shownVersion_ = chat_.GetVersion();
        built_ = true;
    }
    CInterfaceElement::Draw2D();
}
