// A CPU picture drawn onto a surface as a textured quad. The picture is
// uploaded to the graphics card only when its content version changes, so a
// panel that nobody draws into costs one quad per frame. Pixels equal to the
// colour key become transparent; a destination of another size stretches.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/pixel_surface.h"

namespace platform {

class PanelTexture {
public:
    PanelTexture() = default;
    ~PanelTexture();
    PanelTexture(const PanelTexture&) = delete;
    PanelTexture& operator=(const PanelTexture&) = delete;

    // Draws srcRect of `pixels` into dstRect of `target`. `version` names the
    // content of `pixels`: the same version uploads nothing. A memory target
    // is drawn by the CPU (nearest sampling); a framebuffer target needs the
    // display's GL context current. Rectangles must lie inside their surfaces.
    DisplayResult Draw(Surface& target, const PixelRect& dstRect, const PixelView& pixels,
                       std::uint64_t version, const PixelRect& srcRect, bool keyed, std::uint32_t key);

    // Uploads made so far (for tests of the upload-on-change rule).
    int UploadCount() const { return uploads_; }
    // Forget the card's copy (the next draw uploads).
    void Invalidate() { valid_ = false; }

private:
    DisplayResult DrawCpu(Surface& target, const PixelRect& dstRect, const PixelView& pixels,
                          const PixelRect& srcRect, bool keyed, std::uint32_t key);
    bool Upload(const PixelView& pixels, bool keyed, std::uint32_t key);

    unsigned texture_ = 0;
    void* context_ = nullptr; // the GL context the texture belongs to
    int texWidth_ = 0;
    int texHeight_ = 0;
    std::uint64_t version_ = 0;
    bool keyed_ = false;
    std::uint32_t key_ = 0;
    bool valid_ = false;
    int uploads_ = 0;
};

} // namespace platform
