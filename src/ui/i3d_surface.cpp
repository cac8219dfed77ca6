/*
 * Keeps a panel's pixels in a memory surface and copies them to the back buffer at the panel's
 * screen rectangle. Painting goes through GetDC, the drawing calls and ReleaseDC; the DirectX lock
 * is held all that time, and Fill, FrameRect and DrawText do nothing without the DC. Code that
 * alters the pixels ends in Changed(), and Blit hands version_ to texture_ along with the pixels.
 * Store and Restore move the pixels to a plain byte buffer and back while a panel is hidden.
 * Colours come in as GDI values and are packed into the panel's format on the way.
 */
#include "ui/i3d_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/code_page.h"
#include "platform/text_render.h"
#include "render/dx_lock.h"
#include "ui/interface3d.h"

namespace {

// Longest side in pixels. A panel with a longer side gets no surface and a size of 0 x 0, and the
// drawing methods then return early.
constexpr int kMaxSide = 16384;
constexpr std::uint32_t kShadowColour = 0x080808;

// Bytes held by all panels together, in live surfaces and in stored copies. Each change of a
// surface or of savedPixels_ must adjust its total by the same amount, or the totals drift.
std::int64_t g_surfaceAlloc = 0;
std::int64_t g_surfaceStored = 0;

bool IsEmpty(const platform::PixelRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that don't meet give an all-zero one, not an inverted one, so IsEmpty and later sums
// behave.
platform::PixelRect Intersect(const platform::PixelRect& a, const platform::PixelRect& b) {
    platform::PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                          std::min(a.bottom, b.bottom)};
    if (IsEmpty(r))
        return platform::PixelRect{};
    return r;
}

} // namespace

// Swaps red and blue, keeps green and sets full alpha: 0x31B3FF becomes 0xFFFFB331.
std::uint32_t GdiToArgb(std::uint32_t gdiColour) {
    return 0xFF000000u | ((gdiColour & 0xFFu) << 16) | (gdiColour & 0xFF00u) | ((gdiColour >> 16) & 0xFFu);
}

std::int64_t CI3DSurface::GetSurfaceAlloc() {
    return g_surfaceAlloc;
}

std::int64_t CI3DSurface::GetSurfaceStored() {
    return g_surfaceStored;
}

CI3DSurface::CI3DSurface(CInterface3D* owner, int left, int top, int right, int bottom, int panelFlags,
                         bool virtualCoords)
    : owner_(owner) {
    rect_ = platform::PixelRect{left, top, right, bottom};
    // From here on rect_ is in display pixels. Without an owner there is no scale to apply and the
    // numbers are taken as pixels.
    if (virtualCoords && owner_)
        owner_->ScaleRectToScreen(rect_);
    format_ = owner_ ? owner_->GetPixelFormat() : platform::FormatX888();
    if (!IsEmpty(rect_)) {
        // Subtracting in 64 bits keeps extreme coordinates from overflowing before the size test.
        const std::int64_t w = static_cast<std::int64_t>(rect_.right) - rect_.left;
        const std::int64_t h = static_cast<std::int64_t>(rect_.bottom) - rect_.top;
        if (w <= kMaxSide && h <= kMaxSide) {
            width_ = static_cast<int>(w);
            height_ = static_cast<int>(h);
            CreateSurface();
        }
    }
    // A new panel is visible even if the caller leaves kVisible out.
    flags = panelFlags | kVisible;
}

std::unique_ptr<CI3DSurface> CI3DSurface::CreateAtRect(CInterface3D* owner, const platform::PixelRect& rect,
                                                       int panelFlags) {
    return std::make_unique<CI3DSurface>(owner, rect.left, rect.top, rect.right, rect.bottom, panelFlags,
                                         true);
}

CI3DSurface::~CI3DSurface() {
    // A DC still taken means that the surface is locked and the DirectX lock held; both must be
    // let go before the surface is freed.
    if (dcTaken_)
        ReleaseDC();
    g_surfaceStored -= static_cast<std::int64_t>(savedPixels_.size());
    savedPixels_.clear();
    ReleaseSurface();
    rect_ = platform::PixelRect{};
}

