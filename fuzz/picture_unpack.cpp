// Picture data from packs: packed and plain unpacking, and DXT level decoding.
// Input: one byte of options, two bytes of pixel count (or width and height),
// then the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/graphics_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t options = data[0];
    const int a = data[1] + 1, b = data[2] + 1;
    const std::uint8_t* payload = data + 3;
    const std::size_t length = size - 3;
    IGraphicsProcessor* gp = GetGraphicsProcessor();
    if ((options & 0x80) == 0) {
        const int count = a * b;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
        gp->UnpackImage(out.data(), payload, length, count, (options & 1) != 0);
    } else {
        const int mode = options % 5;
        std::vector<std::uint16_t> out(static_cast<std::size_t>(a) * b);
        gp->UnpackLevel(out.data(), payload, length, mode, a, b);
    }
    return 0;
}
