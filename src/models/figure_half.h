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

class CBaseManager;

// The factory over a world's half manager (the client world's
// CClientSpecificManager): registers a half of the figure kind, 69.
class CManagerFigureHalfFactory : public CFigureHalfFactory {
public:
    explicit CManagerFigureHalfFactory(CBaseManager* halves = nullptr) : halves_(halves) {}
    void SetManager(CBaseManager* halves) { halves_ = halves; }
    // None without a manager, or when the kind does not make a figure half.
    CFigureSpecific* RegisterFigureHalf() override;

private:
    CBaseManager* halves_;
};
