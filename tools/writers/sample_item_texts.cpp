/*
 * Fills a text pack with the labels and descriptions that belong to the sample items, spells,
 * runes and perks. Numbered labels go in as plain strings under a prefix and an index, and
 * descriptions go in as entries keyed by kind and name. The spell and rune keys are built from the
 * lists of sample_game_data, so they follow its tables, while the item, material and perk keys are
 * written out here and have to be kept in step by hand.
 */
#include "writers/sample_item_texts.h"

#include <string>

#include "writers/sample_game_data.h"

namespace textwriter {

namespace {

// The position is the number in the "infoitem_" key, so a label must not be added or removed in
// the middle. Entries such as "Info sixteen" hold their places, here index 16.
const char* const kItemLabels[45] = {
    "Weight:",
    "Material:",
    "Charge:",
    "Condition:",
    "Protection:",
    "Spell:",
    "(Ctrl: spell)",
    "Mana:",
    "Effect:",
    "Carried:",
    "Range:",
    "Area:",
    "Duration:",
    "Targets:",
    "Spell level:",
    "Damage:",
    "Info sixteen",
    "Material type:",
    "School:",
    "Runes:",
    "Subtype:",
    "none",
    "single target",
    "Info twenty-three",
    "Weak against:",
    "Armour:",
    " m",
    " s",
    "fixed",
    "Dexterity",
    "Weapon skill",
    "Perk bonus",
    "Weapon",
    "Total",
    "Ranged weapons do not parry.",
    "Info thirty-five",
    "Info thirty-six",
    "Kind:",
    "Attack bonus:",
    "Defence bonus:",
    "Melee",
    "Archery",
    "Backstab",
    "Elemental",
    "Astral",
};

// Numbered like the item labels, under "infoskill_"; "Skill eight" stands at index 8.
const char* const kSkillLabels[25] = {
    "Strength share:", "Load:",          "Dexterity share:", "Speed:",           "Spell power:",
    "Skill level:",    "Effective:",     "Bonus:",           "Skill eight",      "Science effective:",
    "Skill points:",   "Weapon points:", "Backstab power:",  "Skill thirteen",   "Health bonus:",
    "Mana bonus:",     "Sight bonus:",   "Hearing bonus:",   "Experience cost:", "Skill nineteen",
    "Skill twenty",    "learnt",         "Carry bonus:",     "Science points:",  "Spell cost:",
};

// Changes the ASCII letters A to Z and leaves every other byte alone, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

// A number outside 0 to 44 gives an empty string, never a null pointer.
const char* SampleItemInfoLabel(int n) {
    return n >= 0 && n < 45 ? kItemLabels[n] : "";
}

// The same for 0 to 24.
const char* SampleSkillInfoLabel(int n) {
    return n >= 0 && n < 25 ? kSkillLabels[n] : "";
}

// The bounds 45 and 25 repeat the sizes of the label tables and must change with them.
void AddItemDescriptionTexts(TextPackWriter& texts) {
    for (int n = 0; n < 45; ++n)
        texts.AddString("infoitem_" + std::to_string(n), kItemLabels[n]);
    for (int n = 0; n < 25; ++n)
        texts.AddString("infoskill_" + std::to_string(n), kSkillLabels[n]);
    texts.AddString("loot_item", " Sells well.");
    const char* damage[7] = {"piercing", "slashing", "crushing", "fire", "lightning", "acid", "magic"};
    for (int k = 0; k < 7; ++k)
        texts.AddString("damage_" + std::to_string(k), damage[k]);
    // Six short names against seven long ones: there is no "dmg_6" for magic.
    const char* shortDamage[6] = {"pierce", "slash", "crush", "burn", "shock", "corrode"};
    for (int k = 0; k < 6; ++k)
        texts.AddString("dmg_" + std::to_string(k), shortDamage[k]);
    // The index is the school number the spell prototypes store as type % 4, so Fire Arrow, type
    // 0, is of the Fire school.
    const char* schools[4] = {"Fire school", "Air school", "Earth school", "Water school"};
    for (int k = 0; k < 4; ++k)
        texts.AddString("school_" + std::to_string(k), schools[k]);
    texts.AddString("mattype_metal", "Metal");
    texts.AddString("mattype_hide", "Hide");
    texts.AddString("mattype_wood", "Wood");
    texts.AddString("mattype_none", "Nothing");

    // Materials: the loot's name and description, and the short name.
    const char* materials[][3] = {
        {"iron", "Iron", "Fe"}, {"steel", "Steel", "St"}, {"leather", "Leather", "Le"}, {"oak", "Oak", "Oa"}};
    // The columns are the material's name in the items database, its display name and its short
    // form. The first one makes the keys, as in "material iron" and "matshort iron".
    for (const auto& m : materials) {
        texts.AddEntry(std::string("material ") + m[0],
                       std::string(m[1]) + " bar\r\nRaw " + m[0] + " for the smith.\r\n");
        texts.AddEntry(std::string("matshort ") + m[0], std::string(m[2]) + "\r\n");
    }
    // Items by prototype and material.
    const char* weaponMaterials[] = {"iron", "steel"};
    // Both metals get a sword and a jacket text; the pairs with leather and oak are written out
    // below. In these keys the prototype's space becomes an underscore, "short sword" turning into
    // "short_sword".
    for (const char* m : weaponMaterials) {
        texts.AddEntry(std::string("weapon short_sword ") + m,
                       std::string("Short Sword of ") + m + "\r\nA short blade of " + m + ".\r\n");
        texts.AddEntry(std::string("armor leather_jacket ") + m,
                       std::string("Jacket of ") + m + "\r\nA jacket lined with " + m + ".\r\n");
    }
    texts.AddEntry("weapon short_sword leather", "Short Sword of leather\r\nA strange blade.\r\n");
    texts.AddEntry("weapon short_sword oak", "Short Sword of oak\r\nA wooden blade.\r\n");
    texts.AddEntry("weapon hunting_bow oak", "Hunting Bow\r\nAn oak bow for game.\r\n");
    texts.AddEntry("weapon hunting_bow iron", "Iron Bow\r\nA bow that nobody can draw.\r\n");
    texts.AddEntry("armor leather_jacket leather", "Leather Jacket\r\nA jacket of thick hide.\r\n");
    // The potion, scroll and spell container have the material type "none", so their keys end with
    // the item's name; the wand's key goes on with its material, oak.
    texts.AddEntry("qitem potion", "Healing Potion\r\nRestores a little health.\r\n");
    texts.AddEntry("qitem scroll", "Scroll\r\nA spell written down once.\r\n");
    texts.AddEntry("qitem wand oak", "Oak Wand\r\nA wand that holds a spell.\r\n");
    texts.AddEntry("qitem spell_container", "Spell Container\r\nHolds a spell.\r\n");
    texts.AddEntry("questitem old_key", "Old Key\r\nOpens the old gate.\r\n");
    texts.AddEntry("instr short_sword", "Sword Pattern\r\nHow to forge a short sword.\r\n");
    texts.AddEntry("instr hunting_bow", "Bow Pattern\r\nHow to make a hunting bow.\r\n");
    texts.AddEntry("instr leather_jacket", "Jacket Pattern\r\nHow to sew a jacket.\r\n");
    texts.AddEntry("instr wand", "Wand Pattern\r\nHow to carve a wand.\r\n");

    // Spells: the name, then the description in the same record.
    for (const auto& [name, identifier] : gamedatawriter::SampleSpellNames())
        texts.AddEntry("spell " + identifier, name + "\r\nThe spell of " + Lower(name) + ".\r\n");
    // Runes: the loot's name and description by rune name; the modifier's
    // name in the third record of the entry under its code.
    for (const auto& [name, code] : gamedatawriter::SampleRuneNames()) {
        // A rune gets two entries under one prefix, "modifier Range" and "modifier ra", so a
        // rune's name must not equal another's code. The spell Fear and the rune Enemies share the
        // code "fe" without a clash, since spells have their own prefix.
        texts.AddEntry("modifier " + name, name + " Rune\r\nA rune of " + Lower(name) + ".\r\n");
        // The lines starting with # open the further records. For Range the three hold "Range
        // Rune", "ra" and "Range modifier".
        texts.AddEntry("modifier " + code,
                       name + " Rune\r\n#short\r\n" + code + "\r\n#modifier\r\n" + name + " modifier\r\n");
    }
    // Perks: the title in the first record, the description in the second.
    for (int g = 0; g < 36; ++g)
        for (int level = 1; level <= 3; ++level) {
            // Must give the same names as SamplePerksDatabase. All 36 groups are written, which
            // also covers the 18 of the small pack.
            const std::string perk = "perk" + std::to_string(g) + "_" + std::to_string(level);
            texts.AddEntry("perk " + perk, "Perk " + std::to_string(g) + " rank " + std::to_string(level) +
                                               "\r\n#desc\r\nWhat perk " + std::to_string(g) + " rank " +
                                               std::to_string(level) + " does.\r\n");
        }
    const char* rows[] = {"Strength", "Dexterity", "Intelligence", "Melee",  "Archery",
                          "Backstab", "Elemental", "Sense",        "Astral", "Science"};
    // These keys share the "perk " prefix with the perks above but use the row's name, as in "perk
    // Melee"; the lower-case form goes into the description only.
    for (const char* row : rows)
        texts.AddEntry(std::string("perk ") + row,
                       std::string(row) + " Row\r\n#desc\r\nAbout " + Lower(row) + ".\r\n");
    // Camp help of the modes and panels.
    for (int n = 0; n < 12; ++n)
        texts.AddEntry("camphelp " + std::to_string(n), "Help " + std::to_string(n) +
                                                            "\r\n#text\r\nHow camp part " +
                                                            std::to_string(n) + " is used.\r\n");
}

} // namespace textwriter
