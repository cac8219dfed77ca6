// Experience, the mercenaries' briefing keys of every player's party and
// the rewards of completed briefings.
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/rules_config.h"
#include "foundation/named_variables.h"
#include "platform/ascii.h"
#include "foundation/string_helpers.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "mapobjects/server_halves.h"
#include "players/party.h"
#include "players/party_items.h"
#include "players/player.h"
#include "players/player_server.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_prototype_block.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_server.h"

namespace {

// Mercenaries are numbered from 1 to this count, and the loops and the home zone table share that
// range. Raising it without adding to kHomes would leave null pointers at the table's end.
constexpr int kMercenaries = 10;
constexpr int kHumanoidKind = 50;


// The keys of mercenary i (1..10).
struct MercenaryKeys {
    std::string k1, k2, k3, k8, k9, k10, k11, a;
};

MercenaryKeys KeysOf(int i) {
    const std::string speaker = "merc" + std::to_string(i);
    const auto key = [&](int n) {
        // For i = 3 and n = 1 this gives "b.merc3.n1_3": three fields split by dots, the form
        // IsBriefingKey asks for.
        return "b." + speaker + ".n" + std::to_string(n) + "_" + std::to_string(i);
    };
    // The braces fill MercenaryKeys by position, so this order must follow the order of its
    // members.
    return {key(1), key(2), key(3), key(8), key(9), key(10), key(11), "amerc_" + std::to_string(i)};
}

// Takes a snapshot of raw pointers and holds no references, so the list is for immediate use.
// Objects of the manager that are not players are skipped.
std::vector<CPlayer*> PlayersOf(CPlayerManager& manager) {
    std::vector<CPlayer*> players;
    CInstantIterator it;
    for (CBaseObject* object = it.First(&manager); object; object = it.Next())
        if (auto* player = dynamic_cast<CPlayer*>(object))
            players.push_back(player);
    return players;
}

// A party variable set through the player's half (0 removes it).
void SendVariable(CPlayer& player, const std::string& name, float value) {
    // The party's own copy is written first and needs no half; a player without one gets just this
    // local change.
    player.GetParty().GetVariables().Set(name, value);
    if (CPlayerProtocol* half = player.GetHalf())
        half->SendPartyVariable(name, value);
}

// Null both for a player without a half and for one whose half is of another class.
CPlayerServer* ServerHalfOf(CPlayer& player) {
    return dynamic_cast<CPlayerServer*>(player.GetHalf());
}

CUnit* UnitOf(CWorldServer& world, std::int32_t id) {
    IWorldObject* object = world.GetObjectById(id);
    return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
}

const IPerkSource& Perks() {
    static const CPerksDatabaseSource perks(GetPerksDatabase());
    return perks;
}

// The unit's own block grows through its map-object server half, whose
// parameters take the new maxima; then the unit recalculates.
void AddUnitExperience(CUnit& unit, float amount) {
    if (CMapObjectServer* half = unit.GetServerHalf()) {
        ObjectParams params;
        if (ObjectParamsFromBlock(half->GetParameters(), params)) {
            // The experience goes into a copy of the stats, while params takes the new maxima.
            // Both are then written back, the parameters first. When there is no half or its block
            // does not convert, nothing is added and only the recalculation runs.
            CUnitStats stats = unit.GetUnitStats();
            stats.AddExperienceAndRefresh(unit, amount, params, GetRulesConfig(), &Perks());
            half->SetParameters(BlockFromObjectParams(params));
            unit.SetUnitStats(stats);
        }
    }
    unit.Recalculate(0);
}

// Amounts that are not numbers give nothing.
float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// Lifts a variable to at least the value. In the fallback without a server half, one already at 2
// stays at 2 when asked for 1.
void RaisePartyVariable(CPlayer& player, const std::string& name, float value) {
    if (CPlayerServer* half = ServerHalfOf(player)) {
        half->RaisePartyVariable(name, value);
        return;
    }
    CNamedVariables& variables = player.GetParty().GetVariables();
    if (variables.Get(name) < value)
        variables.Set(name, value);
}

} // namespace

const char* CWorldServer::GetMercenaryHomeZone(int index) {
    static const char* const kHomes[kMercenaries] = {"bz1g", "bz1g",  "bz2g",  "bz6g", "bz8k",
                                                     "bz8k", "bz14h", "bz14h", "bz9k", "bz14h"};
    // The number counts from 1, so 3 reads kHomes[2], "bz2g"; 0 or 11 gives an empty text.
    return index >= 1 && index <= kMercenaries ? kHomes[index - 1] : "";
}

