// Seeds for the unit appearance reader: an empty table, beasts with part
// names, and humanoid looks with full id lists.
#include "seed_folder.h"
#include "writers/unit_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using unitwriter::AppearanceRecord;
    folder.Save("empty", unitwriter::WriteAppearanceTable({}, {}));
    AppearanceRecord beast;
    beast.type = 3;
    beast.unitKey = 17;
    beast.morph[0] = 0.5f;
    beast.partNames = {"hd", "bd", "tail"};
    AppearanceRecord plainBeast = beast;
    plainBeast.partNames.clear();
    folder.Save("beasts", unitwriter::WriteAppearanceTable({beast}, {plainBeast}));
    AppearanceRecord hero;
    hero.type = 1;
    hero.armorIds = std::vector<std::uint32_t>(7, 0xFFFFFFFFu);
    hero.armorIds[1] = 0x00020001u;
    hero.weaponIds = {0x00010002u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    hero.weaponIndex = 0;
    folder.Save("heroes", unitwriter::WriteAppearanceTable({hero, beast}, {hero, plainBeast}));
    return folder.ExitCode();
}
