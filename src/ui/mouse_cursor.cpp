/*
 * Loads the cursor pictures, animates them and draws the current one over the screen. Init,
 * AddShape and Start must run in that order, as CreateMouseCursors does; in mode 2 Start also
 * launches a thread that redraws between frames. UpdatePosition turns clock and pointer into
 * newRect_ on the screen and sourceRect_ in the picture, and DrawToFrame or ThreadStep draws from
 * these, through the host or pixel by pixel. oldRect_ is the place last drawn and saveUnder_ the
 * background there. The recursive lock_ guards this state between the thread and the callers.
 */
#include "ui/mouse_cursor.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/dx_mouse.h"
#include "render/mmp_format.h"
#include "services/log_channels.h"

using platform::MemorySurface;
using platform::PixelRect;
using platform::PixelView;

// The position in this table is the index SetShape takes, as CreateMouseCursors adds the shapes in
// this order. Hot spots are given for a 32-pixel cell: 32, 16 for "scroll_r" is the middle of its
// right edge.
const CursorShapeEntry kCursorShapes[kCursorShapeCount] = {
    {"default", 0, 0},     {"attack", 0, 0},     {"spell", 0, 0},      {"wait", 0, 0},
    {"use", 0, 0},         {"scroll_u", 16, 0},  {"scroll_ur", 32, 0}, {"scroll_r", 32, 16},
    {"scroll_dr", 32, 32}, {"scroll_d", 16, 32}, {"scroll_dl", 0, 32}, {"scroll_l", 0, 16},
    {"scroll_ul", 0, 0},   {"cancel", 0, 0},     {"talk", 0, 0},       {"move", 0, 0},
    {"attack_hd", 0, 0},   {"attack_bd", 0, 0},  {"attack_lh", 0, 0},  {"attack_rh", 0, 0},
    {"attack_ll", 0, 0},   {"attack_rl", 0, 0},  {"camera", 0, 0},     {"spellcancel", 0, 0},
    {"steal", 0, 0},
};

namespace {

bool Empty(const PixelRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty result is turned into all zeros, so callers do not meet negative widths.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (Empty(r))
        r = PixelRect{};
    return r;
}

bool Overlap(const PixelRect& a, const PixelRect& b) {
    return !Empty(a) && !Empty(b) && !Empty(Intersect(a, b));
}

// The smallest rectangle around both. Both must be non-empty, or an empty one's corners would
// stretch the result; ThreadStep makes sure of that by testing Overlap first.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return PixelRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

PixelRect At(int x, int y, int width, int height) {
    return PixelRect{x, y, x + width, y + height};
}

// A channel of a stored pixel as 8 bits.
std::uint32_t Channel8(std::uint32_t pixel, const MmpChannel& c) {
    // A missing channel reads as 0. Shifting a 32-bit value by 32 or more is undefined, hence the
    // second test.
    if (!c.mask || c.shift >= 32)
        return 0;
    const std::uint64_t max = c.mask >> c.shift;
    const std::uint64_t v = (pixel & c.mask) >> c.shift;
    // Scales to 0..255 with rounding: of a 5-bit channel, 31 gives 255 and 16 gives (4080 + 15) /
    // 31 = 132. The 64-bit arithmetic keeps wide masks from overflowing.
    return max ? std::uint32_t((v * 255 + max / 2) / max) : 0;
}

void Refuse(const char* name, const std::string& reason) {
    ConsoleLog << "Cursor picture \"" << (name ? name : "") << "\" refused: " << reason << "." << std::endl;
}

} // namespace

CMouseCursor::~CMouseCursor() {
    // Joins the thread; destroying a std::thread that is still joinable would end the program.
    Shutdown();
}

