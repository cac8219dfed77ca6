/*
 * Implements the game's items: a shared base with condition, magic energy, value, count and an
 * optional spell, and the weapon, armour, quick, spell, quest and loot kinds built on it. The base
 * drives saving, loading, copying and comparing, and calls SaveOwn, ReadOwn, TakeOwn and OwnEqual
 * for the fields a kind adds. Items find their records by position in the items database at the
 * time of the call, so lookups must cope with a position that names no record. Texture and figure
 * names are formatted from those records. Free functions answer the same sort of question for a
 * bare weapon id or a pair of table positions, without an item.
 */
#include "gamedata/item.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/random.h"
#include "foundation/stream.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "platform/ascii.h"

namespace {

const ItemsDatabase& Db() {
    return GetItemsDatabase();
}

// printf into a string; the formats are ours, data goes in as arguments.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative result is a formatting error and yields an empty string.
    if (n < 0)
        return {};
    if (std::size_t(n) < sizeof buffer)
        return std::string(buffer, std::size_t(n));
    // The text did not fit, but vsnprintf has told its full length, so a second pass writes it
    // whole. A result of 300 characters needs 301 bytes for the terminator and is then cut back to
    // 300. The argument list must be started again, because the first pass used it up.
    std::string out(std::size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(std::size_t(n));
    return out;
}

bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Bytes that must be left before a class reads its own fields.
bool Has(CStream& stream, std::int64_t n) {
    if (stream.GetRemaining() < n) {
        // Marking the stream bad lets whoever owns it see the failure, not just the reader that
        // gets false.
        stream.SetGood(false);
        return false;
    }
    return true;
}

// Where the item's prototype position must lie for its kind (spell items use
// the quick-item table).
int TableSizeOfKind(int kind) {
    // An unknown kind has size 0, so the position check in LoadChecked refuses it for position 0
    // and up.
    switch (kind) {
    case kItemKindWeapon:
        return Db().Weapons().Size();
    case kItemKindArmor:
        return Db().Armors().Size();
    case kItemKindQuick:
    case kItemKindSpell:
        return Db().QuickItems().Size();
    case kItemKindLoot:
        return Db().Loot().Size();
    case kItemKindQuest:
        return Db().QuestItems().Size();
    default:
        return 0;
    }
}

// Two missing spells are equal, and a missing one never equals a present one. Otherwise identifier
// and rune list decide, so separate spell objects can match.
bool SameSpell(const CSpell* a, const CSpell* b) {
    if (!a || !b)
        return a == b;
    return a->GetIdentifier() == b->GetIdentifier() && a->runes == b->runes;
}

// The upper 16 bits of an item id are the prototype position and the lower 16 the material
// position: 0x00030005 is weapon 3 in material 5. Callers test both lookups for null.
const WeaponPrototype* WeaponOfId(std::uint32_t id) {
    return Db().Weapons().At(int(id >> 16));
}

const ItemMaterial* MaterialOfId(std::uint32_t id) {
    return Db().Materials().At(int(id & 0xFFFF));
}

bool IsNone(const std::string& materialType) {
    return AsciiEqualNoCase(materialType, "none");
}

} // namespace

// The length counts four-byte words, not bytes: n = 3 clears 12 bytes. A null buffer or a count of
// zero or less does nothing, and the result is 0 either way.
int ClearWords(void* buffer, int n) {
    if (buffer && n > 0)
        std::memset(buffer, 0, std::size_t(n) * 4);
    return 0;
}

// ---- CItem ----

CItem::CItem(int kind) {
    type_ = kind;
}

CItem::~CItem() {
    spell_.Reset();
    displayHandle_.Release();
}

// Resets count, spell and origin but leaves the numeric fields as they were; InitFromPrototype,
// CopyTo or LoadChecked fills those.
int CItem::Init() {
    count = 1;
    spell_.Reset();
    origin_.Release();
    return 1;
}

// Drops the references the item holds and leaves its numbers alone. CopyTo runs this on its target
// before filling it.
void CItem::Done() {
    spell_.Reset();
    displayHandle_.Release();
    origin_.Release();
}

// One step of recharging. Returns 1 when it had work to do and 0 when the energy already equals
// the maximum. With a rate of 0.01 and a maximum of 200 a call adds 2, so 150 becomes 152.
int CItem::Segment() {
    if (magicEnergy == maxMagicEnergy)
        return 0;
    // Without a positive rate the energy could never climb to the maximum, so it is filled at
    // once.
    if (rechargeRate <= 0.0f) {
        magicEnergy = maxMagicEnergy;
        return 1;
    }
    magicEnergy += rechargeRate * maxMagicEnergy;
    // Clamping to the exact maximum is what makes the equality test at the top succeed on the next
    // call; 199 + 2 ends at 200, not 201.
    if (magicEnergy >= maxMagicEnergy)
        magicEnergy = maxMagicEnergy;
    return 1;
}

