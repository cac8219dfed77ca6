/*
 * Does the renderer's 2D pixel work on the CPU: 32-bit pixels to 16-bit layouts, picture
 * unpacking, mip halving, DXT decoding, and drawing and softening shadow pictures. Level decoding
 * expands each block's palette to 32-bit colour and then packs it with the same helpers that plain
 * conversion uses. Both triangle entry points share one rasteriser, and both filter passes share
 * one blur. The only state kept between calls is the set of channel masks, which the mask-driven
 * conversion reads. Everything else works on buffers the caller supplies, whose sizes must match
 * the dimensions passed in.
 */
#include "render/graphics_processor.h"

#include "foundation/little_endian.h"
#include "platform/pixel_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 5-6-5 endpoint to 8-bit channels, high bits replicated.
void Expand565(std::uint16_t c, int rgb[3]) {
    int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // Refilling the low bits from the high ones makes full intensity reach 255: red 31 gives 248 |
    // 7 = 255, where a plain shift would stop at 248.
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The four colours of a DXT colour block as 0xAARRGGBB; the fourth is
// transparent black in three-colour mode.
void BlockPalette(const std::uint8_t* block, bool allowThreeColour, std::uint32_t out[4]) {
    // The end points are assembled byte by byte, low byte first, so the result does not depend on
    // the host's byte order or on the block's alignment.
    std::uint16_t c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    std::uint16_t c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    int a[3], b[3], p2[3], p3[3];
    Expand565(c0, a);
    Expand565(c1, b);
    // The order of the two end points selects the mode, so equal end points also mean three
    // colours. Blocks with separate alpha pass false and get four colours whatever the order.
    const bool four = !allowThreeColour || c0 > c1;
    for (int i = 0; i < 3; ++i) {
        if (four) {
            // In four-colour mode the two extra colours lie at one third and two thirds: pure red
            // and pure blue give (170, 0, 85) and (85, 0, 170).
            p2[i] = (2 * a[i] + b[i]) / 3;
            p3[i] = (a[i] + 2 * b[i]) / 3;
        } else {
            p2[i] = (a[i] + b[i]) / 2;
            p3[i] = 0;
        }
    }
    auto pack = [](const int c[3], std::uint32_t alpha) {
        return (alpha << 24) | (static_cast<std::uint32_t>(c[0]) << 16) |
               (static_cast<std::uint32_t>(c[1]) << 8) | static_cast<std::uint32_t>(c[2]);
    };
    out[0] = pack(a, 0xFF);
    out[1] = pack(b, 0xFF);
    out[2] = pack(p2, 0xFF);
    out[3] = pack(p3, four ? 0xFFu : 0u);
}

// Each channel keeps its top bits and drops the rest without rounding or dithering. For example
// 0xFFFF8000 becomes 0xFC00: red 31, green 32, blue 0. Alpha is lost.
std::uint16_t To565(std::uint32_t c) {
    return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}
std::uint16_t To555(std::uint32_t c) {
    return static_cast<std::uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
}
// Only the top alpha bit survives, so alpha 128 and above becomes opaque and anything lower
// becomes transparent.
std::uint16_t To1555(std::uint32_t c) {
    return static_cast<std::uint16_t>(To555(c) | ((c >> 16) & 0x8000));
}
std::uint16_t To4444(std::uint32_t c) {
    return static_cast<std::uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                                      ((c >> 4) & 0x000F));
}

class CGraphicsProcessor final : public IGraphicsProcessor {
public:
    void SetPixelConversion(int mode, std::uint32_t alphaMask, std::uint32_t redMask, std::uint32_t greenMask,
                            std::uint32_t blueMask) override {
        // The named modes need no masks; the masks serve every other layout.
        (void)mode;
        // The order alpha, red, green, blue is fixed: ConvertPixels derives the source shift of a
        // channel from its index here.
        masks_[0] = alphaMask;
        masks_[1] = redMask;
        masks_[2] = greenMask;
        masks_[3] = blueMask;
    }

