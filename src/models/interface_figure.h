// Interface figures: pictures, frames, arrows and small models that the 3D
// interface places in front of the camera. The interface builds their meshes
// into the six own arrays or loads them from a figure image.
#pragma once

#include "models/figure.h"

class CMaterial;
class CTexture;

class CI3DFigure : public CCopiedFigure {
public:
    static constexpr int kKind = 67;
    static constexpr int kClassCode = 70;

    ~CI3DFigure() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CI3DFigure"; }
    int GetClassCode() const override { return kClassCode; }

    // The interface's own state (read and written by the interface only).
    int visible = 1;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float extra[3] = {0.0f, 0.0f, 0.0f};
    Matrix4 scale;
    CMaterial* material = nullptr;
    CTexture* texture = nullptr;
};