// The order written here is the format: twelve four-byte values, then the fields of the kind.
// LoadChecked must read the same order, so a change in one needs the same change in the other.
void CItem::Save(CStream& stream) {
    stream.WriteUInt32(itemId);
    stream.WriteFloat(condition);
    stream.WriteFloat(maxCondition);
    stream.WriteFloat(magicEnergy);
    stream.WriteFloat(maxMagicEnergy);
    stream.WriteFloat(rechargeRate);
    stream.WriteFloat(weight);
    stream.WriteFloat(value);
    stream.WriteInt32(prototypeValue9);
    const CSpell* spell = GetSpell();
    // The spell goes out as its key alone, with -1 for none; its contents are not part of the
    // item's data.
    stream.WriteInt32(spell ? spell->GetKey() : -1);
    stream.WriteInt32(count);
    stream.WriteInt32(magicLevel);
    SaveOwn(stream);
}

// Reads into a scratch item and copies the fields over after the last check, so a false result
// leaves this item unchanged. The stream may have moved on by then.
bool CItem::LoadChecked(CStream& stream) {
    if (!Has(stream, kBaseStreamSize))
        return false;
    // The scratch item must be of this item's own kind, because ReadOwn and TakeOwn cast it
    // without checking.
    std::unique_ptr<CItem> scratch(MakeBlank());
    CItem& s = *scratch;
    s.itemId = stream.ReadUInt32();
    s.condition = stream.ReadFloat();
    s.maxCondition = stream.ReadFloat();
    s.magicEnergy = stream.ReadFloat();
    s.maxMagicEnergy = stream.ReadFloat();
    s.rechargeRate = stream.ReadFloat();
    s.weight = stream.ReadFloat();
    s.value = stream.ReadFloat();
    s.prototypeValue9 = stream.ReadInt32();
    const std::int32_t spellKey = stream.ReadInt32();
    s.count = stream.ReadInt32();
    s.magicLevel = stream.ReadInt32();
    // A NaN or infinity would spread through later sums and comparisons, so one bad float refuses
    // the item. A count of 0 is accepted, a negative one is not.
    if (!AllFinite({s.condition, s.maxCondition, s.magicEnergy, s.maxMagicEnergy, s.rechargeRate, s.weight,
                    s.value}) ||
        s.count < 0)
        return false;
    // A position past the end of the kind's table names no prototype, so the item is refused here
    // and not left without a record.
    if (s.GetPrototypePosition() >= TableSizeOfKind(GetType()))
        return false;
    // The material must exist for weapons and armours, whose names and factors depend on it. Other
    // kinds may carry a number that names none; quick items have a fallback picture for that.
    if ((GetType() == kItemKindWeapon || GetType() == kItemKindArmor) &&
        s.GetMaterialNumber() >= Db().Materials().Size())
        return false;
    // The base fields must already be in the scratch item, since the armour's ReadOwn looks up
    // prototype and material through its id.
    if (!ReadOwn(stream, s))
        return false;

    itemId = s.itemId;
    condition = s.condition;
    maxCondition = s.maxCondition;
    magicEnergy = s.magicEnergy;
    maxMagicEnergy = s.maxMagicEnergy;
    rechargeRate = s.rechargeRate;
    weight = s.weight;
    value = s.value;
    prototypeValue9 = s.prototypeValue9;
    count = s.count;
    magicLevel = s.magicLevel;
    TakeOwn(s);

    // Spells are loaded before items, in the spell manager of the same owner.
    CSpell* spell = nullptr;
    // The key is resolved through the item's owner. If the owner is no item manager, has no spell
    // manager or does not find the key, the item still loads, just without a spell.
    if (spellKey != -1) {
        const auto* manager = dynamic_cast<const CItemManager*>(GetOwner());
        const CSpellManager* spells = manager ? manager->GetOwnerSpellManager() : nullptr;
        if (spells)
            spell = dynamic_cast<CSpell*>(spells->FindInstant(spellKey));
    }
    // Attached directly and not through SetSpell: the value just read is the one the item had when
    // saved, and SetSpell would add the spell's value to it again.
    spell_.Attach(spell);
    return true;
}

// Gives a new item full condition and full energy from its record. No material factor is applied
// here, and itemId and count are left to the caller. Overrides call this first and then take the
// fields of their own record type.
void CItem::InitFromPrototype(const ItemPrototype& record) {
    condition = maxCondition = record.durability;
    magicEnergy = maxMagicEnergy = record.magicEnergy;
    rechargeRate = kRechargeRate;
    weight = record.weight;
    value = record.baseValue;
    prototypeValue9 = record.copied9;
    magicLevel = record.magicLevel;
}

