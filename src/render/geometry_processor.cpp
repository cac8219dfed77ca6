/*
 * Does the vertex stage on the CPU: transforms points and marks them with clip codes, clips
 * triangles, projects, fogs and lights. The setters store viewport, projection, fog and ambient
 * values in settings_, which the later calls hand to the kernels, so they have to run first.
 * path_, set in the constructor, picks the scalar, SSE2 or AVX2 kernel. For geometry that crosses
 * the view volume, ClipTriangles needs clip-space vertices and their codes and may append new
 * vertices; ProjectClipped comes after it.
 */
#include "render/geometry_processor.h"

#include <cmath>
#include <vector>

#include "foundation/error_report.h"
#include "platform/processor_features.h"
#include "render/geometry_kernels.h"
#include "render/polygon_clipper.h"

using namespace geometry_detail;

namespace {

// Output indices are 16 bits wide, so 65535 is the last vertex they can name, however large the
// caller's buffer is.
constexpr std::uint32_t kIndexableVertices = 65536;

// Codes a point that is already in screen space, where the inside range is 0 < x <= width: x = 0
// gets the left bit, x = width gets none. The tests are negated so that a NaN coordinate fails
// both sides of its axis and counts as outside instead of slipping through.
std::uint8_t ScreenCode(float x, float y, float z, float width, float height) {
    std::uint8_t code = 0;
    if (!(x > 0.0f))
        code |= kClipLeft;
    if (!(x <= width))
        code |= kClipRight;
    if (!(y <= height))
        code |= kClipBottom;
    if (!(y > 0.0f))
        code |= kClipTop;
    if (!(z > 0.0f))
        code |= kClipNear;
    if (!(z <= 1.0f))
        code |= kClipFar;
    return code;
}

// Signed distance of a clip-space vertex from the plane of one code bit, and
// whether the vertex is inside it (by the same test as its code).
float PlaneDistance(const TexturedVertex& v, int bit) {
    // At this stage rhw still holds the clip-space w, not its reciprocal. The cases follow the
    // order of the code bits, so bit n of a code and case n here must name the same plane.
    switch (bit) {
    case 0:
        return v.rhw + v.x;
    case 1:
        return v.rhw - v.x;
    case 2:
        return v.rhw + v.y;
    case 3:
        return v.rhw - v.y;
    case 4:
        return v.z;
    default:
        return v.rhw - v.z;
    }
}

// The sign-bit tests treat -0.0 as outside although it equals zero, while x = -1 with w = 1 sums
// to +0.0 and is inside. On the other three planes a vertex exactly on the plane is inside.
bool InsidePlane(const TexturedVertex& v, int bit) {
    switch (bit) {
    case 0:
        return !std::signbit(v.rhw + v.x);
    case 1:
        return !(v.x > v.rhw);
    case 2:
        return !std::signbit(v.rhw + v.y);
    case 3:
        return !(v.y > v.rhw);
    case 4:
        return !std::signbit(v.z);
    default:
        return !(v.z > v.rhw);
    }
}

// One plane of the clip-space clip; false when the vertices or the polygon
// list would overflow.
bool ClipAgainst(TexturedVertex* vertices, std::uint8_t* codes, std::uint32_t* vertexCount,
                 std::uint32_t room, ClipPolygon& polygon, int bit) {
    // Walks the polygon's edges a to b, keeping each inside corner and adding a new vertex where
    // an edge crosses the plane. The result is built aside and copied back only on success, so a
    // false return leaves the polygon as it was, though vertices already made stay counted until
    // the caller takes them back.
    ClipPolygon result;
    for (std::uint32_t i = 0; i < polygon.count; ++i) {
        const std::uint16_t ia = polygon.index[i], ib = polygon.index[(i + 1) % polygon.count];
        const TexturedVertex& a = vertices[ia];
        const TexturedVertex& b = vertices[ib];
        const bool aInside = InsidePlane(a, bit), bInside = InsidePlane(b, bit);
        // One edge adds at most two entries, a itself and the crossing point, so checking for two
        // before writing covers the whole step.
        if (result.count + 2 > 32)
            return false;
        if (aInside)
            result.index[result.count++] = ia;
        if (aInside == bInside)
            continue;
        const float da = PlaneDistance(a, bit), db = PlaneDistance(b, bit);
        // Distances have opposite signs across the plane, so t is the fraction of the way from a
        // to b: da = 3 and db = -1 give 3 / 4 = 0.75, nearer to b.
        const float t = da / (da - db);
        // Catches a t that cannot be used. With da = 0 and db = -0.0 the two ends count as
        // different sides, yet the division is 0 / 0 and t is NaN. Both ends then lie on the
        // plane, so b stands in for the crossing and no vertex is made.
        if (!(t >= 0.0f && t <= 1.0f)) {
            result.index[result.count++] = ib;
            continue;
        }
        if (*vertexCount >= room)
            return false;
        TexturedVertex& made = vertices[*vertexCount];
        LerpVertex(&made, a, b, t);
        // Rounding can leave the new vertex a hair outside the plane it was just cut on, so that
        // plane's bit is cleared by hand; the other bits come from its real position.
        codes[*vertexCount] =
            static_cast<std::uint8_t>(ClipCodeOf(made.x, made.y, made.z, made.rhw) & ~(1u << bit));
        result.index[result.count++] = static_cast<std::uint16_t>(*vertexCount);
        ++*vertexCount;
    }
    polygon = result;
    return true;
}

} // namespace

