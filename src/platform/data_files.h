// Small file-system operations on data paths (backslashes allowed, parts
// matched without letter case as in ResolveHostPath).
#pragma once

#include <string>

// True when the path names an existing regular file.
bool DataFileExists(const std::string& path);
// Deletes the file: 0, or the system's error code.
int DeleteDataFile(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool MakeDataFolder(const std::string& path);
// True when the path names an existing folder.
bool DataFolderExists(const std::string& path);
// Removes an empty folder; true when it is gone.
bool RemoveDataFolder(const std::string& path);
// Renames a file or folder (the target must not be a folder that holds
// anything); true when done.
bool RenameDataPath(const std::string& from, const std::string& to);
