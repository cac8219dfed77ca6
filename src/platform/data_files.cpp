/*
 * Checks, deletes, creates and renames files and folders through POSIX calls. The functions first
 * turn the data path into a host path with ResolveHostPath, keep no state and report failure by
 * their return value.
 */
#include "platform/data_files.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/raw_file.h"

bool DataFileExists(const std::string& path) {
    struct stat st;
    return ::stat(ResolveHostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int DeleteDataFile(const std::string& path) {
    if (::unlink(ResolveHostPath(path).c_str()) == 0)
        return 0;
    // Falls back to EIO so that a failure is not reported as 0.
    return errno ? errno : EIO;
}

bool MakeDataFolder(const std::string& path) {
    std::string host = ResolveHostPath(path);
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.empty())
        return true;
    // Creates the parts from the top down: "/a/b" gives "/a", then "/a/b". Starting at 1 avoids an
    // empty part before a leading slash.
    for (std::size_t at = 1; at <= host.size(); ++at) {
        if (at != host.size() && host[at] != '/')
            continue;
        const std::string part = host.substr(0, at);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST counts as success, as another process may have made the folder since the stat.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

namespace {

std::string WithoutTrailingSlash(std::string host) {
    // Keeps a lone "/", the root.
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    return host;
}

} // namespace

bool DataFolderExists(const std::string& path) {
    struct stat st;
    return ::stat(WithoutTrailingSlash(ResolveHostPath(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveDataFolder(const std::string& path) {
    if (::rmdir(WithoutTrailingSlash(ResolveHostPath(path)).c_str()) == 0)
        return true;
    return errno == ENOENT;
}

bool RenameDataPath(const std::string& from, const std::string& to) {
    return ::rename(WithoutTrailingSlash(ResolveHostPath(from)).c_str(),
                    WithoutTrailingSlash(ResolveHostPath(to)).c_str()) == 0;
}
