/*
 * Shows a hero's items in eight slots and turns clicks on them into targeting or immediate use.
 * SetUnit rebuilds the sprites, entries_ and slotMap_ together: slotMap_ gives the figure number
 * of a slot, and that number indexes both the sprites and entries_. A click runs from hot area to
 * slot to entry; the entry's id is then looked up afresh in the equipment before the battle screen
 * is told what to target. raised_ holds the slot drawn as chosen, and a second single click on it
 * cancels targeting.
 */
#include "ui/ingame/quick_item_panel.h"

#include <numbers>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/spell_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Looks at the subtype alone. An item that passes may still carry no spell, so callers test
// hasSpell as well before they read item.spell.
bool UsesSpell(const HudItem& item) {
    return item.subtype == CQuickItemPanel::kChargedSubtype ||
           item.subtype == CQuickItemPanel::kUsedUpSubtype;
}

} // namespace

CQuickItemPanel::CQuickItemPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas)
    : CInterfaceElement(owner), screen_(screen), canvas_(canvas) {
    bounds = {520, 500, 720, 600};
    if (canvas_ != nullptr)
        AddTextureRef(canvas_);
    for (int i = 0; i < kSlots; ++i) {
        // Slots run from right to left, the quick row below the quest row. Slot 1 covers x 620 to
        // 670 and y 550 to 600; slot 5 has the same x range with y 500 to 550.
        const int column = i % 4;
        const int top = i < 4 ? 550 : 500;
        CHotArea* area = NewHotArea();
        area->SetRect(670 - 50 * column, top, 720 - 50 * column, top + 50);
        area->SetTip(0, 1, 0);
    }
    // slotMap_ has no initialiser in the class, so it must be filled before GetSlotFigure can
    // report the slots as empty.
    slotMap_.fill(-1);
    labels_.Read(owner,
                 {"infoitem_7", "infoitem_8", "infoitem_9", "infoitem_10", "infoitem_11", "infoitem_12",
                  "infoitem_13", "infoitem_21", "infoitem_22", "infoitem_26", "infoitem_27", "infoitem_28"});
}

// Rebuilds the whole panel for a hero; a negative id just empties it. hero_ is set first because
// DescribeQuickItem, called further down, resolves items through it. Sprites, count_, slotMap_ and
// entries_ must be reset together, or the figure numbers would no longer match.
void CQuickItemPanel::SetUnit(std::int32_t hero) {
    hero_ = hero;
    ClearSprites();
    count_ = 0;
    raised_ = -1;
    for (int i = 0; i < kSlots; ++i)
        GetHotArea(static_cast<std::size_t>(i))->SetTip(0, 1, 0);
    slotMap_.fill(-1);
    entries_.clear();
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero < 0 || equipment == nullptr)
        return;
    // Ties the figure that AddItem has just made (number count_ - 1) to a slot. The entry is
    // pushed at the same position as the figure, and slotMap_ is written before SetSlotRaised,
    // which finds the figure through it.
    auto place = [&](int slot, float x, float y, const Entry& entry) {
        const int figure = count_ - 1;
        if (figure < 0 || static_cast<std::size_t>(figure) >= GetSprites().size())
            return false;
        GetSprites()[static_cast<std::size_t>(figure)]->SetScreenPosition(x, y, 20.0f);
        entries_.push_back(entry);
        slotMap_[static_cast<std::size_t>(slot)] = figure;
        SetSlotRaised(slot, false);
        return true;
    };
    // Empty quick slots leave gaps on the screen but not in the figure numbers: with items in
    // slots 0 and 2 only, slotMap_ starts 0, -1, 1.
    for (int i = 0; i < kQuickSlots; ++i) {
        HudItem item;
        if (!equipment->GetQuickItem(hero, i, item))
            continue;
        AddItem(item.model, item.picture);
        if (!place(i, float(695 - 50 * i), 575.0f, Entry{true, item.id, i}))
            continue;
        std::string text;
        // Works only after place, since the text is found through the slot's entry.
        DescribeQuickItem(i, text);
        GetHotArea(static_cast<std::size_t>(i))->SetTipText(text, 1, 0);
    }
    if (!equipment->IsOwnHero(hero))
        return;
    // j counts quest slots from 4 and moves on only for items of the quest kind, so other items in
    // the list leave no gap. The loop ends at kSlots, which leaves room for four quest items;
    // later ones are not shown.
    int j = 4;
    for (const HudItem& item : equipment->GetQuestItems()) {
        if (j >= kSlots)
            break;
        if (item.kind != HudItem::kQuestItemKind)
            continue;
        AddItem(item.model, item.picture);
        if (place(j, float(695 - 50 * (j - 4)), 525.0f, Entry{false, item.id, j}))
            GetHotArea(static_cast<std::size_t>(j))->SetTipText(item.description, 1, 0);
        ++j;
    }
}

