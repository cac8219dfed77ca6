/*
 * Connects the save, load and options screens to the live program: the screens call host
 * interfaces, and the two classes here pass the calls on to the game flow, local party, settings,
 * sound manager or render device. The flow, party and device are looked up on each call instead of
 * being kept, so they may come and go, and a missing one gives a fallback answer or no action.
 * MakeSlotScreen picks the screen for a name and hands it a host that is a function static, so the
 * host outlasts the screen.
 */
#include "app/slot_screens.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>

#include "app/game_flow.h"
#include "app/shell_sound.h"
#include "platform/host_system.h"
#include "players/party.h"
#include "render/d3d_visualizator.h"
#include "services/key_bindings.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "sound/sound_manager.h"
#include "ui/interface3d.h"
#include "ui/screens/options_screen.h"
#include "ui/screens/save_load_screen.h"
#include "world/world_client.h"
#include "world/world_map_list.h"

namespace {

class CAppSaveGameHost : public ISaveGameHost {
public:
    ISaveFileOps& Files() override { return PlatformSaveFiles(); }
    // Rebuilds the wrapper on each call so that it follows the current text manager. The reference
    // is to a member, so a later call also changes what an earlier caller holds.
    saveslots::ISlotTexts& Texts() override {
        texts_ = saveslots::CTextManagerSlotTexts(GetAppGameFlow().GetTextManager());
        return texts_;
    }
    // Without a game flow the folder is built by plain joining, so workPath must already end in a
    // separator. RunGame creates this same saves folder at start-up.
    std::string SavesFolder() override {
        CGameFlow* flow = GetAppGameFlow().GetFlow();
        return flow ? flow->GetSavesFolder() : GetSettings().workPath + "saves\\";
    }
    bool IsNetworkGame() override {
        CGameFlow* flow = GetAppGameFlow().GetFlow();
        return flow != nullptr && flow->IsNetworkGame();
    }
    std::int64_t FreeDiskBytes() override {
        const double bytes = platform::GetFreeDiskBytes(GetSettings().workPath);
        // Unknown (or nonsense) counts as 0: the save is not blocked.
        if (!std::isfinite(bytes) || bytes <= 0.0)
            return 0;
        // Casting a double beyond the int64 range is undefined, so large values stop short of it:
        // 1e19 gives the int64 maximum, while 2500.7 goes on to the cast and gives 2500.
        if (bytes >= 9.0e18)
            return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(bytes);
    }
    std::int64_t SaveSpaceNeeded() override {
        CGameFlow* flow = GetAppGameFlow().GetFlow();
        return flow ? flow->GetSaveSpaceNeeded() : 1000000;
    }
    float GameTime() override {
        CParty* party = GetAppGameFlow().GetLocalParty();
        return party ? party->GetVariables().Get("gtime") : 0.0f;
    }
    std::string ZoneName() override {
        CParty* party = GetAppGameFlow().GetLocalParty();
        return party ? party->GetZone() : std::string();
    }
    // Goes through ZoneName to the world map list; a zone without a record there gives an empty
    // string.
    std::string ThalmName() override {
        const CWorldZoneRecord* zone = GetWorldMapList().FindZone(ZoneName());
        return zone ? zone->thalmName : std::string();
    }
    // The error text is written only on failure, either the fixed message or the flow's last
    // error; on success it keeps what the caller had in it.
    bool SaveGame(const std::string& folder, const std::vector<CGameFlow::ExtraFile>& extras,
                  std::string& error) override {
        CGameFlow* flow = GetAppGameFlow().GetFlow();
        if (!flow) {
            error = "There is no game to save";
            return false;
        }
        if (!flow->SaveGame(folder, extras)) {
            error = flow->GetLastError();
            return false;
        }
        EventLog << "Morvaith: saved game \"" << folder << "\"." << std::endl;
        return true;
    }
    // Without a game flow the request is dropped silently, so the caller gets no sign that nothing
    // will load.
    void RequestLoad(const std::string& folder) override {
        if (CGameFlow* flow = GetAppGameFlow().GetFlow())
            flow->RequestLoad(folder, false);
    }
    void StopSounds() override { GetAppGameFlow().StopAllSounds(); }
    std::int32_t Now() override {
        const std::time_t now = std::time(nullptr);
        // Holds the clock at 2147483647 instead of letting the narrowing cast wrap to a negative
        // time.
        return now > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                              : static_cast<std::int32_t>(now);
    }
    void Log(const std::string& text) override { EventLog << text << std::endl; }

private:
    saveslots::CTextManagerSlotTexts texts_{nullptr};
};

class CAppOptionsHost : public IOptionsHost {
public:
    CSettings& Settings() override { return GetSettings(); }
    // The screen works on a copy, and the live bindings change only through WriteKeyTable.
    // std::copy checks no sizes, so both tables must have the same number of entries.
    void ReadKeyTable(WorkingKeyTable& table) override {
        std::copy(std::begin(KeyBindingTable), std::end(KeyBindingTable), table.begin());
    }
    void WriteKeyTable(const WorkingKeyTable& table) override {
        std::copy(table.begin(), table.end(), std::begin(KeyBindingTable));
    }
    // Asks the save host, so both kinds of screen get the same answer.
    bool IsNetworkGame() override { return GetAppSaveGameHost().IsNetworkGame(); }
    void SetSfxVolume(int volume) override { GetProgramSoundManager().SetSfxVolume(volume); }
    void SetStreamVolume(int volume) override { GetProgramSoundManager().SetStreamVolume(volume); }
    void SetSpeechVolume(int volume) override { GetProgramSoundManager().SetSpeechVolume(volume); }
    void SetGamma(float brightness, float contrast, float gamma) override {
        if (CD3DVisualizator* device = GetRenderDevice())
            device->SetGamma(brightness, contrast, gamma);
    }
    void SetReverseStereo(bool reverse) override { GetProgramSoundManager().SetReverseStereo(reverse); }
    // Shadows the new settings no longer allow let their textures go.
    void DropDisabledShadows() override { GetClientWorld().DropDisabledShadows(); }
};

} // namespace

ISaveGameHost& GetAppSaveGameHost() {
    static CAppSaveGameHost host;
    return host;
}

// Names must match exactly. The first flag is true only for "save game", the second false only for
// "save and load"; a new name needs its own branch here, or the caller gets null.
std::unique_ptr<CInterfaceScreen> MakeSlotScreen(CInterface3D& owner, const std::string& name) {
    static CAppOptionsHost options;
    if (name == "save game")
        return std::make_unique<CSaveLoadScreen>(&owner, GetAppSaveGameHost(), true, true);
    if (name == "load game")
        return std::make_unique<CSaveLoadScreen>(&owner, GetAppSaveGameHost(), false, true);
    if (name == "save and load")
        return std::make_unique<CSaveLoadScreen>(&owner, GetAppSaveGameHost(), false, false);
    if (name == "options")
        return std::make_unique<COptionsScreen>(&owner, options, true);
    return nullptr;
}
