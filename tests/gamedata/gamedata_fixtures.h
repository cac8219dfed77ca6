// Shared by the game-data tests: packs written at test time, fatal reports
// turned into exceptions, and the console lines the game data writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "services/app_fakes.h"
#include "services/interface_host.h"
#include "services/log_channels.h"
#include "test_support.h"
#include "writers/res_writer.h"

namespace gamedatatest {

// Fatal reports throw FatalReport while it lives; console lines are kept.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        SetInterfaceHost(&host_);
    }
    void TearDown() override {
        SetInterfaceHost(nullptr);
        SetFatalHandler(previous_);
    }

    // Writes a pack of the entries into the test folder; returns the folder
    // as a resource path (ending in a separator).
    std::string WritePack(const std::string& packName,
                          const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
        reswriter::ResPackWriter pack;
        for (const auto& [name, bytes] : entries)
            pack.Add(name, bytes);
        pack.WriteFile(dir_.file(packName));
        return dir_.path().string() + "/";
    }

    // The text of the fatal report `f` makes, or "" when it makes none.
    template <class F> static std::string FatalText(F&& f) {
        try {
            f();
        } catch (const FatalReport& report) {
            return report.what();
        }
        return "";
    }

    std::vector<std::string> ConsoleLines() const { return host_.Messages(); }
    bool ConsoleHas(const std::string& part) const {
        for (const std::string& line : host_.Messages())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    void ClearConsole() { host_.texts.clear(); }

    testsupport::TempDir dir_;

private:
    FatalHandler previous_ = nullptr;
    testing::NiceMock<FakeInterfaceHost> host_;
};

} // namespace gamedatatest