// Paints the picture into the next free cell of the canvas and makes a figure that shows it.
// count_ grows only once a figure exists.
void CQuickItemPanel::AddItem(const std::string& model, const std::string& picture) {
    if (count_ >= kSlots)
        return;
    const int n = count_;
    // Cells are 64 pixels square, four to a column, in the columns at x 128 and 192. The sixth
    // item (n = 5) gets cx 192 and cy 64, so its texture offsets below are 192/256 = 0.75 and
    // 128/256 = 0.5.
    const int cx = n < 4 ? 128 : 192, cy = 64 * (n % 4);
    if (canvas_ != nullptr)
        PaintPicture(canvas_, picture, 64, 64, 64, 64, cx, cy);
    CI3DFigure* figure = model.empty() ? nullptr : AddSprite(model.c_str());
    if (figure != nullptr) {
        hud_panel_input::Turn(*figure, 1, 0, 0, kPi);
    } else {
        // With no model name, or when no sprite came of it, a flat quad carries the picture
        // instead.
        figure = AddSprite(nullptr);
        if (figure != nullptr)
            figure->BuildQuad(20.0f, 20.0f, 680.0f, 560.0f, 720.0f, 600.0f, 0, 0, 64, 64);
    }
    if (figure == nullptr)
        return; // no figure could be made: the slot stays empty
    figure->SetTextureOffsets(float(cx) / 256.0f, float(cy + 64) / 256.0f);
    hud_panel_input::SetFigureColour(*figure, 0xffffffffu);
    count_ = n + 1;
}

// Changes the look of a slot's figure; an empty slot is ignored. Quick items are drawn at a
// smaller scale than quest items in both states. Raising records the slot in raised_, but lowering
// leaves raised_ alone: LowerAll is what clears it.
void CQuickItemPanel::SetSlotRaised(int slot, bool raised) {
    const int f = GetSlotFigure(slot);
    if (f < 0 || f >= count_ || static_cast<std::size_t>(f) >= GetSprites().size())
        return;
    CI3DFigure* figure = GetSprites()[static_cast<std::size_t>(f)];
    const bool quick = slot < kQuickSlots;
    figure->SetScale(raised ? (quick ? 0.65f : 1.0f) : (quick ? 0.55f : 0.85f));
    hud_panel_input::SetFigureColour(*figure, raised ? 0xff404040u : 0xff000000u);
    if (raised)
        raised_ = slot;
}

void CQuickItemPanel::LowerAll() {
    for (int s = 0; s < kSlots; ++s)
        SetSlotRaised(s, false);
    raised_ = -1;
}

bool CQuickItemPanel::ResolveQuick(int slot, HudItem& item, int& quickSlot) const {
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    if (hero_ < 0 || equipment == nullptr || slot < 0 || slot >= kQuickSlots)
        return false;
    const int f = GetSlotFigure(slot);
    if (f < 0 || static_cast<std::size_t>(f) >= entries_.size() ||
        !entries_[static_cast<std::size_t>(f)].quickItem)
        return false;
    const std::int32_t id = entries_[static_cast<std::size_t>(f)].itemId;
    // Starts at the clicked slot and wraps round, so slot 2 tries 2, 3, 0, 1. If the same id lies
    // in several slots, the clicked one wins. Each try may write to item, so its content means
    // nothing when the result is false; quickSlot is written only on success.
    for (int k = 0; k < kQuickSlots; ++k) {
        const int s = (slot + k) % kQuickSlots;
        if (equipment->GetQuickItem(hero_, s, item) && item.id == id) {
            quickSlot = s;
            return true;
        }
    }
    return false;
}

