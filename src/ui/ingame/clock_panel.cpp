/*
 * Builds and runs the clock in the bottom right corner of an 800 by 600 layout: a turning day
 * face, a speed pointer, moving arrows and a quest button. Init creates the sprites and hot areas,
 * Update turns and tints them each frame from the world's hour, the pause state and the chosen
 * speed. A mouse press captures, and the release picks the hot area and pauses, changes speed or
 * opens the quest screen. SetSpeed is the one place that changes the speed, keeping the world's
 * tick length and the interface's flag in step.
 */
#include "ui/ingame/clock_panel.h"

#include <cmath>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_dial.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCornerX = 800.0f;
constexpr float kCornerY = 600.0f;
// 30 degrees, so three sectors fill the quarter circle that the corner leaves visible.
constexpr float kArrowSector = kPi / 6.0f;
// The interface's kept speed flag.
constexpr int kSpeedValue = 2;

// point(r, a): angles from the left, upwards, around the corner.
int PointX(float r, float a) {
    // At r = 80, angle 0 gives (720, 600) and pi/2 gives (800, 520), the two ends of the ring's
    // outer edge.
    return static_cast<int>(std::lround(kCornerX - r * std::cos(a)));
}
int PointY(float r, float a) {
    return static_cast<int>(std::lround(kCornerY - r * std::sin(a)));
}

// A frame's time from outside may be anything: only a finite, positive step counts.
float UsableStep(float seconds) {
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

} // namespace

CClockPanel::CClockPanel(CInterface3D* owner, CBattleScreen& screen)
    : CInterfaceElement(owner), screen_(screen) {}

CI3DFigure* CClockPanel::GetSprite(int which) const {
    return which >= 0 && which < kSpriteCount ? sprites_[which] : nullptr;
}

void CClockPanel::Init(bool fast) {
    bounds = {720, 520, 800, 600};
    ClearTextures();
    AddTextureRef(screen_.GetHudPicture());
    ClearSprites();
    ClearHotAreas();
    // AddSprite may give null; the slot then stays null, and Update tests each slot before using
    // it.
    if ((sprites_[kFace] = AddSprite(nullptr)))
        sprites_[kFace]->BuildDisc(10.0f, hud::kSpriteUnit, kCornerX, kCornerY, 65.0f, 16, 174.0f, 81.0f,
                                   65.0f);
    if ((sprites_[kPointer] = AddSprite(nullptr)))
        sprites_[kPointer]->BuildTriangle(8.0f, hud::kSpriteUnit, kCornerX, kCornerY, kCornerX + 17.0f,
                                          kCornerY + 11.0f, kCornerX + 17.0f, kCornerY - 11.0f, 104.0f, 19.0f,
                                          115.0f, 2.0f, 93.0f, 2.0f);
    for (int k = 0; k < 4; ++k) {
        CI3DFigure* arrow = AddSprite("in25arrow");
        sprites_[kFirstArrow + k] = arrow;
        if (arrow == nullptr)
            continue;
        // Parked outside the 800 by 600 layout until the first Update places the arrows.
        arrow->SetScreenPosition(1000.0f, 1000.0f, 8.2f);
        arrow->SetScale(0.4f);
        arrow->SetTextureOffsets(57.0f / 256.0f, 36.0f / 256.0f);
    }
    if ((sprites_[kQuestButton] = AddSprite(nullptr)))
        sprites_[kQuestButton]->BuildDisc(8.0f, hud::kSpriteUnit, kCornerX, kCornerY, 32.0f, 16, 174.0f,
                                          81.0f, 32.0f);
    if ((sprites_[kBackground] = AddSprite(nullptr)))
        sprites_[kBackground]->BuildDisc(12.0f, hud::kSpriteUnit, kCornerX, kCornerY, 80.0f, 16, 174.0f,
                                         81.0f, 80.0f);
    const bool network = screen_.GetWorld().IsNetworkGame();
    // The three sectors of the outer ring, then the centre disc.
    for (int s = 0; s < 3; ++s) {
        const float a0 = static_cast<float>(s) * kArrowSector, a1 = a0 + kArrowSector;
        // OnLButtonUp tells the areas apart by number, so the order of creation here must agree
        // with the area constants it switches on.
        CHotArea* area = NewHotArea();
        area->AddPoint(PointX(35.0f, a1), PointY(35.0f, a1));
        area->AddPoint(PointX(35.0f, a0), PointY(35.0f, a0));
        area->AddPoint(PointX(80.0f, a0), PointY(80.0f, a0));
        area->AddPoint(PointX(80.0f, a1), PointY(80.0f, a1));
        static const int kTips[3] = {10400, 10402, 10403};
        // Network games keep one speed: the speed sectors have no tips.
        if (s == 0 || !network)
            area->SetTip(kTips[s], 1, s + 1);
    }
    CHotArea* quest = NewHotArea();
    quest->AddPoint(static_cast<int>(kCornerX), static_cast<int>(kCornerY));
    // Corner points at 0, 30, 60 and 90 degrees. Radius 34 stays just inside the ring's 35, so a
    // click cannot fall in both.
    for (int k = 0; k < 4; ++k)
        quest->AddPoint(PointX(34.0f, static_cast<float>(k) * kArrowSector),
                        PointY(34.0f, static_cast<float>(k) * kArrowSector));
    quest->SetTip(10401, 1, 4);
    // Also sends the tick length to the world, so building the panel sets the game's speed.
    SetSpeed(fast);
    questNews_ = false;
    arrowAngle_ = 0.0f;
    phase_ = 0.0f;
}

