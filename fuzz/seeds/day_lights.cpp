// Seeds for the lights-file fuzz target: the sample island's and cave's files.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/lights_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (const auto& [name, lights] : {std::pair{"island", lightswriter::SampleIslandLights()},
                                       std::pair{"cave", lightswriter::SampleCaveLights()}}) {
        const std::string text = lightswriter::LightsText(lights);
        folder.Save(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    return folder.ExitCode();
}
