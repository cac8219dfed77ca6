// The client world's music system and voice links: created at Init from
// "music.reg", told the zone on each map load, released at tick 90 (or
// earlier in combat), ticked every tick, and asked by the server's sound
// message to play a track once; the say-event chooser's view of the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "services/settings.h"
#include "sound/sound_manager.h"
#include "sound/sound_services.h"
#include "sound/voices/say_events.h"
#include "units/unit.h"
#include "units/unit_appearance.h"
#include "units/unit_client.h"
#include "units/units_database.h"
#include "world/client_world_fixture.h"
#include "world/world_client.h"
#include "writers/mp3_writer.h"
#include "writers/reg_writer.h"
#include "writers/sample_sounds.h"
#include "writers/sample_zone.h"
#include "writers/wave_writer.h"

namespace {

// Records what the music system asks; a track asked for at once is taken at once.
class RecordingStream : public IMusicStream {
public:
    int PlayStream(const std::string& track, int mode) override {
        calls.emplace_back(track, mode);
        return 1;
    }
    void StopStream(int mode) override { calls.emplace_back("stop", mode); }
    std::string GetStreamTrack() override { return current; }
    void FadeStreamIn() override {}
    void FadeStreamOut() override {}
    bool WaitForStreamChange(int) override { return true; }

    int Count(const std::string& track, int mode) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), std::make_pair(track, mode)));
    }
    std::vector<std::pair<std::string, int>> calls;
    std::string current;
};

class ClientWorldMusicTest : public clientworldtest::ClientWorldFixture {
protected:
    void BeforeWorld() override {
        writers::WriteSampleZone((dir.path() / "maps").string());
        regwriter::RegFileWriter reg;
        reg.AddString("Common", "MainMenu", "menu");
        reg.AddStringArray("Tolvar", "CalmOpen", {"t_calm"});
        reg.AddStringArray("Tolvar", "CalmDungeon", {"t_cave"});
        reg.AddStringArray("Tolvar", "Combat", {"t_fight"});
        reg.AddStringArray("final", "CalmOpen", {"f_calm"});
        reg.AddStringArray("final", "Combat", {"f_fight"});
        reg.WriteFile(dir.file("music.reg"));
    }
    // A world whose music plays on the recording stream.
    void StartMusicWorld() {
        world.reset();
        world = std::make_unique<CWorldClient>();
        world->SetMusicStream(&stream);
        ASSERT_EQ(world->Init(), 1);
        world->GetHooks().getZoneName = [this] { return zone; };
    }
    // The sample zone's snapshot with that sky mode (1: a cave).
    void LoadZone(int sky) {
        CMemoryStream s;
        s.WriteInt32(41);
        s.WriteCString((std::string(writers::kSampleZoneMap) + ".mpr").c_str());
        s.WriteCString("");
        s.WriteInt32(0);
        s.WriteInt32(sky);
        UnitAppearanceRegistry looks(AppearanceItemLimits{});
        looks.Write(s);
        s.Seek(0);
        ASSERT_EQ(world->LoadMap(s), 1);
    }

    RecordingStream stream;
    std::string zone;
};

TEST_F(ClientWorldMusicTest, InitReadsTheThemesAndAMissingFileIsFatal) {
    StartMusicWorld();
    ASSERT_NE(world->GetMusicSystem(), nullptr);
    EXPECT_EQ(world->GetMusicSystem()->GetThemes().size(), 4u);
    EXPECT_EQ(world->GetMusicSystem()->GetMainMenuTrack(), "menu");
    world->Done();
    EXPECT_EQ(world->GetMusicSystem(), nullptr);

    // The file ships with the program.
    std::filesystem::remove(dir.file("music.reg"));
    world = std::make_unique<CWorldClient>();
    world->SetMusicStream(&stream);
    EXPECT_ANY_THROW(world->Init());
    world.reset();

    // Without a stream there is no music system, and no file is needed.
    world = std::make_unique<CWorldClient>();
    ASSERT_EQ(world->Init(), 1);
    EXPECT_EQ(world->GetMusicSystem(), nullptr);
    world->PlayTrack("battle");
}

