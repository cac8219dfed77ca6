// The selected hero's weapons at the bottom left of the battle screen, the
// current one raised. A click makes a weapon the current one; each slot's
// tooltip describes its weapon. The pictures are painted into the left part
// of the battle screen's first generated texture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/interface_element.h"

class CBattleScreen;
class CTexture;
struct HudItem;

class CWeaponPanel : public CInterfaceElement {
public:
    static constexpr int kSlots = 4;
    static constexpr int kFirstHotKeyAction = 38;

    // `canvas` is the battle screen's first generated texture (may be null).
    CWeaponPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas);

    // Rebuilds the panel for the hero (a unit key; -1 none).
    void SetUnit(std::int32_t hero);
    void AddWeapon(const std::string& model, const std::string& picture);
    void SetSlotRaised(int slot, bool raised);
    // Makes a shown weapon the hero's current one: it is raised, the sound
    // plays and the choice is sent. Nothing for the raised one or a slot not shown.
    void ChooseWeapon(int slot);
    void Update() override;
    int Draw3D(CVisualizator* device) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetRaisedSlot() const { return raised_; }
    int GetCount() const { return count_; }
    std::int32_t GetHero() const { return hero_; }
    // The tooltip text of a weapon.
    std::string DescribeWeapon(const HudItem& weapon) const;

private:
    // The shown weapon under the display point; -1 none.
    int SlotAt(int x, int y) const;

    CBattleScreen* screen_;
    CTexture* canvas_;
    int raised_ = -1;
    int count_ = 0;
    std::int32_t hero_ = -1;
    std::array<std::string, 4> labels_;
};

// The press, hover and capture handling the spell and skill panels share
// with the weapon panel: a press over a shown slot is handled and takes the
// mouse; a move over one is handled.
namespace hud_panel_input {
bool Press(CInterfaceElement& panel, int count, int x, int y);
bool Over(const CInterfaceElement& panel, int count, int x, int y);
// Releases the mouse when the panel holds it; false when it did not.
bool Release(CInterfaceElement& panel);
// Specular on while the panel's sprites draw.
int DrawWithSpecular(CInterfaceElement& panel, CVisualizator* device);
// The figure's tint from an ARGB colour.
void SetFigureColour(CI3DFigure& figure, std::uint32_t argb);
// Turns a loaded figure about an axis.
void Turn(CI3DFigure& figure, float x, float y, float z, float angle);
} // namespace hud_panel_input
