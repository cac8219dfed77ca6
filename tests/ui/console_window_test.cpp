/*
 * Checks a console and a chat panel without a real window or network. The console tests share a
 * fixture that collects the lines the console runs; editing and scrolling keys go to OnKeyDown,
 * while text, Enter, Backspace and Escape go to OnChar. Console output is a capped list whose last
 * line stays open, so new text joins it until a line feed starts another. The chat panel gets its
 * text measure, its sender and the time in milliseconds from the tests, which makes wrapping and
 * expiry exact.
 */
#include <gtest/gtest.h>

#include "ui/console_window.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

class ConsoleTest : public testing::Test {
protected:
    ConsoleTest() : console([this](const std::string& line) { executed.push_back(line); }) {}

    void Type(const std::string& text) {
        for (char c : text)
            console.OnChar(static_cast<unsigned char>(c));
    }
    // The virtual key code of Enter equals the carriage return character, 13, so OnChar can take
    // it.
    void Enter(const std::string& text) {
        Type(text);
        console.OnChar(kVkReturn);
    }

    // Declared before console, so it is built first and destroyed last; the console's callback
    // appends to it.
    std::vector<std::string> executed;
    CConsoleWindow console;
};

// The default depth is 256. Of 300 lines the oldest 44, numbers 0 to 43, are dropped, and the open
// empty line counts towards the depth.
TEST_F(ConsoleTest, OutputDepthDropsTheOldest) {
    for (int i = 0; i < 299; ++i)
        console.AddText("line " + std::to_string(i) + "\n");
    // 299 lines and the empty line after the last line feed: 300 in all.
    ASSERT_EQ(console.GetLines().size(), 256u);
    EXPECT_EQ(console.GetLines().front(), "line 44");
    EXPECT_EQ(console.GetLines()[254], "line 298");
    EXPECT_EQ(console.GetLines().back(), "");
}

TEST_F(ConsoleTest, SmallerDepthKeepsTheNewest) {
    console.SetHistoryDepth(10);
    for (int i = 0; i < 20; ++i)
        console.AddText("\nnew " + std::to_string(i));
    ASSERT_EQ(console.GetLines().size(), 10u);
    EXPECT_EQ(console.GetLines().front(), "new 10");
    EXPECT_EQ(console.GetLines().back(), "new 19");
    // A smaller depth cuts the list at once, without waiting for more text: 17, 18 and 19 remain.
    console.SetHistoryDepth(3);
    EXPECT_EQ(console.GetLines().size(), 3u);
    EXPECT_EQ(console.GetLines().front(), "new 17");
}

TEST_F(ConsoleTest, FlushedTextJoinsTheLastLine) {
    console.AddText("abc");
    console.AddText("def\n");
    ASSERT_EQ(console.GetLines().size(), 2u);
    EXPECT_EQ(console.GetLines()[0], "abcdef");
    EXPECT_EQ(console.GetLines()[1], "");
}

// The scroll counts lines up from the newest. When lines arrive below a scrolled view it must grow
// by their number, or the text being read would slide away: 2 plus three line feeds gives 5.
TEST_F(ConsoleTest, ScrolledBackViewStaysOnItsLines) {
    for (int i = 0; i < 50; ++i)
        console.AddText("l" + std::to_string(i) + "\n");
    console.OnKeyDown(kVkPrior);
    console.OnKeyDown(kVkPrior);
    EXPECT_EQ(console.GetScroll(), 2);
    console.AddText("more"); // no new line: the view does not move
    EXPECT_EQ(console.GetScroll(), 2);
    console.AddText("\nx\ny\n"); // three new lines
    EXPECT_EQ(console.GetScroll(), 5);
    // Control is not released in this test, so End, Home and Page Down all act with it held. End
    // goes to the newest line, Home as far back as a full view allows, and Page Down then moves by
    // one whole view instead of one line.
    console.OnKeyDown(kVkControl);
    console.OnKeyDown(kVkEnd);
    EXPECT_EQ(console.GetScroll(), 0);
    console.OnKeyDown(kVkHome);
    EXPECT_EQ(console.GetScroll(), static_cast<int>(console.GetLines().size()) - console.GetVisibleLines());
    console.OnKeyDown(kVkNext);
    EXPECT_EQ(console.GetScroll(),
              static_cast<int>(console.GetLines().size()) - 2 * console.GetVisibleLines());
}

