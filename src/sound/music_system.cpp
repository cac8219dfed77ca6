/*
 * Picks tracks for the music stream from themes read out of a registry file and runs zone music as
 * a state machine. Create has to fill the theme list first; SetZoneMode then selects one theme by
 * index and sets a hold, and Update decides nothing until ClearHold lifts it. Each later Update
 * compares the stream's current track, the combat state and the silence deadline, and so chooses
 * between a calm track, a combat track and waiting. Briefing, constructor and main-menu requests
 * change the mode, which leaves the zone logic idle until the next SetZoneMode.
 */
#include "sound/music_system.h"

#include "foundation/error_report.h"
#include "foundation/file_registry.h"
#include "foundation/string_helpers.h"
#include "platform/clock.h"
#include "services/log_channels.h"
#include "sound/sound_stream.h"

namespace {

// Folds only the ASCII letters A to Z, independent of the locale; bytes above 127 must match
// exactly.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

} // namespace

CMusicSystem::CMusicSystem(IMusicStream& stream, IMusicWorld& world, std::string startupFolder,
                           std::function<std::uint32_t()> clock)
    : stream_(stream), world_(world), startupFolder_(std::move(startupFolder)), clock_(std::move(clock)) {}

std::uint32_t CMusicSystem::Now() const {
    return clock_ ? clock_() : GetMillisecondTime();
}

// The remainder is 0 to 60000, so the deadline lies 120000 to 180000 ms ahead. Each call draws one
// number from the client's random stream.
std::uint32_t CMusicSystem::SilenceDeadline() {
    return MakeDeadline(Now(), kSilenceMs + world_.NextRandom() % kSilenceSpread);
}

int CMusicSystem::Create() {
    CFileRegistry reg;
    const std::string path = startupFolder_ + "music.reg";
    if (reg.IsValid(path.c_str()) != 1)
        ReportError("CMusicSystem::Create()\nUnable to open file \"music.reg\"");
    creditsTrack_ = reg.GetString("Common", "Credits", "");
    mainMenuTrack_ = reg.GetString("Common", "MainMenu", "");
    themes_.clear();
    std::vector<std::string> keys;
    reg.GetKeyNames(keys);
    for (const std::string& key : keys) {
        if (SameNoCase(key, "common"))
            continue;
        MusicTheme open;
        open.thalm = key;
        open.briefing = reg.GetString(key.c_str(), "Briefing", "");
        open.constructor = reg.GetString(key.c_str(), "Constructor", "");
        reg.GetStringArray(key.c_str(), "Combat", open.combat);
        // Copied after the shared tracks are read and before the calm lists, so the pair differs
        // only in zone kind and calm tracks.
        MusicTheme dungeon = open;
        dungeon.zoneKind = 1;
        reg.GetStringArray(key.c_str(), "CalmOpen", open.calm);
        reg.GetStringArray(key.c_str(), "CalmDungeon", dungeon.calm);
        themes_.push_back(std::move(open));
        themes_.push_back(std::move(dungeon));
    }
    return 1;
}

// Puts the fields back to their values at construction; the stream itself is not stopped here.
void CMusicSystem::Done() {
    themes_.clear();
    mode_ = kOff;
    themeIndex_ = -1;
    creditsTrack_ = mainMenuTrack_ = combatTrack_ = oneShotTrack_ = "none";
    wasCombat_ = hold_ = oneShot_ = false;
    calmDeadline_ = 0;
}

void CMusicSystem::SetZoneMode(const std::string& thalm, int zoneKind) {
    stream_.StopStream(4);
    // Set even when no theme is found; only ClearHold lifts it.
    hold_ = true;
    int found = -1;
    for (std::size_t i = 0; i < themes_.size(); ++i) {
        if (themes_[i].zoneKind == zoneKind && SameNoCase(themes_[i].thalm, thalm)) {
            found = static_cast<int>(i);
            break;
        }
    }
    wasCombat_ = false;
    combatTrack_.clear();
    oneShot_ = false;
    if (found < 0) {
        // Downloaded maps name thalms of their own: their zones stay silent.
        ConsoleLog << "CMusicSystem::SetZoneMode()\nUnable to find sound theme for thalm \"" << thalm << "\""
                   << std::endl;
        mode_ = kOff;
        themeIndex_ = -1;
        return;
    }
    themeIndex_ = found;
    mode_ = kZone;
    // Must not be 0: Update takes 0 as "no deadline yet" and would draw a whole silence before the
    // first calm track.
    calmDeadline_ = 1;
    stream_.StopStream(4);
}

