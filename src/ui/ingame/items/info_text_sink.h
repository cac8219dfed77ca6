// Where the item information panel writes its lines: the panel's text
// surface in the game, a recorder in the tests. Colours are GDI values
// (0x00BBGGRR); rectangles are virtual units relative to the panel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pixel_surface.h"

class CI3DSurface;

class IInfoTextSink {
public:
    virtual ~IInfoTextSink() = default;
    virtual void ClearText() = 0;
    // Every layout runs between these two.
    virtual void BeginText() = 0;
    virtual void EndText() = 0;
    virtual void DrawText(const std::string& text, const platform::PixelRect& r, int font,
                          std::uint32_t colour, int format, bool shadow) = 0;
    virtual void DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines,
                                 int font, std::uint32_t colour, int format, bool shadow) = 0;
};

// Writes into a text panel; does nothing without one.
class CSurfaceTextSink : public IInfoTextSink {
public:
    explicit CSurfaceTextSink(CI3DSurface* surface) : surface_(surface) {}
    void ClearText() override;
    void BeginText() override;
    void EndText() override;
    void DrawText(const std::string& text, const platform::PixelRect& r, int font, std::uint32_t colour,
                  int format, bool shadow) override;
    void DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines, int font,
                         std::uint32_t colour, int format, bool shadow) override;

private:
    CI3DSurface* surface_;
};
