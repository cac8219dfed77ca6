// A minute of the client's sound rendered through OpenAL Soft's loopback
// device: 32 looping voices (mono at 22,050 Hz and stereo at 44,100 Hz, all
// feeding the reverb) and a stream voice fed as the music stream feeds it.
// Fifteen of the voices are the sound manager's channels, busy with looped
// sounds; the manager's Update runs every 55 ms of sound with 16 ambient
// slots wanting to play and the listener walking. The other 17 voices play
// straight on the output.
//
// Beside it, a plain loop mixes the same 33 sources with a gain and a pan per
// voice (linear resampling, no reverb) into the same stereo frames.
//
// The figure is the rendering thread's CPU seconds per second of sound; the
// goal for the first is under 0.02.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "sound/sound_manager.h"
#include "writers/res_writer.h"
#include "writers/wave_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr std::uint32_t kUpdateMs = 55;
constexpr int kExtraVoices = 17; // with the manager's 15 channels, 32 looping voices
constexpr int kStreamFrames = 4410;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Voice i: mono 22,050 Hz for even i, stereo 44,100 Hz for odd i.
platform::PcmSound VoiceSound(int i) {
    platform::PcmSound pcm;
    pcm.channels = i % 2 ? 2 : 1;
    pcm.rate = i % 2 ? 44100 : 22050;
    pcm.samples = wavewriter::Tone(200.0 + 37.0 * i, pcm.rate, 1.0, pcm.channels, 0.2);
    return pcm;
}

std::string VoiceName(int i) {
    return "loop\\" + std::to_string(i) + ".wav";
}

int VoicePan(int i) {
    return (i * 37) % 128;
}

int VoiceVolume(int i) {
    return 60 + (i * 13) % 60;
}

platform::PcmSound StreamSound() {
    platform::PcmSound pcm;
    pcm.channels = 2;
    pcm.rate = kRate;
    pcm.samples = wavewriter::Tone(330.0, kRate, double(kStreamFrames) / kRate, 2, 0.3);
    return pcm;
}

class TempPack {
public:
    TempPack() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("morvaith_sound_mix_" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(folder_);
        reswriter::ResPackWriter pack;
        for (int i = 0; i < 32; ++i) {
            const platform::PcmSound pcm = VoiceSound(i);
            wavewriter::WaveOptions options;
            options.channels = pcm.channels;
            options.rate = pcm.rate;
            pack.Add(VoiceName(i), wavewriter::WaveImage(pcm.samples, options));
        }
        pack.WriteFile(Path());
    }
    ~TempPack() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string Path() const { return (folder_ / "sfx.res").string(); }

private:
    std::filesystem::path folder_;
};

