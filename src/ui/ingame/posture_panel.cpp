/*
 * Draws and runs a quarter-circle dial in the bottom left corner of the battle screen, with four
 * posture sectors around an initiative button. Init builds the sprites and the clickable areas;
 * after that, Update reads both settings of the selected heroes from the battle world and redraws
 * the dial from them. A click travels from the mouse handlers to SetPosture or ToggleInitiative,
 * which send an order per selected hero and show the new setting at once. The next Update that
 * finds a player client replaces that display with what the world reports.
 */
#include "ui/ingame/posture_panel.h"

#include <cmath>
#include <vector>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_dial.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Four sectors of 22.5 degrees fill the 90 degrees between the bottom edge and the left edge.
constexpr float kSector = kPi / 8.0f;
constexpr float kCornerY = 600.0f;

// c(r, a) around the bottom left corner.
int PointX(float r, float a) {
    return static_cast<int>(std::lround(r * std::cos(a)));
}
int PointY(float r, float a) {
    // Screen y grows downwards, so the height above the corner is subtracted: r = 34 at 90 degrees
    // gives y = 566.
    return static_cast<int>(std::lround(kCornerY - r * std::sin(a)));
}

// The value every selected hero shares; -1 with none selected, -2 mixed.
template <typename Read> int Common(const std::vector<std::int32_t>& heroes, Read read) {
    // Doubles as "nothing read yet", so a selection whose heroes all answer negative ends as none
    // selected. Readings 2, -1, 2 give 2; readings 2, 3 give kMixed.
    int shared = CPosturePanel::kNoneSelected;
    for (std::int32_t hero : heroes) {
        const int v = read(hero);
        // A hero the world no longer holds answers -1: it shares nothing.
        if (v < 0)
            continue;
        if (shared == CPosturePanel::kNoneSelected)
            shared = v;
        else if (shared != v)
            return CPosturePanel::kMixed;
    }
    return shared;
}

} // namespace

CPosturePanel::CPosturePanel(CInterface3D* owner, CBattleScreen& screen)
    : CInterfaceElement(owner), screen_(screen) {}

CI3DFigure* CPosturePanel::GetSprite(int which) const {
    return which >= 0 && which < kSpriteCount ? sprites_[which] : nullptr;
}

void CPosturePanel::Init() {
    bounds = {0, 520, 80, 600};
    // Textures, sprites and areas are emptied first, so a repeated Init does not pile up
    // duplicates.
    ClearTextures();
    AddTextureRef(screen_.GetHudPicture());
    ClearSprites();
    ClearHotAreas();
    // The slot is stored even when it is null; later users of sprites_ test for that.
    if ((sprites_[kPointer] = AddSprite(nullptr)))
        sprites_[kPointer]->BuildTriangle(8.0f, hud::kSpriteUnit, 0.0f, kCornerY, 17.0f, kCornerY + 11.0f,
                                          17.0f, kCornerY - 11.0f, 104.0f, 19.0f, 115.0f, 2.0f, 93.0f, 2.0f);
    for (int n = 0; n < 4; ++n) {
        CI3DFigure* sector = AddSprite(nullptr);
        sprites_[kFirstSector + n] = sector;
        if (sector == nullptr)
            continue;
        const float a0 = static_cast<float>(n) * kSector, a1 = a0 + kSector;
        // The texture triangle starts at (2, 254) and uses the same radius and angles as the
        // screen triangle, so the picture is mapped without scaling.
        sector->BuildTriangle(
            10.0f, hud::kSpriteUnit, 0.0f, kCornerY, 80.0f * std::cos(a0), kCornerY - 80.0f * std::sin(a0),
            80.0f * std::cos(a1), kCornerY - 80.0f * std::sin(a1), 2.0f, 254.0f, 2.0f + 80.0f * std::cos(a0),
            254.0f - 80.0f * std::sin(a0), 2.0f + 80.0f * std::cos(a1), 254.0f - 80.0f * std::sin(a1));
    }
    if ((sprites_[kInitiativeButton] = AddSprite(nullptr)))
        sprites_[kInitiativeButton]->BuildDisc(8.0f, hud::kSpriteUnit, 0.0f, kCornerY, 32.0f, 16, 2.0f,
                                               254.0f, 32.0f);
    // OnLButtonUp tells areas apart by index, so the creation order matters: initiative first,
    // then postures 0 to 3.
    CHotArea* initiative = NewHotArea();
    initiative->AddPoint(0, static_cast<int>(kCornerY));
    // Walks the arc from (0, 566) down to (34, 600), closing the fan that began at the corner.
    for (int k = 4; k >= 0; --k)
        initiative->AddPoint(PointX(34.0f, static_cast<float>(k) * kSector),
                             PointY(34.0f, static_cast<float>(k) * kSector));
    initiative->SetTip(10500, 1, 27);
    for (int n = 0; n < 4; ++n) {
        const float a0 = static_cast<float>(n) * kSector, a1 = a0 + kSector;
        CHotArea* area = NewHotArea();
        area->AddPoint(PointX(35.0f, a0), PointY(35.0f, a0));
        area->AddPoint(PointX(35.0f, a1), PointY(35.0f, a1));
        area->AddPoint(PointX(80.0f, a1), PointY(80.0f, a1));
        area->AddPoint(PointX(80.0f, a0), PointY(80.0f, a0));
        area->SetTip(10501 + n, 1, 23 + n);
    }
    // Must follow the sprite creation, since these calls write to the sprites.
    ShowPosture(kNoneSelected);
    initiative_ = kNoneSelected;
    SetInitiativeOffset(kNoneSelected);
}

