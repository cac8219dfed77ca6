/*
 * Saves and loads a graph of objects as nested tagged fields, with the same Serialize calls
 * working in both directions. The stream holds three sections: 1 has the caller's own root fields,
 * 0 a table of class and object ids, and 2 the objects' records. Saving gathers root fields
 * between Open and Close, and Close then writes everything, including objects reached through
 * WriteObject. Loading does the object work in Open, which creates each object it can from the
 * table, fills them and then leaves section 1 ready for the caller. The stack of records decides
 * where a field is written or sought.
 */
#include "foundation/tagged_archive.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"

namespace {

// The largest field header: tag byte and four length bytes.
constexpr std::int64_t kMaxFieldHeader = 5;

// Header size of a field of n bytes: a one-byte length below 128, else four.
std::int64_t FieldHeaderSize(std::int64_t n) {
    // The limit is 128 because the length is stored doubled: 127 becomes 254 and still fits a
    // byte. This must agree with PutLength, since callers place the data by this size.
    return n < 128 ? 2 : 5;
}

// Writes the length of n bytes at p (1 or 4 bytes); returns the bytes used.
int PutLength(std::uint8_t* p, std::int64_t n) {
    if (n < 128) {
        p[0] = std::uint8_t(2 * n);
        return 1;
    }
    // The low bit marks the long form: 200 is stored as 401, bytes 91 01 00 00 in hex, and a
    // reader that sees the odd first byte takes all four and halves them. The short form is even,
    // so 5 is stored as 10.
    PutU32LE(p, std::uint32_t(2 * n + 1));
    return 4;
}

} // namespace

// ---- class registry ----

CArchiveClassRegistry& CArchiveClassRegistry::Instance() {
    static CArchiveClassRegistry registry;
    return registry;
}

void CArchiveClassRegistry::Register(int id, ArchiveCreateFunction create) {
    if (!create)
        ReportError("RegisterArchiveClass().\nNo create function for class %d.\n", id);
    // One object is made just to learn its dynamic type. Saving can then go from an object to its
    // class id, and loading from the id to the create function.
    CRefObject* prototype = create();
    if (!prototype)
        ReportError("RegisterArchiveClass().\nThe create function of class %d made no object.\n", id);
    CRefHandle hold(prototype);
    classIds_[std::type_index(typeid(*prototype))] = id;
    creates_[id] = create;
    hold.Release();
}

int CArchiveClassRegistry::FindClassId(const CRefObject& object) const {
    // The match is on the exact dynamic type, so an object of an unregistered derived class gives
    // -1 even when its base is registered.
    auto it = classIds_.find(std::type_index(typeid(object)));
    return it == classIds_.end() ? -1 : it->second;
}

ArchiveCreateFunction CArchiveClassRegistry::FindCreate(int id) const {
    auto it = creates_.find(id);
    return it == creates_.end() ? nullptr : it->second;
}

void RegisterArchiveClass(int id, ArchiveCreateFunction create) {
    CArchiveClassRegistry::Instance().Register(id, create);
}

// ---- archive ----

CTaggedArchive::CTaggedArchive() {
    Reset();
}

CTaggedArchive::~CTaggedArchive() {
    ReleaseLoadedObjects();
}

void CTaggedArchive::ReleaseLoadedObjects() {
    // When saving, the queue holds plain pointers on which the archive took no reference, so there
    // is nothing to release.
    if (!loading_)
        return;
    // Every recreated object has been held by the archive since it was made,
    // so releasing them in any order never touches a deleted one.
    std::deque<CRefObject*> objects;
    // The members are emptied before the first release, so a destructor that runs from here finds
    // no stale pointers in the archive.
    objects.swap(queue_);
    loadedObjects_.clear();
    for (CRefObject* object : objects)
        object->ReleaseRef();
}

void CTaggedArchive::Reset() {
    // This must come before loading_ is cleared, because that flag tells whether the queued
    // objects are held by the archive.
    ReleaseLoadedObjects();
    loading_ = 0;
    CMemoryStream::Clear();
    recordStream_.Clear();
    records_.clear();
    // The root record stays at the bottom of the stack, so there is a current record even when
    // none has been opened.
    records_.push_back(Record{std::uint8_t(kRootTag)});
    loadedObjects_.clear();
    savedIds_.clear();
    queue_.clear();
    // Ids start at 1 because 0 stands for a null pointer.
    nextId_ = 1;
}

