/*
 * Holds the pointer to the registered interface without owning it, and by default forwards debug
 * panel placement to the watch list.
 */
#include "services/interface_host.h"

#include "services/debug_info.h"

namespace {
CInterfaceHost* g_interfaceHost = nullptr;
}

CInterfaceHost* GetInterfaceHost() {
    return g_interfaceHost;
}
void SetInterfaceHost(CInterfaceHost* host) {
    g_interfaceHost = host;
}

void CInterfaceHost::SetDebugPanelPlacement(const ScreenRect& rect) {
    GetDebugInfo().SetPosition(rect);
}
