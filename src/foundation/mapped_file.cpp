/*
 * Wraps a FileMapping and caches its address and size, so a non-null view_ is the sign that a file
 * is open. Open fills both fields only when the mapping succeeds, and Close clears them.
 */
#include "foundation/mapped_file.h"

#include "foundation/error_report.h"
#include "platform/raw_file.h"

int CMappedFile::Open(const char* path, int writable) {
    if (writable)
        DebugTrace("CMappedFile::Open().\nMapping file \"%s\" with writting access.\n", path);
    // The old mapping moves to retired_ and a fresh one takes its place, so the address handed out
    // earlier is not unmapped here. Close acts on the current mapping only. If this Open then
    // fails, the object reads as closed, with a null view and size 0.
    if (view_) {
        retired_.push_back(std::move(mapping_));
        mapping_ = std::make_unique<FileMapping>();
        view_ = nullptr;
        size_ = 0;
    }
    switch (mapping_->Open(ResolveHostPath(path), writable != 0, kMaxSize)) {
    case MapResult::Mapped:
        view_ = mapping_->GetData();
        size_ = static_cast<std::uint32_t>(mapping_->GetSize());
        return 1;
    case MapResult::CannotOpen:
        DebugTrace("CMappedFile::Open().\nUnable to open file \"%s\".\n", path);
        return 0;
    case MapResult::Empty:
        // Nothing to map; treated like a missing file rather than a fatal error.
        DebugTrace("CMappedFile::Open().\nUnable to open file \"%s\".\n", path);
        return 0;
    case MapResult::SizeUnknown:
        Close();
        ReportError("CMappedFile::Open().\nUnable to determine file size.\n");
    case MapResult::TooLarge:
        Close();
        ReportError("CMappedFile::Open().\nToo large file to map.\n");
    case MapResult::MapFailed:
        Close();
        ReportError("CMappedFile::Open( \"%s\" ).\nUnable to create view of file (error=0x%X).\n", path,
                    static_cast<unsigned>(mapping_->GetLastError()));
    }
    return 0;
}

void CMappedFile::Close() {
    mapping_->Close();
    view_ = nullptr;
    size_ = 0;
}

void CMappedFile::Flush() {
    if (view_)
        mapping_->Flush();
}
