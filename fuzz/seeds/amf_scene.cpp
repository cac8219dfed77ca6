// Seed scene files: an empty scene, a textured two-object hierarchy in both
// layouts, and a scene with an animation-only object, morph frames and a
// vertex without texture vertices.
#include "seed_folder.h"
#include "writers/amf_writer.h"

namespace {

// Builds small scenes from one reusable unit square and saves each as a seed. Square supplies the
// geometry, one face group and single position and rotation keys; main then varies its copies by
// parent, layout, morph frames and missing texture vertices.
amfwriter::Object Square(const char* name, const char* parent, const char* group, float x) {
    amfwriter::Object o;
    o.name = name;
    o.parent = parent;
    o.vertices = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    o.texVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    amfwriter::Face a, b;
    // The faces index the vertex list: 0-1-2 and 0-2-3 share the diagonal from corner 0 to corner
    // 2.
    a.position[0] = 0, a.position[1] = 1, a.position[2] = 2;
    a.texVertex[0] = 0, a.texVertex[1] = 1, a.texVertex[2] = 2;
    b.position[0] = 0, b.position[1] = 2, b.position[2] = 3;
    b.texVertex[0] = 0, b.texVertex[1] = 2, b.texVertex[2] = 3;
    o.faces = {a, b};
    o.groups = {{group, {0, 1}}};
    o.positionKeys = {{0, {x, 0, 0}}};
    o.rotationKeys = {{0, {0, 0, 1}, 0.5f}};
    return o;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();

    folder.Save("empty.amf", amfwriter::BuildScene(amfwriter::Scene{}));

    // Both passes build the same content, so the two files differ only through the tagged setting.
    for (bool tagged : {false, true}) {
        amfwriter::Scene s;
        s.tagged = tagged;
        s.frameCount = 10;
        s.meshes.push_back(Square("Hut", "", "wall.tm.wo", 0));
        s.meshes.push_back(Square("Door", "Hut", "door.um.me", 2));
        s.meshes[1].scaleKeys = {{1, 1, 1}};
        amfwriter::Material m;
        m.name = "wall.tm.wo";
        m.texture = "bricks";
        s.materials.push_back(m);
        folder.Save(tagged ? "tagged.amf" : "plain.amf", amfwriter::BuildScene(s));
    }

    amfwriter::Scene s;
    s.frameCount = 3;
    amfwriter::Object o = Square("Flag", "", "cloth.hs.cl", 0);
    // The faces keep their texture indices 0 to 3 while the list they index is now empty.
    o.texVertices.clear();
    // One position for each of the four vertices, raised by 1 in z.
    o.morphFrames = {{1, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}};
    s.meshes.push_back(o);
    amfwriter::Object camera;
    camera.name = "Camera";
    camera.vertices = {{0, 0, 0}};
    camera.positionKeys = {{0, {0, 0, 9}}};
    camera.morphFrames = {{0, {{1, 2, 3}}}};
    s.animations.push_back(camera);
    folder.Save("morph.amf", amfwriter::BuildScene(s));
    return folder.ExitCode();
}
