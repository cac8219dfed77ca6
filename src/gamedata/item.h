// Items: a sword in a hand, a potion in a bag, a scroll on a trader's table.
// Every item names its prototype and material by position and carries the
// values combined from them when it was built; six classes, one per kind code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/object_ref.h"
#include "foundation/ref_object.h"
#include "gamedata/items_database.h"

class CSpell;
class CSpellManager;
class CStream;

// What using an item asks of its unit: kind 0 is no action.
struct ItemUseAction {
    std::int32_t kind = 0;
    std::int32_t parameter = 0;
    std::int32_t value = 0;
    bool operator==(const ItemUseAction&) const = default;
};

// Sets n 32-bit words of the buffer to zero; 0.
int ClearWords(void* buffer, int n);

// Where a hero's copy of a party item came from: the key of the party item.
// Shared by handle; a clone keeps the key and so does emptying it.
class CItemOrigin : public CSharedObject {
public:
    explicit CItemOrigin(std::int32_t partyKey) : key(partyKey) {}
    void Clear() override {}
    CSharedObject* Clone() const override { return new CItemOrigin(key); }

    std::int32_t key = -1;
};

class CItem : public CBaseObject {
public:
    // Bytes of the state every item saves before its class's own fields.
    static constexpr int kBaseStreamSize = 12 * 4;
    // The part of the recharging energy regained each tick.
    static constexpr float kRechargeRate = 0.001f;

    ~CItem() override;

    int Init() override;
    void Done() override;
    int Segment() override;
    void Load(CStream& stream) override { LoadChecked(stream); }
    void Save(CStream& stream) override;

    // Reads the saved state. Saves and party files come from peers: a short
    // stream, a prototype (or weapon/armour material) outside its table, a
    // negative count or a float that is not finite answers false, item unchanged.
    bool LoadChecked(CStream& stream);
    virtual void InitFromPrototype(const ItemPrototype& record);
    virtual bool IsEqual(const CItem& other) const;
    // 0 for an item of another kind; the copy gets count 1 and a copy of the
    // spell made through `spells` (none without a manager).
    virtual int CopyTo(CItem& target, CSpellManager* spells) const;
    virtual float GetValue() const { return value; }
    virtual std::string GetSkinName() const { return {}; }
    virtual std::string GetTagName() const { return {}; }
    virtual std::string GetPictureTexture() const { return {}; }
    virtual std::string GetPictureFigure() const { return {}; }
    virtual ItemUseAction GetUseAction() const { return {}; }

    // The prototype record at id >> 16 in the kind's table; none for spell
    // items, other kinds and positions outside the table.
    const ItemPrototype* GetPrototype() const;
    // Prototype field 21; 0x7FFFFFFF without a prototype.
    std::int32_t GetSubtype() const;
    int GetPrototypePosition() const { return int(itemId >> 16); }
    int GetMaterialNumber() const { return int(itemId & 0xFFFF); }
    // The material of the id's low bits, none when outside the table.
    const ItemMaterial* GetMaterial() const;

    // Exchanges the spell and moves the value by the old and new spells' values.
    void SetSpell(CSpell* spell);
    // Exchanges the spell, value untouched (scrolls already count theirs).
    void AttachSpell(CSpell* spell);
    CSpell* GetSpell() const;
    // A new item of the same kind in the item's manager with this item's state;
    // none when the manager gives none or the copy fails.
    CItem* Clone(CSpellManager* spells) const;

    // The interface's display record of the item (its spin and glow on the
    // party screens); never copied, compared or saved.
    CRefHandle& DisplayHandle() { return displayHandle_; }

    // The party item this item was copied from, for the hero that carries
    // it; never copied, compared or saved, and gone when the item is reused.
    void SetOrigin(std::int32_t partyKey) { origin_.Assign(new CItemOrigin(partyKey)); }
    void ClearOrigin() { origin_.Release(); }
    bool HasOrigin() const { return origin_.Get() != nullptr; }
    // -1 without an origin.
    std::int32_t GetOriginKey() const { return origin_.Get() ? origin_.Get()->key : -1; }

