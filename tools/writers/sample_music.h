// The sample campaign's music and voices: "music.reg" and "streamsn.reg" in
// the resources folder, MP3 tracks of distinct tones in "stream\" under the
// work path, and the voice sets of the sample prototypes ("acks.db").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace musicwriter {

struct SampleTrack {
    const char* name; // without ".mp3"
    double hz;
    double seconds;
    std::vector<std::int32_t> switchMarkers;
    std::vector<std::int32_t> loopMarkers;
};

inline constexpr const char* kSampleThalm = "Ardan";
inline constexpr const char* kCalmOpenTrack = "ardan_calm";
inline constexpr double kCalmOpenHz = 587.0;
inline constexpr const char* kCombatTrack = "ardan_fight";
inline constexpr double kCombatHz = 784.0;

const std::vector<SampleTrack>& SampleTracks();
std::vector<std::uint8_t> SampleMusicReg();
std::vector<std::uint8_t> SampleStreamMarkers();
// The MP3 image of a track.
std::vector<std::uint8_t> TrackImage(const SampleTrack& track);
// "music.reg" and "streamsn.reg" into `resourcesFolder`, the tracks into
// `workFolder`/stream.
void WriteSampleMusic(const std::string& workFolder, const std::string& resourcesFolder);

// Voice sets of the sample prototypes: acknowledgements, low-posture lines,
// idle remarks with situation masks, named phrases; alarms under the stats
// name "human".
std::vector<std::uint8_t> SampleAcksDatabase();

} // namespace musicwriter
