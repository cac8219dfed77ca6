/*
 * Shows up to four weapons of one hero as figures in 40-pixel slots and turns a click into a
 * weapon choice. SetUnit clears the panel and refills it from the equipment interface; AddWeapon
 * appends one figure, and the slot number then indexes both the sprites and the hot areas. Update
 * follows the weapon the equipment reports as current, while ChooseWeapon raises a slot itself and
 * sends the choice. The input helpers take a panel and a slot count, so other panels can share
 * them: Press takes the mouse capture, and Release must give it back before a click counts.
 */
#include "ui/ingame/weapon_panel.h"

#include <cmath>
#include <numbers>

#include "models/interface_figure.h"
#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/ingame/hud_spell_lines.h"
#include "ui/interface3d.h"

namespace {

using platform::RenderState;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kRaisedColour = 0xff282828u;
constexpr std::uint32_t kRestingColour = 0xff000000u;

// The device's state while the panel draws; put back as it was afterwards.
class ScopedStates {
public:
    // Reads each old value just before changing it. List a state only once: restoring runs in the
    // same order, so a second entry would put back the first entry's value. Without a Direct3D
    // device device_ stays null and no state is touched.
    ScopedStates(CVisualizator* device, std::initializer_list<std::pair<RenderState, std::uint32_t>> states,
                 std::initializer_list<std::pair<RenderState, std::uint32_t>> after) {
        auto* d3d = dynamic_cast<CD3DVisualizator*>(device);
        device_ = d3d != nullptr && d3d->GetDirect3DDevice() != nullptr
                      ? d3d->GetDirect3DDevice()->GetDevice3D()
                      : nullptr;
        if (device_ == nullptr)
            return;
        for (const auto& [state, value] : states) {
            std::uint32_t old = 0;
            device_->GetRenderState(state, &old);
            saved_.push_back({state, old});
            device_->SetRenderState(state, value);
        }
        after_.assign(after.begin(), after.end());
    }
    ~ScopedStates() {
        if (device_ == nullptr)
            return;
        for (const auto& [state, value] : saved_)
            device_->SetRenderState(state, value);
        // These values win over the restored ones: specular listed here with 0 ends up off even if
        // it was on before the panel drew.
        for (const auto& [state, value] : after_)
            device_->SetRenderState(state, value);
    }
    ScopedStates(const ScopedStates&) = delete;
    ScopedStates& operator=(const ScopedStates&) = delete;

private:
    platform::Device3D* device_ = nullptr;
    std::vector<std::pair<RenderState, std::uint32_t>> saved_;
    std::vector<std::pair<RenderState, std::uint32_t>> after_;
};

// The alpha byte is dropped; red, green and blue are scaled to 0..1. 0xff282828 gives 40 / 255,
// about 0.157, in all three.
void SetColour(CI3DFigure& figure, std::uint32_t argb) {
    figure.colour[0] = float((argb >> 16) & 0xFF) / 255.0f;
    figure.colour[1] = float((argb >> 8) & 0xFF) / 255.0f;
    figure.colour[2] = float(argb & 0xFF) / 255.0f;
}

} // namespace

namespace hud_panel_input {

// A hot area at or beyond `count` has no item behind it and is refused. The press only takes the
// capture; the choice waits for the release, which then reaches the panel even if the pointer has
// left it.
bool Press(CInterfaceElement& panel, int count, int x, int y) {
    const int slot = panel.HotAreaAt(x, y);
    if (slot < 0 || slot >= count)
        return false;
    if (panel.GetInterface() != nullptr)
        panel.GetInterface()->SetCaptureHandler(&panel);
    return true;
}

bool Over(const CInterfaceElement& panel, int count, int x, int y) {
    const int slot = panel.HotAreaAt(x, y);
    return slot >= 0 && slot < count;
}

// The capture may have gone since the press, for instance when a newly opened screen cleared it,
// so the holder is compared before anything is released.
bool Release(CInterfaceElement& panel) {
    CInterface3D* ui = panel.GetInterface();
    if (ui == nullptr || ui->GetCaptureHandler() != &panel)
        return false;
    ui->SetCaptureHandler(nullptr);
    return true;
}

// The qualified call bypasses virtual dispatch, so a panel's own Draw3D can use this helper
// without calling itself again.
int DrawWithSpecular(CInterfaceElement& panel, CVisualizator* device) {
    ScopedStates states(device, {{RenderState::SpecularEnable, 1}}, {{RenderState::SpecularEnable, 0}});
    return panel.CInterfaceElement::Draw3D(device);
}

void SetFigureColour(CI3DFigure& figure, std::uint32_t argb) {
    SetColour(figure, argb);
}

void Turn(CI3DFigure& figure, float x, float y, float z, float angle) {
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{x, y, z}, angle);
    figure.RotateBy(q);
}

} // namespace hud_panel_input

