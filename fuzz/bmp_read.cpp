// Bitmap files from outside: every header field is checked before use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/dib.h"

namespace {
void Quiet(const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetDibMessageHandler(Quiet);
    CDibMemoryFile in(std::vector<std::uint8_t>(data, data + size));
    CDib dib;
    if (dib.Read(in) == 1) {
        // What was read writes back, and the rows it claims are there.
        CDibMemoryFile out;
        dib.Write(out);
        const std::uint64_t rows = static_cast<std::uint64_t>(dib.GetStride()) * dib.GetSize().cy;
        if (rows > dib.GetImageSize())
            __builtin_trap();
        if (rows)
            (void)dib.GetPixels()[rows - 1];
    }
    return 0;
}
