// A client world for the minimap's tests: zones of the map list, a camera
// the test owns, units, lights, exits and the player's two lists.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/ingame/minimap_panel.h"

namespace minimaptest {

// Serves the minimap's world interface from plain public members, so a test sets a field and the
// panel's next query sees it. The lookups by name or key copy the entry found into the caller's
// struct, and the list calls fill the caller's vector. Nothing is computed or cached between
// calls.
class FakeMinimapWorld : public IMinimapWorld {
public:
    std::string zone = "z1";
    std::map<std::string, MinimapZone> zones;
    // Borrowed: the test keeps the camera alive for as long as this world may hand it out, and
    // null is the state before a test sets one.
    CCamera* camera = nullptr;
    std::vector<std::int32_t> visible;
    std::vector<std::int32_t> listed;
    std::map<std::int32_t, MinimapUnit> units;
    std::map<std::int32_t, Vector3> objects;
    std::vector<Vector3> lights;
    std::vector<MinimapExit> exits;
    bool network = false;

    std::string GetZoneName() override { return zone; }
    // A miss returns false and leaves `out` as the caller had it.
    bool FindZone(const std::string& name, MinimapZone& out) override {
        auto it = zones.find(name);
        if (it == zones.end())
            return false;
        out = it->second;
        return true;
    }
    CCamera* GetCamera() override { return camera; }
    void GetVisibleUnits(std::vector<std::int32_t>& out) override {
        out.insert(out.end(), visible.begin(), visible.end());
    }
    void GetListedObjects(std::vector<std::int32_t>& out) override {
        out.insert(out.end(), listed.begin(), listed.end());
    }
    bool FindUnit(std::int32_t key, MinimapUnit& out) override {
        auto it = units.find(key);
        if (it == units.end())
            return false;
        out = it->second;
        return true;
    }
    bool FindObjectPosition(std::int32_t key, Vector3& out) override {
        auto it = objects.find(key);
        if (it == objects.end())
            return false;
        out = it->second;
        return true;
    }
    void GetLights(std::vector<Vector3>& out) override {
        out.insert(out.end(), lights.begin(), lights.end());
    }
    // Replaces what the vector held, unlike the unit, object and light lists, which append to it.
    void GetExits(std::vector<MinimapExit>& out) override { out = exits; }
    bool IsNetworkGame() override { return network; }
};

} // namespace minimaptest
