// What the client effects need of the client world that shows them. The
// client world implements it; tests give a fake with a reseeded generator.
#pragma once

#include <cstdint>

#include "foundation/random.h"
#include "foundation/vector_math.h"

class CFigure;
class CObject3D;
struct ScreenRect;

class IEffectsWorld {
public:
    virtual ~IEffectsWorld() = default;

    // Ground height under (x, y).
    virtual float GetSurfaceHeight(float x, float y) = 0;
    // The client object of that key, or none.
    virtual CObject3D* FindObject(std::int32_t key) = 0;
    virtual std::int32_t GetTickCount() = 0;
    // Fraction of the current tick that has passed (0..1).
    virtual float GetInterpolationFactor() = 0;
    // Tick count plus the interpolation fraction.
    virtual float GetClientTime() = 0;
    virtual Vector3 GetWindDirection() = 0;
    virtual float GetWindStrength() = 0;
    // The client world's own generator: effects never draw from the server's
    // table, so the server's replay cannot depend on frame timing.
    virtual CRandom& GetRandom() = 0;
    // The eye and its orientation (the view looks along its z axis).
    virtual Vector3 GetCameraPosition() = 0;
    virtual Quaternion GetCameraOrientation() = 0;

    // A unit's missile origin; false when the object is no unit.
    virtual bool GetMissileOrigin(CObject3D& /*unit*/, Vector3& /*out*/) { return false; }
    // Whether a unit has a player (its hit numbers are drawn in red).
    virtual bool HasPlayer(CObject3D& /*unit*/) { return false; }
    // A scorched print on the ground and a shake of the camera.
    virtual void AddFirePrint(const Vector3& /*position*/, float /*size*/) {}
    virtual void ShakeCamera(float /*strength*/, int /*ticks*/) {}
    // The highest raised surface (a bridge, a roof) over (x, y): its height
    // there and its normal; false where there is none.
    virtual bool GetRaisedSurface(float /*x*/, float /*y*/, float& /*height*/, Vector3& /*normal*/) { return false; }
    // A unit's posture; anything that is not a unit counts as posture 0.
    virtual int GetUnitPosture(CObject3D& /*object*/) { return 0; }
    // The screen rectangle a figure part was last drawn in (its figure's
    // client half keeps it); false when the part has no client half.
    virtual bool GetPartScreenRect(CFigure& part, ScreenRect& out);
};
