// The music stream's pass against a fake voice, decoder and clock: track
// changes by mode, markers, loops, fades and the clock's wrap.
#include "sound/sound_stream.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.h"
#include "writers/reg_writer.h"

namespace {

constexpr int F = SoundStream::kFramesPerBuffer;

// Hands out one played buffer per pass (two on the first), in turns.
class FakeVoice : public IStreamVoice {
public:
    struct Frame {
        int id;
        int frame;
    };
    int ReadyBuffer() override {
        if (ready <= 0)
            return -1;
        --ready;
        const int n = next;
        next ^= 1;
        return n;
    }
    void LoadBuffer(int n, const std::uint8_t* data, std::size_t bytes) override {
        loadedSlots.push_back(n);
        const auto* s = reinterpret_cast<const std::int16_t*>(data);
        for (std::size_t i = 0; i + 1 < bytes / 2; i += 2)
            frames.push_back({s[i], s[i + 1]});
    }
    void SetVolume(int v) override { volume = v; }
    void Pause() override {}
    void Resume() override {}

    int ready = 2;
    int next = 0;
    int volume = -1;
    std::vector<int> loadedSlots;
    std::vector<Frame> frames; // every frame handed to the output
};

// Reads the file through the stream's reader: "id frames". Frame f of track
// id decodes as (id, f mod 32768).
class FakeDecoder : public platform::IMp3Stream {
public:
    bool Open(ReadFunction read, std::int64_t size) override {
        std::string text(std::size_t(size), '\0');
        if (read(text.data(), size, 0) != size)
            return false;
        std::istringstream in(text);
        if (!(in >> id >> length) || id <= 0)
            return false;
        ++opens;
        open = true;
        pos = 0;
        return true;
    }
    std::size_t Decode(std::uint8_t* out, std::size_t bytes) override {
        auto* s = reinterpret_cast<std::int16_t*>(out);
        std::size_t n = 0;
        while ((n + 1) * 4 <= bytes && pos < length) {
            s[2 * n] = std::int16_t(id);
            s[2 * n + 1] = std::int16_t(pos % 32768);
            ++n;
            ++pos;
        }
        return n * 4;
    }
    bool SeekToStart() override {
        pos = 0;
        ++seeks;
        return true;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }

    int id = 0, length = 0, pos = 0;
    bool open = false;
    int opens = 0, seeks = 0;
};

class SoundStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto v = std::make_unique<FakeVoice>();
        auto d = std::make_unique<FakeDecoder>();
        voice = v.get();
        decoder = d.get();
        regwriter::RegFileWriter reg;
        reg.AddIntArray("a.mp3", "Markers1", {1000, 50000});
        reg.AddIntArray("loop.mp3", "Markers2", {30000});
        reg.AddIntArray("neg.mp3", "Markers1", {-1});
        reg.AddKey("b.mp3");
        reg.WriteFile(dir.file("streamsn.reg"));
        Track("a.mp3", 1, 70000);
        Track("b.mp3", 2, 40000);
        Track("c.mp3", 3, 20000);
        Track("loop.mp3", 4, 50000);
        Track("neg.mp3", 5, 30000);
        ASSERT_TRUE(stream.Open(std::move(v), std::move(d)));
        // The stream folder as the program gives it; the host folder separator follows.
        ASSERT_TRUE(stream.SetSource(dir.path().string() + "/", dir.file("streamsn.reg")));
    }
    void Track(const std::string& name, int id, int frames) {
        testsupport::WriteBytes(dir.file(name), Bytes(std::to_string(id) + " " + std::to_string(frames)));
    }
    static std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

    // Passes with one buffer played each (two on the first pass).
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            if (voice->ready == 0)
                voice->ready = 1;
            stream.Pass();
        }
    }
    // Starts a track and plays on until it is open.
    void Start(const std::string& name) {
        stream.Play(name, 1);
        Passes(1);
        ASSERT_EQ(stream.GetState(), 1);
        ASSERT_EQ(stream.GetTrack(), name);
    }
    // Index in the output of the first frame of track `id`, from `from` on.
    std::size_t FirstOf(int id, std::size_t from = 0) const {
        for (std::size_t i = from; i < voice->frames.size(); ++i)
            if (voice->frames[i].id == id)
                return i;
        return std::string::npos;
    }

    testsupport::TempDir dir;
    std::uint32_t now = 5000;
    SoundStream stream{[this] { return now; }};
    FakeVoice* voice = nullptr;
    FakeDecoder* decoder = nullptr;
};

