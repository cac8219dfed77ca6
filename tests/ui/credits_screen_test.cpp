// The credits over a screen that records the results it gets, against a
// recording host (sounds, cursor, movie lists, movie, background, smoothing)
// and a clock the test moves.
#include "ui/screens/credits_screen.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/resource_pack.h"
#include "panel_fixture.h"
#include "writers/credits_writer.h"
#include "writers/res_writer.h"

namespace {

using creditswriter::CreditLine;

// The four edges go into one string in the order left, top, right, bottom, so a failed comparison
// prints the whole rectangle instead of one wrong number.
std::string RectText(const platform::PixelRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Calls whose order matters are appended to `calls` as text, while smoothing and background are
// kept as plain values that the tests set before an opening and read back afterwards.
class RecordingHost : public ICreditsHost {
public:
    // The folder is joined to a pack's name by plain concatenation in OpenPack, so it has to end
    // with a separator.
    explicit RecordingHost(std::string folder) : folder_(std::move(folder)) {}
    float GetClientTime() override { return now; }
    void StopAllSounds() override { calls.push_back("stop sounds"); }
    void SetCursorVisible(bool visible) override {
        cursorVisible = visible;
        calls.push_back(visible ? "cursor on" : "cursor off");
    }
    // The clear flag becomes a suffix: list "Crdtfin" with clearing is recorded as "list Crdtfin
    // clear", and a list played without clearing ends at its name.
    void PlayMovieList(const std::string& list, bool clearScreen) override {
        calls.push_back("list " + list + (clearScreen ? " clear" : ""));
    }
    bool GetFontSmoothing() override { return smoothing; }
    void SetFontSmoothing(bool on) override { smoothing = on; }
    // The name is recorded before the open is tried, so a pack that can't be opened still leaves
    // its entry in `calls` and the caller gets null.
    std::unique_ptr<CMappedResource> OpenPack(const std::string& name) override {
        calls.push_back("pack " + name);
        auto pack = std::make_unique<CMappedResource>();
        if (!pack->TryOpenResource((folder_ + name).c_str(), 0))
            return nullptr;
        return pack;
    }
    std::uint32_t GetBackgroundColour() override { return background; }
    void SetBackgroundColour(std::uint32_t colour) override { background = colour; }
    std::string GetCdPath() override { return "cd\\"; }
    // Succeeds for whatever path it is given, so the tests need no movie on disk. It leaves
    // framesLeft alone: a test that wants a short movie sets the count before opening the screen.
    bool OpenMovie(const std::string& path) override {
        calls.push_back("movie " + path);
        movieOpen = true;
        return true;
    }
    // Counts the movie down: with framesLeft at 3, three calls return true and the fourth returns
    // false. A closed movie gives false without using up a frame.
    bool NextMovieFrame() override {
        if (!movieOpen || framesLeft <= 0)
            return false;
        --framesLeft;
        return true;
    }
    // Records an entry only while a movie is open, so closing twice in a row shows as a single
    // "close movie".
    void CloseMovie() override {
        if (movieOpen)
            calls.push_back("close movie");
        movieOpen = false;
    }

    float now = 0.0f;
    // Far more frames than the tests draw, so the movie runs out only where a test lowers this
    // number.
    int framesLeft = 1000000;
    bool movieOpen = false;
    bool smoothing = true;
    bool cursorVisible = true;
    // Different from 0, the colour an open credits screen sets, so the change can be seen.
    std::uint32_t background = 0xFF405060;
    std::vector<std::string> calls;

private:
    std::string folder_;
};

// Keeps its own list, apart from the host's: the tests can check order among shell calls and among
// host calls, but not between the two.
class CreditsShell : public paneltest::QuietShell {
public:
    void SetPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void QuitNetworkGame() override { calls.push_back("quit network game"); }
    std::vector<std::string> calls;
};

// The screen at the bottom of the stack. It collects the codes handed to OnCommand, which is how a
// test sees the result the credits were popped with.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

class CreditsScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // The interface is created again with shell_ as its shell, so that pauses, resumes and
        // quits land in shell_.calls. The back buffer and the fonts are set up after Create,
        // before a screen is pushed.
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        auto below = std::make_unique<Below>(&ui_);
        // The plain pointer is taken before the move hands ownership to the interface. It stays
        // usable as long as the bottom screen is open, and PopToBottom leaves that one in place.
        below_ = below.get();
        ui_.SetScreen(std::move(below));
    }
    void TearDown() override {
        // ui_ belongs to the base fixture and outlives host_ and shell_, which are members of this
        // class. Closing the screens here lets them release while both still exist.
        ui_.CloseAllScreens();
        paneltest::PanelTest::TearDown();
    }
    // Has to run before OpenCredits, because the screen asks the host for the pack while it is
    // being opened.
    void WritePack(const std::vector<CreditLine>& lines, bool withScript = true) {
        creditswriter::WriteOutroPack((dir_.path() / CCreditsScreen::kPackName).string(), lines, withScript);
    }
    // The interface owns the screen; the returned pointer is for looking at it and is dead once
    // the screen has been popped.
    CCreditsScreen* OpenCredits(const std::string& movie, bool fromMenu) {
        auto screen = std::make_unique<CCreditsScreen>(&ui_, host_, movie, fromMenu);
        CCreditsScreen* raw = screen.get();
        ui_.PushScreen(std::move(screen), false, false);
        return raw;
    }
    // One frame at client time t: the 3D pass (pages, movie), the 2D pass
    // (the scrolling), then the manager's update (pops).
    void Frame(CCreditsScreen* screen, float t) {
        // The clock is set before both passes so that they see the same time. A pop requested
        // during the frame stays pending until the test calls ui_.Update().
        host_.now = t;
        screen->Draw3D(nullptr);
        screen->Draw2D();
    }

