// Seeds for the map-object save fuzz target: a version byte (bit 0: the old
// form without base coefficients), then a saved server object.
#include <vector>

#include "seed_folder.h"
#include "writers/map_object_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    mapobjectwriter::SavedMapObject object;
    object.half.parameters[2] = 25.0f;
    object.half.parameters[3] = 30.0f;
    object.half.partNames = {"base01", "Crown"};
    object.modelName = "objset";
    object.effects = {{29, 16, 40, 2.5f, 99}, {25, 8, 3, 0.0f, -1}};
    object.scriptName = "gate";
    object.baseMorph[0] = 0.5f;

    std::vector<std::uint8_t> newest(1, 0);
    const auto bytes = mapobjectwriter::WriteMapObject(object);
    newest.insert(newest.end(), bytes.begin(), bytes.end());
    folder.Save("newest", newest);

    object.withBaseMorph = false;
    object.effects.clear();
    std::vector<std::uint8_t> old(1, 1);
    const auto oldBytes = mapobjectwriter::WriteMapObject(object);
    old.insert(old.end(), oldBytes.begin(), oldBytes.end());
    folder.Save("version78", old);
    return folder.ExitCode();
}