TEST_F(ClientWorldMusicTest, EachZoneLoadSelectsTheZonesTheme) {
    struct Case {
        const char* name;
        std::string zone;
        int sky;
        int audio, streaming;
        const char* thalm; // none: the music stays off
        int kind;
    };
    const Case cases[] = {
        {"open island zone", "", 0, 1, 100, "Tolvar", 0},
        {"cave of the island", "", 1, 1, 100, "Tolvar", 1},
        {"the last zone", "gz20g", 0, 1, 100, "final", 0},
        {"a zone named near the last", "gz20G", 0, 1, 100, "Tolvar", 0},
        {"audio off", "", 0, 0, 100, nullptr, 0},
        {"streaming off", "", 0, 1, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetSettings().audio = c.audio;
        GetSettings().audioStreaming = c.streaming;
        zone = c.zone;
        stream.calls.clear();
        StartMusicWorld();
        LoadZone(c.sky);
        CMusicSystem& music = *world->GetMusicSystem();
        if (!c.thalm) {
            EXPECT_EQ(music.GetMode(), CMusicSystem::kOff);
            EXPECT_TRUE(stream.calls.empty());
            continue;
        }
        EXPECT_EQ(music.GetMode(), CMusicSystem::kZone);
        ASSERT_GE(music.GetThemeIndex(), 0);
        const MusicTheme& theme = music.GetThemes()[static_cast<std::size_t>(music.GetThemeIndex())];
        EXPECT_EQ(theme.thalm, c.thalm);
        EXPECT_EQ(theme.zoneKind, c.kind);
        EXPECT_TRUE(music.IsHeld());
        EXPECT_EQ(stream.Count("stop", 4), 2);
    }
}

TEST_F(ClientWorldMusicTest, CalmMusicAtTickNinetyCombatEarlier) {
    struct Case {
        int combatFromTick; // 0: no combat
        int firstTrackTick;
        const char* track;
        int mode;
    };
    const Case cases[] = {
        {0, 90, "t_calm.mp3", 4},
        {5, 5, "t_fight.mp3", 3},
        // The tenth tick restores the volumes and releases nothing.
        {10, 11, "t_fight.mp3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combatFromTick);
        StartMusicWorld();
        LoadZone(0);
        stream.calls.clear();
        int firstTick = 0;
        for (int tick = 1; tick <= 95 && firstTick == 0; ++tick) {
            if (c.combatFromTick != 0 && tick == c.combatFromTick)
                world->SetCombatState(2);
            ASSERT_EQ(world->Segment(), 1);
            for (const auto& call : stream.calls)
                if (call.first != "stop")
                    firstTick = tick;
        }
        EXPECT_EQ(firstTick, c.firstTrackTick);
        ASSERT_FALSE(stream.calls.empty());
        EXPECT_EQ(stream.calls.front(), std::make_pair(std::string(c.track), c.mode));
        EXPECT_FALSE(world->GetMusicSystem()->IsHeld());
    }
}

// The server's status record carries its alarm level: 2 is combat, which
// brings the combat track in at its switch marker and fades it out after.
TEST_F(ClientWorldMusicTest, TheStatusRecordsAlarmLevelIsTheCombatState) {
    StartMusicWorld();
    LoadZone(0);
    IClientObjectWorld& records = world->GetObjectWorld();
    const std::vector<std::pair<std::string, int>> none;

    // Alarmed but not fighting: the hold stays and nothing plays.
    records.SetAlarmLevel(1);
    EXPECT_EQ(world->GetCombatState(), 1);
    stream.calls.clear();
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(stream.calls, none);
    EXPECT_TRUE(world->GetMusicSystem()->IsHeld());

    records.SetAlarmLevel(2);
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(stream.calls, (std::vector<std::pair<std::string, int>>{{"t_fight.mp3", 3}}));
    EXPECT_TRUE(world->GetMusicSystem()->WasCombat());

    // The fight goes on while the stream plays the track: nothing more is asked.
    stream.current = "t_fight.mp3";
    stream.calls.clear();
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(stream.calls, none);

    records.SetAlarmLevel(0);
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(stream.calls, (std::vector<std::pair<std::string, int>>{{"", 2}}));
    EXPECT_FALSE(world->GetMusicSystem()->WasCombat());
    EXPECT_NE(world->GetMusicSystem()->GetCalmDeadline(), 0u);

    // A zone load forgets the last fight.
    records.SetAlarmLevel(2);
    LoadZone(0);
    EXPECT_EQ(world->GetCombatState(), 0);
}

TEST_F(ClientWorldMusicTest, TheServersTrackIsAskedForWithOneEnding) {
    StartMusicWorld();
    // Outside zone music nothing plays.
    world->GetPlayerWorld().PlayTrack("battle");
    EXPECT_TRUE(stream.calls.empty());
    LoadZone(0);
    stream.calls.clear();
    world->GetPlayerWorld().PlayTrack("battle");
    EXPECT_EQ(stream.calls, (std::vector<std::pair<std::string, int>>{{"battle.mp3", 4}, {"", 1}}));
    EXPECT_TRUE(world->GetMusicSystem()->IsOneShot());
}

TEST_F(ClientWorldMusicTest, RandomDrawsComeFromTheClientsOwnStreams) {
    StartMusicWorld();
    // The music's R: the client effects' generator, not the shared table.
    ASSERT_NE(world->GetEffects(), nullptr);
    std::uint32_t material[CRandom::kSize];
    for (int i = 0; i < CRandom::kSize; ++i)
        material[i] = static_cast<std::uint32_t>(i * 2654435761u);
    world->GetEffects()->GetRandom().SeedWith(material);
    CRandom copy = world->GetEffects()->GetRandom();
    const CRandom sharedBefore = SharedRandom();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(world->GetMusicWorld().NextRandom(), IsaacNextRandom(copy)) << i;
    EXPECT_EQ(SharedRandom().count, sharedBefore.count);
    EXPECT_TRUE(std::equal(std::begin(SharedRandom().results), std::end(SharedRandom().results),
                           std::begin(sharedBefore.results)));

    // The chooser's rand: the program's 15-bit sequence.
    RuntimeSeedRand(7);
    std::vector<int> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(RuntimeRand());
    RuntimeSeedRand(7);
    for (int v : expected)
        EXPECT_EQ(world->GetVoiceWorld().Rand15(), v);
    // The situation mask names the asked posture with the world's own bits.
    const std::uint32_t crawl = world->GetVoiceWorld().GetSituationMask(1);
    EXPECT_EQ(crawl & 0xF, 0x4u);
    EXPECT_EQ(crawl & ~0xFu, world->GetSituationMask(-1));
    EXPECT_EQ(static_cast<std::uint32_t>(world->GetVoiceConditions(nullptr)), world->GetSituationMask(-1));
}

// The server's unit events (what a unit says when ordered, hit or idle) go
// on from the client world's records to the interface, key and code as sent;
// without an interface they are dropped.
TEST_F(ClientWorldMusicTest, UnitEventsReachTheInterfaceWithTheirKeyAndCode) {
    StartMusicWorld();
    IClientObjectWorld& records = world->GetObjectWorld();
    records.OnCombatMessage(4031, 1);
    std::vector<std::pair<std::int32_t, std::int32_t>> events;
    world->GetHooks().unitEvent = [&](std::int32_t key, std::int32_t code) {
        events.emplace_back(key, code);
    };
    for (const auto& [key, code] :
         {std::pair{4031, 14}, std::pair{4031, 1}, std::pair{-1, 41}, std::pair{7, 255}})
        records.OnCombatMessage(key, code);
    EXPECT_EQ(events, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {4031, 14}, {4031, 1}, {-1, 41}, {7, 255}}));
    world->GetHooks().unitEvent = nullptr;
    records.OnCombatMessage(4031, 11);
    EXPECT_EQ(events.size(), 4u);
}

