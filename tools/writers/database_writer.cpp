/*
 * Collects typed values as tagged fields in memory and then writes them out as a tagged archive.
 * The scalar setters pass through Bytes, which appends a field and returns the record, so calls
 * can be chained. DatabaseImage opens an archive record per block and per table record, and
 * Record::Write fills the open one, recursing into nested records.
 */
#include "writers/database_writer.h"

#include <cstring>

#include "foundation/tagged_archive.h"
#include "writers/tagged_archive_writer.h"

namespace dbwriter {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t FloatBits(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return bits;
}

} // namespace

Record& Record::Int(int tag, std::int32_t v) {
    return UInt(tag, std::uint32_t(v));
}

Record& Record::UInt(int tag, std::uint32_t v) {
    std::vector<std::uint8_t> b;
    Put32(b, v);
    return Bytes(tag, std::move(b));
}

Record& Record::Float(int tag, float v) {
    return UInt(tag, FloatBits(v));
}

Record& Record::Byte(int tag, std::uint8_t v) {
    return Bytes(tag, {v});
}

// An empty text still gives a field of one byte, the zero.
Record& Record::Text(int tag, const std::string& s) {
    std::vector<std::uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return Bytes(tag, std::move(b));
}

// Fields are appended and never looked up by tag, so repeated tags are all kept and the order of
// the calls is the order in the file.
Record& Record::Bytes(int tag, std::vector<std::uint8_t> bytes) {
    Field f;
    f.tag = tag;
    f.bytes = std::move(bytes);
    fields_.push_back(std::move(f));
    return *this;
}

// Three values make one 12-byte field here, where FloatList makes a nested record with three
// 4-byte fields.
Record& Record::Floats(int tag, const std::vector<float>& values) {
    std::vector<std::uint8_t> b;
    for (float v : values)
        Put32(b, FloatBits(v));
    return Bytes(tag, std::move(b));
}

// {5, 7} becomes a record under `tag` with two fields of tag 1, holding 05 00 00 00 and 07 00 00
// 00; an empty list gives an empty record.
Record& Record::IntList(int tag, const std::vector<std::int32_t>& values) {
    Record list;
    for (std::int32_t v : values)
        list.Int(1, v);
    return Nested(tag, list);
}

Record& Record::FloatList(int tag, const std::vector<float>& values) {
    Record list;
    for (float v : values)
        list.Float(1, v);
    return Nested(tag, list);
}

Record& Record::TextList(int tag, const std::vector<std::string>& values) {
    Record list;
    for (const std::string& v : values)
        list.Text(1, v);
    return Nested(tag, list);
}

Record& Record::Nested(int tag, const Record& record) {
    Field f;
    f.tag = tag;
    f.nested = true;
    // The record is copied, so changing the original later has no effect here. Field keeps it in a
    // vector because Record is still incomplete where Field is declared.
    f.children.push_back(record);
    fields_.push_back(std::move(f));
    return *this;
}

// Writes only the fields; the caller opens and closes the record around them.
void Record::Write(CTaggedArchive& archive) const {
    for (const Field& f : fields_) {
        if (f.nested) {
            archive.OpenRecord(f.tag);
            f.children.front().Write(archive);
            archive.CloseRecord();
        } else {
            // The archive gets a pointer into a copy, so this const record stays untouched. data()
            // of an empty vector may be null, so a field without bytes passes the address of
            // `none` with size 0.
            std::vector<std::uint8_t> copy = f.bytes;
            std::uint8_t none = 0;
            archive.SerializeData(f.tag, copy.empty() ? &none : copy.data(), int(copy.size()));
        }
    }
}

std::vector<std::uint8_t> DatabaseImage(const std::vector<Block>& blocks) {
    return SaveArchiveBytes(1, [&](CTaggedArchive& archive) {
        for (const Block& block : blocks) {
            archive.OpenRecord(block.first);
            for (const Record& r : block.second) {
                archive.OpenRecord(1);
                r.Write(archive);
                archive.CloseRecord();
            }
            archive.CloseRecord();
        }
    });
}

} // namespace dbwriter
