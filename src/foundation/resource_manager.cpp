/*
 * Keeps a list of opened resource packs and looks files up across them. CResourceManager forwards
 * its calls to CResourcePackList, which owns the packs and searches them in the order they were
 * opened. Closing a pack also removes its record, so closing everything twice does no harm.
 */
#include "foundation/resource_manager.h"

#include <cstring>
#include <utility>

CResourceManager::~CResourceManager() {
    // The packs are closed here, before the base destructor runs. After Done the list is already
    // empty and this closes nothing.
    CResourceManager::CloseAllResources();
}

void CResourceManager::Done() {
    CloseAllResources();
    CBaseManager::Done();
}

int CResourcePackList::Open(const char* name, std::unique_ptr<CMappedResource> pack) {
    const std::string fileName = name ? name : "";
    // A name already listed counts as success, and the pack passed in is destroyed unopened. Names
    // are compared exactly, including case.
    for (const Pack& p : packs_)
        if (p.name == fileName)
            return 1;
    packs_.push_back(Pack{fileName, std::move(pack)});
    // A pack that cannot be opened either ends the program there or stays in
    // the list and finds nothing, as the pack's kind decides; its record is
    // kept either way.
    packs_.back().pack->OpenResource(fileName.c_str(), 0);
    return 1;
}

int CResourcePackList::Close(const char* name) {
    const std::string fileName = name ? name : "";
    for (auto it = packs_.begin(); it != packs_.end(); ++it) {
        if (it->name == fileName) {
            it->pack->Close();
            packs_.erase(it);
            // Returns at once because erase has invalidated the iterator.
            return 1;
        }
    }
    return 0;
}

int CResourcePackList::CloseAll() {
    for (Pack& p : packs_)
        p.pack->Close();
    packs_.clear();
    return 1;
}

const void* CResourcePackList::OpenFile(const char* name, int* size) {
    // The first pack that yields data wins, so a file in an earlier pack hides one of the same
    // name in a later pack.
    for (Pack& p : packs_)
        if (void* data = p.pack->OpenFile(name, size))
            return data;
    return nullptr;
}

bool CResourcePackList::CloseFile(const void* data) {
    // Only the data pointer is known here, not its pack, so each pack is asked until one accepts
    // it.
    for (Pack& p : packs_)
        if (p.pack->CloseFile(data))
            return true;
    return false;
}

int CResourcePackList::HasFile(const char* name) const {
    // Index 0 is a valid entry, hence the comparison with >= 0. Nothing is opened by this test.
    for (const Pack& p : packs_)
        if (p.pack->FindEntry(name) >= 0)
            return 1;
    return 0;
}

void CResourcePackList::Flush() {
    for (Pack& p : packs_)
        p.pack->DiscardCache();
}

int CResourceManager::OpenResource(const char* name) {
    // The new pack passes to the list, which decides whether to keep it.
    return packs_.Open(name, std::make_unique<CMappedResource>());
}

int CResourceManager::CloseResource(const char* name) {
    return packs_.Close(name);
}

int CResourceManager::CloseAllResources() {
    return packs_.CloseAll();
}

const void* CResourceManager::OpenFile(const char* name, int* size) {
    return packs_.OpenFile(name, size);
}

bool CResourceManager::CloseFile(const void* data) {
    return packs_.CloseFile(data);
}

int CResourceManager::HasFile(const char* name) {
    return packs_.HasFile(name);
}

void CResourceManager::FlushResources() {
    // The packs stay listed, so later lookups still search them.
    packs_.Flush();
}
