// The material pack of the sample data set: "materials.res" with one entry for
// each material kind the game reads.
#pragma once

#include <string>

namespace writers {

// Writes "materials.res" into `resourcesFolder` (created when missing). Throws
// std::runtime_error when the file cannot be written.
void WriteSampleMaterialPack(const std::string& resourcesFolder);

} // namespace writers
