#include "writers/sample_textures.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "writers/cursor_writer.h"
#include "writers/effects_writer.h"
#include "writers/mmp_writer.h"
#include "writers/picture_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_action_panels.h"
#include "writers/sample_battle_hud.h"
#include "writers/sample_controls.h"
#include "writers/sample_environment.h"
#include "writers/sample_item_pictures.h"
#include "writers/sample_minimap_pictures.h"
#include "writers/sample_portraits.h"
#include "writers/sample_zone.h"

namespace writers {

namespace {

// A checker of two colours with cells of `cell` pixels.
std::vector<std::uint32_t> Checker(std::uint32_t side, std::uint32_t cell, std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint32_t> p(std::size_t(side) * side);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            p[std::size_t(y) * side + x] = ((x / cell + y / cell) & 1) ? a : b;
    return p;
}

std::vector<std::uint8_t> Chain(std::uint32_t side, std::uint32_t format, int levels,
                                const std::vector<std::uint32_t>& pixels) {
    MmpFile f;
    f.width = f.height = side;
    f.format = format;
    f.levels = MipChain(pixels, side, side, format, levels);
    return BuildMmp(f);
}

std::vector<std::uint8_t> Dxt(std::uint32_t side, std::uint32_t format, std::uint16_t colour,
                              std::uint8_t alpha) {
    MmpFile f;
    f.width = f.height = side;
    f.format = format;
    for (std::uint32_t s = side; s >= 4; s /= 2)
        f.levels.push_back(SolidDxtLevel(format, s, s, colour, alpha));
    return BuildMmp(f);
}

// A composition layer: a packed picture of the side, coloured whole or in its lower half.
std::vector<std::uint8_t> LayerPicture(std::uint32_t side, std::uint32_t colour, bool packed,
                                       bool lowerHalf) {
    std::vector<std::uint32_t> p(std::size_t(side) * side, 0);
    for (std::uint32_t y = lowerHalf ? side / 2 : 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            p[std::size_t(y) * side + x] = colour;
    MmpFile f;
    f.width = f.height = side;
    f.format = packed ? kMmpFormatPnt3 : kMmpFormatPnt2;
    f.levelCount = 1;
    f.levels = {packed ? EncodePnt3(p) : EncodePnt2(p)};
    return BuildMmp(f);
}

} // namespace

void WriteSampleTexturePacks(const std::string& resourcesFolder) {
    std::error_code ec;
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create \"" + resourcesFolder + "\": " + ec.message());

    reswriter::ResPackWriter textures;
    textures.Add("stone.mmp", Chain(64, kMmpFormat565, 4, Checker(64, 8, 0xFF807060, 0xFF605040)));
    textures.Add("fence.mmp", Chain(64, kMmpFormat1555, 4, Checker(64, 16, 0xFF8B5A2B, 0x00000000)));
    textures.Add("glass.mmp", Chain(32, kMmpFormat4444, 3, Checker(32, 4, 0x80C0E0FF, 0x40A0C0E0)));
    textures.Add("banner.mmp", Chain(32, kMmpFormat8888, 2, Checker(32, 8, 0xFFC00000, 0xFFFFD700)));
    textures.Add("grass.mmp", Dxt(64, kMmpFormatDxt1, 0x3E04, 15));
    textures.Add("water.mmp", Dxt(64, kMmpFormatDxt3, 0x1A7F, 9));
    textures.Add("smoke.mmp", Dxt(32, kMmpFormatDxt2, 0x8410, 6));
    textures.Add("layer_skin.mmp", LayerPicture(128, 0xFFD0A080, false, false));
    textures.Add("layer_cloth.mmp", LayerPicture(128, 0xFF3050A0, true, true));
    // The skin of the sample model, named after it: red and yellow squares.
    textures.Add("sample.mmp", Chain(32, kMmpFormat8888, 1, Checker(32, 8, 0xFFE02010, 0xFFE0D020)));
    // The texture sets of the flying arrow (a bright shaft) and of the bird.
    textures.Add("arrow01.mmp", Chain(16, kMmpFormat8888, 1, Checker(16, 16, 0xFF40E0F0, 0xFF40E0F0)));
    textures.Add("bird00.mmp", Chain(16, kMmpFormat8888, 1, Checker(16, 4, 0xFF302018, 0xFF504030)));
    AddSampleZoneTilePages(textures);
    AddSampleEnvironmentTextures(textures);
    // The software cursor's shapes.
    AddCursorPictures(textures, false);
    // The scroll bars' picture.
    AddControlPictures(textures);
    // The party screens' slot squares, rune symbols, frame, face and item pictures.
    AddItemPictures(textures);
    // The battle screen's HUD picture and the portrait row's faces.
    AddBattleHudPicture(textures);
    AddPortraitFaces(textures);
    // The skill buttons' pictures.
    AddSkillButtonPictures(textures);
    // The first game zone's map picture for the minimap.
    AddMinimapPictures(textures);
    effectswriter::AddEffectTextures(textures);
    textures.WriteFile((std::filesystem::path(resourcesFolder) / "textures.res").string());

    reswriter::ResPackWriter redress;
    redress.Add("stone_moss.mmp", Chain(64, kMmpFormat565, 4, Checker(64, 8, 0xFF507040, 0xFF605040)));
    redress.WriteFile((std::filesystem::path(resourcesFolder) / "redress.res").string());
}

} // namespace writers
