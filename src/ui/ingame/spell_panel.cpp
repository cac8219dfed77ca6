/*
 * Lists a hero's spells in a column and either starts targeting with one or casts it at once.
 * SetUnit asks the equipment for each slot and lets AddSpell create a figure and a hot area as a
 * pair, so both share an index below count_. On release a double click goes to CastSpellNow and a
 * single one to SelectSpell; both fetch the spell item again from the equipment rather than keep a
 * copy. Either way the quick item and skill panels are lowered, so that they no longer show a
 * choice of their own.
 */
#include "ui/ingame/spell_panel.h"

#include <numbers>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

} // namespace

// Shared with the skill panel. An index outside the sprites does nothing, so callers may pass a
// raised_ of -1 without a test. It changes only the look: recording which button is raised is left
// to the panel.
void SetColumnFigureRaised(CInterfaceElement& panel, int index, bool raised) {
    if (index < 0 || static_cast<std::size_t>(index) >= panel.GetSprites().size())
        return;
    CI3DFigure* figure = panel.GetSprites()[static_cast<std::size_t>(index)];
    figure->SetScale(raised ? 1.15f : 1.0f);
    hud_panel_input::SetFigureColour(*figure, raised ? 0xff404040u : 0xff000000u);
}

CSpellPanel::CSpellPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas)
    : CInterfaceElement(owner), screen_(screen), canvas_(canvas) {
    bounds = {760, 190, 800, 510};
    if (canvas_ != nullptr)
        AddTextureRef(canvas_);
    labels_.Read(owner, {"infoitem_7", "infoitem_18", "infoitem_8", "infoitem_9", "infoitem_10",
                         "infoitem_11", "infoitem_12", "infoitem_13", "infoitem_21", "infoitem_22",
                         "infoitem_26", "infoitem_27", "infoitem_28"});
}

// An item without a spell gives its plain description. Otherwise a line with the mana cost and the
// school follows, then the common spell lines; the school's name is looked up by number, so school
// 3 reads the text "school_3".
std::string CSpellPanel::DescribeSpellItem(const HudItem& item) const {
    std::string text = item.description;
    if (!item.hasSpell)
        return text;
    text += " \n";
    text += labels_("infoitem_7") + " " + HudInt(item.spell.manaCost) + "  ";
    text += labels_("infoitem_18") + " " +
            HudText(interface_, "school_" + std::to_string(item.spell.school)) + " \n";
    text += HudSpellLines(item.spell, labels_);
    return text;
}

void CSpellPanel::SetUnit(std::int32_t hero) {
    hero_ = hero;
    ClearSprites();
    // Hot areas go together with the sprites, because AddSpell makes new ones for each spell;
    // keeping the old ones would break the pairing by index.
    ClearHotAreas();
    count_ = 0;
    raised_ = -1;
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero < 0 || equipment == nullptr)
        return;
    for (int i = 0; i < kSlots; ++i) {
        HudItem item;
        if (!equipment->GetSpellItem(hero, i, item))
            continue;
        const int before = count_;
        AddSpell(item.model, item.picture);
        // When no figure was made there is no new hot area either, and count_ - 1 would name the
        // previous spell's area, so the tip must be skipped.
        if (count_ == before)
            continue;
        GetHotArea(static_cast<std::size_t>(count_ - 1))
            ->SetTipText(DescribeSpellItem(item), 1, kFirstHotKeyAction + i);
    }
}

void CSpellPanel::AddSpell(const std::string& model, const std::string& picture) {
    const int n = count_;
    if (n >= kSlots)
        return;
    // Each new spell enters at the bottom and pushes the earlier ones up by 40. When the third is
    // added (n = 2), spell 0 moves to y 390 to 430 and spell 1 to 430 to 470, which frees 470 to
    // 510. The first spell thus ends up at the top.
    for (int k = 0; k < n; ++k) {
        const int up = 40 * (n - k);
        if (CHotArea* area = GetHotArea(static_cast<std::size_t>(k)))
            area->SetRect(760, 470 - up, 800, 510 - up);
        if (static_cast<std::size_t>(k) < GetSprites().size())
            GetSprites()[static_cast<std::size_t>(k)]->SetScreenPosition(780.0f, float(490 - up), 40.0f);
    }
    // The canvas cell follows the spell's number, not its place on screen, so moving a spell up
    // needs no repainting. For n = 5 the cell is at 192, 64 and the offsets are 0.75 and 0.5.
    const int cx = n < 4 ? 128 : 192, cy = 64 * (n % 4);
    if (canvas_ != nullptr)
        PaintPicture(canvas_, picture, 64, 64, 64, 64, cx, cy);
    CI3DFigure* figure = model.empty() ? nullptr : AddSprite(model.c_str());
    if (figure != nullptr) {
        hud_panel_input::Turn(*figure, 0, 0, 1, kPi);
    } else {
        // A missing figure becomes a flat picture, so figures and hot areas stay paired.
        figure = AddSprite(nullptr);
        if (figure != nullptr)
            figure->BuildQuad(40.0f, 20.0f, 760.0f, 470.0f, 800.0f, 510.0f, 0, 0, 64, 64);
    }
    if (figure == nullptr)
        return;
    // Made only once the figure exists, which keeps hot areas and figures equal in number.
    NewHotArea()->SetRect(760, 470, 800, 510);
    figure->SetTextureOffsets(float(cx) / 256.0f, float(cy + 64) / 256.0f);
    figure->SetScreenPosition(780.0f, 490.0f, 40.0f);
    hud_panel_input::SetFigureColour(*figure, 0xffffffffu);
    count_ = n + 1;
    SetColumnFigureRaised(*this, n, false);
    raised_ = n;
}

