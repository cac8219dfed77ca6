/*
 * Carries out what script programs ask of the server world and advances the map and console
 * programs themselves. The runner owns one host and hands its address to both programs, so a
 * command run in either one ends up in the same host methods. A typical host method turns a script
 * object, key or player number into the world's own object, unit brain or player entry, acts on
 * it, and gives a neutral answer or does nothing when that lookup fails. Sessions, presentation
 * and game data are optional pointers set from outside, while players, spells and effects are
 * reached through the world's links.
 */
#include "world/world_script_runner.h"

#include "ai/unit_logic.h"
#include "effects/objects/particle_effects.h"
#include "gamedata/item_manager.h"
#include "gamedata/quests_database.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/side_relations.h"
#include "net/game_server_session.h"
#include "players/game_data.h"
#include "script/script.h"
#include "units/unit_server.h"
#include "world/lobby_hosts.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

namespace {

// A null object or one of another type both come out as null, because dynamic_cast passes null
// through; callers need only one test.
CMapObject* MapObject(CBaseObject* object) {
    return dynamic_cast<CMapObject*>(object);
}

// Sides run from 0 to 31, as many as there are bits in the 32-bit hostile mask. Script numbers
// such as -1 or 32 are stopped here before they reach the relations table.
bool ValidSide(std::int32_t side) {
    return side >= 0 && side <= 31;
}

} // namespace

// The key finds the world's entry first and the script gets that entry's map object. Null means
// that the key is unknown or that the entry has no map object.
CBaseObject* CWorldScriptHost::FindObject(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetMapObject() : nullptr;
}

// The outputs are written only on success, so a caller that ignores the result must set them
// beforehand.
bool CWorldScriptHost::GetPosition(CBaseObject* object, float& x, float& y, float& z) {
    CMapObject* map = MapObject(object);
    if (!map)
        return false;
    const Vector3 p = map->GetPosition();
    x = p.x;
    y = p.y;
    z = p.z;
    return true;
}

float CWorldScriptHost::GetObjectZ(CBaseObject* object) {
    float x = 0, y = 0, z = 0;
    if (!GetPosition(object, x, y, z))
        return 0.0f;
    // The stored z is added to the ground height at the object's x and y: over ground at 12, a z
    // of 3 gives 15. An object without a position gives 0, which is also a possible height.
    return world_.GetGroundHeight(x, y) + z;
}

bool CWorldScriptHost::GetHalfStats(CBaseObject* object, float& hp, float& maxHp, float& mana, float& maxMana,
                                    bool& dead) {
    CMapObject* map = MapObject(object);
    // The values come from the server half, so a map object without one fails just like something
    // that is no map object, with the outputs untouched.
    CMapObjectServer* half = map ? map->GetServerHalf() : nullptr;
    if (!half)
        return false;
    const CMapObjectParameters& params = half->GetParameters();
    hp = params.GetHitPoints();
    maxHp = params.GetMaxHitPoints();
    mana = params.Get(CMapObjectParameters::kValue20);
    maxMana = params.Get(CMapObjectParameters::kValue24);
    dead = half->IsDead();
    return true;
}

std::int32_t CWorldScriptHost::GetTick() {
    return world_.GetTickCount();
}

float CWorldScriptHost::GroundHeight(float x, float y) {
    return world_.GetGroundHeight(x, y);
}

void CWorldScriptHost::InvokeAlarm(std::int32_t level, float x, float y) {
    world_.InvokeAlarm(level, x, y, false);
}

// The side is read from the world's entry for this key, not from the object passed in. A unit the
// world no longer has gives 0, which is also a valid side, so the result alone does not tell the
// two apart.
std::int32_t CWorldScriptHost::GetSide(CBaseObject* unit) {
    IWorldObject* object = world_.GetObjectById(unit->GetKey());
    return object ? object->GetSide() : 0;
}

// Both sides must be in range; a pair such as (3, 40) is answered as neutral without a table
// lookup.
std::int32_t CWorldScriptHost::GetRelation(std::int32_t a, std::int32_t b) {
    return ValidSide(a) && ValidSide(b) ? world_.GetSideRelations().GetRelation(a, b)
                                        : CSideRelations::kNeutral;
}

