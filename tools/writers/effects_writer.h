// The effects' fixtures: atlas textures whose 4 x 4 cells each have their own
// colour, the "numbers" texture, and "lightning.dat" (32 smooth rows of 400
// floats) in "gfx.res".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/res_writer.h"

namespace effectswriter {

// The names of the effect atlases the sample data carries.
const std::vector<std::string>& EffectTextureNames();
// The opaque colour of atlas cell k (0..15), 0xAARRGGBB; every cell differs.
std::uint32_t CellColour(int k);
// A side x side picture of 4 x 4 cells, row 0 at the top, filled with
// CellColour (alpha `alpha` 0..255).
std::vector<std::uint32_t> AtlasPixels(std::uint32_t side, std::uint32_t alpha = 255);
// The same as a 32-bit ".mmp" file of one level.
std::vector<std::uint8_t> AtlasTexture(std::uint32_t side, std::uint32_t alpha = 255);
// Adds "<name>.mmp" of every effect atlas and "numbers.mmp" to a texture pack.
void AddEffectTextures(reswriter::ResPackWriter& pack);

// Row r, column i of the smooth shape table.
float LightningValue(int row, int column);
// `rows` rows of 400 little-endian floats.
std::vector<std::uint8_t> LightningTableBytes(int rows = 32);
// Writes "gfx.res" holding "lightning.dat" into the folder; throws
// std::runtime_error when it cannot be written.
void WriteGfxPack(const std::string& resourcesFolder, int rows = 32);

} // namespace effectswriter
