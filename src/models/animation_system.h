// Animated models: a tree of nodes, one per part of the model, each with a
// bone position blended by the owner's coefficients, a track with the keys of
// the current animation and the figure of its part. The system keeps the
// current animation, a queue of animations to follow and a time in frames;
// applying the pose evaluates the tracks and composes the tree from the root.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/vector_math.h"
#include "models/figure_file.h"

class AnimationRecord;
class CAnimationSystem2;
class CAnimationTrack;
class CFigure;
class CFigureManager;
class CMappedResource;
class CModelSet;
class CWorld;

// What a system reads of the world object it animates (the 3D object).
class CAnimationOwner {
public:
    virtual ~CAnimationOwner() = default;
    virtual std::string GetModelName() const = 0;
    virtual void GetBuildCoefficients(float& a, float& b, float& c) const = 0;
    virtual Vector3 GetRootOffset() const = 0;
    // 1.0 for everything but units with an animation database.
    virtual float GetSizeFactor(float coefficient) = 0;
};

// How a system made by another manager finds the figure manager of its world.
using FigureManagerLocator = CFigureManager* (*)(CWorld* world);
FigureManagerLocator SetFigureManagerLocator(FigureManagerLocator locator);

class CAnimationNode : public CBaseObject {
public:
    static constexpr int kKind = 12300;
    static constexpr int kClassCode = 33;

    int Init() override;
    void Done() override;
    const char* GetName() const override { return name_.c_str(); }
    const char* GetClassName() const override { return "CAnimationNode"; }
    int GetClassCode() const override { return kClassCode; }

    // Bone data at the position: 96 bytes of eight corners, or 72 bytes of
    // six shapes. False (bone unchanged, position not advanced) when fewer
    // bytes are there.
    bool BlendBoneCorners(ImageCursor& position);
    bool BlendBonePoints(ImageCursor& position);
    // Composes this node and every node below it.
    void Compose(const Vector3& offset);

    const std::string& GetNodeName() const { return name_; }
    const std::string& GetParentName() const { return parentName_; }
    const std::string& GetModelName() const { return modelName_; }
    CAnimationNode* GetParent() const { return parent_; }
    const std::vector<CAnimationNode*>& GetChildren() const { return children_; }
    CFigure* GetFigure() const { return figure_; }
    CAnimationTrack* GetActiveTrack() const { return activeTrack_; }
    CAnimationTrack* GetOwnTrack() const { return ownTrack_; }
    const Vector3& GetBonePosition() const { return bone_; }
    void SetBonePosition(const Vector3& bone) { bone_ = bone; }
    const Vector3& GetPosePosition() const { return posePosition_; }
    const Quaternion& GetPoseOrientation() const { return poseOrientation_; }
    void GetCoefficients(float& a, float& b, float& c) const {
        a = a_;
        b = b_;
        c = c_;
    }

private:
    friend class CAnimationSystem2;
    void Reset();
    // One node's own step of the composition.
    void ComposeSelf(const Vector3& offset);

    std::string name_ = "none";
    std::string parentName_ = "none";
    std::string modelName_ = "none";
    CAnimationNode* parent_ = nullptr;
    std::vector<CAnimationNode*> children_;
    // Names of the children, so a repeated link is found without a scan.
    std::unordered_set<std::string> childNames_;
    CFigure* figure_ = nullptr;
    CAnimationTrack* activeTrack_ = nullptr;
    CAnimationTrack* ownTrack_ = nullptr;
    Vector3 bone_;
    float a_ = 0.0f;
    float b_ = 0.0f;
    float c_ = 0.0f;
    Vector3 posePosition_;
    Quaternion poseOrientation_;
};

class CAnimationSystem2 : public CBaseObject {
public:
    static constexpr int kKind = 12301;
    static constexpr int kClassCode = 33;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CAnimationSystem2"; }
    int GetClassCode() const override { return kClassCode; }

    void SetFigureManager(CFigureManager* manager) { figureManager_ = manager; }
    // The given manager, else the one of the world of this object's manager.
    CFigureManager* GetFigureManager() const;
    CAnimationOwner* GetAnimationOwner() const { return owner_; }
    void SetAnimationOwner(CAnimationOwner* owner) { owner_ = owner; }

    void StartObjectAnimation(const AnimationRecord* record);
    void EnqueueAnimation(const AnimationRecord* record);
    void ClearQueue() { queue_.clear(); }
    void SetTime(float t);
    void AdvanceBy(float delta) { SetTime(time_ + delta); }
    void ApplyPose();
    void Recompose();
    void SetCoefficients(float a, float b, float c);
    // Builds the tree from the model's link table (fatal when there is none).
    void LoadSkeleton(const std::string& modelName);
    int AddNode(CModelSet* modelSet, const std::string& name, const std::string& parentName);
    int FindRoot();
    CAnimationNode* FindNode(const std::string& name) const;
    int AttachFigure(CFigure* figure);
    int DetachFigure(CFigure* figure);
    int DetachAllFigures();
    void RemoveAllNodes();
    void ListNodeNames(std::vector<std::string>& names) const;
    int ClearTracks();
    int LoadTracks(CMappedResource& animation, const AnimationRecord* record);

    float GetTime() const { return time_; }
    const AnimationRecord* GetCurrentAnimation() const { return current_; }
    std::size_t GetQueueLength() const { return queue_.size(); }
    bool IsChanged() const { return changed_; }
    CAnimationNode* GetRoot() const { return root_; }
    const std::vector<CAnimationNode*>& GetNodes() const { return nodes_; }
    void GetCoefficients(float& a, float& b, float& c) const {
        a = a_;
        b = b_;
        c = c_;
    }

private:
    void Reset();
    std::string OwnerModelName() const;
    Vector3 RootOffset() const;
    void ComposeTree();
    // Gives every node its own track and makes it the active one.
    void EnsureTracks(CFigureManager& manager);
    // Loads the keys of an animation into every node's track: the model set's
    // animation pack first, then the nodes' own track files.
    void LoadKeys(const AnimationRecord* record);

    CFigureManager* figureManager_ = nullptr;
    CAnimationOwner* owner_ = nullptr;
    CAnimationNode* root_ = nullptr;
    std::vector<CAnimationNode*> nodes_;
    // The first node of each name.
    std::unordered_map<std::string, CAnimationNode*> firstByName_;
    const AnimationRecord* current_ = nullptr;
    std::deque<const AnimationRecord*> queue_;
    float time_ = 0.0f;
    float a_ = 0.0f;
    float b_ = 0.0f;
    float c_ = 0.0f;
    bool changed_ = true;
};
