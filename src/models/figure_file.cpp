/*
 * Turns the bytes of figure images, link tables and bone entries into offsets, arrays and blended
 * vectors. For a figure, ParseFigureLayout comes first: it measures the image, records counts and
 * offsets in a FigureLayout and checks the indices and wedges. The blend and load functions then
 * read through that layout without measuring again, so they need the same bytes and a parse that
 * returned true. ReadFigureBoundsOnly does without the parse and fills in just enough layout to
 * reach the bounds. Link tables share the counted readers, bone entries the blends, and failures
 * return false with a reason.
 */
#include "models/figure_file.h"

#include <cstdio>

namespace {

std::string Describe(const char* what, std::uint64_t need, std::uint64_t have) {
    char text[160];
    // The casts make the arguments match %llu on platforms where std::uint64_t is unsigned long. A
    // text too long for the buffer is cut short but still terminated.
    std::snprintf(text, sizeof text, "%s needs %llu bytes, %llu left", what,
                  static_cast<unsigned long long>(need), static_cast<unsigned long long>(have));
    return text;
}

// Advances `at` by count * each after checking it stays within size.
bool Take(std::uint64_t& at, std::uint64_t size, std::uint64_t count, std::uint64_t each, const char* what,
          std::string& reason) {
    // A cursor past the end counts as nothing left, because size - at would wrap to a huge number.
    // When the check fails, `at` stays where it was.
    const std::uint64_t left = at <= size ? size - at : 0;
    // count < 2^32 and each < 2^10, so the product cannot wrap.
    const std::uint64_t need = count * each;
    if (need > left) {
        reason = Describe(what, need, left);
        return false;
    }
    at += need;
    return true;
}

// Reads a 32-bit count and steps over it. The count is only a claim until a following Take has
// measured the records it announces.
bool TakeCount(const std::uint8_t* data, std::uint64_t& at, std::uint64_t size, std::uint32_t& count,
               const char* what, std::string& reason) {
    // The first test keeps size - 4 from wrapping. With size 10 a count can start at 6 at the
    // latest, as it then ends exactly at 10.
    if (size < 4 || at > size - 4) {
        reason = std::string("no room for the count of ") + what;
        return false;
    }
    count = LoadU32(data + at);
    at += 4;
    return true;
}

// Reads the index and wedge arrays directly, so both ranges must have been measured already. A
// figure with no indices or no wedges passes.
bool CheckTopology(const std::uint8_t* data, const FigureLayout& l, std::string& reason) {
    if (l.indices % 3 != 0) {
        reason = "the indices are not whole triangles";
        return false;
    }
    for (std::uint64_t i = 0; i < l.indices; ++i) {
        if (LoadU16(data + l.indicesOffset + 2 * i) >= l.wedges) {
            reason = "an index names a wedge the figure does not have";
            return false;
        }
    }
    // Each block packs four vectors, so wedges count in single vectors: with 2 position blocks,
    // position 7 is accepted and 8 refused.
    const std::uint64_t vertices = 4ull * l.positionBlocks, normals = 4ull * l.normalBlocks;
    for (std::uint64_t w = 0; w < l.wedges; ++w) {
        const std::uint8_t* p = data + l.wedgesOffset + 6 * w;
        if (LoadU16(p) >= vertices || LoadU16(p + 2) >= normals || LoadU16(p + 4) >= l.texCoords) {
            reason = "a wedge names a vertex, normal or texture coordinate the figure does not have";
            return false;
        }
    }
    return true;
}

void FillRecord(BoundsRecord& record, const Vector3& centre, float radius, const Vector3& first,
                const Vector3& second) {
    // The flags are added with |=, so other bits already set in the record survive.
    record.flags |= kBoundsCube;
    record.centre[0] = centre.x;
    record.centre[1] = centre.y;
    record.centre[2] = centre.z;
    record.radius = radius;
    record.flags |= kBoundsBox;
    record.first[0] = first.x;
    record.first[1] = first.y;
    record.first[2] = first.z;
    record.second[0] = second.x;
    record.second[1] = second.y;
    record.second[2] = second.z;
}

} // namespace

