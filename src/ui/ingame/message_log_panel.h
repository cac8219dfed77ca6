// The strip along the top of the HUD that frames the battle screen's message
// log: a message page (speech, quest news, pick-ups) and a party page (the
// party's money and its items, grouped and counted), two tabs that switch
// them and a button that slides the strip off the screen and back.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ingame/battle_screen.h"
#include "ui/interface_element.h"

class CI3DFigure;

// `format` used as a format of one integer: a text that holds exactly one
// "%d" or "%i" and no other "%" than "%%" shows the amount in its place;
// any other text shows as it stands, a blank and the amount. Texts come from
// the text table and are never handed to printf.
std::string FormatMoneyText(const std::string& format, std::int32_t amount);

class CMessageLogPanel : public CInterfaceElement {
public:
    static constexpr int kSlideDistance = 95;
    static constexpr int kMessagePage = 0;
    static constexpr int kPartyPage = 1;
    // The most a group of the party page shows.
    static constexpr std::int64_t kMaxGroupCount = 2147483647;
    // Sprites.
    enum {
        kLogBackdrop = 0,
        kTabBackdrop = 1,
        kArrow = 2,
        kMessageTab = 3,
        kPartyTab = 4,
        kFrame = 5,
        kSpriteCount = 6
    };
    // Hot areas.
    enum { kSlideArea = 0, kMessageTabArea = 1, kPartyTabArea = 2, kStripArea = 3 };

    CMessageLogPanel(CInterface3D* owner, CBattleScreen& screen);

    void Init(int page, bool hidden);
    // Places the strip, the log control and the moving hot areas at the slide offset.
    void Layout();
    void Update() override;
    void ShowPage();
    // Turns to `page` (0 messages, 1 party, whose list is rebuilt first).
    void SetPage(int page);
    // The slide turns round.
    void ToggleSlide();

    // A line of the message page; a line break ends it. The message text
    // keeps its last 32 KiB, cut at a line start.
    void AddLine(const std::string& text);
    // Replaces the whole message text (a network game's hero change empties it).
    void SetMessageText(const std::string& text);
    // Pick-up lines: an item's display name under "combat_crippled" when the
    // flag is set, else "combat_picked_up"; money below 1 adds nothing.
    void AddItemLine(const std::string& itemName, bool crippled);
    void AddMoneyLine(std::int32_t amount);
    void RefreshPartyList();

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    int GetPage() const { return page_; }
    const HudSlide& GetSlide() const { return slide_; }
    const std::string& GetMessageText() const { return messageText_; }
    const std::string& GetPartyText() const { return partyText_; }
    CI3DFigure* GetSprite(int which) const;

private:
    std::string Text(const std::string& key) const;

    CBattleScreen& screen_;
    HudSlide slide_;
    int page_ = kMessagePage;
    int laidOutOffset_ = -1;
    std::string messageText_;
    std::string partyText_;
    CI3DFigure* sprites_[kSpriteCount] = {};
};
