/*
 * Drives a whole settlement screen inside a real CInterface3D, with a recording world and host in
 * place of the game. A visit runs from Idle through ChoosingTopic, Staging, Briefing and Rewards
 * back to Idle, moved on by keys, clicks, Update calls and scripts. The world and the host note
 * what the screen asks for as lines of text, so tests clear those lists just before the step they
 * check. An offer is completed when its briefing is closed, not when it starts, and leaving the
 * screen midway completes nothing.
 */
#include "ui/screens/settlement_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "briefing_world_fake.h"
#include "foundation/stream.h"
#include "ui/interface3d.h"
#include "writers/briefing_writer.h"

namespace {

// Made from the same names that SetUp gives to AddUnit, because world.units is looked up by these
// ids.
const std::int32_t kHero = NameToObjectId("hero");
const std::int32_t kElder = NameToObjectId("elder");
const std::int32_t kScribe = NameToObjectId("scribe");
const std::int32_t kGuard = NameToObjectId("guard");

// Requests that a test may want to see are stored as text in calls, while the queries answer from
// plain fields and leave no line. This lets a test compare calls with an exact list and change an
// answer, such as network, in the middle of a run.
class RecordingSettlementHost : public ISettlementHost {
public:
    bool network = false;
    bool fixedPlaces = false;
    // Also the value the screen has to put back when it is released.
    float borderFade = 1.5f;
    float frameSeconds = 0.02f;
    std::vector<std::string> calls;

    // Compares whole lines, so an id that merely begins with the same digits does not match.
    bool Called(const std::string& line) const {
        for (const std::string& c : calls)
            if (c == line)
                return true;
        return false;
    }

    bool IsNetworkGame() override { return network; }
    void PlaySound(const std::string& name) override { calls.push_back("sound " + name); }
    void ClearChatMessages() override { calls.push_back("clearchat"); }
    void OpenChatInput() override { calls.push_back("openchat"); }
    std::string GetZoneName() override { return "village"; }
    bool HasFixedPlaces() override { return fixedPlaces; }
    bool IsFirstHero(std::int32_t id) override { return id == kHero; }
    void FollowLeader(std::int32_t id) override { calls.push_back("follow " + std::to_string(id)); }
    bool OpenCamp(int number) override {
        calls.push_back("camp " + std::to_string(number));
        return true;
    }
    bool IsUnitHeld(std::int32_t) override { return false; }
    void RotateUnitTo(std::int32_t id, const Vector3&) override {
        calls.push_back("rotate " + std::to_string(id));
    }
    float GetBorderFade() override { return borderFade; }
    // Stored without a line in calls; tests read the field instead.
    void SetBorderFade(float width) override { borderFade = width; }
    void StopSoundsAndResetAmbient() override { calls.push_back("stopsounds"); }
    void MuteAmbientSounds() override { calls.push_back("muteambient"); }
    void SetCameraFlags(std::uint32_t set, std::uint32_t clear) override {
        calls.push_back("cameraflags +" + std::to_string(set) + " -" + std::to_string(clear));
    }
    void QuickSave(const std::string& slot) override { calls.push_back("quicksave " + slot); }
    void QuickLoad(const std::string& slot) override { calls.push_back("quickload " + slot); }
    float GetFrameSeconds() override { return frameSeconds; }
};

// Does nothing itself; it replaces the settlement so that a test can see what the change leaves
// behind.
class OtherScreen : public CInterfaceScreen {
public:
    explicit OtherScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
};

class SettlementScreenTest : public testing::Test {
protected:
    // Also called by Fresh, so it must set up everything a test relies on. The elder's back axis
    // is +x, so he faces the hero at x = -10, who still has to walk to reach his place.
    void SetUp() override {
        world.AddUnit("hero", {-10, 0, 0}, {-1, 0, 0});
        world.AddUnit("elder", {0, 0, 0}, {1, 0, 0}, true, "unhuma");
        world.AddUnit("scribe", {5, 5, 0}, {0, 1, 0});
        world.AddUnit("guard", {9, 9, 0}, {0, 1, 0});
        for (const briefingwriter::BriefingEntry& e : briefingwriter::SampleBriefings("village"))
            world.entries["briefing " + e.name] = e.text;
        // The guard's offer stands before the elder's with the same topic. A script briefing
        // therefore finds the guard's first, while a talk with the elder has to complete the
        // elder's own.
        world.vars = {
            {"b.guard.elder_errand", 1.0f}, {"b.elder.elder_errand", 1.0f}, {"b.elder.constr_4", 1.0f}};
        RewardFacts facts;
        facts.money = 50.0f;
        world.rewards["elder_errand"] = facts;
        world.rewards["village_arrival"] = facts;
    }
    // Closes the screen while the world, the host and the modals list it refers to still exist.
    void TearDown() override { ui.CloseAllScreens(); }
    // A new world and host for the next case of a table.
    void Fresh() {
        // The old screen goes first, because its release still calls the world and the host. Both
        // are then assigned in place, so references to them stay good.
        ui.CloseAllScreens();
        world = CRecordingBriefingWorld();
        host = RecordingSettlementHost();
        modals.clear();
        SetUp();
    }

