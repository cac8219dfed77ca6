// Recording fakes of what the server world reaches outside its library.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "terrain/water_ramps.h"
#include "world/world_links.h"

namespace worldfakes {

// Getters return plain fields, so a unit is set up by assignment, and what the world did to it is
// read back from the counters and lists. Reference counting only moves refs: reaching zero frees
// nothing, so whoever made the object still owns it and can check the balance after the world lets
// go.
struct FakeObject : IWorldObject {
    std::int32_t id = 0;
    int classCode = kWorldUnitClassCode;
    int typeCode = 50;
    std::int32_t flags = 0;
    Vector3 position{};
    float orientation = 0.0f;
    std::int32_t counter = 5;
    // No method of this fake writes the change tick; it is assigned directly to present the object
    // as changed. FakeEffect differs, since its MarkChanged stores a value.
    std::int32_t changeTick = -1;
    int refs = 0;
    int player = -1;
    float reach = 10.0f;
    bool busy = false;
    bool dead = false;
    // The answer OnAlarm gives whatever the level; the levels themselves collect in alarms.
    bool alarmFlag = false;
    int side = 0;
    // Ids for which SeesObject answers true. Empty means this object sees nothing.
    std::vector<std::int32_t> seen;
    std::vector<int> alarms;
    std::vector<std::int32_t> attackers;
    int segments = 0;
    int detaches = 0;
    int refreshes = 0;
    // Optional log that is not owned and must outlive the calls to Segment. Objects and effects
    // can share one list, and entries such as "object 7" and "effect 9" then show the order in
    // which both kinds were run.
    std::vector<std::string>* journal = nullptr;
    // Called at the end of Segment, after the count and the journal entry, so the callback already
    // sees segments raised and can act during this object's own turn.
    std::function<void(FakeObject&)> onSegment;

    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetId() const override { return id; }
    int GetClassCode() const override { return classCode; }
    int GetTypeCode() const override { return typeCode; }
    std::int32_t GetFlags() const override { return flags; }
    void SetFlags(std::int32_t f) override { flags = f; }
    Vector3 GetPosition() const override { return position; }
    float GetOrientation() const override { return orientation; }
    int Segment() override {
        ++segments;
        if (journal)
            journal->push_back("object " + std::to_string(id));
        if (onSegment)
            onSegment(*this);
        return 1;
    }
    std::int32_t GetActivityCounter() const override { return counter; }
    void SetActivityCounter(std::int32_t c) override { counter = c; }
    std::int32_t GetChangeTick() const override { return changeTick; }
    void Detach() override { ++detaches; }
    void RefreshPerception() override { ++refreshes; }
    int GetPlayerNumber() const override { return player; }
    float GetPerceptionReach() const override { return reach; }
    bool IsBusy() const override { return busy; }
    bool IsDead() const override { return dead; }
    bool OnAlarm(int level) override {
        alarms.push_back(level);
        return alarmFlag;
    }
    int GetSide() const override { return side; }
    bool SeesObject(std::int32_t other) const override {
        return std::find(seen.begin(), seen.end(), other) != seen.end();
    }
    // Keeps the id and not the reference, so the list can still be read after the attacker is
    // gone.
    void ReactToAttacker(IWorldObject& attacker) override { attackers.push_back(attacker.GetId()); }
    void OnObjectRemoved(IWorldObject& removed) override { removedSeen.push_back(removed.GetId()); }
    std::vector<std::int32_t> removedSeen;
};

// Works like FakeObject, with the difference that the answer of Segment can be chosen through
// result. Release only lowers refs and never deletes, so the creator's pointer stays good.
struct FakeEffect : IWorldEffect {
    std::int32_t id = 0;
    std::int32_t flags = 0;
    int refs = 0;
    // Stays at -1 until SetBirthTick is called, which tells an effect that was never given a tick
    // from one born at tick 0.
    std::int32_t birth = -1;
    std::int32_t changeTick = -1;
    Vector3 position{};
    float range = 100.0f;
    int segments = 0;
    int result = 1;
    int detaches = 0;
    std::vector<std::string>* journal = nullptr;
    std::function<void(FakeEffect&)> onSegment;

    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetId() const override { return id; }
    std::int32_t GetFlags() const override { return flags; }
    void SetFlags(std::int32_t f) override { flags = f; }
    int Segment() override {
        ++segments;
        if (journal)
            journal->push_back("effect " + std::to_string(id));
        if (onSegment)
            onSegment(*this);
        return result;
    }
    void SetBirthTick(std::int32_t tick) override { birth = tick; }
    // Stores the segment where GetChangeTick reads it, so a mark set through the interface is
    // reported back through it.
    void MarkChanged(std::int32_t segment) override { changeTick = segment; }
    std::int32_t GetChangeTick() const override { return changeTick; }
    void Detach() override { ++detaches; }
    // The id list is ignored: the effect has one position, whoever asks.
    Vector3 GetPosition(const std::vector<std::int32_t>&) override { return position; }
    float GetRange() const override { return range; }
};

// The smallest world item: Segment counts the call and gives the answer set in result. As with the
// other fakes, refs may fall to zero without the item being freed.
struct FakeItem : IWorldItem {
    std::int32_t id = 0;
    int classCode = 0;
    int refs = 0;
    int result = 1;
    int segments = 0;
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetId() const override { return id; }
    int GetClassCode() const override { return classCode; }
    int Segment() override {
        ++segments;
        return result;
    }
};

// Records every message the world has the player send, in order.
struct FakePlayer : IWorldPlayer {
    int number = 0;
    bool connected = true;
    bool receives = true;
    bool closed = false;
    // Sending leaves these bits alone. They change only through SetResendFlags or by direct
    // assignment, so what remains after a step is the doing of the caller.
    std::uint32_t resend = 0;
    std::int32_t screen = 0;
    int state = kHalfInWorld;
    Vector3 centre{};
    // The first three lists are handed out by reference, so the world edits them in place and a
    // test sees the result here. The unit list is returned as a copy.
    std::vector<std::int32_t> visible, sentObjects, sentEffects, units;
    // What spells revealed, and the player as its units see it (none).
    std::vector<std::int32_t> revealed;
    IUnitPlayer* unitPlayer = nullptr;
    // Only stored; nothing in the fake counts it down.
    std::int32_t countdown = 0;
    bool blocked = false;
    int alarmLevel = 0;
    std::vector<std::int32_t> sees;
    std::int32_t gtimeTick = 0;
    float gtime = 0.0f;
    std::int32_t money = 0;
    std::vector<std::int32_t> items;
    // Keys of party items reported changed.
    std::vector<std::int32_t> changedItems;
    std::vector<std::string> sent;
    // The bytes of the latest snapshot, replaced by each new one. They are kept even when the
    // message is refused.
    std::vector<std::uint8_t> snapshot;
    CParty* party = nullptr;
    // The sender that refuses its message ("" none).
    std::string refuse;
    int tickSteps = 0;
    std::vector<std::int32_t> recomputedVisible;
    // While false, RecomputeVisible leaves the visible list as it is. A separate switch is needed
    // because an empty recomputedVisible is a valid answer that clears the list.
    bool setVisibleOnRecompute = false;

