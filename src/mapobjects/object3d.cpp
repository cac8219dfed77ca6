/*
 * Keeps the figure of a placed object: its counted parts, the animation system that poses them,
 * the half that draws them, the emitters it carries and the box around it all. CreateFigure loads
 * a skeleton, loads a part for each name through the figure manager and computes the bounds. Parts
 * may instead wait in the deferred list until CompleteFigure moves them over, while
 * LoadFigureParts fills only records and bounds without keeping any part. Parts, half, animation
 * system and emitters each hold a count that Done gives back, so the object must go through Done
 * before it is dropped or initialised again.
 */
#include "mapobjects/object3d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "foundation/error_report.h"
#include "mapobjects/map_object_services.h"
#include "models/animation_database.h"
#include "models/figure.h"
#include "models/figure_manager.h"
#include "models/model_set.h"
#include "render/figure_flags.h"

namespace {

bool StartsWithNoCase(const std::string& name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return name.size() >= n && strncasecmp(name.c_str(), prefix, n) == 0;
}

// Unlike the test above, case matters here, and an empty prefix matches any name.
bool StartsWith(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Widens [minimum, maximum] by a part's box at `at`.
void Widen(Vector3& minimum, Vector3& maximum, const Vector3& at, const PartRecord& r) {
    // The record's corners are offsets from its centre, with first as the lower and second as the
    // upper one. With at.x = 2, centre 1 and corners -0.5 and 0.5, the part spans 2.5 to 3.5. Only
    // the position is applied, no rotation.
    const float lo[3] = {at.x + r.centre[0] + r.first[0], at.y + r.centre[1] + r.first[1],
                         at.z + r.centre[2] + r.first[2]};
    const float hi[3] = {at.x + r.centre[0] + r.second[0], at.y + r.centre[1] + r.second[1],
                         at.z + r.centre[2] + r.second[2]};
    minimum.x = std::min(minimum.x, lo[0]);
    minimum.y = std::min(minimum.y, lo[1]);
    minimum.z = std::min(minimum.z, lo[2]);
    maximum.x = std::max(maximum.x, hi[0]);
    maximum.y = std::max(maximum.y, hi[1]);
    maximum.z = std::max(maximum.z, hi[2]);
}

} // namespace

CObject3D::~CObject3D() = default;

// Plain assignment without releasing: a half still held here would lose its count. The animation
// system, the part lists and the emitters are left as they are.
int CObject3D::Init() {
    localPosition_ = Vector3{};
    QuaternionSetIdentity(localOrientation_);
    half_ = nullptr;
    flags_ = 0;
    database_ = nullptr;
    morph_[0] = morph_[1] = morph_[2] = 0.0f;
    modelSet_ = nullptr;
    rootOffset_ = Vector3{};
    boundsFlags_ = 0;
    boundsCentre_ = Vector3{};
    boundsRadius_ = 0.0f;
    negativeExtents_ = Vector3{};
    positiveExtents_ = Vector3{};
    partRecords_.clear();
    partNames_.clear();
    return 1;
}

void CObject3D::Done() {
    modelSet_ = nullptr;
    // RemoveParticle erases the emitter it is given, so the list shrinks on each turn and the loop
    // ends.
    while (!particles_.empty())
        RemoveParticle(particles_.back());
    if (animation_) {
        // The figures are detached while the system is still held and the parts are still counted.
        // The member is cleared before the release, so nothing reached from Release finds a system
        // on its way out.
        animation_->DetachAllFigures();
        animation_->SetAnimationOwner(nullptr);
        CAnimationSystem2* system = animation_;
        animation_ = nullptr;
        system->Release();
    }
    // Releasing (rather than only lowering the count) hands a part nobody
    // else holds back to the figure manager's pool instead of leaking it.
    for (CFigure* part : parts_) {
        // The owner link goes first, because the part may outlive this object in the pool or with
        // another holder.
        part->SetOwnerData(nullptr);
        part->Release();
    }
    parts_.clear();
    for (CFigure* part : deferred_)
        part->Release();
    deferred_.clear();
    if (half_) {
        CObject3DSpecific* half = half_;
        half_ = nullptr;
        half->SetObject(nullptr);
        half->Release();
    }
    // The database belongs to the manager's open pack: never kept past here.
    database_ = nullptr;
    partNames_.clear();
    partRecords_.clear();
    flags_ = 0;
}

void CObject3D::AttachHalf(CBaseObject* half) {
    auto* specific = dynamic_cast<CObject3DSpecific*>(half);
    // A half of another class or kind is ignored and the present one stays.
    if (!specific || half->GetType() != CObject3DSpecific::kHalfKind)
        return;
    SetHalf(specific);
}

void CObject3D::SetHalf(CObject3DSpecific* half) {
    if (half == half_)
        return;
    // The new half is counted before the old one is let go, and the old one's back link is cleared
    // before the new one is set. Passing null just detaches the present half.
    if (half)
        half->AddRef();
    if (half_) {
        half_->SetObject(nullptr);
        half_->Release();
    }
    half_ = half;
    if (half_)
        half_->SetObject(this);
}

void CObject3D::CopyFrom(const CObject3D& other) {
    parts_ = other.parts_;
    CopyPlacement(other);
}

int CObject3D::Draw(int pass) {
    return half_ ? half_->Draw(pass, nullptr) : 1;
}

int CObject3D::DrawWithRect(int pass) {
    // Cleared before each draw, so that a draw without a half doesn't leave the rectangle of an
    // earlier one.
    screenRect_ = ScreenRect{};
    return half_ ? half_->Draw(pass, &screenRect_) : 1;
}

int CObject3D::DrawShadow(int pass) {
    return half_ ? half_->DrawShadow(pass) : 1;
}

CFigureManager* CObject3D::FindFigureManager() const {
    IMapObjectWorld* world = FindMapObjectWorld(*this);
    return world ? world->GetFigureManager() : nullptr;
}

// ---------------------------------------------------------------------------
// Figure building

std::uint32_t CObject3D::PartFlagsForName(const std::string& name) {
    // The prefix decides and case is ignored, so "Crown01" counts as a crown. A name that matches
    // none of the four gets no flags.
    if (StartsWithNoCase(name, "BASE"))
        return kPartBase;
    if (StartsWithNoCase(name, "CROWN"))
        return kPartCrown;
    if (StartsWithNoCase(name, "EMPTY"))
        return kPartEmpty | kPartCrown;
    if (StartsWithNoCase(name, "FENCE"))
        return kPartFence;
    return 0;
}

int CObject3D::CreateFigure(const std::string& modelName, const std::vector<std::string>& partNames,
                            bool complete) {
    modelName_ = modelName;
    CFigureManager* manager = FindFigureManager();
    if (animation_) {
        animation_->SetCoefficients(morph_[0], morph_[1], morph_[2]);
        animation_->LoadSkeleton(modelName);
    }
    // An empty list asks for the whole skeleton: the node names become the part names. Without an
    // animation system there is nothing to list and no part is loaded.
    std::vector<std::string> names = partNames;
    if (names.empty() && animation_)
        animation_->ListNodeNames(names);
    modelSet_ = manager ? manager->LoadModelSet(modelName) : nullptr;
    LoadFigures(modelName, names);
    // Buildings and units get a start pose before the bounds are taken, since ComputeBounds works
    // from the local positions of the parts.
    if ((GetClassCode() == kClassCodeBuilding || GetClassCode() == kClassCodeUnit) && animation_) {
        animation_->StartObjectAnimation(nullptr);
        animation_->ApplyPose();
    }
    ComputeBounds();
    // Without a model set, and unless the caller vouches for it, the figure stays incomplete:
    // CompleteFigure can still do its work and ComputeWorldBounds does nothing until then.
    if (complete || modelSet_)
        flags_ |= kObjectFigureComplete;
    else
        flags_ &= ~kObjectFigureComplete;
    return 1;
}

int CObject3D::LoadFigures(const std::string& modelName, const std::vector<std::string>& partNames) {
    CFigureManager* manager = FindFigureManager();
    if (!manager)
        ReportError("CObject3D::LoadFigures.\n No valid figure manager.\n");
    CModelSet* set = manager->LoadModelSet(modelName);
    // A part that fails to load is only traced; the others still load and the result is 1 either
    // way.
    for (const std::string& name : partNames)
        if (!LoadFigure(name, set))
            DebugTrace("CObject3D::LoadFigures.\n Can't create object \"%s\" with bodypart \"%s\".\n",
                       modelName.c_str(), name.c_str());
    return 1;
}

CFigure* CObject3D::LoadFigure(const std::string& partName, CModelSet* modelSet) {
    CFigureManager* manager = FindFigureManager();
    CFigure* part = manager
                        ? manager->CreateFigure(modelName_, partName, (flags_ & kObjectSecondFigureKind) != 0)
                        : nullptr;
    if (!part) {
        DebugTrace("CObject3D::LoadFigure.\n Can't load figure \"%s\" for object \"%s\".\n", partName.c_str(),
                   modelName_.c_str());
        return nullptr;
    }
    PartRecord& record = part->GetBoundsRecord();
    if (modelSet) {
        ModelSetEntry entry;
        std::string reason;
        if (!modelSet->ReadEntry(partName, morph_[0], morph_[1], morph_[2], entry, reason)) {
            DebugTrace("CObject3D::LoadFigure.\n Model \"%s\": %s.\n", modelName_.c_str(), reason.c_str());
            // Not in the set: the unheld part goes back to the manager.
            part->AddRef();
            part->Release();
            return nullptr;
        }
        part->SetTextureSet(entry.textureKind, entry.materialKey);
        // This replaces the whole record, flags and spare values included, so the name flags and
        // the position have to be written after it.
        record = entry.record;
    }
    record.flags |= PartFlagsForName(partName);
    // A part already in the list is not taken twice, which would add a second count and a second
    // entry; its record is still refreshed.
    if (std::find(parts_.begin(), parts_.end(), part) == parts_.end())
        TakePart(part);
    // The spare values carry the part's position, and kPartPlaced marks them as filled.
    // LoadFigureParts stores node positions in the same form.
    const Vector3& at = part->GetLocalPosition();
    record.spare[0] = at.x;
    record.spare[1] = at.y;
    record.spare[2] = at.z;
    record.flags |= kPartPlaced;
    return part;
}

// Takes a count, links the part to this object and tells the animation system and the half, if
// present. It doesn't look for duplicates; LoadFigure does that beforehand.
void CObject3D::TakePart(CFigure* part) {
    parts_.push_back(part);
    part->AddRef();
    part->SetOwnerData(this);
    if (animation_)
        animation_->AttachFigure(part);
    if (half_)
        half_->OnPartAdded(part);
}

int CObject3D::CompleteFigure() {
    if (flags_ & kObjectFigureComplete)
        return 1;
    CFigureManager* manager = FindFigureManager();
    modelSet_ = manager ? manager->LoadModelSet(modelName_) : nullptr;
    std::vector<CFigure*> waiting;
    // The list is emptied before the loop, so a part is never in both lists while the animation
    // system and the half are being told of it.
    waiting.swap(deferred_);
    for (CFigure* part : waiting) {
        if (manager)
            manager->LoadFigure(part, modelSet_, morph_[0], morph_[1], morph_[2]);
        // The deferred array's count passes to the part array.
        parts_.push_back(part);
        part->SetOwnerData(this);
        if (animation_)
            animation_->AttachFigure(part);
        if (half_)
            half_->OnPartAdded(part);
    }
    // For anything but a unit, all parts are marked static, those loaded earlier as well as those
    // just moved over.
    if (GetClassCode() != kClassCodeUnit) {
        for (CFigure* part : parts_)
            part->SetFlags(part->GetFlags() | kFigureStatic);
        flags_ |= kObjectStaticFigure;
    }
    // The half is told once all parts are in place and the static flags are set, but before the
    // figure counts as complete.
    if (half_)
        half_->OnFigureComplete();
    flags_ |= kObjectFigureComplete;
    return 1;
}

// Measures a model without creating figures: the skeleton is loaded into the animation system,
// posed, read node by node and then emptied again. Without an animation system there are no nodes,
// and both bounds flags are cleared.
void CObject3D::LoadFigureParts(const std::string& modelName) {
    CFigureManager* manager = FindFigureManager();
    std::size_t n = 0;
    if (animation_) {
        animation_->SetCoefficients(morph_[0], morph_[1], morph_[2]);
        animation_->LoadSkeleton(modelName);
        animation_->StartObjectAnimation(nullptr);
        animation_->ApplyPose();
        n = animation_->GetNodes().size();
    }
    // Records and names run parallel to the nodes, so an index from FindBodyPartIndex also fits
    // the records. Results of an earlier call are dropped.
    partRecords_.assign(n, PartRecord{});
    partNames_.assign(n, std::string());
    CModelSet* set = manager ? manager->LoadModelSet(modelName) : nullptr;
    Vector3 minimum{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3 maximum{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (std::size_t i = 0; i < n; ++i) {
        const CAnimationNode* node = animation_->GetNodes()[i];
        PartRecord& record = partRecords_[i];
        if (manager)
            manager->ReadFigureBounds(record, set, modelName, node->GetNodeName(), morph_[0], morph_[1],
                                      morph_[2]);
        // This is the posed position, which is why the pose was applied before the loop.
        const Vector3& at = node->GetPosePosition();
        record.spare[0] = at.x;
        record.spare[1] = at.y;
        record.spare[2] = at.z;
        record.flags |= kPartPlaced | PartFlagsForName(node->GetNodeName());
        partNames_[i] = node->GetNodeName();
        Widen(minimum, maximum, at, record);
    }
    // Only now may the nodes go, since the loop read their names and positions.
    if (animation_)
        animation_->RemoveAllNodes();
    if (n == 0) {
        // No node widened the box: it stays invalid rather than infinite.
        boundsFlags_ &= ~(kBoundsValid | kBoundsBoxValid);
        return;
    }
    // A unit gets a fixed footprint of one by one around its origin, and only the height comes
    // from the nodes. Heights from 0 to 1.8 give the centre (0, 0, 0.9), extents of 0.5, 0.5 and
    // 0.9 and a radius of about 1.14.
    if (GetType() == kKindUnit) {
        minimum.x = minimum.y = -0.5f;
        maximum.x = maximum.y = 0.5f;
    }
    StoreBox(minimum, maximum);
}

// The extents are relative to the centre, so they mirror each other: -1 to 3 on an axis gives
// centre 1 and extents -2 and 2. The radius is half the diagonal and reaches the corners. The
// minimum must not exceed the maximum, which the callers see to before they come here.
void CObject3D::StoreBox(const Vector3& minimum, const Vector3& maximum) {
    boundsCentre_ = Vector3{(minimum.x + maximum.x) / 2.0f, (minimum.y + maximum.y) / 2.0f,
                            (minimum.z + maximum.z) / 2.0f};
    VectorSubtract(negativeExtents_, minimum, boundsCentre_);
    VectorSubtract(positiveExtents_, maximum, boundsCentre_);
    boundsRadius_ = VectorLength(positiveExtents_);
    boundsFlags_ |= kBoundsValid | kBoundsBoxValid;
}

void CObject3D::SetMorphCoefficients(float c0, float c1, float c2) {
    // Setting the same values again costs nothing; the comparison is exact.
    if (c0 == morph_[0] && c1 == morph_[1] && c2 == morph_[2])
        return;
    morph_[0] = c0;
    morph_[1] = c1;
    morph_[2] = c2;
    if (modelSet_) {
        // Deferred parts are left out; CompleteFigure loads them with the coefficients stored by
        // then.
        for (CFigure* part : parts_) {
            ModelSetEntry entry;
            std::string reason;
            // A part the set can't supply keeps its old box.
            if (!modelSet_->ReadEntry(part->GetName(), c0, c1, c2, entry, reason))
                continue;
            PartRecord& record = part->GetBoundsRecord();
            // Only the box and radius are copied. Assigning the whole record, as LoadFigure does,
            // would wipe the name flags and the stored position.
            std::memcpy(record.centre, entry.record.centre, sizeof record.centre);
            record.radius = entry.record.radius;
            std::memcpy(record.first, entry.record.first, sizeof record.first);
            std::memcpy(record.second, entry.record.second, sizeof record.second);
        }
    }
    if (animation_)
        animation_->SetCoefficients(c0, c1, c2);
    ComputeBounds();
}

// ---------------------------------------------------------------------------
// Parts

int CObject3D::AddPart(CFigure* part) {
    if (!part)
        return 0;
    // One entry stands for one count, which RemovePart gives back, so a part already listed is not
    // counted again.
    if (std::find(parts_.begin(), parts_.end(), part) != parts_.end())
        return 1;
    parts_.push_back(part);
    part->AddRef();
    part->SetOwnerData(this);
    if (animation_)
        animation_->AttachFigure(part);
    return half_ ? half_->OnPartAdded(part) : 1;
}

// Takes a count but tells neither the part, the animation system nor the half; that waits for
// CompleteFigure, which moves the count along with the part.
void CObject3D::AddDeferredPart(CFigure* part) {
    if (!part || std::find(deferred_.begin(), deferred_.end(), part) != deferred_.end())
        return;
    part->AddRef();
    deferred_.push_back(part);
}

int CObject3D::RemovePart(CFigure* part) {
    if (!part)
        return 0;
    // The half hears of the removal first, while the part is still listed and counted, and even
    // when the part turns out to be in neither list.
    if (half_)
        half_->OnPartRemoved(part);
    auto found = std::find(parts_.begin(), parts_.end(), part);
    if (found != parts_.end()) {
        parts_.erase(found);
        part->SetOwnerData(nullptr);
        if (animation_)
            animation_->DetachFigure(part);
        // Released last, as this may be the final count and the part must not be touched
        // afterwards.
        part->Release();
        return 1;
    }
    auto waiting = std::find(deferred_.begin(), deferred_.end(), part);
    if (waiting != deferred_.end()) {
        // A deferred part was never given this object as its owner, so there is no link to clear.
        deferred_.erase(waiting);
        if (animation_)
            animation_->DetachFigure(part);
        part->Release();
        return 1;
    }
    return 0;
}

int CObject3D::RemovePartByName(const char* name) {
    // An unknown name gives null, for which RemovePart returns 0.
    return RemovePart(FindPart(name));
}

CFigure* CObject3D::FindPart(const char* name) const {
    if (!name)
        return nullptr;
    // Parts in place are searched before deferred ones, and the first match wins. The comparison
    // is exact, including case.
    for (const auto* list : {&parts_, &deferred_})
        for (CFigure* part : *list)
            if (std::strcmp(part->GetName(), name) == 0)
                return part;
    return nullptr;
}

CFigure* CObject3D::FindPartByPrefix(const char* text) const {
    if (!text)
        return nullptr;
    for (const auto* list : {&parts_, &deferred_})
        for (CFigure* part : *list)
            if (StartsWith(part->GetName(), text))
                return part;
    return nullptr;
}

// Looks only at parts in place, unlike the searches by name.
CFigure* CObject3D::FindPartByType(int type) const {
    for (CFigure* part : parts_)
        if (part->GetType() == type)
            return part;
    return nullptr;
}

void CObject3D::CollectPartsByPrefix(const char* text, std::vector<CFigure*>& out) const {
    if (!text)
        return;
    // Matches are appended in list order; what the vector already holds is kept.
    for (const auto* list : {&parts_, &deferred_})
        for (CFigure* part : *list)
            if (StartsWith(part->GetName(), text))
                out.push_back(part);
}

// Deferred parts are not touched, and the result is the number of parts in place, whether or not
// their flags changed.
int CObject3D::SetPartFlags(std::int32_t mask) {
    for (CFigure* part : parts_)
        part->SetFlags(part->GetFlags() | mask);
    return static_cast<int>(parts_.size());
}

int CObject3D::ClearPartFlags(std::int32_t mask) {
    for (CFigure* part : parts_)
        part->SetFlags(part->GetFlags() & ~mask);
    return static_cast<int>(parts_.size());
}

void CObject3D::SetPartsColour(std::uint32_t colour) {
    for (CFigure* part : parts_)
        part->SetConstantColours(colour, part->GetConstantSpecular());
}

void CObject3D::SetPartsSecondColour(std::uint32_t colour) {
    for (CFigure* part : parts_)
        part->SetConstantColours(part->GetConstantColour(), colour);
}

// Searches the names stored by LoadFigureParts; they are empty after Init or Done, and the result
// is then -1.
int CObject3D::FindBodyPartIndex(const char* name) const {
    if (!name)
        return -1;
    for (std::size_t i = 0; i < partNames_.size(); ++i)
        if (partNames_[i] == name)
            return static_cast<int>(i);
    return -1;
}

void CObject3D::SetEmptyFlag(PartRecord& record, bool on) {
    if (on)
        record.flags |= kPartEmpty;
    else
        record.flags &= ~kPartEmpty;
}

// ---------------------------------------------------------------------------
// Bounds

void CObject3D::ComputeBounds() {
    // The box starts inside out, so the first part sets both ends and an untouched box can be
    // recognised by minimum above maximum.
    Vector3 minimum{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3 maximum{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (CFigure* part : parts_) {
        const Vector3& at = part->GetLocalPosition();
        const double d2 = double(at.x) * at.x + double(at.y) * at.y + double(at.z) * at.z;
        any = true;
        // A part parked this far from the origin is out of use and would blow up the box.
        if (d2 > double(kParkedDistanceSquared))
            continue;
        Widen(minimum, maximum, at, part->GetBoundsRecord());
    }
    for (CFigure* part : deferred_) {
        // A deferred part is moved to the origin and measured there.
        part->SetLocalPosition(Vector3{});
        any = true;
        Widen(minimum, maximum, Vector3{}, part->GetBoundsRecord());
    }
    // With no parts, or with all of them parked, the earlier bounds and their flags stay as they
    // were.
    if (!any || minimum.x > maximum.x)
        return;
    StoreBox(minimum, maximum);
}

void CObject3D::ComputeWorldBounds() {
    if (!(flags_ & kObjectFigureComplete))
        return;
    Vector3 minimum{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3 maximum{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (CFigure* part : parts_) {
        // Puts the part at the object's placement; the world orientation and position read below
        // depend on it.
        part->TransformBy(localOrientation_, localPosition_);
        const PartRecord& r = part->GetBoundsRecord();
        // Each bit of the number picks the upper or lower end of one axis: 5 is binary 101, so
        // upper x, lower y and upper z. All eight corners are needed, since after a rotation any
        // of them can be the outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 local{r.centre[0] + ((corner & 1) ? r.second[0] : r.first[0]),
                                r.centre[1] + ((corner & 2) ? r.second[1] : r.first[1]),
                                r.centre[2] + ((corner & 4) ? r.second[2] : r.first[2])};
            Vector3 rotated;
            QuaternionRotateVector(rotated, part->GetWorldOrientation(), local);
            Vector3 world;
            VectorAdd(world, rotated, part->GetWorldPosition());
            minimum = Vector3{std::min(minimum.x, world.x), std::min(minimum.y, world.y),
                              std::min(minimum.z, world.z)};
            maximum = Vector3{std::max(maximum.x, world.x), std::max(maximum.y, world.y),
                              std::max(maximum.z, world.z)};
        }
    }
    if (parts_.empty())
        return;
    // The box keeps the world's axes but is stored relative to the object: at x = 100, a span of
    // 99 to 102 becomes -1 to 2. It goes into the same fields that ComputeBounds fills, so the
    // later call of the two wins.
    VectorSubtract(minimum, minimum, localPosition_);
    VectorSubtract(maximum, maximum, localPosition_);
    StoreBox(minimum, maximum);
}

Vector3 CObject3D::GetNodeWorldPosition(const CAnimationNode& node) const {
    Vector3 rotated;
    QuaternionRotateVector(rotated, localOrientation_, node.GetPosePosition());
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    if (half_)
        half_->GetScale(sx, sy, sz);
    // The scale comes after the rotation and so acts along the world axes. A node at (1, 0, 0)
    // turned to (0, 1, 0), with scale (1, 2, 1) and the object at (10, 0, 0), ends up at (10, 2,
    // 0).
    return Vector3{rotated.x * sx + localPosition_.x, rotated.y * sy + localPosition_.y,
                   rotated.z * sz + localPosition_.z};
}

// ---------------------------------------------------------------------------
// Animation

void CObject3D::SetAnimationSystem(CAnimationSystem2* system) {
    if (system == animation_)
        return;
    // The new system is counted before the old one is released. No parts are attached here: they
    // join the system when they are taken, or through AttachToAnimation.
    if (system)
        system->AddRef();
    if (animation_) {
        animation_->SetAnimationOwner(nullptr);
        animation_->Release();
    }
    animation_ = system;
    if (animation_)
        animation_->SetAnimationOwner(this);
}

void CObject3D::SetAnimation(const char* name) {
    PlayAnimation(name);
}

int CObject3D::PlayAnimation(const char* name) {
    if (!animation_ || !name)
        return 1;
    const CAnimationDatabase* database = GetAnimationDatabase();
    const AnimationRecord* record = database ? database->FindByName(name) : nullptr;
    // An unknown name leaves the running animation alone. Null must not be passed on, because
    // elsewhere it is used to start the object without a record. The result is 1 in each case.
    if (record)
        animation_->StartObjectAnimation(record);
    return 1;
}

void CObject3D::RestartAnimation() {
    if (!animation_)
        return;
    animation_->SetTime(0.0f);
    // Applied at once, so that the figure shows the first moment without waiting for the next
    // update.
    animation_->ApplyPose();
}

int CObject3D::AttachToAnimation(CFigure* part) {
    return animation_ ? animation_->AttachFigure(part) : 0;
}

// ---------------------------------------------------------------------------
// Particles

void CObject3D::AddParticle(CCarriedEmitter* emitter) {
    // An emitter is listed once and holds one count, matching the single release in
    // RemoveParticle.
    if (!emitter || std::find(particles_.begin(), particles_.end(), emitter) != particles_.end())
        return;
    particles_.push_back(emitter);
    emitter->AddRef();
    emitter->SetCarrier(this);
}

void CObject3D::RemoveParticle(CCarriedEmitter* emitter) {
    auto found = std::find(particles_.begin(), particles_.end(), emitter);
    if (found == particles_.end())
        return;
    particles_.erase(found);
    // The carrier link is cleared before the release, which may be the emitter's last.
    emitter->SetCarrier(nullptr);
    emitter->Release();
}

void CObject3D::DetachParticles() {
    while (!particles_.empty())
        RemoveParticle(particles_.back());
}
