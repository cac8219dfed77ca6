// A recording world for the replicated effects: objects and units by id, a
// server or client side, a forced generator, counting emitters, real bolts
// and lights, and a log of every sound, light, figure and fog call.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/lightning.h"
#include "effects/objects/effect.h"
#include "effects/particle_manager.h"
#include "effects_fakes.h"
#include "render/light.h"

namespace effectstest {

// An emitter that counts its ticks instead of running its type.
class CountingParticle : public CParticle {
public:
    // The manager reaches only the base class, so an emitter made here starts with zero ticks
    // whatever type was asked for.
    explicit CountingParticle(CParticleManager* manager) : CParticle(manager) {}
    int Segment() override {
        ++ticks;
        return 1;
    }
    int ticks = 0;
};

// Overrides the factory step, so the manager's own bookkeeping stays real while its emitters only
// count. Both ends of the type range are accepted; a type outside it gives null, which
// FakeEffectHost::CreateParticle passes on.
class CountingParticleManager : public CParticleManager {
public:
    CBaseObject* CreateInstant(int type) override {
        if (type < kFirstEffectType || type > kLastEffectType)
            return nullptr;
        return new CountingParticle(this);
    }
};

// One entry of FakeEffectHost::objects. The default constructor is what lets the map's operator[]
// make an entry; aimHeight has no constructor argument and is set afterwards.
struct FakeObject {
    FakeObject() = default;
    explicit FakeObject(const Vector3& at, bool isUnit = false, bool hasPlayer = false, const Vector3& shot = Vector3{})
        : position(at), unit(isUnit), player(hasPlayer), shotOrigin(shot) {}
    Vector3 position;
    bool unit = false;
    bool player = false;
    Vector3 shotOrigin;
    float aimHeight = 0.0f;
};

// Tests fill the public fields, run an effect against the interface, then read back the records.
// Queries are answered from objects and the two optional functions; commands are mostly written to
// log or to a typed list, and change no object.
class FakeEffectHost : public IEffectHost {
public:
    explicit FakeEffectHost(bool server) : server_(server) {
        // Each manager gets its world before Init, and the fixed seed gives every new host the
        // same sequence of draws.
        particles.SetEffectsWorld(&effectsWorld);
        particles.Init();
        bolts.SetEffectsWorld(&effectsWorld);
        bolts.Init();
        Reseed(7);
    }
    ~FakeEffectHost() override {
        particles.Done();
        bolts.Done();
    }
    void Reseed(std::uint32_t seed) {
        std::uint32_t material[CRandom::kSize];
        // Unsigned arithmetic wraps modulo 2^32, so any seed is valid. Seed 7 gives 1401181143 for
        // entry 0 and 1401221646 for entry 1, which is 40503 more.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = seed * 2654435761u + std::uint32_t(i) * 40503u;
        // Starting from a fresh generator drops whatever ForceDraws left in the old one.
        random = CRandom{};
        random.SeedWith(material);
    }
    // The next `count` draws give `value`.
    void ForceDraws(std::uint32_t value, int count = CRandom::kSize) {
        // Filling from slot 0 and setting the counter to match relies on the generator reading its
        // results downwards from count. With a count of 3, slots 0 to 2 hold the value and the
        // counter stands at 3.
        for (int i = 0; i < count && i < CRandom::kSize; ++i)
            random.results[i] = value;
        random.count = count;
    }

