// The fog manager and the fog's sprites on the device.
#include "render/d3d_visualizator.h"
#include "terrain/environment_draw.h"
#include "terrain/visibility_fog.h"

// Draw calls PrepareBounds before asking for this record.
BoundsRecord CVisibilityFog::GetBoundsRecord() const {
    BoundsRecord b{};
    b.flags = kBoundsBox;
    b.centre[0] = centre_.x;
    b.centre[1] = centre_.y;
    b.centre[2] = centre_.z;
    b.radius = radius_;
    b.first[0] = low_.x;
    b.first[1] = low_.y;
    b.first[2] = low_.z;
    b.second[0] = high_.x;
    b.second[1] = high_.y;
    b.second[2] = high_.z;
    return b;
}

// Done also runs here, so the texture is released even if the owner never called it.
CVisFogManager::~CVisFogManager() {
    Done();
}

// The 16 frame rectangles are worked out once, so Draw only looks one up per sprite.
void CVisFogManager::Init() {
    SetTextureByName(texture_, kTextureType, kTextureName);
    for (int i = 0; i < 16; ++i)
        FogFrameRectangle(i, frames_[i][0], frames_[i][1], frames_[i][2], frames_[i][3]);
}

// Can run twice: the texture pointer is cleared after its release, so the destructor's call after
// an earlier one releases nothing again.
void CVisFogManager::Done() {
    if (texture_.texture) {
        texture_.texture->Release();
        texture_.texture = nullptr;
    }
    fogs_.clear();
}

std::shared_ptr<CVisibilityFog> CVisFogManager::AddFog() {
    fogs_.push_back(std::make_shared<CVisibilityFog>(host_));
    return fogs_.back();
}

void CVisFogManager::Segment() {
    for (auto it = fogs_.begin(); it != fogs_.end();) {
        // The list's own share counts as the manager's reference.
        const int references = int((*it).use_count());
        // A count of 1 means that nobody outside the list holds the fog. An answer of 0 takes it
        // off the list; erase already gives the next element, so only the other branch steps on.
        if ((*it)->Segment(references) == 0)
            it = fogs_.erase(it);
        else
            ++it;
    }
}

// Answers 1 also when there is nothing to draw; 0 means the texture could not be bound.
int CVisFogManager::Draw(CD3DVisualizator& device) {
    drawnSprites_ = 0;
    if (fogs_.empty())
        return 1;
    if (!BindTextureReference(device, 0, texture_))
        return 0;
    CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (d3d)
        d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
    CBlendedDrawState state(d3d ? d3d->GetDevice3D() : nullptr, false);
    for (const auto& fog : fogs_) {
        if (fog->Cells().empty())
            continue;
        // Without usable bounds or a transform library the fog is drawn, not skipped.
        if (fog->PrepareBounds() && library && library->TestBounds(fog->GetBoundsRecord()) == kClipOutside)
            continue;
        fog->BuildSprites(sprites_);
        points_.resize(sprites_.size());
        records_.resize(sprites_.size());
        for (std::size_t i = 0; i < sprites_.size(); ++i) {
            const FogSprite& s = sprites_[i];
            points_[i] = PointRecord{s.centre.x, s.centre.y, s.centre.z, s.size};
            // The records run index for index with the points. The remainder wraps the frame
            // number: 18 takes rectangle 2.
            records_[i] = SpriteRecord{s.colour, frames_[s.frame % 16]};
        }
        device.DrawClipped(false, points_.data(), std::uint32_t(points_.size()), records_.data());
        drawnSprites_ += sprites_.size();
    }
    return 1;
}
