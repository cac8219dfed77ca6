/*
 * Passes quality, mipmapping and paths through from the global settings, but looks up the texture
 * memory budget in the settings store on each call and returns it in bytes.
 */
#include <string>

#include "services/settings.h"
#include "platform/settings_store.h"
#include "render/texture_manager.h"

int CGameTextureSettings::GetTextureQuality() const {
    return GetSettings().textureQuality;
}

int CGameTextureSettings::GetMipmapping() const {
    return GetSettings().mipmapping;
}

std::string CGameTextureSettings::GetWorkPath() const {
    return GetSettings().workPath;
}

std::string CGameTextureSettings::GetResourcesPath() const {
    return GetSettings().resourcesPath;
}

std::uint64_t CGameTextureSettings::GetTextureMemory() const {
    std::uint64_t megabytes = kDefaultTextureMemoryMegabytes;
    const std::string section = std::string(kSettingsKeyPath) + "\\" + CSettings::kGeneralSection;
    const auto value = SettingsStore().Get(section, "Texture Memory");
    // A missing, zero or differently typed entry keeps the default.
    if (value && value->type == SettingValue::Type::DWord && value->dword != 0)
        megabytes = value->dword;
    // The 64-bit type matters: 4096 megabytes is 4,294,967,296 bytes, one past 32 bits.
    return megabytes * 1024 * 1024;
}
