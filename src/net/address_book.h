// The lobby's address book file: the servers the player added by hand, the
// last description each of them sent, and the client's list stamp. The file
// is one tagged archive whose root holds the known-server list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/session_info.h"

// Reads the book at a host path into `list`. False, with `list` untouched,
// when the file is missing or is no whole archive.
bool LoadAddressBook(const std::string& hostPath, CKnownServerList& list);

// Replaces the book at a host path with `list`. The new contents go beside
// the old file first, so a failed write keeps the old book; false then, with
// a reason in `error` when given.
bool SaveAddressBook(const std::string& hostPath, CKnownServerList& list, std::string* error = nullptr);

// Gives the list a stamp when it has none (0): a non-zero word from the
// system's entropy, or from `source` when one is given (tests). Returns the
// stamp.
using StampSource = std::function<std::uint32_t()>;
std::int32_t EnsureListStamp(CKnownServerList& list, const StampSource& source = {});
