/*
 * Plays sounds through OpenAL, either on a real device or into memory through a loopback device.
 * Callers hold plain numbers: CreateBuffer and the voice makers return indexes into two tables,
 * and the other calls look the number up and ignore one that is not in use. Plain voices play a
 * buffer from the table, while stream voices own a queue of buffers that are freed as they finish.
 * Open must succeed before voices or buffers can be made, and Close makes their numbers void. One
 * recursive lock guards it all, so public methods may call each other.
 */
#include "platform/audio_output.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace platform {
namespace {

// A NaN would pass through std::clamp unchanged, so values that are not finite become 0 before
// they are clamped.
float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

class OpenAlOutput : public IAudioLoopback {
public:
    explicit OpenAlOutput(bool loopback) : loopback_(loopback) {}
    ~OpenAlOutput() override { Close(); }

    // Closes whatever was open, so buffers and voices of an earlier session are gone. A negative
    // index, or one past the end of the list, opens the default device.
    bool Open(int deviceIndex, int rate) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        Close();
        rate = std::clamp(rate, 8000, kMaxRate);
        if (loopback_) {
            device_ = alcLoopbackOpenDeviceSOFT(nullptr);
            if (!device_)
                return Fail("no loopback device");
            if (!alcIsRenderFormatSupportedSOFT(device_, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT))
                return Fail("loopback format refused");
        } else {
            const char* name = nullptr;
            std::string chosen;
            if (deviceIndex >= 0) {
                // A list of names, each ended by a 0, the last by two.
                const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
                for (int i = 0; list && *list; ++i) {
                    std::string entry(list);
                    if (i == deviceIndex) {
                        chosen = entry;
                        name = chosen.c_str();
                        break;
                    }
                    // Steps over the name and its ending zero. With the names "A" and "BC", index
                    // 1 is reached by moving 2 characters, and the empty name after "BC" ends the
                    // loop.
                    list += entry.size() + 1;
                }
            }
            device_ = alcOpenDevice(name);
            if (!device_)
                return Fail("cannot open the sound device");
        }
        // The context attributes are pairs of key and value, closed by the single 0 added last.
        std::vector<ALCint> attrs = {ALC_FREQUENCY, rate};
        if (loopback_) {
            attrs.insert(attrs.end(),
                         {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
        }
        // Head filtering would colour the sound, where a pan should only change the levels.
        if (alcIsExtensionPresent(device_, "ALC_SOFT_HRTF"))
            attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_FALSE});
#ifdef ALC_OUTPUT_MODE_SOFT
        // Plain pair-wise panning, so that a pan is a level difference.
        if (alcIsExtensionPresent(device_, "ALC_SOFT_output_mode"))
            attrs.insert(attrs.end(), {ALC_OUTPUT_MODE_SOFT, ALC_STEREO_BASIC_SOFT});
#endif
        efx_ = alcIsExtensionPresent(device_, "ALC_EXT_EFX") == ALC_TRUE;
        // One send per source is enough, because ApplySend uses only send 0.
        if (efx_)
            attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
        attrs.push_back(0);
        context_ = alcCreateContext(device_, attrs.data());
        if (!context_ || !alcMakeContextCurrent(context_)) {
            // Close destroys the context and the device in the right order; Fail then finds no
            // device and just records the reason.
            Close();
            return Fail("cannot create the sound context");
        }
        rate_ = rate;
        // Volume comes from the gains alone: neither distance nor movement may change it.
        alDistanceModel(AL_NONE);
        alDopplerFactor(0.0f);
        alListener3f(AL_POSITION, 0, 0, 0);
        // The listener looks along -z with +y up, so +x is to the right, which SetVoicePan relies
        // on.
        const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
        alListenerfv(AL_ORIENTATION, orientation);
        alListenerf(AL_GAIN, 1.0f);
        spatialize_ = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
        if (efx_) {
            alGenAuxiliaryEffectSlots(1, &slot_);
            alGenEffects(1, &effect_);
            // Without a working slot and effect the output still opens, only without reverb.
            if (alGetError() != AL_NO_ERROR) {
                efx_ = false;
            } else {
                alEffecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
                ApplyReverb();
            }
        }
        // Clears leftover errors so that later checks see only those of their own calls.
        alGetError();
        return true;
    }

