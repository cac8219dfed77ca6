#include "writers/sample_sounds.h"

#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

#include <filesystem>
#include <stdexcept>

namespace writers {

std::vector<std::string> SampleSpellSoundNames() {
    std::vector<std::string> names = {
        "magic\\Acidcolumn\\start.wav",   "magic\\Acidray\\circle.wav",     "magic\\Acidray\\end.wav",
        "magic\\Acidray\\start.wav",      "magic\\Charm\\start.wav",        "magic\\Clairvoyence\\end.wav",
        "magic\\Clairvoyence\\start.wav", "magic\\Fireball\\start.wav",     "magic\\Fireball\\circle.wav",
        "magic\\Fireball\\end.wav",       "magic\\Firearrow\\circle.wav",   "magic\\Firearrow\\end.wav",
        "magic\\Firearrow\\start.wav",    "magic\\Firewall\\circle.wav",    "magic\\Firewall\\end.wav",
        "magic\\Firewall\\start.wav",     "magic\\Firework\\end.wav",       "magic\\Healing\\start.wav",
        "magic\\InvokeLight\\start.wav",  "magic\\Lightwall\\circle.wav",   "magic\\Link\\circle.wav",
        "magic\\Link\\end.wav",           "magic\\Link\\start.wav",         "magic\\Possession\\start.wav",
        "magic\\Teleport\\start.wav",     "magic\\VisionFog\\start.wav",    "magic\\lightning\\start.wav",
        "magic\\poison\\circle.wav",      "magic\\poison\\end.wav",         "magic\\poison\\start.wav",
    };
    // The firework's numbered bangs.
    for (int i = 1; i <= 5; ++i)
        names.push_back("magic\\Firework\\" + std::to_string(i) + ".wav");
    return names;
}

void WriteSampleSoundPack(const std::string& resourcesFolder) {
    std::error_code ec;
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + resourcesFolder + ": " + ec.message());
    reswriter::ResPackWriter pack;
    for (auto& [name, data] : unitsdbwriter::SampleStepSounds())
        pack.Add(name, std::move(data));
    for (const std::string& name : SampleSpellSoundNames())
        pack.Add(name, unitsdbwriter::SilentWaveBytes(64));
    pack.WriteFile((std::filesystem::path(resourcesFolder) / "sfx.res").string());
}

} // namespace writers
