// Seed part images for the figure mesh: the three ".fig" layouts.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "writers/figure_writer.h"

namespace {

void Write(const std::filesystem::path& path, const figurewriter::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

figurewriter::PosBlock Block(float base) {
    figurewriter::PosBlock b;
    for (int j = 0; j < 4; ++j) {
        b.x[j] = base + float(j);
        b.y[j] = base - float(j);
        b.z[j] = float(j);
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_figure_mesh FOLDER\n");
        return 2;
    }
    using namespace figurewriter;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    Write(folder / "plain.fig", WritePlainFig(SimpleMesh(2), {Block(0), Block(4)}, Bounds{}));
    Write(folder / "other.fig", WritePlainFig(SimpleMesh(1), {Block(1)}, Bounds{}, 'Z'));
    std::array<PosBlock, 8> corners;
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = Block(float(k));
    Write(folder / "morph.fig", WriteMorphFig(SimpleMesh(1), {corners}, {}));
    std::array<PosBlock, 6> shapes;
    for (int k = 0; k < 6; ++k)
        shapes[std::size_t(k)] = Block(float(10 * k));
    Write(folder / "old.fig", WriteOldFig(SimpleMesh(1), {shapes}, {}, 1));
    return 0;
}
