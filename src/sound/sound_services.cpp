/*
 * Answers every sound call with an idle result and holds the pointer that decides which manager
 * the program gets. GetSoundManager picks the installed one, or the shared quiet one while the
 * pointer is null.
 */
#include "sound/sound_services.h"

int CQuietSoundManager::PlaySample(const std::string&, int, int, int, bool, bool, bool) {
    return -1;
}

int CQuietSoundManager::PlaySampleAt(const std::string&, int, float, float, float, float, float, bool, bool) {
    return -1;
}

int CQuietSoundManager::SetSampleLevel(int, int, int) {
    return 0;
}

int CQuietSoundManager::StopSample(int) {
    return -1;
}

SoundSampleData CQuietSoundManager::FindSample(const std::string&) {
    return {};
}

SoundListener CQuietSoundManager::GetListener() {
    return listener;
}

int CQuietSoundManager::PlaySequence(const std::vector<std::string>&, int, float, float, float, float,
                                     float) {
    return -1;
}

void CQuietSoundManager::MoveSample(int, float, float, float) {}

bool CQuietSoundManager::IsSamplePlaying(int) {
    return false;
}

namespace {

CQuietSoundManager& Quiet() {
    // Built on the first call, so it is ready even if another file's static initializer asks for
    // it.
    static CQuietSoundManager quiet;
    return quiet;
}

ISoundManager* installed = nullptr;

} // namespace

ISoundManager& GetSoundManager() {
    return installed ? *installed : Quiet();
}

void InstallSoundManager(ISoundManager* manager) {
    // References handed out earlier still lead to the previous manager.
    installed = manager;
}
