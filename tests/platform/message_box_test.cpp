/*
 * Exercises the message box along its two paths: without a display, where the message is written
 * to standard error and an answer comes back unasked, and with a replacement function installed,
 * which receives the call instead. The replacement reports through a global record that the second
 * test reads after the call. That test also puts the previous function back.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Recorded {
    int calls = 0;
    std::string caption, text;
    MessageBoxIcon icon = MessageBoxIcon::Information;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
};
// The count starts at 0 and is not reset, so a further test that installs RecordingBox has to
// clear this first.
Recorded g_recorded;

MessageBoxResult RecordingBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                              MessageBoxButtons buttons) {
    ++g_recorded.calls;
    g_recorded.caption = caption;
    g_recorded.text = text;
    g_recorded.icon = icon;
    g_recorded.buttons = buttons;
    // Without a display a YesNo box answers Yes, so No coming back shows that the replacement gave
    // the answer.
    return MessageBoxResult::No;
}

} // namespace

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(MessageBoxHasDisplay());
    struct Case {
        MessageBoxButtons buttons;
        // With nobody to choose, the first button of the set is the answer.
        MessageBoxResult first;
    } cases[] = {{MessageBoxButtons::Ok, MessageBoxResult::Ok},
                 {MessageBoxButtons::OkCancel, MessageBoxResult::Ok},
                 {MessageBoxButtons::YesNo, MessageBoxResult::Yes},
                 {MessageBoxButtons::YesNoCancel, MessageBoxResult::Yes},
                 {MessageBoxButtons::RetryCancel, MessageBoxResult::Retry}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const MessageBoxResult result =
            ShowPlatformMessageBox("Morvaith", "Disk is full.\nGo on?", MessageBoxIcon::Warning, c.buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvaith: Disk is full.\nGo on?\n");
        EXPECT_EQ(result, c.first);
    }
}

TEST(MessageBox, TheBoxCanBeReplaced) {
    MessageBoxFunction previous = SetMessageBoxFunction(RecordingBox);
    EXPECT_EQ(ShowPlatformMessageBox("Cap", "Text", MessageBoxIcon::Error, MessageBoxButtons::YesNo),
              MessageBoxResult::No);
    EXPECT_EQ(g_recorded.calls, 1);
    EXPECT_EQ(g_recorded.caption, "Cap");
    EXPECT_EQ(g_recorded.text, "Text");
    EXPECT_EQ(g_recorded.icon, MessageBoxIcon::Error);
    EXPECT_EQ(g_recorded.buttons, MessageBoxButtons::YesNo);
    // Installing a function returns the one it replaces, so the restoring call must hand back
    // RecordingBox.
    EXPECT_EQ(SetMessageBoxFunction(previous), RecordingBox);
}
