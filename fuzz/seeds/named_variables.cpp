// Writes named-variable lists for the named variables fuzz target.
#include "foundation/stream.h"
#include "seed_folder.h"
#include "writers/script_record_writer.h"

// Serialises an empty list and a list of five name and value pairs into memory streams, then saves
// each stream's bytes as a seed.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    // Each list gets its own stream, so neither seed contains bytes of the other.
    CMemoryStream empty, quests;
    scriptrecords::WriteNamedVariables(empty, {});
    // The second name is the first without its final part.
    scriptrecords::WriteNamedVariables(quests, {{"q.Ruins.Ruins.1", 1.0f},
                                                {"q.Ruins.Ruins", 2.0f},
                                                {"zs.gz6g", 1.0f},
                                                {"gtime", 1234.5f},
                                                {"zero", 0.0f}});
    folder.Save("empty", empty.GetBuffer(), static_cast<std::size_t>(empty.GetSize()));
    folder.Save("quests", quests.GetBuffer(), static_cast<std::size_t>(quests.GetSize()));
    return folder.ExitCode();
}