    void ConvertPixels(std::uint16_t* dst, const std::uint32_t* src, int mode, int count) override {
        switch (mode) {
        case kConvert565:
            for (int i = 0; i < count; ++i)
                dst[i] = To565(src[i]);
            return;
        case kConvert555:
            for (int i = 0; i < count; ++i)
                dst[i] = To555(src[i]);
            return;
        case kConvert1555:
            for (int i = 0; i < count; ++i)
                dst[i] = To1555(src[i]);
            return;
        case kConvert4444:
            for (int i = 0; i < count; ++i)
                dst[i] = To4444(src[i]);
            return;
        default:
            break;
        }
        // Any other layout: by the masks of the last SetPixelConversion.
        int shifts[4], bits[4];
        for (int k = 0; k < 4; ++k) {
            // The shifts and widths are worked out once per call, ahead of the pixel loop. Capping
            // the width at 8 keeps the later shift by 8 - bits from going negative, since a source
            // channel has only 8 bits.
            shifts[k] = platform::MaskShift(masks_[k]);
            bits[k] = std::min(platform::MaskBits(masks_[k]), 8);
        }
        for (int i = 0; i < count; ++i) {
            std::uint32_t c = src[i], p = 0;
            for (int k = 0; k < 4; ++k) {
                // A zero mask means the target has no such channel, as with alpha in the initial
                // masks.
                if (masks_[k] == 0)
                    continue;
                // Index 0 is alpha in bits 24 to 31 and index 3 is blue in bits 0 to 7. With a
                // 5-bit red mask, a red of 0xFF becomes 0xFF >> 3 = 31 before it is moved into
                // place.
                std::uint32_t v = (c >> (24 - 8 * k)) & 0xFF;
                p |= ((v >> (8 - bits[k])) << shifts[k]) & masks_[k];
            }
            dst[i] = static_cast<std::uint16_t>(p);
        }
    }

    bool UnpackImage(std::uint32_t* dst, const std::uint8_t* src, std::size_t size, int pixelCount,
                     bool packed) override {
        // A count of zero succeeds without touching the destination; a negative count fails.
        if (pixelCount <= 0)
            return pixelCount == 0;
        const std::size_t total = static_cast<std::size_t>(pixelCount);
        // Clearing first is what leaves the undecoded pixels zero on every early return below.
        std::memset(dst, 0, total * 4);
        if (!packed) {
            // Plain data that are too short are still copied as far as whole pixels go, and only
            // then reported as a failure. Surplus bytes are ignored.
            std::size_t available = size / 4;
            std::size_t n = std::min(total, available);
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = GetU32LE(src + i * 4);
            return available >= total;
        }
        // Run-length coding: a control byte c; c < 128: c + 1 literal pixels
        // follow; c >= 128: one pixel follows, repeated c - 127 times.
        std::size_t at = 0, out = 0;
        while (out < total) {
            if (at >= size)
                return false;
            std::uint8_t c = src[at++];
            // Both kinds of run store their length minus one in the low seven bits, so a run has 1
            // to 128 pixels. The control byte 0x83 repeats one pixel 3 + 1 = 4 times.
            std::size_t n = (c & 0x7F) + 1u;
            // A run may not pass the end of the picture. It is rejected whole rather than cut
            // short, which keeps all writes within pixelCount.
            if (n > total - out)
                return false;
            if (c & 0x80) {
                if (size - at < 4)
                    return false;
                std::uint32_t p = GetU32LE(src + at);
                at += 4;
                std::fill(dst + out, dst + out + n, p);
            } else {
                // Dividing the bytes left, rather than multiplying the run length, counts the
                // whole pixels available. A literal run that is only partly present writes none of
                // its pixels.
                if ((size - at) / 4 < n)
                    return false;
                for (std::size_t i = 0; i < n; ++i, at += 4)
                    dst[out + i] = GetU32LE(src + at);
            }
            out += n;
        }
        return true;
    }

    void HalveImage(std::uint32_t* dst, const std::uint32_t* src, int halfWidth) override {
        HalveImageRect(dst, src, halfWidth, halfWidth);
    }

