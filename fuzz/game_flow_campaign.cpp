// The game flow's readers of what peers send: a client's replicated campaign
// state (arbitrary variable lists and sequence numbers) and downloaded map
// packs (written through WriteMapFile, then registered and read as
// campaign data, their briefings looked up).
//
// Input: the first byte picks the reader. Even: campaign state — a start
// index byte, an interface-mode byte, the counters next and highest (u32
// each), then records [name length][name][value f32][sequence u32]. Odd: the
// rest is the bytes of a downloaded pack.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "players/game_data.h"
#include "players/party.h"
#include "world/saved_games.h"
#include "world/world_map_list.h"
#include "zone_state_fuzz_support.h"

namespace {

// The network side as the flow sees it: the client is alive and a campaign state is ready at each
// request, handed out as a copy of what FuzzCampaign filled in.
struct Sessions : IGameFlowSessions {
    bool IsClientAlive() override { return true; }
    int GetStartIndex() override { return startIndex; }
    bool GetCampaignState(CampaignState& out) override {
        out = state;
        return true;
    }
    int startIndex = 0;
    CampaignState state;
};

struct Shell : IGameFlowShell {
    CParty* GetLocalParty() override { return &party; }
    CTextManager* GetTextManager() override { return &texts; }
    // The quest entry is looked up through the text manager, so it is found only while a source
    // holding it is registered there. The bytes are parsed only if that lookup succeeds.
    bool ReloadQuests(const std::string& entry) override {
        std::string bytes;
        return texts.GetEntryBytes(entry.c_str(), bytes) && quests.AddQuestFile(bytes.data(), bytes.size());
    }
    int GetInterfaceMode() override { return mode; }
    CParty party;
    CTextManager texts;
    QuestsDatabase quests;
    int mode = 0;
};

// The zone world is opened on first use and kept for the whole process, so inputs share it. If it
// cannot open, nothing here can be tested, hence the trap.
zonestatefuzz::ZoneWorld& World() {
    static zonestatefuzz::ZoneWorld* world = [] {
        auto* made = new zonestatefuzz::ZoneWorld;
        if (!made->Open())
            __builtin_trap();
        return made;
    }();
    return *world;
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Copies n bytes and moves on, or fails and leaves both output and position alone. Since at
    // never passes size, the subtraction cannot wrap; memcpy allows for values at odd addresses.
    bool Take(void* out, std::size_t n) {
        if (size - at < n)
            return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
};

void FuzzCampaign(CGameFlow& flow, Sessions& sessions, Shell& shell, Reader in) {
    std::uint8_t start = 0;
    std::uint8_t mode = 0;
    std::uint32_t next = 0;
    std::uint32_t highest = 0;
    if (!in.Take(&start, 1) || !in.Take(&mode, 1) || !in.Take(&next, 4) || !in.Take(&highest, 4))
        return;
    // Maps the byte to -1 through 4, so a negative index is tried too: 0 gives -1 and 11 gives 4.
    sessions.startIndex = int(start % 6) - 1;
    shell.mode = mode & 1;
    flow.SetAnnounceCounters(next, highest);
    std::map<std::string, int> uses;
    // Ends when no length byte is left or a record is cut short; the cut record is dropped. A
    // length of 0 is valid and gives a variable with an empty name.
    for (std::uint8_t length = 0; in.Take(&length, 1);) {
        CampaignVariable variable;
        variable.name.resize(length);
        if (!in.Take(variable.name.data(), length) || !in.Take(&variable.value, 4) || !in.Take(&variable.sequence, 4))
            break;
        // Counted only for complete records. The checks below use it to tell which names came
        // exactly once.
        ++uses[variable.name];
        sessions.state.variables.push_back(variable);
    }
    // A marker value set beforehand: it may change only if the input itself names this variable.
    shell.party.GetVariables().Set("constr.current", 3.0f);
    flow.ApplyCampaignState();
    if (shell.party.GetVariables().Get("constr.current") != 3.0f && uses.count("constr.current") == 0)
        __builtin_trap();
    // The highest counter must become the largest of its old value and all sequences received:
    // with 5 before and sequences 2 and 9, it must be 9.
    std::uint32_t top = highest;
    for (const CampaignVariable& variable : sessions.state.variables)
        top = std::max(top, variable.sequence);
    if (flow.GetAnnounceHighest() != top)
        __builtin_trap();
    if (shell.mode != 1) {
        if (flow.GetAnnounceNext() != 0)
            __builtin_trap();
        // Outside the battle screen every variable is set as it came.
        for (const CampaignVariable& variable : sessions.state.variables) {
            // Left out are names that came more than once, where the final value depends on which
            // one wins, and the empty, "b." and two special names, for which plain equality is not
            // demanded.
            if (uses[variable.name] != 1 || variable.name.empty() || variable.name.compare(0, 2, "b.") == 0 ||
                variable.name == "z.MPGame1" || variable.name == "constr.current")
                continue;
            // A NaN must be stored as 0. Comparing with NaN itself would trap every time, as NaN
            // is unequal to everything.
            const float expected = std::isnan(variable.value) ? 0.0f : variable.value;
            if (shell.party.GetVariables().Get(variable.name) != expected)
                __builtin_trap();
        }
    } else if (flow.GetAnnounceNext() < next) {
        // On the battle screen the next counter may stay or rise, but never fall below where it
        // started.
        __builtin_trap();
    }
}

void FuzzPack(CGameFlow& flow, Shell& shell, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = std::filesystem::path(zonestatefuzz::Root()) / "maps" / "fz.mq";
    // A file left by an earlier run is removed first, so that a refused write cannot leave an old
    // pack to be read.
    std::error_code error;
    std::filesystem::remove(path, error);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The write must succeed exactly up to kMaxMapFileSize. The entry point lets through one byte
    // more than that, so the refusal is reached as well.
    if (flow.WriteMapFile("fz.mq", bytes) != (size <= CGameFlow::kMaxMapFileSize))
        __builtin_trap();
    const std::size_t sources = shell.texts.GetPackCount();
    // Registering comes first, since the calls after it look things up under the pack's name. They
    // also run when the write was refused, and so meet a pack that is not there.
    flow.RegisterMapPack("fz");
    flow.LoadMapPackCampaign("fz");
    flow.OpenBriefing("fz_1");
    flow.GetBriefingKey("fz_1");
    flow.ScanMultiplayerMaps();
    std::vector<std::string> picks;
    for (int group = 0; group < 4; ++group)
        flow.PickMapsPerZone(picks, group, "fz");
    flow.UnregisterMapPacks();
    // Unregistering must return the text manager to its earlier number of packs and leave the
    // flow's own list empty.
    if (shell.texts.GetPackCount() != sources || !flow.GetRegisteredPacks().empty())
        __builtin_trap();
    std::filesystem::remove(path, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > CGameFlow::kMaxMapFileSize + 2)
        return 0;
    // Only the game data and the zone world outlive a call. The flow is declared after the objects
    // it is given, so it is destroyed before them.
    static CGameData gameData;
    CWorldServer& world = *World().world;
    CWorldMapList maps;
    Sessions sessions;
    Shell shell;
    shell.party.Init();
    CGameFlow flow(world, gameData, maps, PlatformSaveFiles(), shell);
    flow.SetSessions(sessions);
    if (data[0] % 2 == 0)
        FuzzCampaign(flow, sessions, shell, Reader{data + 1, size - 1});
    else
        FuzzPack(flow, shell, data + 1, size - 1);
    return 0;
}