CWeaponPanel::CWeaponPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas)
    : CInterfaceElement(owner), screen_(screen), canvas_(canvas) {
    // The panel stands at (80, 520)-(240, 600); its area reaches up to 495 so
    // that the raised weapon's taller hot area answers over its whole height.
    bounds = {80, 495, 240, 600};
    if (canvas_ != nullptr)
        AddTextureRef(canvas_);
    // Areas are made in slot order, so hot area i belongs to slot i. They stand edge to edge: slot
    // 0 covers x 80 to 120, slot 3 covers 200 to 240.
    for (int i = 0; i < kSlots; ++i) {
        CHotArea* area = NewHotArea();
        area->SetRect(80 + 40 * i, 520, 120 + 40 * i, 600);
        area->SetTip(0, 1, 0);
    }
    // DescribeWeapon picks these by position: 0 goes before the damage, 1 before hitWord, 2 before
    // the reach and 3 before the spell.
    static const char* const kLabels[] = {"infoitem_15", "infoitem_20", "infoitem_10", "infoitem_5"};
    for (int i = 0; i < 4; ++i)
        labels_[static_cast<std::size_t>(i)] = HudText(owner, kLabels[i]);
}

// The first non-zero damage factor names the kind and later ones are ignored. The upper damage is
// the minimum plus the spread, so 4 and 3 show as a range from 4 to 7.
std::string CWeaponPanel::DescribeWeapon(const HudItem& weapon) const {
    std::string text = weapon.description + "\n";
    std::string kind = "Unknown";
    for (std::size_t k = 0; k < weapon.damageFactors.size(); ++k)
        if (weapon.damageFactors[k] != 0.0f) {
            kind = HudText(interface_, "damage_" + std::to_string(k));
            break;
        }
    text += labels_[0] + " " + HudInt(weapon.minDamage) + "-" +
            HudInt(double(weapon.minDamage) + double(weapon.damageSpread)) + " " + kind + "\n";
    text += labels_[1] + " " + std::to_string(weapon.hitWord) + "  " + labels_[2] + " " +
            HudInt(weapon.reach) + "\n";
    if (weapon.hasSpell) {
        std::string name = screen_ != nullptr
                               ? screen_->GetWorld().GetEntryLine("spell " + weapon.spell.prototypeName)
                               : std::string();
        text += labels_[3] + " " + (name.empty() ? std::string("Unknown") : name) + "\n";
    }
    return text;
}

// Old sprites and tips go before the early return, so a negative hero or missing equipment leaves
// an empty panel.
void CWeaponPanel::SetUnit(std::int32_t hero) {
    hero_ = hero;
    ClearSprites();
    count_ = 0;
    raised_ = -1;
    for (int i = 0; i < kSlots; ++i)
        GetHotArea(static_cast<std::size_t>(i))->SetTip(0, 1, 0);
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero < 0 || equipment == nullptr)
        return;
    for (int i = 0; i < kSlots; ++i) {
        HudItem weapon;
        if (!equipment->GetWeapon(hero, i, weapon))
            continue;
        AddWeapon(weapon.model, weapon.picture);
        // Weapons fill their slots from 0 without gaps; a gap would leave the
        // hot area of a later figure without its tip, never another's.
        if (count_ - 1 == i)
            GetHotArea(static_cast<std::size_t>(i))
                ->SetTipText(DescribeWeapon(weapon), 1, kFirstHotKeyAction + i);
    }
    // Read after the loop because count_ must be final. A current weapon that is not shown becomes
    // -1, which SetSlotRaised ignores.
    const int current = equipment->GetCurrentWeapon(hero);
    raised_ = current >= 0 && current < count_ ? current : -1;
    SetSlotRaised(raised_, true);
}

