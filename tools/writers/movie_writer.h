// Short test movies written with FFmpeg's own encoders (MPEG-4 pictures and
// PCM sound in an AVI container): the player reads a movie by its content,
// so the file may carry any name the game asks for.
#pragma once

#include <cstdint>
#include <string>

namespace moviewriter {

struct MovieFields {
    int width = 160;
    int height = 120;
    int frames = 8;
    int framesPerSecond = 10;
    bool sound = true;
    // The tone of frame i's sound is toneHz + 40 i.
    double toneHz = 330.0;
};

// The colour (0xRRGGBB) of the bar that frame `index` of `frames` shows over
// the background, and where the bar ends: pixels left of BarEnd are the bar.
constexpr std::uint32_t kBackground = 0x102040;
constexpr std::uint32_t kBar = 0xF0A020;
int BarEnd(const MovieFields& shape, int index);

// Writes the movie; throws std::runtime_error when it cannot.
void WriteMovie(const std::string& path, const MovieFields& shape);

} // namespace moviewriter