    // Common end of nearly all the sending methods. The message is logged before it is judged, so
    // a refused one still appears in sent.
    bool Send(const std::string& what) {
        sent.push_back(what);
        // With position 0, rfind can match only at the start, which makes this a prefix test. If
        // refuse is "create", then "create 12" gives 0 and returns false, while "fxcreate 12"
        // gives npos and returns true. An empty prefix matches at 0 as well, so without the second
        // condition the default would refuse every message.
        return what.rfind(refuse, 0) != 0 || refuse.empty();
    }
    int GetNumber() const override { return number; }
    CParty* GetParty() override { return party; }
    CServerPlayer* consolePlayer = nullptr;
    CServerPlayer* GetConsolePlayer() override { return consolePlayer; }
    bool IsLinkConnected() override { return connected; }
    bool Receive() override { return receives; }
    void CloseLink() override { closed = true; }
    void TickStep() override { ++tickSteps; }
    void RecomputeVisible() override {
        if (setVisibleOnRecompute)
            visible = recomputedVisible;
    }
    std::uint32_t GetResendFlags() const override { return resend; }
    void SetResendFlags(std::uint32_t f) override { resend = f; }
    std::int32_t GetScreenCode() const override { return screen; }
    void SetScreenCode(std::int32_t c) override { screen = c; }
    int GetState() const override { return state; }
    void SetState(int s) override { state = s; }
    Vector3 GetViewCentre() const override { return centre; }
    void SetViewCentre(const Vector3& c) override { centre = c; }
    std::vector<std::int32_t>& VisibleIds() override { return visible; }
    std::vector<std::int32_t> GetRevealedIds() override { return revealed; }
    IUnitPlayer* GetUnitPlayer() override { return unitPlayer; }
    std::vector<std::int32_t>& SentObjectIds() override { return sentObjects; }
    std::vector<std::int32_t>& SentEffectIds() override { return sentEffects; }
    std::vector<std::int32_t> GetUnitIds() override { return units; }
    std::int32_t GetPartyResendCountdown() const override { return countdown; }
    void SetPartyResendCountdown(std::int32_t t) override { countdown = t; }
    bool IsPartyResendBlocked() const override { return blocked; }
    int GetAlarmLevel() const override { return alarmLevel; }
    bool SeesObject(std::int32_t id) const override {
        return std::find(sees.begin(), sees.end(), id) != sees.end();
    }
    bool SendSnapshot(CMemoryStream& s) override {
        // Copies the bytes out, because the stream belongs to the caller and may be reused or gone
        // by the time the test looks.
        snapshot.assign(s.GetBuffer(), s.GetBuffer() + s.GetSize());
        return Send("snapshot");
    }
    bool SendResendList() override { return Send("resendlist"); }
    bool SendPrecipitation(int kind, std::int16_t intensity) override {
        return Send("precipitation " + std::to_string(kind) + " " + std::to_string(intensity));
    }
    // Clock, sun and water messages are logged by name alone. Their values are dropped, so a test
    // can check that they were sent and in what order, but not what they held.
    bool SendClock(float, float) override { return Send("clock"); }
    bool SendSun(const Vector3&, float) override { return Send("sun"); }
    bool SendWaterLevels(const CWaterRamps&) override { return Send("water"); }
    bool SendScreenSwitch(std::int32_t code, std::int32_t) override {
        return Send("screen " + std::to_string(code));
    }
    bool SendObjectDelete(std::int32_t id) override { return Send("delete " + std::to_string(id)); }
    bool SendObjectCreate(IWorldObject& o) override { return Send("create " + std::to_string(o.GetId())); }
    bool SendObjectUpdate(IWorldObject& o) override { return Send("update " + std::to_string(o.GetId())); }
    bool SendEffectDelete(std::int32_t id) override { return Send("fxdelete " + std::to_string(id)); }
    bool SendEffectCreate(IWorldEffect& e) override { return Send("fxcreate " + std::to_string(e.GetId())); }
    bool SendEffectUpdate(IWorldEffect& e) override { return Send("fxupdate " + std::to_string(e.GetId())); }
    bool ResendParty() override { return Send("party"); }
    bool SendStatus() override { return Send("status"); }
    // Turns the answer of Send into 1 or 0, so setting refuse to "flush" makes the flush report 0.
    int Flush() override { return Send("flush") ? 1 : 0; }
    bool SendCameraMove(const Vector3&, int, int) override { return Send("camera"); }
    bool SendFullState() override { return Send("fullstate"); }
    bool SendUnitEvent(std::int32_t id, int code) override {
        return Send("event " + std::to_string(id) + " " + std::to_string(code));
    }
    bool SendBodyFallen(std::int32_t id) override { return Send("fallen " + std::to_string(id)); }
    std::int32_t GetGameTimeTick() const override { return gtimeTick; }
    void SetGameTimeTick(std::int32_t t) override { gtimeTick = t; }
    float GetGameTime() override { return gtime; }
    // Does not pass through Send: the value goes straight into gtime, so it leaves no entry in
    // sent and cannot be refused.
    void SendGameTime(float h) override { gtime = h; }
    void AddMoney(std::int32_t amount) override { money += amount; }
    void MarkItemChanged(CBaseObject& item) override { changedItems.push_back(item.GetKey()); }
    void AddItems(const std::vector<IWorldItem*>& list) override {
        for (IWorldItem* item : list) {
            // Takes a reference that this fake never gives back. A test that checks reference
            // counts must release it on the looter's behalf.
            item->AddRef();
            items.push_back(item->GetId());
        }
    }
    // Only what was sent to the world's objects: creates, deletes, updates.
    std::vector<std::string> ObjectMessages() const {
        // Tests the prefix at position 0, so "create 3" is kept while "fxcreate 3" is left out.
        // The order of sending is preserved.
        std::vector<std::string> out;
        for (const std::string& s : sent)
            if (s.rfind("create", 0) == 0 || s.rfind("delete", 0) == 0 || s.rfind("update", 0) == 0)
                out.push_back(s);
        return out;
    }
};

// Keeps two lists: owned holds each player for as long as the fake lives, and live is what
// GetPlayers reports. Releasing a player takes it out of live only, so a test can still inspect it
// afterwards.
struct FakePlayers : IWorldPlayers {
    std::vector<std::unique_ptr<FakePlayer>> owned;
    std::vector<FakePlayer*> live;
    std::vector<int> released;
    // Used by CreatePlayer alone and not advanced by Add. After Add(0), the first created player
    // is number 0 too, so a test that mixes both must set this itself.
    int nextNumber = 0;