// Compares what the item is, not how many there are: count is left out, so a stack of 5 can equal
// a stack of 1. The type test must come before OwnEqual, which casts the other item to this kind
// unchecked.
bool CItem::IsEqual(const CItem& other) const {
    if (&other == this)
        return true;
    return GetType() == other.GetType() && itemId == other.itemId && condition == other.condition &&
           maxCondition == other.maxCondition && magicEnergy == other.magicEnergy &&
           maxMagicEnergy == other.maxMagicEnergy && weight == other.weight && value == other.value &&
           prototypeValue9 == other.prototypeValue9 && magicLevel == other.magicLevel &&
           SameSpell(GetSpell(), other.GetSpell()) && OwnEqual(other);
}

// Returns 0 and leaves the target alone when the kinds differ, 1 otherwise. The type test also
// guards the unchecked cast in TakeOwn.
int CItem::CopyTo(CItem& target, CSpellManager* spells) const {
    if (target.GetType() != GetType())
        return 0;
    // Copying onto itself must stop here, as Done below would drop the very spell that is to be
    // copied.
    if (&target == this)
        return 1;
    target.Done();
    target.itemId = itemId;
    target.condition = condition;
    target.maxCondition = maxCondition;
    target.magicEnergy = magicEnergy;
    target.maxMagicEnergy = maxMagicEnergy;
    target.rechargeRate = rechargeRate;
    target.weight = weight;
    target.value = value;
    target.prototypeValue9 = prototypeValue9;
    target.magicLevel = magicLevel;
    const CSpell* spell = GetSpell();
    // The copy gets its own spell, cloned in the given manager, and does not share the source's.
    // With no manager it gets none. The value was copied above, so the spell is attached without
    // changing it.
    target.spell_.Attach(spell && spells ? spells->Clone(*spell) : nullptr);
    // A copy is a single item whatever the source holds: copying a stack of 5 gives a count of 1.
    target.count = 1;
    target.TakeOwn(*this);
    return 1;
}

// Each kind has its own table, so the same position means different records for different kinds.
// Spell items have no case here and get null, as do unknown kinds; callers have to allow for it.
const ItemPrototype* CItem::GetPrototype() const {
    const int position = GetPrototypePosition();
    switch (GetType()) {
    case kItemKindWeapon:
        return Db().Weapons().At(position);
    case kItemKindArmor:
        return Db().Armors().At(position);
    case kItemKindQuick:
        return Db().QuickItems().At(position);
    case kItemKindLoot:
        return Db().Loot().At(position);
    case kItemKindQuest:
        return Db().QuestItems().At(position);
    default:
        return nullptr;
    }
}

// The record's actual class decides which field answers, so the meaning of the result depends on
// the item's kind.
std::int32_t CItem::GetSubtype() const {
    const ItemPrototype* p = GetPrototype();
    if (const auto* w = dynamic_cast<const WeaponPrototype*>(p))
        return w->subtype;
    if (const auto* a = dynamic_cast<const ArmorPrototype*>(p)) {
        // Field 21 of an armour is its first protection set; its first word answers.
        std::int32_t word = 0;
        // Copies the four bytes as they are, with no numeric conversion, and avoids reading the
        // field through a pointer of another type.
        std::memcpy(&word, &a->protection1.multiplier, 4);
        return word;
    }
    if (const auto* q = dynamic_cast<const QuickItemPrototype*>(p))
        return q->subtype;
    if (const auto* q = dynamic_cast<const QuestItemPrototype*>(p))
        return q->useParameter;
    if (const auto* l = dynamic_cast<const LootPrototype*>(p))
        return l->lootKind;
    // Reached when there is no prototype record, which includes spell items.
    return 0x7FFFFFFF;
}

const ItemMaterial* CItem::GetMaterial() const {
    return Db().Materials().At(GetMaterialNumber());
}

// The cast holds because spell_ is filled from CSpell pointers throughout this code; attaching
// anything else would break it.
CSpell* CItem::GetSpell() const {
    return static_cast<CSpell*>(spell_.Get());
}

// Keeps the item's value in step with its spell. An item worth 130 with a spell of 30 becomes 130
// - 30 + 50 = 150 when given a spell of 50, and 100 when given none.
void CItem::SetSpell(CSpell* spell) {
    // The old spell's value must come off before Attach, after which GetSpell returns the new
    // spell and the old one may be gone.
    if (const CSpell* old = GetSpell())
        value -= old->value;
    spell_.Attach(spell);
    if (spell)
        value += spell->value;
}

// Exchanges the spell without touching the value, for callers whose value already accounts for it.
void CItem::AttachSpell(CSpell* spell) {
    spell_.Attach(spell);
}

// Registers the copy in the manager that owns this item, then fills it with CopyTo. Returns null
// when the item has no such manager, when registering yields no item or when copying fails. No
// reference is taken on a returned copy, so a caller that keeps it must take one.
CItem* CItem::Clone(CSpellManager* spells) const {
    auto* manager = dynamic_cast<CBaseManager*>(GetOwner());
    if (!manager)
        return nullptr;
    auto* copy = dynamic_cast<CItem*>(manager->RegisterInstant(GetType(), -1));
    if (!copy)
        return nullptr;
    if (!CopyTo(*copy, spells)) {
        // Back to the pool: the last release hands it over.
        copy->AddRef();
        copy->Release();
        return nullptr;
    }
    return copy;
}

