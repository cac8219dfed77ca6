// Interface figures: pictures, frames, arrows and small models that the 3D
// interface places in front of the camera. The interface builds their meshes
// into the six own arrays or loads them from a figure image.
//
// Placement works on the 800 x 600 virtual screen: a point (x, y) at depth z
// lies at ((x / 400 - 1) k z, (y / 400 - 0.75) k z, z) in camera space, k
// the tangent of half the interface camera's field of view. The builders
// take rectangles of that screen and rectangles of pixels of a 256 x 256
// picture, and a divisor s: the mesh is built in screen units / s and the
// figure's scale brings it back, so controls can rebuild it cheaply.
// Picture rows count from the top and a pixel row py is the texture's
// v = 1 - py / 256: interface pictures are kept with their bottom row first.
#pragma once

#include <cstdint>

#include "models/figure.h"

class CMaterial;
class CTexture;
class CVisualizator;

// The half width of the interface camera's view at depth 1.
inline constexpr float kInterfaceViewFactor = 0.48157462f;

// Bits of the figure's flags word the interface uses: draw the ARGB colour
// instead of the texture (the figure's constant colours).
inline constexpr std::int32_t kI3DSolidColour = kFigureConstantColours;

class CI3DFigure : public CCopiedFigure {
public:
    static constexpr int kKind = 67;
    static constexpr int kClassCode = 70;
    // The 16-bit corner and index numbers limit a built mesh.
    static constexpr int kMaxCorners = 65535;

    ~CI3DFigure() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CI3DFigure"; }
    int GetClassCode() const override { return kClassCode; }

    // Placement on the virtual screen.
    void SetScreenPosition(float x, float y, float z);
    // The inverse; a figure at depth 0 reports (0, 0, 0).
    void GetScreenPosition(float* x, float* y, float* z) const;
    void SetScale(float s);
    void SetScaleY(float s);
    float GetScale() const { return scale(0, 0); }

    // Draws the figure with its texture (or its ARGB colour while
    // kI3DSolidColour is set), its colour as the device's ambient colour and
    // its blend mode. Nothing while hidden.
    int Draw(CVisualizator* device);

    // Mesh builders. Each replaces the whole mesh and places and scales the
    // figure; false (and an empty mesh) when the numbers make no mesh: a
    // divisor or depth of 0, no cells, too few points, or more corners than
    // 16-bit numbers reach. Texture rectangles are in pixels of the picture.
    bool BuildQuad(float z, float s, float x1, float y1, float x2, float y2, float tx1, float ty1, float tx2,
                   float ty2);
    bool BuildGrid(float z, float s, float x1, float y1, float x2, float y2, float tx1, float ty1, float tx2,
                   float ty2, int columns, int rows);
    bool BuildFrame(float z, float s, float x1, float y1, float x2, float y2, float border, float tx1,
                    float ty1, float tx2, float ty2);
    bool BuildPictureFrame(float z, float s, float x1, float y1, float x2, float y2, float border, float tx1,
                           float ty1, float tx2, float ty2);
    bool BuildDisc(float z, float s, float cx, float cy, float radius, int count, float tu, float tv,
                   float tr);
    bool BuildRing(float z, float s, float cx, float cy, float radius, int segments, float width, float tx1,
                   float ty1, float tx2, float ty2);
    bool BuildTriangle(float z, float s, float x0, float y0, float x1, float y1, float x2, float y2,
                       float tu0, float tv0, float tu1, float tv1, float tu2, float tv2);

    // Raw mesh operations for controls that fill the arrays themselves.
    void PrepareMesh();
    // n position blocks: z = 0 and w = 1, x and y left to the caller.
    void SetVertexBlockCount(int n);
    void SetTexCoordCount(int n);
    void SetTriangleIndexCount(int n);
    // n corners, each with normal 0.
    void SetCornerCount(int n);
    // Publishes the arrays to the draw description and updates the bounds.
    void CommitMeshArrays();
    // Empties every array of the mesh and publishes that.
    void ClearMesh();

    // A texture pixel as a coordinate (pixel centres).
    static FigureTexCoord TexturePoint(float px, float py);

    // The interface's own state (read and written by the interface only).
    int visible = 1;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float extra[3] = {0.0f, 0.0f, 0.0f};
    Matrix4 scale;
    CMaterial* material = nullptr;
    CTexture* texture = nullptr;
    // Drawn instead of the texture while kI3DSolidColour is set.
    std::uint32_t argb = 0xFFFFFFFFu;
    // Adds the figure to the frame instead of blending it over.
    bool additive = false;

private:
    // Sizes the arrays for a new mesh, one normal block with (0, 0, 1).
    void BeginMesh(int vertices, int texCoords, int corners, int indices);
    void SetVertex(int i, float x, float y);
    void SetCorner(int i, int vertex, int texCoord);
    void SetTriangle(int t, int a, int b, int c);
    void PlaceAndScale(float x, float y, float z, float s);
};
