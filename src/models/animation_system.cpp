/*
 * Plays animation records on a tree of nodes and poses the figures attached to them. SetTime
 * settles which record plays and the time within it, loading keys into the node tracks when the
 * record changes; ApplyPose then evaluates the tracks and composes the nodes reachable from the
 * root, parents first. The shared changed_ flag lets ApplyPose and Recompose return at once when
 * it is not set. Nodes have to be added parent before child, and FindRoot has to run before a
 * compose has an effect.
 */
#include "models/animation_system.h"

#include <cmath>

#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "models/animation_database.h"
#include "models/animation_track.h"
#include "models/figure.h"
#include "models/figure_manager.h"

namespace {

FigureManagerLocator g_locator = nullptr;

// A looping animation wraps by subtraction; past this many turns in one step
// the remainder is taken at once.
constexpr int kMaxLoopSteps = 64;

} // namespace

FigureManagerLocator SetFigureManagerLocator(FigureManagerLocator locator) {
    FigureManagerLocator previous = g_locator;
    g_locator = locator;
    return previous;
}

// ---- CAnimationNode ----

void CAnimationNode::Reset() {
    name_ = parentName_ = modelName_ = "none";
    parent_ = nullptr;
    children_.clear();
    childNames_.clear();
    a_ = b_ = c_ = 0.0f;
    posePosition_ = kZeroVector;
    poseOrientation_ = kIdentityQuaternion;
    // A node without bone data stands at its parent's origin.
    bone_ = kZeroVector;
}

int CAnimationNode::Init() {
    figure_ = nullptr;
    ownTrack_ = nullptr;
    activeTrack_ = nullptr;
    Reset();
    return 1;
}

// Each member is cleared before its release, so code run by the release cannot reach the object
// through this node. The active track is just a second pointer to a track and is cleared without a
// release.
void CAnimationNode::Done() {
    if (CFigure* figure = figure_) {
        figure_ = nullptr;
        figure->Release();
    }
    if (CAnimationTrack* track = ownTrack_) {
        ownTrack_ = nullptr;
        track->Release();
    }
    activeTrack_ = nullptr;
    Reset();
}

bool CAnimationNode::BlendBoneCorners(ImageCursor& position) {
    if (position.Remaining() < kBoneCornersSize)
        return false;
    bone_ = BlendCornerVectors(position.cursor, a_, b_, c_);
    position.cursor += kBoneCornersSize;
    return true;
}

bool CAnimationNode::BlendBonePoints(ImageCursor& position) {
    if (position.Remaining() < kBonePointsSize)
        return false;
    bone_ = BlendShapeVectors(position.cursor, a_, b_, c_);
    position.cursor += kBonePointsSize;
    return true;
}

// Needs the parent's pose to be finished, as Compose ensures. A child takes only the rotation from
// its track and its place from the bone; a node without a parent takes the track's position as
// well, and only there does the offset count. With no active track the old pose stays and is still
// passed to the figure.
void CAnimationNode::ComposeSelf(const Vector3& offset) {
    if (activeTrack_) {
        const Quaternion& t = activeTrack_->GetRotation();
        if (parent_) {
            const Quaternion& p = parent_->poseOrientation_;
            const Vector3 v{p.x, p.y, p.z};
            // Turns the bone by the parent's quaternion without building a matrix; this holds for
            // unit quaternions. For a half turn about z, w = 0 and v = (0, 0, 1): k = -1 and d =
            // 0, so bone (1, 0, 0) becomes (-1, 0, 0).
            const float k = p.w * p.w - VectorDot(v, v);
            const float d = 2.0f * VectorDot(v, bone_);
            Vector3 cross;
            VectorCross(cross, v, bone_);
            const float w2 = 2.0f * p.w;
            const Vector3& base = parent_->posePosition_;
            posePosition_ = Vector3{base.x + (k * bone_.x + d * v.x + w2 * cross.x),
                                    base.y + (k * bone_.y + d * v.y + w2 * cross.y),
                                    base.z + (k * bone_.z + d * v.z + w2 * cross.z)};
            // The product has the node's own rotation on the left and the parent's on the right;
            // quaternion products do not commute, so the order matters.
            poseOrientation_ = Quaternion{
                t.w * p.w - t.x * p.x - t.y * p.y - t.z * p.z, t.w * p.x + t.x * p.w + t.y * p.z - t.z * p.y,
                t.w * p.y - t.x * p.z + t.y * p.w + t.z * p.x, t.w * p.z + t.x * p.y - t.y * p.x + t.z * p.w};
        } else {
            const Vector3& moved = activeTrack_->GetPosition();
            float k = 1.0f;
            if (const AnimationRecord* record = activeTrack_->GetCurrentAnimation())
                k = record->GetDatabase().GetSizeFactor(c_);
            posePosition_ = Vector3{k * moved.x - offset.x, k * moved.y - offset.y, k * moved.z - offset.z};
            poseOrientation_ = t;
        }
    }
    if (figure_) {
        figure_->SetLocalPosition(posePosition_);
        figure_->SetLocalOrientation(poseOrientation_);
        if (activeTrack_)
            figure_->SetVertexOffsets(activeTrack_->GetMorphOutput(), activeTrack_->GetMorphCount());
    }
}