// A client half that records the lines it is given to say.
class SpeakingHalf : public CUnitClientSpecific {
public:
    void QueueVoice(const void* phrase, int eventId) override {
        said.emplace_back(static_cast<const SoundEntry*>(phrase)->key, eventId);
    }
    void ClearVoices() override { said.emplace_back("stop", 0); }
    std::vector<std::pair<std::string, int>> said;
};

// The battle screen's voice calls: a unit of the world, found by its key,
// says its voice sets' line through its client half.
TEST_F(ClientWorldMusicTest, UnitsOfTheWorldSayTheirLinesByKey) {
    ASSERT_EQ(GetUnitsDatabase().Load(GetSettings().resourcesPath, "database.res"), 1);
    ASSERT_EQ(GetAcksDatabase().Load(GetSettings().resourcesPath), 1);
    RegisterUnitClasses();
    StartMusicWorld();
    auto* unit = dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(50, 4031));
    ASSERT_NE(unit, nullptr);
    unit->AddRef();
    SpeakingHalf half;
    half.AddRef();
    unit->SetUnitHalf(&half);
    // The half lives on this stack: the unit lets go of it however the test ends.
    struct Detach {
        CUnit* unit;
        ~Detach() { unit->SetUnitHalf(nullptr); }
    } detach{unit};
    unit->SetTemplatePrototype(GetUnitsDatabase().FindPrototype("Villager"));
    ASSERT_NE(unit->GetTemplatePrototypeRecord(), nullptr);
    world->AddObject(unit);
    // An object that is no unit.
    CBaseObject* lever = world->GetMapObjectManager()->RegisterInstant(1, 77);
    if (lever) {
        lever->AddRef();
        world->AddObject(dynamic_cast<CMapObject*>(lever));
    }

    struct Case {
        const char* what;
        std::int32_t key;
        std::uint32_t event; // 42, 43: the phrase "greeting", blocking with 43
        const char* line;    // null: nothing is said
        int said;
    };
    const Case cases[] = {
        {"a hurt", 4031, 11, "hurt", 11},
        {"a crash", 4031, 35, "crash", 35},
        {"a phrase", 4031, 42, "greeting", 42},
        {"a blocking phrase", 4031, 43, "greeting", 43},
        {"an event without lines", 4031, 20, nullptr, 0},
        {"no object of the key", 4032, 11, nullptr, 0},
        {"an object that is no unit", 77, 11, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        half.said.clear();
        RuntimeSeedRand(1);
        const SoundEntry* e = c.event >= 42 ? world->SayUnitPhrase(c.key, "greeting", c.event == 43)
                                            : world->SayUnitEvent(c.key, c.event);
        if (!c.line) {
            EXPECT_EQ(e, nullptr);
            EXPECT_TRUE(half.said.empty());
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key, c.line);
        EXPECT_EQ(half.said, (std::vector<std::pair<std::string, int>>{{c.line, c.said}}));
    }
    // 255 silences the unit.
    half.said.clear();
    EXPECT_EQ(world->SayUnitEvent(4031, 255), nullptr);
    EXPECT_EQ(half.said, (std::vector<std::pair<std::string, int>>{{"stop", 0}}));

    world->RemoveObject(unit->GetKey());
    unit->Release();
    if (lever) {
        world->RemoveObject(77);
        lever->Release();
    }
    GetUnitsDatabase().Clear();
}