    void HalveImageRect(std::uint32_t* dst, const std::uint32_t* src, int halfWidth,
                        int halfHeight) override {
        if (halfWidth <= 0 || halfHeight <= 0)
            return;
        // Source rows are taken as tightly packed, two source pixels for each result pixel, with
        // no separate pitch.
        const std::size_t srcWidth = static_cast<std::size_t>(halfWidth) * 2;
        for (int y = 0; y < halfHeight; ++y) {
            const std::uint32_t* r0 = src + static_cast<std::size_t>(y) * 2 * srcWidth;
            const std::uint32_t* r1 = r0 + srcWidth;
            for (int x = 0; x < halfWidth; ++x) {
                // All four source pixels are read before the result is stored, and the result's
                // index never lies beyond pixels still to be read, so an image can be halved in
                // place.
                std::uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
                std::uint32_t p = 0;
                for (int s = 0; s < 32; s += 8) {
                    // Adding 2 rounds to nearest: 1, 2, 2, 2 gives 9 >> 2 = 2. The largest sum, 4
                    // * 255 + 2 = 1022, still yields 255, so no channel carries into the next.
                    std::uint32_t sum =
                        ((a >> s) & 0xFF) + ((b >> s) & 0xFF) + ((c >> s) & 0xFF) + ((d >> s) & 0xFF) + 2;
                    p |= (sum >> 2) << s;
                }
                dst[static_cast<std::size_t>(y) * halfWidth + x] = p;
            }
        }
    }

    void DrawTriangleRecord(const CTriangleRecord& record) override { Rasterise(record, false); }
    void DrawTriangleRecordAlt(const CTriangleRecord& record) override { Rasterise(record, true); }

    bool UnpackLevel(void* destination, const std::uint8_t* src, std::size_t size, int mode, int width,
                     int height, std::int64_t pitch) override {
        // The range test relies on the unpack modes being consecutive, and the alpha test below on
        // the DXT2 and DXT3 modes coming after the DXT1 ones.
        if (width <= 0 || height <= 0 || mode < kUnpackDxt1To565 || mode > kUnpackDxt3To4444)
            return false;
        // A null source is handled as an empty one, so the level is still filled, from all-zero
        // blocks.
        if (!src)
            size = 0;
        if (pitch <= 0)
            pitch = static_cast<std::int64_t>(width) * 2;
        auto* base = static_cast<std::uint8_t*>(destination);
        const bool explicitAlpha = mode >= kUnpackDxt2To4444;
        // A block with explicit alpha has 8 bytes of 4-bit alphas ahead of its 8 bytes of colour.
        // DXT2 and DXT3 are decoded alike; colours are not divided by alpha.
        const std::size_t blockBytes = explicitAlpha ? 16 : 8;
        // Sizes round up to whole blocks: a 5 x 4 level is walked as 2 x 1 blocks, and the pixel
        // loops crop what falls outside.
        const int bw = (width + 3) / 4, bh = (height + 3) / 4;
        // A level narrower or lower than a block holds fewer bytes than its
        // blocks (4 or 8 bits a pixel, no padding): a 2 x 2 DXT1 level is
        // only the first end point. Bytes the source lacks read as zero, so
        // such a level still shows what it has.
        std::uint8_t padded[16];
        std::size_t at = 0;
        for (int by = 0; by < bh; ++by) {
            for (int bx = 0; bx < bw; ++bx, at += blockBytes) {
                const std::uint8_t* block = padded;
                // The comparison with size must come first, because the subtraction is unsigned
                // and would wrap once the position has passed the end.
                if (at < size && size - at >= blockBytes) {
                    block = src + at;
                } else {
                    std::memset(padded, 0, sizeof padded);
                    if (at < size)
                        std::memcpy(padded, src + at, size - at);
                }
                std::uint32_t palette[4];
                BlockPalette(explicitAlpha ? block + 8 : block, !explicitAlpha, palette);
                const std::uint8_t* idx = (explicitAlpha ? block + 8 : block) + 4;
                std::uint32_t indices = GetU32LE(idx);
                // The block's colours in the target layout, once per block.
                std::uint16_t colour16[4];
                for (int k = 0; k < 4; ++k) {
                    switch (mode) {
                    case kUnpackDxt1To565:
                        colour16[k] = To565(palette[k]);
                        break;
                    case kUnpackDxt1To555:
                        colour16[k] = To555(palette[k]);
                        break;
                    case kUnpackDxt1To1555:
                        colour16[k] = To1555(palette[k]);
                        break;
                    default:
                        // The palette's own alpha is masked off here so that the block's stored
                        // alpha can be OR-ed into the empty top nibble later.
                        colour16[k] = static_cast<std::uint16_t>(To4444(palette[k]) & 0x0FFF);
                        break;
                    }
                }
                for (int py = 0; py < 4; ++py) {
                    int y = by * 4 + py;
                    if (y >= height)
                        break;
                    auto* row = reinterpret_cast<std::uint16_t*>(base + pitch * y);
                    for (int px = 0; px < 4; ++px) {
                        int x = bx * 4 + px;
                        if (x >= width)
                            break;
                        // Pixels are numbered row by row from the lowest bits. Pixel 5, second row
                        // and second column, takes its colour index from bits 10 and 11 and its
                        // alpha from the high nibble of byte 2.
                        int i = py * 4 + px;
                        std::uint16_t out = colour16[(indices >> (2 * i)) & 3];
                        if (explicitAlpha) // 4-bit alpha goes straight into the top nibble
                            out = static_cast<std::uint16_t>(out |
                                                             (((block[i / 2] >> ((i & 1) * 4)) & 0xF) << 12));
                        std::memcpy(row + x, &out, 2);
                    }
                }
            }
        }
        return static_cast<std::uint64_t>(size) >= DxtLevelRuleBytes(mode, width, height);
    }

