// Seed spells: composed from sample descriptors and saved.
#include "foundation/stream.h"
#include "gamedata/spell_manager.h"
#include "seed_folder.h"
#include "writers/sample_game_data.h"

// Reads the sample spell database, then composes a spell from each of three descriptors with one
// manager and saves it as a numbered seed. A failed read or composition ends the program at once
// with 1.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const auto image = gamedatawriter::SampleSpellsDatabase(false);
    if (!GetSpellsDatabase().ReadImage(image.data(), image.size()))
        return 1;
    CSpellManager manager;
    manager.Init();
    int n = 0;
    for (const char* descriptor : {"fa", "fb{ra;aa;ea}", "campfire{da;it}"}) {
        CSpell* spell = manager.CreateSpell(descriptor);
        if (!spell)
            return 1;
        // A new stream for each spell keeps earlier spells out of its file.
        CMemoryStream out;
        spell->Save(out);
        folder.Save("spell" + std::to_string(n++) + ".bin", out.GetBuffer(), std::size_t(out.GetSize()));
    }
    manager.Done();
    return folder.ExitCode();
}