TEST_F(SoundStreamTest, SwitchMarkersDeferTheChangeToTheNextMarker) {
    Start("a.mp3");
    Passes(1);
    ASSERT_EQ(stream.GetPosition(), 2 * F);
    stream.Play("b.mp3", 3);
    EXPECT_EQ(stream.GetState(), 2);
    EXPECT_EQ(stream.GetTarget(), 50000);
    EXPECT_EQ(stream.GetTrack(), "a.mp3");
    Passes(4);
    EXPECT_EQ(stream.GetTrack(), "b.mp3");
    EXPECT_EQ(stream.GetState(), 1);
    Passes(1);
    const std::size_t at = FirstOf(2);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(voice->frames[at - 1].id, 1);
    EXPECT_EQ(voice->frames[at - 1].frame, 49999 % 32768);
    EXPECT_EQ(voice->frames[at].frame, 0);

    // Past the last marker the change waits for the first one after the loop.
    stream.Play("a.mp3", 4);
    Passes(2);
    ASSERT_EQ(stream.GetTrack(), "a.mp3");
    for (int i = 0; i < 20 && stream.GetPosition() != 6 * F; ++i)
        Passes(1);
    ASSERT_EQ(stream.GetPosition(), 6 * F);
    stream.Play("c.mp3", 3);
    EXPECT_EQ(stream.GetTarget(), 1000);
    Passes(3);
    EXPECT_EQ(stream.GetTrack(), "c.mp3");
    Passes(1);
    const std::size_t start = FirstOf(1, FirstOf(2));
    const std::size_t c = FirstOf(3, start);
    ASSERT_NE(c, std::string::npos);
    EXPECT_EQ(voice->frames[c - 1].frame, 999);
    EXPECT_EQ(voice->frames[c - 1 - 1000].frame, (69999) % 32768); // the loop came first
}

TEST_F(SoundStreamTest, TracksWithoutMarkersChangeAtTheirEndAndLoopAtTheirLoopMarker) {
    Start("c.mp3");
    stream.Play("b.mp3", 3); // no switch markers: at the end of the file
    EXPECT_EQ(stream.GetPendingMode(), 1);
    Passes(4);
    EXPECT_EQ(stream.GetTrack(), "b.mp3");
    Passes(1);
    const std::size_t b = FirstOf(2);
    EXPECT_EQ(voice->frames[b - 1].id, 3);
    EXPECT_EQ(voice->frames[b - 1].frame, 19999);

    // A marker of -1 first: mode 3 changes nothing.
    stream.Play("neg.mp3", 4);
    Passes(1);
    ASSERT_EQ(stream.GetTrack(), "neg.mp3");
    stream.Play("c.mp3", 3);
    EXPECT_EQ(stream.GetState(), 1);

    // A loop marker at 30000: frame 29999 is followed by frame 0.
    stream.Play("loop.mp3", 4);
    Passes(7);
    ASSERT_EQ(stream.GetTrack(), "loop.mp3");
    EXPECT_EQ(stream.GetLoopEnd(), 30000);
    const std::size_t l = FirstOf(4);
    ASSERT_NE(l, std::string::npos);
    ASSERT_GT(voice->frames.size(), l + 30000);
    EXPECT_EQ(voice->frames[l + 29999].frame, 29999);
    EXPECT_EQ(voice->frames[l + 30000].frame, 0);
    EXPECT_EQ(voice->frames[l + 30000].id, 4);

    // Without a loop marker the track loops at its end.
    stream.Play("c.mp3", 4);
    Passes(4);
    const std::size_t c = FirstOf(3, l);
    ASSERT_NE(c, std::string::npos);
    ASSERT_GT(voice->frames.size(), c + 20000);
    EXPECT_EQ(voice->frames[c + 19999].frame, 19999);
    EXPECT_EQ(voice->frames[c + 20000].frame, 0);
    EXPECT_EQ(voice->frames[c + 20000].id, 3);
}

TEST_F(SoundStreamTest, ATrackThatBeginsInsideABufferLoopsAtItsOwnMarker) {
    // 50000 is no multiple of a buffer: the switch lands inside one, and the
    // loop marker still counts from the new track's first frame.
    Start("a.mp3");
    stream.Play("loop.mp3", 3);
    ASSERT_EQ(stream.GetTarget(), 50000);
    for (int i = 0; i < 20 && stream.GetTrack() != "loop.mp3"; ++i)
        Passes(1);
    ASSERT_EQ(stream.GetTrack(), "loop.mp3");
    Passes(5);
    const std::size_t l = FirstOf(4);
    ASSERT_NE(l, std::string::npos);
    ASSERT_NE(l % F, 0u);
    EXPECT_EQ(voice->frames[l - 1].frame, 49999 % 32768);
    ASSERT_GT(voice->frames.size(), l + 30001);
    EXPECT_EQ(voice->frames[l + 29999].id, 4);
    EXPECT_EQ(voice->frames[l + 29999].frame, 29999);
    EXPECT_EQ(voice->frames[l + 30000].frame, 0);
    EXPECT_EQ(voice->frames[l + 30001].frame, 1);
}

