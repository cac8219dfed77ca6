// The items database: materials and the five kinds of item prototype, read
// from "items.idb". A record is addressed by its position in its table; item
// identifiers carry that position in 16 bits, so the record order is part of
// every saved item.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database_file.h"

// Item kind codes, one per prototype table.
constexpr int kItemKindWeapon = 0x3004;
constexpr int kItemKindArmor = 0x3005;
constexpr int kItemKindQuick = 0x3006;
constexpr int kItemKindLoot = 0x3007;
constexpr int kItemKindSpell = 0x3008;
constexpr int kItemKindQuest = 0x3009;

// Damage kinds in the order of every seven-value array.
#include "foundation/damage_kinds.h"

struct ItemMaterial {
    std::string name;         // 0
    std::string materialType; // 1
    std::string textureWord;  // 2
    std::int32_t number = 0;  // 3: equals the position once loaded
    float valuePerUnit = 0.0f;
    float weightFactor = 0.0f;
    float magicEnergyBonus = 0.0f;
    std::int32_t magicLevelBonus = 0;
    float durabilityFactor = 0.0f;
    float kept9 = 0.0f;
    float damageFactor = 0.0f;
    std::array<float, kDamageKinds> protectionFactors{};
    std::int32_t protectionFlags = 0;
    std::int32_t traderMask = 0;
};

struct ItemPrototype {
    virtual ~ItemPrototype() = default;
    virtual int GetKindCode() const = 0;

    std::string name;         // 0
    std::string secondText;   // 1
    std::int32_t klass = 0;   // 2: weapon class or armour slot
    std::string materialType; // 3: "none" takes no material
    std::int32_t kept4 = 0;
    std::int32_t modelNumber = 0;
    std::int32_t modelVariant = 0;
    float baseValue = 0.0f;
    float weight = 0.0f;
    std::int32_t copied9 = 0;
    float magicEnergy = 0.0f;
    std::int32_t magicLevel = 0;
    float durability = 0.0f;
    std::uint32_t materialAmount = 0;
    std::int32_t traderMask = 0;
    std::uint8_t kept15 = 0;
};

struct WeaponPrototype : ItemPrototype {
    int GetKindCode() const override { return kItemKindWeapon; }
    std::int32_t subtype = 0;
    std::array<std::uint8_t, 8> kept22{};
    std::array<std::uint8_t, 3> kept27{};
    // Byte 0 adds to the melee skills, byte 1 to the ranged skills.
    std::array<std::uint8_t, 8> skillBonus{};
    float attackBonus = 0.0f;
    float defenceBonus = 0.0f;
    float reach = 0.0f;
    float minDamage = 0.0f;
    float damageSpread = 0.0f;
    std::array<float, kDamageKinds> damageFactors{};
};

struct ProtectionSet {
    float multiplier = 0.0f;
    std::array<float, kDamageKinds> values{};
    std::int32_t flags = 0;
};

struct ArmorPrototype : ItemPrototype {
    int GetKindCode() const override { return kItemKindArmor; }
    ProtectionSet protection1;
    ProtectionSet protection2;
    std::uint8_t woundDisplay = 0;
    std::int32_t textureOrder = 0;
    std::array<std::uint8_t, 3> kept25{};
    std::array<std::uint8_t, 8> kept26{};
};

struct QuickItemPrototype : ItemPrototype {
    int GetKindCode() const override { return kItemKindQuick; }
    static constexpr std::int32_t kSubtypeWand = 5;
    static constexpr std::int32_t kSubtypeScroll = 8;
    std::int32_t subtype = 0;
    std::int32_t quickValue = 0;
    std::int32_t kept23 = 0;
    std::int32_t kept24 = 0;
    std::string spellDescriptor;
    // Science, stealing, tame.
    std::array<std::uint8_t, 3> skillBonus{};
    std::array<std::uint8_t, 8> kept27{};
};

