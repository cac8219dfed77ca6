/*
 * Keeps a party's heroes, items, money, zone and variables, and turns them into a stream and back.
 * The party owns an item manager and a spell manager, and its lists hold counted references to
 * their objects, so the lists are emptied before the managers are taken down. Reading fills a
 * fresh party and swaps its contents in only when all went well, and copying a party is a write
 * followed by a read. Work on items goes through an installed support object that may be absent.
 * Init must run before items are made, and the methods that make them call it when needed.
 */
#include "players/party.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>

#include "foundation/base_manager.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "platform/ascii.h"
#include "players/party_items.h"
#include "services/log_channels.h"
#include "units/units_database.h"

namespace {

// Both pointers are shared by all parties, are null until set, and are not owned here, so whoever
// installs an object must keep it alive while parties use it.
IPartyItemSupport* g_itemSupport = nullptr;
IHeroOutfitter* g_outfitter = nullptr;

// The manager of a party while no item family is installed: it knows no item
// kind, so only forms without items are read.
class CNoItemManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CItemManager"; }
    int GetClassCode() const override { return 0; }
    CBaseObject* CreateInstant(int) override { return nullptr; }
};

// The money mask is a scramble of the money itself: the stored words never
// show the amount plainly, writing a party leaves the shared random sequence
// of the server world alone, and a party written twice gives the same bytes
// (a saved game saved again unchanged is the same file).
std::uint32_t MoneyMask(std::int32_t money) {
    // The work is done on unsigned words, where products wrap and shifts bring in zeros. The mask
    // is stored beside the masked money, so reading a party does not need this function.
    std::uint32_t x = static_cast<std::uint32_t>(money) ^ 0x5A5AA5A5u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // A zero mask would leave the amount in the clear.
    return x != 0 ? x : 0x5A5AA5A5u;
}

// A zero-terminated text; one cut short by the end of the data fails the stream.
std::string ReadText(CStream& stream) {
    // When the data ends early the part read so far is returned, so callers must test the stream
    // and not the text.
    std::string text;
    for (;;) {
        char c = 0;
        if (stream.Read(&c, 1) != 1) {
            stream.SetGood(false);
            return text;
        }
        if (c == 0)
            return text;
        text.push_back(c);
    }
}

// A count of entries of at least `entryBytes` each that the rest of the
// stream can hold; anything else fails the stream.
bool ReadCount(CStream& stream, std::int64_t entryBytes, std::int32_t& count) {
    if (stream.GetRemaining() < 4) {
        stream.SetGood(false);
        return false;
    }
    count = stream.ReadInt32();
    // The product is taken in 64 bits so that a large count cannot wrap past the test. With
    // entries of 4 bytes a count of 10 needs 40 more bytes in the stream. Callers size their lists
    // by this count, so the test also bounds the memory they take.
    if (count < 0 || static_cast<std::int64_t>(count) * entryBytes > stream.GetRemaining()) {
        stream.SetGood(false);
        return false;
    }
    return true;
}

// An empty entry is written as -1, which keeps the other entries at their positions. ReadKeys
// turns it back into an empty entry.
void WriteKeys(CStream& stream, const std::vector<CBaseObject*>& list) {
    stream.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const CBaseObject* item : list)
        stream.WriteInt32(item ? item->GetKey() : -1);
}

// Reads a list of item keys; keys that name no item of the manager leave the
// entry empty. Each item found gets one reference.
bool ReadKeys(CStream& stream, CBaseManager* manager, std::vector<CBaseObject*>& list) {
    std::int32_t count = 0;
    if (!ReadCount(stream, 4, count))
        return false;
    // The list must hold no references on entry, because assign drops old pointers without
    // releasing them. If the read fails midway, the references already taken stay in the list for
    // its owner to release.
    list.assign(static_cast<std::size_t>(count), nullptr);
    for (CBaseObject*& entry : list) {
        const std::int32_t key = stream.ReadInt32();
        CBaseObject* item = manager && key != -1 ? manager->FindInstant(key) : nullptr;
        if (item)
            item->AddRef();
        entry = item;
    }
    return stream.IsGood();
}