std::uint8_t ComputeClipCode(float x, float y, float z, float w) {
    return ClipCodeOf(x, y, z, w);
}

// Scalar is never returned here; a caller that wants it has to name it.
GeometryPath FastestGeometryPath() {
    return platform::ProcessorHasAVX2() ? GeometryPath::Avx2 : GeometryPath::Sse2;
}

// A request for AVX2 on a processor without it falls back to SSE2. The switches on path_ rely on
// this and call the avx2 kernels with no further check.
CSoftwareGeometryProcessor::CSoftwareGeometryProcessor(GeometryPath path)
    : path_(path == GeometryPath::Avx2 && !platform::ProcessorHasAVX2() ? GeometryPath::Sse2 : path) {}

// The full size is kept beside the halves because ScreenCode tests against the real edges: a width
// of 801 stores 801 and a half width of 400.
void CSoftwareGeometryProcessor::SetViewportSize(float width, float height) {
    settings_.width = width;
    settings_.height = height;
    // Like the viewport matrix: odd sizes lose their half pixel.
    settings_.halfWidth = std::floor(width * 0.5f);
    settings_.halfHeight = std::floor(height * 0.5f);
}

// Keeps the bare pointer and takes no ownership, so the light must outlive the LightPart calls
// that use it. Null is allowed and means no light from here.
void CSoftwareGeometryProcessor::SetLight(CLight* light) {
    light_ = light;
}

void CSoftwareGeometryProcessor::SetAmbient(float red, float green, float blue) {
    settings_.ambient[0] = red;
    settings_.ambient[1] = green;
    settings_.ambient[2] = blue;
}

// The matrix arrives transposed, which leaves the diagonal alone but swaps the indices of the
// depth factor. A factor of 2 stores a depthScale of 0.5; a factor of 0 stores 1 to avoid dividing
// by zero.
void CSoftwareGeometryProcessor::SetProjection(const Matrix4& transposed) {
    settings_.projectionX = transposed(0, 0);
    settings_.projectionY = transposed(1, 1);
    const float depthFactor = transposed(2, 3); // P(3,2): w = P(3,2) x view depth
    settings_.depthScale = depthFactor != 0.0f ? 1.0f / depthFactor : 1.0f;
}

// An empty or reversed range, or one with a NaN, turns linear fog off and stores 0 instead of
// dividing. Otherwise 100 to 300 gives an inverse range of 1 / 200 = 0.005.
void CSoftwareGeometryProcessor::SetFogRange(float start, float end) {
    settings_.fogEnd = end;
    settings_.fogLinear = end > start;
    settings_.fogInverseRange = settings_.fogLinear ? 1.0f / (end - start) : 0.0f;
}

void CSoftwareGeometryProcessor::ComputeBounds(BoundsRecord* out, const PositionBlock* blocks,
                                               std::uint32_t blockCount) {
    // With no points there is no lowest or highest value to find, so the caller gets a
    // value-initialised record and no kernel runs.
    if (blockCount == 0) {
        *out = BoundsRecord{};
        return;
    }
    if (path_ != GeometryPath::Scalar)
        simd::BoundsOfBlocks(out, blocks, blockCount);
    else
        scalar::BoundsOfBlocks(out, blocks, blockCount);
}

