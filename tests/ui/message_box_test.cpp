/*
 * Drives message boxes through the real interface input path and checks their layout, answers,
 * sounds and edit line. A box is pushed above an Asker screen; a click or key makes it send its
 * command id plus 1 for OK or plus 2 for Cancel to that screen, and then close. The quit box
 * differs on OK: it calls the shell to play a movie and quit, and stays open. The shell, the Asker
 * and the sound manager each record what reaches them, and the tests compare those records.
 */
#include "ui/screens/message_box_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "platform/window_messages.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/choice_box.h"
#include "ui/hot_area.h"

namespace {

// The shell of a box test: texts, and what the quit box asks of the program.
class BoxShell : public paneltest::QuietShell {
public:
    void PlayMovie(const std::string& path, int hold) override {
        // Movies and quit requests go into one list, so a test can check their order as well as
        // their arguments.
        calls.push_back("movie " + path + " " + std::to_string(hold));
    }
    void RequestQuit(int code) override { calls.push_back("quit " + std::to_string(code)); }
    std::vector<std::string> calls;
};

// The screen below a box: records the answers it receives.
class Asker : public CInterfaceScreen {
public:
    explicit Asker(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    // Stored unsigned so that answers compare directly with hex constants: 0xFFFF0002 would be
    // negative as an int.
    void OnCommand(int code) override { answers.push_back(static_cast<std::uint32_t>(code)); }
    std::vector<std::uint32_t> answers;
};

constexpr int kEnter = 13;
constexpr int kEscape = 27;

class MessageBoxTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, so the address passed to Open stays valid after SetUp returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // The box's own shell in place of the fixture's.
        ui_.Destroy();
        ui_.Create(box_, 800, 600, dir_.path().string());
        // The interface was created anew with the other shell, so the back buffer and the fonts
        // have to be set up again before any box is measured or drawn.
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        // Only these keys have a text; a box given any other key has to cope with the lookup
        // failing.
        box_.texts = {{"ask", "A question"},
                      {"body", "Some words of the body"},
                      {"tip 50100", "OK"},
                      {"end_of_game", "The end"},
                      {"end_of_game_msg", "You have won."}};
        InstallSoundManager(&sounds_);
        auto asker = std::make_unique<Asker>(&ui_);
        // The interface takes ownership below, so the plain pointer is taken first. It stays valid
        // until TearDown closes the screens.
        asker_ = asker.get();
        ui_.SetScreen(std::move(asker));
    }
    void TearDown() override {
        // The screens go first, while the shell and the sound manager they may use still exist.
        // The manager is then uninstalled because it is a member of this fixture and dies with it.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    CMessageBoxScreen* Push(std::unique_ptr<CMessageBoxScreen> box) {
        // Taken before the move empties the unique_ptr. The pointer is good only while the box is
        // open, so tests that push another box assign it again.
        CMessageBoxScreen* raw = box.get();
        ui_.PushScreen(std::move(box), false, true);
        return raw;
    }
    CMessageBoxScreen* PushText(std::uint32_t id, std::uint32_t flags) {
        return Push(std::make_unique<CMessageBoxScreen>(&ui_, "ask", "body", id, flags, 1));
    }
    // The display point in the middle of a button whose left edge is `left`.
    void ClickButton(CMessageBoxScreen* box, int left) {
        // With a bottom of 365 the button spans 391 to 439, so the click lands at y = 415; a left
        // edge of 263 gives x = 300. The layout belongs to the box and is not read after the
        // release, since an answer can close the box.
        const MessageBoxLayout& l = box->GetLayout();
        ui_.OnLButtonDown(1, left + 37, (l.buttonTop + l.buttonBottom) / 2);
        ui_.OnLButtonUp(0, left + 37, (l.buttonTop + l.buttonBottom) / 2);
        ui_.Update();
    }
    void Key(int key) {
        ui_.OnKeyDown(key, 1, 0);
        ui_.OnKeyUp(key, 1, 0);
        ui_.Update();
    }
    std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        // Requests of other kinds are skipped, so the list holds only sounds that were played, in
        // order.
        for (const auto& r : sounds_.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }

    BoxShell box_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Asker* asker_ = nullptr;
};