void CWorldScriptHost::SetRelation(std::int32_t a, std::int32_t b, std::int32_t relation) {
    if (ValidSide(a) && ValidSide(b))
        world_.GetSideRelations().SetRelation(a, b, relation, true);
}

// A side out of range gets an empty mask, so it is hostile to nobody.
std::uint32_t CWorldScriptHost::GetHostileMask(std::int32_t side) {
    return ValidSide(side) ? world_.GetSideRelations().GetHostileMask(side) : 0u;
}

CUnitLogic* CWorldScriptHost::Brain(CBaseObject* unit) {
    // A unit's server half hangs on the unit itself, not on the map half.
    return FindUnitBrain(MapObject(unit));
}

bool CWorldScriptHost::HasBrain(CBaseObject* unit) {
    return Brain(unit) != nullptr;
}

// Without a brain the answer is 0; use HasBrain to tell that case from a brain that reports 0
// itself.
std::int32_t CWorldScriptHost::GetActionState(CBaseObject* unit) {
    CUnitLogic* brain = Brain(unit);
    return brain ? brain->GetActionState() : 0;
}

void CWorldScriptHost::MoveTo(CBaseObject* unit, float x, float y) {
    if (CUnitLogic* brain = Brain(unit))
        brain->MoveTo(Vector3{x, y, 0.0f}, false, false);
}

// The arguments are an offset from the unit, while the brain takes a point in the world. A unit at
// (10, 20, 0) given (1, 0, 0) is turned towards (11, 20, 0), so both a brain and a position are
// needed.
void CWorldScriptHost::RotateTo(CBaseObject* unit, float dx, float dy, float dz) {
    float x = 0, y = 0, z = 0;
    CUnitLogic* brain = Brain(unit);
    if (brain && GetPosition(unit, x, y, z))
        brain->RotateTo(Vector3{x + dx, y + dy, z + dz}, 0);
}

void CWorldScriptHost::ApproachObject(CBaseObject* unit, CBaseObject* target) {
    if (CUnitLogic* brain = Brain(unit))
        brain->ApproachObject(MapObject(target));
}

// Besides the unit's brain, the target must be a map object; otherwise the order is dropped and
// the unit goes on with what it was doing.
void CWorldScriptHost::AttackTarget(CBaseObject* unit, CBaseObject* target) {
    CUnitLogic* brain = Brain(unit);
    if (brain && MapObject(target))
        brain->AttackTarget(MapObject(target));
}

void CWorldScriptHost::StopAction(CBaseObject* unit) {
    if (CUnitLogic* brain = Brain(unit))
        brain->StopAction();
}

void CWorldScriptHost::SetWaterLevel(std::int32_t level, float height, std::int32_t ticks) {
    // A level the zone lacks is refused by the world.
    world_.SetWaterLevel(level, height, ticks);
}

// A clock that is not running gets speed 0, so it stays at the time set below.
void CWorldScriptHost::SetWorldTime(float time, bool running) {
    // A negative speed is the game's normal one.
    world_.SetWorldTimeSpeed(running ? -1.0f : 0.0f);
    world_.SetWorldTime(time);
}

float CWorldScriptHost::GetWorldTime() {
    return world_.GetTimeOfDay();
}

// Gives null both for an unknown player and for one that is not a CWorldPlayerEntry. Methods that
// need the player's half come through here, while those that need only the party use FindPlayer
// directly.
CWorldPlayerEntry* CWorldScriptHost::Entry(std::int32_t player) {
    return dynamic_cast<CWorldPlayerEntry*>(world_.FindPlayer(player));
}

bool CWorldScriptHost::HasPlayer(std::int32_t player) {
    return world_.FindPlayer(player) != nullptr;
}

void CWorldScriptHost::PlayMusic(std::int32_t player, const std::string& music) {
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetHalf().SendMusic(music);
}

// Goes to the whole player list rather than to one player; list members that are not
// CWorldPlayerEntry are passed over.
void CWorldScriptHost::SendEvent(std::int32_t value) {
    if (!world_.GetLinks().players)
        return;
    for (IWorldPlayer* player : world_.GetLinks().players->GetPlayers())
        if (auto* entry = dynamic_cast<CWorldPlayerEntry*>(player))
            entry->GetHalf().SendEvent(0, value);
}

