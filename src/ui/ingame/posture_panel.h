// The quarter dial in the HUD's bottom left corner: four sectors set the
// selected heroes' posture (crawl, sneak, walk, run) and a pointer shows the
// posture they share; the inner disc switches their initiative (whether
// their AI may start fights) and shows it on, off or mixed.
#pragma once

#include "ui/interface_element.h"

class CBattleScreen;
class CI3DFigure;

class CPosturePanel : public CInterfaceElement {
public:
    static constexpr int kNoneSelected = -1;
    static constexpr int kMixed = -2;
    // Sprites.
    enum { kPointer = 0, kFirstSector = 1, kInitiativeButton = 5, kSpriteCount = 6 };
    // Hot areas.
    enum { kInitiativeArea = 0, kFirstPostureArea = 1 };
    // The initiative button's texture offsets across: on, off, none or mixed.
    static constexpr float kOnOffset = 0.0f;
    static constexpr float kOffOffset = 86.0f / 256.0f;
    static constexpr float kUnknownOffset = 123.0f / 256.0f;

    CPosturePanel(CInterface3D* owner, CBattleScreen& screen);

    void Init();
    void Update() override;
    // -1 none, -2 mixed: no pointer.
    void ShowPosture(int posture);
    // Crawl, sneak, walk or run (0..3) for every selected hero, with the
    // click; nothing without the player's client.
    void SetPosture(int posture);
    void ToggleInitiative();

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetShownPosture() const { return posture_; }
    int GetShownInitiative() const { return initiative_; }
    float GetInitiativeOffset() const { return initiativeOffset_; }
    CI3DFigure* GetSprite(int which) const;

private:
    void SetInitiativeOffset(int initiative);

    CBattleScreen& screen_;
    int posture_ = kNoneSelected;
    int initiative_ = kNoneSelected;
    float initiativeOffset_ = kUnknownOffset;
    CI3DFigure* sprites_[kSpriteCount] = {};
};
