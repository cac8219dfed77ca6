// A recording world for running script programs: objects by key with a class
// code, a position and half stats; every order, motivation and player change
// is written down as one line of text.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/object_ref.h"
#include "foundation/object_set.h"
#include "script/script.h"
#include "script/script_world.h"
#include "services/app_fakes.h"
#include "services/log_channels.h"

class FakeThing : public CBaseObject {
public:
    // The key is a member of the base class, so it cannot go in this initialiser list and is
    // assigned in the body.
    FakeThing(std::int32_t key, int classCode) : classCode_(classCode) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "FakeThing"; }
    int GetClassCode() const override { return classCode_; }
    // Sets just the flag. The object stays in the world's map, so a lookup by key still returns
    // it, and a test can see how code treats a reference to a removed object.
    void MarkRemoved() { flags_ |= CObjectRef::kRemovedFlag; }

    float x = 0, y = 0, z = 0;
    // When false, GetHalfStats returns false and leaves its output arguments untouched.
    bool hasHalf = true;
    bool dead = false;
    bool brain = true;
    // The order is health, maximum health, mana, maximum mana, as GetHalfStats reads them.
    float stats[4] = {10, 20, 5, 6};
    std::int32_t side = 0;
    std::uint32_t enemies = 0;
    std::uint32_t targets = 0;
    std::int32_t actionState = 0;
    std::int32_t leverState = 0;

private:
    int classCode_;
};

// One object serves as both the world and the resolver, so keys in a saved state and keys in a
// script lead to the same things. Orders are appended to calls as text, while most queries answer
// from public fields that a test sets beforehand and leave no line.
class FakeScriptWorld : public IScriptWorld, public IObjectResolver {
public:
    // Adding a key that already exists destroys the earlier object, so pointers to it dangle. The
    // returned pointer is owned by the world and lasts until the key is added again or the world
    // is destroyed.
    FakeThing* Add(std::int32_t key, int classCode = 80, float x = 0, float y = 0) {
        auto& slot = objects_[key];
        slot = std::make_unique<FakeThing>(key, classCode);
        slot->x = x;
        slot->y = y;
        return slot.get();
    }
    // Throws std::out_of_range for an unknown key, where FindObject returns null. A mistyped key
    // in a test therefore fails at once.
    FakeThing* Get(std::int32_t key) { return objects_.at(key).get(); }

    // ---- IObjectResolver ----
    CBaseObject* GetObjectById(std::int32_t id) override { return FindObject(id); }

