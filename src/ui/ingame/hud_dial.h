// What the HUD's dial and strip panels share: the mouse rules over their hot
// areas (a press over one takes the mouse until the release; the pointer over
// one is the panel's, so its tooltip shows and the world does not see it),
// and the building of their flat sprites from "battle00".
#pragma once

#include "ui/interface_element.h"

class CI3DFigure;

namespace hud {

// The units the HUD's flat sprites are built in.
inline constexpr float kSpriteUnit = 100.0f;

// A left press: over any hot area the event is handled and the element
// holds the mouse. The area, -1 for none.
int CaptureOnHotArea(CInterfaceElement& element, int x, int y);
// The mouse over any hot area is handled. The area, -1 for none.
int HandleOnHotArea(CInterfaceElement& element, int x, int y);
// The wheel over any hot area is handled. The area, -1 for none.
int HandleWheelOnHotArea(CInterfaceElement& element, int x, int y);
// True when the element held the mouse; it holds it no longer.
bool ReleaseCapture(CInterfaceElement& element);

// A figure's turn about the z axis, (0, 0, 1) or (0, 0, -1) as `sign` says.
void TurnAboutZ(CI3DFigure& figure, float angle, float sign);
// The figure's place on the virtual screen, kept at its depth.
void PlaceAt(CI3DFigure& figure, float x, float y, float z);
void Tint(CI3DFigure& figure, float level);

} // namespace hud
