/*
 * Builds game items from a text such as "name.material [spell or count]", or from a kind and table
 * positions. Both ways run through the manager's one CItemConstructor in a fixed order:
 * SetManager, BeginCreateItem, the prototype, material, spell and count, then FinishCreateItem.
 * BuildItem mixes the material into a local copy of the prototype record and hands that copy to
 * the item, so the tables stay unchanged. The constructor counts the manager and the unfinished
 * item but only borrows the prototype, material and spell. A finished item comes back without the
 * construction's reference, and a spell that found no holder is released after the construction
 * ends.
 */
#include "gamedata/item_manager.h"

#include <cstdint>

#include "foundation/string_helpers.h"
#include "gamedata/database_file.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "platform/ascii.h"

namespace {

const ItemsDatabase& Db() {
    return GetItemsDatabase();
}

// The position of a record in its own table, -1 when it belongs to none.
int PositionOfPrototype(const ItemPrototype* p) {
    // The casts turn a null pointer into null, so a missing prototype falls through to -1 and
    // BuildItem refuses it.
    if (const auto* w = dynamic_cast<const WeaponPrototype*>(p))
        return Db().Weapons().PositionOf(w);
    if (const auto* a = dynamic_cast<const ArmorPrototype*>(p))
        return Db().Armors().PositionOf(a);
    if (const auto* q = dynamic_cast<const QuickItemPrototype*>(p))
        return Db().QuickItems().PositionOf(q);
    if (const auto* q = dynamic_cast<const QuestItemPrototype*>(p))
        return Db().QuestItems().PositionOf(q);
    if (const auto* l = dynamic_cast<const LootPrototype*>(p))
        return Db().Loot().PositionOf(l);
    return -1;
}

// A decimal integer in the C locale, as atoi reads it, held to the range.
std::int32_t ReadClampedCount(const std::string& text, bool& clamped) {
    // Reading stops at the first character that is not a digit: "  -12x" gives -12 before the
    // range is applied. Text without digits reads as 0, which is then held to the range like any
    // other number.
    std::size_t i = 0;
    while (i < text.size() && IsAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t n = 0;
    // Once n has passed the maximum, further digits are skipped but still consumed, so a very long
    // number cannot overflow the 64 bits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (n <= CItemManager::kMaxTextCount)
            n = n * 10 + (text[i] - '0');
    if (negative)
        n = -n;
    clamped = n < CItemManager::kMinTextCount || n > CItemManager::kMaxTextCount;
    if (n < CItemManager::kMinTextCount)
        return CItemManager::kMinTextCount;
    if (n > CItemManager::kMaxTextCount)
        return CItemManager::kMaxTextCount;
    return std::int32_t(n);
}

} // namespace

// Raising the count to 1 and releasing sends a never-held object through the ordinary end of its
// last reference. An object that has a holder is left alone, and null is accepted.
void ReleaseIfUnheld(CBaseObject* object) {
    if (object && object->GetRefCount() == 0) {
        object->AddRef();
        object->Release();
    }
}

// ---- constructor ----

CItemConstructor::~CItemConstructor() {
    // The unfinished item is released while the manager is still held, so the manager's reference
    // has to go last.
    Clear();
    DropManager();
}

int CItemConstructor::Init() {
    Clear();
    DropManager();
    return 1;
}

void CItemConstructor::Done() {
    Clear();
    DropManager();
}

// The member is emptied before Release runs, so a call that comes back here during the release
// finds nothing to release twice.
void CItemConstructor::DropItem() {
    if (item_) {
        CItem* item = item_;
        item_ = nullptr;
        item->Release();
    }
}

// Only the item is counted; material, prototype and spell are borrowed and merely forgotten. The
// manager stays set, and count_ is left for BeginCreateItem to reset.
void CItemConstructor::Clear() {
    DropItem();
    material_ = nullptr;
    prototype_ = nullptr;
    spell_ = nullptr;
    flags_ &= ~kOpenFlag;
}

void CItemConstructor::DropManager() {
    if (manager_) {
        // Counted, never handed back: managers have no pool to go to.
        CItemManager* manager = manager_;
        manager_ = nullptr;
        manager->Release();
    }
}

// The new manager is counted before the old one is dropped, so setting the same manager again
// cannot take its last reference away. Null just lets go. The creation methods pass null when they
// are done, as a reference kept here would hold the manager that owns this constructor.
void CItemConstructor::SetManager(CItemManager* manager) {
    if (manager)
        manager->AddRef();
    DropManager();
    manager_ = manager;
}

// Needs a manager set beforehand. On failure any earlier unfinished construction is dropped as
// well, not only the new one.
int CItemConstructor::BeginCreateItem(int kind, int key) {
    CItem* item = manager_ ? dynamic_cast<CItem*>(manager_->RegisterInstant(kind, key)) : nullptr;
    if (!item) {
        // Kinds and keys come from files and peers: refuse the construction.
        GameDataLog("CItemConstructor::BeginCreateItem.");
        Clear();
        return 0;
    }
    // Counted before the previous item is dropped, so the item survives even if both are the same
    // object.
    item->AddRef();
    DropItem();
    item_ = item;
    // Earlier choices are forgotten here, so SetPrototype, SetMaterial and SetCount take effect
    // only when called after this method.
    material_ = nullptr;
    prototype_ = nullptr;
    count_ = 1;
    flags_ |= kOpenFlag;
    return 1;
}

// The pointer is not counted or copied; the record must stay alive until FinishCreateItem has run.
int CItemConstructor::SetPrototype(const ItemPrototype* prototype) {
    prototype_ = prototype;
    return 1;
}

int CItemConstructor::SetMaterial(const ItemMaterial* material) {
    material_ = material;
    return 1;
}

// No reference is taken. Whoever made the spell must release it if the finished item does not hold
// it, as CreateItem does with ReleaseIfUnheld.
int CItemConstructor::SetSpell(CSpell* spell) {
    spell_ = spell;
    return 1;
}

// A failed build releases the half-made item through Clear and answers null.
CItem* CItemConstructor::FinishCreateItem() {
    if (!item_ || !BuildItem()) {
        Clear();
        return nullptr;
    }
    // The count is lowered directly because Release could end an item whose only reference was
    // this one. The item may therefore arrive with a count of 0, and a caller that keeps it must
    // add its own reference.
    CItem* item = item_;
    item_ = nullptr;
    // The caller takes over the construction's reference.
    --item->refCount_;
    spell_ = nullptr;
    count_ = 0;
    flags_ &= ~kOpenFlag;
    return item;
}

int CItemConstructor::CancelCreateItem() {
    Clear();
    return 1;
}

// Fills the open item and answers 0 when the parts do not fit together; the caller then discards
// the item.
int CItemConstructor::BuildItem() {
    CItem& item = *item_;
    const int classCode = item.GetClassCode();
    const ItemMaterial* m = material_;
    // Weapons and armours cannot exist without a material; the other classes are built from the
    // plain prototype when there is none.
    if ((classCode == CItemWeapon::kClassCode || classCode == CItemArmor::kClassCode) && !m)
        return 0;
    const int position = PositionOfPrototype(prototype_);
    if (position < 0)
        return 0;

    // The head values every table shares.
    auto combineHead = [m](ItemPrototype& r, const ItemPrototype& p) {
        // Without a material the record stays the exact copy of the prototype.
        if (!m)
            return;
        // An amount of 3 at 2.5 per unit on a base value of 10 gives 17.5.
        r.baseValue = float(p.materialAmount) * m->valuePerUnit + p.baseValue;
        r.weight = p.weight * m->weightFactor;
        r.copied9 = p.copied9;
        r.magicEnergy = p.magicEnergy + m->magicEnergyBonus;
        r.durability = p.durability * m->durabilityFactor;
        // Added as unsigned numbers, because signed overflow is undefined; negative values still
        // work out, so -1 plus 3 gives 2.
        r.magicLevel = std::int32_t(std::uint32_t(p.magicLevel) + std::uint32_t(m->magicLevelBonus));
        r.materialAmount = p.materialAmount;
    };

    switch (classCode) {
    case CItemWeapon::kClassCode: {
        const auto* p = dynamic_cast<const WeaponPrototype*>(prototype_);
        // The item's class and the prototype's table must agree; a prototype of another type ends
        // the build here, as in the cases below.
        if (!p)
            return 0;
        WeaponPrototype r = *p;
        combineHead(r, *p);
        // Minimum and spread are scaled alike: 4 and 2 with a factor of 1.5 become 6 and 3.
        r.minDamage = p->minDamage * m->damageFactor;
        r.damageSpread = p->damageSpread * m->damageFactor;
        item.InitFromPrototype(r);
        break;
    }
    case CItemArmor::kClassCode: {
        const auto* p = dynamic_cast<const ArmorPrototype*>(prototype_);
        if (!p)
            return 0;
        ArmorPrototype r = *p;
        combineHead(r, *p);
        // A flag set by either the prototype or the material is set in the result, and both
        // protection sets receive the material's flags.
        r.protection1.flags = p->protection1.flags | m->protectionFlags;
        r.protection2.flags = p->protection2.flags | m->protectionFlags;
        // Each set uses its own multiplier but shares the material's factors: a value of 4, a
        // factor of 1.5 and a multiplier of 2 give 12.
        for (std::size_t k = 0; k < std::size_t(kDamageKinds); ++k) {
            r.protection1.values[k] =
                p->protection1.values[k] * m->protectionFactors[k] * p->protection1.multiplier;
            r.protection2.values[k] =
                p->protection2.values[k] * m->protectionFactors[k] * p->protection2.multiplier;
        }
        item.InitFromPrototype(r);
        break;
    }
    case CItemQuest::kClassCode: {
        const auto* p = dynamic_cast<const QuestItemPrototype*>(prototype_);
        if (!p)
            return 0;
        QuestItemPrototype r = *p;
        combineHead(r, *p);
        item.InitFromPrototype(r);
        break;
    }
    case CItemLoot::kClassCode: {
        const auto* p = dynamic_cast<const LootPrototype*>(prototype_);
        if (!p)
            return 0;
        LootPrototype r = *p;
        combineHead(r, *p);
        // A piece of material records which material it is made of; other loot, or material loot
        // built without one, keeps the prototype's index.
        r.index = p->lootKind == CItemLoot::kMaterial && m ? m->number : p->index;
        item.InitFromPrototype(r);
        break;
    }
    case CItemQuick::kClassCode:
    case CItemSpell::kClassCode: {
        const auto* p = dynamic_cast<const QuickItemPrototype*>(prototype_);
        if (!p)
            return 0;
        QuickItemPrototype r = *p;
        combineHead(r, *p);
        item.InitFromPrototype(r);
        // The spell comes from the prototype's own descriptor and replaces one given through
        // SetSpell. Clearing spell_ afterwards keeps the general SetSpell call below from adding
        // the spell's value a second time. Spell items share this case but skip this step.
        if (classCode == CItemQuick::kClassCode && p->subtype == QuickItemPrototype::kSubtypeScroll) {
            // A scroll's value already counts its spell.
            CSpellManager* spells = manager_ ? manager_->GetOwnerSpellManager() : nullptr;
            spell_ = spells ? spells->CreateSpell(p->spellDescriptor) : nullptr;
            item.AttachSpell(spell_);
            spell_ = nullptr;
        }
        break;
    }
    default:
        return 0;
    }
    // Runs after InitFromPrototype because SetSpell moves the value the item already has.
    if (spell_)
        item.SetSpell(spell_);
    // The prototype position fills the high half and the material number the low half: position 5
    // with material 3 gives 0x00050003. Without a material the low half is 0, the same as for
    // material number 0.
    item.itemId = std::uint32_t(position) << 16 | (m ? std::uint32_t(m->number) & 0xFFFFu : 0u);
    item.count = count_;
    return 1;
}

// ---- manager ----

CItemManager::CItemManager() : constructor_(new CItemConstructor) {}

CItemManager::~CItemManager() {
    delete constructor_;
}

int CItemManager::Init() {
    return CResourceManager::Init();
}

// The unfinished item is given up before the base class shuts down the resources it manages.
void CItemManager::Done() {
    constructor_->CancelCreateItem();
    CResourceManager::Done();
}

// The new object holds only its default values; BuildItem fills in the rest. An unknown kind gives
// null.
CBaseObject* CItemManager::CreateInstant(int type) {
    switch (type) {
    case kItemKindWeapon:
        return new CItemWeapon;
    case kItemKindArmor:
        return new CItemArmor;
    case kItemKindQuick:
        return new CItemQuick;
    case kItemKindLoot:
        return new CItemLoot;
    case kItemKindSpell:
        return new CItemSpell;
    case kItemKindQuest:
        return new CItemQuest;
    default:
        return nullptr;
    }
}

// With an owner its answer counts even when that is null; spells_ is used only when there is no
// owner.
CSpellManager* CItemManager::GetOwnerSpellManager() const {
    return owner_ ? owner_->GetSpellManager() : spells_;
}

// "Sword.Iron [ Fire ]" gives the fields "sword" and "iron" and the bracket "Fire". Fields are
// lowered for the table lookups, while the bracket keeps its case.
void SplitItemText(const std::string& text, std::vector<std::string>& fields, std::string& bracket) {
    std::string head = text;
    bracket.clear();
    const std::size_t open = head.find('[');
    if (open != std::string::npos) {
        // Blanks between the brackets and the text are common in hand-written
        // map files: brackets and blanks are taken off together.
        std::string_view b = TrimAsciiSpace(std::string_view(head).substr(open + 1));
        // Trimming can uncover another bracket, so the two steps repeat: "x ] ]" becomes "x ]" and
        // then "x". Each pass removes at least one character, and brackets inside the text stay.
        while (!b.empty() && (b.front() == '[' || b.back() == ']')) {
            while (!b.empty() && b.front() == '[')
                b.remove_prefix(1);
            while (!b.empty() && b.back() == ']')
                b.remove_suffix(1);
            b = TrimAsciiSpace(b);
        }
        // The view points into head, so it must be copied out before head is cut.
        bracket = std::string(b);
        head.resize(open);
        while (!head.empty() && IsAsciiSpace(head.back()))
            head.pop_back();
    }
    SplitFields(head.c_str(), fields, '.');
    for (std::string& f : fields)
        f = AsciiToLower(f);
}

CItem* CItemManager::CreateItem(const std::string& text) {
    std::vector<std::string> fields;
    std::string bracket;
    SplitItemText(text, fields, bracket);
    CSpellManager* spells = GetOwnerSpellManager();

    // A spell container needs both a spell manager and a bracket text, and its spell is made
    // first, so a bad descriptor never creates an item.
    if (fields[0] == kSpellContainerName) {
        if (!spells || bracket.empty())
            return nullptr;
        CSpell* spell = spells->CreateSpell(bracket);
        if (!spell)
            return nullptr;
        const int position = Db().QuickItems().PositionOf(Db().FindQuickItemPrototype(kSpellContainerName));
        CItem* item = position >= 0 ? CreateItemByIndex(kItemKindSpell, position, 0, -1) : nullptr;
        if (item)
            item->SetSpell(spell);
        else if (position < 0)
            GameDataLog("Can't find prototype for item \"" + std::string(kSpellContainerName) + "\".");
        // If no item was made, nothing holds the spell and it ends here.
        ReleaseIfUnheld(spell);
        return item;
    }

    const ItemsDatabase& db = Db();
    // The tables are searched in a fixed order and the first match wins, so a name present among
    // both weapons and loot gives the weapon.
    const ItemPrototype* prototype = db.FindWeaponPrototype(fields[0]);
    if (!prototype)
        prototype = db.FindArmorPrototype(fields[0]);
    if (!prototype)
        prototype = db.FindQuickItemPrototype(fields[0]);
    if (!prototype)
        prototype = db.FindQuestItemPrototype(fields[0]);
    if (!prototype)
        prototype = db.FindLootPrototype(fields[0]);
    if (!prototype) {
        // Creation texts come from map files, party files, peers and scripts.
        GameDataLog("Can't find prototype for item \"" + fields[0] + "\".");
        return nullptr;
    }

    // One constructor serves all creations of this manager, so a construction must be finished or
    // cancelled before the next begins; beginning another drops the open item.
    CItemConstructor& c = *constructor_;
    c.SetManager(this);
    if (!c.BeginCreateItem(prototype->GetKindCode(), -1)) {
        c.SetManager(nullptr);
        return nullptr;
    }
    c.SetPrototype(prototype);
    // A null material makes BuildItem refuse weapons and armours. For instructions the second
    // field names the thing described, which is looked up after the build.
    c.SetMaterial(fields.size() >= 2 ? db.FindMaterial(fields[1]) : nullptr);
    CSpell* spell = nullptr;
    if (!bracket.empty()) {
        // For the prototype named "material" the bracket is a number of pieces, so "[12]" asks for
        // 12; for others it describes a spell.
        if (prototype->name != "material") {
            spell = spells ? spells->CreateSpell(bracket) : nullptr;
            if (spell)
                c.SetSpell(spell);
        } else {
            bool clamped = false;
            c.SetCount(ReadClampedCount(bracket, clamped));
            if (clamped)
                GameDataLog("Item count \"" + bracket + "\" held to " + std::to_string(c.GetCount()) + ".");
        }
    }
    CItem* item = c.FinishCreateItem();
    c.SetManager(nullptr);
    // Must follow FinishCreateItem, since the constructor only borrowed the spell. It catches a
    // failed build and a scroll that took its prototype's spell instead.
    ReleaseIfUnheld(spell);
    if (!item) {
        GameDataLog("Can't create item \"" + text + "\".\nCheck shape and material names");
        return nullptr;
    }

    // BuildItem has already copied the prototype's index; for an instruction the second field
    // replaces it with a position in the table its type selects.
    auto* loot = dynamic_cast<CItemLoot*>(item);
    if (loot && loot->lootKind == CItemLoot::kInstruction && fields.size() >= 2) {
        const std::string& name = fields[1];
        switch (loot->instructionType) {
        case CItemLoot::kForWeapon:
            loot->index = db.Weapons().PositionOf(db.FindWeaponPrototype(name));
            break;
        case CItemLoot::kForArmor:
            loot->index = db.Armors().PositionOf(db.FindArmorPrototype(name));
            break;
        case CItemLoot::kForQuickItem:
            loot->index = db.QuickItems().PositionOf(db.FindQuickItemPrototype(name));
            break;
        case CItemLoot::kForSpell:
            loot->index = GetSpellsDatabase().FindPrototypeIndex(name);
            break;
        case CItemLoot::kForRune:
            loot->index = GetSpellsDatabase().FindRuneIndex(name);
            break;
        default:
            loot->index = 0;
            break;
        }
    }
    return item;
}

CItem* CItemManager::CreateItemByIndex(int kind, int prototypePosition, int materialPosition, int key) {
    // Low 16 bits that are all ones select record 0, and this includes -1. Callers with a failed
    // lookup must therefore check for a negative position themselves, as the spell container code
    // does.
    if ((prototypePosition & 0xFFFF) == 0xFFFF)
        prototypePosition = 0;
    const ItemsDatabase& db = Db();
    const ItemPrototype* prototype = nullptr;
    const ItemMaterial* material = nullptr;
    switch (kind) {
    case kItemKindWeapon:
        prototype = db.Weapons().At(prototypePosition);
        material = db.Materials().At(materialPosition);
        break;
    case kItemKindArmor:
        prototype = db.Armors().At(prototypePosition);
        material = db.Materials().At(materialPosition);
        break;
    // No material is looked up for these kinds, so a given materialPosition is ignored and the
    // id's low half becomes 0.
    case kItemKindQuick:
    case kItemKindSpell:
        prototype = db.QuickItems().At(prototypePosition);
        break;
    case kItemKindLoot:
        prototype = db.Loot().At(prototypePosition);
        break;
    case kItemKindQuest:
        prototype = db.QuestItems().At(prototypePosition);
        break;
    default:
        break;
    }
    if (!prototype) {
        // Positions come from saves and peers.
        GameDataLog("No item prototype of kind " + std::to_string(kind) + " at position " +
                    std::to_string(prototypePosition) + ".");
        return nullptr;
    }
    CItemConstructor& c = *constructor_;
    c.SetManager(this);
    if (!c.BeginCreateItem(kind, key)) {
        c.SetManager(nullptr);
        return nullptr;
    }
    c.SetPrototype(prototype);
    c.SetMaterial(material);
    CItem* item = c.FinishCreateItem();
    c.SetManager(nullptr);
    return item;
}

// Does the same as the spell container branch of CreateItem, but makes the spell with the given
// manager instead of the owner's.
CItem* CItemManager::CreateSpellItem(const std::string& descriptor, CSpellManager* spells) {
    if (!spells)
        return nullptr;
    CSpell* spell = spells->CreateSpell(descriptor);
    if (!spell)
        return nullptr;
    const int position = Db().QuickItems().PositionOf(Db().FindQuickItemPrototype(kSpellContainerName));
    CItem* item = nullptr;
    if (position < 0)
        GameDataLog("Can't find prototype for item \"" + std::string(kSpellContainerName) + "\".");
    else
        item = CreateItemByIndex(kItemKindSpell, position, 0, -1);
    if (item)
        item->SetSpell(spell);
    // On success the item holds the spell and this leaves it alone; when the prototype is missing
    // or the item fails, the spell is released.
    ReleaseIfUnheld(spell);
    return item;
}

void CItemManager::GetMaterialNames(std::vector<std::string>& names) {
    Db().Materials().GetNames(names);
}

void CItemManager::GetWeaponNames(std::vector<std::string>& names) {
    Db().Weapons().GetNames(names);
}

void CItemManager::GetArmorNames(std::vector<std::string>& names) {
    Db().Armors().GetNames(names);
}

void CItemManager::GetQuickItemNames(std::vector<std::string>& names) {
    Db().QuickItems().GetNames(names);
}
