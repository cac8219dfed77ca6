// The music stream's decoder: libmpg123 reading through the caller's reader.
#include "platform/audio_output.h"

#include <mpg123.h>

#include <cstdio>
#include <mutex>
#include <sys/types.h>

namespace platform {
namespace {

// Lets libmpg123 pull its input through the caller's read function and hands out 16-bit stereo at
// 44,100 Hz. The library keeps `this` as its reader handle, so the object must stay at its address
// while open.
class Mpg123Stream final : public IMp3Stream {
public:
    ~Mpg123Stream() override { Close(); }

    // Any earlier stream is closed first, so an object can be opened again. The size is needed for
    // seeks counted from the end.
    bool Open(ReadFunction read, std::int64_t size) override {
        Close();
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        if (!read || size <= 0)
            return false;
        int err = MPG123_OK;
        handle_ = mpg123_new(nullptr, &err);
        if (!handle_)
            return false;
        read_ = std::move(read);
        size_ = size;
        position_ = 0;
        mpg123_param(handle_, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
        mpg123_param(handle_, MPG123_FORCE_RATE, 44100, 0.0);
        mpg123_format_none(handle_);
        mpg123_format(handle_, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        // The thunks must be in place before the handle is opened; the `this` given to the open
        // call comes back to them as `self`.
        if (mpg123_replace_reader_handle(handle_, &Mpg123Stream::ReadThunk, &Mpg123Stream::SeekThunk, nullptr) !=
                MPG123_OK ||
            mpg123_open_handle(handle_, this) != MPG123_OK) {
            Close();
            return false;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        // Asking for the format makes the library read up to the first frame, so data without one
        // fails here rather than in Decode.
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
            Close();
            return false;
        }
        return true;
    }

    // A stereo sample pair takes 4 bytes, so a request for 4099 bytes is cut to 4096. Fewer bytes
    // than asked mean the end, damage or a closed stream.
    std::size_t Decode(std::uint8_t* out, std::size_t bytes) override {
        bytes -= bytes % 4;
        std::size_t total = 0;
        while (handle_ && total < bytes) {
            std::size_t done = 0;
            const int rc = mpg123_read(handle_, out + total, bytes - total, &done);
            total += done;
            if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
                // Success without any bytes would otherwise repeat for ever.
                if (done == 0 && rc == MPG123_OK)
                    break;
                continue;
            }
            break; // the end, or damage: what came is kept
        }
        return total - total % 4;
    }

    bool SeekToStart() override {
        return handle_ && mpg123_seek(handle_, 0, SEEK_SET) >= 0;
    }

    // The handle goes before the read function it calls through.
    void Close() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
            handle_ = nullptr;
        }
        read_ = nullptr;
    }

    bool IsOpen() const override { return handle_ != nullptr; }

private:
    // An offset of -1 asks the reader to go on from where it is, while SeekThunk passes a null
    // buffer, no count and a real offset.
    static ssize_t ReadThunk(void* self, void* buffer, size_t count) {
        auto* s = static_cast<Mpg123Stream*>(self);
        const std::int64_t got = s->read_(buffer, static_cast<std::int64_t>(count), -1);
        if (got < 0)
            return -1;
        s->position_ += got;
        return static_cast<ssize_t>(got);
    }
    // With a size of 1000, an offset of -128 from the end becomes 872. Targets outside 0 to the
    // size are refused and leave the position alone.
    static off_t SeekThunk(void* self, off_t offset, int whence) {
        auto* s = static_cast<Mpg123Stream*>(self);
        std::int64_t to = offset;
        if (whence == SEEK_CUR)
            to += s->position_;
        else if (whence == SEEK_END)
            to += s->size_;
        if (to < 0 || to > s->size_)
            return -1;
        s->read_(nullptr, 0, to);
        s->position_ = to;
        return static_cast<off_t>(to);
    }

    mpg123_handle* handle_ = nullptr;
    ReadFunction read_;
    std::int64_t size_ = 0;
    // The reader's current offset, tracked here so that relative seeks can be made absolute.
    std::int64_t position_ = 0;
};

} // namespace

std::unique_ptr<IMp3Stream> CreateMp3Stream() {
    return std::make_unique<Mpg123Stream>();
}

} // namespace platform
