// The camp screen over a recording host: which shops and modes it opens
// with, the panels and tints of each mode, the mode buttons, the page turns
// of a click on an empty place, leaving, the pause, and how it copes with a
// missing trader, an override without one and a party without a human hero.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "players/game_data.h"
#include "players/party.h"
#include "ui/ingame/camp/camp_prices.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/camp_screen.h"
#include "ui/ingame/camp/inventory_panel.h"
#include "ui/ingame/items/item_info_panel.h"
#include "ui/interface3d.h"

namespace {

// Stands in for the game around the camp. Tests fill the party, variables, traders and flags
// before the screen's Init, then read what the screen asked for from the counters and lists. The
// screen calls back into the host while it is open, so a host has to be declared before its screen
// and outlive it.
class RecordingHost : public ICampHost {
public:
    // ICampPause
    bool IsNetworkGame() const override { return network; }
    bool IsPaused() const override { return paused; }
    // Records the call even when the value does not change, so a test can tell a pause that was
    // never touched from one set to the same value.
    void SetPaused(bool p) override {
        paused = p;
        pauseCalls.push_back(p);
    }

    CParty* GetParty() override { return &party; }
    // A variable no test has set reads as 0, so by default no trader is chosen, no override is on
    // and construction is allowed.
    float GetVar(const std::string& name) override {
        auto it = vars.find(name);
        return it == vars.end() ? 0.0f : it->second;
    }
    // The map keeps ownership. An unknown id gives null, which is how the missing trader is played
    // out.
    CTrader* FindTrader(int id) override {
        auto it = traders.find(id);
        return it == traders.end() ? nullptr : it->second.get();
    }
    bool IsHumanHero(const CHeroRecord& hero) override { return hero.unitType == "human"; }
    void LeaveCamp() override { ++leaves; }
    void PlaySound(const char* name) override { sounds.emplace_back(name); }
    void Log(const std::string& line) override { log.push_back(line); }
    // There is no text manager here, so the screen has to open and run with null texts.
    CTextManager* GetTexts() override { return nullptr; }
    bool AutoInventoryPages() override { return autoPages; }

    // The returned reference points into the map; adding the same id again destroys the earlier
    // trader and leaves that reference dangling.
    CTrader& AddTrader(int id, bool spells, bool items) {
        auto trader = std::make_unique<CTrader>();
        trader->number = id;
        trader->spellTrade = spells ? 1 : 0;
        trader->itemTrade = items ? 1 : 0;
        trader->restockPending = 0;
        // Gives factor i the value 0.5 + i, for example 3.5 for index 3, so two swapped or shifted
        // factors would show up in the comparison with the screen's prices.
        for (int i = 0; i < CTrader::kPriceFactors; ++i)
            trader->priceFactors[std::size_t(i)] = 0.5f + float(i);
        CTrader& ref = *trader;
        traders[id] = std::move(trader);
        return ref;
    }
    // Matches part of a line, so the tests depend on the telling words and not on the prefix or
    // the whole message.
    bool LoggedContaining(const std::string& text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    bool network = false;
    bool paused = false;
    bool autoPages = true;
    std::vector<bool> pauseCalls;
    CParty party;
    std::map<std::string, float> vars;
    std::map<int, std::unique_ptr<CTrader>> traders;
    int leaves = 0;
    std::vector<std::string> sounds;
    std::vector<std::string> log;
};

class CampScreenTest : public ::testing::Test {
protected:
    // The animal comes first on purpose: the first human is then at index 1, and a screen that
    // merely started at index 0 would be caught.
    void SetUp() override {
        host_.party.AddHero("beast", "animal", "Beast");
        host_.party.AddHero("hero1", "human", "First");
        host_.party.AddHero("hero2", "human", "Second");
    }
    // The camp is null in tests that build their own screens. Otherwise it is released and
    // destroyed here, while the interface and the host it was given still exist.
    void TearDown() override {
        if (camp_)
            camp_->Release();
        camp_.reset();
    }
    // Init reads the traders and variables from the host, so they must be set before this call.
    // Call it once per test: a second call would replace the first screen without its Release.
    CCampScreen& Open(bool subScreen = false) {
        camp_ = std::make_unique<CCampScreen>(&ui_, host_, subScreen);
        camp_->Init();
        return *camp_;
    }
    // Both shops, construction allowed.
    CCampScreen& OpenFullCamp() {
        // The variable holds the trader's id as a float, so the 3 here and the 3.0 below have to
        // agree.
        host_.AddTrader(3, true, true);
        host_.vars["constr.current"] = 3.0f;
        return Open();
    }
    // Press and release at one point; the first argument is 1 while the button is down and 0 once
    // it is up.
    void Click(int x, int y) {
        camp_->OnLButtonDown(1, x, y);
        camp_->OnLButtonUp(0, x, y);
    }
    // The middle of a mode button.
    static void ModeButton(int mode, int& x, int& y) {
        // Indexed by mode, not by place on screen: modes 0, 4, 5 and 6 lie in the upper row at y
        // 445, modes 1, 2, 3 and 7 in the lower row at y 475. The points must follow the screen's
        // layout if its buttons move.
        static const int centres[8][2] = {{640, 445}, {640, 475}, {680, 475}, {720, 475},
                                          {680, 445}, {720, 445}, {760, 445}, {760, 475}};
        x = centres[mode][0];
        y = centres[mode][1];
    }
    void ClickMode(int mode) {
        int x = 0, y = 0;
        ModeButton(mode, x, y);
        Click(x, y);
    }
    // Counts whole names only; each comparison adds 1 or 0.
    int Count(const std::string& sound) const {
        int n = 0;
        for (const std::string& s : host_.sounds)
            n += s == sound;
        return n;
    }

