#include "app/app_interface.h"

#include "app/slot_screens.h"

#include <algorithm>

#include "app/app_facade.h"
#include "app/app_main_menu.h"
#include "app/credits_host.h"
#include "app/game_flow.h"
#include "app/journey_requests.h"
#include "app/shell.h"
#include "app/shell_lobby.h"
#include "app/shell_worlds.h"
#include "app/slot_screens.h"
#include "app/tutorial_host.h"
#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "mapobjects/map_object_manager.h"
#include "net/game_client_session.h"
#include "net/lobby_objects.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "players/game_data.h"
#include "players/party.h"
#include "render/camera.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "render/dx_lock.h"
#include "render/screenshot.h"
#include "services/debug_info.h"
#include "services/key_bindings.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/camp/camp_screen.h"
#include "ui/ingame/client_battle_world.h"
#include "ui/ingame/client_minimap_world.h"
#include "ui/mouse_cursor.h"
#include "ui/screens/credits_screen.h"
#include "ui/screens/escape_menu_screen.h"
#include "ui/screens/message_box_screen.h"
#include "ui/screens/quest_screen.h"
#include "ui/screens/save_load_screen.h"
#include "ui/screens/tutorial_screen.h"
#include "ui/stand_in_screens.h"
#include "world/world_client.h"
#include "world/world_client_graphics.h"
#include "world/world_map_list.h"
#include "world/world_server.h"

namespace {

// The camp's view of the running game: the local party of the client world,
// the game data's traders, the shell's pause and the interface's sounds.
class CAppCampHost : public ICampHost {
public:
    explicit CAppCampHost(CAppInterface& ui, CInterface3D& manager) : ui_(ui), manager_(manager) {}

    bool IsNetworkGame() const override { return ui_.IsNetworkGame(); }
    bool IsPaused() const override { return ui_.IsPaused(); }
    void SetPaused(bool paused) override { ui_.SetPaused(paused); }
    CParty* GetParty() override { return GetShellClientFacade().GetParty(); }
    float GetVar(const std::string& name) override { return GetShellClientFacade().GetVar(name); }
    CTrader* FindTrader(int id) override { return GetGameData().FindTrader(id); }
    bool IsHumanHero(const CHeroRecord& hero) override {
        CMapObjectManager* objects = GetClientWorld().GetMapObjectManager();
        return objects != nullptr && objects->GetUnitPrototypeKind(hero.unitType) == mapobjectkind::kUnit;
    }
    void LeaveCamp() override { GetShellClientFacade().ReturnToWorld(); }
    void PlaySound(const char* name) override { manager_.PlaySound(name, false); }
    void Log(const std::string& line) override { ui_.LogLine(line); }
    CTextManager* GetTexts() override { return GetClientWorld().GetTextManager(); }
    bool AutoInventoryPages() override { return GetSettings().switchFilters != 0; }

private:
    CAppInterface& ui_;
    CInterface3D& manager_;
};

} // namespace

CAppInterface::CAppInterface() {
    chat_.SetMeasure([this](const std::string& text) { return MeasureVirtual(text); });
    chat_.SetSender(this);
}

void CAppInterface::SendChat(const std::string& text) {
    // Published for a minute, as every timed object of the session.
    if (CGameClientSession* session = GetLobbySessions().GetClientSession()) {
        auto* line = new CNetChatLine;
        line->text = text;
        session->PostTimed(line, 60.0f);
    }
}

CAppInterface::~CAppInterface() {
    if (GetInterfaceHost() == this)
        SetInterfaceHost(nullptr);
}

namespace {

// The quest screen's view of the running game: the campaign map list, the
// local party's variables, the texts and the quest table. A journey it offers
// moves the server world's game time on and asks the game flow for the zone.
class CAppQuestHost : public IQuestScreenHost {
public:
    const CWorldMapList* GetMaps() override { return &GetWorldMapList(); }
    void GetPartyVariables(PartyVariables& out) override {
        out.clear();
        GetShellClientFacade().GetLocalPartyVariables(out);
    }
    CTextManager* GetTexts() override { return GetAppGameFlow().GetTextManager(); }
    const QuestsDatabase* GetQuests() override { return &GetQuestsDatabase(); }
    bool IsNetworkGame() override { return GetShellAppFacade().IsNetworkGame(); }
    std::string GetCurrentQuestId() override {
        return owner != nullptr ? owner->lastActivatedQuestId : std::string();
    }
    void AdvanceGameTime(float hours) override { journey_.AdvanceGameTime(hours); }
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override {
        journey_.RequestZoneChange(zone, entry);
    }

