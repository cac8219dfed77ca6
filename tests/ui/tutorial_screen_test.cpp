// The tutorial window over a screen that records the results it gets, against
// a recording host (text entries, the tutorial key's name, the alpha
// reference) and a shell that binds key codes to actions.
#include "ui/screens/tutorial_screen.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/texture.h"
#include "services/settings.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "world/client_world_fixture.h"
#include "writers/tutorial_writer.h"

namespace {

using tutorialwriter::TutorialPageLines;
using tutorialwriter::WriteTutorialEntry;

// The map stands in for the game's text records: a test fills in entries under full names such as
// "tutorial camp" or "tutor p1". The alpha reference is a plain value plus a list of every write
// to it.
class RecordingHost : public ITutorialScreenHost {
public:
    bool FindTextEntry(const std::string& name, std::string& text) override {
        lookups.push_back(name);
        auto it = entries.find(name);
        if (it == entries.end())
            return false;
        text = it->second;
        return true;
    }
    // Only action 59 has a name, so a footer reading "Tutorial: F1" shows that the window asked
    // for exactly that action. The browsing test binds the same number to a key.
    std::string GetActionKeyName(int action) override { return action == 59 ? keyName : std::string(); }
    std::uint32_t GetAlphaReference() override { return alphaRef; }
    // Keeps both the current value and the order of the writes. A draw that changes the value and
    // puts it back leaves no trace in the value alone.
    void SetAlphaReference(std::uint32_t value) override {
        alphaRef = value;
        alphaSets.push_back(value);
    }
    std::map<std::string, std::string> entries;
    std::vector<std::string> lookups;
    std::string keyName;
    // Starts at neither 1 nor 9, the values the pulse test expects later, so finding 1 there means
    // the window wrote it.
    std::uint32_t alphaRef = 7;
    std::vector<std::uint32_t> alphaSets;
};

// Unknown texts come back empty and unbound keys give action 0. Both factories return null because
// the tests build the tutorial window themselves in OpenTutorial.
class KeyShell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    std::string GetText(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> texts;
    int GetKeyAction(int keyCode) override {
        auto it = bindings.find(keyCode);
        return it == bindings.end() ? 0 : it->second;
    }
    std::map<int, int> bindings;
};

// Bottom screen of the stack. It collects the code each closing window hands down, so a test can
// count the closings as well as check their value.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

// The interface over a started client world's managers (sprites are its
// figures) with fonts for the text panels.
class TutorialScreenTest : public clientworldtest::ClientWorldFixtureOn<testdevice::DeviceFixture> {
protected:
    // The order matters: the base fixture makes the world and the directory, the device must exist
    // before the world's graphics start on it, and the managers are taken from those graphics only
    // after that.
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would go on with a world that may not exist.
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 800;
        video.videoHeight = 600;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        // Adds the active bit to the flags that Create left, instead of replacing them.
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        world->InitGraphics(device_.GetDirect3DDevice());
        ui_.Create(shell_, 800, 600, dir.path().string());
        ASSERT_TRUE(ui_.fonts.Create(800));
        CClientGraphics& graphics = world->GetGraphics();
        // The interface works with the world's own managers, which is why TearDown closes the
        // screens before it resets the world.
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
        auto below = std::make_unique<Below>(&ui_);
        // The plain pointer is taken before the move empties the unique_ptr. It stays good as long
        // as the interface keeps this screen, so tests must not use it after TearDown.
        below_ = below.get();
        ui_.SetScreen(std::move(below));
    }
    void TearDown() override {
        // Undoes SetUp backwards: the screens hold figures and textures of the world's managers,
        // and the world's graphics were started on the device, so the device goes after both.
        ui_.CloseAllScreens();
        ui_.Destroy();
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }
    // Three pages "p1" .. "p3" with titles "First", "Second", "Third".
    void AddThreePages(const std::string& topic) {
        // "tutorial " entries hold the page structure and "tutor " entries the texts its keys
        // stand for. The keys t2 and t3 get no text, so the second and third pages are also shown
        // with a paragraph whose entry is not found.
        host_.entries["tutorial " + topic] = WriteTutorialEntry(
            "tt", {{"p1", {"#text", "t1"}}, {"p2", {"#text", "t2"}}, {"p3", {"#text", "t3"}}});
        // The line end here and the hash in "Second#" below must not reach the screen: the tests
        // expect "Basics" and "Second".
        host_.entries["tutor tt"] = "Basics\r\n";
        host_.entries["tutor p1"] = "First";
        host_.entries["tutor p2"] = "Second#";
        host_.entries["tutor p3"] = "Third";
        host_.entries["tutor t1"] = "Move the heroes.";
    }
    // The interface owns the window once it is pushed. The returned pointer is good only until
    // Settle removes a closed window or PopToBottom clears the stack, so read everything needed
    // before either call.
    CTutorialScreen* OpenTutorial(const std::string& name, bool script, int page) {
        CTutorialRequest request;
        request.isScriptHint = script;
        request.name = name;
        request.storedPage = page;
        auto screen = std::make_unique<CTutorialScreen>(&ui_, host_, request);
        CTutorialScreen* raw = screen.get();
        ui_.PushScreen(std::move(screen), false, false);
        return raw;
    }
    // Lets the manager close what asked to close; the screen is gone after.
    void Settle() { ui_.Update(); }
    static std::vector<std::string> Has(const std::vector<std::string>& drawn, const std::string& text) {
        std::vector<std::string> found;
        std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(found),
                     [&](const std::string& t) { return t == text; });
        return found;
    }
    // Gives an empty string both for an area that does not exist and for one without a tooltip, so
    // comparing with "" means that no tip is shown, whatever the reason.
    static std::string TipText(CTutorialScreen* screen, int area) {
        const CHotArea* hot = screen->GetHotArea(static_cast<std::size_t>(area));
        return hot != nullptr && hot->GetTooltip() != nullptr ? hot->GetTooltip()->FirstLineText()
                                                              : std::string();
    }
    // Clicks the middle of the area's bound, so the tests follow the layout without coordinates of
    // their own. The assertion leaves only this helper; the calling test runs on.
    void ClickArea(CTutorialScreen* screen, int area) {
        const CHotArea* hot = screen->GetHotArea(static_cast<std::size_t>(area));
        ASSERT_NE(hot, nullptr);
        const platform::PixelRect r = hot->GetBound();
        screen->OnLButtonDown(1, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
    RecordingHost host_;
    KeyShell shell_;
    Below* below_ = nullptr;
};

// Covers two ways to have nothing to show: "nothing" has no entry at all, while "bare" has a title
// and a text but no "#screen" line and therefore no page.
TEST_F(TutorialScreenTest, MissingEntriesAndEntriesWithoutPagesCloseAtOnceWithZero) {
    host_.entries["tutorial bare"] = "title_only\n#text\nkey\n";
    for (const std::string topic : {"nothing", "bare"}) {
        // Cleared in each round so that the single 0 expected below belongs to this topic and not
        // to the one before.
        below_->answers.clear();
        CTutorialScreen* screen = OpenTutorial(topic, false, 0);
        // The window has only asked to close at this point. It still exists until Settle, so its
        // state can be read here but not after.
        EXPECT_TRUE(screen->IsClosed()) << topic;
        EXPECT_TRUE(screen->GetPageTitles().empty()) << topic;
        Settle();
        EXPECT_EQ(below_->answers, std::vector<int>{0}) << topic;
        EXPECT_EQ(ui_.GetScreenCount(), 1u);
        // Nothing is remembered for a tutorial that never showed.
        EXPECT_EQ(ui_.tutorialHints.GetTopics().count(topic), 0u) << topic;
    }
}

TEST_F(TutorialScreenTest, PagesShowTheirNeighboursTitlesButtonsAndTheTutorialKey) {
    AddThreePages("camp");
    host_.keyName = "F1";
    shell_.texts["show_tutorial_key"] = "Tutorial:";
    struct Case {
        int page;
        bool previousShown;
        bool nextShown;
        float closeColour;
        std::vector<std::string> footer;
    };
    // The close button is at full colour only on the last page, where there is no next button; on
    // the others it has the same 0.6 as the previous button.
    const Case cases[] = {
        {0, false, true, 0.6f, {"Tutorial: F1", "Second"}},
        {1, true, true, 0.6f, {"First", "Tutorial: F1", "Third"}},
        {2, true, false, 1.0f, {"Second", "Tutorial: F1"}},
    };
    for (const Case& c : cases) {
        CTutorialScreen* screen = OpenTutorial("camp", false, c.page);
        ASSERT_FALSE(screen->IsClosed());
        EXPECT_EQ(screen->GetTitle(), "Basics");
        EXPECT_EQ(screen->GetPageTitles(), (std::vector<std::string>{"First", "Second", "Third"}));
        EXPECT_EQ(screen->GetPage(), c.page);
        const std::vector<CI3DFigure*>& sprites = screen->GetSprites();
        ASSERT_GE(sprites.size(), 5u);
        EXPECT_EQ(sprites[0]->argb, CTutorialScreen::kTopicBackdrop);
        EXPECT_EQ(sprites[2]->visible != 0, c.previousShown) << c.page;
        EXPECT_FLOAT_EQ(sprites[2]->colour[0], 0.6f);
        EXPECT_FLOAT_EQ(sprites[3]->colour[0], c.closeColour) << c.page;
        EXPECT_EQ(sprites[4]->visible != 0, c.nextShown) << c.page;
        // Drawn: page title, "title (n/3)", the paragraph, then the footer.
        const std::vector<std::string>& drawn = screen->GetDrawnTexts();
        ASSERT_GE(drawn.size(), 3u + c.footer.size());
        EXPECT_EQ(drawn[0], screen->GetPageTitles()[static_cast<std::size_t>(c.page)]);
        EXPECT_EQ(drawn[1], "Basics (" + std::to_string(c.page + 1) + "/3)");
        // Compares as many texts from the end as the case lists. On the first page that is the
        // last two, so a title wrongly drawn for a previous page would shift them and fail.
        EXPECT_EQ(std::vector<std::string>(drawn.end() - static_cast<long>(c.footer.size()), drawn.end()),
                  c.footer)
            << c.page;
        // Tooltips only on the buttons that are there.
        EXPECT_EQ(TipText(screen, 0), c.previousShown ? "tip 30101" : "");
        EXPECT_EQ(TipText(screen, 1), "tip 30100");
        EXPECT_EQ(TipText(screen, 2), c.nextShown ? "tip 30102" : "");
        // Destroys the window, so the sprite and text references taken above end here, and the
        // next page opens over the bottom screen alone.
        ui_.PopToBottom();
    }
    // Without a bound key the middle column stays empty.
    host_.keyName.clear();
    CTutorialScreen* screen = OpenTutorial("camp", false, 0);
    EXPECT_TRUE(Has(screen->GetDrawnTexts(), "Tutorial: F1").empty());
}

TEST_F(TutorialScreenTest, ButtonsAndKeysBrowseAndCloseRememberingThePagePerTopicAndScriptHint) {
    AddThreePages("camp");
    AddThreePages("hint");
    // Binds one key to the tutorial's action and another to an unrelated one, so the test can tell
    // "any bound key closes" from "the tutorial key closes".
    shell_.bindings[0x3B] = 59;
    shell_.bindings[0x3C] = 12;

    // Topic: next by click and Enter, back by click; Enter on the last page closes.
    CTutorialScreen* screen = OpenTutorial("camp", false, -1);
    // A stored page of -1 starts on the first page.
    EXPECT_EQ(screen->GetPage(), 0);
    // There is no previous page here, so the click must leave the page at 0 instead of going to
    // -1.
    ClickArea(screen, CTutorialScreen::kPreviousArea);
    EXPECT_EQ(screen->GetPage(), 0);
    ClickArea(screen, CTutorialScreen::kNextArea);
    EXPECT_EQ(screen->GetPage(), 1);
    ClickArea(screen, CTutorialScreen::kPreviousArea);
    EXPECT_EQ(screen->GetPage(), 0);
    // Two presses go from page 0 to 1 to 2. Reaching the last page does not close the window; only
    // the third press, made while already on it, does.
    screen->OnKeyDown(13, 1, 0x1C);
    screen->OnKeyDown(13, 1, 0x1C);
    EXPECT_EQ(screen->GetPage(), 2);
    EXPECT_FALSE(screen->IsClosed());
    // Unlike Enter, a click where the next button would be neither moves nor closes on the last
    // page.
    ClickArea(screen, CTutorialScreen::kNextArea);
    EXPECT_EQ(screen->GetPage(), 2);
    screen->OnKeyDown(13, 1, 0x1C);
    EXPECT_TRUE(screen->IsClosed());
    Settle();
    EXPECT_EQ(below_->answers, std::vector<int>{0});
    EXPECT_EQ(ui_.tutorialHints.GetTopics().at("camp"), 2);

    // Opening it again at the remembered page; Escape closes there.
    screen = OpenTutorial("camp", false, ui_.tutorialHints.GetTopics().at("camp"));
    EXPECT_EQ(screen->GetPage(), 2);
    ClickArea(screen, CTutorialScreen::kPreviousArea);
    screen->OnKeyDown(27, 1, 0x01);
    Settle();
    // The page on which the window closed replaces the remembered one: it opened on 2, went back
    // once and stored 1.
    EXPECT_EQ(ui_.tutorialHints.GetTopics().at("camp"), 1);

    // A script hint keeps its page apart from the topics; a key bound to
    // another action does nothing, the tutorial key closes.
    ui_.tutorialHints.SetScriptTutorialPage(0);
    screen = OpenTutorial("hint", true, 0);
    EXPECT_EQ(screen->GetSprites()[0]->argb, CTutorialScreen::kScriptBackdrop);
    ClickArea(screen, CTutorialScreen::kNextArea);
    // The first key is bound to action 12 and the second to nothing, which the shell answers with
    // 0; neither may close the window.
    screen->OnKeyDown(0x71, 1, 0x3C);
    screen->OnKeyDown(0x41, 1, 0x1E);
    EXPECT_FALSE(screen->IsClosed());
    // The shell knows only the exact code 0x3B, so the window has to drop the extra 0x4000 bit
    // before it asks for the action. Otherwise the lookup would give 0 and the window would stay
    // open.
    screen->OnKeyDown(0x70, 1, 0x3B | 0x4000);
    EXPECT_TRUE(screen->IsClosed());
    Settle();
    EXPECT_EQ(ui_.tutorialHints.GetScriptTutorialPage(), 1);
    // The script hint's page goes to its own slot: no topic named "hint" appears, and "camp" keeps
    // its 1.
    EXPECT_EQ(ui_.tutorialHints.GetTopics().count("hint"), 0u);
    EXPECT_EQ(ui_.tutorialHints.GetTopics().at("camp"), 1);

    // The close button; a stored page past the end starts on the last page.
    screen = OpenTutorial("camp", false, 40);
    EXPECT_EQ(screen->GetPage(), 2);
    ClickArea(screen, CTutorialScreen::kCloseArea);
    EXPECT_TRUE(screen->IsClosed());
    Settle();
    // One 0 for each of the four windows, closed in turn by Enter, Escape, the tutorial key and
    // the close button. The list is not cleared in between, so a window that answered twice would
    // show up here.
    EXPECT_EQ(below_->answers, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
}

TEST_F(TutorialScreenTest, TheWindowKeepsItsBoundsAndFollowsTheText) {
    host_.entries["tutor one"] = "One line.";
    host_.entries["tutor six"] = "Line one.\nLine two.\nLine three.\nLine four.\nLine five.\nLine six.";
    struct Case {
        std::vector<std::string> lines;
        TutorialRect window;
    };
    const Case cases[] = {
        // Narrower than 300: widened.
        {{"#position 100 100 250 2"}, {100, 100, 400, 100 + 32 + 110}},
        // 40 lines would reach 50 + 750: held at 600 below the top.
        {{"#position 10 50 600 40"}, {10, 50, 600, 650}},
        // A count below 1 counts as 1.
        {{"#position 10 50 600 0"}, {10, 50, 600, 50 + 16 + 110}},
        {{"#position 10 50 600 -30"}, {10, 50, 600, 50 + 16 + 110}},
        // Without a position the text decides: an icon paragraph of one line
        // takes 80, a plain one 16.
        {{"#text pic", "one", "#text", "one"}, {200, 50, 600, 50 + 110 + 80 + 16}},
    };
    for (const Case& c : cases) {
        // Each round overwrites the same entry, so the window must read it afresh when it opens.
        host_.entries["tutorial t"] = WriteTutorialEntry("tt", {{"p", c.lines}});
        CTutorialScreen* screen = OpenTutorial("t", false, 0);
        const TutorialRect& w = screen->GetPageData().window;
        // The bottom is read from the layout because the page's own window does not know the
        // text's height. In the last case the page reader's default ends at 560, while the layout
        // ends at 50 + 110 + 80 + 16 = 256.
        const int bottom = screen->GetLayout().bottom;
        EXPECT_EQ(w.left, c.window.left) << c.lines[0];
        EXPECT_EQ(w.top, c.window.top) << c.lines[0];
        EXPECT_EQ(w.right, c.window.right) << c.lines[0];
        EXPECT_EQ(bottom, c.window.bottom) << c.lines[0];
        // The text panel lies between the title and the buttons.
        ASSERT_GE(screen->GetSurfaceCount(), 3u);
        // The panel starts 55 below the top and ends 55 above the bottom, at least 1 high. The
        // first case gives 242 - 55 - 155 = 32, just its two lines of 16.
        EXPECT_EQ(screen->GetSurface(1)->GetRect().bottom - screen->GetSurface(1)->GetRect().top,
                  std::max(bottom - 55 - (w.top + 55), 1))
            << c.lines[0];
        // The buttons sit 10 above the bottom, spread by (W - 150) / 6.
        const int e = (w.right - w.left - 150) / 6;
        EXPECT_EQ(screen->GetHotArea(0)->GetBound().left, w.left + e);
        EXPECT_EQ(screen->GetHotArea(1)->GetBound().left, w.left + 3 * e + 50);
        EXPECT_EQ(screen->GetHotArea(2)->GetBound().left, w.left + 5 * e + 100);
        EXPECT_EQ(screen->GetHotArea(1)->GetBound().bottom, bottom - 10);
        ui_.PopToBottom();
    }
    // A six-line paragraph with an icon takes 96.
    host_.entries["tutorial t"] = WriteTutorialEntry("tt", {{"p", {"#text pic", "six"}}});
    CTutorialScreen* screen = OpenTutorial("t", false, 0);
    ASSERT_EQ(screen->GetLayout().items.size(), 1u);
    // Six lines of 16 are more than the 80 an icon paragraph takes at least, so here the text sets
    // the height.
    EXPECT_EQ(screen->GetLayout().items[0].height, 96);
    EXPECT_EQ(screen->GetLayout().bottom, 50 + 110 + 96);
}

TEST_F(TutorialScreenTest, IconsFillSixteenCellsAndTheSeventeenthParagraphHasNone) {
    // Thirty lines need 590, which stays under the limit of 600. The second rectangle has only
    // three numbers and is dropped, which leaves one frame.
    std::vector<std::string> lines{"#position 100 20 700 30", "#rectangle 10 10 100 100", "#rectangle 1 2 3"};
    for (int i = 0; i < 17; ++i) {
        lines.push_back("#text icon" + std::to_string(i));
        lines.push_back("k");
    }
    host_.entries["tutorial icons"] = WriteTutorialEntry("tt", {{"p", lines}});
    host_.entries["tutor k"] = "Text.";
    CTutorialScreen* screen = OpenTutorial("icons", false, 0);
    ASSERT_EQ(screen->GetIconSprites().size(), 16u);
    ASSERT_EQ(screen->GetRectangleSprites().size(), 1u);
    const std::vector<TutorialItemPlace>& items = screen->GetLayout().items;
    ASSERT_EQ(items.size(), 17u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(items[static_cast<std::size_t>(i)].cell, i);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].text.left, 90);
        // Each icon is textured from the icon canvas, not from the menu picture.
        CI3DFigure* icon = screen->GetIconSprites()[static_cast<std::size_t>(i)];
        EXPECT_NE(icon->texture, nullptr);
        EXPECT_NE(icon->texture, screen->GetPictures()[0]);
    }
    EXPECT_EQ(items[16].cell, -1);
    EXPECT_EQ(items[16].text.left, 15);
    // Sprites: the five fixed, the rectangle, then the icons.
    EXPECT_EQ(screen->GetSprites().size(), 5u + 1u + 16u);
    // Index 5 follows the five fixed sprites, so this checks that the frames come before the icons
    // in the list.
    EXPECT_EQ(screen->GetSprites()[5], screen->GetRectangleSprites()[0]);
    ui_.PopToBottom();

    // Two icons the packs lack paint their own cells white, 64 x 64 each at
    // (0, 0) and (0, 64), and nothing beside them.
    host_.entries["tutorial two"] =
        WriteTutorialEntry("tt", {{"p", {"#text nosuch1", "k", "#text nosuch2", "k"}}});
    screen = OpenTutorial("two", false, 0);
    ASSERT_EQ(screen->GetPictures().size(), 2u);
    // The first picture is the menu's and the second the canvas that holds this page's icons.
    CTexture* canvas = screen->GetPictures()[1];
    platform::SurfaceDesc desc;
    ASSERT_TRUE(canvas->Lock(&desc));
    // Reads one 16-bit texel. Rows are stepped by the pitch in bytes, which may be larger than the
    // width times two, so the width must not be used in its place.
    auto texel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(desc.memory) +
                                                       static_cast<std::ptrdiff_t>(y) * desc.pitch + 2 * x);
    };
    // Probes both corners of the two painted cells and the first texel past them: right of the
    // first, right of the second and below the second. The second cell lies under the first, so
    // the cells run downwards.
    const struct {
        int x, y;
        bool white;
    } texels[] = {{0, 0, true},   {63, 63, true},  {0, 64, true},   {63, 127, true},
                  {64, 0, false}, {0, 128, false}, {64, 64, false}, {255, 255, false}};
    // White has every bit set in a 16-bit texel, so the comparison does not depend on how the
    // colours share the bits. These checks do not end the test, so the Unlock below is always
    // reached.
    for (const auto& t : texels)
        EXPECT_EQ(texel(t.x, t.y) == 0xFFFF, t.white) << t.x << "," << t.y;
    canvas->Unlock();
}

