// The folder a seed program writes its files into: checks the command line,
// makes the folder, saves named seeds and keeps whether every save worked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class SeedFolder {
public:
    // Usage is "<program> FOLDER"; anything else prints the usage and Usable() is false.
    SeedFolder(int argc, char** argv) {
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "seed");
            return;
        }
        folder_ = argv[1];
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        usable_ = !error;
        if (error)
            std::fprintf(stderr, "%s: %s\n", folder_.c_str(), error.message().c_str());
    }

    bool Usable() const { return usable_; }

    // Full path of the seed `name` inside the folder.
    std::string Path(std::string_view name) const { return folder_ + "/" + std::string(name); }

    bool Save(std::string_view name, const void* data, std::size_t size) {
        std::FILE* f = std::fopen(Path(name).c_str(), "wb");
        bool ok = f != nullptr;
        if (f) {
            ok = size == 0 || std::fwrite(data, 1, size, f) == size;
            ok = std::fclose(f) == 0 && ok;
        }
        return Note(ok);
    }
    bool Save(std::string_view name, const std::vector<std::uint8_t>& bytes) {
        return Save(name, bytes.data(), bytes.size());
    }
    bool Save(std::string_view name, std::string_view text) { return Save(name, text.data(), text.size()); }
    bool Save(std::string_view name, const char* text) { return Save(name, std::string_view(text)); }

    // Records the outcome of a seed written some other way (a writer's own file output).
    bool Note(bool ok) {
        allSaved_ = allSaved_ && ok;
        return ok;
    }

    // What main returns: 0 when every seed was saved, 1 otherwise, 2 for a bad command line.
    int ExitCode() const { return !usable_ ? 2 : allSaved_ ? 0 : 1; }

private:
    std::string folder_;
    bool usable_ = false;
    bool allSaved_ = true;
};
