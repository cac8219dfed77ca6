// Spells: the composed numbers a hero, a wand or a trap casts with, and the
// container a spell is composed in from its prototype and runes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "gamedata/spells_database.h"

class CSpellManager;
class CStream;

constexpr int kSpellKindCode = 0x3002;
constexpr int kSpellContainerKindCode = 0x3003;

// What a spell does to a target, kept by the spell and by the map objects the
// spell works on.
struct SpellEffectRecord {
    // Bytes of Save and Load: index, size, duration, strength, radius.
    static constexpr int kStreamSize = 14;

    std::uint8_t prototypeIndex = 0;
    // Sixteenths: 16 is 1.0.
    std::uint8_t visualSize = 0;
    std::int32_t duration = 0; // ticks
    float strength = 0.0f;
    float radius = 0.0f;
    // Set by spell objects when they hand the record on; never saved.
    std::uint8_t creationValue = 0;

    // Everything but the radius to 0.
    void Clear();
    void Save(CStream& stream) const;
    // False, leaving the record unchanged, when the stream holds too few bytes.
    bool Load(CStream& stream);
    // One tick less; true while ticks are left.
    bool CountDown();
};

// The rules of units that the target filter needs; the units implement them.
class ISpellTargetRules {
public:
    virtual ~ISpellTargetRules() = default;
    virtual bool IsEnemyOf(const CBaseObject& unit, const CBaseObject& other) const = 0;
    virtual std::string GetPrototypeName(const CBaseObject& unit) const = 0;
};

class CSpell : public CBaseObject {
public:
    static constexpr int kClassCode = 79;
    static constexpr int kUnitClassCode = 80;
    static constexpr int kRuneSlots = 8;
    // The spell's stream: effect record, eight numbers, runes, flags word, skill level.
    static constexpr int kStreamSize = SpellEffectRecord::kStreamSize + 8 * 4 + kRuneSlots + 4 + 4;

    // Spell flags.
    static constexpr std::int32_t kFilterFriends = 0x01;
    static constexpr std::int32_t kFilterEnemies = 0x02;
    static constexpr std::int32_t kFilterHumans = 0x04;
    static constexpr std::int32_t kFilterGolems = 0x08;
    static constexpr std::int32_t kFilterOrcs = 0x10;
    static constexpr std::int32_t kFilterLiving = 0x20;
    static constexpr std::int32_t kTargetRuneT = 0x10000;
    static constexpr std::int32_t kTargetRuneC = 0x20000;
    static constexpr std::int32_t kCastAtUnit = 0x10000000;
    static constexpr std::int32_t kCastAtPoint = 0x20000000;

    int Init() override;
    void Done() override;
    void Load(CStream& stream) override { LoadChecked(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CSpell"; }
    int GetClassCode() const override { return kClassCode; }

    // False, leaving the spell unchanged, when the stream holds too few bytes.
    bool LoadChecked(CStream& stream);

    // prototype index << 16 | sequence number.
    std::int32_t GetIdentifier() const { return GetUserWord(); }
    void SetIdentifier(std::int32_t identifier) { SetUserWord(identifier); }
    int GetPrototypeIndex() const { return int(std::uint32_t(GetIdentifier()) >> 16); }
    // The prototype of the spell's index, or none.
    const SpellPrototype* GetPrototype() const;

    bool CanAffect(const CBaseObject* caster, const CBaseObject* target,
                   const ISpellTargetRules& rules) const;
    int GetDamageKind() const;
    bool IsOffensive() const;
    bool HasTargetRune() const;
    int GetRuneCount() const;
    // Makes `other` a copy of this spell's composed values and identifier.
    void CopyTo(CSpell& other) const;
    // A new spell of `manager` with this spell's values; none when it has no key left.
    CSpell* Clone(CSpellManager& manager) const;

    SpellEffectRecord effect;
    float carriedFirst = 0.0f;
    float range = 0.0f;
    std::int32_t targetCount = 0;
    std::int32_t spellFlags = 0;
    float manaCost = 0.0f;
    std::int32_t rankCount = 0;
    float value = 0.0f;
    float carriedSecond = 0.0f;
    std::int32_t requiredSkillLevel = 0;
    // Rune index + 1, ascending, 0 after the last.
    std::array<std::uint8_t, kRuneSlots> runes{};
};

// The spell under construction: a prototype, the runes added so far and the
// spell they compose to. Containers never reach a save.
class CSpellContainer : public CBaseObject {
public:
    static constexpr int kClassCode = 26;

    int Init() override;
    void Done() override;
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetName() const override { return name_.c_str(); }
    const char* GetClassName() const override { return "CSpellContainer"; }
    int GetClassCode() const override { return kClassCode; }

    // The container keeps its own copies, so a database reload cannot pull
    // records from under a construction.
    void SetPrototype(const SpellPrototype* prototype);
    bool HasPrototype() const { return hasPrototype_; }
    const SpellPrototype& GetPrototype() const { return prototype_; }

    bool CanAddRune(const SpellRune* rune) const;
    // Appends the rune; none is a program error ("Invalid rune").
    int AddRune(const SpellRune* rune);
    // Recomputes the spell from the prototype and every rune; 1.
    int Compose();

    const std::vector<SpellRune>& GetRunes() const { return runes_; }
    CSpell& GetSpell() { return spell_; }
    const CSpell& GetSpell() const { return spell_; }

private:
    SpellPrototype prototype_;
    bool hasPrototype_ = false;
    std::vector<SpellRune> runes_;
    std::vector<std::int8_t> sequence_;
    CSpell spell_;
    std::string name_;
};