    CInterface3D* owner = nullptr;

private:
    CJourneyRequests journey_{[]() -> CWorldServer* { return &GetServerWorld(); },
                              [] { return GetAppGameFlow().GetFlow(); },
                              [this](const std::string& line) {
                                  if (owner != nullptr && owner->GetShell() != nullptr)
                                      owner->GetShell()->LogLine(line);
                              }};
};

CAppQuestHost& GetAppQuestHost() {
    static CAppQuestHost host;
    return host;
}

} // namespace

std::unique_ptr<CInterfaceScreen> CAppInterface::MakeModalScreen(CInterface3D& owner,
                                                                 const std::string& name) {
    if (name == "escape menu")
        return std::make_unique<CEscapeMenuScreen>(&owner, MakeModalScreen);
    // The main menu's credits, which return to it.
    if (name == "credits")
        return std::make_unique<CCreditsScreen>(&owner, GetAppCreditsHost(), "Titles", true);
    // The objectives key and the clock ask for the current zone's quests; the
    // settlement steps through the island's zones with open quests.
    if (name == "quest screen" || name == "quests") {
        GetAppQuestHost().owner = &owner;
        auto screen = std::make_unique<CQuestScreen>(&owner, GetAppQuestHost());
        screen->SetTarget(GetShellClientFacade().GetZoneName(), nullptr, false, name == "quests");
        return screen;
    }
    // Save and load and options; null for the rest, which the caller logs.
    return MakeSlotScreen(owner, name);
}

