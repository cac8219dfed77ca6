// What the map objects and the terrain ask of the sound manager. The sound
// subsystem implements this interface; until it is installed the program uses
// the quiet one, which plays nothing and answers -1 for every sound it is asked
// to start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the listener stands and which way it faces (horizontal only).
struct SoundListener {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facingX = 1.0f;
    float facingY = 0.0f;
};

// A sample's bytes inside the sound bank that holds it.
struct SoundSampleData {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

class ISoundManager {
public:
    virtual ~ISoundManager() = default;

    // Sound ids are -1 when nothing plays; StopSample answers -1 so that callers
    // store it back as their idle id.

    // Plays a non-positional sample: level 0..100, pan -100..100. A looped sound
    // without a free channel waits as pending.
    virtual int PlaySample(const std::string& name, int priority, int level, int pan, bool loop,
                           bool heightFade, bool speech) = 0;
    // Volume and pan follow the listener between the two distances.
    virtual int PlaySampleAt(const std::string& name, int priority, float x, float y, float z,
                             float minDistance, float maxDistance, bool loop, bool speech) = 0;
    // 0 when the id is unknown.
    virtual int SetSampleLevel(int id, int level, int pan) = 0;
    virtual int StopSample(int id) = 0;

    // The first open bank's copy of the sample; bytes null when none holds it.
    virtual SoundSampleData FindSample(const std::string& name) = 0;

    virtual SoundListener GetListener() = 0;

    // A sequence plays its files one after another; the last one loops.
    virtual int PlaySequence(const std::vector<std::string>& names, int priority, float x, float y, float z,
                             float minDistance, float maxDistance) = 0;
    // Moves a playing sound to a new position.
    virtual void MoveSample(int id, float x, float y, float z) = 0;
    // Whether the sound still plays or waits for a channel.
    virtual bool IsSamplePlaying(int id) = 0;
    // The channel a sound plays on, -1 when it has none (finished, stopped,
    // unknown or still waiting).
    virtual int GetChannel(int id) { return IsSamplePlaying(id) ? 0 : -1; }
    // Whether the sound waits for a channel.
    virtual bool GetPendingSound(int /*id*/) { return false; }
};

// A sound that has a channel or waits for one; -1 never does.
inline bool IsSoundBusy(ISoundManager& sounds, int id) {
    return id != -1 && (sounds.GetChannel(id) >= 0 || sounds.GetPendingSound(id));
}

// Plays nothing: every play answers -1, no sample is found, nothing plays.
class CQuietSoundManager final : public ISoundManager {
public:
    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool heightFade,
                   bool speech) override;
    int PlaySampleAt(const std::string& name, int priority, float x, float y, float z, float minDistance,
                     float maxDistance, bool loop, bool speech) override;
    int SetSampleLevel(int id, int level, int pan) override;
    int StopSample(int id) override;
    SoundSampleData FindSample(const std::string& name) override;
    SoundListener GetListener() override;
    int PlaySequence(const std::vector<std::string>& names, int priority, float x, float y, float z,
                     float minDistance, float maxDistance) override;
    void MoveSample(int id, float x, float y, float z) override;
    bool IsSamplePlaying(int id) override;

    // The listener it reports; the program may keep it at the camera.
    SoundListener listener;
};

// The sound manager the program's subsystems play through. Until the sound
// subsystem installs its own, this is a quiet manager. Install null to go back
// to the quiet one; the installer keeps ownership.
ISoundManager& GetSoundManager();
void InstallSoundManager(ISoundManager* manager);
