/*
 * Draws the scrollbar picture into a pixel buffer and packs it as a texture, and composes the
 * credits pack from two Rich Text pages and a script that lists them. WriteOutroPack creates the
 * folder first, then gathers the three entries and writes them in one go.
 */
#include "writers/sample_controls.h"

#include <filesystem>
#include <stdexcept>

#include "writers/mmp_writer.h"

namespace writers {

namespace {

// The right and bottom edges are left out. Nothing is clipped, so the rectangle must lie inside
// the 256 x 256 buffer.
void FillRect(std::vector<std::uint32_t>& p, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            p[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)] = colour;
}

} // namespace

std::vector<std::uint32_t> ScrollbarPixels() {
    std::vector<std::uint32_t> p(256u * 256u, 0x00000000u);
    FillRect(p, 8, 4, 32, 252, 0xFF3A2A1Au);   // track
    FillRect(p, 40, 8, 80, 120, 0xFFC8A060u);  // thumb
    // Painted after the thumb, so a rim 2 pixels wide of the thumb's colour stays visible around
    // it.
    FillRect(p, 42, 10, 78, 118, 0xFFE0C080u); // its bevel
    // The arrow, pointing down: a triangle narrowing towards row 176.
    for (int y = 128; y < 176; ++y) {
        // Integer division: row 128 gives 20, a span from 40 to 80, and row 173 gives 1. Rows 174
        // and 175 give 0 and draw nothing.
        const int half = (176 - y) * 20 / 48;
        FillRect(p, 60 - half, y, 60 + half, y + 1, 0xFFC8A060u);
    }
    return p;
}

void AddControlPictures(reswriter::ResPackWriter& textures) {
    MmpFile f;
    f.width = f.height = 256;
    f.format = kMmpFormat8888;
    f.levels = MipChain(ScrollbarPixels(), 256, 256, kMmpFormat8888, 1);
    textures.Add("Scrollbar.mmp", BuildMmp(f));
}

// Any number other than 1 returns the second page.
std::string SampleCreditsPage(int page) {
    if (page == 1)
        return "{\\rtf1\\ansi\\deff0"
               "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss Arial;}}"
               "{\\colortbl;\\red255\\green204\\blue102;\\red160\\green200\\blue255;}"
               "{\\*\\generator sample data}"
               "\\pard\\qc\\f1\\fs48\\b\\cf1 Morvaith\\b0\\par"
               "\\fs28\\cf2 The sample credits\\par"
               "\\par"
               "\\f0\\fs24\\cf1 Design\\line\\cf2\\i The developers\\i0\\par"
               "\\cf1 Programming\\line\\cf2 The developers\\par"
               "\\cf1 Pictures\\line\\cf2 The developers\\par}";
    return "{\\rtf1\\ansi"
           "{\\fonttbl{\\f0\\fmodern Courier New;}}"
           "\\pard\\qj\\fs24 Thank you for playing. This page is justified and long enough "
           "to wrap over several lines of the panel, so that the scrolling shows it line by line "
           "while the picture runs on behind it.\\par"
           "\\ql Braces \\{ and \\} and a backslash \\\\ stand as they are; "
           "caf\\'e9 and na\\u239\\'efve keep their accents.\\par"
           "\\qr\\ul The end\\ulnone\\par}";
}

std::string SampleCreditsScript() {
    // The page names here must match the entry names that WriteOutroPack gives the pages.
    return "#scroll 400 page1.rtf Credits\n#still 200 page2.rtf Thanks\n";
}

void WriteOutroPack(const std::string& resourcesFolder) {
    std::error_code ec;
    // A folder that already exists is no error. The error code overload lets a failure be thrown
    // as the runtime_error the header promises.
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create \"" + resourcesFolder + "\": " + ec.message());
    reswriter::ResPackWriter pack;
    pack.Add("credits.scr", SampleCreditsScript());
    pack.Add("page1.rtf", SampleCreditsPage(1));
    pack.Add("page2.rtf", SampleCreditsPage(2));
    pack.WriteFile((std::filesystem::path(resourcesFolder) / "outro.res").string());
}

} // namespace writers
