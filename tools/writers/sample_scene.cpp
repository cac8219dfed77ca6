/*
 * Builds a two-part model scene in memory and writes it with its material description. Square
 * makes each part, and SampleScene ties them together by name: the roof names the ring as its
 * parent, and each face group carries the name of the material it uses. The materials in turn name
 * the textures that WriteSampleScene places in the atlas, so a renamed group or texture has to
 * change in both places.
 */
#include "writers/sample_scene.h"

#include <filesystem>
#include <stdexcept>

namespace writers {

namespace {

// A unit square in the xy plane at `at`, in one material group.
amfwriter::Object Square(const std::string& name, const std::string& parent, const std::string& group,
                         amfwriter::Vec3 at, float size) {
    amfwriter::Object o;
    o.name = name;
    o.parent = parent;
    o.vertices = {{at.x, at.y, at.z},
                  {at.x + size, at.y, at.z},
                  {at.x + size, at.y + size, at.z},
                  {at.x, at.y + size, at.z}};
    o.texVertices = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    // Two triangles share the diagonal from corner 0 to corner 2 and run the same way round, so
    // both face the same side.
    amfwriter::Face a, b;
    a.position[0] = 0, a.position[1] = 1, a.position[2] = 2;
    a.texVertex[0] = 0, a.texVertex[1] = 1, a.texVertex[2] = 2;
    b.position[0] = 0, b.position[1] = 2, b.position[2] = 3;
    b.texVertex[0] = 0, b.texVertex[1] = 2, b.texVertex[2] = 3;
    o.faces = {a, b};
    o.groups = {{group, {0, 1}}};
    // The vertices already include `at`, and the only position key repeats it. Move a square
    // through the argument, so that the two stay equal.
    o.positionKeys = {{0, at}};
    o.rotationKeys = {{0, {0.0f, 0.0f, 1.0f}, 0.0f}};
    return o;
}

amfwriter::Material Material(const std::string& name, const std::string& texture) {
    amfwriter::Material m;
    m.name = name;
    m.texture = texture;
    return m;
}

} // namespace

amfwriter::Scene SampleScene() {
    amfwriter::Scene scene;
    scene.meshes.push_back(Square("Ring", "", "ring.tm.wo", {0, 0, 0}, 2.0f));
    scene.meshes.push_back(Square("Roof", "Ring", "roof.tm.wo", {0, 0, 2.5f}, 2.0f));
    scene.materials.push_back(Material("ring.tm.wo", "Stones"));
    scene.materials.push_back(Material("roof.tm.wo", "Planks"));
    return scene;
}

void WriteSampleScene(const std::string& folder) {
    const std::filesystem::path root(folder);
    std::error_code ec;
    std::filesystem::create_directories(root / "scenes", ec);
    std::filesystem::create_directories(root / "Ini's", ec);
    if (ec)
        throw std::runtime_error("cannot create the scene folders under " + folder);
    amfwriter::WriteSceneFile((root / "scenes" / kSampleSceneName).string(), SampleScene());
    // The two textures split the 256 x 256 atlas into halves without overlap: Stones takes x 0 to
    // 127 and Planks x 128 to 255, both at full height.
    amfwriter::WriteSceneMaterials(
        (root / "Ini's" / "well.reg").string(), 256, 256,
        {{"Stones", "well.bmp", 0, 0, 128, 256}, {"Planks", "well.bmp", 128, 0, 128, 256}});
}

} // namespace writers