    CInterface3D ui_;
    RecordingHost host_;
    std::unique_ptr<CCampScreen> camp_;
};

TEST_F(CampScreenTest, ShopsDecideTheStartModeAndWhichButtonsShow) {
    // An item shop wins the start mode over a spell shop: 4 if there is one, otherwise 2 with a
    // spell shop, otherwise 0. Forbidding construction closes modes 3 and 5 and leaves trade and
    // repair open.
    const struct {
        const char* name;
        bool spells, items;
        float noConstruction;
        int start;
        bool modeOpen[7];
    } cases[] = {
        {"no trader", false, false, 0, 0, {true, true, false, false, false, false, false}},
        {"both shops", true, true, 0, 4, {true, true, true, true, true, true, true}},
        {"spell shop only", true, false, 0, 2, {true, true, true, true, false, false, false}},
        {"item shop only", false, true, 0, 4, {true, true, false, false, true, true, true}},
        {"no construction", true, true, 1, 4, {true, true, true, false, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case keeps leaves, sounds and logs from running together. It serves a
        // local screen, which the fixture's TearDown does not know, so the loop has to release
        // that screen itself.
        RecordingHost host;
        host.party.AddHero("hero1", "human", "First");
        // Without a shop the trader variable stays 0, and the screen opens with no trader and
        // makes no request to leave, unlike with an id that cannot be found.
        if (c.spells || c.items) {
            host.AddTrader(7, c.spells, c.items);
            host.vars["constr.current"] = 7.0f;
        }
        host.vars["i.noconstr"] = c.noConstruction;
        CCampScreen camp(&ui_, host, false);
        camp.Init();
        EXPECT_EQ(camp.GetMode(), c.start);
        EXPECT_EQ(camp.HasSpellShop(), c.spells);
        EXPECT_EQ(camp.HasItemShop(), c.items);
        EXPECT_EQ(camp.GetSpellAssortmentInventory() != nullptr, c.spells);
        EXPECT_EQ(camp.GetItemAssortmentInventory() != nullptr, c.items);
        // Tip ids do not follow the mode order: modes 4 to 6 have 20102 to 20104, while modes 2
        // and 3 have 20105 and 20106. A closed mode's area reports 0, no tip.
        const int tips[7] = {20100, 20101, 20105, 20106, 20102, 20103, 20104};
        for (int m = 0; m < 7; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(camp.IsSpriteShown(CCampScreen::kFirstModeSprite + m), c.modeOpen[m]);
            EXPECT_EQ(camp.GetAreaTip(CCampScreen::kFirstModeArea + m), c.modeOpen[m] ? tips[m] : 0);
        }
        // Leaving is always offered, its button dimmed while another mode shows.
        EXPECT_TRUE(camp.IsSpriteShown(CCampScreen::kFirstModeSprite + 7));
        EXPECT_EQ(camp.GetSpriteColour(CCampScreen::kFirstModeSprite + 7), 0.5f);
        EXPECT_EQ(camp.GetAreaTip(CCampScreen::kFirstModeArea + 7), 20107);
        if (c.spells || c.items) {
            // The trader's factors are the camp's prices.
            for (int i = 0; i < kCampPriceFactors; ++i)
                EXPECT_EQ(camp.GetPriceFactors()[std::size_t(i)], 0.5f + float(i));
        }
        // Opening asks nothing of the server.
        EXPECT_EQ(host.leaves, 0);
        camp.Release();
    }
}

TEST_F(CampScreenTest, EachModeShowsItsPanelsPricesAndTints) {
    CCampScreen& camp = OpenFullCamp();
    // Only the two trade modes put a selling price on the party's items, by spell or item factors.
    // Construction and repair show an assortment beside the party but no such price. The second
    // info panel goes with the assortments and stays hidden in modes 0 and 1.
    const struct {
        int mode;
        bool infoB, spells, items, acceptButtons;
        int partyPrice;
    } cases[] = {
        {0, false, false, false, true, kNoPriceOperation},
        {1, false, false, false, true, kNoPriceOperation},
        {2, true, true, false, true, SpellSell},
        {3, true, true, false, true, kNoPriceOperation},
        {4, true, false, true, true, ItemSell},
        {5, true, false, true, true, kNoPriceOperation},
        {6, true, false, true, true, kNoPriceOperation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        camp.SetMode(c.mode);
        EXPECT_EQ(camp.GetMode(), c.mode);
        EXPECT_EQ(camp.GetInfoPanelB()->IsVisible() != 0, c.infoB);
        EXPECT_EQ(camp.GetSpellAssortmentInventory()->IsVisible() != 0, c.spells);
        EXPECT_EQ(camp.GetItemAssortmentInventory()->IsVisible() != 0, c.items);
        EXPECT_NE(camp.GetPartyInventory()->IsVisible(), 0);
        EXPECT_EQ(camp.GetPartyInventory()->GetPriceOperation(), c.partyPrice);
        EXPECT_EQ(camp.IsSpriteShown(CCampScreen::kAcceptSprite), c.acceptButtons);
        EXPECT_EQ(camp.IsSpriteShown(CCampScreen::kResetSprite), c.acceptButtons);
        // Exactly one of the eight buttons is at full colour, so a switch must dim the old one as
        // well as light the new one. Both values are exact in a float and can be compared
        // directly.
        for (int m = 0; m < 8; ++m)
            EXPECT_EQ(camp.GetSpriteColour(CCampScreen::kFirstModeSprite + m), m == c.mode ? 1.0f : 0.5f)
                << m;
        EXPECT_STREQ(camp.GetTutorialTopic(), CampModeTopic(c.mode));
    }
    EXPECT_EQ(host_.leaves, 0);
}

TEST_F(CampScreenTest, WeaponsModeHidesAcceptUnlessItemsCanBeConstructed) {
    // Without item construction there is nothing to accept in the weapons mode.
    host_.AddTrader(2, true, false);
    // This trader deals in spells only, so the camp opens in mode 2 and the test has to switch to
    // the weapons mode itself.
    host_.vars["constr.current"] = 2.0f;
    CCampScreen& camp = Open();
    camp.SetMode(0);
    EXPECT_FALSE(camp.IsSpriteShown(CCampScreen::kAcceptSprite));
    EXPECT_FALSE(camp.IsSpriteShown(CCampScreen::kResetSprite));
    EXPECT_EQ(camp.GetAreaTip(CCampScreen::kAcceptArea), 0);
    EXPECT_EQ(camp.GetAreaTip(CCampScreen::kResetArea), 0);
    // Going back must bring the buttons and their tips back: they are decided on each mode change
    // and not just once on opening.
    camp.SetMode(2);
    EXPECT_TRUE(camp.IsSpriteShown(CCampScreen::kAcceptSprite));
    EXPECT_EQ(camp.GetAreaTip(CCampScreen::kAcceptArea), 20200);
    EXPECT_EQ(camp.GetAreaTip(CCampScreen::kResetArea), 20201);
}

TEST_F(CampScreenTest, ModeButtonsSwitchWithASoundAndClosedModesStayQuiet) {
    host_.AddTrader(3, false, true);
    host_.vars["constr.current"] = 3.0f;
    host_.vars["i.noconstr"] = 1.0f;
    CCampScreen& camp = Open();
    ASSERT_EQ(camp.GetMode(), 4);
    // Drops whatever opening the camp played, so the counts below come from the clicks alone.
    host_.sounds.clear();

    ClickMode(4); // the current mode's own button
    EXPECT_EQ(camp.GetMode(), 4);
    EXPECT_EQ(Count("buttons\\camp\\slot.wav"), 0);

    ClickMode(6);
    EXPECT_EQ(camp.GetMode(), 6);
    EXPECT_EQ(Count("buttons\\camp\\slot.wav"), 1);

    // With an item shop only and construction forbidden, both spell trade modes and item
    // construction are closed. A click there must change neither the mode nor the tints, and the
    // slot sound count stays at the 1 from the switch to mode 6.
    for (int closed : {2, 3, 5}) {
        SCOPED_TRACE(closed);
        ClickMode(closed);
        EXPECT_EQ(camp.GetMode(), 6);
        EXPECT_EQ(camp.GetSpriteColour(CCampScreen::kFirstModeSprite + 6), 1.0f);
        EXPECT_EQ(camp.GetSpriteColour(CCampScreen::kFirstModeSprite + closed), 0.5f);
    }
    EXPECT_EQ(Count("buttons\\camp\\slot.wav"), 1);
    EXPECT_EQ(host_.leaves, 0);

    // The leave button is not a mode switch: it sends a request to the host and plays its own
    // sound in place of the slot sound.
    ClickMode(7);
    EXPECT_EQ(host_.leaves, 1);
    EXPECT_EQ(Count("buttons\\globalmap\\transit.wav"), 1);
}

TEST_F(CampScreenTest, EscapeLeavesFromEveryModeAndASubScreenClosesInstead) {
    for (int mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE(mode);
        RecordingHost host;
        host.party.AddHero("hero1", "human", "First");
        host.AddTrader(3, true, true);
        host.vars["constr.current"] = 3.0f;
        CCampScreen camp(&ui_, host, false);
        camp.Init();
        camp.SetMode(mode);
        // Cleared first, so that a true value afterwards can only come from this key press. Key 27
        // is Escape.
        camp.handled = false;
        camp.OnKeyDown(27, 1, 0);
        EXPECT_TRUE(camp.handled);
        EXPECT_EQ(host.leaves, 1);
        // The server switches the screen in its time: one request only.
        camp.OnKeyDown(27, 1, 0);
        EXPECT_EQ(host.leaves, 1);
        camp.Release();
    }
    // Pushed by the hero selection: closes the camp, asks the server nothing.
    CCampScreen& camp = Open(true);
    camp.OnKeyDown(27, 1, 0);
    EXPECT_EQ(host_.leaves, 0);
    EXPECT_EQ(Count("buttons\\globalmap\\transit.wav"), 1);
}

TEST_F(CampScreenTest, EmptyPlaceClicksTurnPagesOnlyWithTheOption) {
    for (bool option : {true, false}) {
        SCOPED_TRACE(option);
        RecordingHost host;
        host.party.AddHero("hero1", "human", "First");
        host.AddTrader(3, true, true);
        host.vars["constr.current"] = 3.0f;
        host.autoPages = option;
        CCampScreen camp(&ui_, host, false);
        camp.Init();
        CInventoryPanel* party = camp.GetPartyInventory();
        CInventoryPanel* items = camp.GetItemAssortmentInventory();
        CInventoryPanel* spells = camp.GetSpellAssortmentInventory();
        // The pages at opening are the yardstick for the run without the option, where none of the
        // events may move them.
        const int partyBefore = party->GetCurrentPage();
        const int itemsBefore = items->GetCurrentPage();
        const int spellsBefore = spells->GetCurrentPage();

        // 14: the party's weapons page, the items' next of pages 0 to 3.
        camp.OnPanelEvent(14, int(CampPanelCode::ItemConstructionTable));
        EXPECT_EQ(party->GetCurrentPage(), option ? 0 : partyBefore);
        // The first event brings the items to page 0 and the second steps them on to 1, so it
        // advances from the current page and does not jump to a fixed one. The party, by contrast,
        // is sent to a fixed page.
        EXPECT_EQ(items->GetCurrentPage(), option ? 0 : itemsBefore);
        camp.OnPanelEvent(14, int(CampPanelCode::ItemConstructionTable));
        EXPECT_EQ(items->GetCurrentPage(), option ? 1 : itemsBefore);
        // 21: the party's page 1, the spells' next of pages 3 and 4.
        camp.OnPanelEvent(21, int(CampPanelCode::SpellConstructionTable));
        EXPECT_EQ(party->GetCurrentPage(), option ? 1 : partyBefore);
        EXPECT_EQ(spells->GetCurrentPage(), option ? 3 : spellsBefore);
        // The trade tables' events turn nothing.
        const int partyNow = party->GetCurrentPage();
        camp.OnPanelEvent(11, int(CampPanelCode::ItemTradeTable));
        EXPECT_EQ(party->GetCurrentPage(), partyNow);
        camp.Release();
    }
}

TEST_F(CampScreenTest, HeroesStartOnTheFirstHumanAndWrap) {
    CCampScreen& camp = Open();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), 1);
    // With the animal at 0 and humans at 1 and 2, going forward from 2 passes over index 0 and
    // ends at 1; going back from 1 passes over it too and ends at 2.
    camp.NextHero();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), 2);
    camp.NextHero();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), 1);
    camp.PrevHero();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), 2);
}