void CAppInterface::InstallScreens() {
    // The battle screen commands the client world's party.
    CClientBattleWorld::Sources sources;
    sources.party = [] { return GetAppGameFlow().GetLocalParty(); };
    sources.texts = [] { return GetAppGameFlow().GetTextManager(); };
    sources.drawWorld = [] { GetShellWorlds().Draw(); };
    sources.follow = [](std::int32_t key) { GetCamera().FollowKey(key); };
    sources.tickLength = [](int milliseconds) {
        GetLoopState().tickLength = static_cast<std::uint32_t>(milliseconds);
    };
    // The selection marks of the server's party records are an input of the
    // server world, applied at the start of its next tick like a player's
    // message, never from the interface in the middle of the world's state.
    sources.writeSelection = [](const std::vector<BattleHeroRecord>& records) {
        std::vector<std::pair<std::int32_t, bool>> selection;
        selection.reserve(records.size());
        for (const BattleHeroRecord& r : records)
            selection.emplace_back(r.key, r.selected);
        GetServerWorld().QueueHeroSelection(std::move(selection));
    };
    sources.useZoneExit = [](int area) { GetShellClientFacade().UseZoneExit(area); };
    sources.sessionPlayers = [] {
        BattleSessionPlayers out;
        CGameClientSession* session = GetLobbySessions().GetClientSession();
        if (session == nullptr)
            return out;
        for (const TRefHandle<CNetPlayerEntry>& entry : session->GetPlayerEntries())
            if (const CNetPlayerEntry* e = entry.Get())
                out.players.push_back({e->status, e->playerId, e->serial, e->name, e->heroKind});
        if (const CNetPlayerEntry* own = session->GetOwnEntry())
            out.localHeroKey = own->playerId;
        return out;
    };
    sources.stopSounds = [](bool streams) { GetShellClientFacade().StopSounds(streams); };
    sources.muteAmbientSounds = [] { GetShellClientFacade().MuteAmbientSounds(); };
    sources.resetAmbientSounds = [] { GetShellClientFacade().ResetAmbientSounds(); };
    sources.rain = [](int kind, float intensity) { GetServerWorld().SetPrecipitation(kind, intensity); };
    battleWorld_ = std::make_unique<CClientBattleWorld>(GetClientWorld(), std::move(sources));
    minimapWorld_ = std::make_unique<CClientMinimapWorld>(GetClientWorld(), GetWorldMapList(), &GetCamera());
    manager_.SetScreenFactory(1, [this](CInterface3D& owner) {
        auto screen =
            std::make_unique<CBattleScreen>(&owner, *battleWorld_, &owner.interfaceBlock.GetScreenState());
        screen->SetMinimapWorld(minimapWorld_.get());
        // Quick saves and the autosave write slots with their picture and
        // description; the automatic one draws a fresh frame for its picture.
        screen->SetQuickSave(
            [&owner](const std::string& slot) {
                QuickSaveGame(GetAppSaveGameHost(), &owner, slot, slot == "savea");
            },
            [&owner](const std::string& slot) { QuickLoadGame(GetAppSaveGameHost(), &owner, slot); });
        screen->SetModalFactory(MakeModalScreen);
        return screen;
    });
    // Until the other screens are built their ids show the world.
    for (int id = 3; id < CInterface3D::kScreenIdCount; ++id) {
        if (!CInterface3D::IsScreenId(id))
            continue;
        manager_.SetScreenFactory(id, [id](CInterface3D& owner) {
            return std::make_unique<CWorldViewScreen>(&owner, id, [] { GetShellWorlds().Draw(); });
        });
    }
    // The camp equips the local party; the server opens it and takes it away.
    campHost_ = std::make_unique<CAppCampHost>(*this, manager_);
    manager_.SetScreenFactory(
        5, [this](CInterface3D& owner) { return std::make_unique<CCampScreen>(&owner, *campHost_, false); });
    // The end of the game plays the credits with their own movie.
    manager_.SetScreenFactory(8, [](CInterface3D& owner) {
        return std::make_unique<CCreditsScreen>(&owner, GetAppCreditsHost(), "Crdt", false);
    });
    manager_.SetScreenFactory(2,
                              [](CInterface3D& owner) { return MakeMainMenuScreen(owner, MakeModalScreen); });
    // The camera view (id 7, `CCameraViewScreen`) waits: the command-line
    // zone is type 7, and its turn of the camera changes the start view the
    // program shows today.
}

void CAppInterface::Create(CDXDirectDraw* display) {
    dd_ = display;
    if (CD3DVisualizator* device = GetRenderDevice())
        device->SetClearColor(CShellWorlds::kBackground);
    SetInterfaceHost(this);
    // The console starts hidden; its key shows it.
    console_.SetPosition(ScreenRect{0, 0, 800, 150}, this);
    console_.Show(false);
    GetDebugInfo().Init(this);
    font_ = platform::TextFont::Create(platform::FontDesc{"Arial", -14, 400, false});
    int width = 0, height = 0;
    if (dd_) {
        width = dd_->GetViewport().Width();
        height = dd_->GetViewport().Height();
    }
    // Elements take their pictures from the client world's graphics and
    // draw with the render device; panels draw into the frame being made.
    CClientGraphics& graphics = GetClientGraphics();
    manager_.graphics.textures = graphics.GetTextureManager();
    manager_.graphics.materials = graphics.GetMaterialManager();
    manager_.graphics.figures = graphics.GetFigureManager();
    manager_.graphics.device = GetRenderDevice();
    manager_.SetBackBuffer(dd_ && dd_->GetRenderSurface() ? dd_->GetRenderSurface()->GetSurface() : nullptr);
    manager_.Create(*this, width, height, GetSettings().workPath);
    chatElement_ = std::make_unique<CChatPanelElement>(&manager_, chat_, font_);
    InstallScreens();
    // The game flow saves and loads the interface's block, and its pops and
    // zone changes reach the manager, as do the client world's server texts
    // and units' events and screen switches and the client facade's pop-back.
    GetAppGameFlow().SetInterfaceBlock(&manager_.interfaceBlock);
    GetAppGameFlow().SetInterface(&manager_);
    WorldClientHooks& hooks = GetClientWorld().GetHooks();
    hooks.serverText = [this](const std::string& text) { manager_.OnServerText(text.c_str()); };
    hooks.switchScreen = [this](std::int32_t screen) { SwitchScreen(screen); };
    hooks.unitEvent = [this](std::int32_t key, std::int32_t code) { manager_.OnCombatMessage(key, code); };
    hooks.endOfGame = [this] { manager_.OnEndOfGame(); };
    hooks.objectsReceived = [this](const std::vector<CBaseObject*>& objects, std::int32_t money, int flag) {
        manager_.NotifyPlayerList(objects, money, flag);
    };
    hooks.heroChanged = [this](std::int32_t key, bool added) {
        if (added)
            manager_.NotifyHeroAdded(key);
        else
            manager_.NotifyHeroRemoved(key);
    };
    hooks.screenCount = [this] { return manager_.GetScreenCount(); };
    GetShellClientFacade().SetPopToBottom([this] { manager_.RequestPopToBottom(); });
    // The world shows from the start: the main menu's scene, or the zone of
    // the command line until its screen switch comes.
    manager_.SetScreen(std::make_unique<CWorldViewScreen>(&manager_, 0, [] { GetShellWorlds().Draw(); }));
}

