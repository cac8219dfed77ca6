// The texture packs of the sample data set: "textures.res" (the game's
// textures in every stored format, and composition layers) and "redress.res"
// (textures that replace others for a redressed look).
#pragma once

#include <string>

namespace writers {

// Writes both packs into `resourcesFolder` (created when missing). Throws
// std::runtime_error when a file cannot be written.
void WriteSampleTexturePacks(const std::string& resourcesFolder);

} // namespace writers
