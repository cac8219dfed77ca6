// The three nested packs of one model inside the figure packs: its parts
// (".mod"), bones (".bon") and animations (".anm"), with the animations'
// own nested packs cached by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/resource_pack.h"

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