void CAnimationNode::Compose(const Vector3& offset) {
    // Depth-first in child order, without recursion: link tables come from
    // data and may nest deeply.
    std::vector<CAnimationNode*> pending{this};
    while (!pending.empty()) {
        CAnimationNode* node = pending.back();
        pending.pop_back();
        node->ComposeSelf(offset);
        // Pushed last to first, so the first child is popped next and its whole subtree is done
        // before its sibling.
        for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
            pending.push_back(*it);
    }
}

// ---- CAnimationSystem2 ----

void CAnimationSystem2::Reset() {
    owner_ = nullptr;
    root_ = nullptr;
    current_ = nullptr;
    queue_.clear();
    nodes_.clear();
    firstByName_.clear();
    time_ = 0.0f;
    a_ = b_ = c_ = 0.0f;
    changed_ = true;
}

int CAnimationSystem2::Init() {
    Reset();
    return 1;
}

void CAnimationSystem2::Done() {
    // Releases the nodes before Reset, which would clear the list without giving back the
    // references.
    RemoveAllNodes();
    Reset();
}

CFigureManager* CAnimationSystem2::GetFigureManager() const {
    // A manager set on the system wins; otherwise the locator is asked for the one that belongs to
    // the world. Null is a normal answer, and the callers here then skip the loading.
    if (figureManager_)
        return figureManager_;
    if (g_locator && GetOwner())
        if (CWorld* world = GetWorldChecked())
            return g_locator(world);
    return nullptr;
}

std::string CAnimationSystem2::OwnerModelName() const {
    return owner_ ? owner_->GetModelName() : std::string();
}

Vector3 CAnimationSystem2::RootOffset() const {
    if (!owner_)
        return kZeroVector;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    owner_->GetBuildCoefficients(a, b, c);
    const float s = owner_->GetSizeFactor(c);
    const Vector3 v = owner_->GetRootOffset();
    return Vector3{s * v.x, s * v.y, s * v.z};
}

void CAnimationSystem2::ComposeTree() {
    if (root_)
        root_->Compose(RootOffset());
}

void CAnimationSystem2::EnqueueAnimation(const AnimationRecord* record) {
    queue_.push_back(record);
}

void CAnimationSystem2::EnsureTracks(CFigureManager& manager) {
    for (CAnimationNode* node : nodes_) {
        if (!node->ownTrack_) {
            auto* track = dynamic_cast<CAnimationTrack*>(manager.RegisterInstant(CAnimationTrack::kKind, -1));
            if (!track)
                continue;
            track->AddRef();
            track->SetOwnerNode(node);
            node->ownTrack_ = track;
        }
        node->activeTrack_ = node->ownTrack_;
    }
}

void CAnimationSystem2::LoadKeys(const AnimationRecord* record) {
    CFigureManager* manager = GetFigureManager();
    if (!manager)
        return;
    EnsureTracks(*manager);
    if (manager->LoadAnimation(*this, OwnerModelName(), record))
        return;
    for (CAnimationNode* node : nodes_) {
        CAnimationTrack* track = node->ownTrack_;
        if (!track)
            continue;
        track->SetCurrentAnimation(record);
        manager->LoadTrackFile(*node, *track, record ? record->GetName().c_str() : nullptr);
        track->SetLastTime(0.0f);
    }
    changed_ = true;
}