// ---- names shared by weapons and armours ----

const char* WeaponClassCode(int weaponClass) {
    // Indexed by weapon class 0 to 6. Out of range gives null, which the name builders turn into
    // an empty name.
    static const char* const kCodes[] = {"sw", "ax", "dg", "sp", "hm", "bw", "cb"};
    return weaponClass >= 0 && weaponClass < 7 ? kCodes[weaponClass] : nullptr;
}

// Classes 5 and 6 are the entries "bw" and "cb" of the code table, so the two must change
// together.
bool IsRangedWeaponClass(int weaponClass) {
    return weaponClass == 5 || weaponClass == 6;
}

const char* BodySlotCode(int bodySlot) {
    static const char* const kCodes[] = {"hl", "pl", "lg", "sh", "pt", "bt", "gl"};
    return bodySlot >= 0 && bodySlot < 7 ? kCodes[bodySlot] : nullptr;
}

// Slots 0 to 2 (hl, pl, lg) go on layer 2; the rest, out-of-range slots included, on layer 1.
int ArmorLayerOfSlot(int bodySlot) {
    return bodySlot >= 0 && bodySlot <= 2 ? 2 : 1;
}

namespace {

// "%s_%.2d.%s.%d" for a coded class or slot; empty without a code.
bool BuildTextureName(std::string& out, const char* code, const ItemPrototype* prototype,
                      const ItemMaterial* material) {
    // Clearing first means a failed call never leaves an old name behind. Code "sw", model 3,
    // material word "iron" and variant 1 give "sw_03.iron.1".
    out.clear();
    if (!code || !prototype || !material)
        return false;
    out = Format("%s_%.2d.%s.%d", code, prototype->modelNumber, material->textureWord.c_str(),
                 prototype->modelVariant);
    return true;
}

// An empty name stays empty, so a failed build does not turn into a bare prefix that looks like a
// real texture.
std::string Prefixed(const char* prefix, const std::string& name) {
    return name.empty() ? std::string() : prefix + name;
}

} // namespace

// ---- weapons ----

void CItemWeapon::InitFromPrototype(const ItemPrototype& record) {
    CItem::InitFromPrototype(record);
    // A record of another class leaves the weapon fields as they are; the base fields have been
    // set by then.
    if (const auto* w = dynamic_cast<const WeaponPrototype*>(&record)) {
        minDamage = w->minDamage;
        damageSpread = w->damageSpread;
        reach = w->reach;
    }
}

// Four values of four bytes each, matching the 16 that ReadOwn asks for, in the same order.
void CItemWeapon::SaveOwn(CStream& stream) const {
    stream.WriteInt32(hitValue);
    stream.WriteFloat(minDamage);
    stream.WriteFloat(damageSpread);
    stream.WriteFloat(reach);
}

bool CItemWeapon::ReadOwn(CStream& stream, CItem& into) const {
    if (!Has(stream, 16))
        return false;
    // Writes to the item passed in and not to this one, so that LoadChecked can throw away a bad
    // read.
    auto& w = static_cast<CItemWeapon&>(into);
    w.hitValue = stream.ReadInt32();
    w.minDamage = stream.ReadFloat();
    w.damageSpread = stream.ReadFloat();
    w.reach = stream.ReadFloat();
    return AllFinite({w.minDamage, w.damageSpread, w.reach});
}

void CItemWeapon::TakeOwn(const CItem& from) {
    // The cast needs an item of the same kind; LoadChecked passes its scratch item and CopyTo has
    // compared the types.
    const auto& w = static_cast<const CItemWeapon&>(from);
    hitValue = w.hitValue;
    minDamage = w.minDamage;
    damageSpread = w.damageSpread;
    reach = w.reach;
}

bool CItemWeapon::OwnEqual(const CItem& other) const {
    const auto& w = static_cast<const CItemWeapon&>(other);
    return hitValue == w.hitValue && minDamage == w.minDamage && damageSpread == w.damageSpread &&
           reach == w.reach;
}

int CItemWeapon::GetWeaponClass() const {
    const ItemPrototype* p = GetPrototype();
    return p ? p->klass : -1;
}

std::array<float, kDamageKinds> CItemWeapon::GetDamageFactors() const {
    const auto* p = dynamic_cast<const WeaponPrototype*>(GetPrototype());
    return p ? p->damageFactors : std::array<float, kDamageKinds>{};
}