    // The reference stays valid as more players are added, because a growing vector moves the
    // unique_ptrs and not the players they point to.
    FakePlayer& Add(int number) {
        owned.push_back(std::make_unique<FakePlayer>());
        owned.back()->number = number;
        live.push_back(owned.back().get());
        return *owned.back();
    }
    IWorldPlayer* CreatePlayer(CMessageLink&) override { return &Add(nextNumber++); }
    void ReleasePlayer(IWorldPlayer* player) override {
        released.push_back(player->GetNumber());
        // A player that is not in the live list changes nothing here, though its number has
        // already been recorded as released.
        live.erase(std::remove(live.begin(), live.end(), player), live.end());
    }
    // Builds a new vector on each call, so the caller can release players while walking it.
    std::vector<IWorldPlayer*> GetPlayers() override { return {live.begin(), live.end()}; }
};

// A flat map of tiles; the sector lists are what the test puts there.
struct FakeAIMap : IWorldAIMap {
    int tilesX = 64;
    int tilesY = 64;
    // Keyed by column and row. A tile without an entry has height 0.
    std::map<std::pair<int, int>, std::uint16_t> heights;
    std::uint16_t tileWord = 1;
    float scale = 64.0f;
    float surface = 0.0f;
    bool water = false;
    float step = 0.0f;
    // Units per sector (column, row).
    std::map<std::pair<int, int>, std::vector<std::int32_t>> sectors;
    // Appended by QueryRadius whatever centre and radius it is given; no distance is worked out.
    std::vector<std::int32_t> radiusAnswer;
    std::vector<std::pair<int, int>> sectorQueries;
    // Filled by both CollectSectorUnits and QueryRadius, so its positions match those of
    // sectorQueries only as long as QueryRadius is not called.
    std::vector<float> queryRadii;
    std::vector<std::int32_t> stimulusTicks;
    int clears = 0;