// Passes false for projectInside where TransformGridClip passes true; otherwise the two make the
// same kernel calls.
int CSoftwareGeometryProcessor::TransformRibbonClip(const Matrix4& clip, const PointRecord* points,
                                                    PointRecord* out, std::uint8_t* codes,
                                                    std::uint32_t count) {
    switch (path_) {
    case GeometryPath::Avx2:
        return avx2::TransformClipPoints(settings_, clip, points, out, codes, count, false);
    case GeometryPath::Sse2:
        return simd::TransformClipPoints(settings_, clip, points, out, codes, count, false);
    default:
        return scalar::TransformClipPoints(settings_, clip, points, out, codes, count, false);
    }
}

int CSoftwareGeometryProcessor::TransformClip(const Matrix4& clip, const PositionBlock* blocks,
                                              PointRecord* out, std::uint8_t* codes,
                                              std::uint32_t blockCount) {
    switch (path_) {
    case GeometryPath::Avx2:
        return avx2::TransformClipBlocks(settings_, clip, blocks, out, codes, blockCount, true);
    case GeometryPath::Sse2:
        return simd::TransformClipBlocks(settings_, clip, blocks, out, codes, blockCount, true);
    default:
        return scalar::TransformClipBlocks(settings_, clip, blocks, out, codes, blockCount, true);
    }
}

// Takes no codes array and reports kClipInside whatever the points are, so use it for points
// already known to need no clipping. The kernel gets the matrix but no settings, so any viewport
// scaling has to be in the matrix already.
int CSoftwareGeometryProcessor::TransformRibbon(const Matrix4& screen, const PointRecord* points,
                                                PointRecord* out, std::uint32_t count) {
    switch (path_) {
    case GeometryPath::Avx2:
        avx2::TransformScreenPoints(screen, points, out, count);
        break;
    case GeometryPath::Sse2:
        simd::TransformScreenPoints(screen, points, out, count);
        break;
    default:
        scalar::TransformScreenPoints(screen, points, out, count);
    }
    return kClipInside;
}

int CSoftwareGeometryProcessor::TransformScreen(const Matrix4& screen, const PositionBlock* blocks,
                                                PointRecord* out, std::uint32_t blockCount) {
    switch (path_) {
    case GeometryPath::Avx2:
        avx2::TransformScreenBlocks(screen, blocks, out, blockCount);
        break;
    case GeometryPath::Sse2:
        simd::TransformScreenBlocks(screen, blocks, out, blockCount);
        break;
    default:
        scalar::TransformScreenBlocks(screen, blocks, out, blockCount);
    }
    return kClipInside;
}

int CSoftwareGeometryProcessor::TransformGridClip(const Matrix4& clip, const PointRecord* points,
                                                  PointRecord* out, std::uint8_t* codes,
                                                  std::uint32_t count) {
    switch (path_) {
    case GeometryPath::Avx2:
        return avx2::TransformClipPoints(settings_, clip, points, out, codes, count, true);
    case GeometryPath::Sse2:
        return simd::TransformClipPoints(settings_, clip, points, out, codes, count, true);
    default:
        return scalar::TransformClipPoints(settings_, clip, points, out, codes, count, true);
    }
}

// Unlike TransformRibbon this hands settings_ to the kernel, so it takes a clip matrix and depends
// on SetViewportSize having run. It too reports kClipInside without a test.
int CSoftwareGeometryProcessor::TransformGrid(const Matrix4& clip, const PointRecord* points,
                                              PointRecord* out, std::uint32_t count) {
    switch (path_) {
    case GeometryPath::Avx2:
        avx2::TransformProjectPoints(settings_, clip, points, out, count);
        break;
    case GeometryPath::Sse2:
        simd::TransformProjectPoints(settings_, clip, points, out, count);
        break;
    default:
        scalar::TransformProjectPoints(settings_, clip, points, out, count);
    }
    return kClipInside;
}