void CWorldScriptHost::SendStringEvent(const std::string& text) {
    if (!world_.GetLinks().players)
        return;
    for (IWorldPlayer* player : world_.GetLinks().players->GetPlayers())
        if (auto* entry = dynamic_cast<CWorldPlayerEntry*>(player))
            entry->GetHalf().SendStringEvent(0, text);
}

std::int32_t CWorldScriptHost::GetMoney(std::int32_t player) {
    IWorldPlayer* found = world_.FindPlayer(player);
    CParty* party = found ? found->GetParty() : nullptr;
    return party ? party->GetMoney() : 0;
}

// The party is changed first and then sent again, so that the resend carries the new sum. A player
// with a party but no CWorldPlayerEntry still gets the money, just without the resend.
void CWorldScriptHost::SetMoney(std::int32_t player, std::int32_t money) {
    IWorldPlayer* found = world_.FindPlayer(player);
    CParty* party = found ? found->GetParty() : nullptr;
    if (!party)
        return;
    party->SetMoney(money);
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetHalf().ResendParty();
}

void CWorldScriptHost::SetGodMode(std::int32_t player, std::uint8_t flag) {
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetPlayer().godMode = flag;
}

// The key is looked up first, so an object that has already left the world is passed over.
void CWorldScriptHost::RemoveObject(CBaseObject* object) {
    if (object && world_.GetObjectById(object->GetKey()))
        world_.RemoveObject(object->GetKey());
}

void CWorldScriptHost::LoadMap(const std::string& file) {
    world_.LoadMap(file);
}

void CWorldScriptHost::RecalcMercBriefings() {
    world_.RecalcMercBriefings();
}

void CWorldScriptHost::CastSpell(const std::string& descriptor, float x1, float y1, float x2, float y2,
                                 CBaseObject* target) {
    ISpellWorks* works = world_.GetLinks().spells;
    if (!works)
        return;
    IWorldObject* aimed = nullptr;
    // Without a target the spell lands on the ground at (x2, y2). With one, this point is replaced
    // by the target's position and x2 and y2 have no effect.
    Vector3 point{x2, y2, world_.GetGroundHeight(x2, y2)};
    if (target) {
        auto* object = dynamic_cast<CMapObject*>(target);
        aimed = object ? world_.GetObjectById(object->GetKey()) : nullptr;
        // A target that is given but no longer in the world cancels the cast instead of falling
        // back to the point. Leaving before CreateSpell also means there is no spell to release
        // yet.
        if (!aimed)
            return;
        point = object->GetPosition();
    }
    IWorldSpell* spell = works->CreateSpell(descriptor);
    if (!spell)
        return;
    // The null is the caster: the spell belongs to no unit and starts from the ground at (x1, y1).
    world_.ApplySpell(spell, nullptr, Vector3{x1, y1, world_.GetGroundHeight(x1, y1)}, aimed, point, 0);
    // The spell made above is given back here; with no return between the two, each created spell
    // reaches this line.
    works->ReleaseSpell(spell);
}

float CWorldScriptHost::GetPartyVariable(std::int32_t player, const std::string& name) {
    IWorldPlayer* found = world_.FindPlayer(player);
    CParty* party = found ? found->GetParty() : nullptr;
    return party ? party->GetVariables().Get(name) : 0.0f;
}

// The index counts the heroes of the party, so three heroes allow 0 to 2. The result is still null
// when that hero's unit is not in the world, so a valid index does not guarantee a unit.
CBaseObject* CWorldScriptHost::GetHeroUnit(std::int32_t player, std::int32_t index) {
    IWorldPlayer* found = world_.FindPlayer(player);
    CParty* party = found ? found->GetParty() : nullptr;
    if (!party || index < 0 || static_cast<std::size_t>(index) >= party->GetHeroes().size())
        return nullptr;
    return FindObject(party->GetHeroes()[static_cast<std::size_t>(index)].unitId);
}

void CWorldScriptHost::SendPartyVariable(std::int32_t player, const std::string& name, float value) {
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetHalf().SendPartyVariable(name, value);
}

