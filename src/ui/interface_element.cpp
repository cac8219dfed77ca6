/*
 * Keeps the lists of things an interface element shows and runs its drawing, tooltip and hit-test
 * passes over them. Textures, sprites and the two materials are reference-counted: the element
 * takes a reference when it stores one and releases it on removal or destruction. Panels, hot
 * areas and menu figures are owned outright, so removing one destroys it. Pictures should be added
 * before sprites, because a sprite takes the first picture as its texture when it is loaded. Mouse
 * positions arrive in display pixels and are scaled to the virtual screen before any test.
 */
#include "ui/interface_element.h"

#include <algorithm>

#include "models/figure_manager.h"
#include "models/interface_figure.h"
#include "render/graphics_processor.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/menu_figure.h"
#include "ui/paint_picture.h"

namespace {

// Returns a material with one reference taken for the element, or null without an interface, a
// material manager or a new material. The grey level is set after InitMaterial so that the
// initialisation cannot overwrite it.
CMaterial* MakeMaterial(CInterface3D* owner, float level) {
    CMaterialManager* materials = owner ? owner->graphics.materials : nullptr;
    if (!materials)
        return nullptr;
    CMaterial* material = materials->CreateMaterial(CInterfaceElement::kMaterialNumber);
    if (!material)
        return nullptr;
    materials->InitMaterial(material, CInterfaceElement::kMaterialNumber);
    MaterialDescription& d = material->Description();
    d.diffuse[0] = d.diffuse[1] = d.diffuse[2] = level;
    material->AddRef();
    return material;
}

template <typename T> bool ValidIndex(const std::vector<T>& v, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < v.size();
}

} // namespace

float GetInterfaceTime(const CInterface3D* owner) {
    return owner ? owner->GetFrameSeconds() : 0.0f;
}

// The Show call names the base version because a derived class is not yet built at this point;
// with no panels added yet, it has nothing to restore.
CInterfaceElement::CInterfaceElement(CInterface3D* owner) : interface_(owner) {
    CInputHandler::owner = owner;
    blackMaterial_ = MakeMaterial(owner, 0.0f);
    whiteMaterial_ = MakeMaterial(owner, 1.0f);
    visible_ = 1;
    CInterfaceElement::Show(true);
}

// Materials may be null when creation failed. Sprites are released before the pictures that they
// use as textures.
CInterfaceElement::~CInterfaceElement() {
    if (blackMaterial_)
        blackMaterial_->Release();
    if (whiteMaterial_)
        whiteMaterial_->Release();
    ClearSprites();
    surfaces_.clear();
    hotAreas_.clear();
    ClearTextures();
    menuFigures_.clear();
}

// The returned pointer stays valid as more figures are added, since the vector moves only the
// owning pointers. The element keeps the figure until its own destruction.
CMenuFigure* CInterfaceElement::AddMenuFigure() {
    menuFigures_.push_back(std::make_unique<CMenuFigure>());
    return menuFigures_.back().get();
}

namespace {

// Refuses path separators, drive colons and "..", so a name such as "../map" never reaches the
// texture packs.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
           name.find("..") == std::string::npos;
}

} // namespace

bool CInterfaceElement::PaintPicture(CTexture* canvas, const std::string& name, int srcWidth, int srcHeight,
                                     int copyWidth, int rows, int destX, int destY) {
    CTextureManager* textures = interface_ ? interface_->graphics.textures : nullptr;
    if (!canvas || !IsPlainName(name))
        return false;
    const std::uint8_t* entry = nullptr;
    int size = 0;
    if (textures)
        entry = static_cast<const std::uint8_t*>(textures->OpenFile((name + ".mmp").c_str(), &size));
    // This result stands when the canvas cannot be locked: the picture may exist although nothing
    // was painted.
    bool exists = entry != nullptr;
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    platform::SurfaceDesc desc;
    if (processor && canvas->GetSurface() && canvas->Lock(&desc)) {
        platform::PixelView view;
        view.memory = static_cast<std::uint8_t*>(desc.memory);
        view.pitch = desc.pitch;
        view.width = desc.width;
        view.height = desc.height;
        view.format = desc.pixelFormat;
        // Called for a missing picture as well, with a null entry and size 0, so that the
        // rectangle still gets painted. A negative size counts as 0 rather than turning into a
        // huge unsigned one.
        exists = PaintPictureInto(view, entry, entry ? static_cast<std::size_t>(std::max(size, 0)) : 0,
                                  srcWidth, srcHeight, copyWidth, rows, destX, destY, *processor);
        canvas->Unlock();
    }
    // The entry is closed only now because the painting reads from its memory.
    if (entry)
        textures->CloseFile(entry);
    if (textures)
        textures->FlushResources();
    return exists;
}

