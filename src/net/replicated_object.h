// Objects a session publishes to its peers: each carries a version that its
// owner raises on every change and codes itself into a data packet's entries.
#pragma once

#include <cstdint>

#include "foundation/ref_object.h"

class CNetWriter;
class CNetReader;

class CReplicatedObject : public CSharedObject {
public:
    CReplicatedObject() = default;
    // A copy is a new object: it keeps the version but takes its own serial.
    CReplicatedObject(const CReplicatedObject& other) : CSharedObject(other), version_(other.version_) {}
    CReplicatedObject& operator=(const CReplicatedObject& other) {
        version_ = other.version_;
        return *this;
    }

    // New objects start at version 1.
    std::int64_t GetVersion() const { return version_; }
    void MarkChanged() { ++version_; }
    void SetVersion(std::int64_t version) { version_ = version; }

    // Appends the object's own encoding; at most kMaxObjectEncoding bytes, or
    // the object is not published.
    virtual void Write(CNetWriter& out) const = 0;
    // Replaces the content from that encoding. A reader that ran past the end
    // is noticed by the caller.
    virtual void Read(CNetReader& in) = 0;

    // The order of replicas and received objects: taken at first publication
    // or creation by a link, never the object's address.
    std::uint64_t GetSerial() const { return serial_; }
    std::uint64_t EnsureSerial();

private:
    std::int64_t version_ = 1;
    std::uint64_t serial_ = 0;
};
