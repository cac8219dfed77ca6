/*
 * Holds the state that both worlds share and makes this world the owner of its player, spell and
 * item managers. Init must come before any use of the managers, and Done takes them down again.
 * The clock keeps no hour of its own: the time of day is worked out from tickCount_, hoursPerTick_
 * and timeOffset_, so a change to one of them moves the hour unless the offset is worked out
 * again.
 */
#include "world/world.h"

#include <cmath>

#include "foundation/random.h"
#include "foundation/stream.h"
#include "services/settings.h"

int CWorld::Init() {
    paused_ = 0;
    const CSettings& settings = GetSettings();
    cdRomPath_ = settings.cdRomPath;
    resourcePath_ = settings.resourcesPath;
    workPath_ = settings.workPath;
    tickCount_ = 0;
    sunDirection_ = {1.0f, 0.0f, 0.0f};
    sunIntensity_ = 0.0f;
    segmentCount_ = 0;
    localFactory_.Assign(new CLocalLinkFactory());
    playerManager_.Create(this);
    spellConstructor_.Init();
    spellManager_.Create(this);
    spellManager_.SetSpellOwner(this);
    itemConstructor_.Init();
    itemManager_.Create(this);
    itemManager_.SetItemOwner(this);
    // The first world of the process seeds the shared table; later calls keep
    // the sequence running.
    SharedRandom().Seed();
    waterRamps_.RemoveAll();
    return 1;
}

void CWorld::Done() {
    playerManager_.Done();
    DropFactory(localFactory_);
    DropFactory(netFactory_);
    itemConstructor_.CancelCreateItem();
    itemConstructor_.SetManager(nullptr);
    itemManager_.Done();
    spellConstructor_.SetManager(nullptr);
    spellManager_.Done();
}

CItem* CWorld::DuplicateItem(const CItem& item) {
    CItem* copy = itemManager_.CreateItemByIndex(item.GetType(), item.GetPrototypePosition(),
                                                 item.GetMaterialNumber(), -1);
    if (!copy)
        return nullptr;
    if (!item.CopyTo(*copy, &spellManager_)) {
        // The copy has no holder yet, so a failed CopyTo must let it go here or it would stay with
        // the item manager.
        ReleaseIfUnheld(copy);
        return nullptr;
    }
    return copy;
}

void CWorld::DropFactory(CRefHandle& handle) {
    CRefObject* object = handle.Get();
    // More than one reference means that somebody besides this handle still uses the factory, so
    // it is cleared before the handle lets go.
    if (object && object->GetRefCount() > 1)
        static_cast<CSharedObject*>(object)->Clear();
    handle.Release();
}

void CWorld::DropNetLinkFactory() {
    DropFactory(netFactory_);
}

IWorldObject* CWorld::GetUnit(std::int32_t id) {
    IWorldObject* object = GetObject(id);
    return object && object->GetClassCode() == kWorldUnitClassCode ? object : nullptr;
}

CMapObject* CWorld::FindRouteObject(std::int32_t id) {
    IWorldObject* unit = GetUnit(id);
    return unit ? unit->GetMapObject() : nullptr;
}

float CWorld::GetTimeOfDay() const {
    // The offset can be negative: 20 clock hours with an offset of -21 give -1, which the next
    // line turns into 23.
    float t = std::fmod(static_cast<float>(tickCount_) * hoursPerTick_ + timeOffset_, 24.0f);
    // A time set below 0 would otherwise read as a negative hour.
    return t < 0.0f ? t + 24.0f : t;
}

void CWorld::SetTime(float hour) {
    // Only the offset changes. With 450 ticks at 1/15 hour each the clock stands at 30, or 6 after
    // fmod, so SetTime(8) stores 2 and GetTimeOfDay then reads fmod(32, 24) = 8.
    timeOffset_ = hour - std::fmod(static_cast<float>(tickCount_) * hoursPerTick_, 24.0f);
}

void CWorld::SetTimeSpeed(float speed) {
    // Read before the rate changes, because the new rate applies to all past ticks and would shift
    // the hour.
    const float before = GetTimeOfDay();
    SetClockSpeed(speed);
    SetTime(before);
}

void CWorld::SetClockSpeed(float speed) {
    float hours = 0.0f;
    if (speed > 0.0f) {
        hours = 1.0f / speed;
    } else if (speed < 0.0f) {
        // A scale of 0 or below cannot be a speed: the clock stops.
        const std::int32_t scale = GetSettings().defaultTimeScale;
        hours = scale > 0 ? 1.0f / static_cast<float>(scale) : 0.0f;
    }
    // A tiny speed can make the division overflow to infinity; the clock then stops.
    if (!std::isfinite(hours))
        hours = 0.0f;
    // Speed 2 gives 0.5 / 15, so 30 ticks make one game hour.
    hoursPerTick_ = hours * (1.0f / static_cast<float>(kTicksPerGameHourFactor));
}

void CWorld::GetTimeAndSpeed(float& hour, float& speed) const {
    hour = GetTimeOfDay();
    // A stopped clock has speed 0.
    speed =
        hoursPerTick_ != 0.0f ? 1.0f / (static_cast<float>(kTicksPerGameHourFactor) * hoursPerTick_) : 0.0f;
}

float CWorld::GetNightLevel() const {
    const float t = GetTimeOfDay();
    // Rises evenly towards midnight: 21 gives 0.25 and 22 gives 0.5.
    if (t > 20.0f)
        return (t - 20.0f) * 0.25f;
    if (t >= 8.0f)
        return 0.0f;
    return 1.0f;
}

bool CWorld::IsNight() const {
    const float t = GetTimeOfDay();
    // The night spans midnight, so the two tests are joined by "or".
    return t >= 22.0f || t < 6.0f;
}

void CWorld::SetSun(const Vector3& direction, float intensity) {
    sunDirection_ = direction;
    sunIntensity_ = intensity;
}

std::string CWorld::GetMapsPath() const {
    return workPath_ + "maps\\";
}

void CWorld::WriteObjectList(CStream& stream, const std::vector<CBaseObject*>& objects) {
    for (CBaseObject* object : objects) {
        stream.WriteUInt8(1);
        stream.WriteInt32(object->GetKey());
        stream.WriteInt32(object->GetType());
        stream.WriteInt32(object->GetUserWord());
        object->Save(stream);
    }
    stream.WriteUInt8(0);
}
