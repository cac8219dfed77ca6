// The chat panel as an interface element: each shown line is a panel of its
// own at (10, 10 + 16 i) of the virtual screen, the line's width plus 3 by 17
// pixels, and the open input line a panel at (10, 573)-(790, 590). Black is
// their transparent colour, so only the text covers the frame. The panels
// are made again only when the chat changed; a frame that shows the same
// chat uploads nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/interface_element.h"

class CChatPanel;
namespace platform {
class TextFont;
}

class CChatPanelElement : public CInterfaceElement {
public:
    CChatPanelElement(CInterface3D* owner, const CChatPanel& chat, std::shared_ptr<platform::TextFont> font);

    // Brings the panels up to the chat, then blits them.
    void Draw2D() override;

private:
    void Rebuild();

    const CChatPanel& chat_;
    std::shared_ptr<platform::TextFont> font_;
    std::uint64_t shownVersion_ = 0;
    bool built_ = false;
};
