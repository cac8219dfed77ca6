// The sound packs of the sample data set: "sfx.res" with tones for the
// numbered step samples of the sample units' two surfaces, blows, clicks, the
// fire loop, water, rain, birds (8-bit) and wind (IMA ADPCM), and the spells'
// sounds under "magic\"; "speech.res" with a few lines, one of them MP3.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

inline constexpr const char* kSampleFireLoop = "nature\\fire\\small.wav";
inline constexpr const char* kSampleAdpcmWind = "nature\\wind\\1.wav";
inline constexpr const char* kSampleMp3Speech = "speech\\briefing.mp3";

// Every sample of "sfx.res" but the spells', by name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleEffectSounds();

// Writes "sfx.res" and "speech.res" into `resourcesFolder` (created when
// missing). Throws std::runtime_error when a file cannot be written.
void WriteSampleSoundPack(const std::string& resourcesFolder);

// The names of the spells' sounds the pack holds, one short silent sample
// each: every sound a spell at work plays, from its start to its end.
std::vector<std::string> SampleSpellSoundNames();

} // namespace writers
