/*
 * Builds device state blocks from lists of stage records and keeps the resulting effects until
 * they are deleted. The constructor reads the device caps, then feeds the built-in lists through
 * Register, which decides how many records fit in one pass and makes a block for that pass and for
 * each record left over. Entries hold a copy of the records beside a counted effect pointer, while
 * a separate table finds the numbered defaults. Delete frees the blocks, clears the default slot
 * and drops the reference; the destructor repeats it until no entry is left.
 */
#include "render/render_effect.h"

#include "foundation/error_report.h"

using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

namespace {

RenderStageRecord Record(std::uint32_t colourOp, std::uint32_t colourArg1, std::uint32_t colourArg2,
                         std::uint32_t alphaOp, bool blend = false, std::uint32_t source = 0,
                         std::uint32_t dest = 0) {
    RenderStageRecord r;
    r.enabled = 1;
    r.colourOp = colourOp;
    r.colourArg1 = colourArg1;
    r.colourArg2 = colourArg2;
    r.alphaOp = alphaOp;
    r.alphaArg1 = tso::kArgTexture;
    r.alphaArg2 = tso::kArgCurrent;
    r.blend = blend ? 1 : 0;
    r.sourceBlend = source;
    r.destBlend = dest;
    return r;
}

// The first record of every default: not enabled, no blend.
RenderStageRecord Template() {
    RenderStageRecord r = Record(tso::kModulate, tso::kArgTexture, tso::kArgCurrent, tso::kSelectArg1);
    r.enabled = 0;
    return r;
}

} // namespace

CRenderEffectRegistry::CRenderEffectRegistry(platform::Device3D* device, bool singleStage) : device_(device) {
    // Caps come first because Register reads the stage limit and the supported operations from
    // them.
    DisplayResult r = device_->GetCaps(&caps_);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't get device caps\n");
    for (int type = 0; type < kDefaultEffectCount; ++type) {
        RenderStageRecords records;
        BuildDefault(type, &records);
        Register(records, type, singleStage);
    }
}

CRenderEffectRegistry::~CRenderEffectRegistry() {
    while (!entries_.empty())
        Delete(entries_.front().effect);
    for (CRenderEffect*& slot : defaults_)
        slot = nullptr;
}

CRenderEffect* CRenderEffectRegistry::Register(const RenderStageRecords& records, int id, bool singleStage) {
    // k counts the records that run as stages of the first pass. Three records on a device with
    // two textures give k = 2 and two handles; with singleStage, k = 1 and three handles.
    const int n = static_cast<int>(records.size());
    int k = singleStage ? std::min(n, 1) : std::min(n, caps_.maxSimultaneousTextures);
    if (k < 0)
        k = 0;
    std::vector<std::uint32_t> handles(static_cast<std::size_t>(n - k + 1), 0);

    DisplayResult r = device_->BeginStateBlock();
    if (IsFailure(r))
        ReportDirectXError(r, "Can't begin state block\n");
    for (int i = 0; i < k; ++i) {
        const RenderStageRecord& rec = records[static_cast<std::size_t>(i)];
        if (!rec.enabled)
            continue; // the stage keeps whatever it has
        const bool colourOk = (caps_.textureOpCaps & platform::TextureOpBit(rec.colourOp)) != 0;
        const bool alphaOk = (caps_.textureOpCaps & platform::TextureOpBit(rec.alphaOp)) != 0;
        if (!colourOk || !alphaOk) {
            // From here on every record becomes a pass of its own.
            k = i;
            // The failing record has set nothing yet, so the stages below i stay valid. With three
            // records and i = 1, the list grows to 3 - 1 + 1 = 3 handles.
            handles.assign(static_cast<std::size_t>(n - i + 1), 0);
            break;
        }
        device_->SetStageState(i, StageState::ColourOp, rec.colourOp);
        device_->SetStageState(i, StageState::ColourArg1, rec.colourArg1);
        device_->SetStageState(i, StageState::ColourArg2, rec.colourArg2);
        device_->SetStageState(i, StageState::AlphaOp, rec.alphaOp);
        device_->SetStageState(i, StageState::AlphaArg1, rec.alphaArg1);
        device_->SetStageState(i, StageState::AlphaArg2, rec.alphaArg2);
    }
    // Texture stages run in order up to the first disabled one, so this ends the pass after k
    // stages. When k equals the stage count there is no stage left to disable.
    if (k < platform::kStageCount) {
        device_->SetStageState(k, StageState::ColourOp, tso::kDisable);
        device_->SetStageState(k, StageState::AlphaOp, tso::kDisable);
    }
    r = device_->EndStateBlock(&handles[0]);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't end state block\n");

    // A later pass records just its blend; its stage operations are not set here. Without a blend
    // the block stays empty but still takes a handle, so handle j - k + 1 belongs to record j.
    for (int j = k; j < n; ++j) {
        const RenderStageRecord& rec = records[static_cast<std::size_t>(j)];
        r = device_->BeginStateBlock();
        if (IsFailure(r))
            ReportDirectXError(r, "Can't begin state block\n");
        if (rec.blend) {
            device_->SetRenderState(RenderState::SourceBlend, rec.sourceBlend);
            device_->SetRenderState(RenderState::DestBlend, rec.destBlend);
        }
        r = device_->EndStateBlock(&handles[static_cast<std::size_t>(j - k + 1)]);
        if (IsFailure(r))
            ReportDirectXError(r, "Can't end state block\n");
    }

    auto* effect = new CRenderEffect(std::move(handles), k, id);
    if (id >= 0 && id < kDefaultEffectCount) {
        if (defaults_[id]) {
            delete effect;
            ReportError("Can't register default effect %d\n Already exist", id);
        }
        defaults_[id] = effect;
    }
    // This reference belongs to the new entry and is the one Delete releases.
    effect->AddRef();
    entries_.push_back(Entry{records, effect});
    return effect;
}