    // ---- IScriptWorld ----
    CBaseObject* FindObject(std::int32_t key) override {
        auto it = objects_.find(key);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    // The cast is unchecked, so objects passed to the world must be FakeThing instances, and
    // non-null wherever the result is dereferenced.
    static FakeThing* T(CBaseObject* o) { return static_cast<FakeThing*>(o); }
    bool GetPosition(CBaseObject* o, float& x, float& y, float& z) override {
        x = T(o)->x;
        y = T(o)->y;
        z = T(o)->z;
        return true;
    }
    // Here z counts as height above the ground: with ground at 2 and z at 1 the result is 3, while
    // GetPosition reports the bare 1.
    float GetObjectZ(CBaseObject* o) override { return ground + T(o)->z; }
    bool PredictPosition(CBaseObject* o, std::int32_t atTick, float& x, float& y) override {
        // Everything is treated as moving one unit along x per tick. At tick 100, an object at x =
        // 3 asked about tick 105 is predicted at x = 8, with y unchanged.
        x = T(o)->x + static_cast<float>(atTick - tick);
        y = T(o)->y;
        return true;
    }
    bool GetHalfStats(CBaseObject* o, float& hp, float& maxHp, float& mana, float& maxMana, bool& dead) override {
        FakeThing* t = T(o);
        if (!t->hasHalf)
            return false;
        hp = t->stats[0];
        maxHp = t->stats[1];
        mana = t->stats[2];
        maxMana = t->stats[3];
        dead = t->dead;
        return true;
    }
    std::int32_t GetAIClass(CBaseObject*) override { return 2; }
    std::int32_t GetLeverState(CBaseObject* o) override { return T(o)->leverState; }
    void MarkChanged(CBaseObject* o, int block) override { Log("MarkChanged", o, block); }
    void MoveObject(CBaseObject* o, float x, float y, float z, bool fast) override {
        // The line holds the destination, and the object arrives at once, so a position query
        // later in the same script sees the new place.
        Log(fast ? "MoveFast" : "Move", o, x, y, z);
        T(o)->x = x;
        T(o)->y = y;
        T(o)->z = z;
    }
    void RemoveEffect(CBaseObject* effect) override {
        Log("RemoveEffect", effect);
        // Drops only the creation record. The object itself stays in objects_, so pointers to it
        // remain valid and its key can still be found.
        effects.erase(effect->GetKey());
    }
    // Effects get keys from 1000 on and are logged with what they were made of.
    CBaseObject* CreateEffect(const SScriptEffect& e) override {
        // The refusal comes before a key is taken, so a failed creation leaves no gap in the
        // numbering and no line in calls.
        if (!makeEffects)
            return nullptr;
        const std::int32_t key = nextEffect++;
        // Add takes just x and y, so the height is filled in on the next line.
        FakeThing* t = Add(key, e.classCode, e.position[0], e.position[1]);
        t->z = e.position[2];
        effects[key] = e;
        // The class code decides which fields are logged, since each kind of effect uses different
        // ones. Any code other than 75, 74 and 72 is logged as lightning.
        switch (e.classCode) {
        case 75:
            Log("Light", t, t->x, t->y, t->z, e.radius, e.colour[0], e.colour[1], e.colour[2]);
            break;
        case 74:
            Log("Particles", t, t->x, t->y, t->z, e.particleType, e.size);
            break;
        case 72:
            Log("Sound " + e.sound, t, t->x, t->y, t->z, e.minDistance, e.maxDistance);
            break;
        default:
            Log("Lightning", t, t->x, t->y, t->z, e.end[0], e.end[1], e.end[2], e.value);
            break;
        }
        return t;
    }
    bool GetEffectPosition(CBaseObject* o, float& x, float& y, float& z) override { return GetPosition(o, x, y, z); }
    void ShiftEffect(CBaseObject* o, float dx, float dy, float dz) override {
        // The object moves, but the line records the shift and not the resulting position.
        T(o)->x += dx;
        T(o)->y += dy;
        T(o)->z += dz;
        Log("Shift", o, dx, dy, dz);
    }
    void SetEffectCarrier(CBaseObject* o, std::int32_t key) override { Log("Carrier", o, key); }
    void SetEffectSize(CBaseObject* o, float size) override { Log("Size", o, size); }
    void Hit(CBaseObject* o, const SScriptHit& h) override {
        // Only factors 0, 5 and 6 are written, so a test that cares about another factor will not
        // see it in calls.
        Log("Hit", o, h.factors[0], h.factors[5], h.factors[6], h.attackSkill, h.damage, h.backstab, h.location);
    }
    void Attacked(CBaseObject* o, const SScriptHit& h) override {
        Log("Attacked", o, h.factors[0], h.factors[5], h.factors[6], h.attackSkill, h.damage, h.backstab, h.location);
    }
    std::int32_t GetTick() override { return tick; }
    float GroundHeight(float, float) override { return ground; }
    float SurfaceHeight(float, float) override { return ground + 1.0f; }
    // Everything left of x = 0 is water, so a test picks water or land by the sign of x alone.
    bool IsWater(float x, float) override { return x < 0.0f; }
    bool GetAlarm(std::int32_t level, SScriptAlarm& alarm) override {
        // Questions about alarms go to a list of their own, which keeps calls limited to what a
        // script changes. The level indexes alarms directly and must be 0 to 4.
        asked.push_back("alarm " + std::to_string(level));
        alarm = alarms[level];
        return true;
    }
    void InvokeAlarm(std::int32_t level, float x, float y) override { Log("InvokeAlarm", nullptr, level, x, y); }
    void SetWind(float x, float y, float z, float strength) override { Log("Wind", nullptr, x, y, z, strength); }
    void SetWaterLevel(std::int32_t level, float height, std::int32_t ticks) override {
        Log("Water", nullptr, level, height, ticks);
    }
    void SetWorldTime(float time, bool running) override { Log("Time", nullptr, time, running ? 1 : 0); }
    void SetBackgroundColour(std::uint32_t colour) override {
        char text[16];
        // Eight hexadecimal digits with leading zeros: a colour of 255 gives "Background
        // 000000FF".
        std::snprintf(text, sizeof text, "%08X", colour);
        Log(std::string("Background ") + text, nullptr);
    }
    bool CanPlayMovie() override { return moviesAllowed; }
    void PlayMovie(const std::string& file) override { Log("Movie " + file, nullptr); }
    void PlayCamera(const std::string& path) override { Log("Camera " + path, nullptr); }
    void PlayMusic(std::int32_t player, const std::string& music) override { Log("Music " + music, nullptr, player); }
    void SendEvent(std::int32_t value) override { Log("Event", nullptr, value); }
    void SendStringEvent(const std::string& text) override { Log("StringEvent " + text, nullptr); }
    std::int32_t GetSide(CBaseObject* o) override { return T(o)->side; }
    std::uint32_t GetEnemyMask(CBaseObject* o) override { return T(o)->enemies; }
    std::uint32_t GetTargetMask(CBaseObject* o) override { return T(o)->targets; }
    void SetSide(CBaseObject* o, std::int32_t side) override {
        T(o)->side = side;
        Log("SetSide", o, side);
    }
    void SetEnemySides(CBaseObject* o, std::uint32_t mask) override {
        T(o)->enemies = mask;
        Log("SetEnemySides", o, mask);
    }
    std::int32_t GetRelation(std::int32_t a, std::int32_t b) override { return relations[a][b]; }
    void SetRelation(std::int32_t a, std::int32_t b, std::int32_t r) override {
        // One direction only: setting a towards b leaves b towards a as it was. Both sides index a
        // 32 by 32 table, so they must be 0 to 31.
        relations[a][b] = r;
        Log("SetRelation", nullptr, a, b, r);
    }
    // Derived from the side and not stored, so it differs from side to side: side 0 gives 0x100
    // and side 2 gives 0x400. The bit stays inside 32 bits up to side 23.
    std::uint32_t GetHostileMask(std::int32_t side) override { return 0x100u << side; }
    void GetSideUnits(std::int32_t side, CObjectSet& out) override {
        // Walks the objects in key order and takes those with class code 80, the default of Add,
        // so effects and other things on the same side are left out. The set is added to and not
        // cleared first.
        for (auto& [key, o] : objects_)
            if (o->GetClassCode() == 80 && o->side == side)
                out.Insert(o.get());
    }
    void GetSeen(CBaseObject* o, CObjectSet& out) override {
        // Indexing the map creates an empty list for an object with no entry, so an object without
        // one sees nothing. Keys are looked up at the time of the call.
        for (std::int32_t key : seen[o->GetKey()])
            out.Insert(FindObject(key));
    }
    bool HasBrain(CBaseObject* o) override { return T(o)->brain; }
    std::int32_t GetActionState(CBaseObject* o) override { return T(o)->actionState; }
    void MoveTo(CBaseObject* o, float x, float y) override { Log("MoveTo", o, x, y); }
    void RotateTo(CBaseObject* o, float dx, float dy, float dz) override { Log("RotateTo", o, dx, dy, dz); }
    // A missing target is accepted here and written as -1, whereas AttackTarget reads the target's
    // key directly and needs a real object.
    void ApproachObject(CBaseObject* o, CBaseObject* t) override { Log("Approach", o, t ? t->GetKey() : -1); }
    void AttackTarget(CBaseObject* o, CBaseObject* t) override { Log("Attack", o, t->GetKey()); }
    void UseAtPoint(CBaseObject* o, float x, float y, float z) override { Log("UseAtPoint", o, x, y, z); }
    void SetGuardBehaviour(CBaseObject* o, float x, float y, float r) override { Log("Guard", o, x, y, r); }
    void SetSentryBehaviour(CBaseObject* o, float x, float y) override { Log("Sentry", o, x, y); }
    void ResetBrain(CBaseObject* o) override { Log("ResetBrain", o); }
    void StopAction(CBaseObject* o) override { Log("StopAction", o); }
    void RebuildMotivations(CBaseObject* o) override { Log("Rebuild", o); }
    void AddMotivation(CBaseObject* o, const SScriptMotivation& m) override {
        // Every field is written whatever the kind, so lines have a fixed layout; the last number
        // is the target's key, or -1 without a target.
        Log("Motivation", o, static_cast<int>(m.kind), m.x, m.y, m.radius, m.stay, m.mode,
            m.target ? m.target->GetKey() : -1);
    }
    void RemoveMotivationsOfKind(CBaseObject* o, std::int32_t kind) override { Log("RemoveKind", o, kind); }
    void ClearPatrol(CBaseObject* o) override { Log("ClearPatrol", o); }
    void AddPatrolPoint(CBaseObject* o, float x, float y) override { Log("PatrolPoint", o, x, y); }
    void AddPatrolLook(CBaseObject* o, float h, float s, std::uint32_t t) override { Log("PatrolLook", o, h, s, t); }
    void PlayAnimation(CBaseObject* o, const std::string& name) override { Log("Animation " + name, o); }
    void SetPosture(CBaseObject* o, std::int32_t p) override { Log("Posture", o, p); }
    void Rest(CBaseObject* o) override { Log("Rest", o); }
    void SetController(CBaseObject* o, std::int32_t player) override { Log("Controller", o, player); }
    void SwitchLever(CBaseObject* o, std::int32_t state, float time) override { Log("Lever", o, state, time); }
    void SetScience(CBaseObject* o, std::int32_t a, std::int32_t b, std::uint32_t flags) override {
        Log("Science", o, a, b, flags);
    }
    void RaiseSkill(CBaseObject* o, std::int32_t skill, std::uint8_t points) override {
        // A std::uint8_t goes to a stream as a character, so without the cast 65 points would be
        // logged as "A". SetGodMode casts its flag for the same reason.
        Log("Skill", o, skill, static_cast<int>(points));
    }
    void RaiseAttribute(CBaseObject* o, std::int32_t a, std::int32_t p) override { Log("Attribute", o, a, p); }
    void GiveUnitQuestItem(CBaseObject* o, const std::string& item) override { Log("QuestItem " + item, o); }
    void RemoveQuestItem(CBaseObject* o, std::int32_t p) override { Log("RemoveQuestItem", o, p); }
    void GiveUnitSpell(CBaseObject* o, const std::string& spell) override { Log("Spell " + spell, o); }
    void CastSpell(const std::string& spell, float x1, float y1, float x2, float y2, CBaseObject* t) override {
        Log("Cast " + spell, nullptr, x1, y1, x2, y2, t ? t->GetKey() : -1);
    }
    // Players count from 0, so with the default of one player only player 0 exists.
    bool HasPlayer(std::int32_t player) override { return player >= 0 && player < players; }
    bool IsNetworkHost() override { return networkHost; }
    float GetSessionVariable(const std::string& name) override { return sessionVars[name]; }
    // Logs without storing, unlike the party variables below: a later GetSessionVariable still
    // returns what the test put in sessionVars, or 0 for an unknown name.
    void SetSessionVariable(const std::string& name, float v) override { Log("SessionVar " + name, nullptr, v); }
    void DeleteSessionVariable(const std::string& name) override { Log("SessionDel " + name, nullptr); }
    float GetPartyVariable(std::int32_t, const std::string& name) override { return partyVars[name]; }
    void SendPartyVariable(std::int32_t player, const std::string& name, float v) override {
        // Zero is stored as absence. Reading the name afterwards gives 0 either way, but a test
        // looking into partyVars finds no entry. The player is logged and otherwise ignored, so
        // all players share one set.
        if (v == 0.0f)
            partyVars.erase(name);
        else
            partyVars[name] = v;
        Log("PartyVar " + name, nullptr, player, v);
    }
    void DeletePartyVariable(std::int32_t player, const std::string& name) override {
        partyVars.erase(name);
        Log("PartyDel " + name, nullptr, player);
    }
    bool HaveQuestItem(std::int32_t player, std::int32_t parameter) override {
        return player == 0 && parameter == questItem;
    }
    std::int32_t GetDangerState(std::int32_t player) override { return HasPlayer(player) ? danger : -1; }
    std::int32_t GetLivingHeroCount(std::int32_t) override { return livingHeroes; }
    std::int32_t GetLootCount(std::int32_t) override { return 3; }
    std::int32_t GetMoney(std::int32_t) override { return money; }
    // Being present in the map is what counts; the value is not looked at, so a key mapped to 0 is
    // still visible.
    bool IsVisibleToFirstPlayer(CBaseObject* o) override { return visible.count(o->GetKey()) != 0; }
    CBaseObject* GetHeroUnit(std::int32_t, std::int32_t index) override {
        // An index past the end of the list gives null, which is how a script sees that there are
        // no more heroes.
        return index < static_cast<int>(heroes.size()) ? FindObject(heroes[static_cast<std::size_t>(index)]) : nullptr;
    }
    CBaseObject* GetLeader() override { return leader >= 0 ? FindObject(leader) : nullptr; }
    void GetPlayerView(std::int32_t, CObjectSet& out) override {
        for (std::int32_t key : heroes)
            out.Insert(FindObject(key));
    }
    void QuestComplete(std::int32_t player, const std::string& quest) override {
        Log("QuestComplete " + quest, nullptr, player);
    }
    bool GiveItem(std::int32_t player, const std::string& item) override {
        Log("GiveItem " + item, nullptr, player);
        return true;
    }
    void EraseQuestItem(std::int32_t player, std::int32_t p) override { Log("EraseQuestItem", nullptr, player, p); }
    void SetMoney(std::int32_t player, std::int32_t m) override {
        // One amount serves every player, and later GetMoney calls return it.
        money = m;
        Log("Money", nullptr, player, m);
    }
    void SetGodMode(std::int32_t player, std::uint8_t flag) override {
        Log("GodMode", nullptr, player, static_cast<int>(flag));
    }
    void FixItems() override { Log("FixItems", nullptr); }
    std::int32_t FindPreset(const std::string& name) override {
        // An exact match wins over a free slot. Otherwise the last empty slot is returned, and -1
        // means neither was found. With slots free, "a", free, looking for "a" gives 1 and looking
        // for "b" gives 2.
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i] == name)
                return static_cast<std::int32_t>(i);
        // The index is unsigned, so it is tested before being decremented; a loop on i >= 0 would
        // never end.
        for (std::size_t i = presets.size(); i-- > 0;)
            if (presets[i].empty())
                return static_cast<std::int32_t>(i);
        return -1;
    }
    // The preset list itself does not change here or in RemovePreset. FindPreset answers from what
    // the test placed in presets.
    void AddPreset(const std::string& name) override { Log("AddPreset " + name, nullptr); }
    void RemovePreset(const std::string& name) override { Log("RemovePreset " + name, nullptr); }
    void SetNextPreset(const std::string& name) override { Log("NextPreset " + name, nullptr); }
    void RedeployParty(std::int32_t player) override { Log("Redeploy", nullptr, player); }
    void CopyLoot(std::int32_t a, std::int32_t b, bool add) override { Log(add ? "AddLoot" : "CopyLoot", nullptr, a, b); }
    // Heroes: "party:id" pairs the fake's parties hold.
    bool HasHero(std::int32_t, std::int32_t party, std::int32_t id) override {
        // Membership is set up by the test alone: AddHero and RemoveHero are logged and leave
        // partyHeroes as it is.
        return partyHeroes.count({party, id}) != 0;
    }
    void AddHero(std::int32_t player, std::int32_t party, const std::string& name, const std::string& text) override {
        Log("AddHero " + name + " " + text, nullptr, player, party);
    }
    void RemoveHero(std::int32_t player, std::int32_t party, std::int32_t id) override {
        Log("RemoveHero", nullptr, player, party, id);
    }
    void CopyHeroStats(std::int32_t player, std::int32_t pa, std::int32_t a, std::int32_t pb, std::int32_t b) override {
        Log("CopyStats", nullptr, player, pa, a, pb, b);
    }
    void CopyHeroItems(std::int32_t player, std::int32_t pa, std::int32_t a, std::int32_t pb, std::int32_t b) override {
        Log("CopyItems", nullptr, player, pa, a, pb, b);
    }
    void LeaveToZone(std::int32_t player, const std::string& zone, std::int32_t entry) override {
        Log("LeaveToZone " + zone, nullptr, player, entry);
    }
    void CreateUnitAt(std::int32_t id, const std::string& a, const std::string& b, float x, float y, float z) override {
        Log("CreateUnit " + a + " " + b, nullptr, id, x, y, z);
    }
    // Only logged: the object stays in the map and is not flagged, so later lookups still find it.
    void RemoveObject(CBaseObject* o) override { Log("RemoveObject", o); }
    void LoadMap(const std::string& file) override { Log("LoadMap " + file, nullptr); }
    void RecalcMercBriefings() override { Log("RecalcMercBriefings", nullptr); }

    // Records "Name key a b ..." with numbers as %g.
    template <typename... A>
    void Log(const std::string& what, CBaseObject* o, A... values) {
        // The values are appended from left to right. Without an object the key is left out
        // altogether, so setting player 0's money to 250 gives "Money 0 250", where the 0 is the
        // player.
        std::string line = what;
        if (o)
            line += " " + std::to_string(o->GetKey());
        ((line += " " + Number(values)), ...);
        calls.push_back(line);
    }
    template <typename V>
    static std::string Number(V v) {
        // Default stream formatting keeps six significant digits for floats and drops trailing
        // zeros: 3.0f becomes "3" and 1234567.0f becomes "1.23457e+06". Expected lines in tests
        // must be written that way.
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // Lines pile up in call order until a test clears them, so comparing the whole list also
    // checks the order of orders.
    std::vector<std::string> calls;
    std::vector<std::string> asked;
    // Nothing here advances it; a test that needs time to pass in the world changes it by hand.
    std::int32_t tick = 100;
    float ground = 2.0f;
    SScriptAlarm alarms[5];
    std::int32_t relations[32][32] = {};
    std::map<std::int32_t, std::vector<std::int32_t>> seen;
    int players = 1;
    bool networkHost = false;
    std::map<std::string, float> sessionVars;
    std::map<std::string, float> partyVars;
    std::int32_t questItem = 7;
    std::int32_t danger = 0;
    std::int32_t livingHeroes = 1;
    std::map<std::int32_t, int> visible;
    std::vector<std::int32_t> heroes;
    std::int32_t leader = -1;
    bool makeEffects = true;
    std::int32_t nextEffect = 1000;
    // What each effect was created from, by key, for details the log line leaves out. RemoveEffect
    // erases the entry.
    std::map<std::int32_t, SScriptEffect> effects;
    bool moviesAllowed = true;
    std::int32_t money = 250;
    std::vector<std::string> presets;
    std::set<std::pair<std::int32_t, std::int32_t>> partyHeroes;

private:
    // Sole owner of the things. Each lives in its own allocation, so pointers handed out stay
    // valid as more keys are added.
    std::map<std::int32_t, std::unique_ptr<FakeThing>> objects_;
};

