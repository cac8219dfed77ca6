/*
 * Keeps the campaign's party presets, traders and numbered parties, and moves them in and out of
 * the scenario save. A party passes through a preset as a memory stream, written back under the
 * current name and read out under the next one. Traders are made from a fixed table, gather the
 * records that carry their bit, and turn these into goods only when a restock is called.
 * SerializeRoot describes the save in both directions, and Load fills a separate object that is
 * swapped in only after everything has been read. Presets and traders are reference counted, while
 * stored parties are owned by their map.
 */
#include "players/game_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"

namespace {

// The default traders: number, item trade, spell trade, whether prices are free.
struct DefaultTrader {
    std::int32_t number;
    std::uint8_t items, spells;
    bool free;
};

constexpr DefaultTrader kSinglePlayerTraders[] = {
    {1, 1, 0, false}, {2, 0, 1, false}, {3, 1, 1, false}, {4, 1, 1, false}, {5, 1, 1, true}};
// There is no number 2 here, so after CreateDefaultTraders(true) FindTrader(2) returns null.
// Number 5 has the ordinary price factors, unlike in the single-player table.
constexpr DefaultTrader kMultiplayerTraders[] = {
    {1, 1, 1, false}, {3, 1, 1, false}, {4, 1, 1, false}, {5, 1, 1, false}};
// These fill the first nine of a trader's ten factors. The tenth keeps the zero it was initialised
// with.
constexpr float kPriceFactors[9] = {1.0f, 0.5f, 0.2f, 0.1f, 1.0f, 0.5f, 0.2f, 0.1f, 0.2f};

// Every made item goes into the assortment; the list's references go.
void Stock(CParty& party, ItemList& made) {
    for (CObjectRef& ref : made)
        party.AddItem(ref.Get(), true, true);
    made.clear();
}

// A party written with or without its variables into a memory stream of the
// archive's version, or read back from one.
void WriteParty(const CParty& party, CMemoryStream& stream, bool withVariables) {
    party.Write(stream, withVariables);
}

} // namespace

// ---- assortments ----

CAssortment::CAssortment() {
    party.Init();
}

CAssortment::~CAssortment() {
    // The body runs before the members are destroyed, so the party and its managers still exist
    // while the constructor drops its unfinished item and lets go of its manager.
    constructor.CancelCreateItem();
    constructor.SetManager(nullptr);
}

CItemManager* CAssortment::GetItemManager() {
    // The cast gives null when the party's item manager is absent or of another class, so callers
    // must allow for null.
    return dynamic_cast<CItemManager*>(party.GetItemManager());
}

// ---- traders ----

void CTrader::FillInstructions() {
    // Trader n owns bit n-1 of the masks: number 5 gives 1 << 4 = 16. The subtraction and the & 31
    // are done unsigned, so the shift stays within 0 to 31 for any number. The bit therefore
    // repeats every 32 numbers, and 33 would share the bit of 1.
    const std::int32_t bit = std::int32_t(1u << ((std::uint32_t(number) - 1u) & 31u));
    const ItemsDatabase& db = GetItemsDatabase();
    std::vector<std::string> names;
    CItemManager::GetWeaponNames(names);
    for (const std::string& name : names)
        if (const WeaponPrototype* p = db.FindWeaponPrototype(name); p && (p->traderMask & bit))
            itemSet.AddWeapon(p);
    CItemManager::GetArmorNames(names);
    for (const std::string& name : names)
        if (const ArmorPrototype* p = db.FindArmorPrototype(name); p && (p->traderMask & bit))
            itemSet.AddArmor(p);
    CItemManager::GetQuickItemNames(names);
    for (const std::string& name : names)
        if (const QuickItemPrototype* p = db.FindQuickItemPrototype(name); p && (p->traderMask & bit))
            itemSet.AddQuickItem(p);
    CItemManager::GetMaterialNames(names);
    for (const std::string& name : names)
        if (const ItemMaterial* m = db.FindMaterial(name); m && (m->traderMask & bit))
            itemSet.SetMaterial(m, 20, 50);

    const SpellsDatabase& spellsDb = GetSpellsDatabase();
    CSpellManager::GetSpellPrototypeNames(names);
    for (const std::string& name : names) {
        // Spells take two lookups, from name to identifier and from identifier to prototype. A
        // name that fails either one is skipped, as is one whose mask lacks the bit. Runes below
        // go the same way through their code.
        const char* identifier = CSpellManager::FindPrototypeIdentifier(name);
        const SpellPrototype* p = identifier ? spellsDb.FindSpellPrototype(identifier) : nullptr;
        if (p && (p->traderMask & bit))
            spellSet.AddSpell(p);
    }
    CSpellManager::GetRuneNames(names);
    for (const std::string& name : names) {
        const char* code = CSpellManager::FindRuneCode(name);
        const SpellRune* r = code ? spellsDb.FindSpellRune(code) : nullptr;
        if (r && (r->traderMask & bit))
            spellSet.AddRune(r);
    }
}

