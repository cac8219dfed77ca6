// The base of the party screens' panels: each knows its screen and its code,
// answers what lies under a point, and reports clicks to its screen.
#pragma once

#include "ui/interface_element.h"

class CItem;
class CPartyScreen;

class CCampPanel : public CInterfaceElement {
public:
    CCampPanel(CInterface3D* owner, CPartyScreen* screen) : CInterfaceElement(owner), screen_(screen) {}

    // The element's build step; panels that need one override it.
    virtual void Build() {}
    // The item under (x, y), or null with the event number of the place
    // (0: nothing). The base has nothing under any point.
    virtual CItem* HitTest(int x, int y, int& event);
    // Strips lay out their cells again.
    virtual void Rebuild() {}

    // An item under the click goes to the screen's DropItem, else a non-zero
    // event to its OnPanelEvent, both with this panel's code.
    void OnLButtonDown(int buttons, int x, int y) override;

    void SetPanelCode(int code) { panelCode_ = code; }
    int GetPanelCode() const { return panelCode_; }
    CPartyScreen* GetPartyScreen() const { return screen_; }

protected:
    int panelCode_ = 0;
    CPartyScreen* screen_;
};
