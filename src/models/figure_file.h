// The figure file formats: ".fig" images in their current and old layouts,
// link tables, bone entries, and the blends by the three build coefficients.
//
// Figure images come from packs that players can replace, so every count and
// offset is measured against the entry before anything is read, and every
// index a draw path follows is checked against the array it indexes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vector_math.h"
#include "models/typed_aligned_array.h"
#include "render/geometry_types.h"

// A cursor over bytes of a known extent; readers advance it past what they use.
struct ImageCursor {
    const std::uint8_t* cursor = nullptr;
    const std::uint8_t* end = nullptr;

    ImageCursor() = default;
    ImageCursor(const void* data, std::uint64_t size)
        : cursor(static_cast<const std::uint8_t*>(data)), end(static_cast<const std::uint8_t*>(data) + size) {
    }

    std::uint64_t Remaining() const { return cursor && end > cursor ? std::uint64_t(end - cursor) : 0; }
};

inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t LoadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline float LoadFloat(const std::uint8_t* p) {
    std::uint32_t bits = LoadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline Vector3 LoadVector(const std::uint8_t* p) {
    return Vector3{LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8)};
}

// One texture coordinate pair and one drawn vertex of a figure.
struct FigureTexCoord {
    float u;
    float v;
};
static_assert(sizeof(FigureTexCoord) == 8);

struct FigureWedge {
    std::uint16_t position;
    std::uint16_t normal;
    std::uint16_t texCoord;
};
static_assert(sizeof(FigureWedge) == 6);

// The arrays of one figure part, every one with its count: what a mesh is
// built from and what a figure's drawing half reads.
struct FigurePartArrays {
    const PositionBlock* positions = nullptr;
    std::uint32_t positionCount = 0;
    const PositionBlock* normals = nullptr;
    std::uint32_t normalCount = 0;
    const FigureTexCoord* texCoords = nullptr;
    std::uint32_t texCoordCount = 0;
    const FigureWedge* wedges = nullptr;
    std::uint32_t wedgeCount = 0;
    const LightingRecord* lighting = nullptr;
    std::uint32_t lightingCount = 0;
    const std::uint16_t* indices = nullptr;
    std::uint32_t indexCount = 0;
};

// Centre, box corner offsets and radius as blended from an image.
struct FigureFileBounds {
    Vector3 centre;
    Vector3 first;
    Vector3 second;
    float radius = 0.0f;
};

// ---- blends ----

inline float Lerp(float p, float q, float t) {
    return p + t * (q - p);
}
// Eight corner shapes: corner k answers to a for bit 0, b for bit 1, c for bit 2.
float BlendCorners(const float corners[8], float a, float b, float c);
// Six shapes of the old layout and of 72-byte bones.
float BlendShapes(const float shapes[6], float a, float b, float c);
// Eight (or six) consecutive vectors in file form.
Vector3 BlendCornerVectors(const std::uint8_t* vectors, float a, float b, float c);
Vector3 BlendShapeVectors(const std::uint8_t* vectors, float a, float b, float c);

// ---- ".fig" ----

constexpr std::uint32_t kFigureMagicMask = 0x00FFFFFF;
constexpr std::uint32_t kFigureMagic = 0x474946;        // "FIG"
constexpr std::uint32_t kFigureMorphMagic = 0x38474946; // "FIG8"
constexpr std::uint64_t kFigureHeaderSize = 40;
constexpr std::uint64_t kPlainBoundsSize = 40;
constexpr std::uint64_t kMorphBoundsSize = 320;
constexpr std::uint64_t kPlainPositionBlockSize = 48;
constexpr std::uint64_t kMorphPositionBlockSize = 384;
constexpr std::uint64_t kOldPositionBlockSize = 288;
constexpr std::uint64_t kOldBoundsOffset = 8;
constexpr std::uint64_t kOldBoundsSize = 240;
constexpr std::uint64_t kOldSkippedRecordSize = 52;

inline bool IsCurrentFigureLayout(std::uint32_t magic) {
    return (magic & kFigureMagicMask) == kFigureMagic;
}

