/*
 * Checks how error messages are formatted, cut to a limit, looked up by code and delivered. The
 * delivery hooks (fatal handler, box function, display host and caption) are process-wide, so
 * tests that replace them put them back afterwards, mostly through the ErrorBoxTest fixture. With
 * the throwing handler a fatal report arrives as a FatalReport exception whose text can be
 * compared. Box tests log host calls and boxes into one shared record, which makes their order
 * testable. The final test keeps the default handler and therefore runs in a child process.
 */
#include "foundation/error_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

TEST(ErrorReport, FatalReportReachesTheInstalledHandlerCutToTheLimit) {
    // The default handler ends the process, so a throwing one takes its place here. The last
    // statement restores the old one, since later tests share the setting.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    try {
        ReportError("CMappedFile::Open().\nUnable to open file \"%s\".\n", "a.res");
        FAIL() << "ReportError returned";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "CMappedFile::Open().\nUnable to open file \"a.res\".\n");
    }
    // 3000 characters exceed the limit, so what() must hold exactly kMaxReportLength characters, a
    // count that leaves out the terminator.
    std::string longText(3000, 'x');
    try {
        ReportError("%s", longText.c_str());
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()).size(), kMaxReportLength);
    }
    SetFatalHandler(previous);
}

namespace {

// Adds a decimal number to the base: D(450) is 0x88760000 + 0x1C2 = 0x887601C2, the literal
// several tests below use.
constexpr std::uint32_t D(std::uint32_t n) {
    return 0x88760000u + n;
}

const char kUnknown[] = "Unrecognized error value.\n";

// The codes the table covers, as the design lists them.
std::vector<std::uint32_t> ListedCodes() {
    // The total is 149 codes: 9 here, 76 singles and 64 from the ranges (30 + 8 + 6 + 4 + 4 + 4 +
    // 8). CoversExactlyTheListedCodes asserts that number, so a code added to the table must be
    // added here and counted there.
    std::vector<std::uint32_t> codes = {0,           0x80004001u, 0x80004005u, 0x80070005u, 0x8007000Cu,
                                        0x8007000Eu, 0x80070015u, 0x8007001Eu, 0x80070057u};
    const std::uint32_t singles[] = {
        5,   10,  20,  40,  55,  90,  95,  100, 110, 120, 130, 145, 150, 160, 170, 180, 205,  210,  212,
        215, 220, 225, 230, 240, 250, 255, 260, 280, 290, 310, 316, 317, 320, 330, 335, 340,  350,  360,
        380, 382, 384, 387, 400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 510, 520, 537,  540,  591,
        630, 700, 701, 727, 728, 730, 731, 732, 734, 736, 737, 746, 747, 750, 773, 774, 2070, 2082, 2086};
    for (std::uint32_t n : singles)
        codes.push_back(D(n));
    const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
        {560, 589}, {710, 717}, {720, 725}, {739, 742}, {760, 763}, {2060, 2063}, {2072, 2079}};
    // Both ends belong to the range: {760, 763} adds four codes.
    for (auto [first, last] : ranges)
        for (std::uint32_t n = first; n <= last; ++n)
            codes.push_back(D(n));
    return codes;
}

// Codes whose text is their symbol.
bool HasSymbolText(std::uint32_t code) {
    // Meant for listed codes; an unlisted one such as D(702) would also give true. The four
    // exceptions lie inside the range but have a text in words.
    if (code >= D(700) && code <= D(774))
        return code != D(747) && code != D(760) && code != D(761) && code != D(773);
    // D(2060) to D(2063) are listed yet fall below this range, so their texts must not start with
    // D3DERR_.
    return code >= D(2070) && code <= D(2086);
}

struct BoxRecord {
    std::vector<std::string> events;
    std::string caption, text;
    MessageBoxIcon icon = MessageBoxIcon::Information;
    int boxes = 0;
};
// Global because RecordingBox is a plain function with no context argument. SetUp resets it, so
// events and counts do not carry over between tests.
BoxRecord g_box;

MessageBoxResult RecordingBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                              MessageBoxButtons buttons) {
    g_box.events.push_back("box");
    g_box.caption = caption;
    g_box.text = text;
    g_box.icon = icon;
    ++g_box.boxes;
    // The answer depends on the buttons, so a caller that gets Cancel shows that both the button
    // set and the result were passed through.
    return buttons == MessageBoxButtons::OkCancel ? MessageBoxResult::Cancel : MessageBoxResult::Ok;
}

// Logs into the same event list as RecordingBox, so one comparison proves the order of cursor,
// flip and box. Tests set flipResult to make the flip fail.
class FakeDisplayHost : public CMessageBoxHost {
public:
    DisplayResult flipResult = 0;
    int flips = 0;
    DisplayResult FlipToDesktop() override {
        ++flips;
        g_box.events.push_back("flip");
        return flipResult;
    }
    void SaveCursor() override { g_box.events.push_back("save cursor"); }
    void RestoreCursor() override { g_box.events.push_back("restore cursor"); }
};

