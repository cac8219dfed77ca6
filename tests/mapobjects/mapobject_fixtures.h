// Shared fixtures of the map-object tests: a recording world, a manager
// that makes test objects and answers for prototypes and animation
// databases, recording halves, and a concrete map object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base_manager.h"
#include "foundation/error_report.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/server_halves.h"
#include "models/animation_database.h"

namespace mapobjecttest {

// Answers from public fields that a test sets directly, and keeps a log of ground queries and
// moves. The ground is flat: the same height comes back for any x and y.
class FakeWorld : public IMapObjectWorld {
public:
    std::int32_t GetCurrentTick() const override { return tick; }
    float GetGroundHeight(float x, float y) override {
        groundQueries.push_back({x, y});
        return ground;
    }
    void MoveObject(CMapObject& object, const Vector3& position) override {
        moves.push_back(position);
        // Applies the move at once, so a test can check either the log or the object's own
        // position.
        object.SetLocalPosition(position);
    }
    CFigureManager* GetFigureManager() override { return figures; }

    std::int32_t tick = 0;
    float ground = 0.0f;
    // Null unless a test supplies one; the fake does not own it.
    CFigureManager* figures = nullptr;
    std::vector<std::pair<float, float>> groundQueries;
    std::vector<Vector3> moves;
};

// A placeable object kind of the tests.
class TestObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestObject"; }
    int GetClassCode() const override { return classCode; }
    void OnParametersChanged() override { ++parametersChanged; }
    // Logs calls, not state: an empty list means nobody asked for a change, not that the object is
    // free.
    void SetHeld(bool on) override { held.push_back(on); }
    // Notes just the size flag and reports success; no parameters are changed, so tests see
    // exactly what they set.
    int RecalculateParameters(bool size) override {
        recalculated.push_back(size);
        return 1;
    }
    void OnEffectsChanged() override { ++effectsChanged; }

    int classCode = 83;
    int parametersChanged = 0;
    int effectsChanged = 0;
    std::vector<bool> held;
    std::vector<bool> recalculated;
};

// The client's map half: records what the state read tells it.
class RecordingMapHalf : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "RecordingMapHalf"; }
    // Differs from 57, the code of the server map half, so an object carrying this half has no
    // server half.
    int GetClassCode() const override { return 58; }
    bool IsDead() override { return false; }
    bool IsDestroyed() override { return false; }
    void OnStateReceived(bool created) override { received.push_back(created); }
    void SetLightMode(int mode) override { lightModes.push_back(mode); }
    std::vector<bool> received;
    std::vector<int> lightModes;
};

// Stands in for the 3D half where a test needs to see which figure parts are announced. It logs
// additions, removals and completions in order but stores no parts, so its lookups find nothing.
class RecordingObjectHalf : public CObject3DSpecific {
public:
    int Init() override { return 1; }
    void Done() override { object_ = nullptr; }
    const char* GetClassName() const override { return "RecordingObjectHalf"; }
    int GetClassCode() const override { return 59; }
    int OnPartAdded(CFigure* part) override {
        added.push_back(part);
        return 1;
    }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure* part) override {
        removed.push_back(part);
        return 1;
    }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }
    void OnFigureComplete() override { ++completed; }
    std::vector<CFigure*> added;
    std::vector<CFigure*> removed;
    int completed = 0;
};

// Makes test objects by kind and stands in for the map-object manager.
class FakeObjectManager : public CBaseManager, public IMapObjectOwner {
public:
    // Ignores the kind and always makes a TestObject, which is what makes the static_cast in
    // MakeServerObject valid.
    CBaseObject* CreateInstant(int) override { return new TestObject; }
    const char* GetClassName() const override { return "FakeObjectManager"; }
    int GetClassCode() const override { return 902; }

