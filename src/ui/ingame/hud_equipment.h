// What the battle screen's action panels read of the selected hero's
// equipment and the party's quest items, and the one order they send
// themselves (the weapon choice). Heroes are unit keys resolved at each call:
// a hero the client world no longer has simply answers nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The numbers of the spell an item carries, as the panels' tooltips show them.
struct HudSpell {
    static constexpr std::int32_t kActsOnOneTarget = 0x10000000;
    // The spell prototype's name (the key of its "spell " text entry).
    std::string prototypeName;
    std::uint32_t durationTicks = 0;
    float strength = 0.0f;
    float radius = 0.0f;
    float carried = 0.0f;
    float range = 0.0f;
    std::int32_t targets = 0;
    std::int32_t flags = 0;
    float manaCost = 0.0f;
    std::int32_t school = 0;
    // The prototype shows the strength as a number.
    bool numericStrength = false;
    bool offensive = false;

    bool ActsOnOneTarget() const { return (flags & kActsOnOneTarget) != 0; }
};

struct HudItem {
    static constexpr std::int32_t kQuestItemKind = 0x3009;
    // The item's id (prototype and material): what a quick-item entry keeps,
    // since the party's messages replace item objects.
    std::int32_t id = 0;
    std::string model;
    std::string picture;
    // The item's description as the text table formats it.
    std::string description;
    std::int32_t subtype = 0;
    std::int32_t kind = 0;
    std::int32_t count = 1;
    // A quick item's magic energy: its maximum and what is left.
    float energyMax = 0.0f;
    float energy = 0.0f;
    bool hasSpell = false;
    HudSpell spell;
    // Weapons: the seven damage factors, minimum damage, spread and reach,
    // and the prototype's hit word.
    std::array<float, 7> damageFactors{};
    float minDamage = 0.0f;
    float damageSpread = 0.0f;
    float reach = 0.0f;
    std::int32_t hitWord = 0;
    // Quest items: the science they offer.
    std::array<std::int32_t, 3> science{};
};

class IHudEquipment {
public:
    static constexpr int kWeaponSlots = 4;
    static constexpr int kQuickSlots = 4;
    static constexpr int kSpellSlots = 8;

    virtual ~IHudEquipment() = default;
    // False for an empty slot (a quick item whose count is 0 counts as empty).
    virtual bool GetWeapon(std::int32_t hero, int slot, HudItem& item) = 0;
    virtual bool GetQuickItem(std::int32_t hero, int slot, HudItem& item) = 0;
    virtual bool GetSpellItem(std::int32_t hero, int slot, HudItem& item) = 0;
    // The hero's current weapon slot; -1 for none.
    virtual int GetCurrentWeapon(std::int32_t hero) = 0;
    // The local party's items of the quest kind, in list order.
    virtual std::vector<HudItem> GetQuestItems() = 0;
    // The hero belongs to the local player's party.
    virtual bool IsOwnHero(std::int32_t hero) = 0;
    virtual int GetScienceSkill(std::int32_t hero) = 0;
    // The nearest living unit hostile to the hero; -1 for none.
    virtual std::int32_t FindNearestEnemy(std::int32_t hero) = 0;
    // Makes slot the hero's current weapon (nothing is sent without a player client).
    virtual void SendWeaponChoice(std::int32_t hero, int slot) = 0;
};
