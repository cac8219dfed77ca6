// The cursor thread's own way to the screen: a second OpenGL context, shared
// with the main one and used only on the cursor thread. The main thread keeps
// a copy of each finished frame (taken before the cursor goes into it) in a
// texture both contexts share; the thread shows that copy with the cursor at
// its newest place and swaps, the swap interval being its wait for the
// vertical blank. Callers keep the two sides apart with a lock of their own
// (the cursor's), so a frame is never kept while the thread shows one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/pixel_surface.h"

namespace platform {

class DisplayWindow;
class Surface;

class CursorPresenter {
public:
    // Made on the main thread, whose context (main's) stays current, for the
    // window the frames are shown in. Null, with the reason in error, when
    // no second context can be made or another thread cannot use it.
    static std::unique_ptr<CursorPresenter> Create(DisplayWindow& main, void* targetWindow,
                                                   std::string* error);
    // On the main thread, after the cursor thread has ended.
    ~CursorPresenter();
    CursorPresenter(const CursorPresenter&) = delete;
    CursorPresenter& operator=(const CursorPresenter&) = delete;

    // Main thread: keeps the finished frame (an OpenGL framebuffer surface),
    // which is shown with its top-left corner at (x, y) of the window. False
    // for a frame that is not such a surface.
    bool KeepFrame(const Surface& frame, int x, int y);
    bool HasFrame() const { return keptWidth_ > 0; }

    // Cursor thread: the kept frame with the part `source` of the picture
    // drawn at (x, y) of the frame, black being transparent; then the swap.
    // The picture is uploaded once per key (the thread's end forgets the
    // keys). False when no frame was kept yet or the context cannot be used.
    bool Present(const PixelView& picture, const void* pictureKey, const PixelRect& source, int x, int y);
    // Cursor thread, before it ends: its objects go and the context is let go.
    void EndThread();

private:
    CursorPresenter() = default;
    bool BindOnThread();

    DisplayWindow* main_ = nullptr;
    void* target_ = nullptr;
    void* context_ = nullptr;
    // Main side: the kept frame's texture (shared), its framebuffer, and the
    // fence the thread waits on before it reads the texture.
    unsigned keptTexture_ = 0;
    unsigned keepFramebuffer_ = 0;
    void* fence_ = nullptr;
    int keptWidth_ = 0;
    int keptHeight_ = 0;
    int keptX_ = 0;
    int keptY_ = 0;
    // Thread side.
    bool bound_ = false;
    unsigned program_ = 0;
    unsigned vertexArray_ = 0;
    unsigned vertexBuffer_ = 0;
    unsigned readFramebuffer_ = 0;
    int frameSizeUniform_ = -1;
    std::map<const void*, unsigned> pictures_;
};

} // namespace platform