TEST(MessageBoxLayoutTable, TopBottomAndButtonsFollowTheHeightAndFlags) {
    struct Case {
        int body;
        std::uint32_t flags;
        int top, bottom, ok, cancel;
    };
    // Title 20 high; H = 20 + body.
    const Case cases[] = {
        {100, 0, 185, 365, -1, 363},  {100, 1, 185, 365, 363, -1},  {100, 2, 185, 365, -1, 363},
        {100, 3, 185, 365, 263, 463}, {100, 7, 185, 365, 263, 463}, {489, 3, -9, 560, 263, 463},
        {490, 1, -10, 560, 363, -1},  {600, 3, -65, 615, 263, 463}, {600, 0, -65, 615, -1, 363},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout l = CMessageBoxScreen::ComputeLayout(20, c.body, c.flags);
        SCOPED_TRACE(std::to_string(c.body) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.bottom, c.bottom);
        EXPECT_EQ(l.okLeft, c.ok);
        EXPECT_EQ(l.cancelLeft, c.cancel);
        // The buttons always stay 26 units below the backdrop, 48 high.
        EXPECT_EQ(l.buttonTop, c.bottom + 26);
        EXPECT_EQ(l.buttonBottom, c.bottom + 74);
        EXPECT_EQ(l.titleTop, c.top + 15);
        EXPECT_EQ(l.bodyTop, c.top + 50);
    }
}

TEST_F(MessageBoxTest, ButtonsAnswerWithTheCommandIdAndPlayTheirSounds) {
    CMessageBoxScreen* box = PushText(0x30000, 3);
    EXPECT_EQ(box->GetTitle(), "A question");
    EXPECT_EQ(box->GetBody(), "Some words of the body");
    ClickButton(box, box->GetLayout().okLeft);
    ASSERT_EQ(asker_->answers, std::vector<std::uint32_t>{0x30001});
    box = PushText(0x30000, 3);
    ClickButton(box, box->GetLayout().cancelLeft);
    // The Asker keeps earlier answers, so only the last one belongs to this box.
    EXPECT_EQ(asker_->answers.back(), 0x30002u);
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"buttons\\messbox\\ok.wav", "buttons\\messbox\\cancel.wav"}));
    // The hot areas carry the tooltips 50100 and 50101.
    box = PushText(0x30000, 3);
    EXPECT_EQ(box->GetHotAreaCount(), 2u);
    // The Asker and the open box.
    EXPECT_EQ(ui_.GetScreenCount(), 2u);
}

TEST_F(MessageBoxTest, EnterAndEscapeAnswerWhateverButtonsTheBoxShows) {
    struct Case {
        std::uint32_t flags;
        int key;
        std::uint32_t answer;
    };
    // Each of the first three rows presses the key of a button the box does not show: flags 1 has
    // no Cancel, yet Escape still answers id + 2.
    const Case cases[] = {
        {1, kEscape, 0x50002}, {0, kEnter, 0x50001}, {2, kEnter, 0x50001}, {3, kEscape, 0x50002}};
    for (const Case& c : cases) {
        PushText(0x50000, c.flags);
        Key(c.key);
        ASSERT_FALSE(asker_->answers.empty());
        EXPECT_EQ(asker_->answers.back(), c.answer) << c.flags;
        EXPECT_EQ(ui_.GetScreenCount(), 1u);
    }
}

TEST_F(MessageBoxTest, ACancelOnlyBoxIgnoresAClickWhereOkWouldBe) {
    CMessageBoxScreen* box = PushText(0x20000, 0);
    ASSERT_EQ(box->GetHotAreaCount(), 2u);
    // The OK area is disabled, not left out, so Cancel keeps its index whatever the flags.
    EXPECT_FALSE(box->GetHotArea(0)->IsEnabled());
    // 263 and 463 are the places of OK and Cancel in a two-button box. This box has its single
    // button at 363, so both clicks must miss.
    ClickButton(box, 263);
    ClickButton(box, 463);
    EXPECT_TRUE(asker_->answers.empty());
    ClickButton(box, 363);
    EXPECT_EQ(asker_->answers, std::vector<std::uint32_t>{0x20002});
}