// Blocks the caller for up to kWaitMs. The wait keeps the empty request from arriving while the
// track is still pending; after a timeout it is sent all the same.
void CMusicSystem::PlayThrough(const std::string& track) {
    stream_.PlayStream(track, 4);
    if (!stream_.WaitForStreamChange(kWaitMs))
        ConsoleLog << "Music: the stream did not take \"" << track << "\" within " << kWaitMs << " ms"
                   << std::endl;
    stream_.PlayStream(std::string(), 1);
}

int CMusicSystem::Update() {
    if (mode_ != kZone || hold_ || themeIndex_ < 0)
        return 1;
    const MusicTheme& theme = themes_[static_cast<std::size_t>(themeIndex_)];
    const std::string current = stream_.GetStreamTrack();
    // While the stream still names the one-shot track, nothing else is decided, not even combat.
    // Afterwards a cleared wasCombat_ makes combat still going on count as new, so its track can
    // start in this same step.
    if (oneShot_) {
        if (current == oneShotTrack_)
            return 1;
        oneShot_ = false;
        wasCombat_ = false;
        calmDeadline_ = SilenceDeadline();
    }
    const bool combat = world_.GetCombatState() == 2;
    if (wasCombat_) {
        if (!combat) {
            stream_.PlayStream(std::string(), 2);
            calmDeadline_ = SilenceDeadline();
        }
    } else if (combat) {
        if (!combatTrack_.empty() && current == combatTrack_) {
            // Combat back while its track still fades out: asking for the
            // playing track drops the change and fades it back in.
            stream_.PlayStream(combatTrack_, 3);
        } else {
            if (theme.combat.empty()) {
                combatTrack_.clear(); // a theme without combat tracks plays on
            } else {
                combatTrack_ = theme.combat[world_.NextRandom() % theme.combat.size()] + ".mp3";
                stream_.PlayStream(combatTrack_, 3);
            }
        }
    } else if (current.empty()) {
        combatTrack_.clear();
        // The deadline is 0 from the start of a calm track, so the first step that finds the
        // stream empty draws the silence that follows it.
        if (calmDeadline_ == 0)
            calmDeadline_ = SilenceDeadline();
        if (DeadlineReached(Now(), calmDeadline_)) {
            if (theme.calm.empty()) {
                calmDeadline_ = SilenceDeadline(); // nothing to play: wait again
            } else {
                calmDeadline_ = 0;
                PlayThrough(theme.calm[world_.NextRandom() % theme.calm.size()] + ".mp3");
            }
        }
    }
    // Stored even when the theme has no combat tracks, since the branches above act on the change
    // of state.
    wasCombat_ = combat;
    return 1;
}

void CMusicSystem::Stop() {
    mode_ = kOff;
    stream_.StopStream(4);
}

// Finds the open-zone entry, the first of each pair; briefing and constructor tracks are the same
// in both.
const MusicTheme* CMusicSystem::FindTheme(const std::string& thalm) const {
    for (const MusicTheme& t : themes_)
        if (SameNoCase(t.thalm, thalm))
            return &t;
    return nullptr;
}

void CMusicSystem::PlayBriefing(const std::string& thalm) {
    mode_ = kBriefing;
    stream_.StopStream(4);
    if (const MusicTheme* t = FindTheme(thalm))
        stream_.PlayStream(t->briefing + ".mp3", 4);
}

void CMusicSystem::PlayConstructor(const std::string& thalm) {
    mode_ = kConstructor;
    stream_.StopStream(4);
    if (const MusicTheme* t = FindTheme(thalm))
        stream_.PlayStream(t->constructor + ".mp3", 4);
}

void CMusicSystem::PlayMainMenu() {
    mode_ = kMainMenu;
    stream_.StopStream(4);
    stream_.PlayStream(mainMenuTrack_ + ".mp3", 4);
}

// The name is kept with its ".mp3" because Update compares it with the stream's track name. The
// hold is not looked at here.
void CMusicSystem::PlayOnce(const std::string& track) {
    if (mode_ != kZone)
        return;
    oneShotTrack_ = track + ".mp3";
    PlayThrough(oneShotTrack_);
    oneShot_ = true;
}
