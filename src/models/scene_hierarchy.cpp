/*
 * Turns a flat list of scene objects that name their parents into a tree of nodes, and poses that
 * tree. ResolveNodesAMF takes each object's starting pose from its first keys, has
 * LinkHierarchyAMF turn parent names into child indices, moves the meshes into their objects'
 * local spaces and calls Build. Build creates the nodes with scene-space rest values, which
 * RelateToParents then makes relative to the parents. Pose walks from the root down and hands
 * positions, orientations and vertex offsets to the attached figures. The tree walks keep their
 * own stacks, so deep chains do not recurse.
 */
#include "models/scene_hierarchy.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "foundation/error_report.h"
#include "models/figure.h"

namespace {

// The inverse rotation, provided the quaternion has unit length.
Quaternion Conjugate(const Quaternion& q) {
    return Quaternion{q.w, -q.x, -q.y, -q.z};
}

// Q(axis, angle); a zero axis gives no rotation.
Quaternion AxisAngle(const Vector3& axis, float angle) {
    Quaternion q;
    QuaternionFromAxisAngle(q, axis, angle);
    return q;
}

Vector3 Rotate(const Quaternion& q, const Vector3& v) {
    Vector3 out;
    QuaternionRotateVector(out, q, v);
    return out;
}

Vector3 Subtract(const Vector3& a, const Vector3& b) {
    Vector3 out;
    VectorSubtract(out, a, b);
    return out;
}

// The nodes in pre-order: every node before its descendants, children in order.
std::vector<CSceneNode*> PreOrder(CSceneNode* root) {
    std::vector<CSceneNode*> order;
    if (!root)
        return order;
    std::vector<CSceneNode*> stack{root};
    while (!stack.empty()) {
        CSceneNode* node = stack.back();
        stack.pop_back();
        order.push_back(node);
        // Pushed last to first so that the first child is popped next, which keeps the children in
        // order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return order;
}

// `emplace` leaves an existing key alone, so the lowest index wins: names a, b, a give a = 0 and b
// = 1.
std::unordered_map<std::string, int> FirstOfEachName(const std::vector<AmfSceneObject>& objects) {
    std::unordered_map<std::string, int> first;
    for (std::size_t i = 0; i < objects.size(); ++i)
        first.emplace(objects[i].name, int(i));
    return first;
}

// Objects that share a name share one child list (kept by the first of
// them), and each list is handed out once: the first of those objects that a
// walk expands takes the children, so that duplicate names cost no more than
// distinct ones.
class ChildLists {
public:
    // Keeps a reference to `objects`, which must outlive this and not be resized or renamed
    // meanwhile.
    explicit ChildLists(const std::vector<AmfSceneObject>& objects)
        : objects_(objects), first_(FirstOfEachName(objects)), taken_(objects.size(), false) {}

    // The returned reference points into the objects or at `empty_`, so it holds as long as both
    // do. If objects 0 and 2 share a name and 2 is expanded first, 2 receives the list kept by 0,
    // and 0 later receives the empty one.
    const std::vector<int>& Take(int index) {
        const auto it = first_.find(objects_[std::size_t(index)].name);
        const int owner = it == first_.end() ? index : it->second;
        if (taken_[std::size_t(owner)])
            return empty_;
        taken_[std::size_t(owner)] = true;
        return objects_[std::size_t(owner)].children;
    }

private:
    const std::vector<AmfSceneObject>& objects_;
    std::unordered_map<std::string, int> first_;
    std::vector<bool> taken_;
    const std::vector<int> empty_;
};

// Copies an object into a node. The rest values are still in scene space here, until
// RelateToParents changes them.
void FillNode(CSceneNode& node, const AmfSceneObject& object) {
    node.name = object.name;
    node.restOrientation = object.restOrientation;
    node.restPosition = object.restPosition;
    node.rotations.clear();
    for (const AmfRotationKey& key : object.rotationKeys) {
        SceneRotationEntry entry;
        entry.frame = key.frame;
        entry.nextFrame = key.frame + 1;
        entry.axis = key.axis;
        entry.angle = key.angle;
        // The stored rotation turns by the negated angle. RelateToParents later replaces the first
        // entry's rotation; the others keep this one.
        entry.rotation = AxisAngle(key.axis, -key.angle);
        node.rotations.push_back(entry);
    }
    if (!object.morphFrames.empty())
        node.initialMorph.assign(object.morphFrames.front().positions.size(), kZeroVector);
    else
        node.initialMorph.clear();
    node.currentMorph = node.initialMorph;
}

} // namespace

// The Hamilton product, in which order matters: with (w, x, y, z) components, (0, 1, 0, 0) times
// (0, 0, 1, 0) gives (0, 0, 0, 1), and swapping the two gives (0, 0, 0, -1).
Quaternion QuaternionProduct(const Quaternion& p, const Quaternion& q) {
    return Quaternion{
        p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
        p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w};
}

// ---- nodes ----

CSceneNode::~CSceneNode() {
    DetachFigure();
    // Children are taken down one at a time so that a deep chain does not
    // recurse.
    std::vector<std::unique_ptr<CSceneNode>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<CSceneNode> node = std::move(pending.back());
        pending.pop_back();
        // The grandchildren are moved out before `node` goes out of scope, so its own destructor
        // finds no children and the nesting stays shallow.
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        node->children.clear();
    }
}

