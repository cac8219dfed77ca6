// Set-up by effect type id, and the trail smoke, smoke puff and explosion
// callbacks.
#include "effects/particle_types.h"

#include <algorithm>
#include <cmath>

#include "effects/effects_scene.h"
#include "effects/effects_world.h"
#include "effects/particle_manager.h"
#include "services/log_channels.h"

namespace {

// Turns an effect type id into a configured emitter, and supplies the callbacks of the trail
// smokes, the puffs and the explosion. Create resets the emitter, lets the case for its id fill in
// numbers, sources and callbacks, then sets the texture and builds the frames. An emit callback
// opens one particle record, an update callback moves it on by a tick and returns 0 when it should
// go, and a source callback changes state that later particles read. Random numbers come from the
// emitter itself, so adding or reordering draws changes what the following particles get.
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
Vector3 Combine(float a, const Vector3& u, float b, const Vector3& v) {
    return Vector3{a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

// Both ends belong to the range, so 8219, 8230 and the ids between them share one atlas.
struct TextureRange {
    int first, last;
    const char* name;
};

// Ids 8192..8274 and the atlas each names.
constexpr TextureRange kTextures[] = {
    {8192, 8192, "FireSmoke"},      {8193, 8193, "TendriSmoke"},    {8194, 8194, "Explosion"},
    {8195, 8196, "TendriSmoke"},    {8197, 8197, "Vulkan"},         {8198, 8198, "Healing"},
    {8199, 8200, "PoisonCloud"},    {8201, 8201, "Fireworks"},      {8202, 8202, "Tornado"},
    {8203, 8203, "FireSmoke"},      {8204, 8204, "AcidRay"},        {8205, 8205, "Banshee"},
    {8206, 8206, "ChangeHero"},     {8207, 8207, "RainSnow"},       {8208, 8208, "TendriSmoke"},
    {8209, 8209, "FireArrowSmoke"}, {8210, 8210, "AcidRay"},        {8211, 8211, "Stench"},
    {8212, 8212, "Link"},           {8213, 8213, "ProtectionA"},    {8214, 8214, "ProtectionE"},
    {8215, 8215, "ProtectionF"},    {8216, 8216, "ClayRing"},       {8217, 8217, "Teleport"},
    {8218, 8218, "AntiMagic"},      {8219, 8230, "Stun"},           {8231, 8231, "FireSmoke"},
    {8232, 8232, "Casting8"},       {8233, 8233, "Casting7"},       {8234, 8234, "Casting4"},
    {8235, 8235, "Casting2"},       {8236, 8236, "Casting3"},       {8237, 8237, "Casting6"},
    {8238, 8238, "Casting1"},       {8239, 8239, "Teleport"},       {8240, 8240, "TendriLight"},
    {8241, 8247, "RainSnow"},       {8248, 8248, "ZoneExit"},       {8249, 8251, "ShapeChange"},
    {8252, 8252, "Bag"},            {8253, 8253, "Casting6"},       {8254, 8254, "Teleport"},
    {8255, 8255, "Casting2"},       {8256, 8256, "Casting1"},       {8257, 8257, "FireArrowSmoke"},
    {8258, 8258, "AcidRay"},        {8259, 8259, "Casting6"},       {8260, 8264, "Stun"},
    {8265, 8265, "Link"},           {8266, 8267, "VisionFog"},      {8268, 8269, "Stun"},
    {8270, 8270, "RikArrowSmoke"},  {8271, 8271, "Healing"},        {8272, 8272, "Tornado"},
    {8273, 8273, "ZoneExit"},       {8274, 8274, "ChangeHero"},
};

// Set for an id out of range, so that onEmit and onUpdate still point at something callable.
int EmitNothing(CParticle&, ParticleRecord&, int) { return 0; }
int KeepNothing(CParticle&, ParticleRecord&) { return 0; }

void SetTrailSmoke(CParticle& e, const char* texture, int chance, float spacing, float size, float growth,
                   const Vector3& lo, const Vector3& hi) {
    e.textureName = texture;
    // Life and frames run out together for a particle that opens on frame 0: its 15th update meets
    // both limits. One that opens on frame 3 runs out of frames on its 12th.
    e.particleLife = 15;
    e.frameCount = 15;
    e.ticksPerFrame = 1;
    e.emitChance = chance;
    e.baseEmissions = 1;
    e.emitSpacing = spacing;
    e.size = size;
    e.growth = growth;
    e.spreadMin = lo;
    e.spreadMax = hi;
}

// Gives the explosion its 15 fragments. Points are drawn until one falls inside the unit sphere,
// ten tries at most, with z raised by 0.7 so that most directions point upwards. Only the
// direction is kept, so a last draw outside the sphere still serves. Speeds run from 0.64 to 0.96.
void SetUpFragments(CParticle& e) {
    using namespace particletypes;
    e.sources.assign(15, ParticleSource{});
    for (ParticleSource& f : e.sources) {
        float x = 0, y = 0, z = 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            x = SignedFromRandom(e.Random());
            y = RandomRange(e, -1.0f, 1.0f);
            z = RandomRange(e, -1.0f, 1.0f) + 0.7f;
            if (x * x + y * y + z * z < 1.0f)
                break;
        }
        const float length = std::sqrt(x * x + y * y + z * z);
        const float speed = (0.8f + 0.4f * UnitFromRandom(e.Random())) * 0.8f;
        // With a length of 0 these quotients are not numbers; the length test in the loop below
        // keeps them out of the velocity.
        const float d[3] = {x / length, y / length, z / length};
        for (int i = 0; i < 3; ++i) {
            f.w[kPosX + i].f = 0.0f;
            f.w[kVelX + i].f = length > 0.0f ? d[i] * speed : 0.0f;
        }
        f.w[kRadius].f = 0.0f;
        f.w[kExpansion].f = 0.4f;
        f.w[kDamping].f = 0.7f;
        // One of 0 to 5. ExplosionEmit starts the trail of a fragment with 0 on frame 8, the
        // others on frames 0 to 2.
        f.w[kFlameKind].f = float(e.Random() % 6u);
        // Either 0 or 1, and used as a factor of the trail's size, so about half of the fragments
        // leave a trail of size 0.
        f.w[kTrail].f = float(e.Random() & 1u);
        f.w[kAge].i = 0;
    }
}

// The frame step of the trail smoke: false when the particle dies.
bool FrameStep(CParticle& e, ParticleRecord& p) {
    // The timer has to start at 1 or more. From 0 it would step to -1, miss this test and hold the
    // frame.
    if (--p.frameTimer == 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            return false;
        p.frameTimer = e.ticksPerFrame;
    }
    return true;
}

// Frame, size, velocity and state are left to the caller, which has to write them because a pooled
// record still carries its last user's values.
void CommonOpening(CParticle& e, ParticleRecord& p) {
    p.colour = 0xFFFFFFFFu;
    p.life = e.particleLife;
    p.frameTimer = e.ticksPerFrame;
    p.position = e.worldPosition;
}

// How far an acid particle stands off its path, by age in ticks: on the path at age 0, farthest at
// age 3, and back on it from age 14.
constexpr float kAcidSpread[19] = {0.0f, 0.85f, 0.93f, 1.0f, 0.97f, 0.93f, 0.87f, 0.8f, 0.73f, 0.65f,
                                   0.55f, 0.43f, 0.3f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// Equal to the spread from age 1 on. Only age 0 differs, with 1.1 in place of 0, so a new particle
// has a size while it is still on the path.
constexpr float kAcidSize[19] = {1.1f, 0.85f, 0.93f, 1.0f, 0.97f, 0.93f, 0.87f, 0.8f, 0.73f, 0.65f,
                                 0.55f, 0.43f, 0.3f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Opacity by atlas frame. The first eight frames fade from 255 to 128; the second eight climb to
// 207 at frame 10 and reach 0 at frame 14.
constexpr std::uint32_t kFireballAlpha[16] = {255, 255, 207, 175, 128, 128, 128, 128,
                                              128, 175, 207, 192, 128, 48,  0,   0};

} // namespace

// Gives null for a null world and for one that is not also an IEffectsScene, so callers have to
// test the result.
IEffectsScene* SceneOf(IEffectsWorld* world) { return dynamic_cast<IEffectsScene*>(world); }

// Null for an id in no range, in which case Create sets no texture.
const char* EffectTextureName(int type) {
    for (const TextureRange& t : kTextures)
        if (type >= t.first && type <= t.last)
            return t.name;
    return nullptr;
}

// Works in layers: Reset, then the defaults shared by the types, then the case for the id, which
// writes only what differs. The defaults therefore have to stay ahead of the switch. Returns 1, or
// 0 for an id out of range, which gets the do-nothing callbacks and neither texture nor frames.
int CParticle::Create() {
    using namespace particletypes;
    Reset();
    // The box starts inside out, so the first point merged by minimum and maximum replaces both
    // corners. A box opened at zero would always include the origin.
    boundsMin = Vector3{100000.0f, 100000.0f, 100000.0f};
    boundsMax = Vector3{-100000.0f, -100000.0f, -100000.0f};
    atlasColumns = 4;
    emitChance = 100;
    maxParticles = 500;
    frameCount = 16;
    // Pause-proof and body anchor are taken off here, and the cases that want them put them back.
    flags_ = (flags_ & ~(kPauseProof | kBodyAnchor)) | kEmitting;
    const int id = type_;
    if (id < kFirstEffectType || id > kLastEffectType) {
        GraphicsLog << "CParticle::Create().\nUnknown ETypeID.\n" << std::flush;
        onEmit = EmitNothing;
        onUpdate = KeepNothing;
        return 0;
    }
    textureName = EffectTextureName(id);
    switch (id) {
    case 8192:
        SetTrailSmoke(*this, "FireSmoke", 88, 0.09f, 0.8f, 0.94f, Vector3{-0.2f, -0.2f, -1.0f},
                      Vector3{0.2f, 0.2f, 0.0f});
        onEmit = FireSmokeEmit;
        onUpdate = FireSmokeUpdate;
        break;
    case 8209:
    case 8270:
        SetTrailSmoke(*this, id == 8209 ? "FireArrowSmoke" : "RikArrowSmoke", 100, 0.06f, 0.3f, 1.03f,
                      Vector3{-0.2f, -0.2f, -0.2f}, Vector3{0.2f, 0.2f, 0.2f});
        // Zero tells ArrowSmokeEmit that the head particle has not been made yet.
        auxValue = 0.0f;
        onEmit = ArrowSmokeEmit;
        onUpdate = ArrowSmokeUpdate;
        break;
    case 8210:
        // The growth of 0 has no effect on this type: AcidTrailUpdate works the size out afresh
        // from the age.
        SetTrailSmoke(*this, "AcidRay", 100, 0.06f, 0.3f, 0.0f, Vector3{-1.0f, -1.0f, -1.0f},
                      Vector3{1.0f, 1.0f, 1.0f});
        onEmit = AcidTrailEmit;
        onUpdate = AcidTrailUpdate;
        break;
    case 8193:
    case 8195:
    case 8196:
    case 8208:
        textureName = "TendriSmoke";
        spreadMin = Vector3{-0.2f, -0.2f, 0.0f};
        spreadMax = Vector3{0.2f, 0.2f, 0.0f};
        emitChance = 88;
        // For 8208 this is only a starting value; PuffLineSource replaces it with one that follows
        // the length of the line.
        baseEmissions = id == 8208 ? 20 : 6;
        maxParticles = id == 8208 ? 1500 : 500;
        particleLife = 32;
        frameCount = 15;
        ticksPerFrame = 1;
        size = 0.8f;
        auxLength = 0.3f;
        growth = 0.85f;
        onEmit = id == 8208 ? PuffLineEmit : PuffEmit;
        onUpdate = PuffUpdate;
        if (id == 8208) {
            sources.assign(1, ParticleSource{});
            onSource = PuffLineSource;
        }
        break;
    case 8194:
        textureName = "Explosion";
        spreadMin = Vector3{-0.02f, -0.02f, -0.02f};
        spreadMax = Vector3{0.02f, 0.02f, 0.02f};
        emitChance = 100;
        baseEmissions = 60;
        maxParticles = 600;
        particleLife = 15;
        ticksPerFrame = 1;
        size = 0.6f;
        auxLength = 1.0f;
        growth = 0.8f;
        // ExplosionEmit and ExplosionUpdate both return 0 when there are fewer than 15 sources, so
        // this has to run before the first particle.
        SetUpFragments(*this);
        onEmit = ExplosionEmit;
        onUpdate = ExplosionUpdate;
        onSource = ExplosionSource;
        break;
    case 8206:
    case 8274:
        baseEmissions = 10;
        maxParticles = 4000;
        particleLife = -1;
        ticksPerFrame = 1;
        auxLength = 1.0f;
        onEmit = RisingCloudEmit;
        onUpdate = RisingCloudUpdate;
        onSource = RisingCloudSource;
        break;
    case 8204:
        baseEmissions = 128;
        maxParticles = 400;
        particleLife = -1;
        ticksPerFrame = 1;
        auxLength = 1.0f;
        sources.assign(1, ParticleSource{});
        onEmit = AcidRainEmit;
        onUpdate = AcidRainUpdate;
        onSource = AcidRainSource;
        break;
    case 8197:
        baseEmissions = 2;
        maxParticles = 400;
        particleLife = 16;
        emitChance = 88;
        ticksPerFrame = 1;
        size = 2.5f;
        growth = 0.99f;
        spreadMin = Vector3{0.2f, 0.5f, 0.0f};
        spreadMax = Vector3{0.3f, 4.0f, 0.0f};
        // Taken from the spread, so it has to follow it: 4.0 / 64 gives 0.0625.
        auxLength = spreadMax.y / 64.0f;
        sources.clear();
        onEmit = VulkanEmit;
        onUpdate = VulkanUpdate;
        break;
    case 8203:
    case 8198:
    case 8205:
        SetFlag(kCarrierOnly, true);
        // The largest signed 32-bit value, so this count sets no practical limit; maxParticles
        // stays at the default of 500.
        baseEmissions = 0x7FFFFFFF;
        ticksPerFrame = 1;
        sources.clear();
        additive = id == 8198 ? 1 : 0;
        particleLife = id == 8198 ? 8 : -1;
        size = id == 8198 ? 0.5f : 1.0f;
        onEmit = id == 8203 ? CastingEmit : id == 8198 ? HealingEmit : BansheeEmit;
        onUpdate = id == 8203 ? CastingUpdate : id == 8198 ? HealingUpdate : BansheeUpdate;
        onSource = id == 8203 ? CastingSource : id == 8198 ? HealingSource : BansheeSource;
        break;
    case 8211:
        SetFlag(kCarrierOnly, true);
        emitChance = 80;
        baseEmissions = 5;
        // 15 frames of 3 ticks make 45, so change these three numbers together.
        particleLife = 45;
        frameCount = 15;
        ticksPerFrame = 3;
        size = 1.0f;
        spreadMin = Vector3{-1.0f, -1.0f, -1.0f};
        spreadMax = Vector3{1.0f, 1.0f, 1.0f};
        onEmit = StenchEmit;
        onUpdate = StenchUpdate;
        onSource = NoSource;
        break;
    case 8213:
    case 8214:
    case 8215:
    case 8218:
        SetFlag(kCarrierOnly, true);
        additive = 1;
        emitChance = 90;
        baseEmissions = 1;
        particleLife = id == 8218 ? 4 : 15;
        frameCount = 15;
        ticksPerFrame = 1;
        size = 1.0f;
        spreadMin = Vector3{-0.2f, -0.2f, -1.0f};
        spreadMax = Vector3{0.2f, 0.2f, 0.0f};
        onEmit = ShieldEmit;
        onUpdate = ShieldUpdate;
        onSource = NoSource;
        break;
    case 8212:
        spreadMin = Vector3{-0.2f, -0.2f, -0.2f};
        spreadMax = Vector3{0.2f, 0.2f, 0.2f};
        emitChance = 80;
        auxVector = Vector3{-10.0f, 0.0f, 0.0f};
        baseEmissions = 10;
        particleLife = 45;
        ticksPerFrame = 3;
        frameCount = 15;
        size = 1.0f;
        onEmit = LinkBeamEmit;
        onUpdate = LinkBeamUpdate;
        onSource = LinkBeamSource;
        break;
    case 8201:
        spreadMin = Vector3{-0.1f, -0.1f, -0.02f};
        spreadMax = Vector3{0.1f, 0.1f, 0.02f};
        emitChance = 88;
        baseEmissions = 20;
        ticksPerFrame = 100;
        auxLength = 0.3f;
        additive = 1;
        sources.assign(3, ParticleSource{});
        onEmit = FireworksEmit;
        onUpdate = FireworksUpdate;
        onSource = FireworksSource;
        break;
    case 8202:
    case 8272: {
        emitChance = 100;
        baseEmissions = 4;
        maxParticles = 800;
        auxLength = 0.2f;
        if (id == 8202) {
            // The column is tinted with the scene's light, at alpha 25.
            IEffectsScene* scene = SceneOf(GetEffectsWorld());
            const Vector3 light = scene ? scene->GetLightColour() : Vector3{1.0f, 1.0f, 1.0f};
            // Light may be brighter than 1: 1.5 gives about 382, which is held at 255 so that it
            // can't spill into the neighbouring channel.
            auto channel = [](float c) {
                return std::uint32_t(std::clamp(SaturateToInt(double(c) * 255.0), 0, 255));
            };
            // For this type the field carries a packed colour instead of a tick count: alpha in
            // the top byte, then red, green and blue. White light gives 0x19FFFFFF, while 8272
            // below stores black at the same alpha.
            ticksPerFrame = std::int32_t(0x19000000u | (channel(light.x) << 16) | (channel(light.y) << 8) |
                                         channel(light.z));
            SetUpTornadoSpine(*this, 12.0f, 0.5f, 0.99f);
        } else {
            SetFlag(kCarrierOnly | kBodyAnchor, true);
            anchor = 7;
            ticksPerFrame = 0x19000000;
            SetUpTornadoSpine(*this, 4.8f, 0.0f, 0.997f);
        }
        onEmit = TornadoEmit;
        onUpdate = TornadoUpdate;
        onSource = TornadoSource;
        break;
    }
    case 8199:
    case 8200:
        emitChance = 50;
        baseEmissions = 1;
        maxParticles = 0x7FFFFFFF;
        particleLife = 3236;
        frameCount = 15;
        ticksPerFrame = 1;
        onEmit = PoisonCloudEmit;
        onUpdate = PoisonCloudUpdate;
        break;
    case 8216:
        additive = 1;
        baseEmissions = 80;
        particleLife = 15;
        ticksPerFrame = 2;
        SetUpClayRing(*this);
        onEmit = ClayRingEmit;
        onUpdate = ClayRingUpdate;
        onSource = ClayRingSource;
        break;
    case 8217:
        baseEmissions = 20;
        maxParticles = 320;
        particleLife = 14;
        ticksPerFrame = 1;
        sources.assign(1, ParticleSource{});
        onEmit = TeleportEmit;
        onUpdate = TeleportUpdate;
        onSource = TeleportSource;
        break;
    case 8207:
    case 8241:
    case 8242:
    case 8243:
    case 8244:
    case 8245:
    case 8246:
    case 8247: {
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        anchor = 7;
        maxParticles = 300;
        particleLife = 6;
        ticksPerFrame = 15;
        spreadMin = Vector3{-0.2f, -0.2f, -0.2f};
        spreadMax = Vector3{0.2f, 0.2f, 0.2f};
        // 8207 is below 8243 as well, so it takes the burst along with 8241 to 8243; 8244 to 8247
        // take the splash.
        if (id <= 8243) {
            baseEmissions = 10;
            sources.assign(1, ParticleSource{});
            sources[0].w[12].i = -100;
            // Gives 12 for 8207 and 13, 14 and 15 for 8241, 8242 and 8243. A source word is a
            // union, so the callback has to read it as .i too.
            sources[0].w[13].i = id == 8207 ? 12 : 13 + (id - 8241);
            onEmit = BodyBurstEmit;
            onUpdate = BodyBurstUpdate;
            onSource = BodyBurstSource;
        } else {
            baseEmissions = 45;
            // Makes 4 to 8 sources.
            sources.assign(4 + Random() % 5u, ParticleSource{});
            onEmit = SplashEmit;
            onUpdate = SplashUpdate;
            onSource = SplashSource;
        }
        break;
    }
    case 8219: case 8220: case 8221: case 8222: case 8223: case 8224:
    case 8225: case 8226: case 8227: case 8228: case 8229: case 8230:
        SetFlag(kCarrierOnly, true);
        baseEmissions = 80;
        ticksPerFrame = 2;
        onEmit = ModifierEmit;
        onUpdate = ModifierUpdate;
        onSource = ModifierSource;
        break;
    case 8235:
    case 8236:
    case 8237:
    case 8238:
        SetFlag(kCarrierOnly, true);
        spreadMin = Vector3{-0.04f, -0.04f, -0.04f};
        spreadMax = Vector3{0.04f, 0.04f, 0.04f};
        baseEmissions = 10;
        ticksPerFrame = 1;
        maxParticles = 600;
        particleLife = id == 8235 || id == 8237 ? 2 : 1;
        onEmit = OrbitEmit;
        onUpdate = OrbitUpdate;
        onSource = OrbitSource;
        break;
    case 8231:
    case 8232:
    case 8233:
    case 8234:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        particleLife = 5;
        baseEmissions = id == 8234 ? 6 : 20;
        ticksPerFrame = id == 8231 || id == 8233 ? 5 : 1;
        anchor = id == 8234 ? 2 : 0;
        additive = id == 8234 ? 1 : 0;
        onEmit = SwarmEmit;
        onUpdate = SwarmUpdate;
        onSource = SwarmSource;
        break;
    case 8239:
        SetFlag(kCarrierOnly, true);
        baseEmissions = 25;
        particleLife = 14;
        ticksPerFrame = 1;
        onEmit = ColumnEmit;
        onUpdate = ColumnUpdate;
        onSource = ColumnSource;
        break;
    case 8254:
        baseEmissions = 50;
        maxParticles = 800;
        particleLife = 10;
        ticksPerFrame = 3;
        additive = 1;
        sources.assign(1, ParticleSource{});
        onEmit = SwirlEmit;
        onUpdate = SwirlUpdate;
        onSource = SwirlSource;
        break;
    case 8240:
        // Flashes take frames 12 to 15, so the atlas keeps all 16 frames.
        particleLife = 15;
        frameCount = 16;
        spreadMin = Vector3{-0.2f, -0.2f, -0.2f};
        spreadMax = Vector3{0.2f, 0.2f, 0.2f};
        emitChance = 88;
        baseEmissions = 250;
        maxParticles = 600;
        ticksPerFrame = 1;
        size = 1.0f;
        additive = 1;
        onEmit = TendrilEmit;
        onUpdate = TendrilUpdate;
        onSource = TendrilSource;
        break;
    case 8248:
        SetFlag(kMaySleep, true);
        baseEmissions = 10;
        maxParticles = 600;
        areaHalfWidth = areaHalfDepth = 5.0f;
        onEmit = ExitAreaEmit;
        onUpdate = ExitAreaUpdate;
        onSource = NoSource;
        break;
    case 8273:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        anchor = 7;
        baseEmissions = 1;
        maxParticles = 300;
        sources.assign(1, ParticleSource{});
        sources[0].w[13].i = 30;
        sources[0].w[6].f = 0.0f;
        sources[0].w[7].f = 1.0f;
        onEmit = ExitGatherEmit;
        onUpdate = ExitGatherUpdate;
        onSource = ExitGatherSource;
        break;
    case 8249:
        // Keeps TickAll running this emitter while the game is paused.
        SetFlag(kPauseProof, true);
        baseEmissions = 2500;
        maxParticles = 2500;
        onEmit = RouteEmit;
        onUpdate = RouteUpdate;
        onSource = RouteSource;
        break;
    case 8250:
    case 8251:
        SetFlag(kPauseProof, true);
        baseEmissions = maxParticles = id == 8250 ? 128 : 256;
        sources.assign(1, ParticleSource{});
        sources[0].w[12].i = id == 8250 ? 0x40FF40 : 0xFF4040;
        sources[0].w[13].i = 0;
        onEmit = TargetEmit;
        onUpdate = TargetUpdate;
        onSource = TargetSource;
        break;
    case 8252:
        SetFlag(kCarrierOnly, true);
        baseEmissions = 100;
        maxParticles = 800;
        sources.assign(80, ParticleSource{});
        onEmit = BagEmit;
        onUpdate = BagUpdate;
        onSource = BagSource;
        break;
    case 8253:
        baseEmissions = 1;
        maxParticles = 1;
        onEmit = GlowEmit;
        onUpdate = GlowUpdate;
        onSource = NoSource;
        break;
    case 8257:
    case 8258:
    case 8259:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        anchor = 7;
        if (id == 8259) {
            additive = 1;
            baseEmissions = 10;
            maxParticles = 300;
            onEmit = BurstEmit;
            onUpdate = BurstUpdate;
        } else {
            baseEmissions = 1;
            particleLife = 15;
            onEmit = FlashEmit;
            onUpdate = FlashUpdate;
        }
        onSource = NoSource;
        break;
    case 8255:
    case 8256:
        SetFlag(kCarrierOnly, true);
        baseEmissions = 30;
        maxParticles = 600;
        ticksPerFrame = 1;
        sources.assign(2, ParticleSource{});
        for (ParticleSource& s : sources)
            s.w[13].i = 100;
        onEmit = SpiralEmit;
        onUpdate = SpiralUpdate;
        onSource = SpiralSource;
        break;
    case 8260:
    case 8261:
    case 8262:
    case 8268:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        anchor = 2;
        additive = 1;
        baseEmissions = 3;
        // Gives 0, 1 and 2 for 8260 to 8262 and 3 for 8268, so the callbacks these ids share can
        // tell them apart.
        particleLife = id == 8268 ? 3 : id - 8260;
        onEmit = SymbolEmit;
        onUpdate = SymbolUpdate;
        onSource = NoSource;
        break;
    case 8263:
    case 8264:
    case 8269:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        additive = 1;
        anchor = id == 8269 ? 0 : 7;
        baseEmissions = id == 8263 ? 2 : id == 8264 ? 4 : 1;
        maxParticles = id == 8263 ? 500 : 300;
        onEmit = id == 8263 ? PairEmit : id == 8264 ? OrbEmit : SparkleEmit;
        onUpdate = id == 8263 ? PairUpdate : id == 8264 ? OrbUpdate : SparkleUpdate;
        onSource = NoSource;
        break;
    case 8265:
    case 8271:
        SetFlag(kCarrierOnly | kBodyAnchor, true);
        additive = 1;
        anchor = id == 8265 ? 1 : 7;
        baseEmissions = id == 8265 ? 5 : 8;
        maxParticles = 300;
        onEmit = id == 8265 ? LinkEmit : HealEmit;
        onUpdate = id == 8265 ? LinkUpdate : HealUpdate;
        onSource = NoSource;
        break;
    case 8266:
    case 8267:
        SetFlag(kCarrierOnly, true);
        additive = 1;
        baseEmissions = 8;
        maxParticles = 300;
        // The mist's colour.
        particleLife = id == 8266 ? 0x0000FF : 0xFF0000;
        sources.assign(2, ParticleSource{});
        for (int foot = 0; foot < 2; ++foot) {
            sources[std::size_t(foot)].w[12].i = -1;
            sources[std::size_t(foot)].w[13].i = foot;
        }
        onEmit = FogEmit;
        onUpdate = FogUpdate;
        onSource = FogSource;
        break;
    }
    // Has to follow the switch, because the cases may change the name, the frame count and the
    // size.
    if (textureName)
        SetTextureByName(texture, 6, textureName);
    BuildFrames();
    baseSize = size;
    return 1;
}

namespace particletypes {

// Ages outside 0 to 18 read the nearest end of the table, which is 0 for both tables at the old
// end.
float AcidSpread(int age) { return kAcidSpread[std::clamp(age, 0, 18)]; }
float AcidSize(int age) { return kAcidSize[std::clamp(age, 0, 18)]; }
// A frame outside the table is fully transparent, so a frame number that runs past 15 does no
// harm.
std::uint32_t ExplosionAlpha(int frame) { return frame >= 0 && frame < 16 ? kFireballAlpha[frame] : 0u; }

// Index 0 opens at the emitter itself, at 1.2 times the size and in state 1. The others open at
// half size, at a random point back along the tick's motion, which fills the gap between two
// ticks.
int FireSmokeEmit(CParticle& e, ParticleRecord& p, int index) {
    const float h = e.size * 0.5f;
    CommonOpening(e, p);
    p.frame = 0;
    float t = 0.0f;
    if (index == 0) {
        p.size = e.size * 1.2f;
        p.state = 1;
    } else {
        p.size = h;
        t = UnitFromRandom(e.Random()) - 1.0f;
        p.state = 0;
    }
    if (e.moveDistance > 0.00001f) {
        p.position = Add(p.position, Scale(e.motion, t));
        // Widens the spread by half the size on both sides: for 8192, with size 0.8, the range of
        // -0.2 to 0.2 becomes -0.6 to 0.6.
        const float loX = e.spreadMin.x - h, hiX = e.spreadMax.x + h;
        const float a = loX + UnitFromRandom(e.Random()) * (hiX - loX);
        const float loY = e.spreadMin.y - h, hiY = e.spreadMax.y + h;
        const float b = loY + UnitFromRandom(e.Random()) * (hiY - loY);
        p.velocity = Combine(a, e.sideAxis, b, e.upAxis);
        // Here velocity is the offset from the path. State 0 starts out with the offset applied;
        // state 1 starts on the path and gets it in its first update.
        if (p.state == 0)
            p.position = Add(p.position, p.velocity);
    } else {
        // Written even for a still emitter, since a pooled record holds an old velocity.
        p.velocity = Vector3{};
    }
    return 1;
}

int FireSmokeUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life == 0)
        return 0;
    if (!FrameStep(e, p))
        return 0;
    p.size *= e.growth;
    // Keeps the position equal to a fixed path point plus the offset in velocity. State 1 has no
    // offset applied yet, so it has nothing to take off and only halves its size, once. For the
    // rest the old offset comes off before the shortened one goes on, so smoke closes in on the
    // path: 0.6, then 0.57, then 0.5415.
    if (p.state) {
        p.state = 0;
        p.size *= 0.5f;
    } else {
        p.position = Add(p.position, Scale(p.velocity, -1.0f));
    }
    p.velocity = Scale(p.velocity, 0.95f);
    p.position = Add(p.position, p.velocity);
    return 1;
}

int ArrowSmokeEmit(CParticle& e, ParticleRecord& p, int index) {
    CommonOpening(e, p);
    float t = 0.0f;
    // Only the first particle after Create goes to the other branch and becomes the head, state 2;
    // auxValue then blocks a second one.
    if (index != 0 || e.auxValue != 0.0f) {
        p.size = e.size * 0.2f;
        t = UnitFromRandom(e.Random()) - 1.0f;
        // The values 71 to 99 give state 1, so 29 in 100 stay on the path and the rest spread away
        // from it.
        p.state = e.Random() % 100u > 70u ? 1 : 0;
        p.frame = 2 + int(e.Random() & 1u);
    } else {
        e.auxValue = 1.0f;
        p.state = 2;
        p.frame = 0;
        p.size = e.size * 0.4f;
    }
    if (e.moveDistance > 0.00001f) {
        p.position = Add(p.position, Scale(e.motion, t));
        const float a = e.spreadMin.x + UnitFromRandom(e.Random()) * (e.spreadMax.x - e.spreadMin.x);
        const float b = e.spreadMin.y + UnitFromRandom(e.Random()) * (e.spreadMax.y - e.spreadMin.y);
        p.velocity = Combine(a, e.sideAxis, b, e.upAxis);
        if (p.state == 0)
            p.position = Add(p.position, p.velocity);
    } else {
        p.velocity = Vector3{};
    }
    return 1;
}

int ArrowSmokeUpdate(CParticle& e, ParticleRecord& p) {
    // The head doesn't age. It is set one tick's motion ahead of the emitter on a random frame
    // from 0 to 2, and goes when emission stops.
    if (p.state == 2) {
        p.position = Add(e.worldPosition, e.motion);
        p.frame = int(e.Random() % 3u);
        return e.HasFlag(CParticle::kEmitting) ? 1 : 0;
    }
    if (--p.life == 0)
        return 0;
    if (!FrameStep(e, p))
        return 0;
    if (p.state == 1) {
        // From frame 2 this applies at frames 3, 4 and 5, which makes the particle about 2.7 times
        // as large; after that the size holds. The position is not touched in this state.
        if (p.frame < 6)
            p.size *= 1.4f;
        p.velocity = Scale(p.velocity, 0.95f);
        return 1;
    }
    p.size *= p.frame <= 5 ? 1.4f : e.growth;
    // The same exchange of offsets as in the fire smoke, but growing by a tenth per tick, so the
    // smoke opens outwards.
    p.position = Add(p.position, Scale(p.velocity, -1.0f));
    p.velocity = Scale(p.velocity, 1.1f);
    p.position = Add(p.position, p.velocity);
    return 1;
}

int AcidTrailEmit(CParticle& e, ParticleRecord& p, int) {
    CommonOpening(e, p);
    const std::uint32_t r0 = e.Random();
    p.state = 0;
    p.frame = int(e.Random() & 1u);
    if (e.moveDistance > 0.00001f) {
        // The factor is 1 / 4294967295, which maps the draw to -1 to 0: a point on the stretch
        // covered in this tick.
        p.position = Add(p.position, Scale(e.motion, float(double(r0) * 2.3283064370807974e-10 - 1.0)));
        // The fixed path point. The position is worked out from it on each update instead of being
        // added up, so the particle can return exactly to the path.
        p.vecB = p.position;
        const float s1 = SignedFromRandom(e.Random());
        const float s2 = SignedFromRandom(e.Random());
        p.velocity = Combine(s1, e.sideAxis, s2, e.upAxis);
    } else {
        p.velocity = Vector3{};
        p.vecB = e.worldPosition;
    }
    // Life has just been filled, so the age is 0: the particle opens on the path, at 1.1 times the
    // emitter's size.
    const int age = SaturateToInt(double(e.particleLife) - double(p.life));
    p.position = Add(p.vecB, Scale(p.velocity, AcidSpread(age) * e.size));
    p.size = AcidSize(age) * e.size;
    return 1;
}

int AcidTrailUpdate(CParticle& e, ParticleRecord& p) {
    const std::int32_t l = p.life;
    p.life = l - 1;
    if (l == 1)
        return 0;
    // l is the life before this tick, hence the added 1. With a life of 15 the first update has l
    // 15 and age 1, and the last that can pass has l 2 and age 14, where both tables give 0.
    const int age = SaturateToInt(double(e.particleLife) - double(l) + 1.0);
    p.position = Add(p.vecB, Scale(p.velocity, AcidSpread(age) * e.size));
    p.size = AcidSize(age) * e.size;
    return FrameStep(e, p) ? 1 : 0;
}

int PuffEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0xFFFFFFFFu;
    p.life = e.particleLife;
    // 8196 opens in the late phase. Its first step goes to frame 9, so PuffUpdate never halves its
    // climb at frame 8.
    p.frame = e.GetTypeId() == 8196 ? 8 : 0;
    p.frameTimer = e.ticksPerFrame;
    p.size = e.size;
    float d = 0.0f;
    // 40 in 100 puffs are half as large and spread wider: with size 0.8 the margin is 0.24, so the
    // range becomes -0.44 to 0.44.
    if (e.Random() % 100u <= 39u) {
        p.size = e.size * 0.5f;
        d = e.size * 0.3f;
    }
    const float loX = e.spreadMin.x - d, hiX = e.spreadMax.x + d;
    const float a = loX + UnitFromRandom(e.Random()) * (hiX - loX);
    const float loY = e.spreadMin.y - d, hiY = e.spreadMax.y + d;
    const float b = loY + UnitFromRandom(e.Random()) * (hiY - loY);
    p.velocity = Vector3{a * 0.5f, b * 0.5f, 0.0f};
    const float rise = UnitFromRandom(e.Random()) * e.auxLength;
    // Starts one sideways step out and up to auxLength above the emitter, so puffs made in the
    // same tick don't share one height.
    p.position = Vector3{e.worldPosition.x + p.velocity.x, e.worldPosition.y + p.velocity.y, e.worldPosition.z + rise};
    p.vecB = Vector3{0.0f, 0.0f, e.auxLength};
    return 1;
}

int PuffUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life == 0)
        return 0;
    if (--p.frameTimer == 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            return 0;
        p.frameTimer = e.ticksPerFrame;
        // From frame 8 on a frame lasts four times as long, and one puff in four goes at each
        // change. 8195 and 8208 end here instead. A puff from frame 0 reaches frame 8 on update 8
        // and frame 13 on update 28; its life of 32 then ends it before frame 14.
        if (p.frame > 7) {
            const int id = e.GetTypeId();
            if (id == 8195 || id == 8208)
                return 0;
            p.frameTimer = SaturateToInt(4.0 * e.ticksPerFrame);
            if ((e.Random() & 3u) == 0)
                return 0;
        }
        // Sits inside the timer branch, so the climb is halved once, from 0.3 to 0.15, and not on
        // each tick that frame 8 lasts.
        if (p.frame == 8)
            p.vecB.z *= 0.5f;
    }
    p.position.z += p.vecB.z;
    if (p.frame < 2)
        p.position = Add(p.position, p.velocity);
    // Early puffs shrink by growth, from 0.8 to about 0.3 over six updates. From frame 7 they
    // swell by 6 percent a tick and drift with the wind, the larger ones farther.
    if (p.frame >= 7) {
        p.size *= 1.06f;
        p.position = Add(p.position, Scale(e.windDirection, p.size * e.windStrength * 0.15f));
    } else {
        p.size *= e.growth;
    }
    return 1;
}

