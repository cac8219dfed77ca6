/*
 * Holds lists of item, spell, rune and material records and makes items from them through the
 * owner's item constructor and manager; without an owner nothing is made. Some generators make
 * loot items that stand for a record, others build the armor, weapons and quick items themselves
 * and pay for them from the material stock, which runs down until SetMaterial or RollMaterialStock
 * sets it again. The lists point into the databases' tables, so the object listens to both
 * databases and carries its content over a reload as names, by way of Write and Read.
 */
#include "gamedata/instruction_set.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "platform/ascii.h"

namespace {

const ItemsDatabase& Db() {
    return GetItemsDatabase();
}

// r scaled onto 0 .. d-1 the way the run-time formula does it, in 64 bits.
std::int32_t ScaledRand(std::int64_t d) {
    const std::int64_t r = RuntimeRand();
    // d must not be 0. With d = 10, r = 16384 gives 163840 / 32767 = 5; r = 32767 gives 10, which
    // the modulo wraps to 0.
    return std::int32_t((r * d) / 32767 % d);
}

template <class Record> bool Contains(const std::vector<const Record*>& list, const Record* record) {
    return std::find(list.begin(), list.end(), record) != list.end();
}

template <class Record> void AddOnce(std::vector<const Record*>& list, const Record* record) {
    // Null is dropped here, so Read can pass on the result of a lookup without testing it.
    if (record && !Contains(list, record))
        list.push_back(record);
}

// A zero-ended name; false when the stream ends first.
bool ReadName(CStream& stream, std::string& out) {
    out.clear();
    while (stream.GetRemaining() > 0) {
        const char c = char(stream.ReadUInt8());
        if (c == '\0')
            return true;
        out.push_back(c);
    }
    stream.SetGood(false);
    return false;
}

// A count the bytes left can back, each element at least `minBytes` long.
bool ReadCount(CStream& stream, std::int64_t minBytes, std::int32_t& count) {
    if (stream.GetRemaining() < 4) {
        stream.SetGood(false);
        return false;
    }
    count = stream.ReadInt32();
    // Keeps a damaged count from sizing a huge vector: 1000000 elements of 13 bytes are refused
    // when 50 bytes remain. The product is taken in 64 bits so that it cannot overflow.
    return count >= 0 && std::int64_t(count) * minBytes <= stream.GetRemaining();
}

bool ReadNames(CStream& stream, std::vector<std::string>& names) {
    std::int32_t n = 0;
    if (!ReadCount(stream, 1, n))
        return false;
    names.resize(std::size_t(n));
    for (std::string& name : names)
        if (!ReadName(stream, name))
            return false;
    return true;
}

void WriteName(CStream& stream, const std::string& name) {
    stream.WriteCString(name.c_str());
}

} // namespace

std::int32_t RandomInRange(std::int32_t min, std::int32_t max) {
    // A single-value or reversed range gives max without drawing a number: (5, 3) returns 3.
    // Otherwise both ends can come up.
    if (min >= max)
        return max;
    const std::int64_t d = std::int64_t(max) - min + 1;
    return std::int32_t(min + ScaledRand(d));
}

CInstructionSet::CInstructionSet(ISpellOwner* owner) : owner_(owner) {
    // The destructor has to undo this, or the announcers would go on calling a destroyed object.
    GetItemsDatabase().Announcer().AddListener(this);
    GetSpellsDatabase().Announcer().AddListener(this);
}

CInstructionSet::~CInstructionSet() {
    GetItemsDatabase().Announcer().RemoveListener(this);
    GetSpellsDatabase().Announcer().RemoveListener(this);
}

void CInstructionSet::AddArmor(const ArmorPrototype* record) {
    AddOnce(armors_, record);
}

void CInstructionSet::AddWeapon(const WeaponPrototype* record) {
    AddOnce(weapons_, record);
}

void CInstructionSet::AddQuickItem(const QuickItemPrototype* record) {
    AddOnce(quickItems_, record);
}

