// Multiplayer map packs and the campaign state of a multiplayer client: the
// installed packs with their zone groups, the packs picked per zone, packs as
// text sources (published to clients by a hosting computer), briefing keys,
// and the local variables rebuilt from the replicated campaign state.
#include <algorithm>
#include <cstdint>

#include "foundation/random.h"
#include "foundation/string_helpers.h"
#include "foundation/text_manager.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "players/party.h"
#include "world/saved_games.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

namespace {

constexpr const char* kPackExtension = ".mq";

// The empty string at the end of a table stops the loop, so a table without one would be read past
// its end. Case does not matter: "Zone3OBR" finds "zone3obr".
bool FindNameInTable(const char* const* table, const std::string& name) {
    for (; **table; ++table)
        if (AsciiEqualNoCase(*table, name))
            return true;
    return false;
}

// Checked before a pack name becomes part of a path or of a published file name. Empty names and
// names with a leading dot fail here, before IsPlainName is asked.
bool IsPackName(const std::string& pack) {
    return !pack.empty() && pack[0] != '.' && IsPlainName(pack);
}

// The name must be longer than the extension itself: "a.mq" passes, while a bare ".mq", which
// would leave an empty pack name, does not.
bool EndsWithPackExtension(const std::string& name) {
    return name.size() > 3 && AsciiEqualNoCase(name.substr(name.size() - 3), kPackExtension);
}

bool HasEntry(CTextManager& texts, const std::string& name) {
    const bool found = texts.OpenEntry(name.c_str()) != 0;
    // The entry is closed whether or not it opened, so the probe leaves no entry open in the
    // shared text manager.
    texts.CloseEntry();
    return found;
}

struct StartTutorial {
    const char* variable;
    const char* intro;
};

// Indexed by the session's start index, so the order of the rows matters, and ApplyCampaignState's
// range check has to follow the number of rows.
constexpr StartTutorial kStartTutorials[] = {
    {"b.smith.constr_1", "intro_1"},
    {"b.Shopper.constr_3", "intro_2"},
    {"b.kuzn.constr_4", "intro_3"},
    {"b.golem.constr_5", "intro_4"},
};

} // namespace

// Zones in none of the three tables, unknown ones included, fall into group 3, so each zone has
// exactly one group.
int CGameFlow::GetZoneGroup(const std::string& zone) {
    static const char* const group0[] = {"zone2", "zone3", "zone3obr", "zone4", "zone5",
                                         "zone6", "zone7", "zone8",    "zone9", ""};
    static const char* const group1[] = {"zone12", "zone13", ""};
    static const char* const group2[] = {"zone17", "zone18", ""};
    if (FindNameInTable(group0, zone))
        return 0;
    if (FindNameInTable(group1, zone))
        return 1;
    if (FindNameInTable(group2, zone))
        return 2;
    return 3;
}

// Returns 1 just for the call that really loads the campaign. A 0 can also mean that it was loaded
// before; the pack's texts are registered by then all the same, because registration comes first.
// It has to, since quest.reg and map.txt are read through the text manager.
int CGameFlow::LoadMapPackCampaign(const std::string& pack) {
    CTextManager* texts = shell_.GetTextManager();
    if (!texts || !RegisterMapPack(pack))
        return 0;
    // Quests and map records outlive UnregisterMapPacks, so a second load would feed the same data
    // in again.
    if (std::find(loadedPacks_.begin(), loadedPacks_.end(), pack) != loadedPacks_.end())
        return 0;
    const std::string quests = pack + "\\quest.reg";
    if (!HasEntry(*texts, quests))
        return 0;
    shell_.ReloadQuests(quests);
    maps_.ParseFile(*texts, (pack + "\\map.txt").c_str());
    loadedPacks_.push_back(pack);
    return 1;
}

