/*
 * Feeds a stream voice with decoded music and carries out track changes, loops and fades at exact
 * frames. Callers only record a request under streamLock_; Pass, run by the thread or by hand,
 * steps the fade, queues the spare buffer and has Refill decode the next one, which is where a
 * loop or a switch of track happens. State 0 is idle, 1 playing and 2 playing with a change
 * pending. Where both locks are needed, streamLock_ is taken before trackLock_.
 */
#include "sound/sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/clock.h"

// ---- deadlines ----

std::uint32_t MakeDeadline(std::uint32_t now, std::uint32_t delayMs) {
    const std::uint32_t d = now + delayMs;
    // The sum may wrap: 4294967290 + 6 gives 0, which would read as no deadline, so it becomes 2.
    return d <= 1 ? 2 : d;
}

bool DeadlineReached(std::uint32_t now, std::uint32_t deadline) {
    if (deadline == 1)
        return true;
    // With now 5 and deadline 4294967290 the difference is 11, so it has been reached. This holds
    // while the two lie less than 2^31 ms (about 24 days) apart.
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

// ---- the output's stream voice ----

namespace {

class OutputStreamVoice final : public IStreamVoice {
public:
    explicit OutputStreamVoice(platform::IAudioOutput& output) : output_(output) {
        voice_ = output_.CreateStreamVoice();
        if (voice_ >= 0) {
            // The voice starts silent; SoundStream::Open sets the real volume.
            output_.SetVoiceVolume(voice_, 0);
            output_.SetVoicePan(voice_, 64);
        }
    }
    ~OutputStreamVoice() override {
        if (voice_ >= 0) {
            output_.StopVoice(voice_);
            output_.DeleteVoice(voice_);
        }
    }
    bool IsValid() const { return voice_ >= 0; }

    int ReadyBuffer() override {
        // Played buffers leave the queue; the two take turns.
        return output_.GetQueuedStreamBuffers(voice_) < 2 ? next_ : -1;
    }
    void LoadBuffer(int n, const std::uint8_t* data, std::size_t bytes) override {
        (void)n;
        // The buffer number is not needed, because the output's queue keeps the order. A full
        // buffer of 35280 bytes becomes 17640 samples, or 8820 stereo frames, which last 200 ms.
        pcm_.channels = 2;
        pcm_.rate = 44100;
        pcm_.samples.resize(bytes / 2);
        std::memcpy(pcm_.samples.data(), data, pcm_.samples.size() * 2);
        output_.QueueStreamBuffer(voice_, pcm_);
        next_ ^= 1;
        // While paused the buffer is only queued, so loading does not start the voice behind the
        // pause.
        if ((!started_ || output_.HasVoiceEnded(voice_)) && !paused_) {
            output_.StartVoice(voice_); // a voice that ran dry starts again
            started_ = true;
        }
    }
    void SetVolume(int volume) override { output_.SetVoiceVolume(voice_, volume); }
    void Pause() override {
        paused_ = true;
        output_.PauseVoice(voice_);
    }
    void Resume() override {
        paused_ = false;
        output_.ResumeVoice(voice_);
    }

private:
    platform::IAudioOutput& output_;
    int voice_ = -1;
    int next_ = 0;
    bool started_ = false;
    bool paused_ = false;
    platform::PcmSound pcm_;
};

} // namespace

std::unique_ptr<IStreamVoice> CreateOutputStreamVoice(platform::IAudioOutput& output) {
    auto voice = std::make_unique<OutputStreamVoice>(output);
    if (!voice->IsValid())
        return nullptr;
    return voice;
}

// ---- the fade ----

int StreamFade::VolumeOf(int level, float factor) {
    // Level 100 at factor 1 gives 127; level 50 at factor 0.5 gives 31.75, rounded to 32.
    const long v = std::lround(static_cast<double>(level) * factor * 1.27);
    return static_cast<int>(std::clamp<long>(v, 0, 127));
}

void StreamFade::Reset() {
    // The level stays as the user set it; only the fade goes back to full.
    factor = 1.0f;
    mode = 0;
    fadedOut = false;
    deadline = 0;
    volume = VolumeOf(level, 1.0f);
}

void StreamFade::Start(int fadeMode) {
    mode = fadeMode;
    fadedOut = false;
    // One step is taken per pass, so a full fade needs about 96 passes, or 9.6 seconds at 100 ms
    // each. The factor is not touched here, so a new fade continues from wherever the last one
    // stood.
    step = 1.0f / 96.0f;
    deadline = 0;
}

void StreamFade::Step(std::uint32_t now) {
    const std::uint32_t d = deadline;
    // An expired deadline overrides any fade and brings back full volume. Reset also clears it, so
    // it fires once.
    if (d != 0 && DeadlineReached(now, d)) {
        Reset();
        return;
    }
    float f = factor;
    switch (mode.load()) {
    case 1:
        f += step;
        if (f >= 1.0f) {
            f = 1.0f;
            mode = 0;
        }
        break;
    case 2:
        f -= step;
        if (f <= 0.0f) {
            f = 0.0f;
            mode = 0;
            // Refill waits for this flag before it makes a mode 2 change.
            fadedOut = true;
        }
        break;
    default:
        break;
    }
    factor = f;
    volume = VolumeOf(level, f);
}

// ---- the stream ----

SoundStream::SoundStream(std::function<std::uint32_t()> clock) : clock_(std::move(clock)) {
    for (auto& b : buffers_)
        b.assign(kBufferBytes, 0);
}

SoundStream::~SoundStream() {
    Close();
}

std::uint32_t SoundStream::Now() const {
    return clock_ ? clock_() : GetMillisecondTime();
}

bool SoundStream::Open(std::unique_ptr<IStreamVoice> voice, std::unique_ptr<platform::IMp3Stream> decoder) {
    // Close runs before the lock is taken, since it joins the thread and a pass in progress needs
    // that lock to finish. It also runs before the arguments are checked, so a failed Open leaves
    // the stream closed.
    Close();
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    if (!voice || !decoder)
        return false;
    voice_ = std::move(voice);
    decoder_ = std::move(decoder);
    for (auto& b : buffers_)
        std::fill(b.begin(), b.end(), std::uint8_t{0});
    // Slots 0 and 1 name the buffers queued in the voice and slot 2 the spare; later only these
    // indexes are swapped, not the audio data.
    slots_[0] = 0;
    slots_[1] = 1;
    slots_[2] = 2;
    position_ = 0;
    SetState(0);
    pendingMode_ = 4;
    fade_.Reset();
    voice_->SetVolume(fade_.volume);
    return true;
}

void SoundStream::Close() {
    StopThread();
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    CloseTrack();
    voice_.reset();
    decoder_.reset();
    SetState(0);
    std::lock_guard<std::mutex> track(trackLock_);
    currentTrack_.clear();
}

bool SoundStream::SetSource(const std::string& folder, const std::string& registryPath) {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    folder_ = folder;
    if (folder_.empty() || folder_.back() != '\\')
        folder_ += '\\';
    return markers_.IsValid(registryPath.c_str()) == 1;
}

std::string SoundStream::TrackPath(const std::string& name) const {
    // A plain file name only: no folder parts, no drive, nothing that climbs.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\/:") != std::string::npos)
        return {};
    return folder_ + name;
}

void SoundStream::SetState(int state) {
    state_ = state;
}

int SoundStream::Play(const std::string& name, int mode) {
    if (!voice_)
        return 0; // no decoder: music stays silent
    // At level 0 the request is accepted but dropped, so raising the level later does not start
    // it.
    if (fade_.level == 0)
        return 1;
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    const int state = state_;
    // An idle stream has no end, fade or marker to wait for.
    if (state == 0)
        mode = 4;
    // Asking for the track that already plays cancels the pending change, and a fade-out begun for
    // it is turned into a fade-in.
    if (state != 0 && !name.empty() && name == GetTrack()) {
        SetState(1);
        if (pendingMode_ == 2)
            fade_.Start(1);
        return 1;
    }
    // A request already pending for the same track is replaced only by a higher mode: a pending 4
    // stays when 1 is asked for, but a pending 1 gives way to 4.
    if (state == 2 && name == nextTrack_ && pendingMode_ >= mode)
        return 1;
    int target = 0;
    switch (mode) {
    case 1:
        // No frame triggers this change; Refill makes it when the decoder runs out of data.
        target = kNoFrame;
        break;
    case 2:
        fade_.Start(2);
        target = kNoFrame;
        break;
    case 3: {
        // The spare at position_ is already decoded, so the earliest frame that can still be
        // changed is one buffer later. With position 8820 that is 17640: of the markers 10000 and
        // 20000, the second is taken.
        const std::int64_t p = std::int64_t(position_) + kFramesPerBuffer;
        if (switchMarkers_.empty()) {
            mode = 1;
            target = kNoFrame;
            break;
        }
        auto it = std::find_if(switchMarkers_.begin(), switchMarkers_.end(),
                               [p](std::int32_t m) { return m >= p; });
        if (it != switchMarkers_.end() && *it != -1) {
            target = *it;
        } else {
            if (switchMarkers_.front() == -1)
                return 1;
            // Every marker lies behind, so the first one is used and reached after the track
            // starts over.
            target = switchMarkers_.front();
        }
        break;
    }
    case 4:
        // Pass moves position_ by one buffer before it refills, so the target then equals the
        // position and the new track starts at the buffer's first frame.
        target = static_cast<int>(std::min<std::int64_t>(std::int64_t(position_) + kFramesPerBuffer, kNoFrame));
        break;
    default:
        return 1;
    }
    pendingMode_ = mode;
    nextTrack_ = name;
    target_ = target;
    SetState(2);
    return 1;
}

void SoundStream::Stop(int mode) {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    if (state_ == 0)
        return;
    if (mode != 4) {
        // An empty name gives no path, so SwitchTrack ends in silence and state 0 when the change
        // comes due.
        Play(std::string(), mode);
        return;
    }
    CloseTrack();
    SetState(0);
    {
        std::lock_guard<std::mutex> track(trackLock_);
        currentTrack_.clear();
    }
    fade_.Start(2);
    // Set after Start, which clears the deadline. After two seconds the volume returns to full, so
    // the fade-out does not linger over a later track.
    fade_.deadline = MakeDeadline(Now(), 2000);
    passDone_.notify_all();
}

void SoundStream::SetVolume(int level) {
    level = std::clamp(level, 0, 100);
    fade_.level = level;
    // The voice itself receives the new volume in the next pass.
    fade_.volume = StreamFade::VolumeOf(level, fade_.factor);
    if (level == 0 && voice_)
        Stop(4);
}

std::string SoundStream::GetTrack() const {
    // This lock is separate from streamLock_, so asking for the name does not wait for a pass that
    // is decoding.
    std::lock_guard<std::mutex> track(trackLock_);
    const int state = state_;
    return state == 1 || state == 2 ? currentTrack_ : std::string();
}

void SoundStream::FadeIn() {
    if (voice_)
        fade_.Start(1);
}

void SoundStream::FadeOut() {
    if (voice_)
        fade_.Start(2);
}

int SoundStream::GetPosition() const {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    return position_;
}
int SoundStream::GetTarget() const {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    return target_;
}
int SoundStream::GetPendingMode() const {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    return pendingMode_;
}
int SoundStream::GetLoopEnd() const {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    return loopEnd_;
}
std::string SoundStream::GetNextTrack() const {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    return nextTrack_;
}

void SoundStream::Pass() {
    {
        std::lock_guard<std::recursive_mutex> lock(streamLock_);
        if (!voice_)
            return;
        // The fade goes first so that a fade-out ending in this pass is already seen by Refill
        // below.
        fade_.Step(Now());
        voice_->SetVolume(fade_.volume);
        // Both queued buffers may have played since the last pass, so up to two are replaced.
        for (int guard = 0; guard < 2; ++guard) {
            const int n = voice_->ReadyBuffer();
            if (n < 0 || n > 1)
                break;
            // The spare decoded earlier is queued at once and the played buffer becomes the new
            // spare. Decoding comes after queuing, so its time does not hold up the voice.
            std::swap(slots_[2], slots_[n]);
            // The position is the frame at which the new spare starts. The cap keeps the end of
            // the buffer from passing kNoFrame, which therefore never counts as a reached target.
            position_ = static_cast<int>(std::min<std::int64_t>(std::int64_t(position_) + kFramesPerBuffer,
                                                                 kNoFrame - kFramesPerBuffer));
            voice_->LoadBuffer(n, buffers_[slots_[n]].data(), kBufferBytes);
            Refill(buffers_[slots_[2]].data());
        }
    }
    // The state has changed by now; taking waitLock_ before notifying keeps the change from
    // slipping between a waiter's check and its sleep.
    std::lock_guard<std::mutex> wait(waitLock_);
    passDone_.notify_all();
}

std::size_t SoundStream::DecodeInto(std::uint8_t* out, std::size_t bytes) {
    if (!decoder_ || !decoder_->IsOpen() || bytes == 0)
        return 0;
    return std::min(decoder_->Decode(out, bytes), bytes);
}

void SoundStream::Refill(std::uint8_t* buffer) {
    const int F = kFramesPerBuffer;
    const int b = kBytesPerFrame;
    const int state = state_;
    if (state == 0) {
        std::memset(buffer, 0, kBufferBytes);
        return;
    }
    enum class Second { kNone, kLoop, kSwitch };
    // The buffer is built in two parts: firstFrames of the current track, then silence, the track
    // from its start, or the next track.
    int firstFrames = F;
    Second second = Second::kNone;
    const std::int64_t end = std::int64_t(position_) + F;
    if (state == 2 && pendingMode_ == 2 && fade_.fadedOut) {
        firstFrames = 0;
        second = Second::kSwitch;
        // The factor is still 0 after the fade-out; this deadline brings it back to full for the
        // new track about four seconds later, unless a new fade is started first.
        fade_.deadline = MakeDeadline(Now(), 4000);
    } else if (state == 1 || (state == 2 && target_ > loopEnd_)) {
        if (position_ <= loopEnd_ && loopEnd_ < end) {
            // With position 17640 and loop marker 20000, 2360 frames come before the loop. The
            // position then becomes -2360, and the next pass makes it 6460, just the number of
            // frames played since the restart.
            firstFrames = loopEnd_ - position_;
            second = Second::kLoop;
        }
    } else if (state == 2) {
        if (position_ <= target_ && target_ < end) {
            firstFrames = target_ - position_;
            second = Second::kSwitch;
        }
    }
    std::size_t done = 0;
    const bool decoding = decoder_ && decoder_->IsOpen();
    if (!decoding) {
        // An idle stream has its decoder closed, so a first request is taken on the next refill
        // whatever its target is.
        second = Second::kSwitch;
    } else if (firstFrames > 0) {
        const std::size_t want = std::size_t(firstFrames) * b;
        std::size_t got = DecodeInto(buffer, want);
        if (got < want) {
            // The file has ended and the change was waiting for that, so the next track follows
            // directly after the last decoded byte.
            if (state == 2 && pendingMode_ == 1) {
                done = got;
                second = Second::kSwitch;
            } else {
                // The track loops. The position stays the frame of the
                // spare's start, so the frames after the loop count from 0.
                decoder_->SeekToStart();
                position_ = -static_cast<int>(got / b);
                got += DecodeInto(buffer + got, want - got);
                // A track too short to fill the gap even after restarting is padded with silence.
                std::memset(buffer + got, 0, want - got);
                done = want;
            }
        } else {
            done = want;
        }
    }
    const std::size_t rest = kBufferBytes - done;
    if (second == Second::kNone) {
        if (rest > 0)
            std::memset(buffer + done, 0, rest);
        return;
    }
    if (second == Second::kLoop) {
        decoder_->SeekToStart();
        position_ = -static_cast<int>(done / b);
        const std::size_t got = DecodeInto(buffer + done, rest);
        std::memset(buffer + done + got, 0, rest - got);
        return;
    }
    SwitchTrack(buffer + done, rest);
}

void SoundStream::CloseTrack() {
    // The decoder reads through trackFile_, so it is closed before the file.
    if (decoder_)
        decoder_->Close();
    trackFile_.Close();
    fileSize_ = 0;
    filePosition_ = 0;
}

void SoundStream::SwitchTrack(std::uint8_t* out, std::size_t bytes) {
    filePosition_ = 0;
    // Idle is the state left behind if the next track cannot be opened; success sets 1 below.
    SetState(0);
    const std::string path = TrackPath(nextTrack_);
    CloseTrack();
    int size = 0;
    bool opened = !path.empty() && trackFile_.Open(path.c_str(), &size) == 1 && size > 0;
    if (opened) {
        fileSize_ = size;
        // The decoder pulls its data through this callback, which holds a pointer to the stream,
        // so it must not outlive it.
        opened = decoder_->Open(
            [this](void* data, std::int64_t length, std::int64_t offset) {
                return ReadTrackFile(data, length, offset);
            },
            fileSize_);
    }
    if (!opened) {
        std::memset(out, 0, bytes);
        CloseTrack();
        std::lock_guard<std::mutex> track(trackLock_);
        currentTrack_.clear();
        return;
    }
    SetState(1);
    {
        std::lock_guard<std::mutex> track(trackLock_);
        currentTrack_ = nextTrack_;
    }
    // Markers belong to one track. Without a registry both lists stay empty: the track loops at
    // its end and a mode 3 request turns into mode 1.
    switchMarkers_.clear();
    loopMarkers_.clear();
    if (markers_.IsOpen()) {
        markers_.GetIntArray(nextTrack_.c_str(), "Markers1", switchMarkers_);
        markers_.GetIntArray(nextTrack_.c_str(), "Markers2", loopMarkers_);
    }
    loopEnd_ = loopMarkers_.empty() ? kNoFrame : loopMarkers_.front();
    target_ = -1;
    // As after a loop: the position is the frame of the spare's start, so a
    // track that begins inside the buffer starts before it, and its markers
    // fall on the frames they name.
    position_ = -static_cast<int>((kBufferBytes - bytes) / kBytesPerFrame);
    const std::size_t got = DecodeInto(out, bytes);
    std::memset(out + got, 0, bytes - got);
}

std::int64_t SoundStream::ReadTrackFile(void* buffer, std::int64_t length, std::int64_t offset) {
    // A negative offset means reading on from where the last read ended.
    if (offset >= 0) {
        if (trackFile_.Seek(offset, 0) < 0)
            return 0;
        filePosition_ = offset;
    }
    // Reads stop at the end of the file: at position 900 of 1000, a request for 4096 bytes gets
    // 100. A result of 0 stands for the end as well as for a failed seek or read.
    length = std::clamp<std::int64_t>(length, 0, std::max<std::int64_t>(fileSize_ - filePosition_, 0));
    if (length == 0 || !buffer)
        return 0;
    const std::int64_t got = trackFile_.Read(buffer, length);
    if (got <= 0)
        return 0;
    filePosition_ += got;
    return got;
}

void SoundStream::PauseVoice() {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    if (voice_)
        voice_->Pause();
}

void SoundStream::ResumeVoice() {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    if (voice_)
        voice_->Resume();
}

bool SoundStream::WaitForChange(int timeoutMs) {
    std::unique_lock<std::mutex> wait(waitLock_);
    // Only waitLock_ is involved, so passes go on meanwhile. The condition is checked again on
    // every wake-up, since passes also notify when nothing has changed.
    return passDone_.wait_for(wait, std::chrono::milliseconds(timeoutMs), [this] { return state_ != 2; });
}

void SoundStream::StartThread() {
    if (thread_.joinable() || !voice_)
        return;
    // Cleared before the thread starts, or the value left by an earlier StopThread would end the
    // loop at once.
    stop_ = false;
    thread_ = std::thread([this] { ThreadLoop(); });
}

void SoundStream::StopThread() {
    if (!thread_.joinable())
        return;
    stop_ = true;
    // Waits for a running pass to finish, so the caller must not hold streamLock_.
    thread_.join();
}

void SoundStream::ThreadLoop() {
    using Clock = std::chrono::steady_clock;
    // Set one period back so that the first pass runs without delay.
    auto last = Clock::now() - std::chrono::milliseconds(kPassMs);
    while (!stop_) {
        const auto now = Clock::now();
        const auto next = last + std::chrono::milliseconds(kPassMs);
        if (now < next)
            std::this_thread::sleep_for(next - now);
        // Taken after the sleep, so a late pass shifts the following ones instead of causing a
        // burst to catch up.
        last = Clock::now();
        // A stop asked for during the sleep ends the loop without another pass.
        if (stop_)
            break;
        Pass();
    }
}
