/*
 * Builds text snapshots of the server and client worlds by walking each object table once and
 * appending formatted lines to a string. Both snapshots share the zone, tick and position layout;
 * the server one goes on to ask each unit's server half for its brain state. Null entries are
 * skipped in both.
 */
#include "world/world_report.h"

#include <cstdio>

#include "ai/unit_logic.h"
#include "mapobjects/map_object.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"
#include "units/unit_stats.h"
#include "world/world_client.h"
#include "world/world_server.h"

std::string ServerWorldReport(const CWorldServer& world) {
    std::string out;
    // The map name stands in for an empty zone name, and a dash for both being empty, so the line
    // keeps its second field.
    const std::string& zone = world.GetZoneName().empty() ? world.GetMapName() : world.GetZoneName();
    out += "zone " + (zone.empty() ? std::string("-") : zone) + "\n";
    out += "tick " + std::to_string(world.GetTickCount()) + "\n";
    char line[256];
    for (const auto& [key, object] : world.GetObjects().GetMap()) {
        if (!object)
            continue;
        const Vector3 p = object->GetPosition();
        // No newline yet: a unit's fields may still follow on the same line.
        std::snprintf(line, sizeof line, "object %d %d %.3f %.3f %.3f", int(key), object->GetClassCode(),
                      double(p.x), double(p.y), double(p.z));
        out += line;
        auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
        if (CUnitServer* half = unit ? unit->GetServerUnitHalf() : nullptr) {
            ObjectParams params;
            // Parameters that cannot be read print as 0.00, so that figure alone does not prove a
            // dead unit.
            const double hp = ReadUnitParams(*unit, params) ? double(params.hitPoints) : 0.0;
            std::snprintf(line, sizeof line, " motivation %d action %d hp %.2f weapon %d",
                          int(half->GetLogic().GetCurrentKind()), int(half->GetLogic().GetActionState()), hp,
                          int(unit->GetCurrentWeapon()));
            out += line;
            // The posture the unit was asked to take (0 crawl .. 3 run).
            std::snprintf(line, sizeof line, " posture %d", int(unit->GetRequestedPosture()));
            out += line;
        }
        out += "\n";
    }
    return out;
}

std::string ClientWorldReport(const CWorldClient& world) {
    const std::string& map = world.GetLoadedMapPath();
    std::string out = "zone " + (map.empty() ? std::string("-") : map) + "\n";
    out += "tick " + std::to_string(world.GetTickCount()) + "\n";
    char line[160];
    for (const auto& [key, object] : world.GetObjects()) {
        if (!object || key < 1)
            continue;
        const Vector3 p = object->GetLocalPosition();
        // The newline is part of the format here, since nothing is added after the position.
        std::snprintf(line, sizeof line, "object %d %d %.3f %.3f %.3f\n", int(key), object->GetClassCode(),
                      double(p.x), double(p.y), double(p.z));
        out += line;
    }
    return out;
}
