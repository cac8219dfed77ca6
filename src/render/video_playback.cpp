/*
 * Shows movies by copying each decoded frame into an offscreen surface and blitting that to the
 * screen. The loading movie lives in globals, opens on the first stage shown and advances by stage
 * number, while PlayMovie runs its own message loop and CBinkVideo leaves the pacing of calls to
 * its owner. They reach display, cursor and sound through one installed host and open files
 * through one replaceable source. Whoever opens a movie hides the cursor, and the matching close
 * saves the background under it before or without showing it again, so opens and closes must pair
 * up.
 */
#include "render/video_playback.h"

#include <algorithm>

#include "services/settings.h"
#include "foundation/error_report.h"
#include "platform/clock.h"
#include "platform/movie_decoder.h"
#include "platform/window_messages.h"
#include "render/dx_lock.h"

namespace {

// The platform decoder seen as a movie with frames counted from 1.
class CDecodedMovie : public IMovie {
public:
    explicit CDecodedMovie(std::unique_ptr<platform::MovieDecoder> decoder) : decoder_(std::move(decoder)) {
        double fps = decoder_->FramesPerSecond();
        // Milliseconds per frame: 25 frames a second gives 40. A decoder that reports no rate gets
        // 66, about 15 a second.
        interval_ = fps > 0 ? 1000.0 / fps : 66.0;
    }
    int Width() override { return decoder_->Width(); }
    int Height() override { return decoder_->Height(); }
    int FrameCount() override { return decoder_->FrameCount(); }
    int CurrentFrame() override { return current_; }
    int LastDecodedFrame() override { return lastDecoded_; }
    void DoFrame() override {
        // The decoder counts frames from 0, the movie from 1. On failure the last decoded number
        // jumps to the end, which is what StepLoadingMovie and CBinkVideo::NextFrame test to stop.
        if (decoder_->DecodeFrame(current_ - 1))
            lastDecoded_ = current_;
        else
            lastDecoded_ = FrameCount(); // an unreadable rest counts as the end
        shownAt_ = GetMillisecondTime();
        shown_ = true;
    }
    void CopyToBuffer(const platform::PixelView& target) override { decoder_->CopyFrame(target); }
    void NextFrame() override {
        if (current_ < FrameCount())
            ++current_;
    }
    bool Wait() override {
        // Before the first frame there is no time to measure from, so that frame is due at once.
        if (!shown_)
            return false;
        // Unsigned subtraction stays right when the millisecond count wraps: 0x10 - 0xFFFFFFF0 is
        // 32.
        std::uint32_t since = GetMillisecondTime() - shownAt_;
        return since < interval_;
    }
    // StepLoadingMovie asks for current + 1 even on the last frame; the clamp keeps it there.
    void Goto(int frame) override { current_ = std::clamp(frame, 1, FrameCount()); }
    void SetVolume(float volume) override { decoder_->EnableSound(volume); }

private:
    std::unique_ptr<platform::MovieDecoder> decoder_;
    int current_ = 1;
    int lastDecoded_ = 0;
    double interval_;
    std::uint32_t shownAt_ = 0;
    bool shown_ = false;
};

class CDecoderSource : public IMovieSource {
public:
    std::unique_ptr<IMovie> Open(const std::string& path, bool sound) override {
        std::string error;
        std::unique_ptr<platform::MovieDecoder> decoder = platform::MovieDecoder::Open(path, &error);
        if (!decoder)
            return nullptr;
        // Agrees with the SetVolume call that follows each open here, since MovieVolume is also 0
        // while audio is off.
        if (!sound)
            decoder->EnableSound(0.0f);
        return std::make_unique<CDecodedMovie>(std::move(decoder));
    }
};

CDecoderSource g_decoderSource;
// Not owned, and not null: SetMovieSource falls back to the platform decoder. An installed source
// must outlive its use.
IMovieSource* g_source = &g_decoderSource;
IMovieHost* g_host = nullptr;

// The loading movie.
std::unique_ptr<IMovie> g_loadingMovie;
CDXRef<CDXDirectDrawSurface> g_loadingSurface;
platform::PixelRect g_loadingRect;
const char* g_loadingName = "progres.bik";
bool g_loadingSuppressed = false;

// The movie surface for a w x h movie.
CDXRef<CDXDirectDrawSurface> MakeMovieSurface(CDXDirectDraw* dd, int w, int h) {
    CDXRef<CDXDirectDrawSurface> surface(new CDXDirectDrawSurface());
    // A nonzero drawing target goes straight to the offscreen creation call; otherwise video
    // memory is tried first.
    if (GetSettings().drawingTarget != 0) {
        surface->CreateDDSurfaceOffscreen(dd, w, h);
        return surface;
    }
    platform::SurfaceDesc desc;
    desc.flags = platform::kDescCaps | platform::kDescWidth | platform::kDescHeight;
    desc.width = w;
    desc.height = h;
    desc.caps = platform::kCapsVideoMemory | platform::kCapsOffscreenPlain;
    try {
        surface->CreateDDSurface(dd, desc);
    } catch (const CDXException&) {
        // A new surface object replaces the one whose creation failed, so the second attempt
        // starts with no leftover state.
        surface.Reset(new CDXDirectDrawSurface());
        surface->CreateDDSurfaceOffscreen(dd, w, h);
    }
    return surface;
}

// Decodes the current frame into the movie surface.
void CopyFrameToSurface(IMovie& movie, CDXDirectDrawSurface& surface) {
    platform::Surface* s = surface.GetSurface();
    platform::PixelView view;
    {
        // The inner scope holds the display lock while the pixels are locked and written, and
        // releases it before Unlock.
        CDXLock lock;
        if (s->Lock(nullptr, platform::kLockWait | platform::kLockWriteOnly, &view, nullptr) != 0)
            ReportError("Can't lock surface.\n");
        movie.CopyToBuffer(view);
    }
    if (s->Unlock() != 0)
        ReportError("Can't unlock surface.\n");
}

void BlitMovie(CDXDirectDrawSurface& movieSurface, CDXDirectDrawSurface* target,
               const platform::PixelRect& rect) {
    if (!target || target == &movieSurface)
        return;
    CDXLock lock;
    target->GetSurface()->Blit(&rect, *movieSurface.GetSurface(), nullptr, false);
}

// The setting is a percentage: 35 gives 0.35, and 150 is held to 1.
float MovieVolume() {
    const CSettings& s = GetSettings();
    return s.audio != 0 ? std::clamp(s.audioStreaming, 0, 100) / 100.0f : 0.0f;
}

// Adds no separator, so the folder must already end in one.
std::string Join(const std::string& folder, const char* name) {
    return folder + name;
}

} // namespace

