// Writes short tracks of the sample music's kind (stereo and mono, two rates)
// for the music stream's decoding fuzz target.
#include <string>

#include "seed_folder.h"
#include "writers/mp3_writer.h"
#include "writers/sample_music.h"
#include "writers/wave_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("calm.mp3", musicwriter::TrackImage({"calm", 330.0, 0.4, {}, {}}));
    int n = 0;
    for (int channels : {1, 2})
        for (int rate : {22050, 48000})
            folder.Save(
                "tone" + std::to_string(n++) + ".mp3",
                mp3writer::EncodeMp3(wavewriter::Tone(523.0, rate, 0.3, channels, 0.4), channels, rate, 64));
    return folder.ExitCode();
}
