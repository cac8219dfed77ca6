#include "services/interface_host.h"

namespace {
CInterfaceHost* g_interfaceHost = nullptr;
}

CInterfaceHost* GetInterfaceHost() {
    return g_interfaceHost;
}
void SetInterfaceHost(CInterfaceHost* host) {
    g_interfaceHost = host;
}
