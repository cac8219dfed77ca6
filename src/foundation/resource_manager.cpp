#include "foundation/resource_manager.h"

#include <cstring>

CResourceManager::~CResourceManager() {
    CResourceManager::CloseAllResources();
}

void CResourceManager::Done() {
    CloseAllResources();
    CBaseManager::Done();
}

int CResourceManager::OpenResource(const char* name) {
    const std::string fileName = name ? name : "";
    for (const Pack& p : packs_)
        if (p.name == fileName)
            return 1;
    packs_.push_back(Pack{fileName, std::make_unique<CMappedResource>()});
    // A pack that cannot be opened ends the program there; its record is kept
    // empty should the report ever return.
    packs_.back().pack->OpenResource(fileName.c_str(), 0);
    return 1;
}

int CResourceManager::CloseResource(const char* name) {
    const std::string fileName = name ? name : "";
    for (auto it = packs_.begin(); it != packs_.end(); ++it) {
        if (it->name == fileName) {
            it->pack->Close();
            packs_.erase(it);
            return 1;
        }
    }
    return 0;
}

int CResourceManager::CloseAllResources() {
    for (Pack& p : packs_)
        p.pack->Close();
    packs_.clear();
    return 1;
}

const void* CResourceManager::OpenFile(const char* name, int* size) {
    for (Pack& p : packs_)
        if (void* data = p.pack->OpenFile(name, size))
            return data;
    return nullptr;
}

bool CResourceManager::CloseFile(const void* data) {
    for (Pack& p : packs_)
        if (p.pack->CloseFile(data))
            return true;
    return false;
}

int CResourceManager::HasFile(const char* name) {
    for (const Pack& p : packs_)
        if (p.pack->FindEntry(name) >= 0)
            return 1;
    return 0;
}

void CResourceManager::FlushResources() {
    for (Pack& p : packs_)
        p.pack->DiscardCache();
}