// Without callShow only the flag changes, and the panels are neither restored nor stored.
void CInterfaceElement::SetVisible(int visible, bool callShow) {
    visible_ = visible;
    if (callShow)
        Show(visible != 0);
}

void CInterfaceElement::Show(bool show) {
    for (auto& s : surfaces_) {
        if (show) {
            if (s->flags & CI3DSurface::kVisible)
                s->Restore();
        } else {
            s->Store();
        }
    }
}

// Menu figures come after all sprites. A null device draws nothing, yet the result is still 1.
int CInterfaceElement::Draw3D(CVisualizator* device) {
    if (!device)
        return 1;
    for (std::size_t i = 0; i < sprites_.size(); ++i)
        sprites_[i]->Draw(device);
    for (std::size_t i = 0; i < menuFigures_.size(); ++i)
        menuFigures_[i]->Draw(device);
    return 1;
}

void CInterfaceElement::UpdateHover(int /*value*/) {
    AdvanceTooltips(false);
}

void CInterfaceElement::Draw2D() {
    for (auto& s : surfaces_)
        if (s->flags & CI3DSurface::kVisible)
            s->Blit();
}

void CInterfaceElement::DrawTooltips() {
    AdvanceTooltips(true);
}

// One step for each hot area's tooltip, shared by the hover and drawing passes; areas without a
// tooltip are skipped.
void CInterfaceElement::AdvanceTooltips(bool draw) {
    if (!interface_)
        return;
    int x = interface_->GetMouseX(), y = interface_->GetMouseY();
    interface_->ScalePointToVirtual(x, y);
    for (std::size_t i = 0; i < hotAreas_.size(); ++i) {
        CHotArea* area = hotAreas_[i].get();
        CTooltip* tip = area->GetTooltip();
        if (!tip)
            continue;
        const bool hit = area->HitTest(x, y);
        // Under the pointer, an idle or waiting tip is set to waiting; away from it, a tip in any
        // other state is set to leaving. The remaining cases keep their state, so a tip already
        // past waiting is not restarted while the pointer rests on its area.
        const bool resting = tip->state == CTooltip::kIdle || tip->state == CTooltip::kWaiting;
        if (hit && resting)
            tip->state = CTooltip::kWaiting;
        else if (!hit && !resting)
            tip->state = CTooltip::kLeaving;
        tip->Update(x, y);
        if (draw)
            tip->Draw2D();
    }
}

// ---- pictures ----

CTexture* CInterfaceElement::AddPicture(const std::string& name, int textureType, const char* directory) {
    CTextureManager* textures = interface_ ? interface_->graphics.textures : nullptr;
    if (!textures)
        return nullptr;
    CTexture* texture = textures->GetTexture(textureType, name);
    if (!texture)
        return nullptr;
    const int loaded =
        directory ? textures->LoadTextureFromDir(texture, directory) : textures->LoadTexture(texture);
    // A failed load returns before the reference is taken, leaving the picture list as it was.
    if (!loaded)
        return nullptr;
    texture->AddRef();
    pictures_.push_back(texture);
    return texture;
}

// There is no check for duplicates: a texture added twice has two entries and two references, and
// needs two removals.
CTexture* CInterfaceElement::AddTextureRef(CTexture* texture) {
    if (!texture)
        return nullptr;
    texture->AddRef();
    pictures_.push_back(texture);
    return texture;
}

CTexture* CInterfaceElement::AddNewTexture(int width, int height, int format) {
    CTextureManager* textures = interface_ ? interface_->graphics.textures : nullptr;
    if (!textures || width <= 0 || height <= 0)
        return nullptr;
    CTexture* texture = textures->CreateTexture(width, height, format);
    if (!texture)
        return nullptr;
    // The canvas flag is added to the flags that the texture already has.
    texture->SetFlags(texture->GetFlags() | kCanvasTextureFlag);
    texture->AddRef();
    pictures_.push_back(texture);
    return texture;
}

// Removes the first matching entry and gives back its single reference; a null or unknown texture
// is ignored. The entry goes first, so the list never holds a released pointer.
void CInterfaceElement::RemoveTexture(CTexture* texture) {
    auto it = std::find(pictures_.begin(), pictures_.end(), texture);
    if (!texture || it == pictures_.end())
        return;
    pictures_.erase(it);
    texture->Release();
}

void CInterfaceElement::RemoveTextureAt(int index) {
    if (!ValidIndex(pictures_, index))
        return;
    CTexture* texture = pictures_[static_cast<std::size_t>(index)];
    pictures_.erase(pictures_.begin() + index);
    texture->Release();
}

// The list is emptied by the swap before the first Release, so anything that looks at it meanwhile
// finds no dying textures.
void CInterfaceElement::ClearTextures() {
    std::vector<CTexture*> pictures;
    pictures.swap(pictures_);
    for (CTexture* t : pictures)
        t->Release();
}

// ---- sprites ----