// Pools a newly made object that nobody holds.
void DropUnheld(CBaseObject* object) {
    // Taking and giving back one reference moves the count from 0 to 1 and back, so the object
    // ends through its normal release. An object that someone holds is left alone.
    if (object && object->GetRefCount() == 0) {
        object->AddRef();
        object->Release();
    }
}

} // namespace

// A party chooses its item manager in Init, so a support object installed later does not replace
// the manager of a party that is already set up.
void SetPartyItemSupport(IPartyItemSupport* support) {
    g_itemSupport = support;
}
IPartyItemSupport* GetPartyItemSupport() {
    return g_itemSupport;
}
void SetHeroOutfitter(IHeroOutfitter* outfitter) {
    g_outfitter = outfitter;
}
IHeroOutfitter* GetHeroOutfitter() {
    return g_outfitter;
}

// ---------------------------------------------------------------- CHeroRecord

CHeroRecord::CHeroRecord() = default;

CHeroRecord::~CHeroRecord() {
    ClearItems();
}

CHeroRecord::CHeroRecord(CHeroRecord&& other) noexcept {
    *this = std::move(other);
}

CHeroRecord& CHeroRecord::operator=(CHeroRecord&& other) noexcept {
    if (this == &other)
        return *this;
    // The record's own items are released first, since the moves below would overwrite the
    // pointers and lose their references. The references of the other record change hands without
    // a change of count.
    ClearItems();
    Assign(other);
    weapons = std::move(other.weapons);
    quickItems = std::move(other.quickItems);
    armour = std::move(other.armour);
    spells = std::move(other.spells);
    // A moved-from vector may still hold something as far as the standard promises. Clearing it
    // makes sure that the other record's destructor releases nothing that now belongs here.
    other.weapons.clear();
    other.quickItems.clear();
    other.armour.clear();
    other.spells.clear();
    return *this;
}

// Copies all but the four item lists, whose references need their own handling. The move
// operations rely on it, so a new plain field must be added here or it is lost when the hero
// vector moves its records.
void CHeroRecord::Assign(const CHeroRecord& other) {
    name = other.name;
    objectName = other.objectName;
    figureText = other.figureText;
    appearance1 = other.appearance1;
    appearance2 = other.appearance2;
    unitType = other.unitType;
    equippedUnitType = other.equippedUnitType;
    unitId = other.unitId;
    stats = other.stats;
    std::copy(std::begin(other.build), std::end(other.build), build);
    posture = other.posture;
    weaponSet = other.weaponSet;
    interfaceMark = other.interfaceMark;
    linkedUnit = other.linkedUnit;
    initiative = other.initiative;
}

void CHeroRecord::ReleaseList(std::vector<CBaseObject*>& list) {
    // Taken out first: a release may reach code that looks at the record.
    std::vector<CBaseObject*> held;
    held.swap(list);
    for (CBaseObject* item : held)
        if (item)
            item->Release();
}

void CHeroRecord::ClearItems() {
    ReleaseList(weapons);
    ReleaseList(quickItems);
    ReleaseList(armour);
    ReleaseList(spells);
}

// The list gets a duplicate made by the owner's managers, not the item passed in, and holds one
// reference to it. The result is that duplicate, or null when there was no item or none could be
// made.
CBaseObject* CHeroRecord::AddTo(CParty& owner, std::vector<CBaseObject*>& list, CBaseObject* item) {
    if (!item)
        return nullptr;
    CBaseObject* copy = owner.DuplicateItem(*item);
    if (!copy)
        return nullptr;
    copy->AddRef();
    list.push_back(copy);
    return copy;
}

void CHeroRecord::RemoveFrom(std::vector<CBaseObject*>& list, CBaseObject* item) {
    auto found = std::find(list.begin(), list.end(), item);
    // Null is tested as well because an empty entry in the list would match it, and there is
    // nothing to release for such an entry.
    if (found == list.end() || !item)
        return;
    list.erase(found);
    item->Release();
}

void CHeroRecord::CopyItemsFrom(const CHeroRecord& other, CParty& owner) {
    // The other record must not be this one, since its lists are emptied here before they are
    // read.
    ClearItems();
    const std::pair<const std::vector<CBaseObject*>*, std::vector<CBaseObject*>*> lists[] = {
        {&other.weapons, &weapons},
        {&other.quickItems, &quickItems},
        {&other.armour, &armour},
        {&other.spells, &spells}};
    for (const auto& [from, to] : lists)
        for (CBaseObject* item : *from) {
            // An item that cannot be duplicated leaves an empty entry, so the copied lists keep
            // the length and positions of the originals.
            CBaseObject* copy = item ? owner.DuplicateItem(*item) : nullptr;
            if (copy)
                copy->AddRef();
            to->push_back(copy);
        }
}

