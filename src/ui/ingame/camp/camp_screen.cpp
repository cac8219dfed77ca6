/*
 * Runs the camp as a set of child panels switched by one current mode. Init asks the host for the
 * trader, derives the shops and price factors, builds the screen's own controls and the panels,
 * picks a hero and then enters the start mode, so SetMode finds all of them in place. Clicks on
 * the mode buttons and the Escape key both end in SetMode, which shows the panels of the mode or
 * passes the leave mode on to Leave. The world's pause begins in Init and ends in Release or the
 * destructor.
 */
#include "ui/ingame/camp/camp_screen.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text_manager.h"
#include "models/interface_figure.h"
#include "players/game_data.h"
#include "players/party.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/inventory_panel.h"
#include "ui/ingame/items/item_info_panel.h"
#include "ui/interface3d.h"

namespace {

// Four fixed areas plus one for each of the eight modes. The member areaTips_ has its own literal
// 12 and must change together with this.
constexpr int kOwnAreas = 12;

struct Rect {
    int x1, y1, x2, y2;
};

// The screen's hot areas: accept, reset, the two turning arrows, then the
// buttons of modes 0 to 7.
constexpr Rect kAreas[kOwnAreas] = {
    {12, 450, 52, 490},   {148, 450, 188, 490}, {300, 470, 330, 500}, {470, 470, 500, 500},
    {620, 430, 660, 460}, {620, 460, 660, 490}, {660, 460, 700, 490}, {700, 460, 740, 490},
    {660, 430, 700, 460}, {700, 430, 740, 460}, {740, 430, 780, 460}, {740, 460, 780, 490},
};
// Their tooltips while offered.
constexpr int kAreaTips[kOwnAreas] = {20200, 20201, 0,     0,     20100, 20101,
                                      20105, 20106, 20102, 20103, 20104, 20107};

// Sprites: where they stand and their place on "campinfo".
struct SpriteShape {
    Rect screen;
    Rect texture;
};
// Accept and reset, then modes 0 to 7. The turning arrows have no sprite, so mode 3 is sprite 5
// but hot area 7. The screen rectangles repeat those of kAreas and must move with them.
constexpr SpriteShape kSpriteShapes[CCampScreen::kSprites] = {
    {{12, 450, 52, 490}, {165, 172, 205, 212}},   {{148, 450, 188, 490}, {165, 214, 205, 254}},
    {{620, 430, 660, 460}, {2, 193, 42, 223}},    {{620, 460, 660, 490}, {2, 224, 42, 254}},
    {{660, 460, 700, 490}, {43, 224, 83, 254}},   {{700, 460, 740, 490}, {84, 224, 124, 254}},
    {{660, 430, 700, 460}, {43, 193, 83, 223}},   {{700, 430, 740, 460}, {84, 193, 124, 223}},
    {{740, 430, 780, 460}, {125, 193, 165, 223}}, {{740, 460, 780, 490}, {125, 224, 165, 254}},
};

constexpr int kEscapeKey = 27;

} // namespace

CCampScreen::CCampScreen(CInterface3D* owner, ICampHost& host, bool subScreen)
    : CPartyScreen(owner), host_(host), subScreen_(subScreen) {
    spriteColours_.fill(1.0f);
    spriteShown_.fill(true);
}

CCampScreen::~CCampScreen() {
    // A camp deleted without its Release still gives the world back.
    pause_.End();
}