// Quest items are matched by id over the party's whole list, so their order there may change
// between SetUnit and the click.
bool CQuickItemPanel::ResolveQuest(int slot, HudItem& item) const {
    IHudEquipment* equipment = screen_ != nullptr ? screen_->GetEquipment() : nullptr;
    const int f = GetSlotFigure(slot);
    if (equipment == nullptr || f < 0 || static_cast<std::size_t>(f) >= entries_.size() ||
        entries_[static_cast<std::size_t>(f)].quickItem)
        return false;
    const std::int32_t id = entries_[static_cast<std::size_t>(f)].itemId;
    for (const HudItem& quest : equipment->GetQuestItems())
        if (quest.kind == HudItem::kQuestItemKind && quest.id == id) {
            item = quest;
            return true;
        }
    return false;
}

// Builds the tip from the item as it is now. text is first written after the item has been
// resolved, which keeps the caller's string untouched on failure.
bool CQuickItemPanel::DescribeQuickItem(int slot, std::string& text) {
    HudItem item;
    int at = -1;
    if (!ResolveQuick(slot, item, at))
        return false;
    text = item.description;
    if (!item.hasSpell)
        return true;
    // A charged item shows cost, energy left and maximum: cost 5 with energy 20 of 50 reads "5/20
    // (50)" after the label. A used up one gets the spell lines without this energy line.
    if (item.subtype == kChargedSubtype) {
        text += " \n";
        text += labels_("infoitem_7") + " " + HudInt(item.spell.manaCost) + "/" + HudInt(item.energy) + " (" +
                HudInt(item.energyMax) + ")\n";
        text += HudSpellLines(item.spell, labels_);
    } else if (item.subtype == kUsedUpSubtype) {
        text += " \n";
        text += HudSpellLines(item.spell, labels_, true);
    }
    return true;
}

void CQuickItemPanel::RestSpellsAndSkills() {
    if (screen_ == nullptr)
        return;
    if (CSpellPanel* spells = screen_->GetSpellPanel())
        spells->LowerAll();
    if (CSkillButtonPanel* skills = screen_->GetSkillPanel())
        skills->LowerAll();
}

// Handles a single click. An entry whose item is gone cancels the current targeting, and so does a
// click on the raised slot. Items that fail UsesSpell get the click sound and nothing more.
void CQuickItemPanel::SelectQuickItem(int slot) {
    if (hero_ < 0 || screen_ == nullptr)
        return;
    HudItem item;
    int at = -1;
    if (!ResolveQuick(slot, item, at)) {
        screen_->CancelTargeting();
        return;
    }
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    if (slot == raised_) {
        screen_->CancelTargeting();
        return;
    }
    if (!UsesSpell(item))
        return;
    const int mode = !item.hasSpell                 ? CBattleScreen::kTargetNone
                     : item.spell.ActsOnOneTarget() ? CBattleScreen::kTargetItemOnObject
                                                    : CBattleScreen::kTargetItemAtPoint;
    // Targeting gets the slot where the item lies now, while the raised picture is the clicked
    // one. If the item of slot 1 has moved to slot 3, at is 3 but slot 1 is raised.
    screen_->SetTargeting(mode, at, screen_->GetTargetingParameter());
    LowerAll();
    if (CSkillButtonPanel* skills = screen_->GetSkillPanel())
        skills->LowerAll();
    // Must follow LowerAll, which would lower the slot again and clear raised_.
    if (mode != CBattleScreen::kTargetNone)
        SetSlotRaised(slot, true);
}

