// A client world of a few units for the battle screen's tests: it records
// every order, selection and camera call the screen makes.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cmath>

#include "foundation/base_object.h"
#include "ui/ingame/battle_world.h"

namespace battletest {

// Tests fill these in directly through the units map. The pick rectangle is half open, x1 <= x <
// x2 and likewise for y, so a unit left with the default all-zero rectangle is never found by
// PickUnit.
struct FakeUnit {
    Vector3 position;
    bool dead = false;
    bool enemy = false;
    int level = 1;
    std::string name;
    std::string prototype;
    // A display rectangle where the unit is picked.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // GetBackAxis hands this out as it stands; it is neither normalised nor derived from the look.
    Vector3 back{0.0f, 1.0f, 0.0f};
    // What its portrait shows; the selected flag follows the selection calls.
    BattleHeroLook look;
    // Not only a starting value: SendMovementMode overwrites it, as SendInitiative does the
    // initiative below, so the screen reads back what it ordered.
    int posture = 2;
    int initiative = 1;
};

// One item of the party: equal items share a kind name; the display name
// is the name and the count shown.
struct FakePartyItem {
    // ArePartyItemsEqual compares this alone; two items of one kind with different pieces still
    // count as equal.
    std::string kind;
    std::int32_t pieces = 1;
};

// A map object under a display rectangle.
struct FakeMapObject {
    // Half open like a unit's rectangle, so the zero default is never picked.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool science = false;
    bool hidesCursor = false;
    // The science words it takes; none: it takes any.
    std::array<std::int32_t, 3> takes{-1, -1, -1};
};

// A zone exit over a ground rectangle.
struct FakeExit {
    // The name "none" makes FindExitArea pass over the exit, yet it still takes up an index in the
    // list.
    std::string name;
    // In ground units, not pixels. The lower bounds belong to the exit, the upper ones do not.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Queries answer from the public fields that a test sets up, while commands add a text line to the
// log. Some commands also change the state behind the queries: selection, followed object,
// posture, initiative and highlight. Orders() sorts the log by how a line begins, so the opening
// words of a log line are part of its contract.
class FakeBattleWorld : public IBattleWorld {
public:
    // Being ordered by key, the map decides ties: of two overlapping units PickUnit finds the
    // lower key, and GetUnitsInRect returns its keys ascending.
    std::map<std::int32_t, FakeUnit> units;
    std::vector<BattleHeroRecord> records;
    std::map<std::string, float> vars;
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> subObjectives;
    // "say" line names per unit key; empty: nothing said.
    std::map<std::int32_t, std::string> voices;
    bool network = false;
    BattleSessionPlayers session;
    // Counts the GetSessionPlayers calls, which leave no log line, so that a test can tell how
    // often the session is read.
    int sessionReads = 0;
    std::vector<std::string> log;
    // One element for each SetHeroesSelected call. These calls appear neither in the log nor in
    // records.
    std::vector<std::vector<BattleHeroRecord>> selectionWrites;
    std::map<std::int32_t, FakeMapObject> mapObjects;
    // Answers of CanUseAt per "hero slot item"; absent: 0 (usable).
    std::map<std::string, int> canUse;
    // Pairs of hero key and slot for which IsSelfOnlyItem answers true.
    std::set<std::pair<std::int32_t, int>> scrolls;
    std::vector<FakeExit> exits;
    bool partyInExit = false;
    bool playerClient = true;
    float hour = 12.0f;
    std::int32_t money = 0;
    std::vector<FakePartyItem> partyItems;
    std::set<std::int32_t> highlighted;
    // Holds only keys that had a unit when selected, and is the source of the selected flag in
    // GetHeroLook.
    std::set<std::int32_t> selectedUnits;
    // Hero kinds the units database knows.
    std::map<std::string, BattleHeroKindLook> kinds;
    // Starts at -1, the value the picking calls also use for no object.
    std::int32_t followed = -1;

