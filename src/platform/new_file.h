// Creating a file that must not exist yet, whole or not at all.
#pragma once

#include <string>
#include <string_view>

// Writes the contents into a temporary file beside the host path, flushes it
// and links it in under the path; false (nothing left behind) when the path
// already exists or anything fails.
bool CreateNewFile(const std::string& hostPath, std::string_view contents);