    const CAnimationDatabase* FindAnimationDatabase(const std::string& fileName) override {
        // Logged before the search, so misses are recorded too.
        lookups.push_back(fileName);
        auto found = databases.find(fileName);
        return found == databases.end() ? nullptr : found->second.get();
    }
    // The presence of the name decides; the bool stored with it is not looked at.
    bool IsUnitPrototype(const char* name) override { return unitPrototypes.count(name) != 0; }
    void BuildPrototypeParameters(const char* name, CMapObjectParameters& out) override {
        auto found = prototypes.find(name);
        // An unknown name yields the defaults, so `out` is written in either case.
        out = found == prototypes.end() ? defaults : found->second;
    }
    void BuildDefaultParameters(CMapObjectParameters& out) override { out = defaults; }

    // Parses and keeps a database image.
    void AddDatabase(const std::string& fileName, std::vector<std::uint8_t> bytes) {
        // The bytes are moved into the manager before parsing, so the database is parsed from a
        // buffer that outlives this call. Later additions may move the inner vectors, but their
        // heap buffers stay where they are.
        images.push_back(std::move(bytes));
        auto db = std::make_unique<CAnimationDatabase>();
        std::string reason;
        EXPECT_TRUE(db->Parse(images.back().data(), images.back().size(), reason)) << reason;
        databases[fileName] = std::move(db);
    }

    std::vector<std::string> lookups;
    std::map<std::string, std::unique_ptr<CAnimationDatabase>> databases;
    std::vector<std::vector<std::uint8_t>> images;
    std::map<std::string, bool> unitPrototypes;
    std::map<std::string, CMapObjectParameters> prototypes;
    CMapObjectParameters defaults;
};

// Installs a locator that answers `world` for objects of `manager` (one
// scope per world; scopes may nest).
class WorldScope {
public:
    WorldScope(CBaseManager* manager, IMapObjectWorld* world) : manager_(manager) {
        // Entered before the locator is installed, so it can answer from its first call. Give a
        // manager one live scope at a time, since a second would overwrite this entry and erase it
        // on leaving.
        Worlds()[manager] = world;
        // The lambda captures nothing and finds the world through the static map, so the same
        // locator serves every nested scope.
        previous_ = SetMapObjectWorldLocator([](CBaseManager* m) -> IMapObjectWorld* {
            auto found = Worlds().find(m);
            return found == Worlds().end() ? nullptr : found->second;
        });
    }
    ~WorldScope() {
        // Scopes must end in reverse order of creation, or an older locator would be put back
        // while a newer scope is still in use.
        SetMapObjectWorldLocator(previous_);
        Worlds().erase(manager_);
    }
    // A copy would run the destructor twice, restoring the locator and erasing the entry while the
    // first scope is still alive.
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    static std::unordered_map<CBaseManager*, IMapObjectWorld*>& Worlds() {
        static std::unordered_map<CBaseManager*, IMapObjectWorld*> worlds;
        return worlds;
    }
    CBaseManager* manager_;
    MapObjectWorldLocator previous_ = nullptr;
};

// A registered, held test object with halves from a server half manager.
inline TestObject* MakeServerObject(FakeObjectManager& objects, CServerSpecificManager& halves,
                                    int kind = 55) {
    auto* object = static_cast<TestObject*>(objects.RegisterInstant(kind, -1));
    // This reference belongs to the caller, who must call Release() before the managers go away.
    object->AddRef();
    // Kind 70 is the 3D half and kind 71 the server map half; AttachHalf puts each in its own
    // slot.
    object->AttachHalf(halves.RegisterInstant(70, -1));
    object->AttachHalf(halves.RegisterInstant(71, -1));
    return object;
}

// Gives every damage kind the same armour and leaves the remaining values, bonuses included, at
// their defaults.
inline CMapObjectParameters Parameters(float hp, float max, float armour = 0.0f) {
    CMapObjectParameters p;
    p.SetHitPoints(hp);
    p.SetMaxHitPoints(max);
    for (int kind = 0; kind < kDamageKinds; ++kind)
        p.SetArmour(kind, armour);
    return p;
}

} // namespace mapobjecttest
