// Small routines shared by the renderer and the code that feeds it: matrix
// product, quaternion to rotation, triangle planes, the position-block array
// of polylines, the aligned scratch arrays of the draw paths, and naming and
// loading textures through a texture reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/aligned_array.h"
#include "foundation/vector_math.h"
#include "render/geometry_types.h"

class CTexture;

// out = a x b. out may be a or b (the product is formed aside first).
Matrix4* Matrix4Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
// Writes the nine rotation elements (rows and columns 0 to 2) for column
// vectors; the other seven elements are left as they are.
Matrix4* QuaternionToMatrix(const Quaternion& q, Matrix4* out);

// The fields of a model triangle that the plane computation reads and writes.
struct FaceTriangle {
    std::int32_t index[3];
    Vector3 normal;
    float distance;
};

// Unit normal and plane distance of the triangle over the points. An index
// outside the points gives false and the zero plane.
bool ComputeFacePlane(FaceTriangle& triangle, const Vector3* points, std::size_t pointCount);

// Storage of n bytes on a 32-byte boundary (the full address is kept by the
// allocator); freed with AlignedFreeBytes.
void* AlignedAllocBytes(std::size_t n);
void AlignedFreeBytes(void* data);

// Position blocks collecting the points of a polyline. The last block is
// always full: its spare lanes repeat the last point.
class CPositionBlockArray : public CAlignedArrayCore {
public:
    CPositionBlockArray() : CAlignedArrayCore(sizeof(PositionBlock)) {}

    // Returns the new point count.
    int AddPoint(const Vector3& point);
    void Clear();

    PositionBlock* GetBlocks() { return static_cast<PositionBlock*>(data_); }
    const PositionBlock* GetBlocks() const { return static_cast<const PositionBlock*>(data_); }
    int GetBlockCount() const { return size_; }
    int GetPointCount() const { return pointCount_; }

private:
    std::int32_t pointCount_ = 0;
};

// 16-bit values (index lists of the draw paths).
class CAlignedWordArray : public CAlignedArrayCore {
public:
    CAlignedWordArray() : CAlignedArrayCore(sizeof(std::uint16_t)) {}

    // Returns the index the value was stored at.
    int Add(std::uint16_t value);
    std::uint16_t* GetData() { return static_cast<std::uint16_t*>(data_); }
    const std::uint16_t* GetData() const { return static_cast<const std::uint16_t*>(data_); }
    std::uint16_t& operator[](int i) { return GetData()[i]; }
};

// Ready-to-draw vertices (scratch arrays of the draw paths).
class CAlignedVertexArray : public CAlignedArrayCore {
public:
    CAlignedVertexArray() : CAlignedArrayCore(sizeof(TexturedVertex)) {}

    // Without copying: a size within the capacity keeps the storage and its
    // first elements; beyond it new storage is taken and the old elements are
    // lost. 0 keeps the storage with size 0.
    void SetSizeDiscard(int n, int growBy = -1);
    TexturedVertex* GetData() { return static_cast<TexturedVertex*>(data_); }
    const TexturedVertex* GetData() const { return static_cast<const TexturedVertex*>(data_); }
    TexturedVertex& operator[](int i) { return GetData()[i]; }
};

// What the texture helpers need of a texture and of the texture manager,
// until the textures themselves are part of the program.
class ITextureHandle {
public:
    virtual ~ITextureHandle() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void SetName(const char* name) = 0;
    // The loaded flag (0x08) of the texture.
    virtual bool IsLoaded() const = 0;
    // The texture itself, for binding it to the device; none when the
    // handle stands for no texture of the device.
    virtual CTexture* GetTexture() { return nullptr; }
};

class ITextureCatalog {
public:
    virtual ~ITextureCatalog() = default;
    // A texture of that type and name, or none.
    virtual ITextureHandle* FindTexture(int type, const char* name) = 0;
    // A newly registered texture of that type (next free key), or none.
    virtual ITextureHandle* RegisterTexture(int type) = 0;
    virtual int LoadTexture(ITextureHandle* texture) = 0;
};

// The catalog the texture manager registers when it starts; null before.
void SetTextureCatalog(ITextureCatalog* catalog);
ITextureCatalog* GetTextureCatalog();

// One counted texture, or none.
struct TextureReference {
    ITextureHandle* texture = nullptr;
};

// Lets go of the old texture, then finds or creates the named texture of the
// type and holds it. The texture's data are not loaded here.
void SetTextureByName(TextureReference& reference, int type, const char* name);
// 1 when already loaded, else the catalog's load result; an empty reference
// is a fatal error.
int FinishTextureLoad(TextureReference& reference);
