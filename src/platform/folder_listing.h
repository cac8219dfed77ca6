// The names of the regular files in a folder (a data path: backslashes
// allowed, parts matched without letter case as in ResolveHostPath).
#pragma once

#include <string>
#include <vector>

// False when the folder cannot be read. Names come without the folder, in
// no particular order.
bool ListDataFolderFiles(const std::string& folder, std::vector<std::string>& names);
// The names of the folders in a folder, as above.
bool ListDataSubfolders(const std::string& folder, std::vector<std::string>& names);
// The names of the symbolic links in a folder, whatever they point at.
bool ListDataFolderLinks(const std::string& folder, std::vector<std::string>& names);
