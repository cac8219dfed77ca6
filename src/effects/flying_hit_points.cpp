// Flying hit points.
#include "effects/flying_hit_points.h"

#include <algorithm>
#include <cstdio>

#include "effects/effects_world.h"
#include "effects/particle_manager.h"
#include "mapobjects/object3d.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "platform/clock.h"
#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/figure_flags.h"
#include "render/visualizator.h"
#include "services/log_channels.h"

// The cast gives null both for a part with no client half and for a half of another type; `out` is
// then left as it was.
bool IEffectsWorld::GetPartScreenRect(CFigure& part, ScreenRect& out) {
    const auto* half = dynamic_cast<const CFigureClientSpecific*>(part.GetClientHalf());
    if (!half)
        return false;
    const ViewRect& r = half->GetScreenRect();
    out = ScreenRect{r.left, r.top, r.right, r.bottom};
    return true;
}

// Handing out a reference lets a caller set the switch as well as read it; one value serves all
// instances.
bool& CFlyingHitPoints::DisplayOption() {
    static bool on = true;
    return on;
}

CFlyingHitPoints::CFlyingHitPoints(IEffectsWorld* world) : world_(world), clock_(GetMillisecondTime) {}

CFlyingHitPoints::~CFlyingHitPoints() { Clear(); }

// The pointer is cleared after the release, so a later Clear or the destructor does not release
// the texture a second time.
void CFlyingHitPoints::Init() {
    entries_.clear();
    if (texture_.texture) {
        texture_.texture->Release();
        texture_.texture = nullptr;
    }
}

void CFlyingHitPoints::Clear() { Init(); }

void CFlyingHitPoints::SetTexture(const char* name) { SetTextureByName(texture_, 6, name); }

// Object 0 and negative values are dropped. Draw depends on the second rule, because it turns each
// character of the printed value into a digit cell and has none for a minus sign.
void CFlyingHitPoints::Add(std::int32_t objectId, std::int32_t value, std::int32_t flags) {
    if (objectId == 0 || value < 0)
        return;
    std::uint32_t time = clock_();
    // The start lies half a second ahead, so the entry's age is negative and Draw passes over it
    // until then.
    if (flags & kDelayed)
        time += 500u;
    entries_.push_back(HitPointEntry{objectId, value, flags, time});
}

void CFlyingHitPoints::Quad(float x0, float y0, float w, float h, std::uint32_t colour, float u0, float vTop,
                            float u1, float vBottom, float shift) {
    // Indices count from the vertices already in the buffer, so several quads can share one draw
    // call.
    const auto k = std::uint16_t(vertices_.size());
    const float corners[4][4] = {{x0, y0, u0, vTop},
                                 {x0 + w, y0, u1, vTop},
                                 {x0, y0 + h, u0, vBottom},
                                 {x0 + w, y0 + h, u1, vBottom}};
    for (const auto& c : corners)
        vertices_.push_back(TexturedVertex{c[0], c[1], 1.0f, 1.0f, colour, 0xff000000u, c[2] + shift, c[3] - shift});
    // Two triangles, 0-2-1 and 1-2-3, share the diagonal between the top right and bottom left
    // corners.
    for (int i : {0, 2, 1, 1, 2, 3})
        indices_.push_back(std::uint16_t(k + i));
}

