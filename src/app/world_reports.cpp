#include "app/world_reports.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/replace_file.h"
#include "world/world_report.h"
#include "world/world_server.h"

namespace {

std::vector<std::pair<std::int32_t, std::string>>& Pending() {
    static std::vector<std::pair<std::int32_t, std::string>> pending;
    return pending;
}

} // namespace

void QueueWorldReport(std::int32_t tick, const std::string& path) {
    Pending().emplace_back(tick, path);
}

void WriteDueWorldReports(const CWorldServer& world) {
    auto& pending = Pending();
    if (pending.empty())
        return;
    std::string report;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->first > world.GetTickCount()) {
            ++it;
            continue;
        }
        if (report.empty())
            report = ServerWorldReport(world);
        std::string error;
        if (!ReplaceFileContents(it->second, report, &error))
            std::fprintf(stderr, "world report \"%s\": %s\n", it->second.c_str(), error.c_str());
        it = pending.erase(it);
    }
}

void ClearWorldReports() {
    Pending().clear();
}