int PuffLineEmit(CParticle& e, ParticleRecord& p, int index) {
    PuffEmit(e, p, index);
    // One number serves both x and y, which keeps the puff on the line that runs auxVector to
    // either side of the emitter.
    const float s = SignedFromRandom(e.Random());
    p.position.x += s * e.auxVector.x;
    p.position.y += s * e.auxVector.y;
    IEffectsWorld* world = e.GetEffectsWorld();
    const float ground = world ? world->GetSurfaceHeight(p.position.x, p.position.y) : e.worldPosition.z;
    // Keeps the puff's height above the emitter but measures it from the ground at the new spot:
    // 0.2 above an emitter at 10 becomes 7.2 where the ground is at 7. Without a world the height
    // stays as it was.
    p.position.z = ground + (p.position.z - e.worldPosition.z);
    return 1;
}

void PuffLineSource(CParticle& e, ParticleSource&) {
    // About one puff for each 0.07 of the line's length.
    const std::int32_t n = SaturateToInt(double(VectorLength(e.auxVector)) * 14.285714);
    e.baseEmissions = std::min(std::max(n, 6), e.maxParticles / 16);
}

// Moves one fragment on by a step. The radius grows by an expansion that shrinks by 0.7 each time,
// giving 0.4, 0.68 and 0.876 and levelling off near 1.33. Source 0 also serves as the clock and
// the radius of the whole fireball.
void ExplosionSource(CParticle& e, ParticleSource& f) {
    ++f.w[kAge].i;
    f.w[kRadius].f += f.w[kExpansion].f;
    f.w[kExpansion].f *= f.w[kDamping].f;
    // The seventh step turns emission off; particles already alive run on.
    if (f.w[kAge].i > 6)
        e.SetFlag(CParticle::kEmitting, false);
    for (int i = 0; i < 3; ++i)
        f.w[kPosX + i].f += e.size * f.w[kVelX + i].f;
    for (int i = 0; i < 3; ++i)
        f.w[kVelX + i].f *= 0.75f;
    // Applied after the slowing, as a steady pull downwards.
    f.w[kVelX + 2].f -= 0.03f;
}

