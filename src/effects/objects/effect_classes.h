// Every effect class, and the factory's choice of class by code, for the
// managers that make them (a world may wrap each class in a form of its own).
#pragma once

#include "effects/objects/bird_effect.h"
#include "effects/objects/effect.h"
#include "effects/objects/lightning_effect.h"
#include "effects/objects/missile_effects.h"
#include "effects/objects/particle_effects.h"
#include "effects/objects/point_light_effect.h"
#include "effects/objects/sound_effects.h"
#include "effects/objects/tornado_effect.h"
#include "effects/objects/visibility_effect.h"

// A new Wrap<class> for the class code, or none for any other code.
template <template <class> class Wrap> CEffect* NewEffectOfClass(int classCode) {
    switch (classCode) {
    case effectclass::kSound:
        return new Wrap<CEffectSound>;
    case effectclass::kAmbientSound:
        return new Wrap<CEffectAmbientSound>;
    case effectclass::kParticle:
        return new Wrap<CEffectParticle>;
    case effectclass::kPointLight:
        return new Wrap<CEffectPointLight>;
    case effectclass::kLightning:
        return new Wrap<CEffectLightning>;
    case effectclass::kArrow:
        return new Wrap<CEffectArrow>;
    case effectclass::kWall:
        return new Wrap<CEffectWall>;
    case effectclass::kArrowFigure:
        return new Wrap<CEffectArrowFigure>;
    case effectclass::kShowVisibility:
        return new Wrap<CEffectShowVisibility>;
    case effectclass::kSoundSeq:
        return new Wrap<CEffectSoundSeq>;
    case effectclass::kMoshka:
        return new Wrap<CEffectMoshka>;
    case effectclass::kTornado:
        return new Wrap<CEffectTornado>;
    default:
        return nullptr;
    }
}