void CAppInterface::Destroy() {
    GetAppGameFlow().SetInterfaceBlock(nullptr);
    GetAppGameFlow().SetInterface(nullptr);
    WorldClientHooks& hooks = GetClientWorld().GetHooks();
    hooks.serverText = nullptr;
    hooks.switchScreen = nullptr;
    hooks.unitEvent = nullptr;
    hooks.endOfGame = nullptr;
    hooks.objectsReceived = nullptr;
    hooks.heroChanged = nullptr;
    hooks.screenCount = nullptr;
    GetShellClientFacade().SetPopToBottom(nullptr);
    consolePanel_.reset();
    chatElement_.reset();
    manager_.Destroy();
    manager_.SetBackBuffer(nullptr);
    manager_.graphics = CInterfaceGraphics{};
    GetDebugInfo().Shutdown();
    if (GetInterfaceHost() == this)
        SetInterfaceHost(nullptr);
    dd_ = nullptr;
}

void CAppInterface::SwitchScreen(int id) {
    // The worlds first: the new screen's start finds the zone shown and the
    // camera free.
    GetShellWorlds().OnScreenSwitch(id);
    manager_.SetScreenById(id);
}

namespace {

class CTestMenuScreen : public CInterfaceScreen {
public:
    explicit CTestMenuScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {
        auto* panel = AddSurface(
            std::make_unique<CI3DSurface>(interface_, 350, 250, 450, 350, CI3DSurface::kVisible, true));
        if (panel && panel->GetDC()) {
            panel->Fill(0xFFFFFF);
            panel->ReleaseDC();
        }
    }
    void Release() override {}
};

} // namespace

void CAppInterface::PushTestMenu() {
    manager_.PushScreen(std::make_unique<CTestMenuScreen>(&manager_), true, true);
}

void CAppInterface::Update() {
    manager_.Update();
}

void CAppInterface::Draw3D() {
    if (!dd_ || !dd_->GetRenderSurface())
        return;
    manager_.Draw3D(fadeCanvas_);
}

void CAppInterface::Draw2D() {
    if (!dd_ || !dd_->GetRenderSurface())
        return;
    manager_.Draw2D();
}

// ---- overlays: chat, debug panel, console ----

void CAppInterface::DrawConsole() {
    const ScreenRect& r = console_.GetScreenRect();
    const platform::PixelRect rect{r.left, r.top, r.left + console_.Width(), r.top + console_.Height()};
    if (!consolePanel_ || consolePanel_->GetRect().left != rect.left ||
        consolePanel_->GetRect().top != rect.top || consolePanel_->GetWidth() != console_.Width() ||
        consolePanel_->GetHeight() != console_.Height()) {
        consolePanel_ =
            std::make_unique<CI3DSurface>(&manager_, rect.left, rect.top, rect.right, rect.bottom, 0, false);
        console_.AddText(""); // draw afresh
    }
    if (console_.IsDirty()) {
        if (const platform::PixelView* dc = consolePanel_->GetDC()) {
            console_.Draw(*dc);
            consolePanel_->ReleaseDC();
        }
    }
    consolePanel_->Blit();
}

