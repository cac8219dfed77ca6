// The spells database: spell prototypes (a spell's kind) and runes (what
// scales or extends it), read from "spells.sdb". A record's position is its
// index: spells carry the prototype index, rune sequences rune index + 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database_file.h"

struct SpellPrototype {
    std::string name;       // 0
    std::string identifier; // 1: key of the name map and of descriptors
    std::string thirdText;  // 2
    float baseValue = 0.0f; // 3
    std::int32_t school = 0;
    std::int32_t skillIndex = 0; // 19
    // The eleven base values, fields 5 to 15.
    float manaCost = 0.0f;           // 5  (m)
    std::int32_t rankCount = 0;      // 6
    float carriedFirst = 0.0f;       // 7
    float range = 0.0f;              // 8  (r)
    float area = 0.0f;               // 9  (a)
    float effect = 0.0f;             // 10 (e)
    std::int32_t targetKind = 0;     // 11: 'u' a unit, 't' a point
    std::uint32_t targetCount = 0;   // 12 (t)
    std::uint32_t duration = 0;      // 13 (d), ticks
    float carriedSecond = 0.0f;      // 14
    float eleventh = 0.0f;           // 15
    std::int32_t baseSkillLevel = 0; // 21
    std::vector<std::int32_t> numbers16;
    std::vector<std::int32_t> numbers17;
    std::int32_t field18 = 0;
    std::array<float, 3> lightColour{}; // 23, 24, 25
    float lightRange = 0.0f;            // 26
    float lightDivisor = 0.0f;          // 27
    // One byte per rune type r, t, a, e, d: 0 forbids runes of that type.
    std::array<std::uint8_t, 5> runePermissions{};
    std::int32_t traderMask = 0; // 22
};

struct SpellRune {
    std::string name;   // 0
    std::string code;   // 1: type letter and variant; empty when the stored code is not valid
    float value = 0.0f; // 2
    std::uint32_t field3 = 0;
    float mana = 0.0f;           // 4
    float factor = 0.0f;         // 5
    std::int32_t skillLevel = 0; // 6
    std::string text7;
    std::int32_t traderMask = 0; // 8
};

class SpellsDatabase {
public:
    // A spell's effect record keeps the prototype index in a byte, 255 meaning none.
    static constexpr int kMaxPrototypes = 255;
    // Rune sequences hold index + 1 in bytes sorted as signed values.
    static constexpr int kMaxRunes = 126;

    const SpellPrototype* FindSpellPrototype(const std::string& identifier) const;
    const SpellRune* FindSpellRune(const std::string& code) const;
    const SpellPrototype* GetSpellPrototypeByIndex(int index) const;
    const SpellRune* GetSpellRuneByIndex(int index) const;
    int GetPrototypeCount() const { return int(prototypes_.size()); }
    int GetRuneCount() const { return int(runes_.size()); }
    // Index of the record the name map gives for the identifier, -1 when none.
    int FindPrototypeIndex(const std::string& identifier) const;
    int FindRuneIndex(const std::string& code) const;

    // Field 0 of every prototype (or rune) in table order.
    void GetSpellPrototypeNames(std::vector<std::string>& names) const;
    void GetRuneNames(std::vector<std::string>& names) const;
    // The identifier of the first prototype whose name matches without regard
    // to (ASCII) case; null when none.
    const char* FindPrototypeIdentifier(const std::string& name) const;
    // The code of the first rune whose name matches so; null when none.
    const char* FindRuneCode(const std::string& name) const;

    // Reads a "spells.sdb" image; false, with the tables as they were, when
    // the image is refused. Announces the change.
    bool ReadImage(const std::uint8_t* data, std::size_t size);
    void Clear();

    CReloadAnnouncer& Announcer() { return announcer_; }

private:
    std::vector<SpellPrototype> prototypes_;
    std::vector<SpellRune> runes_;
    CNameIndex prototypeIndex_{128};
    CNameIndex runeIndex_{128};
    CReloadAnnouncer announcer_;
};

SpellsDatabase& GetSpellsDatabase();

// Fills `database` from "spells.sdb" of the pack `resourcePath + packName`;
// returns 1. Missing or refused: fatal.
int LoadSpellsDatabase(SpellsDatabase& database, const std::string& resourcePath, const char* packName);
