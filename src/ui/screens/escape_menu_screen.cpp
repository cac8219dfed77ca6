/*
 * Runs a menu of buttons that are hot areas laid over an animated model. Init adds the areas in
 * button order, so the index from HotAreaAt is compared directly with the button constants. Mouse
 * moves choose the animation, and hovered_ keeps it from starting again on every move over the
 * same button. Clicks open further screens or ask the owner to close the menu, and OnCommand acts
 * on the result codes.
 */
#include "ui/screens/escape_menu_screen.h"

#include <cmath>

#include "foundation/vector_math.h"
#include "mapobjects/object3d.h"
#include "models/figure_manager.h"
#include "ui/hot_area.h"
#include "ui/interface3d.h"
#include "ui/menu_figure.h"
#include "ui/screens/message_box_screen.h"

namespace {

constexpr float kModelX = 400.0f;
constexpr float kModelY = 700.0f;
constexpr float kModelDepth = 4.8f;
constexpr const char* kTextures = "escMenu00";
constexpr const char* kLabels = "escMenu00labels";
// The animation each button plays when the mouse comes onto it.
constexpr int kHoverAnimation[CEscapeMenuScreen::kButtonCount] = {2, 3, 5, 6, 4};
// The hover animations use 2 to 6, so opening and closing share no number with them.
constexpr int kOpenAnimation = 1;
constexpr int kCloseAnimation = 0;

} // namespace

CEscapeMenuScreen::CEscapeMenuScreen(CInterface3D* owner, ModalFactory factory, IMenuModel* model)
    : CInterfaceScreen(owner), factory_(std::move(factory)), model_(model) {}

bool CEscapeMenuScreen::IsNetworkGame() const {
    // Without an owner or a shell the game counts as not networked, and save and load stay
    // available.
    return owner_ != nullptr && owner_->GetShell() != nullptr && owner_->GetShell()->IsNetworkGame();
}

void CEscapeMenuScreen::PlaySound(const char* name) {
    if (owner_ != nullptr)
        owner_->PlaySound(name, false);
}

void CEscapeMenuScreen::Init() {
    bounds = platform::PixelRect{0, 0, 800, 600};
    // A model given to the constructor is used as it is, without loading or placing a figure.
    if (model_ == nullptr) {
        CMenuFigure* figure = AddMenuFigure();
        if (figure != nullptr && figure->Load(kModel, kTextures, kLabels)) {
            figure->SetScreenPosition(kModelX, kModelY, kModelDepth);
            // A quarter turn about x stands the model up before the camera.
            if (CObject3D* object = figure->GetObject()) {
                Quaternion turn;
                QuaternionFromAngleAxis(turn, float(M_PI / 2.0), Vector3{1.0f, 0.0f, 0.0f});
                object->SetLocalOrientation(turn);
            }
        }
        // The figure is kept even when its files did not load, and it can be null. That is why
        // every use of model_ below tests for null first.
        model_ = figure;
    }
    // A rectangle "menus.reg" lacks leaves its button without an area, so the
    // indexes still follow the buttons.
    for (int i = 0; i < kButtonCount; ++i) {
        // The area is added before its rectangle is looked up, since skipping one would shift the
        // index of every later button.
        CHotArea* area = NewHotArea();
        const MenuRect& r = GetMenuRect(kEscapeMenuRectFirst + i);
        if (area != nullptr && r.present)
            area->SetRect(r.left, r.top, r.right, r.bottom);
    }
    if (model_ != nullptr)
        model_->PlayAnimation(kOpenAnimation);
    PlaySound(kOpenSound);
}

void CEscapeMenuScreen::Release() {
    if (model_ != nullptr)
        model_->PlayAnimation(kCloseAnimation);
}

void CEscapeMenuScreen::OnCommand(int code) {
    if (owner_ == nullptr)
        return;
    switch (code) {
    case kLeaveOk:
        if (owner_->GetShell() != nullptr)
            owner_->GetShell()->QuitNetworkGame();
        break;
    // Cancelling a save or load closes this menu too, just as finishing one does.
    case kSaveLoadCancelled:
    case kSaveLoadDone:
    case kOptionsOk:
        owner_->RequestPop(0);
        break;
    default:
        break;
    }
}

void CEscapeMenuScreen::OnMouseMove(int buttons, int x, int y) {
    const int b = HotAreaAt(x, y);
    if (b >= 0 && b < kButtonCount) {
        // Save and load stay still in a network game.
        const bool offered = (b != kSave && b != kLoad) || !IsNetworkGame();
        // In a network game, moving from resume onto save leaves hovered_ at resume. Going
        // straight back to resume then plays neither sound nor animation.
        if (hovered_ != b && offered) {
            PlaySound(kHoverSound);
            if (model_ != nullptr)
                model_->PlayAnimation(kHoverAnimation[b]);
            hovered_ = static_cast<std::int8_t>(b);
        }
    } else {
        if (hovered_ != -1 && model_ != nullptr)
            model_->PlayIdle();
        // Forgetting the button lets its sound and animation play again when the mouse returns to
        // it.
        hovered_ = -1;
    }
    CInterfaceScreen::OnMouseMove(buttons, x, y);
}

void CEscapeMenuScreen::Push(const char* name) {
    if (owner_ == nullptr)
        return;
    // With no factory, or when it makes no screen for the name, a line is logged if there is a
    // shell and the menu stays open.
    std::unique_ptr<CInterfaceScreen> screen = factory_ ? factory_(*owner_, name) : nullptr;
    if (screen)
        owner_->PushScreen(std::move(screen), true, true);
    else if (owner_->GetShell() != nullptr)
        owner_->GetShell()->LogLine(std::string(name) + ": not there yet.");
}

void CEscapeMenuScreen::OnLButtonDown(int buttons, int x, int y) {
    const int b = HotAreaAt(x, y);
    // Save and load click and mark the input as handled even in a network game, where they open
    // nothing.
    if (b >= 0) {
        PlaySound(kClickSound);
        handled = true;
    }
    switch (b) {
    case kSave:
        if (!IsNetworkGame())
            Push(kSaveScreen);
        break;
    case kLoad:
        if (!IsNetworkGame())
            Push(kLoadScreen);
        break;
    case kResume:
        if (owner_ != nullptr)
            owner_->RequestPop(0);
        break;
    case kLeave:
        // The button only asks. The game is left in OnCommand, when kLeaveOk arrives.
        if (owner_ != nullptr)
            owner_->PushScreen(
                std::make_unique<CMessageBoxScreen>(owner_, "quit", "quit_msg", kLeaveBox,
                                                    CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel, 1),
                true, true);
        break;
    case kOptions:
        Push(kOptionsScreen);
        break;
    default:
        break;
    }
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
}

void CEscapeMenuScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    // The base class sees every key first, whereas the mouse methods call it last.
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (key != kEscapeKey)
        return;
    // Escape does the same as the resume button, with the same click sound.
    PlaySound(kClickSound);
    if (owner_ != nullptr)
        owner_->RequestPop(0);
    handled = true;
}