// Spells count towards the weight like the other three lists. Without item support the result is
// 0.
float CHeroRecord::GetEncumbrance() const {
    IPartyItemSupport* support = GetPartyItemSupport();
    float total = 0.0f;
    if (!support)
        return total;
    for (const std::vector<CBaseObject*>* list : {&weapons, &quickItems, &spells, &armour})
        for (const CBaseObject* item : *list)
            if (item)
                total += support->GetItemWeight(*item);
    return total;
}

// ReadForm uses this to refuse a hero count that the data cannot hold, so it must not exceed the
// true least size, or good parties are refused. The fixed parts come to 38 bytes plus the
// statistics image, and all later additions to 18 more.
std::int64_t CHeroRecord::MinimumBytes(std::int32_t version) {
    // Six texts of at least their zero byte, the unit id, the statistics
    // image, the build and four list counts; then the later additions.
    std::int64_t n = 6 + 4 + static_cast<std::int64_t>(CUnitStats::ImageLengthForVersion(version)) + 12 + 16;
    // Posture and weapon set take four bytes each and the interface mark takes one.
    if (version >= kPartyPostureVersion)
        n += 9;
    if (version >= kPartyLinkedUnitVersion)
        n += 4;
    if (version >= kPartyInitiativeVersion)
        n += 4;
    if (version >= kPartyEquippedTypeVersion)
        n += 1;
    return n;
}

// All fields are written whatever version the stream carries, so the result must be read with the
// newest version. The order here is the format and must match Read.
void CHeroRecord::Write(CStream& stream) const {
    stream.WriteCString(name.c_str());
    stream.WriteCString(figureText.c_str());
    stream.WriteCString(appearance1.c_str());
    stream.WriteCString(appearance2.c_str());
    stream.WriteCString(unitType.c_str());
    stream.WriteInt32(unitId);
    stats.Save(stream);
    for (float b : build)
        stream.WriteFloat(b);
    WriteKeys(stream, weapons);
    WriteKeys(stream, quickItems);
    WriteKeys(stream, armour);
    WriteKeys(stream, spells);
    stream.WriteCString(objectName.c_str());
    stream.WriteInt32(posture);
    stream.WriteInt32(weaponSet);
    stream.WriteUInt8(interfaceMark);
    stream.WriteInt32(linkedUnit);
    stream.WriteInt32(initiative);
    stream.WriteCString(equippedUnitType.c_str());
}

bool CHeroRecord::Read(CStream& stream, CParty& owner) {
    const std::int32_t version = stream.GetVersion();
    ClearItems();
    // These values stand for fields that an older form does not hold. They are set first, and the
    // version tests below replace those that are present.
    posture = 2;
    weaponSet = 0;
    interfaceMark = 0;
    linkedUnit = -1;
    initiative = 1;
    name = ReadText(stream);
    figureText = ReadText(stream);
    appearance1 = ReadText(stream);
    appearance2 = ReadText(stream);
    unitType = ReadText(stream);
    // A form too old to store the equipped type counts as equipped for its unit type.
    equippedUnitType = unitType;
    unitId = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    // An older, shorter image leaves the rest as a reset block has it.
    stats.Reset();
    if (!stats.Load(stream)) {
        stream.SetGood(false);
        return false;
    }
    for (float& b : build)
        b = stream.ReadFloat();
    // The keys are looked up in the owner's item manager, so its objects must be loaded before any
    // hero is read. ReadForm sees to that.
    CBaseManager* manager = owner.GetItemManager();
    for (std::vector<CBaseObject*>* list : {&weapons, &quickItems, &armour, &spells})
        if (!ReadKeys(stream, manager, *list))
            return false;
    objectName = ReadText(stream);
    if (version >= kPartyPostureVersion) {
        posture = stream.ReadInt32();
        weaponSet = stream.ReadInt32();
        interfaceMark = stream.ReadUInt8();
    }
    if (version >= kPartyLinkedUnitVersion)
        linkedUnit = stream.ReadInt32();
    if (version >= kPartyInitiativeVersion)
        initiative = stream.ReadInt32();
    if (version >= kPartyEquippedTypeVersion)
        equippedUnitType = ReadText(stream);
    return stream.IsGood();
}

