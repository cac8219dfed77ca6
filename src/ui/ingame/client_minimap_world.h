// IMinimapWorld over the program's client world: its units, lights and exit
// areas, the local player's lists, the campaign map list and the camera.
#pragma once

#include "ui/ingame/minimap_panel.h"

class CWorldClient;
class CWorldMapList;

class CClientMinimapWorld final : public IMinimapWorld {
public:
    // None of them is owned; all outlive this object. The camera may be null.
    CClientMinimapWorld(CWorldClient& world, const CWorldMapList& maps, CCamera* camera)
        : world_(world), maps_(maps), camera_(camera) {}

    std::string GetZoneName() override;
    bool FindZone(const std::string& zone, MinimapZone& out) override;
    CCamera* GetCamera() override { return camera_; }
    void GetVisibleUnits(std::vector<std::int32_t>& out) override;
    void GetListedObjects(std::vector<std::int32_t>& out) override;
    bool FindUnit(std::int32_t key, MinimapUnit& out) override;
    bool FindObjectPosition(std::int32_t key, Vector3& out) override;
    void GetLights(std::vector<Vector3>& out) override;
    void GetExits(std::vector<MinimapExit>& out) override;
    bool IsNetworkGame() override;

private:
    CWorldClient& world_;
    const CWorldMapList& maps_;
    CCamera* camera_;
};
