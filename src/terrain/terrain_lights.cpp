// Dynamic point lights on the terrain's ground vertices.
#include <algorithm>
#include <cmath>

#include "terrain/terrain.h"

namespace {

// A position or range that is not finite would spoil the rectangle arithmetic and the conversions
// to int, and a range of zero or less reaches no vertex.
bool UsableLight(const CLight& light) {
    const Vector3& p = light.GetLocalPosition();
    const float range = light.State().description.range;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(range) &&
           range > 0.0f;
}

// A rectangle that covers no sector.
constexpr LightRect kEmptyRect{0, 0, -1, -1, 0, 0, 0, 0};

} // namespace

// Calls f for each sector of the rectangle that lies on the map and that GetSector returns at the
// given level. Sectors it does not return are passed over.
template <typename F> void CTerrain::ForSectorsIn(const LightRect& rect, std::uint32_t level, F&& f) {
    for (int sy = std::max(rect.sy0, 0); sy <= std::min(rect.sy1, height_ - 1); ++sy)
        for (int sx = std::max(rect.sx0, 0); sx <= std::min(rect.sx1, width_ - 1); ++sx)
            if (CTerrainSector* s = GetSector(sx, sy, level, false))
                f(*s, sx, sy);
}

// Gives the part of one sector that a rectangle covers. For a rectangle from sector 1, column 20
// to sector 3, column 5, sector 1 gets columns 20 to 32, sector 2 gets 0 to 32 and sector 3 gets 0
// to 5.
void CTerrain::SectorColumns(const LightRect& rect, int sx, int sy, int& c0, int& c1, int& r0, int& r1) {
    c0 = sx == rect.sx0 ? rect.c0 : 0;
    c1 = sx == rect.sx1 ? rect.c1 : 32;
    r0 = sy == rect.sy0 ? rect.r0 : 0;
    r1 = sy == rect.sy1 ? rect.r1 : 32;
}

// Turns the light's reach into first and last sectors with a column and row inside each. A move
// stretches the rectangle on the side it heads for, so old and new reach are both covered: x 100,
// range 10 and a move of -30 span 60 to 110.
LightRect CTerrain::GetLightRect(const CLight& light, const Vector3* move) const {
    if (!UsableLight(light) || width_ <= 0 || height_ <= 0)
        return kEmptyRect;
    const Vector3& p = light.GetLocalPosition();
    const float r = light.State().description.range;
    float minX = p.x - r, maxX = p.x + r, minY = p.y - r, maxY = p.y + r;
    if (move != nullptr) {
        if (move->x < 0.0f)
            minX += move->x;
        else
            maxX += move->x;
        if (move->y < 0.0f)
            minY += move->y;
        else
            maxY += move->y;
    }
    const float w = mapWidth_, h = mapHeight_;
    // Written as a negated test so that a corner that is not a number also ends up as the empty
    // rectangle.
    if (!(maxX >= 0.0f && maxY >= 0.0f && minX <= w && minY <= h))
        return kEmptyRect; // wholly off the map
    // Both corners are held to the map so that the loops over them stay bounded.
    const int x0 = int(std::clamp(minX, 0.0f, w)), y0 = int(std::clamp(minY, 0.0f, h));
    const int x1 = int(std::clamp(maxX + 0.5f, 0.0f, w)), y1 = int(std::clamp(maxY + 0.5f, 0.0f, h));
    LightRect rect;
    rect.sx0 = x0 / kSectorUnits;
    rect.c0 = x0 % kSectorUnits;
    rect.sy0 = y0 / kSectorUnits;
    rect.r0 = y0 % kSectorUnits;
    // Neighbouring sectors each hold their own copy of the vertices on their common edge. Starting
    // at x 64 would mean sector 2, column 0, so the start moves back to sector 1, column 32, and
    // both copies are updated. Without this a lighting seam would show.
    if (rect.c0 == 0 && rect.sx0 > 0) {
        --rect.sx0;
        rect.c0 = 32;
    }
    if (rect.r0 == 0 && rect.sy0 > 0) {
        --rect.sy0;
        rect.r0 = 32;
    }
    rect.sx1 = x1 / kSectorUnits;
    rect.c1 = x1 % kSectorUnits;
    rect.sy1 = y1 / kSectorUnits;
    rect.r1 = y1 % kSectorUnits;
    return rect;
}

