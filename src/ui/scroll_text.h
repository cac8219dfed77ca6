// A long text in a rectangle with a vertical scroll bar at its right edge:
// the text is broken into words, laid out in lines of the rectangle's width
// and drawn justified (or left-aligned) into a text panel. Inline codes
// switch the font (BEL "F" digit) and the colour (BEL "C" and three bytes
// red, green, blue) and a line feed breaks the line. The bar's position is
// how far the text is scrolled up, in virtual units. The message log appends
// to it; appending shows the newest lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"
#include "ui/scroll_bar.h"

class ScrollText : public CScrollBar {
public:
    static constexpr int kDefaultFont = 1;
    static constexpr std::uint32_t kDefaultColour = 0xA7D7E4;
    static constexpr char kBel = 7;
    enum Alignment { kLeftAligned = 1, kJustified = 2 };

    struct Token {
        enum Kind { kFormat = 1, kWord = 2 };
        int kind = kWord;
        // Format tokens: the whole font and colour in effect after them.
        bool lineBreak = false;
        int font = kDefaultFont;
        std::uint32_t colour = kDefaultColour;
        // Word tokens.
        std::string text;
        int width = 0;
    };
    struct Line {
        int height = 0;
        int first = 0;
    };

    ScrollText(CInterface3D* owner, const std::string& text, int left, int top, int right, int bottom,
               float depth);

    void SetText(const std::string& text);
    // Shows the end of the text after appending.
    void AppendText(const std::string& text);
    void Layout(const platform::PixelRect& rect) override;
    int Draw3D(CVisualizator* device) override;

    // The next token of `text` from `start` into `token`; the position after
    // it, -1 at the end. A code cut short by the end of the text is returned
    // as it stands, never read beyond.
    static int NextToken(const std::string& text, int start, std::string& token);

    // Draws the text scrolled up by `offset` virtual units into the panel.
    void Redraw(int offset);

    void SetAlignment(int alignment) { alignment_ = alignment; }
    int GetAlignment() const { return alignment_; }
    const std::vector<Token>& GetTokens() const { return tokens_; }
    const std::vector<Line>& GetLines() const { return lines_; }
    const platform::PixelRect& GetTextArea() const { return textArea_; }
    // Codes dropped as malformed since construction.
    int GetDroppedCodes() const { return droppedCodes_; }

private:
    void Parse(const std::string& text);
    void LayOutLines();
    void FontHeights(int h[3]) const;

    platform::PixelRect textArea_;
    std::vector<Token> tokens_;
    std::vector<Line> lines_;
    int alignment_ = kJustified;
    int droppedCodes_ = 0;
};
