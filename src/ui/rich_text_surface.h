// A text panel that shows formatted text (Rich Text Format) and can scroll it
// upwards at a steady speed: the credits load one page after another from
// their pack and let each scroll through the picture. The text is read and
// laid out by our own reader (rtf_reader.h) in twips of a 96 DPI context and
// drawn on white, which is the panel's transparent colour.
#pragma once

#include <cstdint>
#include <string>

#include "ui/i3d_surface.h"
#include "ui/rtf_reader.h"

class CMappedResource;

// The client's time in ticks plus the interpolation fraction, which the
// scrolling advances by.
class IClientTimeSource {
public:
    virtual ~IClientTimeSource() = default;
    virtual float GetClientTime() = 0;
};

class CRichTextSurface : public CI3DSurface {
public:
    static constexpr std::uint32_t kKeyColour = 0xFFFFFF;
    // The rendered area reaches this far below the panel.
    static constexpr int kLookAheadTwips = 1000;

    // The rectangle is in virtual units. Without a time source the text
    // never moves.
    CRichTextSurface(CInterface3D* owner, const platform::PixelRect& rect, IClientTimeSource* clock);

    // The entry's text from the pack; false, with the old text kept, when
    // the pack has no such entry.
    bool LoadRtf(CMappedResource& pack, const std::string& entryName);
    // Reads a document and shows it from its top. A document that cannot be
    // read is logged and leaves the old text.
    bool StreamIn(const std::uint8_t* bytes, std::size_t size);
    // Speed in twips per unit of client time; 0 stops. From below, the text
    // starts just under the panel.
    void StartScroll(float speed, bool fromBelow);
    void Render();
    void Blit() override;

    int GetScroll() const { return scroll_; }
    float GetSpeed() const { return speed_; }
    int GetTextLength() const { return textLength_; }
    int GetEndScroll() const { return endScroll_; }
    // Whether the whole text has fitted in the rendered area since the start.
    bool IsEndSeen() const { return endSeen_; }
    // The panel's size in twips.
    int WidthTwips() const;
    int HeightTwips() const;
    const rtf::Layout& GetLayout() const { return layout_; }

private:
    IClientTimeSource* clock_;
    float lastTime_ = 0.0f;
    std::int32_t scroll_ = 0;
    float speed_ = 0.0f;
    std::int32_t textLength_ = 0;
    std::int32_t endScroll_ = 0;
    // Kept beside endScroll: a page that fits at once, started from below,
    // fits at a scroll of 0 or less, which must not read as "not yet seen".
    bool endSeen_ = false;
    rtf::Document document_;
    rtf::Layout layout_;
};
