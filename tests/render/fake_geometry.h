// A geometry processor whose transforms give what the test sets, so that the
// draw paths can be checked on exact numbers.
#pragma once

#include <cstring>
#include <vector>

#include "render/geometry_processor.h"

namespace testdevice {

// Most transforms ignore the matrix and the input and write scripted points and codes through
// Fill, then return the scripted result. Set the result fields before the draw call under test,
// then read the counters and last-seen arguments after it. Results and codes are independent: the
// fake does not derive one from the other, so a test must keep them consistent.
class FakeGeometry final : public CGeometryProcessor {
public:
    // Results the transforms return and the points they write (cycled).
    int transformResult = 0;
    // Shorter lists repeat: with two points, the third output is the first point again. When
    // empty, Fill makes up a ramp.
    std::vector<PointRecord> points;
    std::vector<std::uint8_t> codes;
    // ClipTriangles: when keepTriangles, the input triangles pass unchanged.
    bool keepTriangles = true;
    // The room the caller offered in its latest ClipTriangles call, for checking how it sized its
    // buffers.
    std::uint32_t lastVertexCapacity = 0;
    std::uint32_t lastIndexCapacity = 0;
    int projectCalls = 0;
    int finishCalls = 0;
    std::uint32_t finishCount = 0;
    // TransformPolygonClip: z of each sprite's corners, by sprite.
    std::vector<float> spriteZ;
    // Returned as it stands by TransformPolygonClip, whatever spriteCodes holds.
    int polygonResult = 0;
    // One code per corner, four to a sprite. Not cycled: corners past the end get 0.
    std::vector<std::uint8_t> spriteCodes;
    std::uint32_t lastPolygonCount = 0;
    // One entry per call, so a test can see how sprites were split into batches; lastPolygonCount
    // keeps just the latest.
    std::vector<std::uint32_t> polygonCounts;
    // When set, every sprite gets these four corners (x, y pairs).
    std::vector<float> spriteCorners;
    int screenCalls = 0, clipCalls = 0;