    // The shell's calls but the pause the manager makes under every pushed
    // screen.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const std::string& call : shell_.calls)
            if (call != "pause")
                calls.push_back(call);
        return calls;
    }

    // dir_ comes from the base fixture and is therefore already built when this initialiser runs.
    // The added slash is the separator OpenPack relies on.
    RecordingHost host_{dir_.path().string() + "/"};
    CreditsShell shell_;
    Below* below_ = nullptr;
};

TEST_F(CreditsScreenTest, OpeningPlaysTheIntroListSavesTheStateAndStartsTheMovie) {
    WritePack(creditswriter::SampleCreditLines());
    struct Case {
        std::string movie;
        bool fromMenu;
        std::vector<std::string> calls;
        std::vector<std::string> shellCalls;
    };
    // Opened outside the menu, the credits stop the sounds first; opened from the menu they leave
    // them alone and resume the shell. The movie's name serves twice: "Crdt" gives the list
    // "Crdtfin" and, behind the host's "cd\", the path "Movies\Crdt.bik".
    const Case cases[] = {
        {"Crdt",
         false,
         {"stop sounds", "cursor off", "list Crdtfin clear", "pack outro.res", "movie cd\\Movies\\Crdt.bik"},
         {}},
        {"Titles",
         true,
         {"cursor off", "list Titlesfin clear", "pack outro.res", "movie cd\\Movies\\Titles.bik"},
         {"resume"}},
    };
    for (const Case& c : cases) {
        // The previous round's release left entries of its own. The smoothing and the background
        // are put back too, so that the false and the 0 checked below are the work of this
        // opening.
        host_.calls.clear();
        shell_.calls.clear();
        host_.smoothing = true;
        host_.background = 0xFF405060;
        CCreditsScreen* screen = OpenCredits(c.movie, c.fromMenu);
        EXPECT_EQ(host_.calls, c.calls) << c.movie;
        EXPECT_EQ(Calls(), c.shellCalls) << c.movie;
        EXPECT_FALSE(host_.smoothing);
        EXPECT_EQ(host_.background, 0u);
        EXPECT_FALSE(host_.cursorVisible);
        ASSERT_EQ(screen->GetEntries().size(), 2u);
        ASSERT_NE(screen->GetPagePanel(), nullptr);
        ASSERT_NE(screen->GetTitlePanel(), nullptr);
        // On the 800 x 600 screen the page is 780 x 300 and the title 780 x 30, with the title's
        // lower edge 10 pixels above the page.
        EXPECT_EQ(RectText(screen->GetPagePanel()->GetRect()), "10,150,790,450");
        EXPECT_EQ(RectText(screen->GetTitlePanel()->GetRect()), "10,110,790,140");
        // Both panels stay hidden until the first frame chooses a page.
        EXPECT_EQ(screen->GetPagePanel()->flags & CI3DSurface::kVisible, 0);
        EXPECT_EQ(screen->GetTitlePanel()->flags & CI3DSurface::kVisible, 0);
        EXPECT_FALSE(screen->IsFinished());
        // Takes the credits off again so that the next case opens over the bottom screen alone.
        ui_.PopToBottom();
    }
}

