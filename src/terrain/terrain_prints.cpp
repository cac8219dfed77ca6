/*
 * Makes, ages, saves and lays out the marks on the ground. The Add methods of CTerrainPrints look
 * up a database record by the material under the point, take its wet or dry values and append a
 * print to one of three lists. Each tick, Segment counts the prints down, works out their opacity
 * again and erases those that have run out. Projection is lazy: BuildMesh does nothing while
 * built_ is set, and spreading blood or a load clears that flag. A print with fields of its own
 * saves them after the shared state, and its Load reads them in that order.
 */
#include "terrain/terrain_prints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/stream.h"
#include "platform/runtime_rand.h"
#include "render/texture_manager.h"
#include "terrain/prints_database.h"

namespace {

// Names read back from saves fit the 256-byte buffer they always had.
constexpr std::size_t kMaxTextureName = 255;

// Ticks live in 16 bits; larger values from the database would wrap.
std::int16_t TicksOf(int ticks) {
    return std::int16_t(std::clamp(ticks, 0, 32767));
}

// Rounds to nearest and clamps before the cast: 0.5 gives 128, and 1.2 gives 306, which is held at
// 255 where a bare cast would wrap to 50.
std::uint8_t ColourByte(float c) {
    return std::uint8_t(std::clamp(std::lround(c * 255.0f), 0L, 255L));
}

// The value set for the weather; false when it makes no print.
bool PickValues(const CPrintRecord& record, bool wet, CPrintValues& out) {
    // Filled even when the answer is false, so callers must test the result before using the
    // values.
    out = wet ? record.wet : record.dry;
    return out.opacity > 0.0f && out.ticks >= 1 && out.lifetime >= 1;
}

// A material without a row gives null, and the Add methods then make no print. The pointer leads
// into the table itself, so it is good only while the table is unchanged.
template <class Record> const Record* EntryAt(const std::vector<Record>& table, int material) {
    if (material < 0 || std::size_t(material) >= table.size())
        return nullptr;
    return &table[std::size_t(material)];
}

} // namespace

void PrintCorners(float x, float y, float z, float halfLength, float halfWidth, float direction,
                  Vector3 out[4]) {
    const float local[4][2] = {{halfLength, -halfWidth},
                               {-halfLength, -halfWidth},
                               {-halfLength, halfWidth},
                               {halfLength, halfWidth}};
    // With direction 0 the length lies along x. At a quarter turn, half sizes 2 and 1 put the
    // first corner, local (2, -1), at (x + 1, y + 2).
    const float c = std::cos(direction);
    const float s = std::sin(direction);
    for (int i = 0; i < 4; ++i) {
        const float a = local[i][0];
        const float b = local[i][1];
        out[i] = Vector3{x + a * c - b * s, y + a * s + b * c, z};
    }
}

void PlacePrintUv(float& u, float& v, float turn, float cellU, float cellV, float cellWidth,
                  float cellHeight) {
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    // Both offsets are taken before u and v are overwritten. For example (1, 0.5) under a quarter
    // turn becomes (0.5, 1), and a 0.25 cell at (0.5, 0) places that at (0.625, 0.25). Quarter
    // turns map the unit square onto itself, so they keep the pair inside its cell; other angles
    // can push corners into neighbouring cells.
    const float du = u - 0.5f;
    const float dv = v - 0.5f;
    const float tu = 0.5f + du * c - dv * s;
    const float tv = 0.5f + dv * c + du * s;
    u = tu * cellWidth + cellU;
    v = tv * cellHeight + cellV;
}

// Copying is deleted for this class, so no second print gives back the same texture reference.
CTerrainPrint::~CTerrainPrint() {
    if (texture_.texture)
        texture_.texture->Release();
}

// The name is kept in the state even when no texture is found, so a save still carries it and a
// load can look it up again.
void CTerrainPrint::SetTexture(const char* name) {
    s_.textureName = name;
    SetTextureByName(texture_, kPrintTextureType, name);
    if (texture_.texture)
        FinishTextureLoad(texture_);
}

