/*
 * Lets a caller that knows objects only by integer key ask about the client world and command it.
 * Queries look the key up afresh and return a neutral value, such as false, 0, -1 or an empty
 * string, when nothing is found. Orders go to the player client and are dropped when there is
 * none; a few also change the local unit or item at once. Party, texts and several actions come
 * through the callbacks in sources_, which may be unset and are tested before each use.
 */
#include "ui/ingame/client_battle_world.h"

#include "foundation/little_endian.h"
#include "foundation/named_variables.h"
#include "foundation/positioned_object.h"
#include "foundation/text_manager.h"
#include "gamedata/item.h"
#include "gamedata/spell.h"
#include "mapobjects/lever_object.h"
#include "players/party.h"
#include "players/player_client.h"
#include "render/camera.h"
#include "services/interface_host.h"
#include "sound/voices/acks_database.h"
#include "sound/voices/say_events.h"
#include "ui/ingame/items/item_descriptions.h"
#include "units/unit.h"
#include "units/units_database.h"
#include "world/world_client.h"

// Gives null for a negative key, for a key the world doesn't hold and for an object that isn't a
// unit, since dynamic_cast passes null on and fails on other types. The callers rely on this one
// null for all three cases.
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

// Hostility is asked of the first unit about the second, so the order of the keys matters if the
// relation isn't mutual.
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
    // A unit may have no name, and a std::string must not be built from a null pointer.
    return unit != nullptr && unit->GetName() != nullptr ? unit->GetName() : std::string();
}

std::string CClientBattleWorld::GetPrototypeName(std::int32_t key) {
    CUnit* unit = Unit(key);
    const UnitPrototype* prototype = unit != nullptr ? unit->GetPrototypeRecord() : nullptr;
    return prototype != nullptr ? prototype->name : std::string();
}

// Leaves look untouched and returns false for an unknown unit; otherwise resets it first, so no
// field survives from an earlier hero.
bool CClientBattleWorld::GetHeroLook(std::int32_t key, BattleHeroLook& look) {
    CUnit* unit = Unit(key);
    if (unit == nullptr)
        return false;
    // The packed parameters: hit points and their maximum signed, mana and
    // its maximum unsigned.
    const PackedParameters& packed = unit->GetPackedParameters();
    look = BattleHeroLook{};
    // Each value is two bytes, low byte first. The signed cast lets hit points go below zero:
    // bytes FB FF read as 65531 and become -5, while the same bytes as mana stay 65531.
    look.hitPoints = static_cast<std::int16_t>(GetU16LE(packed.data() + 2));
    look.maxHitPoints = static_cast<std::int16_t>(GetU16LE(packed.data() + 4));
    look.mana = GetU16LE(packed.data() + 6);
    look.maxMana = GetU16LE(packed.data() + 8);
    if (const UnitStatsRecord* stats = unit->GetStatsRecord())
        look.model = stats->figureName;
    float base = 0.0f;
    unit->GetMorph(1, base, look.body);
    look.selected = (unit->GetFlags() & CWorldClient::kFlagSelected) != 0;
    if (const UnitPrototype* prototype = unit->GetPrototypeRecord()) {
        look.hasPrototype = true;
        // The names cross over: the prototype's headNumber becomes the look's face and hairNumber
        // becomes its head. GetHeroKindLook pairs them the same way, so both have to change
        // together.
        look.faceNumber = prototype->headNumber;
        look.headNumber = prototype->hairNumber;
    }
    return true;
}

bool CClientBattleWorld::GetHeroKindLook(const std::string& kind, BattleHeroKindLook& look) {
    const CUnitsDatabase& units = GetUnitsDatabase();
    const UnitPrototype* prototype = units.FindPrototype(kind);
    if (prototype == nullptr)
        return false;
    look = BattleHeroKindLook{};
    // A negative index means there is no stats record to read; the model then keeps its default
    // and the result is still true.
    if (prototype->statsIndex >= 0)
        if (const UnitStatsRecord* stats =
                units.GetStatsRecord(static_cast<std::size_t>(prototype->statsIndex)))
            look.model = stats->figureName;
    look.faceNumber = prototype->headNumber;
    look.headNumber = prototype->hairNumber;
    return true;
}