// The share of the mix's power at `hz` (Goertzel) in the left channel of
// `count` frames from `first`.
double ToneShare(const std::vector<std::int16_t>& frames, double hz, std::size_t first = 0,
                 std::size_t count = 0) {
    if (count == 0)
        count = frames.size() / 2 - first;
    const double w = 2.0 * M_PI * hz / 44100.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, total = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = frames[2 * i] / 32768.0;
        total += x * x;
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return total > 0.0 ? 2.0 * power / (double(count) * total) : 0.0;
}

// The sample villager's lines, chosen from the program's voice sets, are
// spoken by the unit's own client half through the program's sound manager
// and reach the output: the hurt line's tone, silence after the stop, then
// the named phrase (an MP3 line).
TEST_F(ClientWorldMusicTest, AVillagersLinesReachTheSoundOutput) {
    writers::WriteSampleSoundPack(dir.path().string());
    ASSERT_EQ(GetUnitsDatabase().Load(GetSettings().resourcesPath, "database.res"), 1);
    ASSERT_EQ(GetAcksDatabase().Load(GetSettings().resourcesPath), 1);
    RegisterUnitClasses();
    auto loopback = platform::CreateOpenAlLoopback();
    platform::IAudioLoopback* output = loopback.get();
    CSoundManager sounds(std::move(loopback));
    ASSERT_EQ(sounds.Open(false, -1, 44100), 1);
    ASSERT_EQ(sounds.AddPack(dir.file("speech.res")), 1);
    sounds.SetSpeechVolume(100);
    InstallSoundManager(&sounds);
    struct Uninstall {
        ~Uninstall() { InstallSoundManager(nullptr); }
    } uninstall;
    StartMusicWorld();

    auto* unit = dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(50, 4031));
    ASSERT_NE(unit, nullptr);
    unit->AddRef();
    CUnitClientSpecific half;
    half.AddRef();
    unit->SetUnitHalf(&half);
    struct Detach {
        CUnit* unit;
        ~Detach() { unit->SetUnitHalf(nullptr); }
    } detach{unit};
    unit->SetTemplatePrototype(GetUnitsDatabase().FindPrototype("Villager"));
    ASSERT_NE(unit->GetTemplatePrototypeRecord(), nullptr);
    world->AddObject(unit);

    std::vector<std::int16_t> frames(2 * 8820);
    auto heard = [&](double hz) {
        EXPECT_TRUE(output->Render(frames.data(), 8820));
        return ToneShare(frames, hz);
    };
    const double hurtHz = 240.0, helloHz = 200.0, phraseHz = 1000.0;
    EXPECT_LT(heard(hurtHz), 0.05);

    RuntimeSeedRand(1);
    const SoundEntry* hurt = world->SayUnitEvent(4031, 11);
    ASSERT_NE(hurt, nullptr);
    EXPECT_EQ(hurt->sound(), "speech\\farewell.wav");
    EXPECT_GT(heard(hurtHz), 0.5);
    EXPECT_LT(heard(helloHz), 0.5);

    // 255 silences the unit at once.
    EXPECT_EQ(world->SayUnitEvent(4031, 255), nullptr);
    heard(hurtHz);
    EXPECT_LT(heard(hurtHz), 0.05);

    const SoundEntry* phrase = world->SayUnitPhrase(4031, "greeting", false);
    ASSERT_NE(phrase, nullptr);
    EXPECT_GT(heard(phraseHz), 0.5);

    world->RemoveObject(unit->GetKey());
    unit->Release();
    GetUnitsDatabase().Clear();
}

