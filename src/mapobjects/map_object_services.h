// What world objects ask of the layers above them: the world they live in
// (tick, ground, movement, figures) and the manager that made them (animation
// databases and prototype parameters). The worlds and the map-object manager
// implement these; tests use recording fakes.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/vector_math.h"

class CAnimationDatabase;
class CBaseManager;
class CFigureManager;
class CLight;
class CLightManager;
class CMapObject;
class CObject3D;
class IObjectDrawWorld;
struct CMapObjectParameters;

class IMapObjectWorld {
public:
    virtual ~IMapObjectWorld() = default;
    virtual std::int32_t GetCurrentTick() const = 0;
    // Ground height at (x, y); 0 outside the loaded map.
    virtual float GetGroundHeight(float x, float y) = 0;
    // Moves the object to the position (the client world re-files it in its grid).
    virtual void MoveObject(CMapObject& object, const Vector3& position) = 0;
    virtual CFigureManager* GetFigureManager() = 0;
    // Client world: puts the object on the list of objects that run every
    // tick unless it is there already.
    virtual void RunEveryTick(CMapObject& /*object*/) {}
    // Client world: drops and re-registers the bridge surfaces of the
    // object's parts (after their shape changed).
    virtual void UpdateObjectBridges(CMapObject& /*object*/) {}
    // Client world: plays a sample once at a point (sound manager).
    virtual void PlaySampleAt(const std::string& /*name*/, const Vector3& /*at*/, float /*minDistance*/,
                              float /*maxDistance*/) {}
    // Client world: a new point light of its light manager (counted, the
    // caller holds the first reference), or none.
    virtual CLight* CreatePointLight() { return nullptr; }
    // Client world: the terrain's dynamic lights. Remove only what was added.
    virtual void AddTerrainLight(CLight& /*light*/) {}
    virtual void RemoveTerrainLight(CLight& /*light*/) {}
    // Client world: the terrain follows a light it holds by that much (the
    // caller moves the light itself afterwards).
    virtual void MoveTerrainLight(CLight& /*light*/, const Vector3& /*move*/) {}
    // Client world: the light manager, whose key list names the lights
    // switched by scripts; none elsewhere.
    virtual CLightManager* GetLightManager() { return nullptr; }
    // Client world: a flying number over the object of that key.
    virtual void ShowFlyingNumber(std::int32_t /*key*/, int /*number*/, int /*style*/) {}
    // Client world: what the objects' 3D halves draw with; none elsewhere.
    virtual IObjectDrawWorld* GetObjectDrawWorld() { return nullptr; }
};

// How an object finds the services of the world its manager belongs to.
using MapObjectWorldLocator = IMapObjectWorld* (*)(CBaseManager* manager);
// Returns the previous locator.
MapObjectWorldLocator SetMapObjectWorldLocator(MapObjectWorldLocator locator);
// The world services of the object's manager's world, or none.
IMapObjectWorld* FindMapObjectWorld(const CBaseObject& object);

// Implemented by the manager that makes world objects.
class IMapObjectOwner {
public:
    virtual ~IMapObjectOwner() = default;
    // The parsed animation database of that file name in the manager's open
    // pack, or none. Valid while the pack stays open.
    virtual const CAnimationDatabase* FindAnimationDatabase(const std::string& fileName) = 0;
    // True when the name names a unit prototype.
    virtual bool IsUnitPrototype(const char* name) = 0;
    // The map-object parameter block of the named prototype; the default
    // block when the name names none.
    virtual void BuildPrototypeParameters(const char* name, CMapObjectParameters& out) = 0;
    virtual void BuildDefaultParameters(CMapObjectParameters& out) = 0;
};

// A particle emitter carried by a world object (the effects implement it).
class CCarriedEmitter : public CBaseObject {
public:
    virtual void SetCarrier(CObject3D* carrier) = 0;
    virtual CObject3D* GetCarrier() const = 0;
};
