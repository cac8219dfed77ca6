// Writes short MP3 tones, mono and stereo at two rates, for the MP3 fuzz target.
#include <string>

#include "seed_folder.h"
#include "writers/mp3_writer.h"
#include "writers/wave_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    int n = 0;
    for (int channels : {1, 2})
        for (int rate : {22050, 44100})
            folder.Save("tone" + std::to_string(n++) + ".mp3",
                        mp3writer::EncodeMp3(wavewriter::Tone(1000.0, rate, 0.05, channels, 0.5), channels,
                                             rate, 64));
    return folder.ExitCode();
}