void CSceneNode::DetachFigure() {
    if (figure) {
        CFigure* old = figure;
        // Cleared before the release, so nothing that runs during Release can find the old pointer
        // in this node.
        figure = nullptr;
        old->Release();
    }
}

// Takes a counted reference to the first part with the node's name; without a match the node ends
// up with no figure. The old figure is released before the search, so the caller must hold its own
// reference to any part passed again.
void CSceneNode::AttachFigures(const std::vector<CFigure*>& parts) {
    DetachFigure();
    for (CFigure* part : parts) {
        if (part && name == part->GetName()) {
            figure = part;
            part->AddRef();
            return;
        }
    }
}

// Reads the parent's posed values, so the parent must be evaluated first. Only the first rotation
// entry is used; a node without one keeps its parent's orientation.
void CSceneNode::EvaluatePose() {
    const Quaternion own = rotations.empty() ? kIdentityQuaternion : rotations.front().rotation;
    if (!parent) {
        posedOrientation = own;
        posedPosition = Rotate(posedOrientation, offset);
    } else {
        posedOrientation = QuaternionProduct(parent->posedOrientation, own);
        // The offset is in the parent's space, hence turned by the parent's orientation and not by
        // the node's own: an unrotated parent at (10, 0, 0) and an offset of (0, 5, 0) give (10,
        // 5, 0).
        VectorAdd(posedPosition, parent->posedPosition, Rotate(parent->posedOrientation, offset));
    }
}

void CSceneNode::UpdateSubtree() {
    // Pre-order evaluates parents before children. Started below the root, this builds on the pose
    // the parent last received.
    for (CSceneNode* node : PreOrder(this)) {
        node->EvaluatePose();
        node->currentMorph = node->initialMorph;
        if (node->figure) {
            node->figure->SetLocalPosition(node->posedPosition);
            node->figure->SetLocalOrientation(node->posedOrientation);
            node->figure->SetVertexOffsets(node->currentMorph.data(), int(node->currentMorph.size()));
        }
    }
}

// ---- hierarchy ----

bool CSceneHierarchy::Build(const std::vector<AmfSceneObject>& objects, int top, int /*lastFrame*/,
                            std::string* error) {
    root_.reset();
    // An index outside the list is no error: the hierarchy is just left empty.
    if (top < 0 || std::size_t(top) >= objects.size())
        return true;
    root_ = std::make_unique<CSceneNode>();
    if (!BuildNode(*root_, objects, top, error)) {
        root_.reset();
        return false;
    }
    // Must run exactly once per build, because it overwrites the scene-space values it reads.
    RelateToParents();
    return true;
}

