/*
 * Checks how a screen passes input, drawing and updates on to its handlers and children, and when
 * removed ones are deleted. The children and handlers write each call, and their own deletion,
 * into one shared log, so comparing the log proves both who was reached and in what order. Input
 * goes to the handlers first and then to the children in the order they were added, until one
 * reports it as handled. Drawing skips hidden children while updates reach them, and a removal
 * made during a walk takes the object off the list at once but deletes it only at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/interface_screen.h"

namespace {

using Log = std::vector<std::string>;

// Makes no screens: both factories answer null, as these tests need neither box nor tutorial.
class Shell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
};

// A child that records what reaches it and may consume input or run an action.
class Child : public CInterfaceElement {
public:
    Child(CInterface3D* owner, Log& log, std::string name, platform::PixelRect area)
        : CInterfaceElement(owner), log_(log), name_(std::move(name)) {
        bounds = area;
    }
    // Logged so that a test can tell the moment of deletion from the moment of removal.
    ~Child() override { log_.push_back(name_ + " deleted"); }
    void Show(bool show) override { log_.push_back(name_ + (show ? " show" : " hide")); }
    int Draw3D(CVisualizator*) override {
        log_.push_back(name_ + " draw3d");
        return 1;
    }
    void Draw2D() override { log_.push_back(name_ + " draw2d"); }
    void DrawTooltips() override { log_.push_back(name_ + " tooltips"); }
    void UpdateHover(int) override { log_.push_back(name_ + " hover"); }
    void Update() override { log_.push_back(name_ + " update"); }
    void Deactivate() override { log_.push_back(name_ + " deactivate"); }
    // The action runs before handled is written, so this object is still used after an action that
    // removes it. That works only because the screen puts off the deletion until its walk has
    // ended.
    void OnLButtonDown(int, int x, int y) override {
        log_.push_back(name_ + " ldown " + std::to_string(x) + "," + std::to_string(y));
        if (action)
            action();
        handled = consume;
    }
    // Leaves handled alone, so consume has no effect on double clicks and the next child under the
    // point gets them too.
    void OnLButtonDblClk(int, int, int) override { log_.push_back(name_ + " ldbl"); }
    void OnKeyDown(int key, int, int) override {
        log_.push_back(name_ + " key " + std::to_string(key));
        handled = consume;
    }
    int OnMouseWheel(int, int, int, int) override {
        log_.push_back(name_ + " wheel");
        return 0;
    }
    bool consume = false;
    std::function<void()> action;

private:
    Log& log_;
    std::string name_;
};

// Has no double-click override on purpose of the log: a double click shows up as "ldown", because
// the inherited operation passes it on to OnLButtonDown.
class Handler : public CInputHandler {
public:
    Handler(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Handler() override { log_.push_back(name_ + " deleted"); }
    void Deactivate() override { log_.push_back(name_ + " deactivate"); }
    void OnLButtonDown(int, int, int) override {
        log_.push_back(name_ + " ldown");
        handled = consume;
    }
    void OnKeyDown(int, int, int) override {
        log_.push_back(name_ + " key");
        handled = consume;
    }
    bool consume = false;

private:
    Log& log_;
    std::string name_;
};

class Screen : public CInterfaceScreen {
public:
    explicit Screen(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ui_.Create(shell_, 800, 600, dir_.path().string()); }
    // The screen takes ownership. The returned pointer is only for the test's use and is valid
    // until the child is deleted; the cast is correct because the object was created as a Child on
    // the same line.
    Child* AddChild(const std::string& name, platform::PixelRect r) {
        return static_cast<Child*>(screen_.AddChild(std::make_unique<Child>(&ui_, log_, name, r)));
    }
    Handler* AddHandler(const std::string& name) {
        return static_cast<Handler*>(screen_.AddHandler(std::make_unique<Handler>(log_, name)));
    }
    testsupport::TempDir dir_;
    Shell shell_;
    CInterface3D ui_;
    Log log_;
    // Declared last and therefore destroyed first: the children it owns still write their deletion
    // into log_, and it was built with a pointer to ui_.
    Screen screen_{&ui_};
};

TEST_F(ScreenTest, ClicksReachTheFirstChildUnderThePointUnlessAHandlerTakesThem) {
    Child* a = AddChild("a", {0, 0, 100, 100});
    AddChild("b", {50, 50, 150, 150});
    AddChild("hidden", {0, 0, 800, 600})->SetVisible(0, false);
    // The point lies in both a (0 to 100) and b (50 to 150). Neither consumes the click, so both
    // see it; the hidden child covers the whole area and gets nothing.
    screen_.OnLButtonDown(0, 60, 60);
    EXPECT_EQ(log_, (Log{"a ldown 60,60", "b ldown 60,60"}));
    EXPECT_FALSE(screen_.handled);
    log_.clear();
    a->consume = true;
    screen_.OnLButtonDown(0, 60, 60);
    EXPECT_EQ(log_, (Log{"a ldown 60,60"}));
    EXPECT_TRUE(screen_.handled);
    log_.clear();
    screen_.OnLButtonDown(0, 100, 100); // a's right and bottom edges are outside
    EXPECT_EQ(log_, (Log{"b ldown 100,100"}));
    log_.clear();

    // Added after the children and still asked before them; by consuming the click it keeps it
    // from a and b.
    Handler* h = AddHandler("h");
    h->consume = true;
    screen_.OnLButtonDown(0, 60, 60);
    EXPECT_EQ(log_, (Log{"h ldown"}));
    EXPECT_TRUE(screen_.handled);
    log_.clear();
    // A double click goes to the double-click operation, not the single one.
    h->consume = false;
    // a still has consume set from above, yet b is reached as well, since only the single click
    // and key operations report it.
    screen_.OnLButtonDblClk(0, 60, 60);
    EXPECT_EQ(log_, (Log{"h ldown", "a ldbl", "b ldbl"}));
    log_.clear();
    // The wheel answers 1 even when nobody took it.
    EXPECT_EQ(screen_.OnMouseWheel(0, 120, 700, 500), 1);
    // The point (700, 500) is outside a and b, and the child that does cover it is hidden.
    EXPECT_TRUE(log_.empty());
}

TEST_F(ScreenTest, KeysReachVisibleChildrenAnywhereAndDeactivateReachesAll) {
    AddChild("a", {0, 0, 10, 10});
    AddChild("hidden", {0, 0, 10, 10})->SetVisible(0, false);
    Child* c = AddChild("c", {500, 500, 510, 510});
    AddHandler("h");
    c->consume = true;
    // Keys have no position, so a and c both get this one although their areas are far apart. The
    // handler sees it first and lets it through.
    screen_.OnKeyDown(30, 1, 0);
    EXPECT_EQ(log_, (Log{"h key", "a key 30", "c key 30"}));
    EXPECT_TRUE(screen_.handled);
    log_.clear();
    // Neither being hidden nor c's consume setting stops this call, unlike the key before it.
    screen_.Deactivate();
    EXPECT_EQ(log_, (Log{"h deactivate", "a deactivate", "hidden deactivate", "c deactivate"}));
}

TEST_F(ScreenTest, PassesGoToVisibleChildrenAndUpdateToAll) {
    AddChild("a", {0, 0, 10, 10});
    AddChild("hidden", {0, 0, 10, 10})->SetVisible(0, false);
    // The null visualizator is harmless here because Child never looks at it.
    screen_.Draw3D(nullptr);
    screen_.Draw2D();
    screen_.DrawTooltips();
    screen_.UpdateHover(0);
    screen_.Update();
    screen_.Show(false);
    EXPECT_EQ(log_,
              (Log{"a draw3d", "a draw2d", "a tooltips", "a hover", "a update", "hidden update", "a hide"}));
    log_.clear();
    // Switches off the drawing and hover passes for all screens, while updates go on, even for the
    // hidden child.
    ui_.screensVisible = false;
    screen_.Draw3D(nullptr);
    screen_.Draw2D();
    screen_.DrawTooltips();
    screen_.UpdateHover(0);
    screen_.Update();
    EXPECT_EQ(log_, (Log{"a update", "hidden update"}));
}

TEST_F(ScreenTest, HiddenChildKeepsItsStoredPanelsWhenTheScreenIsShown) {
    // Unlike Child it keeps the inherited Show, which is what stores and restores the panel.
    class PanelChild : public CInterfaceElement {
    public:
        explicit PanelChild(CInterface3D* owner) : CInterfaceElement(owner) {
            panel = AddSurface(std::make_unique<CI3DSurface>(owner, 0, 0, 4, 4, 0, false));
        }
        CI3DSurface* panel;
    };
    auto* shown = static_cast<PanelChild*>(screen_.AddChild(std::make_unique<PanelChild>(&ui_)));
    auto* hidden = static_cast<PanelChild*>(screen_.AddChild(std::make_unique<PanelChild>(&ui_)));
    screen_.Show(false);
    EXPECT_TRUE(shown->panel->IsStored());
    EXPECT_TRUE(hidden->panel->IsStored());
    // Hidden only after its panel was stored, so the following Show(true) skips this child and
    // must leave the panel stored.
    hidden->SetVisible(0, false);
    screen_.Show(true);
    EXPECT_FALSE(shown->panel->IsStored());
    EXPECT_TRUE(hidden->panel->IsStored());
}

TEST_F(ScreenTest, ChildrenAndHandlersRemovedDuringAWalkLiveUntilItEnds) {
    Child* a = AddChild("a", {0, 0, 100, 100});
    Child* b = AddChild("b", {0, 0, 100, 100});
    AddChild("c", {0, 0, 100, 100});
    // a removes itself and b, and adds a new child, while the click runs.
    a->action = [&] {
        // The list goes from a, b, c to c alone and then to c, d. Deleting a at once would also
        // destroy this function object while it is running.
        screen_.RemoveChild(a);
        screen_.RemoveChild(b);
        AddChild("d", {0, 0, 100, 100});
        log_.push_back("a still here");
    };
    screen_.OnLButtonDown(0, 5, 5);
    // The walk went on by index: "c" moved to index 0, "d" is at index 1.
    EXPECT_EQ(log_, (Log{"a ldown 5,5", "a still here", "d ldown 5,5", "a deleted", "b deleted"}));
    // c and d are left. c missed the click because it had moved to index 0, which the walk had
    // already passed.
    EXPECT_EQ(screen_.GetChildCount(), 2u);
    log_.clear();

    Handler* h = AddHandler("h");
    Handler* g = AddHandler("g");
    (void)g;
    Child* c = static_cast<Child*>(screen_.GetChild(0));
    c->action = [&] { screen_.RemoveHandler(h); };
    screen_.OnLButtonDown(0, 5, 5);
    // The handler is gone from the list, and its deletion is the last log entry: it waits for the
    // whole click to end, not just for the handlers' part of it.
    EXPECT_EQ(screen_.GetHandlerCount(), 1u);
    EXPECT_EQ(log_.back(), "h deleted");
    log_.clear();
    // Outside a walk, a removal deletes at once.
    screen_.RemoveChild(c);
    EXPECT_EQ(log_, (Log{"c deleted"}));
}

} // namespace
