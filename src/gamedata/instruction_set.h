// What a trader knows how to make: armour, weapon and quick-item prototypes,
// spell prototypes, runes, and materials with stock ranges. When the trader
// restocks, the generators turn the set into items: instructions, materials,
// spell containers and finished goods.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object_ref.h"
#include "foundation/stream.h"
#include "gamedata/database_file.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "platform/runtime_rand.h"

class ISpellOwner;

// The C run-time rand's count rule: max when min is not below max, else
// min + ((r * d) / 32767) mod d with d = max - min + 1, in 64 bits.
std::int32_t RandomInRange(std::int32_t min, std::int32_t max);
// For i from 1 to n - 1 exchange elements i and rand() mod (i + 1).
template <class T> void ShuffleWithRuntimeRand(std::vector<T>& list);

// The items a generator makes; each element holds one reference.
using ItemList = std::vector<CObjectRef>;

class CInstructionSet : public IDatabaseReloadListener {
public:
    struct MaterialEntry {
        const ItemMaterial* material = nullptr; // none when read under an unknown name
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        std::int32_t stock = 0;
    };

    // Loot prototypes the instructions are made from.
    static constexpr const char* kArmorInstruction = "instruction armor";
    static constexpr const char* kWeaponInstruction = "instruction weapon";
    static constexpr const char* kQuickItemInstruction = "instruction quick item";
    static constexpr const char* kSpellPrototypeLoot = "prototype";
    static constexpr const char* kRuneLoot = "rune";
    static constexpr const char* kMaterialLoot = "material";

    // The set holds record pointers, so it follows database reloads: it keeps
    // its stream form across one and reads it back after.
    explicit CInstructionSet(ISpellOwner* owner = nullptr);
    ~CInstructionSet() override;
    CInstructionSet(const CInstructionSet&) = delete;
    CInstructionSet& operator=(const CInstructionSet&) = delete;

    void SetOwner(ISpellOwner* owner) { owner_ = owner; }
    ISpellOwner* GetOwner() const { return owner_; }

    void AddArmor(const ArmorPrototype* record);
    void AddWeapon(const WeaponPrototype* record);
    void AddQuickItem(const QuickItemPrototype* record);
    void AddSpell(const SpellPrototype* record);
    void AddRune(const SpellRune* record);
    // Replaces a known material's range and sets its stock to the maximum, or
    // appends the entry. False, changing nothing, for none, a negative
    // minimum or a maximum below the minimum.
    bool SetMaterial(const ItemMaterial* material, std::int32_t minimum, std::int32_t maximum);
    void RollMaterialStock();
    void Clear();

    // Generators: append what they make to `items`.
    void MakeArmorInstructions(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeWeaponInstructions(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeQuickItemInstructions(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeSpellPrototypes(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeRunes(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeMaterials(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeSpellContainers(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeArmorStock(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeWeaponStock(std::int32_t min, std::int32_t max, ItemList& items);
    void MakeQuickItemStock(std::int32_t min, std::int32_t max, ItemList& items);

    void Write(CStream& stream) const;
    // Appends what the stream form names. False, the set unchanged, when the
    // stream is cut short, a count exceeds what the bytes left can back, or a
    // material entry has a negative minimum or a maximum below its minimum.
    bool Read(CStream& stream);

    const std::vector<const ArmorPrototype*>& Armors() const { return armors_; }
    const std::vector<const WeaponPrototype*>& Weapons() const { return weapons_; }
    const std::vector<const QuickItemPrototype*>& QuickItems() const { return quickItems_; }
    const std::vector<MaterialEntry>& Materials() const { return materials_; }
    const std::vector<const SpellPrototype*>& Spells() const { return spells_; }
    const std::vector<const SpellRune*>& Runes() const { return runes_; }

    void OnDatabaseReloading(const char* database) override;
    void OnDatabaseReloaded(const char* database) override;

private:
    void MakeLoot(const char* lootName, int index, std::int32_t count, const ItemMaterial* material,
                  ItemList& items);
    template <class Record>
    void MakeInstructions(const char* lootName, const std::vector<const Record*>& list,
                          const TItemTable<Record>& table, std::int32_t min, std::int32_t max,
                          ItemList& items);
    template <class Record>
    void MakeStockItems(std::vector<const Record*>& list, std::int32_t min, std::int32_t max,
                        ItemList& items);
    void MakeStockItem(const ItemPrototype& prototype, int kind, ItemList& items);

    ISpellOwner* owner_ = nullptr;
    std::vector<const ArmorPrototype*> armors_;
    std::vector<const WeaponPrototype*> weapons_;
    std::vector<const QuickItemPrototype*> quickItems_;
    std::vector<MaterialEntry> materials_;
    std::vector<const SpellPrototype*> spells_;
    std::vector<const SpellRune*> runes_;
    // The stream form kept across a database reload.
    CMemoryStream reloadForm_;
    int reloadDepth_ = 0;
};

template <class T> void ShuffleWithRuntimeRand(std::vector<T>& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::size_t j = std::size_t(RuntimeRand()) % (i + 1);
        std::swap(list[i], list[j]);
    }
}
