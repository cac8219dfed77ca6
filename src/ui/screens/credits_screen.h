// The credits: an opening movie list, then a movie in the background while
// the pages of "credits.scr" (rich-text documents in "outro.res") show over
// it one after another, timed or scrolling, then a closing movie list. The
// server opens it at the end of the game (screen id 8, movie "Crdt"); the
// main menu's credits button opens it with movie "Titles".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/interface_screen.h"
#include "ui/rich_text_surface.h"
#include "ui/screens/credits_script.h"

class CMappedResource;

// What the credits need outside the interface: sound, cursor, movies, the
// render device's background, the text layer's smoothing and the clock.
class ICreditsHost : public IClientTimeSource {
public:
    // Every sound, the music stream included, and the music system's music.
    virtual void StopAllSounds() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // The movie list of "config\movie.ini" named `list`.
    virtual void PlayMovieList(const std::string& list, bool clearScreen) = 0;
    // Smoothing of the text the credits' panels draw.
    virtual bool GetFontSmoothing() = 0;
    virtual void SetFontSmoothing(bool on) = 0;
    // The pack `name` in the resource folder; null when it cannot be opened.
    virtual std::unique_ptr<CMappedResource> OpenPack(const std::string& name) = 0;
    virtual std::uint32_t GetBackgroundColour() = 0;
    virtual void SetBackgroundColour(std::uint32_t colour) = 0;
    // The game's CD folder, ending in a backslash.
    virtual std::string GetCdPath() = 0;
    // The background movie; NextMovieFrame is false once no frame is left
    // (or no movie is open).
    virtual bool OpenMovie(const std::string& path) = 0;
    virtual bool NextMovieFrame() = 0;
    virtual void CloseMovie() = 0;
};

class CCreditsScreen : public CInterfaceScreen {
public:
    static constexpr const char* kPackName = "outro.res";
    static constexpr const char* kScriptName = "credits.scr";
    // The code the main menu gets when credits opened from it end.
    static constexpr int kBackToMenu = static_cast<int>(0xCCCCCCCCu);
    static constexpr std::uint32_t kTitleColour = 0xFEFEFE;
    static constexpr int kTitleFont = 2;
    static inline const platform::PixelRect kPageRect{10, 150, 790, 450};
    static inline const platform::PixelRect kTitleRect{10, 110, 790, 140};

    // `host` must outlive the screen.
    CCreditsScreen(CInterface3D* owner, ICreditsHost& host, std::string movieName, bool fromMenu);

    void Init() override;
    void Release() override;
    int Draw3D(CVisualizator* device) override;
    void OnCommand(int code) override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    const std::vector<CreditEntry>& GetEntries() const { return entries_; }
    std::size_t GetCurrentEntry() const { return current_; }
    float GetNextChange() const { return nextChange_; }
    bool IsFinished() const { return finished_; }
    bool HasEnded() const { return ended_; }
    CRichTextSurface* GetPagePanel() const { return page_; }
    CI3DSurface* GetTitlePanel() const { return title_; }

private:
    void NextPage();
    // Back to the menu: from the menu by the pop code, else through the game
    // flow. Once only.
    void End();

    ICreditsHost& host_;
    std::string movieName_;
    bool fromMenu_;
    std::unique_ptr<CMappedResource> pack_;
    std::vector<CreditEntry> entries_;
    std::size_t current_ = 0;
    CRichTextSurface* page_ = nullptr;
    CI3DSurface* title_ = nullptr;
    float nextChange_ = 0.0f;
    bool savedSmoothing_ = false;
    std::uint32_t savedBackground_ = 0;
    bool finished_ = false;
    bool ended_ = false;
    bool initialised_ = false;
};
