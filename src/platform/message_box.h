// A modal message box with a caption, a text, an icon and a set of buttons.
//
// Without a display (no X11 or Wayland, or a headless video driver) the text
// goes to standard error instead and the first button counts as pressed.
#pragma once

#include <string>

enum class MessageBoxIcon { Error, Warning, Information };

enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

enum class MessageBoxResult { Ok, Cancel, Yes, No, Retry };

// Returns the button pressed; closing the box counts as the last button.
MessageBoxResult ShowPlatformMessageBox(const std::string& caption, const std::string& text,
                                        MessageBoxIcon icon,
                                        MessageBoxButtons buttons = MessageBoxButtons::Ok);

// Tests and headless tools replace the box; null restores the real one.
using MessageBoxFunction = MessageBoxResult (*)(const std::string& caption, const std::string& text,
                                                MessageBoxIcon icon, MessageBoxButtons buttons);
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);

// True when a box can be shown on a screen (not merely written to stderr).
bool MessageBoxHasDisplay();