void CRenderEffectRegistry::Unregister(const CRenderEffect* key) {
    if (CRenderEffect* effect = Find(key))
        Delete(effect);
}

void CRenderEffectRegistry::Delete(CRenderEffect* effect) {
    if (!effect)
        return;
    // The blocks go even if someone else still holds the effect, whose handles then name nothing
    // on the device.
    for (std::uint32_t handle : effect->GetHandles()) {
        DisplayResult r = device_->DeleteStateBlock(handle);
        if (IsFailure(r))
            ReportDirectXError(r, "Can't delete state block %d\n", static_cast<int>(handle));
    }
    const int id = effect->GetId();
    if (id >= 0 && id < kDefaultEffectCount && defaults_[id] == effect)
        defaults_[id] = nullptr;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->effect == effect) {
            // The pointer is copied out because erase invalidates the iterator. The release comes
            // last since it may destroy the effect.
            CRenderEffect* held = it->effect;
            it = entries_.erase(it);
            ReleaseRefCounted32(held);
        } else {
            ++it;
        }
    }
}

CRenderEffect* CRenderEffectRegistry::Find(const CRenderEffect* key) const {
    // Compares addresses without reading through key, so key need not point to a live effect.
    for (const Entry& e : entries_)
        if (e.effect == key)
            return e.effect;
    return nullptr;
}

CRenderEffect* CRenderEffectRegistry::GetDefault(int index) const {
    if (index < 0 || index >= kDefaultEffectCount)
        return nullptr;
    return defaults_[index];
}

bool CRenderEffectRegistry::GetRecords(const CRenderEffect* key, RenderStageRecords* out) const {
    for (const Entry& e : entries_)
        if (e.effect == key) {
            *out = e.records;
            return true;
        }
    return false;
}

bool CRenderEffectRegistry::GetDefaultRecords(int index, RenderStageRecords* out) const {
    CRenderEffect* effect = GetDefault(index);
    return effect ? GetRecords(effect, out) : false;
}

bool CRenderEffectRegistry::BuildDefault(int type, RenderStageRecords* out) {
    out->clear();
    const std::uint32_t tex = tso::kArgTexture, cur = tso::kArgCurrent;
    const std::uint32_t texAlpha = tso::kArgTexture | tso::kArgAlphaReplicate;
    switch (type) {
    // An empty list is a valid effect: Register then disables stage 0 and makes a single handle.
    case 0:
    case 8:
        return true;
    case 1:
        *out = {Template(),
                Record(tso::kModulate, tex, cur, tso::kDisable, true, rs::kBlendDestColour, rs::kBlendZero)};
        return true;
    // The stage form multiplies by the texture's alpha copied into the colour channels; the pass
    // form gets the same by scaling the frame buffer by source alpha.
    case 2:
        *out = {Template(), Record(tso::kModulate, texAlpha, cur, tso::kDisable, true, rs::kBlendZero,
                                   rs::kBlendSrcAlpha)};
        return true;
    case 3:
        *out = {Template(), Record(tso::kAdd, tex, cur, tso::kDisable, true, rs::kBlendOne, rs::kBlendOne)};
        return true;
    // Both forms mix by texture alpha a as texture * a + current * (1 - a), so a = 0.25 keeps
    // three quarters of what is below.
    case 4:
        *out = {Template(), Record(tso::kBlendTextureAlpha, tex, cur, tso::kDisable, true, rs::kBlendSrcAlpha,
                                   rs::kBlendInvSrcAlpha)};
        return true;
    // The last record doubles the product in either form. As a pass, source * dest + dest * source
    // turns 0.5 and 0.5 into 0.5, not 0.25.
    case 5: {
        RenderStageRecord first = Template();
        first.blend = 1;
        first.sourceBlend = rs::kBlendOne;
        first.destBlend = rs::kBlendZero;
        *out = {first, Record(tso::kAdd, tex, cur, tso::kDisable, true, rs::kBlendOne, rs::kBlendOne),
                Record(tso::kModulate2x, tex, cur, tso::kDisable, true, rs::kBlendDestColour,
                       rs::kBlendSrcColour)};
        return true;
    }
    case 6:
        *out = {Template(), Record(tso::kBumpEnvMap, tex, cur, tso::kDisable),
                Record(tso::kAdd, tex, cur, tso::kDisable)};
        return true;
    case 7:
        *out = {Template(), Record(tso::kBumpEnvMapLuminance, tex, cur, tso::kDisable),
                Record(tso::kAdd, tex, cur, tso::kDisable)};
        return true;
    default:
        return false;
    }
}