void CMouseCursor::Init(ICursorHost* host, int mode, platform::CDXMouse* mouse, bool small) {
    // Stops a thread from an earlier Init, so the fields below can be set without the lock.
    Shutdown();
    cell_ = small ? 16 : 32;
    lastDrawn_ = point_ = CursorPoint{};
    motionX_ = motionY_ = 0;
    current_ = nullptr;
    currentIndex_ = -1;
    visible_ = true;
    frozen_ = false;
    oldRect_ = newRect_ = sourceRect_ = PixelRect{};
    host_ = host;
    mode_ = mode;
    if (mode_ == 2 && host_ && !host_->CanDrawFromThread()) {
        ConsoleLog << "The cursor has no drawing context of its own: it is drawn with each frame."
                   << std::endl;
        // In mode 1 Start makes no thread, and Lock and Unlock do nothing.
        mode_ = 1;
    }
    mouse_ = mouse;
    screenRect_ = PixelRect{};
    lastAnimation_ = host_ ? host_->Now() : 0;
    const platform::SurfacePixelFormat format = host_ ? host_->ScreenFormat() : platform::Format565();
    // Without a host or a screen size the rectangle stays empty; every placement is then clipped
    // away and nothing is drawn.
    if (host_ && host_->ScreenWidth() > 0 && host_->ScreenHeight() > 0)
        screenRect_ = PixelRect{0, 0, host_->ScreenWidth(), host_->ScreenHeight()};
    saveUnder_ = std::make_unique<MemorySurface>(cell_, cell_, format);
    // Twice the cell each way holds the union of two overlapping cursors: two 32-pixel squares
    // that share at least one pixel span at most 63.
    composition_ = std::make_unique<MemorySurface>(2 * cell_, 2 * cell_, format);
    initialised_ = true;
}

int CMouseCursor::AddShape(const char* name, int hotX, int hotY, bool) {
    const std::string file = std::string(name ? name : "") + ".mmp";
    std::vector<std::uint8_t> bytes;
    if (host_)
        bytes = host_->LoadPicture(file);
    // Without a host the empty data is passed on all the same, so that the shape still takes its
    // index.
    return AddShapeFromImage(file.c_str(), bytes.data(), bytes.size(), hotX, hotY);
}

int CMouseCursor::AddShapeFromImage(const char* name, const std::uint8_t* data, std::size_t size, int hotX,
                                    int hotY) {
    // The shape is appended even when its picture is refused. Otherwise all later shapes would
    // move down one index and no longer match kCursorShapes.
    auto shape = std::make_unique<CCursorShape>();
    const int index = int(shapes_.size());
    std::string reason;
    MmpHeader h;
    // The save-under surface is needed here because its pixel format is the one the picture is
    // converted to.
    if (!initialised_ || !saveUnder_) {
        Refuse(name, "the cursor is not initialised");
    } else if (!CheckMmpImage(data, size, &h, &reason)) {
        Refuse(name, reason);
    } else if (IsMmpDxtFormat(h.format) || IsMmpPackedPicture(h.format) ||
               (h.bitsPerPixel != 16 && h.bitsPerPixel != 32)) {
        Refuse(name, "not a 16- or 32-bit picture");
    } else if (h.height == 0 || h.width < h.height || h.width % h.height != 0) {
        // Frames are square and side by side: the width must be a whole
        // number of heights.
        Refuse(name, "its width is not a whole number of frames");
    } else if (h.height > std::uint32_t(cell_)) {
        // The save-under and the composition hold one cell.
        Refuse(name, "its frames are larger than the cursor cell");
    } else {
        const int width = int(h.width), height = int(h.height);
        const platform::SurfacePixelFormat format = saveUnder_->Format();
        shape->picture = std::make_unique<MemorySurface>(width, height, format);
        shape->frameHeight = height;
        // A picture of 128 x 32 gives 4 frames of 32 x 32. The checks above rule out a height of 0
        // and a remainder.
        shape->frameCount = width / height;
        shape->frameWidth = width / shape->frameCount;
        // Hot spots come in units of a 32-pixel cell; with the small cell of 16, a hot spot of 32,
        // 16 becomes 16, 8.
        shape->hotX = hotX * cell_ / 32;
        shape->hotY = hotY * cell_ / 32;
        // A mask of 0 lets the picture replace the background; all ones, set below for black
        // pixels, let the background through.
        shape->mask.assign(std::size_t(width) * std::size_t(height), 0);
        const std::uint8_t* level = data + kMmpHeaderSize + h.extraSize;
        const std::size_t bytes = h.bitsPerPixel / 8;
        const std::uint32_t colourMask = format.redMask | format.greenMask | format.blueMask;
        const PixelView view = shape->picture->View();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p =
                    level + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * bytes;
                // The pixel is put together from bytes, low byte first, so the data needs no
                // alignment.
                std::uint32_t stored = p[0] | std::uint32_t(p[1]) << 8;
                if (bytes == 4)
                    stored |= std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
                const std::uint32_t argb = 0xFF000000u | Channel8(stored, h.red) << 16 |
                                           Channel8(stored, h.green) << 8 | Channel8(stored, h.blue);
                const std::uint32_t pixel = platform::PackColour(format, argb);
                view.Set(x, y, pixel);
                // Black is the transparent colour. The test comes after the conversion, so a dark
                // colour that turns black in the screen's format is transparent as well; bits
                // outside the three colour masks are ignored.
                if (!(pixel & colourMask))
                    shape->mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0xFFFFFFFFu;
            }
    }
    // The conversion above runs without the lock, so a running thread is held up only for the
    // append.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    shapes_.push_back(std::move(shape));
    // The list may have moved; the current shape is found again by index.
    if (currentIndex_ >= 0 && currentIndex_ < int(shapes_.size()))
        current_ = shapes_[std::size_t(currentIndex_)].get();
    return index;
}