// --------------------------------------------------------------------- CParty

CParty::CParty() = default;

CParty::~CParty() {
    // The spell manager is left stopped, since Done takes it down right afterwards and a fresh
    // start would be wasted.
    if (IsInitialised())
        Clear(true, true);
    Done();
}

int CParty::Init() {
    // Setting up again first takes down what the party holds: its items and
    // heroes' items belong to the managers about to be replaced.
    Done();
    IPartyItemSupport* support = GetPartyItemSupport();
    itemManager_ = support ? support->CreateItemManager(*this) : nullptr;
    if (!itemManager_) {
        itemManager_ = std::make_unique<CNoItemManager>();
        itemManager_->Init();
    }
    spellManager_ = std::make_unique<CSpellManager>();
    spellManager_->Init();
    spellConstructor_ = std::make_unique<CSpellConstructor>();
    spellConstructor_->Init();
    spellConstructor_->SetManager(spellManager_.get());
    AttachManagers();
    Clear(true);
    return 1;
}

// Runs after each step that makes, restarts or swaps the managers, so that the support object
// knows which party a manager now serves.
void CParty::AttachManagers() {
    if (IPartyItemSupport* support = GetPartyItemSupport(); support && itemManager_)
        support->AttachItemManager(*itemManager_, *this);
}

void CParty::Done() {
    // Heroes and party items give back their references while the managers that made the objects
    // still exist.
    heroes_.clear();
    ClearItems();
    if (spellConstructor_) {
        // The constructor is parted from the spell manager before either goes, so it does not keep
        // a pointer to a manager that is about to be destroyed.
        spellConstructor_->SetManager(nullptr);
        spellConstructor_->Done();
    }
    spellConstructor_.reset();
    // Items may hold spells: the items go first.
    if (itemManager_)
        itemManager_->Done();
    itemManager_.reset();
    if (spellManager_)
        spellManager_->Done();
    spellManager_.reset();
}

void CParty::ClearItems() {
    std::vector<CBaseObject*> held;
    held.swap(items_);
    for (CBaseObject* item : held)
        if (item)
            item->Release();
}

void CParty::Clear(bool withVariables, bool keepSpellsStopped) {
    heroes_.clear();
    ClearItems();
    if (itemManager_) {
        // Done followed by Init empties the manager but keeps the manager object itself, so
        // pointers to it stay good.
        itemManager_->Done();
        itemManager_->Init();
    }
    if (spellManager_) {
        // The constructor is taken off the manager while that restarts, and put back only if the
        // manager runs again.
        if (spellConstructor_)
            spellConstructor_->SetManager(nullptr);
        spellManager_->Done();
        if (!keepSpellsStopped) {
            spellManager_->Init();
            if (spellConstructor_)
                spellConstructor_->SetManager(spellManager_.get());
        }
    }
    AttachManagers();
    if (withVariables)
        variables_.Clear();
    zone_.clear();
    entryPoint_ = 0;
    money_ = 0;
}

void CParty::Write(CStream& stream, bool withVariables) const {
    stream.WriteCString(zone_.c_str());
    stream.WriteInt32(entryPoint_);
    if (itemManager_ && spellManager_) {
        // The calls alternate between the two managers, and ReadForm loads in the same order. A
        // change here must be made there too.
        itemManager_->SaveInstants(stream);
        spellManager_->SaveInstants(stream);
        itemManager_->SaveObjects(stream);
        spellManager_->SaveObjects(stream);
    } else {
        // An uninitialised party is an empty one.
        stream.WriteInt32(0);
        stream.WriteInt32(0);
        // One round stands for each manager: an end mark and a zero byte take the place of its
        // saved objects.
        for (int i = 0; i < 2; ++i) {
            stream.WriteInt32(CBaseManager::kEndOfObjects);
            stream.WriteUInt8(0);
        }
    }
    WriteKeys(stream, items_);
    stream.WriteInt32(static_cast<std::int32_t>(heroes_.size()));
    for (const CHeroRecord& hero : heroes_)
        hero.Write(stream);
    if (withVariables)
        variables_.Save(stream);
    // The masked money goes first and the mask second. A reader gets the amount by combining the
    // two words with exclusive or: for money 5 and mask m, (5 ^ m) ^ m is 5 again.
    const std::uint32_t mask = MoneyMask(money_);
    stream.WriteUInt32(static_cast<std::uint32_t>(money_) ^ mask);
    stream.WriteUInt32(mask);
}