void CTrader::RestockItems() {
    if (!itemTrade)
        return;
    // The old goods go first, so a restock replaces the assortment instead of adding to it. The
    // return above leaves a trader without item trade untouched. restockPending is not changed
    // here.
    items.party.Clear(true);
    ItemList made;
    itemSet.RollMaterialStock();
    itemSet.MakeWeaponStock(40, 50, made);
    itemSet.MakeArmorStock(40, 50, made);
    itemSet.MakeQuickItemStock(40, 50, made);
    itemSet.MakeWeaponInstructions(1, 3, made);
    itemSet.MakeArmorInstructions(1, 3, made);
    itemSet.MakeQuickItemInstructions(1, 3, made);
    itemSet.MakeMaterials(20, 50, made);
    Stock(items.party, made);
}

void CTrader::RestockSpells() {
    if (!spellTrade)
        return;
    // Works as RestockItems does, but with the spell set and its own party, so either assortment
    // can be renewed without the other.
    spells.party.Clear(true);
    ItemList made;
    spellSet.MakeSpellContainers(40, 50, made);
    spellSet.MakeSpellPrototypes(1, 3, made);
    spellSet.MakeRunes(20, 50, made);
    Stock(spells.party, made);
}

void CTrader::Serialize(CTaggedArchive& archive) {
    archive.SerializeInt32(1, number);
    archive.SerializeUInt8(2, itemTrade);
    archive.SerializeUInt8(3, spellTrade);
    // The factors are stored as raw bytes, all ten floats in one field, so changing kPriceFactors
    // or the element type changes the stored form.
    archive.SerializeData(4, priceFactors.data(), int(sizeof priceFactors));
    CMemoryStream form;
    if (!archive.IsLoading()) {
        // The four parts share one stream with nothing between them here to mark where each
        // begins. They must be read back in exactly this order: item party, spell party, item set,
        // spell set.
        WriteParty(items.party, form, false);
        WriteParty(spells.party, form, false);
        itemSet.Write(form);
        spellSet.Write(form);
        archive.SerializeStream(5, form);
    } else {
        archive.SerializeStream(5, form);
        // The version has to be set and the stream rewound before the first Read, since the parts
        // are decoded from the start of the form.
        form.SetVersion(archive.GetVersion());
        form.Seek(0);
        itemSet.Clear();
        spellSet.Clear();
        // The && chain stops at the first part that fails, so later parts are not read from a
        // wrong position. The result is kept for IsWhole, by which SerializeRoot rejects a damaged
        // trader.
        whole_ = items.party.Read(form, false) && spells.party.Read(form, false) && itemSet.Read(form) &&
                 spellSet.Read(form);
    }
    archive.SerializeUInt8(6, restockPending);
}

// ---- presets ----

CPartyPreset::CPartyPreset() {
    party.Init();
}

void CPartyPreset::Serialize(CTaggedArchive& archive) {
    archive.SerializeStdString(1, name);
    // The result counts only when loading. Saving leaves whole_ as it was.
    const bool read = party.Serialize(archive, 2);
    if (archive.IsLoading())
        whole_ = read;
}