void CClientBattleWorld::SelectObject(std::int32_t key) {
    if (CMapObject* object = world_.FindObject(key))
        world_.SelectObject(object);
}

void CClientBattleWorld::DeselectAll() {
    world_.DeselectObject(nullptr);
}

// Follows the order of the party's hero list and reduces the mark to a flag. The result is empty
// without a party, which makes IsPartyInExitArea ask about no heroes at all.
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

// Without a party the answer is 0, the same as for a variable that holds 0, so it can't be used to
// detect a missing party.
float CClientBattleWorld::GetVar(const std::string& name) {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    return party != nullptr ? party->GetVariables().Get(name) : 0.0f;
}

bool CClientBattleWorld::IsNetworkGame() {
    return world_.IsNetworkGame();
}

void CClientBattleWorld::SendMoveOrder(const std::vector<std::int32_t>& units, const Vector3& point,
                                       std::int32_t mode, bool attack) {
    // Without a player client there is nothing to send through and the order is dropped silently;
    // a caller that needs to know can ask HasPlayerClient first.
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

// The followed key is read from the camera itself, whereas FollowObject goes through a callback;
// with no callback set, a call to FollowObject changes nothing here.
std::int32_t CClientBattleWorld::GetFollowedObject() {
    return GetCamera().GetFollowedKey();
}

void CClientBattleWorld::ResetCameraYaw() {
    GetCamera().SetYaw(0.0f);
}

void CClientBattleWorld::SetTickLength(int milliseconds) {
    if (sources_.tickLength)
        sources_.tickLength(milliseconds);
}

void CClientBattleWorld::HoldCamera(bool held) {
    GetCamera().SetHeld(held);
}

void CClientBattleWorld::DrawWorld() {
    if (sources_.drawWorld)
        sources_.drawWorld();
}

// Returns the key of the entry that voices gave back, so an empty string means either an unknown
// unit or no entry for the event.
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
    // OpenEntry and CloseEntry form a pair: a failed open returns here without closing, and the
    // path after a successful one closes the entry.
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
    // Cleared only once the entry is open, so a false result leaves the caller's text as it was.
    text.clear();
    texts->ReadRecordText(text, true);
    texts->CloseEntry();
    return true;
}

// Builds the entry name and the heading from its arguments: quest "mill" and part "2" open "quest
// mill" and look for "#subobj 2". A missing heading gives an empty string, the same as a missing
// entry.
std::string CClientBattleWorld::GetSubObjectiveText(const std::string& quest, const std::string& part) {
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    std::string line;
    if (texts == nullptr || !texts->OpenEntry(("quest " + quest).c_str()))
        return line;
    // The record's text is the line after its "#subobj" heading.
    if (texts->FindRecord(("#subobj " + part).c_str()) && texts->NextLine())
        texts->ReadLine(line, true);
    // Reached whether or not the heading was found, because the entry is open either way.
    texts->CloseEntry();
    return line;
}

std::vector<std::string> CClientBattleWorld::ListEntries(const std::string& pattern) {
    std::vector<std::string> names;
    if (CTextManager* texts = sources_.texts ? sources_.texts() : nullptr)
        texts->ListEntries(names, pattern.c_str());
    return names;
}

// ---- targeting ----

namespace {

// Compared with GetQuickKind in IsSelfOnlyItem and with GetSubtype in UseUpScroll, so a change
// here affects both tests.
constexpr int kQuickKindScroll = 8;

} // namespace

int CClientBattleWorld::CanUseAt(std::int32_t hero, int slot, const Vector3& /*point*/, bool item) {
    // The unit weighs what it carries and its mana, not the distance.
    CUnit* unit = Unit(hero);
    if (unit == nullptr)
        return kUnitNothingToUse;
    return item ? unit->CanUseQuickItem(slot) : unit->CanCastSpell(slot);
}

bool CClientBattleWorld::IsSelfOnlyItem(std::int32_t hero, int slot) {
    CUnit* unit = Unit(hero);
    IUnitItem* item = unit != nullptr ? unit->GetQuickItem(slot) : nullptr;
    return item != nullptr && item->GetQuickKind() == kQuickKindScroll;
}

