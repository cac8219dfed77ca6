// Loads arbitrary bytes as a tagged-record archive with two registered object
// classes whose serialise routines read every kind of field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/tagged_archive.h"

namespace {

// Feeds one input through a tagged archive opened for reading. The entry point registers two
// classes once, then ReadRoot reads the objects under tag 1, a raw block under tag 2 and a record
// under tag 3. Serialize supplies the field reads for that record and for the registered classes.
class FuzzRecord : public CRefObject {
public:
    void Serialize(CTaggedArchive& archive) override {
        archive.SerializeInt32(1, number);
        archive.SerializeFloat(2, scale);
        archive.SerializeStdString(3, name);
        archive.SerializeStream(4, blob);
        // Links are kept as plain pointers: cyclic data must not leak objects.
        link = archive.ReadObject(5);
        const int parts = archive.CountFields(6);
        for (int i = 1; i <= parts; ++i) {
            // Ordinals count from 1: with three fields of tag 6, passes 1, 2 and 3 each select one
            // before it is opened.
            archive.SetOrdinal(i);
            // A failed open leaves the loop before CloseRecord, so only opened records are closed.
            if (!archive.OpenRecord(6))
                break;
            std::int16_t small = 0;
            std::uint8_t byte = 0;
            archive.SerializeInt16(1, small);
            archive.SerializeUInt8(2, byte);
            std::string text;
            archive.SerializeCString(3, text);
            archive.CloseRecord();
        }
    }

    std::int32_t number = 0;
    float scale = 0;
    std::string name;
    CMemoryStream blob;
    CRefObject* link = nullptr;
};

// Inherits Serialize unchanged, so both class codes read the same fields.
class FuzzItem : public FuzzRecord {};

void ReadRoot(CTaggedArchive& archive) {
    const int count = archive.CountFields(1);
    for (int i = 1; i <= count; ++i) {
        archive.SetOrdinal(i);
        archive.ReadObject(1);
    }
    // The loop leaves the ordinal at count, so it goes back to 1 before tags 2 and 3.
    archive.SetOrdinal(1);
    std::uint8_t raw[16];
    archive.SerializeData(2, raw, sizeof raw);
    if (archive.OpenRecord(3)) {
        FuzzRecord inline_record;
        inline_record.Serialize(archive);
        archive.CloseRecord();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once per process, however many inputs follow.
    static const bool registered = [] {
        RegisterArchiveClass(1, []() -> CRefObject* { return new FuzzRecord; });
        RegisterArchiveClass(2, []() -> CRefObject* { return new FuzzItem; });
        return true;
    }();
    (void)registered;

    CMemoryStream in;
    if (size)
        in.Write(data, int(size));
    CTaggedArchive archive;
    archive.Open(in, true, 1);
    ReadRoot(archive);
    archive.Close(in);
    return 0;
}
