/*
 * Passes a left click on to the panel's screen, as a dropped item or an event number, depending on
 * what HitTest finds there.
 */
#include "ui/ingame/items/camp_panel.h"

#include "ui/ingame/items/party_screen.h"

CItem* CCampPanel::HitTest(int /*x*/, int /*y*/, int& event) {
    event = 0;
    return nullptr;
}

void CCampPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    int event = 0;
    CItem* item = HitTest(x, y, event);
    if (!screen_)
        return;
    if (item)
        screen_->DropItem(item, panelCode_);
    else if (event != 0)
        screen_->OnPanelEvent(event, panelCode_);
}
