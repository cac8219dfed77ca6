// The shading fields of a light, kept apart from the light object so that the
// transform stage can read them without the object machinery.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kLightKindPoint = 1;
inline constexpr std::int32_t kLightKindDirectional = 3;

// The light description in the order of the 3D interface's light record.
struct LightDescription {
    std::int32_t kind;  // 1 point, 3 directional, 0 not set up
    float diffuse[4];   // the light's colour; r, g, b used
    float specular[4];  // not used
    float ambient[4];   // not used
    float position[3];  // point light
    float direction[3]; // directional light
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};
static_assert(sizeof(LightDescription) == 104);

// What the figure drawing writes for the transform stage before lighting a
// part: the light's place in the figure's space.
struct LightWorkArea {
    float position[4];  // point light position
    float direction[4]; // from the surface towards a directional light
    float reserved[8];
};
static_assert(sizeof(LightWorkArea) == 64);

struct LightState {
    LightWorkArea work;
    LightDescription description;
    std::int32_t spareWord;
    float rangeSquared;
    float reciprocalRangeSquared;
    float spare[3];
    float diffuseProduct[4];  // light colour x material diffuse x intensity, material alpha
    float specularProduct[4]; // light colour x intensity x material specular, 1.0
};
