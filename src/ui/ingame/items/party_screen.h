// The base of the screens that show a party: the camp, the hero selection
// and the exchange. Their panels call these operations; the base answers
// with nothing. The item moves every party screen shares live here too.
#pragma once

#include <memory>
#include <string>

#include "ui/ingame/items/party_pictures.h"
#include "ui/interface_screen.h"

class CBaseObject;
class CItem;
class CItemInfoPanel;
class CParty;

class CPartyScreen : public CInterfaceScreen {
public:
    explicit CPartyScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

    // ---- party-screen operations ----
    // An item clicked on a panel (by the panel's code).
    virtual void DropItem(CItem* /*item*/, int /*panelCode*/) {}
    virtual bool CanAcceptItem(const CItem* /*item*/, int /*mode*/) { return false; }
    virtual void OnPanelEvent(int /*event*/, int /*panelCode*/) {}
    virtual void GetPartySkillMaximum(int /*skill*/, int& maximum, int& hero) {
        maximum = 0;
        hero = 0;
    }
    virtual void RefreshHeroEquipment() {}
    virtual void RefreshHeroStats() {}
    virtual void NextHero() {}
    virtual void PrevHero() {}
    virtual CBaseObject* GetHeroUnit(int /*hero*/) { return nullptr; }
    virtual CBaseObject* GetCurrentHero() { return nullptr; }
    virtual void SelectHeroPrototype(const std::string& /*prototype*/) {}
    virtual float GetEquipmentWeight() { return 0.0f; }
    virtual int GetItemPrice(const CItem* /*item*/, int /*operation*/) { return 0; }

    // Moves one piece of `item` (the whole stack when `wholeStack` is allowed
    // and Shift is held) from `source` into `target`. With a `limit` of 1 or
    // more and a target holding that many entries already, the item may only
    // join one of those entries. Nothing moves (null) unless the item is an
    // entry of `source` and `target` is another list. Returns the target's entry.
    CItem* MoveItem(CItem* item, CParty& target, CParty& source, int limit, bool wholeStack, bool mark);
    // Moves every entry of `source` into `target`, whole stacks merged.
    // Returns the last entry added, null when the source was empty.
    CItem* MoveAllItems(CParty& target, CParty& source);

    // The item under the mouse, set by the screen each frame (not owned).
    CItem* hoveredItem = nullptr;
    // The screen's item information panel (a child of the screen).
    CItemInfoPanel* infoPanel = nullptr;

    // ---- item pictures, heads and hero figures ----
    // From the screen's Init once its picture 0 is loaded: the frame, the
    // rune and slot pictures (1 and 2) and the cache limits.
    CPartyFrame* CreateFrame();
    void DrawItemPicture(CVisualizator* target, const ItemPictureRequest& request);
    void DrawPortrait(CVisualizator* target, const PortraitRequest& request);
    void DrawHeroFigure(CVisualizator* target, const HeroFigureRequest& request);
    CPartyPictures& GetItemPictures() { return pictures_; }
    // Set at start when the display reports 8 MB of texture memory or less:
    // the caches then keep 20 entries instead of 30.
    static bool lowTextureMemory;

protected:
    // A moved item asked to be marked: its picture state takes the mark.
    virtual void MarkMovedItem(CItem& item);

private:
    CPartyPictures pictures_{*this, [this](const CItem* item, int mode) { return CanAcceptItem(item, mode); },
                             [this]() -> const CItem* { return hoveredItem; }};
};