void CAnimationSystem2::StartObjectAnimation(const AnimationRecord* record) {
    LoadKeys(record);
    SetTime(0.0f);
    const AnimationRecord* taken = current_;
    current_ = record;
    // The time reset may have taken a queued animation and loaded its keys;
    // the started one is what plays, so its keys are loaded again.
    if (taken != record && taken != nullptr)
        LoadKeys(record);
    changed_ = true;
}

void CAnimationSystem2::SetTime(float t) {
    if (t != time_)
        changed_ = true;
    // Compared at the end, so a step that passes several queued animations loads keys once, for
    // the one it lands on.
    const AnimationRecord* previous = current_;
    time_ = t;
    if (!current_ && !queue_.empty()) {
        current_ = queue_.front();
        queue_.pop_front();
        time_ = 0.0f;
    }
    int loops = 0;
    // A time equal to the length stays put, so a loop ends on its last frame: at length 10 with
    // nothing queued, time 25 becomes 5 and time 20 becomes 10, not 0. With an animation queued,
    // time 13 leaves the first one and starts the next at 3. A queued one ends even a looping
    // animation at its length.
    while (current_ && float(current_->GetLength()) < time_) {
        const float length = float(current_->GetLength());
        changed_ = true;
        if (queue_.empty()) {
            // Holding animations, and looping ones of no length, stay at their last frame.
            if (!current_->Loops() || length == 0.0f) {
                time_ = length;
                break;
            }
            if (++loops > kMaxLoopSteps || !std::isfinite(time_)) {
                if (!std::isfinite(time_)) {
                    time_ = length;
                } else {
                    // At length 10, time 1005 is down to 365 after 64 turns and fmod gives 5. A
                    // rest of 0 becomes the full length, matching the subtraction.
                    const float rest = std::fmod(time_, length);
                    time_ = rest == 0.0f ? length : rest;
                }
                break;
            }
            time_ -= length;
            continue;
        }
        time_ -= length;
        current_ = queue_.front();
        queue_.pop_front();
    }
    if (current_ != previous) {
        LoadKeys(current_);
        changed_ = true;
    }
}

void CAnimationSystem2::ApplyPose() {
    if (!changed_)
        return;
    for (CAnimationNode* node : nodes_)
        if (node->activeTrack_)
            node->activeTrack_->Evaluate(time_);
    changed_ = false;
    ComposeTree();
}

void CAnimationSystem2::Recompose() {
    if (!changed_)
        return;
    changed_ = false;
    ComposeTree();
}

void CAnimationSystem2::SetCoefficients(float a, float b, float c) {
    CFigureManager* manager = GetFigureManager();
    const std::string model = OwnerModelName();
    CModelSet* modelSet = manager && owner_ ? manager->LoadModelSet(model) : nullptr;
    for (CAnimationNode* node : nodes_) {
        // The coefficients go in before LoadBone, since the node's blend methods read them from
        // there. Without a manager they are stored but the bones stay as they are.
        node->a_ = a;
        node->b_ = b;
        node->c_ = c;
        if (manager)
            manager->LoadBone(modelSet, *node);
    }
    a_ = a;
    b_ = b;
    c_ = c;
    changed_ = false;
    ComposeTree();
}

void CAnimationSystem2::LoadSkeleton(const std::string& modelName) {
    if (CFigureManager* manager = GetFigureManager())
        manager->LoadSkeleton(*this, modelName);
}

