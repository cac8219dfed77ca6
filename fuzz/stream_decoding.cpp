// Music tracks of any content, decoded by the music stream's passes through
// its read callback on the track file, with switch and loop markers inside
// the track: every buffer handed to the voice is whole, the volume and the
// position stay in range and the passes end.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "sound/sound_stream.h"
#include "writers/reg_writer.h"

namespace {

class CountingVoice : public IStreamVoice {
public:
    int ReadyBuffer() override {
        next_ ^= 1;
        return next_;
    }
    void LoadBuffer(int n, const std::uint8_t*, std::size_t bytes) override {
        if ((n != 0 && n != 1) || bytes != SoundStream::kBufferBytes)
            __builtin_trap();
    }
    void SetVolume(int volume) override {
        if (volume < 0 || volume > 127)
            __builtin_trap();
    }
    void Pause() override {}
    void Resume() override {}

private:
    int next_ = 1;
};

// One folder for the whole run, removed at its end: the track is written anew
// for every input.
struct RunFolder {
    RunFolder() {
        char pattern[] = "/tmp/morvaith-stream-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            __builtin_trap();
        path = std::string(made) + "/";
        regwriter::RegFileWriter reg;
        reg.AddIntArray("track.mp3", "Markers1", {2000, 9000});
        reg.AddIntArray("track.mp3", "Markers2", {12000});
        reg.WriteFile(path + "streamsn.reg");
    }
    ~RunFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

const std::string& Folder() {
    static const RunFolder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string track = Folder() + "track.mp3";
    std::FILE* f = std::fopen(track.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return 0;

    std::uint32_t now = 1000;
    SoundStream stream([&now] { return now; });
    if (!stream.Open(std::make_unique<CountingVoice>(), platform::CreateMp3Stream()))
        __builtin_trap();
    if (!stream.SetSource(Folder(), Folder() + "streamsn.reg"))
        __builtin_trap();
    stream.Play("track.mp3", 4);
    for (int pass = 0; pass < 12; ++pass) {
        // Half-way the combat track comes in at the next switch marker.
        if (pass == 6)
            stream.Play("track.mp3", 3);
        stream.Pass();
        now += SoundStream::kPassMs;
        const int state = stream.GetState();
        // After a loop inside a buffer the position counts from that buffer's start.
        if (state < 0 || state > 2 || stream.GetPosition() < -SoundStream::kFramesPerBuffer)
            __builtin_trap();
    }
    stream.Close();
    return 0;
}
