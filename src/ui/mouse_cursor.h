// The software mouse cursor: 25 animated shapes, drawn over the frame at the
// pointer with a save-under (the pixels under the cursor are kept before it
// is drawn and put back before it moves). Mode 1 draws it into every
// rendered frame; mode 2 also runs a cursor thread that redraws it on the
// visible screen when it moved or animated, at least 41 ms apart, so that it
// stays smooth while the frame rate is low. The cursor also sums the mouse's
// relative motion for the camera drags, which go on while the pointer is
// frozen.
//
// Everything the cursor needs of the program (clock, pointer, pictures and
// the screen's two buffers) comes through ICursorHost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pixel_surface.h"

namespace platform {
class CDXMouse;
}

struct CCursorShape;

struct CursorPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CursorPoint&) const = default;
};

class ICursorHost {
public:
    virtual ~ICursorHost() = default;
    // The millisecond clock and a sleep on it.
    virtual std::uint32_t Now() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The render device is there and may be drawn on.
    virtual bool IsDeviceReady() = 0;
    // The pointer in screen pixels.
    virtual CursorPoint GetPointer() = 0;
    // Holds the pointer still (the mouse's relative mode) or lets it go at
    // the frozen point.
    virtual void FreezePointer(bool frozen, CursorPoint at) = 0;
    // The bytes of a picture file ("NAME.mmp"); empty when there is none.
    virtual std::vector<std::uint8_t> LoadPicture(const std::string& fileName) = 0;
    // The screen: its size and pixel format (16 or 32 bits).
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual platform::SurfacePixelFormat ScreenFormat() = 0;
    // The back buffer (the frame being made) or the front buffer (what is
    // shown) as pixels; false when the screen has no such pixels.
    virtual bool LockBuffer(bool front, platform::PixelView* view) = 0;
    virtual void UnlockBuffer(bool front) = 0;
    virtual void WaitForVerticalBlank() = 0;
    // Draws a frame of the shape at (x, y) (its frame's top-left corner,
    // pixels past the screen's edges cut) straight into the frame being
    // made, black as the transparent colour; false when the screen does
    // not draw shapes itself (then the frame's pixels are composed).
    // Whether the cursor thread can put pixels on the visible screen (the
    // front buffer's pixels, or a context of its own). Without it the cursor
    // runs in mode 1.
    virtual bool CanDrawFromThread() { return true; }
    virtual bool DrawShapeFrame(const CCursorShape& /*shape*/, int /*frame*/, int /*x*/, int /*y*/) {
        return false;
    }
    // In mode 2, once per rendered frame before the cursor goes into it: the
    // frame is kept, as the picture the cursor thread shows under the cursor.
    virtual void KeepFrame() {}
    // The cursor thread's redraw by the screen itself: the last kept frame
    // with the shape's frame at (x, y) (its top-left corner) shown at once;
    // false when the screen does not do that (then the thread composes into
    // the visible screen's pixels).
    virtual bool PresentShapeFrame(const CCursorShape& /*shape*/, int /*frame*/, int /*x*/, int /*y*/) {
        return false;
    }
    // The cursor thread ends (on that thread).
    virtual void ThreadEnds() {}
};

// One shape: all its frames side by side in the screen's pixel format, and a
// mask word per pixel (all ones where the picture is black, which lets the
// screen show through).
struct CCursorShape {
    std::unique_ptr<platform::MemorySurface> picture;
    std::vector<std::uint32_t> mask;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 0; // 0: refused, draws nothing
    int frame = 0;
    int hotX = 0;
    int hotY = 0;
};

// The shapes of the cursor sets in index order, with their hot spots on a
// 32-pixel cell.
struct CursorShapeEntry {
    const char* name; // without the set's prefix
    int hotX;
    int hotY;
};
inline constexpr int kCursorShapeCount = 25;
extern const CursorShapeEntry kCursorShapes[kCursorShapeCount];

class CMouseCursor {
public:
    static constexpr std::uint32_t kFrameTime = 125; // ms per animation frame
    static constexpr std::uint32_t kRedrawTime = 41; // ms between the thread's redraws

    CMouseCursor() = default;
    ~CMouseCursor();
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;

