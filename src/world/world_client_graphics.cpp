/*
 * Builds the client's graphics managers in order of dependence, drives them by ticks and takes
 * them down again. Init creates them and installs pointers to some of them in the draw helpers,
 * the figure drawing and the render device; AttachDisplay adds what needs a 3D device; Done
 * withdraws those pointers before their targets go. The existence of the texture manager is what
 * marks the whole as started. An adapter lets the draw helpers hold textures through handles that
 * store a key instead of a pointer.
 */
#include "world/world_client_graphics.h"
#include "world/world_client.h"

#include <unordered_map>

#include "services/settings.h"
#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure_draw_host.h"
#include "models/figure_loader.h"
#include "models/figure_manager.h"
#include "render/d3d_visualizator.h"
#include "render/draw_helpers.h"
#include "render/light.h"
#include "render/material.h"
#include "terrain/sky.h"

// The draw helpers reach textures through handles; each handle stands for one
// texture of the manager, found again by its key.
class CTextureCatalogAdapter : public ITextureCatalog {
public:
    explicit CTextureCatalogAdapter(CTextureManager& manager) : manager_(manager) {}

    ITextureHandle* FindTexture(int type, const char* name) override {
        return HandleOf(manager_.FindTexture(type, name ? name : ""));
    }
    ITextureHandle* RegisterTexture(int type) override { return HandleOf(manager_.NewTexture(type)); }
    int LoadTexture(ITextureHandle* texture) override {
        CTexture* t = TextureOf(texture);
        return t ? manager_.LoadTexture(t) : 0;
    }

private:
    class CHandle : public ITextureHandle {
    public:
        CHandle(CTextureCatalogAdapter& owner, std::int32_t key) : owner_(owner), key_(key) {}
        void AddRef() override {
            if (CTexture* t = Get())
                t->AddRef();
        }
        void Release() override {
            CTexture* t = Get();
            if (!t)
                return;
            // The last reference takes the texture out of the manager; the
            // handle goes with it.
            const bool last = t->GetRefCount() <= 1;
            // After this call t may be dangling, which is why the count was read first.
            t->Release();
            // The erase destroys this very handle, so nothing may touch its members afterwards.
            if (last)
                owner_.handles_.erase(key_);
        }
        void SetName(const char* name) override {
            if (CTexture* t = Get())
                t->SetName(name ? name : "");
        }
        bool IsLoaded() const override {
            CTexture* t = Get();
            return t && (t->GetFlags() & CTexture::kFlagLoaded) != 0;
        }
        CTexture* GetTexture() override { return Get(); }
        // Looked up by key at each use, so the handle keeps no texture pointer that could go
        // stale; the methods above do nothing when the lookup gives null.
        CTexture* Get() const { return dynamic_cast<CTexture*>(owner_.manager_.FindInstant(key_)); }

    private:
        CTextureCatalogAdapter& owner_;
        std::int32_t key_;
    };

    ITextureHandle* HandleOf(CTexture* texture) {
        if (!texture)
            return nullptr;
        // One handle for each key: asking for the same texture twice gives the same pointer, and
        // the unique_ptr keeps its address steady when the map rehashes.
        auto& slot = handles_[texture->GetKey()];
        if (!slot)
            slot = std::make_unique<CHandle>(*this, texture->GetKey());
        return slot.get();
    }
    CTexture* TextureOf(ITextureHandle* handle) {
        // Compares addresses only, so a pointer that is none of ours is not followed. The search
        // is linear in the number of handles.
        for (auto& entry : handles_)
            if (entry.second.get() == handle)
                return entry.second->Get();
        return nullptr;
    }

    CTextureManager& manager_;
    std::unordered_map<std::int32_t, std::unique_ptr<CHandle>> handles_;
};

namespace {

template <class Manager> void Start(Manager& manager, const char* what) {
    if (!manager.Create(nullptr))
        ReportError("CWorldClient::Init().\nCan't start the %s.\n", what);
}

} // namespace

CClientGraphics::CClientGraphics() = default;

// Defined here because unique_ptr needs the complete manager types to delete them, and the header
// only declares most of them.
CClientGraphics::~CClientGraphics() = default;

CVisualizator* CClientGraphics::GetRenderDevice() {
    // The leading :: picks the free function; without it this method would call itself.
    return ::GetRenderDevice();
}

void CClientGraphics::Init() {
    if (IsStarted())
        return;
    ticks_ = 0;
    factor_ = 0.0f;
    lights_ = std::make_unique<CLightManager>();
    Start(*lights_, "light manager");
    materials_ = std::make_unique<CMaterialManager>();
    materials_->SetResourcesPath(GetSettings().resourcesPath);
    Start(*materials_, "material manager");
    textures_ = std::make_unique<CTextureManager>(&textureSettings_);
    Start(*textures_, "texture manager");
    catalog_ = std::make_unique<CTextureCatalogAdapter>(*textures_);
    SetTextureCatalog(catalog_.get());

    halves_ = std::make_unique<CClientSpecificManager>();
    Start(*halves_, "client-half manager");
    InstallFigureDrawing();
    SetFigureDrawEnvironment(this);
    // Figure kind 68 is the sky dome.
    InstallSkyFigures();
    halfFactory_ = std::make_unique<CClientFigureHalfFactory>(halves_.get());
    figures_ = std::make_unique<CFigureManager>();
    figures_->SetHalfFactory(halfFactory_.get());
    Start(*figures_, "figure manager");

    // The render device's default light belongs to the light manager.
    ::GetRenderDevice()->SetLightManager(lights_.get());
}

void CClientGraphics::AttachDisplay(CDXDirect3DDevice* device) {
    if (!IsStarted() || !device)
        return;
    // The loader is made once, with the first device given; a later call only hands its device to
    // the texture manager.
    if (!loader_) {
        loader_ = new CFigureLoader(device, GetSettings().resourcesPath);
        loader_->AddRef();
    }
    textures_->SetDevice(device);
}

void CClientGraphics::Segment() {
    ++ticks_;
    if (textures_)
        textures_->TrimCache();
}

void CClientGraphics::DeleteGeneratedTextures() {
    if (textures_)
        textures_->DeleteGeneratedTextures();
}

void CClientGraphics::Done() {
    if (!IsStarted())
        return;
    ::GetRenderDevice()->SetLightManager(nullptr);
    if (loader_) {
        loader_->ClearCache();
        CFigureLoader* loader = loader_;
        // Cleared before our reference goes, so that GetFigureLoader cannot hand out a loader that
        // is being destroyed.
        loader_ = nullptr;
        ReleaseRefCounted32(loader);
    }
    // Figures first: their halves live in the client-half manager.
    figures_.reset();
    halfFactory_.reset();
    SetFigureDrawEnvironment(nullptr);
    RemoveFigureDrawing();
    halves_.reset();
    // The draw helpers must forget the adapter before it is deleted, and the adapter goes before
    // the texture manager it refers to.
    SetTextureCatalog(nullptr);
    catalog_.reset();
    textures_.reset(); // deletes the generated textures and lets go of the device
    materials_.reset();
    lights_.reset();
}

CClientGraphics& GetClientGraphics() {
    return GetClientWorld().GetGraphics();
}