// The pointer stays valid when more shapes are added, as the list holds owning pointers; Shutdown
// ends its life.
const CCursorShape* CMouseCursor::GetShape(int index) const {
    return index >= 0 && index < int(shapes_.size()) ? shapes_[std::size_t(index)].get() : nullptr;
}

int CMouseCursor::Start() {
    // Held until the return, so the new thread waits in ThreadBegin until the start is complete.
    std::unique_lock<std::recursive_mutex> hold(lock_);
    currentIndex_ = 0;
    if (!initialised_)
        return 0;
    current_ = shapes_.empty() ? nullptr : shapes_[0].get();
    // A second Start keeps the running thread; assigning to a joinable std::thread would end the
    // program.
    if (mode_ == 2 && !thread_.joinable()) {
        // Shutdown leaves the flag set after stopping a thread, so it has to be cleared before a
        // new one starts.
        stop_ = false;
        thread_ = std::thread([this] { ThreadMain(); });
    }
    return 1;
}

int CMouseCursor::SetShape(int index) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // currentIndex_ is -1 until Start, so a shape cannot be chosen before that.
    if (!initialised_ || currentIndex_ < 0 || index < 0 || index >= int(shapes_.size()))
        return -1;
    const int previous = currentIndex_;
    current_ = shapes_[std::size_t(index)].get();
    currentIndex_ = index;
    // Selects the whole frame for now; the next UpdatePosition clips it to the screen. Each shape
    // keeps its own frame number, so with 32-pixel frames a shape left at frame 2 resumes at x =
    // 64.
    sourceRect_ = current_->frameCount ? At(current_->frame * current_->frameWidth, 0, current_->frameWidth,
                                            current_->frameHeight)
                                       : PixelRect{};
    // Returning the former index lets the caller restore it later.
    return previous;
}

void CMouseCursor::SetVisible(bool visible) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (initialised_)
        visible_ = visible;
}

void CMouseCursor::FreezePosition(bool frozen) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The host hears of changes only; repeating the same state does nothing.
    if (!initialised_ || frozen == frozen_)
        return;
    frozen_ = frozen;
    if (host_)
        host_->FreezePointer(frozen, point_);
}

// Keeps the thread from drawing while the caller holds it; as the mutex is recursive, the caller
// may still use the other methods. Each Lock needs an Unlock on the same thread, with no Init or
// Shutdown in between: Shutdown clears the mode, and Unlock would then leave the mutex held.
void CMouseCursor::Lock() {
    if (initialised_ && mode_ == 2)
        lock_.lock();
}

void CMouseCursor::Unlock() {
    if (initialised_ && mode_ == 2)
        lock_.unlock();
}

// Gives the mouse movement summed by UpdatePosition since the last ResetMotion, Init or Shutdown.
// Reading does not clear it, and either pointer may be null.
void CMouseCursor::GetMotion(int* x, int* y) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (x)
        *x = motionX_;
    if (y)
        *y = motionY_;
}

void CMouseCursor::ResetMotion() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    motionX_ = motionY_ = 0;
}