Vector3 CClientBattleWorld::GetBackAxis(std::int32_t key) {
    CUnit* unit = Unit(key);
    if (unit == nullptr)
        return Vector3{};
    Matrix4 m;
    unit->GetWorldMatrix(m);
    // The second row of the matrix, taken as it stands: it isn't normalised, so any scale in the
    // matrix shows in its length.
    return Vector3{m(1, 0), m(1, 1), m(1, 2)};
}

std::int32_t CClientBattleWorld::PickMapObject(int x, int y) {
    CMapObject* object = world_.PickByParts(x, y);
    return object != nullptr ? object->GetKey() : -1;
}

bool CClientBattleWorld::IsScienceTarget(std::int32_t key) {
    // The object need not be a unit, so Unit() can't be used here; the negative key is ruled out
    // by hand instead.
    CMapObject* object = key >= 0 ? world_.FindObject(key) : nullptr;
    return object != nullptr && object->IsScienceTarget() != 0;
}

bool CClientBattleWorld::HidesScienceCursor(std::int32_t key) {
    CMapObject* object = key >= 0 ? world_.FindObject(key) : nullptr;
    return object != nullptr && object->HidesScienceCursor();
}

bool CClientBattleWorld::TestScience(std::int32_t key, std::int32_t hero,
                                     const std::array<std::int32_t, 3>& science) {
    CMapObject* object = key >= 0 ? world_.FindObject(key) : nullptr;
    CUnit* unit = Unit(hero);
    if (object == nullptr || unit == nullptr)
        return false;
    // The object reads the offer from the hero: offer the quest item's words
    // for the test only.
    const ScienceWords before = unit->GetOfferedScience();
    unit->SetOfferedScience(ScienceWords{science[0], science[1], science[2]});
    const bool accepted = object->TestScience(unit) != 0;
    // Put back whether the object accepted or refused. An early return between the two setters
    // would leave the hero offering the quest item.
    unit->SetOfferedScience(before);
    return accepted;
}

// Takes one piece off the party's own record as soon as the order is given. Items of other
// subtypes are left alone, and a count already at 0 stays there.
void CClientBattleWorld::UseUpScroll(std::int32_t hero, int slot) {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    CHeroRecord* record = party != nullptr ? party->FindHero(hero) : nullptr;
    if (record == nullptr || slot < 0 || static_cast<std::size_t>(slot) >= record->quickItems.size())
        return;
    auto* item = dynamic_cast<CItem*>(record->quickItems[static_cast<std::size_t>(slot)]);
    if (item != nullptr && item->count > 0 && item->GetSubtype() == kQuickKindScroll)
        --item->count;
}

void CClientBattleWorld::SendUseOnObject(int slot, std::int32_t hero, std::int32_t target, int flag,
                                         bool item) {
    CPlayerClient* player = world_.GetPlayerClient();
    if (player == nullptr)
        return;
    // Narrowed to a byte for the calls below, so just the low eight bits survive: 256 would arrive
    // as 0.
    const auto f = static_cast<std::uint8_t>(flag);
    if (item) {
        // Done after the player check, so that no scroll is spent on an order that can't be sent.
        UseUpScroll(hero, slot);
        player->SendItemOnObject(slot, hero, target, f);
    } else {
        player->SendUseOnObject(slot, hero, target, f);
    }
}

void CClientBattleWorld::SendUseAtPoint(int slot, std::int32_t hero, const Vector3& point, bool item) {
    CPlayerClient* player = world_.GetPlayerClient();
    if (player == nullptr)
        return;
    if (item) {
        UseUpScroll(hero, slot);
        player->SendItemAtPoint(slot, hero, point, 0);
    } else {
        player->SendUseAtPoint(slot, hero, point, 0);
    }
}

void CClientBattleWorld::SendObjectAction(std::int32_t hero, std::int32_t object, int action, int parameter,
                                          int flag) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendObjectAction(hero, object, action, parameter, flag);
}

void CClientBattleWorld::SendBodyAction(const std::vector<std::int32_t>& heroes, std::int32_t target,
                                        int flag) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendBodyAction(heroes, target, flag);
}

void CClientBattleWorld::SendFollow(std::int32_t hero, std::int32_t target) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendFollow(hero, target);
}

void CClientBattleWorld::SendMovementMode(std::int32_t hero, int posture) {
    CPlayerClient* player = world_.GetPlayerClient();
    // Checked before the narrowing below, which would turn -1 into 255.
    if (player == nullptr || posture < 0 || posture > 3)
        return;
    player->SendMovementMode(hero, static_cast<std::uint8_t>(posture));
    // The HUD shows the new posture before the server's answer comes.
    if (CUnit* unit = Unit(hero))
        unit->SetPosture(posture, posture);
}

