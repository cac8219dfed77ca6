// A lightning bolt between two points on every client that sees it; its ends
// may follow two objects. It lasts until its creator removes it.
#pragma once

#include "effects/objects/effect.h"

class CLightning;

class CEffectLightning : public CEffect {
public:
    ~CEffectLightning() override { Reset(); }
    const char* GetClassName() const override { return "CEffectLightning"; }
    int GetClassCode() const override { return effectclass::kLightning; }
    int Segment() override;
    void Reset() override;
    int ReadState(int mode) override;
    void WriteState() override;
    void Start(int mode) override;
    void Save(CStream& out) override;
    // A record cut short leaves the stream failed, so no reader goes on past it.
    void Load(CStream& in) override {
        if (!LoadRecord(in))
            in.SetGood(false);
    }
    bool LoadRecord(CStream& in);

    void SetEndPoints(const Vector3& start, const Vector3& end, float newKind);
    void SetObjects(std::int32_t startObject, std::int32_t endObject);
    void SetDemon(std::uint8_t value);

    Vector3 startPoint;
    Vector3 endPoint;
    float kind = 1.0f;
    CLightning* bolt = nullptr;
    std::int32_t endObjectId = -1;
    std::int32_t startObjectId = -1;
    std::uint8_t demon = 0;

private:
    void FollowObjects();
};
