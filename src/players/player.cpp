/*
 * Keeps one participant's units, objects, active items, party and link, and passes changes on to
 * its protocol half when it has one. The half, the units and the objects are held by counted
 * references, while active items are kept as bare keys. Game units enter the unit table behind
 * entries owned by gameUnits_; entries that leave during a walk of the table wait in leftUnits_
 * until unitWalks_ is back at zero. Teardown closes the link while the half is still attached,
 * then lets the half go. The manager creates players, changes their keys and sends events to their
 * halves.
 */
#include "players/player.h"

#include <algorithm>
#include <ostream>

#include "gamedata/item.h"
#include "net/net_environment.h"
#include "players/party_items.h"
#include "units/unit.h"
#include "units/unit_item_link.h"

CPlayer::CPlayer() {
    Reset();
}

// CloseLink needs the half, both to close it and to make it forget what was sent, so the half is
// detached afterwards. CloseLink has already emptied the tables; the last ClearTables releases
// anything added in between.
CPlayer::~CPlayer() {
    CloseLink();
    SetHalf(nullptr);
    activeItems_.clear();
    ClearTables();
}

int CPlayer::Init() {
    Reset();
    return 1;
}

void CPlayer::Done() {
    Reset();
}

void CPlayer::Reset() {
    activeItems_.clear();
    // The tables are emptied while the half is still attached, so that ClearTables can tell it to
    // forget what was sent.
    ClearTables();
    party_.Done();
    party_.Init();
    pendingNotices = 0;
    number_ = -1;
    godMode = 0;
    if (CMessageLink* link = link_.Get())
        link->Close();
    link_.Release();
    SetHalf(nullptr);
    lastGameTimeTick = -1;
    screen = 0;
    previousScreen = 0;
    heroFallen_ = false;
}

// The player holds one reference to its half. half_ is emptied before the old half is told, so a
// call back into the player during the change finds no half.
void CPlayer::SetHalf(CPlayerProtocol* half) {
    if (CPlayerProtocol* old = half_) {
        half_ = nullptr;
        old->SetPlayer(nullptr);
        old->Release();
    }
    half_ = half;
    if (half) {
        half->SetPlayer(this);
        half->AddRef();
    }
}

// The half is closed before the link, and only if there is a link to close. SetLink also clears
// the half's protocol state, because the half carries on with the next link; CloseLink leaves that
// state alone.
void CPlayer::DropLink(bool resetHalf, CMessageLink* next) {
    if (link_.Get() && half_)
        half_->Close();
    ClearTables();
    if (CMessageLink* old = link_.Get())
        old->Close();
    link_.Assign(next);
    if (resetHalf && half_)
        half_->ClearProtocol();
}

void CPlayer::SetLink(CMessageLink* link) {
    DropLink(true, link);
}

void CPlayer::CloseLink() {
    DropLink(false, nullptr);
}

// A key already in the table is ignored, so a repeated add takes no second reference and does not
// notify the half.
void CPlayer::AddUnit(IPlayerUnit* unit) {
    if (!unit)
        return;
    const std::int32_t key = unit->GetUnitKey();
    if (units_.count(key))
        return;
    unit->AddUnitRef();
    // This mark only rises: adding units 5, 9 and 7 leaves it at 9, and removing unit 9 does not
    // lower it.
    highestUnitKey_ = std::max(highestUnitKey_, key);
    units_[key] = unit;
    if (half_)
        half_->OnUnitOwnerChanged(unit);
}

// The pointer must match as well as the key, so another unit with the same key is not removed by
// mistake. The unit is still used after the table's reference is dropped, so the caller must hold
// one of its own, as the walks below do.
IPlayerUnit* CPlayer::RemoveUnit(IPlayerUnit* unit) {
    if (!unit)
        return nullptr;
    auto found = units_.find(unit->GetUnitKey());
    if (found == units_.end() || found->second != unit)
        return nullptr;
    units_.erase(found);
    unit->ReleaseUnitRef();
    if (half_)
        half_->OnUnitOwnerChanged(unit);
    return unit;
}

