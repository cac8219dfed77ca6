/*
 * Passes the credits screen's requests on to the program's shared systems. The sound and the
 * render device are looked up at the time of the call and may be absent, in which case the request
 * is dropped or a default is returned. The only state kept here is the background movie, whose
 * open_ flag decides whether frames and closing reach the player at all.
 */
#include "app/credits_host.h"

#include <ostream>

#include "app/app_facade.h"
#include "app/shell.h"
#include "app/shell_services.h"
#include "foundation/resource_pack.h"
#include "platform/text_render.h"
#include "render/d3d_visualizator.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "ui/mouse_cursor.h"
#include "world/world_facades.h"

float CAppCreditsHost::GetClientTime() {
    return GetShellClientFacade().GetClientTime();
}

void CAppCreditsHost::StopAllSounds() {
    if (IShellSound* sound = GetShellSystems().sound)
        sound->StopAll(true);
}

void CAppCreditsHost::SetCursorVisible(bool visible) {
    GetMouseCursor().SetVisible(visible);
}

void CAppCreditsHost::PlayMovieList(const std::string& list, bool clearScreen) {
    // Without a display (a program run that draws nothing) no movie plays.
    if (GetShellSystems().device == nullptr)
        return;
    ::PlayMovieList(list.c_str(), clearScreen, false, 1, 1);
}

bool CAppCreditsHost::GetFontSmoothing() {
    return platform::IsTextSmoothing();
}

void CAppCreditsHost::SetFontSmoothing(bool on) {
    platform::SetTextSmoothing(on);
}

// The name is appended to resourcesPath with no separator added, so the path has to end in one.
// The caller owns the pack and must expect null when it cannot be opened.
std::unique_ptr<CMappedResource> CAppCreditsHost::OpenPack(const std::string& name) {
    auto pack = std::make_unique<CMappedResource>();
    const std::string path = GetSettings().resourcesPath + name;
    // The pack is part of the data, but the credits do without it.
    if (!pack->TryOpenResource(path.c_str(), 0)) {
        ConsoleLog << "credits: " << name << ": " << pack->GetLastError() << std::endl;
        return nullptr;
    }
    return pack;
}

// Without a render device the answer is 0, and the matching setter does nothing.
std::uint32_t CAppCreditsHost::GetBackgroundColour() {
    CD3DVisualizator* device = GetRenderDevice();
    return device != nullptr ? device->GetClearColor() : 0;
}

void CAppCreditsHost::SetBackgroundColour(std::uint32_t colour) {
    if (CD3DVisualizator* device = GetRenderDevice())
        device->SetClearColor(colour);
}

std::string CAppCreditsHost::GetCdPath() {
    return GetSettings().cdRomPath;
}

bool CAppCreditsHost::OpenMovie(const std::string& path) {
    open_ = movie_.Open(path.c_str(), false);
    return open_;
}

// After a failed open or a close this returns false without touching the movie.
bool CAppCreditsHost::NextMovieFrame() {
    return open_ && movie_.NextFrame(false);
}

// Clearing open_ makes a second close harmless.
void CAppCreditsHost::CloseMovie() {
    if (open_)
        movie_.Close();
    open_ = false;
}

CAppCreditsHost& GetAppCreditsHost() {
    // Created on the first call and never deleted, so it stays usable while other statics are
    // being destroyed.
    static CAppCreditsHost* host = new CAppCreditsHost();
    return *host;
}
