// Script commands that stage the world: the program's point lights,
// particle, sound and lightning sources and the effects they hold, the
// environment (wind, water, time, background), presentation and messages to
// the players; and the per-tick step of the sources.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/random.h"
#include "foundation/string_helpers.h"
#include "script/script.h"
#include "script/script_args.h"
#include "script/script_world.h"
#include "services/log_channels.h"

using namespace scriptargs;

namespace {

// Pairs a script name with the effect type and its life in ticks. StepSources counts a positive
// lifetime down and removes the source once it is 0; a negative one such as -1 is left alone, so
// the source stays until a command or the end of a move removes it.
struct ParticleKind {
    std::string_view name;
    std::int32_t type;
    std::int32_t lifetime;
};

// The array size must equal the number of rows. A larger size would add zeroed rows whose empty
// name matches an empty script name.
constexpr std::array<ParticleKind, 64> kParticleKinds = {{
    {"AcidRay", 8210, -1},          {"FireArrow", 8209, -1},          {"FireBall", 8192, -1},
    {"CampFire", 8193, -1},         {"FireBlast", 8194, 200},         {"LightningBlast", 8240, 200},
    {"Fire", 8195, -1},             {"Smoke", 8196, -1},              {"VulcanSmoke", 8197, -1},
    {"Healing", 8198, 200},         {"PoisonFog", 8199, -1},          {"Geyser", 8201, -1},
    {"Tornado", 8202, -1},          {"Casting", 8203, 200},           {"Nuke", 8204, 200},
    {"Mushroom", 8206, 200},        {"Link", 8212, -1},               {"BlueGas", 8211, -1},
    {"SphereAcid", 8213, -1},       {"SphereElectricity", 8214, -1},  {"SphereFire", 8215, -1},
    {"ClayRing", 8216, 200},        {"Teleport", 8217, 200},          {"Modifier1", 8219, 200},
    {"Modifier2", 8220, 200},       {"Modifier3", 8221, 200},         {"Modifier4", 8222, 200},
    {"Modifier5", 8223, 200},       {"Modifier6", 8224, 200},         {"Modifier7", 8225, 200},
    {"Modifier8", 8226, 200},       {"Modifier9", 8227, 200},         {"Modifier10", 8228, 200},
    {"Modifier11", 8229, 200},      {"Modifier12", 8230, 200},        {"Antimagic", 8218, -1},
    {"CastingFire", 8231, -1},      {"CastingElectricity", 8232, -1}, {"CastingAcid", 8233, -1},
    {"CastingDivination", 8234, -1}, {"CastingIllusion", 8235, -1},   {"CastingDomination", 8236, -1},
    {"CastingEnchantment", 8237, -1}, {"CastingHealing", 8238, -1},   {"ZoneExit", 8248, -1},
    {"Portal", 8254, -1},           {"PortalStar", 8253, -1},         {"Cylinder1", 8255, 200},
    {"Cylinder2", 8256, 200},       {"FireStar", 8257, 20},           {"AcidStar", 8258, 20},
    {"Sparks", 8259, 60},           {"VisionStar1", 8260, -1},        {"VisionStar2", 8261, -1},
    {"VisionStar3", 8262, -1},      {"Regeneration", 8263, -1},       {"Silence", 8264, -1},
    {"FeebleMind", 8265, -1},       {"FeetCloud1", 8266, -1},         {"FeetCloud2", 8267, -1},
    {"CurseStars", 8271, -1},       {"CurseHolder", 8272, -1},        {"StartTrans", 8273, 200},
    {"Transform", 8274, 200},
}};

// Linear search that ignores case for A to Z only. The result points into the constant table, so
// it stays valid; an unknown name gives null, and command 14 then does nothing.
const ParticleKind* FindParticleKind(std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const ParticleKind& kind : kParticleKinds) {
        // The three-iterator std::equal does not know where the second range ends, so the lengths
        // have to match before it runs.
        if (kind.name.size() != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), kind.name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return &kind;
    }
    return nullptr;
}

// One channel of the background colour: 0..255, NaN as 0.
std::uint32_t Channel(float value) {
    // std::clamp hands a NaN back unchanged because its comparisons all fail, so it has to be
    // caught before the conversion to an integer.
    if (std::isnan(value))
        return 0;
    // The clamp keeps the result within one byte, so the shifts in command 31 cannot spill into
    // the neighbouring channel: -20 gives 0 and 300 gives 255.
    return static_cast<std::uint32_t>(ScriptRound(std::clamp(value, 0.0f, 255.0f) / 255.0f * 255.0f));
}

