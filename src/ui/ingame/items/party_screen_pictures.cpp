// The party screen's item pictures, heads and hero figures: the screen's own
// CPartyPictures does the work.
#include "ui/ingame/items/item_display_state.h"
#include "ui/ingame/items/party_screen.h"

bool CPartyScreen::lowTextureMemory = false;

CPartyFrame* CPartyScreen::CreateFrame() {
    return pictures_.CreateFrame(lowTextureMemory);
}

void CPartyScreen::DrawItemPicture(CVisualizator* target, const ItemPictureRequest& request) {
    pictures_.DrawItemPicture(target, request);
}

void CPartyScreen::DrawPortrait(CVisualizator* target, const PortraitRequest& request) {
    pictures_.DrawPortrait(target, request);
}

void CPartyScreen::DrawHeroFigure(CVisualizator* target, const HeroFigureRequest& request) {
    pictures_.DrawHeroFigure(target, request);
}

void CPartyScreen::MarkMovedItem(CItem& item) {
    EnsureItemDisplayState(item, pictures_.GetRandom())->marker = 1;
}