TEST_F(CampScreenTest, APartyWithoutAHumanHeroRunsWithoutACurrentHero) {
    RecordingHost host;
    // Two animals, so stepping has other heroes to look at and still must find none and stop. A
    // search that ran until it met a human would never end here.
    host.party.AddHero("beast", "animal", "Beast");
    host.party.AddHero("wolf", "animal", "Wolf");
    CCampScreen camp(&ui_, host, false);
    camp.Init();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), -1);
    EXPECT_TRUE(host.LoggedContaining("ERROR: no human personages in the party."));
    camp.NextHero();
    camp.PrevHero();
    EXPECT_EQ(camp.GetCurrentHeroIndex(), -1);
    // Modes still switch with no current hero, and the lack of one is logged but is no reason to
    // leave the camp.
    camp.SetMode(1);
    EXPECT_EQ(camp.GetMode(), 1);
    EXPECT_EQ(host.leaves, 0);
    camp.Release();
}

TEST_F(CampScreenTest, UnknownTraderAsksOnceToLeaveAndSurvivesFramesAndInput) {
    // Names a trader the host does not have, so the lookup gives null. Init asks to leave at once,
    // but the screen stays open until the host acts and has to keep working until then.
    host_.vars["constr.current"] = 42.0f;
    CCampScreen& camp = Open();
    EXPECT_EQ(host_.leaves, 1);
    EXPECT_TRUE(host_.LoggedContaining("42"));
    EXPECT_EQ(camp.GetTrader(), nullptr);
    EXPECT_FALSE(camp.HasItemShop());
    EXPECT_EQ(camp.GetMode(), 0);
    ui_.SetFrameSeconds(0.02f);
    for (int frame = 0; frame < 100; ++frame) {
        camp.Update();
        // Steps of 37 and 53 scatter the pointer over the 800 by 600 area: frame 30 gives x 1110 -
        // 800 = 310 and y 1590 - 1200 = 390.
        const int x = (frame * 37) % 800, y = (frame * 53) % 600;
        camp.OnMouseMove(0, x, y);
        camp.OnLButtonDown(1, x, y);
        camp.OnLButtonUp(0, x, y);
        // The mask leaves 0xFF88, the 16-bit form of -120, which is one notch back.
        camp.OnMouseWheel(0, -120 & 0xFFFF, x, y);
        // Runs through event numbers 0 to 21 and panel codes 0 to 8. As 22 and 9 share no factor,
        // the 100 frames give 100 different pairs, including ones that do not belong together.
        camp.OnPanelEvent(frame % 22, frame % 9);
    }
    for (int mode = 0; mode < 7; ++mode)
        camp.SetMode(mode);
    // Neither the frames, the input nor the mode changes may repeat the request made on opening.
    EXPECT_EQ(host_.leaves, 1);
}

