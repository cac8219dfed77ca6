/*
 * Plays the credits frame by frame from Draw3D, which changes pages, advances the movie and leaves
 * once both have run out. A timed page is held by nextChange_, a scrolling one by its speed not
 * being 0. Init saves the font smoothing and background colour before changing them, and Release
 * puts them back. A click, a key or the last frame can all call End, and ended_ lets only the
 * first call act.
 */
#include "ui/screens/credits_screen.h"

#include <utility>

#include "foundation/resource_pack.h"
#include "ui/interface3d.h"

namespace {

constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;
constexpr int kSpaceKey = 32;
constexpr int kTitleFlags = CI3DSurface::kTransparent | CI3DSurface::kVisible;
constexpr int kCentred = 1;

} // namespace

CCreditsScreen::CCreditsScreen(CInterface3D* owner, ICreditsHost& host, std::string movieName, bool fromMenu)
    : CInterfaceScreen(owner), host_(host), movieName_(std::move(movieName)), fromMenu_(fromMenu) {}

void CCreditsScreen::Init() {
    IInterfaceShell* shell = owner_->GetShell();
    if (!fromMenu_)
        host_.StopAllSounds();
    host_.SetCursorVisible(false);
    host_.PlayMovieList(movieName_ + "fin", true);
    // With 0 here the first page comes up in the first Draw3D whose clock is above 0.
    nextChange_ = 0.0f;
    savedSmoothing_ = host_.GetFontSmoothing();
    host_.SetFontSmoothing(false);
    pack_ = host_.OpenPack(kPackName);
    // Without the pack or the script the list stays empty. The first NextPage then sets finished_,
    // and the movie alone decides when the screen ends.
    if (pack_) {
        int size = 0;
        if (void* data = pack_->OpenFile(kScriptName, &size)) {
            // The entries hold their own copies of the text, so the data can be given back right
            // after.
            entries_ = ReadCreditsScript(static_cast<const char*>(data),
                                         size > 0 ? static_cast<std::size_t>(size) : 0);
            pack_->CloseFile(data);
        }
    }
    current_ = 0;
    // The cast fits because the surface handed over is the one just made. The screen keeps plain
    // pointers to both panels.
    page_ = static_cast<CRichTextSurface*>(
        AddSurface(std::make_unique<CRichTextSurface>(owner_, kPageRect, &host_)));
    title_ = AddSurface(std::make_unique<CI3DSurface>(
        owner_, kTitleRect.left, kTitleRect.top, kTitleRect.right, kTitleRect.bottom, kTitleFlags, true));
    page_->Show(false, false);
    title_->Show(false, false);
    if (fromMenu_ && shell != nullptr)
        shell->SetPaused(false);
    savedBackground_ = host_.GetBackgroundColour();
    host_.SetBackgroundColour(0);
    host_.OpenMovie(host_.GetCdPath() + "Movies\\" + movieName_ + ".bik");
    finished_ = false;
    initialised_ = true;
}

void CCreditsScreen::NextPage() {
    // Stays 0 for a scrolling page, which leaves only its speed to hold it.
    nextChange_ = 0.0f;
    page_->Show(false, false);
    title_->Show(false, false);
    // Until the movie runs out, later frames come here again with the same result.
    if (current_ >= entries_.size()) {
        finished_ = true;
        return;
    }
    const CreditEntry& entry = entries_[current_];
    if (pack_)
        page_->LoadRtf(*pack_, entry.page);
    page_->StartScroll(0.0f, false);
    // A page 9000 twips high with a duration of 300 ticks scrolls at 30 twips per tick. Only
    // scrolling pages show their title.
    if (entry.scroll) {
        // The whole panel's height passes in the entry's duration; the reader
        // keeps every duration at 1 tick or more.
        const float speed =
            entry.duration > 0.0f ? static_cast<float>(page_->HeightTwips()) / entry.duration : 0.0f;
        page_->StartScroll(speed, true);
        // The title is drawn once, in the panel's own coordinates: 780 by 30 from its top left
        // corner.
        if (title_->GetDC() != nullptr) {
            title_->Clear();
            title_->DrawText(entry.title,
                             platform::PixelRect{0, 0, kTitleRect.right - kTitleRect.left,
                                                 kTitleRect.bottom - kTitleRect.top},
                             kTitleFont, kTitleColour, kCentred, true);
            title_->ReleaseDC();
        }
        title_->Show(true, false);
    } else {
        nextChange_ = host_.GetClientTime() + entry.duration;
    }
    page_->Show(true, false);
    ++current_;
}

int CCreditsScreen::Draw3D(CVisualizator* device) {
    if (ended_)
        return 1;
    // A page shown at tick 1000 for 200 ticks gives way once the clock is above 1200.
    if (host_.GetClientTime() > nextChange_ && page_->GetSpeed() == 0.0f)
        NextPage();
    // NextMovieFrame comes first in the test so that the movie advances on every frame, not just
    // after the last page. If the movie ends first, the pages carry on.
    if (!host_.NextMovieFrame() && finished_) {
        host_.CloseMovie();
        host_.PlayMovieList(movieName_ + "fout", false);
        // Stays off until Release turns it on again.
        owner_->screensVisible = false;
        End();
        return 1;
    }
    return CInterfaceScreen::Draw3D(device);
}

void CCreditsScreen::End() {
    if (ended_)
        return;
    // Set before the owner or shell is called, so a call that leads back here does nothing.
    ended_ = true;
    if (fromMenu_) {
        owner_->RequestPop(kBackToMenu);
    } else if (IInterfaceShell* shell = owner_->GetShell()) {
        shell->QuitNetworkGame();
    }
}

void CCreditsScreen::OnCommand(int /*code*/) {
    host_.CloseMovie();
}

void CCreditsScreen::OnLButtonDown(int /*buttons*/, int /*x*/, int /*y*/) {
    End();
}

void CCreditsScreen::OnKeyDown(int key, int /*repeatCount*/, int /*keyFlags*/) {
    if (key == kEnterKey || key == kEscapeKey || key == kSpaceKey)
        End();
}

void CCreditsScreen::Release() {
    entries_.clear();
    // Without a matching Init there are no saved values to put back, so a second Release must stop
    // here.
    if (!initialised_)
        return;
    initialised_ = false;
    // An early end leaves the movie open.
    host_.CloseMovie();
    host_.SetFontSmoothing(savedSmoothing_);
    host_.SetBackgroundColour(savedBackground_);
    owner_->screensVisible = true;
    host_.SetCursorVisible(true);
}
