// CPU-memory pixel surfaces: rows of 16- or 32-bit pixels with a pitch, and the
// 2D operations the engine performs on them (fill, copy and stretch blits with a
// source colour key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Result codes of the display layer. 0 is success; the failure values are the
// ones the error table of the engine knows, so a failure can be named.
using DisplayResult = std::uint32_t;
constexpr DisplayResult kDisplayOk = 0;
constexpr DisplayResult kDisplayUnsupported = 0x80004001u;
constexpr DisplayResult kDisplayGeneric = 0x80004005u;
constexpr DisplayResult kDisplayOutOfMemory = 0x8007000Eu;
constexpr DisplayResult kDisplayInvalidParams = 0x80070057u;
constexpr DisplayResult kDisplayInvalidMode = 0x88760000u + 150;
constexpr DisplayResult kDisplayInvalidRect = 0x88760000u + 160;
constexpr DisplayResult kDisplayNotFound = 0x88760000u + 255;
constexpr DisplayResult kDisplaySurfaceBusy = 0x88760000u + 430;
constexpr DisplayResult kDisplayNoFourCC = 0x88760000u + 290;
constexpr DisplayResult kDisplayNotLocked = 0x88760000u + 584;
constexpr DisplayResult kDisplayNoWindow = 0x88760000u + 570;

// Pixel format flags.
constexpr std::uint32_t kPixelAlpha = 0x1;  // the alpha mask is meaningful
constexpr std::uint32_t kPixelFourCC = 0x4; // a compressed or YUV format named by its code
constexpr std::uint32_t kPixelRGB = 0x40;   // masks describe red, green and blue

struct SurfacePixelFormat {
    std::uint32_t flags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
};

bool operator==(const SurfacePixelFormat& a, const SurfacePixelFormat& b);

// The formats the engine uses.
SurfacePixelFormat Format565();
SurfacePixelFormat Format555();
SurfacePixelFormat Format1555();
SurfacePixelFormat Format4444();
SurfacePixelFormat Format8888(); // 0xAARRGGBB
SurfacePixelFormat FormatX888(); // 0x00RRGGBB, alpha unused

// Position of a channel mask's lowest set bit (0 for an empty mask), and the
// number of set bits in the run that starts there.
int MaskShift(std::uint32_t mask);
int MaskBits(std::uint32_t mask);

// Converts a 0xAARRGGBB colour to a pixel of the format and back, by mask and
// shift; missing low bits are filled by replicating the high ones on the way back.
std::uint32_t PackColour(const SurfacePixelFormat& format, std::uint32_t argb);
std::uint32_t UnpackColour(const SurfacePixelFormat& format, std::uint32_t pixel);

// A row of `count` pixels of the format to and from bytes red, green, blue,
// alpha (the order OpenGL reads and writes), each pixel as UnpackColour and
// PackColour convert it; the pixels are stored as PixelView::Get and Set
// read and write them.
void PixelsToRgba(const SurfacePixelFormat& format, const std::uint8_t* pixels, int count, std::uint8_t* rgba);
void RgbaToPixels(const SurfacePixelFormat& format, const std::uint8_t* rgba, int count, std::uint8_t* pixels);

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A view of locked pixel memory.
struct PixelView {
    std::uint8_t* memory = nullptr;
    std::int64_t pitch = 0;
    int width = 0;
    int height = 0;
    SurfacePixelFormat format;

    int BytesPerPixel() const { return static_cast<int>(format.bitCount / 8); }
    std::uint8_t* Row(int y) const { return memory + pitch * y; }
    std::uint32_t Get(int x, int y) const;
    void Set(int x, int y, std::uint32_t pixel) const;
};

// Blit options.
struct BlitOptions {
    bool useSourceKey = false;
    std::uint32_t sourceKey = 0; // pixel value in the source format; such pixels are skipped
};

// Fills a rectangle (clipped to the view) with one pixel value.
void FillPixels(const PixelView& target, const PixelRect& rect, std::uint32_t pixel);

// Copies src rectangle into dst rectangle; when the sizes differ the source is
// stretched by nearest sampling. Both views must have the same bit count, else
// kDisplayUnsupported. Rectangles must lie within their views, else kDisplayInvalidRect.
DisplayResult BlitPixels(const PixelView& dst, const PixelRect& dstRect, const PixelView& src,
                         const PixelRect& srcRect, const BlitOptions& options);

// A surface held in CPU memory. Lock hands out the pixel memory; the surface
// refuses a second lock while one is held.
class MemorySurface {
public:
    // Width and height 1..16384; 16 or 32 bits per pixel, or a FourCC block
    // format whose memory is sized by bytesPerBlockRow (one row of 4x4 blocks).
    MemorySurface(int width, int height, const SurfacePixelFormat& format);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::int64_t Pitch() const { return pitch_; }
    const SurfacePixelFormat& Format() const { return format_; }

    DisplayResult Lock(PixelView* view);
    DisplayResult Unlock();
    bool IsLocked() const { return locked_; }

    PixelView View(); // without locking, for the layer's own operations

    std::uint32_t colourKey = 0;
    bool hasColourKey = false;

private:
    int width_;
    int height_;
    std::int64_t pitch_;
    SurfacePixelFormat format_;
    std::vector<std::uint8_t> memory_;
    bool locked_ = false;
};

} // namespace platform