void CGameFlow::ScanMultiplayerMaps() {
    // A filled list is kept as it is, so packs added later are not picked up. A scan that found
    // nothing is repeated on the next call.
    if (!multiplayerMaps_.empty())
        return;
    std::vector<std::string> files;
    if (!files_.ListFiles(world_.GetMapsPath(), files))
        return;
    // The list and the picks follow the pack names, not the file system.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        if (!EndsWithPackExtension(file))
            continue;
        const std::string pack = file.substr(0, file.size() - 3);
        LoadMapPackCampaign(pack);
        // The scan keeps the campaign data, not the texts.
        UnregisterMapPacks();
        // The pack's own name serves as the zone name to look up, which works because the load
        // above has added the pack's map.txt to maps_. A pack without a zone of its name stays out
        // of the list.
        const CWorldZoneRecord* record = maps_.FindZone(pack);
        if (!record)
            continue;
        multiplayerMaps_.push_back({pack, record->mapName, GetZoneGroup(record->mapName)});
    }
}

// Appends one pack for each different zone of the group, in the order in which the zones first
// appear in multiplayerMaps_. The pointers collected here point into that vector, so it must not
// change while this runs.
void CGameFlow::PickMapsPerZone(std::vector<std::string>& out, int group, const std::string& current) {
    std::vector<const MultiplayerMapEntry*> candidates;
    for (const MultiplayerMapEntry& entry : multiplayerMaps_)
        if (entry.group == group)
            candidates.push_back(&entry);
    while (!candidates.empty()) {
        const std::string zone = candidates.front()->zone;
        std::vector<const MultiplayerMapEntry*> set;
        std::vector<const MultiplayerMapEntry*> rest;
        // Splits off the packs that share the front candidate's zone. The front entry itself
        // always lands in the set, so the candidates shrink on each round and the set is not empty
        // when the pick divides by its size.
        for (const MultiplayerMapEntry* entry : candidates)
            (entry->zone == zone ? set : rest).push_back(entry);
        candidates.swap(rest);
        // The current pack is passed over just when its zone has another one to offer. With packs
        // a, b and c and b current, the set becomes a and c, and a random 7 gives 7 % 2 = 1, which
        // is c. A single pack is picked again even if it is current.
        if (set.size() > 1)
            for (auto it = set.begin(); it != set.end(); ++it)
                if ((*it)->pack == current) {
                    set.erase(it);
                    break;
                }
        const std::uint32_t r = IsaacNextRandom();
        out.push_back(set[r % set.size()]->pack);
    }
}

// Makes a pack's texts available, and on a hosting computer also offers the file to clients. True
// means the pack is a text source now, whether it was added by this call or an earlier one.
bool CGameFlow::RegisterMapPack(const std::string& pack) {
    CTextManager* texts = shell_.GetTextManager();
    if (!texts || !IsPackName(pack))
        return false;
    const std::string file = pack + kPackExtension;
    const std::string path = world_.GetMapsPath() + file;
    if (!DataFileExists(path))
        return false;
    if (sessions_->IsServerAlive()) {
        std::string bytes;
        // A file that cannot be read or is too large is not published, but it can still serve as a
        // local text source. Publishing comes before the check for registered packs, so a pack
        // registered before the server started is offered as well.
        if (files_.ReadFile(path, bytes) && bytes.size() <= kMaxMapFileSize)
            sessions_->PublishFile(file, bytes);
    }
    if (std::find(registeredPacks_.begin(), registeredPacks_.end(), path) == registeredPacks_.end()) {
        std::string error;
        // A damaged pack is not a text source; the caller goes on as for a
        // missing one.
        if (!texts->TryAddPack(path.c_str(), &error))
            return false;
        // Noted after a successful add, so UnregisterMapPacks removes just what was really added.
        registeredPacks_.push_back(path);
    }
    return true;
}

void CGameFlow::UnregisterMapPacks() {
    CTextManager* texts = shell_.GetTextManager();
    if (!texts)
        return;
    for (const std::string& path : registeredPacks_)
        texts->RemovePack(path.c_str());
    registeredPacks_.clear();
}

