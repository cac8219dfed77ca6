// Helpers shared by the tests: scratch folders and file fixtures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// A fresh, empty folder for one test, removed when the object goes.
class TempDir {
public:
    // The folder is named after the running test and the process id, so tests run in parallel
    // processes do not share one. A second object in the same test gets the same path and empties
    // it.
    TempDir() {
        const char* base = std::getenv("MORVAITH_TEST_TMP");
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        // Names of parameterised tests contain slashes, which would otherwise become extra folder
        // levels.
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        path_ = root / (leaf + "." + std::to_string(::getpid()));
        // A run that ended early may have left files under a process id that is now used again.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below a folder, by path relative to it, with its bytes.
inline std::map<std::string, std::string> SnapshotFiles(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // Sorted by path, so two snapshots can be compared directly whatever order the folders are
    // walked in. A missing root gives an empty map.
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), root).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

} // namespace testsupport