// Halves the corners three times: a joins neighbouring pairs, b joins those results, c joins the
// two groups of four. With a = 1, b = 0, c = 1 the result is corner 5 (bits 0 and 2 set).
float BlendCorners(const float k[8], float a, float b, float c) {
    return Lerp(Lerp(Lerp(k[0], k[1], a), Lerp(k[2], k[3], a), b),
                Lerp(Lerp(k[4], k[5], a), Lerp(k[6], k[7], a), b), c);
}

// Shapes 0 to 2 belong to c = 0 and 3 to 5 to c = 1. In each group a mixes the first two, then b
// moves that mix towards the third, so a has no effect once b is 1. With a = b = 0.5 and c = 0 the
// weights are 0.25, 0.25 and 0.5.
float BlendShapes(const float s[6], float a, float b, float c) {
    return Lerp(Lerp(Lerp(s[0], s[1], a), s[2], b), Lerp(Lerp(s[3], s[4], a), s[5], b), c);
}

// Splits the packed 12-byte vectors into one array per axis, so the scalar blend can run on each.
// It reads 96 bytes, which the caller must have checked.
Vector3 BlendCornerVectors(const std::uint8_t* v, float a, float b, float c) {
    float x[8], y[8], z[8];
    for (int k = 0; k < 8; ++k) {
        x[k] = LoadFloat(v + 12 * k);
        y[k] = LoadFloat(v + 12 * k + 4);
        z[k] = LoadFloat(v + 12 * k + 8);
    }
    return Vector3{BlendCorners(x, a, b, c), BlendCorners(y, a, b, c), BlendCorners(z, a, b, c)};
}

Vector3 BlendShapeVectors(const std::uint8_t* v, float a, float b, float c) {
    float x[6], y[6], z[6];
    for (int k = 0; k < 6; ++k) {
        x[k] = LoadFloat(v + 12 * k);
        y[k] = LoadFloat(v + 12 * k + 4);
        z[k] = LoadFloat(v + 12 * k + 8);
    }
    return Vector3{BlendShapes(x, a, b, c), BlendShapes(y, a, b, c), BlendShapes(z, a, b, c)};
}

