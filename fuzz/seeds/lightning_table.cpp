// Writes "lightning.dat" entries: the sample table, a short one, an empty one.
#include "seed_folder.h"
#include "writers/effects_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    auto withLength = [](std::uint8_t first, std::vector<std::uint8_t> bytes) {
        bytes.insert(bytes.begin(), first);
        return bytes;
    };
    folder.Save("full.bin", withLength(40, effectswriter::LightningTableBytes(32)));
    folder.Save("short.bin", withLength(200, effectswriter::LightningTableBytes(3)));
    folder.Save("empty.bin", withLength(8, {}));
    return folder.ExitCode();
}