// Starts a move: the velocity takes the effect to the point in `ticks`
// steps; a move of 0 or fewer ticks ends at the next tick without one.
template <typename Source>
void StartMove(IScriptWorld* world, Source& source, float x, float y, float z, std::int32_t ticks,
               std::int32_t remove) {
    // The state is set before the early return below. A move whose start position cannot be read
    // therefore still runs out its ticks in place, ends, and honours the remove flag.
    source.moving = 1;
    source.removeAtEnd = remove;
    source.ticksLeft = std::max(ticks, 0);
    // Clears what an earlier move left behind, since the early return would otherwise keep the old
    // velocity in use.
    std::fill(std::begin(source.velocity), std::end(source.velocity), 0.0f);
    float cx = 0, cy = 0, cz = 0;
    if (ticks <= 0 || !world || !world->GetEffectPosition(source.effect.Get(), cx, cy, cz))
        return;
    // The distance is split evenly over the ticks: from x = 10 to x = 30 in 4 ticks the velocity
    // is 5 per tick.
    const float step = 1.0f / static_cast<float>(ticks);
    source.velocity[0] = (x - cx) * step;
    source.velocity[1] = (y - cy) * step;
    source.velocity[2] = (z - cz) * step;
}

// One tick of a move; true when the move ended this tick.
template <typename Source>
bool StepMove(IScriptWorld* world, Source& source) {
    // A move of 4 ticks shifts the effect on four calls; the fifth call finds 0 left, clears the
    // moving flag and returns true. Removal at the end thus comes one tick after arrival.
    if (source.ticksLeft > 0) {
        --source.ticksLeft;
        if (world)
            world->ShiftEffect(source.effect.Get(), source.velocity[0], source.velocity[1], source.velocity[2]);
        return false;
    }
    source.moving = 0;
    return true;
}

} // namespace

// The world is told first, while the reference still names the effect. An empty reference or a
// missing world skips that step, and the reference is cleared in either case.
void CScript::DropEffect(CObjectRef& effect) {
    if (effect && world_)
        world_->RemoveEffect(effect.Get());
    effect.Reset();
}