void CPosturePanel::SetInitiativeOffset(int initiative) {
    // None selected and mixed share the third picture.
    initiativeOffset_ = initiative == 1 ? kOnOffset : initiative == 0 ? kOffOffset : kUnknownOffset;
    if (CI3DFigure* button = sprites_[kInitiativeButton])
        button->SetTextureOffsets(initiativeOffset_, 0.0f);
}

void CPosturePanel::Update() {
    IBattleWorld& world = screen_.GetWorld();
    if (!world.HasPlayerClient())
        return;
    const std::vector<std::int32_t> heroes = screen_.GetSelectedHeroes();
    ShowPosture(Common(heroes, [&](std::int32_t h) { return world.GetPosture(h); }));
    initiative_ = Common(heroes, [&](std::int32_t h) { return world.GetInitiative(h); });
    SetInitiativeOffset(initiative_);
}

void CPosturePanel::ShowPosture(int posture) {
    posture_ = posture;
    if (CI3DFigure* pointer = sprites_[kPointer]) {
        pointer->visible = posture >= 0 ? 1 : 0;
        if (posture >= 0 && posture <= 3) {
            // The middle of the sector: posture 1 gives 3/16 of pi, or 33.75 degrees, which puts
            // the pointer near (60.7, 559.4).
            const float a = static_cast<float>(2 * posture + 1) * kPi / 16.0f;
            hud::TurnAboutZ(*pointer, a, -1.0f);
            pointer->SetScreenPosition(73.0f * std::cos(a), kCornerY - 73.0f * std::sin(a), 8.0f);
        }
    }
    // With a negative posture no sector matches, so all four stay dimmed.
    for (int n = 0; n < 4; ++n)
        if (CI3DFigure* sector = sprites_[kFirstSector + n])
            hud::Tint(*sector, n == posture ? 1.0f : 0.7f);
}

void CPosturePanel::ToggleInitiative() {
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    IBattleWorld& world = screen_.GetWorld();
    const std::vector<std::int32_t> heroes = screen_.GetSelectedHeroes();
    // The button shows what the heroes the world holds share; with none of
    // them selected the press changes nothing.
    const int shared = Common(heroes, [&world](std::int32_t hero) { return world.GetInitiative(hero); });
    if (shared == kNoneSelected)
        return;
    // A mixed selection counts as not on: the first press switches everyone to 1, the next one to
    // 0.
    const int mode = shared == 1 ? 0 : 1;
    for (std::int32_t hero : heroes)
        world.SendInitiative(hero, mode);
    initiative_ = mode;
    SetInitiativeOffset(mode);
}

void CPosturePanel::OnLButtonDown(int, int x, int y) {
    hud::CaptureOnHotArea(*this, x, y);
}

void CPosturePanel::OnMouseMove(int, int x, int y) {
    hud::HandleOnHotArea(*this, x, y);
}

void CPosturePanel::OnLButtonUp(int, int x, int y) {
    // A release counts only if this panel held the capture, and the area under the release point
    // decides the action, not the one pressed.
    if (!hud::ReleaseCapture(*this))
        return;
    const int area = HotAreaAt(x, y);
    if (area < 0)
        return;
    handled = true;
    if (area == kInitiativeArea) {
        ToggleInitiative();
        return;
    }
    SetPosture(area - kFirstPostureArea);
}

void CPosturePanel::SetPosture(int posture) {
    IBattleWorld& world = screen_.GetWorld();
    if (!world.HasPlayerClient())
        return;
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    for (std::int32_t hero : screen_.GetSelectedHeroes())
        world.SendMovementMode(hero, posture);
    // Shows the choice without waiting for the world to report it back.
    ShowPosture(posture);
}
