// The tile pages of a map as the client world's textures and materials: one
// texture (type 11) and one material (number 18, named "Wood") per page, each
// held with one reference until the terrain lets its pages go.
#pragma once

#include <string>
#include <vector>

#include "terrain/terrain_services.h"

class CMaterial;
class CMaterialManager;
class CTexture;
class CTextureManager;

class CTerrainTilePages : public ITerrainTilePages {
public:
    static constexpr int kTextureType = 11;
    static constexpr int kMaterialNumber = 18;

    // Both managers must outlive the pages.
    CTerrainTilePages(CTextureManager& textures, CMaterialManager& materials);
    ~CTerrainTilePages() override;
    CTerrainTilePages(const CTerrainTilePages&) = delete;
    CTerrainTilePages& operator=(const CTerrainTilePages&) = delete;

    bool HasPage(const std::string& name) override;
    bool LoadPage(const std::string& name) override;
    void ReleasePages() override;
    CTexture* GetPageTexture(int page) override { return GetTexture(page); }

    // Pages in the order they were loaded: the map's pages, then its extra pages.
    int GetPageCount() const { return int(pages_.size()); }
    CTexture* GetTexture(int page) const;
    CMaterial* GetMaterial(int page) const;

private:
    struct Page {
        CTexture* texture = nullptr;   // counted
        CMaterial* material = nullptr; // counted
    };

    CTextureManager& textures_;
    CMaterialManager& materials_;
    std::vector<Page> pages_;
};