namespace {

Vector3 Word3(const ParticleSource& f, int first) {
    return Vector3{f.w[first].f, f.w[first + 1].f, f.w[first + 2].f};
}

} // namespace

// Opens one of three kinds, told apart by state: 0 to 14 is a trail particle of that fragment, -14
// to -1 belongs to the fireball, and -1222 is the flash. ExplosionUpdate branches on the same
// ranges.
int ExplosionEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.size() < 15)
        return 0;
    const ParticleSource& r0 = e.sources[0];
    const float s = e.size;
    p.state = int(e.Random() % 29u) - 14;
    p.colour = 0xFFFFFFFFu;
    // Makes the flash once, while no particle exists and the clock reads 1. Its state lies outside
    // the range drawn above, so no other particle can be taken for it.
    if (e.particles.empty() && r0.w[kAge].i == 1) {
        p.state = -1222;
        p.position = e.worldPosition;
        p.frame = 15;
        p.size = 0.0f;
        return 1;
    }
    if (p.state >= 0) {
        const ParticleSource& f = e.sources[std::size_t(p.state)];
        p.frame = int(e.Random() % 3u);
        if (f.w[kFlameKind].f == 0.0f)
            p.frame = 8;
        const float d = UnitFromRandom(e.Random());
        const Vector3 fp = Word3(f, kPosX), fv = Word3(f, kVelX);
        // d places the particle back along the fragment's step, and the size below falls as d
        // grows, so the trail thins out behind the fragment.
        p.position = Add(Add(e.worldPosition, fp), Scale(fv, -d * s));
        const float u = UnitFromRandom(e.Random());
        p.size = (0.7f + 0.8f * u) * (0.3f - 0.15f * d) * (f.w[kRadius].f / 7.0f + 0.3f) * f.w[kTrail].f * s;
        p.velocity = Scale(fv, s);
        return 1;
    }
    p.life = 0;
    float x = 0, y = 0, z = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        x = SignedFromRandom(e.Random());
        y = RandomRange(e, -1.0f, 1.0f);
        z = RandomRange(e, -1.0f, 1.0f);
        if (x * x + y * y + z * z < 1.0f)
            break;
    }
    const Vector3 v{x, y, z};
    // 1 at the centre and 0 on the surface; it is negative when ten draws all missed the sphere,
    // which leads to the outer branch below.
    const float o = 1.0f - (x * x + y * y + z * z);
    p.position = Add(e.worldPosition, Scale(v, s * r0.w[kRadius].f));
    p.velocity = Scale(v, s * r0.w[kExpansion].f);
    p.size = 0.0f;
    // The division is between integers: up to age 6 it gives 0 and f is 0.2, so only points near
    // the surface take the outer branch. At age 7 f is 1.2, which o can't reach, so all points do.
    const float f = float(r0.w[kAge].i / 7) + 0.2f;
    if (o >= f) {
        p.frame = int(e.Random() % 3u);
        // vecA holds the animation: x the size, y the frame as a fraction and z the frames to
        // advance per tick. The visible size stays 0 until the first update.
        p.vecA.x = (0.8f + 0.4f * UnitFromRandom(e.Random())) * r0.w[kRadius].f * s * 0.6f;
        p.vecA.y = float(p.frame);
        // The centre burns out fastest: with f at 0.2, o at 1 gives about 1.9 to 2.1 frames a
        // tick, and o at 0.2 about 0.5 to 0.7.
        p.vecA.z = 0.175f * UnitFromRandom(e.Random()) + 0.35f * o / f + 0.175f;
    } else {
        p.frame = 8;
        p.vecA.x = (0.8f + 0.4f * UnitFromRandom(e.Random())) * r0.w[kRadius].f * s * 0.6f;
        p.vecA.y = 8.0f;
        p.vecA.z = 0.35f + 0.35f * UnitFromRandom(e.Random());
    }
    return 1;
}

