#include "ui/ingame/client_battle_world.h"

#include "foundation/named_variables.h"
#include "foundation/text_manager.h"
#include "players/party.h"
#include "players/player_client.h"
#include "render/camera.h"
#include "sound/voices/acks_database.h"
#include "sound/voices/say_events.h"
#include "units/unit.h"
#include "units/units_database.h"
#include "world/world_client.h"

CUnit* CClientBattleWorld::Unit(std::int32_t key) const {
    if (key < 0)
        return nullptr;
    return dynamic_cast<CUnit*>(world_.FindObject(key));
}

std::int32_t CClientBattleWorld::PickUnit(int x, int y) {
    CMapObject* object = world_.PickUnit(x, y);
    return object != nullptr ? object->GetKey() : -1;
}

Vector3 CClientBattleWorld::ScreenToGround(int x, int y) {
    return world_.ScreenToGround(x, y);
}

bool CClientBattleWorld::IsDead(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit != nullptr && unit->IsDead();
}

Vector3 CClientBattleWorld::GetPosition(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit != nullptr ? unit->GetPosition() : Vector3{};
}

bool CClientBattleWorld::IsEnemyOf(std::int32_t key, std::int32_t other) {
    CUnit* unit = Unit(key);
    CUnit* target = Unit(other);
    return unit != nullptr && target != nullptr && unit->IsEnemyOf(*target);
}

int CClientBattleWorld::GetConsiderLevel(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit != nullptr ? unit->GetConsiderLevel() : 0;
}

std::string CClientBattleWorld::GetObjectName(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit != nullptr && unit->GetName() != nullptr ? unit->GetName() : std::string();
}

std::string CClientBattleWorld::GetPrototypeName(std::int32_t key) {
    CUnit* unit = Unit(key);
    const UnitPrototype* prototype = unit != nullptr ? unit->GetPrototypeRecord() : nullptr;
    return prototype != nullptr ? prototype->name : std::string();
}

void CClientBattleWorld::SelectObject(std::int32_t key) {
    if (CMapObject* object = world_.FindObject(key))
        world_.SelectObject(object);
}

void CClientBattleWorld::DeselectAll() {
    world_.DeselectObject(nullptr);
}

std::vector<BattleHeroRecord> CClientBattleWorld::GetHeroRecords() {
    std::vector<BattleHeroRecord> records;
    CParty* party = sources_.party ? sources_.party() : nullptr;
    if (party == nullptr)
        return records;
    for (const CHeroRecord& hero : party->GetHeroes())
        records.push_back({hero.unitId, hero.interfaceMark != 0});
    return records;
}

void CClientBattleWorld::SetHeroesSelected(const std::vector<BattleHeroRecord>& records) {
    if (sources_.writeSelection)
        sources_.writeSelection(records);
}

float CClientBattleWorld::GetVar(const std::string& name) {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    return party != nullptr ? party->GetVariables().Get(name) : 0.0f;
}

bool CClientBattleWorld::IsNetworkGame() {
    return world_.IsNetworkGame();
}

void CClientBattleWorld::SendMoveOrder(const std::vector<std::int32_t>& units, const Vector3& point,
                                       std::int32_t mode, bool attack) {
    CPlayerClient* player = world_.GetPlayerClient();
    if (player == nullptr)
        return;
    if (attack)
        player->SendAttackMoveOrder(units, point, mode);
    else
        player->SendMoveOrder(units, point, mode);
}

void CClientBattleWorld::SendAttackOrder(const std::vector<std::int32_t>& units, std::int32_t target,
                                         std::int32_t hitLocation, std::int32_t flag) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendTargetOrder(units, target, hitLocation, flag);
}

void CClientBattleWorld::FollowObject(std::int32_t key) {
    if (sources_.follow)
        sources_.follow(key);
}

void CClientBattleWorld::HoldCamera(bool held) {
    GetCamera().SetHeld(held);
}

void CClientBattleWorld::DrawWorld() {
    if (sources_.drawWorld)
        sources_.drawWorld();
}

std::string CClientBattleWorld::SayUnitEvent(std::int32_t key, int kind) {
    CUnit* unit = Unit(key);
    if (unit == nullptr)
        return std::string();
    const SoundEntry* entry =
        voices::SayUnitEvent(unit, static_cast<std::uint32_t>(kind), world_.GetVoiceWorld());
    return entry != nullptr ? entry->key : std::string();
}

std::string CClientBattleWorld::SayUnitPhrase(std::int32_t key, const std::string& line, bool once) {
    CUnit* unit = Unit(key);
    if (unit == nullptr)
        return std::string();
    const SoundEntry* entry = voices::SayUnitPhrase(unit, line, once);
    return entry != nullptr ? entry->key : std::string();
}

std::string CClientBattleWorld::GetEntryLine(const std::string& entry) {
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    std::string line;
    if (texts == nullptr || !texts->OpenEntry(entry.c_str()))
        return line;
    texts->ReadLine(line, true);
    texts->CloseEntry();
    return line;
}

bool CClientBattleWorld::GetEntryText(const std::string& entry, std::string& text) {
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    if (texts == nullptr || !texts->OpenEntry(entry.c_str()))
        return false;
    text.clear();
    texts->ReadRecordText(text, true);
    texts->CloseEntry();
    return true;
}

std::string CClientBattleWorld::GetSubObjectiveText(const std::string& quest, const std::string& part) {
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    std::string line;
    if (texts == nullptr || !texts->OpenEntry(("quest " + quest).c_str()))
        return line;
    // The record's text is the line after its "#subobj" heading.
    if (texts->FindRecord(("#subobj " + part).c_str()) && texts->NextLine())
        texts->ReadLine(line, true);
    texts->CloseEntry();
    return line;
}
