// One player's view of walking units through the server half's object
// update and a real peer link at the internet rate on loopback: the units
// come into view first, then each takes a new route every 40 ticks and marks
// what a walking unit marks (route and motion, moving flag, animation). The
// sessions run on a counted clock of 55 ms server ticks, never the wall
// clock; the routes come from a seeded generator. Shared by the bandwidth
// test and its benchmark, so it uses nothing of the test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ai/route.h"
#include "foundation/base_manager.h"
#include "mapobjects/map_object_services.h"
#include "net/datagram_port.h"
#include "net/link_sessions.h"
#include "net/message_link.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "players/player.h"
#include "players/player_server.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_halves.h"

namespace bandwidth {

constexpr double kTickSeconds = 0.055;
constexpr int kRouteTicks = 40;
// 10 packets a second, each with a stream block of up to 204 bytes.
constexpr double kStreamBytesPerSecond = 2040.0;

struct Figures {
    bool connected = false;         // the link came up and the views went out
    bool linkAlive = false;         // it was still up at the end
    int ticks = 0;                  // measured server ticks
    std::uint64_t streamBytes = 0;  // squeezed messages and frame headers
    std::uint64_t rawBytes = 0;     // the records before squeezing
    std::uint64_t updates = 0;      // object updates sent
    std::uint64_t received = 0;     // messages the client took
    std::size_t largestBacklog = 0; // most stream bytes waiting in the link
    double BytesPerSecond() const {
        return ticks ? static_cast<double>(streamBytes) / (ticks * kTickSeconds) : 0;
    }
};

// The loopback address counts as the internet, so both ends take its rate.
class InternetPort : public IDatagramPort {
public:
    InternetPort() : port_(std::make_unique<CUdpDatagramPort>()) {}
    bool Open() { return port_->GetSocket().OpenLoopback(0); }
    int GetLocalPort() { return port_->GetSocket().GetLocalPort(); }
    bool SendTo(const CNetAddress& address, const std::uint8_t* data, std::size_t size) override {
        return port_->SendTo(address, data, size);
    }
    CUdpSocket::ReceiveResult Receive(CNetAddress& from, std::vector<std::uint8_t>& datagram) override {
        return port_->Receive(from, datagram);
    }
    bool IsLanAddress(const CNetAddress&) override { return false; }

private:
    std::unique_ptr<CUdpDatagramPort> port_;
};

// The server half of a walking unit: the route it follows.
class RouteHalf : public CUnitSpecific {
public:
    RouteHalf() { type_ = kHalfKind; }
    const char* GetClassName() const override { return "RouteHalf"; }
    int GetClassCode() const override { return 62; }
    CRoute* GetRoute() override { return &route; }
    int GetConsiderLevel() override { return 0; }
    int SelectWeapon(int) override { return 1; }
    bool PutOnArmor(std::uint32_t) override { return true; }
    bool TakeOffArmor(int) override { return true; }
    bool WearsOuterArmor() override { return false; }
    bool WearsBodyArmor() override { return false; }
    int GetCombatParams(CombatParams& out) override {
        out = CombatParams{};
        return 0;
    }
    CRoute route;
};

class UnitMaker : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "BandwidthUnits"; }
    int GetClassCode() const override { return 904; }
};

// The server world as units and map objects see it: its tick.
class ServerWorld : public IUnitWorld, public IMapObjectWorld {
public:
    bool IsServerWorld() const override { return true; }
    IUnitItem* FindItem(std::int32_t) override { return nullptr; }
    IUnitPlayer* FindPlayerByNumber(std::int32_t) override { return nullptr; }
    IUnitPlayer* GetLocalPlayer() override { return nullptr; }
    bool TakesForeignUnits() const override { return false; }
    bool HasAIMap() const override { return false; }
    bool IsLayerOpen(int, const Vector3&) override { return true; }
    float GetWaterSurfaceHeight(float, float) override { return 0; }
    std::int32_t GetCurrentTick() const override { return tick; }
    float GetGroundHeight(float, float) override { return 0; }
    void MoveObject(CMapObject&, const Vector3&) override {}
    CFigureManager* GetFigureManager() override { return nullptr; }

    static ServerWorld*& Current() {
        static ServerWorld* world = nullptr;
        return world;
    }
    std::int32_t tick = 0;
};

