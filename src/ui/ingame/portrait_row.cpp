/*
 * Shows the party as a row of animated heads with hit point and mana bars, and passes clicks and
 * hovers on them to the battle screen. Rebuild throws the old row away and makes one portrait for
 * each entry of the screen's hero list; in network games it appends grey ones for session players
 * whose hero is not in play. Update then reads the world each frame and adjusts bars, flash, face
 * and head of the hero portraits. One index ties together hero list, states, placements, hot areas
 * and sprite groups, so Rebuild has to run again when the hero list changes.
 */
#include "ui/ingame/portrait_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/random.h"
#include "foundation/string_helpers.h"
#include "models/interface_figure.h"
#include "render/graphics_processor.h"
#include "render/texture.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/interface3d.h"
#include "ui/paint_picture.h"

namespace {

constexpr float kPi = 3.1415927f;
// Divisors that turn a 32-bit random number into a float: 2^32 gives a value from 0 to 1, 2^31 one
// from 0 to 2.
constexpr float kTwoTo32 = 4294967296.0f;
constexpr float kTwoTo31 = 2147483648.0f;
constexpr float kMarkerUnit = 80.0f;
constexpr float kFrameUnit = 80.0f;
constexpr float kFlashUnit = 80.0f;
constexpr float kFlatHeadUnit = 100.0f;
constexpr int kFlatHeadBottom = 580;
constexpr float kHeadRow = 548.0f;
constexpr float kHeadScale = 0.22f;
constexpr float kWideHeadScale = 0.3f;
constexpr int kWideHeadWidth = 50;
constexpr int kSingleWidth = 56;
constexpr int kLeaderWidth = 56;
constexpr int kOtherWidth = 40;
constexpr int kRowCentre = 400;
constexpr int kPortraitsPerRow = 6;
constexpr int kBarInset = 3;
constexpr float kFrameCorner = 3.0f;
constexpr float kMarkerRise = 60.0f;
constexpr float kGreyTint = 0.5f;
constexpr float kFlashAlpha = 200.0f;
// Both limits are exclusive: a coefficient of exactly 0.2 or 0.8 still counts as the middle shape.
constexpr float kThinBelow = 0.2f;
constexpr float kFatAbove = 0.8f;
constexpr float kLowMana = 0.25f;
constexpr float kLongTemporaryFace = 4.0f;
constexpr float kShortTemporaryFace = 2.0f;
// AnimateHead turns the head with weight 2 * dt, which reaches 1 at half a second. A longer frame
// would overshoot the target, so from here on the head jumps straight to it.
constexpr float kSnapSeconds = 0.5f;
constexpr const char* kFaceSuffix = "face";

Quaternion Turn(float angle, const Vector3& axis) {
    Quaternion q;
    return QuaternionFromAngleAxis(q, angle, axis);
}

// left . right: right is applied first.
Quaternion Product(const Quaternion& left, const Quaternion& right) {
    // Starts from the right-hand turn and multiplies the left one onto it. Quaternion products do
    // not commute, so swapping the two would tilt heads about the wrong axes.
    Quaternion q = right;
    return QuaternionMultiply(q, left);
}

Quaternion Slerp(const Quaternion& from, const Quaternion& to, float t) {
    Quaternion q;
    return QuaternionSlerp(q, t, from, to);
}

// The canvas corner of cell n mod 4: top left, top right, bottom left, bottom right.
void CellCorner(int index, int& u, int& v) {
    // Cells fill row by row: index 6 is cell 2, so u is 0 and v is one cell size down.
    const int cell = index % 4;
    u = (cell % 2) * CHeroPortraitRow::kCellSize;
    v = (cell / 2) * CHeroPortraitRow::kCellSize;
}

// The test is written negated because a comparison with NaN is false; "f <= 0" would let NaN
// through into the bar's width.
float Clamp01(float f) {
    // Not a number shows an empty bar.
    if (!(f > 0.0f))
        return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

// Does not guard against a zero maximum; callers test the maximum before they divide. The casts
// come first, so 1 of 4 gives 0.25 and not 0.
float Fraction(std::int32_t value, std::int32_t maximum) {
    return static_cast<float>(value) / static_cast<float>(maximum);
}

// The buffer holds 15 characters and longer text is cut. With "%02d" a 7 becomes "07", which is
// how face numbers are written.
std::string Number(const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Fills the cell white: the face of a portrait whose picture can't be had.
void PaintWhiteCell(CTexture* canvas, int u, int v) {
    // Lock is the last condition tested, so an early return leaves no canvas locked.
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    platform::SurfaceDesc desc;
    if (canvas == nullptr || processor == nullptr || canvas->GetSurface() == nullptr || !canvas->Lock(&desc))
        return;
    platform::PixelView view;
    view.memory = static_cast<std::uint8_t*>(desc.memory);
    view.pitch = desc.pitch;
    view.width = desc.width;
    view.height = desc.height;
    view.format = desc.pixelFormat;
    // A null picture of length 0 is what asks for the white fill; u and v place it so that the
    // other three cells stay untouched.
    PaintPictureInto(view, nullptr, 0, CHeroPortraitRow::kCellSize, CHeroPortraitRow::kCellSize,
                     CHeroPortraitRow::kCellSize, CHeroPortraitRow::kCellSize, u, v, *processor);
    canvas->Unlock();
}

} // namespace

// The marker is made here already, so the first sprite slot is taken before any portrait exists.
CHeroPortraitRow::CHeroPortraitRow(CInterface3D* owner, CBattleScreen& screen)
    : CInterfaceElement(owner), screen_(screen) {
    bounds = platform::PixelRect{250, 440, 550, 600};
    AddMarker();
}

// The interface would otherwise go on sending captured mouse input to a destroyed element.
CHeroPortraitRow::~CHeroPortraitRow() {
    ReleaseCapture();
}

const char* CHeroPortraitRow::BodyShape(float coefficient) {
    if (coefficient < kThinBelow)
        return "th";
    if (coefficient > kFatAbove)
        return "fa";
    return "me";
}

// Other models give an empty string, so their face name simply lacks the letter: "face07" instead
// of "facem07".
const char* CHeroPortraitRow::Gender(const std::string& model) {
    if (model == "unhuma")
        return "m";
    if (model == "unhufe")
        return "f";
    return "";
}

// The letters do not follow the numbers: 2, the hurt face, is "c", and 3, the low mana face, is
// "b". Zero and unknown variants add nothing and so name the plain face.
const char* CHeroPortraitRow::VariantSuffix(int variant) {
    switch (variant) {
    case 1:
        return "a";
    case 2:
        return "c";
    case 3:
        return "b";
    default:
        return "";
    }
}

// Tells the HUD picture apart only by its absence from canvases_, so a new canvas has to be in
// that list before this is called. Null while no such picture has been added; Update gives the
// marker its texture later in that case.
CTexture* CHeroPortraitRow::HudPicture() const {
    // The HUD picture is the first of the list that is not a face canvas.
    for (CTexture* picture : GetPictures())
        if (std::find(canvases_.begin(), canvases_.end(), picture) == canvases_.end())
            return picture;
    return nullptr;
}

// Must be the first sprite added after the list is emptied, because GetMarker and
// GetPortraitSprite count on its slot. It stays hidden until UpdatePortrait places it over the
// followed hero.
void CHeroPortraitRow::AddMarker() {
    CI3DFigure* marker = AddSprite(nullptr);
    if (marker == nullptr)
        return;
    marker->BuildQuad(kMarkerDepth, kMarkerUnit, 0, 0, 20, 20, 34, 150, 54, 170);
    marker->texture = HudPicture();
    marker->visible = 0;
}

CI3DFigure* CHeroPortraitRow::GetMarker() const {
    const auto& sprites = GetSprites();
    return sprites.empty() ? nullptr : sprites[kMarkerSprite];
}

// Each portrait takes a block of kSpritesPerPortrait slots. The formula adds nothing for the
// marker in front, so the PortraitSprite values must already count it, and AddPortrait has to
// create the sprites in the order of those values.
CI3DFigure* CHeroPortraitRow::GetPortraitSprite(int index, PortraitSprite which) const {
    if (index < 0 || index >= portraitCount_)
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(kSpritesPerPortrait) * static_cast<std::size_t>(index) +
                           static_cast<std::size_t>(which);
    const auto& sprites = GetSprites();
    return at < sprites.size() ? sprites[at] : nullptr;
}

// The pointer goes into a vector that AddPortrait appends to and Rebuild clears, so it must not be
// kept across either.
PortraitState* CHeroPortraitRow::GetState(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < states_.size()
               ? &states_[static_cast<std::size_t>(index)]
               : nullptr;
}

int CHeroPortraitRow::GetPortraitLeft(int index) const {
    return index >= 0 && index < portraitCount_ ? placements_[static_cast<std::size_t>(index)].left : 0;
}

int CHeroPortraitRow::GetPortraitWidth(int index) const {
    return index >= 0 && index < portraitCount_ ? placements_[static_cast<std::size_t>(index)].width : 0;
}

// Returns a reference, hence the static empty string for a bad index. A portrait drawn as a flat
// quad also gives an empty name, which UpdatePortrait uses to tell it from a real head.
const std::string& CHeroPortraitRow::GetHeadFigure(int index) const {
    static const std::string kNone;
    return index >= 0 && index < portraitCount_ ? placements_[static_cast<std::size_t>(index)].figure : kNone;
}

// Four portraits share one canvas: portrait 5 lies on canvas 1, in cell 1.
CTexture* CHeroPortraitRow::GetFaceCanvas(int index) const {
    if (index < 0 || index >= portraitCount_)
        return nullptr;
    const std::size_t group = static_cast<std::size_t>(index / 4);
    return group < canvases_.size() ? canvases_[group] : nullptr;
}

// Anything other than kManaBar reads the hit point fraction.
float CHeroPortraitRow::GetBarFraction(int index, PortraitSprite bar) const {
    if (index < 0 || index >= portraitCount_)
        return 0.0f;
    const Placement& p = placements_[static_cast<std::size_t>(index)];
    return bar == kManaBar ? p.manaFraction : p.hitPointFraction;
}

// ---- building ----

void CHeroPortraitRow::Rebuild(bool leaderFirst) {
    // Sprites go first because they point at the canvases removed below. The marker is added again
    // only once canvases_ is empty and before the first portrait, so it gets the first slot back.
    ClearSprites();
    ClearHotAreas();
    for (CTexture* canvas : canvases_)
        RemoveTexture(canvas);
    canvases_.clear();
    portraitCount_ = 0;
    states_.clear();
    placements_.clear();
    AddMarker();

    IBattleWorld& world = screen_.GetWorld();
    const bool network = world.IsNetworkGame();
    const std::vector<std::int32_t>& heroes = screen_.GetHeroes();
    // A hero the world cannot look up still gets a portrait, so that portrait i goes on standing
    // for hero i in Update and in the mouse handlers.
    for (std::size_t i = 0; i < heroes.size(); ++i) {
        BattleHeroLook look;
        const bool present = world.GetHeroLook(heroes[i], look);
        std::string figure, face, prefix, suffix;
        // A unit without a prototype (or gone already) has no head to name:
        // its portrait is the flat quad with a white cell.
        if (present && look.hasPrototype) {
            // Model "unhuma" with body 0.5, head number 0 and face number 7 gives the figure
            // "infaunhumame1face" and the face "facem07". Prefix and suffix are kept apart so that
            // UpdatePortrait can put another body shape between them later.
            prefix = "infa" + look.model;
            suffix = std::to_string(look.headNumber + 1) + kFaceSuffix;
            figure = prefix + BodyShape(look.body) + suffix;
            face = std::string("face") + Gender(look.model) + Number("%02d", look.faceNumber);
        }
        const int n = portraitCount_;
        AddPortrait(figure, face, leaderFirst, false);
        // AddPortrait leaves the count alone when it could make no head. states_.back() would then
        // be the previous portrait's state, or nothing at all.
        if (portraitCount_ != n + 1)
            continue;
        if (look.selected)
            ShowSelection(n, true);
        PortraitState& state = states_.back();
        state.flash = 0.0f;
        // Starting from the current hit points keeps the first Update from taking an already
        // wounded hero for one just hurt.
        state.lastHitPoints = look.hitPoints;
        state.facePicture = face;
        // Matches the plain face AddPortrait has just painted; UpdatePortrait repaints only when
        // the variant differs from this.
        state.faceVariant = 0;
        state.figurePrefix = prefix;
        state.figureSuffix = suffix;
        state.bodyCoefficient = look.body;
        // Hot area n belongs to portrait n. Outside network games the first three heroes also pass
        // a select action along with their tip; the others pass 0.
        if (CHotArea* area = GetHotArea(static_cast<std::size_t>(n)))
            area->SetTipText(screen_.GetUnitName(heroes[i]), 1,
                             !network && i < 3 ? kFirstSelectAction + static_cast<int>(i) : 0);
    }
    if (!network)
        return;
    for (const BattleSessionPlayer& player : world.GetSessionPlayers().players) {
        // A player with status 0 whose hero unit exists is left out here; the rest get a grey
        // portrait behind the heroes.
        if (player.status == 0 && player.heroKey >= 0 && world.HasUnit(player.heroKey))
            continue;
        // The hero kind comes from the session: one the units database does
        // not know has no record to read.
        BattleHeroKindLook kind;
        std::string figure, face;
        if (world.GetHeroKindLook(player.heroKind, kind)) {
            // The session gives no body coefficient, so these heads use the middle shape "me".
            figure = "infa" + kind.model + "me" + std::to_string(kind.headNumber + 1) + kFaceSuffix;
            face = std::string("face") + Gender(kind.model) + Number("%02d", kind.faceNumber);
        }
        const int n = portraitCount_;
        AddPortrait(figure, face, leaderFirst, true);
        if (portraitCount_ != n + 1)
            continue;
        PortraitState& state = states_.back();
        state.flash = 0.0f;
        state.lastHitPoints = 0;
        state.facePicture = face;
        state.faceVariant = 0;
        if (CHotArea* area = GetHotArea(static_cast<std::size_t>(n)))
            area->SetTipText(player.name, 1, 0);
    }
}

// Appends portrait n: a canvas cell, then head, two bars, frame and flash, and finally a hot area.
// State and placement are filled locally and pushed at the end together with the count, so the
// indexed getters do not see a half-built portrait.
void CHeroPortraitRow::AddPortrait(const std::string& figureName, const std::string& facePicture,
                                   bool leaderFirst, bool otherPlayer) {
    const int n = portraitCount_;
    // Portraits 0, 4, 8 and so on open a new canvas. It goes into canvases_ at once, which keeps
    // HudPicture below from taking it for the HUD picture.
    if (n % 4 == 0)
        canvases_.push_back(AddNewTexture(kCanvasSize, kCanvasSize, 32));
    CTexture* canvas = canvases_.back();
    int u = 0, v = 0;
    CellCorner(n, u, v);
    if (!PaintPicture(canvas, facePicture, kCellSize, kCellSize, kCellSize, kCellSize, u, v) &&
        !IsPlainName(facePicture))
        PaintWhiteCell(canvas, u, v);

    PortraitState state;
    state.otherPlayer = otherPlayer;

    IBattleWorld& world = screen_.GetWorld();
    Placement place;
    if (world.IsNetworkGame()) {
        // The row is centred by the number of session players, with the first column allowed its
        // own width. Three players with a wide leader take 56 + 2 * 40 = 136 pixels: the lefts are
        // 332, 388 and 428, and the row ends at 468, centred on 400.
        const int first = leaderFirst ? kLeaderWidth : kOtherWidth;
        const int players = static_cast<int>(world.GetSessionPlayers().players.size());
        const int x0 = kRowCentre - (kOtherWidth * players + first - kOtherWidth) / 2;
        place.width = n % kPortraitsPerRow == 0 ? first : kOtherWidth;
        place.left = n == 0 ? x0 : x0 + first + kOtherWidth * (n % kPortraitsPerRow) - kOtherWidth;
    } else {
        // Three heroes take 168 pixels, so the lefts are 316, 372 and 428 and the row ends at 484.
        const int heroes = static_cast<int>(screen_.GetHeroes().size());
        place.width = kSingleWidth;
        place.left = kRowCentre + kSingleWidth * (n % kPortraitsPerRow) - kSingleWidth * heroes / 2;
    }
    const int x1 = place.left, x2 = place.left + place.width;
    const float fx1 = static_cast<float>(x1), fx2 = static_cast<float>(x2);

    // The head: the named figure, else a flat quad of the face.
    CI3DFigure* head = IsPlainName(figureName) ? AddSprite(figureName.c_str()) : nullptr;
    if (head != nullptr) {
        // Recorded only for a real head figure; UpdatePortrait swaps body shapes only where this
        // name is set.
        place.figure = figureName;
        head->SetScreenPosition((fx1 + fx2) / 2.0f, kHeadRow, kHeadDepth);
        // A portrait 56 pixels wide gets the larger scale, one 40 pixels wide the smaller.
        head->SetScale(place.width >= kWideHeadWidth ? kWideHeadScale : kHeadScale);
        state.baseOrientation = state.currentOrientation = Turn(kPi, Vector3{1.0f, 0.0f, 0.0f});
    } else {
        head = AddSprite(nullptr);
        if (head != nullptr)
            head->BuildQuad(kHeadDepth, kFlatHeadUnit, fx1, static_cast<float>(kPortraitTop), fx2,
                            static_cast<float>(kFlatHeadBottom), 0, 0, static_cast<float>(kCellSize),
                            static_cast<float>(kCellSize));
        // The flat quad is built in place on the screen and needs no base turn, unlike the head
        // figures with their half turn about x.
        state.baseOrientation = state.currentOrientation = kIdentityQuaternion;
    }
    if (head == nullptr)
        return; // no figures to make sprites of: no portrait
    head->SetLocalOrientation(state.currentOrientation);
    head->texture = canvas;
    // Offsets are fractions of the canvas. The v offset names the cell's lower edge and not its
    // upper one, hence the added cell size.
    head->SetTextureOffsets(static_cast<float>(u) / kCanvasSize,
                            static_cast<float>(v + kCellSize) / kCanvasSize);
    if (otherPlayer)
        head->colour[0] = head->colour[1] = head->colour[2] = kGreyTint;

    CTexture* hud = HudPicture();
    const float barLeft = fx1 + kBarInset, barRight = fx2 - kBarInset;
    const struct {
        int top, bottom, stripTop, stripBottom;
    } bars[2] = {{kHitPointBarTop, kManaBarTop, kHitPointStripTop, kHitPointStripBottom},
                 {kManaBarTop, kBarBottom, kManaStripTop, kManaStripBottom}};
    // Hit points come before mana, the order in which the slots are looked up later. The inset of
    // 3 on both sides leaves a 50 pixel bar in a 56 pixel portrait.
    for (const auto& b : bars) {
        CI3DFigure* bar = AddSprite(nullptr);
        if (bar == nullptr)
            continue;
        bar->BuildQuad(kBarDepth, barRight - barLeft, barLeft, static_cast<float>(b.top), barRight,
                       static_cast<float>(b.bottom), kBarStripLeft, static_cast<float>(b.stripTop),
                       kBarStripLeft + kBarStripWidth, static_cast<float>(b.stripBottom));
        bar->texture = hud;
        // Update covers only portraits that stand for a hero in the list, so another player's bars
        // would have no values to show.
        bar->visible = otherPlayer ? 0 : 1;
    }
    // The bars were just built at full width. UpdateBar compares against these fractions and would
    // skip a needed redraw if they did not match the quads.
    place.hitPointFraction = place.manaFraction = 1.0f;

    if (CI3DFigure* frame = AddSprite(nullptr)) {
        frame->BuildFrame(kFrameDepth, kFrameUnit, fx1, static_cast<float>(kPortraitTop), fx2,
                          static_cast<float>(kPortraitBottom), kFrameCorner, 27, 96, 90, 101);
        frame->texture = hud;
        frame->visible = 0;
    }
    if (CI3DFigure* flash = AddSprite(nullptr)) {
        flash->BuildQuad(kFlashDepth, kFlashUnit, fx1, static_cast<float>(kPortraitTop), fx2,
                         static_cast<float>(kPortraitBottom), 0, 0, 0, 0);
        // The flash is a plain colour: its argb value, set each frame from the fading strength,
        // takes the place of a picture.
        flash->SetFlags(flash->GetFlags() | kI3DSolidColour);
        flash->argb = 0;
        flash->visible = 0;
    }

    state.selectionTilt = kIdentityQuaternion;
    states_.push_back(std::move(state));
    placements_.push_back(std::move(place));
    ++portraitCount_;
    // One hot area per finished portrait, made in the same order, is what lets HeroAt use the
    // area's index as the portrait's.
    NewHotArea()->SetRect(x1, kPortraitTop, x2, kPortraitBottom);
}

// Repaints the portrait's cell, with variant 2 of "facem07" looking for "facem07c". When the
// variant has no picture the plain face is painted instead and the result is still true; it is
// false when neither could be painted, even if the cell was filled white. The caller keeps
// faceVariant up to date.
bool CHeroPortraitRow::SetFace(int index, int variant) {
    PortraitState* state = GetState(index);
    CTexture* canvas = GetFaceCanvas(index);
    if (state == nullptr || canvas == nullptr)
        return false;
    int u = 0, v = 0;
    CellCorner(index, u, v);
    const std::string& face = state->facePicture;
    if (variant != 0 &&
        PaintPicture(canvas, face + VariantSuffix(variant), kCellSize, kCellSize, kCellSize, kCellSize, u, v))
        return true;
    if (PaintPicture(canvas, face, kCellSize, kCellSize, kCellSize, kCellSize, u, v))
        return true;
    if (!IsPlainName(face))
        PaintWhiteCell(canvas, u, v);
    return false;
}

// The frame changes at once, but the tilt of pi / 14, about 13 degrees, is only a target that
// AnimateHead eases the head towards.
void CHeroPortraitRow::ShowSelection(int index, bool selected) {
    PortraitState* state = GetState(index);
    if (state == nullptr)
        return;
    if (CI3DFigure* frame = GetPortraitSprite(index, kFrame))
        frame->visible = selected ? 1 : 0;
    state->selectionTilt = selected ? Turn(kPi / 14.0f, Vector3{-1.0f, 0.0f, 0.0f}) : kIdentityQuaternion;
}

// Replaces a running animation. A negative start time delays the new one: -0.5 waits half a
// second, as AnimateHead moves the head only from time 0 on.
void CHeroPortraitRow::StartAnimation(int index, int animation, float startTime) {
    if (PortraitState* state = GetState(index)) {
        state->headAnimation = animation;
        state->animationTime = startTime;
    }
}

// Only restarts the timer; the next UpdatePortrait sees the changed variant and paints it. A later
// hurt flash overrides the face.
void CHeroPortraitRow::StartTemporaryFace(int index, int face) {
    if (PortraitState* state = GetState(index)) {
        state->temporaryFace = face;
        state->temporaryFaceTime = 0.0f;
    }
}

// ---- every frame ----

bool CHeroPortraitRow::ResolveHero(int index, std::int32_t& key, BattleHeroLook& look) const {
    // The key is set before the look is read, so on false the look must not be used even though
    // the key may be valid.
    const std::vector<std::int32_t>& heroes = screen_.GetHeroes();
    if (index < 0 || static_cast<std::size_t>(index) >= heroes.size())
        return false;
    key = heroes[static_cast<std::size_t>(index)];
    return screen_.GetWorld().GetHeroLook(key, look);
}

void CHeroPortraitRow::Update() {
    IInterfaceShell* shell = interface_ != nullptr ? interface_->GetShell() : nullptr;
    // While paused the time is 0: flashes, faces and heads stand still, yet bars still follow the
    // world's values.
    float dt = shell != nullptr && shell->IsPaused() ? 0.0f : GetInterfaceTime(interface_);
    // A frame's time from outside may be anything: only a finite, positive one runs.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    if (CI3DFigure* marker = GetMarker()) {
        // Hidden afresh each frame; UpdatePortrait shows it again if the followed object is one of
        // the heroes, so it vanishes by itself when the camera follows something else.
        marker->visible = 0;
        if (marker->texture == nullptr)
            marker->texture = HudPicture();
    }
    // The smaller count keeps both lists in range if the heroes changed since the last Rebuild,
    // and it leaves out the session players' portraits at the end of the row.
    const int count = std::min(static_cast<int>(screen_.GetHeroes().size()), portraitCount_);
    for (int i = 0; i < count; ++i) {
        std::int32_t key = -1;
        BattleHeroLook look;
        if (ResolveHero(i, key, look))
            UpdatePortrait(i, key, look, dt);
    }
}

void CHeroPortraitRow::UpdateBar(int index, PortraitSprite which, float fraction) {
    Placement& p = placements_[static_cast<std::size_t>(index)];
    float& shown = which == kManaBar ? p.manaFraction : p.hitPointFraction;
    CI3DFigure* bar = GetPortraitSprite(index, which);
    // The exact float comparison is fine here, since the stored value is the very one the quad was
    // last built from. It saves rebuilding unchanged bars.
    if (bar == nullptr || fraction == shown)
        return;
    shown = fraction;
    const bool mana = which == kManaBar;
    const float left = static_cast<float>(p.left + kBarInset);
    const float width = static_cast<float>(p.width - 2 * kBarInset);
    // Width and strip are cut by the same fraction, so the picture is cropped and not squeezed: at
    // 0.5 a 50 pixel bar shows 25 pixels and the left half of its strip.
    bar->BuildQuad(kBarDepth, width, left, static_cast<float>(mana ? kManaBarTop : kHitPointBarTop),
                   left + width * fraction, static_cast<float>(mana ? kBarBottom : kManaBarTop),
                   kBarStripLeft, static_cast<float>(mana ? kManaStripTop : kHitPointStripTop),
                   kBarStripLeft + kBarStripWidth * fraction,
                   static_cast<float>(mana ? kManaStripBottom : kHitPointStripBottom));
}

void CHeroPortraitRow::UpdatePortrait(int index, std::int32_t key, const BattleHeroLook& look, float dt) {
    PortraitState& state = states_[static_cast<std::size_t>(index)];
    Placement& place = placements_[static_cast<std::size_t>(index)];

    // Bars: hit points over the maximum (or mana over its maximum) fill the
    // bar and no more, so the strip is never cut past its 64 texels.
    const std::int32_t hitPoints = std::max<std::int32_t>(0, look.hitPoints);
    UpdateBar(index, kHitPointBar,
              look.maxHitPoints < 1 ? 0.0f : Clamp01(Fraction(hitPoints, look.maxHitPoints)));
    UpdateBar(index, kManaBar, look.maxMana == 0 ? 0.0f : Clamp01(Fraction(look.mana, look.maxMana)));

    // Hurt flash: any drop from the last frame flashes, also after a heal.
    if (hitPoints < state.lastHitPoints) {
        // The strength drops by the frame's time, so a flash lasts one second; the hurt face stays
        // for two. A further hit restarts both.
        state.flash = 1.0f;
        state.temporaryFace = 2;
        state.temporaryFaceTime = 0.0f;
    } else if (state.flash > 0.0f) {
        state.flash = std::max(0.0f, state.flash - dt);
    }
    state.lastHitPoints = hitPoints;
    if (CI3DFigure* flash = GetPortraitSprite(index, kFlash)) {
        flash->visible = state.flash > 0.0f ? 1 : 0;
        // The strength becomes the alpha byte over pure red: 0.5 gives alpha 100, or 0x64FF0000.
        if (flash->visible)
            flash->argb =
                static_cast<std::uint32_t>(static_cast<int>(state.flash * kFlashAlpha)) << 24 | 0x00FF0000u;
    }

    if (state.temporaryFace != 0) {
        state.temporaryFaceTime += dt;
        // Face 1 shows for four seconds, any other temporary face for two.
        const float shown = state.temporaryFace == 1 ? kLongTemporaryFace : kShortTemporaryFace;
        if (state.temporaryFaceTime >= shown)
            state.temporaryFace = 0;
    }
    int variant = state.temporaryFace;
    // Without a temporary face, mana decides: 25 of 100 keeps the plain face, 24 of 100 gives
    // variant 3. A hero whose mana maximum is not positive gets variant 3 too.
    if (variant == 0)
        variant = look.maxMana > 0 && Fraction(look.mana, look.maxMana) >= kLowMana ? 0 : 3;
    if (variant != state.faceVariant) {
        // Stored before painting and whatever SetFace returns, so a missing picture is not tried
        // again each frame.
        state.faceVariant = variant;
        SetFace(index, variant);
    }

    // A new body shape takes the head of that shape, where the hero has a
    // head figure at all.
    if (look.body != state.bodyCoefficient) {
        state.bodyCoefficient = look.body;
        // A changed coefficient often names the same figure: going from 0.3 to 0.5 stays "me", and
        // the name comparison below then keeps the head.
        const std::string figure = state.figurePrefix + BodyShape(look.body) + state.figureSuffix;
        CI3DFigure* head = GetPortraitSprite(index, kHead);
        if (head != nullptr && !place.figure.empty() && figure != place.figure && IsPlainName(figure)) {
            // The new figure needs the same canvas cell, so the offsets are read while the old
            // head is still in place. AnimateHead, called afterwards, looks the head up anew and
            // gives the replacement its orientation.
            const float u = head->GetTextureOffsetU(), v = head->GetTextureOffsetV();
            if (CI3DFigure* replaced = ReplaceSprite(head, figure.c_str())) {
                replaced->SetTextureOffsets(u, v);
                place.figure = figure;
            }
        }
    }

    AnimateHead(index, state, dt);

    IBattleWorld& world = screen_.GetWorld();
    if (key == world.GetFollowedObject()) {
        CI3DFigure* marker = GetMarker();
        CI3DFigure* frame = GetPortraitSprite(index, kFrame);
        if (marker != nullptr && frame != nullptr) {
            float x = 0, y = 0, z = 0;
            // The marker follows the frame's position, 60 pixels above it; the frame serves as the
            // anchor even while it is hidden.
            frame->GetScreenPosition(&x, &y, &z);
            marker->SetScreenPosition(x, y - kMarkerRise, kMarkerDepth);
            marker->visible = 1;
        }
    }
}

void CHeroPortraitRow::AnimateHead(int index, PortraitState& state, float dt) {
    CRandom& random = screen_.GetRandom();
    // An idle head starts to look around with a chance of dt / 3 per frame, so about once in three
    // seconds at any frame rate; a frame of 0.03 s has a chance of 1 in 100. With no time passing,
    // no random number is drawn.
    if (state.headAnimation == PortraitState::kNoAnimation && dt > 0.0f) {
        const float r = static_cast<float>(IsaacNextRandom(random));
        if (dt / 3.0f > r / kTwoTo32) {
            state.headAnimation = PortraitState::kLookAround;
            // A start time between -0.3 and 0 holds the movement back by up to 0.3 seconds.
            state.animationTime = -0.3f * static_cast<float>(IsaacNextRandom(random)) / kTwoTo32;
            // The angle lies within 7.5 degrees either way and is used for both axes, so the
            // glance goes along a diagonal. The speed drawn below lies between 1 and 3.
            const float angle = (static_cast<float>(IsaacNextRandom(random)) / kTwoTo31 - 1.0f) * kPi / 24.0f;
            state.lookTarget =
                Product(Turn(angle, Vector3{0.0f, 1.0f, 0.0f}), Turn(angle, Vector3{1.0f, 0.0f, 0.0f}));
            state.lookSpeed = 1.0f + static_cast<float>(IsaacNextRandom(random)) / kTwoTo31;
        }
    }

    // The animation's turn is kept apart and never written into currentOrientation, so the head is
    // back at rest when the animation ends.
    Quaternion offset = kIdentityQuaternion;
    bool offsetShown = false;
    if (state.headAnimation != PortraitState::kNoAnimation) {
        state.animationTime += dt;
        if (state.animationTime >= 0.0f) {
            const float t = state.animationTime;
            const float s = std::sin(5.0f * t);
            switch (state.headAnimation) {
            case PortraitState::kNod:
                // sin(5t) runs through half a wave in pi / 5, about 0.63 seconds: one dip of up to
                // 9 degrees and back to 0, so the end shows no jump.
                if (t < kPi / 5.0f) {
                    offset = Turn(s * kPi / 20.0f, Vector3{1.0f, 0.0f, 0.0f});
                    offsetShown = true;
                } else {
                    state.headAnimation = PortraitState::kNoAnimation;
                }
                break;
            case PortraitState::kShake:
                // Twice the nod's time covers the full wave, so the head turns to one side, then
                // to the other, and ends at 0.
                if (t < 0.4f * kPi) {
                    offset = Turn(s * kPi / 20.0f, Vector3{0.0f, 1.0f, 0.0f});
                    offsetShown = true;
                } else {
                    state.headAnimation = PortraitState::kNoAnimation;
                }
                break;
            case PortraitState::kLookAround:
                // The weight rises from 0 to 1 and falls back to 0 over one cosine period. At
                // speed 2 that takes about 3.14 seconds, with the full glance halfway through.
                if (t < 2.0f * kPi / state.lookSpeed) {
                    offset = Slerp(kIdentityQuaternion, state.lookTarget,
                                   0.5f - 0.5f * std::cos(t * state.lookSpeed));
                    offsetShown = true;
                } else {
                    state.headAnimation = PortraitState::kNoAnimation;
                }
                break;
            default:
                // No such animation: nothing to run.
                state.headAnimation = PortraitState::kNoAnimation;
                break;
            }
        }
    }

    // The tilt is applied before the base turn, thus about the head's own axis.
    const Quaternion target = Product(state.baseOrientation, state.selectionTilt);
    // Eases a share of the remaining way each frame: 0.05 seconds covers a tenth of it.
    state.currentOrientation =
        dt >= kSnapSeconds ? target : Slerp(state.currentOrientation, target, 2.0f * dt);
    if (CI3DFigure* head = GetPortraitSprite(index, kHead))
        head->SetLocalOrientation(offsetShown ? Product(state.currentOrientation, offset)
                                              : state.currentOrientation);
}

// ---- input ----

int CHeroPortraitRow::HeroAt(int x, int y, bool* over) const {
    // Tells two things apart: over is set on any portrait, while the result is -1 on one that
    // belongs to a session player and not to a hero. Callers can thus take the mouse event without
    // acting on it.
    const int area = HotAreaAt(x, y);
    *over = area >= 0;
    const int heroes = static_cast<int>(screen_.GetHeroes().size());
    return area >= 0 && area < heroes && area < portraitCount_ ? area : -1;
}

// Clears the interface's handler only if it is still this element, so a capture another element
// has taken since is left alone.
void CHeroPortraitRow::ReleaseCapture() {
    if (captured_ && interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
    captured_ = false;
}

// A press on another player's portrait is marked handled but takes no capture, so its release does
// nothing here.
void CHeroPortraitRow::OnLButtonDown(int /*buttons*/, int x, int y) {
    bool over = false;
    const int hero = HeroAt(x, y, &over);
    if (!over)
        return;
    handled = true;
    if (hero >= 0 && interface_ != nullptr) {
        interface_->SetCaptureHandler(this);
        captured_ = true;
    }
}

void CHeroPortraitRow::OnLButtonUp(int /*buttons*/, int x, int y) {
    // A release counts only after a press on a hero portrait. The hero under the release is the
    // one clicked, even if the press was on a different one.
    if (!captured_)
        return;
    // Capture ends before anything else, so a release outside the row or a click that changes the
    // screen does not leave it held.
    ReleaseCapture();
    bool over = false;
    const int hero = HeroAt(x, y, &over);
    if (!over)
        return;
    handled = true;
    if (hero >= 0)
        screen_.ClickUnit(screen_.GetHeroes()[static_cast<std::size_t>(hero)], 0, 0);
}

void CHeroPortraitRow::OnMouseMove(int /*buttons*/, int x, int y) {
    bool over = false;
    const int hero = HeroAt(x, y, &over);
    if (!over)
        return;
    handled = true;
    if (hero >= 0)
        screen_.HoverUnit(screen_.GetHeroes()[static_cast<std::size_t>(hero)], 0, 0);
}
