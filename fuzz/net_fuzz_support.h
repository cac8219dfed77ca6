// Pieces the network fuzz targets share: a port that records sends and
// delivers nothing on its own, and two replicated types.
#pragma once

#include <cstdint>
#include <vector>

#include "net/link_sessions.h"
#include "net/net_cursor.h"

namespace netfuzz {

class CQuietPort : public IDatagramPort {
public:
    bool SendTo(const CNetAddress&, const std::uint8_t*, std::size_t size) override {
        if (size > 2048)
            __builtin_trap(); // nothing the sessions send may exceed a datagram's size
        ++sent;
        return true;
    }
    CUdpSocket::ReceiveResult Receive(CNetAddress&, std::vector<std::uint8_t>&) override {
        return CUdpSocket::ReceiveResult::kNone;
    }
    bool IsLanAddress(const CNetAddress& address) override { return address.GetByte(0) == 10; }
    int sent = 0;
};

// A value and a length-prefixed blob of at most 100 bytes.
class CBlobObject : public CReplicatedObject {
public:
    void Clear() override { blob.clear(); }
    CSharedObject* Clone() const override { return new CBlobObject(*this); }
    void Write(CNetWriter& out) const override {
        out.WriteInt32(value);
        out.WriteUInt8(static_cast<std::uint8_t>(blob.size()));
        out.WriteBytes(blob.data(), blob.size());
    }
    void Read(CNetReader& in) override {
        value = in.ReadInt32();
        std::uint8_t n = in.ReadUInt8();
        if (n > 100) {
            in.SetError();
            return;
        }
        blob.resize(n);
        in.ReadBytes(blob.data(), n);
    }
    std::int32_t value = 0;
    std::vector<std::uint8_t> blob;
};

// A value and a reference.
class CRefObject2 : public CReplicatedObject {
public:
    void Clear() override { target.Release(); }
    CSharedObject* Clone() const override {
        auto* copy = new CRefObject2;
        copy->target.Assign(target.GetRaw());
        return copy;
    }
    void Write(CNetWriter& out) const override {
        out.WriteInt32(value);
        CNetLink::Current()->WriteObjectRef(out, target.Get());
    }
    void Read(CNetReader& in) override {
        value = in.ReadInt32();
        target.Assign(CNetLink::Current()->ReadObjectRef(in));
    }
    std::int32_t value = 0;
    TRefHandle<CReplicatedObject> target;
};

inline void RegisterTypes(CNetSession& session) {
    session.RegisterType(1, [] { return new CBlobObject; });
    session.RegisterType(2, [] { return new CRefObject2; });
}

} // namespace netfuzz