void SoundManagerOnLoopback(benchmark::State& state) {
    TempPack pack;
    auto loopback = platform::CreateOpenAlLoopback();
    platform::IAudioLoopback* output = loopback.get();
    std::uint32_t now = 1000;
    CSoundManager sounds(std::move(loopback), [&now] { return now; });
    if (!sounds.Open(true, -1, kRate) || !sounds.AddPack(pack.Path())) {
        state.SkipWithError("no loopback output");
        return;
    }
    sounds.SetReverb(0.3f, 1.0f, 3.0f);
    // The manager's 15 channels: looped, some flat, some placed round the listener.
    for (int i = 0; i < CSoundManager::kChannelCount; ++i) {
        const int id = i % 3 == 0 ? sounds.PlaySampleAt(VoiceName(i), 5, float(i * 3 - 20), float(i % 5 * 4),
                                                        0.0f, 5.0f, 80.0f, true, false)
                                  : sounds.PlaySample(VoiceName(i), 5, 80, (i * 29) % 201 - 100, true, false,
                                                      false, false);
        if (id < 0) {
            state.SkipWithError("a channel did not start");
            return;
        }
    }
    // Ambient slots that want to play every few hundred ms; every channel is
    // busy with a higher priority, so their plays find none.
    for (int i = 0; i < CSoundManager::kAmbientSlotCount; ++i)
        sounds.AddAmbientSlot({VoiceName(i), VoiceName(i + 16)}, float(i * 5), float(i % 4 * 7), 0.0f, 30.0f,
                              120.0f, 200, 800);
    // The other 17 voices.
    for (int i = CSoundManager::kChannelCount; i < CSoundManager::kChannelCount + kExtraVoices; ++i) {
        const int buffer = output->CreateBuffer(VoiceSound(i));
        const int voice = output->CreateVoice();
        if (buffer < 0 || voice < 0) {
            state.SkipWithError("no voice");
            return;
        }
        output->SetVoiceBuffer(voice, buffer);
        output->SetVoiceLoop(voice, true);
        output->SetVoiceVolume(voice, VoiceVolume(i));
        output->SetVoicePan(voice, VoicePan(i));
        output->SetVoiceReverb(voice, true);
        output->StartVoice(voice);
    }
    const int stream = output->CreateStreamVoice();
    const platform::PcmSound streamSound = StreamSound();
    output->SetVoiceVolume(stream, 100);
    output->SetVoicePan(stream, 64);
    bool streamStarted = false;

    std::vector<std::int16_t> frames;
    double cpu = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        std::uint64_t rendered = 0;
        const std::uint64_t total = std::uint64_t{kRate} * kSeconds;
        for (std::uint64_t step = 1; rendered < total; ++step) {
            now += kUpdateMs;
            const float t = float(step) * 0.055f;
            sounds.SetListener(20.0f * std::sin(t * 0.1f), 15.0f * std::cos(t * 0.07f), 10.0f, std::cos(t),
                               std::sin(t), 0.0f);
            sounds.Update();
            while (output->GetQueuedStreamBuffers(stream) < 3)
                output->QueueStreamBuffer(stream, streamSound);
            if (!streamStarted || output->HasVoiceEnded(stream)) {
                output->StartVoice(stream);
                streamStarted = true;
            }
            const std::uint64_t due = std::min(total, step * kUpdateMs * kRate / 1000);
            const std::size_t count = static_cast<std::size_t>(due - rendered);
            frames.resize(count * 2);
            output->Render(frames.data(), count);
            rendered = due;
            benchmark::DoNotOptimize(frames.data());
        }
        cpu += ThreadCpuSeconds() - start;
        seconds += kSeconds;
    }
    state.counters["cpu_s_per_s"] = cpu / seconds;
    // The mix is not silence: the loudest sample of the last block.
    int peak = 0;
    for (std::int16_t v : frames)
        peak = std::max(peak, std::abs(int(v)));
    state.counters["peak"] = peak;
    state.counters["busy_channels"] = [&] {
        int n = 0;
        for (int i = 0; i < CSoundManager::kChannelCount; ++i)
            n += sounds.GetChannelState(i).playing;
        return double(n);
    }();
}

// The same 33 sources mixed by a plain loop.
void PlainMixReference(benchmark::State& state) {
    struct Source {
        platform::PcmSound pcm;
        double step = 1.0;
        double at = 0.0;
        float left = 0.0f, right = 0.0f;
        bool loop = true;
    };
    std::vector<Source> sources;
    for (int i = 0; i < 32; ++i) {
        Source s;
        s.pcm = VoiceSound(i);
        s.step = double(s.pcm.rate) / kRate;
        const double angle = (double(VoicePan(i)) / 127.0) * 1.5707963267948966;
        const float gain = float(VoiceVolume(i)) / 127.0f;
        s.left = gain * float(std::cos(angle));
        s.right = gain * float(std::sin(angle));
        sources.push_back(std::move(s));
    }
    {
        Source stream;
        stream.pcm = StreamSound();
        stream.left = stream.right = 100.0f / 127.0f * 0.7071f;
        sources.push_back(std::move(stream));
    }
    const std::size_t block = kUpdateMs * kRate / 1000;
    std::vector<float> mix(block * 2);
    std::vector<std::int16_t> frames(block * 2);
    double cpu = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const std::uint64_t total = std::uint64_t{kRate} * kSeconds;
        for (std::uint64_t rendered = 0; rendered < total; rendered += block) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, total - rendered));
            std::fill(mix.begin(), mix.begin() + count * 2, 0.0f);
            for (Source& s : sources) {
                const std::size_t length = s.pcm.FrameCount();
                const int ch = s.pcm.channels;
                const std::int16_t* data = s.pcm.samples.data();
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t a = static_cast<std::size_t>(s.at);
                    const std::size_t b = a + 1 < length ? a + 1 : 0;
                    const float f = float(s.at - double(a));
                    const float l = float(data[a * ch]) + (float(data[b * ch]) - float(data[a * ch])) * f;
                    const float r = ch == 2 ? float(data[a * 2 + 1]) +
                                                  (float(data[b * 2 + 1]) - float(data[a * 2 + 1])) * f
                                            : l;
                    mix[2 * i] += l * s.left;
                    mix[2 * i + 1] += r * s.right;
                    s.at += s.step;
                    if (s.at >= double(length))
                        s.at -= double(length);
                }
            }
            for (std::size_t i = 0; i < count * 2; ++i)
                frames[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(frames.data());
        }
        cpu += ThreadCpuSeconds() - start;
        seconds += kSeconds;
    }
    state.counters["cpu_s_per_s"] = cpu / seconds;
}

} // namespace

BENCHMARK(SoundManagerOnLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainMixReference)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
