/*
 * Keeps the traces units leave in a zone and passes noises on to listeners. A trace is linked into
 * two structures at once, a wheel list by tick and side and a grid list by cell and side. Expiry
 * and removal walk the wheel, unlink the trace from its cell and give it back to the shared pool.
 * Init has to size the grid before Load can file traces in it. Noises are not stored here: they
 * query the map's sector grid and go into the perception record of each unit that hears them.
 */
#include "ai/stimulus_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ai/ai_map.h"
#include "ai/perception.h"
#include "foundation/resource_pack.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"

namespace {

// One table serves all maps in the program, so the last Init that could read its pack decides the
// contents. Until then it is all zero.
std::array<std::uint8_t, kNormalTableBytes>& NormalTable() {
    static std::array<std::uint8_t, kNormalTableBytes> table{};
    return table;
}

// Grid cells along one side of a zone: 1 + the whole cells the size holds.
int CellsFor(float size) {
    // Zero, negative, infinite and NaN sizes still give one cell, so the grid is never without
    // heads.
    if (!(std::isfinite(size) && size > 0.0f))
        return 1;
    // A size of 100 gives 12.5, cut to 12, and so 13 cells. The cap is applied while the value is
    // still a double, because converting a huge one to int would be undefined.
    const double cells = std::trunc(double(size) * 0.125);
    // A map has at most 2048 tiles (1024 world units) a side.
    return 1 + int(std::min(cells, 1024.0));
}

float Distance3(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---------------------------------------------------------------------------
// Pool

CStimulusTrace* CStimulusTracePool::Take() {
    // An empty free list is refilled with a whole block, threaded through slotNext. Running from
    // the last element down leaves block[0] at the front, so a new block is handed out in address
    // order.
    if (!free_) {
        blocks_.push_back(std::make_unique<CStimulusTrace[]>(kBlock));
        CStimulusTrace* block = blocks_.back().get();
        for (int i = kBlock - 1; i >= 0; --i) {
            block[i].slotNext = free_;
            free_ = &block[i];
        }
    }
    CStimulusTrace* trace = free_;
    // The free list has to step on before the trace is set back to defaults, since that clears the
    // slotNext it hangs on.
    free_ = trace->slotNext;
    *trace = CStimulusTrace();
    ++live_;
    return trace;
}

// Reuses slotNext as the free-list link, so a caller walking a wheel list must read slotNext
// before giving the trace back. The trace must already be out of its cell and slot lists, because
// only its own pointers are changed here.
void CStimulusTracePool::Give(CStimulusTrace* trace) {
    if (!trace)
        return;
    trace->cellNext = trace->cellPrev = nullptr;
    trace->slotNext = free_;
    free_ = trace;
    --live_;
}

CStimulusTracePool& CStimulusTracePool::Shared() {
    // Never destroyed: maps that live until the program ends give their
    // traces back from their own destructors.
    static CStimulusTracePool* pool = new CStimulusTracePool;
    return *pool;
}

// ---------------------------------------------------------------------------
// Map

CStimulusMap::~CStimulusMap() {
    FreeAll();
}

CStimulusMap::CStimulusMap(CStimulusMap&& other) noexcept
    : map_(other.map_), currentTick_(other.currentTick_), wheel_(std::move(other.wheel_)),
      across_(other.across_), down_(other.down_), cells_(std::move(other.cells_)),
      worldWidth_(other.worldWidth_), worldHeight_(other.worldHeight_) {
    // With both head lists emptied, the Reset below finds no traces to free and only gives the
    // source new, empty heads. The traces now belong to this map.
    other.wheel_.clear();
    other.cells_.clear();
    other.Reset();
}

CStimulusMap& CStimulusMap::operator=(CStimulusMap&& other) noexcept {
    if (this == &other)
        return *this;
    // Our own traces go back to the pool before the heads are overwritten, or nothing would lead
    // to them any more. This is also why self-assignment has to return early.
    FreeAll();
    map_ = other.map_;
    currentTick_ = other.currentTick_;
    wheel_ = std::move(other.wheel_);
    across_ = other.across_;
    down_ = other.down_;
    cells_ = std::move(other.cells_);
    worldWidth_ = other.worldWidth_;
    worldHeight_ = other.worldHeight_;
    other.wheel_.clear();
    other.cells_.clear();
    other.Reset();
    return *this;
}

void CStimulusMap::FreeAll() {
    // Every trace is in exactly one wheel slot.
    for (CStimulusTrace*& head : wheel_) {
        // Only the wheel lists give traces back. The cell lists hold the same traces, so walking
        // them too would give each one back twice; their heads are just cleared.
        CStimulusTrace* t = head;
        while (t) {
            CStimulusTrace* next = t->slotNext;
            CStimulusTracePool::Shared().Give(t);
            t = next;
        }
        head = nullptr;
    }
    for (CStimulusTrace*& head : cells_)
        head = nullptr;
}

void CStimulusMap::Reset() {
    // Must come before the assigns below, which overwrite the heads that lead to the traces. The
    // bound map pointer is left as it is.
    FreeAll();
    currentTick_ = -1;
    wheel_.assign(std::size_t(kStimulusWheelTicks) * kStimulusSides, nullptr);
    across_ = down_ = 1;
    cells_.assign(kStimulusSides, nullptr);
    worldWidth_ = worldHeight_ = 0.0f;
}

int CStimulusMap::Init(CAIMap* map, float worldWidth, float worldHeight, const std::string& resourcePath,
                       std::string& error) {
    // Traces of an earlier zone are dropped first, as they were filed by the old grid's
    // dimensions.
    Reset();
    map_ = map;
    worldWidth_ = worldWidth;
    worldHeight_ = worldHeight;
    across_ = CellsFor(worldWidth);
    down_ = CellsFor(worldHeight);
    cells_.assign(std::size_t(across_) * std::size_t(down_) * kStimulusSides, nullptr);

    CMappedResourceFile pack;
    if (!pack.TryOpenResource((resourcePath + "aiinfo.res").c_str(), 0)) {
        error = "Unable to read file aiinfo.res";
        return 0;
    }
    int size = 0;
    const void* bytes = pack.OpenFile("normal.dat", &size);
    if (!bytes) {
        error = "CAIMap::Load.\n Can't open file \"normal.dat\"";
        return 0;
    }
    // A short member fills what it has; the table is kept, not read.
    std::array<std::uint8_t, kNormalTableBytes>& table = NormalTable();
    // Cleared first so that a short member does not leave the tail of an earlier zone's table
    // behind. A failed open returns before this and keeps the old contents.
    table.fill(0);
    std::memcpy(table.data(), bytes, std::min<std::size_t>(std::size_t(std::max(size, 0)), table.size()));
    pack.CloseFile(bytes);
    return 1;
}

const std::array<std::uint8_t, kNormalTableBytes>& CStimulusMap::GetNormalTable() {
    return NormalTable();
}

bool CStimulusMap::CellOf(float x, float y, int& cx, int& cy) const {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // Rounds to the nearest cell instead of cutting, so cells are centred on multiples of 8: x =
    // 21 gives 2.625 and cell 3, x = -3 still gives cell 0, and x = -5 gives -1 and is refused.
    // The range is tested on the doubles, before the int conversion could overflow.
    const double fx = std::nearbyint(double(x) * 0.125);
    const double fy = std::nearbyint(double(y) * 0.125);
    if (fx < 0.0 || fy < 0.0 || fx >= double(across_) || fy >= double(down_))
        return false;
    cx = int(fx);
    cy = int(fy);
    return true;
}

// Takes a trace out of its cell list only; the caller deals with the wheel list.
void CStimulusMap::UnlinkFromCell(CStimulusTrace* trace) {
    if (trace->cellPrev) {
        trace->cellPrev->cellNext = trace->cellNext;
    } else {
        // Without a predecessor the trace should be the head, and its cell is worked out again
        // from x, y and side. These must therefore not change while the trace is linked, or the
        // old head would keep pointing at it.
        int cx, cy;
        if (CellOf(trace->x, trace->y, cx, cy)) {
            CStimulusTrace*& head = CellHead(cx, cy, trace->side & 15);
            if (head == trace)
                head = trace->cellNext;
        }
    }
    if (trace->cellNext)
        trace->cellNext->cellPrev = trace->cellPrev;
    trace->cellNext = trace->cellPrev = nullptr;
}

// Puts the trace at the front of its cell list and of its wheel list. The caller passes a cell
// that CellOf accepted for the trace's own position, since UnlinkFromCell will look there again.
void CStimulusMap::Link(CStimulusTrace* trace, int cx, int cy) {
    const int side = trace->side & 15;
    CStimulusTrace*& head = CellHead(cx, cy, side);
    trace->cellPrev = nullptr;
    trace->cellNext = head;
    if (head)
        head->cellPrev = trace;
    head = trace;
    // A trace is filed one slot before its tick, so that slot comes up again 1023 ticks later:
    // tick 1000 goes into slot 999, which Tick(2023) empties. The unsigned arithmetic sends tick 0
    // to slot 1023.
    CStimulusTrace*& slot =
        wheel_[std::size_t((std::uint32_t(trace->tick) - 1u) & (kStimulusWheelTicks - 1)) * kStimulusSides +
               std::size_t(side)];
    trace->slotNext = slot;
    slot = trace;
}

// Empties one slot for all sides. The caller should pass each tick in turn, because traces in a
// skipped slot stay until the wheel comes round to it again.
void CStimulusMap::Tick(std::int32_t tick) {
    currentTick_ = tick;
    const std::size_t position = std::size_t(std::uint32_t(tick) & (kStimulusWheelTicks - 1));
    for (int s = 0; s < kStimulusSides; ++s) {
        CStimulusTrace*& slot = wheel_[position * kStimulusSides + std::size_t(s)];
        CStimulusTrace* t = slot;
        while (t) {
            CStimulusTrace* next = t->slotNext;
            UnlinkFromCell(t);
            CStimulusTracePool::Shared().Give(t);
            t = next;
        }
        slot = nullptr;
    }
}

void CStimulusMap::RemoveUnitTraces(const IPerceptionUnit& unit) {
    RemoveTracesOf(unit.GetUnitObject().GetKey(), unit.GetSide());
}

// Searches all slots, but only in the lists of the given side, so the side must be the one the
// traces were filed under. Sides are taken modulo 16, as in Link.
void CStimulusMap::RemoveTracesOf(std::int32_t unitId, std::int32_t side) {
    const std::size_t s = std::size_t(side & 15);
    for (std::size_t position = 0; position < std::size_t(kStimulusWheelTicks); ++position) {
        // Wheel lists have no back pointers, so the walk holds the address of the link that leads
        // to each trace. Removing one rewrites that link and does not advance, which also covers
        // the head and several matches in a row.
        CStimulusTrace** link = &wheel_[position * kStimulusSides + s];
        while (*link) {
            CStimulusTrace* t = *link;
            if (t->unitId == unitId) {
                *link = t->slotNext;
                UnlinkFromCell(t);
                CStimulusTracePool::Shared().Give(t);
            } else {
                link = &t->slotNext;
            }
        }
    }
}

void CStimulusMap::Save(CStream& stream) const {
    for (int cy = 0; cy < down_; ++cy)
        for (int cx = 0; cx < across_; ++cx)
            for (int s = 0; s < kStimulusSides; ++s)
                for (const CStimulusTrace* t = CellHead(cx, cy, s); t; t = t->cellNext) {
                    // Each trace is a 1 followed by 36 bytes: two floats, 8 raw bytes, the tick, 8
                    // more, the unit and the side. Load reads them in this order and
                    // kSavedTraceBytes must match the sum.
                    stream.WriteUInt8(1);
                    stream.WriteFloat(t->x);
                    stream.WriteFloat(t->y);
                    stream.Write(t->payloadA, 8);
                    stream.WriteInt32(t->tick);
                    stream.Write(t->payloadB, 8);
                    stream.WriteInt32(t->unitId);
                    stream.WriteInt32(t->side);
                }
    stream.WriteUInt8(0);
}

bool CStimulusMap::Load(CStream& stream) {
    struct Pending {
        CStimulusTrace fields;
        int cx = 0, cy = 0;
    };
    // Everything is read into this list before the map is touched, so a section that ends early
    // leaves the present traces in place.
    std::vector<Pending> read;
    for (;;) {
        if (stream.GetRemaining() < 1) {
            stream.SetGood(false);
            return false;
        }
        const std::uint8_t marker = stream.ReadUInt8();
        if (marker == 0)
            break;
        if (stream.GetRemaining() < kSavedTraceBytes) {
            stream.SetGood(false);
            return false;
        }
        Pending p;
        p.fields.x = stream.ReadFloat();
        p.fields.y = stream.ReadFloat();
        stream.Read(p.fields.payloadA, 8);
        p.fields.tick = stream.ReadInt32();
        stream.Read(p.fields.payloadB, 8);
        p.fields.unitId = stream.ReadInt32();
        p.fields.side = stream.ReadInt32();
        // The trace's bytes are already consumed here, so dropping it leaves the stream at the
        // next marker.
        if (!CellOf(p.fields.x, p.fields.y, p.cx, p.cy))
            continue; // outside the grid, or not a point at all
        read.push_back(p);
    }
    FreeAll();
    // Linking at the heads in reverse keeps every list in saved order, so a
    // save after a load gives the same bytes.
    for (auto it = read.rbegin(); it != read.rend(); ++it) {
        CStimulusTrace* t = CStimulusTracePool::Shared().Take();
        *t = it->fields;
        // The pool's trace was just overwritten with the read fields; Link expects to set all
        // three links itself.
        t->cellNext = t->cellPrev = t->slotNext = nullptr;
        Link(t, it->cx, it->cy);
    }
    return true;
}

std::int64_t CStimulusMap::GetTraceCount() const {
    std::int64_t n = 0;
    for (CStimulusTrace* head : wheel_)
        for (const CStimulusTrace* t = head; t; t = t->slotNext)
            ++n;
    return n;
}

// The pointers are borrowed from the map. Once a trace expires or is removed, the pool may hand
// the same memory out as another trace.
std::vector<const CStimulusTrace*> CStimulusMap::GetCellTraces(int cx, int cy, int side) const {
    std::vector<const CStimulusTrace*> out;
    if (cx < 0 || cy < 0 || cx >= across_ || cy >= down_ || side < 0 || side >= kStimulusSides)
        return out;
    for (const CStimulusTrace* t = CellHead(cx, cy, side); t; t = t->cellNext)
        out.push_back(t);
    return out;
}

// Takes a slot index, not a tick: a trace of tick 1000 is found under slot 999.
std::vector<const CStimulusTrace*> CStimulusMap::GetSlotTraces(int slot, int side) const {
    std::vector<const CStimulusTrace*> out;
    if (slot < 0 || slot >= kStimulusWheelTicks || side < 0 || side >= kStimulusSides)
        return out;
    for (const CStimulusTrace* t = wheel_[std::size_t(slot) * kStimulusSides + std::size_t(side)]; t;
         t = t->slotNext)
        out.push_back(t);
    return out;
}

// ---------------------------------------------------------------------------
// Noises

void CStimulusMap::EmitNoise(IPerceptionUnit& emitter, float loudness, std::int32_t delay,
                             const Vector3* point) {
    if (!map_)
        return;
    CMapObject& e = emitter.GetUnitObject();
    const Vector3 emitterPosition = e.GetLocalPosition();
    const Vector3 p = point ? *point : emitterPosition;
    // Every walker's step asks; the list's room is kept between the asks.
    thread_local std::vector<CMapObject*> near;
    // Nothing called in the loop may emit another noise on the same thread, because that call
    // would refill this list while it is being walked.
    map_->GetSectorGrid().QueryRadius(p, near, kNoiseQueryRadius);
    for (CMapObject* object : near) {
        IPerceptionUnit* listener = AsPerceptionUnit(object);
        if (!listener || listener == &emitter)
            continue;
        CPerceptionRecord* record = listener->GetPerceptionRecord();
        if (!record || !listener->IsEnemyOf(emitter) || record->alert >= 900)
            continue;
        const PerceptionValues& v = listener->GetPerceptionValues();
        const float d = Distance3(p, object->GetLocalPosition());
        // Hearing is measured in three dimensions from the noise's point: multiplier 1, range 20
        // and loudness 1.5 reach anything closer than 30. Written as a negated test so that a NaN
        // also counts as not heard.
        if (!(v.hearingMultiplier * v.hearingRange * loudness > d))
            continue;
        std::string text;
        // The text is formatted only while someone can read it. Its distance is to the emitter,
        // which differs from the tested one when a separate point was given.
        if (AiChannelOpen()) {
            char line[160];
            std::snprintf(line, sizeof line, "Unit %i heard unit %i from %fm distance", int(object->GetKey()),
                          int(e.GetKey()), double(Distance3(object->GetLocalPosition(), emitterPosition)));
            text = line;
        }
        // The listener learns the emitter's position even if the noise was placed at another
        // point.
        record->AddSound(emitterPosition, delay, text);
    }
}

void CStimulusMap::EmitStep(IPerceptionUnit& unit) {
    if (!map_)
        return;
    const Vector3& position = unit.GetUnitObject().GetLocalPosition();
    const PerceptionValues& v = unit.GetPerceptionValues();
    // The three factors multiply, so a zero in any of them makes the step silent: the hearing test
    // needs a reach greater than the distance.
    const float loudness = v.noiseMultiplier * v.stepNoise * map_->GetTileDesc(position).stepSound;
    EmitNoise(unit, loudness, kStepNoiseDelay, nullptr);
}