    // With a rectangle from 10 to 20 on both axes, the point 10,10 hits and 20,20 misses, so units
    // side by side do not share an edge. Dead units are picked as well; -1 means nothing is there.
    std::int32_t PickUnit(int x, int y) override {
        for (const auto& [key, u] : units)
            if (x >= u.x1 && x < u.x2 && y >= u.y1 && y < u.y2)
                return key;
        return -1;
    }
    // A fixed scale of ten pixels to a ground unit: pixel 125,80 becomes 12.5,8.0. The order lines
    // multiply by ten again, so they show the pixel that was clicked.
    Vector3 ScreenToGround(int x, int y) override { return Vector3{x / 10.0f, y / 10.0f, 0.0f}; }
    bool HasUnit(std::int32_t key) override { return units.count(key) != 0; }
    // HasUnit has to come first here and in the getters below: units[key] on an absent key would
    // insert a default unit, and from then on HasUnit would report it.
    bool IsDead(std::int32_t key) override { return HasUnit(key) && units[key].dead; }
    Vector3 GetPosition(std::int32_t key) override { return HasUnit(key) ? units[key].position : Vector3{}; }
    // The first unit is ignored: enmity is a plain flag on the other unit, the same whoever asks.
    bool IsEnemyOf(std::int32_t, std::int32_t other) override { return HasUnit(other) && units[other].enemy; }
    int GetConsiderLevel(std::int32_t key) override { return HasUnit(key) ? units[key].level : 0; }
    std::string GetObjectName(std::int32_t key) override { return HasUnit(key) ? units[key].name : ""; }
    std::string GetPrototypeName(std::int32_t key) override {
        return HasUnit(key) ? units[key].prototype : "";
    }
    // The line is logged even for an unknown key, but only a known unit joins the selection. Calls
    // add up until DeselectAll.
    void SelectObject(std::int32_t key) override {
        log.push_back("select " + std::to_string(key));
        if (HasUnit(key))
            selectedUnits.insert(key);
    }
    void DeselectAll() override {
        log.push_back("deselect all");
        selectedUnits.clear();
    }
    std::vector<BattleHeroRecord> GetHeroRecords() override { return records; }
    // Keeps the written list without applying it, so GetHeroRecords goes on returning what the
    // test put in records.
    void SetHeroesSelected(const std::vector<BattleHeroRecord>& r) override { selectionWrites.push_back(r); }
    // An unset variable reads as 0, and looking it up with find leaves vars unchanged.
    float GetVar(const std::string& name) override {
        auto it = vars.find(name);
        return it == vars.end() ? 0.0f : it->second;
    }
    bool IsNetworkGame() override { return network; }
    BattleSessionPlayers GetSessionPlayers() override {
        ++sessionReads;
        return session;
    }
    bool GetHeroLook(std::int32_t key, BattleHeroLook& look) override {
        if (!HasUnit(key))
            return false;
        look = units[key].look;
        // Overrides whatever flag is stored in the unit's look, so a test changes it through the
        // selection calls or selectedUnits.
        look.selected = selectedUnits.count(key) != 0;
        return true;
    }
    // For an unknown kind the caller's look is left untouched and only the result tells.
    bool GetHeroKindLook(const std::string& kind, BattleHeroKindLook& look) override {
        auto it = kinds.find(kind);
        if (it == kinds.end())
            return false;
        look = it->second;
        return true;
    }
    void SendMoveOrder(const std::vector<std::int32_t>& list, const Vector3& p, std::int32_t mode,
                       bool attack) override {
        // Units 3 and 4 sent to ground 12.5,8.0 in mode 0 log "move 3 4 to 125,80 mode 0", or
        // "attack-move" with the same tail. The keys keep the order of the list, and the casts cut
        // off any fraction.
        std::string line = attack ? "attack-move" : "move";
        for (std::int32_t k : list)
            line += " " + std::to_string(k);
        line += " to " + std::to_string(static_cast<int>(p.x * 10)) + "," +
                std::to_string(static_cast<int>(p.y * 10)) + " mode " + std::to_string(mode);
        log.push_back(line);
    }
    void SendAttackOrder(const std::vector<std::int32_t>& list, std::int32_t target, std::int32_t hit,
                         std::int32_t flag) override {
        // Hitting target 7 with unit 3 reads "attack 3 target 7 at 1 flag 0" for hit 1. It shares
        // its first word with "attack-move", so a search for "attack" finds both.
        std::string line = "attack";
        for (std::int32_t k : list)
            line += " " + std::to_string(k);
        line += " target " + std::to_string(target) + " at " + std::to_string(hit) + " flag " +
                std::to_string(flag);
        log.push_back(line);
    }
    // Accepts any key, -1 included, without checking for a unit. Its line begins with "follow "
    // and is left out of Orders(), unlike the "follow-order" of SendFollow.
    void FollowObject(std::int32_t key) override {
        log.push_back("follow " + std::to_string(key));
        followed = key;
    }
    std::int32_t GetFollowedObject() override { return followed; }
    void ResetCameraYaw() override { log.push_back("camera north"); }
    void SetTickLength(int ms) override { log.push_back("tick " + std::to_string(ms)); }
    void HoldCamera(bool held) override { log.push_back(held ? "hold camera" : "free camera"); }
    // Counted rather than logged, so repeated drawing does not fill the log.
    void DrawWorld() override { ++draws; }
    // The event is logged whether or not the unit has a line; an empty result means that nothing
    // was said.
    std::string SayUnitEvent(std::int32_t key, int kind) override {
        log.push_back("voice " + std::to_string(key) + " kind " + std::to_string(kind));
        auto it = voices.find(key);
        return it == voices.end() ? std::string() : it->second;
    }
    // The phrase itself comes back as the spoken text; no table is consulted.
    std::string SayUnitPhrase(std::int32_t key, const std::string& line, bool once) override {
        log.push_back("phrase " + std::to_string(key) + " " + line + (once ? " once" : ""));
        return line;
    }
    std::string GetEntryLine(const std::string& entry) override {
        auto it = entries.find(entry);
        if (it == entries.end())
            return std::string();
        // For a text without a line break, find gives npos and substr then returns the whole text.
        return it->second.substr(0, it->second.find('\n'));
    }
    bool GetEntryText(const std::string& entry, std::string& text) override {
        auto it = entries.find(entry);
        if (it == entries.end())
            return false;
        text = it->second;
        return true;
    }
    // Patterns end in "*": the entries that begin with what comes before it.
    std::vector<std::string> ListEntries(const std::string& pattern) override {
        // Without a "*" find gives npos and the whole pattern becomes the prefix, so it still
        // matches longer names. A lone "*" leaves an empty prefix, which matches every entry.
        const std::string prefix = pattern.substr(0, pattern.find('*'));
        std::vector<std::string> names;
        for (const auto& [name, text] : entries)
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        return names;
    }
    std::string GetSubObjectiveText(const std::string& quest, const std::string& part) override {
        // Quest and part are joined by a slash, so part "well" of quest "errand" is stored under
        // "errand/well".
        auto it = subObjectives.find(quest + "/" + part);
        return it == subObjectives.end() ? std::string() : it->second;
    }

