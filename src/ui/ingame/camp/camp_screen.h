// The camp: the screen on which the local party is equipped between
// missions, and, with a trader, buys, sells and repairs. It opens in one of
// eight modes, each showing its own panels; the leave mode puts back what
// lies on the tables and asks to go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ingame/camp/camp_prices.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/camp_setup.h"
#include "ui/ingame/items/party_screen.h"

class CHeroRecord;
class CInventoryPanel;
class CItemInfoPanel;
class CParty;
class CTextManager;
class CTrader;

// What the camp reaches outside the interface: the local party, its
// variables, the trader, the world's pause, leaving, sounds, texts and the
// log. The program gives the game's own; the tests a recording one.
class ICampHost : public ICampPause {
public:
    virtual CParty* GetParty() = 0;
    // The local party's variable, 0 when absent.
    virtual float GetVar(const std::string& name) = 0;
    // Null when no trader has the id.
    virtual CTrader* FindTrader(int id) = 0;
    // Whether the hero's unit prototype is a human hero.
    virtual bool IsHumanHero(const CHeroRecord& hero) = 0;
    // Asks the server to put the party back into the world.
    virtual void LeaveCamp() = 0;
    virtual void PlaySound(const char* name) = 0;
    virtual void Log(const std::string& line) = 0;
    // Null when there is no text table.
    virtual CTextManager* GetTexts() = 0;
    // The option that lets the camp turn the inventories' pages.
    virtual bool AutoInventoryPages() = 0;
};

class CCampScreen : public CPartyScreen {
public:
    // Hot areas and sprites of the screen itself.
    enum Area : int {
        kAcceptArea = 0,
        kResetArea = 1,
        kTurnLeftArea = 2,
        kTurnRightArea = 3,
        kFirstModeArea = 4
    };
    enum Sprite : int { kAcceptSprite = 0, kResetSprite = 1, kFirstModeSprite = 2, kSprites = 10 };
    static constexpr int kDimmed = 0;

    // `subScreen`: pushed by the hero selection, which the camp then closes
    // to instead of leaving through the server.
    CCampScreen(CInterface3D* owner, ICampHost& host, bool subScreen);
    ~CCampScreen() override;

    void Init() override;
    void Release() override;
    void Update() override;
    const char* GetTutorialTopic() override;

    void OnPanelEvent(int event, int panelCode) override;
    void NextHero() override;
    void PrevHero() override;
    CBaseObject* GetCurrentHero() override { return nullptr; }
    void SelectHeroPrototype(const std::string& /*prototype*/) override {}
    float GetEquipmentWeight() override { return 0.0f; }

    void SetMode(int mode);

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    // ---- state, for the program's report and the tests ----
    int GetMode() const { return mode_; }
    int GetCurrentHeroIndex() const { return currentHero_; }
    bool HasSpellShop() const { return spellShop_; }
    bool HasItemShop() const { return itemShop_; }
    bool IsConstructionForbidden() const { return noConstruction_; }
    CTrader* GetTrader() const { return trader_; }
    const CampPriceFactors& GetPriceFactors() const { return factors_; }
    // A sprite's brightness (1 lit, 0.5 dimmed) and whether it shows.
    float GetSpriteColour(int sprite) const;
    bool IsSpriteShown(int sprite) const;
    // The tooltip number of one of the screen's hot areas, 0 for none.
    int GetAreaTip(int area) const;
    const std::string& GetModeName(int mode) const;
    float GetHeroAngle() const { return heroAngle_; }
    bool IsPausing() const { return pause_.IsHolding(); }

    CInventoryPanel* GetPartyInventory() const { return partyInventory_; }
    CInventoryPanel* GetSpellAssortmentInventory() const { return spellAssortment_; }
    CInventoryPanel* GetItemAssortmentInventory() const { return itemAssortment_; }
    CItemInfoPanel* GetInfoPanelB() const { return infoB_; }

private:
    void BuildOwnControls();
    void SetSpriteColour(int sprite, float colour);
    void SetSpriteShown(int sprite, bool shown);
    void SetAreaTip(int area, int tip);
    void Leave();
    void StepHero(int step);

    ICampHost& host_;
    bool subScreen_;
    int mode_ = 0;
    bool spellShop_ = false;
    bool itemShop_ = false;
    bool noConstruction_ = false;
    bool leaveAsked_ = false;
    CTrader* trader_ = nullptr;
    int currentHero_ = -1;
    CampPriceFactors factors_{};
    std::array<std::string, kCampModes> modeNames_;
    std::array<float, kSprites> spriteColours_{};
    std::array<bool, kSprites> spriteShown_{};
    std::array<int, 12> areaTips_{};
    float heroAngle_ = 0.0f;
    int rotation_ = 0;
    bool initialised_ = false;
    CampPauseGuard pause_;

    CItemInfoPanel* infoB_ = nullptr;
    CInventoryPanel* partyInventory_ = nullptr;
    CInventoryPanel* spellAssortment_ = nullptr;
    CInventoryPanel* itemAssortment_ = nullptr;
};
