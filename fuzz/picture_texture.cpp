// Item pictures as the texture packs may hold them: any bytes read as a
// ".mmp" picture into a 256 x 256 picture texture. Nothing is written
// outside the texture, and a picture that is refused or missing leaves the
// texture all white.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_surface.h"
#include "render/graphics_processor.h"
#include "ui/ingame/items/picture_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    constexpr int kSide = kPictureTextureSide;
    constexpr int kGuard = 2;
    constexpr std::uint16_t kGuardValue = 0x5A5A;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kSide) * (kSide + 2 * kGuard), kGuardValue);
    platform::PixelView view;
    view.memory = reinterpret_cast<std::uint8_t*>(pixels.data() + kGuard * kSide);
    view.pitch = kSide * 2;
    view.width = kSide;
    view.height = kSide;
    view.format = platform::Format1555();
    // An own copy, so that a read past the entry shows.
    const std::vector<std::uint8_t> entry(data, data + size);
    const PictureFill fill = FillPictureTexture(view, entry.data(), entry.size(), *GetGraphicsProcessor());
    for (int i = 0; i < kGuard * kSide; ++i)
        if (pixels[static_cast<std::size_t>(i)] != kGuardValue ||
            pixels[pixels.size() - 1 - i] != kGuardValue)
            __builtin_trap();
    if (fill != PictureFill::kCopied)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (view.Get(x, y) != 0xFFFF)
                    __builtin_trap();
    return 0;
}