// The history keeps the newest 30 commands with the latest first: after "help" and cmd0 to cmd39
// it runs from cmd39 to cmd10. Down past the latest entry returns to an empty input.
TEST_F(ConsoleTest, EnterRunsTheLineAndKeepsHistory) {
    Enter("help");
    EXPECT_EQ(executed, (std::vector<std::string>{"help"}));
    EXPECT_EQ(console.GetInput(), "");
    ASSERT_GE(console.GetLines().size(), 1u);
    EXPECT_EQ(console.GetLines()[0], "> help");
    for (int i = 0; i < 40; ++i)
        Enter("cmd" + std::to_string(i));
    ASSERT_EQ(console.GetCommandHistory().size(), 30u);
    EXPECT_EQ(console.GetCommandHistory().front(), "cmd39");
    EXPECT_EQ(console.GetCommandHistory().back(), "cmd10");
    console.OnKeyDown(kVkUp);
    EXPECT_EQ(console.GetInput(), "cmd39");
    console.OnKeyDown(kVkUp);
    EXPECT_EQ(console.GetInput(), "cmd38");
    // The cursor lands behind the recalled text, ready for further typing.
    EXPECT_EQ(console.GetCursor(), 5);
    console.OnKeyDown(kVkDown);
    console.OnKeyDown(kVkDown);
    EXPECT_EQ(console.GetInput(), "");
}

TEST_F(ConsoleTest, UpWithEmptyHistoryLeavesInputEmpty) {
    console.OnKeyDown(kVkUp);
    EXPECT_EQ(console.GetInput(), "");
    console.OnKeyDown(kVkDown);
    EXPECT_EQ(console.GetInput(), "");
}

// The edits build on each other. Shift with Right moves the cursor to 5 while the anchor stays at
// 0, so "J" replaces "hello"; Delete then removes the blank after the cursor and Backspace the "J"
// before it.
TEST_F(ConsoleTest, EditingWithSelection) {
    Type("hello world");
    console.OnKeyDown(kVkHome);
    EXPECT_EQ(console.GetCursor(), 0);
    console.OnKeyDown(kVkShift);
    for (int i = 0; i < 5; ++i)
        console.OnKeyDown(kVkRight);
    // The console tracks Shift through its key events, so it must be released before the plain
    // editing that follows.
    console.OnKeyUp(kVkShift);
    EXPECT_EQ(console.GetAnchor(), 0);
    EXPECT_EQ(console.GetCursor(), 5);
    Type("J");
    EXPECT_EQ(console.GetInput(), "J world");
    console.OnKeyDown(kVkDelete);
    EXPECT_EQ(console.GetInput(), "Jworld");
    console.OnChar(kVkBack);
    EXPECT_EQ(console.GetInput(), "world");
    console.OnKeyDown(kVkLeft); // clamped at 0
    EXPECT_EQ(console.GetCursor(), 0);
    console.OnKeyDown(kVkControl);
    Type("x"); // no characters with Ctrl held
    console.OnKeyUp(kVkControl);
    EXPECT_EQ(console.GetInput(), "world");
    console.OnChar(kVkEscape);
    EXPECT_EQ(console.GetInput(), "");
}