// Gives a unit a new route from where it stands: a standing start and a few
// motion points within 40 cells, then what a unit that starts to walk marks.
inline void NewRoute(CUnit& unit, RouteHalf& half, std::int32_t tick, std::mt19937& random) {
    std::uniform_int_distribution<int> cell(-40, 40);
    std::uniform_int_distribution<int> count(3, 6);
    const float x = static_cast<float>(cell(random)) + 0.5f, y = static_cast<float>(cell(random)) + 0.5f;
    half.route.Clear();
    half.route.SetStanding(Vector3{x, y, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, tick);
    PathPoint p;
    p.x = static_cast<std::int16_t>(x);
    p.y = static_cast<std::int16_t>(y);
    const int points = count(random);
    for (int i = 0; i < points; ++i) {
        p.x = static_cast<std::int16_t>(p.x + cell(random) / 8);
        p.y = static_cast<std::int16_t>(p.y + cell(random) / 8);
        p.speed = 512;
        half.route.GetMotionPoints().PushTail(p);
    }
    half.route.SetMoveTarget(p.x + 0.5f, p.y + 0.5f);
    unit.RebuildMotionPlan();
    unit.SetMoving(true);
    unit.SetAnimationState(3, 4, tick, 0);
}

// Runs `units` walking units for `seconds` of server ticks after they came
// into view.
inline Figures Run(int units = 100, int seconds = 60, std::uint32_t seed = 32) {
    Figures figures;
    ServerWorld world;
    ServerWorld::Current() = &world;
    const UnitWorldLocator oldUnits =
        SetUnitWorldLocator([](CBaseManager*) -> IUnitWorld* { return ServerWorld::Current(); });
    const MapObjectWorldLocator oldObjects =
        SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return ServerWorld::Current(); });
    std::mt19937 random(seed);

    UnitMaker maker;
    std::vector<std::unique_ptr<RouteHalf>> halves;
    std::vector<CUnit*> walkers;
    std::vector<CMapObject*> inView;
    for (int i = 0; i < units; ++i) {
        auto* unit = static_cast<CUnit*>(maker.RegisterInstant(50, -1));
        unit->AddRef();
        halves.push_back(std::make_unique<RouteHalf>());
        halves.back()->AddRef();
        unit->SetUnitHalf(halves.back().get());
        unit->SetName("Walker");
        NewRoute(*unit, *halves.back(), 0, random);
        unit->ResetStateBaseline();
        walkers.push_back(unit);
        inView.push_back(unit);
    }

    {
        // The server and client sessions on loopback, at the internet rate.
        TRefHandle<CNetServerSession> server(new CNetServerSession);
        TRefHandle<CNetClientSession> client(new CNetClientSession);
        auto serverPort = std::make_unique<InternetPort>();
        auto clientPort = std::make_unique<InternetPort>();
        const bool open = serverPort->Open() && clientPort->Open();
        const int port = open ? serverPort->GetLocalPort() : 0;
        server->SetProtocolMagic(0x4D564257);
        client->SetProtocolMagic(0x4D564257);
        server->SetPort(std::move(serverPort));
        client->SetPort(std::move(clientPort));
        TRefHandle<CNetSession> previousServer;
        previousServer.Assign(GlobalServerSession().Get());
        GlobalServerSession().Assign(server.Get());
        if (open)
            client->Connect(CNetAddress::FromParts(127, 0, 0, 1, static_cast<std::uint16_t>(port)), {});

        CNetLinkFactory serverLinks, clientLinks;
        TRefHandle<CRemoteLink> clientLink;
        TRefHandle<CMessageLink> serverLink;
        CMemoryStream message;
        auto step = [&] {
            server->Update(kTickSeconds);
            serverLinks.Update(server.Get());
            client->Update(kTickSeconds);
            if (!clientLink.Get() && client->GetServerLink()) {
                clientLink.Assign(clientLinks.ConnectToServer(client->GetServerLink()).Get());
                // The client speaks first: the server makes its link then.
                CMemoryStream hello;
                hello.WriteUInt8(0);
                clientLink->Send(hello);
            }
            clientLinks.Update(client.Get());
            while (clientLink.Get() && clientLink->HasData() && clientLink->Receive(message))
                ++figures.received;
        };
        for (int i = 0; i < 400 && open && !serverLink.Get(); ++i) {
            step();
            std::vector<TRefHandle<CMessageLink>> fresh;
            serverLinks.TakeNewLinks(fresh);
            if (!fresh.empty())
                serverLink.Assign(fresh.front().Get());
        }

        CPlayer player;
        player.Init();
        CPlayerServer half;
        player.SetHalf(&half);
        CNetLink* net = nullptr;
        if (auto* remote = dynamic_cast<CRemoteLink*>(serverLink.Get()))
            net = remote->GetNetLink();
        if (net) {
            player.SetLink(serverLink.Get());
            // The units come into view; their creations drain before the count.
            world.tick = 1;
            half.UpdateObjects(inView, world.tick);
            figures.connected = half.Flush();
            for (int i = 0; i < 4000 && figures.connected && net->GetOutgoingSize() > 0; ++i)
                step();
            figures.connected = figures.connected && net->GetOutgoingSize() == 0;
        }

        const int ticks = static_cast<int>(seconds / kTickSeconds + 0.5);
        for (int t = 0; t < ticks && figures.connected; ++t) {
            world.tick = 2 + t;
            for (int i = 0; i < units; ++i)
                if ((world.tick + i) % kRouteTicks == 0) {
                    NewRoute(*walkers[static_cast<std::size_t>(i)], *halves[static_cast<std::size_t>(i)],
                             world.tick, random);
                    ++figures.updates;
                }
            half.UpdateObjects(inView, world.tick);
            figures.rawBytes += static_cast<std::uint64_t>(half.GetOutgoing().GetSize());
            const std::size_t before = net->GetOutgoingSize();
            if (!half.Flush())
                break;
            figures.streamBytes += net->GetOutgoingSize() - before;
            figures.largestBacklog = std::max(figures.largestBacklog, net->GetOutgoingSize());
            step();
            figures.largestBacklog = std::max(figures.largestBacklog, net->GetOutgoingSize());
            ++figures.ticks;
        }
        figures.linkAlive = figures.connected && serverLink.Get() && serverLink->IsConnected();

        player.SetHalf(nullptr);
        player.SetLink(nullptr);
        if (clientLink.Get())
            clientLink->Close();
        GlobalServerSession().Assign(previousServer.Get());
    }

    for (CUnit* unit : walkers) {
        unit->Release();
        unit->Done();
    }
    SetMapObjectWorldLocator(oldObjects);
    SetUnitWorldLocator(oldUnits);
    ServerWorld::Current() = nullptr;
    return figures;
}

} // namespace bandwidth