    int GetTilesX() const override { return tilesX; }
    int GetTilesY() const override { return tilesY; }
    std::uint16_t GetTileHeight(int c, int r) const override {
        auto it = heights.find({c, r});
        return it == heights.end() ? 0 : it->second;
    }
    std::uint16_t GetTileWord(int, int) const override { return tileWord; }
    float GetHeightScale() const override { return scale; }
    float GetSurfaceHeight(float, float) const override { return surface; }
    bool IsWater(float, float) const override { return water; }
    float GetLargestStep(const Vector3&, const Vector3&) const override { return step; }
    // Rounds up to whole sectors of 32 tiles, so a partly filled one at the edge counts: 64 tiles
    // give 95 / 32 = 2, and 65 give 96 / 32 = 3.
    int GetSectorsX() const override { return (tilesX + 31) / 32; }
    int GetSectorsY() const override { return (tilesY + 31) / 32; }
    // Logs the query even when the sector has no entry. The radius is recorded but filters
    // nothing, and ids are appended to what the caller already has, without removing duplicates.
    void CollectSectorUnits(int column, int row, float radius, std::vector<std::int32_t>& ids) override {
        sectorQueries.push_back({column, row});
        queryRadii.push_back(radius);
        auto it = sectors.find({column, row});
        if (it != sectors.end())
            ids.insert(ids.end(), it->second.begin(), it->second.end());
    }
    void QueryRadius(const Vector3&, float radius, std::vector<std::int32_t>& ids) override {
        queryRadii.push_back(radius);
        ids.insert(ids.end(), radiusAnswer.begin(), radiusAnswer.end());
    }
    void TickStimuli(std::int32_t tick) override { stimulusTicks.push_back(tick); }
    void Clear() override { ++clears; }
};

// Records the end points of tornadoes and lightning strikes. A tornado also yields an effect,
// which made owns, so the returned pointer lives as long as this fake; a strike creates nothing.
struct FakeWeather : IWeatherEffects {
    std::vector<std::pair<Vector3, Vector3>> tornadoes;
    std::vector<std::pair<Vector3, Vector3>> strikes;
    std::vector<std::unique_ptr<FakeEffect>> made;
    // Raised for each tornado, giving 5000, 5001 and so on. Nothing compares these with ids chosen
    // elsewhere, so tests must keep their own effect ids apart.
    std::int32_t nextId = 5000;
    IWorldEffect* CreateTornado(const Vector3& from, const Vector3& to) override {
        tornadoes.push_back({from, to});
        made.push_back(std::make_unique<FakeEffect>());
        made.back()->id = nextId++;
        // The effect is handed out with one reference already counted, whereas a plain FakeEffect
        // starts at 0.
        made.back()->refs = 1;
        return made.back().get();
    }
    void StrikeLightning(const Vector3& sky, const Vector3& ground) override {
        strikes.push_back({sky, ground});
    }
};

// Counts the script runs and remembers dropped object ids; no script is executed.
struct FakeScripts : IScriptRunner {
    int map = 0;
    int console = 0;
    void RunMapScripts() override { ++map; }
    void RunConsoleScripts() override { ++console; }
    void RestartMapScripts() override {
        // Counted before the callback runs, so onRestart already sees the new number.
        ++restarts;
        if (onRestart)
            onRestart();
    }
    void DropObject(std::int32_t id) override { dropped.push_back(id); }
    std::vector<std::int32_t> dropped;
    int restarts = 0;
    std::function<void()> onRestart;
};

// A spell in progress that ends after a set number of updates. It starts with one reference, and
// Release only lowers the count, since FakeSpellWorks owns the object.
struct FakeSpellObject : ISpellObject {
    int updates = 0;
    int lifetime = 1; // updates answering non-zero
    int refs = 1;
    std::function<void()> onUpdate;
    int Update() override {
        ++updates;
        if (onUpdate)
            onUpdate();
        // The update was counted above, so with lifetime 1 the first call answers 1 and the second
        // 0. A lifetime of 0 ends the spell on its first update.
        return updates <= lifetime ? 1 : 0;
    }
    void Release() override { --refs; }
    std::int32_t caster = -1;
    std::int32_t target = -1;
    bool OnObjectRemoved(std::int32_t id) override {
        // The target is checked first. Losing it answers true, while losing the caster only
        // forgets the caster and answers false. If one object is both, the answer is true and
        // caster keeps its id.
        if (id == target)
            return true;
        if (id == caster)
            caster = -1;
        return false;
    }
};

// A spell that answers with whatever info the test filled in and accepts each target whose id is
// not in refused.
struct FakeSpell : IWorldSpell {
    WorldSpellInfo info;
    std::vector<std::int32_t> refused;
    WorldSpellInfo GetInfo() const override { return info; }
    bool AcceptsTarget(IWorldObject& t) override {
        return std::find(refused.begin(), refused.end(), t.GetId()) == refused.end();
    }
};

// What one call of MakeSpellObject was given, kept by value so it can be checked after the units
// involved are gone.
struct SpellApplication {
    std::int32_t target = -1; // -1 none
    Vector3 point{};
    Vector3 origin{};
};

// Makes fake spells and spell objects and keeps ownership of both in named and made. Pointers
// given to the world therefore stay valid after a release, which is only counted.
struct FakeSpellWorks : ISpellWorks {
    std::vector<SpellApplication> applications;
    std::vector<std::unique_ptr<FakeSpellObject>> made;
    // Copied into each spell object as it is made, so a later change affects only the objects made
    // after it.
    int lifetime = 1;
    std::vector<std::int32_t> blocked; // targets whose line of fire is not free
    ISpellObject* MakeSpellObject(IWorldSpell&, IWorldObject*, const Vector3& origin, IWorldObject* target,
                                  const Vector3& point, int) override {
        // A cast at a point has no target, so the null pointer is recorded as id -1.
        applications.push_back({target ? target->GetId() : -1, point, origin});
        made.push_back(std::make_unique<FakeSpellObject>());
        made.back()->lifetime = lifetime;
        return made.back().get();
    }
    // Only the target's id decides; the positions and the caster are ignored.
    bool IsSpellPathFree(IWorldSpell&, IWorldObject*, const Vector3&, IWorldObject& target,
                         const Vector3&) override {
        return std::find(blocked.begin(), blocked.end(), target.GetId()) == blocked.end();
    }
    // Spells asked for by name; none are made while makesSpells is false.
    std::vector<std::string> asked;
    // Holds the spells from CreateSpell and from WrapSpell together, so its size is the sum of
    // both.
    std::vector<std::unique_ptr<FakeSpell>> named;
    bool makesSpells = true;
    int releasedSpells = 0;
    IWorldSpell* CreateSpell(const std::string& name) override {
        // Recorded before the refusal below, so a request that gets no spell can still be checked.
        asked.push_back(name);
        if (!makesSpells)
            return nullptr;
        named.push_back(std::make_unique<FakeSpell>());
        return named.back().get();
    }
    // Game spells handed over for a cast with no caster.
    int wrapped = 0;
    // Unlike CreateSpell, this ignores makesSpells and adds nothing to asked, so wrapping succeeds
    // even while creation by name is switched off.
    IWorldSpell* WrapSpell(const CSpell&) override {
        ++wrapped;
        named.push_back(std::make_unique<FakeSpell>());
        return named.back().get();
    }
    void ReleaseSpell(IWorldSpell*) override { ++releasedSpells; }
};

struct FakeSides : IWorldSides {
    std::map<int, std::uint32_t> friends;
    std::vector<std::pair<std::int32_t, std::int32_t>> attacks;
    int resets = 0;
    std::uint32_t GetFriendMask(int side) override {
        auto it = friends.find(side);
        // A side without an entry answers with its own bit alone: side 3 gives 8. The mask keeps
        // the shift between 0 and 31, since a larger or negative shift of a 32-bit value is
        // undefined; side 33 therefore shares the bit of side 1.
        return it == friends.end() ? (1u << (side & 31)) : it->second;
    }
    void OnAttack(IWorldObject& attacker, IWorldObject& victim) override {
        attacks.push_back({attacker.GetId(), victim.GetId()});
    }
    void Reset() override { ++resets; }
};

// Hands out prepared loot by body id. A body without an entry answers false and leaves the
// caller's list and money untouched.
struct FakeLoot : ILootCollector {
    std::map<std::int32_t, std::pair<std::vector<IWorldItem*>, std::int32_t>> bodies;
    bool Collect(IWorldObject& body, std::vector<IWorldItem*>& items, std::int32_t& money) override {
        auto it = bodies.find(body.GetId());
        if (it == bodies.end())
            return false;
        for (IWorldItem* item : it->second.first) {
            // The caller receives its own reference to each item. The entry is not removed, so
            // collecting from the same body twice yields the same items again.
            item->AddRef();
            items.push_back(item);
        }
        // Money is overwritten while items are appended, so the caller must add up sums from
        // several bodies itself.
        money = it->second.second;
        return true;
    }
};

// A hero without an entry has owner key -1.
struct FakeOwners : IHeroOwners {
    std::map<std::int32_t, std::int32_t> keys;
    std::int32_t GetOwnerKey(std::int32_t heroId) override {
        auto it = keys.find(heroId);
        return it == keys.end() ? -1 : it->second;
    }
};

struct FakeAppearances : IAppearanceTable {
    std::vector<std::int32_t> entered;
    void Clear() override { entered.clear(); }
    void Enter(IWorldObject& unit) override { entered.push_back(unit.GetId()); }
    // Writes the count first and then the ids in the order entered, so units 7 and 8 become the
    // three integers 2, 7, 8. An empty table still writes its count of 0.
    void Write(CMemoryStream& stream) override {
        stream.WriteInt32(static_cast<std::int32_t>(entered.size()));
        for (std::int32_t id : entered)
            stream.WriteInt32(id);
    }
};

} // namespace worldfakes