int CFlyingHitPoints::Draw(CVisualizator& device, int width, int height) {
    // One reading serves the whole pass, so entries added together stay in step. The subtraction
    // below survives the clock's wrap: a start of 0xFFFFFFF0 and a reading of 0x10 give an age of
    // 32.
    const std::uint32_t now = clock_();
    if (!texture_.texture)
        return 0;
    if (!BindEffectTexture(device, texture_)) {
        GraphicsLog << "CFlyingHitPoints::Draw.\n SetTexture failed.\n" << std::flush;
        return 0;
    }
    // Ages are signed: an entry delayed into the future is not yet old.
    auto age = [now](const HitPointEntry& e) { return std::int32_t(now - e.time); };
    // Expired entries go before the display switch is looked at, so the list also shrinks while
    // the numbers are switched off.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const HitPointEntry& e) { return age(e) > kLifetime; }),
                   entries_.end());
    if (!DisplayOption())
        return 1;
    // The quads face the screen whichever way they are wound.
    platform::Device3D* d3d = nullptr;
    std::uint32_t savedCull = 0;
    if (auto* visualizator = dynamic_cast<CD3DVisualizator*>(&device))
        if (CDXDirect3DDevice* direct = visualizator->GetDirect3DDevice())
            d3d = direct->GetDevice3D();
    // On a device that is not Direct3D the pointer stays null and the cull mode is left alone.
    if (d3d) {
        d3d->GetRenderState(platform::RenderState::CullMode, &savedCull);
        d3d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
    }
    const float W = float(width), H = float(height);
    for (const HitPointEntry& e : entries_) {
        // The share of the three seconds that has passed. At an age of 1500 it is 0.5: the number
        // stands 60 pixels right of and 50 above its starting point, with alpha 127.
        const float f = float(age(e)) * 0.00033333333f;
        if (!(f >= 0.0f && f <= 1.0f))
            continue;
        // Without a world no unit is found, so the code below may use world_ freely. An entry
        // whose unit is missing stays in the list until it expires.
        CObject3D* unit = world_ ? world_->FindObject(e.objectId) : nullptr;
        if (!unit)
            continue;
        const std::int32_t uf = unit->GetFlags();
        // The unit must have bits 0x20 and 0x400000 set and bit 0x40 clear for its numbers to
        // show.
        if (!(uf & 0x20) || (uf & 0x40) || !(uf & 0x400000))
            continue;
        CFigure* part = unit->FindPartByPrefix("hd");
        if (!part)
            part = unit->FindPartByPrefix("bd");
        if (!part)
            part = unit->FindPartByPrefix("hp");
        if (!part)
            continue;
        // The head where it was drawn this frame; a part left undrawn gives
        // way to the unit's own rectangle.
        ScreenRect r = unit->GetScreenRect();
        ScreenRect drawn;
        if ((part->GetFlags() & kFigureDrawn) && world_->GetPartScreenRect(*part, drawn))
            r = drawn;
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Each entry is drawn by its own call, so the shared buffers start empty and the indices
        // begin at 0.
        vertices_.clear();
        indices_.clear();
        if (e.flags & kMarker) {
            // With the centre at (400, 300) the marker covers x 384 to 416 and y 275 to 285. It is
            // left out unless it fits wholly on the screen.
            const float x0 = float(cx - 16), y0 = float(cy - 25);
            if (x0 >= 0 && x0 + 32 <= W && y0 >= 0 && y0 + 10 <= H) {
                Quad(x0, y0, 32, 10, 0xffffff00u, 0.5f, 1.0f, 1.0f, 0.84375f, 1.0f / 256.0f);
                device.DrawTransformed(vertices_.data(), std::uint32_t(vertices_.size()), indices_.data(),
                                       std::uint32_t(indices_.size()));
            }
            continue;
        }
        const int x = cx + int(f * 120.0f), y = cy + int(f * -100.0f);
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", e.value);
        // The box holds digits of 8 by 12 pixels plus 10 pixels of height for each label, and is
        // at least 64 wide once there is a label. The value 42 with one label gives 64 by 22.
        int w = 8 * n, h = 12;
        if (e.flags & kLabelFirst) {
            w = std::max(w, 64);
            h = 22;
        }
        if (e.flags & kLabelSecond) {
            w = std::max(w, 64);
            h += 10;
        }
        if (e.flags & kDelayed) {
            w = std::max(w, 64);
            h += 10;
        }
        const float x0 = float(x) - float(w) / 2.0f, y0 = float(y) - float(h) / 2.0f;
        // A box that crosses the screen's edge is skipped for this frame, not clipped or pushed
        // inside.
        if (!(x0 >= 0 && x0 + float(w) <= W && y0 >= 0 && y0 + float(h) <= H))
            continue;
        const std::uint32_t alpha = std::uint32_t((1.0f - f) * 255.0f);
        std::uint32_t rgb = 0x40ff40u;
        // The delayed colour wins over the red of a player's unit.
        if (e.flags & kDelayed)
            rgb = 0x40ffffu;
        else if (world_ && world_->HasPlayer(*unit))
            rgb = 0xff4040u;
        const std::uint32_t colour = alpha << 24 | rgb;
        constexpr float kShift = 1.0f / 512.0f;
        float left = x0 + float(w - 8 * n) / 2.0f;
        for (int i = 0; i < n; ++i, left += 8.0f) {
            const int d = text[i] - '0';
            // The digits lie four to a row, with v falling from row to row. Digit 7 is column 3 of
            // the second row: u starts at 0.375, and v runs from 0.84375 down to 0.6875.
            const float u0 = 0.125f * float(d & 3), top = 1.0f - 0.15625f * float(d / 4);
            Quad(left, y0, 8, 12, colour, u0, top, u0 + 0.125f, top - 0.15625f, kShift);
        }
        float labelTop = y0 + 12.0f;
        const float labelLeft = x0 + float(w - 64) / 2.0f;
        struct Label {
            std::int32_t bit;
            float top, bottom;
        };
        for (const Label& l : {Label{kLabelFirst, 0.5390625f, 0.390625f}, Label{kLabelSecond, 0.390625f, 0.2421875f},
                               Label{kDelayed, 0.2421875f, 0.09375f}}) {
            // Only a label that is drawn moves labelTop down, so the rows close up without gaps
            // and fill the height worked out above.
            if (!(e.flags & l.bit))
                continue;
            Quad(labelLeft, labelTop, 64, 10, colour, 0.0f, l.top, 1.0f, l.bottom, kShift);
            labelTop += 10.0f;
        }
        device.DrawTransformed(vertices_.data(), std::uint32_t(vertices_.size()), indices_.data(),
                               std::uint32_t(indices_.size()));
    }
    if (d3d)
        d3d->SetRenderState(platform::RenderState::CullMode, savedCull);
    // Markers leave after the loop, since erasing inside it would upset the iteration; this is
    // what limits a drawn marker to one frame.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const HitPointEntry& e) { return (e.flags & kMarker) != 0; }),
                   entries_.end());
    return 1;
}