void CInstructionSet::AddSpell(const SpellPrototype* record) {
    AddOnce(spells_, record);
}

void CInstructionSet::AddRune(const SpellRune* record) {
    AddOnce(runes_, record);
}

bool CInstructionSet::SetMaterial(const ItemMaterial* material, std::int32_t minimum, std::int32_t maximum) {
    if (!material || minimum < 0 || maximum < minimum)
        return false;
    // Setting a listed material again replaces its range and fills its stock up to the new
    // maximum.
    for (MaterialEntry& e : materials_) {
        if (e.material == material) {
            e.minimum = minimum;
            e.maximum = maximum;
            e.stock = maximum;
            return true;
        }
    }
    materials_.push_back({material, minimum, maximum, maximum});
    return true;
}

void CInstructionSet::RollMaterialStock() {
    for (MaterialEntry& e : materials_)
        e.stock = RandomInRange(e.minimum, e.maximum);
}

void CInstructionSet::Clear() {
    armors_.clear();
    weapons_.clear();
    quickItems_.clear();
    materials_.clear();
    spells_.clear();
    runes_.clear();
}

// ---- generators ----

void CInstructionSet::MakeLoot(const char* lootName, int index, std::int32_t count,
                               const ItemMaterial* material, ItemList& items) {
    // Makes one loot item by name and appends it. The manager is set on the owner's constructor
    // only for the length of the build and is cleared even if BeginCreateItem refuses.
    CItemConstructor* c = owner_ ? owner_->GetItemConstructor() : nullptr;
    CItemManager* manager = owner_ ? owner_->GetItemManager() : nullptr;
    if (!c || !manager)
        return;
    c->SetManager(manager);
    CItem* item = nullptr;
    if (c->BeginCreateItem(kItemKindLoot, -1)) {
        c->SetPrototype(Db().FindLootPrototype(lootName));
        c->SetMaterial(material);
        c->SetCount(count);
        item = c->FinishCreateItem();
    }
    c->SetManager(nullptr);
    if (!item)
        return;
    // Materials carry their number from the build; instructions what they teach.
    if (auto* loot = dynamic_cast<CItemLoot*>(item); loot && !material)
        loot->index = index;
    items.emplace_back(item);
}

// Makes one loot item per record, with its own random count and the record's table position as
// index. Scrolls among the quick items are passed over before the draw, so they use up no random
// number.
template <class Record>
void CInstructionSet::MakeInstructions(const char* lootName, const std::vector<const Record*>& list,
                                       const TItemTable<Record>& table, std::int32_t min, std::int32_t max,
                                       ItemList& items) {
    for (const Record* record : list) {
        if constexpr (std::is_same_v<Record, QuickItemPrototype>)
            if (record->secondText == "scroll")
                continue;
        const std::int32_t count = RandomInRange(min, max);
        MakeLoot(lootName, table.PositionOf(record), count, nullptr, items);
    }
}

void CInstructionSet::MakeArmorInstructions(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeInstructions(kArmorInstruction, armors_, Db().Armors(), min, max, items);
}

void CInstructionSet::MakeWeaponInstructions(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeInstructions(kWeaponInstruction, weapons_, Db().Weapons(), min, max, items);
}

void CInstructionSet::MakeQuickItemInstructions(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeInstructions(kQuickItemInstruction, quickItems_, Db().QuickItems(), min, max, items);
}

void CInstructionSet::MakeSpellPrototypes(std::int32_t min, std::int32_t max, ItemList& items) {
    for (const SpellPrototype* p : spells_) {
        const std::int32_t count = RandomInRange(min, max);
        MakeLoot(kSpellPrototypeLoot, GetSpellsDatabase().FindPrototypeIndex(p->identifier), count, nullptr,
                 items);
    }
}

void CInstructionSet::MakeRunes(std::int32_t min, std::int32_t max, ItemList& items) {
    for (const SpellRune* r : runes_) {
        const std::int32_t count = RandomInRange(min, max);
        MakeLoot(kRuneLoot, GetSpellsDatabase().FindRuneIndex(r->code), count, nullptr, items);
    }
}

