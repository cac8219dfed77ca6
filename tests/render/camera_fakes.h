// Recording stand-ins for the client world and the sound listener that the
// camera talks to.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/camera.h"

namespace camerafakes {

// A world whose answers are plain fields: a test sets the terrain, the ground function and the
// objects before the camera asks, then reads heightQueries and collects to see what was asked. By
// default the terrain is flat at height zero and holds no objects.
class FakeWorld : public CCameraWorld {
public:
    bool terrain = true;
    float width = 100.0f;
    float height = 100.0f;
    std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
    std::vector<CameraObjectInfo> nearby;
    std::map<int, CameraObjectInfo> objects;
    std::string workPath = ".\\";

    int heightQueries = 0;
    struct Collect {
        Vector3 point;
        float radius;
    };
    std::vector<Collect> collects;

    bool GetTerrainSize(float& w, float& h) override {
        w = width;
        h = height;
        return terrain;
    }
    float GetSurfaceHeight(float x, float y) override {
        ++heightQueries;
        return ground(x, y);
    }
    // Hands over the whole nearby list whatever the point and radius, so a test must list only
    // what should be found. It appends, keeping what out already holds.
    void CollectObjectsNear(const Vector3& point, float radius, std::vector<CameraObjectInfo>& out) override {
        collects.push_back({point, radius});
        out.insert(out.end(), nearby.begin(), nearby.end());
    }
    // An unknown key leaves out untouched.
    bool FindObject(std::int32_t key, CameraObjectInfo& out) override {
        auto it = objects.find(key);
        if (it == objects.end())
            return false;
        out = it->second;
        return true;
    }
    std::string GetWorkPath() override { return workPath; }
};

// Keeps each listener update in the order it came.
class FakeListener : public CCameraListener {
public:
    struct Call {
        Vector3 point;
        Vector3 direction;
    };
    std::vector<Call> calls;
    void SetListener(const Vector3& point, const Vector3& direction) override {
        calls.push_back({point, direction});
    }
};

} // namespace camerafakes
