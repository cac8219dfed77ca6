// The camera as the shell drives it: set-up at start, then one time step per
// frame (the frame's real time, whole ticks first) and the path steps.
#pragma once

#include <memory>

#include "app/shell_services.h"

class CCamera;
class CSettings;

class CShellCamera : public IShellCamera {
public:
    explicit CShellCamera(CCamera& camera);
    ~CShellCamera() override;

    // The game's own settings object is kept, so that stored shortcuts go
    // back into it; any other is copied.
    void InitFromSettings(const CSettings& settings, float nearClip, float farClip,
                          float fieldOfView) override;
    // The eye point.
    void SetPosition(float x, float y, float z) override;
    void Advance(float ticks) override;
    bool IsRecordingPath() override;
    bool IsPlayingPath() override;
    void RecordPathStep(float time) override;
    void PlayPathStep(float time) override;

private:
    CCamera& camera_;
    std::unique_ptr<CSettings> copy_;
};

// Puts the one camera into the shell's systems unless a camera is already there.
void InstallShellCamera(ShellSystems& systems);
