/*
 * Passes the shell's camera calls on to a CCamera it refers to but does not own. The one decision
 * made here is which settings object that camera is given. The path queries each test one bit of
 * the camera's flags.
 */
#include "app/shell_camera.h"

#include "services/settings.h"
#include "render/camera.h"

CShellCamera::CShellCamera(CCamera& camera) : camera_(camera) {}

CShellCamera::~CShellCamera() = default;

void CShellCamera::InitFromSettings(const CSettings& settings, float nearClip, float farClip,
                                    float fieldOfView) {
    CSettings* kept = &GetSettings();
    // Compared by address, not by content. A copy is held in copy_ so that the pointer given to
    // the camera outlives this call.
    if (&settings != kept) {
        copy_ = std::make_unique<CSettings>(settings);
        kept = copy_.get();
    }
    camera_.InitFromSettings(kept, nearClip, farClip, fieldOfView);
}

void CShellCamera::SetPosition(float x, float y, float z) {
    camera_.SetLocalPosition({x, y, z});
}

void CShellCamera::Advance(float ticks) {
    camera_.Advance(ticks);
}

bool CShellCamera::IsRecordingPath() {
    return (camera_.GetFlags() & CCamera::kFlagRecording) != 0;
}

bool CShellCamera::IsPlayingPath() {
    return (camera_.GetFlags() & CCamera::kFlagPlaying) != 0;
}

void CShellCamera::RecordPathStep(float time) {
    camera_.RecordPathStep(time);
}

void CShellCamera::PlayPathStep(float time) {
    camera_.PlayPathStep(time);
}

void InstallShellCamera(ShellSystems& systems) {
    // Static, so the pointer stored in the systems stays good after this function returns.
    static CShellCamera camera(GetCamera());
    if (!systems.camera)
        systems.camera = &camera;
}