    void SetViewportSize(float, float) override {}
    void SetLight(CLight*) override {}
    // Stored unchanged, like the projection and fog range, so that tests can read back what the
    // caller set.
    void SetAmbient(float r, float g, float b) override {
        ambient[0] = r;
        ambient[1] = g;
        ambient[2] = b;
    }
    void SetProjection(const Matrix4& m) override { projection = m; }
    void SetFogRange(float start, float end) override {
        fogStart = start;
        fogEnd = end;
    }
    void ComputeBounds(BoundsRecord*, const PositionBlock*, std::uint32_t) override {}
    int TransformRibbonClip(const Matrix4&, const PointRecord*, PointRecord* out, std::uint8_t* c,
                            std::uint32_t count) override {
        Fill(out, c, count);
        return transformResult;
    }
    int TransformClip(const Matrix4&, const PositionBlock*, PointRecord* out, std::uint8_t* c,
                      std::uint32_t blockCount) override {
        ++clipCalls;
        // The count is in blocks of four points, so the output and code arrays need four entries
        // per block.
        Fill(out, c, blockCount * 4);
        return transformResult;
    }
    int TransformRibbon(const Matrix4&, const PointRecord*, PointRecord* out, std::uint32_t count) override {
        // No code array here, and Fill accepts null for it.
        Fill(out, nullptr, count);
        return 0;
    }
    int TransformScreen(const Matrix4&, const PositionBlock*, PointRecord* out,
                        std::uint32_t blockCount) override {
        ++screenCalls;
        Fill(out, nullptr, blockCount * 4);
        return 0;
    }
    int TransformGridClip(const Matrix4&, const PointRecord*, PointRecord* out, std::uint8_t* c,
                          std::uint32_t count) override {
        Fill(out, c, count);
        return transformResult;
    }
    int TransformGrid(const Matrix4&, const PointRecord*, PointRecord* out, std::uint32_t count) override {
        Fill(out, nullptr, count);
        return 0;
    }
    int TransformPolygonClip(const Matrix4&, const PointRecord*, TexturedVertex* out, std::uint8_t* c,
                             std::uint32_t count) override {
        lastPolygonCount = count;
        polygonCounts.push_back(count);
        for (std::uint32_t s = 0; s < count; ++s) {
            // Sprites without a scripted depth get 0.5.
            const float z = s < spriteZ.size() ? spriteZ[s] : 0.5f;
            // By default each sprite is a square of side 2, placed 4 apart so neighbours do not
            // touch: sprite 1 spans x from 4 to 6.
            const float x = static_cast<float>(s * 4);
            float corners[4][2] = {{x, 0}, {x + 2, 0}, {x + 2, 2}, {x, 2}};
            // Takes effect only with exactly eight floats; the same corners then go to each sprite
            // of the batch.
            if (spriteCorners.size() == 8)
                for (int k = 0; k < 4; ++k) {
                    corners[k][0] = spriteCorners[k * 2];
                    corners[k][1] = spriteCorners[k * 2 + 1];
                }
            for (int k = 0; k < 4; ++k) {
                // Only position and rhw are written; colours and texture coordinates stay as the
                // caller left them.
                out[s * 4 + k].x = corners[k][0];
                out[s * 4 + k].y = corners[k][1];
                out[s * 4 + k].z = z;
                out[s * 4 + k].rhw = 1.0f;
                c[s * 4 + k] = s * 4 + k < spriteCodes.size() ? spriteCodes[s * 4 + k] : 0;
            }
        }
        return polygonResult;
    }
    void TransformTransposed(const Matrix4&, const PositionBlock*, PointRecord*, std::uint32_t) override {}
    void ProcessPartPositions(const Matrix4&, const PositionBlock*, ProjectedPoint*, std::uint32_t,
                              const PixelMapping*) override {}
    void ProjectParticles(TexturedVertex*, std::uint32_t) override {}
    // Counts the call and leaves the vertices alone, so scripted positions reach the test
    // unprojected.
    void ProjectClipped(TexturedVertex*, std::uint32_t) override { ++projectCalls; }
    void FinishVertices(TexturedVertex*, std::uint32_t count) override {
        ++finishCalls;
        finishCount = count;
    }
    std::uint32_t ClipTriangles(TexturedVertex*, std::uint8_t*, std::uint32_t* /*vertexCount*/,
                                std::uint32_t vertexCapacity, const std::uint16_t* indices,
                                std::uint32_t indexCount, std::uint16_t* outIndices,
                                std::uint32_t outIndexCapacity, std::uint32_t* dropped) override {
        lastVertexCapacity = vertexCapacity;
        lastIndexCapacity = outIndexCapacity;
        if (dropped)
            *dropped = 0;
        // Stands for triangles clipped away completely: no indices are written and the count is 0.
        if (!keepTriangles) {
            return 0;
        }
        // Indices are 16 bits, hence two bytes each. The output must have room for indexCount of
        // them, and the vertex count stays unchanged.
        std::memcpy(outIndices, indices, indexCount * 2);
        return indexCount;
    }
    void LightPart(const PositionBlock*, std::uint32_t, const PositionBlock*, std::uint32_t, std::uint32_t*,
                   const LightingRecord*, std::uint32_t, CLight* const*, std::uint32_t,
                   const float[3]) override {}

    float ambient[3] = {0, 0, 0};
    Matrix4 projection{};
    float fogStart = 0, fogEnd = 0;

private:
    // Writes n points and, when c is not null, n codes. With nothing scripted, point i is (i, 2i,
    // 0.5, 1), so point 3 is (3, 6, 0.5, 1) and each output can be told from the others; the codes
    // default to 0.
    void Fill(PointRecord* out, std::uint8_t* c, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            out[i] = points.empty()
                         ? PointRecord{static_cast<float>(i), static_cast<float>(i * 2), 0.5f, 1.0f}
                         : points[i % points.size()];
            if (c)
                c[i] = codes.empty() ? 0 : codes[i % codes.size()];
        }
    }
};

} // namespace testdevice