struct QuestItemPrototype : ItemPrototype {
    int GetKindCode() const override { return kItemKindQuest; }
    std::int32_t useParameter = 0;
    std::vector<std::string> texts;
};

struct LootPrototype : ItemPrototype {
    int GetKindCode() const override { return kItemKindLoot; }
    std::int32_t lootKind = 0;         // 0 plain, 1 material, 2 instruction
    std::int32_t instructionShape = 0; // 0 weapon, 1 armour, 2 quick item, 3 spell, 4 rune
    std::int32_t index = 0;
};

// One table: records in file order and the exact-name index.
template <class Record> class TItemTable {
public:
    int Size() const { return static_cast<int>(records_.size()); }
    const Record* At(int position) const {
        return position >= 0 && position < Size() ? &records_[std::size_t(position)] : nullptr;
    }
    const Record* Find(const std::string& name) const {
        const int* p = index_.Find(name);
        return p ? At(*p) : nullptr;
    }
    // The position of a record of this table, -1 for any other pointer.
    int PositionOf(const Record* record) const {
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (&records_[i] == record)
                return int(i);
        return -1;
    }
    void GetNames(std::vector<std::string>& names) const {
        names.clear();
        for (const Record& r : records_)
            names.push_back(r.name);
    }
    void Clear() {
        records_.clear();
        index_.Clear();
    }
    // Takes the records and indexes them by name in table order.
    void Fill(std::vector<Record> records) {
        records_ = std::move(records);
        index_.Clear();
        for (std::size_t i = 0; i < records_.size(); ++i)
            index_.Set(records_[i].name, int(i));
    }

private:
    std::vector<Record> records_;
    CNameIndex index_{256};
};

class ItemsDatabase {
public:
    // Item identifiers keep positions in 16 bits, and 0xFFFF reads as none.
    static constexpr int kMaxRecords = 65535;

    const TItemTable<ItemMaterial>& Materials() const { return materials_; }
    const TItemTable<WeaponPrototype>& Weapons() const { return weapons_; }
    const TItemTable<ArmorPrototype>& Armors() const { return armors_; }
    const TItemTable<QuickItemPrototype>& QuickItems() const { return quickItems_; }
    const TItemTable<QuestItemPrototype>& QuestItems() const { return questItems_; }
    const TItemTable<LootPrototype>& Loot() const { return loot_; }

    const ItemMaterial* FindMaterial(const std::string& name) const { return materials_.Find(name); }
    const WeaponPrototype* FindWeaponPrototype(const std::string& name) const { return weapons_.Find(name); }
    const ArmorPrototype* FindArmorPrototype(const std::string& name) const { return armors_.Find(name); }
    const QuickItemPrototype* FindQuickItemPrototype(const std::string& name) const {
        return quickItems_.Find(name);
    }
    const QuestItemPrototype* FindQuestItemPrototype(const std::string& name) const {
        return questItems_.Find(name);
    }
    const LootPrototype* FindLootPrototype(const std::string& name) const { return loot_.Find(name); }

    // Reads an "items.idb" image into these tables. False, with the tables as
    // they were, when the image is refused (no archive, a field cut short, a
    // table of more than kMaxRecords records). Announces the change.
    bool ReadImage(const std::uint8_t* data, std::size_t size);
    void Clear();

    CReloadAnnouncer& Announcer() { return announcer_; }

private:
    TItemTable<ItemMaterial> materials_;
    TItemTable<WeaponPrototype> weapons_;
    TItemTable<ArmorPrototype> armors_;
    TItemTable<QuickItemPrototype> quickItems_;
    TItemTable<QuestItemPrototype> questItems_;
    TItemTable<LootPrototype> loot_;
    CReloadAnnouncer announcer_;
};

// The process-wide tables, made on first use.
ItemsDatabase& GetItemsDatabase();

// Fills `database` from "items.idb" of the pack `resourcePath + packName`;
// returns 1. A missing pack, a missing entry or one that is refused is fatal.
int LoadItemsDatabase(ItemsDatabase& database, const std::string& resourcePath, const char* packName);