CRefObject* NewGameDataRecord() {
    // The object is returned without AddRef. SerializeRoot takes the list's reference once it has
    // accepted the object.
    return new CTrader;
}

CRefObject* NewPartyRecord() {
    return new CPartyPreset;
}

void RegisterGameDataArchiveClasses() {
    // SerializeRoot casts each object it reads to CTrader or CPartyPreset and fails the load
    // otherwise, so each class number must stay paired with its own maker.
    RegisterArchiveClass(CTrader::kArchiveClass, NewGameDataRecord);
    RegisterArchiveClass(CPartyPreset::kArchiveClass, NewPartyRecord);
}

// ---- game data ----

CGameData::CGameData() = default;

CGameData::~CGameData() {
    ReleaseAll();
}

// Gives back the one reference each list holds before dropping the pointers; the map destroys its
// parties itself. The preset names, kept records and party counter stay, and Reset clears those.
void CGameData::ReleaseAll() {
    for (CPartyPreset* p : presets_)
        p->ReleaseRef();
    presets_.clear();
    for (CTrader* t : traders_)
        t->ReleaseRef();
    traders_.clear();
    parties_.clear();
}

void CGameData::Reset() {
    ReleaseAll();
    kept_.clear();
    keptWord_ = 0;
    nextPreset_.clear();
    currentPreset_.clear();
    // Numbering starts at 1 because GetPartyByNumber takes 0 to mean an empty party.
    nextPartyNumber_ = 1;
}

std::int32_t CGameData::NewPartyNumber() {
    // This only hands out a number. Nothing is stored under it until StorePartyByNumber is called.
    return nextPartyNumber_++;
}

bool CGameData::GetPartyByNumber(std::int32_t number, CParty& party) const {
    if (number == 0) {
        party.Clear(true);
        return true;
    }
    auto it = parties_.find(number);
    // For an unknown number the caller's party is left as it was. The lookup uses find, so asking
    // does not create an entry.
    if (it == parties_.end())
        return false;
    party.CopyFrom(*it->second);
    return true;
}

bool CGameData::StorePartyByNumber(std::int32_t number, const CParty& party) {
    // operator[] makes a null entry for a new number, which is filled with an initialised party
    // before the copy. A number already present keeps its party object and has its contents
    // overwritten.
    std::unique_ptr<CParty>& stored = parties_[number];
    if (!stored) {
        stored = std::make_unique<CParty>();
        stored->Init();
    }
    stored->CopyFrom(party);
    return true;
}

void CGameData::ResetPresets() {
    for (CPartyPreset* p : presets_)
        p->ReleaseRef();
    presets_.clear();
    nextPreset_.clear();
    currentPreset_.clear();
    AddPreset("");
    // AddPreset appends, so back() is the preset just made. The party lives inside that heap
    // object, not in the vector, so the reference does not depend on the vector's storage.
    CParty& party = presets_.back()->party;
    party.AddHero("Hero", "Human Hero", "");
    party.SetZone("gz1g");
    party.SetEntryPoint(0);
    party.GetVariables().Set("gtime", 6.0f);
}

void CGameData::AddPreset(const std::string& name) {
    auto* preset = new CPartyPreset;
    // This is the reference the list owns; RemovePreset, ResetPresets and ReleaseAll each give it
    // back. Names are not checked for duplicates, and ChoosePreset finds the first preset of a
    // name.
    preset->AddRef();
    preset->name = name;
    presets_.push_back(preset);
}

void CGameData::RemovePreset(const std::string& name) {
    // A partition keeps the removed pointers intact at the tail, where std::remove would leave
    // unspecified values, so each one can be released exactly once before the erase. Being stable,
    // it also keeps the order of the rest, on which ChoosePreset depends.
    auto gone = std::stable_partition(presets_.begin(), presets_.end(),
                                      [&name](const CPartyPreset* p) { return p->name != name; });
    for (auto it = gone; it != presets_.end(); ++it)
        (*it)->ReleaseRef();
    presets_.erase(gone, presets_.end());
}

