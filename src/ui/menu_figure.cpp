/*
 * Puts an animated model into the map object manager and draws it on demand for a menu. Load
 * registers an object under a free key, builds its figure and starts its animation; object_ then
 * refers to it. The other methods fetch it through GetObject and do nothing when there is none, so
 * they may be called before Load or after a failed one. Draw sets the animation time from the
 * clock at every call, so no separate update is needed.
 */
#include "ui/menu_figure.h"

#include <strings.h>

#include <vector>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d.h"
#include "mapobjects/object3d_client.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/figure.h"
#include "models/figure_manager.h"
#include "models/interface_figure.h"
#include "platform/clock.h"
#include "render/figure_flags.h"
#include "render/visualizator.h"
#include "world/world_client.h"

namespace {

constexpr std::uint32_t kStateMask = 0x80590000u;

std::uint32_t MillisecondClock() {
    return GetMillisecondTime();
}

} // namespace

// A null clock is replaced here, so Draw can call clock_ without a check.
CMenuFigure::CMenuFigure(CBaseManager* manager, Clock clock)
    : manager_(manager), clock_(clock ? clock : MillisecondClock) {}

CMenuFigure::~CMenuFigure() = default;

CBaseManager* CMenuFigure::Manager() const {
    // The client world is asked at each call and not remembered, so the default manager is the one
    // it has at that moment.
    return manager_ ? manager_ : GetClientWorld().GetMapObjectManager();
}

CObject3D* CMenuFigure::GetObject() const {
    return dynamic_cast<CObject3D*>(object_.Get());
}

std::int32_t CMenuFigure::GetKey() const {
    return object_.Get() ? object_->GetKey() : -1;
}

bool CMenuFigure::Load(const char* modelName, const char* textureSet1, const char* textureSet2) {
    // The old object is let go before any check, so a failed load leaves no figure and not the
    // previous one.
    object_.Reset();
    CBaseManager* manager = Manager();
    if (!manager || !modelName)
        return false;
    // A model the packs lack is refused here: building its figure would end
    // the program at its missing skeleton.
    auto* objects = dynamic_cast<CMapObjectManager*>(manager);
    IMapObjectManagerHost* host = objects ? objects->GetHost() : nullptr;
    auto* figures = host ? dynamic_cast<CFigureManager*>(host->GetFigureManager()) : nullptr;
    if (figures && !figures->LoadModelSet(modelName))
        return false;
    // The first key no live object holds, so that stacked menus' figures
    // never ask for the same one.
    std::int32_t key = kFirstKey;
    // If -2000000000 is taken, -2000000001 is tried next, and so on. The bound ends the search
    // before the decrement could overflow.
    while (manager->FindInstant(key) && key > INT32_MIN + 1)
        --key;
    CObject3D* object = dynamic_cast<CObject3D*>(manager->RegisterInstant(kKind, key));
    if (!object)
        return false;
    object_.Attach(object);
    object->SetFlags(object->GetFlags() | kMenuObjectFlag);
    object->SetLocalPosition(Vector3{0.0f, 0.0f, 3.0f});
    // A figure without parts counts as a failure; the reset makes GetObject return null again.
    if (!object->CreateFigure(modelName, {}, true) || object->GetParts().empty()) {
        object_.Reset();
        return false;
    }
    auto* half = dynamic_cast<CObject3DClientSpecific*>(object->GetHalf());
    // An object without this client half skips materials and texture sets, and the load still
    // succeeds.
    if (half)
        half->ApplyMaterials();
    object->PlayAnimation(modelName);
    object->RestartAnimation();
    if (half)
        half->SetTextureSets(textureSet1 ? textureSet1 : "none", textureSet2 ? textureSet2 : "none");
    return true;
}

void CMenuFigure::Draw(CVisualizator* device) {
    CObject3D* object = GetObject();
    if (!object || !device)
        return;
    // The ambient colour is shared device state; it is put back after the draw so that later
    // drawing is not brightened.
    const std::uint32_t ambient = device->GetAmbientColor();
    device->SetAmbientColor(0xFFFFFFFFu);
    object->SetFlags(object->GetFlags() | kDrawingFlag);
    if (CAnimationSystem2* animation = object->GetAnimationSystem()) {
        // 1000 ms on the clock give about 14.9 animation units. The time must be set before
        // ApplyPose, and the pose before the draw.
        animation->SetTime(float(clock_()) * kTimeFactor);
        animation->ApplyPose();
    }
    object->DrawWithRect(0);
    object->SetFlags(object->GetFlags() & ~kDrawingFlag);
    device->SetAmbientColor(ambient);
}

void CMenuFigure::SetScreenPosition(float x, float y, float z) {
    // Maps x 0..800 to -1..1 and y 0..600 to -0.75..0.75, so (400, 300) is the centre, 0, 0.
    // Multiplying by z offsets the perspective, so a figure keeps its screen place at any depth.
    if (CObject3D* object = GetObject())
        object->SetLocalPosition(Vector3{(x * 0.0025f - 1.0f) * kInterfaceViewFactor * z,
                                         (y * 0.0025f - 0.75f) * kInterfaceViewFactor * z, z});
}

void CMenuFigure::SetAnimationKind(int kind) {
    CObject3D* object = GetObject();
    if (!object)
        return;
    // Without a record of that kind the running animation goes on.
    if (const AnimationRecord* record = object->FindAnimationRecordOfKind(kind + 1))
        object->SetAnimation(record->GetName().c_str());
}

void CMenuFigure::PlayStateAnimation() {
    CObject3D* object = GetObject();
    auto* manager = dynamic_cast<CMapObjectManager*>(Manager());
    if (!object || !manager)
        return;
    if (const char* name = manager->FindAnimation(object->GetModel(), kStateMask))
        object->SetAnimation(name);
}

CFigure* CMenuFigure::ShowPart(const char* partName, bool show) {
    CObject3D* object = GetObject();
    if (!object || !partName)
        return nullptr;
    // Just the first part with a matching name changes; it is returned so that the caller can go
    // on working with it.
    for (CFigure* part : object->GetParts())
        if (part && strcasecmp(part->GetName(), partName) == 0) {
            part->SetFlags(show ? part->GetFlags() & ~kFigureHidden : part->GetFlags() | kFigureHidden);
            return part;
        }
    return nullptr;
}

void CMenuFigure::ShowAllParts(bool show) {
    CObject3D* object = GetObject();
    if (!object)
        return;
    for (CFigure* part : object->GetParts())
        if (part)
            part->SetFlags(show ? part->GetFlags() & ~kFigureHidden : part->GetFlags() | kFigureHidden);
}
