/*
 * Decodes a whole MP3 image held in memory into 16-bit stereo samples with libmpg123. The image is
 * fed in one piece and then read back in chunks, which are appended to the caller's sound until
 * the decoder asks for more input or reports the end. A failure empties the sound and gives a
 * reason, but damage after some decoded audio counts as the end.
 */
#include "platform/audio_output.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace platform {

bool DecodeMp3(const std::uint8_t* data, std::size_t size, PcmSound& out, std::string* error,
               std::size_t maxBytes) {
    auto fail = [&](const char* reason) {
        if (error)
            *error = reason;
        out = {};
        return false;
    };
    // Sets the library up once, even when several threads make their first call together.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    out = {};
    if (!data || size == 0)
        return fail("empty MP3 image");
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return fail("cannot start the MP3 decoder");
    // Frees the handle on every way out, the failures included.
    struct Closer {
        mpg123_handle* h;
        ~Closer() { mpg123_delete(h); }
    } closer{mh};
    // Every sample comes out as 16-bit stereo at 44,100 Hz, whatever the file.
    mpg123_param(mh, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_FORCE_RATE, 44100, 0.0);
    // Clearing the table of accepted formats first leaves the one set next as the only possible
    // output.
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK)
        return fail("cannot start the MP3 decoder");
    if (mpg123_feed(mh, data, size) != MPG123_OK)
        return fail("the MP3 decoder refused the image");
    std::vector<unsigned char> chunk(65536);
    std::size_t total = 0;
    bool any = false;
    for (;;) {
        std::size_t done = 0;
        int rc = mpg123_read(mh, chunk.data(), chunk.size(), &done);
        if (done > 0) {
            // The limit is on decoded bytes, not on the size of the image; passing it discards
            // what was already decoded.
            if (total + done > maxBytes)
                return fail("the MP3 sound is too long");
            const std::size_t samples = done / sizeof(std::int16_t);
            const std::size_t at = out.samples.size();
            out.samples.resize(at + samples);
            std::memcpy(out.samples.data() + at, chunk.data(), samples * sizeof(std::int16_t));
            total += done;
            any = true;
        }
        // A format notice is not an end, and bytes that came with it were already kept above.
        if (rc == MPG123_NEW_FORMAT)
            continue;
        if (rc == MPG123_OK)
            continue;
        // MPG123_NEED_MORE: the whole image has been fed and read.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE)
            break;
        if (rc == MPG123_ERR && any)
            break; // damage after good frames: keep what was decoded
        return fail("the MP3 image cannot be decoded");
    }
    // A frame half-filled at the end of the image holds an odd tail.
    out.samples.resize(out.samples.size() / 2 * 2);
    if (out.samples.empty())
        return fail("the image holds no MP3 frame");
    out.channels = 2;
    out.rate = 44100;
    return true;
}

} // namespace platform