bool CSceneHierarchy::BuildNode(CSceneNode& node, const std::vector<AmfSceneObject>& objects, int object,
                                std::string* error) {
    struct Frame {
        CSceneNode* node;
        int object;
        const std::vector<int>* children;
        std::size_t nextChild;
    };
    ChildLists lists(objects);
    std::vector<bool> visited(objects.size(), false);
    // When building below an existing node, objects with the name of any node above count as
    // visited, so a branch cannot contain its own ancestors again.
    for (const CSceneNode* above = node.parent; above; above = above->parent)
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].name == above->name)
                visited[i] = true;
    visited[std::size_t(object)] = true;
    FillNode(node, objects[std::size_t(object)]);
    // The frames point into lists owned by `lists` or `objects`, both of which live until the walk
    // ends.
    std::vector<Frame> stack{{&node, object, &lists.Take(object), 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.nextChild < frame.children->size()) {
            const int c = (*frame.children)[frame.nextChild++];
            // Skips indices outside the list and objects that already have a node, so each object
            // yields at most one.
            if (c < 0 || std::size_t(c) >= objects.size() || visited[std::size_t(c)])
                continue;
            visited[std::size_t(c)] = true;
            auto child = std::make_unique<CSceneNode>();
            child->parent = frame.node;
            FillNode(*child, objects[std::size_t(c)]);
            // Taken before the move, since `child` is empty once its parent owns it.
            CSceneNode* raw = child.get();
            frame.node->children.push_back(std::move(child));
            stack.push_back({raw, c, &lists.Take(c), 0}); // `frame` is not used after this
            continue;
        }
        // The pivot is checked once the children are built.
        const AmfSceneObject& o = objects[std::size_t(frame.object)];
        // Any nonzero pivot stops the build. As children finish first, a child's pivot is reported
        // before its parent's. The partly built tree is left to Build, which drops it.
        if (o.pivot.x != 0.0f || o.pivot.y != 0.0f || o.pivot.z != 0.0f) {
            if (error) {
                char numbers[128];
                std::snprintf(numbers, sizeof numbers, "x = %g\ty = %g\tz = %g\n", double(o.pivot.x),
                              double(o.pivot.y), double(o.pivot.z));
                *error = "node " + o.name + " have NONULL pivot\n" + numbers;
            }
            return false;
        }
        stack.pop_back();
    }
    return true;
}

void CSceneHierarchy::RelateToParents() {
    const std::vector<CSceneNode*> order = PreOrder(root_.get());
    // Reverse pre-order: every node before its parent, so that each node reads
    // its parent's scene values before the parent is related in turn.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        CSceneNode& node = **it;
        const CSceneNode* parent = node.parent;
        if (parent) {
            const Quaternion inverse = Conjugate(parent->restOrientation);
            const Vector3 relative = Subtract(node.restPosition, parent->restPosition);
            // The offset is the difference turned into the parent's rest space, while
            // `restPosition` keeps the same difference unturned.
            node.offset = Rotate(inverse, relative);
            node.restPosition = relative;
            node.restOrientation = QuaternionProduct(inverse, node.restOrientation);
        }
        if (node.rotations.empty())
            continue;
        SceneRotationEntry& first = node.rotations.front();
        // With no parent to relate to, the root's first key is used as it is, with the angle
        // negated.
        if (!parent) {
            first.rotation = AxisAngle(first.axis, -first.angle);
            continue;
        }
        // Rebuilt from the parent's axis and angle, because the parent's stored rotation already
        // has its angle negated.
        const Quaternion parentFirst = parent->rotations.empty() ? kIdentityQuaternion
                                                                 : AxisAngle(parent->rotations.front().axis,
                                                                             parent->rotations.front().angle);
        // The child's first rotation as seen from its parent. If the parent turns by 30 degrees
        // and the child by 50 about the same axis, q turns by 20 and the stored rotation by -20.
        const Quaternion q = QuaternionProduct(Conjugate(parentFirst), AxisAngle(first.axis, first.angle));
        const float squared = q.x * q.x + q.y * q.y + q.z * q.z;
        Vector3 axis{1.0f, 0.0f, 0.0f};
        float b = 0.0f;
        // Close to no rotation the axis would come from dividing by almost nothing, so any unit
        // axis with angle 0 stands in.
        if (squared > 0.00000001f) {
            const float length = std::sqrt(squared);
            axis = {q.x / length, q.y / length, q.z / length};
            // Rounding can push w slightly past 1, where acos has no value, hence the clamp.
            b = 2.0f * std::acos(ClampUnit(q.w));
        }
        first.rotation = AxisAngle(axis, -b);
    }
}

void CSceneHierarchy::AttachFigures(const std::vector<CFigure*>& parts) {
    for (CSceneNode* node : PreOrder(root_.get()))
        node->AttachFigures(parts);
}

void CSceneHierarchy::Pose() {
    if (root_)
        root_->UpdateSubtree();
}

// ---- resolving ----

