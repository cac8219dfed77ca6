/*
 * Answers the tutorial's requests for texts, key names and the alpha reference from the live text
 * manager, key bindings and render device. Nothing is cached, and a missing source gives false, an
 * empty string or 0.
 */
#include "app/tutorial_host.h"

#include "app/game_flow.h"
#include "foundation/text_manager.h"
#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "services/key_bindings.h"

namespace {

// Follows the chain from visualizator to device, giving null as soon as one link is missing.
platform::Device3D* Device() {
    CD3DVisualizator* device = GetRenderDevice();
    CDXDirect3DDevice* direct = device != nullptr ? device->GetDirect3DDevice() : nullptr;
    return direct != nullptr ? direct->GetDevice3D() : nullptr;
}

} // namespace

bool CAppTutorialHost::FindTextEntry(const std::string& name, std::string& text) {
    CTextManager* texts = GetAppGameFlow().GetTextManager();
    return texts != nullptr && texts->GetEntryBytes(name.c_str(), text);
}

std::string CAppTutorialHost::GetActionKeyName(int action) {
    const char* name = GetKeyName(action);
    return name != nullptr ? std::string(name) : std::string();
}

// Gives 0 without a device, and the setter then does nothing, so callers can save and restore the
// value unchecked.
std::uint32_t CAppTutorialHost::GetAlphaReference() {
    std::uint32_t value = 0;
    if (platform::Device3D* device = Device())
        device->GetRenderState(platform::RenderState::AlphaRef, &value);
    return value;
}

void CAppTutorialHost::SetAlphaReference(std::uint32_t value) {
    if (platform::Device3D* device = Device())
        device->SetRenderState(platform::RenderState::AlphaRef, value);
}

CAppTutorialHost& GetAppTutorialHost() {
    static CAppTutorialHost host;
    return host;
}
