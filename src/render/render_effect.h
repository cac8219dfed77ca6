// Render effects: how up to several textures are combined on a surface. The
// registry turns a list of stage records into device state blocks once: the
// first pass sets as many stages as the device can run together, and each
// record left over becomes a further pass with its own frame-buffer blend.
// Nine default effects are registered by number when the registry is made.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref_counted.h"
#include "platform/device_3d.h"

// One texture stage of the first pass, or one further pass.
struct RenderStageRecord {
    std::uint8_t enabled = 0;
    std::uint32_t colourOp = 0;
    std::uint32_t colourArg1 = 0;
    std::uint32_t colourArg2 = 0;
    std::uint32_t alphaOp = 0;
    std::uint32_t alphaArg1 = 0;
    std::uint32_t alphaArg2 = 0;
    std::uint8_t blend = 0; // the record carries a blend
    std::uint32_t sourceBlend = 0;
    std::uint32_t destBlend = 0;
};

using RenderStageRecords = std::vector<RenderStageRecord>;

inline constexpr int kDefaultEffectCount = 9;

class CRenderEffect : public CRefCounted {
public:
    CRenderEffect(std::vector<std::uint32_t> handles, int firstPassStages, int id)
        : handles_(std::move(handles)), firstPassStages_(firstPassStages), id_(id) {}
    ~CRenderEffect() override = default;

    virtual int GetId() const { return id_; }

    // Handle 0 for the first pass, then one per further pass.
    const std::vector<std::uint32_t>& GetHandles() const { return handles_; }
    int GetFirstPassStages() const { return firstPassStages_; }

private:
    std::vector<std::uint32_t> handles_;
    int firstPassStages_;
    int id_;
};

class CRenderEffectRegistry : public CRefCounted {
public:
    // The device must outlive the registry. Registers the nine defaults.
    CRenderEffectRegistry(platform::Device3D* device, bool singleStage);
    ~CRenderEffectRegistry() override;

    // The registry keeps a reference; the caller gets the pointer without one.
    virtual CRenderEffect* Register(const RenderStageRecords& records, int id, bool singleStage);
    virtual void Unregister(const CRenderEffect* key);
    virtual void Delete(CRenderEffect* effect);
    virtual CRenderEffect* Find(const CRenderEffect* key) const;
    virtual CRenderEffect* GetDefault(int index) const;
    virtual bool GetRecords(const CRenderEffect* key, RenderStageRecords* out) const;
    virtual bool GetDefaultRecords(int index, RenderStageRecords* out) const;

    // The records of default type 0..8; false (and an empty list) for any other type.
    static bool BuildDefault(int type, RenderStageRecords* out);

    std::size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        RenderStageRecords records;
        CRenderEffect* effect; // counted
    };

    platform::Device3D* device_;
    platform::Device3DCaps caps_;
    // In registration order, so that teardown order does not depend on addresses.
    std::vector<Entry> entries_;
    CRenderEffect* defaults_[kDefaultEffectCount] = {};
};
