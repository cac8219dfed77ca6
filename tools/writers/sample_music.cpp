/*
 * Produces the music settings, the marker file, the tone tracks and the voice sets of the sample
 * campaign. One track table supplies both the marker keys and the MP3 files, so their names stay
 * in step. The settings and voices are built as byte images in memory; the music is then written
 * to two folders, while the voice database is only returned to the caller.
 */
#include "writers/sample_music.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "writers/acks_db_writer.h"
#include "writers/mp3_writer.h"
#include "writers/reg_writer.h"
#include "writers/sample_sounds.h"
#include "writers/wave_writer.h"

namespace musicwriter {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each row gives name, tone in hertz, length in seconds, switch markers and loop
// markers.
const std::vector<SampleTrack>& SampleTracks() {
    // Tones apart from every sample of the sound packs.
    static const std::vector<SampleTrack> tracks = {
        {kCalmOpenTrack, kCalmOpenHz, 8.0, {}, {}},
        {"ardan_cave", 392.0, 3.0, {}, {88200}},
        {kCombatTrack, kCombatHz, 3.0, {22050, 66150}, {}},
        {"ardan_brief", 466.0, 2.0, {}, {}},
        {"ardan_forge", 622.0, 2.0, {}, {}},
        {"menu_theme", 294.0, 2.0, {}, {}},
        {"credits", 349.0, 2.0, {}, {}},
    };
    return tracks;
}

std::vector<std::uint8_t> SampleMusicReg() {
    regwriter::RegFileWriter reg;
    reg.AddString("Common", "Credits", "credits");
    reg.AddString("Common", "MainMenu", "menu_theme");
    // Both sections get the same values, so a track renamed in the table must be renamed here as
    // well where its name is spelled out.
    for (const char* thalm : {kSampleThalm, "final"}) {
        reg.AddString(thalm, "Briefing", "ardan_brief");
        reg.AddString(thalm, "Constructor", "ardan_forge");
        reg.AddStringArray(thalm, "CalmOpen", {kCalmOpenTrack});
        reg.AddStringArray(thalm, "CalmDungeon", {"ardan_cave"});
        reg.AddStringArray(thalm, "Combat", {kCombatTrack});
    }
    return reg.Build();
}

std::vector<std::uint8_t> SampleStreamMarkers() {
    regwriter::RegFileWriter reg;
    for (const SampleTrack& t : SampleTracks()) {
        // The key carries the extension, matching the file name that WriteSampleMusic gives the
        // track.
        const std::string key = std::string(t.name) + ".mp3";
        // An empty marker list adds no key at all. With the present table only the combat track
        // gets Markers1 and only ardan_cave gets Markers2.
        if (!t.switchMarkers.empty())
            reg.AddIntArray(key, "Markers1", t.switchMarkers);
        if (!t.loopMarkers.empty())
            reg.AddIntArray(key, "Markers2", t.loopMarkers);
    }
    return reg.Build();
}

std::vector<std::uint8_t> TrackImage(const SampleTrack& track) {
    // The 2 and the 44100 go to both the tone and the encoder; change them in both places, or the
    // encoder will read the samples differently from how they were made.
    return mp3writer::EncodeMp3(wavewriter::Tone(track.hz, 44100, track.seconds, 2, 0.4), 2, 44100);
}

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // one test catches that too.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

void WriteSampleMusic(const std::string& workFolder, const std::string& resourcesFolder) {
    const std::filesystem::path res(resourcesFolder);
    const std::filesystem::path stream = std::filesystem::path(workFolder) / "stream";
    // Both folders must exist before the first WriteFile, because an output stream does not create
    // folders. This overload throws when it cannot make one.
    std::filesystem::create_directories(res);
    std::filesystem::create_directories(stream);
    WriteFile(res / "music.reg", SampleMusicReg());
    WriteFile(res / "streamsn.reg", SampleStreamMarkers());
    for (const SampleTrack& t : SampleTracks())
        WriteFile(stream / (std::string(t.name) + ".mp3"), TrackImage(t));
}

std::vector<std::uint8_t> SampleAcksDatabase() {
    using ackswriter::AckTagOfEvent;
    using ackswriter::Line;
    using ackswriter::VoiceSet;
    const std::string hello = "speech\\hello.wav";
    const std::string farewell = "speech\\farewell.wav";
    const std::string briefing = writers::kSampleMp3Speech;
    // Builds one voice line, using the key for its text as well. The mask stays 0 except for the
    // two idle lines of event 41, which pass their own.
    auto line = [](const std::string& sound, std::int32_t chance, const std::string& key,
                   std::uint32_t mask = 0) {
        Line l;
        l.sound = sound;
        l.chance = chance;
        l.text = key;
        l.key = key;
        l.mask = mask;
        return l;
    };
    std::vector<VoiceSet> acks;
    // The three sets differ only in name; a fresh set is filled on each turn and copied into the
    // list.
    for (const char* name : {"Hero", "Human Hero", "Villager"}) {
        VoiceSet s;
        s.name = name;
        // Event 6 is left out of this run and gets no list. Each list here offers two lines, with
        // chances 100 and 60.
        for (int e : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10})
            s.lists[AckTagOfEvent(e)] = {line(hello, 100, "ack"), line(farewell, 60, "ack2")};
        for (int e : {11, 12, 13, 14, 15, 16, 17, 18, 19, 29})
            s.lists[AckTagOfEvent(e)] = {line(farewell, 100, "hurt")};
        s.lists[AckTagOfEvent(39)] = {line(hello, 100, "low ack")};
        s.lists[AckTagOfEvent(40)] = {line(farewell, 100, "low hurt")};
        s.lists[AckTagOfEvent(35)] = {line(farewell, 50, "crash")};
        // Idle remarks: any weather by day in the open; only dry nights.
        s.lists[AckTagOfEvent(41)] = {
            line(hello, 100, "idle day", 0x000F | 0x0070 | 0x0080 | 0x0200 | 0x3800),
            line(farewell, 100, "idle night", 0x000F | 0x0070 | 0x0100 | 0x0600 | 0x2000),
        };
        s.lists[AckTagOfEvent(42)] = {line(briefing, 100, "greeting"), line(hello, 100, "farewell")};
        acks.push_back(s);
    }
    VoiceSet wolf;
    wolf.name = "Wolf";
    wolf.lists[AckTagOfEvent(11)] = {line(farewell, 100, "growl")};
    acks.push_back(wolf);
    VoiceSet alarm;
    alarm.name = "human";
    // Fills lists 10 to 14. Here and in the extra set the list numbers are used directly, without
    // AckTagOfEvent.
    for (int i = 0; i < 5; ++i)
        alarm.lists[10 + i] = {line(hello, 100, "alarm")};
    // This second set named "Villager" is kept apart from the one in acks and handed over as a
    // separate argument, so the two are not merged here.
    VoiceSet extra;
    extra.name = "Villager";
    extra.lists[10] = {line(hello, 100, "extra")};
    extra.lists[11] = {line(farewell, 100, "extra2")};
    return ackswriter::AcksImage(acks, {alarm}, {extra});
}

} // namespace musicwriter
