// Seeds for the database reader target: each sample table behind the byte
// that picks its reader, both pack variants.
#include "seed_folder.h"
#include "writers/sample_game_data.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    auto save = [&](const char* name, std::uint8_t selector, std::vector<std::uint8_t> image) {
        image.insert(image.begin(), selector);
        folder.Save(name, image);
    };
    save("items.bin", 0, gamedatawriter::SampleItemsDatabase(false));
    save("items_small.bin", 0, gamedatawriter::SampleItemsDatabase(true));
    save("spells.bin", 1, gamedatawriter::SampleSpellsDatabase(false));
    save("quests.bin", 2, gamedatawriter::SampleQuestsDatabase());
    save("perks.bin", 3, gamedatawriter::SamplePerksDatabase(true));
    save("levers.bin", 4, gamedatawriter::SampleLeversDatabase());
    return folder.ExitCode();
}
