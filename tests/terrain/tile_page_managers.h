// The client world's texture and material managers over packs in a scratch
// resources folder, with the texture tests' recording device (no window, no
// GL context), for the tests of the real tile pages.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "render/display_env.h"
#include "render/material.h"
#include "render/texture_fakes.h"
#include "render/texture_manager.h"
#include "terrain/tile_pages.h"

namespace terraintest {

class TilePageManagers {
public:
    // `resources` ends with a separator and holds "textures.res",
    // "redress.res", "menus.res" and "materials.res".
    explicit TilePageManagers(const std::string& resources) {
        settings.resourcesPath = resources;
        settings.workPath = resources;
        textures = std::make_unique<CTextureManager>(&settings);
        started = textures->Create(nullptr) == 1;
        textures->SetDevice(&device);
        materials.SetResourcesPath(resources);
        started = started && materials.Init() == 1;
        pages = std::make_unique<CTerrainTilePages>(*textures, materials);
    }
    ~TilePageManagers() {
        pages.reset();
        textures.reset();
    }

    texturetest::FakeTextureDevice device;
    texturetest::FakeTextureSettings settings;
    std::unique_ptr<CTextureManager> textures;
    CMaterialManager materials;
    std::unique_ptr<CTerrainTilePages> pages;
    bool started = false;
};

} // namespace terraintest
