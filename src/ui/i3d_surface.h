// A text panel: a CPU surface in the display's pixel format covering one
// rectangle of the screen. The interface draws text, fills and frames into
// it between GetDC and ReleaseDC and blits it over the frame every 2D pass
// (as a textured quad uploaded only after its pixels changed). A hidden
// panel can give its surface back and keep the picture in plain memory.
//
// Colours of the drawing operations are GDI values 0x00BBGGRR; rectangles
// are 800 x 600 virtual units relative to the panel's top-left corner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/panel_texture.h"
#include "platform/pixel_surface.h"

class CInterface3D;

class CI3DSurface {
public:
    static constexpr int kTransparent = 1;
    static constexpr int kStretched = 2;
    static constexpr int kVisible = 4;

    // The rectangle is in display pixels, or virtual units when virtualCoords
    // is set. An empty or inverted rectangle gives a panel without surface,
    // on which every operation does nothing.
    CI3DSurface(CInterface3D* owner, int left, int top, int right, int bottom, int flags, bool virtualCoords);
    static std::unique_ptr<CI3DSurface> CreateAtRect(CInterface3D* owner, const platform::PixelRect& rect,
                                                     int flags);
    virtual ~CI3DSurface();
    CI3DSurface(const CI3DSurface&) = delete;
    CI3DSurface& operator=(const CI3DSurface&) = delete;

    // Draws the panel onto the back buffer.
    virtual void Blit();

    void Show(bool show, bool release);
    // Keeps the picture in memory and gives the surface back.
    void Store();
    // Makes the surface again and puts the kept picture back.
    void Restore();

    void SetTargetRect(int left, int top, int right, int bottom);
    void MoveTo(int x, int y);

    // The drawing context: the locked pixels. Null without a surface. The
    // DirectX lock is held until ReleaseDC.
    const platform::PixelView* GetDC();
    void ReleaseDC();

    void Clear();
    void Fill(std::uint32_t colour);
    // Around r (virtual, panel-relative), or the whole panel when r is empty.
    void FrameRect(const platform::PixelRect& r, std::uint32_t colour);
    // Returns the height drawn in virtual units.
    int DrawText(const std::string& text, const platform::PixelRect& r, int font, std::uint32_t colour,
                 int format, bool shadow);
    // Returns the number of lines the text breaks into.
    int DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines, int font,
                        std::uint32_t colour, int format, bool shadow);
    // The lines DrawWrappedText would draw, without drawing.
    std::vector<std::string> WrapLines(const std::string& text, int width, int font) const;

    // 0xAARRGGBB of a display pixel of the panel; 0 outside or without surface.
    std::uint32_t GetPixel(int x, int y);
    // Copies the back buffer under the panel's rectangle into the panel.
    void GrabBackBuffer();
    // width x height pixels packed 5:6:5; empty without a surface.
    std::vector<std::uint16_t> MakeThumbnail(int width, int height);
    void Grey();

    bool HasSurface() const { return surface_ != nullptr; }
    bool IsStored() const { return !savedPixels_.empty(); }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    const platform::PixelRect& GetRect() const { return rect_; }
    const platform::SurfacePixelFormat& GetFormat() const { return format_; }
    // Uploads of the panel's picture to the graphics card so far.
    int GetUploadCount() const { return texture_.UploadCount(); }

    // Bytes of all panel surfaces that exist, and of all stored pictures.
    static std::int64_t GetSurfaceAlloc();
    static std::int64_t GetSurfaceStored();

    int flags = 0;
    std::uint32_t keyColour = 0; // GDI colour

protected:
    CInterface3D* owner_;

private:
    bool CreateSurface();
    void ReleaseSurface();
    platform::PixelRect ToScreen(const platform::PixelRect& r) const;
    std::uint32_t Pixel(std::uint32_t gdiColour) const;
    void Changed() { ++version_; }

    std::unique_ptr<platform::MemorySurface> surface_;
    platform::SurfacePixelFormat format_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> savedPixels_;
    platform::PixelRect rect_;
    platform::PixelView dc_;
    bool dcTaken_ = false;
    std::uint64_t version_ = 1;
    platform::PanelTexture texture_;
};

// GDI 0x00BBGGRR to 0xFFRRGGBB.
std::uint32_t GdiToArgb(std::uint32_t gdiColour);
