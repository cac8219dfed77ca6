// The half of a figure that draws it, and the source the figure manager asks
// for one. The drawing half itself belongs to the client world; figures only
// hold it, link it to themselves and let it go.
#pragma once

#include "foundation/base_object.h"

class CFigure;

class CFigureSpecific : public CBaseObject {
public:
    ~CFigureSpecific() override { figure_ = nullptr; }

    // The figure it draws (not counted).
    CFigure* GetFigure() const { return figure_; }
    void SetFigure(CFigure* figure) { figure_ = figure; }

protected:
    CFigure* figure_ = nullptr;
};

// Makes and registers a new drawing half (the client world's half factory);
// none where figures are not drawn (the server world).
class CFigureHalfFactory {
public:
    virtual ~CFigureHalfFactory() = default;
    virtual CFigureSpecific* RegisterFigureHalf() = 0;
};
