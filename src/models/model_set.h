// The three nested packs of one model inside the figure packs: its parts
// (".mod"), bones (".bon") and animations (".anm"), with the animations'
// own nested packs cached by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/resource_pack.h"
#include "render/geometry_types.h"

// What a part's entry in a model set gives the part made from it before its
// geometry loads: the texture-set kind and material key of its image and its
// part record (bounds blended by the build coefficients).
struct ModelSetEntry {
    std::uint32_t textureKind = 0;
    std::uint32_t materialKey = 0;
    BoundsRecord record{};
};

class CModelSet {
public:
    CModelSet();
    ~CModelSet();
    CModelSet(const CModelSet&) = delete;
    CModelSet& operator=(const CModelSet&) = delete;

    // Attaches each given image (none leaves that pack empty). A damaged
    // nested pack is refused with a trace and finds nothing. Returns false
    // when the parts image was given but refused.
    bool Attach(void* parts, std::uint64_t partsSize, void* bones, std::uint64_t bonesSize, void* animations,
                std::uint64_t animationsSize);

    // The nested pack of the named animation, or none; a missing or damaged
    // one is not cached.
    CMappedResourceFile* GetAnimation(const std::string& name);

    // Whether the parts pack has an entry of the name (the link table's entry,
    // named like the model, counts too).
    bool HasEntry(const std::string& name) const;
    // The named part's entry, its bounds blended by (a, b, c). False with the
    // reason when the parts pack has no such entry or its image is too short
    // for its header and bounds block; `out` is left as it was then.
    bool ReadEntry(const std::string& name, float a, float b, float c, ModelSetEntry& out,
                   std::string& reason);

    CMappedResourceFile& GetParts() { return parts_; }
    CMappedResourceFile& GetBones() { return bones_; }
    CMappedResourceFile& GetAnimations() { return animations_; }
    std::size_t GetCachedAnimationCount() const { return animationCache_.size(); }

private:
    CMappedResourceFile parts_;
    CMappedResourceFile bones_;
    CMappedResourceFile animations_;
    std::unordered_map<std::string, std::unique_ptr<CMappedResourceFile>> animationCache_;
};
