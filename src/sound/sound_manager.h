// The client's one sound output: 15 prioritised sample channels, flat or
// placed round the listener; looped sounds that lose their channel wait and
// resume where they stopped; a cache of samples read from the sound packs;
// random ambient sources and sound sequences. The output itself is a
// platform::IAudioOutput (OpenAL Soft in the program, a recording one in
// tests), and the clock and the random source are given so that tests can set
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio_output.h"
#include "sound/music_system.h"
#include "sound/sound_services.h"
#include "sound/sound_stream.h"

class CMappedResource;

struct SoundChannel {
    std::string name;
    int voice = -1;
    int volume = -1;
    int level = -1;
    int pan = -1;
    int priority = -1;
    bool playing = false;
    bool loop = false;
    bool speech = false;
    float duration = 0.0f;
    bool flat = false;
    bool heightFade = false;
    float position[3] = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int id = -1;
    std::uint64_t order = 0; // when its id was handed out
};

struct PendingSound {
    std::string name;
    int volume = 0;
    int level = 0;
    int pan = 0;
    int priority = 0;
    bool speech = false;
    float duration = 0.0f;
    bool flat = true;
    bool heightFade = false;
    float position[3] = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int id = -1;
    std::uint64_t order = 0;
    std::uint32_t samplePosition = 0; // frames
    bool mp3 = false;
};

struct SampleCacheEntry {
    std::string name;
    std::uint32_t size = 0; // bytes the cache counts: the WAV image, or the decoded MP3
    std::uint32_t lastUse = 0;
    int useCount = 0;
    int buffer = -1; // the output's buffer
    float duration = 0.0f;
    bool mp3 = false;
};

struct AmbientSoundSlot {
    bool active = false;
    std::vector<std::string> names;
    float position[3] = {0, 0, 0};
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    int minPause = -1;
    int maxPause = -1;
    std::uint32_t lastPlay = 0;
    bool silent = false; // a place or radius that is no number
};

// Chooses the next sound of a sequence from the previous index and the
// number of steps taken; negative ends it, bit 30 asks for a loop.
using SoundStepCallback = std::function<int(int previousIndex, int steps)>;

struct SoundSequence {
    bool active = false;
    std::vector<std::string> names;
    int currentId = -1;
    float position[3] = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int remaining = -1;
    int index = -1;
    int priority = -1;
    bool random = false;
    SoundStepCallback callback;
    int startCount = 0;
    int handle = -1;
};

class CSoundManager : public ISoundManager, public IMusicStream {
public:
    static constexpr int kChannelCount = 15;
    static constexpr int kAmbientSlotCount = 16;
    static constexpr int kSequenceCount = 8;
    static constexpr std::uint32_t kCacheLimit = 8388608;
    static constexpr std::uint32_t kCacheIdleMs = 60000;
    static constexpr std::int64_t kMaxPauseMs = 3600000;
    static constexpr int kLoopBit = 1 << 30;

    // The output is used only between Open and Close. The clock defaults to
    // the platform's wrapping millisecond clock; the random source to a
    // generator of the manager's own.
    explicit CSoundManager(std::unique_ptr<platform::IAudioOutput> output,
                           std::function<std::uint32_t()> clock = {},
                           std::function<std::uint32_t()> random = {});
    ~CSoundManager() override;
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    const char* GetClassName() const { return "CSoundManager"; }
    int GetClassCode() const { return 14; }

