// The sky holder and the dome on the device.
#include <cmath>

#include "foundation/ref_counted.h"
#include "models/figure_file.h"
#include "models/figure_manager.h"
#include "render/material.h"
#include "render/visualizator.h"
#include "terrain/environment_draw.h"
#include "terrain/sky.h"

// Turns the dome about the z axis and moves it along with the camera, so it stays around the
// viewer wherever the camera goes. The dome's origin sits 16 units below the camera: a camera at z
// 100 puts it at 84.
Matrix4 SkyDomeMatrix(const Vector3& camera, float turn) {
    Matrix4 m;
    const float c = std::cos(turn), s = std::sin(turn);
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    m(0, 3) = camera.x;
    m(1, 3) = camera.y;
    m(2, 3) = camera.z - 16.0f;
    return m;
}

void InstallSkyFigures() {
    SetSkyFigureMaker([]() -> CCopiedFigure* { return new CSkyObject; });
}

CSky::CSky() {
    SetTextureByName(texture_, kTextureType, kTextureName);
}

CSky::~CSky() {
    SetDome(nullptr, nullptr);
    if (texture_.texture) {
        texture_.texture->Release();
        texture_.texture = nullptr;
    }
}

bool CSky::CreateDome(CFigureManager& figures, CMaterialManager* materials) {
    // The old dome goes first, so a failure further down leaves the sky without a dome, and Draw
    // then does nothing.
    SetDome(nullptr, nullptr);
    auto* dome = dynamic_cast<CSkyObject*>(figures.RegisterInstant(CSkyObject::kKind, kDomeKey));
    if (!dome)
        return false;
    dome->SetName(kDomeName);
    dome->SetFolder("");
    int size = 0;
    const void* image = figures.OpenFile(kDomeFile, &size);
    bool loaded = false;
    if (image) {
        // A negative size would wrap to a huge unsigned length, so it counts as 0.
        ImageCursor position(image, size > 0 ? std::uint64_t(size) : 0);
        loaded = dome->LoadImage(position, 0.0f, 0.0f, 0.0f) != 0;
        figures.CloseFile(image);
    }
    if (!loaded) {
        // A dome without its image must not stay registered with the figure manager.
        figures.UnregisterInstant(dome);
        return false;
    }
    dome->SetFlags(dome->GetFlags() | kDomeFigureFlag);
    SetDome(dome, materials ? materials->CreateMaterial(kDomeMaterial) : nullptr);
    return true;
}

// New references are taken before the old ones are given up, so passing the dome or material
// already held cannot destroy it in between. Nulls just drop what is held.
void CSky::SetDome(CSkyObject* dome, CMaterial* material) {
    if (dome)
        dome->AddRef();
    if (material)
        material->AddRef();
    if (dome_)
        dome_->Release();
    if (material_)
        material_->Release();
    dome_ = dome;
    material_ = material;
}

void CSky::SetLight(const Vector3& light, const SkyColour& sky, const SkyColour& sun, const SkyColour&) {
    if (dome_)
        dome_->SetLight(light, sky, sun);
}

void CSky::Draw(CVisualizator& device, const Vector3& camera, float clientTime) {
    if (!dome_)
        return;
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (!library)
        return;
    // A dome that is not turning is drawn at angle 0, whatever the client time.
    const Matrix4 m = SkyDomeMatrix(camera, turning ? SkyTurnAt(clientTime) : 0.0f);
    const bool clip = library->PushMatrix(m, kStackObjectToClip);
    const bool screen = library->PushMatrix(m, kStackObjectToScreen);
    BindTextureReference(device, 0, texture_);
    device.DrawObject(dome_, 0, 0, 0, 0xFF, nullptr);
    // Only what was pushed comes off again.
    if (screen)
        library->PopMatrix(kStackObjectToScreen);
    if (clip)
        library->PopMatrix(kStackObjectToClip);
}
