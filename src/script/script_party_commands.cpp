// Script commands that reward and reshape the players: items, money and god
// mode, the game data's party presets, heroes of parties, zone changes and
// units made or removed by name. Absent players, presets and heroes make a
// command do nothing.
#include <limits>

#include "foundation/named_variables.h"
#include "foundation/string_helpers.h"
#include "script/script.h"
#include "script/script_args.h"
#include "script/script_world.h"
#include "services/log_channels.h"

using namespace scriptargs;

namespace {

// "preset::name" names a hero of a preset's party, "name" one of the
// player's own party. False when the preset is unknown.
bool ResolvePartyName(IScriptWorld& world, const std::string& text, std::int32_t& party, std::string& name) {
    // Splits at the first "::", so "a::b::c" means preset "a" and name "b::c". Without a separator
    // the party is kOwnParty and no lookup is made. The name is filled in even when the preset is
    // unknown, so only the result tells whether the party can be used.
    const std::size_t split = text.find("::");
    if (split == std::string::npos) {
        party = IScriptWorld::kOwnParty;
        name = text;
        return true;
    }
    party = world.FindPreset(text.substr(0, split));
    name = text.substr(split + 2);
    return party >= 0;
}

// A resolved hero: the party as ResolvePartyName gives it and the id made from the name. Two
// references mean the same hero when both fields match.
struct Hero {
    std::int32_t party = 0;
    std::int32_t id = 0;
};

// Both fields may already be written when this fails, so a Hero is usable only after a true
// result.
bool FindHero(IScriptWorld& world, std::int32_t player, const std::string& text, Hero& hero) {
    std::string name;
    if (!ResolvePartyName(world, text, hero.party, name))
        return false;
    hero.id = NameToObjectId(name);
    return world.HasHero(player, hero.party, hero.id);
}

// Adds in 64 bits and clamps to the int32 range: 2147483000 plus 1000 gives 2147483647 instead of
// overflowing.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

} // namespace

// The result says whether the id belongs to this method, not whether the command had an effect.
// The first switch runs the commands without a player and turns away unknown ids; the second runs
// the rest once the player is known to exist. A new player command must be listed in both, or it
// is reported as unknown here.
bool CScript::ExecutePlayerCommand(SSCCmd& node) {
    IScriptWorld* w = world_;
    // Read for every id, though for 136 the same argument is a coordinate and this value goes
    // unused.
    const std::int32_t player = ScriptTrunc(F(node, 0));
    switch (node.id) {
    // Commands without a player.
    case 223:
        if (w)
            w->FixItems();
        return true;
    case 136: {
        if (!w)
            return true;
        const std::int32_t id = NameToObjectId(S(node, 0));
        // The id comes from the name, so a second unit of the same name would share its id; the
        // command is logged and dropped instead.
        if (w->FindObject(id)) {
            ConsoleLog << "AddUnitToServer: unit \"" << S(node, 0) << "\" is already in the world" << std::endl;
            return true;
        }
        w->CreateUnitAt(id, S(node, 1), S(node, 2), F(node, 0), F(node, 1), F(node, 2));
        return true;
    }
    case 137:
    case 150:
        if (w && O(node, 0))
            w->RemoveObject(O(node, 0));
        return true;
    case 160:
        // The name is handed on as a file name, so one that fails the check is logged and dropped
        // before the world sees it.
        if (!IsPlainName(S(node, 0))) {
            ConsoleLog << "AddMob: \"" << S(node, 0) << "\" is not a plain file name" << std::endl;
            return true;
        }
        if (w)
            w->LoadMap(S(node, 0));
        return true;
    case 210:
        if (w)
            w->RecalcMercBriefings();
        return true;
    case 166:
    case 146:
    case 147:
    case 167:
    case 151:
    case 154:
    case 155:
    case 156:
    case 211:
    case 203:
    case 224:
    case 134:
    case 135:
    case 157:
    case 212:
    case 138:
        break;
    default:
        return false;
    }

    // An absent player still returns true, since the id was recognised. This also holds back the
    // preset and loot commands below, though their calls do not take the player.
    if (!w || !w->HasPlayer(player))
        return true;
    switch (node.id) {
    case 166:
    case 146:
        w->GiveItem(player, S(node, 0));
        break;
    case 147:
        w->EraseQuestItem(player, ScriptTrunc(F(node, 1)));
        break;
    case 167:
        // A negative amount takes money away; the clamp keeps either direction within int32.
        w->SetMoney(player, SaturatingAdd(w->GetMoney(player), ScriptTrunc(F(node, 1))));
        break;
    case 151:
        w->SetGodMode(player, ScriptTrunc(F(node, 1)) != 0 ? 1 : 0);
        break;
    case 154:
        w->AddPreset(S(node, 0));
        break;
    case 155:
        w->RemovePreset(S(node, 0));
        break;
    case 156:
        w->SetNextPreset(S(node, 0));
        break;
    case 211:
        w->RedeployParty(player);
        break;
    case 203:
    case 224: {
        const std::int32_t a = w->FindPreset(S(node, 0));
        const std::int32_t b = w->FindPreset(S(node, 1));
        // A negative index means that the preset is unknown, and the command ends without a log
        // entry.
        if (a < 0 || b < 0)
            break;
        // Copying a party onto itself would empty or double it.
        if (a == b) {
            ConsoleLog << (node.id == 203 ? "CopyLoot" : "AddLoot") << ": \"" << S(node, 0) << "\" and \""
                       << S(node, 1) << "\" are the same party" << std::endl;
            break;
        }
        // One world call serves both commands: the flag is true for 224, which adds, and false for
        // 203, which copies.
        w->CopyLoot(a, b, node.id == 224);
        break;
    }
    case 134: {
        std::int32_t party = 0;
        std::string name;
        if (ResolvePartyName(*w, S(node, 0), party, name))
            w->AddHero(player, party, name, S(node, 1));
        break;
    }
    case 135: {
        std::int32_t party = 0;
        std::string name;
        // Removal passes the id made from the name, whereas adding above passes the name itself.
        if (ResolvePartyName(*w, S(node, 0), party, name))
            w->RemoveHero(player, party, NameToObjectId(name));
        break;
    }
    case 157:
    case 212: {
        Hero a, b;
        if (!FindHero(*w, player, S(node, 0), a) || !FindHero(*w, player, S(node, 1), b))
            break;
        // Compares the resolved party and id, not the texts, because two different texts may lead
        // to the same hero.
        if (a.party == b.party && a.id == b.id) {
            ConsoleLog << (node.id == 157 ? "CopyStats" : "CopyItems") << ": \"" << S(node, 0) << "\" and \""
                       << S(node, 1) << "\" are the same hero" << std::endl;
            break;
        }
        if (node.id == 157)
            w->CopyHeroStats(player, a.party, a.id, b.party, b.id);
        else
            w->CopyHeroItems(player, a.party, a.id, b.party, b.id);
        break;
    }
    case 138:
        if (!IsPlainName(S(node, 0))) {
            ConsoleLog << "LeaveToZone: \"" << S(node, 0) << "\" is not a plain zone name" << std::endl;
            break;
        }
        w->LeaveToZone(player, S(node, 0), ScriptTrunc(F(node, 1)));
        break;
    default:
        break;
    }
    return true;
}
