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

// Plays the cursor's host without a real screen, pointer or timer. The cursor under test reads
// time, pointer and pictures from here and draws into the `front` and `back` surfaces, while its
// sleeps, blank waits, freezes and presented frames are logged for the test to check. A cursor
// thread may call in while the test looks on, so the logs and the pointer are guarded by `record`,
// and the clock and the thread-end count are atomic.
class FakeCursorHost final : public ICursorHost {
public:
    FakeCursorHost(int width, int height, const platform::SurfacePixelFormat& format)
        : front(std::make_unique<platform::MemorySurface>(width, height, format)),
          back(std::make_unique<platform::MemorySurface>(width, height, format)) {}

    std::uint32_t Now() override { return clock.load(); }
    // Returns at once and only notes the request. With `sleepAdvances` the fake clock jumps by
    // `ms`, so a looping thread moves through fake time by its own sleeps; without it the test
    // alone moves the clock.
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
    // An unknown name yields an empty vector, which is how a test poses a missing picture.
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

    // With `presents` set the host shows frames itself, as the program's
    // does in mode 2: a kept copy of the frame and the shape over it.
    void KeepFrame() override {
        // Copies the whole back buffer as it is at this moment, so `kept` shows whether the cursor
        // had already been drawn when the call came.
        std::lock_guard<std::mutex> hold(record);
        ++keptFrames;
        kept = std::make_unique<platform::MemorySurface>(back->Width(), back->Height(), back->Format());
        const platform::PixelRect all{0, 0, back->Width(), back->Height()};
        platform::BlitPixels(kept->View(), all, back->View(), all, platform::BlitOptions{});
    }
    struct Present {
        const CCursorShape* shape;
        int frame, x, y;
        std::uint32_t at;
    };
    bool PresentShapeFrame(const CCursorShape& shape, int frame, int x, int y) override {
        // Refusing leaves the cursor to draw into the visible buffer itself; nothing is logged in
        // that case.
        if (!presents)
            return false;
        std::lock_guard<std::mutex> hold(record);
        presented.push_back(Present{&shape, frame, x, y, clock.load()});
        return true;
    }
    void ThreadEnds() override { ++threadEnds; }

    // Takes the lock because a running cursor thread may be reading the pointer at the same time.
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
    bool presents = false;
    int keptFrames = 0;
    std::unique_ptr<platform::MemorySurface> kept;
    std::vector<Present> presented;
    std::atomic<int> threadEnds{0};
};

} // namespace cursortest
