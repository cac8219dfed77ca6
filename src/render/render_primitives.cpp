// The render device's drawing operations beside meshes and figures:
// polylines, ribbons, sorted sprites, the ground arrow, and the screen
// rectangles, line strips and quads of the interface.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/d3d_visualizator.h"
#include "render/dx_lock.h"
#include "render/polygon_clipper.h"

using platform::PrimitiveType;
using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

namespace {

constexpr std::uint32_t kNoFog = 0xFF000000u; // fog factor 255, no specular colour
// A full chunk has 511 * 4 = 2044 corner vertices, so corner indices fit 16 bits; clipping adds
// more vertices after them.
constexpr std::uint32_t kSpriteChunk = 511;

// Callers pass kDisable before an untextured draw and kModulate after it, so stage 0 ends with
// modulate whatever it held before.
void SetStageZeroOps(platform::Device3D* d, std::uint32_t op) {
    d->SetStageState(0, StageState::ColourOp, op);
    d->SetStageState(0, StageState::AlphaOp, op);
}

// For floats without the sign bit, the bit patterns read as unsigned integers rise with the value:
// 1.0f is 0x3F800000 and 2.0f is 0x40000000. That lets the sorts compare integers. Negative values
// would rank above the positive ones, so DrawClipped drops them first.
std::uint32_t FloatKey(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Stable, largest key first: four passes over 8-bit digits.
void RadixSortDescending(std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& spare,
                         const std::vector<std::uint32_t>& keys) {
    spare.resize(order.size());
    // The lowest digit goes first and each pass keeps the order of equal digits, so the result of
    // earlier passes survives as the tie-break for later ones.
    for (int shift = 0; shift < 32; shift += 8) {
        std::size_t count[256] = {};
        for (std::uint32_t s : order)
            ++count[(keys[s] >> shift) & 0xFF];
        std::size_t start[256];
        std::size_t at = 0;
        // Counting down from 255 puts large digits at the front. With two keys of digit 9 and one
        // of digit 3, start[9] is 0 and start[3] is 2.
        for (int digit = 255; digit >= 0; --digit) {
            start[digit] = at;
            at += count[digit];
        }
        for (std::uint32_t s : order)
            spare[start[(keys[s] >> shift) & 0xFF]++] = s;
        order.swap(spare);
    }
}

// The interleaved merge passes: width L from the largest power of two below
// the count down to 1; each pass merges, for every i below L, the run at
// i, i + 2L, ... with the run at i + L, i + 3L, ..., larger key first and the
// first run first on equal keys, writing to i, i + L, i + 2L, ...
void InterleavedMergeSort(std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& spare,
                          const std::vector<std::uint32_t>& keys) {
    const std::size_t n = order.size();
    if (n < 2)
        return;
    // Five entries give widths 4, 2, 1. At the first width 2 * width >= n, so no run has more than
    // one entry and each is trivially sorted; every pass then leaves sorted runs for the next,
    // narrower one.
    std::size_t width = 1;
    while (width * 2 < n)
        width *= 2;
    spare.resize(n);
    for (; width >= 1; width /= 2) {
        for (std::size_t i = 0; i < width; ++i) {
            std::size_t a = i, b = i + width, out = i;
            while (a < n || b < n) {
                // The tie rule does not keep input order overall: four equal keys come out as 0,
                // 2, 1, 3, because the width 1 pass takes its whole first run before the second.
                bool takeA;
                if (a >= n)
                    takeA = false;
                else if (b >= n)
                    takeA = true;
                else
                    takeA = keys[order[a]] >= keys[order[b]];
                if (takeA) {
                    spare[out] = order[a];
                    a += 2 * width;
                } else {
                    spare[out] = order[b];
                    b += 2 * width;
                }
                out += width;
            }
        }
        order.swap(spare);
        if (width == 1)
            break;
    }
}

} // namespace

// ---- polylines ----

int DrawPolylineWith(const CPolyline& polyline, CDXTransformLibrary* library, CDXDirect3DDevice* device) {
    if (!library || !device || !library->GetGeometryProcessor())
        return 1;
    const std::uint32_t blocks = static_cast<std::uint32_t>(polyline.points.GetBlockCount());
    if (blocks == 0)
        return 1;
    // Points are stored in blocks of four, and all four lanes of the last block are drawn too: two
    // blocks mean 8 vertices.
    const std::uint32_t n = 4 * blocks;
    // Static buffers keep their capacity from call to call, so calls must not overlap.
    static std::vector<PointRecord> points;
    static std::vector<std::uint8_t> codes;
    static std::vector<UntexturedVertex> vertices;
    points.resize(n);
    codes.resize(n);
    const int result = library->GetGeometryProcessor()->TransformClip(library->TopMatrix(kStackObjectToClip),
                                                                      polyline.points.GetBlocks(),
                                                                      points.data(), codes.data(), blocks);
    // Lines are not cut at the edges here: any result but kClipInside drops the entire polyline.
    if (result != kClipInside)
        return 1;
    vertices.resize(n);
    const std::uint32_t colour = polyline.colour | 0xFF000000u;
    for (std::uint32_t i = 0; i < n; ++i)
        vertices[i] = UntexturedVertex{points[i].x, points[i].y, points[i].z, points[i].w, colour, kNoFog};
    platform::Device3D* d = device->GetDevice3D();
    d->SetRenderState(RenderState::ShadeMode, rs::kShadeFlat);
    SetStageZeroOps(d, tso::kDisable);
    device->DrawLocked(PrimitiveType::LineStrip, kUntexturedVertexFormat, vertices.data(), n);
    SetStageZeroOps(d, tso::kModulate);
    d->SetRenderState(RenderState::ShadeMode, rs::kShadeGouraud);
    return 1;
}

int CD3DVisualizator::DrawPolyline(const CPolyline& polyline) {
    return DrawPolylineWith(polyline, transformLibrary_, device_);
}

// ---- ribbons ----

int CD3DVisualizator::DrawRibbon(const PointRecord* points, std::uint32_t count, float width, int mode,
                                 float uLength, float vStart, float vRange) {
    const std::uint32_t n = count;
    points_.resize(n);
    vertices_.resize(n);
    // No point is emitted twice, so 2 * n vertices suffice even with several runs. The draw call
    // below submits the whole vector, so the unused tail must hold defined values, which assign
    // provides.
    ribbon_.assign(static_cast<std::size_t>(2) * n + 100, TexturedVertex{});
    codes_.resize(n);
    indices_.clear();
    if (mode == 2 || n < 2 || !device_ || !transformLibrary_ || !transformLibrary_->GetGeometryProcessor())
        return 1;
    CGeometryProcessor* gp = transformLibrary_->GetGeometryProcessor();
    const float du = uLength / static_cast<float>(n - 1);
    const float vA = vStart, vB = vStart + vRange;
    // With zero length du is 0 as well, so the whole ribbon samples the single column u = 0.875.
    // Otherwise u runs from 0 to uLength: five points and length 1 step by 0.25.
    const float uStart = uLength == 0.0f ? 0.875f : 0.0f;
    // Mode 0 goes straight to screen space and makes no clip codes. In mode 1 the points stop in
    // clip space, with codes that split the ribbon into runs below.
    if (mode == 0) {
        gp->TransformRibbon(transformLibrary_->TopMatrix(kStackObjectToScreen), points, points_.data(), n);
    } else {
        if (gp->TransformRibbonClip(transformLibrary_->TopMatrix(kStackObjectToClip), points, points_.data(),
                                    codes_.data(), n) == kClipOutside)
            return 1;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        vertices_[i] = TexturedVertex{points_[i].x, points_[i].y, points_[i].z, points_[i].w,
                                      0xFFFFFFFFu,  kNoFog,       0.0f,         0.0f};
    // Both ends get alpha 0, so under the source-alpha blend set below the ribbon fades in and
    // out.
    vertices_[0].diffuse = 0x00FFFFFFu;
    vertices_[n - 1].diffuse = 0x00FFFFFFu;
    // Projection must come before the pairs are built, because emit and direction work on screen
    // x, y and rhw.
    if (mode == 1)
        gp->ProjectClipped(vertices_.data(), n);

    std::uint32_t c = 0;
    // Adds one vertex on either side of point j, at right angles to (dx, dy). The offset scales
    // with rhw, so the ribbon narrows with distance. For direction (3, 4) and width * rhw * 15 =
    // 10, d is 2 and the pair lies at (+8, -6) and (-8, +6), 10 pixels from the point on each
    // side.
    auto emit = [&](std::uint32_t j, float dx, float dy) {
        const TexturedVertex& v = vertices_[j];
        const float length = std::sqrt(dx * dx + dy * dy);
        // Two points on the same pixel give no direction: the pair collapses.
        const float d = length > 0.0f ? width * v.rhw * 15.0f / length : 0.0f;
        const float u = uStart + static_cast<float>(j) * du;
        TexturedVertex a = v, b = v;
        a.x = v.x + d * dy;
        a.y = v.y - d * dx;
        a.u = u;
        a.v = vA;
        b.x = v.x - d * dy;
        b.y = v.y + d * dx;
        b.u = u;
        b.v = vB;
        ribbon_[c++] = a;
        ribbon_[c++] = b;
    };
    auto direction = [&](std::uint32_t from, std::uint32_t to, float* dx, float* dy) {
        *dx = vertices_[to].x - vertices_[from].x;
        *dy = vertices_[to].y - vertices_[from].y;
    };
    // An inner point uses the line between its neighbours, so the two segments that meet there
    // share one pair and join without a gap. The last point has no successor and uses its own
    // segment.
    auto emitAt = [&](std::uint32_t i) {
        float dx, dy;
        if (i == n - 1)
            direction(i - 1, i, &dx, &dy);
        else
            direction(i - 1, i + 1, &dx, &dy);
        emit(i, dx, dy);
    };
    // Joins the last two pairs, so two must exist already. With c = 4 the triangles are 0, 1, 2
    // and 2, 1, 3.
    auto triangles = [&] {
        const std::uint16_t k = static_cast<std::uint16_t>(c);
        indices_.insert(indices_.end(),
                        {static_cast<std::uint16_t>(k - 4), static_cast<std::uint16_t>(k - 3),
                         static_cast<std::uint16_t>(k - 2), static_cast<std::uint16_t>(k - 2),
                         static_cast<std::uint16_t>(k - 3), static_cast<std::uint16_t>(k - 1)});
    };
    bool inRun = false;
    for (std::uint32_t i = 1; i < n; ++i) {
        // A segment whose two ends both have clip codes ends the run. Codes 0, 0, 1, 1, 0 give
        // pairs for points 0, 1, 2 and then 3, 4: three quads, with none across the gap.
        if (mode == 1 && codes_[i - 1] != 0 && codes_[i] != 0) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            float dx, dy;
            direction(i - 1, i, &dx, &dy);
            emit(i - 1, dx, dy);
            inRun = true;
        }
        emitAt(i);
        triangles();
    }
    if (indices_.empty())
        return 1;
    platform::Device3D* d = device_->GetDevice3D();
    std::uint32_t source = 0, dest = 0;
    d->GetRenderState(RenderState::SourceBlend, &source);
    d->GetRenderState(RenderState::DestBlend, &dest);
    d->SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
    d->SetRenderState(RenderState::DestBlend, rs::kBlendOne);
    device_->DrawTriangleList(ribbon_.data(), static_cast<std::uint32_t>(ribbon_.size()), indices_.data(),
                              static_cast<std::uint32_t>(indices_.size()));
    d->SetRenderState(RenderState::SourceBlend, source);
    d->SetRenderState(RenderState::DestBlend, dest);
    return 1;
}

// ---- sorted sprites ----

int CD3DVisualizator::DrawClipped(bool additive, const PointRecord* positions, std::uint32_t count,
                                  const SpriteRecord* sprites) {
    if (!device_ || !transformLibrary_ || !transformLibrary_->GetGeometryProcessor())
        return 1;
    CGeometryProcessor* gp = transformLibrary_->GetGeometryProcessor();
    platform::Device3D* d = device_->GetDevice3D();
    std::uint32_t source = 0, dest = 0;
    if (additive) {
        d->GetRenderState(RenderState::SourceBlend, &source);
        d->GetRenderState(RenderState::DestBlend, &dest);
        d->SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
        d->SetRenderState(RenderState::DestBlend, rs::kBlendOne);
    }
    const Matrix4& clip = transformLibrary_->TopMatrix(kStackObjectToClip);
    const Matrix4 clipTransposed = Transposed(clip);
    CDXDirectDrawSurface* render = device_->GetRenderSurface();
    const float xLimit = render ? static_cast<float>(render->GetWidth()) : 0.0f;
    const float yLimit = render ? static_cast<float>(render->GetHeight()) : 0.0f;
    std::vector<std::uint32_t> keys;

    // Each chunk is sorted and drawn by itself, so depth order holds within a chunk and the chunks
    // follow input order. 1200 sprites make chunks of 511, 511 and 178.
    for (std::uint32_t first = 0; first < count; first += kSpriteChunk) {
        const std::uint32_t m = std::min(kSpriteChunk, count - first);
        // Room for the worst case: every triangle clipped at every edge.
        const std::size_t vertexRoom = static_cast<std::size_t>(4) * m + 2 * m * kClipNewVerticesPerTriangle;
        const std::size_t indexRoom = static_cast<std::size_t>(2) * m * kClipIndicesPerTriangle;
        vertices_.resize(vertexRoom);
        codes_.resize(vertexRoom);
        indices_.resize(indexRoom);
        for (std::uint32_t k = 0; k < m; ++k) {
            const SpriteRecord& s = sprites[first + k];
            const float* r = s.textureRect;
            const float uv[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
            for (int j = 0; j < 4; ++j) {
                TexturedVertex& v = vertices_[k * 4 + j];
                v.diffuse = s.colour;
                v.specular = kNoFog;
                v.u = uv[j][0];
                v.v = uv[j][1];
            }
        }
        const int result =
            gp->TransformPolygonClip(clipTransposed, positions + first, vertices_.data(), codes_.data(), m);
        // The loop goes on instead of returning, because the blend factors still have to be
        // restored after it.
        if (result == kClipOutside)
            continue;

        // Farthest first; sprites behind the eye are dropped.
        order_.clear();
        keys.assign(m, 0);
        for (std::uint32_t k = 0; k < m; ++k) {
            // The depth of the first corner stands for the whole sprite. A set sign bit means a
            // negative z, and -0.0 is dropped with it.
            keys[k] = FloatKey(vertices_[k * 4].z);
            if ((keys[k] & 0x80000000u) == 0)
                order_.push_back(k);
        }
        // Both sorts put the largest key first but may order equal keys differently, so ties can
        // change when the count passes 128.
        if (order_.size() > 128)
            RadixSortDescending(order_, orderSpare_, keys);
        else
            InterleavedMergeSort(order_, orderSpare_, keys);
        const std::uint32_t remaining = static_cast<std::uint32_t>(order_.size());
        // Reordering in place would overwrite corners not yet moved, hence the second pair of
        // buffers. Copying back fills just the front of vertices_, which keeps its full size as
        // room for clipped vertices.
        sortedVertices_.resize(static_cast<std::size_t>(remaining) * 4);
        sortedCodes_.resize(static_cast<std::size_t>(remaining) * 4);
        for (std::uint32_t q = 0; q < remaining; ++q)
            for (int j = 0; j < 4; ++j) {
                sortedVertices_[q * 4 + j] = vertices_[order_[q] * 4 + j];
                sortedCodes_[q * 4 + j] = codes_[order_[q] * 4 + j];
            }
        std::copy(sortedVertices_.begin(), sortedVertices_.end(), vertices_.begin());
        std::copy(sortedCodes_.begin(), sortedCodes_.end(), codes_.begin());
        std::uint32_t vertexCount = remaining * 4;
        if (remaining == 0)
            continue;

        if (result == kClipInside) {
            for (std::uint32_t q = 0; q < remaining; ++q) {
                const auto o = static_cast<std::uint16_t>(q * 4);
                const std::uint16_t six[6] = {
                    o, static_cast<std::uint16_t>(o + 2), static_cast<std::uint16_t>(o + 1),
                    o, static_cast<std::uint16_t>(o + 3), static_cast<std::uint16_t>(o + 2)};
                std::copy(six, six + 6, indices_.begin() + q * 6);
            }
            if (device_->finalVertexPass)
                gp->FinishVertices(vertices_.data(), vertexCount);
            device_->DrawIndexedLocked(PrimitiveType::TriangleList, kTexturedVertexFormat, vertices_.data(),
                                       vertexCount, indices_.data(), remaining * 6, 0);
            continue;
        }
        // written is both the end of the finished indices and the place of the next triangle. The
        // clipper reports in out how many indices it left there; with 0 the next triangle
        // overwrites the spot. Handling triangles in sorted order keeps the far-to-near drawing
        // order.
        std::uint32_t written = 0;
        for (std::uint32_t q = 0; q < remaining; ++q) {
            const auto o = static_cast<std::uint16_t>(q * 4);
            const std::uint16_t tri[2][3] = {
                {o, static_cast<std::uint16_t>(o + 2), static_cast<std::uint16_t>(o + 1)},
                {o, static_cast<std::uint16_t>(o + 3), static_cast<std::uint16_t>(o + 2)}};
            for (const auto& t : tri) {
                std::copy(t, t + 3, indices_.begin() + written);
                std::uint32_t out = 0;
                ClipScreenTriangle(vertices_.data(), codes_.data(), indices_.data(), written, &vertexCount,
                                   &out, xLimit, yLimit, static_cast<std::uint32_t>(vertices_.size()),
                                   static_cast<std::uint32_t>(indices_.size()));
                written += out;
            }
        }
        if (written == 0)
            continue;
        // Runs after clipping so that vertices made by the clipper get the pass as well.
        if (device_->finalVertexPass)
            gp->FinishVertices(vertices_.data(), vertexCount);
        device_->DrawIndexedLocked(PrimitiveType::TriangleList, kTexturedVertexFormat, vertices_.data(),
                                   vertexCount, indices_.data(), written, 0);
    }
    if (additive) {
        d->SetRenderState(RenderState::SourceBlend, source);
        d->SetRenderState(RenderState::DestBlend, dest);
    }
    return 1;
}

// ---- ground arrow ----

int CD3DVisualizator::DrawGroundArrow(const Vector3& p, float size, const Vector3& axisD,
                                      const Vector3& axisS) {
    if (!device_)
        return 1;
    // One unit of the outline is a third of size, so at(3, 2) lies size along axisD and two thirds
    // of it along axisS. The 0.3 in z lifts the arrow above p.
    const float a = size * 0.33333334f;
    auto at = [&](float dScale, float sScale) {
        return Vector3{p.x + axisD.x * dScale * a + axisS.x * sScale * a,
                       p.y + axisD.y * dScale * a + axisS.y * sScale * a, p.z + 0.3f};
    };
    // Corners 0 to 2 form the outer triangle and 3 to 5 the inner one, with the tip towards
    // -axisS. The last two just fill the second block of four, and no index uses them.
    const Vector3 corners[8] = {at(3, 2),     at(-3, 2), at(0, -5), at(2, 1.4f),
                                at(-2, 1.4f), at(0, -4), at(0, 0),  at(0, 0)};
    PositionBlock blocks[2];
    for (int i = 0; i < 8; ++i) {
        PositionBlock& b = blocks[i / 4];
        b.x[i % 4] = corners[i].x;
        b.y[i % 4] = corners[i].y;
        b.z[i % 4] = corners[i].z;
        b.w[i % 4] = 1.0f;
    }
    // Six triangles fill the band between the two outlines; the middle stays open.
    static const std::uint16_t kIndices[18] = {0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 3, 5, 2, 0, 3};
    static const float kTexCoords[16] = {};
    ProjectedMeshParams mesh;
    mesh.positions = blocks;
    mesh.texCoords = kTexCoords;
    mesh.blockCount = 2;
    mesh.indices = kIndices;
    mesh.indexCount = 18;
    mesh.diffuse = 0x8000FF00u;
    mesh.specular = kNoFog;
    mesh.bounds = nullptr;
    mesh.depthScale = 1.0f;
    device_->DrawProjectedMesh(mesh);
    return 1;
}

// ---- screen rectangles, line strips and quads ----

int CD3DVisualizator::DrawRect(int left, int top, int right, int bottom, std::int8_t alpha, bool outline) {
    // An inverted rectangle returns 0, while a missing device still returns 1. Zero width or
    // height is accepted.
    if (right < left || bottom < top)
        return 0;
    if (!device_)
        return 1;
    platform::Device3D* d = device_->GetDevice3D();
    // The fill is black, with the bit pattern of alpha as its opacity: -128 becomes 0x80000000 and
    // -1 becomes 0xFF000000.
    const std::uint32_t diffuse = static_cast<std::uint32_t>(static_cast<std::uint8_t>(alpha)) << 24;
    float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right),
          b = static_cast<float>(bottom);
    // The fill shrinks by one on each side to leave room for the frame: 10 to 20 becomes 11 to 19.
    if (outline) {
        l += 1.0f;
        t += 1.0f;
        r -= 1.0f;
        b -= 1.0f;
    }
    const UntexturedVertex fill[4] = {{l, t, 0.0f, 1.0f, diffuse, kNoFog},
                                      {l, b, 0.0f, 1.0f, diffuse, kNoFog},
                                      {r, b, 0.0f, 1.0f, diffuse, kNoFog},
                                      {r, t, 0.0f, 1.0f, diffuse, kNoFog}};
    static const std::uint16_t kFillIndices[6] = {0, 1, 2, 0, 2, 3};
    device_->SetSurface(0, nullptr);
    d->SetRenderState(RenderState::ZBias, 0);
    device_->DrawIndexedLocked(PrimitiveType::TriangleList, kUntexturedVertexFormat, fill, 4, kFillIndices, 6,
                               0);
    if (outline) {
        const float L = static_cast<float>(left), T = static_cast<float>(top), R = static_cast<float>(right),
                    B = static_cast<float>(bottom);
        const UntexturedVertex frame[5] = {{L, T, 0.0f, 1.0f, 0xFFFFFFFFu, kNoFog},
                                           {L, B, 0.0f, 1.0f, 0xFFFFFFFFu, kNoFog},
                                           {R, B, 0.0f, 1.0f, 0xFFFFFFFFu, kNoFog},
                                           {R, T, 0.0f, 1.0f, 0xFFFFFFFFu, kNoFog},
                                           {L, T, 0.0f, 1.0f, 0xFFFFFFFFu, kNoFog}};
        d->SetRenderState(RenderState::ShadeMode, rs::kShadeFlat);
        // The frame has the same depth as the fill, so a higher bias brings it in front; it goes
        // back to 0 afterwards.
        d->SetRenderState(RenderState::ZBias, 1);
        SetStageZeroOps(d, tso::kDisable);
        device_->DrawLocked(PrimitiveType::LineStrip, kUntexturedVertexFormat, frame, 5);
        SetStageZeroOps(d, tso::kModulate);
        d->SetRenderState(RenderState::ShadeMode, rs::kShadeGouraud);
        d->SetRenderState(RenderState::ZBias, 0);
    }
    return 1;
}

int CD3DVisualizator::DrawLineStrip(const ScreenPoint* points, std::uint32_t count, std::uint32_t colour) {
    if (count < 2 || !points)
        return 0;
    if (!device_)
        return 1;
    static std::vector<UntexturedVertex> strip;
    strip.resize(count);
    // The points share one colour, so the shade mode makes no difference and is left alone. Alpha
    // is forced to 255.
    for (std::uint32_t i = 0; i < count; ++i)
        strip[i] = UntexturedVertex{static_cast<float>(points[i].x),
                                    static_cast<float>(points[i].y),
                                    0.0f,
                                    1.0f,
                                    colour | 0xFF000000u,
                                    kNoFog};
    platform::Device3D* d = device_->GetDevice3D();
    SetStageZeroOps(d, tso::kDisable);
    device_->DrawLocked(PrimitiveType::LineStrip, kUntexturedVertexFormat, strip.data(), count);
    SetStageZeroOps(d, tso::kModulate);
    return 1;
}

int CD3DVisualizator::DrawQuad(CTexture* texture, float x, float y, float scale) {
    if (!texture)
        return 0;
    if (!device_)
        return 1;
    // Size follows the texture: 64 by 32 at scale 2 covers 128 by 64 pixels.
    const float w = static_cast<float>(texture->GetWidth()) * scale;
    const float h = static_cast<float>(texture->GetHeight()) * scale;
    // Strip order is top left, bottom left, top right, bottom right; going round the edge instead
    // would fold the second triangle over the first.
    const TexturedVertex quad[4] = {{x, y, 0.9f, 1.0f, 0xFFFFFFFFu, kNoFog, 0.0f, 0.0f},
                                    {x, y + h, 0.9f, 1.0f, 0xFFFFFFFFu, kNoFog, 0.0f, 1.0f},
                                    {x + w, y, 0.9f, 1.0f, 0xFFFFFFFFu, kNoFog, 1.0f, 0.0f},
                                    {x + w, y + h, 0.9f, 1.0f, 0xFFFFFFFFu, kNoFog, 1.0f, 1.0f}};
    SetTexture(0, texture);
    device_->DrawLocked(PrimitiveType::TriangleStrip, kTexturedVertexFormat, quad, 4);
    return 1;
}
