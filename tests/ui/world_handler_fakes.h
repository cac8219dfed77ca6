// Fakes for the world-view input handlers: a shell that answers key actions
// and keeps the cursor's shape, freeze, motion sums and system position, a
// camera that records the speeds it was given, and an order world that
// records selections and orders.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/camera_scroll_handler.h"
#include "ui/interface3d.h"
#include "ui/select_order_handler.h"

namespace handlertest {

using Log = std::vector<std::string>;

// Key code 100 + N is bound to action N.
constexpr int KeyOf(int action) {
    // GetKeyAction undoes this: action 7 gives code 107 and comes back as 7. The round trip holds
    // for actions 1 to 59 only, since code 100 and codes from 160 up answer -1.
    return 100 + action;
}

class HandlerShell : public IInterfaceShell {
public:
    void SetCursorShape(int shape) override {
        shapes.push_back(shape);
        cursor = shape;
    }
    void GetCursorPosition(int& x, int& y) override {
        x = cursorX;
        y = cursorY;
    }
    // Freezing, motion and system cursor calls share one log, so a test can check their order as
    // well as their presence.
    void FreezeCursor(bool on) override {
        frozen = on;
        log.push_back(on ? "freeze" : "unfreeze");
    }
    // Hands out the sums and clears them, so a second call gives 0, 0 until the test sets new
    // motion.
    void TakeCursorMotion(int& x, int& y) override {
        x = motionX;
        y = motionY;
        motionX = motionY = 0;
        log.push_back("take motion");
    }
    // Drops the sums without handing them out. Its own log text lets a test tell a reset from a
    // take.
    void ResetCursorMotion() override {
        motionX = motionY = 0;
        log.push_back("reset motion");
    }
    // Only logged. cursorX and cursorY keep what the test put there, so GetCursorPosition does not
    // follow this call.
    void SetSystemCursorPosition(int x, int y) override {
        log.push_back("system cursor " + std::to_string(x) + "," + std::to_string(y));
    }
    bool IsPaused() override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    int GetKeyAction(int code) override { return code > 100 && code < 160 ? code - 100 : -1; }
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }

    std::vector<int> shapes;
    int cursor = -1, cursorX = 0, cursorY = 0, motionX = 0, motionY = 0;
    bool frozen = false, paused = false;
    Log log;
};

class RecordingCamera : public ICameraMotion {
public:
    void SetScroll(float a, float b) override {
        scrollA = a;
        scrollB = b;
        ++scrollCalls;
    }
    void SetYawSpeed(float s) override { yaw = s; }
    void SetPitchSpeed(float s) override { pitch = s; }
    void SetZoomSpeed(float s) override { zoom = s; }
    void StopInput() override { ++stops; }
    void ZoomBy(float e) override { zoomBy.push_back(e); }
    bool StoreShortcut(int k) override {
        shortcuts.push_back("store " + std::to_string(k));
        return true;
    }
    bool RecallShortcut(int k) override {
        shortcuts.push_back("recall " + std::to_string(k));
        return true;
    }
    bool IsPitching() override { return pitching; }

    // The speeds start at 99 so that a handler setting 0 can be told from one that set nothing.
    float scrollA = 99, scrollB = 99, yaw = 99, pitch = 99, zoom = 99;
    int scrollCalls = 0, stops = 0;
    std::vector<float> zoomBy;
    Log shortcuts;
    bool pitching = false;
};

class RecordingOrderWorld : public ISelectOrderWorld {
public:
    // Matches the exact pixel: with a unit stored at 10,20 a pick at 11,20 finds nothing and
    // answers -1.
    std::int32_t PickUnit(int x, int y) override {
        auto it = units.find({x, y});
        return it == units.end() ? -1 : it->second;
    }
    // A tenth of the pixel position, at a fixed height of 1. SendMoveOrder multiplies by 10 again
    // for its log, so a click at 120,50 becomes the point 12,5 and is logged as "120,50".
    Vector3 PickGround(int x, int y) override { return {float(x) / 10.0f, float(y) / 10.0f, 1.0f}; }
    void SelectObject(std::int32_t key) override { log.push_back("select " + std::to_string(key)); }
    void DeselectAll() override { log.push_back("deselect all"); }
    // A key counts as present unless it is listed in departed. The units map is not asked, so a
    // test can order a unit about without placing it under a pixel.
    bool HasUnit(std::int32_t key) override {
        for (std::int32_t gone : departed)
            if (gone == key)
                return false;
        return true;
    }
    void SendMoveOrder(std::int32_t unit, const Vector3& p, std::int32_t flag) override {
        log.push_back("move " + std::to_string(unit) + " to " + std::to_string(int(p.x * 10)) + "," +
                      std::to_string(int(p.y * 10)) + " flag " + std::to_string(flag));
    }
    void SendTargetOrder(std::int32_t unit, std::int32_t target, std::int32_t kind, std::int32_t flag) override {
        log.push_back("target " + std::to_string(unit) + " at " + std::to_string(target) + " kind " +
                      std::to_string(kind) + " flag " + std::to_string(flag));
    }

    std::map<std::pair<int, int>, std::int32_t> units;
    std::vector<std::int32_t> departed;
    Log log;
};

} // namespace handlertest
