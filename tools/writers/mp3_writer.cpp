/*
 * Turns 16-bit samples into a complete constant-bit-rate MP3 in memory with one LAME encoder,
 * which is set up, fed all samples in one call, flushed and closed.
 */
#include "writers/mp3_writer.h"

#include <lame/lame.h>

#include <stdexcept>

namespace mp3writer {

std::vector<std::uint8_t> EncodeMp3(const std::vector<std::int16_t>& samples, int channels, int rate,
                                    int kbps) {
    lame_t lame = lame_init();
    if (!lame)
        throw std::runtime_error("cannot start the MP3 encoder");
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_brate(lame, kbps);
    lame_set_mode(lame, channels == 2 ? JOINT_STEREO : MONO);
    lame_set_quality(lame, 5);
    // Without this LAME would reserve a leading information frame for the caller to fill in
    // afterwards.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("the MP3 encoder refused the format");
    }
    // Counts samples per channel; five stereo values make 2 frames and the odd one is dropped.
    const int frames = static_cast<int>(samples.size() / channels);
    // Room for LAME's worst case of 1.25 bytes per sample plus 7200, with 16384 more for the
    // flush: 22050 frames reserve 27562 + 7200 + 16384 = 51146 bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    // The interleaved call takes a non-const pointer, so it gets a copy.
    std::vector<std::int16_t> copy = samples;
    int written = 0;
    if (channels == 2)
        written = lame_encode_buffer_interleaved(lame, copy.data(), frames, out.data(),
                                                 static_cast<int>(out.size()));
    else
        written = lame_encode_buffer(lame, copy.data(), copy.data(), frames, out.data(),
                                     static_cast<int>(out.size()));
    if (written < 0) {
        lame_close(lame);
        throw std::runtime_error("MP3 encoding failed");
    }
    // Fetches the last frames LAME still buffers, appended right after the bytes already written;
    // it must run before lame_close.
    const int tail = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    lame_close(lame);
    if (tail < 0)
        throw std::runtime_error("MP3 encoding failed");
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

} // namespace mp3writer
