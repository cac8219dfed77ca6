// Figure files from the packs: any bytes as a ".fig" image in both figure
// kinds, a bounds block, a link table, a bone, an animation track, an
// animation database, a figure's stream form and a model set's nested packs.
// Every bad file is refused without a fatal report; a good one is used
// within its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "models/animation_database.h"
#include "models/animation_track.h"
#include "models/figure.h"
#include "models/figure_file.h"
#include "models/model_set.h"

namespace {

// std::abort ends the run in every build, where an assert would vanish once NDEBUG is defined.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Feeds the same bytes to four readers in turn: the copied figure, the mapped figure, the bounds
// reader and the stream form. Each starts afresh at the first byte, so a refusal by one does not
// keep the others from running.
void Figures(const std::uint8_t* data, std::size_t size) {
    CCopiedFigure copied;
    copied.Init();
    ImageCursor cursor(data, size);
    if (copied.LoadImage(cursor, 0.5f, 0.25f, 1.0f)) {
        // A cursor equal to data + size is allowed: it means the image used up the input to its
        // last byte.
        Check(cursor.cursor >= data && cursor.cursor <= data + size);
        const FigureDrawDescription& d = copied.GetDrawDescription();
        for (std::uint32_t i = 0; i < d.indexCount; ++i)
            Check(d.indices[i] < d.wedgeCount);
        // Positions and normals are counted in blocks of four, while a wedge names a single
        // element: a positionCount of 2 allows 0 to 7. Texture coordinates are counted one by one,
        // so that limit has no factor.
        for (std::uint32_t w = 0; w < d.wedgeCount; ++w)
            Check(d.wedges[w].position < 4 * d.positionCount && d.wedges[w].normal < 4 * d.normalCount &&
                  d.wedges[w].texCoord < d.texCoordCount);
        // Mirroring comes before the round trip, so it is the mirrored figure that is written,
        // read back and compared by index count.
        copied.MirrorX();
        CMemoryStream stream;
        copied.WritePosition(stream);
        // Writing leaves the position at the end, so the stream must be rewound before it is read.
        stream.Seek(0);
        CCopiedFigure back;
        back.Init();
        back.ReadPosition(stream);
        Check(stream.IsGood());
        Check(back.GetIndexArray().GetSize() == int(d.indexCount));
    }
    CMappedFigure mapped;
    mapped.Init();
    // The first cursor may have moved while the copied figure loaded, so the mapped one needs its
    // own.
    ImageCursor again(data, size);
    mapped.LoadImage(again, 1.0f, 0.0f, 0.5f);

    BoundsRecord record{};
    std::string reason;
    ReadFigureBoundsOnly(data, size, 0.1f, 0.2f, 0.3f, record, reason);

    // Here the raw input is taken as the stream form, not as an image. It may well run short, so
    // unlike after the round trip above, IsGood is not demanded.
    CMemoryStream stream;
    stream.Write(data, int(size));
    stream.Seek(0);
    CCopiedFigure fromStream;
    fromStream.Init();
    fromStream.ReadPosition(stream);
}

void Skeleton(const std::uint8_t* data, std::size_t size) {
    std::vector<LinkEntry> links;
    std::string reason;
    if (ParseLinkTable(data, size, links, reason)) {
        // Adds up the least input the links can have come from: 4 bytes for the table, then 8 per
        // link plus its two names. One link "ab" with parent "c" needs 4 + 8 + 3 = 15 bytes, so a
        // table that claims more links than the input can hold is caught.
        std::uint64_t bytes = 4;
        for (const LinkEntry& link : links)
            bytes += 8 + link.part.size() + link.parent.size();
        Check(bytes <= size);
    }
    Vector3 bone;
    BlendBoneEntry(data, size, 0.5f, 0.5f, 0.5f, bone, reason);
}

void Animation(const std::uint8_t* data, std::size_t size) {
    CAnimationTrack track;
    track.Init();
    ImageCursor cursor(data, size);
    if (track.Read(cursor)) {
        Check(cursor.cursor <= data + size);
        // The times cover before the start, the start itself, fractions between whole values and a
        // point far out, so the key search is tried at both ends.
        for (float t : {-1.0f, 0.0f, 0.5f, 3.25f, 1e6f})
            track.Evaluate(t);
    }
    CAnimationDatabase database;
    std::string reason;
    if (database.Parse(data, size, reason))
        for (int i = 0; i < database.GetCount(); ++i) {
            const AnimationRecord* record = database.GetRecord(i);
            // A record points into the parsed image, so its whole fixed size must end inside the
            // input before its fields are read.
            Check(record->GetBytes() + AnimationRecord::kSize <= data + size);
            record->Loops();
            record->GetLength();
        }
}

void ModelSet(std::vector<std::uint8_t>& image) {
    CModelSet set;
    // One image stands in for all three packs. The set is handed pointers into the vector, which
    // therefore must not be resized while the set lives.
    set.Attach(image.data(), image.size(), image.data(), image.size(), image.data(), image.size());
    std::vector<std::string> names;
    set.GetAnimations().ListNames(names, nullptr);
    for (const std::string& name : names) {
        CMappedResourceFile* animation = set.GetAnimation(name);
        if (!animation)
            continue;
        std::vector<std::string> parts;
        animation->ListNames(parts, nullptr);
        for (const std::string& part : parts) {
            int length = 0;
            void* track = animation->OpenFile(part.c_str(), &length);
            if (!track)
                continue;
            CAnimationTrack keys;
            keys.Init();
            ImageCursor cursor(track, std::uint64_t(length));
            keys.Read(cursor);
        }
    }
    // Every part entry as the world objects ask for it: accepted only where
    // its bounds block can be read.
    names.clear();
    set.GetParts().ListNames(names, nullptr);
    for (const std::string& name : names) {
        ModelSetEntry entry;
        std::string reason;
        if (!set.ReadEntry(name, 0.5f, 0.25f, 1.0f, entry, reason))
            continue;
        int length = 0;
        const void* bytes = set.GetParts().OpenFile(name.c_str(), &length);
        BoundsRecord record{};
        // ReadEntry accepted this name, so the entry must open and its bounds must read with the
        // same three values. A negative length is turned into 0 first, since cast straight to 64
        // bits it would become a huge size.
        Check(bytes != nullptr && ReadFigureBoundsOnly(static_cast<const std::uint8_t*>(bytes),
                                                       std::uint64_t(length > 0 ? length : 0), 0.5f, 0.25f,
                                                       1.0f, record, reason));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so reads past it are caught.
    std::vector<std::uint8_t> image(data, data + size);
    Figures(image.data(), image.size());
    Skeleton(image.data(), image.size());
    Animation(image.data(), image.size());
    ModelSet(image);
    return 0;
}
