/*
 * Shows the newest frame with the cursor on top through a second OpenGL context. Create makes and
 * probes that context, KeepFrame copies a frame into a shared texture on the main thread and sets
 * a fence, and Present waits on the fence, copies the texture to the window's back buffer, draws
 * the cursor as a textured quad and swaps. The two contexts share the texture and the fence but
 * not framebuffers or vertex arrays, so either side makes and deletes its own. EndThread has to
 * release the context on the cursor thread before the destructor deletes it.
 */
#include "platform/cursor_presenter.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/gl_program.h"

namespace platform {

namespace {

// Attribute locations 0 and 1 must match the pointers set in BindOnThread. In a 640x480 frame,
// pixel (320, 0) becomes clip position (0.0, 1.0), the middle of the top edge.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coordinate;
uniform vec2 frameSize;
out vec2 uv;
void main() {
    // Frame pixels, y down, to clip space.
    gl_Position = vec4(position.x / frameSize.x * 2.0 - 1.0, 1.0 - position.y / frameSize.y * 2.0, 0.0, 1.0);
    uv = coordinate;
}
)";

// Keeps the main context's bindings as the renderer left them.
class SavedBindings {
public:
    SavedBindings() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    }
    // Runs when KeepFrame returns, so the renderer finds its two framebuffers and its 2D texture
    // bound as before the copy.
    ~SavedBindings() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    }
    SavedBindings(const SavedBindings&) = delete;
    SavedBindings& operator=(const SavedBindings&) = delete;

private:
    GLint draw_ = 0, read_ = 0, texture_ = 0;
};

} // namespace

std::unique_ptr<CursorPresenter> CursorPresenter::Create(DisplayWindow& main, void* targetWindow,
                                                         std::string* error) {
    SDL_Window* target = static_cast<SDL_Window*>(targetWindow);
    if (!target) {
        if (error)
            *error = "no window";
        return nullptr;
    }
    // The new context shares objects with whichever context is current when it is made, so main
    // has to be current here.
    main.MakeCurrent();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = SDL_GL_CreateContext(target);
    // SDL keeps this attribute for later contexts too; clearing it stops them from sharing by
    // accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Making the context made it current here; the main one comes back.
    main.MakeCurrent();
    if (!context) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    // Some systems let only one thread at a time draw to a window: find out
    // now, on a thread of its own, rather than on the cursor's.
    bool usable = false;
    std::string reason;
    // The probe releases the context before it ends, since a context can be current on just one
    // thread at a time. SDL keeps its error text per thread, so the reason is copied inside the
    // probe; the join makes both results ready to read.
    std::thread probe([&] {
        usable = SDL_GL_MakeCurrent(target, context) == 0;
        if (usable)
            SDL_GL_MakeCurrent(target, nullptr);
        else
            reason = SDL_GetError();
    });
    probe.join();
    if (!usable) {
        SDL_GL_DeleteContext(context);
        main.MakeCurrent();
        if (error)
            *error = reason;
        return nullptr;
    }
    std::unique_ptr<CursorPresenter> presenter(new CursorPresenter());
    presenter->main_ = &main;
    presenter->target_ = target;
    presenter->context_ = context;
    return presenter;
}

CursorPresenter::~CursorPresenter() {
    // The fence, framebuffer and texture below are deleted in main's context, so the DisplayWindow
    // must outlive the presenter.
    main_->MakeCurrent();
    if (fence_)
        glDeleteSync(static_cast<GLsync>(fence_));
    if (keepFramebuffer_)
        glDeleteFramebuffers(1, &keepFramebuffer_);
    if (keptTexture_)
        glDeleteTextures(1, &keptTexture_);
    if (context_)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    main_->MakeCurrent();
}

// Copies on the GPU, without reading pixels back. The texture is allocated again only when the
// frame's size changes; its name and its place in keepFramebuffer_ stay the same.
bool CursorPresenter::KeepFrame(const Surface& frame, int x, int y) {
    if (frame.GetKind() != Surface::Kind::Framebuffer || frame.Width() <= 0 || frame.Height() <= 0)
        return false;
    main_->MakeCurrent();
    SavedBindings saved;
    const int w = frame.Width(), h = frame.Height();
    if (!keptTexture_ || w != keptWidth_ || h != keptHeight_) {
        if (!keptTexture_)
            glGenTextures(1, &keptTexture_);
        glBindTexture(GL_TEXTURE_2D, keptTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!keepFramebuffer_)
            glGenFramebuffers(1, &keepFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keepFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, keptTexture_, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.Framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keepFramebuffer_);
    // Both sides hold their rows bottom up, so the copy needs no flip.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (fence_)
        glDeleteSync(static_cast<GLsync>(fence_));
    // The fence marks the end of the copy in the command stream. The flush sends it to the GPU;
    // without it the other context could wait on a fence that was never submitted.
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    // HasFrame tests this width, so Present refuses to draw until a first copy has been issued.
    keptWidth_ = w;
    keptHeight_ = h;
    keptX_ = x;
    keptY_ = y;
    return glGetError() == GL_NO_ERROR;
}

// The first call makes the context current and builds the thread's objects; later calls return at
// once until EndThread clears bound_. A program that fails to link does not fail the call: Present
// then shows the frame without a cursor.
bool CursorPresenter::BindOnThread() {
    if (bound_)
        return true;
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(target_), static_cast<SDL_GLContext>(context_)) != 0)
        return false;
    bound_ = true;
    program_ = LinkProgram(kVertexShader, kCutOutFragmentShader);
    if (program_) {
        frameSizeUniform_ = glGetUniformLocation(program_, "frameSize");
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    }
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Room for four vertices of x, y, u and v: 64 bytes in all, 16 per vertex, with the texture
    // coordinate starting at byte 8.
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glGenFramebuffers(1, &readFramebuffer_);
    return true;
}