// An exact match wins, searched from the front. Otherwise the last preset with an empty name
// serves as the fallback. With presets A, unnamed, B, unnamed, asking for B gives the third and
// asking for C gives the fourth. Null means there is neither a match nor an unnamed preset.
CPartyPreset* CGameData::ChoosePreset(const std::string& name) const {
    for (CPartyPreset* p : presets_)
        if (p->name == name)
            return p;
    for (auto it = presets_.rbegin(); it != presets_.rend(); ++it)
        if ((*it)->name.empty())
            return *it;
    return nullptr;
}

CParty* CGameData::FindPreset(const std::string& name) {
    // The fallback applies here too, so a non-null result does not prove that a preset of this
    // name exists. The pointer is into the preset and lasts only as long as that preset does.
    CPartyPreset* p = ChoosePreset(name);
    return p ? &p->party : nullptr;
}

void CGameData::StorePartyPreset(const CParty& party) {
    // The target is the preset last loaded, not the next one. When switching, store before calling
    // LoadPartyPreset, which moves currentPreset_ on; otherwise the party would be written over
    // the preset being switched to.
    if (CPartyPreset* target = ChoosePreset(currentPreset_)) {
        CMemoryStream form;
        WriteParty(party, form, true);
        form.Seek(0);
        target->party.Read(form, true);
    }
    // Every preset shares the campaign variables and the zone.
    for (CPartyPreset* p : presets_) {
        // With A current and B beside it, A has received the whole party above, while B keeps its
        // own members and takes only the variables, zone and entry point. This loop runs even when
        // no target was found.
        p->party.GetVariables() = party.GetVariables();
        p->party.SetZone(party.GetZone());
        p->party.SetEntryPoint(party.GetEntryPoint());
    }
}

void CGameData::LoadPartyPreset(CParty& party) {
    if (CPartyPreset* source = ChoosePreset(nextPreset_)) {
        CMemoryStream form;
        WriteParty(source->party, form, true);
        form.Seek(0);
        party.Read(form, true);
    } else {
        party.Clear(true);
    }
    // The requested name is recorded even if the fallback preset or an empty party was used.
    // nextPreset_ stays set, so another load picks by the same name again.
    currentPreset_ = nextPreset_;
}

CTrader* CGameData::FindTrader(std::int32_t number) const {
    for (CTrader* t : traders_)
        if (t->number == number)
            return t;
    return nullptr;
}

void CGameData::SetTradersRestock() {
    // Only marks the traders; the goods stay until RestockItems and RestockSpells are called.
    for (CTrader* t : traders_)
        t->restockPending = 1;
}

void CGameData::CreateDefaultTraders(bool multiplayer) {
    for (CTrader* t : traders_)
        t->ReleaseRef();
    traders_.clear();
    auto add = [this](const DefaultTrader& d) {
        auto* trader = new CTrader;
        trader->AddRef();
        trader->number = d.number;
        trader->itemTrade = d.items;
        trader->spellTrade = d.spells;
        for (int i = 0; i < 9; ++i)
            trader->priceFactors[std::size_t(i)] = d.free ? 0.0f : kPriceFactors[i];
        traders_.push_back(trader);
        // The number must be set before this call, because the mask bit is worked out from it. The
        // sets are filled here, but the assortments stay empty until a restock.
        trader->FillInstructions();
    };
    if (multiplayer)
        for (const DefaultTrader& d : kMultiplayerTraders)
            add(d);
    else
        for (const DefaultTrader& d : kSinglePlayerTraders)
            add(d);
}

void CGameData::ResetForSinglePlayer() {
    // Stored parties, kept records and the party counter survive this; Reset is what clears them.
    ResetPresets();
    CreateDefaultTraders(false);
}

void CGameData::ResetForMultiplayer() {
    ResetPresets();
    CreateDefaultTraders(true);
}