int CWorldServer::GetMercsNumber(int number) {
    for (CPlayer* player : PlayersOf(GetPlayerManager())) {
        if (player->GetNumber() != number)
            continue;
        int alive = 0;
        for (const CHeroRecord& hero : player->GetParty().GetHeroes())
            if (IWorldObject* unit = GetUnit(hero.unitId))
                if (!unit->IsDead())
                    ++alive;
        // One is taken off the living heroes: three alive give 2, which meets the limit in
        // RecalcMercBriefings. With none alive the result is -1, which stays below it just as 0
        // and 1 do.
        return alive - 1;
    }
    return 0;
}

// Derives the briefing keys of each mercenary afresh from the party, the zone and the stored k8,
// k10 and a. The branches exclude one another and their order is the priority, so moving one
// changes which briefing is offered.
void CWorldServer::RecalcMercBriefings() {
    for (CPlayer* player : PlayersOf(GetPlayerManager())) {
        const int mercs = GetMercsNumber(player->GetNumber());
        // A reference to the live variables, which set() also writes through SendVariable, so a
        // later Get in the same pass sees the new value.
        CNamedVariables& v = player->GetParty().GetVariables();
        const auto set = [&](const std::string& name, float value) { SendVariable(*player, name, value); };
        for (int i = 1; i <= kMercenaries; ++i) {
            // k11 is cleared for each mercenary first, and a single branch below turns it on
            // again.
            const MercenaryKeys k = KeysOf(i);
            set(k.k11, 0.0f);
            bool inParty = false;
            const std::int32_t unitId = NameToObjectId("merc" + std::to_string(i));
            for (const CHeroRecord& hero : player->GetParty().GetHeroes())
                inParty = inParty || hero.unitId == unitId;
            if (inParty) {
                // A nonzero k10 holds k2 back even in the home zone. Without it, mercenary 3 gets
                // k2 = 1 in "bz2g" and 0 elsewhere.
                const bool leaving = v.Get(k.k10) != 0.0f;
                for (const std::string* key : {&k.k8, &k.k1, &k.k3, &k.k9})
                    set(*key, 0.0f);
                set(k.k2, !leaving && AsciiEqualNoCase(zoneName_, GetMercenaryHomeZone(i)) ? 1.0f : 0.0f);
            } else if (v.Get(k.k10) != 0.0f) {
                // Out of the party with k10 set, everything is wiped, a included. The next
                // recalculation therefore finds a at 0 and sets k11.
                for (const std::string* key : {&k.k8, &k.k1, &k.k2, &k.k3, &k.k9, &k.k10, &k.a})
                    set(*key, 0.0f);
            } else if (v.Get(k.a) == 0.0f) {
                if (v.Get(k.k8) != 1.0f)
                    set(k.k11, 1.0f);
            } else if (v.Get(k.k8) == 1.0f) {
                // While k8 is 1 it suppresses the other offers; ApplyMercBriefing puts it back to
                // 0 when that briefing is completed.
                for (const std::string* key : {&k.k1, &k.k2, &k.k3, &k.k9, &k.k10})
                    set(*key, 0.0f);
            } else if (mercs >= 2) {
                // With two or more living mercenaries by GetMercsNumber, k9 stands in for the
                // offers k1 and k3.
                for (const std::string* key : {&k.k1, &k.k3, &k.k8, &k.k2})
                    set(*key, 0.0f);
                set(k.k9, 1.0f);
            } else if (v.Get(k.a) == 1.0f) {
                set(k.k1, 1.0f);
                // k1 belongs to a = 1. ApplyMercBriefing raises a to 2 on joining, so a mercenary
                // who has since left through k2 falls to the last branch and gets k3 instead.
                for (const std::string* key : {&k.k3, &k.k8, &k.k2, &k.k9})
                    set(*key, 0.0f);
            } else {
                set(k.k1, 0.0f);
                set(k.k3, 1.0f);
                for (const std::string* key : {&k.k8, &k.k2, &k.k9})
                    set(*key, 0.0f);
            }
        }
    }
}

