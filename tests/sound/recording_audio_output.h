// An audio output that plays nothing and records what it is told: each
// voice's buffer, volume, pan, loop, reverb send, position and state. Tests
// end a voice's sound by hand, as the mixer would when it has played out.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_output.h"

// Stands in for a real output by writing each call into a RecordedOutput that the test holds too.
// Voices are numbered by their place in a list and buffers by a running count. Nothing advances by
// itself: a position moves only when set, and a voice ends only when the test marks it so. Misuse,
// such as an unknown voice or deleting a buffer still held, throws std::logic_error and so fails
// the test.
struct RecordedVoice {
    bool used = false;
    bool stream = false;
    int buffer = -1;
    int volume = 0;
    int pan = 64;
    bool loop = false;
    bool reverb = false;
    std::uint32_t position = 0;
    bool started = false;
    bool paused = false;
    bool ended = false;
    int starts = 0;
    std::vector<platform::PcmSound> queue;
};

struct RecordedOutput {
    bool open = false;
    // Set before Open to make it fail; the rest of the record is then left as it was.
    bool refuseOpen = false;
    int openRate = 0;
    int openDevice = 0;
    std::map<int, platform::PcmSound> buffers;
    // Not reset by Close, so a buffer number from before it never names a new buffer.
    int nextBuffer = 0;
    // Goes up with each buffer made and never down, so a test can tell a reused buffer from a
    // reload.
    int buffersMade = 0;
    std::vector<RecordedVoice> voices;
    float reverb[3] = {0, 0, 0};
    int reverbCalls = 0;
};

class RecordingAudioOutput : public platform::IAudioOutput {
public:
    // The record outlives the output, which the sound manager owns.
    explicit RecordingAudioOutput(std::shared_ptr<RecordedOutput> record) : r_(std::move(record)) {}

    bool Open(int deviceIndex, int rate) override {
        if (r_->refuseOpen)
            return false;
        r_->open = true;
        r_->openRate = rate;
        r_->openDevice = deviceIndex;
        return true;
    }
    void Close() override {
        r_->open = false;
        // From here on an old voice number throws until new voices take its place in the list.
        r_->voices.clear();
        r_->buffers.clear();
    }
    bool IsOpen() const override { return r_->open; }
    std::string GetLastError() const override { return "refused by the test"; }
    int CreateBuffer(const platform::PcmSound& pcm) override {
        // A sound without frames gets -1 and uses up no number.
        if (pcm.FrameCount() == 0)
            return -1;
        r_->buffers[r_->nextBuffer] = pcm;
        ++r_->buffersMade;
        return r_->nextBuffer++;
    }
    void DeleteBuffer(int buffer) override {
        // Voices have to be deleted or given another buffer, or -1, first; a deleted voice no
        // longer counts as a holder. A number that isn't in the map is passed over quietly.
        for (const RecordedVoice& v : r_->voices)
            if (v.used && v.buffer == buffer && buffer >= 0)
                throw std::logic_error("a buffer was deleted while a voice holds it");
        r_->buffers.erase(buffer);
    }
    int CreateVoice() override { return NewVoice(false); }
    int CreateStreamVoice() override { return NewVoice(true); }
    // The entry is only marked unused, so the other voices keep their numbers. Deleting it twice
    // throws.
    void DeleteVoice(int voice) override { V(voice).used = false; }
    // A negative buffer detaches the sound. Any change rewinds the voice and clears its state, but
    // volume, pan, loop and the count of starts stay.
    void SetVoiceBuffer(int voice, int buffer) override {
        RecordedVoice& v = V(voice);
        if (buffer >= 0 && !r_->buffers.count(buffer))
            throw std::logic_error("unknown buffer");
        v.buffer = buffer;
        v.started = v.paused = v.ended = false;
        v.position = 0;
    }
    void SetVoiceVolume(int voice, int volume) override { V(voice).volume = volume; }
    void SetVoicePan(int voice, int pan) override { V(voice).pan = pan; }
    void SetVoiceLoop(int voice, bool loop) override { V(voice).loop = loop; }
    void SetVoiceReverb(int voice, bool on) override { V(voice).reverb = on; }
    void SetVoicePosition(int voice, std::uint32_t frame) override { V(voice).position = frame; }
    std::uint32_t GetVoicePosition(int voice) override { return V(voice).position; }
    // Clears an earlier end but leaves pause and position alone, so a start after SetVoicePosition
    // keeps the position set.
    void StartVoice(int voice) override {
        RecordedVoice& v = V(voice);
        v.started = true;
        v.ended = false;
        ++v.starts;
    }
    void StopVoice(int voice) override { V(voice).started = false; }
    void PauseVoice(int voice) override { V(voice).paused = true; }
    void ResumeVoice(int voice) override { V(voice).paused = false; }
    bool HasVoiceEnded(int voice) override { return V(voice).ended; }
    void SetReverb(float level, float reflectTime, float decayTime) override {
        r_->reverb[0] = level;
        r_->reverb[1] = reflectTime;
        r_->reverb[2] = decayTime;
        ++r_->reverbCalls;
    }
    // Buffers are only added and none is played off, so the count is the total queued since the
    // voice was made.
    bool QueueStreamBuffer(int voice, const platform::PcmSound& pcm) override {
        V(voice).queue.push_back(pcm);
        return true;
    }
    int GetQueuedStreamBuffers(int voice) override { return static_cast<int>(V(voice).queue.size()); }

private:
    // The reference points into the vector, so it must not be kept across NewVoice, whose
    // push_back may move the entries.
    RecordedVoice& V(int voice) {
        if (voice < 0 || voice >= static_cast<int>(r_->voices.size()) || !r_->voices[voice].used)
            throw std::logic_error("unknown voice");
        return r_->voices[voice];
    }
    // Appends even when deleted voices have left gaps, so a number isn't handed out again before
    // Close.
    int NewVoice(bool stream) {
        RecordedVoice v;
        v.used = true;
        v.stream = stream;
        r_->voices.push_back(v);
        return static_cast<int>(r_->voices.size() - 1);
    }
    std::shared_ptr<RecordedOutput> r_;
};