// Draws evenly between minDamage and minDamage + damageSpread. With 4 and 6, a word of 0 gives 4,
// a word of 2^31 about 7 and the largest word 10.
float CItemWeapon::GetRandomDamage() const {
    // A fixed damage returns without drawing, so it does not advance the random sequence.
    if (damageSpread == 0.0f)
        return minDamage;
    const std::uint32_t w = IsaacNextRandom();
    // (2^32 + 1) / 2^64: the largest word reaches the maximum exactly.
    const double span = double(float(minDamage + damageSpread)) - double(minDamage);
    return float(double(minDamage) + double(w) * 2.3283064370807974e-10 * span);
}

// Without a prototype the code is null too, and the builder leaves the name empty.
std::string CItemWeapon::GetSkinName() const {
    std::string out;
    const ItemPrototype* p = GetPrototype();
    BuildTextureName(out, p ? WeaponClassCode(p->klass) : nullptr, p, GetMaterial());
    return out;
}

std::string CItemWeapon::GetPictureTexture() const {
    return Prefixed("unhuma", GetSkinName());
}

std::string CItemWeapon::GetPictureFigure() const {
    const ItemPrototype* p = GetPrototype();
    const char* code = p ? WeaponClassCode(p->klass) : nullptr;
    // The model number is not padded here, unlike in the texture name: class "sw", model 3 gives
    // "initwesw3weapon".
    return code ? Format("initwe%s%dweapon", code, p->modelNumber) : std::string();
}

// The material does not scale the bonus, but it must exist: an id with an unknown material gives
// 0.
float CItemWeapon::GetAttackBonus(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    return p && MaterialOfId(id) ? p->attackBonus : 0.0f;
}

float CItemWeapon::GetDefenceBonus(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    return p && MaterialOfId(id) ? p->defenceBonus : 0.0f;
}

// Works from the records and not from an item's own minDamage. A minimum of 4 with a material
// factor of 1.5 gives 6.
float GetWeaponMinDamage(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    const ItemMaterial* m = MaterialOfId(id);
    return p && m ? p->minDamage * m->damageFactor : 0.0f;
}

// The material factor covers the spread as well: (4 + 6) * 1.5 = 15.
float GetWeaponMaxDamage(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    const ItemMaterial* m = MaterialOfId(id);
    return p && m ? (p->minDamage + p->damageSpread) * m->damageFactor : 0.0f;
}

// Returns -1 for an id whose weapon or material is unknown, the same answer GetWeaponClass gives
// without a prototype.
int GetWeaponClassById(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    return p && MaterialOfId(id) ? p->klass : -1;
}

float GetWeaponWeight(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    const ItemMaterial* m = MaterialOfId(id);
    return p && m ? p->weight * m->weightFactor : 0.0f;
}

// Picks the lowest kind with a non-zero factor: factors 0, 0, 0.5, 1 give 2. A result of 0 can
// also mean an unknown id, and 6 is returned when no factor is set.
int GetWeaponDamageKind(std::uint32_t id) {
    const WeaponPrototype* p = WeaponOfId(id);
    if (!p || !MaterialOfId(id))
        return 0;
    for (int k = 0; k < kDamageKinds; ++k)
        if (p->damageFactors[std::size_t(k)] != 0.0f)
            return k;
    return 6;
}

bool BuildWeaponTextureName(std::string& out, const WeaponPrototype* prototype,
                            const ItemMaterial* material) {
    return BuildTextureName(out, prototype ? WeaponClassCode(prototype->klass) : nullptr, prototype,
                            material);
}

bool BuildWeaponTextureName(std::string& out, int prototypePosition, int materialPosition) {
    return BuildWeaponTextureName(out, Db().Weapons().At(prototypePosition),
                                  Db().Materials().At(materialPosition));
}

// Classes 0 to 4 combine a base name with the model number, so class 3, model 2 gives
// "basepike02". Classes 5 and 6 have fixed names, and other classes fall back to "baser_hand3" and
// still return true. False means there is no such weapon.
bool GetWeaponBasePart(int prototypePosition, std::string& out) {
    out.clear();
    const WeaponPrototype* p = Db().Weapons().At(prototypePosition);
    if (!p)
        return false;
    static const char* const kBase[] = {"basesword", "baseaxe", "basedagger", "basepike", "baseclub"};
    if (p->klass >= 0 && p->klass <= 4)
        out = Format("%s%.2d", kBase[p->klass], p->modelNumber);
    else if (p->klass == 5)
        out = "basearrow00";
    else if (p->klass == 6)
        out = "basearrow01";
    else
        out = "baser_hand3";
    return true;
}