TEST_F(CreditsScreenTest, ATimedPageStaysItsTicksAndAScrollingPageRunsToItsEndBeforeTheNext) {
    WritePack(creditswriter::SampleCreditLines());
    CCreditsScreen* screen = OpenCredits("Crdt", false);
    CRichTextSurface* page = screen->GetPagePanel();
    CI3DSurface* title = screen->GetTitlePanel();

    // The 91-tick page, without a title.
    Frame(screen, 0.5f);
    // The number has already moved past the page being shown: it is 1 while entry 0 is on screen.
    // The page began at 0.5 and lasts 91 ticks, hence the change at 91.5.
    EXPECT_EQ(screen->GetCurrentEntry(), 1u);
    EXPECT_FLOAT_EQ(screen->GetNextChange(), 91.5f);
    EXPECT_NE(page->flags & CI3DSurface::kVisible, 0);
    EXPECT_EQ(title->flags & CI3DSurface::kVisible, 0);
    EXPECT_EQ(page->GetSpeed(), 0.0f);
    EXPECT_GT(page->GetTextLength(), 0);
    // The last frame of this loop is at 91, still short of 91.5, so the first page must hold
    // throughout.
    for (float t = 1.0f; t <= 91.5f; t += 1.0f) {
        Frame(screen, t);
        ASSERT_EQ(screen->GetCurrentEntry(), 1u) << t;
    }

    // The scrolling page: its whole height in 200 ticks, from below, with
    // its title drawn and shown.
    Frame(screen, 92.0f);
    ASSERT_EQ(screen->GetCurrentEntry(), 2u);
    // The speed is the panel's height in twips divided by the entry's 200 ticks.
    const float speed = static_cast<float>(page->HeightTwips()) / 200.0f;
    EXPECT_FLOAT_EQ(page->GetSpeed(), speed);
    // A scroll of minus one panel height puts the start of the text just below the panel, from
    // where it moves up.
    EXPECT_EQ(page->GetScroll(), -page->HeightTwips());
    EXPECT_NE(title->flags & CI3DSurface::kVisible, 0);
    // Counts the pixels in the title's text colour over its 780 x 30 area; the mask drops the top
    // byte. More than 20 of them means that text was really drawn and not just an empty panel
    // shown.
    int titlePixels = 0;
    for (int x = 0; x < 780; ++x)
        for (int y = 0; y < 30; ++y)
            titlePixels += (title->GetPixel(x, y) & 0xFFFFFF) == 0xFEFEFE ? 1 : 0;
    EXPECT_GT(titlePixels, 20);
    // 292 is 92 + 200: after the full duration the text has risen by one panel height, from minus
    // that height to about 0. The tolerance of 2 allows for rounding.
    Frame(screen, 292.0f);
    EXPECT_NEAR(page->GetScroll(), 0, 2);

    // The next change waits for the scrolling to end.
    float t = 292.0f;
    // From scroll 0 the text still has to run to its end, which takes a time depending on its
    // length. The limit of 5000 keeps the loop from running forever if the speed does not drop to
    // 0.
    while (page->GetSpeed() != 0.0f && t < 5000.0f) {
        ASSERT_FALSE(screen->IsFinished()) << t;
        t += 5.0f;
        Frame(screen, t);
    }
    // Tells a scroll that came to rest from a loop that merely reached its time limit.
    ASSERT_EQ(page->GetSpeed(), 0.0f);
    EXPECT_GT(page->GetScroll(), 0);
    EXPECT_FALSE(screen->IsFinished());
    // The stop and the finish fall in different frames: the frame that ends the scrolling leaves
    // the screen unfinished, and the next one finds no entry left and hides both panels.
    Frame(screen, t + 1.0f);
    EXPECT_TRUE(screen->IsFinished());
    EXPECT_EQ(page->flags & CI3DSurface::kVisible, 0);
    EXPECT_EQ(title->flags & CI3DSurface::kVisible, 0);
}

