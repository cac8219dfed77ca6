/*
 * Reads tutorial entries, a line-based text with "#" directives, and lays out their pages.
 * ReadOutline and ReadPage both split the entry into lines of words and find the pages with
 * PageStarts, so they agree on page numbers. LayOut then stacks a page's items, asking its caller
 * how many lines each text takes. RecordText works on the raw entry instead and needs none of
 * this.
 */
#include "ui/screens/tutorial_page.h"

#include <algorithm>
#include <charconv>

namespace {

using Words = std::vector<std::string>;

// The entry's lines as words, comment lines left out.
std::vector<Words> SplitLines(const std::string& entry) {
    std::vector<Words> lines;
    std::size_t start = 0;
    // The "<=" lets an empty entry, or the end after a final line break, still give one empty
    // line.
    while (start <= entry.size()) {
        std::size_t end = entry.find('\n', start);
        if (end == std::string::npos)
            end = entry.size();
        Words words;
        std::size_t i = start;
        while (i < end) {
            while (i < end && (entry[i] == ' ' || entry[i] == '\t' || entry[i] == '\r'))
                ++i;
            std::size_t j = i;
            while (j < end && entry[j] != ' ' && entry[j] != '\t' && entry[j] != '\r')
                ++j;
            if (j > i)
                words.push_back(entry.substr(i, j - i));
            i = j;
        }
        // Blank lines are kept because titles and text keys are found by their position after a
        // directive. A "##" line is dropped entirely, so it may stand between a directive and its
        // key.
        if (words.empty() || words[0].rfind("##", 0) != 0)
            lines.push_back(std::move(words));
        if (end == entry.size())
            break;
        start = end + 1;
    }
    return lines;
}

bool Is(const Words& line, const char* directive) {
    return !line.empty() && line[0] == directive;
}

std::string FirstWord(const std::vector<Words>& lines, std::size_t i) {
    // An index past the end gives an empty string, so a directive on the last line needs no check
    // by the caller.
    return i < lines.size() && !lines[i].empty() ? lines[i][0] : std::string();
}

// The words after the directive read as integers, up to the first that is
// not one, each kept within the coordinate limit.
std::vector<int> Numbers(const Words& line) {
    std::vector<int> numbers;
    for (std::size_t i = 1; i < line.size(); ++i) {
        long long value = 0;
        const char* first = line[i].data();
        const char* last = first + line[i].size();
        const auto result = std::from_chars(first, last, value);
        // std::from_chars leaves the value unchanged when it is out of range, so the limit is
        // chosen by the sign. "10 20 x 5" gives just 10 and 20.
        if (result.ec == std::errc::result_out_of_range) {
            value = first < last && *first == '-' ? -tutorial::kCoordinateLimit : tutorial::kCoordinateLimit;
        } else if (result.ec != std::errc() || result.ptr != last) {
            break;
        }
        numbers.push_back(static_cast<int>(
            std::clamp<long long>(value, -tutorial::kCoordinateLimit, tutorial::kCoordinateLimit)));
    }
    return numbers;
}

// The index of the line after the title line of each page.
std::vector<std::size_t> PageStarts(const std::vector<Words>& lines) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (Is(lines[i], "#screen")) {
            starts.push_back(i + 1);
            ++i; // the title line is never a page's start
        }
    return starts;
}

} // namespace