int CClientBattleWorld::GetPosture(std::int32_t key) {
    CUnit* unit = Unit(key);
    // 0 is a valid posture, so an unknown unit answers -1.
    return unit != nullptr ? unit->GetRequestedPosture() : -1;
}

int CClientBattleWorld::GetInitiative(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit != nullptr ? unit->GetInitiativeMode() : -1;
}

void CClientBattleWorld::SendInitiative(std::int32_t hero, int mode) {
    CPlayerClient* player = world_.GetPlayerClient();
    if (player == nullptr || (mode != 0 && mode != 1))
        return;
    player->SendInitiative(hero, static_cast<std::uint8_t>(mode));
    // Set locally at once, as with the posture, so that the local unit doesn't lag behind the
    // order.
    if (CUnit* unit = Unit(hero))
        unit->SetInitiativeMode(mode);
}

bool CClientBattleWorld::HasPlayerClient() {
    return world_.GetPlayerClient() != nullptr;
}

float CClientBattleWorld::GetTimeOfDay() {
    return world_.GetTimeOfDay();
}

std::int32_t CClientBattleWorld::GetPartyMoney() {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    return party != nullptr ? party->GetMoney() : 0;
}

// Null covers a missing party, an index outside the list and an entry that isn't a CItem; the
// methods below treat the three alike.
CItem* CClientBattleWorld::PartyItem(int index) const {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    if (party == nullptr || index < 0 || static_cast<std::size_t>(index) >= party->GetItems().size())
        return nullptr;
    return dynamic_cast<CItem*>(party->GetItems()[static_cast<std::size_t>(index)]);
}

int CClientBattleWorld::GetPartyItemCount() {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    // Counts list entries of any type, so PartyItem can still give null for an index below this
    // count.
    return party != nullptr ? static_cast<int>(party->GetItems().size()) : 0;
}

bool CClientBattleWorld::ArePartyItemsEqual(int a, int b) {
    CItem* first = PartyItem(a);
    CItem* second = PartyItem(b);
    // A missing item equals nothing, not even itself, so comparing an invalid index with the same
    // index gives false.
    return first != nullptr && second != nullptr && first->IsEqual(*second);
}

std::int32_t CClientBattleWorld::GetPartyItemPieces(int index) {
    CItem* item = PartyItem(index);
    return item != nullptr ? item->count : 0;
}

std::string CClientBattleWorld::FormatPartyItemName(int index, std::int32_t count) {
    CItem* item = PartyItem(index);
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    if (item == nullptr || texts == nullptr)
        return std::string();
    CItemTextFacts facts = ItemTextFacts(*item);
    // Only the facts carry the asked count; the item keeps its own. A stack of 5 can thus be named
    // as 2 pieces.
    facts.count = count;
    std::string name;
    texts->FormatItemName(facts, name);
    return name;
}

std::string CClientBattleWorld::GetItemName(const CBaseObject* object) {
    const auto* item = dynamic_cast<const CItem*>(object);
    CTextManager* texts = sources_.texts ? sources_.texts() : nullptr;
    if (item == nullptr || texts == nullptr)
        return std::string();
    std::string name;
    texts->FormatItemName(ItemTextFacts(*item), name);
    return name;
}

// ---- zone exits ----

int CClientBattleWorld::FindExitArea(const Vector3& point) {
    int index = -1;
    return world_.FindExitArea(point.x, point.y, &index) ? index : -1;
}

std::string CClientBattleWorld::GetExitAreaName(int area) {
    const std::vector<CMapArea>& areas = world_.GetExitAreas();
    if (area < 0 || static_cast<std::size_t>(area) >= areas.size())
        return std::string();
    return areas[static_cast<std::size_t>(area)].name;
}

bool CClientBattleWorld::IsPartyInExitArea(int area) {
    std::vector<std::int32_t> keys;
    for (const BattleHeroRecord& record : GetHeroRecords())
        keys.push_back(record.key);
    // The call wants a list to fill in; here just the overall answer counts, so the list is
    // dropped.
    std::vector<std::int32_t> inside;
    return world_.IsPartyInExitArea(keys, area, inside);
}

