// Painting part of a picture into a canvas: arbitrary picture entries with
// arbitrary claimed sizes, copy sizes and places over a 256-pixel-wide
// canvas. The copy must stay inside the canvas (the canvas sits between two
// guard bands that must come out untouched) and never read past the entry.
//
// Input: six little-endian int32 (srcWidth, srcHeight, copyWidth, rows,
// destX, destY), one flag byte (bit 0: the picture is missing), then the
// picture entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "render/graphics_processor.h"
#include "ui/paint_picture.h"

namespace {

constexpr int kRows = 64;
constexpr std::size_t kGuard = 256;
constexpr std::uint16_t kGuardValue = 0xA55A;

std::int32_t ReadI32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 25)
        return 0;
    std::int32_t v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = ReadI32(data + 4 * i);
    const bool missing = (data[24] & 1) != 0;
    // The entry lives in its own allocation so that a read past it is caught.
    const std::size_t entrySize = size - 25;
    std::unique_ptr<std::uint8_t[]> entry(new std::uint8_t[entrySize ? entrySize : 1]);
    if (entrySize)
        std::memcpy(entry.get(), data + 25, entrySize);
    std::vector<std::uint16_t> memory(kGuard + 256 * kRows + kGuard, kGuardValue);
    platform::PixelView canvas;
    canvas.memory = reinterpret_cast<std::uint8_t*>(memory.data() + kGuard);
    canvas.pitch = 512;
    canvas.width = 256;
    canvas.height = kRows;
    canvas.format = platform::Format1555();
    const bool exists = PaintPictureInto(canvas, missing ? nullptr : entry.get(), missing ? 0 : entrySize,
                                         v[0], v[1], v[2], v[3], v[4], v[5], *GetGraphicsProcessor());
    if (exists == missing)
        std::abort();
    for (std::size_t i = 0; i < kGuard; ++i)
        if (memory[i] != kGuardValue || memory[memory.size() - 1 - i] != kGuardValue)
            std::abort();
    return 0;
}
