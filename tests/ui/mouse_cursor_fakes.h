// A cursor host over CPU surfaces with a clock the test sets: the pointer,
// the screen's two buffers, the pictures from a map of file names and a
// record of the sleeps and vertical-blank waits.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/mouse_cursor.h"

namespace cursortest {

class FakeCursorHost final : public ICursorHost {
public:
    FakeCursorHost(int width, int height, const platform::SurfacePixelFormat& format)
        : front(std::make_unique<platform::MemorySurface>(width, height, format)),
          back(std::make_unique<platform::MemorySurface>(width, height, format)) {}

    std::uint32_t Now() override { return clock.load(); }
    void Sleep(std::uint32_t ms) override {
        std::lock_guard<std::mutex> hold(record);
        sleeps.push_back(ms);
        if (sleepAdvances)
            clock += ms;
    }
    bool IsDeviceReady() override { return ready; }
    CursorPoint GetPointer() override {
        std::lock_guard<std::mutex> hold(record);
        return pointer;
    }
    void FreezePointer(bool frozen, CursorPoint at) override {
        std::lock_guard<std::mutex> hold(record);
        freezes.push_back({frozen, at});
    }
    std::vector<std::uint8_t> LoadPicture(const std::string& name) override {
        auto it = pictures.find(name);
        return it == pictures.end() ? std::vector<std::uint8_t>{} : it->second;
    }
    int ScreenWidth() override { return front->Width(); }
    int ScreenHeight() override { return front->Height(); }
    platform::SurfacePixelFormat ScreenFormat() override { return front->Format(); }
    bool LockBuffer(bool isFront, platform::PixelView* view) override {
        return (isFront ? front : back)->Lock(view) == platform::kDisplayOk;
    }
    void UnlockBuffer(bool isFront) override { (isFront ? front : back)->Unlock(); }
    void WaitForVerticalBlank() override {
        std::lock_guard<std::mutex> hold(record);
        blanks.push_back(clock.load());
    }

    void SetPointer(int x, int y) {
        std::lock_guard<std::mutex> hold(record);
        pointer = CursorPoint{x, y};
    }

    std::atomic<std::uint32_t> clock{1000};
    bool ready = true;
    bool sleepAdvances = false;
    CursorPoint pointer;
    std::map<std::string, std::vector<std::uint8_t>> pictures;
    std::unique_ptr<platform::MemorySurface> front;
    std::unique_ptr<platform::MemorySurface> back;
    std::mutex record;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::uint32_t> blanks;
    std::vector<std::pair<bool, CursorPoint>> freezes;
};

} // namespace cursortest