void SetMovieSource(IMovieSource* source) {
    g_source = source ? source : &g_decoderSource;
}
IMovieSource& GetMovieSource() {
    return *g_source;
}
void SetMovieHost(IMovieHost* host) {
    g_host = host;
}
IMovieHost* GetMovieHost() {
    return g_host;
}

// Centres the movie unscaled: 640 x 480 in 1024 x 768 gives left 192, top 144. A movie wider than
// the view overhangs both sides: 800 in 640 gives left -80, right 720.
platform::PixelRect MovieRectOwnSize(int w, int h, int vw, int vh) {
    platform::PixelRect r;
    r.left = (vw - w) / 2;
    r.top = (vh - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

// Fills the width and lets the height follow the movie's shape. For 640 x 272 in 1024 x 768, s is
// 435 after truncation, top 166 and bottom 601. A tall movie can give a negative top.
platform::PixelRect MovieRectScaled(int w, int h, int vw, int vh) {
    platform::PixelRect r;
    r.left = 0;
    r.right = vw;
    int s =
        w > 0 ? static_cast<int>(static_cast<float>(h) / static_cast<float>(w) * static_cast<float>(vw)) : 0;
    r.top = (vh - s) / 2;
    r.bottom = r.top + s;
    return r;
}

// Only the pointer is kept, so the string must live on, as a literal does. A movie already open is
// not changed; the name counts at the next open.
void SetLoadingMovieName(const char* name) {
    g_loadingName = name;
}
const char* GetLoadingMovieName() {
    return g_loadingName;
}
void SetLoadingMovieSuppressed(bool suppressed) {
    g_loadingSuppressed = suppressed;
}

void ShowLoadingMovie(int stage) {
    if (!g_host)
        return;
    // Ticked before the suppression and display tests, so the network is served during a long load
    // even when no movie is shown.
    g_host->NetworkTick();
    if (g_loadingSuppressed)
        return;
    CDXDirectDraw* dd = g_host->GetDirectDraw();
    if (!dd)
        return;
    // Hidden before the open is tried, so the cursor stays hidden even if that fails, until
    // CloseLoadingMovie.
    g_host->SetCursorVisible(false);
    // The surface marks the movie as open. A failed open leaves it null, so the next stage tries
    // again.
    if (!g_loadingSurface) {
        std::string path = Join(g_host->GetWorkPath() + "Movies\\", g_loadingName);
        // Its sound plays, as every movie's does, while "Audio" is on, at
        // the movies' volume; it ends when the movie closes.
        g_loadingMovie = g_source->Open(path, GetSettings().audio != 0);
        if (!g_loadingMovie) {
            DebugTrace("Can't open video file \"%s\"\n", path.c_str());
            return;
        }
        g_loadingMovie->SetVolume(MovieVolume());
        g_loadingSurface = MakeMovieSurface(dd, g_loadingMovie->Width(), g_loadingMovie->Height());
        // Taken once at opening and used as the blit target for the whole load; the movie covers
        // the viewport whatever its own shape.
        g_loadingRect = dd->GetViewport();
        g_host->SaveCursorBackground(true);
    }
    if (!g_loadingMovie)
        return;
    // With 10 frames, stage 2 has target 3: a fresh movie decodes frames 1 and 2 and stops on 3.
    // Calling stage 2 again decodes nothing, and the blit below just repeats the picture.
    StepLoadingMovie(*g_loadingMovie, stage,
                     [] { CopyFrameToSurface(*g_loadingMovie, *g_loadingSurface.Get()); });
    g_host->LockCursor();
    BlitMovie(*g_loadingSurface.Get(), dd->GetPrimarySurface(), g_loadingRect);
    g_host->PresentPrimary();
    // The blit changed the pixels under the cursor, so the saved background is renewed before the
    // cursor is unlocked.
    g_host->SaveCursorBackground(true);
    g_host->UnlockCursor();
}

// Dropping the surface lets the next ShowLoadingMovie open afresh. The cursor is shown even if no
// movie is open, because ShowLoadingMovie hides it before trying.
void CloseLoadingMovie() {
    g_loadingMovie.reset();
    g_loadingSurface.Reset(nullptr);
    if (g_host)
        g_host->SetCursorVisible(true);
}

// Leaves the host alone, unlike CloseLoadingMovie, so the cursor is not touched.
void ReleaseLoadingMovie() {
    g_loadingMovie.reset();
    g_loadingSurface.Reset(nullptr);
}

// The surface's last result is updated only when a fill was tried; without a surface the generic
// error is just returned.
DisplayResult FillSurfaceRect(CDXDirectDrawSurface& surface, const platform::PixelRect& rect,
                              std::uint32_t colour) {
    CDXLock lock;
    platform::Surface* s = surface.GetSurface();
    if (!s)
        return platform::kDisplayGeneric;
    DisplayResult r = s->Fill(&rect, colour);
    surface.SetLastResult(r);
    return r;
}

// Each early exit returns true, so a movie that is switched off or cannot be opened looks to the
// caller like one that ended normally. A frameTime of 0 leaves the pace to the movie's own Wait;
// any other value is a fixed number of milliseconds per frame.
bool PlayMovie(const char* fileName, std::uint32_t frameTime, bool keysEnd, bool keysAdvance, bool clearFirst,
               bool stopSounds, bool /*useFourCC*/) {
    // No surface here takes a FOURCC format, so every movie is shown by blits.
    const CSettings& settings = GetSettings();
    if (settings.video == 0)
        return true;
    if (!g_host)
        return true;
    CDXDirectDraw* dd = g_host->GetDirectDraw();
    if (!dd)
        return true;
    if (stopSounds)
        g_host->StopAllSounds();
    std::unique_ptr<IMovie> movie = g_source->Open(fileName, settings.audio != 0);
    if (!movie) {
        DebugTrace("Can't open (or bad format) video file %s.\n", fileName);
        return true;
    }
    movie->SetVolume(MovieVolume());
    g_host->SetCursorVisible(false);
    const platform::PixelRect& viewport = dd->GetViewport();
    if (clearFirst && dd->GetPrimarySurface()) {
        FillSurfaceRect(*dd->GetPrimarySurface(), viewport, 0);
        g_host->ClearDevice();
    }
    CDXRef<CDXDirectDrawSurface> surface = MakeMovieSurface(dd, movie->Width(), movie->Height());
    int vw = viewport.Width(), vh = viewport.Height();
    platform::PixelRect rect = settings.video == 2
                                   ? MovieRectScaled(movie->Width(), movie->Height(), vw, vh)
                                   : MovieRectOwnSize(movie->Width(), movie->Height(), vw, vh);
    // The rectangle was computed relative to the viewport; this moves it to surface coordinates.
    rect.left += viewport.left;
    rect.right += viewport.left;
    rect.top += viewport.top;
    rect.bottom += viewport.top;

    if (frameTime != 0)
        g_host->SetQuitAllowed(false);
    // Dated back by one frame time so that the first frame is due immediately.
    std::uint32_t lastFrame = GetMillisecondTime() - frameTime;
    bool aborted = false;
    bool framesRemain = true;
    platform::MessageQueue& queue = platform::GetMessageQueue();
    for (;;) {
        platform::WindowMessage msg;
        // Each message handled returns to the top of the loop, so frames advance only once the
        // queue is empty.
        if (queue.TryGet(&msg)) {
            if (msg.message == platform::kMsgKeyDown &&
                (msg.wParam == platform::kVkEscape || msg.wParam == platform::kVkSpace)) {
                // Escape and Space both end the movie, but only Escape sets aborted and so makes
                // the result false. When keysEnd is set, keysAdvance has no effect.
                if (keysEnd) {
                    aborted = msg.wParam == platform::kVkEscape;
                    break;
                }
                // Dating the last frame back two frame times makes the next one due at once: with
                // 100, the elapsed time is already at least 200. With frameTime 0 this changes
                // nothing, since Wait decides.
                if (keysAdvance)
                    lastFrame = GetMillisecondTime() - 2 * frameTime;
            } else if (msg.message == platform::kMsgActivate || msg.message == platform::kMsgDestroy) {
                // The window system delivers these straight to the window, never
                // through the input the movie drops.
                g_host->HandleWindowMessage(msg);
            }
            continue; // paint needs nothing here; other input is dropped
        }
        if (framesRemain) {
            if (frameTime != 0) {
                if (GetMillisecondTime() - lastFrame < frameTime) {
                    // Waits briefly instead of spinning, then looks for messages again.
                    queue.Wait(1);
                    continue;
                }
            } else if (movie->Wait()) {
                queue.Wait(1);
                continue;
            }
            movie->DoFrame();
            CopyFrameToSurface(*movie, *surface.Get());
            BlitMovie(*surface.Get(), dd->GetPrimarySurface(), rect);
            g_host->PresentPrimary();
            // Must be read before NextFrame, which stays on the last frame and so could not tell
            // that it has been shown.
            bool last = movie->CurrentFrame() >= movie->FrameCount();
            if (!last)
                movie->NextFrame();
            else
                framesRemain = false;
            lastFrame = GetMillisecondTime();
        } else {
            // With a fixed pace the last picture keeps its full frame time; otherwise the loop
            // ends as soon as the queue is empty.
            if (frameTime == 0 || GetMillisecondTime() - lastFrame >= frameTime)
                break;
            queue.Wait(1);
        }
    }
    movie.reset();
    surface.Reset(nullptr);
    // Restored on every way out of the loop, whether or not it was forbidden above.
    g_host->SetQuitAllowed(true);
    g_host->SaveCursorBackground(true);
    g_host->SetCursorVisible(true);
    return !aborted;
}

CBinkVideo::~CBinkVideo() {
    Close();
}

// Lets go of any earlier movie first, so a failed open leaves the object empty and NextFrame
// returns false.
bool CBinkVideo::Open(const char* fileName, bool stopSounds) {
    movie_.reset();
    surface_.Reset(nullptr);
    const CSettings& settings = GetSettings();
    if (settings.video == 0 || !g_host)
        return false;
    CDXDirectDraw* dd = g_host->GetDirectDraw();
    if (!dd)
        return false;
    if (stopSounds)
        g_host->StopAllSounds();
    movie_ = g_source->Open(fileName, settings.audio != 0);
    if (!movie_) {
        DebugTrace("Can't open (or bad format) video file %s.\n", fileName);
        return false;
    }
    movie_->SetVolume(MovieVolume());
    g_host->SetCursorVisible(false);
    surface_ = MakeMovieSurface(dd, movie_->Width(), movie_->Height());
    const platform::PixelRect& v = dd->GetViewport();
    rect_ = settings.video == 2 ? MovieRectScaled(movie_->Width(), movie_->Height(), v.Width(), v.Height())
                                : MovieRectOwnSize(movie_->Width(), movie_->Height(), v.Width(), v.Height());
    return true;
}

// Decodes only when the next frame is due but blits on each call, so a caller that redraws its
// screen faster than the movie runs still gets the current picture. Presenting is left to the
// caller.
bool CBinkVideo::NextFrame(bool toFront) {
    if (GetSettings().video == 0 || !movie_ || !g_host)
        return false;
    CDXDirectDraw* dd = g_host->GetDirectDraw();
    if (!dd)
        return false;
    if (!movie_->Wait()) {
        movie_->DoFrame();
        CopyFrameToSurface(*movie_, *surface_.Get());
        movie_->NextFrame();
    }
    BlitMovie(*surface_.Get(), toFront ? dd->GetPrimarySurface() : dd->GetRenderSurface(), rect_);
    // The call that decodes the last frame blits it and already returns false: of 10 frames, the
    // tenth gives 10 < 10.
    return movie_->LastDecodedFrame() < movie_->FrameCount();
}

void CBinkVideo::Close() {
    // Noted before the reset so that a second Close, or the destructor after a Close, does not
    // show the cursor again.
    bool hadMovie = movie_ != nullptr;
    movie_.reset();
    surface_.Reset(nullptr);
    if (hadMovie && g_host) {
        g_host->SaveCursorBackground(true);
        g_host->SetCursorVisible(true);
    }
}