void CCampScreen::Init() {
    // A second call would add every child panel again and begin the pause twice.
    if (initialised_)
        return;
    initialised_ = true;
    pause_.Begin(host_);

    // The trader and the shops it offers.
    const CampOffer offer =
        DecideCampOffer([this](const std::string& name) { return host_.GetVar(name); },
                        [this](int id) -> std::optional<CampTraderInfo> {
                            // The trader is reduced to two flags for the decision; an empty result
                            // says that no trader has the id.
                            CTrader* trader = host_.FindTrader(id);
                            if (trader == nullptr)
                                return std::nullopt;
                            return CampTraderInfo{trader->spellTrade != 0, trader->itemTrade != 0};
                        });
    for (const std::string& note : offer.notes)
        host_.Log(note);
    spellShop_ = offer.spellShop;
    itemShop_ = offer.itemShop;
    noConstruction_ = offer.noConstruction;
    // With factors of 0 CampItemPrice returns 0 for every operation, which is what a camp without
    // a trader keeps.
    factors_.fill(0.0f);
    if (offer.traderFound) {
        trader_ = host_.FindTrader(offer.traderId);
        if (trader_ != nullptr)
            for (int i = 0; i < kCampPriceFactors; ++i)
                factors_[std::size_t(i)] = trader_->priceFactors[std::size_t(i)];
    }
    // A shop opened by an override without a trader has nothing to show.
    if (trader_ == nullptr)
        spellShop_ = itemShop_ = false;

    // Must follow the shop flags settled above, because the tooltips and the visible mode buttons
    // are worked out from them.
    BuildOwnControls();

    // Children, in their drawing and input order.
    CTextManager* texts = host_.GetTexts();
    // AddChild takes the ownership, so the plain pointer is read before the move; the members only
    // refer to the panels.
    auto infoA = std::make_unique<CItemInfoPanel>(interface_, this, texts);
    infoA->Init(600, 100);
    infoPanel = infoA.get();
    AddChild(std::move(infoA));
    auto infoB = std::make_unique<CItemInfoPanel>(interface_, this, texts);
    infoB->Init(0, 100);
    infoB_ = infoB.get();
    AddChild(std::move(infoB));

    CParty* party = host_.GetParty();
    const bool autoPages = host_.AutoInventoryPages();
    // Sets up each inventory the same way and returns a plain pointer, taken before the panel is
    // moved into the children.
    auto makeInventory = [&](const std::vector<CBaseObject*>* items, bool upper, int code, int kind,
                             int price) {
        auto panel = std::make_unique<CInventoryPanel>(interface_, this);
        panel->SetPanelCode(code);
        panel->Init(items, upper);
        panel->SetKind(kind);
        panel->SetPriceOperation(price);
        panel->SetAutoPages(autoPages);
        CInventoryPanel* raw = panel.get();
        AddChild(std::move(panel));
        return raw;
    };
    // Without a party the panel gets a null item list. It starts with no price; SetMode gives it a
    // sell price in the trade modes.
    partyInventory_ =
        makeInventory(party ? &party->GetItems() : nullptr, false, int(CampPanelCode::PartyInventory),
                      int(InventoryKind::Party), kNoPriceOperation);
    // An open shop implies a trader here, since both flags were cleared above when trader_ was
    // null. That is why trader_ is used without a test.
    if (spellShop_)
        spellAssortment_ =
            makeInventory(&trader_->spells.party.GetItems(), true, int(CampPanelCode::SpellAssortment),
                          int(InventoryKind::SpellShop), SpellBuy);
    if (itemShop_)
        itemAssortment_ =
            makeInventory(&trader_->items.party.GetItems(), true, int(CampPanelCode::ItemAssortment),
                          int(InventoryKind::ItemShop), ItemBuy);

    // Heroes: the first human one.
    currentHero_ = -1;
    NextHero();

    for (int m = 0; m < kCampModes; ++m) {
        const char* key = CampModeNameKey(m);
        // Without a text table the key itself stands in for the name.
        if (m == int(CampMode::Leave) || texts == nullptr)
            modeNames_[std::size_t(m)] = key;
        else
            modeNames_[std::size_t(m)] = texts->GetString(key);
    }

    // Setting mode_ first gives SetMode a mode to fall back on and makes the start mode equal to
    // the current one, so the slot sound is not played on opening.
    mode_ = CampStartMode(spellShop_, itemShop_);
    SetMode(mode_);

    // The flag belongs to the trader, not to the screen: clearing it keeps a later camp with the
    // same trader from restocking again until it is set anew.
    if (trader_ != nullptr && trader_->restockPending) {
        trader_->RestockItems();
        trader_->RestockSpells();
        trader_->restockPending = 0;
    }

    // The camp cannot work with a trader that does not exist: go at once,
    // but only ask once.
    if (offer.unknownTrader)
        Leave();
}

