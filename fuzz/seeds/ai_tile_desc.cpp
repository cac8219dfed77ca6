// Writes "tileDesc.reg" inputs: the sample types, keys out of range with
// long names, and a key without values.
#include "seed_folder.h"
#include "writers/aiinfo_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("sample.reg", aiinfowriter::BuildTileDescRegistry(aiinfowriter::SampleTileTypes()));
    folder.Save("odd.reg",
                aiinfowriter::BuildTileDescRegistry(
                    {{"99", std::string(400, 'x'), 5, 80, 0, -5, 1000},
                     {"-3", "Neg", 1, 1, 1, 1, 1},
                     {"15", std::nullopt, std::nullopt, 71, std::nullopt, std::nullopt, std::nullopt}}));
    folder.Save("bare.reg",
                aiinfowriter::BuildTileDescRegistry({{"7", std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt, std::nullopt}}));
    return folder.ExitCode();
}
