/*
 * Opens a model's nested packs in memory and reads single entries from them. Attach must come
 * first, because the lookups work on whatever it attached. Animation packs are opened on first
 * request, kept by name and owned by the cache until the set is destroyed.
 */
#include "models/model_set.h"

#include "foundation/error_report.h"
#include "models/figure_file.h"

namespace {

// Having no image counts as success and leaves the pack alone; only an image that is refused gives
// false and a trace.
bool AttachNested(CMappedResourceFile& pack, void* image, std::uint64_t size, const char* what) {
    if (!image)
        return true;
    if (pack.TryAttach(image, size))
        return true;
    DebugTrace("CModelSet::Attach().\nRefused the %s pack: %s\n", what, pack.GetLastError().c_str());
    return false;
}

} // namespace

CModelSet::CModelSet() {
    animationCache_.reserve(100);
}

CModelSet::~CModelSet() {
    // The cached packs were attached to data that `animations_` handed out, so they are closed
    // before it.
    for (auto& entry : animationCache_)
        entry.second->Close();
    animationCache_.clear();
    parts_.Close();
    bones_.Close();
    animations_.Close();
}

bool CModelSet::Attach(void* parts, std::uint64_t partsSize, void* bones, std::uint64_t bonesSize,
                       void* animations, std::uint64_t animationsSize) {
    // All three are tried even if one is refused, but only the parts decide the result.
    const bool partsGood = AttachNested(parts_, parts, partsSize, "parts");
    AttachNested(bones_, bones, bonesSize, "bones");
    AttachNested(animations_, animations, animationsSize, "animations");
    return partsGood;
}

CMappedResourceFile* CModelSet::GetAnimation(const std::string& name) {
    auto found = animationCache_.find(name);
    if (found != animationCache_.end())
        return found->second.get();
    int size = 0;
    void* data = animations_.OpenFile(name.c_str(), &size);
    if (!data)
        return nullptr;
    auto pack = std::make_unique<CMappedResourceFile>();
    if (!pack->TryAttach(data, std::uint64_t(size))) {
        DebugTrace("CModelSet::GetAnimation().\nRefused the pack of animation \"%s\": %s\n", name.c_str(),
                   pack->GetLastError().c_str());
        return nullptr;
    }
    // The cache holds the pack by pointer, so the returned address stays valid when the map grows.
    CMappedResourceFile* result = pack.get();
    animationCache_.emplace(name, std::move(pack));
    return result;
}

bool CModelSet::HasEntry(const std::string& name) const {
    return parts_.FindEntry(name.c_str()) >= 0;
}

bool CModelSet::ReadEntry(const std::string& name, float a, float b, float c, ModelSetEntry& out,
                          std::string& reason) {
    int size = 0;
    const void* image = parts_.OpenFile(name.c_str(), &size);
    if (!image) {
        reason = "the parts pack has no entry \"" + name + "\"";
        return false;
    }
    const auto* data = static_cast<const std::uint8_t*>(image);
    BoundsRecord record{};
    // The bounds block lies past both header words in either layout, so an
    // image long enough for it holds them.
    if (!ReadFigureBoundsOnly(data, size > 0 ? std::uint64_t(size) : 0, a, b, c, record, reason))
        return false;
    // Material number, then texture type: at 32 in the current layout, first in the old.
    const std::uint64_t at = IsCurrentFigureLayout(LoadU32(data)) ? 32 : 0;
    // `out` is written only after the last check that can fail.
    out.materialKey = LoadU32(data + at);
    out.textureKind = LoadU32(data + at + 4);
    out.record = record;
    return true;
}
