/*
 * Drives a camera through its shell wrapper and reads the results back from the camera itself. The
 * cases cover which settings object the camera writes to, how time steps and path playback pass
 * through, and when installing a shell camera changes the systems.
 */
#include <gtest/gtest.h>

#include "services/settings.h"
#include "app/shell_camera.h"
#include "render/camera.h"

namespace {

TEST(ShellCamera, SetUpFromTheGameSettingsKeepsThem) {
    CCamera camera;
    CShellCamera shell(camera);
    CSettings& settings = GetSettings();
    // These are the program-wide settings, so the slot is put back at the end for later tests.
    const CameraShortcut saved = settings.cameraShortcuts[1];
    shell.InitFromSettings(settings, 2.0f, 100.0f, 0.9f);
    EXPECT_NE(camera.GetFlags() & CCamera::kFlagHeld, 0);
    shell.SetPosition(1, 2, 3);
    EXPECT_EQ(camera.GetLocalPosition().z, 3.0f);
    camera.SetDistanceAndPitch({17.0f, kIdentityQuaternion, 0.4f});
    camera.StoreShortcut(1);
    EXPECT_EQ(settings.cameraShortcuts[1].distance, 17.0f);
    settings.cameraShortcuts[1] = saved;
}

TEST(ShellCamera, OtherSettingsAreCopied) {
    CCamera camera;
    CShellCamera shell(camera);
    CSettings settings;
    settings.cameraDefaultDistanceToCarrier = 44.0f;
    shell.InitFromSettings(settings, 2.0f, 100.0f, 0.9f);
    EXPECT_EQ(camera.GetDistance(), 44.0f);
    camera.SetDistanceAndPitch({17.0f, kIdentityQuaternion, 0.4f});
    camera.StoreShortcut(0);
    // The 17 stored above stays out of this local object: its start distance was read, but its
    // shortcut keeps the default 30.
    EXPECT_EQ(settings.cameraShortcuts[0].distance, 30.0f);
}

TEST(ShellCamera, StepsAndPathFlagsReachTheCamera) {
    CCamera camera;
    CShellCamera shell(camera);
    camera.SetZoomSpeed(3.0f);
    shell.Advance(1.0f);
    EXPECT_EQ(camera.GetDistance(), 31.0f);
    EXPECT_FALSE(shell.IsPlayingPath());
    EXPECT_FALSE(shell.IsRecordingPath());
    // Halfway between keys 0 and 10, x is 1 + (11 - 1) * 5 / 10 = 6; step 11 lies past the last
    // key and ends playback.
    camera.SetKeyframes({CameraKeyframe{0, {1, 2, 3}, {}}, CameraKeyframe{10, {11, 2, 3}, {}}});
    ASSERT_TRUE(camera.BeginPathPlayback(0.0f));
    EXPECT_TRUE(shell.IsPlayingPath());
    shell.PlayPathStep(5.0f);
    EXPECT_EQ(camera.GetLocalPosition().x, 6.0f);
    shell.PlayPathStep(11.0f);
    EXPECT_FALSE(shell.IsPlayingPath());
}

TEST(ShellCamera, InstallLeavesACameraAlreadyThere) {
    ShellSystems empty;
    InstallShellCamera(empty);
    ASSERT_NE(empty.camera, nullptr);
    EXPECT_TRUE(empty.camera->IsPresent());

    CCamera other;
    CShellCamera preset(other);
    ShellSystems systems;
    systems.camera = &preset;
    InstallShellCamera(systems);
    EXPECT_EQ(systems.camera, &preset);
}

} // namespace
