// Fatal error reporting and the silent trace.
//
// A fatal report formats its text, hands it to the fatal handler and never
// returns. The default handler shows the error box and exits with -1; tests
// install a handler that throws so that fatal paths can be checked.
#pragma once

#include <cstdint>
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
