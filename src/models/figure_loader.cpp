/*
 * Builds figure meshes from mapped resource packs and shares them through a multimap keyed by
 * model name. A request first looks for a cached mesh with nearly equal coefficients; failing
 * that, each part's image is found in the model set or a loose file, parsed, blended with the
 * three coefficients and added to a new mesh, which the cache then holds by one reference. Refused
 * parts are traced and skipped, so a mesh may have fewer parts than were asked for. Model sets
 * read from the packs' mappings and live meshes know their loader, which fixes the order of
 * teardown.
 */
#include "models/figure_loader.h"

#include <cstring>

#include "foundation/error_report.h"
#include "models/figure_draw_device.h"
// See figure_mesh.cpp: the loader fills and tracks the meshes it hands out.
#include "models/figure_mesh.h"
#include "render/geometry_processor.h"
#include "render/transform_library.h"

namespace {

// Packs give signed sizes; a negative one such as -1 becomes 0 here, where a plain cast would make
// it a huge length.
std::uint64_t EntrySize(int size) {
    return size > 0 ? std::uint64_t(size) : 0;
}

float SquaredDistance(float a, float b, float c, const CFigureMesh& mesh) {
    float ma, mb, mc;
    mesh.GetCoefficients(ma, mb, mc);
    return (a - ma) * (a - ma) + (b - mb) * (b - mb) + (c - mc) * (c - mc);
}

} // namespace

CFigureLoader::CFigureLoader(CDXDirect3DDevice* device, const std::string& resourcePath)
    : ownDevice_(std::make_unique<CDirect3DFigureDevice>(device)) {
    // The rest of the loader uses the plain pointer only; ownDevice_ just keeps the device alive
    // when this constructor made it.
    device_ = ownDevice_.get();
    if (CDXTransformLibrary* library = device_->GetTransformLibrary())
        geometry_ = library->GetGeometryProcessor();
    Construct(resourcePath);
}

CFigureLoader::CFigureLoader(IFigureDrawDevice* device, const std::string& resourcePath,
                             CGeometryProcessor* geometry)
    : geometry_(geometry), device_(device) {
    // An explicit processor wins over the library's. With neither, geometry_ stays null and parts
    // are loaded without their bounds being computed.
    if (!geometry_ && device_)
        if (CDXTransformLibrary* library = device_->GetTransformLibrary())
            geometry_ = library->GetGeometryProcessor();
    Construct(resourcePath);
}

void CFigureLoader::Construct(const std::string& resourcePath) {
    modelSets_.reserve(100);
    // The order sets the search priority: FindFile takes the first match, so a name present in
    // both packs comes from "figures.res". A pack that fails to open does not stop construction.
    AddPack(resourcePath + "figures.res");
    AddPack(resourcePath + "menus.res");
}

CFigureLoader::~CFigureLoader() {
    // The cache lets go first, while the live list still works, because meshes that die here
    // report it through TrackMesh. Those left in the list have other holders and must forget the
    // loader before it is gone.
    ClearCache();
    for (CFigureMesh* mesh : liveMeshes_)
        mesh->DetachLoader();
    liveMeshes_.clear();
    // The model sets point into the mapped packs, so they have to go before the packs are closed.
    modelSets_.clear();
    for (Pack& p : packs_)
        p.pack->Close();
    packs_.clear();
}

void CFigureLoader::TrackMesh(CFigureMesh* mesh, bool alive) {
    if (alive) {
        liveMeshes_.push_back(mesh);
        return;
    }
    // The last entry fills the gap, so removal shifts nothing but the list keeps no order. A mesh
    // that is not listed is ignored.
    for (std::size_t i = 0; i < liveMeshes_.size(); ++i)
        if (liveMeshes_[i] == mesh) {
            liveMeshes_[i] = liveMeshes_.back();
            liveMeshes_.pop_back();
            return;
        }
}