TEST_F(CreditsScreenTest, BothWaysOfEndingAfterTheMovieAndReleaseRestoresTheState) {
    struct Case {
        std::string movie;
        bool fromMenu;
        std::vector<int> answers;
        std::vector<std::string> shellCalls;
    };
    // Outside the menu the ending quits the network game and gives the screen below no answer.
    // From the menu it answers kBackToMenu; the "resume" there comes from the opening, since the
    // shell's list is cleared before it.
    const Case cases[] = {
        {"Crdt", false, {}, {"quit network game"}},
        {"Titles", true, {CCreditsScreen::kBackToMenu}, {"resume"}},
    };
    // No script: the credits are finished at once and end with the movie.
    WritePack({{false, "10", "lonely", ""}}, false);
    for (const Case& c : cases) {
        below_->answers.clear();
        shell_.calls.clear();
        // Not the host's default colour, so the check at the end can pass only if the release puts
        // back the value saved at opening.
        host_.background = 0xFF112233;
        host_.smoothing = true;
        // Frames 1 to 3 each use up one movie frame; the fourth finds none left and ends the
        // credits.
        host_.framesLeft = 3;
        CCreditsScreen* screen = OpenCredits(c.movie, c.fromMenu);
        EXPECT_TRUE(screen->GetEntries().empty());
        // Drops what the opening recorded, so the comparison below holds the ending alone: the
        // movie is closed first, then the closing list is played.
        host_.calls.clear();
        for (int i = 0; i < 3; ++i) {
            Frame(screen, static_cast<float>(i + 1));
            EXPECT_TRUE(screen->IsFinished());
            EXPECT_FALSE(screen->HasEnded());
        }
        Frame(screen, 4.0f);
        EXPECT_TRUE(screen->HasEnded());
        // The ending hides the screens, and they stay hidden until the credits are gone; the check
        // after the pop sees them visible again.
        EXPECT_FALSE(ui_.screensVisible);
        EXPECT_EQ(host_.calls, (std::vector<std::string>{"close movie", "list " + c.movie + "fout"}));
        // Further frames end nothing twice.
        Frame(screen, 5.0f);
        EXPECT_EQ(Calls(), c.shellCalls) << c.movie;
        // From the menu this update carries out the pop the credits asked for. In the other case
        // they are still on the stack, and PopToBottom has to remove them before the restored
        // state can be checked.
        ui_.Update();
        if (c.fromMenu) {
            EXPECT_EQ(below_->answers, c.answers);
            EXPECT_EQ(ui_.GetTopScreen(), below_);
        } else {
            ui_.PopToBottom();
        }
        EXPECT_TRUE(ui_.screensVisible);
        EXPECT_TRUE(host_.cursorVisible);
        EXPECT_TRUE(host_.smoothing);
        EXPECT_EQ(host_.background, 0xFF112233u);
    }
}

