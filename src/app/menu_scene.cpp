/*
 * Shows one animated model in front of the camera, with its own light, skin and material. Show
 * gathers everything and fixes the place from the camera as it stands at that moment; Draw then
 * poses and draws the figures each time it is called, and Clear gives everything back. The scene
 * holds a reference on each shared object it keeps, and every Show begins with Clear, so it can be
 * repeated. Draw does nothing while there is no animation system.
 */
#include "app/menu_scene.h"

#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_loader.h"
#include "models/figure_manager.h"
#include "models/figure_mesh.h"
#include "render/camera.h"
#include "render/d3d_visualizator.h"
#include "render/light.h"
#include "render/material.h"
#include "render/texture.h"
#include "world/world_client_graphics.h"

CMenuScene::~CMenuScene() {
    Clear();
}

// False comes only from the early steps, before the scene holds anything. Once the animation
// system is there, a missing part, animation, texture or material is tolerated and the result is
// true.
bool CMenuScene::Show(CClientGraphics& graphics) {
    Clear();
    CFigureManager* manager = graphics.GetFigureManager();
    CFigureLoader* loader = graphics.GetFigureLoader();
    if (!manager || !loader)
        return false;
    const std::string model = kModelName;
    if (!manager->HasFile((model + ".mod").c_str())) {
        DebugTrace("CMenuScene::Show().\nNo model \"%s\".\n", kModelName);
        return false;
    }
    CModelSet* set = manager->LoadModelSet(model);
    if (!set)
        return false;

    system_ = dynamic_cast<CAnimationSystem2*>(manager->RegisterInstant(CAnimationSystem2::kKind, -1));
    if (!system_)
        return false;
    system_->AddRef();
    system_->SetAnimationOwner(this);
    system_->SetCoefficients(0.0f, 0.0f, 0.0f);
    system_->LoadSkeleton(model);

    // The shared mesh draws every part; the figures carry placement and colours.
    mesh_ = loader->GetLinkedFigure(model, 0.0f, 0.0f, 0.0f, false);
    if (mesh_)
        mesh_->AddRef();
    std::vector<std::string> parts;
    system_->ListNodeNames(parts);
    for (const std::string& part : parts) {
        CFigure* figure = manager->CreateFigure(model, part, false);
        if (!figure)
            continue;
        figure->AddRef();
        // Kept before its loading is tried, so that Clear also releases a figure that failed to
        // load; Draw leaves out those without the loaded flag.
        figures_.push_back(figure);
        if (manager->LoadFigure(figure, set, 0.0f, 0.0f, 0.0f) != 1)
            continue;
        figure->SetFigureOwner(this);
        system_->AttachFigure(figure);
    }
    // One rectangle per figure, at the same index, for Draw to hand over by address; the two lists
    // must stay the same length.
    rects_.assign(figures_.size(), ViewRect{0, 0, 0, 0});

    int size = 0;
    manager_ = manager;
    databaseData_ = manager->OpenFile((model + ".adb").c_str(), &size);
    database_ = std::make_unique<CAnimationDatabase>();
    std::string reason;
    if (databaseData_ && size > 0 && database_->Parse(databaseData_, std::uint64_t(size), reason)) {
        if (const AnimationRecord* wave = database_->FindByName(kAnimationName))
            system_->StartObjectAnimation(wave);
    } else {
        DebugTrace("CMenuScene::Show().\nNo animations for \"%s\": %s\n", kModelName, reason.c_str());
    }

    // Skin and material as a unit's body gets them: the texture named after
    // the model, the material the figure file names.
    if (CTextureManager* textures = graphics.GetTextureManager()) {
        texture_ = textures->GetAndLoadTexture(CTextureManager::kTypeStatic, model);
        if (texture_)
            texture_->AddRef();
    }
    if (CMaterialManager* materials = graphics.GetMaterialManager()) {
        // All parts share one material, numbered by the first figure, or 0 when there is none.
        const std::uint32_t number = figures_.empty() ? 0u : figures_.front()->GetMaterialNumber();
        material_ = materials->CreateMaterial(static_cast<int>(number));
        if (material_) {
            material_->AddRef();
            material_->SetName(model);
        }
    }

    // The model stands in front of the camera's view, upright.
    CCamera& camera = GetCamera();
    Vector3 forward;
    QuaternionAxisZ(forward, camera.GetLocalOrientation());
    const Vector3& eye = camera.GetLocalPosition();
    // With the eye at height 2 and a level view, the model's origin lies kDistance ahead at height
    // 1.
    place_ = Vector3{eye.x + kDistance * forward.x, eye.y + kDistance * forward.y,
                     eye.z + kDistance * forward.z - 1.0f};
    return true;
}

