/*
 * Builds small wave images in memory, decodes them with ReadWave and compares the samples and
 * format fields with what went in. WaveImage lays out an image from the samples and a WaveOptions,
 * and some tests then patch header bytes or cut the tail. ReadWave fills a WaveInfo and a PcmSound
 * together, while GetWaveDuration works from the WaveInfo alone. An image that is refused must
 * give false, an error text and no samples.
 */
#include "sound/wave_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "writers/wave_writer.h"

namespace {

using wavewriter::WaveImage;
using wavewriter::WaveOptions;

// Interleaved test samples that climb by 517 and wrap within -30000..29999: index 0 gives -30000,
// 1 gives -29483, 116 gives 29972 and 117 wraps to -29511. The step is larger than 256, so
// neighbouring samples still differ when only the high byte is kept.
std::vector<std::int16_t> Ramp(std::size_t frames, int channels) {
    std::vector<std::int16_t> s(frames * channels);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>((static_cast<int>(i) * 517) % 60000 - 30000);
    return s;
}

TEST(WaveFileTest, PcmDepthsAndLayoutsReadBackExactly) {
    struct Case {
        int channels, bits, rate;
    } cases[] = {{1, 16, 22050}, {2, 16, 44100}, {1, 8, 11025}, {2, 8, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit");
        // 301 frames make the 8-bit mono data an odd number of bytes long.
        const auto samples = Ramp(301, c.channels);
        WaveOptions o;
        o.channels = c.channels;
        o.bits = c.bits;
        o.rate = c.rate;
        const auto image = WaveImage(samples, o);
        sound::WaveInfo info;
        platform::PcmSound pcm;
        std::string error;
        ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, pcm, &error)) << error;
        EXPECT_EQ(info.formatTag, sound::kWavePcm);
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.rate, c.rate);
        EXPECT_EQ(info.sampleCount, 301u);
        // Has to stop the test on a mismatch, since the loop below indexes both vectors by the
        // input's size.
        ASSERT_EQ(pcm.samples.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // 8-bit keeps the high byte only.
            const int want = c.bits == 8 ? (samples[i] >> 8) * 256 : samples[i];
            // For 8 bits the shift rounds down: -29483 >> 8 is -116, so -29696 is expected back.
            ASSERT_EQ(pcm.samples[i], want) << i;
        }
        EXPECT_NEAR(sound::GetWaveDuration(info), 301.0 / c.rate, 1e-6);
    }
}

TEST(WaveFileTest, ImaAdpcmDecodesCloseToTheToneItEncodes) {
    for (int channels : {1, 2}) {
        // The smallest block leaves 32 bytes per channel after the 4-byte header each channel has.
        // That is 64 nibbles plus the header's own sample, 65 samples per channel.
        for (int blockAlign : {256, 1024, 36 * channels}) {
            SCOPED_TRACE(testing::Message() << channels << " ch, blocks of " << blockAlign);
            // Not a whole number of blocks, so the last one is short.
            const auto tone = wavewriter::Tone(440.0, 22050, 0.23, channels, 0.5);
            WaveOptions o;
            o.adpcm = true;
            o.channels = channels;
            o.blockAlign = blockAlign;
            const auto image = WaveImage(tone, o);
            sound::WaveInfo info;
            platform::PcmSound pcm;
            std::string error;
            ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, pcm, &error)) << error;
            EXPECT_EQ(info.formatTag, sound::kWaveImaAdpcm);
            // Equal sizes show that the short last block adds no filler samples.
            ASSERT_EQ(pcm.samples.size(), tone.size());
            EXPECT_EQ(info.sampleCount, tone.size() / channels);
            // ADPCM follows a smooth tone within a few percent of full scale
            // once its step has grown from the smallest one it starts with.
            double worst = 0;
            std::size_t worstAt = 0;
            // Samples are interleaved, so this skips the first 16 frames of every channel.
            for (std::size_t i = 16 * channels; i < tone.size(); ++i)
                if (std::fabs(double(pcm.samples[i]) - tone[i]) > worst) {
                    worst = std::fabs(double(pcm.samples[i]) - tone[i]);
                    worstAt = i;
                }
            // 1500 is about 4.6% of the 16-bit full scale of 32768.
            EXPECT_LT(worst, 1500.0) << "at " << worstAt;
            EXPECT_NEAR(sound::GetWaveDuration(info), double(tone.size() / channels) / 22050, 1e-6);
        }
    }
}

