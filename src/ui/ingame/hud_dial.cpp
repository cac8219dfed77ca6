/*
 * Connects mouse events on a HUD element to its hot areas, and applies turn, place and tint to its
 * figures. A press that hits an area marks the element handled and makes it the interface's
 * capture handler; ReleaseCapture gives that up again, but only while the element still holds it.
 */
#include "ui/ingame/hud_dial.h"

#include "foundation/vector_math.h"
#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/interface3d.h"

namespace hud {

int CaptureOnHotArea(CInterfaceElement& element, int x, int y) {
    const int area = element.HotAreaAt(x, y);
    // Area 0 is a real area, so only a negative result is a miss; it leaves the handled flag and
    // the capture as they were.
    if (area < 0)
        return -1;
    element.handled = true;
    if (CInterface3D* ui = element.GetInterface())
        ui->SetCaptureHandler(&element);
    return area;
}

int HandleOnHotArea(CInterfaceElement& element, int x, int y) {
    const int area = element.HotAreaAt(x, y);
    if (area >= 0)
        element.handled = true;
    return area;
}

int HandleWheelOnHotArea(CInterfaceElement& element, int x, int y) {
    return HandleOnHotArea(element, x, y);
}

bool ReleaseCapture(CInterfaceElement& element) {
    CInterface3D* ui = element.GetInterface();
    if (ui == nullptr || ui->GetCaptureHandler() != &element)
        return false;
    ui->SetCaptureHandler(nullptr);
    return true;
}

void TurnAboutZ(CI3DFigure& figure, float angle, float sign) {
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{0.0f, 0.0f, sign}, angle);
    figure.SetLocalOrientation(q);
}

void PlaceAt(CI3DFigure& figure, float x, float y, float z) {
    figure.SetScreenPosition(x, y, z);
}

void Tint(CI3DFigure& figure, float level) {
    figure.colour[0] = figure.colour[1] = figure.colour[2] = level;
}

} // namespace hud