// Sizes are clamped at both ends: 10 by 10 grows to the minimum and a width of 2000 shrinks to
// 800. A height of 150 shows (150 - 24) / 15 - 1 = 7 lines.
TEST_F(ConsoleTest, SizeLimitsAndVisibleLines) {
    console.SetPosition(ScreenRect{0, 0, 10, 10});
    EXPECT_EQ(console.Width(), CConsoleWindow::kMinWidth);
    EXPECT_EQ(console.Height(), CConsoleWindow::kMinHeight);
    console.SetPosition(ScreenRect{0, 0, 2000, 150});
    EXPECT_EQ(console.Width(), 800);
    EXPECT_EQ(console.GetVisibleLines(), (150 - 24) / 15 - 1);
}

TEST_F(ConsoleTest, DrawsBackgroundAndInputBand) {
    console.AddText("hello\n");
    // The fill differs from the background, so a pixel that Draw missed cannot pass for a drawn
    // one.
    std::vector<std::uint32_t> pixels(800 * 150, 0x12345678);
    PixelView view{reinterpret_cast<std::uint8_t*>(pixels.data()), 800 * 4, 800, 150, FormatX888()};
    console.Draw(view);
    EXPECT_EQ(view.Get(400, 5) & 0xFFFFFF, 0x282828u);   // output area
    EXPECT_EQ(view.Get(400, 145) & 0xFFFFFF, 0x282828u); // input band
    EXPECT_FALSE(console.IsDirty());
    // Only some pixel off the background colour is required, so the check does not depend on the
    // font's exact shapes.
    bool textDrawn = false;
    // "hello" sits one row above the empty newest line.
    for (int y = 150 - 61; y < 150 - 41 && !textDrawn; ++y)
        for (int x = 8; x < 60; ++x)
            if ((view.Get(x, y) & 0xFFFFFF) != 0x282828u)
                textDrawn = true;
    EXPECT_TRUE(textDrawn);
}

// ---- chat ----

// Ten virtual pixels per character.
int Measure(const std::string& s) {
    return static_cast<int>(s.size()) * 10;
}

// The digit is a set of bits: 1 blue, 2 green, 4 red, so 7 is white and 0 black. The marks
// themselves are not shown.
TEST(ChatPanel, ColourMarks) {
    std::vector<ChatPiece> p = CChatPanel::ParseColours("^4Danger ^7ahead");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].text, "Danger ");
    EXPECT_EQ(p[0].colour, 0x0000FFu); // red as a GDI value
    EXPECT_EQ(p[1].text, "ahead");
    EXPECT_EQ(p[1].colour, 0xFFFFFFu);
    p = CChatPanel::ParseColours("^1Blue");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].colour, 0xFF0000u);
    EXPECT_EQ(CChatPanel::ColourOfDigit(2), 0x00FF00u);
    EXPECT_EQ(CChatPanel::ColourOfDigit(0), 0u);
    // A caret before something other than a digit swallows that character and returns to white,
    // and a lone caret at the end vanishes. "^2x^zy^" therefore leaves a green "x" and a white
    // "y".
    p = CChatPanel::ParseColours("^2x^zy^");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].colour, 0x00FF00u);
    EXPECT_EQ(p[1].text, "y");
    EXPECT_EQ(p[1].colour, 0xFFFFFFu);
    EXPECT_EQ(CChatPanel::ParseColours("plain")[0].colour, 0xFFFFFFu);
}

// The 100 visible characters measure 1000 pixels and need two lines. The blank at the break is
// dropped, and the second line must stay red although its text holds no mark of its own.
TEST(ChatPanel, WrapsAtBlanksCarryingColours) {
    CChatPanel chat(Measure);
    // 70 characters of "word " (700 px) and then more: the wrap falls at a blank.
    std::string text = "^4";
    for (int i = 0; i < 20; ++i)
        text += "word ";
    chat.AddMessage(text, 0);
    ASSERT_EQ(chat.GetLines().size(), 2u);
    const ChatLine& first = chat.GetLines()[0];
    ASSERT_EQ(first.pieces.size(), 1u);
    EXPECT_LE(Measure(first.pieces[0].text), CChatPanel::kWrapWidth);
    EXPECT_EQ(first.pieces[0].text.back(), 'd'); // broken at a blank
    EXPECT_EQ(chat.GetLines()[1].pieces[0].colour, 0x0000FFu);
}