// Turns each point into a screen-space square of four vertices, so out and codes need room for 4 x
// count entries. Just position and rhw are written; the other vertex fields are left for the
// caller. The codes are measured against screen edges, not clip planes.
int CSoftwareGeometryProcessor::TransformPolygonClip(const Matrix4& clipTransposed, const PointRecord* points,
                                                     TexturedVertex* out, std::uint8_t* codes,
                                                     std::uint32_t count) {
    // Sprites are few next to mesh vertices; one path serves both.
    const Matrix4 m = Transposed(clipTransposed);
    const Settings& s = settings_;
    // all keeps the bits shared by every corner and any gathers the bits seen at least once, over
    // the whole batch and not per sprite.
    std::uint32_t all = kClipAll, any = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        PointRecord centre;
        scalar::TransformProjectPoints(s, m, &points[i], &centre, 1);
        // The point's w is the sprite's half size before projection. With w = 2, projectionX =
        // 1.5, halfWidth = 400 and centre.w = 0.1, rx is 120, so a centre at x = 300 spans 180 to
        // 420.
        const float rx = ((points[i].w * s.projectionX) * s.halfWidth) * centre.w;
        const float ry = ((points[i].w * s.projectionY) * s.halfHeight) * centre.w;
        const float xs[4] = {centre.x - rx, centre.x + rx, centre.x + rx, centre.x - rx};
        const float ys[4] = {centre.y - ry, centre.y - ry, centre.y + ry, centre.y + ry};
        for (int k = 0; k < 4; ++k) {
            TexturedVertex& v = out[4 * i + k];
            v.x = xs[k];
            v.y = ys[k];
            v.z = centre.z;
            v.rhw = centre.w;
            const std::uint8_t code = ScreenCode(v.x, v.y, v.z, s.width, s.height);
            codes[4 * i + k] = code;
            all &= code;
            any |= code;
        }
    }
    // A shared bit means the whole batch lies beyond one edge. One sprite off the left and another
    // off the right share none, so they report kClipCrossing though neither is visible. An empty
    // batch counts as outside.
    if (count == 0 || all != 0)
        return kClipOutside;
    return any == 0 ? kClipInside : kClipCrossing;
}

void CSoftwareGeometryProcessor::TransformTransposed(const Matrix4& objectTransposed,
                                                     const PositionBlock* blocks, PointRecord* out,
                                                     std::uint32_t blockCount) {
    const Matrix4 m = Transposed(objectTransposed);
    switch (path_) {
    case GeometryPath::Avx2:
        avx2::TransformPlainBlocks(m, blocks, out, blockCount);
        break;
    case GeometryPath::Sse2:
        simd::TransformPlainBlocks(m, blocks, out, blockCount);
        break;
    default:
        scalar::TransformPlainBlocks(m, blocks, out, blockCount);
    }
}

// Uses the first two matrix rows with no divide by w, so it suits matrices without perspective. It
// runs this one loop on every path and writes 4 x blockCount points.
void CSoftwareGeometryProcessor::ProcessPartPositions(const Matrix4& matrix, const PositionBlock* blocks,
                                                      ProjectedPoint* out, std::uint32_t blockCount,
                                                      const PixelMapping* mapping) {
    const float* a = matrix.m;
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (int j = 0; j < 4; ++j) {
            const float x = blocks[b].x[j], y = blocks[b].y[j], z = blocks[b].z[j];
            float px = ((a[0] * x + a[1] * y) + a[2] * z) + a[3];
            float py = ((a[4] * x + a[5] * y) + a[6] * z) + a[7];
            // The mapping is applied before rounding so that the result lands on whole pixels:
            // 10.3 with scale 2 and offset 0.5 becomes 21.1, then 21. A null mapping leaves the
            // coordinates as transformed.
            if (mapping) {
                px = px * mapping->scaleX + mapping->offsetX;
                py = py * mapping->scaleY + mapping->offsetY;
            }
            // nearbyint follows the current rounding mode; in the default one, halves go to the
            // even neighbour, so 2.5 gives 2 and 3.5 gives 4.
            out[4 * b + j] = {std::nearbyint(px), std::nearbyint(py)};
        }
}

void CSoftwareGeometryProcessor::ProjectParticles(TexturedVertex* vertices, std::uint32_t count) {
    ProjectClipped(vertices, count);
}

// Run this after ClipTriangles, whose plane tests read w from rhw and would go wrong on projected
// vertices.
void CSoftwareGeometryProcessor::ProjectClipped(TexturedVertex* vertices, std::uint32_t count) {
    if (path_ != GeometryPath::Scalar)
        simd::ProjectVertices(settings_, vertices, count);
    else
        scalar::ProjectVertices(settings_, vertices, count);
}

