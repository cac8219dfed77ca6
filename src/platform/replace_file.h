// Replacing a file's contents safely: the new contents go to a temporary file
// beside it, which is flushed to disk and renamed over the old one, so that a
// crash leaves either the old file or the new one, never a torn one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Host path. On failure returns false with a reason in `error` (when given)
// and leaves the old file as it was.
bool ReplaceFileContents(const std::string& hostPath, std::string_view contents,
                         std::string* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& hostPath, std::string& contents);
// At most `maxBytes` from the start of a regular file.
bool ReadFileStart(const std::string& hostPath, std::size_t maxBytes, std::string& contents);