// Replaces the box and the display host for one test.
class ErrorBoxTest : public testing::Test {
protected:
    void SetUp() override {
        g_box = BoxRecord{};
        previousBox_ = SetMessageBoxFunction(RecordingBox);
        // The hook keeps a pointer to a fixture member, so TearDown has to withdraw it before the
        // fixture is destroyed.
        previousHost_ = SetMessageBoxHost(&host_);
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        SetMessageBoxCaption("Morvaith");
    }
    void TearDown() override {
        SetMessageBoxFunction(previousBox_);
        SetMessageBoxHost(previousHost_);
        SetFatalHandler(previousHandler_);
        SetMessageBoxCaption("");
    }
    FakeDisplayHost host_;

private:
    MessageBoxFunction previousBox_ = nullptr;
    CMessageBoxHost* previousHost_ = nullptr;
    FatalHandler previousHandler_ = nullptr;
};

// Runs during static initialisation, so the lookup must work before main starts.
const std::string kSurfaceLost = GetDirectXErrorText(D(450));

} // namespace

TEST(DirectXErrorText, FixedRows) {
    // The whole code is compared, not its low part: 0 is known, while D(0) = 0x88760000 is not.
    // Two codes may share one text, as 0x8007000E and D(380) do.
    struct Case {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0, "No error.\n"},
        {1, kUnknown},
        {D(1), kUnknown},
        {0xFFFFFFFFu, kUnknown},
        {0x88760000u, kUnknown},
        {D(561),
         "The GUID passed to the DirectDrawCreate function is not a valid DirectDraw driver identifier\n"
         "Probably you have a wrong driver\n"},
        {D(760), "Previous scene has not been completed\nCall EndScene() first!\n"},
        {D(761),
         "Attempts to call rendering methods when a scene is not in progress!\nCall BeginScene() first.\n"},
        {0x8007000Eu, "DirectDraw does not have enough memory to perform the operation.\n"},
        {D(380), "DirectDraw does not have enough memory to perform the operation.\n"},
        {D(727), "D3DERR_TEXTURELOCKED\n"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetDirectXErrorText(c.code), c.text) << std::hex << c.code;
    EXPECT_NE(kSurfaceLost.find("surface"), std::string::npos);
}

TEST(DirectXErrorText, CoversExactlyTheListedCodes) {
    const std::vector<std::uint32_t> listed = ListedCodes();
    ASSERT_EQ(listed.size(), 149u);
    auto isListed = [&](std::uint32_t code) {
        return std::find(listed.begin(), listed.end(), code) != listed.end();
    };
    // Probes the listed codes plus their neighbours, so a surplus row in the table is noticed as
    // well as a missing one. The loops pass the highest listed codes of both families, D(2086) and
    // 0x80070057.
    std::vector<std::uint32_t> probe = listed;
    for (std::uint32_t n = 0; n <= 2200; ++n)
        probe.push_back(D(n));
    for (std::uint32_t n = 0; n <= 0x60; ++n)
        probe.push_back(0x80070000u + n);
    for (std::uint32_t code : probe) {
        const std::string text = GetDirectXErrorText(code);
        if (!isListed(code)) {
            EXPECT_EQ(text, kUnknown) << std::hex << code;
            continue;
        }
        EXPECT_NE(text, kUnknown) << std::hex << code;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << std::hex << code;
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        const bool symbol = text.rfind("D3DERR_", 0) == 0;
        EXPECT_EQ(symbol, HasSymbolText(code)) << std::hex << code;
    }
    const auto symbolTexts = std::count_if(listed.begin(), listed.end(), [](std::uint32_t code) {
        return std::string(GetDirectXErrorText(code)).rfind("D3DERR_", 0) == 0;
    });
    // 33 codes from D(700) to D(774), after the four exceptions, plus 11 from D(2070) to D(2086).
    EXPECT_EQ(symbolTexts, 44);
}

TEST_F(ErrorBoxTest, DirectXReportCarriesTheCodeAndItsText) {
    try {
        ReportDirectXError(0x887601C2u, "Can't lock surface.");
        FAIL() << "returned";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't lock surface. (0x887601C2) " + kSurfaceLost);
    }
    try {
        // The percent signs in the argument must come out unchanged, so the formatted message may
        // not serve as a format string again. The code is padded to eight digits.
        ReportDirectXError(0x1234u, "CTexture::Lock().\n%s\n", "%s%s%n");
        FAIL() << "returned";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()),
                  "CTexture::Lock().\n%s%s%n\n (0x00001234) Unrecognized error value.\n");
    }
    // The limit covers the complete report: a message that fills it leaves no room for the code
    // and its text.
    const std::string longText(2000, 'y');
    try {
        ReportDirectXError(0, "%s", longText.c_str());
        FAIL() << "returned";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()), std::string(kMaxReportLength, 'y'));
    }
}