void CMenuScene::Draw(CClientGraphics& graphics) {
    CD3DVisualizator* device = GetRenderDevice();
    CDXTransformLibrary* library = device->GetTransformLibrary();
    CDXDirect3DDevice* layer = device->GetDirect3DDevice();
    if (!system_ || !library || !layer)
        return;

    // Client time counts in ticks and the animation in frames, hence the factor. The pose must be
    // applied before the figures are drawn below.
    system_->SetTime(graphics.GetClientTime() * kFramesPerTick);
    system_->ApplyPose();

    Matrix4 view;
    CDXTransformLibrary::ViewMatrix(&view, GetCamera());
    // The view lies beneath on both screen stacks and each figure's world matrix is pushed over
    // it; the object-to-world stack gets the world matrix alone. Every push needs its pop, or
    // later drawing would inherit this scene's matrices.
    library->PushMatrix(view, kStackObjectToScreen);
    library->PushMatrix(view, kStackObjectToClip);
    // The scene keeps its own light, white from above and behind the
    // camera, whatever the zone behind the menu has made of the device's
    // sun and ambient colour.
    if (CLight* sun = device->GetLight()) {
        sun->SetDirectional(Vector3{1.0f, 1.0f, 1.0f}, Vector3{5.0f, 5.0f, -8.0f});
        device->SetLight(sun);
    }
    device->SetAmbientColor(0xFF323232u);
    device->SetTexture(0, texture_);
    layer->ApplyStageZeroBlock(kBlockModulateDiffuse);
    // The sample model is open: both faces of its triangles show.
    platform::Device3D* d = layer->GetDevice3D();
    d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        CFigure* figure = figures_[i];
        if (!(figure->GetFlags() & kFigureLoaded))
            continue;
        figure->TransformBy(kIdentityQuaternion, place_);
        // A moving part is lit again in its new pose.
        figure->SetFlags(figure->GetFlags() & ~kFigureLit);
        // The figures' world matrices are used with row vectors, the transform
        // library's with column vectors.
        const Matrix4 world = Transposed(figure->GetFigureWorldMatrix());
        library->PushMatrix(world, kStackObjectToScreen);
        library->PushMatrix(world, kStackObjectToClip);
        library->PushMatrix(world, kStackObjectToWorld);
        device->DrawObjectFull(figure, LightList{}, material_, 0xFF, &rects_[i], nullptr, nullptr);
        library->PopMatrix(kStackObjectToWorld);
        library->PopMatrix(kStackObjectToClip);
        library->PopMatrix(kStackObjectToScreen);
    }
    // The device is shared, so the culling and the texture stage are put back for whatever draws
    // next.
    d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullClockwise);
    device->SetTexture(0, nullptr);
    library->PopMatrix(kStackObjectToClip);
    library->PopMatrix(kStackObjectToScreen);
}

// Works on an empty or half-filled scene too. Figures are detached from the animation system
// before either is released, and their owner is cleared because others may still hold them when
// this scene is gone.
void CMenuScene::Clear() {
    if (system_)
        system_->DetachAllFigures();
    for (CFigure* figure : figures_) {
        figure->SetFigureOwner(nullptr);
        figure->Release();
    }
    figures_.clear();
    rects_.clear();
    if (system_) {
        // The member is emptied before the release, so nothing reached during it can find the old
        // pointer here.
        CAnimationSystem2* system = system_;
        system_ = nullptr;
        system->Release();
    }
    if (mesh_) {
        CFigureMesh* mesh = mesh_;
        mesh_ = nullptr;
        ReleaseRefCounted32(mesh);
    }
    if (texture_) {
        CTexture* texture = texture_;
        texture_ = nullptr;
        texture->Release();
    }
    if (material_) {
        CMaterial* material = material_;
        material_ = nullptr;
        material->Release();
    }
    // The animation system, which was given a record of this database, is gone by now. The
    // database goes before the file data it was parsed from, and the manager is forgotten last
    // because it closes that file.
    database_.reset();
    if (manager_ && databaseData_)
        manager_->CloseFile(databaseData_);
    databaseData_ = nullptr;
    manager_ = nullptr;
}