void CTerrainPrint::BuildMesh(IGroundProjection& ground) {
    if (built_)
        return;
    const float h = ground.GetGroundHeight(s_.x, s_.y);
    Vector3 corners[4];
    PrintCorners(s_.x, s_.y, h, s_.halfLength, s_.halfWidth, s_.direction, corners);
    PositionBlock rectangle{};
    for (int i = 0; i < 4; ++i) {
        rectangle.x[i] = corners[i].x;
        rectangle.y[i] = corners[i].y;
        rectangle.z[i] = corners[i].z;
        rectangle.w[i] = 1.0f;
    }
    // The rectangle is flat at the height under its centre; the projection starts one unit above
    // that and goes straight down.
    ground.ProjectOntoGround(mesh_, rectangle, Vector3{0.0f, 0.0f, -1.0f}, Vector3{s_.x, s_.y, h + 1.0f},
                             0.0f);
    const int groups = mesh_.positions.GetSize();
    // Every lane of every group, spare lanes included, so the uv array must
    // cover them (the decal builder leaves a pair per lane).
    const int lanes = std::min(groups * 4, mesh_.uvs.GetSize());
    float* uv = mesh_.uvs.GetData();
    // Each pair is rewritten in place, so this must run once per projection; the built_ test at
    // the top sees to that.
    for (int i = 0; i < lanes; ++i)
        PlacePrintUv(uv[2 * i], uv[2 * i + 1], s_.textureTurn, s_.cellU, s_.cellV, s_.cellWidth,
                     s_.cellHeight);
    // The lift keeps the print just above the ground it copies, so the two do not compete in the
    // depth test.
    PositionBlock* g = mesh_.positions.GetBlocks();
    for (int i = 0; i < groups; ++i)
        for (float& z : g[i].z)
            z += 0.01f;
    // Set even when the projection gave no groups, so a print with an empty mesh is not projected
    // again on every draw.
    built_ = 1;
}

// The stored alpha is dropped: colour 0x01203040 at opacity 0.5 is drawn as 0x80203040.
std::uint32_t CTerrainPrint::DrawColour() const {
    const std::uint32_t alpha = ColourByte(opacity_);
    return (s_.colour & 0x00FFFFFFu) | (alpha << 24);
}

int CTerrainPrint::Segment() {
    s_.ticksLeft = std::int16_t(s_.ticksLeft - 1);
    // Growing changes only the state; a mesh already laid keeps its size until built_ is cleared.
    s_.halfLength += s_.growth;
    s_.halfWidth += s_.growth;
    const float lifetime = float(std::max<std::int32_t>(s_.lifetime, 1));
    // With lifetime 100, 75 ticks left give a quarter gone and 0.75 of the base opacity. More
    // ticks than lifetime would make this negative, so it is held at 0: 150 ticks of lifetime 100
    // stay at full strength until 100 are left. Fewer ticks than lifetime start partly faded.
    const float gone = std::max(0.0f, (lifetime - float(s_.ticksLeft)) / lifetime);
    opacity_ = (1.0f - gone) * s_.baseOpacity;
    return s_.ticksLeft;
}

// On false, s may be partly filled, so callers read into a local and not into the print.
bool CTerrainPrint::ReadState(CStream& in, State& s) {
    s.x = in.ReadFloat();
    s.y = in.ReadFloat();
    s.halfLength = in.ReadFloat();
    s.halfWidth = in.ReadFloat();
    s.growth = in.ReadFloat();
    s.ticksLeft = in.ReadInt16();
    // Read through the zero; a longer name keeps its first 255 bytes.
    s.textureName.clear();
    for (;;) {
        const std::uint8_t c = in.ReadUInt8();
        // Tested for every byte, since a stream that ends inside the name may never deliver the
        // closing zero.
        if (!in.IsGood())
            return false;
        if (c == 0)
            break;
        if (s.textureName.size() < kMaxTextureName)
            s.textureName.push_back(char(c));
    }
    s.cellU = in.ReadFloat();
    s.cellV = in.ReadFloat();
    s.cellWidth = in.ReadFloat();
    s.cellHeight = in.ReadFloat();
    s.textureTurn = in.ReadFloat();
    s.direction = in.ReadFloat();
    s.edgeFade = in.ReadUInt8();
    s.baseOpacity = in.ReadFloat();
    s.lifetime = in.ReadInt32();
    s.colour = in.ReadUInt32();
    // Segment divides by the lifetime.
    return in.IsGood() && s.lifetime >= 1 && IsPlainName(s.textureName);
}

