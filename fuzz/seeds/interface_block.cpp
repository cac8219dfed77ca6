// Writes interface blocks at each save version for the interface-block fuzz
// target: the first byte picks the version (70, 71, 86, 93, 95 in that order).
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/interface_block_writer.h"

// Goes through the writer's list of save versions and saves two interface blocks for each, one
// with texts and lists filled and one with them cleared. Both have the version's place in the list
// put in front as a selector byte.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::vector<std::int32_t>& versions = writers::InterfaceBlockVersions();
    for (std::size_t i = 0; i < versions.size(); ++i) {
        writers::InterfaceBlockFields f;
        f.version = versions[i];
        f.panelOpen[1] = 1;
        f.panelValue[0] = 3;
        f.panelValue[2] = -1;
        f.pairs = {{"a", 1}, {"topic", 2}};
        f.scriptTutorial = "tut_gate";
        f.scriptTutorialPage = 2;
        f.objectivePart = "open_gate";
        f.screenState = {1, 0, 0, 0, 7};
        std::vector<std::uint8_t> bytes = writers::InterfaceBlock(f);
        // This is the index and not the version itself: 86 is third in the list and gets byte 2.
        // Changing the order of the list changes what existing seeds mean.
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(i));
        folder.Save("v" + std::to_string(versions[i]), bytes.data(), bytes.size());

        // Only the texts and lists are emptied. The version and the panel values set above stay,
        // so the "empty" block still has panelValue[2] at -1.
        f.pairs.clear();
        f.scriptTutorial.clear();
        f.objectivePart.clear();
        f.screenState.clear();
        bytes = writers::InterfaceBlock(f);
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(i));
        folder.Save("empty_v" + std::to_string(versions[i]), bytes.data(), bytes.size());
    }
    return folder.ExitCode();
}
