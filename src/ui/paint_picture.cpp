#include "ui/paint_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/graphics_processor.h"

namespace {

// 64 MiB of decoded pixels at most.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 24;

// The part of [0, count) that lands inside [0, limit) when moved by offset.
void ClipSpan(std::int64_t count, std::int64_t offset, std::int64_t limit, std::int64_t* first,
              std::int64_t* end) {
    *first = std::max<std::int64_t>(0, -offset);
    *end = std::min<std::int64_t>(count, limit - offset);
}

} // namespace

bool PaintPictureInto(const platform::PixelView& canvas, const std::uint8_t* entry, std::size_t entrySize,
                      int srcWidth, int srcHeight, int copyWidth, int rows, int destX, int destY,
                      IGraphicsProcessor& processor) {
    const bool exists = entry != nullptr;
    if (!canvas.memory || canvas.format.bitCount != 16 || canvas.width <= 0 || canvas.height <= 0)
        return exists;
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ClipSpan(copyWidth, destX, canvas.width, &x0, &x1);
    ClipSpan(rows, destY, canvas.height, &y0, &y1);
    if (!exists) {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                canvas.Set(static_cast<int>(destX + x), static_cast<int>(destY + y), 0xFFFF);
        return false;
    }
    // Only what the source holds is copied.
    x1 = std::min<std::int64_t>(x1, srcWidth);
    y1 = std::min<std::int64_t>(y1, srcHeight);
    if (srcWidth <= 0 || srcHeight <= 0 || x0 >= x1 || y0 >= y1)
        return true;
    // Run-length packets may cross rows, so the picture is decoded from its
    // start; the buffer is sized by the pixels the entry's bytes could
    // describe (a packet of 5 bytes gives at most 128), never by the sizes
    // the picture claims.
    const std::int64_t needed = static_cast<std::int64_t>(srcWidth) * y1;
    const std::int64_t whole = static_cast<std::int64_t>(srcWidth) * srcHeight;
    const std::int64_t data =
        entrySize > kPicturePixelsOffset ? static_cast<std::int64_t>(entrySize - kPicturePixelsOffset) : 0;
    const bool packed = entrySize >= 20 && std::memcmp(entry + 16, "PNT3", 4) == 0;
    const std::int64_t backed = packed ? (data / 5 + 1) * 128 : data / 4;
    const std::int64_t count = std::min<std::int64_t>({whole, std::max(needed, backed), kMaxPicturePixels});
    if (needed > kMaxPicturePixels)
        return true;
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(std::max(needed, count)), 0);
    if (data > 0)
        processor.UnpackImage(picture.data(), entry + kPicturePixelsOffset, static_cast<std::size_t>(data),
                              static_cast<int>(count), packed);
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint32_t* src = picture.data() + y * srcWidth;
        for (std::int64_t x = x0; x < x1; ++x)
            canvas.Set(static_cast<int>(destX + x), static_cast<int>(destY + y),
                       PictureTo1555(src[static_cast<std::size_t>(x)]));
    }
    return true;
}
