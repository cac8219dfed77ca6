/*
 * Keeps a serialized sight area and passes it to a fog area of the host. On the server Segment
 * recomputes it each tick from the two unit ids and marks a change only when the bytes differ.
 * WriteState sends the whole buffer, and ReadState validates it before Start hands it to the fog.
 * Both sides share the member area, which starts as a valid empty area.
 */
#include "effects/objects/visibility_effect.h"

#include <cstring>

#include "foundation/stream.h"

namespace {
// Copies instead of casting, since the byte buffer promises no int32 alignment. The caller checks
// that four bytes exist at the offset.
std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
} // namespace

std::vector<std::uint8_t> CEffectShowVisibility::EmptyArea() {
    std::vector<std::uint8_t> bytes(17, 0);
    const std::int32_t head[4] = {2147483647, 2147483647, 1, 1};
    std::memcpy(bytes.data(), head, 16);
    return bytes;
}

bool CEffectShowVisibility::IsValidArea(const std::vector<std::uint8_t>& bytes, std::int64_t cellLimit) {
    if (bytes.size() < 16)
        return false;
    const std::int64_t width = Int32At(bytes, 8);
    const std::int64_t height = Int32At(bytes, 12);
    if (width < 1 || height < 1)
        return false;
    // Two int32 sizes multiplied in 64 bits cannot overflow. A 3 by 2 area has 6 cells and must be
    // 22 bytes long.
    const std::int64_t cells = width * height;
    if (cellLimit > 0 && cells > cellLimit)
        return false;
    return static_cast<std::int64_t>(bytes.size()) == 16 + cells;
}

void CEffectShowVisibility::Reset() {
    area = EmptyArea();
    if (fogArea != -1 && host_) {
        // The revealed cells start to fade.
        host_->SetFogArea(fogArea, area);
        host_->ReleaseFog(fogArea);
    }
    fogArea = -1;
    otherUnitId = -1;
    viewerId = -1;
    ResetBase();
}

// Returns 0, ending the effect, once either unit is gone or no position or area can be had. Away
// from the server it does nothing and goes on.
int CEffectShowVisibility::Segment() {
    if (!host_ || !host_->IsServer())
        return 1;
    Vector3 at;
    std::vector<std::uint8_t> seen;
    if (!host_->IsUnit(viewerId) || !host_->IsUnit(otherUnitId) || !host_->GetObjectPosition(viewerId, at) ||
        !host_->ComputeSightArea(viewerId, otherUnitId, seen))
        return 0;
    position = at;
    // An area too large for any reader goes as empty.
    if (!IsValidArea(seen, 0) || static_cast<std::int64_t>(seen.size()) > CDeltaStateBlock::kMaxEmbeddedStream)
        seen = EmptyArea();
    // Only a different area is worth sending.
    if (seen != area) {
        area = std::move(seen);
        MarkChanged();
    }
    return 1;
}

void CEffectShowVisibility::WriteState() {
    CMemoryStream bytes;
    bytes.Write(area.data(), static_cast<int>(area.size()));
    state.WriteStream(bytes);
}

int CEffectShowVisibility::ReadState(int mode) {
    CMemoryStream bytes;
    if (!state.ReadStream(bytes))
        return 0;
    // An empty stream skips the read and is then refused by the size check.
    std::vector<std::uint8_t> read(static_cast<std::size_t>(bytes.GetSize()));
    if (!read.empty())
        bytes.Read(read.data(), static_cast<int>(read.size()));
    // Without a host the limit is 0, which turns the cell check off.
    if (!IsValidArea(read, host_ ? host_->GetMapCellCount() : 0))
        return 0;
    area.assign(read.begin(), read.end());
    Start(mode);
    return 1;
}

void CEffectShowVisibility::Start(int mode) {
    if (!host_)
        return;
    // Create mode gives back a fog area still held before taking a new one; other modes only
    // refresh the cells.
    if (mode == kEffectCreateMode) {
        if (fogArea != -1)
            host_->ReleaseFog(fogArea);
        fogArea = host_->AddFog();
    }
    if (fogArea != -1)
        host_->SetFogArea(fogArea, area);
}

// Only the ids are stored; the server's next Segment works the area out again.
void CEffectShowVisibility::Save(CStream& out) {
    out.WriteInt32(otherUnitId);
    out.WriteInt32(viewerId);
}

bool CEffectShowVisibility::LoadRecord(CStream& in) {
    std::int32_t other = -1, viewer = -1;
    if (!effectsave::ReadInt(in, other) || !effectsave::ReadInt(in, viewer))
        return false;
    otherUnitId = other;
    viewerId = viewer;
    return true;
}
