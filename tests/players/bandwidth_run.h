// One player's view of walking units through the server half's object
// update and a real peer link at the internet rate on loopback. The units
// walk on a flat written zone through their real server halves: each plans
// and follows a route to a goal and, once there, is sent to the next one.
// They come into view first; then every tick the server half sends what
// changed, and the client player reads it into copies of the units, whose
// predicted positions are held against the server's. The sessions run on a
// counted clock of 55 ms server ticks, never the wall clock; the goals come
// from a seeded generator. Shared by the bandwidth test and its benchmark,
// so it uses nothing of the test framework.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "foundation/base_manager.h"
#include "mapobjects/map_object_services.h"
#include "net/datagram_port.h"
#include "net/link_sessions.h"
#include "net/message_link.h"
#include "net/net_environment.h"
#include "net/net_session.h"
#include "players/player.h"
#include "players/object_records.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/walking_crowd.h"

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
    std::uint64_t orders = 0;       // goals given to units that had arrived
    std::uint64_t received = 0;     // messages the client read
    std::uint64_t refused = 0;      // messages the client could not read
    int copies = 0;                 // units the client made copies of
    std::size_t largestBacklog = 0; // most stream bytes waiting in the link
    // Largest distance, over the measured ticks and the copies, between
    // where a copy predicts its unit and where the unit was on the server.
    // The client runs on the server's ticks as it hears them: it predicts
    // for the tick of the last update it read, against the server's
    // position in that tick.
    double largestGap = 0.0;
    std::uint64_t gapChecks = 0;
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

class CopyMaker : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "BandwidthCopies"; }
    int GetClassCode() const override { return 905; }
};

// A world as units and map objects see it: which side it is, and its tick.
class ServerWorld : public IUnitWorld, public IMapObjectWorld {
public:
    explicit ServerWorld(bool server = true) : server_(server) {}
    bool IsServerWorld() const override { return server_; }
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

    // The worlds of the server's units and of the client's copies.
    static ServerWorld*& Current() {
        static ServerWorld* world = nullptr;
        return world;
    }
    static ServerWorld*& Client() {
        static ServerWorld* world = nullptr;
        return world;
    }
    static CBaseManager*& ClientManager() {
        static CBaseManager* manager = nullptr;
        return manager;
    }
    static ServerWorld* For(CBaseManager* manager) {
        return manager != nullptr && manager == ClientManager() ? Client() : Current();
    }
    std::int32_t tick = 0;

private:
    bool server_;
};

// The client's copies of the units: made from the creation records, read
// from the updates, each with a client half that holds the route received.
class CopyWorld : public IClientObjectWorld {
public:
    CBaseObject* CreateObject(const ClientObjectCreate& record, CMemoryStream& state) override {
        auto* copy = dynamic_cast<CUnit*>(maker.RegisterInstant(record.header.kind, record.header.key));
        if (!copy)
            return nullptr;
        copy->AddRef();
        // Halves belong to no manager: the world keeps them.
        halves.push_back(std::make_unique<CUnitClientSpecific>());
        CUnitClientSpecific& half = *halves.back();
        half.AddRef();
        half.Init();
        copy->SetUnitHalf(&half);
        copy->ResetStateBaseline();
        if (!copy->ReadState(false, state)) {
            copy->Release();
            return nullptr;
        }
        return copy;
    }
    void AddObject(CBaseObject& object) override { ++copies; (void)object; }
    bool UpdateObject(CBaseObject& object, CMemoryStream& state) override {
        auto* copy = dynamic_cast<CUnit*>(&object);
        return copy && copy->ReadState(true, state);
    }
    void RemoveObject(CBaseObject& object) override { object.SetFlags(object.GetFlags() | 1); }
    void OnUnitNotice(std::int32_t) override {}
    CBaseObject* CreateEffect(std::int32_t, std::int32_t, CMemoryStream&) override { return nullptr; }
    bool UpdateEffect(CBaseObject&, CMemoryStream&) override { return false; }
    void RemoveEffect(CBaseObject&) override {}
    bool GetObjectFlags(std::int32_t, std::int32_t&) override { return false; }
    void SetObjectFlags(std::int32_t, std::int32_t) override {}
    void SetPaused(bool) override {}
    void SetAlarmLevel(std::int32_t) override {}
    void OnCombatMessage(std::int32_t, std::int32_t) override {}
    bool OnUnitEffectEvent(const UnitEffectEvent&, CMemoryStream*) override { return true; }
    bool GetUnitLevel(std::int32_t, int&) override { return false; }
    void ShowNumber(std::int32_t, std::int32_t, int) override {}
    void SelectObject(std::int32_t) override {}
    void SetHighlight(std::int32_t, bool) override {}
    void DeselectAll() override {}