    std::uint32_t itemId = 0;
    float condition = -1.0f;
    float maxCondition = -1.0f;
    float magicEnergy = -1.0f;
    float maxMagicEnergy = -1.0f;
    float rechargeRate = -1.0f;
    float weight = -1.0f;
    float value = -1.0f;
    std::int32_t prototypeValue9 = -1;
    std::int32_t magicLevel = 0;
    std::int32_t count = 1;

protected:
    explicit CItem(int kind);

    // The class's own fields after the base state.
    virtual void SaveOwn(CStream&) const {}
    // Reads the class's own fields into the scratch item `into` (same class);
    // false when cut short or not valid.
    virtual bool ReadOwn(CStream&, CItem& /*into*/) const { return true; }
    // Takes the own fields of `from` (same class).
    virtual void TakeOwn(const CItem&) {}
    virtual bool OwnEqual(const CItem&) const { return true; }
    // A fresh object of this class, for scratch reads.
    virtual CItem* MakeBlank() const = 0;

private:
    // Hands a finished item over with the construction's reference taken off.
    friend class CItemConstructor;

    CObjectRef spell_;
    CRefHandle displayHandle_;
    TRefHandle<CItemOrigin> origin_;
};

// Weapon classes 0..6 and their codes; another class has none.
const char* WeaponClassCode(int weaponClass);
bool IsRangedWeaponClass(int weaponClass);
// Body slots 0..6 and their codes; another slot has none.
const char* BodySlotCode(int bodySlot);
// 2 for body slots 0..2, else 1.
int ArmorLayerOfSlot(int bodySlot);

class CItemWeapon : public CItem {
public:
    static constexpr int kClassCode = 17;
    CItemWeapon() : CItem(kItemKindWeapon) {}

    const char* GetClassName() const override { return "CItemWeapon"; }
    int GetClassCode() const override { return kClassCode; }
    void InitFromPrototype(const ItemPrototype& record) override;
    std::string GetSkinName() const override;
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override;

    // Prototype field 2; -1 without a prototype.
    int GetWeaponClass() const;
    // Prototype field 26; zeros without a prototype.
    std::array<float, kDamageKinds> GetDamageFactors() const;
    // Minimum damage plus a draw from the shared random table over the spread.
    float GetRandomDamage() const;

    // Queries by weapon appearance id (prototype << 16 | material), which
    // come from the wire: an id whose prototype or material is outside its
    // table answers 0 (class -1).
    static float GetAttackBonus(std::uint32_t id);
    static float GetDefenceBonus(std::uint32_t id);

    std::int32_t hitValue = 0;
    float minDamage = -1.0f;
    float damageSpread = -1.0f;
    float reach = -1.0f;

protected:
    void SaveOwn(CStream& stream) const override;
    bool ReadOwn(CStream& stream, CItem& into) const override;
    void TakeOwn(const CItem& from) override;
    bool OwnEqual(const CItem& other) const override;
    CItem* MakeBlank() const override { return new CItemWeapon; }
};

float GetWeaponMinDamage(std::uint32_t id);
float GetWeaponMaxDamage(std::uint32_t id);
int GetWeaponClassById(std::uint32_t id);
float GetWeaponWeight(std::uint32_t id);
int GetWeaponDamageKind(std::uint32_t id);
// "%s_%.2d.%s.%d": class code, model, the material's texture word, variant.
// Empty (false) when either record is missing.
bool BuildWeaponTextureName(std::string& out, int prototypePosition, int materialPosition);
bool BuildWeaponTextureName(std::string& out, const WeaponPrototype* prototype, const ItemMaterial* material);
// False, with an empty text, for a position outside the table.
bool GetWeaponBasePart(int prototypePosition, std::string& out);
void GetWeaponPartNames(int prototypePosition, std::vector<std::string>& out);

class CItemArmor : public CItem {
public:
    static constexpr int kClassCode = 18;
    CItemArmor() : CItem(kItemKindArmor) {}

    const char* GetClassName() const override { return "CItemArmor"; }
    int GetClassCode() const override { return kClassCode; }
    void InitFromPrototype(const ItemPrototype& record) override;
    std::string GetSkinName() const override;
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override;

    // Prototype field 2; -1 without a prototype.
    int GetBodySlot() const;
    int GetLayer() const { return ArmorLayerOfSlot(GetBodySlot()); }

