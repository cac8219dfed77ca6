/*
 * Calls the input handlers of a choice box and an edit line directly and checks the state and
 * pixels that follow. Each test first gets an 800 by 600 display from the fixture, then builds its
 * controls on the shared ui_, which also measures the text where a width matters. The handled flag
 * tells whether a control consumed the input, so tests clear it before a call. GetSelection and
 * GetChanged report a change once, and reading them clears it.
 */
#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"
#include "platform/window_messages.h"
#include "ui/choice_box.h"
#include "ui/i3d_surface.h"

namespace {

using paneltest::PanelTest;

// The initializer registers the environment before any test runs. GoogleTest owns and deletes the
// object, so the pointer is never used again.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

const platform::SurfacePixelFormat k32 = platform::FormatX888();

class TextControlTest : public PanelTest {
protected:
    void SetUp() override { Open(800, 600, &k32); }
    // Whether any pixel of the panel differs from its key colour.
    static bool Drawn(CI3DSurface& panel) {
        // The key colour is 0 here. The mask drops the top byte, which carries no colour in this
        // format.
        for (int y = 0; y < panel.GetHeight(); ++y)
            for (int x = 0; x < panel.GetWidth(); ++x)
                if ((panel.GetPixel(x, y) & 0xFFFFFF) != 0)
                    return true;
        return false;
    }
    static void Type(CEditLine& line, const std::string& text) {
        // Without the cast, a character above 127 would reach OnChar as a negative number where
        // char is signed.
        for (char c : text)
            line.OnChar(static_cast<unsigned char>(c), 1, 0);
    }
};

// The constructor's text is item 0, so with two added items three clicks give 1, 2 and 0. A null
// item is stored as an empty string.
TEST_F(TextControlTest, AChoiceBoxStepsThroughItsItemsAndWraps) {
    CChoiceBox box(&ui_, 100, 100, 300, 130, "low");
    box.AddItem("middle");
    box.AddItem(nullptr);
    int index = -1;
    EXPECT_TRUE(box.GetSelection(index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(box.GetSelection(index));
    EXPECT_TRUE(Drawn(*box.GetSurface(0)));
    for (int expected : {1, 2, 0}) {
        box.handled = false;
        box.OnLButtonDown(1, 150, 110);
        EXPECT_FALSE(box.handled); // later children under the point get the click too
        EXPECT_TRUE(box.GetSelection(index));
        EXPECT_EQ(index, expected);
    }
    box.OnLButtonDblClk(1, 150, 110); // not a second step
    EXPECT_FALSE(box.GetSelection(index));
    EXPECT_EQ(box.GetItems()[2], "");

    // Indices outside the list, a negative one too, show the first item.
    for (int i : {5, 3, -1, -1000000}) {
        // Moves away from item 0 first, so that falling back to it is a change GetSelection can
        // report. 3 is the first index past the end.
        box.SetIndex(1);
        box.SetIndex(i);
        EXPECT_TRUE(box.GetSelection(index));
        EXPECT_EQ(index, 0) << i;
    }
    box.SetIndex(2);
    EXPECT_FALSE(Drawn(*box.GetSurface(0))); // the empty item
}

// After SetText the first typed character replaces everything, but a navigation key in between
// ends that state: "Player", End, "x" gives "Playerx".
TEST_F(TextControlTest, TheFirstEditReplacesASetTextAndNavigationKeepsIt) {
    CEditLine line(&ui_, 100, 100, 400, 130);
    EXPECT_EQ(line.GetCaretX(), 0); // the caret of the empty line is drawn
    line.SetText("Player");
    EXPECT_EQ(line.GetCaret(), 6);
    EXPECT_TRUE(line.GetChanged());
    Type(line, "x");
    EXPECT_EQ(line.GetText(), "x");
    line.SetText("Player");
    line.OnKeyDown(platform::kVkEnd, 1, 0);
    Type(line, "x");
    EXPECT_EQ(line.GetText(), "Playerx");
    line.SetText("Player");
    line.OnKeyDown(platform::kVkLeft, 1, 0);
    EXPECT_EQ(line.GetCaret(), 5);
    EXPECT_EQ(line.GetText(), "Player");

    struct Step {
        int key;
        std::string text;
        int caret;
    };
    line.SetText("abc");
    line.OnKeyDown(platform::kVkHome, 1, 0);
    // The steps share one line, so their order matters. Keys with nothing to do, such as Backspace
    // at 0 or Right at the end, leave the text alone but are still consumed.
    const Step steps[] = {{platform::kVkRight, "abc", 1}, {platform::kVkDelete, "ac", 1},
                          {platform::kVkBack, "c", 0},    {platform::kVkBack, "c", 0},
                          {platform::kVkRight, "c", 1},   {platform::kVkRight, "c", 1},
                          {platform::kVkDelete, "c", 1},  {platform::kVkBack, "", 0}};
    for (const Step& s : steps) {
        line.handled = false;
        line.OnKeyDown(s.key, 1, 0);
        EXPECT_TRUE(line.handled);
        EXPECT_EQ(line.GetText(), s.text) << s.key;
        EXPECT_EQ(line.GetCaret(), s.caret) << s.key;
    }
    // Escape is left unhandled, so the line's owner can still react to it.
    line.handled = false;
    line.OnKeyDown(platform::kVkEscape, 1, 0);
    EXPECT_FALSE(line.handled);
    // A Backspace on a set text empties it.
    line.SetText("Player");
    line.OnKeyDown(platform::kVkBack, 1, 0);
    EXPECT_EQ(line.GetText(), "");
    // An inactive line ignores keys.
    line.SetText("abc");
    line.SetActive(false);
    line.OnKeyDown(platform::kVkBack, 1, 0);
    Type(line, "z");
    EXPECT_EQ(line.GetText(), "abc");
}

TEST_F(TextControlTest, CharactersAreFilteredByClassAndControlCharactersNeverEnter) {
    struct Case {
        int classes;
        std::string typed;
        std::string kept;
    };
    // The classes are bits: 1 digits, 2 letters and the blank, 4 other characters, 8 the point and
    // colon; 15 allows all four. The last literal is split because "\x07b" would be read as one
    // hex escape.
    const Case cases[] = {
        {1, "a1b2", "12"},
        {2, "a1 B.", "a B"},
        {8, "a.:1", ".:"},
        {4, "a!?\xE9", "!?\xE9"}, // above 127 is not a letter
        {15, "Ab 1.:!", "Ab 1.:!"},
        // Ctrl+G, tab, return, escape, backspace, and other control characters.
        {15, std::string("a\x07" "b\x01\x1F\t\r\x1B", 8), "ab"},
    };
    for (const Case& c : cases) {
        CEditLine line(&ui_, 100, 100, 700, 130);
        line.SetStyle(c.classes, false, 1, 50, 0xFFFFFF, 255);
        for (char ch : c.typed) {
            line.handled = false;
            line.OnChar(static_cast<unsigned char>(ch), 1, 0);
        }
        EXPECT_EQ(line.GetText(), c.kept) << c.classes;
    }
    // Nothing is typed while Ctrl is held.
    CEditLine line(&ui_, 100, 100, 700, 130);
    ui_.ctrlDown = true;
    Type(line, "a");
    ui_.ctrlDown = false;
    EXPECT_EQ(line.GetText(), "");
    line.handled = false;
    line.OnChar(7, 1, 0);
    EXPECT_FALSE(line.handled);
}

TEST_F(TextControlTest, TheMaximumLengthAndTheWidthLimitRefuseButConsumeTheKey) {
    // The line is wide enough for fifty narrow letters, so the limit of 50 refuses the next one,
    // not the width.
    CEditLine line(&ui_, 0, 100, 790, 130);
    const std::string fifty(50, 'i');
    Type(line, fifty);
    ASSERT_EQ(line.GetText(), fifty);
    // Clears the change left by typing, so the check below sees only the refused key.
    line.GetChanged();
    line.handled = false;
    line.OnChar('i', 1, 0);
    EXPECT_TRUE(line.handled);
    EXPECT_EQ(line.GetText(), fifty);
    EXPECT_FALSE(line.GetChanged());

    // A rectangle exactly as wide as "WW": the second W is refused.
    int w1 = 0, w2 = 0, h = 0;
    ui_.MeasureText("W", 1, w1, h);
    ui_.MeasureText("WW", 1, w2, h);
    ASSERT_GT(w1, 0);
    // The text must stay narrower than the rectangle: a width of w2 refuses the second W, and one
    // pixel more accepts it.
    CEditLine narrow(&ui_, 100, 100, 100 + w2, 130);
    Type(narrow, "WW");
    EXPECT_EQ(narrow.GetText(), "W");
    CEditLine wider(&ui_, 100, 100, 100 + w2 + 1, 130);
    Type(wider, "WW");
    EXPECT_EQ(wider.GetText(), "WW");
}

TEST_F(TextControlTest, TheCaretIsDrawnInItsColourAfterTheText) {
    CEditLine line(&ui_, 100, 100, 400, 130);
    // Style colours have red in the low byte, while the panel's pixels have it in the high one,
    // hence 0xFF0000 below.
    line.SetStyle(15, false, 1, 50, 0xFFFFFF, 0x0000FF); // red caret
    line.SetText("Hi");
    int w = 0, h = 0;
    ui_.MeasureText("Hi", 1, w, h);
    EXPECT_EQ(line.GetCaretX(), w);
    CI3DSurface* panel = line.GetSurface(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetPixel(w, 15) & 0xFFFFFF, 0xFF0000u);
    // Centred: shifted by half the free width.
    line.SetStyle(15, true, 1, 50, 0xFFFFFF, 0x0000FF);
    // The line is 300 wide, so a text of width 20 starts at 150 - 10 = 140 and its caret stands at
    // 160.
    EXPECT_EQ(line.GetCaretX(), w + 150 - w / 2);
    EXPECT_EQ(panel->GetPixel(line.GetCaretX(), 2) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
