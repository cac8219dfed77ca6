/*
 * Keeps one parsed page with its layout and scroll position and turns them into the panel's
 * pixels. LoadRtf hands a pack entry to StreamIn, which parses, lays out and draws it; afterwards
 * each Blit of a moving text advances scroll_ by the elapsed client time and calls Render, which
 * also watches for the end of the text. StartScroll belongs after StreamIn, because loading resets
 * the scroll position but neither the speed nor the end marks.
 */
#include "ui/rich_text_surface.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "foundation/resource_pack.h"
#include "services/log_channels.h"

namespace {

constexpr int kPanelFlags = CI3DSurface::kVisible | CI3DSurface::kTransparent;
constexpr double kScrollLimit = 1.0e9;

} // namespace

CRichTextSurface::CRichTextSurface(CInterface3D* owner, const platform::PixelRect& rect, IClientTimeSource* clock)
    : CI3DSurface(owner, rect.left, rect.top, rect.right, rect.bottom, kPanelFlags, true), clock_(clock) {
    keyColour = kKeyColour;
}

int CRichTextSurface::WidthTwips() const {
    return GetWidth() * rtf::Layout::kTwipsPerPixel;
}

int CRichTextSurface::HeightTwips() const {
    return GetHeight() * rtf::Layout::kTwipsPerPixel;
}

bool CRichTextSurface::LoadRtf(CMappedResource& pack, const std::string& entryName) {
    int size = 0;
    void* bytes = pack.OpenFile(entryName.c_str(), &size);
    if (!bytes)
        return false;
    StreamIn(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(std::max(size, 0)));
    pack.CloseFile(bytes);
    // True even when StreamIn refused the page; it says only that the entry was there.
    return true;
}

bool CRichTextSurface::StreamIn(const std::uint8_t* bytes, std::size_t size) {
    rtf::Document document;
    std::string error;
    if (!rtf::ReadRtf(bytes, size, document, error)) {
        ConsoleLog << "rich text: page refused: " << error << std::endl;
        return false;
    }
    document_ = std::move(document);
    layout_.Build(document_, GetWidth());
    textLength_ = layout_.GetCharacterCount();
    scroll_ = 0;
    Render();
    return true;
}

void CRichTextSurface::StartScroll(float speed, bool fromBelow) {
    endScroll_ = 0;
    endSeen_ = false;
    // A negative scroll pushes the text down: a panel 100 pixels high gives -1500 twips, which
    // Render turns into a top of 100, just past the last row.
    scroll_ = fromBelow ? -HeightTwips() : 0;
    speed_ = speed;
    lastTime_ = clock_ ? clock_->GetClientTime() : 0.0f;
}

void CRichTextSurface::Render() {
    const platform::PixelView* dc = GetDC();
    if (dc)
        Clear();
    const int h = HeightTwips();
    // The area runs from -scroll to the panel's height plus the look-ahead,
    // in pixels of the 96 DPI context.
    const int top = static_cast<int>(std::floor(-static_cast<double>(scroll_) / rtf::Layout::kTwipsPerPixel));
    const int bottom = static_cast<int>(
        std::floor((static_cast<double>(h) + kLookAheadTwips) / rtf::Layout::kTwipsPerPixel));
    const int e = layout_.Render(dc, top, bottom);
    if (!endSeen_) {
        if (e >= textLength_) {
            endScroll_ = scroll_;
            endSeen_ = true;
        }
    } else if (static_cast<long long>(scroll_) > static_cast<long long>(endScroll_) + h + kLookAheadTwips) {
        // The last line was within panel plus look-ahead when endScroll_ was taken, so that much
        // further on it has left at the top: for 1500 twips and an end seen at 0, scrolling stops
        // past 2500.
        speed_ = 0.0f;
        endScroll_ = 0;
        endSeen_ = false;
    }
    if (dc)
        ReleaseDC();
}

void CRichTextSurface::Blit() {
    if (speed_ != 0.0f) {
        const float now = clock_ ? clock_->GetClientTime() : lastTime_;
        const double next = (static_cast<double>(now) - lastTime_) * speed_ + scroll_;
        // A long pause or a wild speed must not overflow the conversion.
        scroll_ = static_cast<std::int32_t>(std::isfinite(next) ? std::clamp(next, -kScrollLimit, kScrollLimit) : 0.0);
        lastTime_ = now;
        Render();
    }
    CI3DSurface::Blit();
}