IPlayerUnit* CPlayer::FindUnit(std::int32_t key) const {
    auto found = units_.find(key);
    return found == units_.end() ? nullptr : found->second;
}

// The half gets the list as it came, null entries included; the player's own list skips those. An
// object listed twice is held twice, with a reference for each place.
void CPlayer::AddObjects(const std::vector<CBaseObject*>& objects, int flag) {
    if (half_)
        half_->AddObjects(objects, flag);
    for (CBaseObject* object : objects)
        if (object) {
            object->AddRef();
            objects_.push_back(object);
        }
}

void CPlayer::ReleaseObjects() {
    std::vector<CBaseObject*> held;
    held.swap(objects_);
    for (CBaseObject* object : held)
        object->Release();
}

void CPlayer::ClearObjects() {
    if (half_)
        half_->ClearObjects();
    ReleaseObjects();
}

// Removes the first object with the key and returns 1, or returns 0 without telling the half when
// there is none. The half is told while the object is still held.
int CPlayer::RemoveObject(std::int32_t key) {
    auto found = std::find_if(objects_.begin(), objects_.end(),
                              [key](const CBaseObject* object) { return object->GetKey() == key; });
    if (found == objects_.end())
        return 0;
    if (half_)
        half_->RemoveObject(key);
    CBaseObject* object = *found;
    objects_.erase(found);
    object->Release();
    return 1;
}

namespace {

bool IsQuestItemOf(const CBaseObject* object, std::int32_t questNumber) {
    // The type test matters for the number -1: GetQuestNumber gives -1 for objects that are no
    // quest items, so they would match without it. With no item support installed, nothing counts
    // as a quest item.
    constexpr int kQuestItemType = 0x3009;
    IPartyItemSupport* support = GetPartyItemSupport();
    return support && object->GetType() == kQuestItemType && support->GetQuestNumber(*object) == questNumber;
}

} // namespace

int CPlayer::HasQuestItem(std::int32_t questNumber) const {
    for (const CBaseObject* object : objects_)
        if (IsQuestItemOf(object, questNumber))
            return 1;
    for (const auto& [key, unit] : units_)
        if (unit->CarriesQuestItem(questNumber))
            return 1;
    return 0;
}

// Searches the player's own objects only. An item carried by a unit makes HasQuestItem return 1
// but is not removed here.
int CPlayer::RemoveQuestItem(std::int32_t questNumber) {
    for (const CBaseObject* object : objects_)
        if (IsQuestItemOf(object, questNumber))
            return RemoveObject(object->GetKey());
    return 0;
}

bool CPlayer::IsFirstHeroUnit(const IPlayerUnit* unit) const {
    const auto& heroes = party_.GetHeroes();
    return !heroes.empty() && unit && unit->GetUnitKey() == heroes.front().unitId;
}

// Only the key is kept, without a reference, so the item may vanish at any time; UpdateActiveItems
// then drops the key. A key is listed once, but the half is told on every call.
int CPlayer::AddActiveItem(CBaseObject* item) {
    if (!item)
        return 0;
    if (std::find(activeItems_.begin(), activeItems_.end(), item->GetKey()) == activeItems_.end())
        activeItems_.push_back(item->GetKey());
    return half_ ? half_->AddActiveItem(item) : 0;
}

// Keeps the keys whose item still exists and whose Segment returns non-zero, in their old order:
// with keys 4, 7 and 9 and item 7 gone, 4 and 9 remain. Without an item manager the list becomes
// empty.
int CPlayer::UpdateActiveItems() {
    CBaseManager* items = party_.GetItemManager();
    std::vector<std::int32_t> kept;
    for (std::int32_t key : activeItems_) {
        CBaseObject* item = items ? items->FindInstant(key) : nullptr;
        if (item && item->Segment() != 0)
            kept.push_back(key);
    }
    activeItems_.swap(kept);
    return half_ ? half_->ForgetRevealedObjects() : 0;
}