// Walks the image once, with `at` as the running offset: each array's start is noted, then Take
// moves past it. The layout is reset first and filled as the walk goes on, so after a false return
// it may be half filled and must not be used.
bool ParseFigureLayout(const std::uint8_t* data, std::uint64_t size, FigureLayout& l, std::string& reason) {
    l = FigureLayout{};
    if (!data || size < 4) {
        reason = "the image is shorter than its first word";
        return false;
    }
    l.magic = LoadU32(data);
    // An old image carries no magic; its first word is the material, read again further down.
    // Whatever lacks the current mark in its low three bytes is therefore measured as old.
    l.current = IsCurrentFigureLayout(l.magic);
    std::uint64_t at = 0;
    if (l.current) {
        if (size < kFigureHeaderSize) {
            reason = Describe("the header", kFigureHeaderSize, size);
            return false;
        }
        // Compares the whole word, while the current-layout test ignores the top byte. A current
        // image with any other top byte is read as plain.
        l.morphing = l.magic == kFigureMorphMagic;
        l.positionBlocks = LoadU32(data + 4);
        l.normalBlocks = LoadU32(data + 8);
        l.texCoords = LoadU32(data + 12);
        l.indices = LoadU32(data + 16);
        l.wedges = LoadU32(data + 20);
        l.lightingRecords = LoadU32(data + 24);
        l.material = LoadU32(data + 32);
        l.textureType = LoadU32(data + 36);
        at = kFigureHeaderSize;
        l.boundsOffset = at;
        // The current layout keeps all counts in the header, with the arrays following without
        // gaps. A plain image with 2 position blocks, 1 normal block, 4 texture coordinates, 6
        // indices, 4 wedges and 1 lighting record has bounds at 40, positions at 80, normals at
        // 176, texture coordinates at 240, indices at 272, wedges at 284, lighting at 308 and ends
        // at 312.
        if (!Take(at, size, 1, l.morphing ? kMorphBoundsSize : kPlainBoundsSize, "the bounds block", reason))
            return false;
        l.positionBlockSize = l.morphing ? kMorphPositionBlockSize : kPlainPositionBlockSize;
        l.positionsOffset = at;
        if (!Take(at, size, l.positionBlocks, l.positionBlockSize, "the position blocks", reason))
            return false;
        l.normalsOffset = at;
        if (!Take(at, size, l.normalBlocks, 64, "the normal blocks", reason))
            return false;
        l.texCoordsOffset = at;
        if (!Take(at, size, l.texCoords, 8, "the texture coordinates", reason))
            return false;
        l.indicesOffset = at;
        if (!Take(at, size, l.indices, 2, "the indices", reason))
            return false;
        l.wedgesOffset = at;
        if (!Take(at, size, l.wedges, 6, "the wedges", reason))
            return false;
        l.lightingOffset = at;
        if (!Take(at, size, l.lightingRecords, 4, "the lighting records", reason))
            return false;
    } else {
        // The old bounds end at byte 248, and the extra 4 bytes cover the position block count
        // behind them. Here each count stands directly before its array, so an array must be
        // stepped over before the next count can be found.
        const std::uint64_t headEnd = kOldBoundsOffset + kOldBoundsSize;
        if (size < headEnd + 4) {
            reason = Describe("the old header", headEnd + 4, size);
            return false;
        }
        l.material = LoadU32(data);
        l.textureType = LoadU32(data + 4);
        l.boundsOffset = kOldBoundsOffset;
        at = headEnd;
        l.positionBlocks = LoadU32(data + at);
        at += 4;
        l.positionBlockSize = kOldPositionBlockSize;
        l.positionsOffset = at;
        std::uint32_t skipped = 0;
        // The order inside these conditions matters: || stops at the first failure, so no count is
        // read from behind an array that did not fit.
        if (!Take(at, size, l.positionBlocks, kOldPositionBlockSize, "the position blocks", reason) ||
            !TakeCount(data, at, size, l.normalBlocks, "normal blocks", reason))
            return false;
        l.normalsOffset = at;
        if (!Take(at, size, l.normalBlocks, 64, "the normal blocks", reason) ||
            !TakeCount(data, at, size, l.texCoords, "texture coordinates", reason))
            return false;
        l.texCoordsOffset = at;
        if (!Take(at, size, l.texCoords, 8, "the texture coordinates", reason) ||
            !TakeCount(data, at, size, skipped, "unused records", reason) ||
            !Take(at, size, skipped, kOldSkippedRecordSize, "the unused records", reason) ||
            !TakeCount(data, at, size, l.wedges, "wedges", reason))
            return false;
        l.wedgesOffset = at;
        if (!Take(at, size, l.wedges, 6, "the wedges", reason) ||
            !TakeCount(data, at, size, l.lightingRecords, "lighting records", reason))
            return false;
        l.lightingOffset = at;
        if (!Take(at, size, l.lightingRecords, 4, "the lighting records", reason) ||
            !TakeCount(data, at, size, l.indices, "indices", reason))
            return false;
        l.indicesOffset = at;
        if (!Take(at, size, l.indices, 2, "the indices", reason))
            return false;
    }
    // Bytes after the last array are accepted and left out of totalSize.
    l.totalSize = at;
    return CheckTopology(data, l, reason);
}

// Uses only the layout's two kind flags and boundsOffset, which lets ReadFigureBoundsOnly call it
// with a partly filled layout. It checks no ranges itself.
void BlendFigureBounds(const std::uint8_t* data, const FigureLayout& l, float a, float b, float c,
                       BoundsRecord& record, FigureFileBounds* fileBounds) {
    const std::uint8_t* p = data + l.boundsOffset;
    FigureFileBounds bounds;
    if (!l.current) {
        // Six 12-byte vectors make 72 bytes, so centre, first and second start at 0, 72 and 144,
        // and the six radii at 216 end the block at 240.
        bounds.centre = BlendShapeVectors(p, a, b, c);
        bounds.first = BlendShapeVectors(p + 72, a, b, c);
        bounds.second = BlendShapeVectors(p + 144, a, b, c);
        float r[6];
        for (int k = 0; k < 6; ++k)
            r[k] = LoadFloat(p + 216 + 4 * k);
        bounds.radius = BlendShapes(r, a, b, c);
        // The old layout leaves the figure's own copy of the file bounds alone.
        fileBounds = nullptr;
    } else if (l.morphing) {
        // With eight corners each group of vectors takes 96 bytes; the radii start at 288 and end
        // the block at 320.
        bounds.centre = BlendCornerVectors(p, a, b, c);
        bounds.first = BlendCornerVectors(p + 96, a, b, c);
        bounds.second = BlendCornerVectors(p + 192, a, b, c);
        float r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = LoadFloat(p + 288 + 4 * k);
        bounds.radius = BlendCorners(r, a, b, c);
    } else {
        bounds.centre = LoadVector(p);
        bounds.first = LoadVector(p + 12);
        bounds.second = LoadVector(p + 24);
        bounds.radius = LoadFloat(p + 36);
    }
    FillRecord(record, bounds.centre, bounds.radius, bounds.first, bounds.second);
    if (fileBounds)
        *fileBounds = bounds;
}