void CAppInterface::DrawChat() {
    if (!dd_ || !dd_->GetRenderSurface() || !chatElement_)
        return;
    // The chat's panels are blitted like any other; the frame is never read.
    CDXLock lock;
    chatElement_->Draw2D();
}

void CAppInterface::DrawOverlays() {
    if (!dd_ || !dd_->GetRenderSurface())
        return;
    GetDebugInfo().Update();
    CDXLock lock;
    if (console_.IsShown())
        DrawConsole();
    else
        consolePanel_.reset();
}

int CAppInterface::MeasureVirtual(const std::string& text) {
    if (!font_)
        return static_cast<int>(text.size()) * 8;
    int w = 0, h = 0;
    platform::MeasureText(*font_, text, 0, &w, &h);
    return w * 800 / std::max(1, GetDisplayWidth());
}

// ---- mouse device and cursor ----

void CAppInterface::StartMouse() {
    IShellWindow* window = GetShellSystems().window;
    mouse_.Create(window ? window->GetNativeWindow() : nullptr);
}

void CAppInterface::SetMouseAcquired(bool acquired) {
    mouse_.SetAcquired(acquired);
}

void CAppInterface::ReleaseMouseDevice() {
    mouse_.Release();
}

void CAppInterface::LoadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) {
    IShellWindow* window = GetShellSystems().window;
    // The pictures come from the texture packs the client world has when
    // the shapes load (its graphics may be made anew between loads).
    cursorHost_ = std::make_unique<CRenderCursorHost>(
        GetRenderDevice(), window ? window->GetNativeWindow() : nullptr,
        [](const std::string& name) {
            return CRenderCursorHost::PicturesFrom(GetClientGraphics().GetTextureManager())(name);
        },
        [this] {
            return CursorPoint{mouseX_.load(), mouseY_.load()};
        });
    CreateMouseCursors(cursorHost_.get(), software, &mouse_, smallSet, notDrawingTarget);
    GetMouseCursor().SetVisible(cursorVisible_);
}

void CAppInterface::ReloadCursorShapes(bool software, bool smallSet, bool notDrawingTarget) {
    if (!cursorHost_) {
        LoadCursorShapes(software, smallSet, notDrawingTarget);
        return;
    }
    // The old shapes go first: their textures are keyed by their pictures.
    GetMouseCursor().Shutdown();
    cursorHost_->ReleaseTextures();
    RecreateMouseCursors(cursorHost_.get(), software, &mouse_, smallSet, notDrawingTarget);
    GetMouseCursor().SetVisible(cursorVisible_);
}

void CAppInterface::SetCursorShape(int shape) {
    GetMouseCursor().SetShape(shape);
}

void CAppInterface::SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
    GetMouseCursor().SetVisible(visible);
}

void CAppInterface::LockCursor() {
    GetMouseCursor().Lock();
}

void CAppInterface::UnlockCursor() {
    GetMouseCursor().Unlock();
}

void CAppInterface::DrawCursorToFrame() {
    GetMouseCursor().DrawToFrame();
}

void CAppInterface::SaveCursorBackground(bool fromPrimary) {
    GetMouseCursor().CaptureBackground(fromPrimary);
}

void CAppInterface::ShutdownCursor() {
    GetMouseCursor().Shutdown();
    // The shapes' textures go before the render device does.
    cursorHost_.reset();
}

// ---- input ----

