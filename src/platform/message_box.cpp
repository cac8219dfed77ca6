/*
 * Shows a modal message box through SDL and returns the button chosen, or writes the text to
 * standard error when no box can be shown. ShowPlatformMessageBox calls whatever function
 * g_function holds, which is RealMessageBox until SetMessageBoxFunction swaps in another. The
 * order of the buttons from ButtonsOf carries meaning: the first is the default answer and the
 * last is the one for backing out.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct ButtonFields {
    MessageBoxResult result;
    const char* label;
};

// The list is never empty, since Ok and unlisted values fall through to a single OK button;
// callers rely on that for front() and back().
std::vector<ButtonFields> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::OkCancel:
        return {{MessageBoxResult::Ok, "OK"}, {MessageBoxResult::Cancel, "Cancel"}};
    case MessageBoxButtons::YesNo:
        return {{MessageBoxResult::Yes, "Yes"}, {MessageBoxResult::No, "No"}};
    case MessageBoxButtons::YesNoCancel:
        return {{MessageBoxResult::Yes, "Yes"},
                {MessageBoxResult::No, "No"},
                {MessageBoxResult::Cancel, "Cancel"}};
    case MessageBoxButtons::RetryCancel:
        return {{MessageBoxResult::Retry, "Retry"}, {MessageBoxResult::Cancel, "Cancel"}};
    case MessageBoxButtons::Ok:
        break;
    }
    return {{MessageBoxResult::Ok, "OK"}};
}

MessageBoxResult WriteToStandardError(const std::string& caption, const std::string& text,
                                      MessageBoxButtons buttons) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // Nobody can answer here, so the first button is taken as the reply: Yes for YesNo, Retry for
    // RetryCancel.
    return ButtonsOf(buttons).front().result;
}

MessageBoxResult RealMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                                MessageBoxButtons buttons) {
    if (!MessageBoxHasDisplay())
        return WriteToStandardError(caption, text, buttons);

    const std::vector<ButtonFields> buttonList = ButtonsOf(buttons);
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttonList.size(); ++i) {
        SDL_MessageBoxButtonData button{};
        // The id is the index into buttonList, which lets the pressed id be turned back into a
        // result below.
        button.buttonid = static_cast<int>(i);
        button.text = buttonList[i].label;
        if (i == 0)
            button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // A lone OK button is both first and last, so it gets both flags and answers to Return and
        // Escape.
        if (i + 1 == buttonList.size())
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    switch (icon) {
    case MessageBoxIcon::Error:
        box.flags = SDL_MESSAGEBOX_ERROR;
        break;
    case MessageBoxIcon::Warning:
        box.flags = SDL_MESSAGEBOX_WARNING;
        break;
    case MessageBoxIcon::Information:
        box.flags = SDL_MESSAGEBOX_INFORMATION;
        break;
    }
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    // Taken only after the loop, because push_back may move the array. data must outlive the SDL
    // call.
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return WriteToStandardError(caption, text, buttons);
    // The id is -1 when the box was closed without a button; YesNoCancel then gives Cancel, and
    // YesNo gives No.
    if (pressed < 0 || static_cast<std::size_t>(pressed) >= buttonList.size())
        return buttonList.back().result;
    return buttonList[static_cast<std::size_t>(pressed)].result;
}

// Never null, so ShowPlatformMessageBox can call it unchecked.
MessageBoxFunction g_function = RealMessageBox;

} // namespace

bool MessageBoxHasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // These drivers show nothing on screen, so they rule out a box even when DISPLAY is set.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

MessageBoxResult ShowPlatformMessageBox(const std::string& caption, const std::string& text,
                                        MessageBoxIcon icon, MessageBoxButtons buttons) {
    return g_function(caption, text, icon, buttons);
}

// Returns the replaced function so that the caller can put it back later; passing null restores
// the real box.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function) {
    MessageBoxFunction previous = g_function;
    g_function = function ? function : RealMessageBox;
    return previous;
}
