/*
 * Gives the software cursor its clock, pointer, pictures and screen, and draws its shapes in two
 * ways. In the rendered frame a shape goes out as a textured quad, from a texture built on first
 * use and cached per picture. From the cursor thread it goes through a presenter, which shows the
 * last kept frame with the shape on top. CanDrawFromThread creates that presenter, so until it has
 * succeeded KeepFrame does nothing and PresentShapeFrame returns false. ReleaseTextures drops both
 * the textures and the presenter, and the next use builds them again.
 */
#include "ui/render_cursor_host.h"

#include <chrono>
#include <thread>

#include "foundation/base_manager.h"
#include "platform/clock.h"
#include "platform/device_3d.h"
#include "platform/dx_mouse.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct_draw.h"
#include "render/dx_lock.h"
#include "render/mmp_format.h"
#include "render/texture.h"
#include "services/log_channels.h"

using platform::RenderState;

namespace {

// Walks from the device to the surface being rendered to. A null at any step gives null, which
// callers read as no screen.
platform::Surface* RenderSurface(CD3DVisualizator* device) {
    CDXDirect3DDevice* d3d = device ? device->GetDirect3DDevice() : nullptr;
    CDXDirectDrawSurface* render = d3d ? d3d->GetRenderSurface() : nullptr;
    return render ? render->GetSurface() : nullptr;
}

} // namespace

CRenderCursorHost::CRenderCursorHost(CD3DVisualizator* device, void* nativeWindow, PictureSource pictures,
                                     PointerSource pointer)
    : device_(device), window_(nativeWindow), pictures_(std::move(pictures)), pointer_(std::move(pointer)) {}

CRenderCursorHost::~CRenderCursorHost() {
    ReleaseTextures();
}

// The cache is keyed by the picture's address, so this has to run before shapes are freed and
// loaded again; a new picture at an old address would otherwise get the old texture. Clearing
// presenterTried_ lets CanDrawFromThread make a fresh attempt.
void CRenderCursorHost::ReleaseTextures() {
    textures_.clear();
    presenter_.reset();
    presenterTried_ = false;
}

// Tries to create the presenter once and remembers the outcome, so a failure is logged a single
// time and later calls just return false until ReleaseTextures.
bool CRenderCursorHost::CanDrawFromThread() {
    if (!presenterTried_) {
        presenterTried_ = true;
        CDXDirectDraw* display = CDXDirectDraw::GetCurrent();
        platform::DisplayWindow* main = display ? display->GetWindow() : nullptr;
        std::string error = "no display";
        if (main && window_)
            presenter_ = platform::CursorPresenter::Create(*main, window_, &error);
        else if (!window_)
            error = "no window";
        if (!presenter_)
            ConsoleLog << "The cursor thread cannot draw to the window (" << error << ")." << std::endl;
    }
    return presenter_ != nullptr;
}

void CRenderCursorHost::KeepFrame() {
    CDXDirectDraw* display = CDXDirectDraw::GetCurrent();
    platform::Surface* frame = RenderSurface(device_);
    if (!presenter_ || !display || !frame)
        return;
    // Where the flip puts the frame in the window.
    const platform::PixelRect& viewport = display->GetViewport();
    // In a window the frame lands at the viewport's corner, so a viewport starting at (8, 30)
    // passes those as offsets; full screen passes 0, 0.
    const bool offset = !display->IsFullScreen();
    // The copy stays in the main context's own objects: no surface of the
    // display is touched, so the display lock is not needed.
    presenter_->KeepFrame(*frame, offset ? viewport.left : 0, offset ? viewport.top : 0);
}

bool CRenderCursorHost::PresentShapeFrame(const CCursorShape& shape, int frame, int x, int y) {
    if (!presenter_)
        return false;
    // A refused shape shows nothing over the frame.
    if (!shape.picture || shape.frameCount <= 0 || frame < 0 || frame >= shape.frameCount)
        return false;
    // Frames lie side by side in one row: frame 2 of a shape with 32-pixel frames is the rectangle
    // from x 64 up to 96, over the full frame height.
    const platform::PixelRect source{frame * shape.frameWidth, 0, (frame + 1) * shape.frameWidth,
                                     shape.frameHeight};
    // Only the thread's own context draws here, under the cursor's lock.
    const bool shown = presenter_->Present(shape.picture->View(), shape.picture.get(), source, x, y);
    // Counts only the redraws that reached the window.
    if (shown)
        ++threadPresents_;
    return shown;
}

