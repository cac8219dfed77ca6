// Writes attack-options images for the fuzz target: the first byte picks the
// version (0, 74, 75, 80, 89, 90, 102, 113 by its remainder of 8), then the
// image the writer makes at that version, on both sides of each gate.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/attack_options_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::int32_t versions[] = {0, 74, 75, 80, 89, 90, 102, 113};
    const attackoptionswriter::OptionsFields sample = attackoptionswriter::SampleOptions();
    attackoptionswriter::OptionsFields bare;
    bare.offensive = {sample.offensive[0]};
    bare.bestRating = 12.0f;
    for (std::uint8_t i = 0; i < 8; ++i) {
        for (const auto& [name, fields] : {std::pair{"sample", sample}, std::pair{"bare", bare}}) {
            std::vector<std::uint8_t> bytes{i};
            const std::vector<std::uint8_t> image =
                attackoptionswriter::BuildOptionsImage(fields, versions[i]);
            bytes.insert(bytes.end(), image.begin(), image.end());
            folder.Save(std::string(name) + "_" + std::to_string(versions[i]) + ".opt", bytes);
        }
    }
    return folder.ExitCode();
}
