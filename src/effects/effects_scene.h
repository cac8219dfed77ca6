// What some effect types ask of the scene they are shown in: a shake of the
// camera around a point, and the colour of the scene's current light. A
// client world answers it beside IEffectsWorld; without it there is no shake
// and the light is white.
#pragma once

#include "foundation/vector_math.h"

class IEffectsWorld;

class IEffectsScene {
public:
    virtual ~IEffectsScene() = default;
    virtual void AddCameraShake(const Vector3& point, float time, float amplitude, float decay) = 0;
    // Red, green and blue (0..1) of the current light.
    virtual Vector3 GetLightColour() = 0;
};

// The scene side of an effects world, or none.
IEffectsScene* SceneOf(IEffectsWorld* world);
