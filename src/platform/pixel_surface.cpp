/*
 * Converts, fills and copies CPU pixels whose layout is given by a bit count and channel masks.
 * Colours pass between formats as 32-bit values with alpha in the top byte, then red, green and
 * blue; Channels derives shifts and widths from the masks and does the packing. PixelView reads
 * and writes raw pixel values, which FillPixels and BlitPixels move without converting colours.
 * MemorySurface owns a zeroed block of such pixels and lends it out as a PixelView, with a flag
 * that admits one lock at a time.
 */
#include "platform/pixel_surface.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Gives the position of the lowest set bit, 11 for 0xF800. Zero is answered first because the loop
// would find no bit to stop at.
int MaskShift(std::uint32_t mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    return shift;
}

// Counts the unbroken run of ones from the lowest set bit: 0x07E0 gives 6. The bound of 32 matters
// for a mask such as 0xFF000000, where the run ends at the top bit and one more step would shift
// by 32.
int MaskBits(std::uint32_t mask) {
    int shift = MaskShift(mask);
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u) != 0)
        ++bits;
    return bits;
}

namespace {

// One channel of a format: its mask, where the mask starts and how many bits
// it has, worked out once.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    Channel() = default;
    explicit Channel(std::uint32_t m) : mask(m), shift(MaskShift(m)), bits(MaskBits(m)) {}
};

// Keeps the high bits and drops the rest: 200 in a 5-bit channel becomes 25, which at shift 11 is
// 0xC800. A channel the format lacks contributes nothing.
std::uint32_t PackChannel(std::uint32_t value8, const Channel& c) {
    if (c.mask == 0)
        return 0;
    int bits = std::min(c.bits, 8);
    return ((value8 >> (8 - bits)) << c.shift) & c.mask;
}

// Widens or narrows a channel to 8 bits. The caller supplies the value for an absent channel:
// Unpack passes 0xFF for alpha, so formats without it read as opaque, and 0 for colours.
std::uint32_t UnpackChannel(std::uint32_t pixel, const Channel& c, std::uint32_t missing) {
    if (c.mask == 0)
        return missing;
    std::uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8)
        return v >> (c.bits - 8);
    // Replicate the high bits into the low ones so that full scale stays 255.
    std::uint32_t out = 0;
    // With 5 bits, 16 is repeated to 528 over 10 bits, and dropping the 2 surplus bits gives 132;
    // 31 gives 1023 and then 255. A non-zero mask has at least one bit, so the loop ends.
    int filled = 0;
    while (filled < 8) {
        out = (out << c.bits) | v;
        filled += c.bits;
    }
    return out >> (filled - 8);
}

// A format's four channels, for converting many pixels.
struct Channels {
    Channel alpha, red, green, blue;
    explicit Channels(const SurfacePixelFormat& f)
        : alpha(f.alphaMask), red(f.redMask), green(f.greenMask), blue(f.blueMask) {}
    std::uint32_t Pack(std::uint32_t argb) const {
        return PackChannel(argb >> 24, alpha) | PackChannel((argb >> 16) & 0xFF, red) |
               PackChannel((argb >> 8) & 0xFF, green) | PackChannel(argb & 0xFF, blue);
    }
    std::uint32_t Unpack(std::uint32_t pixel) const {
        return (UnpackChannel(pixel, alpha, 0xFF) << 24) | (UnpackChannel(pixel, red, 0) << 16) |
               (UnpackChannel(pixel, green, 0) << 8) | UnpackChannel(pixel, blue, 0);
    }
};

// 32-bit pixels with red, green and blue in bytes 2, 1 and 0, and alpha in
// byte 3 or nowhere: stored as the bytes blue, green, red, alpha.
bool IsByteOrderedArgb(const SurfacePixelFormat& f) {
    return f.bitCount == 32 && f.redMask == 0x00FF0000u && f.greenMask == 0x0000FF00u &&
           f.blueMask == 0x000000FFu && (f.alphaMask == 0xFF000000u || f.alphaMask == 0);
}

// Unlike a strict containment test, this accepts empty rectangles, which BlitPixels then treats as
// nothing to do.
bool RectInside(const PixelRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left <= r.right &&
           r.top <= r.bottom;
}

} // namespace

