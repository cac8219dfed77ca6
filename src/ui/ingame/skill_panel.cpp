/*
 * Builds a column of up to six skill buttons and turns a click on one into a targeting mode.
 * SetUnit adds the buttons from the bottom up; figure, hot area and values_ entry share one index,
 * below count_. A release over a button goes to SelectButton, which reads the button's value to
 * choose between follow and science, then lowers the quick item and spell panels.
 */
#include "ui/ingame/skill_panel.h"

#include <numbers>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/ingame/hud_spell_lines.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/spell_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kFollowTip = 10510;

} // namespace

CSkillButtonPanel::CSkillButtonPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas)
    : CInterfaceElement(owner), screen_(screen), canvas_(canvas) {
    bounds = {0, 250, 40, 510};
    if (canvas_ != nullptr)
        AddTextureRef(canvas_);
    for (int i = 0; i < kHotAreas; ++i) {
        CHotArea* area = NewHotArea();
        // Area 0 is the lowest, at y 470 to 510, and each further one lies 40 higher. All six
        // exist from the start; those at count_ or above have no button and are ignored on
        // release.
        area->SetRect(0, 470 - 40 * i, 40, 510 - 40 * i);
        area->SetTip(0, 1, 0);
    }
    label_ = HudText(owner, "infoitem_16");
}

// Rebuilds the column. Follow depends on selected and science on hero, so either can appear alone:
// with selected 0 and a valid hero, science takes the bottom place.
void CSkillButtonPanel::SetUnit(std::int32_t hero, int selected) {
    hero_ = hero;
    ClearSprites();
    values_.clear();
    count_ = 0;
    raised_ = -1;
    for (int i = 0; i < kHotAreas; ++i)
        GetHotArea(static_cast<std::size_t>(i))->SetTip(0, 1, 0);
    if (selected != 0) {
        // The last argument is what SelectButton later reads: non-zero (here -1) means follow, 0
        // means science.
        AddButton("initqi1item", "skill0011", -1);
        if (count_ == 1)
            GetHotArea(0)->SetTip(kFollowTip, 1, kFollowAction);
    }
    if (hero < 0 || screen_ == nullptr)
        return;
    const int before = count_;
    AddButton("initqi1item", "skill0009", 0);
    // An unchanged count_ means that no button was made. Going on would put the science tip on the
    // hot area of another button, or on index -1 when there is none.
    if (count_ == before)
        return;
    IBattleWorld& world = screen_->GetWorld();
    IHudEquipment* equipment = screen_->GetEquipment();
    // The tip is made of the skill's name, the label with the hero's level (0 without equipment)
    // and, if the text exists, a description.
    std::string text = world.GetEntryLine("perk Science") + "\n";
    text += label_ + " " + std::to_string(equipment != nullptr ? equipment->GetScienceSkill(hero) : 0) + "\n";
    std::string tip;
    if (world.GetEntryText("tip 10511", tip))
        text += tip;
    GetHotArea(static_cast<std::size_t>(count_ - 1))->SetTipText(text, 1, kScienceAction);
}

void CSkillButtonPanel::AddButton(const std::string& figureName, const std::string& picture, int value) {
    const int n = count_;
    if (n >= kHotAreas)
        return;
    // Picks a 64 pixel cell, four to a column. Button 1 gets cx 0 and cy 64, hence texture offsets
    // 0 and 128/256 = 0.5, and its figure is centred at y 450.
    const int cx = n < 4 ? 0 : 64, cy = 64 * (n % 4);
    if (canvas_ != nullptr)
        PaintPicture(canvas_, picture, 64, 64, 64, 64, cx, cy);
    CI3DFigure* figure = AddSprite(figureName.c_str());
    if (figure != nullptr) {
        hud_panel_input::Turn(*figure, 0, 0, 1, kPi);
    } else {
        // A missing figure becomes a flat picture, so buttons and hot areas stay paired.
        figure = AddSprite(nullptr);
        if (figure != nullptr)
            figure->BuildQuad(40.0f, 20.0f, 0.0f, float(470 - 40 * n), 40.0f, float(510 - 40 * n), 0, 0, 64,
                              64);
    }
    if (figure == nullptr)
        return;
    figure->SetTextureOffsets(float(cx) / 256.0f, float(cy + 64) / 256.0f);
    figure->SetScreenPosition(20.0f, float(490 - 40 * n), 40.0f);
    hud_panel_input::SetFigureColour(*figure, 0xffffffffu);
    // values_ and count_ grow together, and only when a figure exists; SelectButton relies on this
    // when it indexes values_.
    values_.push_back(value);
    count_ = n + 1;
    SetButtonRaised(n, false);
}

void CSkillButtonPanel::SetButtonRaised(int index, bool raised) {
    SetColumnFigureRaised(*this, index, raised);
    raised_ = index;
}

void CSkillButtonPanel::LowerAll() {
    for (int i = 0; i < count_; ++i)
        SetColumnFigureRaised(*this, i, false);
    raised_ = -1;
}

void CSkillButtonPanel::SelectButton(int index) {
    if (index < 0 || index >= count_ || screen_ == nullptr)
        return;
    if (index == raised_) {
        if (interface_ != nullptr)
            interface_->PlaySound("buttons\\battle\\click.wav", false);
        screen_->CancelTargeting();
        return;
    }
    // The old button has to be lowered before SetButtonRaised overwrites raised_. With none raised
    // the index is -1, which SetColumnFigureRaised ignores.
    SetColumnFigureRaised(*this, raised_, false);
    SetButtonRaised(index, true);
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    const int value = values_[static_cast<std::size_t>(index)];
    if (value != 0)
        screen_->SetTargeting(CBattleScreen::kTargetFollow, index, value);
    else
        screen_->SetTargeting(CBattleScreen::kTargetScience, index, 0);
    // Only the other panels are lowered, so the button chosen here stays raised as the sign of the
    // current mode.
    if (CQuickItemPanel* quick = screen_->GetQuickItemPanel())
        quick->LowerAll();
    if (CSpellPanel* spells = screen_->GetSpellPanel())
        spells->LowerAll();
}

int CSkillButtonPanel::Draw3D(CVisualizator* device) {
    return hud_panel_input::DrawWithSpecular(*this, device);
}

void CSkillButtonPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Press(*this, count_, x, y))
        handled = true;
}

void CSkillButtonPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Over(*this, count_, x, y))
        handled = true;
}

void CSkillButtonPanel::OnLButtonUp(int /*buttons*/, int x, int y) {
    if (!hud_panel_input::Release(*this))
        return;
    // The button under the pointer at release counts, whichever one was pressed.
    const int index = HotAreaAt(x, y);
    if (index < 0 || index >= count_)
        return;
    handled = true;
    SelectButton(index);
}