// With a player, the amount is split evenly among that player's living units of kind 50. With
// null, it is split among the players with exactly one hero, weighted by experience.
void CWorldServer::GiveExperience(CPlayer* player, float amount) {
    amount = Finite(amount);
    if (amount == 0.0f)
        return;
    if (player) {
        std::vector<CUnit*> units;
        for (const auto& entry : player->GetUnits()) {
            CUnit* unit = UnitOf(*this, entry.first);
            if (unit && !unit->IsDead() && unit->GetType() == kHumanoidKind)
                units.push_back(unit);
        }
        if (units.empty())
            return;
        // 300 among three units gives 100 each. Dead units are not counted, so the living share
        // the whole amount.
        const float share = amount / static_cast<float>(units.size());
        for (CUnit* unit : units) {
            AddUnitExperience(*unit, share);
            // The party's hero record keeps its own stats apart from the unit's, so the share has
            // to be added there too.
            for (CHeroRecord& hero : player->GetParty().GetHeroes())
                if (hero.unitId == unit->GetKey())
                    hero.stats.AddExperience(share);
        }
        if (CPlayerServer* half = ServerHalfOf(*player))
            half->SendExperience(share);
        return;
    }

    // Without a player: each player's single hero gets a share by the root of
    // its experience.
    struct Entry {
        CPlayer* player;
        CHeroRecord* hero;
        CUnit* unit;
        float weight;
        float share = 0.0f;
    };
    // All weights are gathered before anyone is paid; otherwise one award could change the weights
    // of the rest. The entries hold pointers into the parties' hero lists, so those lists must not
    // change until the shares are given.
    std::vector<Entry> entries;
    float sum = 0.0f;
    const std::vector<CPlayer*> players = PlayersOf(GetPlayerManager());
    for (CPlayer* each : players) {
        if (!ServerHalfOf(*each) || each->GetParty().GetHeroes().size() != 1)
            continue;
        CHeroRecord& hero = each->GetParty().GetHeroes().front();
        CUnit* unit = UnitOf(*this, hero.unitId);
        if (!unit || !unit->IsServerHalf())
            continue;
        const CUnitStats& stats = unit->GetUnitStats();
        // A negative or broken total weighs nothing.
        const float total = Finite(stats.experience + stats.accumulator);
        const float weight = total > 0.0f ? std::sqrt(total) : 0.0f;
        entries.push_back(Entry{each, &hero, unit, weight});
        sum += weight;
    }
    // Totals of 100 and 400 weigh 10 and 20, so an amount of 300 splits into 100 and 200. The
    // floor of 0.01 avoids dividing by zero when every total is 0; each share is then 0.
    const float divisor = sum < 0.01f ? 0.01f : sum;
    for (Entry& entry : entries) {
        entry.share = Finite(amount * entry.weight / divisor);
        AddUnitExperience(*entry.unit, entry.share);
    }
    for (Entry& entry : entries)
        entry.hero->stats.AddExperience(entry.share);
    // Every player with a server half is told of every share, including players who received none
    // themselves.
    for (CPlayer* each : players)
        if (CPlayerServer* half = ServerHalfOf(*each))
            for (const Entry& entry : entries)
                half->SendUnitExperience(entry.unit->GetKey(), entry.share);
}

// Carries out what a mercenary's key stands for, then recalculates the offers of all players. A
// key that matches no mercenary causes just the recalculation.
void CWorldServer::ApplyMercBriefing(CPlayer& player, const std::string& key) {
    CParty& party = player.GetParty();
    for (int i = 1; i <= kMercenaries; ++i) {
        const MercenaryKeys k = KeysOf(i);
        const std::string name = "merc" + std::to_string(i);
        const std::int32_t unitId = NameToObjectId(name);
        if (AsciiEqualNoCase(key, k.k8)) {
            SendVariable(player, k.k8, 0.0f);
        } else if (AsciiEqualNoCase(key, k.k10)) {
            // k10 takes the mercenary out of the party and out of the world, while k2 below leaves
            // the world object in place. CompleteBriefing has set k10 to 2 by now, so the
            // recalculation takes the branch that wipes this mercenary's keys.
            party.RemoveHero(unitId);
            if (GetObjectById(unitId))
                RemoveObject(unitId);
        } else if (AsciiEqualNoCase(key, k.k2)) {
            party.RemoveHero(unitId);
        } else if (AsciiEqualNoCase(key, k.k1) || AsciiEqualNoCase(key, k.k3)) {
            SendVariable(player, k.a, 2.0f);
            // Used when the mercenary has no unit in the world or no prototype record can be
            // found.
            std::string prototype = "Human Hero";
            if (CUnit* unit = UnitOf(*this, unitId)) {
                // The world's units database names the unit's prototype.
                auto* source = dynamic_cast<CUnitPrototypeSource*>(links_.prototypes);
                const std::int32_t index = unit->GetPrototypeIndex();
                // The sign is tested before the cast to an unsigned index. Without a database
                // source or a valid index, the unit's own record is used.
                const UnitPrototype* record =
                    source && index >= 0 ? source->GetDatabase().GetPrototype(static_cast<std::size_t>(index))
                                         : unit->GetPrototypeRecord();
                if (record)
                    prototype = record->name;
            }
            party.AddHero(name, prototype, "");
        }
    }
    // Must come after the loop, as it reads the party membership and the value of a changed there.
    RecalcMercBriefings();
}