void CTaggedArchive::SetOrdinal(int n) {
    // The ordinal picks which of several fields with the same tag a read takes, counted from 1:
    // with three fields of tag 7, ordinal 2 reads the second. It belongs to the current record
    // only and has no effect on saving.
    Current().ordinal = n;
}

bool CTaggedArchive::NextField(const Record& record, std::int64_t& cursor, int& tag, Field& field) {
    // All checks are against the end of this record, not of the buffer, so a damaged length cannot
    // reach into a neighbour. On failure the cursor stays where it was and the walk ends, which
    // leaves any later fields of the record unread.
    const std::int64_t end = record.offset + record.length;
    if (end - cursor < 2)
        return false;
    const std::uint8_t* bytes = RecordBytes();
    std::uint32_t value = bytes[cursor + 1];
    std::int64_t header = 2;
    if (value & 1) {
        // A long length needs all four of its bytes inside the record.
        if (end - cursor < kMaxFieldHeader)
            return false;
        value = GetU32LE(bytes + cursor + 1);
        header = kMaxFieldHeader;
    }
    const std::int64_t n = value >> 1;
    if (n > end - cursor - header)
        return false;
    tag = bytes[cursor];
    field.offset = cursor + header;
    field.length = n;
    cursor += header + n;
    return true;
}

bool CTaggedArchive::FindField(int tag, int n, Field& field) {
    Record& record = Current();
    if (n < 1)
        return false;
    std::int64_t cursor = record.offset;
    int count = 0;
    // Reading ordinals 1, 2, 3 in turn resumes behind the last hit instead of starting over, so a
    // long list takes one pass. After ordinal 2 was found, a request for 3 starts at scanNext with
    // a count of 2. The same or a lower ordinal starts from the front, because its field lies
    // before scanNext.
    if (record.scanTag == tag && record.scanOrdinal > 0 && record.scanOrdinal < n) {
        cursor = record.scanNext;
        count = record.scanOrdinal;
    }
    int fieldTag = 0;
    Field found;
    while (NextField(record, cursor, fieldTag, found)) {
        if (fieldTag == tag && ++count == n) {
            field = found;
            record.scanTag = tag;
            record.scanOrdinal = n;
            record.scanNext = cursor;
            return true;
        }
    }
    return false;
}

int CTaggedArchive::CountFields(int tag) {
    // A tag is stored in one byte, so the argument is cut the same way before comparing: 0x101
    // counts fields of tag 1.
    tag &= 0xFF;
    const Record& record = Current();
    std::int64_t cursor = record.offset;
    int fieldTag = 0;
    Field field;
    int count = 0;
    while (NextField(record, cursor, fieldTag, field))
        if (fieldTag == tag)
            ++count;
    return count;
}

std::int64_t CTaggedArchive::FieldLength(int tag) {
    Field field;
    // A missing field and an archive that is saving both give -1, which keeps them apart from a
    // field that is present but empty, with length 0.
    if (!loading_ || !FindField(tag & 0xFF, Current().ordinal, field))
        return -1;
    return field.length;
}

void CTaggedArchive::GrowRecordStream(std::int64_t end) {
    // The memory stream counts in int32; leave room for its growth margin.
    if (end > INT32_MAX / 2)
        ReportError("CTaggedArchive::AppendField().\nThe archive is too large.\n");
    // The stream only grows here; how much of it is in use is told by the record's length, not by
    // the stream's size.
    if (end > recordStream_.GetSize())
        recordStream_.SetSize(int(end));
}

void CTaggedArchive::AppendField(int tag, const void* data, std::int64_t n) {
    Record& record = Current();
    const std::int64_t at = record.offset + record.length;
    const std::int64_t header = FieldHeaderSize(n);
    GrowRecordStream(at + header + n);
    // The pointer is taken after growing, since growing may move the buffer.
    std::uint8_t* bytes = RecordBytes();
    bytes[at] = std::uint8_t(tag);
    PutLength(bytes + at + 1, n);
    if (n > 0)
        std::memmove(bytes + at + header, data, std::size_t(n));
    // The header counts as part of the parent record: a field of 5 bytes adds 7, one of 200 bytes
    // adds 205.
    record.length += header + n;
}