namespace {

// How many of a list a random selection takes; the list is shuffled in place
// when it holds more.
template <class T> std::size_t Select(std::vector<T>& list, std::int32_t min, std::int32_t max) {
    // With 5 entries and a draw of 3 the list is shuffled and its first 3 are taken; with a draw
    // of 5 or more all are taken, in their present order. The callers pass the member lists, which
    // therefore stay shuffled.
    const std::int32_t n = RandomInRange(min, max);
    if (n <= 0)
        return 0;
    if (list.size() > std::size_t(n)) {
        ShuffleWithRuntimeRand(list);
        return std::size_t(n);
    }
    return list.size();
}

} // namespace

void CInstructionSet::MakeMaterials(std::int32_t min, std::int32_t max, ItemList& items) {
    // min and max limit the number of different materials; how much there is of each comes from
    // the entry's own range. The stock is neither read nor reduced here.
    const std::size_t n = Select(materials_, min, max);
    for (std::size_t i = 0; i < n; ++i) {
        const MaterialEntry e = materials_[i];
        if (!e.material)
            continue;
        const std::int64_t d = std::int64_t(e.maximum) - e.minimum + 1;
        // The test keeps a d of 0 out of ScaledRand, which divides by it. A range of 5 to 7 has d
        // = 3 and gives 5 plus 0, 1 or 2.
        const std::int32_t count = d > 0 ? std::int32_t(e.minimum + ScaledRand(d)) : e.minimum;
        MakeLoot(kMaterialLoot, -1, count, e.material, items);
    }
}

void CInstructionSet::MakeSpellContainers(std::int32_t min, std::int32_t max, ItemList& items) {
    const std::size_t n = Select(spells_, min, max);
    CItemConstructor* c = owner_ ? owner_->GetItemConstructor() : nullptr;
    CItemManager* manager = owner_ ? owner_->GetItemManager() : nullptr;
    CSpellManager* spells = owner_ ? owner_->GetSpellManager() : nullptr;
    if (!c || !manager || !spells)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        CSpell* spell = spells->CreateSpell(spells_[i]->identifier);
        if (!spell)
            continue;
        c->SetManager(manager);
        CItem* item = nullptr;
        if (c->BeginCreateItem(kItemKindSpell, -1)) {
            c->SetPrototype(Db().FindQuickItemPrototype(kSpellContainerName));
            c->SetSpell(spell);
            c->SetCount(1);
            item = c->FinishCreateItem();
        }
        c->SetManager(nullptr);
        // Comes after the build, when the item has had its chance to take hold of the spell, and
        // also runs if no item was made.
        ReleaseIfUnheld(spell);
        if (item)
            items.emplace_back(item);
    }
}

