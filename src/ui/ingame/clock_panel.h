// The quarter dial in the HUD's bottom right corner: its face turns with the
// zone's hour, four arrows circle while game time runs (twice as fast in
// fast mode, still while paused), a pointer shows the speed. Three sectors
// pause and set the speed; the centre disc opens the quests and blinks while
// there is quest news.
#pragma once

#include "ui/interface_element.h"

class CBattleScreen;
class CI3DFigure;

class CClockPanel : public CInterfaceElement {
public:
    static constexpr int kNormalTick = 55;
    static constexpr int kFastTick = 27;
    // Sprites.
    enum { kFace = 0, kPointer = 1, kFirstArrow = 2, kQuestButton = 6, kBackground = 7, kSpriteCount = 8 };
    // Hot areas.
    enum { kPauseArea = 0, kNormalArea = 1, kFastArea = 2, kQuestArea = 3 };

    CClockPanel(CInterface3D* owner, CBattleScreen& screen);

    // Builds the dial; `fast` is the speed the interface remembers.
    void Init(bool fast);
    void Update() override;
    void OpenQuestScreen();
    // Normal or fast: the tick length (55 or 27 ms) and the interface's speed flag.
    void SetSpeed(bool fast);

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    void SetQuestNews(bool news) { questNews_ = news; }
    bool IsQuestNews() const { return questNews_; }
    bool IsFast() const { return fast_; }
    float GetPhase() const { return phase_; }
    float GetArrowAngle() const { return arrowAngle_; }
    float GetPointerAngle() const { return pointerAngle_; }
    float GetFaceAngle() const { return faceAngle_; }
    // Null when the figure manager could not make it.
    CI3DFigure* GetSprite(int which) const;

private:
    CBattleScreen& screen_;
    float phase_ = 0.0f;
    float arrowAngle_ = 0.0f;
    float pointerAngle_ = 0.0f;
    float faceAngle_ = 0.0f;
    bool fast_ = false;
    bool questNews_ = false;
    CI3DFigure* sprites_[kSpriteCount] = {};
};
