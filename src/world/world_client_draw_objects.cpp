// The object pass of the client world's frame: the grid cells around the
// camera's focus, the units met there and the heroes are culled against the
// view, sorted into the draw lists and drawn class by class, then the prints,
// the shadows and the selection markers.
#include <algorithm>
#include <cmath>

#include "foundation/named_variables.h"
#include "platform/clock.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "render/figure_flags.h"
#include "services/settings.h"
#include "units/unit.h"
#include "world/world_client.h"

namespace {

constexpr float kScanRadius = 100.0f;
constexpr std::int32_t kDrawMapObjects = 0x40;
constexpr std::int32_t kDrawUnits = 0x80;
constexpr std::int32_t kDrawShadows = 0x200;
// Relighting is rationed among the figures that keep their lighting between
// frames: the static ones (the others are lit at every drawing).
constexpr std::int32_t kFlagDynamicLight = kObjectStaticFigure;
constexpr std::int32_t kFlagLightingUpToDate = kObjectLightingSettled;
constexpr std::int32_t kFlagSeenByPlayer = 0x400000;
constexpr std::int32_t kFlagSelectedLook = 0x10 | 0x100;
constexpr std::size_t kMinRelightBudget = 10;
constexpr std::uint32_t kAlphaRefObjects = 200;
constexpr std::uint32_t kAlphaRefUnits = 10;
constexpr float kShadowLift = 0.02f;
constexpr float kMarkerSize = 0.5f;

void SetState(platform::Device3D* device, platform::RenderState state, std::uint32_t value) {
    if (device)
        device->SetRenderState(state, value);
}

// Null when the visualizator has no Direct3D device, which SetState accepts.
platform::Device3D* DeviceOf(CD3DVisualizator& device) {
    CDXDirect3DDevice* direct = device.GetDirect3DDevice();
    return direct ? direct->GetDevice3D() : nullptr;
}

// Only the cube and box bits are passed on, so other bounds flags do not reach the clip test.
BoundsRecord BoundsOf(const CObject3D& object) {
    BoundsRecord b{};
    b.flags = object.GetBoundsFlags() & (kBoundsCube | kBoundsBox);
    const Vector3& c = object.GetBoundsCentre();
    b.centre[0] = c.x;
    b.centre[1] = c.y;
    b.centre[2] = c.z;
    b.radius = object.GetBoundsRadius();
    const Vector3& lo = object.GetNegativeExtents();
    const Vector3& hi = object.GetPositiveExtents();
    b.first[0] = lo.x;
    b.first[1] = lo.y;
    b.first[2] = lo.z;
    b.second[0] = hi.x;
    b.second[1] = hi.y;
    b.second[2] = hi.z;
    return b;
}

void SortBy(std::vector<DrawEntry>& list) {
    std::sort(list.begin(), list.end(), DrawOrder);
}

// The cells a bound of the view rectangle falls in, within the grid.
int CellBound(float value, float extent, int cells, bool high) {
    // Cells are 16 units wide. On a map 512 wide with 32 columns, a focus at 50 scans from -50,
    // clamped to cell 0, up to 150, cell 9. A high bound of 600 is cut to 511, cell 31.
    const float clamped = high ? std::min(value, extent - 1.0f) : std::max(0.0f, std::min(value, extent - 1.0f));
    // A high bound before the map's start gives -1 while the low bound gives 0, so the caller's
    // loop runs no turns.
    if (!(clamped >= 0.0f))
        return high ? -1 : 0;
    // Holds the index inside the grid even where the map's extent reaches past its last cell.
    return std::min(static_cast<int>(clamped) >> 4, cells - 1);
}

} // namespace