void CAppInterface::OnKeyDown(std::uint32_t key, int repeat, int flags) {
    manager_.OnKeyDown(static_cast<int>(key), repeat, flags);
}
void CAppInterface::OnKeyUp(std::uint32_t key, int repeat, int flags) {
    manager_.OnKeyUp(static_cast<int>(key), repeat, flags);
}
void CAppInterface::OnChar(std::uint32_t character, int repeat, int flags) {
    manager_.OnChar(static_cast<int>(character), repeat, flags);
}
void CAppInterface::OnMouseMove(std::uint32_t keys, int x, int y) {
    // The cursor follows the pointer the window messages report (the test
    // input's moves arrive only as messages).
    mouseX_ = x;
    mouseY_ = y;
    manager_.OnMouseMove(static_cast<int>(keys), x, y);
}
void CAppInterface::OnLButtonDown(std::uint32_t keys, int x, int y) {
    manager_.OnLButtonDown(static_cast<int>(keys), x, y);
}
void CAppInterface::OnLButtonUp(std::uint32_t keys, int x, int y) {
    manager_.OnLButtonUp(static_cast<int>(keys), x, y);
}
void CAppInterface::OnLButtonDblClk(std::uint32_t keys, int x, int y) {
    manager_.OnLButtonDblClk(static_cast<int>(keys), x, y);
}
void CAppInterface::OnRButtonDown(std::uint32_t keys, int x, int y) {
    manager_.OnRButtonDown(static_cast<int>(keys), x, y);
}
void CAppInterface::OnRButtonUp(std::uint32_t keys, int x, int y) {
    manager_.OnRButtonUp(static_cast<int>(keys), x, y);
}
void CAppInterface::OnRButtonDblClk(std::uint32_t keys, int x, int y) {
    manager_.OnRButtonDblClk(static_cast<int>(keys), x, y);
}
void CAppInterface::OnMouseWheel(std::uint32_t keys, int delta, int x, int y) {
    // While the console shows, the wheel scrolls it.
    if (console_.IsShown()) {
        console_.OnKeyDown(delta > 0 ? platform::kVkPrior : platform::kVkNext);
        return;
    }
    manager_.OnMouseWheel(static_cast<int>(keys), delta, x, y);
}

void CAppInterface::ResetInputState() {
    manager_.ResetInputState();
    console_.OnKeyUp(platform::kVkShift);
    console_.OnKeyUp(platform::kVkControl);
}

void CAppInterface::CChatInput::OnKeyDown(int key, int, int) {
    owner_.chat_.OnKeyDown(static_cast<std::uint32_t>(key), owner_.manager_.ctrlDown);
    handled = true;
}

void CAppInterface::CChatInput::OnChar(int character, int, int) {
    owner_.chat_.OnChar(static_cast<std::uint32_t>(character), owner_.manager_.ctrlDown);
    handled = true;
}

CInputHandler* CAppInterface::GetOpenChatInput() {
    return chat_.IsInputOpen() ? &chatInput_ : nullptr;
}

// ---- the rest of the program ----

void CAppInterface::FreezeCursor(bool frozen) {
    GetMouseCursor().FreezePosition(frozen);
}

void CAppInterface::TakeCursorMotion(int& x, int& y) {
    // The cursor's thread adds to the sums: read and reset them as one step.
    CMouseCursor& cursor = GetMouseCursor();
    cursor.Lock();
    cursor.GetMotion(&x, &y);
    cursor.ResetMotion();
    cursor.Unlock();
}

void CAppInterface::ResetCursorMotion() {
    GetMouseCursor().ResetMotion();
}

bool CAppInterface::IsPaused() {
    return GetShellAppFacade().IsPaused();
}

void CAppInterface::SetPaused(bool paused) {
    GetShellAppFacade().SetPaused(paused);
}

bool CAppInterface::IsNetworkGame() {
    // A network game runs while a client session exists: also while it logs
    // in and after a lost connection made it anew, when the lost-connection
    // box still has to show.
    return GetLobbySessions().GetClientSession() != nullptr || GetShellSystems().worlds->IsNetworkGame();
}

int CAppInterface::GetClientSessionState() {
    const CGameClientSession* session = GetLobbySessions().GetClientSession();
    return session != nullptr ? session->GetState() : 0;
}

void CAppInterface::CloseSessions() {
    GetAppGameFlow().CloseSessions();
}

void CAppInterface::QuitNetworkGame() {
    GetShellSystems().worlds->QuitNetworkGame();
}

