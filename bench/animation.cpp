// Throughput of the two per-object animation costs: blending a figure of
// 2,000 vertices by the owner's three build coefficients (in vertices per
// second), and posing a 30-node model from its tracks (in nodes per second).
// Each beside a plain loop doing the same arithmetic on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/settings.h"
#include "foundation/error_report.h"
#include "foundation/vector_math.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/animation_track.h"
#include "models/figure.h"
#include "models/figure_file.h"
#include "models/figure_manager.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"

namespace {

using figurewriter::Bytes;
using figurewriter::PosBlock;
using figurewriter::Vec;

constexpr std::uint32_t kBlocks = 500; // four vertices each
constexpr std::uint32_t kVertices = 4 * kBlocks;
constexpr float kA = 0.25f, kB = 0.5f, kC = 0.75f;

constexpr int kNodes = 30;
constexpr int kKeys = 21; // frames 0..20 of a looping animation of length 20
constexpr float kStep = 0.37f;

// ---- the blended figure ----

struct FigureData {
    // The serialised figure is the common input: one benchmark loads it whole, the other two read
    // its position blocks at the offsets found in the layout.
    Bytes image;
    FigureLayout layout;
    std::vector<PositionBlock> out;

    FigureData() {
        std::vector<std::array<PosBlock, 8>> blocks(kBlocks);
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            for (int k = 0; k < 8; ++k)
                for (int j = 0; j < 4; ++j) {
                    PosBlock& p = blocks[b][std::size_t(k)];
                    // The running vertex number, for example 11 for block 2, column 3. The corner
                    // number k is added on top, so the eight corners differ and a blend that mixed
                    // them up would give other positions.
                    const float v = float(4 * b + std::uint32_t(j));
                    p.x[j] = v + float(k);
                    p.y[j] = -v + 0.5f * float(k);
                    p.z[j] = 0.01f * v * float(k + 1);
                }
        std::array<figurewriter::Bounds, 8> bounds{};
        for (int k = 0; k < 8; ++k)
            bounds[std::size_t(k)].radius = 100.0f + float(k);
        image = figurewriter::WriteMorphFig(figurewriter::SimpleMesh(kBlocks), blocks, bounds);
        std::string reason;
        if (!ParseFigureLayout(image.data(), image.size(), layout, reason))
            ReportError("The bench figure was refused: %s\n", reason.c_str());
        // Sized once here, so the two direct blends write into ready storage and no allocation is
        // timed.
        out.resize(kBlocks);
    }
};

// Built on first use and never deleted, so no destructor runs at exit. The callers fetch it before
// their timed loops, which keeps the writing and parsing of the image out of the figures.
FigureData& TheFigure() {
    static FigureData* data = new FigureData;
    return *data;
}

// The figure path: a copied figure reads the image and blends it.
void BM_FigureLoadBlended(benchmark::State& state) {
    FigureData& d = TheFigure();
    CCopiedFigure figure;
    for (auto _ : state) {
        // The release of the previous pass's figure is part of the measured cost; the call after
        // the loop releases the last one.
        figure.Done();
        figure.Init();
        ImageCursor cursor(d.image.data(), d.image.size());
        if (figure.LoadImage(cursor, kA, kB, kC) != 1)
            state.SkipWithError("figure refused");
        benchmark::DoNotOptimize(figure.GetDrawDescription().positions);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
    figure.Done();
}
BENCHMARK(BM_FigureLoadBlended)->Unit(benchmark::kMicrosecond);

// The blend alone, block by block through the file helpers.
void BM_BlendPositionBlocks(benchmark::State& state) {
    FigureData& d = TheFigure();
    for (auto _ : state) {
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            BlendPositionBlock(d.image.data(), d.layout, b, kA, kB, kC, d.out[b]);
        benchmark::DoNotOptimize(d.out.data());
        // Makes the compiler assume that memory is read here, so the writes of each pass must
        // really happen.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_BlendPositionBlocks)->Unit(benchmark::kMicrosecond);

// Reference: the same trilinear blend as a plain loop over the same bytes
// (row r at 128 r, corner k at 16 k, column j at 4 j of each block).
void BM_BlendPlainLoop(benchmark::State& state) {
    FigureData& d = TheFigure();
    const std::uint8_t* base = d.image.data() + d.layout.positionsOffset;
    auto lerp = [](float p, float q, float t) { return p + t * (q - p); };
    for (auto _ : state) {
        for (std::uint32_t b = 0; b < kBlocks; ++b) {
            const std::uint8_t* p = base + std::size_t(b) * kMorphPositionBlockSize;
            // The order x, y, z must match the order of the rows in the block, since r indexes
            // both.
            float* rows[3] = {d.out[b].x, d.out[b].y, d.out[b].z};
            for (int r = 0; r < 3; ++r)
                for (int j = 0; j < 4; ++j) {
                    float k[8];
                    // Each row holds 8 corners of 16 bytes, hence the 128. Row 1, corner 2, column
                    // 3 lies at 128 + 32 + 12 = 172. The bytes are copied because a byte buffer
                    // may not simply be read as floats.
                    for (int c = 0; c < 8; ++c)
                        std::memcpy(&k[c], p + r * 128 + c * 16 + j * 4, 4);
                    // Bit 0 of the corner number goes with kA, bit 1 with kB and bit 2 with kC.
                    // With the weights 0.25, 0.5 and 0.75 the corner number blends to 0.25 + 2 *
                    // 0.5 + 4 * 0.75 = 4.25, so x comes out as v + 4.25.
                    rows[r][j] = lerp(lerp(lerp(k[0], k[1], kA), lerp(k[2], k[3], kA), kB),
                                      lerp(lerp(k[4], k[5], kA), lerp(k[6], k[7], kA), kB), kC);
                }
            for (int j = 0; j < 4; ++j)
                d.out[b].w[j] = 1.0f;
        }
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_BlendPlainLoop)->Unit(benchmark::kMicrosecond);

// ---- the posed model ----

std::string NodeName(int i) {
    std::string name(1, 'n');
    name += std::to_string(i);
    return name;
}
// The nodes form a binary tree: 1 and 2 hang from 0, 5 and 6 from 2. A parent's number is always
// lower than its child's, which lets the plain loop go upward through the nodes and find each
// parent already posed.
int ParentOf(int i) {
    return i == 0 ? -1 : (i - 1) / 2;
}

// A unit quaternion, w first, turning by the angle about a node's own axis. Dividing by n folds
// the normalising of the axis into s; n is the root of 1.25 for each node, as sine and cosine
// squared add up to 1, so it cannot be zero.
Quaternion KeyRotation(int node, int key) {
    const float angle = 0.15f * float(key) + 0.05f * float(node);
    Vector3 axis{std::sin(float(node)), std::cos(float(node)), 0.5f};
    const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float s = std::sin(0.5f * angle) / n;
    return Quaternion{std::cos(0.5f * angle), s * axis.x, s * axis.y, s * axis.z};
}
Vector3 KeyPosition(int node, int key) {
    return Vector3{0.1f * float(key), 0.01f * float(node), -0.02f * float(key)};
}
Vector3 Bone(int node) {
    return Vector3{0.2f * float(node % 3), 1.0f, 0.1f * float(node % 5)};
}

// Supplies neutral values: no build blending, no root offset and a size factor of 1, so the owner
// adds nothing that the plain loop would have to copy.
class BenchOwner final : public CAnimationOwner {
public:
    std::string GetModelName() const override { return "bench"; }
    void GetBuildCoefficients(float& a, float& b, float& c) const override { a = b = c = 0.0f; }
    Vector3 GetRootOffset() const override { return Vector3{0, 0, 0}; }
    float GetSizeFactor(float) override { return 1.0f; }
};

// Holds both sides of the comparison: the animation system, fed through real pack files, and flat
// arrays of the same keys and bones for the plain loop. The system is given the address of the
// owner and a record from the database, so both are kept here beside it.
struct PoseData {
    std::filesystem::path folder;
    Bytes databaseBytes;
    CAnimationDatabase database;
    std::unique_ptr<CFigureManager> manager;
    CAnimationSystem2* system = nullptr;
    BenchOwner owner;
    float sizeFactor = 1.0f;

    // The reference's arrays: nodes in parent-first order.
    std::vector<int> parent;
    std::vector<Vector3> bone;
    // Node 2, key 3 sits at 2 * 21 + 3 = 45; the positions are laid out the same way.
    std::vector<Quaternion> rotations; // node * kKeys + key
    std::vector<Vector3> positions;
    std::vector<Vector3> posePosition;
    std::vector<Quaternion> poseOrientation;

    PoseData() {
        folder = std::filesystem::temp_directory_path() / "morvaith-bench-animation";
        std::filesystem::create_directories(folder);

        figurewriter::ModelSet set;
        set.model = "bench";
        std::vector<std::pair<std::string, Bytes>> tracks;
        for (int i = 0; i < kNodes; ++i) {
            set.links.push_back({NodeName(i), i == 0 ? std::string() : NodeName(ParentOf(i))});
            const Vector3 b = Bone(i);
            std::array<Vec, 8> corners;
            // All eight build corners are equal, so blending between them gives this same bone
            // whatever the coefficients, and the reference can use it directly.
            corners.fill(Vec{b.x, b.y, b.z});
            set.bones.push_back({NodeName(i), figurewriter::WriteBoneCorners(corners)});
            figurewriter::Track track;
            for (int k = 0; k < kKeys; ++k) {
                const Quaternion q = KeyRotation(i, k);
                const Vector3 p = KeyPosition(i, k);
                // Each key goes into the track and into the reference arrays from the same values,
                // so both paths evaluate the same animation.
                track.rotations.push_back({q.w, q.x, q.y, q.z});
                track.positions.push_back(Vec{p.x, p.y, p.z});
                rotations.push_back(q);
                positions.push_back(p);
            }
            tracks.push_back({NodeName(i), figurewriter::WriteTrack(track)});
            parent.push_back(ParentOf(i));
            bone.push_back(b);
        }
        // The name ties three places together: the tracks here, the record in the database below
        // and the lookup that starts the animation.
        set.animations = {{"walk", tracks}};
        reswriter::ResPackWriter figures;
        figurewriter::AddModelSet(figures, set);
        figures.WriteFile((folder / "figures.res").string());
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile((folder / "menus.res").string());

        databaseBytes = figurewriter::WriteAnimationDatabase(1.0f, 2.0f, 3.0f,
                                                             {{"walk", 0, figurewriter::kLoops, 0, 100, 20}});
        std::string reason;
        if (!database.Parse(databaseBytes.data(), databaseBytes.size(), reason))
            ReportError("The bench animation database was refused: %s\n", reason.c_str());

        // Both packs are written by now, and the path has to be set before the manager is created.
        GetSettings().resourcesPath = folder.string() + "/";
        manager = std::make_unique<CFigureManager>();
        if (!manager->Create(nullptr))
            ReportError("The figure manager did not start.\n");
        system = dynamic_cast<CAnimationSystem2*>(manager->RegisterInstant(CAnimationSystem2::kKind, -1));
        system->AddRef();
        system->SetAnimationOwner(&owner);
        system->SetCoefficients(0, 0, 0);
        // The owner and the coefficients are set first, and the animation is started only once the
        // skeleton's nodes exist.
        system->LoadSkeleton("bench");
        if (system->GetNodes().size() != std::size_t(kNodes))
            ReportError("The bench skeleton has %d nodes.\n", int(system->GetNodes().size()));
        const AnimationRecord* walk = database.FindByName("walk");
        system->StartObjectAnimation(walk);
        sizeFactor = walk->GetDatabase().GetSizeFactor(0.0f);
        // A node without its 21 keys would make the system do less work than the plain loop, and
        // the comparison would mean nothing.
        for (CAnimationNode* node : system->GetNodes())
            if (!node->GetActiveTrack() || node->GetActiveTrack()->GetRotationKeyCount() != kKeys)
                ReportError("The bench node %s has not got its keys.\n", node->GetNodeName().c_str());

        posePosition.resize(kNodes);
        poseOrientation.resize(kNodes);
    }
};

PoseData& ThePose() {
    static PoseData* data = new PoseData;
    return *data;
}

// The animation system: advance the time, evaluate every track, compose the tree.
void BM_PoseSystem(benchmark::State& state) {
    PoseData& d = ThePose();
    for (auto _ : state) {
        // Time moves by 0.37 of a frame each pass, so most passes fall between two keys and need
        // interpolation.
        d.system->AdvanceBy(kStep);
        d.system->ApplyPose();
        benchmark::DoNotOptimize(d.system->GetNodes().back()->GetPosePosition());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kNodes);
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_PoseSystem)->Unit(benchmark::kMicrosecond);

// Reference: the same evaluation and composition as a plain loop over
// decoded keys, parents before children.
void BM_PosePlainLoop(benchmark::State& state) {
    PoseData& d = ThePose();
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        // One subtraction is enough because a step is far shorter than the loop: 19.98 + 0.37 =
        // 20.35 becomes 0.35. A time of exactly 20 is left as it is.
        if (time > 20.0f)
            time -= 20.0f;
        // A time of 7.4 splits into key 7 and fraction 0.4, which blends keys 7 and 8.
        const float whole = std::trunc(time);
        const float f = time - whole;
        const int i = int(whole);
        for (int n = 0; n < kNodes; ++n) {
            Vector3 position;
            Quaternion t;
            // Key 20 is the last and has no successor, so at time 20 the pose is taken from it
            // without blending.
            if (i + 1 < kKeys) {
                const Vector3& a = d.positions[std::size_t(n * kKeys + i)];
                const Vector3& b = d.positions[std::size_t(n * kKeys + i + 1)];
                position = Vector3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
                QuaternionSlerp(t, f, d.rotations[std::size_t(n * kKeys + i)],
                                d.rotations[std::size_t(n * kKeys + i + 1)]);
            } else {
                position = d.positions[std::size_t(n * kKeys + kKeys - 1)];
                t = d.rotations[std::size_t(n * kKeys + kKeys - 1)];
            }
            const int up = d.parent[std::size_t(n)];
            // Only the root takes its position from the track, scaled by the size factor. The
            // other nodes sit at their fixed bone offset from the parent, though their track
            // position is worked out all the same.
            if (up < 0) {
                const float k = d.sizeFactor;
                d.posePosition[std::size_t(n)] = Vector3{k * position.x, k * position.y, k * position.z};
                d.poseOrientation[std::size_t(n)] = t;
                continue;
            }
            const Quaternion& p = d.poseOrientation[std::size_t(up)];
            const Vector3& bone = d.bone[std::size_t(n)];
            const Vector3 v{p.x, p.y, p.z};
            // Turns the bone by the parent's orientation without building a matrix: (w² - |v|²) b
            // + 2 (v·b) v + 2w (v×b). A quarter turn about z has w = z = 0.7071; for a bone (1, 0,
            // 0) the first two terms vanish and the third gives (0, 1, 0). It holds for unit
            // quaternions only; another length would scale the bone.
            const float k = p.w * p.w - (v.x * v.x + v.y * v.y + v.z * v.z);
            const float dot2 = 2.0f * (v.x * bone.x + v.y * bone.y + v.z * bone.z);
            const Vector3 cross{v.y * bone.z - v.z * bone.y, v.z * bone.x - v.x * bone.z,
                                v.x * bone.y - v.y * bone.x};
            const float w2 = 2.0f * p.w;
            const Vector3& base = d.posePosition[std::size_t(up)];
            d.posePosition[std::size_t(n)] = Vector3{base.x + (k * bone.x + dot2 * v.x + w2 * cross.x),
                                                     base.y + (k * bone.y + dot2 * v.y + w2 * cross.y),
                                                     base.z + (k * bone.z + dot2 * v.z + w2 * cross.z)};
            // The quaternion product with the node's own rotation t on the left and the parent's p
            // on the right. The product is not commutative, so swapping the two changes the pose
            // of everything below this node.
            d.poseOrientation[std::size_t(n)] = Quaternion{
                t.w * p.w - t.x * p.x - t.y * p.y - t.z * p.z, t.w * p.x + t.x * p.w + t.y * p.z - t.z * p.y,
                t.w * p.y - t.x * p.z + t.y * p.w + t.z * p.x, t.w * p.z + t.x * p.y - t.y * p.x + t.z * p.w};
        }
        benchmark::DoNotOptimize(d.posePosition.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kNodes);
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_PosePlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
