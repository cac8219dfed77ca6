// A strip of heroes by name, showing their heads: the hero selection and the
// exchange screen choose a hero prototype on it.
#pragma once

#include <string>
#include <vector>

#include "ui/ingame/camp/item_strip_panel.h"

class CHeroStripPanel : public CItemStripPanel {
public:
    CHeroStripPanel(CInterface3D* owner, CPartyScreen* screen) : CItemStripPanel(owner, screen) {}

    // The names are not owned and may change between frames. Unless `quiet`,
    // the arrows get their tooltips. The strip has no pages.
    void Init(const std::vector<std::string>* names, bool upper, bool quiet);
    void SetSelected(int index) { selected_ = index; }
    int GetSelected() const { return selected_; }

    void Rebuild() override;
    int Draw3D(CVisualizator* device) override;
    // The strip's handler, then a click on a hero's cell chooses that hero.
    void OnLButtonDown(int buttons, int x, int y) override;

    // The list index under a display point, -1 for none.
    int NameIndexAt(int x, int y) const;
    // Where the selection mark stands, with whether it shows (the selected
    // hero is among the eight cells).
    bool PlaceSelectionMark(float& x, float& y) const;

private:
    const std::vector<std::string>* names_ = nullptr;
};