int CFigureLoader::AddPack(const std::string& path) {
    for (const Pack& p : packs_)
        if (p.path == path)
            return 1;
    auto pack = std::make_unique<CMappedResourceFile>();
    // A damaged pack is refused like a missing one: the loader works on with the others.
    if (!pack->TryOpenResource(path.c_str(), 0)) {
        DebugTrace("Can't open resource file \"%s\"\n", path.c_str());
        return 0;
    }
    packs_.push_back(Pack{path, std::move(pack)});
    return 1;
}

CFigureLoader::Entry CFigureLoader::FindFile(const std::string& name) {
    for (Pack& p : packs_) {
        int size = 0;
        if (void* data = p.pack->OpenFile(name.c_str(), &size))
            return Entry{static_cast<const std::uint8_t*>(data), EntrySize(size)};
    }
    return Entry{};
}

CModelSet* CFigureLoader::GetModelSet(const std::string& model) {
    auto it = modelSets_.find(model);
    if (it != modelSets_.end())
        return it->second.get();
    // Only the ".mod" pack is required. Missing bones or animations reach Attach as null with size
    // 0.
    const Entry parts = FindFile(model + ".mod");
    if (!parts.data)
        return nullptr;
    const Entry bones = FindFile(model + ".bon");
    const Entry animations = FindFile(model + ".anm");
    auto set = std::make_unique<CModelSet>();
    // The packs are mapped read-only; the model set only reads through these.
    if (!set->Attach(const_cast<std::uint8_t*>(parts.data), parts.size, const_cast<std::uint8_t*>(bones.data),
                     bones.size, const_cast<std::uint8_t*>(animations.data), animations.size)) {
        DebugTrace("CFigureLoader::GetModelSet.\nThe parts of \"%s\" are damaged.\n", model.c_str());
        return nullptr;
    }
    // Taken before the move empties the unique_ptr. The pointer stays good when the map grows,
    // since the set itself lives on the heap.
    CModelSet* result = set.get();
    modelSets_.emplace(model, std::move(set));
    return result;
}

CFigureLoader::Entry CFigureLoader::FindPart(CModelSet* set, const std::string& model,
                                             const std::string& part) {
    // With a model set the loose files are not tried, even when the set lacks the part. Without
    // one, model "abc" and part "hd" look for "abchd.fig".
    if (set) {
        int size = 0;
        void* data = set->GetParts().OpenFile(part.c_str(), &size);
        return Entry{static_cast<const std::uint8_t*>(data), data ? EntrySize(size) : 0};
    }
    return FindFile(model + part + ".fig");
}

int CFigureLoader::ReadPart(CFigureMesh* mesh, const std::string& part, const std::uint8_t* image,
                            std::uint64_t size, float a, float b, float c) {
    if (!mesh)
        return 0;
    // A part already present counts as success before the image is looked at, so it keeps the
    // blend it was loaded with.
    if (mesh->HasPart(part))
        return 1;
    FigureLayout layout;
    std::string reason;
    // The layout is checked before anything is decoded; the readers below take their offsets and
    // counts from it.
    if (!ParseFigureLayout(image, size, layout, reason)) {
        DebugTrace("CFigureLoader::ReadPart.\nPart \"%s\" of \"%s\" refused: %s.\n", part.c_str(),
                   mesh->GetName().c_str(), reason.c_str());
        return 0;
    }
    CTypedAlignedArray<PositionBlock> positions, normals;
    CTypedAlignedArray<FigureTexCoord> texCoords;
    CTypedAlignedArray<FigureWedge> wedges;
    CTypedAlignedArray<LightingRecord> lighting;
    CTypedAlignedArray<std::uint16_t> indices;
    BlendFigurePositions(image, layout, a, b, c, positions);
    LoadFigureNormals(image, layout, normals);
    LoadFigureTexCoords(image, layout, texCoords);
    LoadFigureWedges(image, layout, wedges);
    LoadFigureLighting(image, layout, lighting);
    LoadFigureIndices(image, layout, indices);

    // Only lends pointers to the local arrays above, which end with this call.
    FigurePartArrays arrays;
    arrays.positions = positions.GetData();
    arrays.positionCount = layout.positionBlocks;
    arrays.normals = normals.GetData();
    arrays.normalCount = layout.normalBlocks;
    arrays.texCoords = texCoords.GetData();
    arrays.texCoordCount = layout.texCoords;
    arrays.wedges = wedges.GetData();
    arrays.wedgeCount = layout.wedges;
    arrays.lighting = lighting.GetData();
    arrays.lightingCount = layout.lightingRecords;
    arrays.indices = indices.GetData();
    arrays.indexCount = layout.indices;
    if (!mesh->AddPart(part, arrays))
        return 0;
    // The file's own bounds block is not used: the bounds come from the blended positions.
    FigureDrawRecord& record = mesh->GetDrawRecord(part);
    record.textureType = layout.textureType;
    record.material = layout.material;
    if (layout.positionBlocks && geometry_)
        geometry_->ComputeBounds(&record.bounds, positions.GetData(), layout.positionBlocks);
    return 1;
}

