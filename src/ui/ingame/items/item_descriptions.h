// The descriptions of the item information panel, line by line: items,
// spells, materials, shapes, runes, skills and perks, and the camp help.
// Values come from saves and peers, so every table index is checked before
// use; numbers are written in the C locale whatever the user's locale is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"

class CItem;
class CSpell;
class CTextManager;
class IInfoTextSink;
struct CItemTextFacts;
struct SkillInfoRequest;

// What the text table's item names are made from: kind, ids, count, spell
// and the loot item's shape.
CItemTextFacts ItemTextFacts(const CItem& item);

// Truncates toward zero; 0 for NaN, the int range's ends beyond it.
int TruncateToInt(double value);
// One decimal, C locale.
std::string FormatOneDecimal(double value);
// The item's description as the text table formats it; empty without a table.
std::string FormatItemDescriptionText(CTextManager* texts, const CItem& item);

struct ProtectionSummary {
    std::string reference;
    std::string above;
    std::string below;
};
// Compares the first six values with the seventh: the kinds above it and
// below it by their "dmg_%d" names.
ProtectionSummary SummarizeProtection(const std::array<float, 7>& values, bool integerForm,
                                      CTextManager* texts);

// The panel's label tables.
struct InfoLabels {
    static constexpr int kItemLabels = 45;
    static constexpr int kSkillLabels = 25;
    std::vector<std::string> item;
    std::vector<std::string> skill;

    // "infoitem_%d" and "infoskill_%d" (missing texts show their keys).
    void Read(CTextManager* texts);
    const std::string& Item(int n) const;
    const std::string& Skill(int n) const;
};

class CInfoLayoutWriter {
public:
    static constexpr std::uint32_t kTitleColour = 0xFFFFFF;
    static constexpr std::uint32_t kTextColour = 0xA7D7E4;
    static constexpr int kFormatLeft = 0;
    static constexpr int kFormatRight = 2;
    static constexpr int kFormatWrapLeft = 0x10;
    static constexpr int kFormatWrapCentred = 0x11;

    CInfoLayoutWriter(IInfoTextSink& sink, CTextManager* texts, const InfoLabels& labels)
        : sink_(sink), texts_(texts), labels_(labels) {}

    // The layout the panel chooses for the item; `ctrlHeld` shows a carried spell.
    void WriteItem(const CItem& item, bool ctrlHeld);
    void WriteCampHelp(int n);
    void WriteSkillInfo(const SkillInfoRequest& request);

private:
    void GeneralLayout(const CItem& item);
    void SpellLayout(const CItem& item);
    void SpellQuickItemLayout(const CItem& item);
    void MaterialLayout(const CItem& item);
    void ShapeLayout(const CItem& item);
    void SpellShapeLayout(const CItem& item);
    void RuneLayout(const CItem& item);
    void PerkGroup(const SkillInfoRequest& request);
    void WeaponRows(const SkillInfoRequest& request);

    void Begin();
    void End();
    void Title(const std::string& text);
    void Line(const std::string& text);
    // A value right-aligned on the row of the line just written.
    void RightValue(const std::string& text);
    void Body(const std::string& text, int maxLines, int format = kFormatWrapCentred);
    void Down(int steps = 1);
    // "label value" on a line of its own.
    void Labelled(int label, const std::string& value);

    // The rows a spell and a spell shape share, from mana to targets.
    struct SpellRowValues {
        float manaCost;
        std::int32_t skillLevel;
        std::int32_t school;
        bool effectRunes; // the spell takes effect runes: its strength shows
        float effect;
        float carriedFirst;
        float range;
        std::string area; // the area row's value, as each layout words it
        std::uint32_t durationTicks;
        long long targets;
    };
    void SpellRows(const SpellRowValues& values);
    void EffectRow(bool effectRunes, float strength);
    void DurationRow(std::uint32_t ticks);

    std::string Item(int n) const;
    std::string Skill(int n) const;
    std::string String(const std::string& key) const;

    IInfoTextSink& sink_;
    CTextManager* texts_;
    const InfoLabels& labels_;
    platform::PixelRect rect_{};
};

// The first line of record `record` of a text entry (the first record starts
// the entry, each further one follows a "#" header line), and
// with `rest` the remaining text of that record. False when no pack has the
// entry or record.
bool ReadEntryRecord(CTextManager* texts, const std::string& entry, int record, std::string& firstLine,
                     std::string* rest = nullptr);
// The first line of a text entry; false when no pack has it.
bool ReadEntryFirstLine(CTextManager* texts, const std::string& entry, std::string& line);
