/*
 * Builds a save slot's folder from an info file, an optional picture file and the game's bytes.
 * SaveInfoBytes and ShotBytes only make bytes in memory, and BuildSlotFolder decides which files
 * are written.
 */
#include "writers/save_slot_writer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "writers/byte_appender.h"

namespace writers {

namespace {

void Text(std::vector<std::uint8_t>& b, const std::string& s, bool zero) {
    b.insert(b.end(), s.begin(), s.end());
    if (zero)
        b.push_back(0);
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::vector<std::uint8_t> SaveInfoBytes(const SaveInfoFields& f) {
    using namespace writerbytes;
    std::vector<std::uint8_t> b;
    I32(b, f.magic);
    I32(b, f.version);
    F32(b, f.gameTime);
    // Version 1 ends with the zone name, version 2 adds the time and version 3 the display name
    // after it.
    const bool hasTime = f.version > 1;
    const bool hasName = f.version > 2;
    Text(b, f.thalmName, true);
    // Up to version 2 the zone name is the last string.
    const bool cutAfterZone = f.unterminated && !hasName;
    Text(b, f.zoneName, !cutAfterZone);
    // An unterminated zone name must end the data, or the time's bytes would run on from the text.
    // Version 2 therefore loses its time here.
    if (hasTime && !cutAfterZone)
        I32(b, f.saveTime);
    if (hasName)
        Text(b, f.displayName, !f.unterminated);
    // A negative cut, or one past the end, leaves the data whole.
    if (f.cutTo >= 0 && static_cast<std::size_t>(f.cutTo) < b.size())
        b.resize(static_cast<std::size_t>(f.cutTo));
    return b;
}

std::vector<std::uint8_t> ShotBytes(std::uint16_t seed, std::size_t bytes) {
    std::vector<std::uint8_t> b;
    b.reserve(bytes);
    // Writes a 16-bit counter, low byte first: seed 0xFF gives FF 00 00 01. An odd size ends on a
    // low byte.
    for (std::size_t i = 0; b.size() < bytes; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(seed + i);
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        if (b.size() < bytes)
            b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return b;
}

void BuildSlotFolder(const std::string& savesFolder, const std::string& folder, const SaveInfoFields& info,
                     bool withInfo, int shotSeed, const std::string& game) {
    const std::filesystem::path dir = std::filesystem::path(savesFolder) / folder;
    std::filesystem::create_directories(dir);
    if (withInfo)
        WriteFileBytes(dir / "info.sav", SaveInfoBytes(info));
    // A negative seed means no picture. A file skipped here is not deleted from an existing
    // folder.
    if (shotSeed >= 0)
        WriteFileBytes(dir / "shot.sav", ShotBytes(static_cast<std::uint16_t>(shotSeed)));
    WriteFileBytes(dir / "scenario.sav", std::vector<std::uint8_t>(game.begin(), game.end()));
}

} // namespace writers