void CTaggedArchive::SerializeData(int tag, void* data, int n) {
    if (n < 0)
        ReportError("CTaggedArchive::SerializeData().\nNegative field size.\n");
    tag &= 0xFF;
    if (!loading_) {
        AppendField(tag, data, n);
        return;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    Field field;
    // Loading always fills all n bytes. A missing field gives zeros and leaves the good state
    // alone. A short one gives its bytes, then zeros, and clears the good state: 2 stored bytes
    // read as 4 end in two zeros. Extra bytes of a longer field are ignored.
    std::int64_t take = 0;
    if (FindField(tag, Current().ordinal, field)) {
        take = std::min<std::int64_t>(n, field.length);
        if (take > 0)
            std::memcpy(out, RecordBytes() + field.offset, std::size_t(take));
        if (take < n)
            SetGood(false);
    }
    if (take < n)
        std::memset(out + take, 0, std::size_t(n - take));
}

namespace {

template <class T> std::uint32_t ToBits(T value) {
    // A float travels as its bit pattern; a plain conversion would drop the fraction.
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(value);
    else
        return std::uint32_t(value);
}

template <class T> T FromBits(std::uint32_t bits) {
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(bits);
    else
        return T(bits);
}

} // namespace

// One body serves both directions: the value is spread into bytes, passed through SerializeData
// and, when loading, put together again. Shifting fixes the order as lowest byte first whatever
// the machine's own order is. An int16 of -2 is written as FE FF and comes back as 0xFFFE, which
// is -2 again. A missing field loads as 0.
#define MORVAITH_SERIALIZE_VALUE(Name, Type)                                                                 \
    void CTaggedArchive::Name(int tag, Type& value) {                                                        \
        std::uint8_t bytes[sizeof(Type)];                                                                    \
        std::uint32_t bits = ToBits(value);                                                                  \
        for (std::size_t i = 0; i < sizeof(Type); ++i)                                                       \
            bytes[i] = std::uint8_t(bits >> (8 * i));                                                        \
        SerializeData(tag, bytes, int(sizeof(Type)));                                                        \
        if (loading_) {                                                                                      \
            bits = 0;                                                                                        \
            for (std::size_t i = 0; i < sizeof(Type); ++i)                                                   \
                bits |= std::uint32_t(bytes[i]) << (8 * i);                                                  \
            value = FromBits<Type>(bits);                                                                    \
        }                                                                                                    \
    }

MORVAITH_SERIALIZE_VALUE(SerializeInt32, std::int32_t)
MORVAITH_SERIALIZE_VALUE(SerializeUInt32, std::uint32_t)
MORVAITH_SERIALIZE_VALUE(SerializeInt16, std::int16_t)
MORVAITH_SERIALIZE_VALUE(SerializeUInt8, std::uint8_t)
MORVAITH_SERIALIZE_VALUE(SerializeFloat, float)

#undef MORVAITH_SERIALIZE_VALUE

void CTaggedArchive::SerializeCString(int tag, std::string& s) {
    tag &= 0xFF;
    if (!loading_) {
        // The zero byte is stored too, so "abc" takes 4 bytes and an empty text 1.
        AppendField(tag, s.c_str(), std::int64_t(s.size()) + 1);
        return;
    }
    Field field;
    if (!FindField(tag, Current().ordinal, field)) {
        s.clear();
        return;
    }
    const char* text = reinterpret_cast<const char*>(RecordBytes() + field.offset);
    // The text ends at the first zero, or at the field's end if there is none, so the search never
    // leaves the field. A text saved with a zero inside comes back cut at that point.
    const void* zero = field.length > 0 ? std::memchr(text, 0, std::size_t(field.length)) : nullptr;
    s.assign(text, zero ? static_cast<const char*>(zero) - text : std::size_t(field.length));
}

void CTaggedArchive::SerializeStdString(int tag, std::string& s) {
    SerializeCString(tag, s);
}

void CTaggedArchive::SerializeStream(int tag, CMemoryStream& s) {
    if (!loading_) {
        // The stream becomes a record of its own, with its size under tag 1 and its bytes under
        // tag 2, so these tags cannot clash with those of the caller.
        OpenRecord(tag);
        std::int32_t size = s.GetSize();
        SerializeInt32(1, size);
        AppendField(2, s.GetBuffer(), size);
        CloseRecord();
        return;
    }
    // With no such record, the caller's stream is left untouched.
    if (!OpenRecord(tag))
        return;
    std::int32_t size = 0;
    SerializeInt32(1, size);
    Field bytes;
    const bool hasBytes = FindField(2, Current().ordinal, bytes);
    // The stored size is outside data: never larger than what was loaded.
    if (size < 0 || size > recordStream_.GetSize()) {
        size = hasBytes ? std::int32_t(bytes.length) : 0;
        SetGood(false);
    }
    s.Clear();
    s.SetSize(size);
    const std::int64_t copy = hasBytes ? std::min<std::int64_t>(size, bytes.length) : 0;
    if (copy > 0)
        std::memcpy(s.GetBuffer(), RecordBytes() + bytes.offset, std::size_t(copy));
    // If the stored size is 10 but only 6 bytes are there, 6 are copied, 4 are zeroed and the good
    // state is cleared below.
    if (size > copy)
        std::memset(s.GetBuffer() + copy, 0, std::size_t(size - copy));
    if (hasBytes && bytes.length < size)
        SetGood(false);
    s.Seek(0);
    CloseRecord();
}

bool CTaggedArchive::OpenRecord(int tag) {
    tag &= 0xFF;
    Record child;
    child.tag = std::uint8_t(tag);
    if (!loading_) {
        // Built in place behind the parent, with room for the largest header.
        const Record& parent = Current();
        // The parent's length stays unchanged until CloseRecord, which alone knows the child's
        // final size and so the size of its header.
        child.offset = parent.offset + parent.length + kMaxFieldHeader;
        records_.push_back(child);
        return true;
    }
    Field field;
    // After a false result no record was pushed, so the caller must not call CloseRecord; doing so
    // would close the enclosing record.
    if (!FindField(tag, Current().ordinal, field))
        return false;
    child.offset = field.offset;
    child.length = field.length;
    records_.push_back(child);
    return true;
}

void CTaggedArchive::CloseRecord() {
    if (records_.size() < 2)
        ReportError("CTaggedArchive::CloseRecord().\nNo record is open.\n");
    const Record child = records_.back();
    records_.pop_back();
    if (loading_)
        return;
    Record& parent = Current();
    const std::int64_t at = parent.offset + parent.length;
    const std::int64_t n = child.length;
    const std::int64_t header = FieldHeaderSize(n);
    // Needed even for an empty child: nothing was appended to it, so the stream may not yet reach
    // the header's place.
    GrowRecordStream(at + header + n);
    std::uint8_t* bytes = RecordBytes();
    bytes[at] = child.tag;
    // With the parent ending at 100, the child was built at 105. If it holds 20 bytes, the header
    // takes 100 and 101, the bytes move down to 102 and the parent grows by 22.
    PutLength(bytes + at + 1, n);
    // With a one-byte length the bytes move 3 towards the header.
    if (header != kMaxFieldHeader && n > 0)
        std::memmove(bytes + at + header, bytes + child.offset, std::size_t(n));
    parent.length += header + n;
    // Cuts off the bytes left behind by the move.
    recordStream_.SetSize(int(parent.offset + parent.length));
}

void CTaggedArchive::WriteObject(int tag, CRefObject* object) {
    if (loading_)
        return;
    std::int32_t id = 0;
    if (object) {
        auto it = savedIds_.find(object);
        if (it != savedIds_.end()) {
            id = it->second;
        } else {
            id = nextId_++;
            // The object is only queued here and its content is written by Close. Since the id is
            // known from the first meeting on, an object reached twice is stored once and objects
            // that point at each other do not recurse. No reference is taken, so the object must
            // live until Close.
            savedIds_.emplace(object, id);
            queue_.push_back(object);
        }
    }
    SerializeInt32(tag, id);
}

CRefObject* CTaggedArchive::ReadObject(int tag) {
    if (!loading_)
        return nullptr;
    std::int32_t id = 0;
    SerializeInt32(tag, id);
    if (id == 0)
        return nullptr;
    // An id whose object could not be created gives null, like a stored null. The pointer comes
    // without a reference of its own and the archive drops its hold at Close, so whoever keeps it
    // must add one. During Open the object may not have read its own fields yet.
    auto it = loadedObjects_.find(id);
    return it == loadedObjects_.end() ? nullptr : it->second;
}

// ---- sections ----

bool CTaggedArchive::ReadSection(CStream& in, int& tag, CMemoryStream& target) {
    std::uint8_t head[2];
    if (in.Read(head, 2) != 2)
        return false;
    tag = head[0];
    std::uint32_t value = head[1];
    if (value & 1) {
        std::uint8_t rest[3];
        if (in.Read(rest, 3) != 3)
            return false;
        // The first length byte is already in the low 8 bits; the other three go above it.
        value |=
            (std::uint32_t(rest[0]) << 8) | (std::uint32_t(rest[1]) << 16) | (std::uint32_t(rest[2]) << 24);
    }
    if (!in.IsGood())
        return false;
    const std::int64_t length = value >> 1;
    // The bytes must be there before anything is sized for them.
    if (length > kMaxSectionLength || length > in.GetRemaining())
        return false;
    target.Resize(int(length));
    if (length > 0 && in.Read(target.GetBuffer(), int(length)) != length)
        return false;
    return true;
}

bool CTaggedArchive::FindSection(CStream& in, int tag, CMemoryStream& target) {
    // Each search starts anew from the front, whatever state an earlier one left, so the order of
    // sections in the stream does not matter. The first section with the tag wins.
    in.SetGood(true);
    in.Seek(0);
    in.SetReading(true);
    int found = 0;
    while (ReadSection(in, found, target))
        if (found == tag)
            return true;
    // Sections passed on the way were read into target as well; without this the caller would take
    // the last of them for the one it wanted.
    target.Clear();
    return false;
}

void CTaggedArchive::WriteSection(CStream& out, int tag, const std::uint8_t* bytes, std::int64_t n) {
    std::uint8_t head[kMaxFieldHeader];
    head[0] = std::uint8_t(tag);
    // The header has the same form as a field's, which is what ReadSection expects.
    const int lengthBytes = PutLength(head + 1, n);
    out.Write(head, 1 + lengthBytes);
    if (n > 0)
        out.Write(bytes, int(n));
}

// ---- open and close ----

void CTaggedArchive::Open(CStream& stream, bool load, int version) {
    Reset();
    loading_ = load ? 1 : 0;
    if (!load) {
        version_ = version;
        return;
    }

    // The archive is itself a memory stream and holds the object table there, while the records
    // live in recordStream_. A missing section leaves its stream empty, so loading goes on with no
    // objects or no fields.
    FindSection(stream, 0, *this);
    FindSection(stream, 2, recordStream_);
    records_[0].length = recordStream_.GetSize();

    // Recreate the objects of the table; the archive holds each until Close.
    CArchiveClassRegistry& registry = CArchiveClassRegistry::Instance();
    const std::uint8_t* table = CMemoryStream::GetBuffer();
    // Each entry is a class id and an object id of 4 bytes each; an incomplete entry at the end is
    // ignored.
    const std::int64_t pairs = CMemoryStream::GetSize() / 8;
    for (std::int64_t i = 0; i < pairs; ++i) {
        const std::int32_t classId = std::int32_t(GetU32LE(table + 8 * i));
        const std::int32_t id = std::int32_t(GetU32LE(table + 8 * i + 4));
        // Id 0 means null, and for a repeated id the first entry stands.
        if (id == 0 || loadedObjects_.count(id))
            continue;
        ArchiveCreateFunction create = registry.FindCreate(classId);
        CRefObject* object = create ? create() : nullptr;
        if (!object)
            continue;
        object->AddRef();
        queue_.push_back(object);
        loadedObjects_.emplace(id, object);
    }

    // A passed version of 1 is replaced by the number stored under tag 2 beside the object
    // records. This is settled before the walk, so the objects load with the final value.
    if (version == 1) {
        std::int32_t stored = 0;
        SerializeInt32(2, stored);
        version_ = stored;
    } else {
        version_ = version;
    }

    // One walk over the root: every tag-1 field is an object's record.
    const Record root = records_[0];
    std::int64_t cursor = root.offset;
    int tag = 0;
    Field field;
    while (NextField(root, cursor, tag, field)) {
        if (tag != 1)
            continue;
        Record outer;
        outer.tag = 1;
        outer.offset = field.offset;
        outer.length = field.length;
        // Pushed by hand, since the walk has already located the field and OpenRecord would search
        // for it again by ordinal.
        records_.push_back(outer);
        std::int32_t id = 0;
        SerializeInt32(0, id);
        auto it = id != 0 ? loadedObjects_.find(id) : loadedObjects_.end();
        // Inside the outer record tag 0 is the object's id and tag 1 its content. A record whose
        // id matches no created object is skipped.
        if (it != loadedObjects_.end() && OpenRecord(1)) {
            const std::size_t depth = records_.size();
            it->second->Serialize(*this);
            // An unbalanced record would make the CloseRecord calls below pop the wrong entries.
            if (records_.size() != depth)
                ReportError("CTaggedArchive::Open().\nAn object left a record open.\n");
            CloseRecord();
        }
        CloseRecord();
    }

    // The root is replaced as a whole so that no scan position from section 2 is applied to
    // section 1. From here on the caller's reads go to its own root fields.
    records_[0] = Record{std::uint8_t(kRootTag)};
    FindSection(stream, 1, recordStream_);
    records_[0].length = recordStream_.GetSize();
}

void CTaggedArchive::Close(CStream& stream) {
    if (!loading_) {
        if (records_.size() != 1)
            ReportError("CTaggedArchive::Close().\nA record is still open.\n");
        // The root fields go out first, because recordStream_ is then emptied and used again for
        // the objects.
        WriteSection(stream, 1, RecordBytes(), records_[0].length);
        recordStream_.Clear();
        records_[0] = Record{std::uint8_t(kRootTag)};

        CArchiveClassRegistry& registry = CArchiveClassRegistry::Instance();
        // Serialize may call WriteObject and so append to the queue; the loop runs until no newly
        // reached object is left.
        while (!queue_.empty()) {
            CRefObject* object = queue_.front();
            queue_.pop_front();
            std::int32_t id = savedIds_[object];
            // Class id first, then object id, in the order Open reads them. They go to the
            // archive's own stream, apart from the records.
            CStream::WriteInt32(registry.FindClassId(*object));
            CStream::WriteInt32(id);
            OpenRecord(1);
            SerializeInt32(0, id);
            OpenRecord(1);
            const std::size_t depth = records_.size();
            object->Serialize(*this);
            if (records_.size() != depth)
                ReportError("CTaggedArchive::Close().\nAn object left a record open.\n");
            CloseRecord();
            CloseRecord();
        }
        // Written when all objects are done and the root is current again, so it lies beside their
        // records, where Open looks for it.
        std::int32_t version = version_;
        SerializeInt32(2, version);

        WriteSection(stream, 0, CMemoryStream::GetBuffer(), CMemoryStream::GetSize());
        WriteSection(stream, 2, RecordBytes(), records_[0].length);
    }
    // After loading, this drops the archive's references, so an object nobody else holds goes away
    // here.
    Reset();
}

bool CTaggedArchive::IsWholeImage(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    bool root = false;
    while (at < size) {
        // Walks the section headers only and creates nothing. The sections must fill the data
        // exactly and one must have tag 1, so empty data is refused.
        if (size - at < 2)
            return false;
        const int tag = data[at];
        std::uint32_t value = data[at + 1];
        std::size_t header = 2;
        if (value & 1) {
            if (size - at < 5)
                return false;
            value = GetU32LE(data + at + 1);
            header = 5;
        }
        const std::uint64_t length = value >> 1;
        // The subtraction cannot wrap, as the header is known to fit. The bytes 01 04 AA BB pass
        // with length 2; without the last byte only 1 remains and the image is refused.
        if (length > std::uint64_t(kMaxSectionLength) || length > size - at - header)
            return false;
        root = root || tag == 1;
        at += header + std::size_t(length);
    }
    return root;
}