// Advances animation, motion sums and rectangles, and returns true when a redraw is due: a frame
// time has passed or the point differs from the last one.
bool CMouseCursor::UpdatePosition() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!host_)
        return false;
    const std::uint32_t now = host_->Now();
    // Counts whole frame times; the unsigned subtraction stays right when the millisecond clock
    // wraps around.
    const std::uint32_t steps = (now - lastAnimation_) / kFrameTime;
    // Wraps round the strip: frame 3 of 4 plus 2 steps is frame 1. The sum is taken in 64 bits so
    // that a long pause cannot overflow it.
    if (current_ && current_->frameCount > 0)
        current_->frame = int((std::uint64_t(current_->frame) + steps) % std::uint64_t(current_->frameCount));
    // Moves on by the counted steps and not to now, so the rest is kept: after 2.5 frame times 2
    // are used and half a one counts towards the next.
    lastAnimation_ += kFrameTime * steps;
    bool changed = steps != 0;

    // The motion is summed even while the position is frozen, so a caller can hold the pointer
    // still and go on reading movement.
    if (mouse_) {
        const platform::MouseState state = mouse_->ReadState();
        // The sums wrap like the 32-bit ints they are; computed unsigned.
        motionX_ = int(std::uint32_t(motionX_) + std::uint32_t(state.x));
        motionY_ = int(std::uint32_t(motionY_) + std::uint32_t(state.y));
    }
    CursorPoint point = frozen_ ? point_ : host_->GetPointer();
    // The right edge itself is allowed: at x = 800 on a screen 800 wide, a 32-pixel shape with hot
    // spot 32 covers 768 to 800 and is fully visible. The inner max keeps the bounds in the order
    // clamp requires.
    point.x = std::clamp(point.x, 0, std::max(screenRect_.right, 0));
    point.y = std::clamp(point.y, 0, std::max(screenRect_.bottom, 0));
    if (!frozen_)
        point_ = point;
    changed = changed || !(point == lastDrawn_);

    if (current_ && current_->frameCount > 0) {
        const int fw = current_->frameWidth, fh = current_->frameHeight;
        const PixelRect placed = At(point.x - current_->hotX, point.y - current_->hotY, fw, fh);
        newRect_ = Intersect(placed, screenRect_);
        if (Empty(newRect_)) {
            sourceRect_ = PixelRect{};
        } else {
            const int left = current_->frame * fw;
            // Cuts from the source what the screen edge cut from the target. Frame 2 of 32 pixels
            // placed at x = -10 shows 0..22 on the screen and takes 74..96 from the picture.
            sourceRect_ = PixelRect{left + (newRect_.left - placed.left), newRect_.top - placed.top,
                                    left + fw - (placed.right - newRect_.right),
                                    fh - (placed.bottom - newRect_.bottom)};
        }
    } else {
        newRect_ = sourceRect_ = PixelRect{};
    }
    lastDrawn_ = point;
    return changed;
}

// Lays the current frame over the background in saveUnder_, read from its corner 0, 0, and writes
// the result to the composition at x, y. The background must have been saved beforehand.
void CMouseCursor::ComposeMasked(int x, int y) {
    if (!current_ || !current_->picture || Empty(sourceRect_))
        return;
    const PixelView picture = current_->picture->View();
    const PixelView composition = composition_->View();
    const PixelView save = saveUnder_->View();
    const int w = sourceRect_.Width(), h = sourceRect_.Height();
    // Rectangles come from the update's clipping; the checks keep a stale
    // one inside the surfaces.
    if (x < 0 || y < 0 || x + w > composition.width || y + h > composition.height || w > save.width ||
        h > save.height || sourceRect_.right > picture.width || sourceRect_.bottom > picture.height)
        return;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = sourceRect_.left + i, py = sourceRect_.top + j;
            const std::uint32_t mask =
                current_->mask[std::size_t(py) * std::size_t(picture.width) + std::size_t(px)];
            // The or works because the two sides do not mix: where the mask is 0 the background
            // drops out, and where it is all ones the picture's colour bits are 0.
            composition.Set(x + i, y + j, (save.Get(i, j) & mask) | picture.Get(px, py));
        }
}