    bool IsServer() const override { return server_; }
    std::int32_t GetTickCount() override { return tick; }
    std::int32_t GetChangeTick() override { return changeTick; }
    // With no surface function set the ground is flat at height 0; the test also keeps an empty
    // std::function from being called, which would throw.
    float GetSurfaceHeight(float x, float y) override { return surface ? surface(x, y) : 0.0f; }
    // Bridges lie level with the ground, so a height difference between the two cannot be staged
    // here.
    float GetBridgeHeight(float x, float y) override { return GetSurfaceHeight(x, y); }
    CRandom& GetRandom() override { return random; }
    // For an unknown id the result is false and out keeps its former value.
    bool GetObjectPosition(std::int32_t id, Vector3& out) override {
        auto it = objects.find(id);
        if (it == objects.end())
            return false;
        out = it->second.position;
        return true;
    }
    float GetObjectAimHeight(std::int32_t id) override {
        auto it = objects.find(id);
        return it == objects.end() ? 0.0f : it->second.aimHeight;
    }
    bool IsUnit(std::int32_t id) override {
        auto it = objects.find(id);
        return it != objects.end() && it->second.unit;
    }
    bool GetShotOrigin(std::int32_t id, Vector3& out) override {
        if (!IsUnit(id))
            return false;
        // IsUnit has already proved that the id exists, so operator[] cannot add an entry here.
        out = objects[id].shotOrigin;
        return true;
    }
    float GetLineOfSight(const Vector3& from, const Vector3& to) override {
        // Only the end point of the query is kept, and it is kept whatever the answer. Without a
        // lineOfSight function each query answers 1.
        sightQueries.push_back(to);
        return lineOfSight ? lineOfSight(from, to) : 1.0f;
    }
    // The distance is horizontal and the edge counts as inside: with radius 5 around the origin, a
    // unit at x 3, y 4 is found at any height. Ids come out ascending, as the map orders them, and
    // are appended without clearing out.
    void QueryUnits(const Vector3& centre, float radius, std::vector<std::int32_t>& out) override {
        for (auto& [id, o] : objects) {
            const float dx = o.position.x - centre.x, dy = o.position.y - centre.y;
            if (o.unit && std::sqrt(dx * dx + dy * dy) <= radius)
                out.push_back(id);
        }
    }
    // The count test comes first so that asking about an unknown id does not create an object.
    bool HasPlayer(std::int32_t id) override { return objects.count(id) && objects[id].player; }
    void StrikeUnit(std::int32_t id, float skill, float damage, std::int32_t kind) override {
        // The current tick is stored with the strike, so tests can check when it fell as well as
        // its strength.
        strikes.push_back({id, tick, skill, damage, kind});
    }
    void HitObject(std::int32_t target, const std::uint8_t*, std::int32_t shooter) override {
        hits.push_back({target, shooter});
    }
    bool ComputeSightArea(std::int32_t viewer, std::int32_t other, std::vector<std::uint8_t>& area) override {
        // Both ids must belong to units; otherwise area is left alone. Any valid pair gets the
        // same prepared sightArea.
        if (!IsUnit(viewer) || !IsUnit(other))
            return false;
        area = sightArea;
        return true;
    }
    std::int64_t GetMapCellCount() override { return mapCells; }

    // Sample ids count up from 0. A looping sample "hum" of priority 3 is logged as "play hum 3
    // loop"; the position goes to lastAt, not into the text.
    int PlaySampleAt(const std::string& name, int priority, const Vector3& at, float, float, bool loop) override {
        log.push_back("play " + name + " " + std::to_string(priority) + (loop ? " loop" : " once"));
        lastAt = at;
        return nextSound++;
    }
    void MoveSample(int id, const Vector3& at, float, float) override {
        log.push_back("move " + std::to_string(id));
        lastAt = at;
    }
    void StopSample(int id) override { log.push_back("stop " + std::to_string(id)); }
    int PlaySequence(const std::vector<std::string>& names, int priority, const Vector3&, float, float,
                     SoundSequenceChooser chooser) override {
        sequence = names;
        // The chooser is kept so that a test can call it itself; this-> is needed because the
        // parameter hides the member.
        this->chooser = chooser;
        log.push_back("sequence " + std::to_string(names.size()) + " " + std::to_string(priority));
        return 5;
    }
    void SetSequence(int handle, const Vector3& at, float, float) override {
        log.push_back("set sequence " + std::to_string(handle));
        lastAt = at;
    }
    void StopSequence(int handle) override { log.push_back("stop sequence " + std::to_string(handle)); }
    int AddAmbientSlot(const std::vector<std::string>& names, const Vector3&, float, float, std::int32_t,
                       std::int32_t) override {
        ambientNames = names;
        log.push_back("ambient " + std::to_string(names.size()));
        return 3;
    }
    void SetAmbientSlot(int slot, const Vector3&, float, float, std::int32_t, std::int32_t) override {
        log.push_back("set ambient " + std::to_string(slot));
    }
    void RemoveAmbientSlot(int slot) override { log.push_back("remove ambient " + std::to_string(slot)); }

