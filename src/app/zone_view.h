// The client world's zone on screen: the camera goes to the zone's start view
// once per loaded map, and each frame draws the zone from the camera.
#pragma once

#include <string>

class CCamera;
class CD3DVisualizator;
class CWorldClient;

class CZoneView {
public:
    // False (nothing drawn) without a loaded map or a device to draw with.
    bool Draw(CWorldClient& world, CCamera& camera, CD3DVisualizator& device);
    // The next map load places the camera again.
    void Forget() { placedFor_.clear(); }

private:
    // "camera/<map>.cam" when the zone has one; otherwise from above the
    // map's south edge toward its middle.
    void PlaceAtStartView(CWorldClient& world, CCamera& camera);

    std::string placedFor_;
};