void CRenderCursorHost::ThreadEnds() {
    if (presenter_)
        presenter_->EndThread();
}

std::uint32_t CRenderCursorHost::Now() {
    return GetMillisecondTime();
}

void CRenderCursorHost::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CRenderCursorHost::IsDeviceReady() {
    // The null checks come first, so a true result also means device_ and its Direct3D device can
    // be used without further checks, as DrawShapeFrame and TextureFor do.
    return device_ && device_->GetDirect3DDevice() && (device_->GetFlags() & kDeviceActive);
}

CursorPoint CRenderCursorHost::GetPointer() {
    // A pointer source given to the constructor takes precedence over the platform's pointer.
    if (pointer_)
        return pointer_();
    CursorPoint p;
    platform::GetPointerPosition(window_, &p.x, &p.y);
    return p;
}

void CRenderCursorHost::FreezePointer(bool frozen, CursorPoint at) {
    platform::SetRelativePointerMode(frozen);
    // The warp comes after relative mode is switched off, and only on release, so the pointer
    // reappears at the frozen point.
    if (!frozen)
        platform::WarpPointer(window_, at.x, at.y);
}

CRenderCursorHost::PictureSource CRenderCursorHost::PicturesFrom(CBaseManager* packs) {
    // The returned function keeps the bare pointer, so the manager has to outlive it. A null
    // manager gives empty pictures.
    return [packs](const std::string& name) {
        std::vector<std::uint8_t> bytes;
        int size = 0;
        const void* data = packs ? packs->OpenFile(name.c_str(), &size) : nullptr;
        // The bytes are copied because the file is closed before they are returned. An opened file
        // of size 0 is closed too and gives an empty result.
        if (data && size > 0)
            bytes.assign(static_cast<const std::uint8_t*>(data),
                         static_cast<const std::uint8_t*>(data) + size);
        if (data)
            packs->CloseFile(data);
        return bytes;
    };
}

std::vector<std::uint8_t> CRenderCursorHost::LoadPicture(const std::string& fileName) {
    return pictures_ ? pictures_(fileName) : std::vector<std::uint8_t>{};
}

int CRenderCursorHost::ScreenWidth() {
    platform::Surface* s = RenderSurface(device_);
    return s ? s->Width() : 0;
}

int CRenderCursorHost::ScreenHeight() {
    platform::Surface* s = RenderSurface(device_);
    return s ? s->Height() : 0;
}

platform::SurfacePixelFormat CRenderCursorHost::ScreenFormat() {
    // The shapes are kept as 32-bit pixels; the frame draws them as textures.
    return platform::FormatX888();
}

// Returns the cached texture of the shape's picture, or builds one holding all its frames. Null
// means a step failed; nothing is cached then, so the next draw tries again.
CTexture* CRenderCursorHost::TextureFor(const CCursorShape& shape) {
    auto found = textures_.find(shape.picture.get());
    if (found != textures_.end())
        return found->second.get();
    CDXDirect3DDevice* d3d = device_->GetDirect3DDevice();
    platform::SurfacePixelFormat format;
    if (!d3d->FindTextureFormat(kTextureCode8888, &format))
        return nullptr;
    auto texture = std::make_unique<CTexture>();
    texture->SetPixelFormat(format);
    MmpHeader header;
    header.width = std::uint32_t(shape.picture->Width());
    header.height = std::uint32_t(shape.picture->Height());
    header.levelCount = 1;
    if (texture->CreateSurface(d3d, header) != 1)
        return nullptr;
    platform::Surface* surface = texture->GetSurface()->GetSurface();
    platform::PixelView view;
    if (surface->Lock(nullptr, 0, &view, nullptr) != platform::kDisplayOk)
        return nullptr;
    // Black (the mask's pixels) becomes alpha 0, which the alpha test drops.
    const platform::PixelView picture = shape.picture->View();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The mask has one word per pixel with no row padding: in an 800-pixel wide picture,
            // (5, 2) is word 1605.
            const std::size_t i = std::size_t(y) * std::size_t(picture.width) + std::size_t(x);
            const std::uint32_t rgb = platform::UnpackColour(picture.format, picture.Get(x, y)) & 0xFFFFFFu;
            const std::uint32_t argb = shape.mask[i] ? 0u : (0xFF000000u | rgb);
            view.Set(x, y, platform::PackColour(view.format, argb));
        }
    surface->Unlock();
    CTexture* made = texture.get();
    textures_[shape.picture.get()] = std::move(texture);
    return made;
}

