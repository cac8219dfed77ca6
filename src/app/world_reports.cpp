#include "app/world_reports.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/shell_sound.h"
#include "effects/particle.h"
#include "platform/replace_file.h"
#include "render/camera.h"
#include "sound/sound_manager.h"
#include "world/world_client.h"
#include "world/world_report.h"
#include "world/world_server.h"

namespace {

std::vector<std::pair<std::int32_t, std::string>>& Pending() {
    static std::vector<std::pair<std::int32_t, std::string>> pending;
    return pending;
}

// The camera's eye, its yaw (the angle of its turn about the vertical, in
// radians), its pitch, its distance from the target and the target (the
// point it looks at).
std::string CameraReport(const CCamera& camera) {
    const Vector3& eye = camera.GetLocalPosition();
    const Quaternion& yaw = camera.GetYaw();
    const Vector3& target = camera.GetTarget();
    char line[260];
    std::snprintf(line, sizeof line,
                  "camera %.3f %.3f %.3f yaw %.4f pitch %.4f distance %.3f target %.3f %.3f %.3f\n", eye.x,
                  eye.y, eye.z, 2.0 * std::atan2(double(yaw.z), double(yaw.w)), double(camera.GetPitch()),
                  double(camera.GetDistance()), double(target.x), double(target.y), double(target.z));
    return line;
}

// The music stream's track ("-" while idle) and state, the client world's
// music mode (-1 without a music system), its ticks since the zone load, and
// the combat state the music follows (2 while a fight goes on).
std::string MusicReport() {
    CWorldClient& client = GetClientWorld();
    CSoundManager& sound = GetProgramSoundManager();
    const std::string track = sound.GetStreamTrack();
    const CMusicSystem* music = client.GetMusicSystem();
    char line[300];
    std::snprintf(line, sizeof line, "music %s state %d mode %d load %d combat %d\n",
                  track.empty() ? "-" : track.c_str(), sound.GetStream().GetState(),
                  music ? music->GetMode() : -1, client.GetTicksSinceMapLoad(), client.GetCombatState());
    return line;
}

// The sound manager's playing channels: "sound NAME volume V pan P" each, in
// channel order, after a "sounds COUNT SFX SPEECH" line with the effects and
// speech volumes.
std::string SoundsReport() {
    CSoundManager& sound = GetProgramSoundManager();
    std::string report;
    int playing = 0;
    if (sound.IsOpen()) {
        for (int i = 0; i < CSoundManager::kChannelCount; ++i) {
            const SoundChannel& channel = sound.GetChannelState(i);
            if (!channel.playing)
                continue;
            ++playing;
            char line[300];
            std::snprintf(line, sizeof line, "sound %s volume %d pan %d\n", channel.name.c_str(), channel.volume,
                          channel.pan);
            report += line;
        }
    }
    char head[80];
    std::snprintf(head, sizeof head, "sounds %d %d %d\n", playing, sound.GetSfxVolume(), sound.GetSpeechVolume());
    return head + report;
}

// The client world's objects that carry emitters: each one's key and the
// particle types it carries, in the order they were attached.
std::string CarriedEmittersReport() {
    std::string report;
    for (const auto& [key, object] : GetClientWorld().GetObjects()) {
        if (!object || object->GetParticles().empty())
            continue;
        std::string line = "carries " + std::to_string(key);
        for (CCarriedEmitter* carried : object->GetParticles())
            if (auto* emitter = dynamic_cast<CParticle*>(carried))
                line += " " + std::to_string(emitter->GetTypeId());
        report += line + "\n";
    }
    return report;
}

// What the last drawn frame lets the mouse pick: each object's key, class
// code and screen rectangle (left, top, right, bottom).
std::string PicksReport() {
    std::string report;
    for (const PickRecord& record : GetClientWorld().GetPickRecords()) {
        char line[120];
        std::snprintf(line, sizeof line, "pick %d %d %d %d %d %d\n", static_cast<int>(record.key),
                      static_cast<int>(record.classCode), record.rect.left, record.rect.top, record.rect.right,
                      record.rect.bottom);
        report += line;
    }
    return report;
}

} // namespace

void QueueWorldReport(std::int32_t tick, const std::string& path) {
    Pending().emplace_back(tick, path);
}

void WriteDueWorldReports(const CWorldServer& world) {
    auto& pending = Pending();
    if (pending.empty())
        return;
    std::string report;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->first > world.GetTickCount()) {
            ++it;
            continue;
        }
        if (report.empty())
            report = ServerWorldReport(world) + MusicReport() + SoundsReport() + CameraReport(GetCamera()) +
                     CarriedEmittersReport() + PicksReport();
        std::string error;
        if (!ReplaceFileContents(it->second, report, &error))
            std::fprintf(stderr, "world report \"%s\": %s\n", it->second.c_str(), error.c_str());
        it = pending.erase(it);
    }
}

void WriteClientWorldReport(const std::string& path) {
    std::string error;
    if (!ReplaceFileContents(path, ClientWorldReport(GetClientWorld()), &error))
        std::fprintf(stderr, "client world report \"%s\": %s\n", path.c_str(), error.c_str());
}

void ClearWorldReports() {
    Pending().clear();
}
