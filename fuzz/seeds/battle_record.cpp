// Writes battle-screen records of every version for the record fuzz target:
// sound ones, one with a count its bytes cannot back and one cut short.
#include <string>

#include "foundation/stream.h"
#include "seed_folder.h"
#include "ui/ingame/battle_screen.h"

namespace {

std::string Record(char version, const BattleRecord& r) {
    CMemoryStream s;
    WriteBattleRecord(s, r);
    std::string bytes(1, version);
    bytes.append(reinterpret_cast<const char*>(s.GetBuffer()), static_cast<std::size_t>(s.GetSize()));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    BattleRecord r;
    r.selected = {11, 12};
    r.zoom = 1.5f;
    r.paused = 1;
    r.money = 40;
    r.logText = "Arwen:\nWell met.\n";
    r.exitPending = 1;
    r.exitArea = 2;
    folder.Save("newest", Record(3, r));
    folder.Save("version_70", Record(0, r));
    folder.Save("version_97", Record(2, r));
    folder.Save("empty", Record(3, BattleRecord{}));
    std::string huge = Record(3, r);
    huge[1] = '\x00';
    huge[2] = '\xCA';
    huge[3] = '\x9A';
    huge[4] = '\x3B';
    folder.Save("huge_count", huge);
    folder.Save("cut", Record(3, r).substr(0, 14));
    return folder.ExitCode();
}
