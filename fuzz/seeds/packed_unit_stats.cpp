// Seed packed parameter records (264 bytes and one byte of parameters): plain,
// armoured, and with body-part classes and states outside their ranges.
#include "seed_folder.h"
#include "writers/unit_stats_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    unitstatswriter::PackedFields plain;
    auto image = unitstatswriter::PackedImage(plain);
    image.push_back(1);
    folder.Note(folder.Save("plain.bin", image));
    unitstatswriter::PackedFields odd;
    odd.intelligence = 0;
    for (int i = 0; i < 6; ++i) {
        odd.locationState[i] = i % 2 ? 3 : 2;
        odd.locationClass[i] = i == 0 ? 77 : (i == 1 ? -3 : i);
        odd.locationAbsorption[i][0] = static_cast<std::int16_t>(1000 * i - 2000);
    }
    image = unitstatswriter::PackedImage(odd);
    image.push_back(200);
    folder.Note(folder.Save("odd.bin", image));
    return folder.ExitCode();
}
