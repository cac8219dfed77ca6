// The software transform stage: transforms, clips, lights and projects
// vertices so that the 3D device only rasterises ready-to-draw vertices.
//
// CGeometryProcessor is the interface the transform library and the draw
// paths call; CSoftwareGeometryProcessor implements it with AVX2 where the
// processor has it, else with SSE2, or, for checking, with a plain scalar path.
// All three give the same bits.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"
#include "render/geometry_types.h"
#include "render/light_state.h"

class CLight;

// The shading fields of a light (defined with the light).
const LightState* GetLightState(const CLight* light);

class CGeometryProcessor {
public:
    virtual ~CGeometryProcessor() = default;

    virtual void SetViewportSize(float width, float height) = 0;
    // The current light of LightPart; the caller keeps it alive.
    virtual void SetLight(CLight* light) = 0;
    virtual void SetAmbient(float red, float green, float blue) = 0;
    // The projection matrix, transposed.
    virtual void SetProjection(const Matrix4& transposed) = 0;
    virtual void SetFogRange(float start, float end) = 0;

    virtual void ComputeBounds(BoundsRecord* out, const PositionBlock* blocks, std::uint32_t blockCount) = 0;

    virtual int TransformRibbonClip(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                                    std::uint8_t* codes, std::uint32_t count) = 0;
    virtual int TransformClip(const Matrix4& clip, const PositionBlock* blocks, PointRecord* out,
                              std::uint8_t* codes, std::uint32_t blockCount) = 0;
    virtual int TransformRibbon(const Matrix4& screen, const PointRecord* points, PointRecord* out,
                                std::uint32_t count) = 0;
    virtual int TransformScreen(const Matrix4& screen, const PositionBlock* blocks, PointRecord* out,
                                std::uint32_t blockCount) = 0;
    virtual int TransformGridClip(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                                  std::uint8_t* codes, std::uint32_t count) = 0;
    virtual int TransformGrid(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                              std::uint32_t count) = 0;
    // Four screen corners and four codes per sprite record (x, y, z, half size).
    virtual int TransformPolygonClip(const Matrix4& clipTransposed, const PointRecord* points,
                                     TexturedVertex* out, std::uint8_t* codes, std::uint32_t count) = 0;
    virtual void TransformTransposed(const Matrix4& objectTransposed, const PositionBlock* blocks,
                                     PointRecord* out, std::uint32_t blockCount) = 0;
    // The shadow projection; mapping may be null.
    virtual void ProcessPartPositions(const Matrix4& matrix, const PositionBlock* blocks, ProjectedPoint* out,
                                      std::uint32_t blockCount, const PixelMapping* mapping) = 0;

    virtual void ProjectParticles(TexturedVertex* vertices, std::uint32_t count) = 0;
    virtual void ProjectClipped(TexturedVertex* vertices, std::uint32_t count) = 0;
    // Distance fog into the specular alpha, right before a draw.
    virtual void FinishVertices(TexturedVertex* vertices, std::uint32_t count) = 0;

    // Clips clip-space triangles. New vertices and their codes go behind
    // *vertexCount, never past vertexCapacity; the surviving triangles go to
    // outIndices, never past outIndexCapacity. Returns the number of indices
    // written. Triangles that did not fit are dropped and counted in
    // *dropped when it is not null.
    virtual std::uint32_t ClipTriangles(TexturedVertex* vertices, std::uint8_t* codes,
                                        std::uint32_t* vertexCount, std::uint32_t vertexCapacity,
                                        const std::uint16_t* indices, std::uint32_t indexCount,
                                        std::uint16_t* outIndices, std::uint32_t outIndexCapacity,
                                        std::uint32_t* dropped) = 0;

    // Per-vertex colours of a figure part (one per normal).
    virtual void LightPart(const PositionBlock* positions, std::uint32_t positionBlocks,
                           const PositionBlock* normals, std::uint32_t normalBlocks, std::uint32_t* colours,
                           const LightingRecord* records, std::uint32_t recordCount, CLight* const* lights,
                           std::uint32_t lightCount, const float materialColour[3]) = 0;
};