namespace tutorial {

TutorialOutline ReadOutline(const std::string& entry) {
    const std::vector<Words> lines = SplitLines(entry);
    TutorialOutline outline;
    outline.titleKey = FirstWord(lines, 0);
    // A page without a title still adds an empty key, which keeps the index equal to the page
    // number ReadPage takes.
    for (std::size_t start : PageStarts(lines))
        outline.pageTitleKeys.push_back(FirstWord(lines, start));
    return outline;
}

bool ReadPage(const std::string& entry, int page, TutorialPage& out) {
    const std::vector<Words> lines = SplitLines(entry);
    const std::vector<std::size_t> starts = PageStarts(lines);
    // A page that does not exist leaves out untouched.
    if (page < 0 || static_cast<std::size_t>(page) >= starts.size())
        return false;
    out = TutorialPage();
    out.titleKey = FirstWord(lines, starts[page]);
    const std::size_t body = starts[page] + 1;

    // The window: the next "#position" from here on, even one of a later page.
    for (std::size_t i = body; i < lines.size(); ++i) {
        if (!Is(lines[i], "#position"))
            continue;
        const std::vector<int> n = Numbers(lines[i]);
        if (n.size() >= 3) {
            TutorialRect& w = out.window;
            w.left = n[0];
            w.top = n[1];
            w.right = std::max(n[2], n[0] + kMinWindowWidth);
            // "#position 100 50 400 6" gives a count of 6. Without the fourth number the window is
            // sized for one line here, and LayOut works out the bottom from the text.
            out.lineCountGiven = lines[i].size() >= 5 && n.size() >= 4;
            // A count below one still leaves room for one line.
            out.lines = out.lineCountGiven ? std::max(n[3], 1) : 1;
            // Computed in 64 bits so that a huge line count reaches the cap below without
            // overflowing.
            const long long height = static_cast<long long>(kLineHeight) * out.lines + kFrameHeight;
            w.bottom = static_cast<int>(w.top + std::min<long long>(height, kMaxWindowHeight));
        }
        // Only the first "#position" counts: one with fewer than three numbers leaves the window
        // at its defaults.
        break;
    }

    for (std::size_t i = body; i < lines.size() && !Is(lines[i], "#screen"); ++i) {
        if (Is(lines[i], "#rectangle")) {
            const std::vector<int> n = Numbers(lines[i]);
            if (n.size() >= 4)
                out.rectangles.push_back(TutorialRect{n[0], n[1], n[2], n[3]});
        } else if (Is(lines[i], "#text")) {
            TutorialTextItem item;
            if (lines[i].size() >= 2)
                item.icon = lines[i][1];
            // The line after "#text" holds the key and is consumed here, so it is not read as a
            // directive. If it is blank or absent, the item is dropped.
            ++i;
            item.textKey = FirstWord(lines, i);
            if (!item.textKey.empty())
                out.items.push_back(std::move(item));
        }
    }
    return true;
}

TutorialLayout LayOut(const TutorialPage& page,
                      const std::function<int(const TutorialTextItem&, int width)>& countLines) {
    TutorialLayout layout;
    const int width = page.window.right - page.window.left;
    // Wide enough for any entry's paragraphs.
    long long y = 0;
    int icons = 0;
    for (const TutorialTextItem& item : page.items) {
        TutorialItemPlace place;
        // Items beyond the icon limit are laid out like those without an icon.
        const bool withIcon = !item.icon.empty() && icons < kMaxIcons;
        const int left = withIcon ? 90 : 15;
        const int top = static_cast<int>(std::min<long long>(y, kCoordinateLimit));
        // The rectangle is one line high and marks where the text begins; place.height holds the
        // full height.
        place.text = TutorialRect{left, top, width - 30, top + kLineHeight};
        // In a window 400 wide the text ends at 370, leaving 280 for an item with an icon and 355
        // for one without. Even an empty text takes one line.
        const int lines = std::clamp(countLines(item, width - 30 - left), 1, kMaxLines);
        place.height = kLineHeight * lines;
        if (withIcon) {
            place.cell = icons++;
            // A short text beside an icon still leaves room for the icon.
            place.height = std::max(place.height, kIconItemHeight);
        } else if (!item.icon.empty()) {
            ++icons;
        }
        y += place.height;
        layout.items.push_back(place);
    }
    // A given line count fixes the window's height; otherwise it grows with the items up to the
    // maximum.
    if (page.lineCountGiven)
        layout.bottom = page.window.bottom;
    else
        layout.bottom =
            page.window.top + static_cast<int>(std::min<long long>(kFrameHeight + y, kMaxWindowHeight));
    return layout;
}

std::string RecordText(const std::string& entry) {
    // Without a "#" the whole entry is the text. "Hello\r\n#x" gives "Hello"; trailing spaces
    // stay.
    std::string text = entry.substr(0, entry.find('#'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace tutorial
