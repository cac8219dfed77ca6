/*
 * Builds seven grey materials in memory, each from seventeen floats that the material writer turns
 * into a named entry, and saves them together as one pack. The target folder is made first, so a
 * failure there ends the call before an entry is built.
 */
#include "writers/sample_materials.h"

#include <array>
#include <filesystem>
#include <stdexcept>

#include "writers/material_writer.h"
#include "writers/res_writer.h"

namespace writers {

namespace {

// Grey surfaces that keep the colour of their texture: diffuse, ambient,
// specular and emissive colours (red, green, blue, alpha), then the power.
std::array<float, 17> Grey(float diffuse, float ambient, float specular, float power) {
    // Only the diffuse colour has alpha 1; the other three have 0, and emissive is all zero. For
    // metal, Grey(0.4, 0.5, 0.6, 20) gives 0.4 three times and 1, 0.5 three times and 0, 0.6 three
    // times and 0, four zeros, then 20.
    return {diffuse,  diffuse,  diffuse, 1.0f, ambient, ambient, ambient, 0.0f, specular,
            specular, specular, 0.0f,    0.0f, 0.0f,    0.0f,    0.0f,    power};
}

} // namespace

void WriteSampleMaterialPack(const std::string& resourcesFolder) {
    std::error_code ec;
    // With an error code this overload reports failure instead of throwing, so the message below
    // can name the folder. A folder that already exists is no error.
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create \"" + resourcesFolder + "\": " + ec.message());
    reswriter::ResPackWriter pack;
    pack.Add("leather.mat", materialwriter::MaterialEntry("leather", Grey(0.5f, 0.6f, 0.1f, 4.0f)));
    pack.Add("wood.mat", materialwriter::MaterialEntry("wood", Grey(0.5f, 0.6f, 0.05f, 2.0f)));
    pack.Add("metal.mat", materialwriter::MaterialEntry("metal", Grey(0.4f, 0.5f, 0.6f, 20.0f)));
    pack.Add("cloth.mat", materialwriter::MaterialEntry("cloth", Grey(0.5f, 0.6f, 0.0f, 1.0f)));
    pack.Add("skin.mat", materialwriter::MaterialEntry("skin", Grey(0.6f, 0.7f, 0.1f, 5.0f)));
    pack.Add("stone.mat", materialwriter::MaterialEntry("stone", Grey(0.5f, 0.6f, 0.0f, 1.0f)));
    pack.Add("magic.mat", materialwriter::MaterialEntry("magic", Grey(0.5f, 0.5f, 0.3f, 10.0f)));
    pack.WriteFile((std::filesystem::path(resourcesFolder) / "materials.res").string());
}

} // namespace writers