    // Mode 1 (render loop only) or 2 (also the thread; mode 1 with a log
    // line when the host cannot draw from the thread); small cursors use a
    // 16-pixel cell instead of 32.
    void Init(ICursorHost* host, int mode, platform::CDXMouse* mouse, bool small);
    // Loads NAME.mmp as the next shape and returns its index. A picture that
    // is not a row of square frames of at most one cell is refused with a
    // log line: it keeps its index and draws nothing.
    int AddShape(const char* name, int hotX, int hotY, bool videoMemory);
    // The same from the picture's bytes.
    int AddShapeFromImage(const char* name, const std::uint8_t* data, std::size_t size, int hotX, int hotY);
    // Shape 0 becomes current; in mode 2 the thread starts. 1 when initialised.
    int Start();
    // The previous index; -1 (and nothing changes) before Start, after
    // Shutdown or for an index the cursor does not have.
    int SetShape(int index);
    void SetVisible(bool visible);
    void FreezePosition(bool frozen);
    void Lock();
    void Unlock();
    // The render loop's part: updates and composes the cursor into the frame.
    void DrawToFrame();
    // Saves the screen under the old place (the front buffer or the back one).
    void CaptureBackground(bool fromFront);
    void Shutdown();

    // Position and animation; true when anything changed. Under the lock.
    bool UpdatePosition();
    // One round of the cursor thread after its start; true when it redrew.
    // The thread runs ThreadBegin once, then ThreadStep until stopped.
    void ThreadBegin();
    bool ThreadStep();

    // The motion sums since they were last reset.
    void GetMotion(int* x, int* y);
    void ResetMotion();

    int GetMode() const { return mode_; }
    bool IsInitialised() const { return initialised_; }
    int GetCurrentIndex() const { return currentIndex_; }
    int GetCellSize() const { return cell_; }
    int GetShapeCount() const { return int(shapes_.size()); }
    const CCursorShape* GetShape(int index) const;
    const platform::PixelRect& GetOldRect() const { return oldRect_; }
    const platform::PixelRect& GetNewRect() const { return newRect_; }
    const platform::PixelRect& GetSourceRect() const { return sourceRect_; }
    CursorPoint GetPoint() const { return point_; }
    bool IsThreadRunning() const { return thread_.joinable(); }

private:
    void ThreadMain();
    // (save-under AND mask) OR picture for the source rect, into the
    // composition at (x, y).
    void ComposeMasked(int x, int y);
    // Copies between the screen's buffers and the cursor's own surfaces; the
    // rectangles have equal sizes.
    bool CopyFromScreen(bool front, const platform::PixelRect& from, platform::MemorySurface& to, int x,
                        int y);
    bool CopyToScreen(platform::MemorySurface& from, int x, int y, bool front, const platform::PixelRect& to);

    ICursorHost* host_ = nullptr;
    int mode_ = 0;
    platform::CDXMouse* mouse_ = nullptr;
    bool visible_ = false;
    CCursorShape* current_ = nullptr;
    int currentIndex_ = -1;
    platform::PixelRect oldRect_;
    platform::PixelRect newRect_;
    platform::PixelRect sourceRect_;
    platform::PixelRect screenRect_;
    std::unique_ptr<platform::MemorySurface> saveUnder_;
    std::unique_ptr<platform::MemorySurface> composition_;
    std::vector<std::unique_ptr<CCursorShape>> shapes_;
    CursorPoint lastDrawn_;
    CursorPoint point_;
    int motionX_ = 0;
    int motionY_ = 0;
    bool frozen_ = false;
    bool initialised_ = false;
    std::uint32_t lastAnimation_ = 0;
    std::uint32_t lastRedraw_ = 0;
    int cell_ = 32;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::recursive_mutex lock_;
};

// The program's cursor.
CMouseCursor& GetMouseCursor();

// Init, the 25 shapes of the normal set ("cursor_") or the small one
// ("sm_cursor_"), Start; Start's result.
int CreateMouseCursors(ICursorHost* host, bool threaded, platform::CDXMouse* mouse, bool small,
                       bool videoMemory);
int RecreateMouseCursors(ICursorHost* host, bool threaded, platform::CDXMouse* mouse, bool small,
                         bool videoMemory);
