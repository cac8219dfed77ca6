// Movie files decoded frame by frame: pictures into 16- or 32-bit pixel
// memory, sound to a stream voice of the program's audio output, frames paced
// by the movie's frame rate.
// The file's content decides how it is read, not its name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pixel_surface.h"

namespace platform {

class IAudioOutput;

// The output that movies opened from now on play their sound on, each on a
// stream voice of its own; null (the default), or an output that is not open,
// keeps them silent. The output must outlive the movies that use it.
void SetMovieSoundOutput(IAudioOutput* output);

class MovieDecoder {
public:
    // Null with a reason when the file is missing or holds no video stream.
    static std::unique_ptr<MovieDecoder> Open(const std::string& path, std::string* error);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int Width() const;
    int Height() const;
    // Frames in the movie (at least 1).
    int FrameCount() const;
    double FramesPerSecond() const;

    // Decodes frame `index` (0-based, below FrameCount). Going back restarts
    // from the beginning. False when the frame cannot be decoded.
    bool DecodeFrame(int index);
    // The last frame decoded, or -1.
    int DecodedFrame() const;

    // Scales the last decoded frame into the pixel memory (16 or 32 bits per
    // pixel, masks from the format), `width` x `height` pixels.
    bool CopyFrame(const PixelView& target);

    // Sound: with a volume above 0 the movie's sound is queued on a stream
    // voice of the movie sound output while frames are decoded (silent when
    // there is none). Volume 0..1, the voice's gain.
    void EnableSound(float volume);
    bool HasSound() const;

private:
    MovieDecoder();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