bool CWorldServer::IsBriefingKey(const std::string& key) {
    if (key.empty() || key.size() > 63)
        return false;
    // Quotes and backslashes would break out of the quoted text in CompleteBriefing's script.
    // Bytes above 0x7E fail whether char is signed or not, since a signed one is negative and so
    // below 0x20.
    for (char c : key)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
            return false;
    std::vector<std::string> fields;
    SplitFields(key.c_str(), fields, '.');
    return fields.size() == 3;
}

bool CWorldServer::CompleteBriefing(int number, const std::string& key) {
    // The key reaches script text and comes from peers: only a plain key in
    // the briefing form passes.
    if (!IsBriefingKey(key)) {
        EventLog << "Briefing key refused: not a briefing key" << std::endl;
        return false;
    }
    std::vector<std::string> fields;
    SplitFields(key.c_str(), fields, '.');
    // In network mode nothing is paid or marked here: the key's third field, such as "n1_3", goes
    // to the callback, and the result tells whether there is one.
    if (IsNetworkMode()) {
        if (reportBriefing_)
            reportBriefing_(fields[2]);
        return reportBriefing_ != nullptr;
    }
    CPlayer* player = nullptr;
    for (CPlayer* each : PlayersOf(GetPlayerManager()))
        if (each->GetNumber() == number) {
            player = each;
            break;
        }
    // Paid once, and only when it was offered: the key is a party variable
    // other than 2 (completed).
    if (!player || !player->GetParty().GetVariables().Contains(key) ||
        player->GetParty().GetVariables().Get(key) == 2.0f) {
        EventLog << "Briefing " << key << " was not offered to player " << number << std::endl;
        return false;
    }
    // Completed before anything is paid, so that nothing can pay it twice.
    SendVariable(*player, key, 2.0f);
    // Follows the marking because its recalculation rewrites the mercenary keys; in the reverse
    // order the 2 would overwrite that result.
    ApplyMercBriefing(*player, key);
    // A key without a briefing record pays nothing, yet the script below still runs.
    if (const QuestBriefing* briefing = GetQuestsDatabase().FindBriefing(fields[2])) {
        if (Finite(briefing->exp) != 0.0f)
            GiveExperience(player, briefing->exp);
        // Fractions are cut toward zero, 12.9 to 12. The sum is made in double and clamped to the
        // 32-bit range before the cast, because converting an out-of-range value is undefined.
        const double money = std::trunc(static_cast<double>(Finite(briefing->money)));
        const double total = static_cast<double>(player->GetParty().GetMoney()) + money;
        player->GetParty().SetMoney(static_cast<std::int32_t>(std::fmin(std::fmax(total, INT32_MIN), INT32_MAX)));
        std::vector<CBaseObject*> given;
        for (const std::string& text : briefing->giveItems)
            if (CBaseObject* item = CreateItem(text))
                given.push_back(item);
        if (!given.empty()) {
            player->AddObjects(given, 0);
            // Our references from CreateItem are dropped only once AddObjects has had the items.
            for (CBaseObject* item : given)
                item->Release();
        }
        IPartyItemSupport* support = GetPartyItemSupport();
        for (const std::string& text : briefing->removeItems)
            if (CBaseObject* item = CreateItem(text)) {
                // The item is created just to read its quest number. Entries of other classes
                // remove nothing, and the temporary item is released either way.
                if (item->GetClassCode() == CParty::kQuestItemClassCode && support)
                    player->RemoveQuestItem(support->GetQuestNumber(*item));
                item->Release();
            }
        for (const std::string& name : briefing->giveQuests)
            RaisePartyVariable(*player, name, 1.0f);
        // Completions come after the gifts and set the value outright, so a quest named in both
        // lists ends at 2.
        for (const std::string& name : briefing->completeQuests)
            SendVariable(*player, name, 2.0f);
        for (const std::string& name : briefing->availableZones)
            RaisePartyVariable(*player, name, 1.0f);
        for (const std::string& name : briefing->completeZones)
            SendVariable(*player, name, 2.0f);
    }
    // The key appears twice, but IsBriefingKey limits it to 63 characters, so the text fits well
    // within the buffer.
    char text[512];
    std::snprintf(text, sizeof text, "WorldScript( GSSetVar( %i,\"%s\",2 ) #OnBriefingComplete( %i, \"%s\" ) )", number,
                  key.c_str(), number, key.c_str());
    // A refused script is only logged: the rewards are already paid, so the result stays true.
    if (!mapScripts_.LoadText(text))
        EventLog << "Briefing script of " << key << " refused" << std::endl;
    // Only a kZoneBrief zone runs the map scripts at once, five passes in a row; elsewhere this
    // call just loads the text.
    if (zoneType_ == kZoneBrief && links_.scripts)
        for (int pass = 0; pass < 5; ++pass)
            links_.scripts->RunMapScripts();
    return true;
}