void CWeaponPanel::AddWeapon(const std::string& model, const std::string& picture) {
    const int n = count_;
    if (n >= kSlots)
        return;
    // Places of the 42 by 128 pictures in the canvas, filled down and then across: slot 1 lies
    // below slot 0, slot 2 starts the next column.
    static const int kCells[4][2] = {{0, 0}, {0, 128}, {42, 0}, {42, 128}};
    const int cx = kCells[n][0], cy = kCells[n][1];
    if (canvas_ != nullptr)
        PaintPicture(canvas_, picture, 128, 128, 42, 128, cx, cy);
    CI3DFigure* figure = model.empty() ? nullptr : AddSprite(model.c_str());
    if (figure != nullptr) {
        // Rotations do not commute, so keep the order: -9 degrees about z is combined with -60
        // about y, and 135 about z follows as a separate turn.
        Quaternion a, b;
        QuaternionFromAxisAngle(a, Vector3{0, 0, 1}, -kPi / 20.0f);
        QuaternionFromAxisAngle(b, Vector3{0, 1, 0}, -kPi / 3.0f);
        QuaternionMultiply(b, a);
        figure->RotateBy(b);
        hud_panel_input::Turn(*figure, 0, 0, 1, 3.0f * kPi / 4.0f);
    } else {
        // With no model name, or a model that gave no figure, a flat quad over the slot's 40 by 80
        // area stands in.
        figure = AddSprite(nullptr);
        if (figure != nullptr)
            figure->BuildQuad(12.0f, 40.0f, float(40 * n + 80), 520.0f, float(40 * n + 120), 600.0f, 0, 0, 42,
                              128);
    }
    if (figure != nullptr) {
        figure->SetTextureOffsets(float(cx) / 256.0f, float(cy + 128) / 256.0f);
        SetColour(*figure, 0xffffffffu);
    }
    // Raise the count first: SetSlotRaised rejects a slot that is not below count_.
    count_ = n + 1;
    SetSlotRaised(n, false);
}

void CWeaponPanel::SetSlotRaised(int slot, bool raised) {
    if (slot < 0 || slot >= count_ || static_cast<std::size_t>(slot) >= GetSprites().size())
        return;
    CI3DFigure* figure = GetSprites()[static_cast<std::size_t>(slot)];
    const float x = float(40 * slot + 100);
    CHotArea* area = GetHotArea(static_cast<std::size_t>(slot));
    if (raised) {
        figure->SetScreenPosition(x, 540.0f, 12.0f);
        figure->SetScale(0.65f);
        SetColour(*figure, kRaisedColour);
        area->SetRect(40 * slot + 80, 495, 40 * slot + 120, 600);
    } else {
        // Scale and third coordinate grow by the same factor, taken from the count at the time of
        // the call: 1.2 for one weapon, 1.44 for two.
        const float s = std::pow(1.2f, float(count_));
        figure->SetScreenPosition(x, 560.0f, 24.0f * s);
        figure->SetScale(s);
        SetColour(*figure, kRestingColour);
        area->SetRect(40 * slot + 80, 520, 40 * slot + 120, 600);
    }
}

// Catches changes of weapon that did not come from a click here. After ChooseWeapon it also brings
// the panel back in line with what the equipment reports.
void CWeaponPanel::Update() {
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero_ < 0 || equipment == nullptr)
        return;
    const int current = equipment->GetCurrentWeapon(hero_);
    if (current == raised_)
        return;
    SetSlotRaised(raised_, false);
    raised_ = current >= 0 && current < count_ ? current : -1;
    SetSlotRaised(raised_, true);
}

// The alpha reference of 1 lets faint pixels through that the interface's usual 128 would reject;
// the earlier value returns when `states` is destroyed.
int CWeaponPanel::Draw3D(CVisualizator* device) {
    ScopedStates states(
        device, {{RenderState::AlphaRef, 1}, {RenderState::AlphaTest, 1}, {RenderState::SpecularEnable, 1}},
        {{RenderState::SpecularEnable, 0}});
    return CInterfaceElement::Draw3D(device);
}

int CWeaponPanel::SlotAt(int x, int y) const {
    const int slot = HotAreaAt(x, y);
    return slot >= 0 && slot < count_ ? slot : -1;
}

void CWeaponPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Press(*this, count_, x, y))
        handled = true;
}

void CWeaponPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Over(*this, count_, x, y))
        handled = true;
}

// The slot under the release decides, not the one pressed: pressing on slot 0 and letting go over
// slot 2 chooses slot 2. Letting go elsewhere frees the mouse and chooses nothing.
void CWeaponPanel::OnLButtonUp(int /*buttons*/, int x, int y) {
    if (!hud_panel_input::Release(*this))
        return;
    const int s = SlotAt(x, y);
    if (s < 0)
        return;
    handled = true;
    ChooseWeapon(s);
}

void CWeaponPanel::ChooseWeapon(int s) {
    if (s < 0 || s >= count_ || s == raised_)
        return;
    // Lower the old slot while raised_ still names it.
    SetSlotRaised(raised_, false);
    SetSlotRaised(s, true);
    raised_ = s;
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\weapon.wav", false);
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero_ >= 0 && equipment != nullptr)
        equipment->SendWeaponChoice(hero_, s);
}