    // Rows must be tightly packed, since neither pass takes a pitch. The second pass works on the
    // first one's result, which together gives a 3 x 3 blur.
    void FilterImagePass1(std::uint16_t* memory, int width, int height) override {
        Filter(memory, width, height, true);
    }
    void FilterImagePass2(std::uint16_t* memory, int width, int height) override {
        Filter(memory, width, height, false);
    }

private:
    // Blurs the alpha nibble with the weights 1 2 1, edges clamped.
    static void Filter(std::uint16_t* m, int width, int height, bool horizontal) {
        if (width <= 0 || height <= 0)
            return;
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        // The line's alphas are copied out first because the blur writes in place; otherwise each
        // pixel would read a left neighbour that was already blurred.
        std::vector<int> alpha(static_cast<std::size_t>(length));
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> std::uint16_t& {
                return horizontal ? m[static_cast<std::size_t>(l) * width + i]
                                  : m[static_cast<std::size_t>(i) * width + l];
            };
            for (int i = 0; i < length; ++i)
                alpha[i] = at(i) >> 12;
            for (int i = 0; i < length; ++i) {
                // Alphas 0, 15, 0 become 4, 8, 4: the middle is (30 + 2) / 4, and each end counts
                // itself again as its missing neighbour. The result never exceeds 15, and the
                // colour bits stay as they were.
                int a = alpha[std::max(i - 1, 0)] + 2 * alpha[i] + alpha[std::min(i + 1, length - 1)];
                at(i) = static_cast<std::uint16_t>((at(i) & 0x0FFF) | (((a + 2) / 4) << 12));
            }
        }
    }

    static void Rasterise(const CTriangleRecord& r, bool textured) {
        // The pitch is in bytes, so a row of 16-bit pixels needs at least twice the width. A
        // record that fails these checks draws nothing.
        if (!r.destination || r.width <= 0 || r.height <= 0 || r.pitch < r.width * 2)
            return;
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = r.corners[i].x;
            y[i] = r.corners[i].y;
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
                return;
        }
        // This is twice the signed area. Its sign tells the winding, and a zero means the corners
        // lie on one line and cover nothing.
        double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        if (area == 0)
            return;
        int order[3] = {0, 1, 2};
        if (area < 0) {
            // Swapping two corners gives both windings the same positive orientation, so the edge
            // test needs only one sign and triangles are drawn whichever way they face.
            std::swap(order[1], order[2]);
            area = -area;
        }
        const double minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
        const double minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
        // The bounding box is clamped to the destination and both ends are inclusive. A triangle
        // entirely off one side leaves an empty range.
        const int x0 = static_cast<int>(std::max(0.0, std::floor(minX - 0.5)));
        const int x1 = static_cast<int>(std::min<double>(r.width - 1, std::ceil(maxX)));
        const int y0 = static_cast<int>(std::max(0.0, std::floor(minY - 0.5)));
        const int y1 = static_cast<int>(std::min<double>(r.height - 1, std::ceil(maxY)));
        const bool useMap = textured && r.alphaMap && r.alphaMapWidth > 0 && r.alphaMapHeight > 0;
        for (int py = y0; py <= y1; ++py) {
            auto* row =
                reinterpret_cast<std::uint16_t*>(r.destination + static_cast<std::int64_t>(r.pitch) * py);
            const double cy = py + 0.5;
            for (int px = x0; px <= x1; ++px) {
                const double cx = px + 0.5;
                double w[3];
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e) {
                    // Edge from corner a to corner b, weight of the opposite corner.
                    const int a = order[(e + 1) % 3], b = order[(e + 2) % 3];
                    const double dx = x[b] - x[a], dy = y[b] - y[a];
                    // The edge value is positive on the inner side. For an inside pixel the three
                    // values add up to the area, which makes them unnormalised barycentric
                    // weights.
                    const double f = dx * (cy - y[a]) - dy * (cx - x[a]);
                    // Centres exactly on an edge belong to one of the two triangles sharing it.
                    inside = f > 0 || (f == 0 && (dy < 0 || (dy == 0 && dx > 0)));
                    // Weights are stored under the original corner number, undoing the swap, so
                    // that they match the corners' texture coordinates.
                    w[order[e]] = f;
                }
                if (!inside)
                    continue;
                if (useMap) {
                    double u = (w[0] * r.corners[0].u + w[1] * r.corners[1].u + w[2] * r.corners[2].u) / area;
                    double v = (w[0] * r.corners[0].v + w[1] * r.corners[1].v + w[2] * r.corners[2].v) / area;
                    // Coordinates wrap every 256 steps, negative ones too, and are then scaled to
                    // the map. With a map 64 wide, 300 wraps to 44 and selects column 44 * 64 /
                    // 256 = 11.
                    long long iu = static_cast<long long>(std::floor(u)) & 255;
                    long long iv = static_cast<long long>(std::floor(v)) & 255;
                    long long mx = iu * r.alphaMapWidth / 256, my = iv * r.alphaMapHeight / 256;
                    if (r.alphaMap[my * r.alphaMapWidth + mx] < 128)
                        continue;
                }
                // The pixel is overwritten, not blended, so overlapping triangles do not darken
                // each other.
                std::uint16_t shadow = kShadowPixel;
                std::memcpy(row + px, &shadow, 2);
            }
        }
    }

    // Until SetPixelConversion is called, conversion by masks produces 5-6-5 without alpha.
    std::uint32_t masks_[4] = {0, 0xF800, 0x07E0, 0x001F};
};

} // namespace

// The instance is built on the first call and belongs to this function, so callers must not delete
// it. Its masks are shared by all callers.
IGraphicsProcessor* GetGraphicsProcessor() {
    static CGraphicsProcessor processor;
    return &processor;
}

// The product is taken in 64 bits and the division rounds down: a 2 x 2 DXT1 level counts 2 bytes,
// and a 1 x 1 one counts 0.
std::uint64_t DxtLevelRuleBytes(int mode, int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t bits = mode >= kUnpackDxt2To4444 ? 8 : 4;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * bits / 8;
}

// Here partial blocks count in full, so a 2 x 2 DXT1 level takes 8 bytes.
std::size_t DxtLevelBytes(int mode, int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t block = mode >= kUnpackDxt2To4444 ? 16 : 8;
    return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4) * block;
}
