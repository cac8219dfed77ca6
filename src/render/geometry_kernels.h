// The inner loops of the software transform stage, once with SSE2, once in
// plain scalar code, and for the transforms once more with AVX2. All perform
// the same float operations in the same order, so they give the same bits; the
// scalar one is kept to check the others.
#pragma once

#include <cstdint>

#include "render/geometry_processor.h"

namespace geometry_detail {

using Settings = CSoftwareGeometryProcessor::Settings;

// A light prepared for one LightPart call.
struct PreparedLight {
    const LightState* state;
    bool directional;
    float direction[3]; // unit vector towards the light (directional)
    float position[3];  // point light position
};

struct LightJob {
    const Settings* settings;
    const PreparedLight* lights;
    std::uint32_t lightCount;
    float base[3]; // ambient x material colour
    float alpha;   // 0..1 before scaling
    std::uint32_t ambientColour;
};

#define MORVAITH_GEOMETRY_KERNELS                                                                            \
    int TransformClipBlocks(const Settings& s, const Matrix4& m, const PositionBlock* blocks,                \
                            PointRecord* out, std::uint8_t* codes, std::uint32_t blockCount,                 \
                            bool projectInside);                                                             \
    int TransformClipPoints(const Settings& s, const Matrix4& m, const PointRecord* points,                  \
                            PointRecord* out, std::uint8_t* codes, std::uint32_t count, bool projectInside); \
    void TransformScreenBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,              \
                               std::uint32_t blockCount);                                                    \
    void TransformScreenPoints(const Matrix4& m, const PointRecord* points, PointRecord* out,                \
                               std::uint32_t count);                                                         \
    void TransformProjectPoints(const Settings& s, const Matrix4& m, const PointRecord* points,              \
                                PointRecord* out, std::uint32_t count);                                      \
    void TransformPlainBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,               \
                              std::uint32_t blockCount);                                                     \
    void ProjectPoints(const Settings& s, PointRecord* points, std::uint32_t count);                         \
    void ProjectVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count);                  \
    void FogVertices(const Settings& s, TexturedVertex* vertices, std::uint32_t count);                      \
    void BoundsOfBlocks(BoundsRecord* out, const PositionBlock* blocks, std::uint32_t blockCount);           \
    void LightPairs(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,       \
                    std::uint32_t* colours, const std::uint32_t* pairNormals,                                \
                    const std::uint32_t* pairPositions, std::uint32_t pairCount);                            \
    void LightBlocks(const LightJob& job, const PositionBlock* positions, const PositionBlock* normals,      \
                     std::uint32_t* colours, std::uint32_t blockCount);

namespace scalar {
MORVAITH_GEOMETRY_KERNELS
}
namespace simd {
MORVAITH_GEOMETRY_KERNELS
}

// Eight points per step; only for processors that have AVX2 (see
// platform::ProcessorHasAVX2). The other operations take the SSE2 path.
namespace avx2 {
int TransformClipBlocks(const Settings& s, const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t blockCount, bool projectInside);
int TransformClipPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                        std::uint8_t* codes, std::uint32_t count, bool projectInside);
void TransformScreenBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                           std::uint32_t blockCount);
void TransformScreenPoints(const Matrix4& m, const PointRecord* points, PointRecord* out,
                           std::uint32_t count);
void TransformProjectPoints(const Settings& s, const Matrix4& m, const PointRecord* points, PointRecord* out,
                            std::uint32_t count);
void TransformPlainBlocks(const Matrix4& m, const PositionBlock* blocks, PointRecord* out,
                          std::uint32_t blockCount);
void ProjectPoints(const Settings& s, PointRecord* points, std::uint32_t count);
} // namespace avx2

#undef MORVAITH_GEOMETRY_KERNELS

// Shared scalar pieces (the SIMD kernels use them for their tails).
std::uint8_t ClipCodeOf(float x, float y, float z, float w);
std::int32_t RoundToInt32(float value);
void FinishBounds(BoundsRecord* out, const float low[3], const float high[3]);
float Clamp01(float value);
std::uint32_t PackColour(float alpha, float red, float green, float blue);

} // namespace geometry_detail
