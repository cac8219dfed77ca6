/*
 * Lays out the information text of items, skills, perks and camp help as rows sent to a text sink.
 * The writer keeps a cursor rectangle that Begin resets and Down moves, so the order of calls is
 * the order on the panel. WriteItem chooses one layout by the item's class; the layout takes
 * numbers from the item, its spell or the database tables, and words from the text manager and the
 * label lists. The number and text helpers ahead of the writer keep odd values and missing texts
 * from breaking a row.
 */
#include "ui/ingame/items/item_descriptions.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "foundation/text_manager.h"
#include "gamedata/item.h"
#include "gamedata/perks_database.h"
#include "gamedata/spell.h"
#include "gamedata/spells_database.h"
#include "ui/ingame/items/info_text_sink.h"
#include "ui/ingame/items/item_classes.h"
#include "ui/ingame/items/skill_info_request.h"

// Gathers what FormatItemDescription is given about an item. The spell and loot fields keep their
// defaults when the item has no spell or is not a CItemLoot.
CItemTextFacts ItemTextFacts(const CItem& item) {
    CItemTextFacts facts;
    facts.kindCode = item.GetType();
    facts.id = item.itemId;
    facts.count = item.count;
    if (const CSpell* spell = item.GetSpell()) {
        facts.hasSpell = true;
        facts.spellId = std::uint32_t(spell->GetIdentifier());
    }
    if (const auto* loot = dynamic_cast<const CItemLoot*>(&item)) {
        facts.lootSubtype = loot->lootKind;
        facts.instructionShape = loot->instructionType;
        facts.tableIndex = loot->index;
    }
    return facts;
}