// A failure leaves the party partly filled, so this is meant for a fresh party that can be thrown
// away. Both managers must exist, as they are used without a test.
bool CParty::ReadForm(CStream& stream, bool withVariables) {
    const std::int32_t version = stream.GetVersion();
    zone_ = ReadText(stream);
    entryPoint_ = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    if (!itemManager_->LoadInstants(stream) || !spellManager_->LoadInstants(stream))
        return false;
    if (!itemManager_->LoadObjects(stream) || !spellManager_->LoadObjects(stream))
        return false;
    if (!ReadKeys(stream, itemManager_.get(), items_))
        return false;
    std::int32_t heroCount = 0;
    // The count is tested against the least size of a hero before the vector grows, so a wild
    // count in the data cannot ask for huge amounts of memory.
    if (!ReadCount(stream, CHeroRecord::MinimumBytes(version), heroCount))
        return false;
    heroes_.resize(static_cast<std::size_t>(heroCount));
    for (CHeroRecord& hero : heroes_)
        if (!hero.Read(stream, *this))
            return false;
    if (withVariables && !variables_.Load(stream))
        return false;
    // Older forms hold the plain amount in this word. From the masked version on, a second word
    // with the mask follows.
    money_ = stream.ReadInt32();
    if (version >= kPartyMaskedMoneyVersion)
        money_ ^= stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    // Objects that no list refers to are dropped only now, when the heroes and the party have
    // taken their references; earlier, items still to be claimed would go too. The items go before
    // the spells because an item may hold a spell.
    itemManager_->ReleaseUnreferenced();
    spellManager_->ReleaseUnreferenced();
    return true;
}

bool CParty::Read(CStream& stream, bool withVariables) {
    // The data goes into a separate party, so a failed read leaves this one as it was. After the
    // swap the old contents sit in the fresh party and are taken down by its destructor. Without
    // variables, this party keeps its own.
    CParty fresh;
    fresh.Init();
    if (!fresh.ReadForm(stream, withVariables)) {
        stream.SetGood(false);
        return false;
    }
    TakeFrom(fresh, withVariables);
    return true;
}

void CParty::OpenLinkedZones(const IPartyZoneList& zones) {
    constexpr std::int32_t kEdgeZone = 1;
    constexpr std::int32_t kGameZone = 0;
    // Zones are opened only from an edge zone. In a zone of any other kind the call does nothing.
    if (zones.GetZoneKind(zone_) != kEdgeZone)
        return;
    for (const std::string& linked : zones.GetLinkedZones(zone_)) {
        if (zones.GetZoneKind(linked) != kGameZone)
            continue;
        const std::string key = "z." + linked;
        // For a linked zone "abc" the variable is "z.abc". It is set to 1 only while it is 0, so a
        // value given to it earlier is kept.
        if (variables_.Get(key) == 0.0f)
            variables_.Set(key, 1.0f);
    }
}

bool CParty::Serialize(CTaggedArchive& archive, int tag) {
    CMemoryStream form;
    if (!archive.IsLoading()) {
        Write(form, true);
        archive.SerializeStream(tag, form);
        return true;
    }
    // A missing record leaves the form empty, which no read accepts.
    archive.SerializeStream(tag, form);
    if (!archive.IsGood())
        return false;
    // The form takes the archive's version, because Read decides by it which fields to expect, and
    // it is then read from the start.
    form.SetVersion(archive.GetVersion());
    form.Seek(0);
    return Read(form, true);
}