// Brings the light's entry in each covered ground vertex's list into line with the given position:
// in range it is listed, otherwise it is taken out. With remove set, distance does not matter.
// Colours stay as they are until RelightRect runs.
void CTerrain::UpdateLightInSector(CTerrainSector& sector, CLight* light, const Vector3& position,
                                   const LightRect& rect, bool remove) {
    if (!(sector.GetFlags() & kSectorBuilt))
        return;
    int c0, c1, r0, r1;
    SectorColumns(rect, sector.GetX(), sector.GetY(), c0, c1, r0, r1);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, 32);
    r1 = std::min(r1, 32);
    const float rangeSquared = light->State().description.range * light->State().description.range;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            TerrainVertex& v = sector.Vertex(0, c, r);
            const float dx = position.x - v.base.x, dy = position.y - v.base.y, dz = position.z - v.base.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            LightListNode* node = v.lights;
            // The search comes first so that repeating an update cannot list the same light twice
            // at a vertex.
            while (node != nullptr && node->light != light)
                node = node->next;
            // The range itself is outside: with range 10, a squared distance of 100 unlinks the
            // light.
            if (remove || !(d2 < rangeSquared)) {
                if (node == nullptr)
                    continue;
                if (node->previous)
                    node->previous->next = node->next;
                else
                    v.lights = node->next;
                if (node->next)
                    node->next->previous = node->previous;
                // The node goes back to the pool after both neighbours have been joined, since its
                // links are read for that.
                nodePool_.Give(node);
            } else if (node == nullptr) {
                node = nodePool_.Take();
                node->light = light;
                node->next = v.lights;
                if (v.lights)
                    v.lights->previous = node;
                v.lights = node;
            }
        }
}

// Recomputes the colours in the rectangle from the current light lists, so it has to follow the
// list updates. Note that Light takes both starts before both ends, unlike SectorColumns.
void CTerrain::RelightRect(const LightRect& rect) {
    ForSectorsIn(rect, kSectorLit, [&](CTerrainSector& s, int sx, int sy) {
        int c0, c1, r0, r1;
        SectorColumns(rect, sx, sy, c0, c1, r0, r1);
        s.Light(true, c0, r0, c1, r1);
    });
}

void CTerrain::AddLight(CLight* light) {
    if (!loaded_ || light == nullptr)
        return;
    // The terrain holds a reference while the light is registered, because the vertex lists keep
    // plain pointers to it.
    light->AddRef();
    const LightRect rect = GetLightRect(*light, nullptr);
    // A new key creates an entry with a null light, which tells a first registration from a
    // replacement.
    RegisteredLight& entry = lights_[light->GetKey()];
    if (entry.light != nullptr && entry.light != light) {
        // Another light under the same key leaves the vertices first.
        CLight* old = entry.light;
        const LightRect oldRect = entry.rect;
        ForSectorsIn(oldRect, kSectorBuilt, [&](CTerrainSector& s, int, int) {
            UpdateLightInSector(s, old, old->GetLocalPosition(), oldRect, true);
        });
        RelightRect(oldRect);
        old->Release();
    }
    entry.light = light;
    entry.rect = rect;
    ForSectorsIn(rect, kSectorBuilt, [&](CTerrainSector& s, int, int) {
        UpdateLightInSector(s, light, light->GetLocalPosition(), rect, false);
    });
    RelightRect(rect);
}

void CTerrain::RemoveLight(CLight* light) {
    if (!loaded_ || light == nullptr)
        return;
    auto it = lights_.find(light->GetKey());
    if (it == lights_.end() || it->second.light != light) {
        // Never added: nothing to take out of any sector.
        light->Release();
        return;
    }
    // The rectangle stored at registration is used, as it names the vertices that may list the
    // light. It is copied because erasing the entry destroys it.
    const LightRect rect = it->second.rect;
    lights_.erase(it);
    ForSectorsIn(rect, kSectorBuilt, [&](CTerrainSector& s, int, int) {
        UpdateLightInSector(s, light, light->GetLocalPosition(), rect, true);
    });
    RelightRect(rect);
    // Released last, after no vertex in the rectangle lists the light any more.
    light->Release();
}

// Moves the light's effect on the ground while leaving the light object where it was. It has to be
// called before the owner moves the light, since the old reach is worked out from the object's
// current position.
void CTerrain::MoveLight(CLight* light, const Vector3& move) {
    if (!loaded_ || light == nullptr)
        return;
    auto it = lights_.find(light->GetKey());
    if (it == lights_.end() || it->second.light != light)
        return;
    const Vector3 old = light->GetLocalPosition();
    const Vector3 moved{old.x + move.x, old.y + move.y, old.z + move.z};
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z))
        return;
    const LightRect widened = GetLightRect(*light, &move);
    // One pass with the new position does both jobs: vertices left behind lose the light and newly
    // reached ones gain it.
    ForSectorsIn(widened, kSectorBuilt,
                 [&](CTerrainSector& s, int, int) { UpdateLightInSector(s, light, moved, widened, false); });
    // The new position is set for a moment so that relighting and the stored rectangle are worked
    // out from it.
    light->SetLocalPosition(moved);
    RelightRect(widened);
    it->second.rect = GetLightRect(*light, nullptr);
    // The owner moves the light object itself.
    light->SetLocalPosition(old);
}

// Enters the registered lights into one sector's vertex lists, using their stored rectangles to
// skip those that do not reach it. It leaves the colours alone, so lighting the sector has to come
// afterwards.
void CTerrain::ApplyLightsToSector(CTerrainSector& sector) {
    const int sx = sector.GetX(), sy = sector.GetY();
    for (auto& [key, entry] : lights_) {
        const LightRect& r = entry.rect;
        if (sx < r.sx0 || sx > r.sx1 || sy < r.sy0 || sy > r.sy1)
            continue;
        UpdateLightInSector(sector, entry.light, entry.light->GetLocalPosition(), r, false);
    }
}
