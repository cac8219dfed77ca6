#include "models/interface_figure.h"

CI3DFigure::~CI3DFigure() {
    EmptyOwnArrays();
}

int CI3DFigure::Init() {
    CFigure::Init();
    visible = 1;
    colour[0] = colour[1] = colour[2] = 1.0f;
    extra[0] = extra[1] = extra[2] = 0.0f;
    scale = Matrix4{};
    material = nullptr;
    texture = nullptr;
    SetLocalPosition(Vector3{0.0f, 0.0f, 10.0f});
    SetLocalOrientation(kIdentityQuaternion);
    SetConstantColours(0xFF000000, 0xFF000000);
    return 1;
}

void CI3DFigure::Done() {
    material = nullptr;
    texture = nullptr;
    CCopiedFigure::Done();
}