int CAppInterface::GetKeyAction(int keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return -1;
    return KeyBindingTable[keyCode] == 0 ? -1 : KeyBindingTable[keyCode];
}

void CAppInterface::TakeScreenshot() {
    if (!dd_ || !dd_->GetRenderSurface())
        return;
    // The writer skips the names of files that exist already.
    const std::string file = SaveScreenshot(*dd_->GetRenderSurface());
    if (!file.empty())
        chat_.AddMessage("^2Screenshot " + file, GetMillisecondTime());
}

void CAppInterface::UpdateChat() {
    chat_.Expire(GetMillisecondTime());
}

bool CAppInterface::IsShowTutorialOn() {
    return GetSettings().showTutorial != 0;
}

void CAppInterface::LogLine(const std::string& text) {
    ConsoleLog << text << std::endl;
}

std::string CAppInterface::GetText(const std::string& key) {
    CTextManager* texts = GetClientWorld().GetTextManager();
    if (!texts)
        return std::string();
    std::string text;
    if (!texts->GetString(key.c_str(), text))
        return std::string();
    return text;
}

void CAppInterface::AddChatMessage(const std::string& line) {
    chat_.AddMessage(line, GetMillisecondTime());
}

void CAppInterface::PlayMovie(const std::string& path, int holdMilliseconds) {
    const std::string file = GetSettings().cdRomPath + path;
    PlayOneMovie(file.c_str(), static_cast<std::uint32_t>(holdMilliseconds), false, true, true, true, true);
}

void CAppInterface::RequestQuit(int exitCode) {
    ::RequestQuit(exitCode);
}

std::unique_ptr<CInterfaceScreen> CAppInterface::MakeLostConnectionBox(CInterface3D& owner) {
    return std::make_unique<CMessageBoxScreen>(&owner, "disconnect", "disconnect_msg",
                                               CInterface3D::kLostConnectionCommand, CMessageBoxScreen::kOk,
                                               1);
}

std::unique_ptr<CInterfaceScreen> CAppInterface::MakeTutorialScreen(CInterface3D& owner,
                                                                    const CTutorialRequest& request) {
    return std::make_unique<CTutorialScreen>(&owner, GetAppTutorialHost(), request);
}

void CAppInterface::RenderFrame(bool present) {
    ::RenderFrame(present, true);
}

void CAppInterface::PlaceDebugPanel(const ScreenRect& rect) {
    GetDebugInfo().SetPosition(rect);
}

void CAppInterface::SetRenderState(int state, std::uint32_t value) {
    CD3DVisualizator* device = GetRenderDevice();
    CDXDirect3DDevice* direct3d = device != nullptr ? device->GetDirect3DDevice() : nullptr;
    if (direct3d != nullptr && direct3d->GetDevice3D() != nullptr)
        direct3d->GetDevice3D()->SetRenderState(static_cast<platform::RenderState>(state), value);
}

void CAppInterface::SetDebugValue(const std::string& name, const std::string& value) {
    GetDebugInfo().Set(name, value);
}

std::int32_t CAppInterface::GetKeyboardLayoutSetting() {
    return GetSettings().keyboardLayout;
}

void CAppInterface::RebuildTopScreenAssortment() {
    if (CInterfaceScreen* top = manager_.GetTopScreen())
        top->RefreshAssortment();
}

ScreenRect CAppInterface::ScaleRectToScreen(const ScreenRect& r) {
    int w = GetDisplayWidth(), h = GetDisplayHeight();
    return ScreenRect{r.left * w / 800, r.top * h / 600, r.right * w / 800, r.bottom * h / 600};
}

ScreenRect CAppInterface::ScaleRectToVirtual(const ScreenRect& r) {
    int w = std::max(1, GetDisplayWidth()), h = std::max(1, GetDisplayHeight());
    return ScreenRect{r.left * 800 / w, r.top * 600 / h, r.right * 800 / w, r.bottom * 600 / h};
}

CAppInterface& GetAppInterface() {
    static CAppInterface* ui = new CAppInterface();
    return *ui;
}