    // The order matters: the context must be current for the deletions, sources go before the
    // buffers they hold, and the context goes before its device. The reverb level returns to 0,
    // while the two reverb times are kept for the next Open. With nothing open it only resets the
    // fields.
    void Close() override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (context_) {
            alcMakeContextCurrent(context_);
            for (Voice& v : voices_)
                if (v.used)
                    FreeSource(v);
            for (ALuint& b : buffers_)
                if (b)
                    alDeleteBuffers(1, &b);
            if (efx_) {
                alDeleteAuxiliaryEffectSlots(1, &slot_);
                alDeleteEffects(1, &effect_);
            }
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
        }
        if (device_)
            alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
        voices_.clear();
        buffers_.clear();
        slot_ = effect_ = 0;
        efx_ = false;
        reverbLevel_ = 0.0f;
    }

    bool IsOpen() const override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return context_ != nullptr;
    }
    std::string GetLastError() const override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return error_;
    }

    // Returns the table index of the new buffer, or -1 for an empty or unsupported sound or a
    // library error. The size limit is there because OpenAL takes the byte count as a signed
    // 32-bit number.
    int CreateBuffer(const PcmSound& pcm) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!context_ || (pcm.channels != 1 && pcm.channels != 2) || pcm.rate <= 0 || pcm.FrameCount() == 0 ||
            pcm.samples.size() * sizeof(std::int16_t) > 0x7FFFFFFF)
            return -1;
        ALuint buffer = 0;
        // Drops any older error, which the check below would take for a failure of this call.
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return -1;
        const std::size_t bytes =
            pcm.FrameCount() * static_cast<std::size_t>(pcm.channels) * sizeof(std::int16_t);
        alBufferData(buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.samples.data(),
                     static_cast<ALsizei>(bytes), pcm.rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return -1;
        }
        // Freed places are used again and the table does not shrink before Close, so the other
        // numbers stay valid.
        for (std::size_t i = 0; i < buffers_.size(); ++i)
            if (!buffers_[i]) {
                buffers_[i] = buffer;
                return static_cast<int>(i);
            }
        buffers_.push_back(buffer);
        return static_cast<int>(buffers_.size() - 1);
    }

    void DeleteBuffer(int buffer) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (buffer < 0 || buffer >= static_cast<int>(buffers_.size()) || !buffers_[buffer])
            return;
        alDeleteBuffers(1, &buffers_[buffer]);
        buffers_[buffer] = 0;
    }

    int CreateVoice() override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return NewVoice(false);
    }
    int CreateStreamVoice() override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return NewVoice(true);
    }

    // The place becomes free for the next voice, so an old number may later mean a different
    // voice.
    void DeleteVoice(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice)) {
            FreeSource(*v);
            v->used = false;
        }
    }

    // Stops the voice first, because OpenAL refuses to change the buffer of a playing source. A
    // number outside the table, or one already deleted, leaves the voice without a buffer. Stream
    // voices are skipped because their buffers come through the queue.
    void SetVoiceBuffer(int voice, int buffer) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        Voice* v = Get(voice);
        if (!v || v->stream)
            return;
        alSourceStop(v->source);
        v->started = false;
        ALuint b = 0;
        if (buffer >= 0 && buffer < static_cast<int>(buffers_.size()))
            b = buffers_[buffer];
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(b));
    }

    void SetVoiceVolume(int voice, int volume) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice))
            alSourcef(v->source, AL_GAIN, static_cast<float>(std::clamp(volume, 0, kMaxVolume)) / kMaxVolume);
    }

    void SetVoicePan(int voice, int pan) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // The pan is a direction on the listener's horizontal half circle:
        // 0 at the left ear, 127 at the right.
        if (Voice* v = Get(voice)) {
            // Pan 0 gives -90 degrees and the point (-1, 0, 0); pan 127 gives +90 degrees and (1,
            // 0, 0). Pan 64 lies about 0.7 degrees right of straight ahead. The distance is 1 for
            // every pan.
            const double angle =
                (static_cast<double>(std::clamp(pan, 0, kMaxPan)) / kMaxPan - 0.5) * std::numbers::pi;
            alSource3f(v->source, AL_POSITION, static_cast<float>(std::sin(angle)), 0.0f,
                       static_cast<float>(-std::cos(angle)));
        }
    }

    // Stream voices are left out, since their buffers have to finish so that they can be taken
    // back.
    void SetVoiceLoop(int voice, bool loop) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice); v && !v->stream)
            alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }

    void SetVoiceReverb(int voice, bool on) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice)) {
            v->reverb = on;
            ApplySend(*v);
        }
    }

    void SetVoicePosition(int voice, std::uint32_t frame) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice)) {
            // The offset is passed as a signed number, so larger frames are capped.
            alSourcei(v->source, AL_SAMPLE_OFFSET,
                      static_cast<ALint>(std::min<std::uint32_t>(frame, 0x7FFFFFFF)));
            alGetError(); // an offset past the end is refused and the voice starts at 0
        }
    }

    std::uint32_t GetVoicePosition(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        ALint offset = 0;
        if (Voice* v = Get(voice))
            alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
        return offset > 0 ? static_cast<std::uint32_t>(offset) : 0;
    }

    // Starts a stopped voice, restarts a playing one and continues a paused one, as alSourcePlay
    // does.
    void StartVoice(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice)) {
            // A position set before the start is kept by OpenAL for the play.
            alSourcePlay(v->source);
            v->started = true;
        }
    }

    void StopVoice(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice)) {
            alSourceStop(v->source);
            v->started = false;
        }
    }

    // Acts only on a playing voice, as ResumeVoice acts only on a paused one, so that a pause and
    // resume cannot set off a voice that was stopped or had ended.
    void PauseVoice(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice); v && State(*v) == AL_PLAYING)
            alSourcePause(v->source);
    }

    void ResumeVoice(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (Voice* v = Get(voice); v && State(*v) == AL_PAUSED)
            alSourcePlay(v->source);
    }

    // OpenAL reports the same stopped state for a voice that ran out and for one that was halted.
    // StopVoice clears `started`, so only the first counts as ended; a paused voice does not.
    bool HasVoiceEnded(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        Voice* v = Get(voice);
        return v && v->started && State(*v) == AL_STOPPED;
    }

    // The values are stored even when nothing is open or there are no effects. Open itself begins
    // with a level of 0, because it calls Close.
    void SetReverb(float level, float reflectTime, float decayTime) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        reverbLevel_ = std::clamp(Finite(level), 0.0f, 1.0f);
        reflectTime_ = Finite(reflectTime);
        decayTime_ = Finite(decayTime);
        if (context_ && efx_) {
            ApplyReverb();
            // Crossing a level of 0 connects or disconnects the reverb, so every voice in use has
            // its send set again.
            for (Voice& v : voices_)
                if (v.used)
                    ApplySend(v);
        }
    }

    // Each call makes a buffer of its own that never enters the buffer table; TakeProcessed or
    // FreeSource deletes it. OpenAL copies the samples, so the caller may reuse the sound at once.
    // Queuing does not start the voice.
    bool QueueStreamBuffer(int voice, const PcmSound& pcm) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        Voice* v = Get(voice);
        if (!v || !v->stream || (pcm.channels != 1 && pcm.channels != 2) || pcm.rate <= 0 ||
            pcm.FrameCount() == 0 || pcm.samples.size() * sizeof(std::int16_t) > 0x7FFFFFFF)
            return false;
        // Frees what has already played, so that a long stream does not pile up buffers.
        TakeProcessed(*v);
        ALuint buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return false;
        alBufferData(buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.samples.data(),
                     static_cast<ALsizei>(pcm.FrameCount() * pcm.channels * sizeof(std::int16_t)), pcm.rate);
        alSourceQueueBuffers(v->source, 1, &buffer);
        // One check covers both the filling and the queuing, and the buffer is deleted if either
        // failed.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return false;
        }
        return true;
    }

    // Finished buffers are taken off first, so the number covers only those waiting or playing.
    int GetQueuedStreamBuffers(int voice) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        Voice* v = Get(voice);
        if (!v || !v->stream)
            return 0;
        TakeProcessed(*v);
        ALint queued = 0;
        alGetSourcei(v->source, AL_BUFFERS_QUEUED, &queued);
        return queued;
    }

    // Works only on a loopback device, whose sound advances just by the frames asked for here.
    // `frames` needs room for two values per frame.
    bool Render(std::int16_t* frames, std::size_t frameCount) override {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!loopback_ || !device_ || frameCount > 0x7FFFFFFF)
            return false;
        alcRenderSamplesSOFT(device_, frames, static_cast<ALCsizei>(frameCount));
        return true;
    }

