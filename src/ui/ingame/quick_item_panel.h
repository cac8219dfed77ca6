// The selected hero's quick items (lower row) and, for a hero of the local
// party, the party's quest items (upper row) at the bottom right of the
// battle screen. A click puts an item into the battle screen's targeting
// mode; a double click uses a quick item at once. Entries keep item ids and
// find their item again when a click uses it, since the party's messages
// replace item objects; an entry that no longer resolves does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/ingame/hud_spell_lines.h"
#include "ui/interface_element.h"

class CBattleScreen;
class CTexture;
struct HudItem;

class CQuickItemPanel : public CInterfaceElement {
public:
    static constexpr int kSlots = 8;
    static constexpr int kQuickSlots = 4;
    static constexpr int kFirstHotKeyAction = 42;
    static constexpr std::int32_t kChargedSubtype = 5;
    static constexpr std::int32_t kUsedUpSubtype = 8;

    struct Entry {
        bool quickItem = false;
        std::int32_t itemId = 0;
        // The quick slot (0..3) or quest slot (4..7) the entry was made for.
        int slot = -1;
    };

    // `canvas` is the battle screen's first generated texture (may be null).
    CQuickItemPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas);

    void SetUnit(std::int32_t hero);
    void AddItem(const std::string& model, const std::string& picture);
    void SetSlotRaised(int slot, bool raised);
    void LowerAll();
    // False (text untouched) when the hero has no quick item there.
    bool DescribeQuickItem(int slot, std::string& text);
    void SelectQuickItem(int slot);
    void UseQuickItemNow(int slot);
    void Update() override;
    int Draw3D(CVisualizator* device) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetRaisedSlot() const { return raised_; }
    int GetCount() const { return count_; }
    std::int32_t GetHero() const { return hero_; }
    const std::vector<Entry>& GetEntries() const { return entries_; }
    // The figure shown in a slot; -1 for an empty slot.
    int GetSlotFigure(int slot) const {
        return slot >= 0 && slot < kSlots ? slotMap_[static_cast<std::size_t>(slot)] : -1;
    }

private:
    // The item of a quick slot's entry, found again by its id among the
    // hero's quick items (its own slot first); `quickSlot` gets where it
    // lies now. False when the slot has no entry or the item is gone.
    bool ResolveQuick(int slot, HudItem& item, int& quickSlot) const;
    bool ResolveQuest(int slot, HudItem& item) const;
    // The slot under the display point that shows an item; -1 none.
    int MappedSlotAt(int x, int y) const;
    void RestSpellsAndSkills();

    CBattleScreen* screen_;
    CTexture* canvas_;
    int raised_ = -1;
    int count_ = 0;
    std::int32_t hero_ = -1;
    std::vector<Entry> entries_;
    std::array<int, kSlots> slotMap_;
    CHudLabels labels_;
};
