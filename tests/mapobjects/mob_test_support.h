// Helpers of the map-object file tests: chunk files written by the ".mob"
// writer, read back through the engine's cursors.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/chunk_file.h"
#include "mapobjects/mob_records.h"
#include "writers/chunk_writer.h"
#include "writers/mob_writer.h"

namespace mobtest {

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> WrittenBytes(const std::string& path, const ChunkFields& chunk) {
    EXPECT_TRUE(WriteChunkFile(path, chunk));
    return FileBytes(path);
}

// Reads one record chunk (the file's outermost chunk) into its record class.
inline std::unique_ptr<CMobRecord> ReadRecordFile(const std::string& path, bool* damaged = nullptr) {
    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead))
        return nullptr;
    if (!file.ReadHeader())
        return nullptr;
    std::unique_ptr<CMobRecord> record = MakeMobRecord(file.GetId(), &file);
    if (record)
        record->Read();
    if (damaged)
        *damaged = file.HasError();
    // The record's parent is the file cursor: detach by reading nothing more.
    return record;
}

// The record's own bytes, written as the file's outermost chunk.
inline std::vector<std::uint8_t> RecordBytes(const std::string& path, CMobRecord& record) {
    {
        CChunkFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CChunkFile::kModeCreateWrite));
        record.WriteTo(file);
        EXPECT_FALSE(file.HasError());
    }
    return FileBytes(path);
}

} // namespace mobtest
