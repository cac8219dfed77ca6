/*
 * Draws the loaded map through the camera, first moving the camera to a start view when the map's
 * name differs from the one it was last placed for. The camera's matrix, eye, focus and
 * orientation are then copied into a frame view for the world to draw with.
 */
#include "app/zone_view.h"

#include "foundation/error_report.h"
#include "platform/window_messages.h"
#include "render/camera.h"
#include "render/d3d_visualizator.h"
#include "render/transform_library.h"
#include "terrain/terrain.h"
#include "world/world_client.h"
#include "world/world_client_draw.h"

// Relies on the checks in Draw, as the terrain is used here without a test.
void CZoneView::PlaceAtStartView(CWorldClient& world, CCamera& camera) {
    CTerrain& terrain = *world.GetTerrain();
    const std::string path = terrain.GetBaseName() + ".cam";
    if (camera.LoadPath(path, 0) && camera.GoToPathStart()) {
        camera.SetHeld(true);
        return;
    }
    const float w = terrain.GetMapWidth(), h = terrain.GetMapHeight();
    const Vector3 middle{w * 0.5f, h * 0.5f, world.GetGroundHeight(w * 0.5f, h * 0.5f)};
    // A 1000 by 1000 map with its middle at height 20 puts the eye at (500, 50, 320).
    const Vector3 eye{w * 0.5f, h * 0.05f, middle.z + h * 0.3f};
    camera.LookFromTo(eye, middle);
}

bool CZoneView::Draw(CWorldClient& world, CCamera& camera, CD3DVisualizator& device) {
    CTerrain* terrain = world.GetTerrain();
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (!terrain || !terrain->IsLoaded() || !library)
        return false;
    if (placedFor_ != terrain->GetBaseName()) {
        placedFor_ = terrain->GetBaseName();
        PlaceAtStartView(world, camera);
    }
    ClientFrameView view;
    CDXTransformLibrary::ViewMatrix(&view.view, camera);
    view.eye = camera.GetLocalPosition();
    view.focus = camera.GetFocusPoint();
    view.orientation = camera.GetLocalOrientation();
    const int drawn = world.Draw(device, view);
    if (drawn)
        platform::MarkZoneFrameDrawn();
    return drawn != 0;
}
