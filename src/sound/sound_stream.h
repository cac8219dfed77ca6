// The music stream: one MP3 track at a time, decoded piece by piece on a
// thread of its own into a stream voice of three buffers (two queued, one
// spare). A request names the next track and when the change may happen: at
// the end of the file (1), after a fade-out (2), at the next switch marker
// (3) or at once (4). Tracks loop at their loop marker or their end; the
// markers come from the marker registry ("streamsn.reg"), in frames at 44,100
// Hz. The stream's volume is its level times a fade factor.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_registry.h"
#include "foundation/resource_pack.h"
#include "platform/audio_output.h"

// The output sample as the stream sees it: two queued buffers it refills.
class IStreamVoice {
public:
    virtual ~IStreamVoice() = default;
    // A queued buffer (0 or 1) that has played and may be loaded again; -1
    // while both are still queued.
    virtual int ReadyBuffer() = 0;
    // Queues `bytes` of 16-bit stereo as buffer n; a voice that ran dry starts again.
    virtual void LoadBuffer(int n, const std::uint8_t* data, std::size_t bytes) = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

// A stream voice of the sound output.
std::unique_ptr<IStreamVoice> CreateOutputStreamVoice(platform::IAudioOutput& output);

// A deadline on the wrapping millisecond clock: 0 none, 1 at once; a
// computed 0 or 1 becomes 2.
std::uint32_t MakeDeadline(std::uint32_t now, std::uint32_t delayMs);
// Whether `now` has reached `deadline` (1 always has), by the signed
// difference so that the clock's wrap does not matter.
bool DeadlineReached(std::uint32_t now, std::uint32_t deadline);

struct StreamFade {
    // Written by the main thread and read by the stream thread.
    std::atomic<int> level{100};
    std::atomic<int> volume{127};
    std::atomic<float> factor{1.0f};
    std::atomic<float> step{0.0f};
    std::atomic<int> mode{0}; // 0 none, 1 in, 2 out
    std::atomic<bool> fadedOut{false};
    std::atomic<std::uint32_t> deadline{0};

    void Reset();
    // One pass: the deadline, then the fade; the volume follows.
    void Step(std::uint32_t now);
    void Start(int fadeMode);
    static int VolumeOf(int level, float factor);
};

class SoundStream {
public:
    static constexpr int kFramesPerBuffer = 8820;
    static constexpr int kBytesPerFrame = 4;
    static constexpr int kBufferBytes = kFramesPerBuffer * kBytesPerFrame;
    static constexpr int kNoFrame = INT_MAX;
    static constexpr std::uint32_t kPassMs = 100;

    // The clock is the platform's wrapping millisecond clock unless given.
    explicit SoundStream(std::function<std::uint32_t()> clock = {});
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Takes the voice and the decoder; false, and nothing kept, when either
    // is missing.
    bool Open(std::unique_ptr<IStreamVoice> voice, std::unique_ptr<platform::IMp3Stream> decoder);
    // Stops the thread and lets go of the voice, the decoder and the track.
    void Close();
    bool IsOpen() const { return voice_ != nullptr; }

    // The folder (a "\" is added when missing) and the marker registry; false
    // when the registry is not valid.
    bool SetSource(const std::string& folder, const std::string& registryPath);
    const std::string& GetFolder() const { return folder_; }

    // Asks for a track; 1, or 0 while no decoder is there.
    int Play(const std::string& name, int mode);
    void Stop(int mode);
    void SetVolume(int level);
    int GetVolume() const { return fade_.level.load(); }
    // The playing track, empty while idle.
    std::string GetTrack() const;
    void FadeIn();
    void FadeOut();

    // One pass of the thread: fade, buffers played handed back refilled.
    void Pass();
    void StartThread();
    void StopThread();
    bool IsThreadRunning() const { return thread_.joinable(); }
    void PauseVoice();
    void ResumeVoice();

    // Waits until a pending change is taken (the state leaves 2), at most
    // `timeoutMs`; false when it is still pending.
    bool WaitForChange(int timeoutMs);

    int GetState() const { return state_.load(); }
    int GetPosition() const;
    int GetTarget() const;
    int GetPendingMode() const;
    int GetLoopEnd() const;
    std::string GetNextTrack() const;
    const StreamFade& GetFade() const { return fade_; }
    // The path the stream folder and a track name make; empty unless the
    // name is a plain file name.
    std::string TrackPath(const std::string& name) const;

private:
    void Refill(std::uint8_t* buffer);
    std::size_t DecodeInto(std::uint8_t* out, std::size_t bytes);
    void SwitchTrack(std::uint8_t* out, std::size_t bytes);
    void CloseTrack();
    std::int64_t ReadTrackFile(void* buffer, std::int64_t length, std::int64_t offset);
    void SetState(int state);
    std::uint32_t Now() const;
    void ThreadLoop();

    std::function<std::uint32_t()> clock_;
    std::unique_ptr<IStreamVoice> voice_;
    std::unique_ptr<platform::IMp3Stream> decoder_;

    mutable std::recursive_mutex streamLock_;
    mutable std::mutex trackLock_;
    std::mutex waitLock_;
    std::condition_variable passDone_;

    std::atomic<int> state_{0};
    std::vector<std::uint8_t> buffers_[3];
    int slots_[3] = {0, 1, 2};
    int position_ = 0;
    int target_ = 0;
    int loopEnd_ = kNoFrame;
    int pendingMode_ = 4;
    std::string currentTrack_;
    std::string nextTrack_;
    std::vector<std::int32_t> switchMarkers_;
    std::vector<std::int32_t> loopMarkers_;
    StreamFade fade_;

    std::string folder_;
    CFileRegistry markers_;
    CResourceStream trackFile_;
    std::int64_t fileSize_ = 0;
    std::int64_t filePosition_ = 0;

    std::thread thread_;
    std::atomic<bool> stop_{false};
};
