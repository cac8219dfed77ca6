// The sound pack of the sample data set: "sfx.res" with the numbered step
// samples of the sample units' two surfaces.
#pragma once

#include <string>

namespace writers {

// Writes "sfx.res" into `resourcesFolder` (created when missing). Throws
// std::runtime_error when the file cannot be written.
void WriteSampleSoundPack(const std::string& resourcesFolder);

} // namespace writers