bool CMouseCursor::CopyFromScreen(bool front, const PixelRect& from, MemorySurface& to, int x, int y) {
    // Nothing to copy counts as success, without locking the buffer.
    if (Empty(from))
        return true;
    PixelView screen;
    if (!host_ || !host_->LockBuffer(front, &screen))
        return false;
    const bool done = platform::BlitPixels(to.View(), At(x, y, from.Width(), from.Height()), screen, from,
                                           platform::BlitOptions{}) == platform::kDisplayOk;
    // Unlocked whether or not the copy succeeded, to match the lock above.
    host_->UnlockBuffer(front);
    return done;
}

bool CMouseCursor::CopyToScreen(MemorySurface& from, int x, int y, bool front, const PixelRect& to) {
    if (Empty(to))
        return true;
    PixelView screen;
    if (!host_ || !host_->LockBuffer(front, &screen))
        return false;
    const bool done = platform::BlitPixels(screen, to, from.View(), At(x, y, to.Width(), to.Height()),
                                           platform::BlitOptions{}) == platform::kDisplayOk;
    host_->UnlockBuffer(front);
    return done;
}

void CMouseCursor::DrawToFrame() {
    if (!initialised_ || !host_ || !host_->IsDeviceReady())
        return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The thread shows this frame, as it is without the cursor, until the
    // next one.
    if (mode_ == 2)
        host_->KeepFrame();
    // Must follow KeepFrame and precede the drawing, which takes its rectangles from here.
    UpdatePosition();
    if (Empty(newRect_))
        return;
    // The host gets the first chance to draw the shape itself; when it returns false, the pixel
    // path below does the work.
    if (visible_ && current_ &&
        host_->DrawShapeFrame(*current_, current_->frame, lastDrawn_.x - current_->hotX,
                              lastDrawn_.y - current_->hotY)) {
        oldRect_ = newRect_;
    } else if (visible_) {
        const int w = newRect_.Width(), h = newRect_.Height();
        // The background has to be read before the cursor goes over it: ComposeMasked needs it
        // now, and the thread puts it back when the cursor moves.
        if (!CopyFromScreen(false, newRect_, *saveUnder_, 0, 0))
            return;
        ComposeMasked(0, 0);
        CopyToScreen(*composition_, 0, 0, false, At(newRect_.left, newRect_.top, w, h));
        oldRect_ = newRect_;
    } else if (mode_ == 2) {
        // The thread finds the screen as it is under the cursor's place.
        CopyFromScreen(true, newRect_, *saveUnder_, 0, 0);
    }
}

// Renews the saved background at the place last drawn. The buffer must not show the cursor there,
// or the next restore would paint it back as background.
void CMouseCursor::CaptureBackground(bool fromFront) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!initialised_)
        return;
    const PixelRect inside = Intersect(oldRect_, screenRect_);
    if (!Empty(inside))
        CopyFromScreen(fromFront, inside, *saveUnder_, 0, 0);
}

void CMouseCursor::ThreadBegin() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    UpdatePosition();
    // Nothing is drawn yet; with the old place equal to the new one and its background saved, the
    // first step that draws has valid pixels to restore.
    oldRect_ = newRect_;
    CopyFromScreen(true, oldRect_, *saveUnder_, 0, 0);
    lastRedraw_ = host_ ? host_->Now() : 0;
}