// Culls one object and files it in the draw lists. The result is 1 only when the object was queued
// for relighting, so the callers' sum is the number of candidates. The grid pass sets neither pass
// flag, the deferred pass sets unitsPass, and the pass over heroes_ sets both.
int CWorldClient::CollectObject(CMapObject* object, const Matrix4& view, float clientTime, std::uint32_t now,
                                bool unitsPass, bool heroesPass, bool drawAll) {
    if (!object)
        return 0;
    CObject3DSpecific* half = object->GetHalf();
    if (!half)
        return 0;
    const int classCode = object->GetClassCode();
    const DrawClass drawClass = DrawClassOf(classCode);
    if (drawClass == DrawClass::Unit) {
        // Units with a name key wait for the pass over heroes_. Without this one standing in a
        // scanned cell could be listed twice.
        if (object->GetType() == kKindUnit && IsNameObjectId(object->GetKey()) && !heroesPass)
            return 0;
        // During the grid pass units are only set aside, so none is updated while the cells are
        // being walked.
        if (!unitsPass) {
            drawLists_.deferredUnits.emplace_back(object);
            return 0;
        }
        // The update comes before the visibility test, so units that end up hidden from the player
        // are brought forward as well, and before the position is read for culling and depth.
        if (auto* unit = dynamic_cast<CUnit*>(object))
            unit->UpdateFrame(clientTime);
        if (!drawAll && !(object->GetFlags() & kFlagSeenByPlayer))
            return 0;
    }

    object->SetWorldOrientation(object->GetLocalOrientation());
    object->SetWorldPosition(object->GetLocalPosition());
    Matrix4 world;
    object->GetWorldMatrix(world);
    // Without a transform library, or when the push fails, the object counts as crossing the
    // view's edge and is drawn rather than lost.
    int test = kClipCrossing;
    // The world matrix is on the clip stack for this one test only, so the next object starts from
    // the bare view again.
    if (collectLibrary_ && collectLibrary_->PushMatrix(Transposed(world), kStackObjectToClip)) {
        test = collectLibrary_->TestBounds(BoundsOf(*object));
        collectLibrary_->PopMatrix(kStackObjectToClip);
    }

    const Vector3& p = object->GetLocalPosition();
    DrawEntry entry;
    entry.object = object;
    entry.texture = half->GetDrawTextureKey();
    entry.figure = half->GetDrawFigureKey();
    // The view's constant offset is left out: it would be the same for each object and could not
    // change their order.
    entry.depth = view.m[8] * p.x + view.m[9] * p.y + view.m[10] * p.z;
    entry.key = object->GetKey();
    entry.stamp = half->GetRelightStamp();

    if (test == kClipOutside) {
        // Not drawn this frame, so nothing of it can be picked.
        object->SetFlags(object->GetFlags() & ~(kFlagInView | kFlagHasRect));
        // An object out of view can still throw its shadow into it. It goes into the shadow list
        // alone, with its pose applied here.
        if (half->CastsShadowIntoView()) {
            if (CAnimationSystem2* animation = object->GetAnimationSystem())
                animation->ApplyPose();
            drawLists_.Shadows(drawClass).push_back(entry);
        }
        return 0;
    }
    // Pickable again only when its drawing this frame draws a pickable part.
    object->SetFlags((object->GetFlags() | kFlagInView) & ~kFlagHasRect);
    drawLists_.Visible(drawClass).push_back(entry);
    drawLists_.Shadows(drawClass).push_back(entry);
    // Relighting is due only once the age exceeds the setting. A negative setting is raised to 0
    // first: -1 cast to unsigned would be 4294967295, and no age could exceed it.
    if ((object->GetFlags() & kFlagDynamicLight) && now - entry.stamp > static_cast<std::uint32_t>(std::max(0, GetSettings().shadowLightingFreq))) {
        drawLists_.relightQueue.push_back(entry);
        return 1;
    }
    return 0;
}

int CWorldClient::CollectObjects(const std::vector<CMapObject*>& list, const Matrix4& view, float clientTime,
                                 std::uint32_t now, bool unitsPass, bool heroesPass) {
    // Hiding unseen units takes all three: the setting, a player and the battle screen. In any
    // other case units are listed whether seen or not.
    const bool drawAll = !(GetSettings().drawVisibleOnly != 0 && player_ && player_->screen == kBattleScreen);
    int count = 0;
    for (CMapObject* object : list)
        count += CollectObject(object, view, clientTime, now, unitsPass, heroesPass, drawAll);
    return count;
}