// Returns true for each id it handles, even when a bad name, a full list or a missing world means
// nothing happened. False means only that the id belongs to no case here.
bool CScript::ExecuteSourceCommand(SSCCmd& node) {
    IScriptWorld* w = world_;
    const float f1 = F(node, 0);
    switch (node.id) {
    // ---- point lights ----
    case 11: {
        const std::int32_t number = ScriptRound(f1);
        CScriptPointLight* slot = nullptr;
        for (CScriptPointLight& light : lights_)
            if (!light.effect || light.number == number) {
                slot = &light;
                break;
            }
        // Reached without a slot only when every slot holds a live light with a different number.
        if (!slot) {
            ConsoleLog << "All " << kPointLights << " script point lights are in use: light " << number
                       << " not made" << std::endl;
            return true;
        }
        // The old light has to leave the world before its record is overwritten, as the record
        // holds the reference needed to remove it. The fresh record also drops any move in
        // progress.
        DropEffect(slot->effect);
        *slot = CScriptPointLight();
        if (!w)
            return true;
        SScriptEffect e;
        e.classCode = kPointLightEffect;
        e.position[0] = F(node, 1);
        e.position[1] = F(node, 2);
        e.position[2] = F(node, 3);
        e.radius = F(node, 4);
        // Scripts give colours on a 0 to 255 scale while the effect takes 0 to 1, so 51 becomes
        // 0.2. Nothing is clamped here.
        for (std::size_t i = 0; i < 3; ++i)
            e.colour[i] = F(node, 5 + i) / 255.0f;
        // A null result leaves the slot without an effect, which is what marks it as free for the
        // next light.
        slot->effect.Attach(w->CreateEffect(e));
        slot->number = number;
        return true;
    }
    case 12:
    case 13: {
        const std::int32_t number = ScriptRound(f1);
        for (CScriptPointLight& light : lights_) {
            // Command 13 drops the effect but leaves the number in the slot, so a matching number
            // alone does not prove that the light exists.
            if (!light.effect || light.number != number)
                continue;
            if (node.id == 13)
                DropEffect(light.effect);
            else
                StartMove(w, light, F(node, 1), F(node, 2), F(node, 3), ScriptRound(F(node, 4)),
                          ScriptRound(F(node, 5)));
            break;
        }
        return true;
    }

    // ---- particle sources ----
    case 14: {
        const ParticleKind* kind = FindParticleKind(S(node, 0));
        // Leaving here, before a number is chosen, means an unknown name uses up no automatic
        // number.
        if (!kind)
            return true;
        std::int32_t number = ScriptRound(f1);
        // A negative number asks for an automatic one, taken from a counter that runs downwards: a
        // counter at -5 gives -5 and moves to -6. It stops at the smallest 32-bit value, because
        // decrementing past that is undefined. Lightning draws from the same counter.
        if (number < 0)
            number = counterA_ > std::numeric_limits<std::int32_t>::min() ? counterA_-- : counterA_;
        auto source = std::find_if(particles_.begin(), particles_.end(),
                                   [number](const CScriptParticleSource& p) { return p.number == number; });
        // A number already in use is replaced in its existing record, so the limit below applies
        // only to new numbers.
        if (source != particles_.end()) {
            DropEffect(source->effect);
        } else {
            if (particles_.size() >= kMaxSources) {
                ConsoleLog << "Script particle source limit of " << kMaxSources << " reached: source " << number
                           << " not made" << std::endl;
                return true;
            }
            source = particles_.emplace(particles_.end());
        }
        *source = CScriptParticleSource();
        source->number = number;
        source->lifetime = kind->lifetime;
        if (w) {
            SScriptEffect e;
            e.classCode = kParticleEffect;
            e.position[0] = F(node, 1);
            e.position[1] = F(node, 2);
            e.position[2] = F(node, 3);
            e.size = F(node, 4);
            e.particleType = kind->type;
            source->effect.Attach(w->CreateEffect(e));
        }
        // Without an effect the source is not kept.
        if (!source->effect)
            particles_.erase(source);
        return true;
    }
    case 16:
    case 17:
    case 18:
    case 231:
    case 186: {
        const std::int32_t number = ScriptRound(f1);
        auto it = std::find_if(particles_.begin(), particles_.end(),
                               [number](const CScriptParticleSource& p) { return p.number == number; });
        if (it == particles_.end())
            return true;
        // The commands share the lookup above, and an unknown number is ignored. After the erase
        // in case 17 the iterator is invalid; nothing below the switch uses it.
        switch (node.id) {
        case 16:
            StartMove(w, *it, F(node, 1), F(node, 2), F(node, 3), ScriptRound(F(node, 4)), ScriptRound(F(node, 5)));
            break;
        case 17:
            DropEffect(it->effect);
            particles_.erase(it);
            break;
        case 18:
            if (w && it->effect)
                w->SetEffectCarrier(it->effect.Get(), ScriptRound(F(node, 1)));
            break;
        case 231:
            // Like 18, but the key comes from an object variable, which may hold nothing.
            if (w && it->effect && O(node, 0))
                w->SetEffectCarrier(it->effect.Get(), O(node, 0)->GetKey());
            break;
        default:
            if (w && it->effect)
                w->SetEffectSize(it->effect.Get(), F(node, 1));
            break;
        }
        return true;
    }

    // ---- sound sources and sounds ----
    case 22:
    case 24: {
        std::int32_t number = ScriptRound(f1);
        // Same scheme as for particles, but with a separate counter, so the automatic numbers of
        // sounds do not depend on those of particles and lightning.
        if (number < 0)
            number = counterB_ > std::numeric_limits<std::int32_t>::min() ? counterB_-- : counterB_;
        auto source = std::find_if(sounds_.begin(), sounds_.end(),
                                   [number](const CScriptFXSource& p) { return p.number == number; });
        if (source != sounds_.end()) {
            DropEffect(source->effect);
        } else {
            if (sounds_.size() >= kMaxSources) {
                ConsoleLog << "Script sound source limit of " << kMaxSources << " reached: source " << number
                           << " not made" << std::endl;
                return true;
            }
            source = sounds_.emplace(sounds_.end());
        }
        *source = CScriptFXSource();
        source->number = number;
        for (std::size_t i = 0; i < 3; ++i)
            source->position[i] = F(node, 1 + i);
        source->minDistance = F(node, 4);
        source->maxDistance = F(node, 5);
        source->sound = S(node, 0);
        // A randomized source is only recorded here and has no effect yet, so the check that
        // erases sources without an effect must not be reached. StepSources makes its sounds.
        if (node.id == 24) {
            source->randomized = 1;
            source->minDelay = ScriptRound(F(node, 6));
            // A maximum below the minimum waits the minimum.
            source->maxDelay = std::max(ScriptRound(F(node, 7)), source->minDelay);
            source->radius = F(node, 8);
            // The next StepSources takes this to -1, which is below 1, so the first sound plays on
            // that tick rather than after a delay.
            source->countdown = 0;
            return true;
        }
        // A plain sound is made at once at its exact position. Its record is kept so that command
        // 25 can find and stop it by number.
        source->effect.Attach(w ? w->CreateEffect(SoundEffect(*source, 0.0f, 0.0f)) : nullptr);
        if (!source->effect)
            sounds_.erase(source);
        return true;
    }
    case 25: {
        const std::int32_t number = ScriptRound(f1);
        auto it = std::find_if(sounds_.begin(), sounds_.end(),
                               [number](const CScriptFXSource& s) { return s.number == number; });
        if (it != sounds_.end()) {
            DropEffect(it->effect);
            sounds_.erase(it);
        }
        return true;
    }
    case 23:
        if (w) {
            // A temporary record lets SoundEffect do the filling. This command has no source
            // number, so the position starts at argument 0 instead of 1.
            CScriptFXSource once;
            for (std::size_t i = 0; i < 3; ++i)
                once.position[i] = F(node, i);
            once.minDistance = F(node, 3);
            once.maxDistance = F(node, 4);
            once.sound = S(node, 0);
            // Not kept: the world holds the only reference.
            w->CreateEffect(SoundEffect(once, 0.0f, 0.0f));
        }
        return true;

    // ---- lightning ----
    case 15: {
        // Each bolt gets a new record and no existing number is looked up, so several bolts may
        // share one. The check comes before numbering, so a refused bolt uses up no automatic
        // number.
        if (lightnings_.size() >= kMaxSources) {
            ConsoleLog << "Script lightning limit of " << kMaxSources << " reached: bolt not made" << std::endl;
            return true;
        }
        std::int32_t number = ScriptTrunc(f1);
        // Tests the float, not the truncated number: -0.5 would truncate to 0 and pass as an
        // explicit number. Written as a negation, the test also sends NaN to the automatic
        // numbering.
        if (!(f1 >= 0.0f))
            number = counterA_ > std::numeric_limits<std::int32_t>::min() ? counterA_-- : counterA_;
        if (!w)
            return true;
        SScriptEffect e;
        e.classCode = kLightningEffect;
        for (std::size_t i = 0; i < 3; ++i) {
            e.position[i] = F(node, 1 + i);
            e.end[i] = F(node, 4 + i);
        }
        e.value = F(node, 7);
        CBaseObject* effect = w->CreateEffect(e);
        // The record is added only after the effect exists, so a failed bolt leaves no empty
        // entry.
        if (!effect)
            return true;
        lightnings_.emplace_back();
        lightnings_.back().effect.Attach(effect);
        lightnings_.back().number = number;
        return true;
    }
    case 26: {
        const std::int32_t number = ScriptTrunc(f1);
        // Goes through the whole list because bolts can share a number. erase returns the next
        // element, so the iterator advances only when nothing was erased.
        for (auto it = lightnings_.begin(); it != lightnings_.end();) {
            if (it->number == number) {
                DropEffect(it->effect);
                it = lightnings_.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    // ---- environment ----
    case 30:
        if (w)
            w->SetWind(f1, F(node, 1), F(node, 2), F(node, 3));
        return true;
    case 184:
        // Arguments are level, height and ticks; the ticks are raised to at least 1, as
        // SetWaterLevel expects.
        if (w)
            w->SetWaterLevel(ScriptRound(f1), F(node, 1), std::max(ScriptRound(F(node, 2)), 1));
        return true;
    case 182:
    case 183:
        // 182 sets the time with the clock running, 183 sets it with the clock stopped.
        if (w)
            w->SetWorldTime(f1, node.id == 182);
        return true;
    case 31:
        // Alpha is fixed at full, so the colours 255, 128, 0 give 0xFFFF8000.
        if (w)
            w->SetBackgroundColour(0xFF000000u | Channel(f1) << 16 | Channel(F(node, 1)) << 8 | Channel(F(node, 2)));
        return true;

    // ---- presentation and messages ----
    case 193:
    case 161: {
        const std::string& name = S(node, 0);
        const char* what = node.id == 193 ? "movie" : "camera path";
        // Checked before the world, so a bad name is reported even when there is no world to play
        // in.
        if (!IsPlainName(name)) {
            ConsoleLog << "Script " << what << " \"" << name << "\" is not a plain name: not played" << std::endl;
            return true;
        }
        if (!w)
            return true;
        // Only movies depend on CanPlayMovie; a camera path goes straight to the world.
        if (node.id == 161) {
            w->PlayCamera(name);
        } else if (!w->CanPlayMovie()) {
            ConsoleLog << "Script movie \"" << name << "\" skipped: no display or a network game" << std::endl;
        } else {
            w->PlayMovie(name);
        }
        return true;
    }
    case 29:
        if (w && w->HasPlayer(ScriptTrunc(f1)))
            w->PlayMusic(ScriptTrunc(f1), S(node, 0));
        return true;
    case 57:
        if (w)
            w->SendEvent(ScriptTrunc(F(node, 1)));
        return true;
    case 58:
        if (w)
            w->SendStringEvent(S(node, 0));
        return true;

    default:
        return false;
    }
}

// The offsets shift the sound in x and y only; height is kept. Fixed sounds pass 0 for both,
// randomized ones a new pair for each play.
SScriptEffect CScript::SoundEffect(const CScriptFXSource& source, float dx, float dy) {
    SScriptEffect e;
    e.classCode = kSoundEffect;
    e.position[0] = source.position[0] + dx;
    e.position[1] = source.position[1] + dy;
    e.position[2] = source.position[2];
    e.minDistance = source.minDistance;
    e.maxDistance = source.maxDistance;
    e.sound = source.sound;
    return e;
}

// One call is one tick. Plain sounds and lightning bolts are not changed here; they stay until a
// command removes them.
void CScript::StepSources() {
    // Randomized sound sources play again when their countdown runs out.
    for (CScriptFXSource& source : sounds_) {
        if (!source.randomized)
            continue;
        // Negative delays can drive the countdown down to the smallest value, where another
        // decrement would overflow.
        if (source.countdown > std::numeric_limits<std::int32_t>::min())
            --source.countdown;
        // A delay of 5 plays on the fifth tick after the last play; delays of 0 and 1 both play on
        // the next tick.
        if (source.countdown >= 1)
            continue;
        // Unsigned arithmetic keeps the subtraction and addition free of signed overflow, even
        // with negative delays.
        const std::uint32_t min = static_cast<std::uint32_t>(source.minDelay);
        const std::uint32_t max = static_cast<std::uint32_t>(std::max(source.maxDelay, source.minDelay));
        // Both ends are included: delays 10 to 14 give a span of 5, and a random 23 yields 10 + 3
        // = 13. The full 32-bit range wraps the span to 0, in which case the random value is used
        // as it is, avoiding a division by zero.
        const std::uint32_t span = max - min + 1u;
        const std::uint32_t r = IsaacNextRandom();
        source.countdown = static_cast<std::int32_t>(min + (span == 0 ? r : r % span));
        // The previous play is removed first, so a source has at most one sound in the world.
        DropEffect(source.effect);
        // Maps the random range onto -radius to +radius: with radius 10, a draw of 0 gives -10 and
        // one at half range about 0. x and y are drawn separately, so the points fill a square,
        // not a circle.
        const float dx = -source.radius + static_cast<float>(IsaacNextRandom()) * 2.0f * source.radius / 4294967295.0f;
        const float dy = -source.radius + static_cast<float>(IsaacNextRandom()) * 2.0f * source.radius / 4294967295.0f;
        if (world_)
            source.effect.Attach(world_->CreateEffect(SoundEffect(source, dx, dy)));
    }
    // Moving point lights.
    for (CScriptPointLight& light : lights_) {
        if (!light.effect || !light.moving)
            continue;
        // StepMove must come first, as it does the moving. A light without the remove flag stays
        // where it arrived.
        if (StepMove(world_, light) && light.removeAtEnd)
            DropEffect(light.effect);
    }
    // Particle sources: lifetimes and moves.
    for (auto it = particles_.begin(); it != particles_.end();) {
        // Read before the decrement, so a lifetime of 20 reaches 0 on the 20th step and the source
        // goes on the 21st.
        const bool expired = it->lifetime == 0;
        if (it->lifetime > 0)
            --it->lifetime;
        bool removed = false;
        // StepMove changes the source, so the moving flag is tested before it is called. A source
        // that expires on this tick still takes its step before it is removed.
        if (it->moving && StepMove(world_, *it) && it->removeAtEnd)
            removed = true;
        if (removed || expired) {
            DropEffect(it->effect);
            it = particles_.erase(it);
        } else {
            ++it;
        }
    }
}