// Call it only while surface_ is null, as the constructor and Restore do: replacing a live surface
// would leave its bytes in g_surfaceAlloc. The pixels start as zero.
bool CI3DSurface::CreateSurface() {
    if (width_ <= 0 || height_ <= 0)
        return false;
    CDXLock lock;
    surface_ = std::make_unique<platform::MemorySurface>(width_, height_, format_);
    platform::PixelView view = surface_->View();
    std::memset(view.memory, 0, static_cast<std::size_t>(view.pitch) * static_cast<std::size_t>(height_));
    g_surfaceAlloc += surface_->Pitch() * height_;
    Changed();
    return true;
}

void CI3DSurface::ReleaseSurface() {
    if (!surface_)
        return;
    // Must come before the reset, since the pitch is read from the surface. width_ and height_
    // stay, so Restore can make the same size again.
    g_surfaceAlloc -= surface_->Pitch() * height_;
    surface_.reset();
}

// Hiding keeps the surface unless release is set; showing brings back a stored one, so callers
// needn't call Restore themselves.
void CI3DSurface::Show(bool show, bool release) {
    if (show) {
        flags |= kVisible;
        if (IsStored())
            Restore();
    } else {
        flags &= ~kVisible;
        if (release)
            Store();
    }
}

void CI3DSurface::Store() {
    // Not while the DC is taken: freeing the surface would leave dc_ pointing at dead memory.
    if (!surface_ || dcTaken_)
        return;
    CDXLock lock;
    // Takes off an earlier copy's bytes before the assignment replaces it, so that they aren't
    // counted twice.
    g_surfaceStored -= static_cast<std::int64_t>(savedPixels_.size());
    const platform::PixelView view = surface_->View();
    const std::size_t size = static_cast<std::size_t>(view.pitch) * static_cast<std::size_t>(height_);
    savedPixels_.assign(view.memory, view.memory + size);
    g_surfaceStored += static_cast<std::int64_t>(size);
    ReleaseSurface();
}

void CI3DSurface::Restore() {
    // A panel with no surface and no saved copy still gets a blank surface here.
    if (!surface_ && !CreateSurface())
        return;
    if (savedPixels_.empty())
        return;
    CDXLock lock;
    const platform::PixelView view = surface_->View();
    const std::size_t size = static_cast<std::size_t>(view.pitch) * static_cast<std::size_t>(height_);
    std::memcpy(view.memory, savedPixels_.data(), std::min(size, savedPixels_.size()));
    g_surfaceStored -= static_cast<std::int64_t>(savedPixels_.size());
    savedPixels_.clear();
    // clear() alone keeps the capacity, so the memory would stay in use though the total says it
    // is gone.
    savedPixels_.shrink_to_fit();
    Changed();
}

// Changes only where the panel appears. The surface keeps its size, so with kStretched set Blit
// scales the pixels to the new rectangle.
void CI3DSurface::SetTargetRect(int left, int top, int right, int bottom) {
    rect_ = platform::PixelRect{left, top, right, bottom};
    if (owner_)
        owner_->ScaleRectToScreen(rect_);
}

void CI3DSurface::MoveTo(int x, int y) {
    if (owner_)
        owner_->ScalePointToScreen(x, y);
    // x and y were virtual and are display pixels by now; the width and height already are, so
    // they are carried over unscaled.
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    rect_ = platform::PixelRect{x, y, x + w, y + h};
}

void CI3DSurface::Blit() {
    if (!surface_ || !(flags & kVisible) || !owner_)
        return;
    platform::Surface* target = owner_->GetBackBuffer();
    if (!target)
        return;
    const platform::PixelRect display{0, 0, owner_->GetDisplayWidth(), owner_->GetDisplayHeight()};
    const platform::PixelRect screen{0, 0, target->Width(), target->Height()};
    // Clipped to both the display size and the real back buffer, since the two can differ.
    const platform::PixelRect dest = Intersect(Intersect(rect_, display), screen);
    if (IsEmpty(dest))
        return;
    platform::PixelRect src;
    if (flags & kStretched)
        src = platform::PixelRect{0, 0, width_, height_};
    else
        src = platform::PixelRect{dest.left - rect_.left, dest.top - rect_.top, dest.right - rect_.left,
                                  dest.bottom - rect_.top};
    // After SetTargetRect the rectangle can be larger than the surface; this keeps the reads
    // inside the pixels.
    src = Intersect(src, platform::PixelRect{0, 0, width_, height_});
    if (IsEmpty(src))
        return;
    CDXLock lock;
    // A failed blit leaves the frame as it is.
    texture_.Draw(*target, dest, surface_->View(), version_, src, (flags & kTransparent) != 0,
                  Pixel(keyColour));
}

