/*
 * Plays sound effects on a fixed set of channels, each owning one output voice while the output is
 * open. A play call gets its sample from a cache filled from the packs, takes a free channel or
 * pushes out a sound of lower priority, and returns an id for later calls. Looped sounds without a
 * channel wait under their id until Update finds them one. Ambient slots and sequences are stepped
 * by Update too and play through the same calls. The music stream is a separate object, opened and
 * closed here, to which the stream calls are forwarded.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "foundation/error_report.h"
#include "foundation/random.h"
#include "foundation/resource_pack.h"
#include "platform/clock.h"
#include "services/log_channels.h"
#include "sound/wave_file.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The negated test also turns a NaN into 0, before it could reach the cast to int.
int ClampVolume(double v) {
    if (!(v > 0.0))
        return 0;
    return std::min(Round(v), platform::IAudioOutput::kMaxVolume);
}

// Looks at the last four characters only, in either case, so "A.MP3" passes.
bool EndsWithMp3(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mp3";
}

// The largest start count whose handle is still a positive int.
constexpr int kMaxStartCount = (INT_MAX - (CSoundManager::kSequenceCount - 1)) / 256;

} // namespace

// stream_ is built from the member clock_, since the parameter has already been moved from; clock_
// therefore has to be declared before stream_. An empty clock is allowed, as Now then falls back
// to the platform's.
CSoundManager::CSoundManager(std::unique_ptr<platform::IAudioOutput> output,
                             std::function<std::uint32_t()> clock, std::function<std::uint32_t()> random)
    : output_(std::move(output)), clock_(std::move(clock)), random_(std::move(random)), stream_(clock_) {
    if (!random_) {
        // The client's own generator: ambient sounds never draw from the
        // table the server world's rules share.
        auto generator = std::make_shared<CRandom>();
        generator->Seed();
        // The lambda shares ownership of the generator, which thus lives as long as random_ or a
        // copy of it.
        random_ = [generator] { return IsaacNextRandom(*generator); };
    }
    Reset();
}

CSoundManager::~CSoundManager() {
    Close();
}

std::uint32_t CSoundManager::Now() const {
    return clock_ ? clock_() : GetMillisecondTime();
}
std::uint32_t CSoundManager::Random() {
    return random_();
}

// Returns to the closed state. Ids start at 0 again and the effect and speech volumes go back to
// 100, but the stream's volume and source and the reverse-stereo flag are left alone, so they
// outlast a reopening.
void CSoundManager::Reset() {
    opened_ = false;
    reverbEnabled_ = false;
    reverbLevel_ = reflectTime_ = decayTime_ = 0.0f;
    sfxVolume_ = speechVolume_ = 100;
    listener_[0] = listener_[1] = listener_[2] = 0.0f;
    direction_[0] = 1.0f;
    direction_[1] = direction_[2] = 0.0f;
    nextId_ = 0;
    channels_.clear();
    pending_.clear();
    for (AmbientSoundSlot& slot : ambient_) {
        std::vector<std::string> names = std::move(slot.names);
        slot = AmbientSoundSlot{};
        slot.names = std::move(names);
    }
    lastAmbientCheck_ = 0;
    // The start counts survive so that old handles stay dead. Slot 3 started once has handle 3 +
    // 256 = 259; its next start, even after a Close, gives 3 + 512 = 515, and 259 then finds
    // nothing.
    for (SoundSequence& s : sequences_) {
        const int starts = s.startCount;
        s = SoundSequence{};
        s.startCount = starts;
    }
}

// Closes whatever was open first, so it also serves to change device or rate. That drops packs and
// cache and resets the effect and speech volumes, which the caller has to set again after a
// successful Open. On failure it returns 0 with the manager closed; a music stream that cannot be
// opened does not count as failure.
int CSoundManager::Open(bool reverb, int deviceIndex, int rate) {
    Close();
    if (!output_)
        return 0;
    if (!output_->Open(deviceIndex, std::min(rate, platform::IAudioOutput::kMaxRate))) {
        DebugTrace("Sound output not opened: %s", output_->GetLastError().c_str());
        return 0;
    }
    reverbEnabled_ = reverb;
    channels_.assign(kChannelCount, SoundChannel{});
    // Each channel gets its voice here and keeps it until Close. If a single voice is refused, the
    // whole opening is undone, so no later code meets a channel without a voice.
    for (SoundChannel& channel : channels_) {
        channel.voice = output_->CreateVoice();
        if (channel.voice < 0) {
            DebugTrace("Sound output not opened: no voice for a channel");
            output_->Close();
            channels_.clear();
            return 0;
        }
    }
    output_->SetReverb(0.0f, 0.0f, 0.0f);
    opened_ = true;
    if (!stream_.Open(CreateOutputStreamVoice(*output_), platform::CreateMp3Stream()))
        DebugTrace("Music stream not opened: no stream voice");
    // Volume and source may have been set while the output was closed; they are handed on now,
    // before the stream's thread starts.
    stream_.SetVolume(streamVolume_);
    if (!streamFolder_.empty() || !streamTable_.empty())
        stream_.SetSource(streamFolder_, streamTable_);
    // Without a stream voice or a decoder no thread starts: music is silent.
    stream_.StartThread();
    return 1;
}

// The order matters: the stream goes first because its voice belongs to the output, then the
// channels let go of their buffers, then the buffers are deleted, and the output closes last. When
// nothing is open, only the containers and fields are cleared.
void CSoundManager::Close() {
    stream_.Close();
    if (opened_) {
        for (SoundChannel& channel : channels_)
            if (channel.playing)
                ReleaseChannel(channel);
        for (SampleCacheEntry& entry : recency_)
            output_->DeleteBuffer(entry.buffer);
        output_->Close();
    }
    recency_.clear();
    cacheIndex_.clear();
    cacheTotal_ = 0;
    packs_.clear();
    Reset();
}

// ---- volume and pan ----

float CSoundManager::HeightFactor() const {
    // Full volume up to a listener height of 30, silence from 70, linear between: at 50 the factor
    // is 1 - 20/40 = 0.5.
    const float z = listener_[2];
    if (z >= 70.0f)
        return 0.0f;
    if (z > 30.0f)
        return 1.0f - (z - 30.0f) / 40.0f;
    return 1.0f;
}

// Level and volume setting both run to 100, so the factor 0.0127 brings the product to 127 at
// most: 100 * 1 * 100 * 0.0127 = 127, while level 50 at volume 50 gives 31.75, rounded to 32.
int CSoundManager::FlatVolume(int level, bool heightFade, bool speech) const {
    const double h = heightFade ? HeightFactor() : 1.0;
    const double v = speech ? speechVolume_ : sfxVolume_;
    return ClampVolume(level * h * v * 0.0127);
}

// Distance is measured in x and y only. Height counts solely through the listener's own height
// factor, and the z of the source has no effect.
void CSoundManager::ComputePositional(const float position[3], float minDistance, float maxDistance,
                                      bool speech, int& volume, int& pan) const {
    const float dx = position[0] - listener_[0];
    const float dy = position[1] - listener_[1];
    const float d2 = dx * dx + dy * dy;
    // Beyond the far distance, or any place that is no number: silent.
    if (!(d2 <= maxDistance * maxDistance) || !(maxDistance >= 0.0f)) {
        // The pan keeps the caller's earlier value in this case.
        volume = 0;
        return;
    }
    const float d = std::sqrt(d2);
    // The level falls linearly from the near to the far distance: with 10 and 50, a source at 20
    // loses 10/40 of 100 and gets 75.
    int level = 100;
    // With the far distance at or inside the near one the whole range is
    // near: full level up to the far distance, nothing beyond it.
    if (d >= minDistance && maxDistance > minDistance)
        level = 100 - Round((d - minDistance) / (maxDistance - minDistance) * 100.0f);
    const double v = speech ? speechVolume_ : sfxVolume_;
    volume = ClampVolume(level * static_cast<double>(HeightFactor()) * v * 0.0127);
    // The part of the offset along the facing direction. Its absolute value makes a source behind
    // the listener pan like one in front.
    const float p = std::fabs(dx * direction_[0] + dy * direction_[1]);
    // Rounding can make p a little larger than d, and at distance 0 there is no direction at all;
    // both cases are centred.
    if (p > d || d == 0.0f) {
        pan = 0;
    } else {
        // The angle from the facing line, 0 to a quarter turn, becomes 0 to 100: straight ahead
        // gives 0, 45 degrees 50, directly sideways 100.
        const float a = std::acos(std::min(p / d, 1.0f));
        pan = Round(a * 100.0f / (kPi / 2.0f));
        // The sign of the cross product tells the side: when facing (1, 0), a source at positive y
        // gets a negative pan.
        if (dy * direction_[0] > dx * direction_[1])
            pan = -pan;
    }
}

// Maps -100..100 to the output's 0..127, mirrored unless stereo is reversed. Normally 100 becomes
// 0, -100 becomes 127, and 0 becomes 12700 / 200 = 63 by integer division.
int CSoundManager::LibraryPan(int pan) const {
    pan = std::clamp(pan, -100, 100);
    return ((reverseStereo_ ? pan : -pan) + 100) * 127 / 200;
}

void CSoundManager::ApplyVolumeAndPan(SoundChannel& channel) {
    output_->SetVoiceVolume(channel.voice, channel.volume);
    output_->SetVoicePan(channel.voice, LibraryPan(channel.pan));
}

// Needed after a change of listener or volume setting. A flat sound keeps its pan, a positional
// one gets both values anew from its stored place.
void CSoundManager::Recompute(SoundChannel& channel) {
    if (channel.flat)
        channel.volume = FlatVolume(channel.level, channel.heightFade, channel.speech);
    else
        ComputePositional(channel.position, channel.minDistance, channel.maxDistance, channel.speech,
                          channel.volume, channel.pan);
}

// ---- channels ----

int CSoundManager::NextId() {
    // Ids keep counting across StopAll, so that an id a caller kept from
    // before never names a newer sound; past the largest int they start at 0.
    // At most 15 channels and the waiting sounds hold ids, so a free one is
    // always near.
    // An id still held by a live or waiting sound is passed over.
    for (;;) {
        const int id = nextId_;
        nextId_ = nextId_ == INT_MAX ? 0 : nextId_ + 1;
        bool held = pending_.count(id) != 0;
        for (const SoundChannel& channel : channels_)
            held = held || (channel.playing && channel.id == id);
        if (!held)
            return id;
    }
}

// Returns a free channel, or empties the one with the lowest priority, or gives -1. Only a
// strictly lower priority yields: with all channels taken and the lowest at 2, a request of 2 is
// refused and one of 3 takes the first channel at 2.
int CSoundManager::ChooseChannel(int priority) {
    for (int i = 0; i < static_cast<int>(channels_.size()); ++i)
        if (!channels_[i].playing)
            return i;
    int lowest = 0;
    for (int i = 1; i < static_cast<int>(channels_.size()); ++i)
        if (channels_[i].priority < channels_[lowest].priority)
            lowest = i;
    SoundChannel& victim = channels_[lowest];
    if (victim.priority >= priority)
        return -1;
    // A looped sound is not lost when pushed out. It waits under the same id, with its start order
    // and sample position, so the caller's id stays good and RestartPending can go on from the
    // same place. A sound that plays once is simply cut off.
    if (victim.loop) {
        PendingSound record;
        record.name = victim.name;
        record.volume = victim.volume;
        record.level = victim.level;
        record.pan = victim.pan;
        record.priority = victim.priority;
        record.speech = victim.speech;
        record.duration = victim.duration;
        record.flat = victim.flat;
        record.heightFade = victim.heightFade;
        std::copy(victim.position, victim.position + 3, record.position);
        record.minDistance = victim.minDistance;
        record.maxDistance = victim.maxDistance;
        record.id = victim.id;
        record.order = victim.order;
        // Has to be read before ReleaseChannel stops the voice and takes its buffer away.
        record.samplePosition = output_->GetVoicePosition(victim.voice);
        // The victim still holds a use of the entry, so it cannot have been freed for room. The
        // flag is needed later to decode the sample again if the entry is gone by the restart.
        if (const SampleCacheEntry* entry = FindCacheEntry(victim.name))
            record.mp3 = entry->mp3;
        pending_[record.id] = std::move(record);
    }
    ReleaseChannel(victim);
    return lowest;
}

// To be called only for a playing channel, since each call gives back the one use StartOnChannel
// took. The voice is detached from the buffer so that the cache may delete it; the voice itself
// stays with the channel.
void CSoundManager::ReleaseChannel(SoundChannel& channel) {
    GiveBackUse(channel.name);
    output_->StopVoice(channel.voice);
    output_->SetVoiceBuffer(channel.voice, -1);
    channel.playing = false;
    channel.id = -1;
}

// The caller must already have set loop, volume, pan and the other sound fields of a free channel.
// The use taken here keeps MakeRoom from deleting the buffer while it plays. The voice starts
// last, so nothing is heard with the settings of the sound before.
void CSoundManager::StartOnChannel(SoundChannel& channel, SampleCacheEntry& entry, int id,
                                   std::uint64_t order, std::uint32_t startFrame) {
    ++entry.useCount;
    entry.lastUse = Now();
    channel.name = entry.name;
    channel.duration = entry.duration;
    channel.playing = true;
    channel.id = id;
    channel.order = order;
    output_->SetVoiceBuffer(channel.voice, entry.buffer);
    output_->SetVoiceLoop(channel.voice, channel.loop);
    ApplyVolumeAndPan(channel);
    output_->SetVoiceReverb(channel.voice, reverbEnabled_);
    // New sounds pass 0 and begin at the start; a restarted loop passes the position saved when it
    // lost its channel.
    if (startFrame)
        output_->SetVoicePosition(channel.voice, startFrame);
    output_->StartVoice(channel.voice);
}

// Starts a flat sound, one with a level and pan of its own instead of a place. Returns its id, or
// -1 when refused.
int CSoundManager::PlaySample(const std::string& name, int priority, int level, int pan, bool loop,
                              bool heightFade, bool speech, bool mp3) {
    if (!opened_)
        return -1;
    level = std::clamp(level, 0, 100);
    pan = std::clamp(pan, -100, 100);
    // A sound that will not be heard, or whose sample cannot be had, is
    // refused before it could take a channel from another sound.
    if (level == 0 && !loop)
        return -1;
    // The pointer stays good through ChooseChannel, which may release a channel but only lowers
    // use counts and frees no entry.
    SampleCacheEntry* entry = AcquireSample(name, mp3);
    if (!entry)
        return -1;
    const int index = ChooseChannel(priority);
    if (index < 0) {
        // A sound that plays once is dropped when no channel yields. A loop gets a real id and
        // waits, and the caller uses that id just as if it were playing.
        if (!loop)
            return -1;
        PendingSound record;
        record.name = name;
        record.level = level;
        record.pan = pan;
        record.priority = priority;
        record.speech = speech;
        record.heightFade = heightFade;
        record.flat = true;
        record.mp3 = mp3;
        record.id = NextId();
        record.order = nextOrder_++;
        const int id = record.id;
        pending_[id] = std::move(record);
        return id;
    }
    SoundChannel& channel = channels_[index];
    channel.loop = loop;
    channel.level = level;
    channel.pan = pan;
    channel.priority = priority;
    channel.speech = speech;
    channel.heightFade = heightFade;
    channel.flat = true;
    channel.volume = FlatVolume(level, heightFade, speech);
    const int id = NextId();
    StartOnChannel(channel, *entry, id, nextOrder_++, 0);
    return id;
}

// Works out the volume before touching the cache, so a sound out of hearing that plays once costs
// no pack lookup. A loop is accepted even at volume 0, because a later MoveSample or SetListener
// can bring it into hearing.
int CSoundManager::PlaySampleAt(const std::string& name, int priority, float x, float y, float z,
                                float minDistance, float maxDistance, bool loop, bool speech) {
    if (!opened_)
        return -1;
    const float position[3] = {x, y, z};
    int volume = 0;
    int pan = 0;
    ComputePositional(position, minDistance, maxDistance, speech, volume, pan);
    if (volume == 0 && !loop)
        return -1;
    // When the name is not cached yet, the data is read as a wave, whatever its ending.
    SampleCacheEntry* entry = AcquireSample(name, false);
    if (!entry)
        return -1;
    const int index = ChooseChannel(priority);
    if (index < 0) {
        if (!loop)
            return -1;
        // No volume or pan is stored: RestartPending works them out for the listener's place at
        // that time.
        PendingSound record;
        record.name = name;
        record.priority = priority;
        record.speech = speech;
        record.flat = false;
        std::copy(position, position + 3, record.position);
        record.minDistance = minDistance;
        record.maxDistance = maxDistance;
        record.id = NextId();
        record.order = nextOrder_++;
        const int id = record.id;
        pending_[id] = std::move(record);
        return id;
    }
    SoundChannel& channel = channels_[index];
    channel.loop = loop;
    channel.level = 0;
    channel.priority = priority;
    channel.speech = speech;
    channel.heightFade = false;
    channel.flat = false;
    std::copy(position, position + 3, channel.position);
    channel.minDistance = minDistance;
    channel.maxDistance = maxDistance;
    channel.volume = volume;
    channel.pan = pan;
    const int id = NextId();
    StartOnChannel(channel, *entry, id, nextOrder_++, 0);
    return id;
}

// Has a side effect: a channel whose voice has ended is released on the spot and reported as gone,
// without waiting for Update. The test for -1 matters because released channels carry that id.
SoundChannel* CSoundManager::FindChannel(int id) {
    if (!opened_ || id == -1)
        return nullptr;
    for (SoundChannel& channel : channels_) {
        if (channel.id != id || !channel.playing)
            continue;
        if (output_->HasVoiceEnded(channel.voice)) {
            ReleaseChannel(channel);
            return nullptr;
        }
        return &channel;
    }
    return nullptr;
}

PendingSound* CSoundManager::FindPendingSound(int id) {
    if (!opened_)
        return nullptr;
    auto it = pending_.find(id);
    return it == pending_.end() ? nullptr : &it->second;
}

// Gives the channel's index; a waiting sound has none and yields -1, like an unknown id.
int CSoundManager::GetChannel(int id) {
    SoundChannel* channel = FindChannel(id);
    return channel ? static_cast<int>(channel - channels_.data()) : -1;
}

// Also turns a positional sound into a flat one, so later listener moves no longer pan it;
// MoveSample does the reverse. For a waiting sound only the record changes, which takes effect at
// its restart.
int CSoundManager::ChangeSample(int id, int level, int pan) {
    if (!opened_)
        return 0;
    level = std::clamp(level, 0, 100);
    pan = std::clamp(pan, -100, 100);
    if (SoundChannel* channel = FindChannel(id)) {
        channel->level = level;
        channel->pan = pan;
        channel->flat = true;
        channel->volume = FlatVolume(level, channel->heightFade, channel->speech);
        ApplyVolumeAndPan(*channel);
        return 1;
    }
    if (PendingSound* record = FindPendingSound(id)) {
        record->level = level;
        record->pan = pan;
        record->flat = true;
        return 1;
    }
    return 0;
}

// Makes the sound positional from now on, even if it was started flat. Returns 0 if the id belongs
// to no playing or waiting sound.
int CSoundManager::MoveSample(int id, float x, float y, float z, float minDistance, float maxDistance) {
    if (!opened_)
        return 0;
    if (SoundChannel* channel = FindChannel(id)) {
        channel->position[0] = x;
        channel->position[1] = y;
        channel->position[2] = z;
        channel->minDistance = minDistance;
        channel->maxDistance = maxDistance;
        channel->flat = false;
        ComputePositional(channel->position, minDistance, maxDistance, channel->speech, channel->volume,
                          channel->pan);
        ApplyVolumeAndPan(*channel);
        return 1;
    }
    if (PendingSound* record = FindPendingSound(id)) {
        record->position[0] = x;
        record->position[1] = y;
        record->position[2] = z;
        record->minDistance = minDistance;
        record->maxDistance = maxDistance;
        record->flat = false;
        return 1;
    }
    return 0;
}

// Returns -1 in every case, so a caller can assign the result to its stored id. An id that is
// neither playing nor waiting is ignored.
int CSoundManager::StopSample(int id) {
    if (!opened_)
        return -1;
    if (SoundChannel* channel = FindChannel(id))
        ReleaseChannel(*channel);
    else
        pending_.erase(id);
    return -1;
}

// Waiting loops are dropped too, or the next Update would bring them back. Ambient slots and
// sequences stay active: a sequence whose sound was stopped here moves on to its next step at the
// next Update.
void CSoundManager::StopAll(bool stopStream) {
    if (!opened_)
        return;
    if (stopStream)
        stream_.Stop(4);
    for (SoundChannel& channel : channels_)
        if (channel.playing)
            ReleaseChannel(channel);
    pending_.clear();
}

// Acts on the channels playing at this moment; no paused state is kept, so a sound started
// afterwards is not held back.
void CSoundManager::Pause() {
    if (!opened_)
        return;
    for (SoundChannel& channel : channels_)
        if (channel.playing)
            output_->PauseVoice(channel.voice);
    stream_.PauseVoice();
}

void CSoundManager::Resume() {
    if (!opened_)
        return;
    for (SoundChannel& channel : channels_)
        if (channel.playing)
            output_->ResumeVoice(channel.voice);
    stream_.ResumeVoice();
}

// Playing sounds change at once; waiting ones pick up the new setting when they restart. The
// result is 0 whether or not the output is open.
int CSoundManager::SetSfxVolume(int volume) {
    if (!opened_)
        return 0;
    sfxVolume_ = std::clamp(volume, 0, 100);
    for (SoundChannel& channel : channels_)
        if (channel.playing) {
            Recompute(channel);
            ApplyVolumeAndPan(channel);
        }
    return 0;
}

int CSoundManager::SetSpeechVolume(int volume) {
    if (!opened_)
        return 0;
    speechVolume_ = std::clamp(volume, 0, 100);
    for (SoundChannel& channel : channels_)
        if (channel.playing) {
            Recompute(channel);
            ApplyVolumeAndPan(channel);
        }
    return 0;
}

void CSoundManager::SetListener(float x, float y, float z, float dx, float dy, float dz) {
    if (!opened_)
        return;
    listener_[0] = x;
    listener_[1] = y;
    listener_[2] = z;
    // Only the horizontal part is normalised, since panning uses nothing else: (3, 4, 0) becomes
    // (0.6, 0.8, 0). A direction straight up or down has length 0 and, like a non-finite one,
    // falls back to (1, 0, 0).
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f && std::isfinite(length)) {
        direction_[0] = dx / length;
        direction_[1] = dy / length;
        direction_[2] = dz / length;
    } else {
        direction_[0] = 1.0f;
        direction_[1] = direction_[2] = 0.0f;
    }
    for (SoundChannel& channel : channels_)
        if (channel.playing) {
            Recompute(channel);
            ApplyVolumeAndPan(channel);
        }
}

// The values are remembered even with reverb switched off, but reach the output only when Open was
// asked for reverb.
void CSoundManager::SetReverb(float level, float reflectTime, float decayTime) {
    if (!opened_)
        return;
    reverbLevel_ = level;
    reflectTime_ = reflectTime;
    decayTime_ = decayTime;
    if (reverbEnabled_)
        output_->SetReverb(level, reflectTime, decayTime);
}

// Channels keep their pan unmirrored, so applying it again is enough to swap the sides.
void CSoundManager::SetReverseStereo(bool reverse) {
    reverseStereo_ = reverse;
    if (!opened_)
        return;
    for (SoundChannel& channel : channels_)
        if (channel.playing)
            ApplyVolumeAndPan(channel);
}

// Gives each free channel the best waiting sound, until either runs out.
void CSoundManager::RestartPending() {
    for (SoundChannel& channel : channels_) {
        if (pending_.empty())
            return;
        if (channel.playing)
            continue;
        // The highest priority; among equals the sound that started first.
        auto best = pending_.begin();
        for (auto it = std::next(pending_.begin()); it != pending_.end(); ++it)
            if (it->second.priority > best->second.priority ||
                (it->second.priority == best->second.priority && it->second.order < best->second.order))
                best = it;
        // Moved out before the erase, which destroys the map's record. The id leaves the map here
        // and is taken up again by the channel.
        PendingSound record = std::move(best->second);
        pending_.erase(best);
        SampleCacheEntry* entry = AcquireSample(record.name, record.mp3);
        if (!entry)
            continue; // a looped sound whose sample is gone is dropped
        channel.loop = true;
        channel.level = record.level;
        channel.pan = record.pan;
        channel.priority = record.priority;
        channel.speech = record.speech;
        channel.heightFade = record.heightFade;
        channel.flat = record.flat;
        std::copy(record.position, record.position + 3, channel.position);
        channel.minDistance = record.minDistance;
        channel.maxDistance = record.maxDistance;
        // Volume, and for positional sounds pan, are worked out afresh, as listener and settings
        // may have changed while the sound waited.
        Recompute(channel);
        StartOnChannel(channel, *entry, record.id, record.order, record.samplePosition);
    }
}

// The order sets who gets a channel: ended sounds free theirs first, then waiting loops take them,
// then sequences, and ambient sounds come last.
void CSoundManager::Update() {
    if (!opened_)
        return;
    for (SoundChannel& channel : channels_)
        if (channel.playing && output_->HasVoiceEnded(channel.voice))
            ReleaseChannel(channel);
    RestartPending();
    StepSequences();
    const std::uint32_t now = Now();
    // Unsigned subtraction stays right when the clock wraps: from 4294967246 to 50 is 100 ms.
    if (now - lastAmbientCheck_ >= 100) {
        lastAmbientCheck_ = now;
        CheckAmbient();
    }
}

int CSoundManager::SetStreamSource(const std::string& folder, const std::string& table) {
    // Kept for the next Open as well, so the source may be set while the output is closed; that
    // case returns 1.
    streamFolder_ = folder;
    streamTable_ = table;
    if (!opened_)
        return 1;
    return stream_.SetSource(folder, table) ? 1 : 0;
}

void CSoundManager::SetStreamVolume(int volume) {
    streamVolume_ = std::clamp(volume, 0, 100);
    if (opened_)
        stream_.SetVolume(streamVolume_);
}

int CSoundManager::PlayStream(const std::string& track, int mode) {
    if (!opened_)
        return 1;
    return stream_.Play(track, mode);
}

void CSoundManager::StopStream(int mode) {
    if (opened_)
        stream_.Stop(mode);
}

std::string CSoundManager::GetStreamTrack() {
    return stream_.GetTrack();
}

void CSoundManager::FadeStreamIn() {
    if (opened_)
        stream_.FadeIn();
}

void CSoundManager::FadeStreamOut() {
    if (opened_)
        stream_.FadeOut();
}

bool CSoundManager::WaitForStreamChange(int timeoutMs) {
    return stream_.WaitForChange(timeoutMs);
}

// ---- packs and the cache ----

int CSoundManager::AddPack(const std::string& fileName) {
    // While closed, this returns 1 without adding anything. Close drops the packs, so they have to
    // be added again after each Open.
    if (!opened_)
        return 1;
    auto pack = std::make_unique<CMappedResource>();
    if (!pack->TryOpenResource(fileName.c_str(), 0)) {
        DebugTrace("Sound pack not opened: %s", pack->GetLastError().c_str());
        return 0;
    }
    packs_.push_back(std::move(pack));
    return 1;
}

// Samples already cached can still be played, as a cache hit needs no pack.
void CSoundManager::ClearPacks() {
    packs_.clear();
}

// Searches in the order the packs were added, so an earlier pack hides a file of the same name in
// a later one. The caller gives the data back through CloseFile of the returned pack.
const std::uint8_t* CSoundManager::FindInPacks(const std::string& name, int* size, CMappedResource** pack) {
    for (auto& p : packs_) {
        int bytes = 0;
        if (void* data = p->OpenFile(name.c_str(), &bytes)) {
            if (size)
                *size = bytes;
            if (pack)
                *pack = p.get();
            return static_cast<const std::uint8_t*>(data);
        }
    }
    return nullptr;
}

// A name found in several packs is listed once for each of them.
void CSoundManager::ListPackFiles(std::vector<std::string>& names, const char* pattern) {
    names.clear();
    for (auto& p : packs_) {
        std::vector<std::string> found;
        p->ListNames(found, pattern);
        names.insert(names.end(), found.begin(), found.end());
    }
}

SoundSampleData CSoundManager::FindSample(const std::string& name) {
    CMappedResource* pack = nullptr;
    int size = 0;
    const std::uint8_t* data = FindInPacks(name, &size, &pack);
    if (!data)
        return {};
    // A copy, valid until the next call, so that the pack's entry is given back at once.
    foundSample_.assign(data, data + std::max(size, 0));
    pack->CloseFile(data);
    return {foundSample_.data(), foundSample_.size()};
}

std::vector<std::string> CSoundManager::GetCacheOrder() const {
    std::vector<std::string> names;
    for (const SampleCacheEntry& entry : recency_)
        names.push_back(entry.name);
    return names;
}

// Unlike AcquireSample, a lookup here changes neither the order nor the time of last use.
const SampleCacheEntry* CSoundManager::FindCacheEntry(const std::string& name) const {
    auto it = cacheIndex_.find(name);
    return it == cacheIndex_.end() ? nullptr : &*it->second;
}

void CSoundManager::ReportRefused(const std::string& name, const std::string& reason) {
    // One line per name on the log, however often it is asked for.
    if (refusedNames_.insert(name).second)
        ConsoleLog << "Sound sample \"" << name << "\" not played: " << reason << '\n' << std::flush;
}

// The entry must not be in use, since its buffer is deleted at once. The index is cleared before
// the list because the name lives in the list node.
void CSoundManager::FreeEntry(std::list<SampleCacheEntry>::iterator it) {
    output_->DeleteBuffer(it->buffer);
    cacheTotal_ -= it->size;
    cacheIndex_.erase(it->name);
    recency_.erase(it);
}

// Walks from the idle end of the list towards the most recent entry. Entries in use are passed
// over, so the total can stay above the limit when too little is idle.
void CSoundManager::MakeRoom(std::uint32_t size) {
    const std::uint32_t now = Now();
    auto it = recency_.end();
    while (it != recency_.begin()) {
        --it;
        // Stops only when the new sample fits and this entry was used recently; an entry idle for
        // kCacheIdleMs or more is freed even when there is room.
        if (size + cacheTotal_ < kCacheLimit && now - it->lastUse < kCacheIdleMs)
            break;
        if (it->useCount > 0)
            continue;
        // Steps past the victim before it is erased, so the --it above lands on the entry before
        // it. With A, B, C and C freed, the iterator goes to the end and then to B.
        auto victim = it++;
        FreeEntry(victim);
    }
}

// Goes by name and tolerates a missing entry; the count never drops below 0.
void CSoundManager::GiveBackUse(const std::string& name) {
    auto it = cacheIndex_.find(name);
    if (it != cacheIndex_.end() && it->second->useCount > 0)
        --it->second->useCount;
}

// Returns the cached entry, loading it on a miss, or null when the sample is missing or refused.
// The pointer is to a list node, so it survives reordering and insertions until the entry is
// freed. No use is taken here; StartOnChannel does that. A hit goes by name alone and ignores the
// mp3 flag.
SampleCacheEntry* CSoundManager::AcquireSample(const std::string& name, bool mp3) {
    auto hit = cacheIndex_.find(name);
    if (hit != cacheIndex_.end()) {
        // Splicing relinks the node without copying it, so the iterator held in the index stays
        // valid.
        recency_.splice(recency_.begin(), recency_, hit->second);
        hit->second->lastUse = Now();
        return &*hit->second;
    }
    CMappedResource* pack = nullptr;
    int size = 0;
    const std::uint8_t* data = FindInPacks(name, &size, &pack);
    if (!data)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(std::max(size, 0));
    SampleCacheEntry entry;
    entry.name = name;
    entry.mp3 = mp3;
    platform::PcmSound pcm;
    std::string error;
    if (mp3) {
        const bool decoded = platform::DecodeMp3(data, bytes, pcm, &error);
        // Given back before the result is looked at, so a failed decode does not keep the pack's
        // entry open.
        pack->CloseFile(data);
        if (!decoded) {
            ReportRefused(name, error);
            return nullptr;
        }
        ++decodeCount_;
        // An MP3 counts with its decoded size, two bytes per sample, whereas a wave counts with
        // its size in the pack.
        entry.size = static_cast<std::uint32_t>(
            std::min<std::size_t>(pcm.samples.size() * sizeof(std::int16_t), UINT32_MAX));
        entry.duration = static_cast<float>(pcm.FrameCount()) / static_cast<float>(pcm.rate);
    } else {
        sound::WaveInfo info;
        const bool read = sound::ReadWave(data, bytes, info, pcm, &error);
        pack->CloseFile(data);
        if (!read) {
            ReportRefused(name, error);
            return nullptr;
        }
        if (pcm.FrameCount() == 0) {
            ReportRefused(name, "no sound in the data chunk");
            return nullptr;
        }
        entry.size = static_cast<std::uint32_t>(bytes);
        entry.duration = sound::GetWaveDuration(info);
        // Old buffers are freed before the new one is created. Only waves make room here; a
        // decoded MP3 just adds to the total that the next wave's call sees.
        MakeRoom(entry.size);
    }
    entry.buffer = output_->CreateBuffer(pcm);
    // Nothing has been cached at this point, so a later request for the name tries again.
    if (entry.buffer < 0) {
        ReportRefused(name, "the output refused the sound");
        return nullptr;
    }
    entry.lastUse = Now();
    // A decoded MP3 goes to the idle end, to be the first to go once unused.
    auto it = mp3 ? recency_.insert(recency_.end(), std::move(entry))
                  : recency_.insert(recency_.begin(), std::move(entry));
    cacheIndex_[name] = it;
    cacheTotal_ += it->size;
    return &*it;
}

// ---- ambient slots ----

namespace {

// The minimum is settled first, so 0 <= min <= max holds afterwards: (300, 100) becomes (300,
// 300). CheckAmbient relies on this when it subtracts the two.
void SanitisePauses(int& minPause, int& maxPause) {
    minPause = std::max(minPause, 0);
    maxPause = std::max(maxPause, minPause);
}

bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The cap is applied while the value is still a double, before the conversion to an integer.
std::int64_t ScalePause(int pause, float f) {
    const double scaled = std::nearbyint(static_cast<double>(pause) * f);
    return scaled >= static_cast<double>(CSoundManager::kMaxPauseMs) ? CSoundManager::kMaxPauseMs
                                                                     : static_cast<std::int64_t>(scaled);
}

} // namespace

// Takes the first inactive slot; -1 when all are taken, the list is empty or the output is closed.
int CSoundManager::AddAmbientSlot(const std::vector<std::string>& names, float x, float y, float z,
                                  float innerRadius, float outerRadius, int minPause, int maxPause) {
    if (!opened_ || names.empty())
        return -1;
    for (int i = 0; i < kAmbientSlotCount; ++i) {
        AmbientSoundSlot& slot = ambient_[i];
        if (slot.active)
            continue;
        // Has to be set before SetAmbientSlot, which ignores inactive slots.
        slot.active = true;
        slot.names = names;
        // Counting starts now, so the first sound also waits for a pause.
        slot.lastPlay = Now();
        SetAmbientSlot(i, x, y, z, innerRadius, outerRadius, minPause, maxPause);
        return i;
    }
    return -1;
}

// Leaves the time of the last sound alone, so moving a slot does not restart its pause. Inactive
// or out-of-range slots are ignored.
void CSoundManager::SetAmbientSlot(int slot, float x, float y, float z, float innerRadius, float outerRadius,
                                   int minPause, int maxPause) {
    if (slot < 0 || slot >= kAmbientSlotCount || !ambient_[slot].active)
        return;
    AmbientSoundSlot& s = ambient_[slot];
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.innerRadius = innerRadius;
    s.outerRadius = outerRadius;
    SanitisePauses(minPause, maxPause);
    s.minPause = minPause;
    s.maxPause = maxPause;
    // z is left out because CheckAmbient measures in x and y only.
    s.silent = !AllFinite({x, y, innerRadius, outerRadius});
}

// A sound the slot has already started plays on. The result is -1 in every case.
int CSoundManager::RemoveAmbientSlot(int slot) {
    if (slot >= 0 && slot < kAmbientSlotCount && ambient_[slot].active) {
        std::vector<std::string> names = std::move(ambient_[slot].names);
        ambient_[slot] = AmbientSoundSlot{};
        ambient_[slot].names = std::move(names);
    }
    return -1;
}

void CSoundManager::CheckAmbient() {
    const std::uint32_t now = Now();
    for (AmbientSoundSlot& slot : ambient_) {
        if (!slot.active || slot.silent || slot.names.empty())
            continue;
        const float dx = slot.position[0] - listener_[0];
        const float dy = slot.position[1] - listener_[1];
        const float d = std::sqrt(dx * dx + dy * dy);
        std::int64_t lo = slot.minPause;
        std::int64_t hi = slot.maxPause;
        // Beyond the inner radius the pauses grow with distance. With radii 10 and 50 and the
        // listener at 40, f is 40 / 10 = 4, so pauses of 1000 to 3000 ms become 4000 to 12000.
        if (!(d < slot.innerRadius)) {
            // The margin keeps the divisor below from reaching 0 at the outer edge; the negated
            // test also skips a NaN distance.
            if (!(d <= slot.outerRadius - 0.001f))
                continue;
            const float f = (slot.outerRadius - slot.innerRadius) / (slot.outerRadius - d);
            if (!(f <= 255.0f))
                continue;
            lo = ScalePause(slot.minPause, f);
            hi = ScalePause(slot.maxPause, f);
        }
        const std::uint32_t elapsed = now - slot.lastPlay;
        if (elapsed < lo)
            continue;
        // Between the two pauses the sound comes by chance. A check runs about every 100 ms, so
        // 4000 to 12000 gives a span of 80 and a chance of 1 in 80 per check; from the longer
        // pause on it plays for certain.
        if (elapsed < hi) {
            const std::uint32_t span = static_cast<std::uint32_t>(hi - lo) / 100;
            if (span > 1 && Random() % span != 0)
                continue;
        }
        // Set before the attempt, so a sound that is then refused a channel still uses up its
        // pause.
        slot.lastPlay = now;
        std::size_t index = 0;
        if (slot.names.size() >= 2)
            index = Random() % slot.names.size();
        // Both sides of the listener: -100..100.
        const int pan = static_cast<int>(Random() % 201) - 100;
        // A level of 50 to 100. Distance affects only how often the slot sounds, not how loud.
        const int level = static_cast<int>(Random() % 51) + 50;
        PlaySample(slot.names[index], 1, level, pan, false, false, false, false);
    }
}

// ---- sequences ----

SoundSequence* CSoundManager::FindSequence(int handle) {
    // The low eight bits are the slot and the rest its start count. Comparing the whole handle
    // rejects one left over from an earlier sequence in the same slot.
    if (handle < 0 || (handle & 0xFF) >= kSequenceCount)
        return nullptr;
    SoundSequence& s = sequences_[handle & 0xFF];
    return s.active && s.handle == handle ? &s : nullptr;
}

// A negative count repeats without end, a positive one is the number of sounds to play, and 0
// starts nothing. With a callback, count and random have no effect. The first sound starts at
// once; if it is refused, the result is -1 and the slot is free again.
int CSoundManager::PlaySequence(const std::vector<std::string>& names, int priority, float x, float y,
                                float z, float minDistance, float maxDistance, bool random, int count,
                                SoundStepCallback callback) {
    if (!opened_ || names.empty())
        return -1;
    for (int i = 0; i < kSequenceCount; ++i) {
        SoundSequence& s = sequences_[i];
        if (s.active)
            continue;
        // The count goes from its maximum back to 1, not 0, so a handle is at least 256 and never
        // negative.
        s.startCount = s.startCount >= kMaxStartCount ? 1 : s.startCount + 1;
        s.handle = i + 256 * s.startCount;
        s.active = true;
        s.names = names;
        s.position[0] = x;
        s.position[1] = y;
        s.position[2] = z;
        s.minDistance = minDistance;
        s.maxDistance = maxDistance;
        s.random = random;
        s.remaining = count;
        s.priority = priority;
        s.callback = std::move(callback);
        s.index = 0;
        s.currentId = -1;
        // With a callback, remaining counts the steps taken so far, and index -1 says that nothing
        // has played yet.
        if (s.callback) {
            s.remaining = 0;
            s.index = -1;
        }
        if (StepSequence(s))
            return s.handle;
        s.active = false;
        s.handle = -1;
        return -1;
    }
    return -1;
}

// Starts the next sound; false means the sequence is over, and the caller then frees the slot.
bool CSoundManager::StepSequence(SoundSequence& s) {
    const int count = static_cast<int>(s.names.size());
    if (s.callback) {
        // The first call gets (-1, 0), later ones the last index and the step number. The answer
        // is the next index, with kLoopBit added to loop that sound; a negative answer ends the
        // sequence.
        const int value = s.callback(s.index, s.remaining);
        // Stops at INT_MAX instead of overflowing.
        if (s.remaining < INT_MAX)
            ++s.remaining;
        if (value < 0)
            return false;
        const bool loop = (value & kLoopBit) != 0;
        const int index = value & ~kLoopBit;
        // An index outside the list ends the sequence.
        if (index >= count)
            return false;
        s.index = index;
        s.currentId = PlaySampleAt(s.names[index], s.priority, s.position[0], s.position[1], s.position[2],
                                   s.minDistance, s.maxDistance, loop, false);
        return s.currentId != -1;
    }
    if (s.remaining == 0)
        return false;
    if (s.random)
        s.index = static_cast<int>(Random() % static_cast<std::uint32_t>(count));
    if (s.index < 0 || s.index >= count)
        s.index = 0;
    s.currentId = PlaySampleAt(s.names[s.index], s.priority, s.position[0], s.position[1], s.position[2],
                               s.minDistance, s.maxDistance, false, false);
    // A refused sound ends the whole sequence, including one that is out of the listener's hearing
    // when its turn comes.
    if (s.currentId == -1)
        return false;
    s.index = (s.index + 1) % count;
    // A negative count is left as it is, which makes the sequence endless.
    if (s.remaining > 0)
        --s.remaining;
    return true;
}

void CSoundManager::StepSequences() {
    for (SoundSequence& s : sequences_) {
        if (!s.active)
            continue;
        // The sequence moves on only when its sound neither plays nor waits. A looped sound
        // therefore holds its step until it is stopped.
        if (s.currentId != -1 && (FindChannel(s.currentId) || FindPendingSound(s.currentId)))
            continue;
        if (!StepSequence(s)) {
            s.active = false;
            s.handle = -1;
        }
    }
}

// If the current sound has already ended, MoveSample finds nothing, and the next step uses the new
// place.
void CSoundManager::MoveSequenceSound(SoundSequence& s) {
    if (s.currentId != -1)
        MoveSample(s.currentId, s.position[0], s.position[1], s.position[2], s.minDistance, s.maxDistance);
}

int CSoundManager::MoveSequence(int handle, float x, float y, float z) {
    SoundSequence* s = FindSequence(handle);
    if (!s)
        return 0;
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
    MoveSequenceSound(*s);
    return 1;
}

int CSoundManager::SetSequence(int handle, float x, float y, float z, float minDistance, float maxDistance,
                               int remaining) {
    SoundSequence* s = FindSequence(handle);
    if (!s)
        return 0;
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    // For a plain list this is the number of sounds still to come after the current one, so 0 lets
    // that one finish and then ends. With a callback it becomes the step number passed to the next
    // call.
    s->remaining = remaining;
    MoveSequenceSound(*s);
    return 1;
}

// Cuts off the current sound too. A handle that is no longer valid does nothing, and the result is
// -1 either way.
int CSoundManager::StopSequence(int handle) {
    if (SoundSequence* s = FindSequence(handle)) {
        if (s->currentId != -1)
            StopSample(s->currentId);
        s->active = false;
        s->handle = -1;
        s->currentId = -1;
    }
    return -1;
}

// ---- ISoundManager ----

int CSoundManager::PlaySample(const std::string& name, int priority, int level, int pan, bool loop,
                              bool heightFade, bool speech) {
    // The name's ending decides whether the sample is decoded as MP3 or read as a wave.
    return PlaySample(name, priority, level, pan, loop, heightFade, speech, EndsWithMp3(name));
}

SoundListener CSoundManager::GetListener() {
    SoundListener l;
    l.x = listener_[0];
    l.y = listener_[1];
    l.z = listener_[2];
    l.facingX = direction_[0];
    l.facingY = direction_[1];
    return l;
}

int CSoundManager::PlaySequence(const std::vector<std::string>& names, int priority, float x, float y,
                                float z, float minDistance, float maxDistance) {
    // Plays the list in order without end, until stopped or until a sound is refused.
    return PlaySequence(names, priority, x, y, z, minDistance, maxDistance, false, -1, {});
}

void CSoundManager::MoveSample(int id, float x, float y, float z) {
    // Keeps the distances the sound already has, whether it plays or waits; an unknown id changes
    // nothing.
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    if (SoundChannel* channel = FindChannel(id)) {
        minDistance = channel->minDistance;
        maxDistance = channel->maxDistance;
    } else if (PendingSound* record = FindPendingSound(id)) {
        minDistance = record->minDistance;
        maxDistance = record->maxDistance;
    } else {
        return;
    }
    MoveSample(id, x, y, z, minDistance, maxDistance);
}