bool CGameFlow::WithdrawMapPack(const std::string& pack) {
    // A pack is offered under its file's name (RegisterMapPack).
    return IsPackName(pack) && sessions_->IsServerAlive() && sessions_->WithdrawMapPack(pack + kPackExtension);
}

void CGameFlow::ReportBriefingDone(const std::string& briefing) {
    if (sessions_->IsClientAlive())
        sessions_->PostRequest(1, briefing);
}

// Finds who speaks in a briefing: the second word of the first "#show" line that opens a record
// and does not name the Hero. For "#show Hero", some text, "##", "#show smith" the result is
// "smith". A missing entry or a briefing with no such line gives an empty string.
std::string CGameFlow::GetBriefingSpeaker(const std::string& briefing) {
    CTextManager* texts = shell_.GetTextManager();
    std::string text;
    if (!texts || !texts->GetEntryBytes(("briefing " + briefing).c_str(), text))
        return std::string();
    // Records are separated by lines beginning "##"; the cursor readers skip
    // those as comments, so the entry is read line by line here.
    bool recordStart = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // A CR LF pair yields an empty line between its two characters. Skipping it here leaves
        // recordStart alone, so the line after a "##" still counts as the first of its record.
        if (line.empty())
            continue;
        std::vector<std::string> words;
        SplitFieldsSkipEmpty(line.c_str(), words, ' ');
        if (recordStart && !words.empty() && words[0].compare(0, 5, "#show") == 0 && words.size() >= 2 &&
            !AsciiEqualNoCase(words[1], "Hero"))
            return words[1];
        // Holds for the next non-empty line, so a "#show" further down in a record is ignored.
        recordStart = line.compare(0, 2, "##") == 0;
    }
    return std::string();
}

// The speaker comes from the briefing's text, so the pack that holds it must be registered first.
// Briefing "constr_1" with speaker "smith" gives "b.smith.constr_1"; without a speaker it is
// "b.elder.constr_1".
std::string CGameFlow::GetBriefingKey(const std::string& briefing) {
    const std::string speaker = GetBriefingSpeaker(briefing);
    return "b." + (speaker.empty() ? std::string("elder") : speaker) + "." + briefing;
}

void CGameFlow::OpenBriefing(const std::string& briefing) {
    // A name with an underscore next to last carries its pack in front: "forest_q" registers
    // "forest". This precedes GetBriefingKey, which would otherwise miss the speaker in the pack's
    // text. More than two characters are required so that the pack name is not empty.
    if (briefing.size() > 2 && briefing[briefing.size() - 2] == '_')
        RegisterMapPack(briefing.substr(0, briefing.size() - 2));
    if (CParty* party = shell_.GetLocalParty())
        party->GetVariables().Set(GetBriefingKey(briefing), 1.0f);
}

void CGameFlow::CloseBriefing(const std::string& briefing) {
    if (CParty* party = shell_.GetLocalParty())
        party->GetVariables().Remove(GetBriefingKey(briefing));
}

