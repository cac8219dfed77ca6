// Recording stand-ins for what the client halves of map objects reach: the
// sound manager, the particle manager with its emitters, and a client world
// with a light manager and the terrain's dynamic lights. Each installs itself
// for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "mapobjects/map_object_services.h"
#include "mapobjects/particle_services.h"
#include "render/light.h"
#include "sound/sound_services.h"

namespace clienthalftest {

class RecordingSound : public ISoundManager {
public:
    struct PlayAt {
        std::string name;
        int priority;
        float x, y, z, minDistance, maxDistance;
        bool loop;
        int id;
    };
    RecordingSound() { InstallSoundManager(this); }
    ~RecordingSound() override { InstallSoundManager(nullptr); }

    int PlaySample(const std::string&, int, int, int, bool, bool, bool) override { return -1; }
    int PlaySampleAt(const std::string& name, int priority, float x, float y, float z, float minDistance,
                     float maxDistance, bool loop, bool) override {
        const int id = failPlays ? -1 : nextId++;
        plays.push_back({name, priority, x, y, z, minDistance, maxDistance, loop, id});
        return id;
    }
    int SetSampleLevel(int, int, int) override { return 0; }
    int StopSample(int id) override {
        stops.push_back(id);
        return -1;
    }
    SoundSampleData FindSample(const std::string&) override { return {}; }
    SoundListener GetListener() override { return {}; }
    int PlaySequence(const std::vector<std::string>& names, int, float, float, float, float, float) override {
        sequences.push_back(names);
        return failPlays ? -1 : nextId++;
    }
    void MoveSample(int id, float, float, float) override { moves.push_back(id); }
    bool IsSamplePlaying(int id) override {
        for (int stopped : stops)
            if (stopped == id)
                return false;
        return id >= 0;
    }

    // The first id is 0, a valid sound.
    int nextId = 0;
    bool failPlays = false;
    std::vector<PlayAt> plays;
    std::vector<int> stops;
    std::vector<int> moves;
    std::vector<std::vector<std::string>> sequences;
};

class RecordingEmitter : public CParticleEmitter {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "RecordingEmitter"; }
    int GetClassCode() const override { return 0; }
    void SetCarrier(CObject3D* carrier) override {
        carrier_ = carrier;
        carriers.push_back(carrier);
    }
    CObject3D* GetCarrier() const override { return carrier_; }
    void SetPosition(const Vector3& p) override { position = p; }
    void ScaleSize(float factor) override { sizeScales.push_back(factor); }
    void StopEmitting() override { emitting = false; }
    void ResumeEmitting() override { emitting = true; }
    void Advance(int steps) override { advanced += steps; }

    int type = 0;
    Vector3 position{};
    std::vector<float> sizeScales;
    std::vector<CObject3D*> carriers;
    bool emitting = true;
    int advanced = 0;

private:
    CObject3D* carrier_ = nullptr;
};

// Keeps every emitter it made (one reference of its own) so tests can look
// at emitters their holders have let go; emitters have no manager, so it
// deletes them at the end.
class RecordingParticles : public IParticleManager {
public:
    RecordingParticles() { InstallParticleManager(this); }
    ~RecordingParticles() override {
        InstallParticleManager(nullptr);
        for (RecordingEmitter* e : made)
            delete e;
    }
    CParticleEmitter* CreateParticle(int type) override {
        requested.push_back(type);
        for (int refused : refusedTypes)
            if (refused == type)
                return nullptr;
        auto* e = new RecordingEmitter;
        e->type = type;
        e->AddRef(); // the test's
        e->AddRef(); // the caller's
        made.push_back(e);
        return e;
    }
    // Holders besides the recorder.
    static int Holders(const RecordingEmitter& e) { return e.GetRefCount() - 1; }

    std::vector<int> requested;
    std::vector<int> refusedTypes;
    std::vector<RecordingEmitter*> made;
};

// A client world with lights: point lights from its own manager, and the
// terrain's dynamic lights as a list.
class LightWorld : public IMapObjectWorld {
public:
    LightWorld() { lights.Init(); }
    std::int32_t GetCurrentTick() const override { return 0; }
    float GetGroundHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject&, const Vector3&) override {}
    CFigureManager* GetFigureManager() override { return nullptr; }
    CLight* CreatePointLight() override {
        if (refuseLights)
            return nullptr;
        auto* light = static_cast<CLight*>(lights.RegisterInstant(kLightTypePoint, -1));
        if (light)
            light->AddRef();
        return light;
    }
    void AddTerrainLight(CLight& light) override {
        light.AddRef();
        terrain.push_back(&light);
        ++added;
    }
    void RemoveTerrainLight(CLight& light) override {
        for (auto it = terrain.begin(); it != terrain.end(); ++it)
            if (*it == &light) {
                terrain.erase(it);
                ++removed;
                light.Release();
                return;
            }
        ++strayRemovals; // removing what was never added
    }

    CLightManager lights;
    bool refuseLights = false;
    std::vector<CLight*> terrain;
    int added = 0, removed = 0, strayRemovals = 0;
};

} // namespace clienthalftest