TEST_F(SoundStreamTest, FadeOutChangesMutedAndAskingForThePlayingTrackCancels) {
    Start("a.mp3");
    EXPECT_EQ(voice->volume, 127);
    stream.Play("b.mp3", 2);
    Passes(48);
    EXPECT_EQ(stream.GetState(), 2);
    EXPECT_NEAR(voice->volume, 64, 1);
    // Asking for the playing track drops the change and fades back in.
    stream.Play("a.mp3", 3);
    EXPECT_EQ(stream.GetState(), 1);
    Passes(50);
    EXPECT_EQ(voice->volume, 127);
    EXPECT_EQ(stream.GetFade().mode.load(), 0);

    stream.Play("b.mp3", 2);
    Passes(94);
    EXPECT_EQ(stream.GetTrack(), "a.mp3");
    int passes = 94;
    while (passes < 100 && !stream.GetFade().fadedOut) {
        Passes(1);
        ++passes;
    }
    EXPECT_GE(passes, 96); // the pass that ends the fade opens the new track
    EXPECT_LE(passes, 97);
    EXPECT_EQ(voice->volume, 0);
    EXPECT_EQ(stream.GetTrack(), "b.mp3");
    now += 3999;
    Passes(1);
    EXPECT_EQ(voice->volume, 0);
    now += 1;
    Passes(1);
    EXPECT_EQ(voice->volume, 127);
}

TEST_F(SoundStreamTest, StopAtOnceSilencesAndVolumeZeroStops) {
    Start("a.mp3");
    Passes(2);
    stream.Stop(4);
    EXPECT_EQ(stream.GetState(), 0);
    EXPECT_EQ(stream.GetTrack(), "");
    const std::size_t loaded = voice->frames.size();
    Passes(3);
    // The buffer filled before the stop still plays; after it silence.
    for (std::size_t i = loaded + F; i < voice->frames.size(); ++i)
        ASSERT_EQ(voice->frames[i].id, 0) << i;
    // A track started within 2 s comes in under the fade and jumps to full at the deadline.
    stream.Play("b.mp3", 1);
    Passes(1);
    EXPECT_EQ(stream.GetTrack(), "b.mp3");
    EXPECT_LT(voice->volume, 127);
    now += 2000;
    Passes(1);
    EXPECT_EQ(voice->volume, 127);

    stream.SetVolume(0);
    EXPECT_EQ(stream.GetState(), 0);
    EXPECT_EQ(stream.Play("c.mp3", 4), 1);
    EXPECT_EQ(stream.GetState(), 0);
    stream.SetVolume(250);
    EXPECT_EQ(stream.GetVolume(), 100);
    stream.SetVolume(50);
    stream.Play("c.mp3", 4);
    Passes(1);
    EXPECT_EQ(stream.GetTrack(), "c.mp3");
    now += 2000;
    Passes(1);
    EXPECT_EQ(voice->volume, 64);
}

TEST_F(SoundStreamTest, MissingFilesAndNamesThatAreNotPlainTurnTheStreamIdle) {
    Start("a.mp3");
    for (const char* name : {"missing.mp3", "../a.mp3", "sub\\a.mp3", "sub/a.mp3", "", "C:a.mp3", ".."}) {
        SCOPED_TRACE(name);
        stream.Play("a.mp3", 4);
        Passes(1);
        ASSERT_EQ(stream.GetTrack(), "a.mp3");
        stream.Play(name, 4);
        Passes(1);
        EXPECT_EQ(stream.GetState(), 0);
        EXPECT_EQ(stream.GetTrack(), "");
        EXPECT_FALSE(decoder->IsOpen());
    }
    EXPECT_EQ(stream.TrackPath("a.mp3"), dir.path().string() + "/\\a.mp3");
    // A file the decoder refuses.
    testsupport::WriteBytes(dir.file("bad.mp3"), Bytes("zero"));
    stream.Play("bad.mp3", 4);
    Passes(1);
    EXPECT_EQ(stream.GetState(), 0);
}

TEST_F(SoundStreamTest, DeadlinesHoldAcrossTheClocksWrap) {
    EXPECT_EQ(MakeDeadline(0xFFFFF830u, 2000), 2u); // a sum of 0 is no "none"
    EXPECT_EQ(MakeDeadline(0xFFFFF831u, 2000), 2u); // nor 1 "at once"
    EXPECT_EQ(MakeDeadline(10, 2000), 2010u);
    EXPECT_TRUE(DeadlineReached(0, 1));
    EXPECT_TRUE(DeadlineReached(0x10, 0xFFFFFFF0u));
    EXPECT_FALSE(DeadlineReached(0xFFFFFFF0u, 0x10));

    now = 0xFFFFF000u;
    Start("a.mp3");
    stream.Stop(4);
    Passes(10);
    EXPECT_LT(voice->volume, 127); // still fading, though the deadline's number is smaller
    now += 1999;
    Passes(1);
    EXPECT_LT(voice->volume, 127);
    now += 1;
    Passes(1);
    EXPECT_EQ(voice->volume, 127);
}

TEST_F(SoundStreamTest, WaitingForAChangeEndsOnThePassOrTheTimeout) {
    Start("a.mp3");
    stream.Play("b.mp3", 4);
    EXPECT_FALSE(stream.WaitForChange(20)); // no pass runs: the wait gives up
    voice->ready = 100; // the thread's passes find buffers to refill
    stream.StartThread();
    EXPECT_TRUE(stream.WaitForChange(2000));
    stream.StopThread();
    EXPECT_EQ(stream.GetTrack(), "b.mp3");
    EXPECT_FALSE(stream.IsThreadRunning());
}

} // namespace