// Each list is emptied before it is filled, because areas, sprites and surfaces are later found by
// their position. The picture has to be added before the sprites, which take it as their texture.
void CCampScreen::BuildOwnControls() {
    ClearTextures();
    AddPicture("campinfo", kPictureTextureType, nullptr);
    ClearHotAreas();
    for (const Rect& r : kAreas)
        NewHotArea()->SetRect(r.x1, r.y1, r.x2, r.y2);
    for (int area = 0; area < kOwnAreas; ++area) {
        int tip = kAreaTips[area];
        // A closed mode loses its tooltip but keeps its hot area; a click there still reaches
        // SetMode, which turns it down.
        if (area >= kFirstModeArea)
            tip = CampModeOpen(area - kFirstModeArea, spellShop_, itemShop_, noConstruction_) ? tip : 0;
        SetAreaTip(area, tip);
    }
    ClearSprites();
    for (int s = 0; s < kSprites; ++s) {
        CI3DFigure* figure = AddSprite(nullptr);
        if (figure == nullptr)
            continue;
        const SpriteShape& shape = kSpriteShapes[s];
        figure->BuildQuad(3.0f, 100.0f, float(shape.screen.x1), float(shape.screen.y1),
                          float(shape.screen.x2), float(shape.screen.y2), float(shape.texture.x1),
                          float(shape.texture.y1), float(shape.texture.x2), float(shape.texture.y2));
        if (!GetPictures().empty())
            figure->texture = GetPictures()[0];
    }
    spriteShown_.fill(true);
    // Only trade, construction and repair depend on the shops. Weapons, skills and leave keep the
    // shown state filled in above.
    for (int m = 2; m <= 6; ++m)
        SetSpriteShown(kFirstModeSprite + m, CampModeOpen(m, spellShop_, itemShop_, noConstruction_));
    // Choosing to leave returns from SetMode before the colours are set, so that choice does not
    // light this button.
    SetSpriteColour(kFirstModeSprite + int(CampMode::Leave), 0.5f);

    // The order fixes the numbers: surface 0 is the texts panel, and SetMode draws the mode's name
    // on surface 1.
    ClearSurfaces();
    // The texts panel and the mode-name panel.
    AddSurface(std::make_unique<CI3DSurface>(interface_, 0, 400, 200, 500,
                                             CI3DSurface::kVisible | CI3DSurface::kTransparent, true));
    AddSurface(std::make_unique<CI3DSurface>(interface_, 600, 400, 800, 430,
                                             CI3DSurface::kVisible | CI3DSurface::kTransparent, true));
}

