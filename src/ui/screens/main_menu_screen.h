// The main menu (screen id 2): the bottom screen over the main-menu zone's
// scene, played along "MainMenu.cam". The menu itself is the scene's object
// of key 2, whose parts are the six buttons; the screen only gives them hot
// areas, animates the object as the mouse moves over them, shows the version
// text, lets rain and lightning play at night, and starts the new game, the
// load screen, the options, the credits, the multiplayer lobby or the exit.
//
// The worlds, the game flow and the sound behind the menu are reached
// through IMainMenuScene, so tests run the screen against a recording scene.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/vector_math.h"
#include "ui/interface_screen.h"
#include "ui/screens/credits_screen.h"

// The scene's menu object, when it is a 3D object that can animate.
class IMainMenuObject {
public:
    virtual ~IMainMenuObject() = default;
    // Starts the object's first animation of that kind.
    virtual void PlayAnimationOfKind(int kind) = 0;
    // Starts the animation the object's prototype gives for the state mask.
    virtual void PlayStateAnimation(std::uint32_t mask) = 0;
};

class IMainMenuScene {
public:
    virtual ~IMainMenuScene() = default;
    // The single-player ("database.res", false) or network databases.
    virtual void SelectDatabases(bool network) = 0;
    // An empty name starts nothing.
    virtual void PlayZoneStream(const std::string& name) = 0;
    virtual float GetEdgeFadeWidth() = 0;
    virtual void SetEdgeFadeWidth(float width) = 0;
    // Hours, 0 <= t < 24.
    virtual float GetTimeOfDay() = 0;
    // Kind 0 none, 1 rain.
    virtual void SetRain(int kind, float intensity) = 0;
    virtual void MuteAmbientSounds() = 0;
    virtual void ResetAmbientSounds() = 0;
    // Samples, and the music stream as well when `stream` is set.
    virtual void StopSounds(bool stream) = 0;
    virtual void PlayCameraPath(const std::string& name) = 0;
    virtual void PlayMainMenuTheme() = 0;
    virtual void DrawWorld() = 0;
    // The depth buffer (and stencil) cleared, so the interface draws over
    // the scene.
    virtual void ClearDepth() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void RequestNewGame() = 0;
    // The application window has the focus.
    virtual bool IsWindowActive() = 0;
    // The platform's millisecond clock (it wraps at 2^32).
    virtual std::uint32_t GetTickCount() = 0;
    virtual void StrikeLightning(const Vector3& sky, const Vector3& ground) = 0;
    // The map object of key 2 when it is a 3D object with animations; null
    // otherwise (then hovering changes nothing).
    virtual IMainMenuObject* FindMenuObject() = 0;
};

class CMainMenuScreen : public CInterfaceScreen {
public:
    enum Button {
        kNewGame = 0,
        kLoadGame = 1,
        kExit = 2,
        kOptions = 3,
        kCredits = 4,
        kMultiplayer = 5,
        kButtonCount = 6
    };
    static constexpr int kEscapeKey = 27;
    // The quit box Escape opens and its answers.
    static constexpr int kQuitBox = 0x10000;
    static constexpr int kQuitOk = 0x10001;
    static constexpr int kQuitCancel = 0x10002;
    // What the credits screen returns when it closes.
    static constexpr int kCreditsClosed = CCreditsScreen::kBackToMenu;
    // The idle animation's state mask, when the mouse is on no button.
    static constexpr std::uint32_t kIdleMask = 0x80590000u;
    static constexpr float kMenuEdgeFade = 6.0f;
    static constexpr float kRainIntensity = 20.0f;
    static constexpr std::uint32_t kLightningInterval = 100;
    static constexpr std::uint32_t kVersionColour = 0xA7D7E4;
    static constexpr const char* kCameraPath = "MainMenu.cam";
    static constexpr const char* kClickSound = "buttons\\menu\\ok.wav";
    static constexpr const char* kHoverSound = "buttons\\menu\\stone.wav";
    static constexpr const char* kIntroMovie = "Movies\\Intro.bik";
    static constexpr const char* kExitMovie = "Movies\\Exit.bik";
    static constexpr int kExitMovieHold = 30000;
    // The names the factory is asked for.
    static constexpr const char* kLoadScreen = "save and load";
    static constexpr const char* kOptionsScreen = "options";
    static constexpr const char* kCreditsScreen = "credits";
    static constexpr const char* kLobbyScreen = "hero selection";

    // The animation kind of the menu object each button plays when hovered.
    static int HoverAnimationKind(int button);
    // A lightning strike from four random words: from (x, y, 17) to
    // (x + d1, y + d2, 1), each word scaled over its whole range.
    static void LightningStrokeFromWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                                         std::uint32_t w4, Vector3& sky, Vector3& ground);

    // Builds the later screens by name; a name it cannot build gives null,
    // and the button then pushes nothing.
    using ModalFactory = std::function<std::unique_ptr<CInterfaceScreen>(CInterface3D&, const std::string&)>;

    // `scene` must outlive the screen.
    CMainMenuScreen(CInterface3D* owner, IMainMenuScene& scene, ModalFactory factory);

    void Init() override;
    void Release() override;
    void OnCommand(int code) override;
    int Draw3D(CVisualizator* device) override;
    void Update() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    // The version text's panel, made again after the credits.
    void ShowVersion();

    int GetHoveredButton() const { return hovered_; }
    bool IsStormy() const { return storm_; }
    bool IsDay() const { return day_; }

private:
    void PlaySound(const char* name);
    void LogLine(const std::string& text);
    std::unique_ptr<CInterfaceScreen> Build(const char* name);
    void TryLightning();

    IMainMenuScene& scene_;
    ModalFactory factory_;
    std::int32_t hovered_ = -1;
    bool storm_ = false;
    bool day_ = false;
    float lastTimeOfDay_ = 0.0f;
    float savedEdgeFade_ = 0.0f;
};