    // Opens the settlement as the bottom screen; the leader arrives.
    CSettlementScreen* Open(bool withLeader = true) {
        // The interface takes ownership below; the raw pointer is good only until the screen is
        // replaced or closed.
        auto screen = std::make_unique<CSettlementScreen>(&ui, world, host);
        CSettlementScreen* raw = screen.get();
        // Notes which modal was asked for and returns no screen, so the settlement stays on top.
        raw->SetModalFactory([this](CInterface3D&, const std::string& name) {
            modals.push_back(name);
            return std::unique_ptr<CInterfaceScreen>();
        });
        raw->SetPersons({kElder, kScribe, kGuard});
        ui.SetScreen(std::move(screen));
        // Comes after SetScreen because the leader's arrival can start a briefing at once, when
        // the zone has an open arrival offer.
        if (withLeader)
            raw->OnHeroAdded(kHero);
        return raw;
    }
    // Brings an open settlement into a state.
    void Reach(CSettlementScreen* s, SettlementState state) {
        // Each state is reached through the ones before it, so the screen must be Idle when this
        // is called. Topics are opened, one is chosen, Space skips the walks and Escape ends the
        // briefing. The keys are meant for single player, where Escape and Space have these
        // effects.
        if (state == SettlementState::Idle)
            return;
        s->OpenTopics(kElder);
        if (state == SettlementState::ChoosingTopic)
            return;
        s->ChooseTopic("elder_errand");
        if (state == SettlementState::Staging)
            return;
        s->OnKeyDown(CSettlementScreen::kSpaceKey, 1, 0);
        if (state == SettlementState::Briefing)
            return;
        s->OnKeyDown(CSettlementScreen::kEscapeKey, 1, 0);
    }

