// Seeds for the saved-print fuzz target: one print of each kind, saved.
#include "foundation/stream.h"
#include "seed_folder.h"
#include "terrain/terrain_prints.h"

namespace {

// Saves one blood, one foot and one fire print, each through its own Save, behind a kind byte from
// 0 to 2. The helper takes a print by its base type and copies the bytes out of a local stream,
// which is gone once it returns.
std::vector<std::uint8_t> WithKind(std::uint8_t kind, const CTerrainPrint& p) {
    CMemoryStream s;
    p.Save(s);
    std::vector<std::uint8_t> out{kind};
    out.insert(out.end(), s.GetBuffer(), s.GetBuffer() + s.GetSize());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("blood",
                WithKind(0, CBloodPrint(1, 2, 0.5f, 1.5f, 0.8f, 30, 40, 0x10003, 0x01FF8040, false, 255)));
    folder.Save("foot",
                WithKind(1, CFootPrint(3, 4, 1, 0.5f, 0.3f, 0.7f, 9, 12, 0x10009, 2.5f, true, 1, 200)));
    folder.Save("fire", WithKind(2, CFirePrint(5, 6, 2, 3, 1, 0.9f, 9, 7, 128)));
    return folder.ExitCode();
}
