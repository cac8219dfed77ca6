// The camp's decisions at opening and while open that depend on nothing but
// numbers: which shops it offers, which modes open, where it starts, how the
// inventories turn their pages on a click into an empty place, whether the
// world is paused, which key a hero's client-only unit takes and which hero
// comes next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CInventoryPanel;

// What the camp learns of its trader.
struct CampTraderInfo {
    bool spellShop = false;
    bool itemShop = false;
};

// The outcome of reading "constr.current" and the shop overrides.
struct CampOffer {
    // The trader's id, 0 for none.
    int traderId = 0;
    // A trader with the id exists.
    bool traderFound = false;
    // The id names no trader: the camp opens as without one and asks once
    // to leave.
    bool unknownTrader = false;
    bool spellShop = false;
    bool itemShop = false;
    bool noConstruction = false;
    // Lines for the log.
    std::vector<std::string> notes;
};

using CampVariableReader = std::function<float(const std::string& name)>;
using CampTraderFinder = std::function<std::optional<CampTraderInfo>(int id)>;

// "constr.current" (truncated; not finite counts 0) names the trader; the
// "i.off*" overrides close a shop and the "i.on*" overrides, which win, open
// it again. Without a trader a shop has nothing to sell and no prices, so an
// "on" override is then ignored (and noted).
CampOffer DecideCampOffer(const CampVariableReader& getVar, const CampTraderFinder& findTrader);

// Whether the mode can be entered with these shops.
bool CampModeOpen(int mode, bool spellShop, bool itemShop, bool noConstruction);
// Item trade with the item shop, else spell trade with the spell shop, else
// the weapons.
int CampStartMode(bool spellShop, bool itemShop);

// The pages a click on an empty place asks of the inventories.
struct CampPageRequest {
    // -1: the party inventory keeps its page.
    int partyPage = -1;
    // The assortment asked (the panel code of its inventory), 0 for none.
    int assortment = 0;
    // The assortment's page (count 0) or its range of pages (count > 0).
    int first = -1;
    int count = 0;
};
CampPageRequest CampPanelEventPages(int event);
// Turns the inventories' pages for the event; the inventories do so only
// while their automatic-pages option is on. A missing inventory is skipped.
void ApplyCampPanelEvent(int event, CInventoryPanel* party, CInventoryPanel* spellAssortment,
                         CInventoryPanel* itemAssortment);

// The world the camp pauses.
class ICampPause {
public:
    virtual ~ICampPause() = default;
    virtual bool IsNetworkGame() const = 0;
    virtual bool IsPaused() const = 0;
    virtual void SetPaused(bool paused) = 0;
};

// Pauses the world of a single-player game for the time the camp is open
// and then puts back the state found before. A network game is never
// paused: the other players go on.
class CampPauseGuard {
public:
    void Begin(ICampPause& world);
    // Once; further calls do nothing.
    void End();
    bool IsHolding() const { return world_ != nullptr; }

private:
    ICampPause* world_ = nullptr;
    bool wasPaused_ = false;
};

// Client-only hero units are keyed apart from the zone's objects.
constexpr std::int64_t kCampHeroUnitKeyShift = 100000000;
// The key for the client-only unit of the hero with `unitId`: the id plus
// 100,000,000, or when `taken` says that key is in use (or it leaves the
// int range) the next free one above it, wrapping to 1 past the int range.
// None when no free key is found within a million tries.
std::optional<std::int32_t> CampHeroUnitKey(std::int32_t unitId,
                                            const std::function<bool(std::int32_t)>& taken);

// The next (step 1) or previous (step -1) human hero from `current` among
// `count` records, wrapping; -1 when there is none. `current` -1 starts
// before the first record.
int CampNextHero(int current, int count, int step, const std::function<bool(int)>& isHuman);

// The help number of the camp's own hot area under the mouse (its mode
// buttons), 0 for none; a mode button whose mode cannot be entered has none.
int CampHelpNumber(int area, bool spellShop, bool itemShop, bool noConstruction);
// Whether the accept and reset buttons show: not in the weapons mode, unless
// item construction is offered.
bool CampShowsAcceptButtons(int mode, bool itemShop, bool noConstruction);
// The cost line: a payment negative, a gain positive ("%+d" of the negated
// cost), "0" for nothing.
std::string CampCostText(std::int64_t cost);
// The hero figure's angle after `dt` seconds with the left (1) or right (2)
// arrow held: 2 radians a second, reduced by 2 pi keeping its sign. A frame
// time that is not finite or below 0 turns nothing; an angle that is not
// finite starts again from 0.
float CampTurnHero(float angle, int direction, float dt);