// The order and widths here are the save format; any change must be made in ReadState as well.
void CTerrainPrint::WriteState(CStream& out, const State& s) {
    out.WriteFloat(s.x);
    out.WriteFloat(s.y);
    out.WriteFloat(s.halfLength);
    out.WriteFloat(s.halfWidth);
    out.WriteFloat(s.growth);
    out.WriteInt16(s.ticksLeft);
    out.WriteCString(s.textureName.c_str());
    out.WriteFloat(s.cellU);
    out.WriteFloat(s.cellV);
    out.WriteFloat(s.cellWidth);
    out.WriteFloat(s.cellHeight);
    out.WriteFloat(s.textureTurn);
    out.WriteFloat(s.direction);
    out.WriteUInt8(s.edgeFade);
    out.WriteFloat(s.baseOpacity);
    out.WriteInt32(s.lifetime);
    out.WriteUInt32(s.colour);
}

void CTerrainPrint::ApplyLoaded(State s) {
    // Copied before s is moved from, so that SetTexture assigns the stored name from a separate
    // buffer.
    const std::string name = s.textureName;
    s_ = std::move(s);
    SetTexture(name.c_str());
    // The old mesh belongs to the previous position and cell.
    built_ = 0;
}

bool CTerrainPrint::Load(CStream& in) {
    State s;
    if (!ReadState(in, s))
        return false;
    ApplyLoaded(std::move(s));
    return true;
}

void CTerrainPrint::Save(CStream& out) const {
    WriteState(out, s_);
}

CBloodPrint::CBloodPrint(float x, float y, float size, float finalSize, float opacity, int ticks,
                         int lifetime, std::uint32_t cellCode, std::uint32_t colour, bool noTracks,
                         std::uint8_t edgeFade) {
    visible_ = 1;
    built_ = 0;
    opacity_ = 1.0f;
    s_.x = x;
    s_.y = y;
    s_.edgeFade = edgeFade;
    s_.halfLength = size;
    s_.halfWidth = size;
    s_.ticksLeft = TicksOf(ticks);
    s_.lifetime = lifetime;
    s_.baseOpacity = opacity;
    s_.colour = colour;
    // The high half picks one of four half-size blocks of the atlas and the low half one of the
    // four cells in it, each 0 to 3. Code 0x00030002 has low 2 and high 3, which gives cellU 0 +
    // 0.5 = 0.5 and cellV 0.25 + 0.5 = 0.75.
    const std::uint32_t low = cellCode & 0xFFFFu;
    const std::uint32_t high = cellCode >> 16;
    s_.cellU = float(cellCode & 1u) * 0.25f + float(high & 1u) * 0.5f;
    s_.cellV = float(low >> 1) * 0.25f + float(high >> 1) * 0.5f;
    s_.cellWidth = 0.25f;
    s_.cellHeight = 0.25f;
    bloodKind_ = high;
    // A draw of 32767 would give 4; the remainder brings it back to 0, so k stays within 0 to 3.
    const int k = (RuntimeRand() * 4 / 32767) % 4;
    s_.textureTurn = float(k) * kPrintQuarterTurn;
    // An angle from 0 to 6.282 radians in steps of 0.001.
    s_.direction = float((RuntimeRand() * 6283 / 32767) % 6283) * 0.001f;
    // Uses the clamped count: 60 ticks spread for 30, 200 for 45, and a single tick for none,
    // which is why the division below tests for 0. Going from size 1 to 4 in 30 ticks adds 0.1 a
    // tick.
    const int growTicks = std::min(int(s_.ticksLeft) / 2, 45);
    growthTicksLeft_ = std::int16_t(growTicks);
    s_.growth = growTicks == 0 ? 0.0f : (finalSize - size) / float(growTicks);
    const double ticksForTurn = s_.ticksLeft > 0 ? double(s_.ticksLeft) : 1.0;
    turnPerTick_ = float((30.0 / ticksForTurn) * (3.14159265358979323846 / 180.0));
    noTracks_ = noTracks ? 1 : 0;
    SetTexture("bloodprints");
}

// The growth must be cleared before the base Segment adds it. A count of 30 grows on the ticks
// that bring it to 29 down to 0, exactly 30 times, and stops at -1. A new projection is asked for
// only while the print spreads; later ticks reuse the laid mesh.
int CBloodPrint::Segment() {
    growthTicksLeft_ = std::int16_t(growthTicksLeft_ - 1);
    if (growthTicksLeft_ < 0)
        s_.growth = 0.0f;
    else
        built_ = 0;
    s_.direction += turnPerTick_;
    return CTerrainPrint::Segment();
}

