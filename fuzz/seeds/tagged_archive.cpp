// Writes a few archives for the tagged-archive fuzz target: objects of its two
// classes linked to each other, nested records, a stream and raw fields.
#include <string>

#include "foundation/tagged_archive.h"
#include "seed_folder.h"
#include "writers/tagged_archive_writer.h"

namespace {

// Builds archives around a small object type whose Serialize writes several kinds of field, a link
// to another object and three nested records. The type and a derived one are registered under ids
// 1 and 2 before anything is saved, and one object of each is linked to the other. Further
// archives are empty, hold one long string, or are put together field by field.
class SeedRecord : public CRefObject {
public:
    void Serialize(CTaggedArchive& archive) override {
        archive.SerializeInt32(1, number);
        archive.SerializeFloat(2, scale);
        archive.SerializeStdString(3, name);
        archive.SerializeStream(4, blob);
        archive.WriteObject(5, link);
        for (std::int16_t i = 0; i < 3; ++i) {
            // Each pass opens its own record under the same tag 6, and the tags inside start again
            // at 1. The byte field takes 0, 40 and 80.
            archive.OpenRecord(6);
            std::int16_t small = i;
            std::uint8_t byte = std::uint8_t(i * 40);
            std::string text = "part " + std::to_string(i);
            archive.SerializeInt16(1, small);
            archive.SerializeUInt8(2, byte);
            archive.SerializeCString(3, text);
            archive.CloseRecord();
        }
    }

    std::int32_t number = 0;
    float scale = 1.5f;
    std::string name = "seed";
    CMemoryStream blob;
    // A plain pointer that takes no reference; main points it at another object on its stack,
    // which must outlive the save.
    CRefObject* link = nullptr;
};

class SeedItem : public SeedRecord {};

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    RegisterArchiveClass(1, []() -> CRefObject* { return new SeedRecord; });
    RegisterArchiveClass(2, []() -> CRefObject* { return new SeedItem; });

    SeedRecord first;
    SeedItem second;
    first.AddRef(); // kept alive by this program, never released to zero
    second.AddRef();
    first.number = 7;
    for (int i = 0; i < 200; ++i)
        first.blob.WriteUInt8(std::uint8_t(i));
    first.link = &second;
    // This closes a cycle, so following links from either object leads back to it.
    second.link = &first;

    folder.Save("objects.db", SaveArchiveBytes(1, [&](CTaggedArchive& a) {
                    a.WriteObject(1, &first);
                    a.WriteObject(1, &second);
                    std::uint8_t raw[16] = {1, 2, 3};
                    a.SerializeData(2, raw, sizeof raw);
                    a.OpenRecord(3);
                    // Calling Serialize directly puts the fields straight into record 3, where
                    // WriteObject above goes through the archive's object handling.
                    first.Serialize(a);
                    a.CloseRecord();
                }));
    folder.Save("empty.db", SaveArchiveBytes(1, nullptr));
    folder.Save("fields.db", SaveArchiveBytes(5, [](CTaggedArchive& a) {
                    std::string long_name(300, 'n');
                    a.SerializeStdString(2, long_name);
                }));
    folder.Save("hand.db", ArchiveRecord({ArchiveField(1, ArchiveIntField(2, 9)), ArchiveField(0, {}),
                                          ArchiveField(2, ArchiveIntField(2, 1))}));
    return folder.ExitCode();
}