const platform::PixelView* CI3DSurface::GetDC() {
    if (!surface_)
        return nullptr;
    // A second call returns the same view and isn't counted, so a single ReleaseDC ends the
    // painting.
    if (dcTaken_)
        return &dc_;
    // The lock is entered here and left in ReleaseDC, so it spans calls and must be released on
    // the same thread. Only a failed Lock leaves it right away.
    EnterDirectXLock();
    if (surface_->Lock(&dc_) != platform::kDisplayOk) {
        LeaveDirectXLock();
        return nullptr;
    }
    dcTaken_ = true;
    return &dc_;
}

void CI3DSurface::ReleaseDC() {
    if (!dcTaken_)
        return;
    if (surface_)
        surface_->Unlock();
    dcTaken_ = false;
    // The view points into the surface and mustn't be used after the unlock. The DirectX lock is
    // left last, so the steps above are still covered by it.
    dc_ = platform::PixelView{};
    Changed();
    LeaveDirectXLock();
}

std::uint32_t CI3DSurface::Pixel(std::uint32_t gdiColour) const {
    return platform::PackColour(format_, GdiToArgb(gdiColour));
}

// Only scales and doesn't add the panel's position: drawing rectangles are virtual units counted
// from the panel's own corner.
platform::PixelRect CI3DSurface::ToScreen(const platform::PixelRect& r) const {
    platform::PixelRect s = r;
    if (owner_)
        owner_->ScaleRectToScreen(s);
    return s;
}

// Fills with the key colour, which Blit leaves out when kTransparent is set. Like Fill, it needs
// the DC.
void CI3DSurface::Clear() {
    Fill(keyColour);
}

void CI3DSurface::Fill(std::uint32_t colour) {
    if (!surface_ || !dcTaken_)
        return;
    platform::FillPixels(dc_, platform::PixelRect{0, 0, width_, height_}, Pixel(colour));
}

void CI3DSurface::FrameRect(const platform::PixelRect& r, std::uint32_t colour) {
    if (!surface_ || !dcTaken_)
        return;
    // An empty rectangle stands for the whole panel, which is already in pixels and so isn't
    // scaled.
    const platform::PixelRect f = IsEmpty(r) ? platform::PixelRect{0, 0, width_, height_} : ToScreen(r);
    if (IsEmpty(f))
        return;
    const std::uint32_t pixel = Pixel(colour);
    // The sides are one display pixel thick at any scale. Right and bottom are exclusive, hence
    // the - 1.
    platform::FillPixels(dc_, platform::PixelRect{f.left, f.top, f.right, f.top + 1}, pixel);
    platform::FillPixels(dc_, platform::PixelRect{f.left, f.bottom - 1, f.right, f.bottom}, pixel);
    platform::FillPixels(dc_, platform::PixelRect{f.left, f.top, f.left + 1, f.bottom}, pixel);
    platform::FillPixels(dc_, platform::PixelRect{f.right - 1, f.top, f.right, f.bottom}, pixel);
}

// Returns the text's height in virtual units, or 0 when there is no DC, owner or font. An empty
// rectangle means the whole panel.
int CI3DSurface::DrawText(const std::string& text, const platform::PixelRect& r, int font,
                          std::uint32_t colour, int format, bool shadow) {
    if (!surface_ || !dcTaken_ || !owner_)
        return 0;
    const platform::TextFont* face = owner_->fonts.Get(font);
    if (!face)
        return 0;
    platform::PixelRect target;
    if (IsEmpty(r)) {
        target = platform::PixelRect{0, 0, width_, height_};
    } else {
        target = ToScreen(r);
        target.right += 2;
        target.bottom += 2;
    }
    // With the calc flag the text would only be measured, so it is masked out whatever the caller
    // passes.
    const std::uint32_t layout = static_cast<std::uint32_t>(format) & ~platform::kTextCalcRect;
    // The shadow goes first, one pixel right and down, so that the text covers it.
    if (shadow) {
        platform::PixelRect moved{target.left + 1, target.top + 1, target.right + 1, target.bottom + 1};
        platform::TextStyle style;
        style.textColour = GdiToArgb(kShadowColour);
        platform::DrawText(dc_, *face, text, &moved, layout, style);
    }
    platform::TextStyle style;
    style.textColour = GdiToArgb(colour);
    platform::PixelRect drawn = target;
    int height = platform::DrawText(dc_, *face, text, &drawn, layout, style);
    int x = 0;
    // The height came back in display pixels: 32 on a display of twice the virtual size becomes
    // 16. x is only there to fill the call.
    owner_->ScalePointToVirtual(x, height);
    return height;
}