CI3DFigure* CInterfaceElement::LoadSprite(const char* figureName) {
    CFigureManager* figures = interface_ ? interface_->graphics.figures : nullptr;
    if (!figures)
        return nullptr;
    CI3DFigure* figure = figures->LoadFigureFile(figureName);
    if (!figure)
        return nullptr;
    // This reference passes to the sprite list through AddSprite or ReplaceSprite.
    figure->AddRef();
    figure->SetOwnerData(this);
    figure->material = blackMaterial_;
    // Chosen once, at loading: a first picture added or removed later does not change this sprite.
    figure->texture = pictures_.empty() ? nullptr : pictures_.front();
    return figure;
}

CI3DFigure* CInterfaceElement::AddSprite(const char* figureName) {
    CI3DFigure* figure = LoadSprite(figureName);
    if (figure)
        sprites_.push_back(figure);
    return figure;
}

// The new figure takes over the old one's slot, and with it the place in the drawing order. It is
// loaded before anything is altered, so a failure returns null and keeps the old sprite.
CI3DFigure* CInterfaceElement::ReplaceSprite(CI3DFigure* old, const char* figureName) {
    auto it = std::find(sprites_.begin(), sprites_.end(), old);
    if (!old || it == sprites_.end())
        return nullptr;
    CI3DFigure* figure = LoadSprite(figureName);
    if (!figure)
        return nullptr;
    figure->CopyPlacement(*old);
    // Replaces the first picture that LoadSprite assigned, so a texture set on the old sprite by
    // hand survives.
    figure->texture = old->texture;
    figure->scale = old->scale;
    figure->colour[0] = old->colour[0];
    figure->colour[1] = old->colour[1];
    figure->colour[2] = old->colour[2];
    figure->extra[0] = old->extra[0];
    figure->extra[1] = old->extra[1];
    figure->extra[2] = old->extra[2];
    *it = figure;
    // Released last, since the copies above read from it; the caller should drop its pointer to
    // the old sprite.
    old->Release();
    return figure;
}

bool CInterfaceElement::RemoveSprite(CI3DFigure* sprite) {
    auto it = std::find(sprites_.begin(), sprites_.end(), sprite);
    if (!sprite || it == sprites_.end())
        return false;
    sprites_.erase(it);
    sprite->Release();
    return true;
}

void CInterfaceElement::RemoveSpriteAt(int index) {
    if (!ValidIndex(sprites_, index))
        return;
    CI3DFigure* sprite = sprites_[static_cast<std::size_t>(index)];
    sprites_.erase(sprites_.begin() + index);
    sprite->Release();
}

// Swapped out before the releases, as in ClearTextures.
void CInterfaceElement::ClearSprites() {
    std::vector<CI3DFigure*> sprites;
    sprites.swap(sprites_);
    for (CI3DFigure* s : sprites)
        s->Release();
}

// ---- panels ----

CI3DSurface* CInterfaceElement::AddSurface(std::unique_ptr<CI3DSurface> surface) {
    if (!surface)
        return nullptr;
    surfaces_.push_back(std::move(surface));
    return surfaces_.back().get();
}

void CInterfaceElement::RemoveSurfaceAt(int index) {
    if (!ValidIndex(surfaces_, index))
        return;
    // Destroys the panel, so pointers to it from AddSurface or GetSurface end here, and later
    // panels move down one index.
    surfaces_.erase(surfaces_.begin() + index);
}

void CInterfaceElement::ClearSurfaces() {
    surfaces_.clear();
}

// ---- hot areas ----

CHotArea* CInterfaceElement::NewHotArea() {
    // The pointer handed out lasts until the area is removed, however many areas follow.
    hotAreas_.push_back(std::make_unique<CHotArea>(interface_));
    return hotAreas_.back().get();
}

void CInterfaceElement::RemoveHotAreaAt(int index) {
    if (!ValidIndex(hotAreas_, index))
        return;
    hotAreas_.erase(hotAreas_.begin() + index);
}

void CInterfaceElement::ClearHotAreas() {
    hotAreas_.clear();
}

// x and y are local copies, so the scaling does not reach the caller. Where areas overlap, the one
// added earlier wins.
int CInterfaceElement::HotAreaAt(int x, int y) const {
    if (interface_)
        interface_->ScalePointToVirtual(x, y);
    for (std::size_t i = 0; i < hotAreas_.size(); ++i)
        if (hotAreas_[i]->HitTest(x, y))
            return static_cast<int>(i);
    return -1;
}

// With bounds from 10 to 20, x = 10 is inside and x = 20 is not. Without an interface the point is
// taken as already virtual.
bool CInterfaceElement::ContainsPoint(int x, int y) const {
    if (interface_)
        interface_->ScalePointToVirtual(x, y);
    return x >= bounds.left && y >= bounds.top && x < bounds.right && y < bounds.bottom;
}