// The lists and the managers behind them are swapped together, so the item pointers stay valid and
// no reference count changes. Variables stay with their own party unless they are asked for.
void CParty::TakeFrom(CParty& other, bool withVariables) {
    std::swap(itemManager_, other.itemManager_);
    std::swap(spellManager_, other.spellManager_);
    std::swap(spellConstructor_, other.spellConstructor_);
    std::swap(heroes_, other.heroes_);
    std::swap(items_, other.items_);
    std::swap(money_, other.money_);
    std::swap(zone_, other.zone_);
    std::swap(entryPoint_, other.entryPoint_);
    if (withVariables)
        std::swap(variables_, other.variables_);
    // The managers have changed parties, so both sides have to be attached to their new owners.
    AttachManagers();
    other.AttachManagers();
}

void CParty::CopyFrom(const CParty& other) {
    if (&other == this)
        return;
    CMemoryStream stream;
    // Write uses the newest layout, so the stream must say so, or Read would leave out the later
    // fields.
    stream.SetVersion(kNewestStreamVersion);
    other.Write(stream, true);
    stream.Seek(0);
    // A copy that cannot be read back leaves this party empty, variables included, rather than
    // with its old contents.
    if (!Read(stream, true))
        Clear(true);
}

CBaseObject* CParty::DuplicateItem(const CBaseObject& item) {
    IPartyItemSupport* support = GetPartyItemSupport();
    if (!support)
        return nullptr;
    // The managers are passed by reference below, so the party has to be set up first. The result
    // carries no reference taken here; callers that keep it must add one.
    if (!IsInitialised())
        Init();
    return support->DuplicateItem(item, *itemManager_, *spellManager_);
}

CBaseObject* CParty::AddItem(CBaseObject* item, bool takeCount, bool merge) {
    IPartyItemSupport* support = GetPartyItemSupport();
    if (!item || !support)
        return nullptr;
    // Joining a stack of 3 to a held stack of 5 gives 8 with takeCount and 6 without it. The item
    // passed in is not kept or changed. The result is the held stack or the new copy.
    const std::int32_t count = takeCount ? support->GetItemCount(*item) : 1;
    if (merge)
        for (CBaseObject* held : items_)
            if (held && support->ItemsEqual(*held, *item)) {
                // A stack whose count would pass what a count can hold is
                // left as it is: the items start a stack of their own.
                const std::int64_t merged = std::int64_t{support->GetItemCount(*held)} + count;
                if (merged > std::numeric_limits<std::int32_t>::max())
                    continue;
                support->SetItemCount(*held, static_cast<std::int32_t>(merged));
                return held;
            }
    CBaseObject* copy = DuplicateItem(*item);
    if (!copy)
        return nullptr;
    // The count is set even for a single item, since the duplicate of a stack of 3 must start as 1
    // when takeCount is off.
    support->SetItemCount(*copy, count);
    copy->AddRef();
    items_.push_back(copy);
    return copy;
}

CBaseObject* CParty::RemoveItem(CBaseObject* item, bool all) {
    auto found = item ? std::find(items_.begin(), items_.end(), item) : items_.end();
    if (found == items_.end())
        return nullptr;
    IPartyItemSupport* support = GetPartyItemSupport();
    // Without item support the count is taken as 1, so the branch that uses the support pointer is
    // entered only when there is one.
    const std::int32_t count = support ? support->GetItemCount(*item) : 1;
    if (count > 1 && !all) {
        // One piece leaves the stack, say from 3 to 2, and the item is returned to show that it is
        // still held. Null means that the entry is gone or was not there.
        support->SetItemCount(*item, count - 1);
        return item;
    }
    items_.erase(found);
    item->Release();
    return nullptr;
}

void CParty::RemoveQuestItems() {
    // The loop runs from the end because each removal shifts the later entries down; going forward
    // would skip the one after it. The whole stack is removed, so the entry itself goes.
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i] && items_[i]->GetClassCode() == kQuestItemClassCode)
            RemoveItem(items_[i], true);
}

CHeroRecord* CParty::FindHero(std::int32_t unitId) {
    // The first match wins. Heroes without an object name share the id -1, so that id does not
    // tell them apart. The pointer is good only until the hero list changes.
    for (CHeroRecord& hero : heroes_)
        if (hero.unitId == unitId)
            return &hero;
    return nullptr;
}