TEST_F(CampScreenTest, ShopOverridesWithoutATraderAreIgnored) {
    host_.vars["i.onitemconstr"] = 1.0f;
    host_.vars["i.onspellconstr"] = 1.0f;
    CCampScreen& camp = Open();
    EXPECT_FALSE(camp.HasItemShop());
    EXPECT_FALSE(camp.HasSpellShop());
    EXPECT_EQ(camp.GetItemAssortmentInventory(), nullptr);
    EXPECT_EQ(camp.GetMode(), 0);
    // Each override is noted once, under the camp's own prefix.
    EXPECT_EQ(host_.log, (std::vector<std::string>{"camp: \"i.onspellconstr\" is ignored without a trader",
                                                   "camp: \"i.onitemconstr\" is ignored without a trader"}));
    // The refusal sits in SetMode itself, so a closed mode cannot be entered from code either, not
    // just by its button.
    camp.SetMode(4);
    EXPECT_EQ(camp.GetMode(), 0);
}

TEST_F(CampScreenTest, SinglePlayerIsPausedAndRestoredTheHostNeverPaused) {
    // The case paused before is the one that matters: closing must put back the earlier state, so
    // the screen has to remember it and not simply unpause.
    const struct {
        const char* name;
        bool network, pausedBefore;
        bool pausedWhileOpen;
    } cases[] = {
        {"single player", false, false, true},
        {"single player paused before", false, true, true},
        {"network host", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.party.AddHero("hero1", "human", "First");
        host.network = c.network;
        host.paused = c.pausedBefore;
        {
            // The inner scope destroys the screen before the last checks, which shows that
            // destruction after Release does not touch the pause a second time.
            CCampScreen camp(&ui_, host, false);
            camp.Init();
            EXPECT_EQ(host.paused, c.pausedWhileOpen);
            camp.Release();
            EXPECT_EQ(host.paused, c.pausedBefore);
        }
        EXPECT_EQ(host.paused, c.pausedBefore);
        if (c.network) {
            // On a network host the state alone would not prove enough: not even a call with the
            // unchanged value is allowed.
            EXPECT_TRUE(host.pauseCalls.empty());
        }
    }
}

TEST_F(CampScreenTest, TheHeroTurnsOnlyInTheWeaponsModeKeepingTheAnglesSign) {
    CCampScreen& camp = Open();
    ASSERT_EQ(camp.GetMode(), 0);
    ui_.SetFrameSeconds(0.25f);
    // The button is held down across the Update, because the turn is made per frame while the
    // arrow is pressed. A quarter of a second gives 0.5, so the rate is 2 per second, and the
    // right arrow lowers the angle.
    camp.OnLButtonDown(1, 480, 480); // right arrow
    camp.Update();
    // The angle stays at -0.5 and is not wrapped round into a positive full turn.
    EXPECT_NEAR(camp.GetHeroAngle(), -0.5f, 1e-5f);
    EXPECT_EQ(Count("buttons\\camp\\move.wav"), 1);
    camp.OnLButtonUp(0, 480, 480);
    // After the release another frame passes without a turn.
    camp.Update();
    EXPECT_NEAR(camp.GetHeroAngle(), -0.5f, 1e-5f);

    camp.SetMode(1);
    // The same hold in the skills mode must neither turn the hero nor play the sound, so the count
    // below stays at 1.
    camp.OnLButtonDown(1, 310, 480); // left arrow, outside the weapons mode
    camp.Update();
    EXPECT_NEAR(camp.GetHeroAngle(), -0.5f, 1e-5f);
    camp.OnLButtonUp(0, 310, 480);
    EXPECT_EQ(Count("buttons\\camp\\move.wav"), 1);
}

} // namespace