// Collects bytes into word and finished words into line, and measures at each space or line feed.
// With room for five equal letters, "aa bb cc" gives "aa bb " and "cc": a line broken at a word
// keeps its trailing space. A word is never split, so one wider than the width stays whole.
std::vector<std::string> CI3DSurface::WrapLines(const std::string& text, int width, int font) const {
    std::vector<std::string> lines;
    if (!owner_)
        return lines;
    auto wider = [&](const std::string& s) {
        int w = 0, h = 0;
        owner_->MeasureText(s, font, w, h);
        return w > width;
    };
    const CodePage& page = GetActiveCodePage();
    // The added line feed flushes the last word and line through the same branch; an empty text
    // therefore gives one empty line.
    const std::string all = text + "\n";
    std::string line, word;
    const char* p = all.data();
    const char* end = all.data() + all.size();
    // The added line feed is never taken as the trail byte of a lead byte that
    // ends the text.
    const char* textEnd = all.data() + text.size();
    while (p < end) {
        const char c = *p;
        if (c == ' ') {
            if (wider(line + word)) {
                lines.push_back(line);
                line = word + " ";
            } else {
                line += word + " ";
            }
            word.clear();
            ++p;
        } else if (c == '\n') {
            if (wider(line + word)) {
                lines.push_back(line);
                lines.push_back(word);
            } else {
                lines.push_back(line + word);
            }
            line.clear();
            word.clear();
            ++p;
        } else {
            // A multi-byte character is taken whole, so its later bytes are never tested as a
            // space or a line feed.
            std::size_t n = p < textEnd ? page.CharLength(p, textEnd) : 1;
            // A length of 0 would keep p where it is and the loop would never end.
            if (n == 0)
                n = 1;
            word.append(p, n);
            p += n;
        }
    }
    return lines;
}

// Returns the number of lines the text needs, not the number drawn, so maxLines 0 only counts
// them. r is the first line's box: its width sets the wrapping and its height the step, so a box
// from 0 to 16 puts lines at 0, 16 and 32.
int CI3DSurface::DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines,
                                 int font, std::uint32_t colour, int format, bool shadow) {
    if (!surface_ || !owner_)
        return 0;
    const std::vector<std::string> lines = WrapLines(text, r.right - r.left, font);
    const int count = static_cast<int>(lines.size());
    const int drawn = std::max(0, std::min(maxLines, count));
    platform::PixelRect line = r;
    const int step = r.bottom - r.top;
    for (int i = 0; i < drawn; ++i) {
        DrawText(lines[static_cast<std::size_t>(i)], line, font, colour, format, shadow);
        line.top += step;
        line.bottom += step;
    }
    return count;
}

// x and y are the panel's own pixels, not virtual units; a point outside it or a missing surface
// gives 0.
std::uint32_t CI3DSurface::GetPixel(int x, int y) {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    CDXLock lock;
    const platform::PixelView view = surface_->View();
    return platform::UnpackColour(format_, view.Get(x, y));
}