// Uses an item without waiting for a target to be picked: an offensive spell goes to the nearest
// enemy, any other to the hero. The targeting mode is set first, with the item's present slot, and
// left again at the end.
void CQuickItemPanel::UseQuickItemNow(int slot) {
    if (hero_ < 0 || screen_ == nullptr)
        return;
    HudItem item;
    int at = -1;
    if (!ResolveQuick(slot, item, at))
        return;
    const std::int32_t hero = hero_;
    screen_->SetTargeting(CBattleScreen::kTargetItemOnObject, at, -1);
    RestSpellsAndSkills();
    SetSlotRaised(slot, true);
    if (UsesSpell(item) && item.hasSpell) {
        std::int32_t target = hero;
        if (item.spell.offensive) {
            IHudEquipment* equipment = screen_->GetEquipment();
            target = equipment != nullptr ? equipment->FindNearestEnemy(hero) : -1;
            // A negative id means no enemy was found (or there is no equipment to ask): play the
            // refusal sound, leave targeting and use nothing.
            if (target < 0) {
                if (interface_ != nullptr)
                    interface_->PlaySound("buttons\\battle\\nomagic.wav", false);
                screen_->CancelTargeting();
                return;
            }
        }
        // A spell for one target takes the target's id; any other takes the point where the target
        // stands. The true passed in both calls marks an item, where the spell panel passes false.
        if (item.spell.ActsOnOneTarget())
            screen_->UseOnObject(target, true, 0);
        else
            screen_->UseAtPoint(screen_->GetWorld().GetPosition(target), hero, true);
    }
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    screen_->SetTargeting(CBattleScreen::kTargetNone, -1, screen_->GetTargetingParameter());
    RestSpellsAndSkills();
}

// Rewrites the tip of a quick item while it is on display, because its energy can change after
// SetUnit. Quest tips hold only the description and are left as they were set.
void CQuickItemPanel::Update() {
    if (hero_ < 0)
        return;
    for (int i = 0; i < kQuickSlots; ++i) {
        CHotArea* area = GetHotArea(static_cast<std::size_t>(i));
        if (GetSlotFigure(i) < 0 || area == nullptr || !area->IsTipShown())
            continue;
        std::string text;
        if (DescribeQuickItem(i, text))
            area->SetTipLines(text);
    }
}

int CQuickItemPanel::Draw3D(CVisualizator* device) {
    return hud_panel_input::DrawWithSpecular(*this, device);
}

// A point outside the hot areas and one over an empty slot both give -1, since GetSlotFigure also
// checks the range.
int CQuickItemPanel::MappedSlotAt(int x, int y) const {
    const int slot = HotAreaAt(x, y);
    return GetSlotFigure(slot) >= 0 ? slot : -1;
}

void CQuickItemPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    if (MappedSlotAt(x, y) < 0)
        return;
    handled = true;
    // Capturing the input lets the panel receive the release even if the pointer has left it by
    // then.
    if (interface_ != nullptr)
        interface_->SetCaptureHandler(this);
}

void CQuickItemPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    if (MappedSlotAt(x, y) >= 0)
        handled = true;
}

void CQuickItemPanel::OnLButtonUp(int /*buttons*/, int x, int y) {
    if (!hud_panel_input::Release(*this))
        return;
    // The slot is taken at the release point, not where the button went down, so dragging from one
    // item to another acts on the second.
    const int s = MappedSlotAt(x, y);
    if (s < 0 || screen_ == nullptr)
        return;
    handled = true;
    const int f = GetSlotFigure(s);
    const bool quick =
        static_cast<std::size_t>(f) < entries_.size() && entries_[static_cast<std::size_t>(f)].quickItem;
    // Only quick items have a double click action; quest items below treat each release as a
    // single click.
    if (s < kQuickSlots && quick) {
        if (interface_ != nullptr && interface_->leftDoubleClick)
            UseQuickItemNow(s);
        else
            SelectQuickItem(s);
        return;
    }
    if (s == raised_) {
        if (interface_ != nullptr)
            interface_->PlaySound("buttons\\battle\\click.wav", false);
        screen_->CancelTargeting();
        return;
    }
    HudItem item;
    if (!ResolveQuest(s, item))
        return; // the party no longer holds it
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    screen_->SetScienceParameter(item.science);
    screen_->SetTargeting(CBattleScreen::kTargetQuestItem, s, item.id);
    LowerAll();
    RestSpellsAndSkills();
    // Comes last because LowerAll has cleared raised_; without it the next click could not be
    // recognised as the one that cancels.
    SetSlotRaised(s, true);
}
