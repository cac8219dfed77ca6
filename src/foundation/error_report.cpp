#include "foundation/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void DefaultFatalHandler(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::exit(-1);
}

FatalHandler g_fatalHandler = DefaultFatalHandler;

std::string FormatV(const char* format, va_list args) {
    char buffer[kMaxReportLength + 1];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

FatalHandler SetFatalHandler(FatalHandler handler) {
    FatalHandler previous = g_fatalHandler;
    g_fatalHandler = handler ? handler : DefaultFatalHandler;
    return previous;
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    g_fatalHandler(text);
    // A handler that returns breaks its contract; never go on after a fatal error.
    std::exit(-1);
}

void DebugTrace(const char* format, ...) {
#ifdef MORVAITH_DEBUG_TRACE
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
#else
    (void)format;
#endif
}

void ThrowingFatalHandler(const std::string& text) { throw FatalReport(text); }
