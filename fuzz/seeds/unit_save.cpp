// Seeds for the unit save fuzz target: a version byte, then the saved unit.
#include "seed_folder.h"
#include "writers/unit_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    unitwriter::SavedUnit unit;
    unit.name = "Torvald";
    unit.side = 3;
    unit.currentWeapon = 1;
    unit.wantedWeapon = 1;
    unit.items[0] = 5;
    unit.backpack = {7, 8};
    unit.prototypeName = "wolf";
    // The first byte picks version 70 + byte % 48.
    for (int version : {72, 76, 78, 106}) {
        unit.object.withBaseMorph = version >= 79;
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(version - 70)};
        const auto save = unitwriter::WriteUnitSave(unit, version);
        bytes.insert(bytes.end(), save.begin(), save.end());
        folder.Save("v" + std::to_string(version), bytes);
    }
    return folder.ExitCode();
}
