#include "terrain/tile_pages.h"

#include "render/material.h"
#include "render/texture.h"
#include "render/texture_manager.h"

namespace {

void SetColour(float (&colour)[4], float value) {
    colour[0] = colour[1] = colour[2] = value;
}

} // namespace

CTerrainTilePages::CTerrainTilePages(CTextureManager& textures, CMaterialManager& materials)
    : textures_(textures), materials_(materials) {}

CTerrainTilePages::~CTerrainTilePages() {
    ReleasePages();
}

bool CTerrainTilePages::HasPage(const std::string& name) {
    return textures_.HasFile((name + ".mmp").c_str()) != 0;
}

bool CTerrainTilePages::LoadPage(const std::string& name) {
    CTexture* texture = textures_.GetTexture(kTextureType, name);
    if (texture == nullptr)
        return false;
    texture->AddRef();
    CMaterial* material = materials_.CreateMaterial(kMaterialNumber);
    if (material != nullptr) {
        material->AddRef();
        material->SetName("Wood");
        MaterialDescription& d = material->Description();
        SetColour(d.ambient, 0.3f);
        d.ambient[3] = 1.0f;
        SetColour(d.diffuse, 0.7f);
        SetColour(d.specular, 0.2f);
        SetColour(d.emissive, 0.0f);
        d.emissive[3] = 0.0f;
        d.power = 5.0f;
    }
    // Held before loading, so a page that fails is let go with the others.
    pages_.push_back(Page{texture, material});
    // The texture manager answers 1 for a texture it finds nowhere (it stays
    // unloaded); the map needs its pages, so only a loaded texture counts.
    return material != nullptr && textures_.LoadTexture(texture) != 0 && texture->IsLoaded();
}

void CTerrainTilePages::ReleasePages() {
    std::vector<Page> pages;
    pages.swap(pages_);
    for (const Page& page : pages) {
        if (page.material != nullptr)
            page.material->Release();
        page.texture->Release();
    }
}

CTexture* CTerrainTilePages::GetTexture(int page) const {
    return page >= 0 && page < GetPageCount() ? pages_[std::size_t(page)].texture : nullptr;
}

CMaterial* CTerrainTilePages::GetMaterial(int page) const {
    return page >= 0 && page < GetPageCount() ? pages_[std::size_t(page)].material : nullptr;
}