int LinkHierarchyAMF(std::vector<AmfSceneObject>& objects) {
    // Objects that share a name share their children; only the first of each
    // name keeps the list (see ChildrenOf), so that many duplicates cannot
    // multiply the lists.
    std::unordered_map<std::string, std::vector<int>> byParent;
    for (std::size_t i = 0; i < objects.size(); ++i)
        byParent[objects[i].parentName].push_back(int(i));
    const std::unordered_map<std::string, int> first = FirstOfEachName(objects);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        AmfSceneObject& object = objects[i];
        object.children.clear();
        auto it = byParent.find(object.name);
        // Only the first object of a name moves the list out, so nothing reads it after the move.
        if (it != byParent.end() && first.at(object.name) == int(i))
            object.children = std::move(it->second);
    }

    int top = -1;
    // The loop does not stop at a match, so the last object without a parent name becomes the top.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].parentName.empty())
            top = int(i);
    if (top < 0)
        return -1;

    ChildLists lists(objects);
    std::vector<bool> visited(objects.size(), false);
    std::vector<int> stack{top};
    visited[std::size_t(top)] = true;
    while (!stack.empty()) {
        const int index = stack.back();
        AmfSceneObject& object = objects[std::size_t(index)];
        stack.pop_back();
        // Only objects reachable from the top get their rest pose here.
        object.restOrientation = object.initialOrientation;
        object.restPosition = object.initialPosition;
        for (int child : lists.Take(index))
            if (!visited[std::size_t(child)]) {
                visited[std::size_t(child)] = true;
                stack.push_back(child);
            }
    }
    return top;
}

// Returns 1 on success and 0 on failure. A failure can leave `objects` partly updated, but the
// hierarchy is empty then.
int ResolveNodesAMF(CFakeFigureArray& figures, std::vector<AmfSceneObject>& objects, int lastFrame,
                    CSceneHierarchy& hierarchy, std::string* error) {
    hierarchy.Reset();
    for (AmfSceneObject& object : objects) {
        // An object without position keys stands at the origin from frame 0.
        if (!object.positionKeys.empty()) {
            if (object.positionKeys.front().frame != 0) {
                if (error)
                    *error = "ResolveNodesAMF.\n This version requires start from position 0 !\n";
                return 0;
            }
            object.initialPosition = object.positionKeys.front().position;
        }
        // A first rotation key later than frame 0 is ignored, unlike a position key, which fails
        // the whole call.
        if (!object.rotationKeys.empty() && object.rotationKeys.front().frame == 0) {
            const AmfRotationKey& key = object.rotationKeys.front();
            object.firstRotationAxis = key.axis;
            object.firstRotationAngle = key.angle;
            // With a zero axis the initial orientation keeps the value it had.
            if (key.axis.x != 0.0f || key.axis.y != 0.0f || key.axis.z != 0.0f)
                object.initialOrientation = AxisAngle(key.axis, key.angle);
        }
    }

    // This copies the initial poses to the rest poses, so it must come after the keys are read and
    // before the orientations are inverted below.
    const int top = LinkHierarchyAMF(objects);
    if (top < 0) {
        if (error)
            *error = "Can't find top-level object in hierarchy\n";
        return 0;
    }

    // Each node mesh goes into the local space of its own object (the one it
    // was read from); a mesh without one uses the first object of its name.
    std::vector<bool> moved(objects.size(), false);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        CFakeFigure& figure = *figures[i];
        std::size_t match = objects.size();
        // The object at the same index is tried first, so with duplicate names each mesh still
        // finds its own object.
        if (i < objects.size() && objects[i].name == figure.name) {
            match = i;
        } else {
            for (std::size_t j = 0; j < objects.size(); ++j)
                if (objects[j].name == figure.name) {
                    match = j;
                    break;
                }
        }
        if (match == objects.size())
            continue;
        const AmfSceneObject& object = objects[match];
        // The position is subtracted before turning: with the object at (2, 0, 0), vertex (5, 0,
        // 0) becomes (3, 0, 0) and is then rotated.
        for (Vector3& v : figure.positions)
            v = Rotate(object.initialOrientation, Subtract(v, object.initialPosition));
        moved[match] = true;
    }
    // Inverted only after all meshes are moved, and once per object, because several meshes can
    // match the same object and each needs the original orientation. The rest orientations used by
    // Build were copied earlier and are not affected.
    for (std::size_t j = 0; j < objects.size(); ++j)
        if (moved[j])
            objects[j].initialOrientation = Conjugate(objects[j].initialOrientation);

    return hierarchy.Build(objects, top, lastFrame, error) ? 1 : 0;
}