void CPlayer::ReleaseTamedUnits() {
    // SetPlayer calls back RemoveUnit, which erases from the table: collect first.
    std::vector<IPlayerUnit*> tamed;
    for (const auto& [key, unit] : units_)
        if (unit->GetTamingLevel() != 0)
            tamed.push_back(unit);
    // While this count is above zero, RemoveUnit(CUnit&) parks entries instead of destroying them;
    // the collected pointers would dangle otherwise.
    ++unitWalks_;
    for (IPlayerUnit* unit : tamed) {
        // SetPlayer may lead to the table's reference being dropped, so the walk holds its own
        // until it has finished with the unit.
        unit->AddUnitRef();
        unit->SetPlayer(nullptr);
        // A unit that did not call back still leaves this player.
        RemoveUnit(unit);
        unit->ReleaseUnitRef();
    }
    // A count, not a flag, because walks can nest: the parked entries go only when the outermost
    // walk ends.
    if (--unitWalks_ == 0)
        leftUnits_.clear();
}

void CPlayer::SetParty(const CParty& party) {
    // These keys are looked up in the party's item manager, so they mean nothing once the party's
    // contents are replaced.
    activeItems_.clear();
    party_.CopyFrom(party);
}

void ReleaseObjectMap(std::map<std::int32_t, CBaseObject*>& table) {
    // Emptied before the releases: a release may reach back into the player.
    std::map<std::int32_t, CBaseObject*> held;
    held.swap(table);
    for (auto& entry : held)
        if (entry.second)
            entry.second->Release();
}

// Drops the record of what the client holds and raises every notice bit. The units and objects the
// player owns stay in place.
void CPlayer::ResendAll() {
    ReleaseObjectMap(effectTable_);
    ReleaseObjectMap(objectTable_);
    if (half_)
        half_->ForgetSent();
    pendingNotices = kAllNotices;
}

void CPlayer::ClearTables() {
    ReleaseObjects();
    ReleaseObjectMap(effectTable_);
    ReleaseObjectMap(objectTable_);
    // Each unit is taken away once; an entry the unit's call-back did not
    // erase is erased here, so a unit that does not call back cannot hang us.
    std::vector<IPlayerUnit*> units;
    for (const auto& [key, unit] : units_)
        units.push_back(unit);
    ++unitWalks_;
    for (IPlayerUnit* unit : units) {
        unit->AddUnitRef();
        unit->SetPlayer(nullptr);
        RemoveUnit(unit);
        unit->ReleaseUnitRef();
    }
    units_.clear();
    // An outer walk may still hold pointers to entries, so only the last one frees them. Clearing
    // gameUnits_ also destroys the entries of units that did not call back, since
    // RemoveUnit(IPlayerUnit*) leaves those there.
    if (--unitWalks_ == 0) {
        leftUnits_.clear();
        gameUnits_.clear();
    }
    activeItems_.clear();
    if (half_)
        half_->ForgetSent();
}

namespace {

// A game unit in a player's unit table.
class CGameUnitEntry : public IPlayerUnit {
public:
    // The entry only borrows the unit. References on the unit are counted through AddUnitRef and
    // ReleaseUnitRef, not by the entry's own lifetime.
    explicit CGameUnitEntry(CUnit& unit) : unit_(unit) {}
    std::int32_t GetUnitKey() const override { return unit_.GetKey(); }
    void AddUnitRef() override { unit_.AddRef(); }
    void ReleaseUnitRef() override { unit_.Release(); }
    void SetPlayer(CPlayer* player) override { unit_.SetPlayer(player); }
    // The tame state its half keeps; a unit without a half is wild.
    int GetTamingLevel() const override {
        CUnitSpecific* half = unit_.GetHalf();
        return half ? half->GetTameState() : 0;
    }
    // Any item the unit carries, in its slots or its backpack.
    bool CarriesQuestItem(std::int32_t questNumber) const override {
        std::vector<IUnitItem*> carried;
        std::vector<CSpell*> spells;
        unit_.CollectItems(carried, spells);
        for (IUnitItem* link : carried)
            if (const CItem* item = LinkedItem(link); item && IsQuestItemOf(item, questNumber))
                return true;
        return false;
    }
    CUnit& GetUnit() const { return unit_; }

private:
    CUnit& unit_;
};

} // namespace

