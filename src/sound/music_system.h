// The music system chooses what the music stream plays. Each thalm has a
// theme in "music.reg" (briefing, constructor, calm tracks of open and of
// dungeon zones, combat tracks). In a zone a random calm track plays once,
// then two to three minutes of silence; a combat track comes in at the next
// switch marker while the server's combat state is 2 and fades out after.
// Screens ask for the briefing, constructor and main-menu tracks, and the
// server can have a track played once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/base_object.h"

// What the music system asks of the music stream.
class IMusicStream {
public:
    virtual ~IMusicStream() = default;
    virtual int PlayStream(const std::string& track, int mode) = 0;
    virtual void StopStream(int mode) = 0;
    virtual std::string GetStreamTrack() = 0;
    virtual void FadeStreamIn() = 0;
    virtual void FadeStreamOut() = 0;
    // Waits until a pending change is taken, at most `timeoutMs`; false when
    // it is still pending.
    virtual bool WaitForStreamChange(int timeoutMs) = 0;
};

// What it asks of the client world.
class IMusicWorld {
public:
    virtual ~IMusicWorld() = default;
    virtual int GetCombatState() = 0;
    // The client's random stream.
    virtual std::uint32_t NextRandom() = 0;
};

struct MusicTheme {
    std::string thalm;
    int zoneKind = 0; // 0 open, 1 dungeon
    std::string briefing;
    std::string constructor;
    std::vector<std::string> calm;
    std::vector<std::string> combat;
};

class CMusicSystem : public CBaseObject {
public:
    enum Mode { kOff = 0, kZone = 1, kBriefing = 2, kConstructor = 3, kMainMenu = 4 };
    static constexpr std::uint32_t kSilenceMs = 120000;
    static constexpr std::uint32_t kSilenceSpread = 60001;
    static constexpr int kWaitMs = 500;

    // The clock is the platform's wrapping millisecond clock unless given.
    CMusicSystem(IMusicStream& stream, IMusicWorld& world, std::string startupFolder,
                 std::function<std::uint32_t()> clock = {});

    // Reads "music.reg" of the start-up folder; a missing or invalid file is
    // fatal. 1.
    int Init() override { return Create(); }
    int Create();
    void Done() override;
    int Segment() override { return Update(); }
    const char* GetClassName() const override { return "CMusicSystem"; }
    int GetClassCode() const override { return 14; }

    // Selects the zone's theme and starts zone music after the hold; a thalm
    // without a theme of the kind logs a line and leaves the zone silent.
    void SetZoneMode(const std::string& thalm, int zoneKind);
    void ClearHold() { hold_ = false; }
    int Update();
    void Stop();
    void PlayBriefing(const std::string& thalm);
    void PlayConstructor(const std::string& thalm);
    void PlayMainMenu();
    void PlayOnce(const std::string& track);
    void FadeOut() { stream_.FadeStreamOut(); }
    void FadeIn() { stream_.FadeStreamIn(); }

    const std::vector<MusicTheme>& GetThemes() const { return themes_; }
    int GetMode() const { return mode_; }
    int GetThemeIndex() const { return themeIndex_; }
    bool IsHeld() const { return hold_; }
    bool WasCombat() const { return wasCombat_; }
    bool IsOneShot() const { return oneShot_; }
    const std::string& GetCombatTrack() const { return combatTrack_; }
    const std::string& GetMainMenuTrack() const { return mainMenuTrack_; }
    const std::string& GetCreditsTrack() const { return creditsTrack_; }
    std::uint32_t GetCalmDeadline() const { return calmDeadline_; }

private:
    const MusicTheme* FindTheme(const std::string& thalm) const;
    std::uint32_t Now() const;
    std::uint32_t SilenceDeadline();
    // Asks for the track at once, waits until the stream took it, then lets
    // it end by itself.
    void PlayThrough(const std::string& track);

    IMusicStream& stream_;
    IMusicWorld& world_;
    std::string startupFolder_;
    std::function<std::uint32_t()> clock_;

    std::vector<MusicTheme> themes_;
    std::string creditsTrack_ = "none";
    std::string mainMenuTrack_ = "none";
    int mode_ = kOff;
    int themeIndex_ = -1;
    bool wasCombat_ = false;
    bool hold_ = false;
    std::string combatTrack_ = "none";
    std::string oneShotTrack_ = "none";
    bool oneShot_ = false;
    std::uint32_t calmDeadline_ = 0;
};