// The mesh must not be null, since its name is read at once. A missing image gives 0 without a
// trace.
int CFigureLoader::LoadPart(CFigureMesh* mesh, CModelSet* set, const std::string& part, float a, float b,
                            float c) {
    const Entry entry = FindPart(set, mesh->GetName(), part);
    if (!entry.data)
        return 0;
    return ReadPart(mesh, part, entry.data, entry.size, a, b, c);
}

// Returns the first mesh of that name within the tolerance, not the nearest one.
CFigureMesh* CFigureLoader::FindCached(const std::string& model, float a, float b, float c) const {
    auto range = cache_.equal_range(model);
    for (auto it = range.first; it != range.second; ++it)
        if (SquaredDistance(a, b, c, *it->second) < kCoefficientTolerance)
            return it->second;
    return nullptr;
}

CFigureMesh* CFigureLoader::Store(CFigureMesh* mesh) {
    // This is the cache's own reference, the one ClearCache gives back later.
    mesh->AddRef();
    cache_.emplace(mesh->GetName(), mesh);
    return mesh;
}

CFigureMesh* CFigureLoader::GetFigure(const std::string& model, const std::vector<std::string>& parts,
                                      float a, float b, float c, bool bypass) {
    // The bypass skips only the lookup. The new mesh is still stored, so one model can have
    // several entries with equal coefficients.
    if (!bypass) {
        if (CFigureMesh* mesh = FindCached(model, a, b, c)) {
            CModelSet* set = nullptr;
            bool setLooked = false;
            float ma, mb, mc;
            // Parts added later are blended with the mesh's own coefficients, not the slightly
            // different ones of this request, so that all its parts fit together.
            mesh->GetCoefficients(ma, mb, mc);
            for (const std::string& part : parts) {
                if (mesh->HasPart(part))
                    continue;
                // The set is looked up only once a part is missing. The flag is needed because
                // null is a valid answer, meaning loose files.
                if (!setLooked) {
                    set = GetModelSet(model);
                    setLooked = true;
                }
                LoadPart(mesh, set, part, ma, mb, mc);
            }
            return mesh;
        }
    }
    auto* mesh = new CFigureMesh(this, model, a, b, c);
    CModelSet* set = GetModelSet(model);
    // Failed parts do not stop the mesh from being stored; HasPart stays false for them, so a
    // later cached request tries them again.
    for (const std::string& part : parts)
        LoadPart(mesh, set, part, a, b, c);
    return Store(mesh);
}