// Captures what reaches the console channel while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { SetInterfaceHost(&host_); }
    // Resets the host to none and does not bring back an earlier one, so two captures must not
    // overlap: the end of the first would cut off the other.
    ~ConsoleCapture() { SetInterfaceHost(nullptr); }
    std::vector<std::string>& Lines() { return host_.texts; }

private:
    // NiceMock silences warnings about calls without expectations, which a script may cause at
    // will.
    testing::NiceMock<FakeInterfaceHost> host_;
};

// A program over a fake world holding unit 1 at (3, 4); each run loads a
// world script that puts unit 1 in u (none stays empty), then the
// statements, and runs it once with the world's call list cleared.
struct ScriptStage {
    // Members are destroyed in reverse order, so the program goes before the world it points to.
    // Keep the world declared first.
    FakeScriptWorld world;
    CScript program;
    ConsoleCapture console;

    ScriptStage() {
        world.Add(1, 80, 3, 4);
        program.SetWorld(&world);
    }
    bool Run(const std::string& statements) {
        // The globals come in a fixed order, so u is object global 0 and none is object global 1
        // when a test inspects them.
        const std::string text = "GlobalVars( u : object, none : object )\nWorldScript( u = GetObject(1)\n" +
                                 statements + " )";
        if (!program.LoadText(text)) {
            // Reports a failure with the parser's message and the full program text but does not
            // end the test, so a caller should check the result before going on.
            ADD_FAILURE() << program.GetLastError().text << "\n" << text;
            return false;
        }
        // Cleared after loading, so calls hold just what the statements do. Other world state,
        // such as moved objects, money and party variables, carries over from one Run to the next.
        world.calls.clear();
        // A single segment: statements behind a Sleep need further Segment calls from the test.
        program.Segment();
        return true;
    }
};