void CClockPanel::SetSpeed(bool fast) {
    fast_ = fast;
    screen_.GetWorld().SetTickLength(fast ? kFastTick : kNormalTick);
    if (interface_ != nullptr)
        interface_->hudPanelValue[kSpeedValue] = fast ? 1 : 0;
}

void CClockPanel::Update() {
    if (interface_ != nullptr)
        interface_->hudPanelValue[kSpeedValue] = fast_ ? 1 : 0;
    const float dt = UsableStep(GetInterfaceTime(interface_));
    const float hour = screen_.GetWorld().GetTimeOfDay();
    // Wraps once a second: 0.9 plus a step of 0.3 gives 0.2.
    phase_ = std::fmod(phase_ + dt, 1.0f);
    // Swings between 0.4 and 1.0.
    const float pulse = 0.7f + 0.3f * std::cos(2.0f * kPi * phase_);
    const bool paused =
        interface_ != nullptr && interface_->GetShell() != nullptr && interface_->GetShell()->IsPaused();
    bool pointerShown = true;
    float faceTint = 1.0f;
    if (paused) {
        // Mirrors the pulse within the same range, so the face is darkest, 0.4, when the pulse is
        // at 1.0.
        faceTint = 1.4f - pulse;
        // 165 degrees, the middle of the pause sector. Below, 135 and 105 degrees are the middles
        // of the normal and fast sectors. These are measured from the right, unlike the angles of
        // PointX and PointY.
        pointerAngle_ = 11.0f * kPi / 12.0f;
        // The pointer blinks once a second.
        pointerShown = phase_ > 0.5f;
    } else {
        pointerAngle_ = fast_ ? 7.0f * kPi / 12.0f : 3.0f * kPi / 4.0f;
        // A long frame may carry the arrows over several sectors: the
        // remainder keeps them inside one.
        arrowAngle_ = std::fmod(arrowAngle_ + (fast_ ? dt : dt / 2.0f), kArrowSector);
        // Written as a negated range test so that NaN, which fails both comparisons, is reset as
        // well.
        if (!(arrowAngle_ >= 0.0f && arrowAngle_ < kArrowSector))
            arrowAngle_ = 0.0f;
    }
    if (CI3DFigure* pointer = sprites_[kPointer]) {
        pointer->visible = pointerShown ? 1 : 0;
        hud::TurnAboutZ(*pointer, pointerAngle_, -1.0f);
        pointer->SetScreenPosition(kCornerX + 73.0f * std::cos(pointerAngle_),
                                   kCornerY - 73.0f * std::sin(pointerAngle_), 8.0f);
    }
    // 15 degrees an hour with an offset of 15 hours: hour 9 gives a full turn, hour 0 gives 225
    // degrees.
    faceAngle_ = (std::isfinite(hour) ? hour + 15.0f : 15.0f) * kPi / 12.0f;
    if (CI3DFigure* face = sprites_[kFace]) {
        hud::Tint(*face, faceTint);
        hud::TurnAboutZ(*face, faceAngle_, 1.0f);
    }
    for (int k = 0; k < 4; ++k) {
        CI3DFigure* arrow = sprites_[kFirstArrow + k];
        if (arrow == nullptr)
            continue;
        // Arrows sit one sector apart, so when arrowAngle_ wraps to 0 each takes the place its
        // neighbour had and no jump shows. The fourth covers the gap: at the wrap, arrow 0 stands
        // at 15 degrees, past the right edge, and arrow 3 starts at -105, below the bottom one.
        const float b = arrowAngle_ - kPi / 12.0f - static_cast<float>(k) * kArrowSector;
        hud::TurnAboutZ(*arrow, b, 1.0f);
        arrow->SetScreenPosition(kCornerX + 30.0f * std::sin(b), kCornerY - 30.0f * std::cos(b), 8.106f);
    }
    if (CI3DFigure* quest = sprites_[kQuestButton])
        hud::Tint(*quest, questNews_ ? pulse : 1.0f);
}

void CClockPanel::OpenQuestScreen() {
    // Stops the button's pulsing, since Update tints it by this flag.
    questNews_ = false;
    if (interface_ != nullptr)
        interface_->PlaySound("buttons\\battle\\click.wav", false);
    screen_.OpenModal("quest screen");
}

void CClockPanel::OnLButtonDown(int, int x, int y) {
    hud::CaptureOnHotArea(*this, x, y);
}

void CClockPanel::OnMouseMove(int, int x, int y) {
    hud::HandleOnHotArea(*this, x, y);
}

void CClockPanel::OnLButtonUp(int, int x, int y) {
    // A release without a capture held by this panel is ignored, so a press begun elsewhere cannot
    // trigger a button here.
    if (!hud::ReleaseCapture(*this))
        return;
    // The area under the release counts, not the one pressed: dragging from one sector to another
    // picks the second.
    const int area = HotAreaAt(x, y);
    if (area < 0)
        return;
    handled = true;
    IInterfaceShell* shell = interface_ != nullptr ? interface_->GetShell() : nullptr;
    const bool paused = shell != nullptr && shell->IsPaused();
    switch (area) {
    case kPauseArea:
        interface_->PlaySound("buttons\\battle\\clock.wav", false);
        if (shell != nullptr)
            shell->SetPaused(!paused);
        break;
    case kNormalArea:
    case kFastArea:
        // Network games keep one speed for every player.
        if (screen_.GetWorld().IsNetworkGame())
            break;
        // Choosing a speed during a pause also resumes the game. The network check comes first, so
        // there a speed sector does not end a pause either.
        if (paused && shell != nullptr)
            shell->SetPaused(false);
        SetSpeed(area == kFastArea);
        interface_->PlaySound("buttons\\battle\\clock.wav", false);
        break;
    case kQuestArea:
        OpenQuestScreen();
        break;
    default:
        break;
    }
}