    // Declared before ui, so that they are destroyed after it.
    CRecordingBriefingWorld world;
    RecordingSettlementHost host;
    CInterface3D ui;
    std::vector<std::string> modals;
};

TEST_F(SettlementScreenTest, ReachesEveryStateThroughTopicsAndKeys) {
    CSettlementScreen* s = Open();
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    s->OpenTopics(kElder);
    EXPECT_EQ(s->GetState(), SettlementState::ChoosingTopic);
    // The screen adds "goodbye" itself, after the camp topic; it is no variable of the elder.
    EXPECT_EQ(s->GetTopics(), (std::vector<std::string>{"elder_errand", "constr_4", "goodbye"}));
    s->ChooseTopic("elder_errand");
    // The leader walks to the elder; the briefing waits for it.
    EXPECT_EQ(s->GetState(), SettlementState::Staging);
    // The scribe's walk is at the front and the leader's at the back, which the lines below rely
    // on.
    ASSERT_EQ(s->GetWalks().size(), 2u);
    // Nobody has moved yet, so the walks stay open. The test plays the movement itself by writing
    // positions and axes into the world.
    s->Update();
    EXPECT_EQ(s->GetState(), SettlementState::Staging);
    // The leader arrives within the frame's reach and turns.
    world.units[kHero].position = s->GetWalks().back().target;
    // Both walkers must arrive: the briefing waits until the list of walks is empty.
    world.units[kScribe].position = s->GetWalks().front().target;
    s->Update();
    EXPECT_TRUE(host.Called("rotate " + std::to_string(kHero)));
    EXPECT_EQ(s->GetState(), SettlementState::Staging);
    for (const StageWalk& w : s->GetWalks()) {
        // A unit looks against its back axis, so the wanted back axis is the facing with its sign
        // turned.
        const Vector3 f = *NormalisePlanar(w.facing);
        world.units[w.unit].back = {-f.x, -f.y, 0};
    }
    s->Update();
    EXPECT_TRUE(s->GetWalks().empty());
    EXPECT_EQ(s->GetState(), SettlementState::Briefing);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    EXPECT_EQ(s->GetState(), SettlementState::Rewards);
    s->OnLButtonDown(0, 400, 300);
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_TRUE(world.Called("complete b.elder.elder_errand"));
    // The guard offers the same topic, and his offer has to stay open.
    EXPECT_FALSE(world.Called("complete b.guard.elder_errand"));
}

TEST_F(SettlementScreenTest, KeyTableByState) {
    // The table keeps pointers into this string, so it must live as long as the table.
    const std::string click = std::string("sound ") + CSettlementScreen::kClickSound;
    struct Case {
        SettlementState from;
        bool network;
        int key;
        SettlementState to;
        const char* hostCall; // nullptr: no host call at all
        const char* modal;
    };
    using S = SettlementState;
    // Enter does two jobs: in single player it ends a briefing or closes the rewards, but in a
    // network game it opens the chat and leaves the state alone. Space differs by state too: it
    // skips the walks, steps one phrase in a briefing and closes the rewards.
    const Case cases[] = {
        {S::Idle, false, CSettlementScreen::kEscapeKey, S::Idle, nullptr, "escape menu"},
        {S::Idle, false, CSettlementScreen::kEnterKey, S::Idle, nullptr, nullptr},
        {S::Idle, false, CSettlementScreen::kSpaceKey, S::Idle, nullptr, nullptr},
        {S::Idle, true, CSettlementScreen::kBackKey, S::Idle, "clearchat", nullptr},
        {S::ChoosingTopic, false, CSettlementScreen::kEscapeKey, S::Idle, nullptr, nullptr},
        {S::ChoosingTopic, false, CSettlementScreen::kSpaceKey, S::ChoosingTopic, nullptr, nullptr},
        {S::ChoosingTopic, false, CSettlementScreen::kEnterKey, S::ChoosingTopic, nullptr, nullptr},
        {S::Staging, false, CSettlementScreen::kEnterKey, S::Staging, nullptr, nullptr},
        {S::Staging, false, CSettlementScreen::kEscapeKey, S::Briefing, nullptr, nullptr},
        {S::Staging, false, CSettlementScreen::kSpaceKey, S::Briefing, nullptr, nullptr},
        {S::Briefing, false, CSettlementScreen::kEnterKey, S::Rewards, click.c_str(), nullptr},
        {S::Briefing, false, CSettlementScreen::kEscapeKey, S::Rewards, click.c_str(), nullptr},
        {S::Briefing, false, CSettlementScreen::kSpaceKey, S::Briefing, click.c_str(), nullptr},
        {S::Briefing, true, CSettlementScreen::kEnterKey, S::Briefing, "openchat", nullptr},
        {S::Rewards, false, CSettlementScreen::kEnterKey, S::Idle, click.c_str(), nullptr},
        {S::Rewards, false, CSettlementScreen::kEscapeKey, S::Idle, click.c_str(), nullptr},
        {S::Rewards, false, CSettlementScreen::kSpaceKey, S::Idle, click.c_str(), nullptr},
        {S::Rewards, true, CSettlementScreen::kEnterKey, S::Rewards, "openchat", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << static_cast<int>(c.from) << " key " << c.key << " net " << c.network);
        Fresh();
        CSettlementScreen* s = Open();
        Reach(s, c.from);
        ASSERT_EQ(s->GetState(), c.from);
        // Set only after Reach, which needs the single-player keys. The calls are cleared next, so
        // what is compared comes from the one key under test.
        host.network = c.network;
        host.calls.clear();
        const std::size_t textBefore = world.text.size();
        s->OnKeyDown(c.key, 1, 0);
        // Holds for the keys that do nothing as well: the screen marks them as handled too.
        EXPECT_TRUE(s->handled);
        EXPECT_EQ(s->GetState(), c.to);
        if (c.hostCall != nullptr) {
            // Compares the complete list, so an extra sound or request also fails.
            EXPECT_EQ(host.calls, std::vector<std::string>{c.hostCall});
        } else {
            EXPECT_TRUE(host.calls.empty());
        }
        EXPECT_EQ(modals,
                  c.modal != nullptr ? std::vector<std::string>{c.modal} : std::vector<std::string>{});
        // Space in a briefing steps one phrase: the text grows.
        if (c.from == S::Briefing && c.key == CSettlementScreen::kSpaceKey) {
            EXPECT_GT(world.text.size(), textBefore);
        }
    }
}

TEST_F(SettlementScreenTest, ClicksStepThePhrasesAndCloseTheRewards) {
    CSettlementScreen* s = Open();
    Reach(s, SettlementState::Briefing);
    int steps = 0;
    // The bound of 10 makes a briefing that never ends fail the test instead of hanging it.
    while (s->GetState() == SettlementState::Briefing && steps < 10) {
        s->OnLButtonDown(0, 400, 300);
        ++steps;
    }
    // Four phrases: the first plays at the start, three clicks reach the rewards.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(s->GetState(), SettlementState::Rewards);
    // Showing the rewards does not complete the offer; the click that closes them does.
    EXPECT_FALSE(world.Called("complete b.elder.elder_errand"));
    s->OnLButtonDown(0, 400, 300);
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_TRUE(world.Called("complete b.elder.elder_errand"));
}

TEST_F(SettlementScreenTest, TopicRowsUnderTheMouse) {
    CSettlementScreen* s = Open();
    s->OpenTopics(kElder);
    ASSERT_EQ(s->GetTopics().size(), 3u);
    // Five rows are visible, so three topics need no scrolling.
    EXPECT_EQ(s->GetScrollRange(), 0);
    struct Case {
        int x, y, row;
    };
    // Rows of 24 from y 440, x 210..570; the fourth row holds no topic.
    const Case cases[] = {{300, 445, 0},  {560, 470, 1},  {220, 500, 2},
                          {300, 520, -1}, {100, 445, -1}, {300, 430, -1}};
    // The row is the distance from 440 divided by 24: y 470 gives 30 / 24, row 1, and y 500 gives
    // 60 / 24, row 2. At y 520 it would be row 3, which is past the last topic and so -1, the same
    // answer as for a point outside the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        s->OnMouseMove(0, c.x, c.y);
        EXPECT_EQ(s->GetHoveredRow(), c.row);
    }
    // A click past the topics does nothing; a click on "goodbye" closes the list.
    host.calls.clear();
    s->OnLButtonDown(0, 300, 520);
    EXPECT_EQ(s->GetState(), SettlementState::ChoosingTopic);
    EXPECT_TRUE(host.calls.empty());
    s->OnLButtonDown(0, 300, 500);
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_EQ(host.calls, std::vector<std::string>{std::string("sound ") + CSettlementScreen::kClickSound});
    // The areas that react to the mouse must go with the list, or a closed list could still be
    // clicked.
    EXPECT_EQ(s->GetHotAreaCount(), 0u);
    // The first row: the elder's briefing, staged.
    s->OpenTopics(kElder);
    s->OnLButtonDown(0, 300, 445);
    EXPECT_EQ(s->GetState(), SettlementState::Staging);
    EXPECT_EQ(s->GetTopic(), "elder_errand");