// Replaces the list. It ends up empty for an unknown position and for a class outside 0 to 6.
void GetWeaponPartNames(int prototypePosition, std::vector<std::string>& out) {
    out.clear();
    const WeaponPrototype* p = Db().Weapons().At(prototypePosition);
    if (!p)
        return;
    static const char* const kMelee[] = {"rh3.sword", "rh3.axe", "rh3.dagger", "rh3.pike", "rh3.club"};
    const std::string nn = Format("%.2d", p->modelNumber);
    if (p->klass >= 0 && p->klass <= 4) {
        // Melee weapons are a single part: class 1, model 2 gives "rh3.axe02".
        out.push_back(kMelee[p->klass] + nn);
    } else if (p->klass == 5) {
        // The first four parts carry the model number; the last three are the same for every
        // model.
        out = {"lh3.bwpartb" + nn, "bwparta" + nn, "bwtetivaa" + nn, "bwtetivab" + nn,
               "quiver",           "arrows",       "rh3.arrow00"};
    } else if (p->klass == 6) {
        // Here the model number sits inside the name, as in "rh3.crbow02main", so it cannot simply
        // be added at the end.
        out = {"rh3.crbow" + nn + "main",
               "crbow" + nn + "part01",
               "crbow" + nn + "part02",
               "crbow" + nn + "tetiva01",
               "crbow" + nn + "tetiva02",
               "quiver",
               "arrows"};
    }
}

// ---- armours ----

void CItemArmor::InitFromPrototype(const ItemPrototype& record) {
    CItem::InitFromPrototype(record);
    if (const auto* a = dynamic_cast<const ArmorPrototype*>(&record)) {
        protection1 = a->protection1.values;
        protection2 = a->protection2.values;
        // The combined record's flag words, so units see the material's flags.
        flags1 = a->protection1.flags;
        flags2 = a->protection2.flags;
    }
}

// Writes the two protection arrays and no flag words, so ReadOwn has to rebuild the flags.
void CItemArmor::SaveOwn(CStream& stream) const {
    for (float v : protection1)
        stream.WriteFloat(v);
    for (float v : protection2)
        stream.WriteFloat(v);
}

bool CItemArmor::ReadOwn(CStream& stream, CItem& into) const {
    if (!Has(stream, 2 * kDamageKinds * 4))
        return false;
    auto& a = static_cast<CItemArmor&>(into);
    // The first array is read whole before the second, in the order SaveOwn wrote them.
    for (float& v : a.protection1)
        v = stream.ReadFloat();
    for (float& v : a.protection2)
        v = stream.ReadFloat();
    for (std::size_t k = 0; k < std::size_t(kDamageKinds); ++k)
        if (!std::isfinite(a.protection1[k]) || !std::isfinite(a.protection2[k]))
            return false;
    // The flags are not saved: derive them again as the build step does.
    const auto* p = Db().Armors().At(a.GetPrototypePosition());
    const ItemMaterial* m = a.GetMaterial();
    // A bit set in either the record or the material ends up set: 1 | 4 gives 5. A missing record
    // or material adds no bits.
    a.flags1 = (p ? p->protection1.flags : 0) | (m ? m->protectionFlags : 0);
    a.flags2 = (p ? p->protection2.flags : 0) | (m ? m->protectionFlags : 0);
    return true;
}

void CItemArmor::TakeOwn(const CItem& from) {
    const auto& a = static_cast<const CItemArmor&>(from);
    protection1 = a.protection1;
    protection2 = a.protection2;
    flags1 = a.flags1;
    flags2 = a.flags2;
}

// Stricter than the weapon's comparison, which uses == on its floats and so takes -0 and +0 as
// equal.
bool CItemArmor::OwnEqual(const CItem& other) const {
    const auto& a = static_cast<const CItemArmor&>(other);
    // Bit for bit: -0 and +0 differ.
    return std::memcmp(protection1.data(), a.protection1.data(), sizeof protection1) == 0 &&
           std::memcmp(protection2.data(), a.protection2.data(), sizeof protection2) == 0 &&
           flags1 == a.flags1 && flags2 == a.flags2;
}

int CItemArmor::GetBodySlot() const {
    const ItemPrototype* p = GetPrototype();
    return p ? p->klass : -1;
}

std::string CItemArmor::GetSkinName() const {
    std::string out;
    const ItemPrototype* p = GetPrototype();
    BuildTextureName(out, p ? BodySlotCode(p->klass) : nullptr, p, GetMaterial());
    return out;
}

std::string CItemArmor::GetPictureTexture() const {
    return Prefixed("unhuma", GetSkinName());
}

std::string CItemArmor::GetPictureFigure() const {
    const ItemPrototype* p = GetPrototype();
    const char* code = p ? BodySlotCode(p->klass) : nullptr;
    // Slot code "hl" with model 2 gives "initarhl2armor".
    return code ? Format("initar%s%darmor", code, p->modelNumber) : std::string();
}

int GetArmorTextureOrder(int prototypePosition) {
    const ArmorPrototype* p = Db().Armors().At(prototypePosition);
    // An unknown position gives 0, which cannot be told from a record whose order is 0.
    return p ? p->textureOrder : 0;
}

bool BuildArmorTextureName(std::string& out, const ArmorPrototype* prototype, const ItemMaterial* material) {
    return BuildTextureName(out, prototype ? BodySlotCode(prototype->klass) : nullptr, prototype, material);
}