private:
    struct Voice {
        ALuint source = 0;
        bool used = false;
        bool stream = false;
        // Set by StartVoice and cleared by StopVoice or a new buffer; it stays set when the sound
        // runs out.
        bool started = false;
        bool reverb = false;
    };

    // Always returns false, so that Open can return it directly. It closes the device, so no
    // context may exist on it any more.
    bool Fail(const char* reason) {
        error_ = reason;
        if (device_)
            alcCloseDevice(device_);
        device_ = nullptr;
        return false;
    }

    // Null when nothing is open, or when the number is out of range or not in use. The pointer
    // holds only until the table grows or is cleared, so it is used under the lock and not kept.
    Voice* Get(int voice) {
        if (!context_ || voice < 0 || voice >= static_cast<int>(voices_.size()) || !voices_[voice].used)
            return nullptr;
        return &voices_[voice];
    }

    ALint State(const Voice& v) {
        ALint state = AL_INITIAL;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        return state;
    }

    int NewVoice(bool stream) {
        if (!context_)
            return -1;
        Voice v;
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR)
            return -1;
        v.used = true;
        v.stream = stream;
        // Volume and pan are ours: no distance, no Doppler, placed round the
        // listener's head.
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
        // A new voice is silent until its volume is set, and sits straight ahead until it is
        // panned.
        alSourcef(v.source, AL_GAIN, 0.0f);
        alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, -1.0f);
        // By default only mono sounds are placed in space; this makes the pan work on stereo
        // sounds too.
        if (spatialize_)
            alSourcei(v.source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
        ApplySend(v);
        alGetError();
        for (std::size_t i = 0; i < voices_.size(); ++i)
            if (!voices_[i].used) {
                voices_[i] = v;
                return static_cast<int>(i);
            }
        voices_.push_back(v);
        return static_cast<int>(voices_.size() - 1);
    }

    // Deletes the source and, for a stream voice, the buffers still in its queue. A plain voice's
    // buffer is only detached, since it belongs to the table and may serve other voices.
    void FreeSource(Voice& v) {
        alSourceStop(v.source);
        if (v.stream) {
            ALint queued = 0;
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            // A stopped source has played all it holds: every buffer is processed.
            while (queued-- > 0) {
                ALuint b = 0;
                alSourceUnqueueBuffers(v.source, 1, &b);
                alDeleteBuffers(1, &b);
            }
        }
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
        alGetError();
    }

    // Deletes the buffers a stream voice has finished with. They must leave the queue before they
    // can be deleted.
    void TakeProcessed(Voice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            alDeleteBuffers(1, &b);
        }
    }

    // Connects the voice to the reverb slot only if the voice wants it and the level is above 0.
    // It must be called again whenever either changes.
    void ApplySend(Voice& v) {
        if (!efx_)
            return;
        const ALint slot = v.reverb && reverbLevel_ > 0.0f ? static_cast<ALint>(slot_) : AL_EFFECTSLOT_NULL;
        alSource3i(v.source, AL_AUXILIARY_SEND_FILTER, slot, 0, AL_FILTER_NULL);
    }

    void ApplyReverb() {
        // OpenAL refuses values out of range and would keep the old ones, so both times are
        // clamped; a decay time of 0 becomes the shortest allowed.
        alEffectf(effect_, AL_REVERB_DECAY_TIME,
                  std::clamp(decayTime_, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
        alEffectf(effect_, AL_REVERB_REFLECTIONS_DELAY,
                  std::clamp(reflectTime_, AL_REVERB_MIN_REFLECTIONS_DELAY, AL_REVERB_MAX_REFLECTIONS_DELAY));
        // A slot takes a copy of the effect's settings when it is attached, so it has to be
        // attached again after each change.
        alAuxiliaryEffectSloti(slot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect_));
        alAuxiliaryEffectSlotf(slot_, AL_EFFECTSLOT_GAIN, reverbLevel_);
        alGetError();
    }

    bool loopback_ = false;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    int rate_ = 0;
    // True only while the reverb slot and effect exist; the code that uses them checks it first.
    bool efx_ = false;
    bool spatialize_ = false;
    ALuint slot_ = 0;
    ALuint effect_ = 0;
    float reverbLevel_ = 0.0f;
    float reflectTime_ = 0.0f;
    float decayTime_ = 0.0f;
    // The music thread feeds its stream voice while the main thread plays
    // samples and makes and frees movies' voices: the voice table and the
    // library's error state are shared.
    mutable std::recursive_mutex lock_;
    // The index is the voice number given to callers; places with `used` false are free.
    std::vector<Voice> voices_;
    // The index is the buffer number given to callers; 0 marks a free place.
    std::vector<ALuint> buffers_;
    std::string error_;
};

} // namespace

std::unique_ptr<IAudioOutput> CreateOpenAlOutput() {
    return std::make_unique<OpenAlOutput>(false);
}
std::unique_ptr<IAudioLoopback> CreateOpenAlLoopback() {
    return std::make_unique<OpenAlOutput>(true);
}

} // namespace platform
