// A multiplayer client's side of the lobby: it publishes its profile, timed
// requests and chat lines, file requests and its trade offer, and mirrors what
// the hosting lobby publishes (players, chat and system lines, the open zone,
// the campaign's objects, offered files, party notices, offers and pairs).
// Offered files are assembled from their chunks and written to the maps
// folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/link_sessions.h"
#include "net/lobby_objects.h"

// What the client lobby tells the game and its screens.
class IClientLobbyHost {
public:
    virtual ~IClientLobbyHost() = default;
    virtual void OnConnected() = 0;
    // 1: the player list changed; 0: an entry changed.
    virtual void OnPlayerListChanged(int what) = 0;
    virtual void AddChatLine(const std::string& text) = 0;
    // The host path of the maps folder downloaded files go to.
    virtual std::string GetMapsFolder() = 0;
    virtual bool RunsServerSession() = 0;
    virtual void LoadCampaignData(const std::string& quest) = 0;
    // A quest action was offered (true) or withdrawn (false).
    virtual void OnQuestAction(const std::string& action, bool offered) = 0;
    virtual void RebuildConstructionState() = 0;
    // Party notices wait until the game can take them: a briefing zone, a
    // loaded zone and a logged-in player 0. A host that answers false keeps
    // them waiting.
    virtual bool CanApplyPartyNotices() { return false; }
    virtual void ApplyPartyNotice(std::int32_t /*kind*/, std::int32_t /*value*/,
                                  const std::string& /*text*/) {}
};

class CParty;

// One accepted state of an exchange: copies of the offered party, the
// partner's party and the accepting player's party.
class ITradeSnapshot {
public:
    virtual ~ITradeSnapshot() = default;
};

// The two parties of an exchange between players. They are kept by the
// library that knows parties and items; the session sees only item blocks.
class ILobbyTradeParties {
public:
    virtual ~ILobbyTradeParties() = default;
    virtual std::int32_t GetOfferedMoney() = 0;
    // One block per item of the offered party's inventory, in order.
    virtual std::vector<std::vector<std::uint8_t>> EncodeOfferedItems() = 0;
    // The partner party becomes the money and the items of the blocks; false,
    // the partner party as it was, when a block cannot be read.
    virtual bool RebuildPartnerParty(std::int32_t money,
                                     const std::vector<std::vector<std::uint8_t>>& blocks) = 0;
    // Both parties become empty, variables included.
    virtual void ClearParties() = 0;
    virtual std::unique_ptr<ITradeSnapshot> TakeSnapshot(const CParty* caller) = 0;
    // Hands an accepted state to the exchange, which moves the goods.
    virtual void PerformExchange(ITradeSnapshot& snapshot) = 0;
};

class CGameClientSession : public CNetClientSession {
public:
    static constexpr float kTimedSeconds = 60.0f;
    // Downloaded files are bounded like the files a lobby offers.
    static constexpr std::int64_t kMaxFileBytes = 65535LL * kFileChunkBytes;
    // Bytes of the files asked for at once; further files are asked for
    // once earlier ones are written.
    static constexpr std::int64_t kMaxAssemblyBytes = 64LL << 20;

    explicit CGameClientSession(IClientLobbyHost& host);
    ~CGameClientSession() override;

    CNetClientProfile& GetProfile() { return *profile_.Get(); }
    // Codes 2 and 3 (kick, ban) lose surrounding double quotes.
    void PostRequest(std::int32_t code, const std::string& text);
    void PostTimed(CNetObject* object, float seconds);
    std::size_t GetTimedCount() const { return timed_.size(); }

    // The master server's answer; false when it is ignored.
    bool ReadMasterList(const std::vector<std::uint8_t>& answer);
    // The part of the announced answer received, 0..1; 0 while the length
    // has not arrived or is 0.
    static float MasterListProgress(const std::vector<std::uint8_t>& received);

    CSessionInfo* NewSessionInfo() override;
    void CollectReplicated(CNetLink& link, ReplicatedList& out) override;
    void Update(double dt) override;