TEST(Exceptions, TextsAndResults) {
    try {
        throw CGameException("Unable to load %s.", "map.mpr");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to load map.mpr.");
    }
    try {
        throw CDXException(0x887601C2u, "CDXDirectDrawSurface::Lock().\n");
    } catch (const CGameException& e) {
        // Caught through the base class, the object must still be a CDXException; otherwise this
        // cast throws std::bad_cast.
        const auto& dx = dynamic_cast<const CDXException&>(e);
        EXPECT_EQ(dx.GetResult(), 0x887601C2u);
        EXPECT_EQ(std::string(dx.GetMessage()),
                  "CDXDirectDrawSurface::Lock().\n (0x887601C2) " + kSurfaceLost);
    }
    // Without a result code GetResult gives 0, and no code or "No error." text is appended.
    const CDXException plain("no result %d", 7);
    EXPECT_EQ(plain.GetResult(), 0u);
    EXPECT_STREQ(plain.GetMessage(), "no result 7");
    const CDXException longOne("%s", std::string(5000, 'z').c_str());
    EXPECT_EQ(std::string(longOne.what()).size(), kMaxReportLength);
}

TEST_F(ErrorBoxTest, TheBoxFlipsToTheDesktopAndKeepsTheCursor) {
    EXPECT_EQ(ShowMessageBox("Quit?", MessageBoxIcon::Warning, MessageBoxButtons::OkCancel),
              MessageBoxResult::Cancel);
    EXPECT_EQ(g_box.events, (std::vector<std::string>{"save cursor", "flip", "box", "restore cursor"}));
    EXPECT_EQ(g_box.caption, "Morvaith");
    EXPECT_EQ(g_box.text, "Quit?");
    EXPECT_EQ(g_box.icon, MessageBoxIcon::Warning);

    // Without a display layer the box is simply shown.
    SetMessageBoxHost(nullptr);
    g_box.events.clear();
    ShowMessageBox("Plain", MessageBoxIcon::Information);
    EXPECT_EQ(g_box.events, (std::vector<std::string>{"box"}));
}

namespace {
// Behaves as the real handler does up to the exit: shows the box, then throws.
void BoxThenThrow(const std::string& text) {
    // Called while the outer ShowMessageBox is still handling its failed flip, so this nested box
    // must skip the flip or it would fail again.
    ShowMessageBox(text.c_str(), MessageBoxIcon::Error);
    throw FatalReport(text);
}
} // namespace

TEST_F(ErrorBoxTest, AFailedFlipIsFatalAndItsBoxDoesNotFlipAgain) {
    SetFatalHandler(BoxThenThrow);
    // The top bit is set, which marks a failure; the value 1 used further down has it clear.
    host_.flipResult = 0x887601C2u;
    try {
        ShowMessageBox("Something", MessageBoxIcon::Error);
        FAIL() << "returned";
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't flip to GDI surface.\n (0x887601C2) " + kSurfaceLost);
    }
    // The one box is the nested error box. The handler throws before the outer "Something" can be
    // shown.
    EXPECT_EQ(host_.flips, 1);
    EXPECT_EQ(g_box.boxes, 1);
    EXPECT_EQ(g_box.text, "Can't flip to GDI surface.\n (0x887601C2) " + kSurfaceLost);
    // A success code other than 0 is no failure; the next box flips again.
    host_.flipResult = 1;
    // The earlier call was left by an exception, so the suppression of the flip must be undone on
    // that path too.
    ShowMessageBox("Again", MessageBoxIcon::Error);
    EXPECT_EQ(host_.flips, 2);
    EXPECT_EQ(g_box.text, "Again");
}

TEST_F(ErrorBoxTest, OutOfMemoryShowsTheBoxThenFailsTheAllocation) {
    const std::new_handler previous = InstallOutOfMemoryHandler();
    EXPECT_EQ(std::get_new_handler(), &OnOutOfMemory);
    // operator new keeps calling its handler until memory is found or the handler leaves, so
    // throwing std::bad_alloc is what ends the retries.
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    std::set_new_handler(previous);
    EXPECT_EQ(g_box.events, (std::vector<std::string>{"save cursor", "flip", "box", "restore cursor"}));
    EXPECT_EQ(g_box.text, "Memory depleted");
    EXPECT_EQ(g_box.caption, "Morvaith");
    EXPECT_EQ(g_box.icon, MessageBoxIcon::Error);
}

TEST(ErrorReportDeathTest, TheDefaultHandlerShowsTheTextAndExitsWithMinusOne) {
    // The threadsafe style starts the test binary afresh for the child. The dummy video driver is
    // set before that, so no display is needed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // An exit status keeps the low eight bits, so -1 is seen as 255. The pattern is matched
    // against the child's stderr.
    EXPECT_EXIT(
        {
            SetMessageBoxCaption("Morvaith");
            ReportError("CMappedFile::Open().\nUnable to open file \"%s\".\n", "x.res");
        },
        testing::ExitedWithCode(255),
        "Morvaith: CMappedFile::Open\\(\\)\\.\nUnable to open file \"x\\.res\"\\.");
}
