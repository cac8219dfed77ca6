// The cursor's host in the running program: the millisecond clock, the
// window system's pointer (held still in relative mode while frozen), the
// cursor pictures from the program's folders and the render device, on
// which each frame of a shape is drawn as a textured quad with black as the
// transparent colour (alpha 0 and the alpha test), so the frame is never
// read back.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cursor_presenter.h"
#include "ui/mouse_cursor.h"

class CBaseManager;
class CD3DVisualizator;
class CTexture;

class CRenderCursorHost final : public ICursorHost {
public:
    using PictureSource = std::function<std::vector<std::uint8_t>(const std::string&)>;
    using PointerSource = std::function<CursorPoint()>;

    // Pictures and the pointer come from the given sources (null pointer
    // source: the window system's pointer in the window).
    CRenderCursorHost(CD3DVisualizator* device, void* nativeWindow, PictureSource pictures,
                      PointerSource pointer = nullptr);
    ~CRenderCursorHost() override;

    std::uint32_t Now() override;
    void Sleep(std::uint32_t milliseconds) override;
    bool IsDeviceReady() override;
    CursorPoint GetPointer() override;
    void FreezePointer(bool frozen, CursorPoint at) override;
    std::vector<std::uint8_t> LoadPicture(const std::string& fileName) override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    platform::SurfacePixelFormat ScreenFormat() override;
    bool LockBuffer(bool, platform::PixelView*) override { return false; }
    void UnlockBuffer(bool) override {}
    void WaitForVerticalBlank() override {}
    // The thread draws through a second context shared with the main one;
    // without one (none can be made, or the system lets only one thread draw
    // to the window) a threaded cursor runs in mode 1.
    bool CanDrawFromThread() override;
    bool DrawShapeFrame(const CCursorShape& shape, int frame, int x, int y) override;
    void KeepFrame() override;
    bool PresentShapeFrame(const CCursorShape& shape, int frame, int x, int y) override;
    void ThreadEnds() override;

    // The cursor thread's presents so far.
    int GetThreadPresents() const { return threadPresents_.load(); }

    // Pictures read whole from the packs of a manager (the texture manager's).
    static PictureSource PicturesFrom(CBaseManager* packs);

    // Lets go of the shapes' textures (before the device goes) and of the
    // thread's context (after the cursor thread ended).
    void ReleaseTextures();

private:
    CTexture* TextureFor(const CCursorShape& shape);

    CD3DVisualizator* device_;
    void* window_;
    PictureSource pictures_;
    PointerSource pointer_;
    // One texture per shape picture, made on first draw.
    std::map<const platform::MemorySurface*, std::unique_ptr<CTexture>> textures_;
    // The cursor thread's context; tried once.
    std::unique_ptr<platform::CursorPresenter> presenter_;
    bool presenterTried_ = false;
    std::atomic<int> threadPresents_{0};
};