    // Hero 3 with slot 2 is looked up as "3 2 item" or "3 2 spell". The point plays no part, so an
    // answer holds for the whole map.
    int CanUseAt(std::int32_t hero, int slot, const Vector3&, bool item) override {
        auto it =
            canUse.find(std::to_string(hero) + " " + std::to_string(slot) + (item ? " item" : " spell"));
        return it == canUse.end() ? 0 : it->second;
    }
    bool IsSelfOnlyItem(std::int32_t hero, int slot) override { return scrolls.count({hero, slot}) != 0; }
    Vector3 GetBackAxis(std::int32_t key) override { return HasUnit(key) ? units[key].back : Vector3{}; }
    // Works like PickUnit but on its own table; a point may hit both a unit and a map object, and
    // the caller decides between them.
    std::int32_t PickMapObject(int x, int y) override {
        for (const auto& [key, o] : mapObjects)
            if (x >= o.x1 && x < o.x2 && y >= o.y1 && y < o.y2)
                return key;
        return -1;
    }
    bool IsScienceTarget(std::int32_t key) override {
        // The count test guards the index, which would otherwise add a default object under the
        // asked key.
        return mapObjects.count(key) && mapObjects[key].science;
    }
    bool HidesScienceCursor(std::int32_t key) override {
        return mapObjects.count(key) && mapObjects[key].hidesCursor;
    }
    bool TestScience(std::int32_t key, std::int32_t hero, const std::array<std::int32_t, 3>& words) override {
        // Logged before the object is looked up, so a failed test leaves a line too.
        log.push_back("test science " + std::to_string(key) + " by " + std::to_string(hero));
        if (!mapObjects.count(key))
            return false;
        const auto& takes = mapObjects[key].takes;
        // A negative first word accepts anything. Otherwise all three must agree in order: takes
        // {4, 5, -1} accepts words {4, 5, -1} but not {5, 4, -1}.
        return takes[0] < 0 || takes == words;
    }
    void SendUseOnObject(int slot, std::int32_t hero, std::int32_t target, int flag, bool item) override {
        log.push_back(std::string(item ? "item " : "spell ") + std::to_string(slot) + " by " +
                      std::to_string(hero) + " on " + std::to_string(target) + " flag " +
                      std::to_string(flag));
    }
    // Rounds to the nearest whole number, so a product that float arithmetic leaves just under 123
    // is still logged as 123.
    void SendUseAtPoint(int slot, std::int32_t hero, const Vector3& p, bool item) override {
        log.push_back(std::string(item ? "item " : "spell ") + std::to_string(slot) + " by " +
                      std::to_string(hero) + " at " +
                      std::to_string(static_cast<int>(std::lround(p.x * 10))) + "," +
                      std::to_string(static_cast<int>(std::lround(p.y * 10))));
    }
    void SendObjectAction(std::int32_t hero, std::int32_t object, int action, int parameter,
                          int flag) override {
        log.push_back("act " + std::to_string(hero) + " on " + std::to_string(object) + " action " +
                      std::to_string(action) + " parameter " + std::to_string(parameter) + " flag " +
                      std::to_string(flag));
    }
    void SendBodyAction(const std::vector<std::int32_t>& heroes, std::int32_t target, int flag) override {
        // Heroes 3 and 4 on target 7 with flag 0 give "body 3 4 on 7 flag 0", a single line for
        // the whole group.
        std::string line = "body";
        for (std::int32_t k : heroes)
            line += " " + std::to_string(k);
        log.push_back(line + " on " + std::to_string(target) + " flag " + std::to_string(flag));
    }
    void SendFollow(std::int32_t hero, std::int32_t target) override {
        log.push_back("follow-order " + std::to_string(hero) + " after " + std::to_string(target));
    }
    void SendMovementMode(std::int32_t hero, int posture) override {
        // The order is logged even when the hero has no unit; only the change of posture needs
        // one.
        log.push_back("posture " + std::to_string(hero) + " " + std::to_string(posture));
        if (HasUnit(hero))
            units[hero].posture = posture;
    }
    // Here -1 stands for no such unit, while a unit starts with posture 2 and initiative 1.
    int GetPosture(std::int32_t key) override { return HasUnit(key) ? units[key].posture : -1; }
    int GetInitiative(std::int32_t key) override { return HasUnit(key) ? units[key].initiative : -1; }
    void SendInitiative(std::int32_t hero, int mode) override {
        log.push_back("initiative " + std::to_string(hero) + " " + std::to_string(mode));
        if (HasUnit(hero))
            units[hero].initiative = mode;
    }
    bool HasPlayerClient() override { return playerClient; }
    float GetTimeOfDay() override { return hour; }
    std::int32_t GetPartyMoney() override { return money; }
    int GetPartyItemCount() override { return static_cast<int>(partyItems.size()); }
    // Both indices are checked before the list is touched. An index out of range equals nothing,
    // not even itself.
    bool ArePartyItemsEqual(int a, int b) override {
        return a >= 0 && b >= 0 && a < GetPartyItemCount() && b < GetPartyItemCount() &&
               partyItems[static_cast<std::size_t>(a)].kind == partyItems[static_cast<std::size_t>(b)].kind;
    }
    std::int32_t GetPartyItemPieces(int i) override {
        return i >= 0 && i < GetPartyItemCount() ? partyItems[static_cast<std::size_t>(i)].pieces : 0;
    }
    // The count comes from the caller and not from the item's pieces, so a part of a stack can be
    // named: kind "torch" with count 5 gives "torch x5".
    std::string FormatPartyItemName(int i, std::int32_t count) override {
        if (i < 0 || i >= GetPartyItemCount())
            return std::string();
        return partyItems[static_cast<std::size_t>(i)].kind + " x" + std::to_string(count);
    }
    // Returns the index in exits, and the first match wins where exits overlap. The height of the
    // point is ignored.
    int FindExitArea(const Vector3& p) override {
        for (std::size_t i = 0; i < exits.size(); ++i)
            if (exits[i].name != "none" && p.x >= exits[i].x1 && p.x < exits[i].x2 && p.y >= exits[i].y1 &&
                p.y < exits[i].y2)
                return static_cast<int>(i);
        return -1;
    }
    std::string GetExitAreaName(int area) override {
        return area >= 0 && static_cast<std::size_t>(area) < exits.size()
                   ? exits[static_cast<std::size_t>(area)].name
                   : std::string();
    }
    bool IsPartyInExitArea(int area) override {
        // A query, yet logged, with a question mark to set it apart from commands. The area only
        // reaches the log; the answer is the same for all exits.
        log.push_back("party in exit " + std::to_string(area) + "?");
        return partyInExit;
    }
    void UseZoneExit(int area) override { log.push_back("use exit " + std::to_string(area)); }
    // The units whose pick rectangle's centre lies inside.
    std::vector<std::int32_t> GetUnitsInRect(int x1, int y1, int x2, int y2) override {
        std::vector<std::int32_t> keys;
        for (const auto& [key, u] : units) {
            // Integer halves: a rectangle from 10 to 21 has its centre at 15. Unlike the pick test
            // both edges count as inside, and the caller must pass the corners in ascending order,
            // since a reversed rectangle holds nothing.
            const int cx = (u.x1 + u.x2) / 2, cy = (u.y1 + u.y2) / 2;
            if (cx >= x1 && cx <= x2 && cy >= y1 && cy <= y2)
                keys.push_back(key);
        }
        return keys;
    }
    void SetHighlight(std::int32_t key, bool on) override {
        if (on)
            highlighted.insert(key);
        else
            highlighted.erase(key);
    }