TEST_F(TutorialScreenTest, FramesPulseFromOpaqueRedToClearGreyAndDrawingRestoresTheAlphaReference) {
    // The colour comes from the time alone. With a falling from 1 to 0, alpha is 255a, red runs
    // from 255 to 80 and grey rises as 80(1 - a), each cut to a whole number: at a = 0.5, 167.5
    // becomes 167.
    EXPECT_EQ(CTutorialScreen::PulseColour(0.0f), 0xFFFF0000u);
    // At pi/5 (as a float, a hair past it) the frame is clear; the grey parts
    // are truncated from just under 80.
    constexpr std::uint32_t kClear = 0x00504F4Fu;
    EXPECT_EQ(CTutorialScreen::PulseColour(std::numbers::pi_v<float> / 5.0f), kClear);
    // Half way: a = 0.5 gives alpha 127, red 167, grey 40.
    EXPECT_EQ(CTutorialScreen::PulseColour(std::numbers::pi_v<float> / 10.0f), 0x7FA72828u);

    host_.entries["tutorial r"] =
        WriteTutorialEntry("tt", {{"p", {"#rectangle 10 10 100 100", "#rectangle 200 200 300 300"}}});
    CTutorialScreen* screen = OpenTutorial("r", false, 0);
    ASSERT_EQ(screen->GetRectangleSprites().size(), 2u);
    // A new window starts its pulse at time 0, and both frames share it, so they have the same
    // colour before and after the step.
    for (CI3DFigure* frame : screen->GetRectangleSprites())
        EXPECT_EQ(frame->argb, 0xFFFF0000u);
    screen->AdvancePulse(std::numbers::pi_v<float> / 5.0f);
    for (CI3DFigure* frame : screen->GetRectangleSprites())
        EXPECT_EQ(frame->argb, kClear);
    // Bad frame times do not move the pulse.
    screen->AdvancePulse(-1.0f);
    // Not a number is tested apart from the negative time because it fails every ordinary
    // comparison, so a plain check for values below zero would let it through and spoil the pulse
    // for good.
    screen->AdvancePulse(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(screen->GetRectangleSprites()[0]->argb, kClear);

    // The reference is already 1 before anything was drawn with Draw3D, though the host began with
    // 7.
    EXPECT_EQ(host_.alphaRef, 1u);
    // A value from elsewhere, set after the window opened. The draw must put back this 9, which it
    // finds when it starts, and not the 7 from before the window; the cleared list then holds the
    // draw's writes only.
    host_.alphaRef = 9;
    host_.alphaSets.clear();
    screen->Draw3D(nullptr);
    EXPECT_EQ(host_.alphaSets, (std::vector<std::uint32_t>{1, 9}));
    EXPECT_EQ(host_.alphaRef, 9u);
}

} // namespace