// Avx2 runs the transforms eight points at a time and everything else as
// Sse2 does.
enum class GeometryPath { Avx2, Sse2, Scalar };

// The widest path this processor runs.
GeometryPath FastestGeometryPath();

class CSoftwareGeometryProcessor : public CGeometryProcessor {
public:
    // Asked for Avx2 on a processor without it, the processor takes Sse2.
    explicit CSoftwareGeometryProcessor(GeometryPath path = FastestGeometryPath());

    GeometryPath Path() const { return path_; }

    void SetViewportSize(float width, float height) override;
    void SetLight(CLight* light) override;
    void SetAmbient(float red, float green, float blue) override;
    void SetProjection(const Matrix4& transposed) override;
    void SetFogRange(float start, float end) override;

    void ComputeBounds(BoundsRecord* out, const PositionBlock* blocks, std::uint32_t blockCount) override;

    int TransformRibbonClip(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                            std::uint8_t* codes, std::uint32_t count) override;
    int TransformClip(const Matrix4& clip, const PositionBlock* blocks, PointRecord* out, std::uint8_t* codes,
                      std::uint32_t blockCount) override;
    int TransformRibbon(const Matrix4& screen, const PointRecord* points, PointRecord* out,
                        std::uint32_t count) override;
    int TransformScreen(const Matrix4& screen, const PositionBlock* blocks, PointRecord* out,
                        std::uint32_t blockCount) override;
    int TransformGridClip(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                          std::uint8_t* codes, std::uint32_t count) override;
    int TransformGrid(const Matrix4& clip, const PointRecord* points, PointRecord* out,
                      std::uint32_t count) override;
    int TransformPolygonClip(const Matrix4& clipTransposed, const PointRecord* points, TexturedVertex* out,
                             std::uint8_t* codes, std::uint32_t count) override;
    void TransformTransposed(const Matrix4& objectTransposed, const PositionBlock* blocks, PointRecord* out,
                             std::uint32_t blockCount) override;
    void ProcessPartPositions(const Matrix4& matrix, const PositionBlock* blocks, ProjectedPoint* out,
                              std::uint32_t blockCount, const PixelMapping* mapping) override;

    void ProjectParticles(TexturedVertex* vertices, std::uint32_t count) override;
    void ProjectClipped(TexturedVertex* vertices, std::uint32_t count) override;
    void FinishVertices(TexturedVertex* vertices, std::uint32_t count) override;

    std::uint32_t ClipTriangles(TexturedVertex* vertices, std::uint8_t* codes, std::uint32_t* vertexCount,
                                std::uint32_t vertexCapacity, const std::uint16_t* indices,
                                std::uint32_t indexCount, std::uint16_t* outIndices,
                                std::uint32_t outIndexCapacity, std::uint32_t* dropped) override;

    void LightPart(const PositionBlock* positions, std::uint32_t positionBlocks, const PositionBlock* normals,
                   std::uint32_t normalBlocks, std::uint32_t* colours, const LightingRecord* records,
                   std::uint32_t recordCount, CLight* const* lights, std::uint32_t lightCount,
                   const float materialColour[3]) override;

    // The state the operations read, for the two paths.
    struct Settings {
        float halfWidth = 0.0f;
        float halfHeight = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float projectionX = 1.0f; // P(0,0)
        float projectionY = 1.0f; // P(1,1)
        float depthScale = 1.0f;  // 1 / P(3,2), or 1
        float fogEnd = 0.0f;
        float fogInverseRange = 0.0f;
        bool fogLinear = false; // end > start
        float ambient[3] = {0.0f, 0.0f, 0.0f};
    };

private:
    GeometryPath path_;
    Settings settings_;
    CLight* light_ = nullptr;
};

// The process-wide transform stage (linked in).
CGeometryProcessor* GetTLPipeline();

// Clip code of a clip-space point.
std::uint8_t ComputeClipCode(float x, float y, float z, float w);