bool CursorPresenter::Present(const PixelView& picture, const void* pictureKey, const PixelRect& source,
                              int x, int y) {
    if (!HasFrame() || !BindOnThread())
        return false;
    // This makes the GPU wait for the copy, not the calling thread.
    if (fence_)
        glWaitSync(static_cast<GLsync>(fence_), 0, GL_TIMEOUT_IGNORED);
    SDL_Window* target = static_cast<SDL_Window*>(target_);
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(target, &windowWidth, &windowHeight);
    // GL counts rows from the window's bottom. With a window 768 high and a frame 480 high at y
    // 100, the frame's lower edge lies at 768 - 100 - 480 = 188.
    const int bottom = windowHeight - keptY_ - keptHeight_;

    // The frame as the main thread finished it, without the cursor.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    // Attaching again on each call lets this context see what the main one last wrote or
    // reallocated.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, keptTexture_, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glBlitFramebuffer(0, 0, keptWidth_, keptHeight_, keptX_, bottom, keptX_ + keptWidth_,
                      bottom + keptHeight_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

    // The cursor over it; GL clips what passes the frame's edges.
    const int pw = picture.width, ph = picture.height;
    // An empty picture or source part skips the cursor, but the frame is still shown.
    if (program_ && pw > 0 && ph > 0 && source.right > source.left && source.bottom > source.top) {
        // A new key gets a zero entry, and the reference lets glGenTextures fill it in the map. A
        // picture whose pixels change needs a new key to be uploaded again.
        GLuint& texture = pictures_[pictureKey];
        if (!texture) {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4);
            std::uint8_t* out = rgba.data();
            for (int py = 0; py < ph; ++py)
                for (int px = 0; px < pw; ++px) {
                    const std::uint32_t argb = UnpackColour(picture.format, picture.Get(px, py));
                    out[0] = static_cast<std::uint8_t>(argb >> 16);
                    out[1] = static_cast<std::uint8_t>(argb >> 8);
                    out[2] = static_cast<std::uint8_t>(argb);
                    out[3] = (argb & 0xFFFFFFu) ? 0xFF : 0; // black shows the frame
                    out += 4;
                }
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        const float left = float(x), top = float(y);
        const float right = left + float(source.right - source.left);
        const float lower = top + float(source.bottom - source.top);
        // Source columns 32 to 64 of a picture 256 wide give u from 0.125 to 0.25.
        const float u0 = float(source.left) / float(pw), u1 = float(source.right) / float(pw);
        // The picture's first row went up first: v grows downwards.
        const float v0 = float(source.top) / float(ph), v1 = float(source.bottom) / float(ph);
        const float quad[16] = {left,  top, u0, v0, left,  lower, u0, v1,
                                right, top, u1, v0, right, lower, u1, v1};
        // The viewport is the frame's rectangle, so the shader's frame pixels land on the matching
        // window pixels.
        glViewport(keptX_, bottom, keptWidth_, keptHeight_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glUseProgram(program_);
        glUniform2f(frameSizeUniform_, float(keptWidth_), float(keptHeight_));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(quad), quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // The wait for the vertical blank is the swap's; the main thread's own
    // swaps keep theirs.
    SDL_GL_SetSwapInterval(1);
    // Swapping leaves the back buffer undefined, which is why the whole frame is copied again for
    // every new cursor place.
    SDL_GL_SwapWindow(target);
    SDL_GL_SetSwapInterval(0);
    return glGetError() == GL_NO_ERROR;
}

void CursorPresenter::EndThread() {
    if (!bound_)
        return;
    for (auto& entry : pictures_)
        if (entry.second)
            glDeleteTextures(1, &entry.second);
    pictures_.clear();
    if (readFramebuffer_)
        glDeleteFramebuffers(1, &readFramebuffer_);
    if (vertexBuffer_)
        glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_)
        glDeleteVertexArrays(1, &vertexArray_);
    if (program_)
        glDeleteProgram(program_);
    readFramebuffer_ = vertexBuffer_ = vertexArray_ = program_ = 0;
    // Waits until the GPU has carried out this context's commands before it is let go.
    glFinish();
    // Leaves the context current on no thread, so the main thread can delete it.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(target_), nullptr);
    bound_ = false;
}

} // namespace platform
