// Stands in for the sound output until the sound subsystem exists: it plays
// nothing, but hands out ids, keeps each sample "playing" for a fixed time on
// a millisecond clock, records every request, and writes one line per
// sample to the "event" log channel. Callers that keep a sound from
// overlapping itself, or wait for a phrase to end, behave as with real
// output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/sound_services.h"

class CStandInSoundManager final : public ISoundManager {
public:
    static constexpr std::uint32_t kDefaultLengthMs = 1500;

    enum class RequestKind { kPlay, kPlayAt, kSequence, kStop };

    struct Request {
        RequestKind kind = RequestKind::kPlay;
        int id = -1;
        std::string name;
        int priority = 0;
        int level = 0;
        int pan = 0;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        bool loop = false;
        bool speech = false;
    };

    // The clock is the platform's wrapping millisecond clock unless given.
    explicit CStandInSoundManager(std::function<std::uint32_t()> clock = {},
                                  std::uint32_t lengthMs = kDefaultLengthMs);

    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool heightFade,
                   bool speech) override;
    int PlaySampleAt(const std::string& name, int priority, float x, float y, float z, float minDistance,
                     float maxDistance, bool loop, bool speech) override;
    int SetSampleLevel(int id, int level, int pan) override;
    int StopSample(int id) override;
    SoundSampleData FindSample(const std::string& name) override;
    SoundListener GetListener() override { return listener; }
    int PlaySequence(const std::vector<std::string>& names, int priority, float x, float y, float z,
                     float minDistance, float maxDistance) override;
    void MoveSample(int id, float x, float y, float z) override;
    bool IsSamplePlaying(int id) override { return GetChannel(id) >= 0; }
    // A playing sample's channel is its id; loops play until stopped.
    int GetChannel(int id) override;
    bool GetPendingSound(int) override { return false; }

    const std::vector<Request>& GetRequests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }

    SoundListener listener;

private:
    struct Playing {
        int id = 0;
        std::uint32_t start = 0;
        bool loop = false;
        bool stopped = false;
    };

    int Start(Request request);
    std::uint32_t Now() const;
    Playing* Find(int id);

    std::function<std::uint32_t()> clock_;
    std::uint32_t lengthMs_;
    int nextId_ = 0;
    std::vector<Playing> playing_;
    std::vector<Request> requests_;
};