int CParty::RemoveHero(std::int32_t unitId) {
    for (auto it = heroes_.begin(); it != heroes_.end(); ++it)
        if (it->unitId == unitId) {
            // The loop must end here, because erasing makes the iterator invalid. The hero's items
            // are released along with the record.
            heroes_.erase(it);
            return 1;
        }
    return 0;
}

CHeroRecord* CParty::AddHero(const std::string& objectName, const std::string& unitType,
                             const std::string& name) {
    if (!IsInitialised())
        Init();
    CHeroRecord& hero = heroes_.emplace_back();
    hero.objectName = objectName;
    hero.unitId = objectName.empty() ? -1 : NameToObjectId(objectName);
    hero.unitType = unitType;
    hero.name = name;
    // The result is not used: a hero whose type is unknown still joins, only without equipment.
    EquipHero(hero);
    // The pointer refers into the hero vector, so adding or removing a hero can make it invalid.
    return &hero;
}

bool CParty::EquipHero(CHeroRecord& record) {
    IHeroOutfitter* outfitter = GetHeroOutfitter();
    HeroPrototype prototype;
    // Unit types come from party files and peers: an unknown one equips nothing.
    if (!outfitter || !outfitter->FindPrototype(record.unitType, prototype)) {
        ConsoleLog << "Can't find prototype \"" << record.unitType << "\"." << std::endl;
        return false;
    }
    if (!IsInitialised())
        Init();
    // The looks, statistics and build are set before the equipment is looked up. If that lookup
    // fails, they stay changed while the equipped type keeps its old value.
    record.figureText = prototype.figureText;
    outfitter->CreateHeroStats(record.unitType, record.stats);
    std::copy(std::begin(prototype.build), std::end(prototype.build), record.build);
    HeroEquipment equipment;
    if (!outfitter->GetPrototypeEquipment(record.unitType, equipment))
        return false;
    IPartyItemSupport* support = GetPartyItemSupport();
    // The made items are added to what the record already holds, since nothing is cleared here.
    // Empty weapon texts and "none" in any letter case mean no weapon. Without item support the
    // hero still counts as equipped.
    if (support) {
        for (const std::string& text : equipment.armour)
            AddMade(support->CreateItem(*itemManager_, text), record.armour);
        for (const std::string& text : equipment.weapons)
            if (!text.empty() && !AsciiEqualNoCase(text, "none"))
                AddMade(support->CreateItem(*itemManager_, text), record.weapons);
        for (const std::string& descriptor : equipment.spells)
            AddMade(support->CreateSpellItem(*itemManager_, *spellManager_, descriptor), record.spells);
    }
    record.equippedUnitType = record.unitType;
    return true;
}

void CParty::AddMade(CBaseObject* made, std::vector<CBaseObject*>& list) {
    if (!made)
        return;
    // The hero holds a copy; the item made from the text is not kept.
    if (CBaseObject* copy = DuplicateItem(*made)) {
        copy->AddRef();
        list.push_back(copy);
    }
    // This runs even when no copy could be made, so the item made from the text does not stay
    // behind in the manager.
    DropUnheld(made);
}

int CParty::ApplyHeroKit(CHeroRecord& record) {
    // Spells and weapons go before the kit is looked up, so a type without a kit ends up with
    // neither. Armour and quick items stay, and the quick items of the kit are added to them.
    CHeroRecord::ReleaseList(record.spells);
    CHeroRecord::ReleaseList(record.weapons);
    const HeroPresetRecord* kit = GetUnitsDatabase().FindHeroPreset(record.unitType);
    if (!kit)
        return 0;
    if (!IsInitialised())
        Init();
    if (IPartyItemSupport* support = GetPartyItemSupport()) {
        for (const std::string& descriptor : kit->spells)
            AddMade(support->CreateSpellItem(*itemManager_, *spellManager_, descriptor), record.spells);
        for (const std::string& text : kit->quickItems)
            AddMade(support->CreateItem(*itemManager_, text), record.quickItems);
        for (const std::string& text : kit->weapons)
            AddMade(support->CreateItem(*itemManager_, text), record.weapons);
    }
    // The kit's money is added to what the party has, and its experience to what the hero has, so
    // applying a kit twice gives both twice.
    money_ += kit->money;
    record.stats.AddRawExperience(kit->startExperience);
    record.equippedUnitType = record.unitType;
    return 1;
}
