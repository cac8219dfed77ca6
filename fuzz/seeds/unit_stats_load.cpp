// Seed parameter-block images: a whole body at each of the four lengths (the
// first byte picks the length), one with armour and skills, and a reset block.
#include "seed_folder.h"
#include "writers/unit_stats_writer.h"

// Builds every seed as one length byte followed by a parameter-block image, and passes the result
// of each Save to Note before the exit code is read.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::size_t lengths[4] = {1784, 1788, 1792, 1796};
    unitstatswriter::StatsFields body = unitstatswriter::WholeBody();
    body.experience = 400.0f;
    for (int i = 0; i < 4; ++i) {
        // The byte is the index into lengths: i = 2 writes a 2 and then an image made for 1792
        // bytes.
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(i)};
        const auto image = unitstatswriter::StatsImage(body, lengths[i]);
        seed.insert(seed.end(), image.begin(), image.end());
        folder.Note(folder.Save("body" + std::to_string(lengths[i]) + ".bin", seed));
    }
    // Starts as a copy of the whole body, so it keeps the experience of 400 as well as the changes
    // below.
    unitstatswriter::StatsFields armoured = body;
    armoured.locations[1].layerAbsorption[2][0] = 5.0f;
    armoured.locations[1].layerPresence[2] = 3;
    armoured.combatSkills[0] = 40;
    armoured.perkLevels[16] = 2;
    armoured.locations[4].state = 1;
    armoured.locations[4].hitPoints = -50.0f;
    // 3 picks the last length, 1796; the image itself is written without naming a length.
    std::vector<std::uint8_t> seed{3};
    const auto image = unitstatswriter::StatsImage(armoured);
    seed.insert(seed.end(), image.begin(), image.end());
    folder.Note(folder.Save("armoured.bin", seed));
    std::vector<std::uint8_t> reset{3};
    const auto empty = unitstatswriter::StatsImage(unitstatswriter::StatsFields{});
    reset.insert(reset.end(), empty.begin(), empty.end());
    folder.Note(folder.Save("reset.bin", reset));
    return folder.ExitCode();
}
