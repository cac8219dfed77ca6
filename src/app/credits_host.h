// What the credits screen reaches in the program: the sound system, the
// software cursor, the movie lists and the background movie, the render
// device's clear colour, the text layer's smoothing and the client's clock.
#pragma once

#include "render/video_playback.h"
#include "ui/screens/credits_screen.h"

class CAppCreditsHost : public ICreditsHost {
public:
    float GetClientTime() override;
    void StopAllSounds() override;
    void SetCursorVisible(bool visible) override;
    void PlayMovieList(const std::string& list, bool clearScreen) override;
    bool GetFontSmoothing() override;
    void SetFontSmoothing(bool on) override;
    std::unique_ptr<CMappedResource> OpenPack(const std::string& name) override;
    std::uint32_t GetBackgroundColour() override;
    void SetBackgroundColour(std::uint32_t colour) override;
    std::string GetCdPath() override;
    bool OpenMovie(const std::string& path) override;
    bool NextMovieFrame() override;
    void CloseMovie() override;

private:
    CBinkVideo movie_;
    bool open_ = false;
};

CAppCreditsHost& GetAppCreditsHost();
