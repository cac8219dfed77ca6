/*
 * Holds one installed manager pointer and hands out a static quiet manager while it is null.
 */
#include "mapobjects/particle_services.h"

namespace {

IParticleManager* g_installed = nullptr;

} // namespace

IParticleManager& GetParticleManager() {
    static CQuietParticleManager quiet;
    return g_installed ? *g_installed : quiet;
}

void InstallParticleManager(IParticleManager* manager) {
    g_installed = manager;
}