bool CMouseCursor::ThreadStep() {
    if (!host_)
        return false;
    const std::uint32_t now = host_->Now();
    const std::uint32_t since = now - lastRedraw_;
    if (since < kRedrawTime) {
        // Sleeps for the rest of the interval without holding the lock, so other callers are not
        // blocked meanwhile.
        host_->Sleep(kRedrawTime - since);
        return false;
    }
    // Set before the device check, so a device that is not ready is asked again only after a full
    // interval.
    lastRedraw_ = now;
    if (!host_->IsDeviceReady())
        return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const bool changed = UpdatePosition();
    bool drew = false;
    if (visible_ && changed && current_ &&
        host_->PresentShapeFrame(*current_, current_->frame, lastDrawn_.x - current_->hotX,
                                 lastDrawn_.y - current_->hotY)) {
        // The screen showed the kept frame with the cursor in its new place:
        // the old place needs no restoring.
        oldRect_ = newRect_;
        return true;
    }
    if (visible_ && changed) {
        drew = true;
        // When the places overlap, the move is put together off screen and written once, so the
        // cursor does not flicker. Old 100..132 and new 110..142 give a union of 100..142, with
        // the new cursor at offset 10.
        if (Overlap(oldRect_, newRect_)) {
            const PixelRect u = Union(oldRect_, newRect_);
            CopyFromScreen(true, u, *composition_, 0, 0);
            // The copied screen still shows the old cursor, so its background is put back first;
            // only then can the clean pixels under the new place be saved.
            platform::BlitPixels(
                composition_->View(),
                At(oldRect_.left - u.left, oldRect_.top - u.top, oldRect_.Width(), oldRect_.Height()),
                saveUnder_->View(), At(0, 0, oldRect_.Width(), oldRect_.Height()), platform::BlitOptions{});
            const int nx = newRect_.left - u.left, ny = newRect_.top - u.top;
            platform::BlitPixels(saveUnder_->View(), At(0, 0, newRect_.Width(), newRect_.Height()),
                                 composition_->View(), At(nx, ny, newRect_.Width(), newRect_.Height()),
                                 platform::BlitOptions{});
            ComposeMasked(nx, ny);
            // The wait comes after the composing, so that only the copy remains to be done in the
            // blank.
            host_->WaitForVerticalBlank();
            CopyToScreen(*composition_, 0, 0, true, u);
        } else {
            host_->WaitForVerticalBlank();
            // The old background must return to the screen before saveUnder_ is overwritten with
            // the new one below.
            if (!Empty(oldRect_))
                CopyToScreen(*saveUnder_, 0, 0, true, oldRect_);
            if (!Empty(newRect_)) {
                CopyFromScreen(true, newRect_, *saveUnder_, 0, 0);
                ComposeMasked(0, 0);
                CopyToScreen(*composition_, 0, 0, true, newRect_);
            }
        }
        oldRect_ = newRect_;
    }
    return drew;
}

void CMouseCursor::ThreadMain() {
    ThreadBegin();
    while (!stop_)
        ThreadStep();
    // host_ is still set here, because Shutdown joins the thread before clearing it.
    if (host_)
        host_->ThreadEnds();
}

void CMouseCursor::Shutdown() {
    // The join comes before the lock is taken: the thread needs lock_ to finish its step, and
    // waiting for it with the lock held would hang. For the same reason a caller must not be
    // between Lock and Unlock.
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Gives back a frozen pointer while the host is still known.
    if (initialised_ && frozen_ && host_)
        host_->FreezePointer(false, point_);
    shapes_.clear();
    saveUnder_.reset();
    composition_.reset();
    motionX_ = motionY_ = 0;
    lastDrawn_ = point_ = CursorPoint{};
    oldRect_ = newRect_ = sourceRect_ = PixelRect{};
    current_ = nullptr;
    currentIndex_ = -1;
    mode_ = 0;
    frozen_ = false;
    initialised_ = false;
    host_ = nullptr;
    mouse_ = nullptr;
}

CMouseCursor& GetMouseCursor() {
    // Made at the first call and destroyed at program exit, where its destructor may still use the
    // host; the host must live that long unless Shutdown has run before.
    static CMouseCursor cursor;
    return cursor;
}

int CreateMouseCursors(ICursorHost* host, bool threaded, platform::CDXMouse* mouse, bool small,
                       bool videoMemory) {
    CMouseCursor& cursor = GetMouseCursor();
    cursor.Init(host, threaded ? 2 : 1, mouse, small);
    // The name is built from prefix and table entry, and AddShape adds the extension: the small
    // "attack" is "sm_cursor_attack.mmp".
    const std::string prefix = small ? "sm_cursor_" : "cursor_";
    for (const CursorShapeEntry& e : kCursorShapes)
        cursor.AddShape((prefix + e.name).c_str(), e.hotX, e.hotY, videoMemory);
    // The result is that of Start, so refused pictures do not show in it.
    return cursor.Start();
}

int RecreateMouseCursors(ICursorHost* host, bool threaded, platform::CDXMouse* mouse, bool small,
                         bool videoMemory) {
    // Nothing chosen before is carried over: the new cursor starts with shape 0, visible and not
    // frozen.
    GetMouseCursor().Shutdown();
    return CreateMouseCursors(host, threaded, mouse, small, videoMemory);
}
