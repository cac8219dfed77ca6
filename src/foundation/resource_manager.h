// The manager base of the managers whose objects are built from resource
// packs, with the list of open packs it keeps them in.
#pragma once

#include "foundation/base_manager.h"
#include "foundation/resource_pack.h"

#include <memory>
#include <string>
#include <vector>

// Open packs kept by file name and searched in the order opened, so the
// first pack that holds an entry wins.
class CResourcePackList {
public:
    // Adds and opens `pack` unless one of exactly that name (letter case
    // included) is open; 1.
    int Open(const char* name, std::unique_ptr<CMappedResource> pack);
    // Closes the pack of exactly that name; 0 when there is none.
    int Close(const char* name);
    int CloseAll();
    // The entry's data from the first pack that has it.
    const void* OpenFile(const char* name, int* size);
    // Hands data back to the pack that gave it out.
    bool CloseFile(const void* data);
    int HasFile(const char* name) const;
    // Drops every pack's cached entries.
    void Flush();

    std::size_t GetCount() const { return packs_.size(); }
    const std::string& GetFileName(std::size_t index) const { return packs_[index].name; }

private:
    struct Pack {
        std::string name;
        std::unique_ptr<CMappedResource> pack;
    };
    std::vector<Pack> packs_;
};

class CResourceManager : public CBaseManager {
public:
    CResourceManager() = default;
    ~CResourceManager() override;

    // Closes every pack, then the base's done.
    void Done() override;

    // Opens a pack unless one of exactly that name (letter case included) is
    // open; 1 (a pack that cannot be opened has reported fatally).
    int OpenResource(const char* name) override;
    // Closes the pack of exactly that name; 0 when there is none.
    int CloseResource(const char* name) override;
    int CloseAllResources() override;
    // The entry's data from the first pack that has it.
    const void* OpenFile(const char* name, int* size) override;
    // Hands data back to the pack that gave it out.
    bool CloseFile(const void* data) override;
    int HasFile(const char* name) override;
    // Drops every pack's cached entries.
    void FlushResources() override;

    // A fixed word naming the manager's packs, for example "textures".
    virtual const char* GetResourceName() const = 0;

    std::size_t GetResourceCount() const { return packs_.GetCount(); }
    const std::string& GetResourceFileName(std::size_t index) const { return packs_.GetFileName(index); }

private:
    CResourcePackList packs_;
};