// An entry already made for this key is used again, and the call below ignores a unit that is
// still in the table.
void CPlayer::AddUnit(CUnit& unit) {
    auto& entry = gameUnits_[unit.GetKey()];
    if (!entry)
        entry = std::make_unique<CGameUnitEntry>(unit);
    AddUnit(entry.get());
}

// Units come out by ascending key; table entries that do not wrap a game unit are left out.
void CPlayer::GetUnits(std::vector<CUnit*>& out) {
    out.clear();
    for (const auto& [key, unit] : units_)
        if (auto* entry = dynamic_cast<CGameUnitEntry*>(unit))
            out.push_back(&entry->GetUnit());
}

void CPlayer::RemoveUnit(CUnit& unit) {
    auto found = gameUnits_.find(unit.GetKey());
    if (found == gameUnits_.end())
        return;
    IPlayerUnit* entry = found->second.get();
    // The entry moves here before its place in gameUnits_ is erased, so it outlives the removal
    // below. Outside a walk it is destroyed at the end of this call; during one it waits for the
    // walk to end.
    leftUnits_.push_back(std::move(found->second));
    gameUnits_.erase(found);
    RemoveUnit(entry);
    if (unitWalks_ == 0)
        leftUnits_.clear();
}

// Links without an item behind them are dropped before the list reaches the half.
void CPlayer::AddObjects(const std::vector<IUnitItem*>& items) {
    std::vector<CBaseObject*> objects;
    for (IUnitItem* link : items)
        if (CBaseObject* item = LinkedItem(link))
            objects.push_back(item);
    AddObjects(objects, 0);
}

IUnitItem* CPlayer::GetHeroItem(std::int32_t unitId, HeroItemList list, int index) {
    CHeroRecord* hero = party_.FindHero(unitId);
    if (!hero || index < 0)
        return nullptr;
    // Any list other than the weapons or the quick items reads the hero's spells.
    const std::vector<CBaseObject*>& items = list == HeroItemList::kWeapons      ? hero->weapons
                                             : list == HeroItemList::kQuickItems ? hero->quickItems
                                                                                 : hero->spells;
    if (static_cast<std::size_t>(index) >= items.size())
        return nullptr;
    CBaseObject* object = items[static_cast<std::size_t>(index)];
    // A quick item counts only while some of it is left.
    if (list == HeroItemList::kQuickItems) {
        const auto* item = dynamic_cast<const CItem*>(object);
        if (!item || item->count <= 0)
            return nullptr;
    }
    return LinkItem(object);
}

void CPlayer::SendWeaponBroken(std::int32_t unitId, std::int32_t slot) {
    if (half_)
        half_->SendWeaponBroken(unitId, slot);
}

void CPlayer::OnUnitEvent(CUnit& unit, int code) {
    if (half_)
        half_->SendUnitEvent(unit.GetKey(), code);
}

bool CPlayer::IsOwnHero(const CUnit& unit) const {
    const auto& heroes = party_.GetHeroes();
    return !heroes.empty() && unit.GetKey() == heroes.front().unitId;
}

// Only the fall of the party's first hero counts. It is merely noted here and handled in
// HandleFallenHero, so several falls between two steps give one notice.
void CPlayer::OnOwnHeroFallen(CUnit& unit) {
    if (IsOwnHero(unit))
        heroFallen_ = true;
}