// Returning true without drawing, for a refused shape or a missing texture, tells the caller not
// to compose the pixels itself; false is kept for a device that is not ready.
bool CRenderCursorHost::DrawShapeFrame(const CCursorShape& shape, int frame, int x, int y) {
    if (!IsDeviceReady())
        return false;
    // A refused shape draws nothing, and that is done.
    if (!shape.picture || shape.frameCount <= 0)
        return true;
    CTexture* texture = TextureFor(shape);
    if (!texture)
        return true;
    const float width = float(shape.picture->Width());
    // The texture spans the whole row of frames, so u picks the frame: with 25 frames of 32
    // pixels, frame 3 runs from 96/800 = 0.12 to 128/800 = 0.16.
    const float u0 = float(frame * shape.frameWidth) / width;
    const float u1 = float((frame + 1) * shape.frameWidth) / width;
    const float left = float(x), top = float(y);
    const float right = left + float(shape.frameWidth), bottom = top + float(shape.frameHeight);
    TexturedVertex quad[4] = {{left, top, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, u0, 0.0f},
                              {left, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, u0, 1.0f},
                              {right, top, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, u1, 0.0f},
                              {right, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, u1, 1.0f}};
    // Two triangles sharing the edge from bottom left to top right.
    std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};

    CDXDirect3DDevice* d3d = device_->GetDirect3DDevice();
    platform::Device3D* d = d3d->GetDevice3D();
    const RenderState saved[] = {RenderState::AlphaTest,  RenderState::AlphaFunc, RenderState::AlphaRef,
                                 RenderState::AlphaBlend, RenderState::ZEnable,   RenderState::CullMode,
                                 RenderState::FogEnable};
    // The states changed below are read first and put back at the end, so the cursor does not
    // alter how later drawing behaves.
    std::uint32_t values[std::size(saved)] = {};
    for (std::size_t i = 0; i < std::size(saved); ++i)
        d->GetRenderState(saved[i], &values[i]);
    d->SetRenderState(RenderState::AlphaTest, 1);
    d->SetRenderState(RenderState::AlphaFunc, platform::rs::kCmpGreater);
    d->SetRenderState(RenderState::AlphaRef, 0);
    // With blending off and the alpha test passing only values above 0, a pixel is either fully
    // drawn or left as the frame had it.
    d->SetRenderState(RenderState::AlphaBlend, 0);
    d->SetRenderState(RenderState::ZEnable, 0);
    d->SetRenderState(RenderState::CullMode, platform::rs::kCullNone);
    d->SetRenderState(RenderState::FogEnable, 0);
    // One texel a pixel: point sampling keeps the black border out of the
    // shape's edge pixels.
    const platform::StageState filters[] = {platform::StageState::MagFilter, platform::StageState::MinFilter};
    std::uint32_t filterValues[std::size(filters)] = {};
    for (std::size_t i = 0; i < std::size(filters); ++i) {
        d->GetStageState(0, filters[i], &filterValues[i]);
        d->SetStageState(0, filters[i], platform::tso::kFilterPoint);
    }
    // The quad's white diffuse colour leaves the texels unchanged when modulated.
    d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
    device_->SetTexture(0, texture);
    device_->DrawTransformed(quad, 4, indices, 6);
    // Stage 0 ends with no texture bound, rather than the one set before the call.
    device_->SetTexture(0, nullptr);
    for (std::size_t i = 0; i < std::size(filters); ++i)
        d->SetStageState(0, filters[i], filterValues[i]);
    for (std::size_t i = 0; i < std::size(saved); ++i)
        d->SetRenderState(saved[i], values[i]);
    return true;
}