bool BuildArmorTextureName(std::string& out, int prototypePosition, int materialPosition) {
    return BuildArmorTextureName(out, Db().Armors().At(prototypePosition),
                                 Db().Materials().At(materialPosition));
}

// ---- quick items and spell items ----

void CItemQuick::InitFromPrototype(const ItemPrototype& record) {
    CItem::InitFromPrototype(record);
    if (const auto* q = dynamic_cast<const QuickItemPrototype*>(&record))
        quickValue = q->quickValue;
}

void CItemQuick::SaveOwn(CStream& stream) const {
    stream.WriteInt32(quickValue);
}

bool CItemQuick::ReadOwn(CStream& stream, CItem& into) const {
    if (!Has(stream, 4))
        return false;
    static_cast<CItemQuick&>(into).quickValue = stream.ReadInt32();
    return true;
}

void CItemQuick::TakeOwn(const CItem& from) {
    quickValue = static_cast<const CItemQuick&>(from).quickValue;
}

bool CItemQuick::OwnEqual(const CItem& other) const {
    return quickValue == static_cast<const CItemQuick&>(other).quickValue;
}

// For model 12 the name is "qitem0012" when the record's material type is "none" in upper or lower
// case, "qitem0012.iron" with material word "iron", and "qitem0012.uq" when the material is not
// found. Without a record, -1 is formatted as "qitem-001".
std::string CItemQuick::GetPictureTexture() const {
    const ItemPrototype* p = GetPrototype();
    if (p && !IsNone(p->materialType)) {
        const ItemMaterial* m = GetMaterial();
        return Format("qitem%04d.%s", p->modelNumber, m ? m->textureWord.c_str() : "uq");
    }
    return Format("qitem%04d", p ? p->modelNumber : -1);
}

std::string CItemQuick::GetPictureFigure() const {
    const ItemPrototype* p = GetPrototype();
    return Format("initqi%ditem", p ? p->modelNumber : -1);
}

// Stops at 0 and does not remove the item; dealing with an empty stack is up to the caller.
void CItemQuick::UseUp() {
    if (count > 0)
        --count;
}

// The picture comes from the attached spell's prototype, not from the item's own record: a field18
// of 7 gives "spell0007". Without a spell or its prototype the name is empty.
std::string CItemSpell::GetPictureTexture() const {
    const CSpell* spell = GetSpell();
    const SpellPrototype* p = spell ? spell->GetPrototype() : nullptr;
    return p ? Format("spell%04d", p->field18) : std::string();
}

// ---- quest items ----

void CItemQuest::InitFromPrototype(const ItemPrototype& record) {
    CItem::InitFromPrototype(record);
    // The item keeps its own copy of the record's useParameter, and that copy is what is saved and
    // compared; GetSubtype still reads the record.
    if (const auto* q = dynamic_cast<const QuestItemPrototype*>(&record))
        questParameter = q->useParameter;
}

void CItemQuest::SaveOwn(CStream& stream) const {
    stream.WriteInt32(questParameter);
}

bool CItemQuest::ReadOwn(CStream& stream, CItem& into) const {
    if (!Has(stream, 4))
        return false;
    static_cast<CItemQuest&>(into).questParameter = stream.ReadInt32();
    return true;
}

void CItemQuest::TakeOwn(const CItem& from) {
    questParameter = static_cast<const CItemQuest&>(from).questParameter;
}

bool CItemQuest::OwnEqual(const CItem& other) const {
    return questParameter == static_cast<const CItemQuest&>(other).questParameter;
}

// A missing record still yields a name, "quitem-001", and not an empty string.
std::string CItemQuest::GetPictureTexture() const {
    const ItemPrototype* p = GetPrototype();
    return Format("quitem%04d", p ? p->modelNumber : -1);
}

std::string CItemQuest::GetPictureFigure() const {
    const ItemPrototype* p = GetPrototype();
    return Format("initqu%ditem", p ? p->modelNumber : -1);
}

// ---- loot ----

void CItemLoot::InitFromPrototype(const ItemPrototype& record) {
    CItem::InitFromPrototype(record);
    if (const auto* l = dynamic_cast<const LootPrototype*>(&record)) {
        // These three belong together: lootKind and instructionType decide which table index
        // points into.
        lootKind = l->lootKind;
        instructionType = l->instructionShape;
        index = l->index;
    }
}

void CItemLoot::SaveOwn(CStream& stream) const {
    stream.WriteInt32(lootKind);
    stream.WriteInt32(instructionType);
    stream.WriteInt32(index);
}

bool CItemLoot::ReadOwn(CStream& stream, CItem& into) const {
    // Three values of four bytes. They are not checked against the tables here, so GetValue and
    // the picture names have to handle an index or kind that names nothing.
    if (!Has(stream, 12))
        return false;
    auto& l = static_cast<CItemLoot&>(into);
    l.lootKind = stream.ReadInt32();
    l.instructionType = stream.ReadInt32();
    l.index = stream.ReadInt32();
    return true;
}

