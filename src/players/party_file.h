// Party files: each multiplayer hero lives in a file of its own, "<n>.mp" in
// the party folder, holding one party in a save chunk. The list of them is
// what the lobby's hero screens show, change and write back.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "players/party.h"

constexpr std::int32_t kPartyFileVersion = 113;
constexpr std::int32_t kOldestPartyFileVersion = 66;

class CPartyFile {
public:
    // Replaces the file folder + name with the party (variables included)
    // through a temporary beside it. False, with the old file as it was and a
    // console line, when anything cannot be written.
    bool Save(const std::string& folder) const;
    // False for a file that cannot be read, is no party file of a version
    // 66..113, fails its check value or holds a damaged party; the party then
    // stays as it was.
    bool Load(const std::string& folder);
    void Assign(const CPartyFile& other);

    CParty party;
    // The name only, without the folder.
    std::string fileName;
};

class CPartyFileList {
public:
    // The party folder, ending in a backslash; empty until the lobby sets it.
    std::string folder;
    // The listed parties, by file number.
    std::vector<std::unique_ptr<CPartyFile>> entries;
    // The party chosen for the next game.
    CPartyFile selected;
    // Names of the files the last listing took in: the only files a save of
    // the list may delete.
    std::set<std::string> listedNames;
};

CPartyFileList& GetPartyFileList();

// Lists the one-hero parties of the folder's "*.mp" files (any letter case;
// "temp.mp" is no hero), by file number ascending; files that cannot be
// loaded and parties of no or several heroes are skipped. Variables are not
// kept.
void LoadPartyFileList();
// Writes every listed party into the folder and deletes the files of the
// listing the player has removed since; other files of the folder stay.
// False when a file could not be written. Nothing happens while the folder
// is unset.
bool SavePartyFileList();
// The name for a new hero: one more than the largest number a "*.mp" name of
// the folder starts with ("1.mp" for none); numbers beyond 32 bits are
// ignored. When the largest is 2147483647, the smallest unused number.
std::string NextPartyFileName(const std::string& folder);
