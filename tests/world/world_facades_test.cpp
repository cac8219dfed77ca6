// The client facade's camera paths, drawing, sounds and ambient sounds on a
// started client world, with the program's camera, drawing and sound output
// replaced by a recording presentation.
#include "world/world_facades.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/camera.h"
#include "services/settings.h"
#include "terrain/terrain.h"
#include "world/client_world_fixture.h"
#include "writers/camera_path_writer.h"

namespace {

class RecordingPresentation : public IClientPresentation {
public:
    // The camera reads its paths from the settings' work path.
    RecordingPresentation() { camera.InitFromSettings(&GetSettings(), 1.0f, 1000.0f, 1.0f); }
    CCamera& GetCamera() override { return camera; }
    void DrawWorld() override { calls.push_back("draw"); }
    void StopAllSounds(bool stream) override { calls.push_back(stream ? "stop all" : "stop samples"); }
    void PlayStream(const std::string& track, int priorityClass) override {
        calls.push_back("stream " + track + " " + std::to_string(priorityClass));
    }

    CCamera camera;
    std::vector<std::string> calls;
};

class ClientFacadeTest : public clientworldtest::ClientWorldFixture {
protected:
    void BeforeWorld() override {
        std::filesystem::create_directories(dir.path() / "camera");
        // Three keys; the second comes long after the first, so a hold of
        // two keys puts the first at the second's view.
        campathwriter::Keyframe first, second, third;
        first.time = 10.0f;
        first.eye[0] = 1.0f;
        second.time = 1000.0f;
        second.eye[0] = 2.0f;
        third.time = 1010.0f;
        third.eye[0] = 3.0f;
        campathwriter::WritePathFile((dir.path() / "camera" / "sweep.cam").string(), {first, second, third});
    }
};

TEST_F(ClientFacadeTest, CameraPathsPlayFromTheClientTimeOrOnlyShowTheirFirstKey) {
    CWorldClientFacade facade(*world);
    // Without a presentation nothing plays and nothing breaks.
    EXPECT_FALSE(facade.LoadCameraPath("sweep.cam", 0));
    EXPECT_FALSE(facade.IsCameraPathPlaying());
    facade.ShowCameraPath("sweep.cam");
    facade.DrawWorld();
    facade.StopSounds(true);
    facade.PlayStream(nullptr);

    RecordingPresentation presentation;
    facade.SetPresentation(&presentation);
    world->SetInterpolationFactor(0.25f);
    const float now = facade.GetClientTime();

    // Missing, refused and good names.
    EXPECT_FALSE(facade.LoadCameraPath("missing.cam", 0));
    EXPECT_FALSE(facade.LoadCameraPath("..\\camera\\sweep.cam", 0));
    EXPECT_FALSE(facade.IsCameraPathPlaying());
    ASSERT_TRUE(facade.LoadCameraPath("sweep.cam", 0));
    EXPECT_TRUE(facade.IsCameraPathPlaying());
    // The first key falls on the client time.
    EXPECT_FLOAT_EQ(presentation.camera.GetPathTimeOffset(), now - 10.0f);
    ASSERT_EQ(presentation.camera.GetKeyframes().size(), 3u);
    EXPECT_FLOAT_EQ(presentation.camera.GetKeyframes()[0].eye.x, 1.0f);
    // The hold limit reaches the camera.
    ASSERT_TRUE(facade.LoadCameraPath("sweep.cam", 2));
    EXPECT_FLOAT_EQ(presentation.camera.GetKeyframes()[0].eye.x, 2.0f);

    // Showing puts a camera that plays nothing at the first key and starts
    // nothing.
    RecordingPresentation still;
    facade.SetPresentation(&still);
    const float startX = still.camera.GetLocalPosition().x;
    ASSERT_NE(startX, 1.0f);
    facade.ShowCameraPath("missing.cam");
    EXPECT_FLOAT_EQ(still.camera.GetLocalPosition().x, startX);
    facade.ShowCameraPath("sweep.cam");
    EXPECT_FALSE(facade.IsCameraPathPlaying());
    EXPECT_FLOAT_EQ(still.camera.GetLocalPosition().x, 1.0f);
    EXPECT_TRUE(still.calls.empty());
}

TEST_F(ClientFacadeTest, DrawingAndSoundsGoToThePresentation) {
    CWorldClientFacade facade(*world);
    RecordingPresentation presentation;
    facade.SetPresentation(&presentation);
    GetSettings().defaultStreamingSound = "calm.mp3";
    facade.DrawWorld();
    facade.StopSounds(false);
    facade.StopSounds(true);
    facade.PlayStream("battle.mp3");
    facade.PlayStream(nullptr);
    EXPECT_EQ(presentation.calls, (std::vector<std::string>{"draw", "stop samples", "stop all", "stream battle.mp3 4",
                                                            "stream calm.mp3 4"}));
}

// The facade's "mute" sets the terrain's ambient flag, under which the loops
// play, and its reset clears the flag: a screen showing a zone sets it as it
// starts and resets it as it goes.
TEST_F(ClientFacadeTest, AmbientSoundsPlayFromMuteUntilReset) {
    CWorldClientFacade facade(*world);
    CTerrain& terrain = *world->GetTerrain();
    const std::uint32_t others = kTerrainWaterWaves | kTerrainSelfShadowing;
    struct Step {
        const char* what;
        bool mute;
        std::uint32_t before;
        std::uint32_t after;
    };
    for (const Step& step : {Step{"mute while off", true, others, others | kTerrainAmbientSounds},
                             Step{"mute while on", true, others | kTerrainAmbientSounds,
                                  others | kTerrainAmbientSounds},
                             Step{"reset while on", false, others | kTerrainAmbientSounds, others},
                             Step{"reset while off", false, others, others}}) {
        terrain.SetFlags(step.before);
        if (step.mute)
            facade.MuteAmbientSounds();
        else
            facade.ResetAmbientSounds();
        EXPECT_EQ(terrain.GetFlags(), step.after) << step.what;
        // Every loop is idle and is started again at the next tick.
        for (const AmbientSlot& slot : terrain.GetAmbientSlots())
            EXPECT_EQ(slot.soundId, -1) << step.what;
    }
}

} // namespace
