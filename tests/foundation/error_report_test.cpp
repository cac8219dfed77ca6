#include "foundation/error_report.h"

#include <gtest/gtest.h>

#include <string>

TEST(ErrorReport, FatalReportReachesTheInstalledHandlerCutToTheLimit) {
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    try {
        ReportError("CMappedFile::Open().\nUnable to open file \"%s\".\n", "a.res");
        FAIL() << "ReportError returned";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "CMappedFile::Open().\nUnable to open file \"a.res\".\n");
    }
    std::string longText(3000, 'x');
    try {
        ReportError("%s", longText.c_str());
    } catch (const FatalReport& report) {
        EXPECT_EQ(std::string(report.what()).size(), kMaxReportLength);
    }
    SetFatalHandler(previous);
}