bool CBloodPrint::Load(CStream& in) {
    State s;
    if (!ReadState(in, s))
        return false;
    // The extra fields go into locals, and nothing is applied until the last read has succeeded,
    // so a stream cut short here leaves the print as it was.
    const float turn = in.ReadFloat();
    const std::int16_t growthTicks = in.ReadInt16();
    const std::uint32_t kind = in.ReadUInt32();
    const std::uint8_t noTracks = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    ApplyLoaded(std::move(s));
    turnPerTick_ = turn;
    growthTicksLeft_ = growthTicks;
    bloodKind_ = kind;
    noTracks_ = noTracks;
    return true;
}

void CBloodPrint::Save(CStream& out) const {
    WriteState(out, s_);
    out.WriteFloat(turnPerTick_);
    out.WriteInt16(growthTicksLeft_);
    out.WriteUInt32(bloodKind_);
    out.WriteUInt8(noTracks_);
}

CFootPrint::CFootPrint(float x, float y, float halfLength, float halfWidth, float direction, float opacity,
                       int ticks, int lifetime, std::uint32_t cellCode, float extraValue, bool visible,
                       std::int32_t bloodKind, std::uint8_t edgeFade) {
    built_ = 0;
    visible_ = visible ? 1 : 0;
    opacity_ = 1.0f;
    s_.x = x;
    s_.y = y;
    s_.halfLength = halfLength;
    s_.halfWidth = halfWidth;
    s_.direction = direction;
    s_.baseOpacity = opacity;
    s_.ticksLeft = TicksOf(ticks);
    s_.lifetime = lifetime;
    s_.colour = 0xFFFFFFFFu;
    s_.growth = 0.0f;
    s_.textureTurn = 0.0f;
    s_.edgeFade = edgeFade;
    // The low half counts through a grid of eight by eight cells, and the high half, 0 or 1, picks
    // the left or right half of a cell. Code 0x0001000A gives cellU 0.25 + 0.0625 = 0.3125 and
    // cellV 0.125.
    s_.cellU = float(cellCode & 7u) * 0.125f + float(cellCode >> 16) * 0.0625f;
    s_.cellV = float((cellCode & 0xFFFFu) >> 3) * 0.125f;
    s_.cellWidth = 0.0625f;
    s_.cellHeight = 0.125f;
    extraValue_ = extraValue;
    bloodKind_ = bloodKind;
    // Blood kinds count from 0 but texture names from 1: kind 0 uses "footprints1", while -1 uses
    // the name without a number.
    if (bloodKind == -1) {
        SetTexture("footprints");
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "footprints%d", int(bloodKind) + 1);
        SetTexture(name);
    }
}

bool CFootPrint::Load(CStream& in) {
    State s;
    if (!ReadState(in, s))
        return false;
    const float extra = in.ReadFloat();
    const std::int32_t kind = in.ReadInt32();
    if (!in.IsGood())
        return false;
    ApplyLoaded(std::move(s));
    extraValue_ = extra;
    bloodKind_ = kind;
    return true;
}

void CFootPrint::Save(CStream& out) const {
    WriteState(out, s_);
    out.WriteFloat(extraValue_);
    out.WriteInt32(bloodKind_);
}

CFirePrint::CFirePrint(float x, float y, float halfLength, float halfWidth, float direction, float opacity,
                       int ticks, int lifetime, std::uint8_t edgeFade) {
    built_ = 0;
    visible_ = 1;
    opacity_ = 1.0f;
    s_.x = x;
    s_.y = y;
    s_.halfLength = halfLength;
    s_.halfWidth = halfWidth;
    s_.direction = direction;
    s_.baseOpacity = opacity;
    s_.ticksLeft = TicksOf(ticks);
    s_.lifetime = lifetime;
    s_.edgeFade = edgeFade;
    // One draw sets both the quarter and the turn, so they go together: k = 2 is the cell at (0,
    // 0.5), turned by half.
    const int k = (RuntimeRand() * 4 / 32767) % 4;
    s_.cellU = float(k & 1) * 0.5f;
    s_.cellV = float(k >> 1) * 0.5f;
    s_.cellWidth = 0.5f;
    s_.cellHeight = 0.5f;
    s_.textureTurn = float(k) * kPrintQuarterTurn;
    s_.colour = 0xFFFFFFFFu;
    s_.growth = 0.0f;
    SetTexture("fireprints");
}

