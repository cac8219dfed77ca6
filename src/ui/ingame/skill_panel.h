// The skill buttons in a column at the left edge of the battle screen:
// follow, whenever any hero is selected, and science above it for a single
// hero. A click puts the skill into the battle screen's targeting mode. The
// pictures are painted into the left quarter of the battle screen's second
// generated texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/interface_element.h"

class CBattleScreen;
class CTexture;

class CSkillButtonPanel : public CInterfaceElement {
public:
    static constexpr int kHotAreas = 6;
    static constexpr int kFollowAction = 28;
    static constexpr int kScienceAction = 29;

    CSkillButtonPanel(CInterface3D* owner, CBattleScreen* screen, CTexture* canvas);

    // `selected`: the number of heroes selected (any non-zero shows follow).
    void SetUnit(std::int32_t hero, int selected);
    void AddButton(const std::string& figure, const std::string& picture, int value);
    void SetButtonRaised(int index, bool raised);
    void SelectButton(int index);
    void LowerAll();
    int Draw3D(CVisualizator* device) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetRaised() const { return raised_; }
    int GetCount() const { return count_; }
    const std::vector<int>& GetValues() const { return values_; }

private:
    CBattleScreen* screen_;
    CTexture* canvas_;
    int count_ = 0;
    int raised_ = -1;
    std::int32_t hero_ = -1;
    std::vector<int> values_;
    std::string label_;
};