    CopyMaker maker;
    std::vector<std::unique_ptr<CUnitClientSpecific>> halves;
    int copies = 0;
};

// A goal up to 30 cells from where the unit stands, inside the zone's
// middle.
inline Vector3 NextGoal(const Vector3& from, float size, std::mt19937& random) {
    std::uniform_real_distribution<float> step(-30.0f, 30.0f);
    const float x = std::clamp(from.x + step(random), 8.0f, size - 8.0f);
    const float y = std::clamp(from.y + step(random), 8.0f, size - 8.0f);
    return Vector3{x, y, 0.0f};
}

// Runs `units` walking units for `seconds` of server ticks after they came
// into view.
inline Figures Run(int units = 100, int seconds = 60, std::uint32_t seed = 32) {
    Figures figures;
    walking::Crowd crowd("bandwidth", 4, 1);
    const float size = static_cast<float>(crowd.Map().GetWidth()) * 0.5f;
    ServerWorld world(true), clientWorld(false);
    CopyWorld copies;
    ServerWorld::Current() = &world;
    ServerWorld::Client() = &clientWorld;
    ServerWorld::ClientManager() = &copies.maker;
    const UnitWorldLocator oldUnits =
        SetUnitWorldLocator([](CBaseManager* manager) -> IUnitWorld* { return ServerWorld::For(manager); });
    const MapObjectWorldLocator oldObjects = SetMapObjectWorldLocator(
        [](CBaseManager* manager) -> IMapObjectWorld* { return ServerWorld::For(manager); });
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(16.0f, size - 16.0f);

    std::vector<CUnit*> walkers;
    std::vector<CMapObject*> inView;
    for (int i = 0; i < units; ++i) {
        CUnit& unit = crowd.Add(Vector3{place(random), place(random), 0.0f});
        unit.SetName("Walker");
        walking::Crowd::Half(unit).OrderMoveTo(NextGoal(unit.GetPosition(), size, random), i % 3 == 0, false,
                                               kUsualRouteLimit);
        walkers.push_back(&unit);
        inView.push_back(&unit);
    }
    // The orders are planned and the walks begun before the units come into view.
    world.tick = clientWorld.tick = crowd.GetTick() + 1;
    crowd.Tick(true);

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
        // The server tick of each message on its way, and the last one the
        // client read; where the units stood in the ticks since.
        std::deque<std::int32_t> ticksOnTheWay;
        std::int32_t heardTick = -1;
        std::deque<std::pair<std::int32_t, std::vector<Vector3>>> history;
        // The client player reads the server's records into the copies.
        CPlayer clientPlayer;
        clientPlayer.Init();
        CPlayerClient clientHalf;
        clientPlayer.SetHalf(&clientHalf);
        clientHalf.SetObjectWorld(&copies);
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
                clientPlayer.SetLink(clientLink.Get());
            }
            clientLinks.Update(client.Get());
            while (clientLink.Get() && clientLink->HasData() && clientPlayer.GetLink() == clientLink.Get()) {
                if (clientHalf.Receive())
                    ++figures.received;
                else
                    ++figures.refused;
                if (!ticksOnTheWay.empty()) {
                    heardTick = ticksOnTheWay.front();
                    ticksOnTheWay.pop_front();
                }
            }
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
            half.UpdateObjects(inView, world.tick);
            if (half.GetOutgoing().GetSize() > 0)
                ticksOnTheWay.push_back(world.tick);
            figures.connected = half.Flush();
            for (int i = 0; i < 4000 && figures.connected && net->GetOutgoingSize() > 0; ++i)
                step();
            figures.connected = figures.connected && net->GetOutgoingSize() == 0;
        }

        const int ticks = static_cast<int>(seconds / kTickSeconds + 0.5);
        for (int t = 0; t < ticks && figures.connected; ++t) {
            world.tick = clientWorld.tick = crowd.GetTick() + 1;
            crowd.Tick(true);
            for (std::size_t i = 0; i < walkers.size(); ++i)
                if (crowd.IsIdle(i)) {
                    crowd.Half(i).OrderMoveTo(NextGoal(walkers[i]->GetPosition(), size, random), i % 3 == 0,
                                              false, kUsualRouteLimit);
                    ++figures.orders;
                }
            half.UpdateObjects(inView, world.tick);
            figures.rawBytes += static_cast<std::uint64_t>(half.GetOutgoing().GetSize());
            const std::size_t before = net->GetOutgoingSize();
            if (half.GetOutgoing().GetSize() > 0)
                ticksOnTheWay.push_back(world.tick);
            if (!half.Flush())
                break;
            std::vector<Vector3> positions;
            for (CUnit* unit : walkers)
                positions.push_back(unit->GetPosition());
            history.emplace_back(world.tick, std::move(positions));
            figures.streamBytes += net->GetOutgoingSize() - before;
            figures.largestBacklog = std::max(figures.largestBacklog, net->GetOutgoingSize());
            step();
            figures.largestBacklog = std::max(figures.largestBacklog, net->GetOutgoingSize());
            ++figures.ticks;
            // Where each copy puts its unit in the tick the client heard last,
            // against the server in that tick.
            while (!history.empty() && history.front().first < heardTick)
                history.pop_front();
            if (history.empty() || history.front().first != heardTick)
                continue;
            for (std::size_t i = 0; i < walkers.size(); ++i) {
                const auto at = clientPlayer.GetObjectTable().find(walkers[i]->GetKey());
                auto* copy = at == clientPlayer.GetObjectTable().end() ? nullptr : dynamic_cast<CUnit*>(at->second);
                if (!copy)
                    continue;
                const Vector3 predicted = copy->PredictPosition(static_cast<float>(heardTick));
                const Vector3& actual = history.front().second[i];
                figures.largestGap = std::max(
                    figures.largestGap, std::hypot(double(predicted.x - actual.x), double(predicted.y - actual.y)));
                ++figures.gapChecks;
            }
        }
        figures.copies = copies.copies;
        figures.linkAlive = figures.connected && serverLink.Get() && serverLink->IsConnected();

        player.SetHalf(nullptr);
        player.SetLink(nullptr);
        for (auto& [key, copy] : clientPlayer.GetObjectTable())
            if (copy) {
                copy->Release();
                copy->Done();
            }
        clientPlayer.GetObjectTable().clear();
        clientPlayer.SetHalf(nullptr);
        clientPlayer.SetLink(nullptr);
        if (clientLink.Get())
            clientLink->Close();
        GlobalServerSession().Assign(previousServer.Get());
    }

    crowd.Clear();
    SetMapObjectWorldLocator(oldObjects);
    SetUnitWorldLocator(oldUnits);
    ServerWorld::Current() = nullptr;
    ServerWorld::Client() = nullptr;
    ServerWorld::ClientManager() = nullptr;
    return figures;
}

} // namespace bandwidth