bool operator==(const SurfacePixelFormat& a, const SurfacePixelFormat& b) {
    return a.flags == b.flags && a.fourCC == b.fourCC && a.bitCount == b.bitCount && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

SurfacePixelFormat Format565() {
    return {kPixelRGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
}
SurfacePixelFormat Format555() {
    return {kPixelRGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0};
}
SurfacePixelFormat Format1555() {
    return {kPixelRGB | kPixelAlpha, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
}
SurfacePixelFormat Format4444() {
    return {kPixelRGB | kPixelAlpha, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
}
SurfacePixelFormat Format8888() {
    return {kPixelRGB | kPixelAlpha, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}
SurfacePixelFormat FormatX888() {
    return {kPixelRGB, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

// Works out the masks again on each call; the row converters below build Channels once instead.
// For Format565, 0xFFFF8000 packs to 0xFC00.
std::uint32_t PackColour(const SurfacePixelFormat& f, std::uint32_t argb) {
    return Channels(f).Pack(argb);
}

// Not an exact inverse of PackColour when channels are narrow: 0xFC00 in Format565 gives
// 0xFFFF8200, as green 0x80 was cut to 6 bits and widened again.
std::uint32_t UnpackColour(const SurfacePixelFormat& f, std::uint32_t pixel) {
    return Channels(f).Unpack(pixel);
}

// Reads count tightly packed pixels and writes four bytes for each. The common 32-bit layouts only
// need bytes swapped, so they skip the mask arithmetic.
void PixelsToRgba(const SurfacePixelFormat& format, const std::uint8_t* pixels, int count, std::uint8_t* rgba) {
    if (IsByteOrderedArgb(format)) {
        const bool alpha = format.alphaMask != 0;
        for (int i = 0; i < count; ++i, pixels += 4, rgba += 4) {
            rgba[0] = pixels[2];
            rgba[1] = pixels[1];
            rgba[2] = pixels[0];
            rgba[3] = alpha ? pixels[3] : 0xFF;
        }
        return;
    }
    const Channels channels(format);
    // PixelView takes a writable pointer, hence the cast, but only Get is used on it. The pitch
    // can be 0 because row 0 is the only row.
    const PixelView row{const_cast<std::uint8_t*>(pixels), 0, count, 1, format};
    for (int i = 0; i < count; ++i, rgba += 4) {
        const std::uint32_t argb = channels.Unpack(row.Get(i, 0));
        rgba[0] = static_cast<std::uint8_t>(argb >> 16);
        rgba[1] = static_cast<std::uint8_t>(argb >> 8);
        rgba[2] = static_cast<std::uint8_t>(argb);
        rgba[3] = static_cast<std::uint8_t>(argb >> 24);
    }
}

void RgbaToPixels(const SurfacePixelFormat& format, const std::uint8_t* rgba, int count, std::uint8_t* pixels) {
    if (IsByteOrderedArgb(format)) {
        const bool alpha = format.alphaMask != 0;
        for (int i = 0; i < count; ++i, pixels += 4, rgba += 4) {
            pixels[0] = rgba[2];
            pixels[1] = rgba[1];
            pixels[2] = rgba[0];
            // Without an alpha mask the spare byte becomes 0, the same value Pack yields on the
            // slower path.
            pixels[3] = alpha ? rgba[3] : 0;
        }
        return;
    }
    const Channels channels(format);
    const PixelView row{pixels, 0, count, 1, format};
    for (int i = 0; i < count; ++i, rgba += 4) {
        const std::uint32_t argb = (static_cast<std::uint32_t>(rgba[3]) << 24) |
                                   (static_cast<std::uint32_t>(rgba[0]) << 16) |
                                   (static_cast<std::uint32_t>(rgba[1]) << 8) | rgba[2];
        row.Set(i, 0, channels.Pack(argb));
    }
}

// Assembles the bytes lowest first, so the value does not depend on the host's byte order.
// Coordinates are not checked; other bit counts read as 0.
std::uint32_t PixelView::Get(int x, int y) const {
    const std::uint8_t* p = Row(y) + static_cast<std::int64_t>(x) * BytesPerPixel();
    switch (format.bitCount) {
    case 16:
        return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    case 24:
        return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    case 32:
        // The casts come before the shifts because a byte of 128 or more moved up by 24 would not
        // fit a signed int.
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    default:
        return 0;
    }
}

// Writes in the byte order Get reads. Bits of the value beyond the pixel's size are dropped.
void PixelView::Set(int x, int y, std::uint32_t pixel) const {
    std::uint8_t* p = Row(y) + static_cast<std::int64_t>(x) * BytesPerPixel();
    int n = BytesPerPixel();
    for (int i = 0; i < n && i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(pixel >> (8 * i));
}

// Clips to the target, so a rectangle from -5 to 10 on a width of 8 fills columns 0 to 7. One that
// lies outside leaves the loops empty.
void FillPixels(const PixelView& target, const PixelRect& rect, std::uint32_t pixel) {
    int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    int right = std::min(rect.right, target.width), bottom = std::min(rect.bottom, target.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            target.Set(x, y, pixel);
}

DisplayResult BlitPixels(const PixelView& dst, const PixelRect& dstRect, const PixelView& src,
                         const PixelRect& srcRect, const BlitOptions& options) {
    // Only the bit counts are compared and values are copied as they are, so matching channel
    // masks are up to the caller.
    if (dst.format.bitCount != src.format.bitCount || dst.BytesPerPixel() == 0)
        return kDisplayUnsupported;
    if (!RectInside(dstRect, dst.width, dst.height) || !RectInside(srcRect, src.width, src.height))
        return kDisplayInvalidRect;
    const int dw = dstRect.Width(), dh = dstRect.Height();
    const int sw = srcRect.Width(), sh = srcRect.Height();
    // An empty rectangle is a success, and leaving here also keeps dw and dh from being zero
    // divisors below.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return kDisplayOk;
    const int bpp = dst.BytesPerPixel();
    const bool same = dw == sw && dh == sh;
    if (same && !options.useSourceKey) {
        // memmove: source and destination may be the same surface.
        if (dst.memory == src.memory && dstRect.top > srcRect.top) {
            // Moving down within one surface goes from the last row up: shifting ten rows down by
            // one writes row 10 from row 9 before row 9 is replaced.
            for (int y = dh - 1; y >= 0; --y)
                std::memmove(dst.Row(dstRect.top + y) + static_cast<std::int64_t>(dstRect.left) * bpp,
                             src.Row(srcRect.top + y) + static_cast<std::int64_t>(srcRect.left) * bpp,
                             static_cast<std::size_t>(dw) * bpp);
        } else {
            for (int y = 0; y < dh; ++y)
                std::memmove(dst.Row(dstRect.top + y) + static_cast<std::int64_t>(dstRect.left) * bpp,
                             src.Row(srcRect.top + y) + static_cast<std::int64_t>(srcRect.left) * bpp,
                             static_cast<std::size_t>(dw) * bpp);
        }
        return kDisplayOk;
    }
    // Stretch or keyed copy, pixel by pixel; nearest sampling at pixel centres.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(dw));
    // Writes could change source pixels still to be read, so a shared surface is sampled from a
    // snapshot of srcRect.
    const bool overlap = dst.memory == src.memory;
    std::vector<std::uint32_t> copy;
    if (overlap) {
        copy.resize(static_cast<std::size_t>(sw) * sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                copy[static_cast<std::size_t>(y) * sw + x] = src.Get(srcRect.left + x, srcRect.top + y);
    }
    for (int y = 0; y < dh; ++y) {
        // Takes the source row under the centre of the target row: 4 rows into 2 picks rows 1 and
        // 3, and 2 into 4 picks 0, 0, 1, 1. The result stays below sh.
        int sy = static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * sh / (2 * dh));
        for (int x = 0; x < dw; ++x) {
            int sx = static_cast<int>((static_cast<std::int64_t>(x) * 2 + 1) * sw / (2 * dw));
            std::uint32_t p = overlap ? copy[static_cast<std::size_t>(sy) * sw + sx]
                                      : src.Get(srcRect.left + sx, srcRect.top + sy);
            // Skipping the write leaves the target's pixel showing through.
            if (options.useSourceKey && p == options.sourceKey)
                continue;
            dst.Set(dstRect.left + x, dstRect.top + y, p);
        }
    }
    return kDisplayOk;
}

MemorySurface::MemorySurface(int width, int height, const SurfacePixelFormat& format)
    : width_(std::clamp(width, 1, 16384)), height_(std::clamp(height, 1, 16384)), format_(format) {
    if (format.flags & kPixelFourCC) {
        // Block formats: one pitch per row of 4x4 blocks, 16 bytes a block at most.
        pitch_ = static_cast<std::int64_t>((width_ + 3) / 4) * 16;
        memory_.assign(static_cast<std::size_t>(pitch_ * ((height_ + 3) / 4)), 0);
    } else {
        std::int64_t bytes = std::max<std::int64_t>(format.bitCount / 8, 1);
        // Rounds each row up to a multiple of 4 bytes: three 16-bit pixels take 6 bytes and get a
        // pitch of 8.
        pitch_ = (static_cast<std::int64_t>(width_) * bytes + 3) & ~static_cast<std::int64_t>(3);
        memory_.assign(static_cast<std::size_t>(pitch_ * height_), 0);
    }
}

// Locks do not nest: a second call reports busy and leaves the caller's view untouched until
// Unlock.
DisplayResult MemorySurface::Lock(PixelView* view) {
    if (locked_)
        return kDisplaySurfaceBusy;
    locked_ = true;
    *view = View();
    return kDisplayOk;
}

DisplayResult MemorySurface::Unlock() {
    if (!locked_)
        return kDisplayNotLocked;
    locked_ = false;
    return kDisplayOk;
}

// Neither checks nor sets the lock. The view points into memory_, so it must not outlive the
// surface.
PixelView MemorySurface::View() {
    return PixelView{memory_.data(), pitch_, width_, height_, format_};
}

} // namespace platform
