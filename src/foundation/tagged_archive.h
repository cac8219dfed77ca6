// The tagged-record archive: the format of the game databases, the game-data
// record and the address book.
//
// A record is a sequence of fields [tag byte][length][bytes], the length n one
// byte 2n when n < 128, else four bytes holding 2n + 1 (little-endian). A field
// is found by its tag and by which occurrence of the tag it is (the ordinal),
// so readers pass over what they do not ask for and a missing field reads as
// zero or empty. The same serialise call writes in save mode and reads in load
// mode. Objects (CRefObject) are written once each under a number and
// recreated on load through the class registry.
//
// File: three sections, each coded as a field of the outer stream: tag 1 the
// root record, tag 0 the object table (int32 class id, int32 identifier per
// object), tag 2 the object records followed by the archive version.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/stream.h"

// Returns a new object with no holders.
using ArchiveCreateFunction = CRefObject* (*)();

// The program-wide map between classes and their archive class ids.
class CArchiveClassRegistry {
public:
    static CArchiveClassRegistry& Instance();

    // Registers a class by a prototype that the function makes (and that is
    // deleted again at once).
    void Register(int id, ArchiveCreateFunction create);
    // The id of the object's class, -1 when it is not registered.
    int FindClassId(const CRefObject& object) const;
    // The create function of a class id, or null.
    ArchiveCreateFunction FindCreate(int id) const;

private:
    std::unordered_map<std::type_index, int> classIds_;
    std::unordered_map<int, ArchiveCreateFunction> creates_;
};

void RegisterArchiveClass(int id, ArchiveCreateFunction create);

// The base memory stream holds the object table.
class CTaggedArchive : private CMemoryStream {
public:
    // The longest section a reader accepts.
    static constexpr std::int64_t kMaxSectionLength = 10000000;
    // Tag of the root record's descriptor.
    static constexpr int kRootTag = 255;

    // Whether the image is whole sections from start to end, read the way
    // Open reads them, one of them the root (tag 1).
    static bool IsWholeImage(const std::uint8_t* data, std::size_t size);

    CTaggedArchive();
    ~CTaggedArchive() override;
    CTaggedArchive(const CTaggedArchive&) = delete;
    CTaggedArchive& operator=(const CTaggedArchive&) = delete;

    // Resets the archive. Save: keeps `version`; the caller then writes its
    // fields into the root. Load: reads the file; `version` 1 takes the version
    // stored in the file, any other value replaces it.
    void Open(CStream& stream, bool load, int version);
    // Save: writes the three sections to `stream`. Load: lets go of the
    // recreated objects that nothing else took. Then empties everything.
    void Close(CStream& stream);

    bool IsLoading() const { return loading_ != 0; }
    // The archive version (not the stream version of a CStream).
    std::int32_t GetVersion() const { return version_; }
    // False once a field read was cut short (a field shorter than asked for,
    // a stored stream size beyond the data).
    bool IsGood() const { return CStream::IsGood(); }

    // Which occurrence of a tag the next read in the current record takes (1 =
    // the first). A newly entered record starts at 1.
    void SetOrdinal(int n);

    // Save: appends a field of n bytes. Load: copies n bytes of the field
    // found, zeros where the field is shorter (clearing the good flag) or
    // missing.
    void SerializeData(int tag, void* data, int n);
    // Little-endian values through SerializeData.
    void SerializeInt32(int tag, std::int32_t& value);
    void SerializeUInt32(int tag, std::uint32_t& value);
    void SerializeInt16(int tag, std::int16_t& value);
    void SerializeUInt8(int tag, std::uint8_t& value);
    void SerializeFloat(int tag, float& value);
    // Save: the characters and their terminating zero. Load: the field's bytes
    // up to the first zero; empty when the field is missing. The program once
    // had two string classes; both calls are kept for their callers.
    void SerializeCString(int tag, std::string& s);
    void SerializeStdString(int tag, std::string& s);
    // A nested record { tag 1: int32 size; tag 2: the bytes }. Load leaves the
    // stream alone when the record is missing, else gives it the stored
    // bytes at position 0.
    void SerializeStream(int tag, CMemoryStream& s);

    // Save: starts a nested record (always true). Load: enters the
    // ordinal-th nested record with the tag, or returns false.
    bool OpenRecord(int tag);
    // Leaves the record entered by the last successful OpenRecord.
    void CloseRecord();
    // Fields of the current record with the tag.
    int CountFields(int tag);
    // Load: the length of the field the next read of the tag takes (at the
    // current ordinal), or -1 when there is none.
    std::int64_t FieldLength(int tag);

    // Save: writes the object's identifier, queueing the object on its first
    // mention. A null object is written as identifier 0 and reads as none.
    void WriteObject(int tag, CRefObject* object);
    // Load: the object recreated for the identifier in the field, or null.
    CRefObject* ReadObject(int tag);

private:
    struct Record {
        std::uint8_t tag = 0;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        int ordinal = 1;
        // Where the last field search stopped, so that reading the
        // occurrences of a tag one after another walks the record once.
        int scanTag = -1;
        int scanOrdinal = 0;
        std::int64_t scanNext = 0;
    };
    struct Field {
        std::int64_t offset = 0; // of the field's bytes
        std::int64_t length = 0;
    };

    void Reset();
    void ReleaseLoadedObjects();
    Record& Current() { return records_.back(); }
    std::uint8_t* RecordBytes() { return recordStream_.GetBuffer(); }

    // The field at `cursor` inside `record`; false when the record is used up
    // there. Moves the cursor past the field.
    bool NextField(const Record& record, std::int64_t& cursor, int& tag, Field& field);
    bool FindField(int tag, int n, Field& field);
    void AppendField(int tag, const void* data, std::int64_t n);
    // Makes room in the record stream up to `end`, keeping the bytes.
    void GrowRecordStream(std::int64_t end);

    static bool ReadSection(CStream& in, int& tag, CMemoryStream& target);
    static void WriteSection(CStream& out, int tag, const std::uint8_t* bytes, std::int64_t n);
    // Reads sections from the start of `in` until one with `tag`; its bytes go
    // to `target`, which is left empty when there is none.
    static bool FindSection(CStream& in, int tag, CMemoryStream& target);

    CMemoryStream recordStream_;
    std::vector<Record> records_;
    std::int32_t version_ = 1;
    std::uint8_t loading_ = 0;
    // Load: identifier -> recreated object. Save: object -> identifier given.
    std::unordered_map<std::int32_t, CRefObject*> loadedObjects_;
    std::unordered_map<const CRefObject*, std::int32_t> savedIds_;
    std::int32_t nextId_ = 1;
    // Save: objects still to be written. Load: the recreated objects, each
    // held by the archive until Close.
    std::deque<CRefObject*> queue_;
};