void CWorldScriptHost::DeletePartyVariable(std::int32_t player, const std::string& name) {
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetHalf().RemovePartyVariable(name);
}

// Anything that is not a lever reads as state 0.
std::int32_t CWorldScriptHost::GetLeverState(CBaseObject* lever) {
    auto* found = dynamic_cast<CLeverObject*>(lever);
    return found ? found->state : 0;
}

// The lever must still be in the world under its key; one that was removed is left as it is.
void CWorldScriptHost::SwitchLever(CBaseObject* lever, std::int32_t state, float time) {
    auto* found = dynamic_cast<CLeverObject*>(lever);
    if (!found || !world_.GetObjectById(found->GetKey()))
        return;
    // A negative time is the lever's own switch time.
    found->SwitchState(state, time < 0.0f ? -1 : ScriptTrunc(time));
}

void CWorldScriptHost::QuestComplete(std::int32_t player, const std::string& quest) {
    const QuestRecord* record = GetQuestsDatabase().FindQuest(quest);
    if (world_.IsNetworkMode()) {
        // The session records the completion once (while the quest is its
        // current one); then every player's heroes share the experience.
        CGameServerSession* session = IsNetworkHost() ? sessions_->GetServerSession() : nullptr;
        // The order of the tests matters: the session is offered the completion even when the
        // database has no record of the quest, and only the experience depends on the record. The
        // null player stands for all players, so the player argument plays no part in a network
        // game.
        if (session && session->OfferQuestCompletion(quest) && record)
            world_.GiveExperience(nullptr, record->exp);
        return;
    }
    CWorldPlayerEntry* entry = Entry(player);
    if (!entry || !record)
        return;
    // Outside a network game the experience goes to the named player alone, and the traders are
    // then marked for restocking. A quest without a record does neither.
    world_.GiveExperience(&entry->GetPlayer(), record->exp);
    if (CGameData* data = GameData())
        data->SetTradersRestock();
}

bool CWorldScriptHost::GiveItem(std::int32_t player, const std::string& item) {
    CWorldPlayerEntry* entry = Entry(player);
    // The item is made only once the player is found, so there is no item left without an owner
    // when the number is wrong.
    CBaseObject* made = entry ? world_.CreateItem(item) : nullptr;
    if (!made)
        return false;
    // The player's object list holds its own reference.
    entry->GetPlayer().AddObjects(std::vector<CBaseObject*>{made}, 0);
    made->Release();
    return true;
}

// Game data set from outside wins; otherwise the data of the world's players is used. It can be
// null when there are no such players, so the preset methods test it on each call.
CGameData* CWorldScriptHost::GameData() {
    if (gameData_)
        return gameData_;
    auto* players = dynamic_cast<CWorldServerPlayers*>(world_.GetLinks().players);
    return players ? &players->GetGameData() : nullptr;
}

std::int32_t CWorldScriptHost::FindPreset(const std::string& name) {
    CGameData* data = GameData();
    CParty* party = data ? data->FindPreset(name) : nullptr;
    if (!party)
        return -1;
    // The lookup by name gives a party, but scripts address presets by number, so the list is
    // searched for the entry that holds this very party, compared by address. If it is the third
    // entry the answer is 2; -1 means not found. The number is the place in the list at the time
    // of the call.
    const auto& presets = data->Presets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (&presets[i]->party == party)
            return static_cast<std::int32_t>(i);
    return -1;
}

void CWorldScriptHost::AddPreset(const std::string& name) {
    if (CGameData* data = GameData())
        data->AddPreset(name);
}

void CWorldScriptHost::RemovePreset(const std::string& name) {
    if (CGameData* data = GameData())
        data->RemovePreset(name);
}

void CWorldScriptHost::SetNextPreset(const std::string& name) {
    if (CGameData* data = GameData())
        data->SetNextPreset(name);
}

// An id already in use is left alone, so running the same command twice neither replaces nor
// doubles the unit.
void CWorldScriptHost::CreateUnitAt(std::int32_t unitId, const std::string& prototype,
                                    const std::string& name, float x, float y, float z) {
    if (world_.GetObjectById(unitId))
        return;
    world_.AddUnitToServer(unitId, prototype, name, Vector3{x, y, z});
}