void CTerrainPrints::AddBloodPrint(float x, float y, float size, float finalSize, std::uint32_t cellCode,
                                   bool noTracks) {
    if (!bloodPrintsOn || !database_)
        return;
    const CPrintRecord* entry = EntryAt(database_->Blood(), host_.GetMaterialAt(x, y));
    CPrintValues v;
    if (!entry || !PickValues(*entry, host_.IsWeatherWet(), v))
        return;
    const Vector3 light = host_.GetLightColour();
    // Light (1, 0.5, 0) packs to 0x01FF8000. The leading 01 does not reach the screen, because
    // DrawColour puts the opacity in its place.
    const std::uint32_t colour = 0x01000000u | (std::uint32_t(ColourByte(light.x)) << 16) |
                                 (std::uint32_t(ColourByte(light.y)) << 8) | ColourByte(light.z);
    blood_.emplace_back(x, y, size, finalSize, v.opacity, v.ticks, v.lifetime, cellCode, colour, noTracks,
                        host_.GetEdgeFade(x, y));
}

int CTerrainPrints::AddFootPrint(float x, float y, float halfLength, float halfWidth, float direction,
                                 std::uint32_t cellCode, float extraValue, bool visible, int bloodKind) {
    if (!footPrintsOn)
        return -1;
    int found = -1;
    // The step is treated as a circle with the mean of its half sizes, and the blood as one with
    // its half length. Half sizes 0.3 and 0.1 against blood of 1.0 touch within 1.2.
    const float r = (halfLength + halfWidth) / 2.0f;
    for (const CBloodPrint& b : blood_) {
        if (b.HasNoTracks())
            continue;
        const float dx = b.GetState().x - x;
        const float dy = b.GetState().y - y;
        const float reach = b.GetState().halfLength + r;
        if (dx * dx + dy * dy <= reach * reach) {
            // The first match in list order wins, not the nearest. Its kind replaces the caller's,
            // but only a kind picked up here is returned, not one that was passed in.
            found = int(b.GetBloodKind());
            bloodKind = found;
            break;
        }
    }
    if (!database_)
        return found;
    const int material = host_.GetMaterialAt(x, y);
    // A bloody step takes its strength and duration from the blood table, so it can last
    // differently from a plain one on the same ground.
    const CPrintRecord* entry =
        bloodKind != -1 ? EntryAt(database_->Blood(), material)
                        : static_cast<const CPrintRecord*>(EntryAt(database_->FootPrints(), material));
    CPrintValues v;
    if (!entry || !PickValues(*entry, host_.IsWeatherWet(), v))
        return found;
    foot_.emplace_back(x, y, halfLength, halfWidth, direction, v.opacity, v.ticks, v.lifetime, cellCode,
                       extraValue, visible, bloodKind, host_.GetEdgeFade(x, y));
    return found;
}

void CTerrainPrints::AddFirePrint(float x, float y, float halfLength, float halfWidth, float direction,
                                  float opacity) {
    if (!firePrintsOn || !database_)
        return;
    const CPrintRecord* entry = EntryAt(database_->Fire(), host_.GetMaterialAt(x, y));
    if (!entry)
        return;
    // PickValues is not used because the caller's opacity replaces the record's; a record with
    // opacity 0 can still make a print here.
    CPrintValues v = host_.IsWeatherWet() ? entry->wet : entry->dry;
    v.opacity = opacity;
    // Written as a negated test so that an opacity that is not a number is refused too.
    if (!(v.opacity > 0.0f) || v.ticks < 1 || v.lifetime < 1)
        return;
    fire_.emplace_back(x, y, halfLength, halfWidth, direction, v.opacity, v.ticks, v.lifetime,
                       host_.GetEdgeFade(x, y));
}

namespace {

template <class Print> void SegmentList(std::list<Print>& prints) {
    for (auto it = prints.begin(); it != prints.end();) {
        // A print whose count went to 0 or below goes, so a loaded print with
        // no ticks left cannot live on through the 16-bit wrap.
        if (it->Segment() <= 0)
            it = prints.erase(it);
        else
            ++it;
    }
}

} // namespace

// Prints age whatever the settings say; a kind that is switched off still runs out.
void CTerrainPrints::Segment() {
    SegmentList(blood_);
    SegmentList(foot_);
    SegmentList(fire_);
}

int CTerrainPrints::RevealFootprints(float x, float y, float factor) {
    int shown = 0;
    for (CFootPrint& print : foot_) {
        const float dx = print.GetState().x - x;
        const float dy = print.GetState().y - y;
        // A point or factor that is not a number reveals nothing.
        if (std::sqrt(dx * dx + dy * dy) <= factor * print.GetRadius()) {
            if (!print.IsVisible())
                ++shown;
            print.Reveal();
        }
    }
    return shown;
}

void CTerrainPrints::Clear() {
    blood_.clear();
    foot_.clear();
    fire_.clear();
}
