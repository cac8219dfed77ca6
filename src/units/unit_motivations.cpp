#include "units/unit_motivations.h"

void CPlayerMotivation::CopyFrom(const CPlayerMotivation& other) {
    first = other.first;
    second = other.second;
    for (int i = 0; i < 5; ++i)
        values[i] = other.values[i];
}

void CPlayerMotivation::Clear() {
    first.Reset();
    second.Reset();
    for (std::int32_t& v : values)
        v = 0;
}

CSharedObject* CPlayerMotivation::Clone() const {
    auto* copy = new CPlayerMotivation;
    copy->CopyFrom(*this);
    return copy;
}

void CPlayerMotivation::OnObjectRemoved(const CBaseObject* object) {
    if (first.Get() == object)
        first.Reset();
    if (second.Get() == object)
        second.Reset();
}

void CTamedMotivation::Clear() {
    CPlayerMotivation::Clear();
}

CSharedObject* CTamedMotivation::Clone() const {
    auto* copy = new CTamedMotivation;
    copy->CopyFrom(*this);
    return copy;
}