    // Seven topics and "goodbye": the list scrolls by three.
    Fresh();
    for (int i = 0; i < 7; ++i)
        world.vars.push_back({"b.scribe.topic" + std::to_string(i), 1.0f});
    // Fresh has closed the earlier screen, so the old pointer must be replaced before it is used
    // again.
    s = Open();
    s->OpenTopics(kScribe);
    ASSERT_EQ(s->GetTopics().size(), 8u);
    EXPECT_EQ(s->GetScrollRange(), 3);
    // Eight entries less five visible rows leave 3 as the highest first row, and 10 is cut to
    // that.
    s->SetFirstRow(10);
    EXPECT_EQ(s->GetFirstRow(), 3);
    // y is 541, the fifth visible row, number 4. With the list scrolled by 3 this is entry 7, the
    // "goodbye" at the end.
    s->OnMouseMove(0, 300, 445 + 4 * 24);
    EXPECT_EQ(s->GetHoveredRow(), 7);
    host.calls.clear();
    s->OnLButtonDown(0, 300, 445 + 4 * 24);
    EXPECT_EQ(s->GetTopic(), "goodbye");
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
}

TEST_F(SettlementScreenTest, TopicsThatPlayNoBriefing) {
    struct Case {
        const char* topic;
        const char* hostCall;
    };
    // The camp topic passes its number on to OpenCamp, "goodbye" is matched in any case, and a
    // topic without an entry in the world just ends the talk.
    const Case cases[] = {
        {"constr_4", "camp 4"}, {"goodbye", nullptr}, {"GoodBye", nullptr}, {"no_entry", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        Fresh();
        CSettlementScreen* s = Open();
        s->OpenTopics(kElder);
        // Cleared after the list is open, so only what ChooseTopic causes is counted.
        host.calls.clear();
        world.calls.clear();
        s->ChooseTopic(c.topic);
        EXPECT_EQ(s->GetState(), SettlementState::Idle);
        EXPECT_EQ(host.calls, c.hostCall ? std::vector<std::string>{c.hostCall} : std::vector<std::string>{});
        EXPECT_EQ(world.Count("walkback"), 0);
        EXPECT_EQ(world.Count("mark 3"), 0);
        ui.CloseAllScreens();
    }
    // A person without topics opens no list; without a leader nothing plays.
    Fresh();
    CSettlementScreen* s = Open(false);
    s->OpenTopics(kScribe);
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    s->OnBriefing("elder_errand");
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_EQ(world.Count("mark 3"), 0);
    // Another hero is not the leader; the leader that leaves takes the
    // briefings with it.
    s->OnHeroAdded(kGuard);
    // An id of 0 means that there is no leader.
    EXPECT_EQ(s->GetLeader(), 0);
    s->OnHeroAdded(kHero);
    EXPECT_EQ(s->GetLeader(), kHero);
    // Only the leader's own removal clears it; another hero may leave without effect.
    s->OnHeroRemoved(kGuard);
    EXPECT_EQ(s->GetLeader(), kHero);
    s->OnHeroRemoved(kHero);
    EXPECT_EQ(s->GetLeader(), 0);
    s->OnBriefing("elder_errand");
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_EQ(world.Count("mark 3"), 0);
}

TEST_F(SettlementScreenTest, ArrivalAndScriptBriefingsCompleteTheirOwnOffer) {
    // Arrival: the zone's offer plays at once and only it is completed.
    world.vars.push_back({"b.village.village_arrival", 1.0f});
    // The offer must be in the world before this call, because it is looked up when the leader
    // arrives.
    CSettlementScreen* s = Open();
    EXPECT_TRUE(host.Called("follow " + std::to_string(kHero)));
    EXPECT_EQ(s->GetState(), SettlementState::Briefing);
    EXPECT_TRUE(s->IsAutoBriefing());
    // An arrival briefing has no staging: it starts without anyone walking to a place.
    EXPECT_TRUE(s->GetWalks().empty());
    // The first Enter ends the briefing and shows the rewards, the second closes them and
    // completes the offer.
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    EXPECT_EQ(s->GetState(), SettlementState::Idle);
    EXPECT_FALSE(s->IsAutoBriefing());
    EXPECT_TRUE(world.Called("complete b.village.village_arrival"));
    EXPECT_EQ(world.Count("complete "), 1);

    // A script's briefing completes the first open offer of its topic.
    world.calls.clear();
    // A script's briefing also starts without staging, but does not count as automatic.
    s->OnBriefing("elder_errand");
    EXPECT_EQ(s->GetState(), SettlementState::Briefing);
    EXPECT_FALSE(s->IsAutoBriefing());
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    EXPECT_EQ(world.Count("complete "), 1);
    // The guard's variable stands first in the store, so a briefing that names no person completes
    // his.
    EXPECT_TRUE(world.Called("complete b.guard.elder_errand"));

    // A replay of the elder's topic from its list still finds its own offer.
    world.calls.clear();
    s->OpenTopics(kElder);
    s->ChooseTopic("elder_errand");
    // Skips the walks, which a topic picked from the list has and a script briefing has not.
    s->OnKeyDown(CSettlementScreen::kSpaceKey, 1, 0);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    EXPECT_TRUE(world.Called("complete b.elder.elder_errand"));
    // Nothing is left to offer: no list opens and a replay completes nothing.
    s->OpenTopics(kElder);
    // The finished errand is gone from the list. The camp topic keeps its place, as no briefing
    // completes it.
    EXPECT_EQ(s->GetTopics(), (std::vector<std::string>{"constr_4", "goodbye"}));
    world.calls.clear();
    s->OnBriefing("elder_errand");
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    s->OnKeyDown(CSettlementScreen::kEnterKey, 1, 0);
    // The guard's and the elder's offers are both finished by now, so the briefing plays with
    // nothing to complete.
    EXPECT_EQ(world.Count("complete "), 0);
}

TEST_F(SettlementScreenTest, WalksThatCannotArriveArePutInPlaceAfterThirtySeconds) {
    CSettlementScreen* s = Open();
    Reach(s, SettlementState::Staging);
    // Three updates make exactly 30 seconds, which is not yet over the limit, so the walks go on.
    // The fourth brings 40 and puts both walkers in place.
    host.frameSeconds = 10.0f;
    s->Update();
    s->Update();
    s->Update();
    EXPECT_EQ(s->GetState(), SettlementState::Staging);
    // Leaves only the lines of the fourth update to be counted.
    world.calls.clear();
    s->Update();
    EXPECT_EQ(world.Count("walkback " + std::to_string(kHero)), 1);
    EXPECT_EQ(world.Count("walkback " + std::to_string(kScribe)), 1);
    EXPECT_TRUE(s->GetWalks().empty());
    EXPECT_EQ(s->GetState(), SettlementState::Briefing);
}

TEST_F(SettlementScreenTest, MarksGoOutOnlyWhenTheyChange) {
    CSettlementScreen* s = Open();
    s->Update();
    s->Update();
    // Each count is for two updates together: the first sends one mark per person and the second
    // sends nothing.
    EXPECT_EQ(world.Count("mark 1 "), 2); // the elder and the guard offer a topic
    EXPECT_EQ(world.Count("mark 2 "), 1); // the scribe offers none
    // The guard loses his only offer. The elder loses just the camp topic, which earns no mark, so
    // nothing is sent for him.
    world.vars = {{"b.elder.elder_errand", 1.0f}};
    world.calls.clear();
    s->Update();
    EXPECT_EQ(world.calls, std::vector<std::string>{"mark 2 " + std::to_string(kGuard)});
}

TEST_F(SettlementScreenTest, StateLivesNotAcrossSavedGames) {
    // Leaves four bytes of old state in the interface, which opening the settlement has to throw
    // away.
    ui.interfaceBlock.GetScreenState().WriteInt32(77);
    CSettlementScreen* s = Open();
    EXPECT_EQ(ui.interfaceBlock.GetScreenState().GetSize(), 0);
    CMemoryStream out;
    s->StoreState(out);
    ASSERT_EQ(out.GetSize(), 4);
    // Goes back to the start, since the stream stands behind the value just written.
    out.Seek(0);
    EXPECT_EQ(out.ReadUInt32(), 0u);
    EXPECT_TRUE(s->Autosave());
}

TEST_F(SettlementScreenTest, ReleaseMidBriefingPutsTheStageBack) {
    CSettlementScreen* s = Open();
    // Opening replaces the 1.5 of the host; the check near the end shows that it comes back.
    EXPECT_FLOAT_EQ(host.borderFade, CSettlementScreen::kSettlementBorderFade);
    Reach(s, SettlementState::Briefing);
    s->OnKeyDown(CSettlementScreen::kSpaceKey, 1, 0); // the scribe joins
    // The clean-up has to reach everyone on stage, so the test first makes sure that a second
    // actor has joined.
    ASSERT_TRUE(s->GetPlayer().IsActor(kScribe));
    world.calls.clear();
    host.calls.clear();
    // Replaces and releases the settlement, so s must not be used from here on.
    ui.SetScreen(std::make_unique<OtherScreen>(&ui));
    for (std::int32_t id : {kElder, kScribe}) {
        const std::string n = std::to_string(id);
        EXPECT_TRUE(world.Called("height " + n + " 0")) << n;
        EXPECT_TRUE(world.Called("briefingflag " + n + " off")) << n;
        EXPECT_TRUE(world.Called("callback " + n + " off")) << n;
    }
    // Leaving the screen is not the same as closing the briefing: the elder's offer stays open.
    EXPECT_EQ(world.Count("complete "), 0);
    EXPECT_FLOAT_EQ(host.borderFade, 1.5f);
    EXPECT_TRUE(host.Called("stopsounds"));
    EXPECT_TRUE(host.Called("cameraflags +64 -768"));
}

TEST_F(SettlementScreenTest, ABriefingAskedForDuringAnotherEndsTheRunningOneFirst) {
    // A script asks for a briefing while the elder's plays with the scribe on
    // stage: whether the new one can start (a known topic) or not (no such
    // entry), the running one closes as the player's own close would.
    for (const bool known : {false, true}) {
        // Names the case in a failure, since both run through the same checks.
        SCOPED_TRACE(known ? "known topic" : "missing topic");
        Fresh();
        CSettlementScreen* s = Open();
        Reach(s, SettlementState::Briefing);
        s->OnKeyDown(CSettlementScreen::kSpaceKey, 1, 0); // the scribe joins
        ASSERT_TRUE(s->GetPlayer().IsActor(kScribe));
        // What follows can then only come from the change of briefing, not from the start of the
        // first one.
        world.calls.clear();
        s->OnBriefing(known ? "elder_errand" : "no_such_briefing");
        for (std::int32_t id : {kElder, kScribe}) {
            const std::string n = std::to_string(id);
            EXPECT_TRUE(world.Called("height " + n + " 0")) << n;
            EXPECT_TRUE(world.Called("briefingflag " + n + " off")) << n;
            EXPECT_TRUE(world.Called("callback " + n + " off")) << n;
        }
        // Unlike a release, being replaced by another briefing counts as a close, so the running
        // offer is completed, even when the new briefing cannot start.
        EXPECT_TRUE(world.Called("complete b.elder.elder_errand"));
        if (known) {
            EXPECT_EQ(s->GetState(), SettlementState::Briefing);
            // The screen and its player each keep a state of their own, and the two must agree
            // after the change.
            EXPECT_EQ(s->GetPlayer().GetState(), BriefingState::Briefing);
        } else {
            EXPECT_EQ(s->GetState(), SettlementState::Idle);
            EXPECT_EQ(s->GetPlayer().GetState(), BriefingState::Idle);
            // With no new briefing the stage is empty. This is checked only here, as a briefing
            // that does start puts actors on stage again.
            EXPECT_FALSE(s->GetPlayer().IsActor(kElder));
            EXPECT_FALSE(s->GetPlayer().IsActor(kScribe));
        }
    }
}

TEST_F(SettlementScreenTest, AnimationEndFindsTheSettlementThroughTheInterface) {
    CSettlementScreen* s = Open();
    Reach(s, SettlementState::Briefing);
    world.calls.clear();
    // The report gets the interface instead of a screen pointer and looks up the current screen,
    // so one that comes in after the settlement has gone reaches no destroyed object.
    CSettlementScreen::OnPersonAnimationEnd(&ui, kElder);
    EXPECT_EQ(world.Count("animation " + std::to_string(kElder)), 1);
    // Not an actor: nothing.
    CSettlementScreen::OnPersonAnimationEnd(&ui, kGuard);
    EXPECT_EQ(world.Count("animation " + std::to_string(kGuard)), 0);
    // Another screen replaced the settlement: the report touches nothing.
    ui.SetScreen(std::make_unique<OtherScreen>(&ui));
    // Replacing the screen has itself left lines behind, and the check below expects none at all.
    world.calls.clear();
    CSettlementScreen::OnPersonAnimationEnd(&ui, kElder);
    // A missing interface is accepted and ignored in the same way.
    CSettlementScreen::OnPersonAnimationEnd(nullptr, kElder);
    EXPECT_TRUE(world.calls.empty());
}

} // namespace