TEST(WaveFileTest, ChunksAreWalkedByTheirLengths) {
    const auto samples = Ramp(77, 1);
    WaveOptions o;
    // Odd lengths are padded; unknown chunks anywhere are stepped over; a
    // chunk whose body looks like "data" is not read as one.
    o.before = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}, {"junk", std::vector<std::uint8_t>(3, 0)}};
    // A search for the letters would stop here and take the 9s for a length. With 5, 3, 7 and 13
    // bytes, each extra chunk is odd, so missing a single pad byte puts the walk out of step.
    o.between = {{"cue ", {'d', 'a', 't', 'a', 9, 9, 9}}};
    o.after = {{"smpl", std::vector<std::uint8_t>(13, 0xFF)}};
    const auto image = WaveImage(samples, o);
    sound::WaveInfo info;
    platform::PcmSound pcm;
    // The error text is optional; null is passed here and in the next test.
    ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, pcm, nullptr));
    ASSERT_EQ(pcm.samples, samples);
}

TEST(WaveFileTest, DataPastTheImageIsCutToIt) {
    const auto samples = Ramp(100, 2);
    WaveOptions o;
    o.channels = 2;
    o.claimExtraData = 0x7FFFFFF0;
    auto image = WaveImage(samples, o);
    // Also cut the image in the middle of a frame.
    image.resize(image.size() - 3);
    sound::WaveInfo info;
    platform::PcmSound pcm;
    ASSERT_TRUE(sound::ReadWave(image.data(), image.size(), info, pcm, nullptr));
    // 100 frames of 4 bytes less the 3 cut off leave 397 bytes. The info keeps that byte count,
    // while the sound holds whole frames only: 397 / 4 gives 99, with one byte dropped.
    EXPECT_EQ(info.dataLength, 100u * 4 - 3);
    ASSERT_EQ(pcm.FrameCount(), 99u);
    EXPECT_TRUE(std::equal(pcm.samples.begin(), pcm.samples.end(), samples.begin()));
}

TEST(WaveFileTest, OtherFormatsAndDamageAreRefused) {
    const auto samples = Ramp(40, 1);
    // Builds a fresh image per call, so a byte patched for one case does not reach the next.
    auto base = [&] { return WaveImage(samples, WaveOptions{}); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    std::vector<Case> cases;
    {
        WaveOptions o;
        o.formatTag = 3; // float
        cases.push_back({"float", WaveImage(samples, o)});
    }
    {
        WaveOptions o;
        o.formatTag = 2; // Microsoft ADPCM
        o.adpcm = true;
        cases.push_back({"MS ADPCM", WaveImage(samples, o)});
    }
    {
        auto img = base();
        img[34] = 24; // bits per sample
        cases.push_back({"24-bit", img});
    }
    {
        auto img = base();
        img[22] = 3; // channels
        cases.push_back({"three channels", img});
    }
    {
        auto img = base();
        img[24] = img[25] = img[26] = img[27] = 0; // rate
        cases.push_back({"rate 0", img});
    }
    {
        WaveOptions o;
        o.adpcm = true;
        // The 4-byte header of a mono block fills it completely, leaving no bytes for samples.
        o.blockAlign = 4; // no room past the header
        auto img = WaveImage({}, o);
        cases.push_back({"ADPCM block too small", img});
    }
    {
        auto img = base();
        img[12] = 'x'; // the format chunk is unknown now
        cases.push_back({"no format", img});
    }
    {
        auto img = base();
        // 36 bytes remain: the 12-byte RIFF header and the 24-byte format chunk.
        img.resize(44 - 8); // header without data chunk
        cases.push_back({"no data", img});
    }
    {
        auto img = base();
        img[0] = 'X';
        cases.push_back({"not RIFF", img});
    }
    cases.push_back({"empty", {}});
    cases.push_back({"short", {'R', 'I', 'F', 'F'}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound::WaveInfo info;
        platform::PcmSound pcm;
        std::string error;
        EXPECT_FALSE(sound::ReadWave(c.image.data(), c.image.size(), info, pcm, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(pcm.samples.empty());
    }
}

TEST(WaveFileTest, DurationFollowsTheInfo) {
    // The PCM rows divide the data length by the bytes per second: 88200 / (22050 * 2 * 2) is 1
    // second. A zero divisor must give 0, not infinity. The ADPCM row ignores its 999 bytes and
    // takes 44100 / 22050.
    struct Case {
        sound::WaveInfo info;
        float seconds;
    } cases[] = {
        {{sound::kWavePcm, 2, 22050, 16, 22050 * 4, 0}, 1.0f},
        {{sound::kWavePcm, 1, 22050, 8, 11025, 0}, 0.5f},
        {{sound::kWavePcm, 0, 22050, 16, 1000, 0}, 0.0f}, // bits x channels is 0
        {{sound::kWavePcm, 1, 22050, 0, 1000, 0}, 0.0f},
        {{sound::kWaveImaAdpcm, 1, 22050, 4, 999, 44100}, 2.0f}, // by the sample count
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sound::GetWaveDuration(c.info), c.seconds);
}

} // namespace
