// The item classes the party screens tell apart: spell items, the loot
// kinds (materials, item and spell shapes, runes) and what is made of a
// material.
#pragma once

class CItem;

bool IsSpellItem(const CItem& item);
bool IsMaterial(const CItem& item);
// Weapon, armour and wand shapes.
bool IsItemShape(const CItem& item);
bool IsSpellShape(const CItem& item);
bool IsRune(const CItem& item);
bool IsMaterialMade(const CItem& item);
