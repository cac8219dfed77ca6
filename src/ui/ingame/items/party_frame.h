// The decorative frame every party screen lays over its middle area: a tiled
// background, the edges and corners of four columns and the separator bars
// of three of them, all from the screen's main picture.
#pragma once

#include "ui/interface_element.h"

class CPartyFrame : public CInterfaceElement {
public:
    static constexpr int kSpriteCount = 31;
    // The sprites of the left column's bar, which SetBarRow moves.
    static constexpr int kBarLeft = 25;
    static constexpr int kBarRight = 26;

    explicit CPartyFrame(CInterface3D* owner) : CInterfaceElement(owner) {}

    // Makes the 31 sprites (once; a second call makes them again).
    void Build();
    // Moves the left column's bar to the rows y - 20 .. y + 20.
    void SetBarRow(int y);
};