void CClientBattleWorld::UseZoneExit(int area) {
    if (sources_.useZoneExit)
        sources_.useZoneExit(area);
}

// ---- frame selection ----

std::vector<std::int32_t> CClientBattleWorld::GetUnitsInRect(int x1, int y1, int x2, int y2) {
    std::vector<CMapObject*> objects;
    world_.CollectObjectsInRect(ScreenRect{x1, y1, x2, y2}, objects);
    std::vector<std::int32_t> keys;
    // Keeps the order in which the world collected the objects and drops everything that isn't a
    // unit.
    for (CMapObject* object : objects)
        if (dynamic_cast<CUnit*>(object) != nullptr)
            keys.push_back(object->GetKey());
    return keys;
}

void CClientBattleWorld::SetHighlight(std::int32_t key, bool on) {
    CMapObject* object = key >= 0 ? world_.FindObject(key) : nullptr;
    if (object == nullptr)
        return;
    const std::int32_t flags = object->GetFlags();
    // Changes one bit and keeps the rest, then tells the object's half as well, so that flag and
    // half agree. An object may have no half.
    object->SetFlags(on ? flags | CWorldClient::kFlagHighlighted : flags & ~CWorldClient::kFlagHighlighted);
    if (CObject3DSpecific* half = object->GetHalf())
        half->SetHighlight(on);
}

// ---- the action panels' equipment ----

namespace {

// The fourth rune-type permission of a spell prototype: effect runes, which
// make the strength a number the player sets.
constexpr int kEffectRunePermission = 3;
constexpr std::int32_t kQuestScienceValueFlag = 0x8;
// The first of the unit's action skills.
constexpr int kScienceSkill = 0;

// Copies spell data into the display record. The three fields from the prototype keep their old
// values if the spell has none, so out has to be fresh, as Describe makes it.
void DescribeSpell(const CSpell& spell, HudSpell& out) {
    out.durationTicks = static_cast<std::uint32_t>(spell.effect.duration);
    out.strength = spell.effect.strength;
    out.radius = spell.effect.radius;
    out.carried = spell.carriedFirst;
    out.range = spell.range;
    out.targets = spell.targetCount;
    out.flags = spell.spellFlags;
    out.manaCost = spell.manaCost;
    out.offensive = spell.IsOffensive();
    if (const SpellPrototype* prototype = spell.GetPrototype()) {
        out.prototypeName = prototype->name;
        out.school = prototype->school;
        out.numericStrength = prototype->runePermissions[kEffectRunePermission] != 0;
    }
}

} // namespace

// Turns an item into a plain record for display. A null item returns false before out is touched,
// which lets GetWeapon and GetSpellItem pass a cast result straight in.
bool CClientBattleWorld::Describe(const CItem* item, HudItem& out) {
    if (item == nullptr)
        return false;
    // Clears what an earlier item left, since the spell, weapon and quest parts below are written
    // only for items that have them.
    out = HudItem{};
    out.id = static_cast<std::int32_t>(item->itemId);
    out.model = item->GetPictureFigure();
    out.picture = item->GetPictureTexture();
    out.description = FormatItemDescriptionText(sources_.texts ? sources_.texts() : nullptr, *item);
    out.subtype = item->GetSubtype();
    out.kind = item->GetType();
    out.count = item->count;
    out.energyMax = item->maxMagicEnergy;
    out.energy = item->magicEnergy;
    if (const CSpell* spell = item->GetSpell()) {
        out.hasSpell = true;
        DescribeSpell(*spell, out.spell);
    }
    if (const auto* weapon = dynamic_cast<const CItemWeapon*>(item)) {
        out.damageFactors = weapon->GetDamageFactors();
        out.minDamage = weapon->minDamage;
        out.damageSpread = weapon->damageSpread;
        out.reach = weapon->reach;
        // Packs three values into one word, the first lowest: 1, 2 and 3 give 0x030201, or 197121.
        if (const auto* prototype = dynamic_cast<const WeaponPrototype*>(weapon->GetPrototype()))
            out.hitWord = prototype->kept27[0] | prototype->kept27[1] << 8 | prototype->kept27[2] << 16;
    }
    // Forms three words of the kind TestScience takes: a questParameter of 5 gives 8, 5 and 0.
    if (const auto* quest = dynamic_cast<const CItemQuest*>(item))
        out.science = {kQuestScienceValueFlag, quest->questParameter, 0};
    return true;
}

