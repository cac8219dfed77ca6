/*
 * Sets up the menu's hot areas, weather and sounds in Init, turns clicks into pushed screens or
 * shell requests, and takes the answers back in OnCommand. Hot-area indexes, the Button enum and
 * kHoverKinds share one order, so a hit serves directly as a button number. Init sets storm_ and
 * day_; Update reads them with the scene's clock to switch the rain and let TryLightning roll for
 * a strike. Init also changes the scene's edge fade and Release puts it back, so the two belong
 * together.
 */
#include "ui/screens/main_menu_screen.h"

#include "foundation/random.h"
#include "models/figure_manager.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/screens/message_box_screen.h"

namespace {

constexpr int kHoverKinds[CMainMenuScreen::kButtonCount] = {1, 3, 5, 7, 11, 9};
// The version text: a transparent visible panel, the text right-aligned in
// the large font with a shadow.
constexpr int kVersionPanelFlags = CI3DSurface::kTransparent | CI3DSurface::kVisible;
constexpr platform::PixelRect kVersionPanel{100, 520, 780, 580};
constexpr platform::PixelRect kVersionText{0, 30, 675, 60};
constexpr int kVersionFont = 2;
constexpr int kRightAligned = 2;
// Rain starts at midnight and stops at seven; lightning only before six.
constexpr int kRainStartHour = 0;
constexpr int kRainStopHour = 7;
constexpr int kLightningLastHour = 6;
constexpr float kDayStart = 7.0f;
constexpr float kDayEnd = 21.0f;
constexpr std::uint32_t kStrikeOdds = 41;
constexpr std::uint32_t kStrikeRemainder = 4;

// Maps a 32-bit word onto 0 to range with both ends reachable: 0 gives 0 and 0xFFFFFFFF gives
// range itself.
double Scaled(std::uint32_t word, double range) {
    return static_cast<double>(word) * range / 4294967295.0;
}

} // namespace

int CMainMenuScreen::HoverAnimationKind(int button) {
    return button >= 0 && button < kButtonCount ? kHoverKinds[button] : -1;
}

// Four zero words give sky (0, 0, 17) and ground (-2, -2, 1); four words of 0xFFFFFFFF give (20,
// 60, 17) and (22, 62, 1).
void CMainMenuScreen::LightningStrokeFromWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                                               std::uint32_t w4, Vector3& sky, Vector3& ground) {
    // In double: the products of whole words overflow any 32-bit integer.
    const double x = Scaled(w1, 20.0);
    const double y = Scaled(w2, 60.0);
    const double d1 = Scaled(w3, 4.0) - 2.0;
    const double d2 = Scaled(w4, 4.0) - 2.0;
    sky = Vector3{static_cast<float>(x), static_cast<float>(y), 17.0f};
    ground = Vector3{static_cast<float>(x + d1), static_cast<float>(y + d2), 1.0f};
}

CMainMenuScreen::CMainMenuScreen(CInterface3D* owner, IMainMenuScene& scene, ModalFactory factory)
    : CInterfaceScreen(owner), scene_(scene), factory_(std::move(factory)) {}

void CMainMenuScreen::PlaySound(const char* name) {
    if (owner_ != nullptr)
        owner_->PlaySound(name, false);
}

void CMainMenuScreen::LogLine(const std::string& text) {
    if (owner_ != nullptr && owner_->GetShell() != nullptr)
        owner_->GetShell()->LogLine(text);
}