TEST_F(CreditsScreenTest, AClickEnterEscapeOrSpaceEndsAtOnceWithoutTheClosingList) {
    WritePack(creditswriter::SampleCreditLines());
    struct Case {
        const char* what;
        int key; // 0: a click
        bool fromMenu;
        bool ends;
    };
    const Case cases[] = {
        {"click", 0, true, true},  {"Enter", 13, true, true},     {"Escape", 27, false, true},
        {"Space", 32, true, true}, {"letter A", 65, true, false}, {"F1", 0x70, false, false},
    };
    for (const Case& c : cases) {
        below_->answers.clear();
        shell_.calls.clear();
        CCreditsScreen* screen = OpenCredits("Titles", c.fromMenu);
        // A single frame, with plenty of movie left, so an ending seen below comes from the input
        // and not from the movie running out.
        Frame(screen, 1.0f);
        host_.calls.clear();
        if (c.key == 0)
            ui_.OnLButtonDown(1, 400, 300);
        else
            ui_.OnKeyDown(c.key, 1, 0);
        // Asked before Update, which may pop and destroy the screen. After it, the pointer is only
        // compared with the top screen and not followed.
        EXPECT_EQ(screen->HasEnded(), c.ends) << c.what;
        ui_.Update();
        // From the menu the screen is popped; otherwise the game flow takes
        // the program back to the menu.
        EXPECT_EQ(screen == ui_.GetTopScreen(), !(c.ends && c.fromMenu)) << c.what;
        if (c.ends && c.fromMenu) {
            EXPECT_EQ(below_->answers, std::vector<int>{CCreditsScreen::kBackToMenu}) << c.what;
        }
        if (c.ends && !c.fromMenu) {
            EXPECT_EQ(Calls(), std::vector<std::string>{"quit network game"}) << c.what;
        }
        // The closing list's name ends in "fout", as in "list Titlesfout", so no call recorded
        // since the input may contain it.
        for (const std::string& call : host_.calls)
            EXPECT_EQ(call.find("fout"), std::string::npos) << c.what;
        // Limited to the popped screen, because closing the movie and showing the cursor again are
        // checked as effects of its release.
        if (c.ends && c.fromMenu) {
            EXPECT_FALSE(host_.movieOpen) << c.what;
            EXPECT_TRUE(host_.cursorVisible) << c.what;
        }
        ui_.PopToBottom();
    }
}

TEST_F(CreditsScreenTest, ScrollSpeedsStayFiniteForEveryDurationTheScriptCanHold) {
    struct Case {
        std::string line;
        bool scroll;
        float duration;
    };
    // Durations are brought within 1 to 65535 before the speed is worked out: 0, -5 and "nan"
    // become 1, and 1e30 becomes 65535. Dividing by the raw 0 or "nan" would give a speed that is
    // not finite.
    const Case cases[] = {
        {"#SCROLL 100 one T", true, 100.0f}, {"#Scroll 50 one\r", true, 50.0f},
        {"#scroll 0 one", true, 1.0f},       {"#scroll -5 one", true, 1.0f},
        {"#scroll nan one", true, 1.0f},     {"#scroll 1e30 one", true, 65535.0f},
        {"#page 12 one\r", false, 12.0f},
    };
    for (const Case& c : cases) {
        reswriter::ResPackWriter pack;
        // Short lines before it add nothing.
        pack.Add("credits.scr", std::string("\n#scroll\n#page 5\n") + c.line + "\n");
        // The resource's name has to match the third word of the script line, which is how an
        // entry names its page.
        pack.Add("one", creditswriter::WriteCreditsPage({"one"}));
        pack.WriteFile((dir_.path() / CCreditsScreen::kPackName).string());
        CCreditsScreen* screen = OpenCredits("Crdt", false);
        ASSERT_EQ(screen->GetEntries().size(), 1u) << c.line;
        EXPECT_EQ(screen->GetEntries()[0].page, "one") << c.line;
        // The first entry starts with the first frame, at 10, so the timed page of 12 ticks is due
        // to change at 22.
        Frame(screen, 10.0f);
        CRichTextSurface* page = screen->GetPagePanel();
        if (c.scroll) {
            EXPECT_FLOAT_EQ(page->GetSpeed(), page->HeightTwips() / c.duration) << c.line;
            EXPECT_TRUE(std::isfinite(page->GetSpeed()));
        } else {
            EXPECT_EQ(page->GetSpeed(), 0.0f) << c.line;
            EXPECT_FLOAT_EQ(screen->GetNextChange(), 10.0f + c.duration) << c.line;
        }
        ui_.PopToBottom();
    }
}

} // namespace
