#include "writers/sample_sounds.h"

#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

#include <filesystem>
#include <stdexcept>

namespace writers {

void WriteSampleSoundPack(const std::string& resourcesFolder) {
    std::error_code ec;
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + resourcesFolder + ": " + ec.message());
    reswriter::ResPackWriter pack;
    for (auto& [name, data] : unitsdbwriter::SampleStepSounds())
        pack.Add(name, std::move(data));
    pack.WriteFile((std::filesystem::path(resourcesFolder) / "sfx.res").string());
}

} // namespace writers