void CSpellPanel::LowerAll() {
    for (int i = 0; i < count_; ++i)
        SetColumnFigureRaised(*this, i, false);
    raised_ = -1;
}

// Handles a single click. A click on the raised spell cancels targeting; any other moves the
// raised look to the clicked spell and asks the battle screen for a target: an object if the spell
// acts on one target, a point otherwise.
void CSpellPanel::SelectSpell(int index) {
    if (index < 0 || index >= count_ || screen_ == nullptr)
        return;
    if (index == raised_) {
        if (interface_ != nullptr)
            interface_->PlaySound("buttons\\battle\\click.wav", false);
        screen_->CancelTargeting();
        return;
    }
    SetColumnFigureRaised(*this, raised_, false);
    SetColumnFigureRaised(*this, index, true);
    raised_ = index;
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    IHudEquipment* equipment = screen_->GetEquipment();
    HudItem item;
    if (hero_ < 0 || equipment == nullptr || !equipment->GetSpellItem(hero_, index, item) || !item.hasSpell)
        return;
    screen_->SetTargeting(item.spell.ActsOnOneTarget() ? CBattleScreen::kTargetSpellOnObject
                                                       : CBattleScreen::kTargetSpellAtPoint,
                          index, -1);
    if (CQuickItemPanel* quick = screen_->GetQuickItemPanel())
        quick->LowerAll();
    LowerAll();
    if (CSkillButtonPanel* skills = screen_->GetSkillPanel())
        skills->LowerAll();
    // LowerAll has just lowered this spell with the rest and set raised_ to -1, so both are
    // restored here.
    SetColumnFigureRaised(*this, index, true);
    raised_ = index;
}

// Casts without asking for a target. The targeting mode is set before the cast, and each way out
// after that cancels it again.
void CSpellPanel::CastSpellNow(int index) {
    if (hero_ < 0 || index < 0 || index >= count_ || screen_ == nullptr)
        return;
    const std::int32_t hero = hero_;
    screen_->SetTargeting(CBattleScreen::kTargetSpellOnObject, index, -1);
    if (CQuickItemPanel* quick = screen_->GetQuickItemPanel())
        quick->LowerAll();
    LowerAll();
    if (CSkillButtonPanel* skills = screen_->GetSkillPanel())
        skills->LowerAll();
    SetColumnFigureRaised(*this, index, true);
    raised_ = index;
    IHudEquipment* equipment = screen_->GetEquipment();
    HudItem item;
    if (equipment != nullptr && equipment->GetSpellItem(hero, index, item) && item.hasSpell) {
        // The hero is the target unless the spell is offensive; then it is the nearest enemy. A
        // negative id means there is none, and the refusal sound replaces the cast.
        std::int32_t target = hero;
        if (item.spell.offensive) {
            target = equipment->FindNearestEnemy(hero);
            if (target < 0) {
                if (interface_ != nullptr)
                    interface_->PlaySound("buttons\\battle\\nomagic.wav", false);
                screen_->CancelTargeting();
                return;
            }
        }
        // A spell for one target gets the target's id. Any other is cast at the target's position,
        // so one that is not offensive lands where the hero stands. The false marks a spell rather
        // than a quick item.
        if (item.spell.ActsOnOneTarget())
            screen_->UseOnObject(target, false, 0);
        else
            screen_->UseAtPoint(screen_->GetWorld().GetPosition(target), hero, false);
    }
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    // Also reached when the item could not be fetched or has no spell: nothing is cast, but the
    // mode set above must still be left.
    screen_->CancelTargeting();
}

int CSpellPanel::Draw3D(CVisualizator* device) {
    return hud_panel_input::DrawWithSpecular(*this, device);
}

void CSpellPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Press(*this, count_, x, y))
        handled = true;
}

void CSpellPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    if (hud_panel_input::Over(*this, count_, x, y))
        handled = true;
}

void CSpellPanel::OnLButtonUp(int /*buttons*/, int x, int y) {
    if (!hud_panel_input::Release(*this))
        return;
    // Looks up the spell at the release point; a release outside the filled part of the column is
    // left unhandled.
    const int index = HotAreaAt(x, y);
    if (index < 0 || index >= count_)
        return;
    handled = true;
    if (interface_ != nullptr && interface_->leftDoubleClick)
        CastSpellNow(index);
    else
        SelectSpell(index);
}