int CWorldClient::DrawObjects(CD3DVisualizator& device, const ClientFrameView& frame) {
    if (!terrain_ || !terrain_->IsLoaded())
        return 0;
    // A drawClock_ replaces the system's milliseconds when one is set. The one reading serves the
    // whole pass, so all ages are measured from the same moment.
    const std::uint32_t now = drawClock_ ? drawClock_() : GetMillisecondTime();
    const float clientTime = graphics_.GetClientTime();
    // Borrowed for CollectObject during this call and set back to null at the end.
    collectLibrary_ = device.GetTransformLibrary();
    const Matrix4& view = frame.view;
    drawLists_.Clear();

    // The grid cells within reach of the focus, cut at the map's edges.
    int count = 0;
    const float w = terrain_->GetMapWidth(), h = terrain_->GetMapHeight();
    const float fx = frame.focus.x, fy = frame.focus.y;
    // A focus that is not finite, or an empty grid, skips the cells only. The heroes are still
    // collected and drawn.
    if (std::isfinite(fx) && std::isfinite(fy) && grid_.GetColumns() > 0 && grid_.GetRows() > 0) {
        const int firstColumn = CellBound(fx - kScanRadius, w, grid_.GetColumns(), false);
        const int lastColumn = CellBound(fx + kScanRadius, w, grid_.GetColumns(), true);
        const int firstRow = CellBound(fy - kScanRadius, h, grid_.GetRows(), false);
        const int lastRow = CellBound(fy + kScanRadius, h, grid_.GetRows(), true);
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = firstColumn; column <= lastColumn; ++column)
                count += CollectObjects(grid_.Cell(column, row), view, clientTime, now, false, false);
    }
    {
        const bool drawAll =
            !(GetSettings().drawVisibleOnly != 0 && player_ && player_->screen == kBattleScreen);
        // The deferred units hold their references until the pass is over.
        std::list<ClientDrawLists::UnitRef> deferred;
        // The swap leaves the member list empty while the units are walked, and the local list
        // drops their references at the end of this block.
        deferred.swap(drawLists_.deferredUnits);
        for (const auto& ref : deferred)
            count += CollectObject(ref.Get(), view, clientTime, now, true, false, drawAll);
    }
    // Heroes come from their own list and not from the cells, so the scan radius does not limit
    // them; only the view test does.
    count += CollectObjects(heroes_, view, clientTime, now, true, true);

    // Relighting is rationed: the stalest first, an eighth of the candidates
    // a frame and at least ten.
    if (!drawLists_.relightQueue.empty()) {
        auto& queue = drawLists_.relightQueue;
        // With 200 candidates the budget is 25. With 40 an eighth would be 5, so the minimum of 10
        // applies, and a queue of 6 is relit whole.
        const std::size_t budget =
            std::min(queue.size(), std::max(kMinRelightBudget, static_cast<std::size_t>(count) >> 3));
        // Only the entries within the budget are put in order, as the rest are not read this
        // frame. Those passed over grow older and so move ahead in later frames.
        std::partial_sort(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(budget), queue.end(),
                          [now](const DrawEntry& a, const DrawEntry& b) { return RelightOrder(a, b, now); });
        // Clearing the flag only marks the lighting as out of date. It must happen before the
        // drawing below for the change to show in this frame.
        for (std::size_t i = 0; i < budget; ++i)
            queue[i].object->SetFlags(queue[i].object->GetFlags() & ~kFlagLightingUpToDate);
    }

    platform::Device3D* d3d = DeviceOf(device);
    using platform::RenderState;
    const CSettings& settings = GetSettings();
    // The pick records are renewed only when objects or units are drawn. With both flags off,
    // those of the last drawing stay.
    if (flags_ & (kDrawMapObjects | kDrawUnits)) {
        pickRecords_.clear();
        SetState(d3d, RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
        SetState(d3d, RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
        SetState(d3d, RenderState::AlphaBlend, 1);
        SetState(d3d, RenderState::AlphaTest, 1);
    }
    if (flags_ & kDrawMapObjects) {
        for (DrawClass c : {DrawClass::Building, DrawClass::Other, DrawClass::Lever, DrawClass::Tree})
            SortBy(drawLists_.Visible(c));
        // Objects and units use different alpha references, so each group sets its own before
        // drawing.
        SetState(d3d, RenderState::AlphaRef, kAlphaRefObjects);
        for (const DrawEntry& e : drawLists_.Visible(DrawClass::Other))
            e.object->Draw(0);
        for (const DrawEntry& e : drawLists_.Visible(DrawClass::Lever))
            e.object->DrawWithRect(0);
        // Collecting cleared the rect flag of each visible object, so the rects are recorded only
        // after the drawing. Levers enter the pick records ahead of units.
        for (const DrawEntry& e : drawLists_.Visible(DrawClass::Lever))
            RecordPickRect(*e.object, pickRecords_);
        for (const DrawEntry& e : drawLists_.Visible(DrawClass::Building))
            e.object->Draw(0);
        for (const DrawEntry& e : drawLists_.Visible(DrawClass::Tree))
            e.object->Draw(0);
    }
    if ((flags_ & kDrawUnits) && !drawLists_.Visible(DrawClass::Unit).empty()) {
        auto& units = drawLists_.Visible(DrawClass::Unit);
        SortBy(units);
        SetState(d3d, RenderState::AlphaRef, kAlphaRefUnits);
        for (const DrawEntry& e : units)
            e.object->DrawWithRect(0);
        for (const DrawEntry& e : units)
            RecordPickRect(*e.object, pickRecords_);
    }

    // The pass is entered when any kind of print exists. The switches are copied from the settings
    // on each such frame, so a changed setting takes effect at the next drawing.
    if (prints_ && projection_ &&
        (!prints_->BloodPrints().empty() || !prints_->FootPrints().empty() || !prints_->FirePrints().empty())) {
        prints_->bloodPrintsOn = settings.enableBloodprints != 0;
        prints_->footPrintsOn = settings.enableFootprints != 0;
        prints_->firePrintsOn = settings.enableFireprints != 0;
        SetState(d3d, RenderState::AlphaTest, 0);
        // Prints are drawn without depth writes so that they do not hide one another or the
        // shadows that follow.
        SetState(d3d, RenderState::ZWrite, 0);
        prints_->Draw(device, *projection_);
        SetState(d3d, RenderState::ZWrite, 1);
    }

    if (flags_ & kDrawShadows) {
        for (DrawClass c : {DrawClass::Building, DrawClass::Other, DrawClass::Lever, DrawClass::Tree})
            SortBy(drawLists_.Shadows(c));
        // Shadows lie a little toward the camera so the ground does not hide them.
        Vector3 axis;
        // The shift runs against the Z axis of the camera's orientation: an axis of (0, 0, 1)
        // gives an offset of (0, 0, -0.02).
        QuaternionAxisZ(axis, frame.orientation);
        Matrix4 lift;
        lift(0, 3) = -kShadowLift * axis.x;
        lift(1, 3) = -kShadowLift * axis.y;
        lift(2, 3) = -kShadowLift * axis.z;
        CDXTransformLibrary* library = device.GetTransformLibrary();
        // The lift goes on both stacks so that clip and screen positions agree. Each result is
        // kept, because popping after a failed push would take off a matrix that belongs to the
        // caller.
        const bool clip = library && library->PushMatrix(lift, kStackObjectToClip);
        const bool screen = library && library->PushMatrix(lift, kStackObjectToScreen);
        SetState(d3d, RenderState::AlphaTest, 0);
        SetState(d3d, RenderState::ZWrite, 0);
        // These lists hold the visible objects and also those out of view whose shadows reach into
        // it.
        for (DrawClass c : {DrawClass::Lever, DrawClass::Other, DrawClass::Building, DrawClass::Tree, DrawClass::Unit})
            for (const DrawEntry& e : drawLists_.Shadows(c))
                e.object->DrawShadow(0);
        SetState(d3d, RenderState::ZWrite, 1);
        if (screen)
            library->PopMatrix(kStackObjectToScreen);
        if (clip)
            library->PopMatrix(kStackObjectToClip);
    }

    // Markers belong to selection type 1 and go with the unit pass. The texture is taken off stage
    // 0 so that the last one drawn does not colour them.
    if (!selection_.empty() && settings.selectionType == 1 && (flags_ & kDrawUnits)) {
        SetState(d3d, RenderState::AlphaTest, 0);
        device.SetTexture(0, nullptr);
        DrawSelectionMarkers(device);
    }

    // Entries hold plain pointers without references, so they must not outlive the pass.
    drawLists_.Clear();
    collectLibrary_ = nullptr;
    return 1;
}

// Draws an arrow at each selected object that is found alive, and drops the dead from selection_
// on the way, so drawing can change the selection.
void CWorldClient::DrawSelectionMarkers(CD3DVisualizator& device) {
    for (auto it = selection_.begin(); it != selection_.end();) {
        CMapObject* object = FindObject(*it);
        // A key with no object at present is skipped but stays selected, and gets its marker again
        // if the object returns.
        if (!object) {
            ++it;
            continue;
        }
        if (object->IsDead()) {
            // The look is taken off only where the selected flag is still set. The key is dropped
            // either way.
            if (object->GetFlags() & kFlagSelected) {
                object->SetFlags(object->GetFlags() & ~kFlagSelectedLook);
                if (CObject3DSpecific* half = object->GetHalf())
                    half->ClearSelectionLook();
            }
            // Erasing yields the next element, so the loop must not step forward again here.
            it = selection_.erase(it);
            continue;
        }
        const Quaternion& q = object->GetLocalOrientation();
        Vector3 anchor = object->GetLocalPosition();
        // The part's offset is local and has to be turned with the object. After a half turn about
        // Z, (1, 0, 2) becomes (-1, 0, 2): the anchor moves by -1 in x, and its z stays the
        // object's own.
        if (CFigure* part = object->FindPartByPrefix("hp")) {
            Vector3 rotated;
            QuaternionRotateVector(rotated, q, part->GetLocalPosition());
            anchor.x += rotated.x;
            anchor.y += rotated.y;
        }
        // The axes come from the object's orientation, so the arrow turns with it.
        Vector3 xAxis, yAxis;
        QuaternionAxisX(xAxis, q);
        QuaternionAxisY(yAxis, q);
        device.DrawGroundArrow(anchor, kMarkerSize, xAxis, yAxis);
        ++it;
    }
}
