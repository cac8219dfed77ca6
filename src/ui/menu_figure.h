// Menu figures: an animated model standing behind a menu screen's buttons,
// a map object of the client world placed on the 800 x 600 virtual screen
// like an interface figure and animated by the wall clock, so that it moves
// whatever the game's pause or frame rate.
//
// Menu screens stack (the save screen over the escape menu, both with a
// model), so every live menu figure takes its own key: the first free one
// counting down from -2,000,000,000.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/object_ref.h"

class CBaseManager;
class CFigure;
class CObject3D;
class CVisualizator;

// The animations a menu screen asks of its standing model; tests record them.
class IMenuModel {
public:
    virtual ~IMenuModel() = default;
    // The model's animation n, looping.
    virtual void PlayAnimation(int n) = 0;
    // The model's own idle animation.
    virtual void PlayIdle() = 0;
};

class CMenuFigure : public IMenuModel {
public:
    static constexpr int kKind = 51;
    static constexpr std::int32_t kFirstKey = -2000000000;
    static constexpr std::int32_t kMenuObjectFlag = 0x4000000;
    static constexpr std::int32_t kDrawingFlag = 0x800;
    // Animation time units per millisecond of the clock (one unit 67 ms).
    static constexpr float kTimeFactor = 0.014925373f;

    using Clock = std::uint32_t (*)();

    // The map objects come from `manager` (null: the client world's) and the
    // time from `clock` (null: the millisecond clock).
    explicit CMenuFigure(CBaseManager* manager = nullptr, Clock clock = nullptr);
    ~CMenuFigure() override;
    CMenuFigure(const CMenuFigure&) = delete;
    CMenuFigure& operator=(const CMenuFigure&) = delete;

    // Makes the object, its figure from the model, starts the animation of
    // the model's name from time 0 and loads the texture sets ("none" keeps
    // a set). False when no object could be made or the model has no figure.
    bool Load(const char* modelName, const char* textureSet1, const char* textureSet2);
    // Full white ambient, the drawing flag for the draw, the animation at
    // the clock's time.
    void Draw(CVisualizator* device);
    void SetScreenPosition(float x, float y, float z);
    // The object's animation record of kind + 1, started.
    void SetAnimationKind(int kind);
    // The animation of the model's state mask 0x80590000, started.
    void PlayStateAnimation();
    // IMenuModel: animation n is the record of kind n + 1; the idle one is
    // the state mask's.
    void PlayAnimation(int n) override { SetAnimationKind(n); }
    void PlayIdle() override { PlayStateAnimation(); }
    // The part of that name (letter case ignored) shown or hidden; none when
    // the model has no such part.
    CFigure* ShowPart(const char* partName, bool show);
    void ShowAllParts(bool show);

    CObject3D* GetObject() const;
    std::int32_t GetKey() const;

private:
    CBaseManager* Manager() const;

    CBaseManager* manager_;
    Clock clock_;
    CObjectRef object_;
};
