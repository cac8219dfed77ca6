/*
 * Collects the bare names of one kind of entry in a folder, without descending into it. The three
 * listings resolve the path, walk the entries and test each one's kind in the same way. A false
 * result may leave names partly filled, since it is emptied at the start and appended to during
 * the walk.
 */
#include "platform/folder_listing.h"

#include <filesystem>
#include <system_error>

#include "platform/raw_file.h"

bool ListDataFolderFiles(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(ResolveHostPath(folder), ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        // Kept apart from ec, so an entry whose kind cannot be read is skipped instead of ending
        // the listing.
        std::error_code kindError;
        if (it->is_regular_file(kindError))
            names.push_back(it->path().filename().string());
    }
    return !ec;
}

bool ListDataSubfolders(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(ResolveHostPath(folder), ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        std::error_code kindError;
        // is_directory follows links, so links to folders are excluded separately.
        if (it->is_directory(kindError) && !it->is_symlink(kindError))
            names.push_back(it->path().filename().string());
    }
    return !ec;
}

bool ListDataFolderLinks(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(ResolveHostPath(folder), ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        std::error_code kindError;
        if (it->is_symlink(kindError))
            names.push_back(it->path().filename().string());
    }
    return !ec;
}
