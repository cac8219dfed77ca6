// The client world's effects and the world's answers to them.
#include "world/world_client_effects.h"

#include <cmath>
#include <limits>

#include "ai/motion_plan.h"
#include "ai/route.h"
#include "effects/objects/bird_effect.h"
#include "foundation/delta_state.h"
#include "mapobjects/map_unit.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/visualizator.h"
#include "services/settings.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "world/world_client.h"
#include "world/world_client_bird.h"

namespace {

// The order's route as the route dots ask for it: where the unit will be at
// a tick, along the received plan run at the order's plan speeds. The plan
// runs in half units.
class CRouteCarrier final : public CMapObject {
public:
    const char* GetClassName() const override { return "CRouteCarrier"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    CRoute& GetRoute() { return route_; }
    // Call this once the route has been read: the plan is built from route_ as it stands, and
    // PredictPosition evaluates that plan.
    void Start() {
        plan_.SetSpeeds(0.5f, 1e10f);
        plan_.BuildFromRoute(route_);
    }
    Vector3 PredictPosition(float time) override {
        // Any route other than a move, or a time that is not finite, leaves the unit where it
        // stands.
        if (route_.GetType() != kMotionMove || !std::isfinite(time))
            return GetLocalPosition();
        // The time is rounded to a whole tick and clamped before the cast, because converting an
        // out-of-range value to an integer is undefined: 10.4 becomes 10, and 3e9 becomes
        // 2147483647.
        const double clamped =
            std::clamp(std::nearbyint(double(time)), double(std::numeric_limits<std::int32_t>::min()),
                       double(std::numeric_limits<std::int32_t>::max()));
        MotionSample at;
        plan_.EvaluateAt(nullptr, route_, static_cast<std::int32_t>(clamped), at);
        // Halving turns plan units into world units, so (41, 20) becomes (20.5, 10). The plan
        // gives no height here; the carrier's own is used.
        return Vector3{at.x * 0.5f, at.y * 0.5f, GetLocalPosition().z};
    }

private:
    CRoute route_;
    CMotionPlan plan_;
};

} // namespace

// Gives null until Init has run or if the bird cannot be made. The reference added here keeps the
// bird alive for the wrapper that is returned.
std::unique_ptr<IFlockEffect> CClientEffects::MakeFlock() {
    if (!started_)
        return nullptr;
    auto* bird = dynamic_cast<CEffectMoshka*>(mirrorMaker_.RegisterInstant(effectclass::kMoshka, -1));
    if (!bird)
        return nullptr;
    bird->AddRef();
    return std::make_unique<CClientBird>(bird);
}

CClientEffects::CClientEffects(CWorldClient& world) : world_(world) {}

CClientEffects::~CClientEffects() {
    Done();
}

// A second call does nothing until Done has run; after that the effects can be started again.
void CClientEffects::Init() {
    if (started_)
        return;
    started_ = true;
    random_.Seed();
    particles_.SetEffectsWorld(this);
    particles_.Init();
    // From here the program's particle manager is maker_, until Done withdraws it.
    InstallParticleManager(&maker_);
    lightning_.SetEffectsWorld(this);
    lightning_.SetResourcePath(world_.GetResourcePath());
    lightning_.Init();
    mirrorMaker_.Init();
}

// The order matters: mirrors are reset first, while the host and the particle and lightning
// managers still work, then the host lets go of any figures left over. Exit emitters are released
// before the particle manager shuts down. Repeated calls, such as the destructor's after an
// explicit one, return at once.
void CClientEffects::Done() {
    if (!started_)
        return;
    started_ = false;
    ReleaseMirrors();
    effectHost_.ReleaseFigures();
    // Another manager may have been installed since Init; that one is left in place.
    if (&GetParticleManager() == &maker_)
        InstallParticleManager(nullptr);
    ReleaseExitEmitters();
    particles_.Done();
    lightning_.Done();
    hitPoints_.reset();
    device_ = nullptr;
}

// Starts the zone with empty particles and fresh hit point numbers. Exit emitters go here too, so
// SetExitAreas has to be called after this, not before.
void CClientEffects::OnZoneLoad() {
    if (!started_)
        return;
    ReleaseExitEmitters();
    particles_.Clear();
    hitPoints_ = std::make_unique<CFlyingHitPoints>(this);
    hitPoints_->Init();
    hitPoints_->SetTexture("numbers");
}

void CClientEffects::Tick(bool paused) {
    if (!started_)
        return;
    // A pause holds the mirrors still, but the particles are ticked below either way and are told
    // of the pause.
    if (!paused) {
        // A mirror the player's table let go of without a delete (a load, a
        // new zone, a lost link) is ours alone: it goes with what it started.
        for (auto it = mirrors_.begin(); it != mirrors_.end();) {
            CEffect* mirror = *it;
            // CreateMirror leaves two references, the list's and the caller's. A count of 1 means
            // that only the list still holds the mirror.
            if (mirror->GetRefCount() > 1) {
                ++it;
                continue;
            }
            it = mirrors_.erase(it);
            mirror->Reset();
            mirror->Release();
        }
        // A mirror may be taken out while the list runs: walk a copy, each held.
        std::vector<CEffect*> running = mirrors_;
        for (CEffect* mirror : running)
            mirror->AddRef();
        for (CEffect* mirror : running) {
            // An earlier mirror's Segment may have had this one removed. RemoveMirror sets the
            // flag, so it is skipped, and the reference taken above keeps it valid until the
            // Release below.
            if (!(mirror->GetFlags() & kEffectRemoved))
                mirror->Segment();
            mirror->Release();
        }
    }
    particles_.TickAll(paused);
}

// Returns a mirror with one reference for the caller and another for mirrors_, or null if the
// class is refused or the state cannot be read.
CEffect* CClientEffects::CreateMirror(std::int32_t classCode, CMemoryStream& state) {
    // The bird is the client's own and never comes from a server.
    if (!started_ || !IsEffectClassCode(classCode) || classCode == effectclass::kMoshka)
        return nullptr;
    // The player's table holds the server's key; the mirror takes a key of
    // the client's own, so that a mirror still held after a load or a zone
    // change cannot stand in the way of a new one.
    auto* mirror = dynamic_cast<CEffect*>(mirrorMaker_.RegisterInstant(classCode, -1));
    if (!mirror)
        return nullptr;
    // Tick passes over mirrors with this flag, so a new one must start without it.
    mirror->SetFlags(mirror->GetFlags() & ~kEffectRemoved);
    mirror->AddRef();
    // A failed read may have left the mirror half set up, so it is reset before its only reference
    // goes. It has not joined mirrors_ yet.
    if (mirror->ReadMessage(kEffectCreateMode, state) != 1) {
        mirror->Reset();
        mirror->Release();
        return nullptr;
    }
    // The second reference is the list's; Tick tells abandoned mirrors by it.
    mirror->AddRef();
    mirrors_.push_back(mirror);
    return mirror;
}

// False means the object is no effect or its state did not read. The mirror stays in the list in
// both cases.
bool CClientEffects::UpdateMirror(CBaseObject& object, CMemoryStream& state) {
    auto* mirror = dynamic_cast<CEffect*>(&object);
    return mirror && mirror->ReadMessage(kEffectUpdateMode, state) == 1;
}

void CClientEffects::RemoveMirror(CBaseObject& object) {
    auto* mirror = dynamic_cast<CEffect*>(&object);
    if (!mirror)
        return;
    // The flag is set before anything else, so that a Tick walking its copy of the list will not
    // run this mirror again.
    mirror->SetFlags(mirror->GetFlags() | kEffectRemoved);
    mirror->Reset();
    for (auto it = mirrors_.begin(); it != mirrors_.end(); ++it)
        if (*it == mirror) {
            // Only the list's reference is dropped; the caller's stays the caller's. The erase
            // invalidates the iterator, so the loop has to end here.
            mirrors_.erase(it);
            mirror->Release();
            break;
        }
}

void CClientEffects::ReleaseMirrors() {
    std::vector<CEffect*> held;
    // The list is emptied before any mirror is reset, so a RemoveMirror call during a Reset finds
    // no entry and cannot release the same reference twice.
    held.swap(mirrors_);
    for (CEffect* mirror : held) {
        mirror->Reset();
        mirror->Release();
    }
}

void CClientEffects::DrawScene(CVisualizator& device, const Quaternion& cameraOrientation,
                               const Vector3& eye) {
    if (!started_)
        return;
    // The camera and device are stored before drawing starts. The device stays remembered until
    // Done, as GetLightColour reads its light, so it has to outlive that use.
    orientation_ = cameraOrientation;
    eye_ = eye;
    device_ = &device;
    particles_.DrawAll(device);
    lightning_.DrawAll(device);
}

void CClientEffects::DrawHitPoints(CVisualizator& device, int width, int height) {
    // The options screen's switch lives in the settings ("DrawFlyingHP").
    CFlyingHitPoints::DisplayOption() = GetSettings().drawFlyingHp != 0;
    if (started_ && hitPoints_)
        hitPoints_->Draw(device, width, height);
}

void CClientEffects::ShowHitPoints(std::int32_t key, std::int32_t value, std::int32_t flags) {
    // Numbers rise over units only: a key the world does not know, or one of
    // a stone, a fire or a lever, adds nothing.
    const CMapObject* object = world_.FindObject(key);
    // There are no numbers to add to until the first OnZoneLoad has made hitPoints_.
    if (hitPoints_ && object && object->GetClassCode() == kClassCodeUnit)
        hitPoints_->Add(key, value, flags);
}

bool CClientEffects::HasPlayer(CObject3D& unit) {
    auto* mapUnit = dynamic_cast<IMapUnit*>(&unit);
    return mapUnit && mapUnit->HasPlayer();
}

int CClientEffects::GetUnitPosture(CObject3D& object) {
    auto* unit = dynamic_cast<CUnit*>(&object);
    return unit ? unit->GetPosture() : 0;
}

// Takes back the keep-alive and emitting flags before letting go of each emitter. Entries are null
// for areas that were unmarked or got no emitter.
void CClientEffects::ReleaseExitEmitters() {
    for (CParticle* e : exitEmitters_)
        if (e) {
            e->SetFlag(CParticle::kKeepAlive, false);
            e->SetFlag(CParticle::kEmitting, false);
            e->Release();
        }
    exitEmitters_.clear();
}

// Keeps one entry per area, in the same order, so that states can be matched by index. The old
// emitters go first, even when the effects are not started.
void CClientEffects::SetExitAreas(const std::vector<CMapArea>& areas, const std::vector<bool>& marked,
                                  const std::vector<int>& states) {
    ReleaseExitEmitters();
    if (!started_)
        return;
    exitEmitters_.assign(areas.size(), nullptr);
    // Areas beyond the end of marked count as unmarked and keep their null entry.
    for (std::size_t i = 0; i < areas.size() && i < marked.size(); ++i) {
        if (!marked[i])
            continue;
        const CMapArea& a = areas[i];
        CParticle* e = particles_.CreateParticle(8248);
        if (!e)
            continue;
        e->AddRef();
        // The world owns it for as long as the zone lasts.
        e->SetFlag(CParticle::kKeepAlive, true);
        // The area holds two opposite corners: (10, 20, 30, 60) gives the centre (20, 40) and half
        // sizes 10 and 20. The fabs below keeps the sizes positive if the corners are swapped.
        e->localPosition = Vector3{(a.area[0] + a.area[2]) * 0.5f, (a.area[1] + a.area[3]) * 0.5f, 0.0f};
        e->SetCarrier(nullptr);
        e->areaHalfWidth = std::fabs(a.area[2] - a.area[0]) * 0.5f;
        e->areaHalfDepth = std::fabs(a.area[3] - a.area[1]) * 0.5f;
        e->areaCos = std::cos(a.rotation);
        e->areaSin = std::sin(a.rotation);
        // Twenty segments are run at once, so the emitter begins as if it had already been going
        // for twenty ticks.
        for (int tick = 0; tick < 20; ++tick)
            e->Segment();
        exitEmitters_[i] = e;
    }
    SetExitAreaStates(states);
}

void CClientEffects::SetExitAreaStates(const std::vector<int>& states) {
    for (std::size_t i = 0; i < exitEmitters_.size(); ++i)
        if (CParticle* e = exitEmitters_[i])
            e->auxVector = Vector3{i < states.size() && states[i] == 1 ? 1.0f : 0.0f, 0.0f, 0.0f};
}

float CClientEffects::GetSurfaceHeight(float x, float y) {
    return world_.GetSurfaceHeight(x, y);
}

bool CClientEffects::GetRaisedSurface(float x, float y, float& height, Vector3& normal) {
    // Height and normal are filled in whatever the answer. Only a height above 0 counts as a
    // raised surface.
    world_.GetBridges().GetTopSurface(x, y, normal, height);
    return height > 0.0f;
}

void CClientEffects::DressCopy(CMapObject& copy) {
    if (!started_ || copy.GetModelName() != "unmowi")
        return;
    CParticle* sparkles = particles_.CreateParticle(8269);
    if (!sparkles)
        return;
    const float base = sparkles->GetBaseSize();
    // Scales the sparkles to a size of 0.05 whatever their type's base: a base of 0.2 gives the
    // factor 0.25. A base of zero, or one so small that the division overflows, uses 0.05 itself
    // as the factor.
    sparkles->ScaleSize(base != 0.0f && std::isfinite(0.05f / base) ? 0.05f / base : 0.05f);
    copy.AddParticle(sparkles);
}

// False means only that a plan came and could not be read; having nothing to draw still counts as
// success.
bool CClientEffects::ShowOrderMarkers(int kind, int flag, float x, float y, std::int32_t unitKey, float ticks,
                                      CMemoryStream* plan) {
    if (kind == 3)
        return true;
    CRouteCarrier carrier;
    // The plan is read before the drawing setting is looked at, so a bad one is reported even when
    // paths are not shown.
    if (plan) {
        CDeltaStateBlock block;
        block.BeginRead(false, plan);
        const bool read = carrier.GetRoute().ReadMotionDelta(block);
        const bool good = block.IsReadGood();
        block.Finish();
        if (!read || !good)
            return false;
    }
    if (!started_ || !GetSettings().drawPath)
        return true;
    CMapObject* unit = unitKey == -1 ? nullptr : world_.FindObject(unitKey);
    CParticle* route = nullptr;
    if (plan) {
        // If the unit is unknown, the carrier stands at the order's point instead.
        carrier.SetLocalPosition(unit ? unit->GetLocalPosition() : Vector3{x, y, 0.0f});
        carrier.Start();
        route = particles_.CreateParticle(8249);
        if (route) {
            // The emitter's size fields serve as parameters here: the width carries a value chosen
            // by kind (0 gives 1, 2 gives 2, others 0) and the depth carries the ticks.
            route->areaHalfWidth = kind == 0 ? 1.0f : kind == 2 ? 2.0f : 0.0f;
            route->areaHalfDepth = ticks;
            route->SetCarrier(&carrier);
            route->Segment();
            // The carrier is a local of this call, so the emitter gets its one segment while the
            // carrier is attached and must let go of it before the function returns.
            route->SetCarrier(nullptr);
        }
    }
    CParticle* target = particles_.CreateParticle(flag ? 8251 : 8250);
    if (target) {
        target->localPosition = Vector3{x, y, 0.0f};
        target->SetCarrier(nullptr);
    }
    auto* mapUnit = dynamic_cast<CUnit*>(unit);
    // The markers are handed to the unit's client half if it has one. The route is null when no
    // plan came.
    if (auto* half = mapUnit ? dynamic_cast<CUnitClientSpecific*>(mapUnit->GetHalf()) : nullptr)
        half->SetOrderMarkers(route, target);
    return true;
}

CObject3D* CClientEffects::FindObject(std::int32_t key) {
    return world_.FindObject(key);
}

std::int32_t CClientEffects::GetTickCount() {
    return world_.GetCurrentTick();
}

float CClientEffects::GetInterpolationFactor() {
    return world_.GetInterpolationFactor();
}

float CClientEffects::GetClientTime() {
    // Whole ticks plus the part of the next one: tick 100 with a factor of 0.25 gives 100.25.
    return static_cast<float>(world_.GetCurrentTick()) + world_.GetInterpolationFactor();
}

Vector3 CClientEffects::GetWindDirection() {
    return world_.GetSunDirection();
}

float CClientEffects::GetWindStrength() {
    return world_.GetSunIntensity();
}

void CClientEffects::AddCameraShake(const Vector3& point, float time, float amplitude, float decay) {
    GetCamera().AddShake(point, time, amplitude, decay);
}

Vector3 CClientEffects::GetLightColour() {
    // Prefers the device last drawn with and falls back on the graphics' own before any scene is
    // drawn. Without a device or a light the answer is white.
    CVisualizator* device = device_ ? device_ : world_.GetGraphics().GetRenderDevice();
    CLight* light = device ? device->GetLight() : nullptr;
    if (!light)
        return Vector3{1.0f, 1.0f, 1.0f};
    const float* c = light->State().description.diffuse;
    return Vector3{c[0], c[1], c[2]};
}