// The kernel gets the settings as they stand at this call, so the fog range must be set before it.
void CSoftwareGeometryProcessor::FinishVertices(TexturedVertex* vertices, std::uint32_t count) {
    if (path_ != GeometryPath::Scalar)
        simd::FogVertices(settings_, vertices, count);
    else
        scalar::FogVertices(settings_, vertices, count);
}

std::uint32_t CSoftwareGeometryProcessor::ClipTriangles(
    TexturedVertex* vertices, std::uint8_t* codes, std::uint32_t* vertexCount, std::uint32_t vertexCapacity,
    const std::uint16_t* indices, std::uint32_t indexCount, std::uint16_t* outIndices,
    std::uint32_t outIndexCapacity, std::uint32_t* dropped) {
    // Fixed at entry, so input triangles can name the caller's vertices but not those that
    // clipping appends during the loop.
    const std::uint32_t given = *vertexCount;
    const std::uint32_t room = vertexCapacity < kIndexableVertices ? vertexCapacity : kIndexableVertices;
    std::uint32_t written = 0, lost = 0, bad = 0;
    // One or two indices left over at the end are ignored.
    for (std::uint32_t t = 0; t + 3 <= indexCount; t += 3) {
        const std::uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= given || i1 >= given || i2 >= given) {
            ++bad;
            continue;
        }
        const std::uint8_t c0 = codes[i0], c1 = codes[i1], c2 = codes[i2];
        // All three corners are beyond the same plane, so nothing can be visible. Such triangles
        // are skipped without being counted as dropped.
        if ((c0 & c1 & c2 & kClipAll) != 0)
            continue;
        const std::uint32_t any = (c0 | c1 | c2) & kClipAll;
        if (any == 0) {
            // written never passes the capacity, because each write is preceded by a check like
            // this one, so the unsigned subtraction cannot wrap.
            if (outIndexCapacity - written < 3) {
                ++lost;
                continue;
            }
            outIndices[written++] = i0;
            outIndices[written++] = i1;
            outIndices[written++] = i2;
            continue;
        }
        ClipPolygon polygon;
        polygon.index[0] = i0;
        polygon.index[1] = i1;
        polygon.index[2] = i2;
        polygon.count = 3;
        const std::uint32_t firstNew = *vertexCount;
        bool fits = true;
        // Planes that all three corners are inside can be skipped, since new vertices lie between
        // existing ones. Cutting one corner off with one plane makes 2 new vertices and a 4-corner
        // polygon, hence 2 triangles and 6 indices.
        for (int bit = 0; bit < 6 && fits; ++bit)
            if (any & (1u << bit))
                fits = ClipAgainst(vertices, codes, vertexCount, room, polygon, bit);
        // The test for 3 corners comes first because count - 2 is unsigned and would wrap for a
        // polygon that was clipped away. Such a polygon writes nothing and is not counted as lost.
        if (fits && polygon.count >= 3 && outIndexCapacity - written < 3 * (polygon.count - 2))
            fits = false;
        // Gives back the vertices this triangle made, so a triangle is written whole or not at all
        // and the next one reuses the space.
        if (!fits) {
            *vertexCount = firstNew;
            ++lost;
            continue;
        }
        // Fans out from corner 0, which works because clipping a triangle leaves a convex polygon:
        // corners 0 to 3 give 0,1,2 and 0,2,3.
        for (std::uint32_t i = 2; i < polygon.count; ++i) {
            outIndices[written++] = polygon.index[0];
            outIndices[written++] = polygon.index[i - 1];
            outIndices[written++] = polygon.index[i];
        }
    }
    if (bad)
        DebugTrace("CGeometryProcessor::ClipTriangles.\n%u triangles name vertices that do not exist.\n",
                   bad);
    if (lost)
        DebugTrace("CGeometryProcessor::ClipTriangles.\n%u triangles did not fit the room given.\n", lost);
    // Reports just the triangles that ran out of room; those with bad indices appear in the trace
    // alone. The pointer may be null.
    if (dropped)
        *dropped = lost;
    return written;
}