    // Items by key: a received object whose key is listed is an item of that name.
    std::map<std::int32_t, std::string> itemNames;
    // A null object takes the same way out as an unlisted key and yields an empty name.
    std::string GetItemName(const CBaseObject* object) override {
        auto it = object != nullptr ? itemNames.find(object->GetKey()) : itemNames.end();
        return it == itemNames.end() ? std::string() : it->second;
    }
    void StopSounds(bool streams) override { log.push_back(streams ? "stop sounds and streams" : "stop sounds"); }
    void MuteAmbientSounds() override { log.push_back("mute ambient"); }
    void ResetAmbientSounds() override { log.push_back("reset ambient"); }
    void SetRain(int kind, float intensity) override {
        // The intensity loses its fraction in the log: 2.7 is written as 2.
        log.push_back("rain " + std::to_string(kind) + " " + std::to_string(static_cast<int>(intensity)));
    }

    // The log lines that are orders.
    std::vector<std::string> Orders() const {
        // rfind with position 0 can match only at the start of the line, so each test asks for a
        // prefix. Selection, camera, voice, sound and exit lines fall through, and the rest keep
        // the order in which they were sent. An order with a new opening word must be added to
        // this list.
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind("move", 0) == 0 || l.rfind("attack", 0) == 0 || l.rfind("spell", 0) == 0 ||
                l.rfind("item", 0) == 0 || l.rfind("act ", 0) == 0 || l.rfind("body", 0) == 0 ||
                l.rfind("follow-order", 0) == 0 || l.rfind("posture", 0) == 0 ||
                l.rfind("initiative", 0) == 0)
                out.push_back(l);
        return out;
    }
    int draws = 0;
};

} // namespace battletest