namespace {

// Durations are in ticks of a fifteenth of a second.
constexpr float kTickSeconds = 0.0666667f;
constexpr float kPi = 3.14159265358979f;
// One less than the seven values of a protection array: the last one is the reference the others
// are compared with.
constexpr int kDamageKindsShown = 6;
constexpr int kHitLocations = 6;
constexpr int kArmourLayers = 3;
constexpr int kSpellEffectRunes = 3; // the fourth rune-type permission: effect

std::string Int(long long v) {
    return std::to_string(v);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool IsNoneText(const std::string& text) {
    return Lower(text) == "none";
}

std::string TrimRight(std::string text, const char* chars) {
    // `chars` is a set, not a suffix: with ", " the text "fire, ice, " becomes "fire, ice". A text
    // made only of such characters becomes empty.
    const std::size_t end = text.find_last_not_of(chars);
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

int ClampToInt(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

CItemTextFacts FactsOf(const CItem& item) {
    return ItemTextFacts(item);
}

} // namespace

std::string FormatItemDescriptionText(CTextManager* texts, const CItem& item) {
    std::string name, description, kind;
    // Without a text manager the result is empty; the name and kind are formatted along with the
    // description but dropped here.
    if (texts != nullptr)
        texts->FormatItemDescription(FactsOf(item), name, description, kind);
    return description;
}

namespace {

// The first of the first `count` damage factors that is not 0, by its "damage_%d" text.
template <class Factors> int FirstDamageKind(const Factors& factors) {
    // Factors {0, 0, 3, 1, 0, 0, 0} give 2, so the caller shows "damage_2". If none is set the
    // result is -1, which callers turn into an empty kind text.
    for (int k = 0; k < int(factors.size()) && k < 7; ++k)
        if (factors[std::size_t(k)] != 0.0f)
            return k;
    return -1;
}

} // namespace

// Converting a NaN or an out-of-range double to int is undefined in C++, so those cases are
// settled before the cast. The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives
// -2.
int TruncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return int(value);
}

std::string FormatOneDecimal(double value) {
    // to_chars ignores the locale, unlike printf.
    char buffer[400];
    // The largest double has 309 digits before the point, so with sign, point and one decimal it
    // fits the 400 characters. to_chars writes no terminating zero, which is why the string is
    // built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return "0.0";
    return std::string(buffer, result.ptr);
}

// Compares the first six values with the seventh and collects the names of those that differ. With
// {5, 5, 8, 3, 5, 5, 5} the reference is "5.0", `above` holds the name for "dmg_2" and `below` the
// one for "dmg_3".
ProtectionSummary SummarizeProtection(const std::array<float, 7>& values, bool integerForm,
                                      CTextManager* texts) {
    ProtectionSummary summary;
    const float reference = values[6];
    summary.reference = integerForm ? Int(TruncateToInt(reference)) : FormatOneDecimal(reference);
    for (int k = 0; k < kDamageKindsShown; ++k) {
        const float v = values[std::size_t(k)];
        // Equal values are skipped, and so is a NaN, since both comparisons are false for it.
        if (!(v > reference) && !(v < reference))
            continue;
        const std::string key = "dmg_" + Int(k);
        const std::string name = texts ? texts->GetString(key.c_str()) : key;
        (v > reference ? summary.above : summary.below) += name + ", ";
    }
    // Each name was added with a separator behind it, so the last one has to come off.
    summary.above = TrimRight(summary.above, ", ");
    summary.below = TrimRight(summary.below, ", ");
    return summary;
}

void InfoLabels::Read(CTextManager* texts) {
    // Clearing first lets a second Read replace the labels; otherwise the new ones would be
    // appended and the old ones still found, as a label's number is its position in the list.
    item.clear();
    skill.clear();
    for (int n = 0; n < kItemLabels; ++n) {
        const std::string key = "infoitem_" + Int(n);
        item.push_back(texts ? texts->GetString(key.c_str()) : key);
    }
    for (int n = 0; n < kSkillLabels; ++n) {
        const std::string key = "infoskill_" + Int(n);
        skill.push_back(texts ? texts->GetString(key.c_str()) : key);
    }
}

const std::string& InfoLabels::Item(int n) const {
    // Static, because the function returns a reference that must stay valid after the call for a
    // number outside the list.
    static const std::string empty;
    return n >= 0 && n < int(item.size()) ? item[std::size_t(n)] : empty;
}

const std::string& InfoLabels::Skill(int n) const {
    static const std::string empty;
    return n >= 0 && n < int(skill.size()) ? skill[std::size_t(n)] : empty;
}

bool ReadEntryRecord(CTextManager* texts, const std::string& entry, int record, std::string& firstLine,
                     std::string* rest) {
    // The outputs are emptied before anything can fail, so a false result never leaves text of an
    // earlier call in them.
    firstLine.clear();
    if (rest)
        rest->clear();
    if (!texts || record < 1 || !texts->OpenEntry(entry.c_str()))
        return false;
    // The first record starts the entry; each further one follows a header line.
    bool found = true;
    // For record 1 the loop does not run. For record 3 it runs twice: FindRecord and NextLine,
    // then SkipLine, FindRecord and NextLine. A failed search ends it, and nothing is read.
    for (int i = 1; i < record && found; ++i) {
        if (i > 1)
            texts->SkipLine();
        found = texts->FindRecord(nullptr) != 0;
        if (found)
            texts->NextLine();
    }
    if (found) {
        texts->ReadLine(firstLine, true);
        firstLine = TrimRight(firstLine, " \t\r");
        if (rest) {
            texts->ReadRecordText(*rest, false);
            *rest = TrimRight(*rest, " \t\r\n");
        }
    }
    // Reached whether or not the record was found, so an opened entry is closed again; a return
    // added between OpenEntry and here would break that.
    texts->CloseEntry();
    return found;
}

// True says only that the entry could be opened; the line itself may still be empty.
bool ReadEntryFirstLine(CTextManager* texts, const std::string& entry, std::string& line) {
    line.clear();
    if (!texts || !texts->OpenEntry(entry.c_str()))
        return false;
    texts->ReadLine(line, true);
    line = TrimRight(line, " \t\r");
    texts->CloseEntry();
    return true;
}

// ---- the writer's steps ----

void CInfoLayoutWriter::Begin() {
    sink_.BeginText();
    // The rectangle is one row of 15 units, the same as a step of Down, so rows follow without a
    // gap: 10 to 25, then 25 to 40. Setting it here makes each layout independent of where the
    // last one stopped.
    rect_ = {15, 10, 185, 25};
}

void CInfoLayoutWriter::End() {
    sink_.EndText();
}

void CInfoLayoutWriter::Title(const std::string& text) {
    sink_.DrawWrappedText(text, rect_, 2, 0, kTitleColour, kFormatWrapCentred, true);
    // Two rows are given to the title even if it fits on one, so the rows below start at 40 for
    // short and long names alike.
    Down(2);
}

void CInfoLayoutWriter::Line(const std::string& text) {
    sink_.DrawText(text, rect_, 0, kTextColour, kFormatLeft, true);
    Down();
}

void CInfoLayoutWriter::RightValue(const std::string& text) {
    // Meant to follow Line, which has already moved the cursor down: going back up by 15 puts the
    // value on the label's row. Only a copy is shifted, so the cursor stays on the next row.
    const platform::PixelRect r{rect_.left - 10, rect_.top - 15, rect_.right - 10, rect_.bottom - 15};
    sink_.DrawText(text, r, 0, kTextColour, kFormatRight, true);
}

void CInfoLayoutWriter::Body(const std::string& text, int maxLines, int format) {
    // The cursor does not move, as the number of lines really used is not known here. A caller
    // that writes something below must call Down for the space it wants to keep.
    sink_.DrawWrappedText(text, rect_, maxLines, 0, kTextColour, format, true);
}

void CInfoLayoutWriter::Down(int steps) {
    rect_.top += 15 * steps;
    rect_.bottom += 15 * steps;
}

void CInfoLayoutWriter::Labelled(int label, const std::string& value) {
    Line(Item(label) + " " + value);
}

void CInfoLayoutWriter::EffectRow(bool effectRunes, float strength) {
    // The strength is shown as a number only for spells whose prototype permits effect runes; the
    // others get a fixed word from the labels.
    Labelled(8, effectRunes ? Int(TruncateToInt(strength)) : Item(28));
}

void CInfoLayoutWriter::DurationRow(std::uint32_t ticks) {
    // 45 ticks are 45 / 15 = "3.0" with the unit label behind it; below 2 ticks a word stands in
    // for the number.
    Labelled(12, ticks < 2 ? Item(21) : FormatOneDecimal(float(ticks) * kTickSeconds) + Item(27));
}

void CInfoLayoutWriter::SpellRows(const SpellRowValues& v) {
    // Shared by a finished spell and a spell shape, so both show the same nine rows in the same
    // order. The area comes in as finished text because the two callers work it out differently.
    Labelled(7, Int(TruncateToInt(v.manaCost)));
    Labelled(14, Int(v.skillLevel));
    Labelled(18, String("school_" + Int(v.school)));
    EffectRow(v.effectRunes, v.effect);
    Labelled(9, v.carriedFirst >= 1.0f ? Int(TruncateToInt(v.carriedFirst)) : Item(21));
    Labelled(10, Int(TruncateToInt(v.range)) + Item(26));
    Labelled(11, v.area);
    DurationRow(v.durationTicks);
    Labelled(13, Int(v.targets));
}

std::string CInfoLayoutWriter::Item(int n) const {
    return labels_.Item(n);
}

std::string CInfoLayoutWriter::Skill(int n) const {
    return labels_.Skill(n);
}

std::string CInfoLayoutWriter::String(const std::string& key) const {
    return texts_ ? texts_->GetString(key.c_str()) : key;
}

// ---- items ----

void CInfoLayoutWriter::WriteItem(const CItem& item, bool ctrlHeld) {
    Begin();
    // The first match wins. Loot classes come first, and a scroll is tested before the spell case,
    // so Ctrl changes nothing for it. For other items Ctrl has an effect only if they carry a
    // spell. A layout may return early; End still runs, because it is called here and not in the
    // layouts.
    if (IsMaterial(item))
        MaterialLayout(item);
    else if (IsItemShape(item))
        ShapeLayout(item);
    else if (IsSpellShape(item))
        SpellShapeLayout(item);
    else if (IsRune(item))
        RuneLayout(item);
    else if (item.GetType() == kItemKindQuick && item.GetSubtype() == QuickItemPrototype::kSubtypeScroll)
        SpellQuickItemLayout(item);
    else if ((ctrlHeld && item.GetSpell()) || IsSpellItem(item))
        SpellLayout(item);
    else
        GeneralLayout(item);
    End();
}

void CInfoLayoutWriter::GeneralLayout(const CItem& item) {
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    const int type = item.GetType();
    const bool weapon = type == kItemKindWeapon;
    const bool armour = type == kItemKindArmor;
    const bool quick = type == kItemKindQuick;
    const bool loot = type == kItemKindLoot;
    const bool quest = type == kItemKindQuest;
    const ItemPrototype* prototype = item.GetPrototype();
    const bool wand = quick && item.GetSubtype() == QuickItemPrototype::kSubtypeWand;
    // A quick item whose prototype names "none" as its material gets no material row; weapons and
    // armour get one whatever the name is.
    const bool materialLine =
        (weapon || armour || quick) && !(quick && prototype && IsNoneText(prototype->materialType));
    const CSpell* spell = item.GetSpell();
    // Only weapons, armour and wands show the closing spell rows, and only when a spell is in
    // them.
    const bool spellLines = (weapon || armour || wand) && spell;
    const SpellPrototype* spellPrototype = spell ? spell->GetPrototype() : nullptr;

    Title(name);
    Line(Item(37) + " " + kind);
    // Ids come from saves and peers: a record outside its table leaves the
    // description at its title.
    if ((weapon || armour || quick || loot || quest) && !prototype)
        return;
    // These checks stand ahead of the rows that read the material and the spell prototype, so
    // those rows can use the pointers without testing them again.
    if (materialLine && !item.GetMaterial())
        return;
    if (spellLines && !spellPrototype)
        return;

    if (materialLine) {
        // Works on a copy, since the name is rewritten as a text key: "Red Iron" becomes
        // "red_iron" and is looked up as "matshort red_iron". Without such an entry the row says
        // "Unknown".
        std::string material = item.GetMaterial()->name;
        for (char& c : material)
            if (c == ' ')
                c = '_';
        material = Lower(material);
        std::string shortName = "Unknown";
        std::string line;
        if (ReadEntryFirstLine(texts_, "matshort " + material, line))
            shortName = line;
        // The prototype is not null here: a material row implies a weapon, armour or quick item,
        // and those have returned above without one.
        Line(Item(1) + " " + shortName + " x " + Int(std::int32_t(prototype->materialAmount)));
    }
    if (!quest)
        Line(Item(0) + " " + Int(TruncateToInt(item.weight)));
    if (weapon || armour || wand) {
        Line(Item(2) + " " + Int(TruncateToInt(item.maxMagicEnergy)));
        // The skill level the spell needs, then the item's magic level; with no spell the first
        // number is 0.
        Line(Item(14) + " " + Int(spell ? spell->requiredSkillLevel : 0) + "/" + Int(item.magicLevel));
    }
    if (weapon || armour) {
        // A condition below zero is shown as 0. For 12.7 of 40 the row reads "12/40".
        const int condition = TruncateToInt(item.condition);
        Line(Item(3) + " " + Int(condition > 0 ? condition : 0) + "/" +
             Int(TruncateToInt(item.maxCondition)));
    }
    if (weapon) {
        const auto& w = static_cast<const CItemWeapon&>(item);
        const int k = FirstDamageKind(w.GetDamageFactors());
        const std::string kindText = k >= 0 ? String("damage_" + Int(k)) : std::string();
        // The upper end is added first and truncated afterwards: a minimum of 4.6 with a spread of
        // 3.7 shows "4-8", where truncating each part would give 7.
        Line(Item(15) + " " + Int(TruncateToInt(w.minDamage)) + "-" +
             Int(TruncateToInt(w.minDamage + w.damageSpread)) + " " + kindText);
        const auto* wp = dynamic_cast<const WeaponPrototype*>(prototype);
        Line(Item(20) + " " + Int(wp ? wp->subtype : 0));
        Line(Item(38) + " " + Int(TruncateToInt(CItemWeapon::GetAttackBonus(item.itemId))));
        // Ranged classes show their reach, the others their defence bonus, so the number of rows
        // is the same for both.
        if (IsRangedWeaponClass(w.GetWeaponClass()))
            Line(Item(10) + " " + Int(TruncateToInt(w.reach)));
        else
            Line(Item(39) + " " + Int(TruncateToInt(CItemWeapon::GetDefenceBonus(item.itemId))));
    }
    if (armour) {
        const auto& a = static_cast<const CItemArmor&>(item);
        // Starts at zero and copies within both sizes, so a source array of another length can
        // neither be overrun nor leave a value unset.
        std::array<float, 7> values{};
        for (std::size_t k = 0; k < values.size() && k < a.protection1.size(); ++k)
            values[k] = a.protection1[k];
        const ProtectionSummary s = SummarizeProtection(values, false, texts_);
        Line(Item(25) + " " + s.reference);
        if (!s.below.empty())
            Line(Item(24) + " " + s.below);
    }
    Down();
    if (loot) {
        // The general loot text is joined to the description, and the layout ends here because
        // loot has no spell rows.
        Body(description + String("loot_item"), 7);
        return;
    }
    Body(description, 4);
    // Body leaves the cursor in place, so its four lines are stepped over here. Items other than
    // weapons, which have fewer rows above, get one more blank row.
    Down(4);
    if (!weapon)
        Down();
    if (spellLines) {
        std::string spellName = "Unknown";
        std::string line;
        // Record 1 of the spell's entry is its name; "Unknown" stays if the entry cannot be read.
        if (ReadEntryRecord(texts_, "spell " + spellPrototype->identifier, 1, line))
            spellName = line;
        Line(Item(5) + " " + spellName);
        Line(Item(6));
    }
}

void CInfoLayoutWriter::SpellLayout(const CItem& item) {
    const CSpell* spell = item.GetSpell();
    if (!spell)
        return;
    // Without a prototype there is no key for the name, so the title stays empty and the layout
    // ends after the kind row.
    const SpellPrototype* prototype = spell->GetPrototype();
    std::string name, description;
    if (prototype)
        ReadEntryRecord(texts_, "spell " + prototype->identifier, 1, name, &description);
    Title(name);
    Line(Item(37) + " " + String("item_spell"));
    if (!prototype)
        return;
    // The numbers are those of this finished spell; only the school and the effect rune permission
    // come from its prototype. A spell cast at a unit shows a word for its area, the others a
    // circle: radius 3 gives pi * 9, shown as "28.3".
    SpellRows({spell->manaCost, spell->requiredSkillLevel, prototype->school,
               prototype->runePermissions[kSpellEffectRunes] != 0, spell->effect.strength,
               spell->carriedFirst, spell->range,
               (spell->spellFlags & CSpell::kCastAtUnit)
                   ? Item(22)
                   : FormatOneDecimal(kPi * spell->effect.radius * spell->effect.radius) + Item(26),
               std::uint32_t(spell->effect.duration), static_cast<long long>(spell->targetCount)});
    Down();
    Body(description, 4);
    Down(4);
    // The rune list ends at its first 0, so a 0 in front means no runes, and the heading is left
    // out too.
    if (spell->runes[0] == 0)
        return;
    std::string text = Item(19);
    const SpellsDatabase& db = GetSpellsDatabase();
    for (std::uint8_t rune : spell->runes) {
        if (rune == 0)
            break;
        // Stored rune numbers are one above the table index, which frees 0 to mark the end: 5
        // stands for record 4. The name shown is record 3 of the rune's text entry, or "?" if
        // there is none.
        const SpellRune* record = db.GetSpellRuneByIndex(int(rune) - 1);
        std::string runeName;
        if (!record || !ReadEntryRecord(texts_, "modifier " + record->code, 3, runeName))
            runeName = "?";
        text += " " + runeName + ",";
    }
    // Every name was added with a comma behind it; the last comma gives way to a full stop.
    text = TrimRight(text, ",") + ".";
    Body(text, 3, kFormatWrapLeft);
}

void CInfoLayoutWriter::SpellQuickItemLayout(const CItem& item) {
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    Title(name);
    Line(Item(37) + " " + kind);
    // A scroll shows just strength and duration of its spell, which leaves room for eight lines of
    // description. With no spell the description follows the kind row directly.
    if (const CSpell* spell = item.GetSpell()) {
        const SpellPrototype* prototype = spell->GetPrototype();
        if (!prototype)
            return;
        EffectRow(prototype->runePermissions[kSpellEffectRunes] != 0, spell->effect.strength);
        DurationRow(std::uint32_t(spell->effect.duration));
        Down();
    }
    Body(description, 8);
}

void CInfoLayoutWriter::MaterialLayout(const CItem& item) {
    // The cast is sound because WriteItem comes here only after IsMaterial, which has checked the
    // object's class. The shape and rune layouts rely on their own tests in the same way.
    const auto& loot = static_cast<const CItemLoot&>(item);
    const ItemMaterial* material = GetItemsDatabase().Materials().At(loot.index);
    // Unlike the shape and rune layouts, this one writes nothing at all, not even the title, when
    // its record is not found.
    if (!material)
        return;
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    Title(name);
    Line(Item(37) + " " + kind);
    Line(Item(17) + " " + String("mattype_" + Lower(material->materialType)));
    Line(Item(0) + " " + Int(TruncateToInt(material->weightFactor)));
    Line(Item(2) + " " + Int(TruncateToInt(material->magicEnergyBonus)));
    Line(Item(14) + " " + Int(material->magicLevelBonus));
    Line(Item(3) + " " + Int(TruncateToInt(material->durabilityFactor)));
    Line(Item(15) + " " + FormatOneDecimal(material->damageFactor));
    std::array<float, 7> values{};
    for (std::size_t k = 0; k < values.size() && k < material->protectionFactors.size(); ++k)
        values[k] = material->protectionFactors[k];
    const ProtectionSummary s = SummarizeProtection(values, false, texts_);
    Line(Item(4) + " " + s.reference);
    if (!s.below.empty())
        Line(Item(24) + " " + s.below);
    Down();
    Body(description, 4);
}

void CInfoLayoutWriter::ShapeLayout(const CItem& item) {
    const auto& loot = static_cast<const CItemLoot&>(item);
    const ItemsDatabase& db = GetItemsDatabase();
    const ItemPrototype* prototype = nullptr;
    const WeaponPrototype* weapon = nullptr;
    const ArmorPrototype* armour = nullptr;
    // At most one of `weapon` and `armour` is set, and the later rows test these pointers instead
    // of the type. A quick item leaves both null and so gets neither durability nor combat rows.
    switch (loot.instructionType) {
    case CItemLoot::kForWeapon:
        prototype = weapon = db.Weapons().At(loot.index);
        break;
    case CItemLoot::kForArmor:
        prototype = armour = db.Armors().At(loot.index);
        break;
    default:
        prototype = db.QuickItems().At(loot.index);
        break;
    }
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    Title(name);
    Line(Item(37) + " " + kind);
    if (!prototype)
        return;
    Line(Item(1) + " " + String("mattype_" + Lower(prototype->materialType)) + " x " +
         Int(std::int32_t(prototype->materialAmount)));
    Line(Item(0) + " " + Int(TruncateToInt(prototype->weight)));
    Line(Item(2) + " " + Int(TruncateToInt(prototype->magicEnergy)));
    Line(Item(14) + " " + Int(prototype->magicLevel));
    if (weapon || armour)
        Line(Item(3) + " " + Int(TruncateToInt(prototype->durability)));
    if (weapon) {
        const int k = FirstDamageKind(weapon->damageFactors);
        const std::string kindText = k >= 0 ? String("damage_" + Int(k)) : std::string();
        // Prototype damage is scaled by ten before it is truncated: a minimum of 0.45 and a spread
        // of 0.3 show "4-7".
        Line(Item(15) + " " + Int(TruncateToInt(weapon->minDamage * 10.0f)) + "-" +
             Int(TruncateToInt((weapon->minDamage + weapon->damageSpread) * 10.0f)) + " " + kindText);
        Line(Item(20) + " " + Int(weapon->subtype));
        Line(Item(38) + " " + Int(TruncateToInt(weapon->attackBonus)));
        if (IsRangedWeaponClass(weapon->klass))
            Line(Item(10) + " " + Int(TruncateToInt(weapon->reach)));
        else
            Line(Item(39) + " " + Int(TruncateToInt(weapon->defenceBonus)));
    }
    if (armour) {
        std::array<float, 7> values{};
        // Each value is multiplier * value * 10: a multiplier of 0.5 and a value of 1.2 give 6.0.
        // Scaling happens before the summary, so the reference is on the same scale as the rest.
        for (std::size_t k = 0; k < values.size() && k < armour->protection1.values.size(); ++k)
            values[k] = armour->protection1.multiplier * armour->protection1.values[k] * 10.0f;
        const ProtectionSummary s = SummarizeProtection(values, false, texts_);
        Line(Item(4) + " " + s.reference);
        if (!s.below.empty())
            Line(Item(24) + " " + s.below);
    }
    Down();
    Body(description, 4);
}

void CInfoLayoutWriter::SpellShapeLayout(const CItem& item) {
    const auto& loot = static_cast<const CItemLoot&>(item);
    const SpellPrototype* p = GetSpellsDatabase().GetSpellPrototypeByIndex(loot.index);
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    Title(name);
    Line(Item(37) + " " + kind);
    if (!p)
        return;
    // A shape has no finished spell yet, so these are the prototype's own numbers. Its area is
    // stored as an area, not a radius, and one below 1 shows the word used for a single target.
    SpellRows({p->manaCost, p->baseSkillLevel, p->school, p->runePermissions[kSpellEffectRunes] != 0,
               p->effect, p->carriedFirst, p->range,
               p->area >= 1.0f ? FormatOneDecimal(p->area) + Item(26) : Item(22), p->duration,
               static_cast<long long>(std::int32_t(p->targetCount))});
    Down();
    Body(description, 4);
}

void CInfoLayoutWriter::RuneLayout(const CItem& item) {
    const auto& loot = static_cast<const CItemLoot&>(item);
    const SpellRune* rune = GetSpellsDatabase().GetSpellRuneByIndex(loot.index);
    std::string name, description, kind;
    if (texts_)
        texts_->FormatItemDescription(FactsOf(item), name, description, kind);
    Title(name);
    Line(Item(37) + " " + kind);
    if (!rune)
        return;
    Line(Item(7) + " " + Int(TruncateToInt(rune->mana)));
    Line(Item(14) + " " + Int(rune->skillLevel));
    Down();
    Body(description, 8);
}

// ---- camp help, skills and perks ----

void CInfoLayoutWriter::WriteCampHelp(int n) {
    std::string title, text;
    const std::string entry = "camphelp " + Int(n);
    // A failed read leaves its string empty, so an unknown number gives an empty panel, not the
    // text of the previous topic.
    ReadEntryRecord(texts_, entry, 1, title);
    ReadEntryRecord(texts_, entry, 2, text);
    Begin();
    Title(title);
    Body(text, 16);
    End();
}

void CInfoLayoutWriter::WriteSkillInfo(const SkillInfoRequest& request) {
    // Returns before Begin, so a negative type leaves the sink untouched.
    if (request.type < 0)
        return;
    std::string title, description;
    // Types 0 to 3 read name and description as records 1 and 2 of one "perk " entry; higher types
    // use two separate strings, the second with "_desc" added to the key.
    if (request.type <= 3) {
        ReadEntryRecord(texts_, "perk " + request.name, 1, title);
        ReadEntryRecord(texts_, "perk " + request.name, 2, description);
    } else {
        title = String(request.name);
        description = String(request.name + "_desc");
    }
    const ISkillInfoValues* hero = request.hero;
    Begin();
    Title(title);
    const int k = request.index;
    switch (request.type) {
    case 0:
        // Without a hero the number rows are skipped and the description moves up; the same holds
        // for the skill and science cases below.
        if (hero && k == 0) {
            Line(Skill(0) + " " + Int(TruncateToInt(hero->GetStrengthShare() * 100.0f)) + "%");
            Line(Skill(1) + " " + Int(TruncateToInt(hero->GetStrengthLoadValue())));
            Down();
        } else if (hero && k == 1) {
            Line(Skill(2) + " " + Int(TruncateToInt(hero->GetDexterityShare() * 100.0f)) + "%");
            Line(Skill(3) + " " + Int(TruncateToInt(hero->GetDexteritySpeedValue())));
            Down();
        } else if (hero && k == 2) {
            // Each point above or below 25 counts 4 percent, compounded: 25 gives 100%, 30 gives
            // 1.04 to the fifth power, shown as 121%.
            const double factor = std::pow(1.04, double(hero->GetIntelligence()) - 25.0) * 100.0;
            Line(Skill(4) + " " + Int(TruncateToInt(factor)) + "%");
            Line(Skill(24) + " " + Int(TruncateToInt(hero->GetSpellCostFactor() * 100.0f)) + "%");
            Down();
        }
        Body(description, 13);
        break;
    case 1:
        if (hero) {
            Line(Skill(5) + " " + Int(hero->GetSkillLevel(k)));
            // The effective level is shown for the first two skills only; the third shows a bonus
            // in percent, and further ones have just their level.
            if (k == 0 || k == 1)
                Line(Skill(6) + " " + Int(hero->GetSkillEffectiveLevel(k)));
            else if (k == 2)
                Line(Skill(7) + " " + Int(TruncateToInt(hero->GetSkillBonusValue() * 100.0f)) + "%");
            Down();
        }
        Body(description, 13);
        break;
    case 2:
        if (hero) {
            Line(Skill(5) + " " + Int(hero->GetScienceLevel(k)));
            if (k == 0)
                Line(Skill(9) + " " + Int(hero->GetScienceEffectiveLevel(k)));
            Down();
        }
        Body(description, 13);
        break;
    case 3:
        PerkGroup(request);
        Down();
        Body(description, 6);
        break;
    case 4:
        Line(Item(25));
        // The location comes from the panel's hot areas; another one has no armour to list.
        if (hero && request.location >= 0 && request.location < kHitLocations)
            for (int kind = 0; kind < kDamageKindsShown; ++kind) {
                Line("     " + String("damage_" + Int(kind)) + ":");
                // One figure per damage kind, added over the three armour layers: 1.5, 2.0 and 0.3
                // show as "3.8".
                double sum = 0.0;
                for (int layer = 0; layer < kArmourLayers; ++layer)
                    sum += double(hero->GetLayerProtection(request.location, layer, kind));
                RightValue(FormatOneDecimal(sum));
            }
        Down();
        Body(description, 8);
        break;
    case 5:
        WeaponRows(request);
        Down();
        Body(description, 9);
        break;
    case 6: {
        // The rows do not match the skill numbers one to one: number 4 is left out, so the fifth
        // row, label 44, shows skill 5.
        static constexpr int kSkills[] = {0, 1, 2, 3, 5};
        for (int i = 0; i < 5; ++i) {
            Line("     " + Item(40 + i));
            if (hero)
                RightValue(Int(TruncateToInt(hero->GetSkillValue(kSkills[i]))));
        }
        Down();
        Body(description, 9);
        break;
    }
    case 7:
        Body(description, 16);
        break;
    default:
        break;
    }
    End();
}

void CInfoLayoutWriter::PerkGroup(const SkillInfoRequest& request) {
    // Trailing zeros are replaced by "1", so "x0" is looked up as "x1". This makes a perk whose
    // name ends in level 0 lead to a name the table can hold.
    std::string name = TrimRight(request.name, "0") + "1";
    const PerksDatabase& perks = GetPerksDatabase();
    const int index = perks.FindPerkIndexByName(name);
    // A name the table does not know has no levels to list.
    if (index < 0)
        return;
    // The table is read in groups of three records, one per level: index 7 lies in group 2, which
    // covers records 6 to 8.
    const int group = index / 3;
    for (int j = 0; j < 3; ++j) {
        const int recordIndex = 3 * group + j;
        const PerkRecord* record = perks.GetPerk(recordIndex);
        if (!record)
            break;
        std::string title;
        ReadEntryRecord(texts_, "perk " + record->name, 1, title);
        sink_.DrawText(title, rect_, 0, kTextColour, kFormatLeft, true);
        // Levels below the requested index get an extra mark at the right end of the title's row.
        // Both texts use the same rectangle, so the cursor moves only after the second.
        if (j < request.index)
            sink_.DrawText(Skill(21), rect_, 0, kTextColour, kFormatRight, true);
        Down();
        // Stored unsigned, meant signed: a negative bonus prints as such.
        const long long v = std::int32_t(record->amount);
        auto bonus = [&](int label, long long value, bool percent) {
            Line("     " + Skill(label) + " " + Int(ClampToInt(value)) + (percent ? "%" : ""));
        };
        // The group number, and so the order of the table, decides the label and the base added to
        // the amount. An amount of 50 shows 75% in group 15, as (50 + 100) / 2, and 150% in group
        // 16; -20 in group 22 shows 280%. Groups above 25 get no bonus row.
        if (group <= 6)
            bonus(10, v, false);
        else if (group <= 14)
            bonus(11, v, false);
        else if (group == 15)
            bonus(12, (v + 100) / 2, true);
        else if (group == 16)
            bonus(14, v + 100, true);
        else if (group == 17)
            bonus(15, v + 100, true);
        else if (group == 18)
            bonus(16, v + 100, true);
        else if (group == 19)
            bonus(17, v + 100, true);
        else if (group == 20)
            bonus(3, v + 100, true);
        else if (group == 21)
            bonus(1, v + 100, true);
        else if (group == 22)
            bonus(22, v + 300, true);
        else if (group <= 25)
            bonus(23, v, false);
        Down();
        // The cost row gets 15 more units on the right; the edge is set back below, or each
        // further level would start wider than the last.
        rect_.right += 15;
        if (request.hero) {
            // A negative cost is shown as the largest int.
            const int cost = request.hero->GetPerkCost(recordIndex);
            Line("     " + Skill(18) + " " + Int(cost < 0 ? 2147483647 : cost));
        }
        rect_.right -= 15;
        Down();
    }
}

void CInfoLayoutWriter::WeaponRows(const SkillInfoRequest& request) {
    const auto* weapon = dynamic_cast<const CItemWeapon*>(request.item);
    // Without a weapon the class is -1, and the hero is still asked for the skill and perk values
    // of that class.
    const int weaponClass = weapon ? weapon->GetWeaponClass() : -1;
    const bool defence = request.name == "defense";
    // A ranged weapon has no defence table: a message of up to two lines takes its place, and the
    // cursor moves past it for the description that follows.
    if (defence && IsRangedWeaponClass(weaponClass)) {
        Body(Item(34), 2);
        Down(2);
        return;
    }
    const ISkillInfoValues* hero = request.hero;
    long long total = 0;
    // Each value is truncated before it is added, so the total matches the rows on the panel: 2.7
    // and 3.6 show as 2 and 3 and add up to 5, not 6.
    auto row = [&](int label, float value) {
        const int v = TruncateToInt(value);
        total += v;
        Line("     " + Item(label));
        RightValue(Int(v));
    };
    row(29, hero ? hero->GetDexterity() - 25.0f : 0.0f);
    row(30, hero ? hero->GetWeaponClassSkill(weaponClass) : 0.0f);
    row(31, hero ? hero->GetWeaponClassPerkBonus(weaponClass) : 0.0f);
    // Needs both hero and weapon, since the weapon is passed by reference; if either is missing
    // the row shows 0.
    row(32, hero && weapon ? hero->GetWeaponBaseValue(*weapon, defence) : 0.0f);
    Down();
    Line("     " + Item(33));
    // The sum is kept in a wider type, as four clamped ints can exceed an int, and is limited only
    // when shown.
    RightValue(Int(ClampToInt(total)));
}