TEST(ChatPanel, WrapsLongWordsWithoutBlanks) {
    CChatPanel chat(Measure);
    chat.AddMessage(std::string(200, 'x'), 0);
    ASSERT_EQ(chat.GetLines().size(), 3u); // 78 + 78 + 44
    EXPECT_EQ(chat.GetLines()[0].pieces[0].text.size(), 78u);
    EXPECT_EQ(chat.GetLines()[2].pieces[0].text.size(), 44u);
}

TEST(ChatPanel, ReceivedTextsAreCapped) {
    CChatPanel chat(Measure);
    // A text without blanks loses nothing in wrapping, so the sum over all pieces is exactly the
    // length that was accepted.
    chat.AddMessage(std::string(100000, 'y'), 0);
    std::size_t total = 0;
    for (const ChatLine& l : chat.GetLines())
        for (const ChatPiece& p : l.pieces)
            total += p.text.size();
    EXPECT_EQ(total, CChatPanel::kMaxMessage);
}

TEST(ChatPanel, LinesExpireAfterTwentySeconds) {
    CChatPanel chat(Measure);
    chat.AddMessage("old", 1000);
    chat.AddMessage("new", 20000);
    // "old" is exactly 20000 ms old here and still stays; a line goes only once it is older than
    // that.
    chat.Expire(21000);
    EXPECT_EQ(chat.GetLines().size(), 2u);
    chat.Expire(26000); // "old" is 25 s old
    ASSERT_EQ(chat.GetLines().size(), 1u);
    EXPECT_EQ(chat.GetLines()[0].pieces[0].text, "new");
}

class RecordingSender : public IChatSender {
public:
    bool IsNetworkGame() override { return network; }
    void SendChat(const std::string& text) override { sent.push_back(text); }
    bool network = true;
    std::vector<std::string> sent;
};

// Follows one line from typing to sending: "hi all" loses its first and last character, and Enter
// sends "i al" and closes the input. The second line is dropped by Escape, so the sender still
// holds one text.
TEST(ChatPanel, InputLine) {
    RecordingSender sender;
    CChatPanel chat(Measure, &sender);
    chat.OpenInput();
    for (char c : std::string("hi all"))
        chat.OnChar(static_cast<unsigned char>(c), false);
    chat.OnKeyDown(kVkHome, false);
    chat.OnKeyDown(kVkDelete, false);
    EXPECT_EQ(chat.GetInput(), "i all");
    chat.OnKeyDown(kVkEnd, false);
    chat.OnChar(kVkBack, false);
    chat.OnChar('x', true); // ignored with Ctrl
    EXPECT_EQ(chat.GetInput(), "i al");
    chat.OnChar(kVkReturn, false);
    EXPECT_FALSE(chat.IsInputOpen());
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"i al"}));

    chat.OpenInput();
    for (int i = 0; i < 300; ++i)
        chat.OnChar('z', false);
    // The input must stay below 780 pixels, so the 78th character is refused, although a wrapped
    // chat line may hold 78.
    EXPECT_EQ(chat.GetInput().size(), 77u); // narrower than 780 px
    chat.OnChar(kVkEscape, false);
    EXPECT_FALSE(chat.IsInputOpen());
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST(ChatPanel, InputLimitedTo200Characters) {
    // At one pixel per character 300 would fit the width, so only the limit on the count can stop
    // the input. No sender is passed either, and Enter must still close the line.
    CChatPanel chat([](const std::string& s) { return static_cast<int>(s.size()); });
    chat.OpenInput();
    for (int i = 0; i < 300; ++i)
        chat.OnChar('z', false);
    EXPECT_EQ(chat.GetInput().size(), 200u);
    // Outside a network game nothing is sent.
    chat.OnChar(kVkReturn, false);
    EXPECT_FALSE(chat.IsInputOpen());
}

} // namespace
