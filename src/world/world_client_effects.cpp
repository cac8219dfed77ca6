// The client world's effects and the world's answers to them.
#include "world/world_client_effects.h"

#include "mapobjects/map_unit.h"
#include "world/world_client.h"

CClientEffects::CClientEffects(CWorldClient& world) : world_(world) {}

CClientEffects::~CClientEffects() { Done(); }

void CClientEffects::Init() {
    if (started_)
        return;
    started_ = true;
    random_.Seed();
    particles_.SetEffectsWorld(this);
    particles_.Init();
    InstallParticleManager(&maker_);
    lightning_.SetEffectsWorld(this);
    lightning_.SetResourcePath(world_.GetResourcePath());
    lightning_.Init();
}

void CClientEffects::Done() {
    if (!started_)
        return;
    started_ = false;
    if (&GetParticleManager() == &maker_)
        InstallParticleManager(nullptr);
    particles_.Done();
    lightning_.Done();
    hitPoints_.reset();
}

void CClientEffects::OnZoneLoad() {
    if (!started_)
        return;
    particles_.Clear();
    hitPoints_ = std::make_unique<CFlyingHitPoints>(this);
    hitPoints_->Init();
    hitPoints_->SetTexture("numbers");
}

void CClientEffects::Tick(bool paused) {
    if (started_)
        particles_.TickAll(paused);
}

void CClientEffects::DrawScene(CVisualizator& device, const Quaternion& cameraOrientation, const Vector3& eye) {
    if (!started_)
        return;
    orientation_ = cameraOrientation;
    eye_ = eye;
    particles_.DrawAll(device);
    lightning_.DrawAll(device);
}

void CClientEffects::DrawHitPoints(CVisualizator& device, int width, int height) {
    if (started_ && hitPoints_)
        hitPoints_->Draw(device, width, height);
}

void CClientEffects::ShowHitPoints(std::int32_t key, std::int32_t value, std::int32_t flags) {
    if (hitPoints_)
        hitPoints_->Add(key, value, flags);
}

bool CClientEffects::HasPlayer(CObject3D& unit) {
    auto* mapUnit = dynamic_cast<IMapUnit*>(&unit);
    return mapUnit && mapUnit->HasPlayer();
}

float CClientEffects::GetSurfaceHeight(float x, float y) { return world_.GetSurfaceHeight(x, y); }

CObject3D* CClientEffects::FindObject(std::int32_t key) { return world_.FindObject(key); }

std::int32_t CClientEffects::GetTickCount() { return world_.GetCurrentTick(); }

float CClientEffects::GetInterpolationFactor() { return world_.GetInterpolationFactor(); }

float CClientEffects::GetClientTime() {
    return static_cast<float>(world_.GetCurrentTick()) + world_.GetInterpolationFactor();
}

Vector3 CClientEffects::GetWindDirection() {
    CTerrain* terrain = world_.GetTerrain();
    return terrain ? terrain->GetWindDirection() : Vector3{};
}

float CClientEffects::GetWindStrength() {
    CTerrain* terrain = world_.GetTerrain();
    return terrain ? terrain->GetWaveStrength() : 0.0f;
}
