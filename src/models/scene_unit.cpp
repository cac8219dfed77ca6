/*
 * Keeps a unit's list of parts, in which each figure appears once, holds one counted reference and
 * is marked with the unit as owner until it is removed.
 */
#include "models/scene_unit.h"

#include <algorithm>

#include "models/figure.h"

CSceneUnitBase::~CSceneUnitBase() {
    ReleaseParts();
}

void CSceneUnitBase::Done() {
    ReleaseParts();
}

int CSceneUnitBase::AddPart(CFigure* figure) {
    if (!figure || std::find(parts_.begin(), parts_.end(), figure) != parts_.end())
        return 1;
    parts_.push_back(figure);
    figure->AddRef();
    figure->SetOwnerData(this);
    return services_ ? services_->ShowPart(figure) : 1;
}

int CSceneUnitBase::RemovePart(CFigure* figure) {
    auto it = std::find(parts_.begin(), parts_.end(), figure);
    if (it == parts_.end())
        return 0;
    parts_.erase(it);
    // The mark is cleared only while it still names this unit, leaving another owner's mark alone.
    if (figure->GetOwnerData() == this)
        figure->SetOwnerData(nullptr);
    figure->Release();
    return 1;
}

void CSceneUnitBase::ReleaseParts() {
    while (!parts_.empty())
        RemovePart(parts_.back());
}
