// Object, effect and unit records as a server may send them, read by the
// client half against a client world whose copies are real map objects
// reading their state streams. The input is a run of plain messages
// ([uint16 length][records] each), squeezed here with one codec as the
// server's would be, so creates, updates and deletes can follow each other.
// Nothing may crash, and after every message that was read whole the
// player's tables hold exactly the copies and effects the world made and did
// not drop.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/lz_codec.h"
#include "map_object_kinds.h"
#include "net/message_link.h"
#include "players/object_records.h"
#include "players/player_client.h"
#include "writers/game_message_writer.h"

namespace {

class Effect : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CFuzzEffect"; }
    int GetClassCode() const override { return 904; }
};

class ObjectWorld : public IClientObjectWorld {
public:
    ~ObjectWorld() override {
        for (auto& entry : live)
            Drop(*entry.second);
    }
    CBaseObject* CreateObject(const ClientObjectCreate& r, CMemoryStream& state) override {
        if (r.header.key < 0 || (r.header.kind & 0xFF) == 0xEE)
            return nullptr;
        auto* copy = static_cast<CMapObject*>(stones.RegisterInstant(r.header.kind, r.header.key));
        if (!copy)
            return nullptr;
        copy->AddRef();
        halves.push_back(std::make_unique<fuzzobjects::ClientHalf>());
        halves.back()->AddRef();
        copy->SetMapHalf(halves.back().get());
        copy->ResetStateBaseline();
        if (!copy->ReadState(false, state)) {
            Drop(*copy);
            return nullptr;
        }
        return copy;
    }
    void AddObject(CBaseObject& object) override {
        object.AddRef();
        live[object.GetKey()] = static_cast<CMapObject*>(&object);
    }
    bool UpdateObject(CBaseObject& object, CMemoryStream& state) override {
        return static_cast<CMapObject&>(object).ReadState(true, state);
    }
    void RemoveObject(CBaseObject& object) override {
        const auto at = live.find(object.GetKey());
        if (at == live.end() || at->second != &object)
            __builtin_trap();
        live.erase(at);
        Drop(static_cast<CMapObject&>(object));
    }
    void OnUnitNotice(std::int32_t) override {}
    CBaseObject* CreateEffect(std::int32_t classCode, std::int32_t, CMemoryStream& state) override {
        if (classCode < 0 || state.GetSize() > 100000)
            return nullptr;
        effects.push_back(std::make_unique<Effect>());
        effects.back()->AddRef();
        ++liveEffects;
        return effects.back().get();
    }
    bool UpdateEffect(CBaseObject&, CMemoryStream& state) override { return state.GetSize() % 7 != 3; }
    void RemoveEffect(CBaseObject&) override { --liveEffects; }
    bool GetObjectFlags(std::int32_t key, std::int32_t& flags) override {
        const auto at = live.find(key);
        if (at == live.end())
            return false;
        flags = at->second->GetFlags();
        return true;
    }
    void SetObjectFlags(std::int32_t key, std::int32_t flags) override {
        const auto at = live.find(key);
        if (at == live.end())
            __builtin_trap();
        at->second->SetFlags(flags);
    }
    void SetPaused(bool) override {}
    void SetAlarmLevel(std::int32_t) override {}
    void OnCombatMessage(std::int32_t, std::int32_t) override {}
    bool OnUnitEffectEvent(const UnitEffectEvent& feedback, CMemoryStream* plan) override {
        if ((feedback.kind == objrec::kEffectEventWithoutPlan) != (plan == nullptr))
            __builtin_trap();
        if (!plan)
            return true;
        CDeltaStateBlock block;
        block.BeginRead(false, plan);
        std::uint8_t bytes[64];
        const bool read = block.Read(bytes, sizeof bytes);
        block.Finish();
        return read;
    }
    bool GetUnitLevel(std::int32_t key, int& level) override {
        level = key & 0xFF;
        return key >= 0;
    }
    void ShowNumber(std::int32_t, std::int32_t, int) override {}
    void SelectObject(std::int32_t) override {}
    void SetHighlight(std::int32_t, bool) override {}
    void DeselectAll() override {}

    void Drop(CMapObject& copy) {
        copy.SetMapHalf(nullptr);
        copy.Release();
    }

    fuzzobjects::Stones stones;
    std::vector<std::unique_ptr<fuzzobjects::ClientHalf>> halves;
    std::vector<std::unique_ptr<Effect>> effects;
    std::map<std::int32_t, CMapObject*> live;
    int liveEffects = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    ObjectWorld objects;
    // Only the object records act here; the others find no client world and
    // are refused like any malformed record.
    CPlayerClient client(nullptr);
    client.SetObjectWorld(&objects);
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> clientEnd = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> serverEnds;
    factory.TakeNewLinks(serverEnds);
    {
        CPlayer player;
        player.Init();
        player.SetHalf(&client);
        player.SetLink(clientEnd.Get());
        CLzCodec codec;
        std::size_t at = 0;
        while (at + 2 <= size) {
            const std::size_t n = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
            at += 2;
            const std::size_t take = n < size - at ? n : size - at;
            const gamemsgwriter::Bytes records(data + at, data + at + take);
            at += take;
            const gamemsgwriter::Bytes squeezed = gamemsgwriter::Squeeze(records, codec);
            CMemoryStream message;
            if (!squeezed.empty())
                message.Write(squeezed.data(), static_cast<int>(squeezed.size()));
            if (!serverEnds[0]->Send(message))
                break;
            // A malformed message closes the link, which empties the
            // player's tables; the client world's copies go with the world.
            if (!client.Receive())
                break;
            if (player.GetObjectTable().size() != objects.live.size() ||
                static_cast<int>(player.GetEffectTable().size()) != objects.liveEffects)
                __builtin_trap();
            for (const auto& entry : player.GetObjectTable()) {
                const auto found = objects.live.find(entry.first);
                if (found == objects.live.end() || found->second != entry.second)
                    __builtin_trap();
            }
        }
        player.ClearTables();
        player.SetHalf(nullptr);
    }
    return 0;
}