// Works on an image cut off after its bounds: 80 bytes are enough for a plain one, 360 for a
// morphing one and 248 for an old one. The record is untouched when it returns false.
bool ReadFigureBoundsOnly(const std::uint8_t* data, std::uint64_t size, float a, float b, float c,
                          BoundsRecord& record, std::string& reason) {
    if (!data || size < 4) {
        reason = "the image is shorter than its first word";
        return false;
    }
    FigureLayout l;
    l.magic = LoadU32(data);
    l.current = IsCurrentFigureLayout(l.magic);
    l.morphing = l.magic == kFigureMorphMagic;
    l.boundsOffset = l.current ? kFigureHeaderSize : kOldBoundsOffset;
    const std::uint64_t need =
        l.boundsOffset + (l.current ? (l.morphing ? kMorphBoundsSize : kPlainBoundsSize) : kOldBoundsSize);
    if (size < need) {
        reason = Describe("the bounds block", need, size);
        return false;
    }
    BlendFigureBounds(data, l, a, b, c, record, nullptr);
    return true;
}

void BlendPositionBlock(const std::uint8_t* data, const FigureLayout& l, std::uint32_t block, float a,
                        float b, float c, PositionBlock& out) {
    // The block number is not checked here; it must be below layout.positionBlocks.
    const std::uint8_t* p = data + l.positionsOffset + std::uint64_t(block) * l.positionBlockSize;
    float* rows[3] = {out.x, out.y, out.z};
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 4; ++j) {
            // In the blended layouts the file groups by axis, then by shape, then by the four
            // vertices. For an old image, y of vertex 3 in shape 2 lies at 96 + 32 + 12 = 140; a
            // morphing image uses 128 bytes per axis instead of 96.
            if (!l.current) {
                float s[6];
                for (int k = 0; k < 6; ++k)
                    s[k] = LoadFloat(p + r * 96 + k * 16 + j * 4);
                rows[r][j] = BlendShapes(s, a, b, c);
            } else if (l.morphing) {
                float k8[8];
                for (int k = 0; k < 8; ++k)
                    k8[k] = LoadFloat(p + r * 128 + k * 16 + j * 4);
                rows[r][j] = BlendCorners(k8, a, b, c);
            } else {
                rows[r][j] = LoadFloat(p + r * 16 + j * 4);
            }
        }
    }
    for (int j = 0; j < 4; ++j)
        out.w[j] = 1.0f;
}

void BlendFigurePositions(const std::uint8_t* data, const FigureLayout& layout, float a, float b, float c,
                          CTypedAlignedArray<PositionBlock>& out) {
    out.SetSize(int(layout.positionBlocks));
    for (std::uint32_t i = 0; i < layout.positionBlocks; ++i)
        BlendPositionBlock(data, layout, i, a, b, c, out[int(i)]);
}

// Normals are copied as stored in every layout; the build coefficients do not touch them.
void LoadFigureNormals(const std::uint8_t* data, const FigureLayout& layout,
                       CTypedAlignedArray<PositionBlock>& out) {
    out.SetSize(int(layout.normalBlocks));
    for (std::uint32_t i = 0; i < layout.normalBlocks; ++i) {
        const std::uint8_t* p = data + layout.normalsOffset + 64ull * i;
        PositionBlock& block = out[int(i)];
        float* rows[4] = {block.x, block.y, block.z, block.w};
        // The fourth row comes from the file too, unlike the positions' constant 1.0. Float 6, at
        // byte 24, lands in y[2].
        for (int k = 0; k < 16; ++k)
            rows[k / 4][k % 4] = LoadFloat(p + 4 * k);
    }
}

