// Saved-game slot fixtures: "info.sav" of every version and in the damaged
// shapes a copied slot can have, "shot.sav" pictures, and whole slot folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct SaveInfoFields {
    std::int32_t magic = 273;
    // 1 ... 3 are read; others for refused files. Fields a version lacks are
    // not written.
    std::int32_t version = 3;
    float gameTime = 0.0f;
    std::string thalmName;
    std::string zoneName;
    std::int32_t saveTime = 0;
    std::string displayName;
    // Leaves out the zero after the last string written.
    bool unterminated = false;
    // Cuts the file to this many bytes when not negative.
    std::int64_t cutTo = -1;
};

std::vector<std::uint8_t> SaveInfoBytes(const SaveInfoFields& fields);

// A 256 x 192 RGB 5-6-5 picture whose pixel (x, y) is `seed` + x + 256 y
// (mod 65536), little-endian; `bytes` cuts or pads it (default 98,304).
std::vector<std::uint8_t> ShotBytes(std::uint16_t seed, std::size_t bytes = 98304);

// Makes `savesFolder`/`folder` with "info.sav" (unless `withInfo` is false),
// "shot.sav" when `shotSeed` is not negative, and a "scenario.sav" stand-in
// of the given bytes. Throws std::runtime_error when a file cannot be written.
void BuildSlotFolder(const std::string& savesFolder, const std::string& folder, const SaveInfoFields& info,
                     bool withInfo = true, int shotSeed = -1, const std::string& game = "game");

} // namespace writers
