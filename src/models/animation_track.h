// The keys of one part for one animation: rotation keys, position keys and
// per-vertex morph frames, used where they lie in the mapped figure packs and
// evaluated at a time in frames (key i belongs to frame i).
#pragma once

#include <cstdint>

#include "foundation/aligned_array.h"
#include "foundation/base_object.h"
#include "foundation/vector_math.h"
#include "models/figure_file.h"
#include "models/typed_aligned_array.h"

class AnimationRecord;
class CAnimationNode;

class CAnimationTrack : public CBaseObject {
public:
    static constexpr int kKind = 12299;
    static constexpr int kClassCode = 34;
    // Bytes of a track whose counts are all 0.
    static constexpr std::uint64_t kEmptySize = 16;
    // A track without frames sizes its morph output to its vertex count with
    // no data behind it; beyond what 16-bit vertex numbers of a mesh can
    // reach, such a count is refused rather than allocated.
    static constexpr std::uint32_t kMaxUnbackedVertices = 0x10000;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CAnimationTrack"; }
    int GetClassCode() const override { return kClassCode; }

    // Reads a track in place and advances the position past it; the morph
    // output gets the track's vertex count of vectors (zero until evaluated
    // with frames). A track whose counts run past the end of its data, or
    // that declares more than kMaxUnbackedVertices vertices without frames,
    // is refused: false, the reason in `reason` when given, and the track has
    // lost its keys.
    bool Read(ImageCursor& position, std::string* reason = nullptr);
    // Position, rotation and morph output at time t (frames). Times below 0
    // count as 0.
    void Evaluate(float t);
    // Drops the keys, keeping the owner node.
    void DropKeys();

    const AnimationRecord* GetCurrentAnimation() const { return animation_; }
    void SetCurrentAnimation(const AnimationRecord* record) { animation_ = record; }
    CAnimationNode* GetOwnerNode() const { return node_; }
    void SetOwnerNode(CAnimationNode* node) { node_ = node; }

    std::uint32_t GetPositionKeyCount() const { return positionCount_; }
    std::uint32_t GetRotationKeyCount() const { return rotationCount_; }
    std::uint32_t GetFrameCount() const { return frameCount_; }
    std::uint32_t GetVertexCount() const { return vertexCount_; }
    float GetLastTime() const { return lastTime_; }
    void SetLastTime(float t) { lastTime_ = t; }
    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetRotation() const { return rotation_; }
    const Vector3* GetMorphOutput() const { return morph_.GetData(); }
    int GetMorphCount() const { return morph_.GetSize(); }

private:
    Vector3 PositionKey(std::uint64_t i) const;
    Quaternion RotationKey(std::uint64_t i) const;
    Vector3 FrameVector(std::uint64_t frame, std::uint64_t vertex) const;

    const AnimationRecord* animation_ = nullptr;
    CAnimationNode* node_ = nullptr;
    std::uint32_t positionCount_ = 0;
    const std::uint8_t* positionKeys_ = nullptr;
    std::uint32_t rotationCount_ = 0;
    const std::uint8_t* rotationKeys_ = nullptr;
    std::uint32_t vertexCount_ = 0;
    std::uint32_t frameCount_ = 0;
    // One entry per morph frame with vertices.
    CAlignedPtrArray frames_;
    float lastTime_ = 0.0f;
    Vector3 position_;
    Quaternion rotation_;
    CTypedAlignedArray<Vector3> morph_;
};
