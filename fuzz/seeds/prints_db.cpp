// Seeds for the prints database fuzz target: the sample tables and a few
// written by the prints writer.
#include "seed_folder.h"
#include "writers/prints_db_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using printswriter::Entry;
    using printswriter::Values;
    folder.Save("sample", printswriter::SamplePrintsDatabase());
    folder.Save("partial", printswriter::PrintsImage(std::vector<Entry>{{"mud", Values{0.5f, 10, 8}, {}, {}}},
                                                     std::nullopt, std::vector<Entry>{}));
    folder.Save("repeated",
                printswriter::PrintsImage(std::vector<Entry>{{"a", {}, {}, {}}, {"a", {}, {}, {}}},
                                          std::vector<Entry>{{"f", {}, {}, Values{1, 2, 3}}}, std::nullopt));
    return folder.ExitCode();
}
