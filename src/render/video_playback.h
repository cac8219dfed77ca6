// Movies: the loading-progress movie whose frames stand for the stages of a
// long load, PlayMovie which plays a movie full screen until it ends or is
// skipped, and CBinkVideo through which a screen advances a movie one frame
// per call. Frames are decoded into a movie surface and blitted to the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pixel_surface.h"
#include "platform/window_messages.h"
#include "render/dx_direct_draw.h"

// One open movie, frames counted from 1.
class IMovie {
public:
    virtual ~IMovie() = default;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual int FrameCount() = 0;
    // The frame that DoFrame decodes next.
    virtual int CurrentFrame() = 0;
    // The number of the frame decoded last, 0 before any.
    virtual int LastDecodedFrame() = 0;
    virtual void DoFrame() = 0;
    // Copies the decoded frame into locked surface memory.
    virtual void CopyToBuffer(const platform::PixelView& target) = 0;
    virtual void NextFrame() = 0;
    // True while it is too early for the next frame.
    virtual bool Wait() = 0;
    virtual void Goto(int frame) = 0;
    // 0..1; 0 silences the movie.
    virtual void SetVolume(float volume) = 0;
};

class IMovieSource {
public:
    virtual ~IMovieSource() = default;
    // Null when the file cannot be opened or read.
    virtual std::unique_ptr<IMovie> Open(const std::string& path, bool sound) = 0;
};
// Tests install their own source; null restores the decoder of the platform.
void SetMovieSource(IMovieSource* source);
IMovieSource& GetMovieSource();

// What movie playback needs of the rest of the game: the display, the
// network tick, the cursor, the quit flag and the sound. The shell installs
// it at start-up; without one, movies do nothing.
class IMovieHost {
public:
    virtual ~IMovieHost() = default;
    // The display layer, or null while there is none.
    virtual CDXDirectDraw* GetDirectDraw() = 0;
    virtual std::string GetWorkPath() = 0;
    virtual void NetworkTick() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void SaveCursorBackground(bool fromPrimary) = 0;
    virtual void LockCursor() = 0;
    virtual void UnlockCursor() = 0;
    virtual void SetQuitAllowed(bool allowed) = 0;
    virtual void StopAllSounds() = 0;
    // Clears the render device's target.
    virtual void ClearDevice() = 0;
    // Shows what was drawn to the primary surface.
    virtual void PresentPrimary() = 0;
    // Window messages a movie does not consume itself but that must not be
    // lost (activation, the window's destruction).
    virtual void HandleWindowMessage(const platform::WindowMessage& message) = 0;
};
void SetMovieHost(IMovieHost* host);
IMovieHost* GetMovieHost();

// Destination rectangles relative to a viewport of vw x vh for a w x h movie.
platform::PixelRect MovieRectOwnSize(int w, int h, int vw, int vh);
platform::PixelRect MovieRectScaled(int w, int h, int vw, int vh);

// The stage stepping of the loading movie: decodes frames (copyFrame after
// each decode) until the current frame reaches stage + 1 (at most the last).
template <class CopyFrame> void StepLoadingMovie(IMovie& movie, int stage, CopyFrame copyFrame) {
    int count = movie.FrameCount();
    int target = (stage < count - 1 ? stage : count - 1) + 1;
    do {
        int current = movie.CurrentFrame();
        if (current >= target && current != 1)
            break;
        movie.DoFrame();
        copyFrame();
        movie.Goto(current + 1);
    } while (movie.LastDecodedFrame() != count);
}

// The loading-progress movie's name: one of "Progres.bik", "progres.bik",
// "progres1.bik" ... "progres4.bik"; "progres.bik" at start.
void SetLoadingMovieName(const char* name);
const char* GetLoadingMovieName();
// Set while an extra map-object file loads during play: no movie then.
void SetLoadingMovieSuppressed(bool suppressed);

void ShowLoadingMovie(int stage);
void CloseLoadingMovie();
// Lets go of a loading movie still open at shutdown, before the display goes.
void ReleaseLoadingMovie();

// Plays a movie full screen. Returns false only when the player ended it with
// Escape.
bool PlayMovie(const char* fileName, std::uint32_t frameTime, bool keysEnd, bool keysAdvance, bool clearFirst,
               bool stopSounds, bool useFourCC);

// A colour fill of a rectangle of a surface under the display lock.
DisplayResult FillSurfaceRect(CDXDirectDrawSurface& surface, const platform::PixelRect& rect,
                              std::uint32_t colour);

class CBinkVideo {
public:
    CBinkVideo() = default;
    ~CBinkVideo();
    CBinkVideo(const CBinkVideo&) = delete;
    CBinkVideo& operator=(const CBinkVideo&) = delete;

    bool Open(const char* fileName, bool stopSounds);
    // True while frames remain.
    bool NextFrame(bool toFront);
    void Close();

    const platform::PixelRect& GetRect() const { return rect_; }

private:
    CDXRef<CDXDirectDrawSurface> surface_;
    platform::PixelRect rect_;
    std::unique_ptr<IMovie> movie_;
};
