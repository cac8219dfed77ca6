// Builds game database files: tagged archives whose root holds numbered
// blocks, each block a record whose tag-1 fields are the table's records.
// Records are lists of fields by tag, so tests can also write odd ones
// (short fields, missing fields, stray tags).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CTaggedArchive;

namespace dbwriter {

class Record {
public:
    Record& Int(int tag, std::int32_t v);
    Record& UInt(int tag, std::uint32_t v);
    Record& Float(int tag, float v);
    Record& Byte(int tag, std::uint8_t v);
    // The characters and their terminating zero.
    Record& Text(int tag, const std::string& s);
    // Raw bytes as they are (no terminating zero added).
    Record& Bytes(int tag, std::vector<std::uint8_t> bytes);
    // Little-endian floats in one field.
    Record& Floats(int tag, const std::vector<float>& values);
    // A nested record of tag-1 fields, one per element.
    Record& IntList(int tag, const std::vector<std::int32_t>& values);
    Record& FloatList(int tag, const std::vector<float>& values);
    Record& TextList(int tag, const std::vector<std::string>& values);
    Record& Nested(int tag, const Record& record);

    void Write(CTaggedArchive& archive) const;

private:
    struct Field {
        int tag = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<Record> children; // nested: one child written as a record
        bool nested = false;
    };
    std::vector<Field> fields_;
};

// Block number and its records, in the order written.
using Block = std::pair<int, std::vector<Record>>;

std::vector<std::uint8_t> DatabaseImage(const std::vector<Block>& blocks);

} // namespace dbwriter