// Makes at most one item, and none for a wand. A record that takes a material needs a listed one
// of its type with enough stock, picked by price, and uses up materialAmount of it.
void CInstructionSet::MakeStockItem(const ItemPrototype& p, int kind, ItemList& items) {
    if (p.secondText == "wand")
        return;
    CItemConstructor* c = owner_ ? owner_->GetItemConstructor() : nullptr;
    CItemManager* manager = owner_ ? owner_->GetItemManager() : nullptr;
    if (!c || !manager)
        return;

    const bool takesMaterial = !AsciiEqualNoCase(p.materialType, "none");
    std::vector<std::size_t> candidates;
    if (takesMaterial)
        for (std::size_t i = 0; i < materials_.size(); ++i) {
            const MaterialEntry& e = materials_[i];
            if (e.material && e.material->materialType == p.materialType &&
                std::int64_t(e.stock) >= std::int64_t(p.materialAmount))
                candidates.push_back(i);
        }
    if (takesMaterial && candidates.empty())
        return;

    std::optional<std::size_t> chosen;
    if (takesMaterial) {
        // The favoured unit price a is a seventh of the base value and the upper limit b a fifth;
        // t lies as far below a as b lies above. A base value of 70 gives about a = 10, b = 14 and
        // t = 6.
        const float a = p.baseValue * 0.1428571f;
        const float b = p.baseValue * 0.2f;
        const float t = 2 * a - b;
        for (std::size_t i : candidates) {
            const float price = materials_[i].material->valuePerUnit;
            int chance = 10;
            if (!(price < t || price > b)) {
                if (price == a) {
                    chance = 110; // also where a and b are both 0
                } else {
                    // off is the distance from a in percent of the distance between a and b. At a
                    // base value of 70 a price of 12 is 50 off, so chance is 60; less than 10 off
                    // gives more than 100, which s cannot reach.
                    const double off = std::fabs(double((price - a) / (a - b) * 100.0f));
                    chance = off >= 1000.0 ? -1000 : 110 - int(off);
                }
            }
            const std::int32_t s = ScaledRand(100) + 1;
            // The first candidate to pass is taken, so entries earlier in materials_ have the
            // advantage.
            if (s < chance) {
                chosen = i;
                break;
            }
        }
        // If no candidate passes, one is picked at random, so price alone never keeps an item from
        // being built.
        if (!chosen) {
            ShuffleWithRuntimeRand(candidates);
            chosen = candidates.front();
        }
    }

    c->SetManager(manager);
    CItem* item = nullptr;
    if (c->BeginCreateItem(kind, -1)) {
        c->SetPrototype(&p);
        const ItemMaterial* material = nullptr;
        if (chosen) {
            MaterialEntry& e = materials_[*chosen];
            // Cannot go below 0, because candidates were only taken with a stock of at least
            // materialAmount.
            e.stock = std::int32_t(std::int64_t(e.stock) - std::int64_t(p.materialAmount));
            material = e.material;
        }
        c->SetMaterial(material);
        item = c->FinishCreateItem();
    }
    c->SetManager(nullptr);
    if (!item)
        return;
    // Scrolls come in piles of 20 to 49, as ScaledRand(30) gives 0 to 29.
    if (item->GetClassCode() == CItemQuick::kClassCode &&
        item->GetSubtype() == QuickItemPrototype::kSubtypeScroll)
        item->count = 20 + ScaledRand(30);
    items.emplace_back(item);
}

template <class Record>
void CInstructionSet::MakeStockItems(std::vector<const Record*>& list, std::int32_t min, std::int32_t max,
                                     ItemList& items) {
    // n counts records, not items: wands and records without a fitting material yield none, so
    // fewer than min items may result.
    const std::size_t n = Select(list, min, max);
    // The selection is taken first: making items never changes the list.
    const std::vector<const Record*> selected(list.begin(), list.begin() + std::ptrdiff_t(n));
    for (const Record* p : selected)
        MakeStockItem(*p, p->GetKindCode(), items);
}

void CInstructionSet::MakeArmorStock(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeStockItems(armors_, min, max, items);
}

void CInstructionSet::MakeWeaponStock(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeStockItems(weapons_, min, max, items);
}

void CInstructionSet::MakeQuickItemStock(std::int32_t min, std::int32_t max, ItemList& items) {
    MakeStockItems(quickItems_, min, max, items);
}

// ---- stream form ----

