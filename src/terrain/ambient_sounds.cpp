// Background sounds of the ground around the listener: up to three loops by
// the surfaces of the nine sectors around it, and now and then a one-shot.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/random.h"
#include "sound/sound_services.h"
#include "terrain/terrain.h"

namespace {

// A quarter turn in radians, the angle off the facing at which the pan reaches its full 100.
constexpr float kRightAngle = 1.57079632679489661923f;

// Adds up one surface kind over the nine cells. It carries its own kind because sorting breaks the
// match between index and kind.
struct Tally {
    int kind = 0;
    float weight = 0.0f;
    int count = 0;
    Vector3 direction;
};

// One sector around the listener; kind stays -1, which matches no tally, when the sector is not to
// be had.
struct Cell {
    int kind = -1;
    Vector3 r;
    float level = 0.0f;
};

} // namespace

// Empties the slots as well as stopping the loops, so a later update starts new sounds instead of
// adjusting the level of stopped ones.
void CTerrain::StopAmbientSounds() {
    flags_ &= ~kTerrainAmbientSounds;
    for (AmbientSlot& s : ambientSlots_) {
        if (s.soundId != -1)
            Sound().StopSample(s.soundId);
        s = {};
    }
}

// Gives each cell one dominant surface kind, ranks the kinds by nearness, and turns the first
// three into a volume and a pan. The running loops are then matched to that choice by kind. The
// early returns leave the loops playing as they were.
void CTerrain::UpdateAmbientSounds() {
    if (!loaded_)
        return;
    ISoundManager& sound = Sound();
    const SoundListener listener = sound.GetListener();
    // Coordinates up to 1e8 still fit an int after rounding, and NaN or infinity could not be
    // converted at all. The height stays a float, so it needs no limit.
    if (!std::isfinite(listener.x) || !std::isfinite(listener.y) || !std::isfinite(listener.z) ||
        std::fabs(listener.x) > 1e8f || std::fabs(listener.y) > 1e8f)
        return;
    const Vector3 L{listener.x, listener.y, listener.z};
    const int lsx = int(std::nearbyint(L.x)) / kSectorUnits;
    const int lsy = int(std::nearbyint(L.y)) / kSectorUnits;

    std::array<Tally, kSurfaceKinds> tallies{};
    for (int k = 0; k < kSurfaceKinds; ++k)
        tallies[std::size_t(k)].kind = k;
    Cell cells[9];
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // Row by row: the listener's own sector is cell 4.
            Cell& cell = cells[(dy + 1) * 3 + dx + 1];
            const int sx = lsx + dx, sy = lsy + dy;
            CTerrainSector* s = GetSector(sx, sy, kSectorBuilt, true);
            if (s == nullptr)
                continue;
            const float cx = (float(sx) + 0.5f) * 32.0f, cy = (float(sy) + 0.5f) * 32.0f;
            const float cz = std::max(GetHeight(cx, cy, 0), GetHeight(cx, cy, 1));
            cell.r = {cx - L.x, cy - L.y, cz - L.z};
            float weights[kSurfaceKinds] = {};
            for (int j = 0; j < kSurfaceKinds; ++j) {
                const AmbientSurface& a = ambient_[std::size_t(j)];
                // A kind with an alias counts towards the alias instead of itself. One step only:
                // the alias of an alias is not followed.
                weights[a.alias >= 0 ? a.alias : j] += float(s->GetKindCounts()[std::size_t(j)]) * a.weight;
            }
            // On equal weights the lower kind wins, so a cell with no weight at all counts as kind
            // 0.
            int kind = 0;
            for (int j = 1; j < kSurfaceKinds; ++j)
                if (weights[j] > weights[kind])
                    kind = j;
            cell.kind = kind;
            const float d2 = cell.r.x * cell.r.x + cell.r.y * cell.r.y;
            // Falls from 100 at the listener to 0 at 48 units (2304 is 48 squared), by squared
            // horizontal distance. From the middle of a sector, a side neighbour 32 units off gets
            // (2304 - 1024) / 2304 * 100 = 55.6 and a diagonal one 11.1.
            cell.level = (2304.0f - std::min(d2, 2304.0f)) / 2304.0f * 100.0f;
            Tally& t = tallies[std::size_t(kind)];
            t.weight += cell.level * cell.level;
            t.direction = cell.r;
            t.count += 1;
        }
    }
    // Stable, so kinds of equal weight keep their order by number and do not swap places between
    // updates.
    std::stable_sort(tallies.begin(), tallies.end(),
                     [](const Tally& a, const Tally& b) { return a.weight > b.weight; });

    struct Chosen {
        int kind;
        int volume;
        int pan;
    };
    std::vector<Chosen> chosen;
    const char* timeName = host_ ? TimeOfDayName(host_->GetHourOfDay()) : "day";
    for (int i = 0; i < 3; ++i) {
        const Tally& t = tallies[std::size_t(i)];
        // The tallies are sorted, so the rest weigh no more than this one.
        if (!(t.weight > 0.001f))
            break;
        const AmbientSurface& a = ambient_[std::size_t(t.kind)];
        Vector3 S = t.direction;
        for (const Cell& c : cells)
            if (c.kind == t.kind) {
                S.x += c.level * c.r.x;
                S.y += c.level * c.r.y;
                S.z += c.level * c.r.z;
            }
        // The root undoes the squaring of the levels: one cell at level 60 gives 60, two give 85,
        // and nine cells of one kind around a centred listener would give 151, cut to 100.
        const int volume = std::min(100, int(std::nearbyint(std::sqrt(t.weight))));
        const float J = std::sqrt(S.x * S.x + S.y * S.y);
        // K / J is the cosine of the horizontal angle between facing and sound, given a facing of
        // unit length.
        const float K = listener.facingX * S.x + listener.facingY * S.y;
        float pan = 0.0f;
        // No horizontal length (the listener on the sound's centre): straight ahead.
        if (J > 0.0f && !(K > J)) {
            // Angles past a quarter turn are folded back, so a sound straight behind pans like one
            // straight ahead. Facing (1, 0) with the sound at (0, 5) gives K = 0, a quarter turn
            // and 100, which the sign test below makes -100.
            float angle = std::acos(std::clamp(K / J, -1.0f, 1.0f));
            if (angle > kRightAngle)
                angle = 2.0f * kRightAngle - angle;
            pan = angle * 100.0f / kRightAngle;
            if (listener.facingX * S.y > listener.facingY * S.x)
                pan = -pan;
        }
        pan = std::clamp(pan, -a.panLimit, a.panLimit);
        const int panValue = int(std::nearbyint(pan));

        // The draw is 1 to 100, so a chance of 0 never plays, 30 plays in about 30 of 100 updates
        // and 100 plays each time.
        if (a.chance >= int(IsaacNextRandom() % 100u) + 1) {
            // Draw among the cells that hold the kind, so the search is bounded.
            int holding[9];
            int count = 0;
            for (int c = 0; c < 9; ++c)
                if (cells[c].kind == t.kind)
                    holding[count++] = c;
            // count is at least 1: a tally only gains weight from a cell of its kind.
            const Cell& cell = cells[holding[IsaacNextRandom() % std::uint32_t(count)]];
            if (a.daySamples > 0) {
                char name[256];
                std::snprintf(name, sizeof name, "ambient\\%s\\%s\\%s\\%i.wav", ambientFolder_.c_str(),
                              a.name, timeName, int(IsaacNextRandom() % std::uint32_t(a.daySamples)) + 1);
                // Shifts the sound by -16 up to just under 16 units on each axis, within the
                // 32-unit sector around the cell's centre.
                const float ox = float(IsaacNextRandom() % 32768u) / 32768.0f * 32.0f - 16.0f;
                const float oy = float(IsaacNextRandom() % 32768u) / 32768.0f * 32.0f - 16.0f;
                sound.PlaySampleAt(name, 1, L.x + cell.r.x + ox, L.y + cell.r.y + oy, L.z + cell.r.z, 32.0f,
                                   48.0f, false, false);
            }
        }
        chosen.push_back({t.kind, volume, panValue});
    }

    // Built apart from the old slots, because a kind may change rank and its loop must move along
    // without a restart.
    std::array<AmbientSlot, 3> next{};
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const Chosen& c = chosen[i];
        auto playing = std::find_if(ambientSlots_.begin(), ambientSlots_.end(),
                                    [&](const AmbientSlot& s) { return s.kind == c.kind; });
        if (playing != ambientSlots_.end()) {
            sound.SetSampleLevel(playing->soundId, c.volume, c.pan);
            next[i] = *playing;
            *playing = {}; // taken over; not stopped below
            continue;
        }
        char name[256];
        std::snprintf(name, sizeof name, "ambient\\%s\\%s\\circle.wav", ambientFolder_.c_str(),
                      ambient_[std::size_t(c.kind)].name);
        next[i] = {sound.PlaySample(name, 1000, c.volume, c.pan, true, true, false), c.kind};
    }
    // What is left here belongs to kinds no longer chosen; with nothing chosen, every loop stops.
    for (AmbientSlot& s : ambientSlots_)
        if (s.kind != -1 && s.soundId != -1)
            sound.StopSample(s.soundId);
    ambientSlots_ = next;
}
