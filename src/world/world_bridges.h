// The walkable top faces of bridge-like parts of buildings and levers, kept
// by the client world so that heights on the client follow a bridge instead
// of the ground below it.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/base_object.h"
#include "foundation/vector_math.h"

// One registered face: a rectangle from `origin` along two unit axes.
struct BridgeSurface {
    std::int32_t key = 0;
    Vector3 centre;
    float radius = 0.0f;
    Vector3 origin;
    Vector3 axis1;
    Vector3 axis2;
    Vector3 normal;
    float length1 = 0.0f;
    float length2 = 0.0f;
};

// A part's box in the object's frame.
struct BridgeBox {
    std::uint32_t flags = 0;
    Vector3 offset;
    float radius = 0.0f;
    Vector3 minimum;
    Vector3 maximum;
    Vector3 centre;
};

class CBridgeManager : public CBaseObject {
public:
    static constexpr int kClassCode = 52;
    // Parts whose flags carry this bit have bridge surfaces.
    static constexpr std::uint32_t kBridgePart = 0x400;
    // Faces leaning more than about 36.9 degrees from up are not walkable.
    static constexpr float kMinNormalZ = 0.8f;
    // Edges shorter than this give no face (their axis cannot be normalised).
    static constexpr float kMinEdge = 1e-6f;

    int Init() override {
        surfaces_.clear();
        return 1;
    }
    void Done() override { surfaces_.clear(); }
    const char* GetClassName() const override { return "CBridgeManager"; }
    int GetClassCode() const override { return kClassCode; }

    // Registers the face at the head of the list when its normal points up
    // enough and both edges have a length; none otherwise. The caller fills
    // key, centre and radius.
    BridgeSurface* AddFace(const Vector3& origin, const Vector3& first, const Vector3& second,
                           const Vector3& normal);
    // The up-facing faces of one part's box placed at the object's position
    // and orientation.
    void AddPartBox(std::int32_t key, const BridgeBox& box, const Vector3& position, const Quaternion& orientation);
    void RemoveKey(std::int32_t key);
    void Clear() { surfaces_.clear(); }

    // The higher of `height` and every face straight above or below p.
    float GetHeight(const Vector3& p, float height) const;
    bool IsOverBridge(float x, float y) const;
    // The highest face above 0 at (x, y): its height and normal; (0, 0, 1)
    // and 0 where there is none.
    void GetTopSurface(float x, float y, Vector3& normal, float& height) const;

    const std::list<BridgeSurface>& GetSurfaces() const { return surfaces_; }

private:
    // The face's (u, v) coordinates of the point projected straight up or down onto it.
    static bool Project(const BridgeSurface& s, const Vector3& p, float margin, float& planeHeight);

    std::list<BridgeSurface> surfaces_;
};
