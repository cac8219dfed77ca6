// Recording stand-ins for the unit and its items, as the rule code sees them.
#pragma once

#include "units/unit_stats.h"

#include <string>
#include <vector>

// A weapon or armour piece that wears; as armour it also has a kind and protection.
class FakeItem : public IArmourItem {
public:
    // With no arguments the item stands at condition 100 of 100 with divisor 0 and kind 0. The
    // protection arrays and masks start at zero, so a test sets only the values it needs.
    FakeItem(float c = 100.0f, float m = 100.0f, int div = 0, int k = 0)
        : condition(c), maxCondition(m), divisor(div), kind(k) {}
    float GetCondition() const override { return condition; }
    // Stores the value as given, without holding it between 0 and the maximum, so a test sees
    // exactly what the rule code wrote.
    void SetCondition(float c) override { condition = c; }
    float GetMaxCondition() const override { return maxCondition; }
    std::int32_t GetWearDivisor() const override { return divisor; }
    int GetArmourKind() const override { return kind; }
    // The array and the mask come from the same set: true gives the primary pair, false the
    // secondary. All kDamageKinds entries are overwritten.
    void GetProtection(bool primaryValues, float (&absorption)[kDamageKinds],
                       std::uint32_t& mask) const override {
        for (int k = 0; k < kDamageKinds; ++k)
            absorption[k] = primaryValues ? primary[k] : secondary[k];
        mask = primaryValues ? primaryMask : secondaryMask;
    }

    float condition, maxCondition;
    int divisor;
    int kind;
    float primary[kDamageKinds] = {};
    float secondary[kDamageKinds] = {};
    std::uint32_t primaryMask = 0, secondaryMask = 0;
};

// Plain public fields supply the answers of the getters, while the calls that act on the unit add
// a line to the journal. The lines stand in call order: MarkBlock(2) followed by DropBrokenItems()
// leaves "block 2", "drop".
class FakeRulesUnit : public IRulesUnit {
public:
    bool named = true;
    bool player = false;
    bool server = true;
    float weight = 0.0f;
    std::vector<UnitEffect> effects;
    // Indexed by armour kind, 0 to 6, with null for an empty slot. The items are not owned: the
    // test keeps them alive.
    IArmourItem* armour[7] = {};
    bool wielding = false;
    int meleeMod = 0, rangedMod = 0;
    // Skill bonus bytes of the quick items, by slot; -1: the slot is empty.
    int quick[4][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    float morphBase[2] = {}, morphCurrent[2] = {};
    std::vector<std::string> journal;

    bool IsNamed() const override { return named; }
    bool HasPlayer() const override { return player; }
    bool IsServerHalf() const override { return server; }
    // Replaces whatever the caller's vector held; nothing is appended.
    void GetActiveEffects(std::vector<UnitEffect>& out) const override { out = effects; }
    float GetEquippedWeight() const override { return weight; }
    void MarkBlock(int block) override { journal.push_back("block " + std::to_string(block)); }
    void NotifyPlayer(int code) override { journal.push_back("event " + std::to_string(code)); }
    void DropBrokenItems() override { journal.push_back("drop"); }
    IArmourItem* GetArmourSlotItem(int kind) override {
        return kind >= 0 && kind < 7 ? armour[kind] : nullptr;
    }
    // Both outputs are written even when nothing is wielded, so only the result tells whether they
    // count.
    bool GetWieldedModifiers(int& melee, int& ranged) const override {
        melee = meleeMod;
        ranged = rangedMod;
        return wielding;
    }
    // Slot and skill are checked before the table is read. An empty slot, stored as -1, gives 0
    // just as an index out of range does.
    int GetQuickItemSkillBonus(int slot, int skill) const override {
        if (slot < 0 || slot > 3 || skill < 0 || skill > 2 || quick[slot][skill] < 0)
            return 0;
        return quick[slot][skill];
    }
    // The index is not checked and must be 0 or 1.
    void GetMorph(int index, float& base, float& current) const override {
        base = morphBase[index];
        current = morphCurrent[index];
    }
    void SetMorph(int index, float base, float current) override {
        // Only the index is journalled; the values are read back from morphBase and morphCurrent.
        journal.push_back("morph " + std::to_string(index));
        morphBase[index] = base;
        morphCurrent[index] = current;
    }
};

// A block with all six locations present and whole (maximum 10, weights
// summing to 1: head 0.1, body 0.4, each limb 0.125), every stat 25 and a
// stored maximum of 10.
inline CUnitStats MakeBody() {
    CUnitStats s;
    s.Reset();
    const float weights[6] = {0.1f, 0.4f, 0.125f, 0.125f, 0.125f, 0.125f};
    const int classes[6] = {0, 1, 2, 2, 3, 3};
    for (int i = 0; i < 6; ++i) {
        HitLocation& loc = s.locations[i];
        loc.bodyPartClass = classes[i];
        loc.state = kWhole;
        // Base maximum, maximum and current points start equal, so a test that lowers one of them
        // knows the other two are still 10.
        loc.baseMaximum = loc.maximum = loc.hitPoints = 10.0f;
        loc.weight = weights[i];
    }
    s.strengthBase = s.strength = 25.0f;
    s.dexterityBase = s.dexterity = 25.0f;
    s.intelligenceBase = s.intelligence = 25.0f;
    s.storedMaxHitPoints = 10.0f;
    return s;
}