TEST_F(MessageBoxTest, TheQuitBoxPlaysTheExitMovieAndQuitsOnOkAndAnswersCancel) {
    auto quit = [&] {
        return Push(std::make_unique<CMessageBoxScreen>(&ui_, "end_of_game", "end_of_game_msg",
                                                        CMessageBoxScreen::QuitCommandId, 3, 1));
    };
    CMessageBoxScreen* box = quit();
    EXPECT_EQ(box->GetBodyFont(), 1);
    // This box is never pushed; it only shows that an ordinary command id gives body font 2 where
    // the quit box has 1.
    EXPECT_EQ(CMessageBoxScreen(&ui_, "ask", "body", 0x10000, 3, 1).GetBodyFont(), 2);
    Key(kEnter);
    EXPECT_EQ(box_.calls, (std::vector<std::string>{"movie Movies\\Exit.bik 30000", "quit 0"}));
    // OK answers nothing and the box stays; no sound plays for it.
    EXPECT_TRUE(asker_->answers.empty());
    EXPECT_EQ(ui_.GetTopScreen(), box);
    ClickButton(box, box->GetLayout().okLeft);
    // Every OK adds a movie and a quit request, so the second one brings the total from 2 to 4.
    EXPECT_EQ(box_.calls.size(), 4u);
    EXPECT_TRUE(Sounds().empty());
    ClickButton(box, box->GetLayout().cancelLeft);
    EXPECT_EQ(asker_->answers, std::vector<std::uint32_t>{0xFFFF0002u});
    EXPECT_EQ(Sounds(), std::vector<std::string>{"buttons\\messbox\\cancel.wav"});
}

TEST_F(MessageBoxTest, AnEditBoxKeepsToItsLengthAndCancelLeavesTheTextAlone) {
    std::string text = "old";
    CMessageBoxScreen* box =
        Push(std::make_unique<CMessageBoxScreen>(&ui_, "ask", &text, 0x40000, 3, 1, 20, true));
    // The body key is not looked up: the box is as high as the title and one line.
    EXPECT_TRUE(box->GetBody().empty());
    int w = 0, line = 0;
    ui_.MeasureText("A", 2, w, line);
    ASSERT_NE(box->GetEditLine(), nullptr);
    EXPECT_EQ(box->GetEditLine()->GetText(), "old");
    // Sixty characters are three times the limit of 20, so the surplus has to be dropped.
    for (int i = 0; i < 60; ++i)
        ui_.OnChar('a' + i % 26, 1, 0);
    EXPECT_LE(box->GetEditLine()->GetText().size(), 20u);
    Key(kEscape);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(asker_->answers.back(), 0x40002u);

    box = Push(std::make_unique<CMessageBoxScreen>(&ui_, "ask", &text, 0x40000, 3, 1, 20, true));
    for (int i = 0; i < 60; ++i)
        ui_.OnChar('a' + i % 26, 1, 0);
    // Copied before Enter, because the answer closes the box and its edit line goes with it.
    const std::string typed = box->GetEditLine()->GetText();
    // A password box: twenty characters at most, each shown as "*".
    EXPECT_TRUE(box->GetEditLine()->IsMasked());
    EXPECT_EQ(typed.size(), 20u);
    Key(kEnter);
    EXPECT_EQ(asker_->answers.back(), 0x40001u);
    EXPECT_EQ(text, typed);
    EXPECT_LE(text.size(), 20u);
    EXPECT_FALSE(text.empty());
}

TEST_F(MessageBoxTest, AClickOnTheEditLineGivesNoAnswerAndAMissingKeyShowsItself) {
    std::string text = "name";
    CMessageBoxScreen* box =
        Push(std::make_unique<CMessageBoxScreen>(&ui_, "no such key", &text, 0x70000, 7, 1));
    EXPECT_EQ(box->GetTitle(), "no such key");
    const MessageBoxLayout& l = box->GetLayout();
    // x = 300 is also the column of the OK button in a two-button box, but the height is that of
    // the edit line, so the press must not count as an answer.
    ui_.OnLButtonDown(1, 300, l.bodyTop + 2);
    ui_.Update();
    EXPECT_TRUE(asker_->answers.empty());
    EXPECT_EQ(ui_.GetTopScreen(), box);
}

} // namespace