CFigureMesh* CFigureLoader::GetLinkedFigure(const std::string& model, float a, float b, float c,
                                            bool bypass) {
    if (!bypass)
        if (CFigureMesh* mesh = FindCached(model, a, b, c))
            return mesh;
    CModelSet* set = GetModelSet(model);
    Entry table;
    // In a model set the link table is the parts-pack entry named after the model itself;
    // otherwise it is the loose ".lnk" file.
    if (set) {
        int size = 0;
        void* data = set->GetParts().OpenFile(model.c_str(), &size);
        table = Entry{static_cast<const std::uint8_t*>(data), data ? EntrySize(size) : 0};
    } else {
        table = FindFile(model + ".lnk");
    }
    if (!table.data)
        ReportError("Can't find link file for \"%s\"\n", model.c_str());
    std::vector<LinkEntry> links;
    std::string reason;
    if (!ParseLinkTable(table.data, table.size, links, reason)) {
        // A damaged table loses its parts, not the program.
        DebugTrace("CFigureLoader::GetLinkedFigure.\nLink table of \"%s\" refused: %s.\n", model.c_str(),
                   reason.c_str());
        links.clear();
    }
    auto* mesh = new CFigureMesh(this, model, a, b, c);
    // The parent names are not needed: a mesh has no hierarchy.
    for (const LinkEntry& link : links)
        LoadPart(mesh, set, link.part, a, b, c);
    return Store(mesh);
}

void CFigureLoader::ClearCache() {
    std::multimap<std::string, CFigureMesh*> old;
    // The entries are moved out first, so anything that runs while a mesh is being released sees
    // an empty cache and cannot disturb this loop.
    old.swap(cache_);
    for (auto& entry : old)
        ReleaseRefCounted32(entry.second);
}

std::uint64_t CFigureLoader::GetCacheMemorySize() const {
    std::uint64_t total = 0;
    for (const auto& entry : cache_)
        total += entry.second->GetMemorySize();
    return total;
}

CFigureMesh* CFigureLoader::RebuildFigure(CFigureMesh* mesh, float a, float b, float c) {
    if (!mesh)
        return nullptr;
    // Re-blend in place only when the caller is its one holder besides the
    // cache; a mesh the cache no longer lists counts every reference as a holder.
    bool cached = false;
    auto range = cache_.equal_range(mesh->GetName());
    for (auto it = range.first; it != range.second && !cached; ++it)
        cached = it->second == mesh;
    // A cached mesh with one user counts 2, and 2 - 1 = 1 allows the re-blend in place. With two
    // users it is 3 - 1 = 2, so the caller gets another mesh and the other user's figure keeps its
    // shape.
    if (mesh->GetRefCount() - (cached ? 1 : 0) > 1)
        return GetLinkedFigure(mesh->GetName(), a, b, c, false);
    std::vector<std::string> parts;
    mesh->ListParts(parts);
    // The cache is keyed by name alone and reads the coefficients from the mesh, so its entry
    // needs no move after this change.
    mesh->SetCoefficients(a, b, c);
    CModelSet* set = GetModelSet(mesh->GetName());
    CTypedAlignedArray<PositionBlock> positions;
    for (const std::string& part : parts) {
        const Entry entry = FindPart(set, mesh->GetName(), part);
        FigureLayout layout;
        std::string reason;
        if (!entry.data || !ParseFigureLayout(entry.data, entry.size, layout, reason))
            continue;
        // Only positions and bounds are replaced. The part's other arrays stay, so the new
        // position count has to equal the stored one.
        const FigurePartRecord* record = mesh->FindPart(part);
        // Bytes that no longer match the part's shape leave it as it was.
        if (!record || std::int64_t(layout.positionBlocks) != record->count[kMeshPositions])
            continue;
        BlendFigurePositions(entry.data, layout, a, b, c, positions);
        FigureDrawRecord& drawRecord = mesh->GetDrawRecord(part);
        if (layout.positionBlocks && geometry_)
            geometry_->ComputeBounds(&drawRecord.bounds, positions.GetData(), layout.positionBlocks);
        mesh->SetPartPositions(part, positions.GetData(), layout.positionBlocks);
    }
    return mesh;
}

int CFigureLoader::LoadPartInto(CFigureMesh* mesh, const std::string& part) {
    if (!mesh)
        return 0;
    if (mesh->HasPart(part))
        return 1;
    float a, b, c;
    // The mesh's own coefficients are used, which keeps the new part in line with those already
    // there.
    mesh->GetCoefficients(a, b, c);
    return LoadPart(mesh, GetModelSet(mesh->GetName()), part, a, b, c);
}
