// The in-game menu the battle, settlement and global-map screens push over
// themselves on Escape: the standing model "unmoco1" behind five buttons
// (save, load, resume, leave to the main menu, options). In a network game
// save and load do nothing but click.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/interface_screen.h"

class IMenuModel;

class CEscapeMenuScreen : public CInterfaceScreen {
public:
    // Hot area indexes.
    enum Button { kSave = 0, kLoad = 1, kResume = 2, kLeave = 3, kOptions = 4, kButtonCount = 5 };
    // The leave box's command and its answers.
    static constexpr int kLeaveBox = 0x10000;
    static constexpr int kLeaveOk = 0x10001;
    static constexpr int kLeaveCancel = 0x10002;
    // Results of the screens this menu opens that close it as well.
    static constexpr int kSaveLoadCancelled = 0x100001;
    static constexpr int kSaveLoadDone = 0x100002;
    static constexpr int kOptionsOk = 0x110001;
    static constexpr int kEscapeKey = 27;
    static constexpr const char* kModel = "unmoco1";
    static constexpr const char* kHoverSound = "buttons\\menu\\stone.wav";
    static constexpr const char* kClickSound = "buttons\\menu\\ok.wav";
    static constexpr const char* kOpenSound = "buttons\\menu\\shift.wav";
    // The names the factory is asked for.
    static constexpr const char* kSaveScreen = "save game";
    static constexpr const char* kLoadScreen = "load game";
    static constexpr const char* kOptionsScreen = "options";

    // Builds the later screens (save and load, options) by name; a name it
    // cannot build gives null, and the button then pushes nothing.
    using ModalFactory = std::function<std::unique_ptr<CInterfaceScreen>(CInterface3D&, const std::string&)>;

    // `model` stands in for the menu figure the screen would load (it must
    // outlive the screen); null loads "unmoco1".
    CEscapeMenuScreen(CInterface3D* owner, ModalFactory factory, IMenuModel* model = nullptr);

    void Init() override;
    void Release() override;
    void OnCommand(int code) override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    int GetHoveredButton() const { return hovered_; }

private:
    bool IsNetworkGame() const;
    void PlaySound(const char* name);
    void Push(const char* name);

    ModalFactory factory_;
    IMenuModel* model_;
    std::int8_t hovered_ = -1;
};