// Where everything of one image lies, every range already checked against
// the image's size. Offsets count from the image's first byte.
struct FigureLayout {
    bool current = true;
    bool morphing = false;
    std::uint32_t magic = 0;
    std::uint32_t material = 0;
    std::uint32_t textureType = 0;
    std::uint32_t positionBlocks = 0;
    std::uint32_t normalBlocks = 0;
    std::uint32_t texCoords = 0;
    std::uint32_t indices = 0;
    std::uint32_t wedges = 0;
    std::uint32_t lightingRecords = 0;
    std::uint64_t boundsOffset = 0;
    std::uint64_t positionsOffset = 0;
    std::uint64_t positionBlockSize = 0;
    std::uint64_t normalsOffset = 0;
    std::uint64_t texCoordsOffset = 0;
    std::uint64_t indicesOffset = 0;
    std::uint64_t wedgesOffset = 0;
    std::uint64_t lightingOffset = 0;
    // Bytes the image occupies.
    std::uint64_t totalSize = 0;
};

// Measures an image of `size` bytes. False with the reason when a count runs
// past the end, an index leaves its array, or the indices are not whole
// triangles.
bool ParseFigureLayout(const std::uint8_t* data, std::uint64_t size, FigureLayout& out, std::string& reason);

// The bounds block of a measured image, blended by (a, b, c), into a bounds
// record (bit 0 with centre and radius, then bit 1 with the box); the file
// bounds too when asked.
void BlendFigureBounds(const std::uint8_t* data, const FigureLayout& layout, float a, float b, float c,
                       BoundsRecord& record, FigureFileBounds* fileBounds);

// The same from the bounds block alone (the rest of the image is not
// needed). False with the reason when the image is too short for it.
bool ReadFigureBoundsOnly(const std::uint8_t* data, std::uint64_t size, float a, float b, float c,
                          BoundsRecord& record, std::string& reason);

// Position block `block` of a measured image, blended, with 1.0 in the fourth row.
void BlendPositionBlock(const std::uint8_t* data, const FigureLayout& layout, std::uint32_t block, float a,
                        float b, float c, PositionBlock& out);

// Every array of a measured image copied out, sized to its count. Field by
// field: the image is little-endian and need not be aligned.
void BlendFigurePositions(const std::uint8_t* data, const FigureLayout& layout, float a, float b, float c,
                          CTypedAlignedArray<PositionBlock>& out);
void LoadFigureNormals(const std::uint8_t* data, const FigureLayout& layout,
                       CTypedAlignedArray<PositionBlock>& out);
void LoadFigureTexCoords(const std::uint8_t* data, const FigureLayout& layout,
                         CTypedAlignedArray<FigureTexCoord>& out);
void LoadFigureWedges(const std::uint8_t* data, const FigureLayout& layout,
                      CTypedAlignedArray<FigureWedge>& out);
void LoadFigureLighting(const std::uint8_t* data, const FigureLayout& layout,
                        CTypedAlignedArray<LightingRecord>& out);
void LoadFigureIndices(const std::uint8_t* data, const FigureLayout& layout,
                       CTypedAlignedArray<std::uint16_t>& out);

// ---- ".lnk" ----

struct LinkEntry {
    std::string part;
    std::string parent;
};

// A link table: u32 count, then pairs of u32-length-prefixed strings. False
// with the reason when the table runs past the end.
bool ParseLinkTable(const std::uint8_t* data, std::uint64_t size, std::vector<LinkEntry>& out,
                    std::string& reason);

// ---- ".bon" ----

constexpr std::uint64_t kBonePointsSize = 72;
constexpr std::uint64_t kBoneCornersSize = 96;

// An entry of exactly 72 bytes holds six shapes, any other eight corners
// (which needs at least 96 bytes). False with the reason for a short entry.
bool BlendBoneEntry(const std::uint8_t* data, std::uint64_t size, float a, float b, float c, Vector3& out,
                    std::string& reason);