void CSoftwareGeometryProcessor::LightPart(const PositionBlock* positions, std::uint32_t positionBlocks,
                                           const PositionBlock* normals, std::uint32_t normalBlocks,
                                           std::uint32_t* colours, const LightingRecord* records,
                                           std::uint32_t recordCount, CLight* const* lights,
                                           std::uint32_t lightCount, const float materialColour[3]) {
    // Kept between calls to reuse their memory, and one set per thread so that calls on different
    // threads do not overwrite each other's lists.
    static thread_local std::vector<PreparedLight> prepared;
    static thread_local std::vector<std::uint32_t> pairNormals, pairPositions;
    prepared.clear();
    const LightState* alphaSource = nullptr;
    const auto prepare = [&](const CLight* light) {
        const LightState* state = light ? GetLightState(light) : nullptr;
        if (!state)
            return;
        const std::int32_t kind = state->description.kind;
        if (kind != kLightKindDirectional && kind != kLightKindPoint)
            return;
        // The first usable light supplies the alpha for the whole part. light_ is prepared before
        // the list, so it wins when it is set and of a known kind.
        if (!alphaSource)
            alphaSource = state;
        PreparedLight p{state, kind == kLightKindDirectional, {0, 0, 0}, {0, 0, 0}};
        if (p.directional) {
            const float* d = state->work.direction;
            const float length = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
            // A direction of length zero stays zero instead of becoming NaN. Otherwise (3, 0, 4)
            // has length 5 and becomes (0.6, 0, 0.8).
            if (length > 0.0f)
                for (int a = 0; a < 3; ++a)
                    p.direction[a] = d[a] / length;
        } else {
            for (int a = 0; a < 3; ++a)
                p.position[a] = state->work.position[a];
        }
        prepared.push_back(p);
    };
    prepare(light_);
    for (std::uint32_t i = 0; i < lightCount; ++i)
        prepare(lights[i]);

    LightJob job{};
    job.settings = &settings_;
    // Points into the vector, so it is taken after the last push_back; adding a light later could
    // move the storage and leave it dangling.
    job.lights = prepared.data();
    job.lightCount = static_cast<std::uint32_t>(prepared.size());
    for (int a = 0; a < 3; ++a)
        job.base[a] = settings_.ambient[a] * materialColour[a];
    job.alpha = alphaSource ? alphaSource->diffuseProduct[3] : 1.0f;
    job.ambientColour = PackColour(job.alpha, job.base[0], job.base[1], job.base[2]);

    // Multiplied in 64 bits so that large block counts cannot wrap. colours needs one entry per
    // normal, and each starts as plain ambient in case no light reaches it.
    const std::uint64_t normalCount = 4ull * normalBlocks, positionCount = 4ull * positionBlocks;
    for (std::uint64_t i = 0; i < normalCount; ++i)
        colours[i] = job.ambientColour;

    // Shares its name with the namespace, but lookup before :: ignores variables, so
    // simd::LightBlocks still finds the kernel.
    const bool simd = path_ != GeometryPath::Scalar;
    // Without records, positions and normals are matched by order, and the shorter of the two
    // arrays sets how many blocks are lit.
    if (recordCount == 0) {
        const std::uint32_t blocks = positionBlocks < normalBlocks ? positionBlocks : normalBlocks;
        if (simd)
            simd::LightBlocks(job, positions, normals, colours, blocks);
        else
            scalar::LightBlocks(job, positions, normals, colours, blocks);
        return;
    }
    pairNormals.clear();
    pairPositions.clear();
    // Records that name a normal or position outside the arrays are left out, so the kernel gets
    // index pairs within range. The two lists grow together and entry i of each belongs to the
    // same pair.
    for (std::uint32_t i = 0; i < recordCount; ++i)
        if (records[i].normal < normalCount && records[i].position < positionCount) {
            pairNormals.push_back(records[i].normal);
            pairPositions.push_back(records[i].position);
        }
    const std::uint32_t pairs = static_cast<std::uint32_t>(pairNormals.size());
    if (simd)
        simd::LightPairs(job, positions, normals, colours, pairNormals.data(), pairPositions.data(), pairs);
    else
        scalar::LightPairs(job, positions, normals, colours, pairNormals.data(), pairPositions.data(), pairs);
}

// Built on the first call and shared by all callers, so settings made through one pointer are seen
// through every other. It belongs to this function and must not be deleted.
CGeometryProcessor* GetTLPipeline() {
    static CSoftwareGeometryProcessor processor;
    return &processor;
}