int ExplosionUpdate(CParticle& e, ParticleRecord& p) {
    if (e.sources.size() < 15)
        return 0;
    const ParticleSource& r0 = e.sources[0];
    if (p.state >= 0) {
        const int f = p.frame;
        p.frame = f + 1;
        // Ends on frame 6 or 14, the seventh of either run of eight. A particle that opens on
        // frame 0 or 8 therefore goes on its seventh update.
        if ((f & 7) == 6)
            return 0;
        p.colour = 0xFFFFFFFFu;
        p.position = Add(p.position, p.velocity);
        p.velocity = Scale(p.velocity, 0.7f);
        p.size *= 0.8f;
        return 1;
    }
    if (p.frame > 13) {
        if (p.state != -1222)
            return 0;
        // The flash stays on frame 15 and flickers: its size changes between 0 and 2.3 times the
        // emitter's on each update, until the clock reaches 3.
        p.size = p.size == 0.0f ? 2.3f * e.size : 0.0f;
        return r0.w[kAge].i < 3 ? 1 : 0;
    }
    ++p.life;
    p.position = Add(p.position, p.velocity);
    // Still looks at the previous frame, since the new one is worked out below: 1 percent growth
    // up to frame 7, 3 percent after it.
    p.size = p.vecA.x * (p.frame <= 7 ? 1.01f : 1.03f);
    p.vecA.x = p.size;
    // Counting in fractions lets a frame last longer than a tick. From 8 with a step of 0.6 the
    // count goes to 8.6 and then 9.212, and both are drawn as frame 9.
    p.vecA.y += p.vecA.z;
    p.vecA.z *= 1.02f;
    p.frame = RoundToInt(p.vecA.y);
    // With the damping of 0.7 this is 0.67, so the particles slow down a little faster than the
    // radius in source 0 does.
    p.velocity = Scale(p.velocity, r0.w[kDamping].f - 0.03f);
    p.colour = (ExplosionAlpha(p.frame) << 24) | 0xFFFFFFu;
    return 1;
}

} // namespace particletypes
