/*
 * Forwards the shell's sound calls, the camera's listener, zone loads and client ticks to one
 * sound manager that is made on first use. Start opens the manager and then hands its output to
 * the movies; Stop undoes both in reverse order. InstallShellSound has to run before the music
 * stream is asked for, or the answer is null. A zone load sets the effect and speech volumes to
 * zero, and a later client tick restores them from the settings.
 */
#include "app/shell_sound.h"

#include <cstdlib>

#include "platform/movie_decoder.h"
#include "render/camera.h"
#include "services/settings.h"
#include "sound/sound_manager.h"
#include "units/unit_sounds.h"

namespace {

class CShellSound : public IShellSound, public CCameraListener {
public:
    void Start(int frequency, int /*bits*/) override {
        CSoundManager& m = GetProgramSoundManager();
        m.Open(true, -1, frequency);
        m.SetReverseStereo(GetSettings().reverseStereo != 0);
        // Movies play their sound on stream voices of the same output; while
        // it is closed they are silent.
        platform::SetMovieSoundOutput(m.GetOutput());
    }
    void InitStreams(const std::string& folder, const std::string& table) override {
        GetProgramSoundManager().SetStreamSource(folder, table);
    }
    void ClearSampleBanks() override { GetProgramSoundManager().ClearPacks(); }
    void LoadSampleBank(const std::string& pack) override { GetProgramSoundManager().AddPack(pack); }
    void SetVolumes(int sfx, int speech, int streaming) override {
        CSoundManager& m = GetProgramSoundManager();
        m.SetSfxVolume(sfx);
        m.SetSpeechVolume(speech);
        m.SetStreamVolume(streaming);
    }
    void PauseAll() override { GetProgramSoundManager().Pause(); }
    void ResumeAll() override { GetProgramSoundManager().Resume(); }
    void StopAll(bool withMusic) override { GetProgramSoundManager().StopAll(withMusic); }
    void Stop() override {
        // Movies let go of the output before Close, so they do not hold it while it shuts down.
        platform::SetMovieSoundOutput(nullptr);
        GetProgramSoundManager().Close();
    }

    void SetListener(const Vector3& point, const Vector3& direction) override {
        GetProgramSoundManager().SetListener(point.x, point.y, point.z, direction.x, direction.y,
                                             direction.z);
    }
};

CShellSound& ShellSound() {
    // Never deleted, so the raw pointers given to the shell and the camera stay valid through
    // exit.
    static CShellSound* sound = new CShellSound;
    return *sound;
}

} // namespace

namespace {

CSoundManager* g_programSoundManager = nullptr;

// A fatal error ends the program through exit() without the shutdown: the
// music thread must not go on feeding the sound library while the library's
// own teardown runs.
void StopMusicThreadAtExit() {
    if (g_programSoundManager)
        g_programSoundManager->GetStream().StopThread();
}

} // namespace

CSoundManager& GetProgramSoundManager() {
    // Lives for the whole run: units and effects hold its ids until the end.
    static CSoundManager* manager = [] {
        // The pointer is set before the handler is registered, so the handler finds the manager.
        // Exit handlers run in reverse order, so this one runs before those registered while the
        // output was being made.
        g_programSoundManager = new CSoundManager(platform::CreateOpenAlOutput());
        std::atexit(StopMusicThreadAtExit);
        return g_programSoundManager;
    }();
    return *manager;
}

namespace {
bool g_shellSoundInstalled = false;

class CProgramSampleLister final : public IUnitSampleLister {
public:
    void ListFiles(std::vector<std::string>& names, const char* pattern) override {
        CSoundManager& m = GetProgramSoundManager();
        // Asked on each call, so the same lister follows the manager when it opens or closes.
        if (m.IsOpen()) {
            m.ListPackFiles(names, pattern);
            return;
        }
        const CSettings& settings = GetSettings();
        MakeProgramSampleLister(settings.resourcesPath, settings.cdRomPath).ListFiles(names, pattern);
    }
};
} // namespace

IUnitSampleLister& GetProgramSampleLister() {
    static CProgramSampleLister lister;
    return lister;
}

void InstallShellSound(ShellSystems& systems) {
    if (!systems.sound)
        systems.sound = &ShellSound();
    // Compared rather than set to true: a sound installed earlier by someone else leaves the flag
    // false, while a repeated call keeps it true.
    g_shellSoundInstalled = systems.sound == &ShellSound();
    GetCamera().SetListener(&ShellSound());
}

IMusicStream* GetProgramMusicStream() {
    return g_shellSoundInstalled ? &GetProgramSoundManager() : nullptr;
}

void OnSoundZoneLoad(bool dungeon) {
    CSoundManager& m = GetProgramSoundManager();
    // These stay at zero until OnSoundClientTick reaches its volume tick.
    m.SetSfxVolume(0);
    m.SetSpeechVolume(0);
    m.StopAll(true);
    SetZoneReverb(dungeon);
}

void SetZoneReverb(bool dungeon) {
    CSoundManager& m = GetProgramSoundManager();
    const CSettings& s = GetSettings();
    // With audio or effects off, the previous reverb stays as it was.
    if (s.audio != 0 && s.audioSfx != 0) {
        if (dungeon)
            m.SetReverb(0.3f, 1.0f, 3.0f);
        else
            m.SetReverb(0.0f, 0.0f, 0.0f);
    }
}

void OnSoundClientTick(int ticksSinceLoad, int volumeTick) {
    CSoundManager& m = GetProgramSoundManager();
    // Equality makes this a single step per count: with volumeTick 10, ticks 9 and 11 leave the
    // volumes alone.
    if (ticksSinceLoad == volumeTick) {
        const CSettings& s = GetSettings();
        m.SetSfxVolume(s.audioSfx);
        m.SetSpeechVolume(s.audioSpeech);
        m.SetStreamVolume(s.audioStreaming);
    }
    m.Update();
}
