// The node tree of a display-only unit's scene: one node per mesh object
// reachable from the top-level object, children after the parent names. The
// tree is shown in its frame-0 pose; every figure that bears a node's name is
// placed by it.
//
// Every walk over the tree and the objects is iterative and visits each scene
// object at most once, so that deep chains, objects that name themselves or a
// descendant as parent, and duplicate names end. Objects sharing a name share
// their children, which go to the first of them that the walk reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "models/amf_scene.h"

class CFigure;
class ISceneUnit;

// p (x) q, the Hamilton product (components w, x, y, z).
Quaternion QuaternionProduct(const Quaternion& p, const Quaternion& q);

struct SceneRotationEntry {
    std::int32_t frame = 0;
    std::int32_t nextFrame = 0;
    Vector3 axis;
    float angle = 0.0f;
    Quaternion rotation;
};

class CSceneNode {
public:
    CSceneNode() = default;
    ~CSceneNode();
    CSceneNode(const CSceneNode&) = delete;
    CSceneNode& operator=(const CSceneNode&) = delete;

    // Attaches the first part bearing this node's name (a counted reference).
    void AttachFigures(const std::vector<CFigure*>& parts);
    // Drops the figure reference.
    void DetachFigure();
    // Posed orientation and position from the parent's pose.
    void EvaluatePose();
    // Poses this node and everything below it, handing each figure its placement.
    void UpdateSubtree();

    std::string name;
    CSceneNode* parent = nullptr;
    std::vector<std::unique_ptr<CSceneNode>> children;
    CFigure* figure = nullptr;
    Quaternion restOrientation;
    Vector3 restPosition;
    Vector3 offset;
    std::vector<SceneRotationEntry> rotations;
    std::vector<Vector3> initialMorph;
    std::vector<Vector3> currentMorph;
    Quaternion posedOrientation;
    Vector3 posedPosition;
};

class CSceneHierarchy {
public:
    CSceneHierarchy() = default;
    ~CSceneHierarchy() { Clear(); }
    CSceneHierarchy(const CSceneHierarchy&) = delete;
    CSceneHierarchy& operator=(const CSceneHierarchy&) = delete;

    // Deletes the tree (unit initialised).
    void Reset() { root_.reset(); }
    // Deletes the tree and forgets the owner (unit done).
    void Clear() {
        root_.reset();
        owner_ = nullptr;
    }
    void SetOwner(ISceneUnit* owner) { owner_ = owner; }
    ISceneUnit* GetOwner() const { return owner_; }
    CSceneNode* GetRoot() const { return root_.get(); }

    // Replaces the tree by the subtree of objects[top] and relates every node
    // to its parent at frame 0 (the scene is shown at frame 0 whatever its
    // length). False, with no tree and the reason in `error` when given, for
    // an object with a non-zero pivot.
    bool Build(const std::vector<AmfSceneObject>& objects, int top, int lastFrame, std::string* error = nullptr);
    // Fills one node from one object and builds its subtree; false, with the
    // reason in `error` when given, for an object with a non-zero pivot.
    bool BuildNode(CSceneNode& node, const std::vector<AmfSceneObject>& objects, int object,
                   std::string* error = nullptr);
    void AttachFigures(const std::vector<CFigure*>& parts);
    void Pose();

private:
    void RelateToParents();

    std::unique_ptr<CSceneNode> root_;
    ISceneUnit* owner_ = nullptr;
};

// Links every object to its children and gives the top-level object's
// subtree its rest placement. The index of the top-level object (the last
// without a parent name), or -1.
int LinkHierarchyAMF(std::vector<AmfSceneObject>& objects);

// Initial placements from the first keys, node meshes into their objects'
// local space, then the tree. 1, or 0 with no tree and the reason in `error`
// when given: a first position key after frame 0, no top-level object, or an
// object with a non-zero pivot.
int ResolveNodesAMF(CFakeFigureArray& figures, std::vector<AmfSceneObject>& objects, int lastFrame,
                    CSceneHierarchy& hierarchy, std::string* error = nullptr);
