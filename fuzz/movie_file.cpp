// Movie files as a data folder may hold them: any bytes under a movie's name.
// Opening, counting frames and decoding the first ones either works or is
// refused; nothing is written outside the picture buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    static const std::string path = "/tmp/fuzz-movie-" + std::to_string(getpid()) + ".bik";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::string error;
    std::unique_ptr<platform::MovieDecoder> movie = platform::MovieDecoder::Open(path, &error);
    if (!movie)
        return 0;
    if (movie->Width() <= 0 || movie->Height() <= 0 || movie->FrameCount() < 1)
        __builtin_trap();
    // A small picture with a guard row after it.
    const int w = 64, h = 48;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * (h + 1), 0xDEADBEEFu);
    platform::PixelView view{reinterpret_cast<std::uint8_t*>(pixels.data()), w * 4, w, h,
                             platform::FormatX888()};
    for (int i = 0; i < movie->FrameCount() && i < 3; ++i) {
        if (!movie->DecodeFrame(i))
            break;
        movie->CopyFrame(view);
    }
    for (int x = 0; x < w; ++x)
        if (pixels[static_cast<std::size_t>(h) * w + x] != 0xDEADBEEFu)
            __builtin_trap();
    return 0;
}