    // Output and channels.
    int Open(bool reverb, int deviceIndex, int rate);
    void Close();
    bool IsOpen() const { return opened_; }
    void Reset();
    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool heightFade,
                   bool speech, bool mp3);
    int PlaySampleAt(const std::string& name, int priority, float x, float y, float z, float minDistance,
                     float maxDistance, bool loop, bool speech) override;
    int ChangeSample(int id, int level, int pan);
    int MoveSample(int id, float x, float y, float z, float minDistance, float maxDistance);
    int StopSample(int id) override;
    // The channel that plays the id (released and null once it has ended).
    SoundChannel* FindChannel(int id);
    PendingSound* FindPendingSound(int id);
    void StopAll(bool stopStream);
    void Pause();
    void Resume();
    int SetSfxVolume(int volume);
    int SetSpeechVolume(int volume);
    int GetSfxVolume() const { return sfxVolume_; }
    int GetSpeechVolume() const { return speechVolume_; }
    void SetListener(float x, float y, float z, float dx, float dy, float dz);
    void SetReverb(float level, float reflectTime, float decayTime);
    // Swaps left and right, re-applying every pan.
    void SetReverseStereo(bool reverse);
    void Update();

    // The music stream. Open opens it and starts its thread (silent, and no
    // thread, without a stream voice or a decoder); Close joins the thread.
    // SetStreamSource: 1, or 0 when the marker registry is not valid; 1
    // while closed, when it is kept for the next Open.
    int SetStreamSource(const std::string& folder, const std::string& table);
    void SetStreamVolume(int volume);
    const std::string& GetStreamFolder() const { return streamFolder_; }
    const std::string& GetStreamTable() const { return streamTable_; }
    int GetStreamVolume() const { return streamVolume_; }
    int PlayStream(const std::string& track, int mode) override;
    void StopStream(int mode) override;
    std::string GetStreamTrack() override;
    void FadeStreamIn() override;
    void FadeStreamOut() override;
    bool WaitForStreamChange(int timeoutMs) override;
    SoundStream& GetStream() { return stream_; }
    // The output, for the music stream and movies' stream voices; null while closed.
    platform::IAudioOutput* GetOutput() { return opened_ ? output_.get() : nullptr; }

    // Packs and the cache.
    int AddPack(const std::string& fileName);
    void ClearPacks();
    // The first pack's copy; the caller gives it back through the pack's CloseFile.
    const std::uint8_t* FindInPacks(const std::string& name, int* size, CMappedResource** pack);
    void ListPackFiles(std::vector<std::string>& names, const char* pattern);
    std::uint64_t GetCacheTotal() const { return cacheTotal_; }
    // The cached names from most to least recently used.
    std::vector<std::string> GetCacheOrder() const;
    const SampleCacheEntry* FindCacheEntry(const std::string& name) const;
    int GetDecodeCount() const { return decodeCount_; }

    // Ambient slots and sequences.
    int AddAmbientSlot(const std::vector<std::string>& names, float x, float y, float z, float innerRadius,
                       float outerRadius, int minPause, int maxPause);
    void SetAmbientSlot(int slot, float x, float y, float z, float innerRadius, float outerRadius,
                        int minPause, int maxPause);
    int RemoveAmbientSlot(int slot);
    const AmbientSoundSlot& GetAmbientSlot(int slot) const { return ambient_[slot]; }
    int PlaySequence(const std::vector<std::string>& names, int priority, float x, float y, float z,
                     float minDistance, float maxDistance, bool random, int count,
                     SoundStepCallback callback);
    int MoveSequence(int handle, float x, float y, float z);
    int SetSequence(int handle, float x, float y, float z, float minDistance, float maxDistance,
                    int remaining);
    int StopSequence(int handle);
    const SoundSequence& GetSequence(int slot) const { return sequences_[slot]; }
    // Sets a sequence slot's start count, so that tests can reach its wrap.
    void SetSequenceStartCount(int slot, int count) { sequences_[slot].startCount = count; }

    const SoundChannel& GetChannelState(int index) const { return channels_[index]; }
    int GetPendingCount() const { return static_cast<int>(pending_.size()); }
    // Sets the next id handed out, so that tests can reach the wrap.
    void SetNextSoundId(int id) { nextId_ = id < 0 ? 0 : id; }

    // ISoundManager. The MP3 flag of a flat play follows the name's extension.
    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool heightFade,
                   bool speech) override;
    int SetSampleLevel(int id, int level, int pan) override { return ChangeSample(id, level, pan); }
    SoundSampleData FindSample(const std::string& name) override;
    SoundListener GetListener() override;
    int PlaySequence(const std::vector<std::string>& names, int priority, float x, float y, float z,
                     float minDistance, float maxDistance) override;
    void MoveSample(int id, float x, float y, float z) override;
    bool IsSamplePlaying(int id) override { return FindChannel(id) || FindPendingSound(id); }
    int GetChannel(int id) override;
    bool GetPendingSound(int id) override { return FindPendingSound(id) != nullptr; }

private:
    int FlatVolume(int level, bool heightFade, bool speech) const;
    float HeightFactor() const;
    void ComputePositional(const float position[3], float minDistance, float maxDistance, bool speech,
                           int& volume, int& pan) const;
    int LibraryPan(int pan) const;
    int ChooseChannel(int priority);
    void ReleaseChannel(SoundChannel& channel);
    void ApplyVolumeAndPan(SoundChannel& channel);
    void Recompute(SoundChannel& channel);
    int NextId();
    void StartOnChannel(SoundChannel& channel, SampleCacheEntry& entry, int id, std::uint64_t order,
                        std::uint32_t startFrame);
    // The cached sample, read and decoded when missing; null when no pack
    // holds it or it cannot be read.
    SampleCacheEntry* AcquireSample(const std::string& name, bool mp3);
    void MakeRoom(std::uint32_t size);
    void FreeEntry(std::list<SampleCacheEntry>::iterator it);
    void GiveBackUse(const std::string& name);
    void ReportRefused(const std::string& name, const std::string& reason);
    void RestartPending();
    bool StepSequence(SoundSequence& sequence);
    void StepSequences();
    void CheckAmbient();
    SoundSequence* FindSequence(int handle);
    void MoveSequenceSound(SoundSequence& sequence);
    std::uint32_t Now() const;
    std::uint32_t Random();

    std::unique_ptr<platform::IAudioOutput> output_;
    std::function<std::uint32_t()> clock_;
    std::function<std::uint32_t()> random_;
    bool opened_ = false;
    bool reverbEnabled_ = false;
    bool reverseStereo_ = false;
    float reverbLevel_ = 0.0f;
    float reflectTime_ = 0.0f;
    float decayTime_ = 0.0f;
    int sfxVolume_ = 100;
    int speechVolume_ = 100;
    float listener_[3] = {0, 0, 0};
    float direction_[3] = {1, 0, 0};
    int nextId_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::vector<SoundChannel> channels_;
    std::map<int, PendingSound> pending_;

    std::vector<std::unique_ptr<CMappedResource>> packs_;
    std::uint64_t cacheTotal_ = 0;
    std::vector<std::uint8_t> foundSample_;
    std::list<SampleCacheEntry> recency_;
    std::unordered_map<std::string, std::list<SampleCacheEntry>::iterator> cacheIndex_;
    std::set<std::string> refusedNames_;
    int decodeCount_ = 0;

    AmbientSoundSlot ambient_[kAmbientSlotCount];
    std::uint32_t lastAmbientCheck_ = 0;
    SoundSequence sequences_[kSequenceCount];

    std::string streamFolder_;
    std::string streamTable_;
    int streamVolume_ = 100;
    SoundStream stream_;
};
