// Shared pieces of the network tests: a captured network log, a recording
// datagram port, a seeded shim that drops, copies and holds back datagrams on
// their way to the real socket, two replicated test types, and sessions that
// publish a list of objects to every peer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/link_sessions.h"
#include "net/net_cursor.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "net/shim_port.h"

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

// Sends the network log into a string for the test's lifetime.
class LogCapture {
public:
    LogCapture() { SetNetLog(&out_); }
    ~LogCapture() { SetNetLog(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Has(const std::string& line) const {
        auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : Lines())
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    void Clear() { out_.str(""); }

private:
    std::ostringstream out_;
};

// Entropy that tests can predict.
class FixedEntropy {
public:
    explicit FixedEntropy(std::uint32_t first) : next_(first) {
        SetNetEntropySource([this] { return next_++; });
    }
    ~FixedEntropy() { SetNetEntropySource(nullptr); }
    FixedEntropy(const FixedEntropy&) = delete;
    FixedEntropy& operator=(const FixedEntropy&) = delete;

private:
    std::uint32_t next_;
};

inline CNetAddress Peer(int last, int port = 8888) {
    return CNetAddress::FromParts(10, 0, 0, static_cast<std::uint8_t>(last),
                                  static_cast<std::uint16_t>(port));
}

inline CNetAddress Loopback(int port) {
    return CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port));
}

// Records what a session sends and hands it queued datagrams.
class RecordingPort : public IDatagramPort {
public:
    struct Sent {
        CNetAddress to;
        Bytes bytes;
    };
    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        sent.push_back({address, Bytes(data, data + size)});
        return acceptSends;
    }
    CUdpSocket::ReceiveResult Receive(CNetAddress& from, Bytes& datagram) override {
        if (incoming.empty())
            return CUdpSocket::ReceiveResult::kNone;
        from = incoming.front().to;
        datagram = incoming.front().bytes;
        incoming.pop_front();
        ++received;
        return CUdpSocket::ReceiveResult::kDatagram;
    }
    bool IsLanAddress(const CNetAddress& address) override { return lan || address.IsLoopback(); }

    void Queue(const CNetAddress& from, const Bytes& bytes) { incoming.push_back({from, bytes}); }

    std::vector<Sent> sent;
    std::deque<Sent> incoming;
    int received = 0;
    bool acceptSends = true;
    bool lan = true;
};

// Between a session and its real socket: each outgoing datagram is dropped,
// copied or held back for a few later sends, as a seeded generator decides.
using ShimPort = CShimDatagramPort;

// A real UDP port on 127.0.0.1 at a port the system picks.
inline std::unique_ptr<CUdpDatagramPort> OpenLoopbackPort(int& port) {
    auto real = std::make_unique<CUdpDatagramPort>([] { return std::optional<CNetAddress>(); });
    EXPECT_TRUE(real->GetSocket().OpenLoopback(0));
    port = real->GetSocket().GetLocalPort();
    return real;
}

// Type 1: a value and up to 200 bytes, no references.
class CPlainObject : public CReplicatedObject {
public:
    static constexpr std::uint8_t kType = 1;
    void Clear() override {
        value = 0;
        blob.clear();
    }
    CSharedObject* Clone() const override {
        auto* copy = new CPlainObject;
        copy->value = value;
        copy->blob = blob;
        return copy;
    }
    void Write(CNetWriter& out) const override {
        out.WriteInt32(value);
        out.WriteUInt8(static_cast<std::uint8_t>(blob.size()));
        out.WriteBytes(blob.data(), blob.size());
    }
    void Read(CNetReader& in) override {
        value = in.ReadInt32();
        blob.resize(in.ReadUInt8());
        in.ReadBytes(blob.data(), blob.size());
    }
    static Bytes Encode(std::int32_t value, const Bytes& blob) {
        Bytes out;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        out.push_back(static_cast<std::uint8_t>(blob.size()));
        out.insert(out.end(), blob.begin(), blob.end());
        return out;
    }

    std::int32_t value = 0;
    Bytes blob;
};

// Type 2: a value and a reference to another replicated object.
class CLinkedObject : public CReplicatedObject {
public:
    static constexpr std::uint8_t kType = 2;
    CLinkedObject() { ++Live(); }
    ~CLinkedObject() override { --Live(); }
    static int& Live() {
        static int live = 0;
        return live;
    }
    void Clear() override {
        value = 0;
        target.Release();
    }
    CSharedObject* Clone() const override {
        auto* copy = new CLinkedObject;
        copy->value = value;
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

struct HandlerEvent {
    int kind; // CNetSession::HandlerKind
    std::uint8_t type;
    std::int32_t value;
    std::uint64_t serial;
};

// A session that publishes its list to every peer and records its handlers.
template <class Base> class TTestSession : public Base {
public:
    TTestSession() {
        this->RegisterType(CPlainObject::kType, [] { return new CPlainObject; });
        this->RegisterType(CLinkedObject::kType, [] { return new CLinkedObject; });
        for (int kind = 0; kind < 3; ++kind)
            for (std::uint8_t type : {CPlainObject::kType, CLinkedObject::kType})
                this->AddHandler(
                    static_cast<CNetSession::HandlerKind>(kind), type,
                    [this, kind](CNetSession&, CReplicatedObject& object) {
                        events.push_back({kind, this->TypeOf(object), ValueOf(object), object.GetSerial()});
                    });
    }
    ~TTestSession() override { published.clear(); }

    void CollectReplicated(CNetLink&, ReplicatedList& out) override {
        for (auto& [object, priority] : published)
            out.push_back({object.Get(), priority});
    }
    void Publish(CReplicatedObject* object, std::uint8_t priority = 0) {
        published.emplace_back(TRefHandle<CReplicatedObject>(object), priority);
    }
    void Withdraw(CReplicatedObject* object) {
        published.erase(std::remove_if(published.begin(), published.end(),
                                       [&](const auto& p) { return p.first.GetRaw() == object; }),
                        published.end());
    }
    static std::int32_t ValueOf(CReplicatedObject& object) {
        if (auto* plain = dynamic_cast<CPlainObject*>(&object))
            return plain->value;
        if (auto* linked = dynamic_cast<CLinkedObject*>(&object))
            return linked->value;
        return -1;
    }
    using Base::OnData;

    std::vector<std::pair<TRefHandle<CReplicatedObject>, std::uint8_t>> published;
    std::vector<HandlerEvent> events;
};

using TestSession = TTestSession<CNetSession>;
using TestServer = TTestSession<CNetServerSession>;
using TestClient = TTestSession<CNetClientSession>;

// Makes a session held by a handle, as the game holds its sessions.
template <class T> TRefHandle<T> MakeSession() {
    return TRefHandle<T>(new T);
}

} // namespace nettest
