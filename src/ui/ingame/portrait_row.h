// The strip of hero portraits at the bottom centre of the battle screen's
// HUD: a small animated head per hero textured with the hero's face, a
// hit-point bar and a mana bar under it, a frame while the hero is
// selected, a red flash when it is hurt and a marker over the hero the
// camera follows. In network games one dimmed portrait follows for every
// other player. A click on a portrait acts as a click on the hero in the
// world; the mouse over it shows the hero in the unit panel.
//
// The row keeps only the battle screen's hero keys and resolves them
// through the client world every frame: a hero the world no longer has is
// simply not shown until the battle screen rebuilds the row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "ui/interface_element.h"

class CBattleScreen;
class CRandom;
class CTexture;
struct BattleHeroLook;

// One portrait's record; the battle screen writes the animation and face
// fields to start nods, shakes and temporary faces.
struct PortraitState {
    static constexpr int kNoAnimation = 0;
    static constexpr int kNod = 1;
    static constexpr int kShake = 2;
    static constexpr int kLookAround = 3;

    // The hero's hit points of the last frame; a drop below them flashes.
    std::int32_t lastHitPoints = 0;
    // 1 -> 0.
    float flash = 0.0f;
    Quaternion baseOrientation;
    Quaternion currentOrientation;
    // The extra tilt while the hero is selected (identity otherwise).
    Quaternion selectionTilt;
    int headAnimation = kNoAnimation;
    // Seconds since the animation started; negative: a delayed start.
    float animationTime = 0.0f;
    // "face" + gender + two-digit face number.
    std::string facePicture;
    // 0 plain, 1 "a", 2 "c", 3 "b".
    int faceVariant = 0;
    // 0 none, 1 (shown 4 s), 2 (shown 2 s).
    int temporaryFace = 0;
    float temporaryFaceTime = 0.0f;
    // "infa" + model name, and head number + "face": the body shape goes between.
    std::string figurePrefix;
    std::string figureSuffix;
    float bodyCoefficient = 0.0f;
    Quaternion lookTarget;
    float lookSpeed = 1.0f;
    bool otherPlayer = false;
};

class CHeroPortraitRow : public CInterfaceElement {
public:
    // Sprites of portrait n: 5n + 1 .. 5n + 5.
    enum PortraitSprite { kHead = 1, kHitPointBar = 2, kManaBar = 3, kFrame = 4, kFlash = 5 };
    static constexpr int kMarkerSprite = 0;
    static constexpr int kSpritesPerPortrait = 5;
    static constexpr int kCellSize = 128;
    static constexpr int kCanvasSize = 256;
    static constexpr float kHeadDepth = 7.0f;
    static constexpr float kBarDepth = 7.0f;
    static constexpr float kFrameDepth = 20.0f;
    static constexpr float kFlashDepth = 22.0f;
    static constexpr float kMarkerDepth = 10.0f;
    // Rows of the virtual screen.
    static constexpr int kPortraitTop = 510;
    static constexpr int kPortraitBottom = 600;
    static constexpr int kHitPointBarTop = 587;
    static constexpr int kManaBarTop = 592;
    static constexpr int kBarBottom = 597;
    // The bars' strips of the HUD picture: 64 texels from x = 9.
    static constexpr int kBarStripLeft = 9;
    static constexpr int kBarStripWidth = 64;
    static constexpr int kHitPointStripTop = 9;
    static constexpr int kHitPointStripBottom = 22;
    static constexpr int kManaStripTop = 35;
    static constexpr int kManaStripBottom = 48;
    // The first hot-key action of the heroes' portraits (select hero 1..3).
    static constexpr int kFirstSelectAction = 55;

    CHeroPortraitRow(CInterface3D* owner, CBattleScreen& screen);
    ~CHeroPortraitRow() override;

    // Throws every portrait away and builds the row again from the battle
    // screen's heroes and, in network games, the session's other players.
    // `leaderFirst`: the first portrait is the local player's own hero.
    void Rebuild(bool leaderFirst);
    // Appends one portrait; an empty figure name or a figure the packs do
    // not hold gives the flat quad of the face.
    void AddPortrait(const std::string& figureName, const std::string& facePicture, bool leaderFirst,
                     bool otherPlayer);
    // Paints the face of portrait `index` with the variant's picture (0
    // plain, 1 "a", 2 "c", 3 "b"); the plain face when that one can't be
    // painted. False when there is no such portrait or no face was painted.
    bool SetFace(int index, int variant);
    // The frame and the tilt of a selected hero's portrait.
    void ShowSelection(int index, bool selected);
    // Starts a head animation after `delay` seconds (0..0.3).
    void StartAnimation(int index, int animation, float delay);
    void StartTemporaryFace(int index, int face);

    void Update() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;

    int GetPortraitCount() const { return portraitCount_; }
    PortraitState* GetState(int index);
    // The portrait's sprite, or null.
    CI3DFigure* GetPortraitSprite(int index, PortraitSprite which) const;
    CI3DFigure* GetMarker() const;
    // The left edge and width a portrait was placed at.
    int GetPortraitLeft(int index) const;
    int GetPortraitWidth(int index) const;
    // The head shows the figure of this name (empty: the flat quad).
    const std::string& GetHeadFigure(int index) const;
    // The texture the portrait's face is painted into and its cell's corner.
    CTexture* GetFaceCanvas(int index) const;
    // The shown part of a bar, 0..1.
    float GetBarFraction(int index, PortraitSprite bar) const;

    // Body shapes: "th" below 0.2, "fa" above 0.8, "me" between.
    static const char* BodyShape(float coefficient);
    // "m" for "unhuma", "f" for "unhufe", else empty.
    static const char* Gender(const std::string& model);
    // The variant suffix: "", "a", "c", "b".
    static const char* VariantSuffix(int variant);

private:
    struct Placement {
        int left = 0;
        int width = 0;
        std::string figure;
        float hitPointFraction = 0.0f;
        float manaFraction = 0.0f;
    };

    void AddMarker();
    CTexture* HudPicture() const;
    // The hero of portrait i, when the world still has it.
    bool ResolveHero(int index, std::int32_t& key, BattleHeroLook& look) const;
    void UpdateBar(int index, PortraitSprite bar, float fraction);
    void UpdatePortrait(int index, std::int32_t key, const BattleHeroLook& look, float dt);
    void AnimateHead(int index, PortraitState& state, float dt);
    void ReleaseCapture();
    // The battle screen's hero whose portrait is under the point, or -1;
    // `over` tells whether any portrait is.
    int HeroAt(int x, int y, bool* over) const;

    CBattleScreen& screen_;
    int portraitCount_ = 0;
    std::vector<PortraitState> states_;
    std::vector<Placement> placements_;
    // One canvas per started group of four portraits (not owned: the
    // picture list holds them).
    std::vector<CTexture*> canvases_;
    bool captured_ = false;
};