    CParticle* CreateParticle(int type) override {
        CParticle* emitter = particles.CreateParticle(type);
        // The extra reference is taken for the caller, who has to release it; a refused type stays
        // null.
        if (emitter)
            emitter->AddRef();
        return emitter;
    }
    CObject3D* FindCarrier(std::int32_t) override { return nullptr; }
    void AddFirePrint(float x, float y, float outer, float inner, float angle, float strength) override {
        prints.push_back({x, y, outer, inner, angle, strength});
    }
    void AddCameraShake(const Vector3&, float size, float, float) override {
        // std::to_string writes six decimals, so a size of 0.5 is logged as "shake 0.500000".
        log.push_back("shake " + std::to_string(size));
    }
    CLightning* CreateBolt() override { return bolts.CreateBolt(); }
    CLight* CreateLight() override {
        // The vector owns the light. When it grows it moves only the unique_ptrs, so pointers
        // handed out earlier still reach their lights.
        lights.push_back(std::make_unique<CLight>(kLightTypePoint));
        lights.back()->AddRef();
        return lights.back().get();
    }
    void AddLight(CLight&) override { log.push_back("add light"); }
    void RemoveLight(CLight&) override { log.push_back("remove light"); }
    void MoveLight(CLight&, const Vector3&) override { log.push_back("move light"); }
    std::int32_t CreateFigure(const Vector3& at, const char* model, const char*, const char* textures) override {
        // Both model and textures must be non-null, since they are joined into a std::string.
        log.push_back(std::string("figure ") + model + " " + textures);
        figures[nextFigure] = at;
        // Figure keys count down from -1, so the second figure gets -2.
        return nextFigure--;
    }
    // Leaves no log entry, and a key not in figures is added by the assignment.
    void MoveFigure(std::int32_t key, const Vector3& at, const Vector3&) override { figures[key] = at; }
    void StartFirstAnimation(std::int32_t key) override {
        log.push_back("first animation " + std::to_string(key));
    }
    void RemoveFigure(std::int32_t key) override {
        figures.erase(key);
        log.push_back("remove figure");
    }
    int AddFog() override { return 11; }
    void SetFogArea(int fog, const std::vector<std::uint8_t>& area) override {
        fogAreas.push_back(area);
        log.push_back("fog " + std::to_string(fog));
    }
    void ReleaseFog(int fog) override { log.push_back("release fog " + std::to_string(fog)); }

    // Matches a whole entry exactly: "play hum" does not find "play hum 3 loop".
    bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    struct Strike {
        std::int32_t id, tick;
        float skill, damage;
        std::int32_t kind;
    };
    struct Hit {
        std::int32_t target, shooter;
    };
    struct Print {
        float x, y, outer, inner, angle, strength;
    };

    bool server_;
    std::int32_t tick = 0;
    std::int32_t changeTick = 0;
    std::int64_t mapCells = 0;
    CRandom random;
    std::function<float(float, float)> surface;
    std::function<float(const Vector3&, const Vector3&)> lineOfSight;
    std::map<std::int32_t, FakeObject> objects;
    std::vector<std::uint8_t> sightArea;
    std::vector<Vector3> sightQueries;
    std::vector<std::string> log;
    std::vector<std::string> sequence, ambientNames;
    SoundSequenceChooser chooser;
    // Shared by PlaySampleAt, MoveSample and SetSequence, so it holds the position from whichever
    // ran last.
    Vector3 lastAt;
    int nextSound = 0;
    std::int32_t nextFigure = -1;
    std::map<std::int32_t, Vector3> figures;
    std::vector<Strike> strikes;
    std::vector<Hit> hits;
    std::vector<Print> prints;
    std::vector<std::vector<std::uint8_t>> fogAreas;
    std::vector<std::unique_ptr<CLight>> lights;
    // Declared before both managers that point to it. Members are destroyed in reverse order, so
    // it outlives them; keep this order.
    FakeEffectsWorld effectsWorld;
    CountingParticleManager particles;
    CLightningManager bolts;
};

} // namespace effectstest