void CMainMenuScreen::Init() {
    if (owner_ != nullptr)
        owner_->ResetHudState();
    scene_.SelectDatabases(false);
    AddHandler(std::make_unique<CNullInputHandler>());
    hovered_ = -1;
    bounds = platform::PixelRect{0, 0, 800, 600};
    ShowVersion();
    // A rectangle "menus.reg" lacks leaves its button without an area, so the
    // indexes still follow the buttons.
    for (int i = 0; i < kButtonCount; ++i) {
        CHotArea* area = NewHotArea();
        const MenuRect& r = GetMenuRect(kMainMenuRectFirst + i);
        if (area != nullptr && r.present)
            area->SetRect(r.left, r.top, r.right, r.bottom);
    }
    scene_.PlayZoneStream(std::string());
    // Saved before the next line overwrites it, since Release has no other source for the old
    // width.
    savedEdgeFade_ = scene_.GetEdgeFadeWidth();
    scene_.SetEdgeFadeWidth(kMenuEdgeFade);
    storm_ = (IsaacNextRandom() & 1u) != 0;
    const float t = scene_.GetTimeOfDay();
    // Both ends are exclusive, so exactly 7.0 or 21.0 counts as night. Update does not work day_
    // out again.
    day_ = t > kDayStart && t < kDayEnd;
    // Update sets rain on a change of hour, so a stormy menu opened at 3.5 must start it here.
    // Opened at 22.0, it stays dry until the hour turns to 0.
    if (t < kDayStart && storm_)
        scene_.SetRain(1, kRainIntensity);
    scene_.MuteAmbientSounds();
    scene_.PlayCameraPath(kCameraPath);
    // Hour 0 is the starting point for Update's comparison: with a storm and a clock at 7.2, the
    // first Update sees 0 turn to 7 and sends the rain-stop call at once.
    lastTimeOfDay_ = 0.0f;
    scene_.PlayMainMenuTheme();
}

void CMainMenuScreen::ShowVersion() {
    if (owner_ == nullptr)
        return;
    auto panel =
        std::make_unique<CI3DSurface>(owner_, kVersionPanel.left, kVersionPanel.top, kVersionPanel.right,
                                      kVersionPanel.bottom, kVersionPanelFlags, true);
    if (panel->GetDC() != nullptr) {
        panel->Clear();
        panel->DrawText(owner_->GetText("version_name"), kVersionText, kVersionFont, kVersionColour,
                        kRightAligned, true);
        panel->ReleaseDC();
    }
    AddSurface(std::move(panel));
}

void CMainMenuScreen::Release() {
    scene_.SetEdgeFadeWidth(savedEdgeFade_);
    scene_.StopSounds(true);
    scene_.ResetAmbientSounds();
}

void CMainMenuScreen::OnCommand(int code) {
    // Whatever closed, the single-player databases come back and the scene
    // runs again (the lobby may have changed both).
    scene_.SelectDatabases(false);
    scene_.SetPaused(false);
    // 0x10001 is the quit box's command id 0x10000 with the OK bit. Its Cancel code 0x10002
    // matches no branch, so the menu simply goes on.
    if (code == kQuitOk) {
        if (owner_ != nullptr && owner_->GetShell() != nullptr) {
            owner_->GetShell()->PlayMovie(kExitMovie, kExitMovieHold);
            owner_->GetShell()->RequestQuit(0);
        }
    } else if (code == kCreditsClosed) {
        // The credits button reset the ambient sounds and cleared the surfaces, so both are
        // brought back to the state Init left.
        scene_.MuteAmbientSounds();
        ShowVersion();
    }
}

int CMainMenuScreen::Draw3D(CVisualizator* device) {
    scene_.DrawWorld();
    // The interface's figures never hide behind the scene.
    scene_.ClearDepth();
    return CInterfaceScreen::Draw3D(device);
}

void CMainMenuScreen::TryLightning() {
    CMenuLightningTimer* timer = owner_ != nullptr ? &owner_->menuLightningTimer : nullptr;
    const std::uint32_t now = scene_.GetTickCount();
    if (timer == nullptr || !timer->HasPassed(now))
        return;
    // Restarted before the roll, so a miss waits as well: about ten rolls a second at most, of
    // which one in 41 strikes.
    timer->SetUntil(now + kLightningInterval);
    if (IsaacNextRandom() % kStrikeOdds != kStrikeRemainder)
        return;
    // Drawn in separate statements because C++ leaves the evaluation order of call arguments open,
    // and the words must reach x, y and the two offsets in a fixed order.
    const std::uint32_t w1 = IsaacNextRandom();
    const std::uint32_t w2 = IsaacNextRandom();
    const std::uint32_t w3 = IsaacNextRandom();
    const std::uint32_t w4 = IsaacNextRandom();
    Vector3 sky;
    Vector3 ground;
    LightningStrokeFromWords(w1, w2, w3, w4, sky, ground);
    scene_.StrikeLightning(sky, ground);
}

