// The figure loader: builds the client's figure meshes from the figure packs
// and caches them, so that every object of one model and (nearly) the same
// build coefficients shares one mesh.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ref_counted.h"
#include "foundation/resource_pack.h"
#include "models/figure_file.h"
#include "models/model_set.h"

class CDXDirect3DDevice;
class CFigureMesh;
class CGeometryProcessor;
class IFigureDrawDevice;

// The loader's operations as the client world and its objects see them.
class IFigureLoader : public CRefCounted {
public:
    virtual std::size_t GetCachedCount() const = 0;
    virtual std::uint64_t GetCacheMemorySize() const = 0;
    // The returned mesh is the cache's; a holder adds its own reference.
    virtual CFigureMesh* GetFigure(const std::string& model, const std::vector<std::string>& parts, float a,
                                   float b, float c, bool bypass) = 0;
    virtual CFigureMesh* GetLinkedFigure(const std::string& model, float a, float b, float c,
                                         bool bypass) = 0;
    virtual void ClearCache() = 0;
    virtual CFigureMesh* RebuildFigure(CFigureMesh* mesh, float a, float b, float c) = 0;
};

class CFigureLoader : public IFigureLoader {
public:
    // Two requests share a mesh when their coefficients lie closer than this
    // (squared distance).
    static constexpr float kCoefficientTolerance = 0.00001f;

    // Draws through the device layer (counted) and opens "figures.res" and
    // then "menus.res" under the resource path (which ends with a separator).
    CFigureLoader(CDXDirect3DDevice* device, const std::string& resourcePath);
    // The same with any figure draw device (not owned; it must outlive the
    // loader and its meshes) and an explicit geometry processor for the
    // bounds (none: the device's transform library's).
    CFigureLoader(IFigureDrawDevice* device, const std::string& resourcePath,
                  CGeometryProcessor* geometry = nullptr);
    ~CFigureLoader() override;

    // 1 when a pack of exactly that path is listed already or the new one
    // opens; 0 otherwise (with a trace).
    int AddPack(const std::string& path);
    std::size_t GetPackCount() const { return packs_.size(); }

    std::size_t GetCachedCount() const override { return cache_.size(); }
    std::uint64_t GetCacheMemorySize() const override;
    CFigureMesh* GetFigure(const std::string& model, const std::vector<std::string>& parts, float a, float b,
                           float c, bool bypass) override;
    // A missing link table is fatal; a damaged one gives an empty mesh.
    CFigureMesh* GetLinkedFigure(const std::string& model, float a, float b, float c, bool bypass) override;
    void ClearCache() override;
    CFigureMesh* RebuildFigure(CFigureMesh* mesh, float a, float b, float c) override;

    // 1 when the mesh has the part or it was loaded, else 0.
    int LoadPartInto(CFigureMesh* mesh, const std::string& part);
    // The model's set of nested packs, or none (looked up again next time).
    CModelSet* GetModelSet(const std::string& model);

    // Meshes made by this loader report their birth and death, so that the
    // ones still held when the loader goes can be told to let go of it.
    void TrackMesh(CFigureMesh* mesh, bool alive);
    std::size_t GetLiveMeshCount() const { return liveMeshes_.size(); }

    IFigureDrawDevice* GetDrawDevice() const { return device_; }
    CGeometryProcessor* GetGeometryProcessor() const { return geometry_; }

    // Reads one part's image into the mesh with the given coefficients. 1 when
    // the part was added (or the mesh had it already); 0 when the image was
    // refused (reason traced) and the mesh is left unchanged.
    int ReadPart(CFigureMesh* mesh, const std::string& part, const std::uint8_t* image, std::uint64_t size,
                 float a, float b, float c);

private:
    struct Pack {
        std::string path;
        std::unique_ptr<CMappedResourceFile> pack;
    };
    struct Entry {
        const std::uint8_t* data = nullptr;
        std::uint64_t size = 0;
    };

    void Construct(const std::string& resourcePath);
    Entry FindFile(const std::string& name);
    // The part's image: the model set's parts-pack entry, or the loose
    // model + part + ".fig" file when there is no model set.
    Entry FindPart(CModelSet* set, const std::string& model, const std::string& part);
    // Loads the part into the mesh from the model set or its file; 1 when loaded.
    int LoadPart(CFigureMesh* mesh, CModelSet* set, const std::string& part, float a, float b, float c);
    CFigureMesh* FindCached(const std::string& model, float a, float b, float c) const;
    CFigureMesh* Store(CFigureMesh* mesh);

    CGeometryProcessor* geometry_ = nullptr;
    std::vector<Pack> packs_;
    std::unordered_map<std::string, std::unique_ptr<CModelSet>> modelSets_;
    std::unique_ptr<IFigureDrawDevice> ownDevice_;
    IFigureDrawDevice* device_ = nullptr;
    std::multimap<std::string, CFigureMesh*> cache_; // one reference each
    std::vector<CFigureMesh*> liveMeshes_;           // not counted
};
