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