void CWorldScriptHost::SetWind(float x, float y, float z, float strength) {
    world_.SetWind(Vector3{x, y, z}, strength);
}

CBaseObject* CWorldScriptHost::CreateEffect(const SScriptEffect& request) {
    IWorldSourceEffects* maker = world_.GetLinks().sourceEffects;
    IWorldEffect* effect = maker ? maker->CreateScriptEffect(request) : nullptr;
    if (!effect)
        return nullptr;
    // Entering the effect in the world's table is what lets RemoveEffect find it again by id
    // later.
    world_.AddEffect(*effect);
    // The maker's reference goes to the program.
    return dynamic_cast<CBaseObject*>(effect);
}

void CWorldScriptHost::RemoveEffect(CBaseObject* object) {
    auto* effect = dynamic_cast<IWorldEffect*>(object);
    // The id alone is not enough: the table must still hold this same effect under it, or another
    // effect with that id would be taken out instead.
    if (effect && world_.FindEffect(effect->GetId()) == effect)
        world_.RemoveEffect(effect->GetId());
}

bool CWorldScriptHost::GetEffectPosition(CBaseObject* object, float& x, float& y, float& z) {
    auto* effect = dynamic_cast<CEffect*>(object);
    if (!effect)
        return false;
    x = effect->position.x;
    y = effect->position.y;
    z = effect->position.z;
    return true;
}

// Moves by an offset, not to a place. The position is written directly, so the effect has to be
// marked as changed afterwards.
void CWorldScriptHost::ShiftEffect(CBaseObject* object, float dx, float dy, float dz) {
    if (auto* effect = dynamic_cast<CEffect*>(object)) {
        effect->position = VecAdd(effect->position, Vector3{dx, dy, dz});
        effect->MarkChanged();
    }
}

// Carrier and size exist only for particle effects; for other kinds both calls do nothing.
void CWorldScriptHost::SetEffectCarrier(CBaseObject* object, std::int32_t key) {
    if (auto* particles = dynamic_cast<CEffectParticle*>(object))
        particles->SetCarrier(key);
}

void CWorldScriptHost::SetEffectSize(CBaseObject* object, float size) {
    if (auto* particles = dynamic_cast<CEffectParticle*>(object))
        particles->SetSize(size);
}

void CWorldScriptHost::SetBackgroundColour(std::uint32_t colour) {
    if (presentation_)
        presentation_->SetBackgroundColour(colour);
}

// Both programs keep working through the address of the host inside this runner, so the runner
// must stay in place for as long as they run commands.
CWorldScriptRunner::CWorldScriptRunner(CWorldServer& world) : world_(world), host_(world) {
    world_.GetMapScripts().SetWorld(&host_);
    world_.GetConsoleScripts().SetWorld(&host_);
}

void CWorldScriptRunner::RunMapScripts() {
    world_.GetMapScripts().Segment();
}

void CWorldScriptRunner::RunConsoleScripts() {
    world_.GetConsoleScripts().Segment();
}

// Restarts the map program only; the console program keeps its state.
void CWorldScriptRunner::RestartMapScripts() {
    world_.GetMapScripts().Restart();
}

// The id is not used: both programs are swept for objects marked as removed. The call must
// therefore come after the object has been marked, or the sweep passes over it.
void CWorldScriptRunner::DropObject(std::int32_t /*id*/) {
    // The object carries the removed bit by now.
    world_.GetMapScripts().PurgeRemoved();
    world_.GetConsoleScripts().PurgeRemoved();
}

// The presentation is tested first, which also lets PlayMovie use the pointer without a test of
// its own.
bool CWorldScriptHost::CanPlayMovie() {
    return presentation_ && !world_.IsNetworkMode() && presentation_->CanPlayMovie();
}

void CWorldScriptHost::PlayMovie(const std::string& file) {
    if (CanPlayMovie())
        presentation_->PlayMovie(file);
}

void CWorldScriptHost::PlayCamera(const std::string& path) {
    if (presentation_)
        presentation_->PlayCamera(path);
}

// Without a presentation the camera counts as not playing, so a script that waits for the path to
// end is not held up.
bool CWorldScriptHost::IsCameraPlaying() {
    return presentation_ && presentation_->IsCameraPlaying();
}
