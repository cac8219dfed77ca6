#include "ui/screen_fade.h"

#include "platform/clock.h"

std::uint32_t CScreenFade::Now() {
    return clock_ ? clock_->Now() : GetMillisecondTime();
}

void CScreenFade::Start(int milliseconds) {
    // A zero duration would divide by zero: it means black at once, so the
    // fade starts at full darkness with nothing left to move.
    if (milliseconds == 0) {
        rate_ = 0.0f;
        alpha_ = 255.0f;
    } else {
        rate_ = 255.0f / static_cast<float>(milliseconds);
        alpha_ = milliseconds > 0 ? 0.0f : 255.0f;
    }
    lastTime_ = Now();
    active_ = true;
}

int CScreenFade::Draw(IFadeCanvas& canvas) {
    if (!active_)
        return 1;
    if ((alpha_ < 255.0f && rate_ > 0.0f) || (alpha_ > 0.0f && rate_ < 0.0f)) {
        const std::uint32_t now = Now();
        alpha_ += static_cast<float>(now - lastTime_) * rate_;
        lastTime_ = now;
    }
    if (alpha_ > 255.0f)
        alpha_ = 255.0f;
    if (alpha_ < 0.0f) {
        active_ = false;
        return 1;
    }
    int x = 0, y = 0, width = 0, height = 0;
    canvas.GetViewport(x, y, width, height);
    const auto level = static_cast<std::uint32_t>(alpha_);
    canvas.SetZBufferEnabled(false);
    canvas.FillRect(x, y, width, height, level << 24);
    canvas.SetZBufferEnabled(true);
    return 1;
}