void CItemLoot::TakeOwn(const CItem& from) {
    const auto& l = static_cast<const CItemLoot&>(from);
    lootKind = l.lootKind;
    instructionType = l.instructionType;
    index = l.index;
}

bool CItemLoot::OwnEqual(const CItem& other) const {
    const auto& l = static_cast<const CItemLoot&>(other);
    return lootKind == l.lootKind && instructionType == l.instructionType && index == l.index;
}

// Price of one unit; count is not applied. Plain loot uses its own value, while materials and
// instructions take the price from the record they refer to and ignore the item's value field. -1
// means that the kind is unknown or that the index names no record.
float CItemLoot::GetValue() const {
    switch (lootKind) {
    case kPlain:
        return value;
    case kMaterial: {
        const ItemMaterial* m = Db().Materials().At(index);
        return m ? m->valuePerUnit : -1.0f;
    }
    case kInstruction: {
        const ItemPrototype* r = nullptr;
        switch (instructionType) {
        case kForWeapon:
            r = Db().Weapons().At(index);
            break;
        case kForArmor:
            r = Db().Armors().At(index);
            break;
        case kForQuickItem:
            r = Db().QuickItems().At(index);
            break;
        // Spell and rune records do not go through the shared ItemPrototype pointer, so these two
        // cases return their price directly.
        case kForSpell: {
            const SpellPrototype* s = GetSpellsDatabase().GetSpellPrototypeByIndex(index);
            return s ? s->baseValue : -1.0f;
        }
        case kForRune: {
            const SpellRune* rune = GetSpellsDatabase().GetSpellRuneByIndex(index);
            return rune ? rune->value : -1.0f;
        }
        default:
            return -1.0f;
        }
        return r ? r->baseValue : -1.0f;
    }
    default:
        return -1.0f;
    }
}

namespace {

// Picture texture and figure of an instruction, from the record it teaches;
// both empty when the index names no record or its class has no code.
std::pair<std::string, std::string> InstructionNames(std::int32_t type, std::int32_t index) {
    // Returns the texture first and the figure second; the two picture methods each take one half,
    // which keeps their choice of record the same.
    switch (type) {
    case CItemLoot::kForWeapon: {
        const WeaponPrototype* r = Db().Weapons().At(index);
        const char* code = r ? WeaponClassCode(r->klass) : nullptr;
        if (!code)
            return {};
        // An instruction has no material, so the material word is missing from the texture:
        // "sw_03.1" where the weapon itself has "sw_03.iron.1". The figure is the weapon's own.
        return {Format("%s_%.2d.%d", code, r->modelNumber, r->modelVariant),
                Format("initwe%s%dweapon", code, r->modelNumber)};
    }
    case CItemLoot::kForArmor: {
        const ArmorPrototype* r = Db().Armors().At(index);
        const char* code = r ? BodySlotCode(r->klass) : nullptr;
        if (!code)
            return {};
        return {Format("%s_%.2d.%d", code, r->modelNumber, r->modelVariant),
                Format("initar%s%darmor", code, r->modelNumber)};
    }
    case CItemLoot::kForQuickItem: {
        const QuickItemPrototype* r = Db().QuickItems().At(index);
        if (!r)
            return {};
        return {Format("qitem%04d", r->modelNumber), Format("initqi%ditem", r->modelNumber)};
    }
    case CItemLoot::kForSpell: {
        const SpellPrototype* r = GetSpellsDatabase().GetSpellPrototypeByIndex(index);
        if (!r)
            return {};
        // Spell and rune instructions share one fixed figure and differ in texture alone.
        return {Format("prototype%04d", r->field18), "initqi1item"};
    }
    case CItemLoot::kForRune:
        if (!GetSpellsDatabase().GetSpellRuneByIndex(index))
            return {};
        // The number is the rune's position in its table, not a field of the record, so reordering
        // the runes would change the pictures.
        return {Format("modifier%04d", index), "initqi1item"};
    default:
        return {};
    }
}

} // namespace

std::string CItemLoot::GetPictureTexture() const {
    if (lootKind == kInstruction)
        return InstructionNames(instructionType, index).first;
    // The name is made from the index itself; the record is looked up just to make sure that it
    // exists.
    if (lootKind == kMaterial)
        return Db().Materials().At(index) ? Format("material%04d", index) : std::string();
    const ItemPrototype* p = GetPrototype();
    return Format("litem%04d", p ? p->modelNumber : -1);
}

std::string CItemLoot::GetPictureFigure() const {
    if (lootKind == kInstruction)
        return InstructionNames(instructionType, index).second;
    // Unpadded, unlike the texture: index 4 gives "initlimt4item" here and "material0004" there.
    if (lootKind == kMaterial)
        return Db().Materials().At(index) ? Format("initlimt%ditem", index) : std::string();
    const ItemPrototype* p = GetPrototype();
    return Format("initlitr%ditem", p ? p->modelNumber : -1);
}
