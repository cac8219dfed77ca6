/*
 * Makes the sample sounds as plain tones and packs them into two resource files.
 * SampleEffectSounds gathers names from the unit and panel writers and adds fixed ones of its own,
 * and SampleSpellSoundNames lists the spell sounds by name only. WriteSampleSoundPack turns both
 * into "sfx.res" and then builds "speech.res" from a few lines. Pitch, length and loudness are
 * what tell the sounds apart, so a new sound should not copy all three from another.
 */
#include "writers/sample_sounds.h"

#include "writers/mp3_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_action_panels.h"
#include "writers/units_db_writer.h"
#include "writers/wave_writer.h"

#include <filesystem>
#include <stdexcept>

namespace writers {

// Only names are returned; WriteSampleSoundPack makes the samples. The spelling mixes upper and
// lower case between folders, so copy a name exactly when looking it up.
std::vector<std::string> SampleSpellSoundNames() {
    std::vector<std::string> names = {
        "magic\\Acidcolumn\\start.wav",   "magic\\Acidray\\circle.wav",   "magic\\Acidray\\end.wav",
        "magic\\Acidray\\start.wav",      "magic\\Charm\\start.wav",      "magic\\Clairvoyence\\end.wav",
        "magic\\Clairvoyence\\start.wav", "magic\\Fireball\\start.wav",   "magic\\Fireball\\circle.wav",
        "magic\\Fireball\\end.wav",       "magic\\Firearrow\\circle.wav", "magic\\Firearrow\\end.wav",
        "magic\\Firearrow\\start.wav",    "magic\\Firewall\\circle.wav",  "magic\\Firewall\\end.wav",
        "magic\\Firewall\\start.wav",     "magic\\Firework\\end.wav",     "magic\\Healing\\start.wav",
        "magic\\InvokeLight\\start.wav",  "magic\\Lightwall\\circle.wav", "magic\\Link\\circle.wav",
        "magic\\Link\\end.wav",           "magic\\Link\\start.wav",       "magic\\Possession\\start.wav",
        "magic\\Teleport\\start.wav",     "magic\\VisionFog\\start.wav",  "magic\\lightning\\start.wav",
        "magic\\poison\\circle.wav",      "magic\\poison\\end.wav",       "magic\\poison\\start.wav",
    };
    // The firework's numbered bangs.
    for (int i = 1; i <= 5; ++i)
        names.push_back("magic\\Firework\\" + std::to_string(i) + ".wav");
    // The loop has added "magic\Firework\1.wav" to "magic\Firework\5.wav" after the 30 fixed
    // names, 35 in all.
    return names;
}

namespace {

// A short tone at `hz`, 16-bit mono at 22,050 Hz.
std::vector<std::uint8_t> ToneWave(double hz, double seconds, double amplitude = 0.4) {
    return wavewriter::WaveImage(wavewriter::Tone(hz, 22050, seconds, 1, amplitude), {});
}

} // namespace

// Returns name and file bytes in pairs. For steps and unit sounds only the names of the source
// lists are used and their data is replaced by tones, while the panel sounds keep their own data.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleEffectSounds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    // Steps: short low ticks, one pitch a surface.
    for (auto& [name, data] : unitsdbwriter::SampleStepSounds())
        out.emplace_back(name, ToneWave(name.find("grass") != std::string::npos ? 180.0 : 260.0, 0.06));
    // The units' own sounds: short quiet ticks, one pitch for each kind of
    // sound, none near the music's tones.
    for (auto& [name, data] : unitsdbwriter::SampleUnitSounds()) {
        // The tests search the whole name, folders included, and the first match wins: a name
        // holding both "attack" and "death" gets 1400 Hz. A name with none of the three words
        // falls through to 1100 Hz.
        const double hz = name.find("attack") != std::string::npos  ? 1400.0
                          : name.find("idle") != std::string::npos  ? 420.0
                          : name.find("death") != std::string::npos ? 220.0
                                                                      : 1100.0;
        out.emplace_back(name, ToneWave(hz, 0.05, 0.15));
    }
    // Blows and clicks.
    out.emplace_back("weapons\\miss.wav", ToneWave(700.0, 0.12));
    // The list is a temporary that lives until the loop ends, so its data can be moved out instead
    // of copied.
    for (auto& [name, data] : ActionPanelSounds())
        out.emplace_back(name, std::move(data));
    for (const char* skill : {"loot", "science", "steal", "tame"})
        out.emplace_back(std::string("heroes\\human\\skills\\") + skill + ".wav", ToneWave(1200.0, 0.05));
    // The fire loop: a steady 441 Hz tone of whole periods (50 samples), so
    // that it loops without a click.
    out.emplace_back(std::string(kSampleFireLoop), ToneWave(441.0, 1.0));
    // The menu screens' buttons.
    for (const char* name : {"buttons\\save\\select.wav", "buttons\\save\\delete.wav",
                             "buttons\\messbox\\ok.wav", "buttons\\messbox\\cancel.wav"})
        out.emplace_back(name, ToneWave(900.0, 0.05));
    // The battle screen's game-over box and quest news, each its own pitch.
    out.emplace_back("buttons\\gameover.wav", ToneWave(220.0, 0.3));
    // This pitch is also the fallback of the unit sounds, but those are shorter and quieter: 0.05
    // seconds at 0.15 against 0.1 seconds at 0.4.
    out.emplace_back("buttons\\quest.wav", ToneWave(1100.0, 0.1));
    out.emplace_back("buttons\\subcomplete.wav", ToneWave(1300.0, 0.1));
    out.emplace_back("buttons\\complete.wav", ToneWave(1500.0, 0.2));
    // Half a second holds whole periods, 330 * 0.5 = 165 here and 520 * 0.5 = 260 for the rain
    // below, so a repeat joins without a jump.
    out.emplace_back("nature\\water\\lake.wav", ToneWave(330.0, 0.5, 0.2));
    out.emplace_back("nature\\rain\\circle.wav", ToneWave(520.0, 0.5, 0.2));
    // Ambient birds (8-bit) and wind (IMA ADPCM).
    wavewriter::WaveOptions eightBit;
    eightBit.bits = 8;
    out.emplace_back("nature\\birds\\1.wav",
                     wavewriter::WaveImage(wavewriter::Tone(2500.0, 22050, 0.2, 1, 0.3), eightBit));
    // A fresh options object, so that the birds' 8-bit setting does not carry over to the wind.
    wavewriter::WaveOptions adpcm;
    adpcm.adpcm = true;
    out.emplace_back(std::string(kSampleAdpcmWind),
                     wavewriter::WaveImage(wavewriter::Tone(150.0, 22050, 0.8, 1, 0.3), adpcm));
    return out;
}