void CI3DSurface::GrabBackBuffer() {
    if (!surface_ || !owner_ || dcTaken_)
        return;
    platform::Surface* target = owner_->GetBackBuffer();
    if (!target)
        return;
    const platform::PixelRect area =
        Intersect(rect_, platform::PixelRect{0, 0, target->Width(), target->Height()});
    if (IsEmpty(area))
        return;
    CDXLock lock;
    platform::PixelView back;
    if (target->Lock(nullptr, platform::kLockWait | platform::kLockReadOnly, &back, nullptr) !=
        platform::kDisplayOk)
        return;
    const platform::PixelView mine = surface_->View();
    // Where the visible part belongs in the panel: one 100 wide at x -10 receives back buffer
    // columns 0 to 90 in its columns 10 to 100, and columns 0 to 9 keep what they had.
    platform::PixelRect dst{area.left - rect_.left, area.top - rect_.top,
                            std::min(width_, area.right - rect_.left),
                            std::min(height_, area.bottom - rect_.top)};
    platform::PixelRect src{area.left, area.top, area.left + dst.Width(), area.top + dst.Height()};
    if (rect_.right - rect_.left != width_ || rect_.bottom - rect_.top != height_) {
        // A panel smaller than its rectangle (the quarter-size capture) takes
        // the whole area scaled.
        dst = platform::PixelRect{0, 0, width_, height_};
        src = area;
        if (back.format.bitCount == mine.format.bitCount)
            platform::BlitPixels(mine, dst, back, src, platform::BlitOptions{});
    } else if (back.format.bitCount == mine.format.bitCount) {
        platform::BlitPixels(mine, dst, back, src, platform::BlitOptions{});
    } else {
        // The formats differ in depth here, so each pixel is unpacked from the back buffer's
        // format and packed into the panel's.
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x)
                mine.Set(
                    dst.left + x, dst.top + y,
                    platform::PackColour(
                        format_, platform::UnpackColour(back.format, back.Get(src.left + x, src.top + y))));
    }
    target->Unlock();
    Changed();
}

// Returns width * height 5-6-5 pixels, row after row from the top with no padding, or an empty
// vector for a missing surface or a bad size.
std::vector<std::uint16_t> CI3DSurface::MakeThumbnail(int width, int height) {
    std::vector<std::uint16_t> out;
    if (!surface_ || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return out;
    CDXLock lock;
    platform::MemorySurface small(width, height, format_);
    // Scales in the panel's own format first, so that the loop converts only the small picture.
    platform::BlitPixels(small.View(), platform::PixelRect{0, 0, width, height}, surface_->View(),
                         platform::PixelRect{0, 0, width_, height_}, platform::BlitOptions{});
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const platform::PixelView view = small.View();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = platform::UnpackColour(format_, view.Get(x, y));
            // Keeps the top five, six and five bits of red, green and blue: 0xFF0000 becomes
            // 0xF800 and white 0xFFFF.
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
        }
    }
    return out;
}

// Makes the picture grey and darker: red, green and blue weigh 2, 4 and 1 but the sum is divided
// by 16, so white falls from 255 to 1785 / 16 = 111. Refused while the DC is taken.
void CI3DSurface::Grey() {
    if (!surface_ || dcTaken_)
        return;
    CDXLock lock;
    const platform::PixelView view = surface_->View();
    const platform::SurfacePixelFormat& f = format_;
    const bool is565 = f.bitCount == 16 && f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x1F;
    const bool is555 = f.bitCount == 16 && f.redMask == 0x7C00 && f.greenMask == 0x03E0 && f.blueMask == 0x1F;
    const bool is32 =
        f.bitCount == 32 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = view.Get(x, y);
            std::uint32_t out;
            if (is565) {
                // Green has six bits here and is already twice the scale of the others, so a
                // weight of 2 does the work of 4. White gives 219 / 16 = 13.
                const std::uint32_t g = (2 * ((p >> 11) & 0x1F) + 2 * ((p >> 5) & 0x3F) + (p & 0x1F)) / 16;
                // Multiplying puts g at bits 11, 6 and 0. Green starts at bit 5, so it gets 2 * g,
                // which matches its wider range.
                out = g * 0x841;
            } else if (is555) {
                const std::uint32_t g = (2 * ((p >> 10) & 0x1F) + 4 * ((p >> 5) & 0x1F) + (p & 0x1F)) / 16;
                // Here the channels are five bits each, and g lands at bits 10, 5 and 0.
                out = g * 0x421;
            } else {
                // Other layouts are unpacked to 8 bits per channel and packed again; the common
                // 32-bit one skips both conversions.
                const std::uint32_t c = is32 ? p : platform::UnpackColour(f, p);
                const std::uint32_t g = (2 * ((c >> 16) & 0xFF) + 4 * ((c >> 8) & 0xFF) + (c & 0xFF)) / 16;
                out = is32 ? g * 0x10101 : platform::PackColour(f, g * 0x10101);
            }
            view.Set(x, y, out);
        }
    }
    Changed();
}
