// The pages of a tutorial as its text entry ("tutorial <topic>") lists them.
// The first line is the tutorial's title key; every "#screen" line starts a
// page whose next line is the page's title key; inside a page "#position"
// places the window, "#rectangle" frames part of the screen and "#text"
// [icon] adds a paragraph whose key is the next line's first word. Words are
// split at blanks and tabs; a line whose first word begins with "##" is a
// comment. Map packs bring their own entries, so nothing here trusts the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TutorialTextItem {
    std::string textKey;
    // Empty: a paragraph without icon.
    std::string icon;
};

struct TutorialRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct TutorialPage {
    std::string titleKey;
    // The window in virtual-screen units.
    TutorialRect window{200, 50, 600, 560};
    // Whether "#position" gave a line count; without one the text decides
    // the window's height.
    bool lineCountGiven = false;
    int lines = 1;
    std::vector<TutorialRect> rectangles;
    std::vector<TutorialTextItem> items;
};

struct TutorialOutline {
    std::string titleKey;
    std::vector<std::string> pageTitleKeys;
};

// Where a paragraph goes in the text panel (panel-relative units).
struct TutorialItemPlace {
    TutorialRect text;
    // -1: no icon shown; else the icon's cell 0 .. 15.
    int cell = -1;
    int height = 0;
};

struct TutorialLayout {
    std::vector<TutorialItemPlace> items;
    // The window's bottom once the text is laid out.
    int bottom = 0;
};

namespace tutorial {

// The window is at least this wide, and at most this tall.
constexpr int kMinWindowWidth = 300;
constexpr int kMaxWindowHeight = 600;
constexpr int kLineHeight = 16;
// Title above and buttons below the text.
constexpr int kFrameHeight = 110;
constexpr int kMaxIcons = 16;
constexpr int kIconItemHeight = 80;
constexpr int kMaxLines = 100;
// Numbers of the entry are kept within this (they are screen positions).
constexpr int kCoordinateLimit = 100000;

TutorialOutline ReadOutline(const std::string& entry);
// False when the entry has no such page.
bool ReadPage(const std::string& entry, int page, TutorialPage& out);
// Lays the page's paragraphs out; `countLines` gives the number of lines a
// text key's paragraph wraps into at a width (1 .. kMaxLines).
TutorialLayout LayOut(const TutorialPage& page,
                      const std::function<int(const TutorialTextItem&, int width)>& countLines);
// A "tutor" entry's text: up to its first "#", trailing CR and LF removed.
std::string RecordText(const std::string& entry);

} // namespace tutorial