void CInstructionSet::Write(CStream& stream) const {
    // Each list is a count and its zero-ended names, with three numbers after each material name.
    // Read takes the parts in exactly this order, so the two must change together.
    stream.WriteInt32(std::int32_t(armors_.size()));
    for (const ArmorPrototype* p : armors_)
        WriteName(stream, p->name);
    stream.WriteInt32(std::int32_t(weapons_.size()));
    for (const WeaponPrototype* p : weapons_)
        WriteName(stream, p->name);
    stream.WriteInt32(std::int32_t(quickItems_.size()));
    for (const QuickItemPrototype* p : quickItems_)
        WriteName(stream, p->name);
    stream.WriteInt32(std::int32_t(materials_.size()));
    for (const MaterialEntry& e : materials_) {
        WriteName(stream, e.material ? e.material->name : std::string());
        stream.WriteInt32(e.minimum);
        stream.WriteInt32(e.maximum);
        stream.WriteInt32(e.stock);
    }
    stream.WriteInt32(std::int32_t(spells_.size()));
    for (const SpellPrototype* p : spells_)
        WriteName(stream, p->identifier);
    stream.WriteInt32(std::int32_t(runes_.size()));
    for (const SpellRune* r : runes_) {
        // Cut at the first zero byte or after 4 characters, whichever comes first: AB padded with
        // two zero bytes is written as AB. Without a zero byte find returns npos, and the 4
        // decides.
        const std::string code = r->code.substr(0, std::min<std::size_t>(4, r->code.find('\0')));
        WriteName(stream, code);
    }
}

bool CInstructionSet::Read(CStream& stream) {
    struct ReadMaterial {
        std::string name;
        std::int32_t minimum, maximum, stock;
    };
    // Everything is parsed into locals first, so that a damaged stream returns false with the
    // lists untouched. The records found are then added to what is already there; Read does not
    // clear.
    std::vector<std::string> armors, weapons, quickItems, spells, runes;
    std::vector<ReadMaterial> materials;
    if (!ReadNames(stream, armors) || !ReadNames(stream, weapons) || !ReadNames(stream, quickItems))
        return false;
    std::int32_t n = 0;
    // An entry takes at least 13 bytes: the name's end byte and three 4-byte numbers.
    if (!ReadCount(stream, 13, n))
        return false;
    materials.resize(std::size_t(n));
    for (ReadMaterial& m : materials) {
        if (!ReadName(stream, m.name) || stream.GetRemaining() < 12)
            return false;
        m.minimum = stream.ReadInt32();
        m.maximum = stream.ReadInt32();
        m.stock = stream.ReadInt32();
        if (m.minimum < 0 || m.maximum < m.minimum)
            return false;
    }
    if (!ReadNames(stream, spells) || !ReadNames(stream, runes))
        return false;

    const ItemsDatabase& db = Db();
    for (const std::string& name : armors)
        AddArmor(db.FindArmorPrototype(AsciiToLower(name)));
    for (const std::string& name : weapons)
        AddWeapon(db.FindWeaponPrototype(AsciiToLower(name)));
    for (const std::string& name : quickItems)
        AddQuickItem(db.FindQuickItemPrototype(AsciiToLower(name)));
    for (const ReadMaterial& m : materials) {
        const ItemMaterial* material = db.FindMaterial(AsciiToLower(m.name));
        // A material already listed keeps its present numbers. An entry whose lookup gives null is
        // still added, and the generators skip it.
        if (material && std::any_of(materials_.begin(), materials_.end(),
                                    [material](const MaterialEntry& e) { return e.material == material; }))
            continue;
        materials_.push_back({material, m.minimum, m.maximum, m.stock});
    }
    for (const std::string& name : spells)
        AddSpell(GetSpellsDatabase().FindSpellPrototype(name));
    for (const std::string& code : runes)
        AddRune(GetSpellsDatabase().FindSpellRune(code));
    return true;
}

// The depth lets reloads of the two databases overlap: items reloading, spells reloading, items
// reloaded, spells reloaded counts 1, 2, 1, 0. The lists are thus saved once, before the first
// table goes, and restored when both are back, which Read needs because it looks names up in both.
void CInstructionSet::OnDatabaseReloading(const char*) {
    // The lists point into the tables about to go: keep them by name.
    if (reloadDepth_++ == 0) {
        reloadForm_.Clear();
        Write(reloadForm_);
        Clear();
    }
}

void CInstructionSet::OnDatabaseReloaded(const char*) {
    // The first test ignores a reloaded call that had no reloading call before it, as for an
    // object created in between.
    if (reloadDepth_ > 0 && --reloadDepth_ == 0) {
        reloadForm_.Seek(0);
        Read(reloadForm_);
        reloadForm_.Clear();
    }
}
