// Cursor shape pictures: the picture check, the frame layout and the mask,
// then the cursor drawn with the shape at pointer places from the input over
// a small screen (16 or 32 bits, normal or small cells), in the render
// loop's composition and the thread's redraws.
//
// Input: one control byte (bit 0: 32-bit screen, bit 1: small cells), two
// bytes per pointer place (four places), then the picture file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/mouse_cursor.h"

namespace {

class ScreenHost final : public ICursorHost {
public:
    ScreenHost(bool wide)
        : front(40, 30, wide ? platform::FormatX888() : platform::Format565()),
          back(40, 30, wide ? platform::FormatX888() : platform::Format565()) {}
    std::uint32_t Now() override { return clock; }
    void Sleep(std::uint32_t ms) override { clock += ms; }
    bool IsDeviceReady() override { return true; }
    CursorPoint GetPointer() override { return pointer; }
    void FreezePointer(bool, CursorPoint) override {}
    std::vector<std::uint8_t> LoadPicture(const std::string&) override { return {}; }
    int ScreenWidth() override { return front.Width(); }
    int ScreenHeight() override { return front.Height(); }
    platform::SurfacePixelFormat ScreenFormat() override { return front.Format(); }
    bool LockBuffer(bool isFront, platform::PixelView* view) override {
        return (isFront ? front : back).Lock(view) == platform::kDisplayOk;
    }
    void UnlockBuffer(bool isFront) override { (isFront ? front : back).Unlock(); }
    void WaitForVerticalBlank() override {}

    std::uint32_t clock = 0;
    CursorPoint pointer;
    platform::MemorySurface front;
    platform::MemorySurface back;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9)
        return 0;
    ScreenHost host((data[0] & 1) != 0);
    CMouseCursor cursor;
    cursor.Init(&host, 1, nullptr, (data[0] & 2) != 0);
    const int index = cursor.AddShapeFromImage("fuzz", data + 9, size - 9, 16, 8);
    if (index != 0 || !cursor.GetShape(0))
        std::abort();
    const CCursorShape* shape = cursor.GetShape(0);
    // An accepted shape fits the cell; a refused one has no frames.
    if (shape->frameCount &&
        (shape->frameHeight > cursor.GetCellSize() || shape->frameWidth != shape->frameHeight))
        std::abort();
    cursor.Start();
    cursor.ThreadBegin();
    for (int i = 0; i < 4; ++i) {
        host.pointer = CursorPoint{int(std::int8_t(data[1 + 2 * i])), int(std::int8_t(data[2 + 2 * i]))};
        host.clock += 60 + 70 * std::uint32_t(i);
        cursor.DrawToFrame();
        cursor.ThreadStep();
        const platform::PixelRect& r = cursor.GetNewRect();
        if (r.left < 0 || r.top < 0 || r.right > 40 || r.bottom > 30)
            std::abort();
    }
    cursor.Shutdown();
    return 0;
}