bool CClientBattleWorld::GetWeapon(std::int32_t hero, int slot, HudItem& item) {
    CUnit* unit = Unit(hero);
    // A null from the slot, like an object of another type, reaches Describe as null and gives
    // false.
    return unit != nullptr && Describe(dynamic_cast<CItem*>(unit->GetWeapon(slot)), item);
}

bool CClientBattleWorld::GetQuickItem(std::int32_t hero, int slot, HudItem& item) {
    CUnit* unit = Unit(hero);
    auto* quick = unit != nullptr ? dynamic_cast<CItem*>(unit->GetQuickItem(slot)) : nullptr;
    // A slot whose count has run out is empty.
    return quick != nullptr && quick->count > 0 && Describe(quick, item);
}

bool CClientBattleWorld::GetSpellItem(std::int32_t hero, int slot, HudItem& item) {
    CUnit* unit = Unit(hero);
    return unit != nullptr && Describe(dynamic_cast<CItem*>(unit->GetSpellItem(slot)), item);
}

int CClientBattleWorld::GetCurrentWeapon(std::int32_t hero) {
    CUnit* unit = Unit(hero);
    return unit != nullptr ? unit->GetCurrentWeapon() : -1;
}

std::vector<HudItem> CClientBattleWorld::GetQuestItems() {
    std::vector<HudItem> items;
    CParty* party = sources_.party ? sources_.party() : nullptr;
    if (party == nullptr)
        return items;
    for (CBaseObject* object : party->GetItems()) {
        auto* item = dynamic_cast<CItem*>(object);
        // Made anew for each object, so the move below never leaves a used-up record for the next
        // one.
        HudItem described;
        if (item != nullptr && item->GetType() == kItemKindQuest && Describe(item, described))
            items.push_back(std::move(described));
    }
    return items;
}

bool CClientBattleWorld::IsOwnHero(std::int32_t hero) {
    CParty* party = sources_.party ? sources_.party() : nullptr;
    return party != nullptr && hero >= 0 && party->FindHero(hero) != nullptr;
}

int CClientBattleWorld::GetScienceSkill(std::int32_t hero) {
    CUnit* unit = Unit(hero);
    return unit != nullptr ? unit->GetUnitStats().GetActionSkillBase(kScienceSkill) : 0;
}

std::int32_t CClientBattleWorld::FindNearestEnemy(std::int32_t hero) {
    CUnit* self = Unit(hero);
    if (self == nullptr)
        return -1;
    const Vector3 from = self->GetPosition();
    std::int32_t best = -1;
    float bestDistance = 0.0f;
    // The objects come in key order, so the nearer of two at one distance is the lower key.
    for (const auto& [key, object] : world_.GetObjects()) {
        auto* unit = dynamic_cast<CUnit*>(object);
        // Here the other unit is asked whether the hero is its enemy, not the hero about the other
        // unit. The dead and the hero itself are passed over.
        if (unit == nullptr || unit == self || unit->IsDead() || !unit->IsEnemyOf(*self))
            continue;
        const Vector3 p = unit->GetPosition();
        const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
        // The squared distance is enough for comparing and saves the root: offsets of 3, 4 and 0
        // give 25.
        const float d = dx * dx + dy * dy + dz * dz;
        // A negative best means no candidate yet, so the first enemy is taken at any distance.
        // This relies on keys not being negative, as Unit does.
        if (best < 0 || d < bestDistance) {
            best = key;
            bestDistance = d;
        }
    }
    return best;
}

void CClientBattleWorld::SendWeaponChoice(std::int32_t hero, int slot) {
    CPlayerClient* player = world_.GetPlayerClient();
    // Slots run from 0 to kWeaponSlots - 1; anything else is dropped before the byte cast and
    // leaves the local unit unchanged.
    if (player == nullptr || slot < 0 || slot >= kWeaponSlots)
        return;
    player->SendWeaponChoice(hero, static_cast<std::uint8_t>(slot));
    // The client's unit shows the choice at once.
    if (CUnit* unit = Unit(hero))
        unit->SetCurrentWeapon(slot);
}