// Lists are written as repeated fields of one tag and read back by count and a 1-based ordinal. A
// top-level record that is absent when loading is skipped without failing the load. Reading
// appends to the members, so Load calls this on a new object.
bool CGameData::SerializeRoot(CTaggedArchive& a) {
    const bool loading = a.IsLoading();
    bool good = true;

    // 1: parties by number, numbers under tag 1 and parties under tag 2.
    if (loading) {
        if (a.OpenRecord(1)) {
            const int numbers = a.CountFields(1);
            // The k-th number belongs to the k-th party, so unequal counts leave no valid pairing
            // and nothing is read.
            if (numbers != a.CountFields(2))
                good = false;
            for (int k = 0; good && k < numbers; ++k) {
                std::int32_t number = 0;
                a.SetOrdinal(k + 1);
                if (!a.OpenRecord(1)) {
                    good = false;
                    break;
                }
                a.SerializeInt32(1, number);
                a.CloseRecord();
                a.SetOrdinal(k + 1);
                if (!a.OpenRecord(2)) {
                    good = false;
                    break;
                }
                auto party = std::make_unique<CParty>();
                party->Init();
                const bool read = party->Serialize(a);
                a.CloseRecord();
                // A repeated number is refused, since emplace would otherwise silently keep the
                // first party and drop this one.
                if (!read || parties_.count(number)) {
                    good = false;
                    break;
                }
                parties_.emplace(number, std::move(party));
            }
            // Puts the ordinal back to the first field, so the last entry's position is not
            // carried on.
            a.SetOrdinal(1);
            a.CloseRecord();
        }
    } else {
        a.OpenRecord(1);
        for (auto& [number, party] : parties_) {
            // The map's key is const, while SerializeInt32 needs a variable it could also write
            // to, hence the copy.
            std::int32_t n = number;
            a.OpenRecord(1);
            a.SerializeInt32(1, n);
            a.CloseRecord();
            a.OpenRecord(2);
            party->Serialize(a);
            a.CloseRecord();
        }
        a.CloseRecord();
    }

    // 2: the kept list.
    if (loading) {
        if (a.OpenRecord(2)) {
            const int n = a.CountFields(1);
            for (int k = 0; k < n; ++k) {
                a.SetOrdinal(k + 1);
                // An entry that cannot be opened ends this list early but does not mark the load
                // as bad, unlike in the party table.
                if (!a.OpenRecord(1))
                    break;
                KeptRecord r;
                a.SerializeStdString(1, r.first);
                a.SerializeStdString(2, r.second);
                if (a.OpenRecord(3)) {
                    const int m = a.CountFields(1);
                    for (int i = 0; i < m; ++i) {
                        std::int32_t v = 0;
                        a.SetOrdinal(i + 1);
                        a.SerializeInt32(1, v);
                        r.numbers.push_back(v);
                    }
                    a.SetOrdinal(1);
                    a.CloseRecord();
                }
                a.CloseRecord();
                kept_.push_back(std::move(r));
            }
            a.SetOrdinal(1);
            a.CloseRecord();
        }
    } else {
        a.OpenRecord(2);
        for (KeptRecord& r : kept_) {
            a.OpenRecord(1);
            a.SerializeStdString(1, r.first);
            a.SerializeStdString(2, r.second);
            a.OpenRecord(3);
            for (std::int32_t& v : r.numbers)
                a.SerializeInt32(1, v);
            a.CloseRecord();
            a.CloseRecord();
        }
        a.CloseRecord();
    }

    // 3: the kept word.
    a.SerializeInt32(3, keptWord_);

    // 4: traders; 5: presets and the two names. Objects by reference.
    if (loading) {
        if (a.OpenRecord(4)) {
            if (a.OpenRecord(1)) {
                const int n = a.CountFields(1);
                for (int k = 0; good && k < n; ++k) {
                    a.SetOrdinal(k + 1);
                    auto* trader = dynamic_cast<CTrader*>(a.ReadObject(1));
                    // Refuses a missing object, one of another class, one whose own form failed to
                    // read, and one already listed. The checks come before AddRef, so a refused
                    // object gets no reference from this list.
                    if (!trader || !trader->IsWhole() ||
                        std::find(traders_.begin(), traders_.end(), trader) != traders_.end()) {
                        good = false;
                        break;
                    }
                    trader->AddRef();
                    traders_.push_back(trader);
                }
                a.SetOrdinal(1);
                a.CloseRecord();
            }
            a.CloseRecord();
        }
        if (a.OpenRecord(5)) {
            if (a.OpenRecord(1)) {
                const int n = a.CountFields(1);
                for (int k = 0; good && k < n; ++k) {
                    a.SetOrdinal(k + 1);
                    auto* preset = dynamic_cast<CPartyPreset*>(a.ReadObject(1));
                    if (!preset || !preset->IsWhole() ||
                        std::find(presets_.begin(), presets_.end(), preset) != presets_.end()) {
                        good = false;
                        break;
                    }
                    preset->AddRef();
                    presets_.push_back(preset);
                }
                a.SetOrdinal(1);
                a.CloseRecord();
            }
            a.SerializeStdString(2, nextPreset_);
            a.SerializeStdString(3, currentPreset_);
            a.CloseRecord();
        }
    } else {
        a.OpenRecord(4);
        a.OpenRecord(1);
        for (CTrader* t : traders_)
            a.WriteObject(1, t);
        a.CloseRecord();
        a.CloseRecord();
        a.OpenRecord(5);
        a.OpenRecord(1);
        for (CPartyPreset* p : presets_)
            a.WriteObject(1, p);
        a.CloseRecord();
        a.SerializeStdString(2, nextPreset_);
        a.SerializeStdString(3, currentPreset_);
        a.CloseRecord();
    }
    // good covers the checks made here, such as pairing and object class, and IsGood adds the
    // archive's own state.
    return good && a.IsGood();
}