bool CPlayer::HandleFallenHero() {
    if (!heroFallen_)
        return false;
    // Cleared before the half is called, so a fall noted during that call is kept for the next
    // step. Without a half the fall is still used up and reported as true.
    heroFallen_ = false;
    if (half_)
        half_->OnPartyDefeated();
    return true;
}

// ------------------------------------------------------------ CPlayerManager

CBaseObject* CPlayerManager::CreateInstant(int type) {
    // No other type is made here; the casts from CBaseObject to CPlayer in this class rely on
    // that.
    return type == CPlayer::kTypeCode ? new CPlayer : nullptr;
}

CPlayer* CPlayerManager::CreatePlayer() {
    auto* player = static_cast<CPlayer*>(RegisterInstant(CPlayer::kTypeCode, -1));
    if (!player)
        return nullptr;
    // Without a half manager, or when it gives no CPlayerProtocol, the player is still returned,
    // only without a half.
    if (halves_) {
        CBaseObject* half = halves_->RegisterInstant(CPlayerProtocol::kHalfKind, -1);
        player->SetHalf(dynamic_cast<CPlayerProtocol*>(half));
    }
    player->AddRef();
    // Replaces the -1 that Reset leaves, so each new player has number 0 until it is given
    // another.
    player->SetNumber(0);
    return player;
}

// A player registered with another manager is refused too, since its key belongs to that manager's
// table.
bool CPlayerManager::SetPlayerKey(CPlayer* player, std::int32_t key) {
    if (!player || key < 0 || player->GetOwner() != this)
        return false;
    return RekeyInstant(player, key);
}

void CPlayerManager::SendEventToAll(std::int32_t event, std::int32_t value) {
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next())
        if (CPlayerProtocol* half = static_cast<CPlayer*>(object)->GetHalf())
            half->SendEvent(event, value);
}

void CPlayerManager::SendStringEventToAll(std::int32_t event, const std::string& text) {
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next())
        if (CPlayerProtocol* half = static_cast<CPlayer*>(object)->GetHalf())
            half->SendStringEvent(event, text);
}

// Numbers need not be unique, as new players share 0; the first match in the iterator's order is
// returned.
CPlayer* CPlayerManager::FindPlayerByNumber(std::int32_t number) {
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next())
        if (static_cast<CPlayer*>(object)->GetNumber() == number)
            return static_cast<CPlayer*>(object);
    return nullptr;
}

void ReleasePlayer(CPlayer* player) {
    if (player)
        player->Release();
}

// Builds the log line and always returns 0. The first %x takes the previous id, the second the
// current one, each cut to its low byte: "bad %x after %x" with 0x105 and 0x2a gives "bad 5 after
// 2a". A third %x or any other conversion is copied as it stands, and a null format gives an empty
// line.
int ReportProtocolError(const char* format, std::int32_t previousId, std::int32_t currentId) {
    // The text is one of the parsers' own; the ids go in by hand, so no
    // conversion but the two %x places is ever honoured.
    static const char kDigits[] = "0123456789abcdef";
    const std::uint32_t ids[2] = {static_cast<std::uint32_t>(previousId) & 0xFF,
                                  static_cast<std::uint32_t>(currentId) & 0xFF};
    std::string text;
    int used = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        // Reading p[1] stays within the string: p[0] is not the terminator, so p[1] is at worst
        // the terminator itself.
        if (p[0] == '%' && p[1] == 'x' && used < 2) {
            const std::uint32_t v = ids[used++];
            // Values below 16 get one digit, without a leading zero; the mask above rules out more
            // than two.
            if (v >= 16)
                text.push_back(kDigits[v >> 4]);
            text.push_back(kDigits[v & 15]);
            ++p;
        } else {
            text.push_back(*p);
        }
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    NetLogLine(text);
    return 0;
}
