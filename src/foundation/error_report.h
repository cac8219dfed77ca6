// Fatal error reporting, the error box, the exceptions of the display layers
// and the silent trace.
//
// A fatal report formats its text, hands it to the fatal handler and never
// returns. The default handler shows the error box and exits with -1; tests
// install a handler that throws so that fatal paths can be checked.
#pragma once

#include "platform/message_box.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#define MORVAITH_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Longest text a fatal report shows; longer texts are cut.
constexpr std::size_t kMaxReportLength = 1023;

// Receives the finished text of a fatal report. It must not return normally:
// it either ends the process or throws.
using FatalHandler = void (*)(const std::string& text);

// Installs a new fatal handler and returns the previous one (never null; null
// restores the default).
FatalHandler SetFatalHandler(FatalHandler handler);

// Shows the box and ends the process with exit code -1.
[[noreturn]] void ReportError(const char* format, ...) MORVAITH_PRINTF(1, 2);

// Non-fatal diagnostic text; prints nothing in a release build.
void DebugTrace(const char* format, ...) MORVAITH_PRINTF(1, 2);

// Thrown by the fatal handler that tests install.
class FatalReport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fatal handler for tests: throws FatalReport with the text.
[[noreturn]] void ThrowingFatalHandler(const std::string& text);

// ---- display-layer results ----

// Result codes of the display layers keep the values of the DirectX results
// they stand for, so that reports read as they always have. The high bit marks
// a failure.
using DisplayResult = std::uint32_t;

inline bool IsFailure(DisplayResult result) {
    return (result & 0x80000000u) != 0;
}

// The description of a result code, ending with a line feed;
// "Unrecognized error value.\n" for a code not in the table.
const char* GetDirectXErrorText(DisplayResult result);

// Formats the message, appends " (0x%.8X) " and the code's description, cuts
// the whole to kMaxReportLength and reports it as ReportError does.
[[noreturn]] void ReportDirectXError(DisplayResult result, const char* format, ...) MORVAITH_PRINTF(2, 3);

// ---- exceptions ----

// A failure with a text, thrown by value and caught by reference.
class CGameException : public std::exception {
public:
    explicit CGameException(const char* format, ...) MORVAITH_PRINTF(2, 3);

    const char* GetMessage() const { return message_.c_str(); }
    const char* what() const noexcept override { return message_.c_str(); }

protected:
    CGameException() = default;
    std::string message_;
};

// A failure of the display layers; keeps the result code when one is given.
class CDXException : public CGameException {
public:
    explicit CDXException(const char* format, ...) MORVAITH_PRINTF(2, 3);
    // The text is built as in ReportDirectXError.
    CDXException(DisplayResult result, const char* format, ...) MORVAITH_PRINTF(3, 4);

    DisplayResult GetResult() const { return result_; }

private:
    DisplayResult result_ = 0;
};

// ---- the error box ----

// What the display layer does around a box. The display layer implements it
// and installs it with SetMessageBoxHost; without one, boxes are shown as they
// are.
class CMessageBoxHost {
public:
    virtual ~CMessageBoxHost() = default;
    // Makes the desktop visible when the game runs full screen; returns the
    // display's result (kept there as its last result), not a failure when
    // nothing was needed.
    virtual DisplayResult FlipToDesktop() = 0;
    virtual void SaveCursor() = 0;
    virtual void RestoreCursor() = 0;
};

// Installs the host (null removes it) and returns the previous one.
CMessageBoxHost* SetMessageBoxHost(CMessageBoxHost* host);

// The caption of every box: the window caption, set at start-up.
void SetMessageBoxCaption(const std::string& caption);
const std::string& GetMessageBoxCaption();

// Shows a box with the window caption: keeps the cursor, makes the desktop
// visible first, shows the text and puts the cursor back. A failed flip to
// the desktop is fatal ("Can't flip to GDI surface.\n"); that report shows
// its box without trying the flip again.
MessageBoxResult ShowMessageBox(const char* text, MessageBoxIcon icon,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok);

// ---- out of memory ----

// The new-handler: shows "Memory depleted" (after the same flip), then lets
// the allocation fail in the standard way (std::bad_alloc, or null from the
// nothrow forms).
void OnOutOfMemory();

// Installs OnOutOfMemory as the new-handler and returns the previous one.
std::new_handler InstallOutOfMemoryHandler();