int CAnimationSystem2::AddNode(CModelSet* modelSet, const std::string& name, const std::string& parentName) {
    CFigureManager* manager = GetFigureManager();
    if (!manager)
        return 0;
    auto* node = dynamic_cast<CAnimationNode*>(manager->RegisterInstant(CAnimationNode::kKind, -1));
    if (!node)
        return 0;
    node->name_ = name;
    node->parentName_ = parentName;
    // Looks only among nodes added earlier, and the new node is registered after this, so links
    // made here cannot form a ring that would keep Compose busy forever. A second child of the
    // same name under one parent stays unlinked.
    auto parent = firstByName_.find(parentName);
    if (parent != firstByName_.end() && parent->second->childNames_.insert(name).second) {
        parent->second->children_.push_back(node);
        node->parent_ = parent->second;
    }
    nodes_.push_back(node);
    // emplace keeps the first entry, so with duplicate names FindNode and parent lookups find the
    // earliest node.
    firstByName_.emplace(name, node);
    node->AddRef();
    node->modelName_ = OwnerModelName();
    node->a_ = a_;
    node->b_ = b_;
    node->c_ = c_;
    manager->LoadBone(modelSet, *node);
    changed_ = true;
    return 1;
}

int CAnimationSystem2::FindRoot() {
    changed_ = true;
    // The first node with an empty parent name becomes the root; without one, root_ keeps its old
    // value.
    for (CAnimationNode* node : nodes_) {
        if (node->parentName_.empty()) {
            root_ = node;
            return 1;
        }
    }
    return 0;
}

CAnimationNode* CAnimationSystem2::FindNode(const std::string& name) const {
    auto found = firstByName_.find(name);
    return found == firstByName_.end() ? nullptr : found->second;
}

int CAnimationSystem2::AttachFigure(CFigure* figure) {
    changed_ = true;
    if (!figure)
        return 0;
    CAnimationNode* node = FindNode(figure->GetName());
    if (!node)
        return 0;
    // Taken before the old figure is released: attaching the same figure again could otherwise
    // drop its last reference while it is still in use.
    figure->AddRef();
    CFigure* old = node->figure_;
    node->figure_ = figure;
    figure->SetLocalPosition(node->posePosition_);
    figure->SetLocalOrientation(node->poseOrientation_);
    if (old)
        old->Release();
    return 1;
}

int CAnimationSystem2::DetachFigure(CFigure* figure) {
    changed_ = true;
    for (CAnimationNode* node : nodes_) {
        if (figure && node->figure_ == figure) {
            node->figure_ = nullptr;
            figure->Release();
            return 1;
        }
    }
    return 0;
}

int CAnimationSystem2::DetachAllFigures() {
    changed_ = true;
    for (CAnimationNode* node : nodes_) {
        if (CFigure* figure = node->figure_) {
            node->figure_ = nullptr;
            figure->Release();
        }
    }
    return 1;
}

void CAnimationSystem2::RemoveAllNodes() {
    std::vector<CAnimationNode*> nodes;
    // The list is emptied before the releases, so code run by a release sees a system without
    // nodes.
    nodes.swap(nodes_);
    firstByName_.clear();
    root_ = nullptr;
    for (CAnimationNode* node : nodes)
        node->Release();
}

void CAnimationSystem2::ListNodeNames(std::vector<std::string>& names) const {
    for (const CAnimationNode* node : nodes_)
        names.push_back(node->name_);
}

int CAnimationSystem2::ClearTracks() {
    for (CAnimationNode* node : nodes_) {
        if (CAnimationTrack* track = node->activeTrack_) {
            track->DropKeys();
            track->SetCurrentAnimation(nullptr);
        }
    }
    changed_ = true;
    return 1;
}

// Works on active tracks, which LoadKeys prepares through EnsureTracks before asking the manager.
// A track that is refused is traced and the other nodes still load.
int CAnimationSystem2::LoadTracks(CMappedResource& animation, const AnimationRecord* record) {
    for (CAnimationNode* node : nodes_) {
        CAnimationTrack* track = node->activeTrack_;
        if (!track)
            continue;
        int size = 0;
        const void* data = animation.OpenFile(node->name_.c_str(), &size);
        if (!data) {
            // Without this a node missing from the new animation would go on moving by the keys of
            // the previous one.
            track->DropKeys();
        } else {
            ImageCursor position(data, std::uint64_t(size > 0 ? size : 0));
            std::string reason;
            if (!track->Read(position, &reason))
                DebugTrace("CAnimationSystem2::LoadTracks().\nRefused the track of \"%s\" in \"%s\": %s.\n",
                           node->name_.c_str(), record ? record->GetName().c_str() : "", reason.c_str());
        }
        track->SetCurrentAnimation(record);
    }
    changed_ = true;
    return 1;
}