void WriteSampleSoundPack(const std::string& resourcesFolder) {
    // With an error code the call reports failure without throwing, and a folder that already
    // exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + resourcesFolder + ": " + ec.message());
    reswriter::ResPackWriter pack;
    for (auto& [name, data] : SampleEffectSounds())
        pack.Add(name, std::move(data));
    // All spell sounds share one audible tone, 900 Hz for 0.08 seconds, so they can be told apart
    // by name only.
    for (const std::string& name : SampleSpellSoundNames())
        pack.Add(name, ToneWave(900.0, 0.08, 0.3));
    pack.WriteFile((std::filesystem::path(resourcesFolder) / "sfx.res").string());

    // Speech: a few lines, one of them MP3.
    reswriter::ResPackWriter speech;
    speech.Add("speech\\hello.wav", ToneWave(200.0, 0.3));
    speech.Add("speech\\farewell.wav", ToneWave(240.0, 0.3));
    // The tone is made in stereo at 44,100 Hz, and the encoder is told the same two numbers.
    // Change them together, or the speech plays at the wrong speed or pitch.
    speech.Add(std::string(kSampleMp3Speech),
               mp3writer::EncodeMp3(wavewriter::Tone(1000.0, 44100, 0.3, 2, 0.4), 2, 44100));
    speech.WriteFile((std::filesystem::path(resourcesFolder) / "speech.res").string());
}

} // namespace writers