// The zone's music on the program's own stream: the calm track from the
// 90th tick, the fight's track at the calm track's next switch marker once
// the combat state is 2, heard on the output, and its fade-out when the
// fight is over.
TEST_F(ClientWorldMusicTest, TheFightsTrackComesInOnTheStreamAndFadesAfter) {
    const double calmHz = 523.0, fightHz = 784.0;
    std::filesystem::create_directories(dir.path() / "stream");
    testsupport::WriteBytes(dir.file("stream/t_calm.mp3"),
                            mp3writer::EncodeMp3(wavewriter::Tone(calmHz, 44100, 4.0, 2, 0.4), 2, 44100));
    testsupport::WriteBytes(dir.file("stream/t_fight.mp3"),
                            mp3writer::EncodeMp3(wavewriter::Tone(fightHz, 44100, 4.0, 2, 0.4), 2, 44100));
    regwriter::RegFileWriter markers;
    std::vector<std::int32_t> quarters;
    for (int i = 1; i < 16; ++i)
        quarters.push_back(i * 11025);
    markers.AddIntArray("t_calm.mp3", "Markers1", quarters);
    markers.WriteFile(dir.file("streamsn.reg"));

    auto loopback = platform::CreateOpenAlLoopback();
    platform::IAudioLoopback* output = loopback.get();
    CSoundManager sounds(std::move(loopback));
    ASSERT_EQ(sounds.Open(false, -1, 44100), 1);
    ASSERT_EQ(sounds.SetStreamSource(dir.path().string() + "/stream/", dir.file("streamsn.reg")), 1);
    sounds.SetStreamVolume(100);
    // The device plays in real time on a thread of its own.
    std::mutex heardLock;
    std::vector<std::int16_t> heard;
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::vector<std::int16_t> frames(2 * 4410);
        while (!stop) {
            output->Render(frames.data(), 4410);
            {
                std::lock_guard<std::mutex> hold(heardLock);
                heard.insert(heard.end(), frames.begin(), frames.end());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    struct End {
        std::unique_ptr<CWorldClient>& world;
        std::atomic<bool>& stop;
        std::thread& device;
        ~End() {
            world.reset();
            stop = true;
            device.join();
        }
    } end{world, stop, device};
    const auto lastHeard = [&](double hz) {
        std::lock_guard<std::mutex> hold(heardLock);
        const std::size_t frames = heard.size() / 2;
        return frames < 13230 ? 0.0 : ToneShare(heard, hz, frames - 13230, 13230);
    };
    const auto waitFor = [&](const std::string& track) {
        for (int i = 0; i < 50 && sounds.GetStreamTrack() != track; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sounds.GetStreamTrack();
    };

    GetSettings().audio = 1;
    GetSettings().audioStreaming = 100;
    world.reset();
    world = std::make_unique<CWorldClient>();
    world->SetMusicStream(&sounds);
    ASSERT_EQ(world->Init(), 1);
    LoadZone(0);
    for (int tick = 1; tick < 90; ++tick)
        ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(sounds.GetStreamTrack(), "");
    ASSERT_EQ(world->Segment(), 1); // the 90th: the calm track, taken by the stream's next pass
    EXPECT_EQ(sounds.GetStreamTrack(), "t_calm.mp3");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GT(lastHeard(calmHz), 0.3);

    world->SetCombatState(2);
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(sounds.GetStream().GetState(), 2);
    EXPECT_EQ(sounds.GetStream().GetPendingMode(), 3);
    const int target = sounds.GetStream().GetTarget();
    EXPECT_EQ(target % 11025, 0);
    EXPECT_EQ(waitFor("t_fight.mp3"), "t_fight.mp3");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GT(lastHeard(fightHz), 0.3);
    EXPECT_LT(lastHeard(calmHz), 0.05);

    // The fight goes on: the track loops on; then it is over and the track fades.
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(sounds.GetStream().GetState(), 1);
    world->SetCombatState(0);
    ASSERT_EQ(world->Segment(), 1);
    EXPECT_EQ(sounds.GetStream().GetState(), 2);
    EXPECT_EQ(sounds.GetStream().GetPendingMode(), 2);
    EXPECT_EQ(sounds.GetStream().GetNextTrack(), "");
    EXPECT_EQ(sounds.GetStream().GetFade().mode.load(), 2);
}

} // namespace