    const std::vector<TRefHandle<CNetPlayerEntry>>& GetPlayerEntries() const { return entries_; }
    const std::vector<TRefHandle<CNetTextLine>>& GetTextLines() const { return lines_; }
    const std::vector<TRefHandle<CNetStateNote>>& GetFileNotes() const { return notes_; }
    std::size_t GetFileRequestCount() const { return requests_.size(); }
    CNetPlayerEntry* GetOwnEntry() const;
    CNetTextPair* GetOpenZone() const { return openZone_.Get(); }
    CNetStateText* GetCampaignData() const { return quest_.Get(); }
    // The quest actions (open briefings) and campaign variables the server
    // replicates, in arrival order.
    const std::vector<TRefHandle<CNetStateName>>& GetQuestActions() const { return actions_; }
    const std::vector<TRefHandle<CNetStateCounter>>& GetCampaignVariables() const { return counters_; }
    const std::vector<TRefHandle<CNetStateEntry>>& GetPartyNotices() const { return notices_; }
    CNetTradePair* GetTradePair() const { return pair_.Get(); }
    // The own trade offer: made from the own entry to the partner (nothing
    // while the own entry is unknown), withdrawn, and the partner's offer.
    void CreateTradeOffer(CNetPlayerEntry* partner);
    void DropTradeOffer();
    CNetTradeOffer* GetOwnOffer() const { return ownOffer_.Get(); }
    CNetTradeOffer* FindPartnerOffer() const;

    // The exchange's parties; without them an offer carries nothing and
    // nothing can be accepted.
    void SetTradeParties(ILobbyTradeParties* parties) { parties_ = parties; }
    // Makes the own offer carry the offered party: its money and one item
    // block per item (an unchanged block keeps its object). Each change
    // raises the own version and withdraws the acceptance.
    void UpdateTradeOffer();
    // Rebuilds the partner party once every item block of the partner's
    // offer has arrived and reads.
    void RebuildPartnerParty();
    // Accepts the partner's current offer: the snapshot of the accepted
    // versions, or none without a partner offer, while the partner party
    // does not show that offer, or while the own offer cannot carry the
    // offered party. The snapshot stays the session's, valid until the
    // snapshots are forgotten (a newer partner version, a new pair, the end).
    ITradeSnapshot* AcceptTrade(const CParty* caller);
    CNetTradeOffer* WithdrawAcceptance();
    std::size_t GetSnapshotCount() const { return snapshots_.size(); }
    // True while the partner party shows the partner's current offer.
    bool IsPartnerPartyCurrent() const;

    // Files written so far (names), for the lobby's messages.
    const std::vector<std::string>& GetWrittenFiles() const { return written_; }

protected:
    void OnConnected() override;

private:
    void RegisterHandlers();
    void OnChunk(CNetObjectData& chunk);
    void WithdrawRequestsFor(const CNetStateNote* note);
    void OnPartnerChanged();
    void OnPairCreated(CNetTradePair& pair);
    void CompleteExchange(CNetTradePair& pair);
    void EndExchange();
    void ApplyPartyNotices();

    struct Snapshot {
        std::int32_t partnerVersion = 0;
        std::int32_t ownVersion = 0;
        std::unique_ptr<ITradeSnapshot> parties;
    };

    IClientLobbyHost& host_;
    std::vector<TRefHandle<CNetPlayerEntry>> entries_;
    std::vector<TRefHandle<CNetTextLine>> lines_;
    std::vector<TRefHandle<CNetStateNote>> notes_;
    std::vector<TRefHandle<CNetObjectData>> chunks_;
    std::vector<TRefElement<CNetObjectChoice>> requests_;
    TRefHandle<CNetTextPair> openZone_;
    TRefHandle<CNetObjectRef> ownEntry_;
    TRefHandle<CNetStateText> quest_;
    std::vector<TRefHandle<CNetStateName>> actions_;
    std::vector<TRefHandle<CNetStateCounter>> counters_;
    TRefElement<CNetClientProfile> profile_;
    std::vector<std::pair<float, TRefElement<CNetObject>>> timed_;
    std::vector<TRefHandle<CNetStateEntry>> notices_;
    TRefElement<CNetTradeOffer> ownOffer_;
    std::vector<TRefHandle<CNetTradeOffer>> offers_;
    TRefHandle<CNetTradePair> pair_;
    ILobbyTradeParties* parties_ = nullptr;
    std::vector<Snapshot> snapshots_;
    // The partner offer (serial) and version the partner party was built from.
    std::uint64_t partnerBuiltSerial_ = 0;
    std::int32_t partnerBuiltVersion_ = -1;
    // False while an item of the offered party could not go into the offer.
    bool ownOfferWhole_ = true;
    std::vector<std::string> written_;
    // Files being put together from their chunks, by the note's serial: the
    // note's size and count when started, the bytes and which chunks came.
    struct Assembly {
        std::int32_t size = 0;
        std::uint16_t count = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<bool> arrived;
        std::size_t distinct = 0;
    };
    std::map<std::uint64_t, Assembly> assemblies_;
    std::int64_t assemblyBytes_ = 0;
    void ForgetAssembly(std::uint64_t serial);
    // Asks for every offered file that is missing (or only `only`), within
    // kMaxAssemblyBytes.
    void RequestWaitingFiles(CNetStateNote* only = nullptr);
    // Notes (serials) never to ask for: no plain name, or the file was there.
    std::set<std::uint64_t> settledNotes_;
};
