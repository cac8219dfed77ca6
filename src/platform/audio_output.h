// The sound output: mixed voices that play PCM buffers with a volume and a
// pan, one reverb, and stream voices fed buffer by buffer. The sound manager
// speaks only to this interface; the program's output is OpenAL Soft, and
// tests give it a recording stand-in or OpenAL Soft's null, wave-file or
// loopback output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// 16-bit signed PCM, channels interleaved.
struct PcmSound {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;

    std::size_t FrameCount() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

class IAudioOutput {
public:
    static constexpr int kMaxRate = 44100;
    static constexpr int kMaxVolume = 127;
    static constexpr int kMaxPan = 127;

    virtual ~IAudioOutput() = default;

    // Opens device `deviceIndex` of the system's list, -1 for the default one,
    // mixing at `rate` (at most kMaxRate). False with GetLastError() set.
    virtual bool Open(int deviceIndex, int rate) = 0;
    // Frees every voice and buffer and closes the device.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string GetLastError() const = 0;

    // A sound the voices can play; -1 when it cannot be made (mono or stereo
    // only, a rate above 0, at least one frame).
    virtual int CreateBuffer(const PcmSound& pcm) = 0;
    // The buffer must not be attached to a voice.
    virtual void DeleteBuffer(int buffer) = 0;

    // A voice, -1 when none can be made. Voices start silent and detached.
    virtual int CreateVoice() = 0;
    virtual void DeleteVoice(int voice) = 0;
    // Stops the voice and attaches the buffer (-1 detaches).
    virtual void SetVoiceBuffer(int voice, int buffer) = 0;
    // 0..127; the gain is volume / 127.
    virtual void SetVoiceVolume(int voice, int volume) = 0;
    // 0 full left .. 127 full right.
    virtual void SetVoicePan(int voice, int pan) = 0;
    virtual void SetVoiceLoop(int voice, bool loop) = 0;
    // Whether the voice feeds the reverb.
    virtual void SetVoiceReverb(int voice, bool on) = 0;
    // Position in frames of the attached buffer.
    virtual void SetVoicePosition(int voice, std::uint32_t frame) = 0;
    virtual std::uint32_t GetVoicePosition(int voice) = 0;
    virtual void StartVoice(int voice) = 0;
    virtual void StopVoice(int voice) = 0;
    virtual void PauseVoice(int voice) = 0;
    virtual void ResumeVoice(int voice) = 0;
    // A started voice that has played out (never true for a looping one).
    virtual bool HasVoiceEnded(int voice) = 0;

    // The one reverb: level 0..1, reflect and decay times in seconds. Voices
    // feed it only while the level is above 0.
    virtual void SetReverb(float level, float reflectTime, float decayTime) = 0;

    // A stream voice plays buffers queued one after another; the voice
    // operations above apply to it too (SetVoiceBuffer excepted).
    virtual int CreateStreamVoice() = 0;
    // Copies the PCM to the end of the voice's queue; false when refused.
    virtual bool QueueStreamBuffer(int voice, const PcmSound& pcm) = 0;
    // Buffers still queued (played ones are taken off first).
    virtual int GetQueuedStreamBuffers(int voice) = 0;
};

// The program's output, on OpenAL Soft.
std::unique_ptr<IAudioOutput> CreateOpenAlOutput();

// OpenAL Soft's loopback device: nothing reaches a sound card; the mix is
// rendered on request into 16-bit stereo frames at the rate given to Open.
class IAudioLoopback : public IAudioOutput {
public:
    virtual bool Render(std::int16_t* frames, std::size_t frameCount) = 0;
};
std::unique_ptr<IAudioLoopback> CreateOpenAlLoopback();

// Decodes a whole MP3 image to 16-bit stereo at 44,100 Hz. False with a reason
// when the image holds no MP3 frame, or when its sound would exceed
// `maxBytes`.
bool DecodeMp3(const std::uint8_t* data, std::size_t size, PcmSound& out, std::string* error,
               std::size_t maxBytes = std::size_t{256} << 20);

// Decodes an MP3 file piece by piece through a reader the caller gives, to
// 16-bit stereo at 44,100 Hz whatever the file holds.
class IMp3Stream {
public:
    // Reads up to `length` bytes into `buffer` after seeking to `offset` when
    // it is 0 or more; the count read, 0 at the end or on an error.
    using ReadFunction = std::function<std::int64_t(void* buffer, std::int64_t length, std::int64_t offset)>;

    virtual ~IMp3Stream() = default;
    // Starts decoding the file of `size` bytes; false when it holds no MP3
    // frame the decoder can take.
    virtual bool Open(ReadFunction read, std::int64_t size) = 0;
    // Up to `bytes` bytes of sound (whole frames of 4 bytes); fewer at the
    // file's end.
    virtual std::size_t Decode(std::uint8_t* out, std::size_t bytes) = 0;
    // Back to the first frame; false when the file cannot go back.
    virtual bool SeekToStart() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};
std::unique_ptr<IMp3Stream> CreateMp3Stream();

} // namespace platform
