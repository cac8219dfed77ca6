// What the AI map reads of a unit. Units are made above this library; the
// unit class implements this beside its map-object base (class code 80), and
// the AI map, the sector grid and the queries reach unit values only through
// it. Position, dead state and class code come from the map object itself.
#pragma once

class CMapObject;
class IAttackUnit;

class IAIUnit {
public:
    virtual ~IAIUnit() = default;

    // Movement layer 0..7 the unit walks in (set from its posture).
    virtual int GetAILayer() const = 0;
    // Radius in world units; at most 2.0 for units that follow the rules.
    virtual float GetAIRadius() const = 0;
    // Non-zero: every open tile costs the same in the unit's searches.
    virtual bool HasUniformCost() const = 0;
    // The unit's presence goes to the second presence layer.
    virtual bool UsesSecondPresenceLayer() const = 0;
    // Current move speed (tiles per tick) and turn speed (radians per tick).
    virtual void GetMoveSpeeds(float& moveSpeed, float& turnSpeed) const = 0;
    // What the unit's attack options read of it; none for a unit without them.
    virtual IAttackUnit* GetAttackUnit() { return nullptr; }
};

// The unit behind a map object of class code 80, or none.
IAIUnit* AsAIUnit(CMapObject* object);
