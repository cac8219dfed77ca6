// The selected hero's spells in a column at the right edge of the battle
// screen, slot 0 at the top. A click puts a spell into the battle screen's
// targeting mode; a double click (or its key with Ctrl or Alt) casts it at
// once on the hero or on the nearest enemy. The pictures are painted into
// the right half of the battle screen's second generated texture.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ingame/hud_spell_lines.h"
#include "ui/interface_element.h"

class CBattleScreen;
class CTexture;
struct HudItem;

class CSpellPanel : public CInterfaceElement {
public:
    static constexpr int kSlots = 8;
    static constexpr int kFirstHotKeyAction = 30;

    CSpellPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas);

    void SetUnit(std::int32_t hero);
    void AddSpell(const std::string& model, const std::string& picture);
    void SelectSpell(int index);
    void CastSpellNow(int index);
    void LowerAll();
    int Draw3D(CVisualizator* device) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetRaised() const { return raised_; }
    int GetCount() const { return count_; }
    std::int32_t GetHero() const { return hero_; }
    std::string DescribeSpellItem(const HudItem& item) const;

private:
    CBattleScreen* screen_;
    CTexture* canvas_;
    int count_ = 0;
    int raised_ = -1;
    std::int32_t hero_ = -1;
    CHudLabels labels_;
};

// Raises or lowers a figure of the spell or skill column: scale 1.15 and a
// grey tint raised, 1.0 and black resting.
void SetColumnFigureRaised(CInterfaceElement& panel, int index, bool raised);
