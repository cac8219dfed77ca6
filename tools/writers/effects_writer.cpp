/*
 * Builds the effects' sample textures and lightning table in memory from formulas alone. A colour
 * for each cell index fills the atlas picture, which becomes a one-level .mmp and joins a pack
 * that the caller passes in and writes out itself. The lightning table takes a separate path: a
 * sine formula gives the values, they are turned into bytes, and those are written to disk in
 * gfx.res.
 */
#include "writers/effects_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "writers/mmp_writer.h"

namespace effectswriter {

using namespace writers;

const std::vector<std::string>& EffectTextureNames() {
    static const std::vector<std::string> names = {
        "FireSmoke",   "TendriSmoke", "Explosion",   "FireArrowSmoke", "RikArrowSmoke", "AcidRay",
        "Lightning",   "DemonLightning", "SmtgLight", "DemonLight",    "numbers",
        // The effects of spells at a point and around a unit.
        "Vulkan",      "Healing",     "PoisonCloud", "Fireworks",      "Tornado",       "Banshee",
        "ChangeHero",  "Stench",      "Link",        "ProtectionA",    "ProtectionE",   "ProtectionF",
        "AntiMagic",   "ClayRing",    "Teleport",    "Stun",           "Casting1",      "Casting2",
        "Casting3",    "Casting4",    "Casting6",    "Casting7",       "Casting8",
        // The marks of places, orders and states.
        "TendriLight", "ZoneExit",    "ShapeChange", "Bag"};
    return names;
}

// Red steps with the column and green with the row, which is enough to tell the 16 cells apart;
// blue only alternates. Cell 9 is column 1, row 2: red 100, green 160, blue 200.
std::uint32_t CellColour(int k) {
    // Channels far apart so that a sampled pixel tells its cell.
    const std::uint32_t r = std::uint32_t(40 + 60 * (k % 4));
    const std::uint32_t g = std::uint32_t(40 + 60 * (k / 4));
    const std::uint32_t b = std::uint32_t(k % 2 ? 200 : 60);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

std::vector<std::uint32_t> AtlasPixels(std::uint32_t side, std::uint32_t alpha) {
    std::vector<std::uint32_t> pixels(std::size_t(side) * side);
    // At least 1, so a side under 4 does not divide by zero below.
    const std::uint32_t cell = side / 4 ? side / 4 : 1;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // The clamp gives leftover pixels to the last row and column: with side 10 a cell is 2
            // wide, and x = 6 to 9 all fall in column 3.
            const int k = int(std::min<std::uint32_t>(y / cell, 3) * 4 + std::min<std::uint32_t>(x / cell, 3));
            pixels[std::size_t(y) * side + x] = (CellColour(k) & 0xFFFFFFu) | (alpha & 0xFFu) << 24;
        }
    return pixels;
}

std::vector<std::uint8_t> AtlasTexture(std::uint32_t side, std::uint32_t alpha) {
    MmpFile f;
    f.width = f.height = side;
    f.format = kMmpFormat8888;
    f.levels = MipChain(AtlasPixels(side, alpha), side, side, kMmpFormat8888, 1);
    return BuildMmp(f);
}

void AddEffectTextures(reswriter::ResPackWriter& pack) {
    for (const std::string& name : EffectTextureNames())
        pack.Add(name + ".mmp", AtlasTexture(64));
}

float LightningValue(int row, int column) {
    // Column 399 gives x = 1, so each row holds whole half waves and meets zero at both ends, up
    // to rounding.
    const double x = double(column) / 399.0;
    const double wave = std::sin(3.14159265358979 * x * double(1 + row % 8));
    return float(wave * (row < 16 ? 0.05 : 0.01));
}

std::vector<std::uint8_t> LightningTableBytes(int rows) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(rows) * 1600);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 400; ++i) {
            const float v = LightningValue(r, i);
            // The bits are shifted out low byte first, so the result does not depend on the host's
            // byte order.
            std::uint32_t w;
            std::memcpy(&w, &v, 4);
            for (int b = 0; b < 4; ++b)
                bytes.push_back(std::uint8_t(w >> (8 * b)));
        }
    return bytes;
}

void WriteGfxPack(const std::string& resourcesFolder, int rows) {
    std::filesystem::create_directories(resourcesFolder);
    reswriter::ResPackWriter gfx;
    gfx.Add("lightning.dat", LightningTableBytes(rows));
    gfx.WriteFile((std::filesystem::path(resourcesFolder) / "gfx.res").string());
}

} // namespace effectswriter
