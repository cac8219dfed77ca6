// The sky: a dome figure drawn around the camera before the terrain, turning
// slowly about the vertical axis, its vertices tinted by the sky colour and
// brightened toward the sun. Above z = 1 the dome is opaque; below it fades
// out, so the horizon blends into the fog.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"
#include "models/figure.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"

class CFigureManager;
class CMaterial;
class CMaterialManager;
class CVisualizator;

// Colours as four floats r, g, b, a in 0..1.
struct SkyColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// The horizon factor of a vertex: sqrt(-nz) at or above z = 1, else 0. A
// normal pointing up there gives 0 rather than the root of a negative.
float SkyHorizonFactor(float z, float nz);

// Colours `count` vertices (normals four to a group) from the
// light direction L, the sky colour S and the sun colour U: above the horizon
// diffuse = opaque S and second colour = the horizon factor as alpha with the
// sun's colour weighted by max(0, n.L)^2 x 150; below it both alpha 0, the
// second colour 0. `horizon` holds a factor per vertex. Channels are clamped
// into 0..255 before they are packed.
void SkyVertexColours(const PositionBlock* normals, const float* horizon, int count, const Vector3& light,
                      const SkyColour& sky, const SkyColour& sun, std::uint32_t* diffuse,
                      std::uint32_t* second);

// The dome figure: a copied figure that colours its own vertices.
class CSkyObject : public CCopiedFigure {
public:
    static constexpr int kSkyClassCode = 32;
    static constexpr int kKind = 68;

    const char* GetClassName() const override { return "CSkyObject"; }
    int GetClassCode() const override { return kSkyClassCode; }

    // Rebuilds the horizon factors when the vertex count changed, then colours
    // every vertex.
    void SetLight(const Vector3& light, const SkyColour& sky, const SkyColour& sun);
    int GetHorizonCount() const { return horizon_.GetSize(); }
    const float* GetHorizon() const { return horizon_.GetData(); }

private:
    CTypedAlignedArray<float> horizon_;
};

// The turn of the dome about the vertical axis at a client time (ticks plus
// the fraction of the current tick): one full turn in about 18,850 ticks.
float SkyTurnAt(float clientTime);

// The dome's world matrix for a camera at P and a turn: the turn about the
// vertical axis, then the dome's centre put 16 below the camera.
Matrix4 SkyDomeMatrix(const Vector3& camera, float turn);

// Makes kind 68 of the figure manager a sky dome.
void InstallSkyFigures();

// What the client world holds of the sky: the dome figure (none when its file
// is missing), its material and the sky texture, and whether the dome turns.
class CSky {
public:
    static constexpr const char* kTextureName = "sky00";
    static constexpr int kTextureType = 61;
    // How the client world makes the dome through the figure manager.
    static constexpr int kDomeKey = -666;
    static constexpr const char* kDomeName = "nask0";
    static constexpr const char* kDomeFile = "nask0sky.fig";
    static constexpr int kDomeMaterial = 18;
    static constexpr std::int32_t kDomeFigureFlag = 0x10;

    CSky();
    ~CSky();
    CSky(const CSky&) = delete;
    CSky& operator=(const CSky&) = delete;

    // Makes the dome through the figure manager (kind 68, key -666, named
    // "nask0") from "nask0sky.fig", marks it and takes it with material 18
    // of the material manager, when one is given. A missing or refused file
    // leaves no dome (and no figure registered); false then.
    bool CreateDome(CFigureManager& figures, CMaterialManager* materials);
    // Takes the loaded dome and its material (both counted; either may be
    // null), letting go of the old ones.
    void SetDome(CSkyObject* dome, CMaterial* material);
    CSkyObject* GetDome() const { return dome_; }
    CMaterial* GetMaterial() const { return material_; }
    const TextureReference& GetTexture() const { return texture_; }

    // Colours the dome; the third colour is not used.
    void SetLight(const Vector3& light, const SkyColour& sky, const SkyColour& sun, const SkyColour& third);
    // Draws the dome around the camera at the client time: its matrix on the
    // object-to-clip and object-to-screen stacks for the draw, the sky
    // texture on stage 0.
    void Draw(CVisualizator& device, const Vector3& camera, float clientTime);

    bool turning = true;

private:
    CSkyObject* dome_ = nullptr;    // counted
    CMaterial* material_ = nullptr; // counted
    TextureReference texture_;
};