void CMainMenuScreen::Update() {
    CInterfaceScreen::Update();
    const float t = scene_.GetTimeOfDay();
    const int hour = static_cast<int>(t);
    const int lastHour = static_cast<int>(lastTimeOfDay_);
    // Whole hours are compared, so going from 23.9 to 0.1 sets 0 against 23 and starts the rain
    // once.
    if (hour != lastHour && storm_) {
        if (hour == kRainStartHour)
            scene_.SetRain(1, kRainIntensity);
        else if (hour == kRainStopHour)
            scene_.SetRain(0, kRainIntensity);
    }
    if (!day_ && storm_ && hour < kLightningLastHour && scene_.IsWindowActive())
        TryLightning();
    lastTimeOfDay_ = t;
}

// A result that is not null proves owner_ is set, which is why callers then use owner_ without a
// test. A null owner, an empty factory or a refused name ends in the log line.
std::unique_ptr<CInterfaceScreen> CMainMenuScreen::Build(const char* name) {
    std::unique_ptr<CInterfaceScreen> screen =
        owner_ != nullptr && factory_ ? factory_(*owner_, name) : nullptr;
    if (!screen)
        LogLine(std::string(name) + ": not there yet.");
    return screen;
}

void CMainMenuScreen::OnLButtonDown(int buttons, int x, int y) {
    const int b = HotAreaAt(x, y);
    IInterfaceShell* shell = owner_ != nullptr ? owner_->GetShell() : nullptr;
    switch (b) {
    case kNewGame:
        PlaySound(kClickSound);
        if (shell != nullptr)
            shell->PlayMovie(kIntroMovie, 0);
        scene_.RequestNewGame();
        break;
    case kLoadGame:
        PlaySound(kClickSound);
        if (auto screen = Build(kLoadScreen))
            owner_->PushScreen(std::move(screen), true, true);
        break;
    case kExit:
        if (shell != nullptr) {
            shell->PlayMovie(kExitMovie, kExitMovieHold);
            shell->RequestQuit(0);
        }
        break;
    case kOptions:
        PlaySound(kClickSound);
        if (auto screen = Build(kOptionsScreen))
            owner_->PushScreen(std::move(screen), true, true);
        break;
    case kCredits:
        // The sounds stop before the click is played, or the click would be cut off too. False
        // leaves the music stream running.
        scene_.StopSounds(false);
        scene_.ResetAmbientSounds();
        PlaySound(kClickSound);
        if (auto screen = Build(kCreditsScreen)) {
            // The credits show over the scene itself, without the grey.
            ClearSurfaces();
            owner_->PushScreen(std::move(screen), false, true);
        }
        break;
    case kMultiplayer:
        if (auto screen = Build(kLobbyScreen)) {
            owner_->ShowNotice(owner_->GetText("reserved_04"));
            scene_.SetPaused(true);
            PlaySound(kClickSound);
            owner_->PushScreen(std::move(screen), true, true);
        } else {
            PlaySound(kClickSound);
        }
        break;
    default:
        break;
    }
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
}

void CMainMenuScreen::OnMouseMove(int buttons, int x, int y) {
    if (IMainMenuObject* object = scene_.FindMenuObject()) {
        const int b = HotAreaAt(x, y);
        // Acting on a change keeps the animation and the sound from restarting with every mouse
        // message. Leaving a button for empty ground is a change too, so it plays the sound and
        // the idle animation.
        if (b != hovered_) {
            if (b >= 0 && b < kButtonCount)
                object->PlayAnimationOfKind(kHoverKinds[b]);
            else
                object->PlayStateAnimation(kIdleMask);
            PlaySound(kHoverSound);
            hovered_ = b;
        }
    }
    CInterfaceScreen::OnMouseMove(buttons, x, y);
}

void CMainMenuScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (key != kEscapeKey || owner_ == nullptr)
        return;
    // kQuitBox differs from the box's own QuitCommandId, so OK comes back to OnCommand as kQuitOk,
    // and the movie and the quit happen there.
    owner_->PushScreen(
        std::make_unique<CMessageBoxScreen>(owner_, "quit", "quit_msg", kQuitBox,
                                            CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel, 1),
        true, true);
}