// Gives back what the screen holds outside itself. The panels are tested for null because they
// exist only after Init, and the capture is dropped only when this screen owns it, so another
// handler's capture survives.
void CCampScreen::Release() {
    pause_.End();
    if (infoB_ != nullptr)
        infoB_->SetItem(nullptr);
    if (infoPanel != nullptr)
        infoPanel->SetItem(nullptr);
    if (interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
}

void CCampScreen::Update() {
    CPartyScreen::Update();
    // The angle is fed back in on each update together with rotation_, which is 1 or 2 while a
    // turning arrow is held and 0 otherwise.
    heroAngle_ = CampTurnHero(heroAngle_, rotation_, GetInterfaceTime(interface_));
}

const char* CCampScreen::GetTutorialTopic() {
    return CampModeTopic(mode_);
}

// Hides every panel tied to a mode, shows those of the requested one, and only then records the
// mode, so a panel left over from the previous mode cannot stay visible. A missing panel is
// skipped.
void CCampScreen::SetMode(int mode) {
    if (mode == int(CampMode::Leave)) {
        Leave();
        return;
    }
    // A mode whose shop is missing shows the current one again, quietly.
    const bool open = CampModeOpen(mode, spellShop_, itemShop_, noConstruction_);
    // Asking for item trade (4) from weapons (0) without an item shop continues with mode 0: its
    // panels are set up again, but open stays false, so there is no sound, no redrawn name and no
    // tutorial call.
    if (!open)
        mode = mode_;

    if (infoB_ != nullptr)
        infoB_->SetVisible(0, true);
    if (spellAssortment_ != nullptr)
        spellAssortment_->SetVisible(0, true);
    if (itemAssortment_ != nullptr)
        itemAssortment_->SetVisible(0, true);
    // Clears the sell price of a previous trade mode, which would otherwise remain on the party's
    // items in modes without trade.
    if (partyInventory_ != nullptr)
        partyInventory_->SetPriceOperation(kNoPriceOperation);

    auto showInfoB = [this](int help) {
        if (infoB_ == nullptr)
            return;
        infoB_->SetVisible(1, true);
        // A help number of 0 shows the panel without asking it for a help text.
        if (help > 0)
            infoB_->ShowCampHelp(help);
    };
    switch (CampMode(mode)) {
    case CampMode::SpellTrade:
        showInfoB(101);
        if (spellAssortment_ != nullptr)
            spellAssortment_->SetVisible(1, true);
        if (partyInventory_ != nullptr)
            partyInventory_->SetPriceOperation(SpellSell);
        break;
    case CampMode::SpellConstruction:
        showInfoB(0);
        if (spellAssortment_ != nullptr)
            spellAssortment_->SetVisible(1, true);
        break;
    case CampMode::ItemTrade:
        showInfoB(100);
        if (itemAssortment_ != nullptr)
            itemAssortment_->SetVisible(1, true);
        if (partyInventory_ != nullptr)
            partyInventory_->SetPriceOperation(ItemSell);
        break;
    case CampMode::ItemConstruction:
        showInfoB(0);
        if (itemAssortment_ != nullptr)
            itemAssortment_->SetVisible(1, true);
        break;
    case CampMode::Repair:
        showInfoB(104);
        // Repair shows the item shop's stock but, unlike item trade, leaves the party's inventory
        // without a price.
        if (itemAssortment_ != nullptr)
            itemAssortment_->SetVisible(1, true);
        break;
    default:
        // The weapons and skills modes show the hero panels, which come later.
        break;
    }

    if (open) {
        // The comparison must come before the assignment below, or no change would ever be heard.
        if (mode != mode_)
            host_.PlaySound("buttons\\camp\\slot.wav");
        mode_ = mode;
        // Only a successful GetDC is paired with ReleaseDC. If the surface or its DC is missing,
        // the mode has still changed and just the name is not drawn.
        if (CI3DSurface* name = GetSurface(1); name != nullptr && name->GetDC()) {
            name->Clear();
            name->DrawText(GetModeName(mode_), platform::PixelRect{0, 10, 200, 30}, 1, 0xFFFFFF, 1, true);
            name->ReleaseDC();
        }
    }

    // Uses mode_, not the requested mode, so a refused request leaves the buttons as the current
    // mode needs them. Sprite and tooltip change together.
    const bool buttons = CampShowsAcceptButtons(mode_, itemShop_, noConstruction_);
    SetSpriteShown(kAcceptSprite, buttons);
    SetSpriteShown(kResetSprite, buttons);
    SetAreaTip(kAcceptArea, buttons ? 20200 : 0);
    SetAreaTip(kResetArea, buttons ? 20201 : 0);
    // Dimming all mode buttons first means the previous mode need not be known; the current one is
    // lit afterwards.
    for (int s = kFirstModeSprite; s < kSprites; ++s)
        SetSpriteColour(s, 0.5f);
    SetSpriteColour(kFirstModeSprite + mode_, 1.0f);

    if (open && interface_ != nullptr)
        interface_->ShowTutorial(false);
}

void CCampScreen::Leave() {
    // The server switches the screen in its own time; one request is enough.
    if (leaveAsked_)
        return;
    // Set before the calls below, so even a call that leads back here cannot send a second
    // request. It is not reset, so a screen asks once in its lifetime.
    leaveAsked_ = true;
    host_.PlaySound("buttons\\globalmap\\transit.wav");
    // A camp pushed by another screen is only popped from the interface; the host is not asked to
    // leave.
    if (subScreen_) {
        if (interface_ != nullptr)
            interface_->RequestPop(0);
        return;
    }
    host_.LeaveCamp();
}

void CCampScreen::OnPanelEvent(int event, int /*panelCode*/) {
    // The two assortments are null when their shop is closed, and all three are null before Init.
    ApplyCampPanelEvent(event, partyInventory_, spellAssortment_, itemAssortment_);
}

// Moves currentHero_ by way of CampNextHero, which tests candidates through the callback and
// answers with a negative number when none is human. Without a party the index stays as it was.
void CCampScreen::StepHero(int step) {
    CParty* party = host_.GetParty();
    if (party == nullptr)
        return;
    auto& heroes = party->GetHeroes();
    const int found = CampNextHero(currentHero_, int(heroes.size()), step,
                                   [&](int i) { return host_.IsHumanHero(heroes[std::size_t(i)]); });
    if (found < 0) {
        // Parties come from the server: a party without a human hero is
        // shown without a current hero rather than ending the program.
        host_.Log("ERROR: no human personages in the party.\n");
        currentHero_ = -1;
        return;
    }
    currentHero_ = found;
}

void CCampScreen::NextHero() {
    StepHero(1);
}

void CCampScreen::PrevHero() {
    StepHero(-1);
}

void CCampScreen::OnLButtonDown(int buttons, int x, int y) {
    CPartyScreen::OnLButtonDown(buttons, x, y);
    const int area = HotAreaAt(x, y);
    if (area == kTurnLeftArea || area == kTurnRightArea) {
        // The arrows turn the hero only in the weapons mode; elsewhere the press has no effect
        // beyond the base class's handling.
        if (mode_ != int(CampMode::Weapons))
            return;
        host_.PlaySound("buttons\\camp\\move.wav");
        rotation_ = area == kTurnLeftArea ? 1 : 2;
        // The capture brings the button's release here even when the pointer has left the arrow.
        // Without it rotation_ could stay set and the hero would go on turning.
        if (interface_ != nullptr)
            interface_->SetCaptureHandler(this);
    } else if (area >= kFirstModeArea && area < kOwnAreas) {
        // A press on the current mode's own button is ignored: in mode 2 that is area 6. Other
        // modes, including leave at area 11, go through SetMode.
        if (area != mode_ + kFirstModeArea)
            SetMode(area - kFirstModeArea);
    }
}

void CCampScreen::OnLButtonUp(int buttons, int x, int y) {
    CPartyScreen::OnLButtonUp(buttons, x, y);
    if (interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
    // Any release stops the turning, wherever the pointer is and whether or not this screen had
    // the capture.
    rotation_ = 0;
}

void CCampScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    if (key == kEscapeKey) {
        // Takes the same path as the leave button. The key is marked as handled and not passed to
        // the base class.
        SetMode(int(CampMode::Leave));
        handled = true;
        return;
    }
    CPartyScreen::OnKeyDown(key, repeatCount, keyFlags);
}

float CCampScreen::GetSpriteColour(int sprite) const {
    return sprite >= 0 && sprite < kSprites ? spriteColours_[std::size_t(sprite)] : 0.0f;
}

bool CCampScreen::IsSpriteShown(int sprite) const {
    return sprite >= 0 && sprite < kSprites && spriteShown_[std::size_t(sprite)];
}

int CCampScreen::GetAreaTip(int area) const {
    return area >= 0 && area < kOwnAreas ? areaTips_[std::size_t(area)] : 0;
}

const std::string& CCampScreen::GetModeName(int mode) const {
    // The result is a reference, so the empty name for an invalid mode needs a string that
    // outlives the call.
    static const std::string none;
    return mode >= 0 && mode < kCampModes ? modeNames_[std::size_t(mode)] : none;
}

// The array keeps the brightness even when there is no figure to colour, and GetSpriteColour
// answers from the array. The index is not checked here, unlike in the getters: callers must pass
// 0 to kSprites - 1.
void CCampScreen::SetSpriteColour(int sprite, float colour) {
    spriteColours_[std::size_t(sprite)] = colour;
    const auto& sprites = GetSprites();
    if (std::size_t(sprite) < sprites.size() && sprites[std::size_t(sprite)] != nullptr) {
        CI3DFigure* figure = sprites[std::size_t(sprite)];
        figure->colour[0] = figure->colour[1] = figure->colour[2] = colour;
    }
}

// Follows the same pattern: the flag is stored first, then copied to the figure if there is one.
// The same index range applies.
void CCampScreen::SetSpriteShown(int sprite, bool shown) {
    spriteShown_[std::size_t(sprite)] = shown;
    const auto& sprites = GetSprites();
    if (std::size_t(sprite) < sprites.size() && sprites[std::size_t(sprite)] != nullptr)
        sprites[std::size_t(sprite)]->visible = shown ? 1 : 0;
}

void CCampScreen::SetAreaTip(int area, int tip) {
    areaTips_[std::size_t(area)] = tip;
    // The number is stored above even if the area does not exist, so GetAreaTip reports what was
    // asked for rather than what the hot area holds.
    if (CHotArea* hot = GetHotArea(std::size_t(area)))
        hot->SetTip(tip, 0, -1);
}