void CGameData::Save(CStream& chunk, std::int32_t version) {
    CMemoryStream block;
    CTaggedArchive archive;
    archive.Open(block, false, version);
    SerializeRoot(archive);
    // The archive is closed into the block before the block is written, so that the chunk receives
    // it complete.
    archive.Close(block);
    chunk.WriteBlock(block);
}

bool CGameData::Load(CStream& chunk, std::int32_t version) {
    CMemoryStream block;
    if (!chunk.ReadBlock(block))
        return false;
    block.Seek(0);
    // Everything is read into a separate object, so on failure its destructor releases what was
    // read and this object stays unchanged.
    CGameData fresh;
    CTaggedArchive archive;
    archive.Open(block, true, version);
    const bool good = fresh.SerializeRoot(archive);
    archive.Close(block);
    if (!good)
        return false;
    // The counter is not saved: it moves past every stored number.
    std::int32_t next = nextPartyNumber_;
    // The counter only moves up. With a counter of 3 and stored parties 2 and 7, the next number
    // is 8. The largest 32-bit value is passed over because adding one to it would overflow.
    for (const auto& [number, party] : fresh.parties_)
        if (number >= next && number < std::numeric_limits<std::int32_t>::max())
            next = number + 1;
    // The swap also exchanges the counters, which is why next is worked out beforehand and
    // assigned afterwards. The old contents are now in fresh and are released when it goes out of
    // scope.
    Swap(fresh);
    nextPartyNumber_ = next;
    return true;
}

// Pointers change hands without touching the reference counts. A new data member must be added
// here as well, or Load would leave its old value in place.
void CGameData::Swap(CGameData& other) {
    parties_.swap(other.parties_);
    kept_.swap(other.kept_);
    std::swap(keptWord_, other.keptWord_);
    presets_.swap(other.presets_);
    nextPreset_.swap(other.nextPreset_);
    currentPreset_.swap(other.currentPreset_);
    traders_.swap(other.traders_);
    std::swap(nextPartyNumber_, other.nextPartyNumber_);
}

CGameData& GetGameData() {
    // Constructed on the first call and destroyed at program exit, when the destructor releases
    // the presets and traders.
    static CGameData data;
    return data;
}
