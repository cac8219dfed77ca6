// Writes WAV samples of every layout the reader takes, and a few it refuses,
// for the WAV fuzz target.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/wave_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    // One counter runs through both kinds of file, so names never collide: mono gives pcm0, pcm1,
    // adpcm2 and adpcm3, stereo gives pcm4 to adpcm7.
    int n = 0;
    for (int channels : {1, 2}) {
        const auto tone = wavewriter::Tone(440.0, 11025, 0.02, channels, 0.6);
        for (int bits : {8, 16}) {
            wavewriter::WaveOptions o;
            o.channels = channels;
            o.bits = bits;
            o.rate = 11025;
            folder.Save("pcm" + std::to_string(n++) + ".wav", wavewriter::WaveImage(tone, o));
        }
        // The small block grows with the channels, 36 bytes for mono and 72 for stereo, while 256
        // is used for both. Only the 256-byte files ask for a fact chunk.
        for (int blockAlign : {36 * channels, 256}) {
            wavewriter::WaveOptions o;
            o.adpcm = true;
            o.channels = channels;
            o.rate = 11025;
            o.blockAlign = blockAlign;
            o.writeFact = blockAlign == 256;
            folder.Save("adpcm" + std::to_string(n++) + ".wav", wavewriter::WaveImage(tone, o));
        }
    }
    wavewriter::WaveOptions odd;
    // Both extra chunks carry five bytes, an odd length, which RIFF follows with a padding byte.
    odd.before = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}};
    odd.after = {{"smpl", std::vector<std::uint8_t>(5, 1)}};
    odd.claimExtraData = 1000;
    folder.Save("odd.wav", wavewriter::WaveImage(wavewriter::Tone(300.0, 8000, 0.01, 1, 0.3), odd));
    return folder.ExitCode();
}