// Rebuilds the local party's variables from the state the session holds. All but "constr.current"
// is dropped and set again, in an order that matters: packs first, then briefings and quests that
// need their texts, then the replicated variables, and the gate last.
void CGameFlow::ApplyCampaignState() {
    if (!sessions_->IsClientAlive())
        return;
    CampaignState state;
    sessions_->GetCampaignState(state);
    UnregisterMapPacks();
    CParty* party = shell_.GetLocalParty();
    if (!party)
        return;
    CNamedVariables& vars = party->GetVariables();
    // Kept by hand across the Clear below.
    const float constructor = vars.Get("constr.current");
    vars.Clear();
    vars.Set("constr.current", constructor);

    if (!state.currentPack.empty())
        RegisterMapPack(state.currentPack);
    const int start = sessions_->GetStartIndex();
    std::string intro;
    if (start >= 0 && start < 4) {
        vars.Set(kStartTutorials[start].variable, 1.0f);
        intro = kStartTutorials[start].intro;
    }
    if (!intro.empty())
        for (const char* suffix : {"q", "k"}) {
            // Each tutorial opens two briefings: "intro_1" leads to the keys of "intro_1q" and
            // "intro_1k".
            const std::string key = GetBriefingKey(intro + suffix);
            vars.Set(key, std::max(vars.Get(key), 1.0f));
        }
    for (const std::string& briefing : state.openBriefings)
        OpenBriefing(briefing);
    for (const CampaignVariable& variable : state.variables) {
        if (variable.name.compare(0, 2, "q.") != 0)
            continue;
        // The pack is the part between the first two dots: "q.forest.talk" leaves "forest.talk",
        // the dot is at 6, and "forest" is loaded. Names such as "q.forest" or "q..talk" name no
        // pack. Loading here puts the quests in place before the announcements below.
        const std::string rest = variable.name.substr(2);
        const std::size_t dot = rest.find('.');
        if (dot != std::string::npos && dot > 0)
            LoadMapPackCampaign(rest.substr(0, dot));
    }

    if (shell_.GetInterfaceMode() == 1) {
        // The old count marks where the caught-up range begins, since the next step may move
        // announceNext_.
        const std::uint32_t start = announceNext_;
        // A client far behind catches up at once. Counted in 64 bits so that
        // sequence numbers near the top cannot wrap the comparison.
        if (std::uint64_t(announceHighest_) > std::uint64_t(announceNext_) + 2)
            announceNext_ = announceHighest_ == UINT32_MAX ? UINT32_MAX : announceHighest_ + 1;
        std::vector<const CampaignVariable*> collected;
        for (const CampaignVariable& variable : state.variables) {
            announceHighest_ = std::max(announceHighest_, variable.sequence);
            // Empty unless the count has just jumped. With a count of 5 and a highest number of 8,
            // 8 > 7 moves the count to 9, and numbers 5 to 8 are collected.
            if (start <= variable.sequence && variable.sequence < announceNext_)
                collected.push_back(&variable);
        }
        // The state need not list variables by number, but the announcements go out in that order.
        std::stable_sort(collected.begin(), collected.end(),
                         [](const CampaignVariable* a, const CampaignVariable* b) {
                             return a->sequence < b->sequence;
                         });
        for (const CampaignVariable* variable : collected)
            if (variable->name.compare(0, 2, "q.") == 0)
                shell_.AnnounceQuestVariable(variable->name, variable->value);
        // Each pass announces the next number; a pass that announces
        // nothing ends it. Every pass sets what is not ahead of the count.
        for (bool announced = true; announced;) {
            announced = false;
            for (const CampaignVariable& variable : state.variables) {
                // A variable ahead of the count is neither announced nor set, so it stays absent
                // until the gap closes or the client catches up. With a count of 5 and numbers 6
                // and 5 listed in that order, the first pass takes 5, the second 6, and the third
                // ends the loop.
                if (variable.sequence > announceNext_)
                    continue;
                if (variable.sequence == announceNext_) {
                    if (variable.name.compare(0, 2, "q.") == 0)
                        shell_.AnnounceQuestVariable(variable.name, variable.value);
                    // The count stops at the top rather than wrap around.
                    if (announceNext_ != UINT32_MAX) {
                        ++announceNext_;
                        announced = true;
                    }
                }
                vars.Set(variable.name, variable.value);
            }
        }
    } else {
        // In the other interface modes everything is set at once and nothing is announced.
        for (const CampaignVariable& variable : state.variables) {
            announceHighest_ = std::max(announceHighest_, variable.sequence);
            vars.Set(variable.name, variable.value);
        }
        // Back in mode 1 the count starts from 0 again. With a highest number of 8 the catch-up
        // then announces the quest variables numbered 0 to 8 in one go.
        announceNext_ = 0;
    }
    // The Clear above has also removed the gate variable, so it is worked out anew once the rest
    // is set.
    UpdateMultiplayerGate();
}