void LoadFigureTexCoords(const std::uint8_t* data, const FigureLayout& layout,
                         CTypedAlignedArray<FigureTexCoord>& out) {
    out.SetSize(int(layout.texCoords));
    for (std::uint32_t i = 0; i < layout.texCoords; ++i) {
        const std::uint8_t* p = data + layout.texCoordsOffset + 8ull * i;
        out[int(i)] = FigureTexCoord{LoadFloat(p), LoadFloat(p + 4)};
    }
}

void LoadFigureWedges(const std::uint8_t* data, const FigureLayout& layout,
                      CTypedAlignedArray<FigureWedge>& out) {
    out.SetSize(int(layout.wedges));
    for (std::uint32_t i = 0; i < layout.wedges; ++i) {
        const std::uint8_t* p = data + layout.wedgesOffset + 6ull * i;
        out[int(i)] = FigureWedge{LoadU16(p), LoadU16(p + 2), LoadU16(p + 4)};
    }
}

void LoadFigureLighting(const std::uint8_t* data, const FigureLayout& layout,
                        CTypedAlignedArray<LightingRecord>& out) {
    out.SetSize(int(layout.lightingRecords));
    for (std::uint32_t i = 0; i < layout.lightingRecords; ++i) {
        const std::uint8_t* p = data + layout.lightingOffset + 4ull * i;
        out[int(i)] = LightingRecord{LoadU16(p), LoadU16(p + 2)};
    }
}

// The values stay indices into the wedge array, not into positions; the parse has already checked
// them against the wedge count.
void LoadFigureIndices(const std::uint8_t* data, const FigureLayout& layout,
                       CTypedAlignedArray<std::uint16_t>& out) {
    out.SetSize(int(layout.indices));
    for (std::uint32_t i = 0; i < layout.indices; ++i)
        out[int(i)] = LoadU16(data + layout.indicesOffset + 2ull * i);
}

// Entries are appended as they are read, so a false return can leave the earlier ones in `out`.
// Empty names are allowed, and bytes after the last pair are ignored.
bool ParseLinkTable(const std::uint8_t* data, std::uint64_t size, std::vector<LinkEntry>& out,
                    std::string& reason) {
    out.clear();
    std::uint64_t at = 0;
    std::uint32_t count = 0;
    if (!TakeCount(data, at, size, count, "links", reason))
        return false;
    // Every pair takes at least its two lengths.
    if (std::uint64_t(count) * 8 > size - at) {
        reason = Describe("the links", std::uint64_t(count) * 8, size - at);
        return false;
    }
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        LinkEntry entry;
        std::string* fields[2] = {&entry.part, &entry.parent};
        for (std::string* field : fields) {
            std::uint32_t length = 0;
            if (!TakeCount(data, at, size, length, "a name", reason))
                return false;
            // Take moves `at` behind the name, so its start is kept for the copy.
            const std::uint64_t start = at;
            if (!Take(at, size, length, 1, "a name", reason))
                return false;
            // Copies by length, so the name needs no terminator and may contain zero bytes.
            field->assign(reinterpret_cast<const char*>(data + start), length);
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool BlendBoneEntry(const std::uint8_t* data, std::uint64_t size, float a, float b, float c, Vector3& out,
                    std::string& reason) {
    // The size alone tells the two forms apart, so this exact match must come first. Sizes from 73
    // to 95 are refused below, and anything beyond 96 bytes is ignored.
    if (data && size == kBonePointsSize) {
        out = BlendShapeVectors(data, a, b, c);
        return true;
    }
    if (!data || size < kBoneCornersSize) {
        // A null entry is reported as having 0 bytes, whatever size was passed.
        reason = Describe("the bone's eight corners", kBoneCornersSize, data ? size : 0);
        return false;
    }
    out = BlendCornerVectors(data, a, b, c);
    return true;
}
