/*
 * Asks the half manager to register an object of the figure half kind and passes it on only when a
 * dynamic_cast confirms the type, so the caller gets either a drawing half or null.
 */
#include "models/figure_half.h"

#include "foundation/base_manager.h"
#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"

CFigureSpecific* CManagerFigureHalfFactory::RegisterFigureHalf() {
    if (!halves_)
        return nullptr;
    CBaseObject* object = halves_->RegisterInstant(kHalfKindFigure, -1);
    if (!object)
        return nullptr;
    if (auto* half = dynamic_cast<CFigureSpecific*>(object))
        return half;
    // A maker that builds something else: hand it straight back.
    DebugTrace("CManagerFigureHalfFactory::RegisterFigureHalf().\nKind %d made a %s, not a figure half.\n",
               kHalfKindFigure, object->GetClassName());
    halves_->UnregisterInstant(object);
    return nullptr;
}