    std::array<float, kDamageKinds> protection1{};
    std::array<float, kDamageKinds> protection2{};
    // Combined protection flags of each set: derived from prototype and
    // material, never saved (Load derives them again).
    std::int32_t flags1 = 0;
    std::int32_t flags2 = 0;

protected:
    void SaveOwn(CStream& stream) const override;
    bool ReadOwn(CStream& stream, CItem& into) const override;
    void TakeOwn(const CItem& from) override;
    bool OwnEqual(const CItem& other) const override;
    CItem* MakeBlank() const override { return new CItemArmor; }
};

// Prototype field 24; 0 outside the table.
int GetArmorTextureOrder(int prototypePosition);
bool BuildArmorTextureName(std::string& out, int prototypePosition, int materialPosition);
bool BuildArmorTextureName(std::string& out, const ArmorPrototype* prototype, const ItemMaterial* material);

class CItemQuick : public CItem {
public:
    static constexpr int kClassCode = 19;
    CItemQuick() : CItem(kItemKindQuick) {}

    const char* GetClassName() const override { return "CItemQuick"; }
    int GetClassCode() const override { return kClassCode; }
    void InitFromPrototype(const ItemPrototype& record) override;
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override;
    // A scroll's use: one piece less while any are left.
    void UseUp();

    std::int32_t quickValue = 0;

protected:
    CItemQuick(int kind) : CItem(kind) {}
    void SaveOwn(CStream& stream) const override;
    bool ReadOwn(CStream& stream, CItem& into) const override;
    void TakeOwn(const CItem& from) override;
    bool OwnEqual(const CItem& other) const override;
    CItem* MakeBlank() const override { return new CItemQuick; }
};

class CItemQuest : public CItem {
public:
    static constexpr int kClassCode = 20;
    static constexpr std::int32_t kUseOrderKind = 8;
    CItemQuest() : CItem(kItemKindQuest) {}

    const char* GetClassName() const override { return "CItemQuest"; }
    int GetClassCode() const override { return kClassCode; }
    void InitFromPrototype(const ItemPrototype& record) override;
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override;
    ItemUseAction GetUseAction() const override { return {kUseOrderKind, questParameter, 0}; }

    std::int32_t questParameter = 0;

protected:
    void SaveOwn(CStream& stream) const override;
    bool ReadOwn(CStream& stream, CItem& into) const override;
    void TakeOwn(const CItem& from) override;
    bool OwnEqual(const CItem& other) const override;
    CItem* MakeBlank() const override { return new CItemQuest; }
};

class CItemLoot : public CItem {
public:
    static constexpr int kClassCode = 21;
    static constexpr std::int32_t kPlain = 0;
    static constexpr std::int32_t kMaterial = 1;
    static constexpr std::int32_t kInstruction = 2;
    // What an instruction stands for.
    static constexpr std::int32_t kForWeapon = 0;
    static constexpr std::int32_t kForArmor = 1;
    static constexpr std::int32_t kForQuickItem = 2;
    static constexpr std::int32_t kForSpell = 3;
    static constexpr std::int32_t kForRune = 4;

    CItemLoot() : CItem(kItemKindLoot) {}

    const char* GetClassName() const override { return "CItemLoot"; }
    int GetClassCode() const override { return kClassCode; }
    void InitFromPrototype(const ItemPrototype& record) override;
    // Per piece, by loot kind; -1 when the index names no record.
    float GetValue() const override;
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override;

    std::int32_t lootKind = 0;
    std::int32_t instructionType = 0;
    std::int32_t index = 0;

protected:
    void SaveOwn(CStream& stream) const override;
    bool ReadOwn(CStream& stream, CItem& into) const override;
    void TakeOwn(const CItem& from) override;
    bool OwnEqual(const CItem& other) const override;
    CItem* MakeBlank() const override { return new CItemLoot; }
};

class CItemSpell : public CItemQuick {
public:
    static constexpr int kClassCode = 22;
    CItemSpell() : CItemQuick(kItemKindSpell) {}

    const char* GetClassName() const override { return "CItemSpell"; }
    int GetClassCode() const override { return kClassCode; }
    // "spell%04d" with the carried spell's prototype field 18; empty without one.
    std::string GetPictureTexture() const override;
    std::string GetPictureFigure() const override { return "initqi1item"; }

protected:
    CItem* MakeBlank() const override { return new CItemSpell; }
};

// The quick-item prototype every spell item is made from.
constexpr const char* kSpellContainerName = "spell container";
