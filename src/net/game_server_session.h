// The lobby of a multiplayer game on the hosting side: players and their
// leader, the chat panel with the lobby's system lines, kick and ban, logins
// with password and ban checks, session descriptions for searches and the
// announcement to a master server. Everything the lobby publishes goes to the
// peers as replicated lobby objects.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/link_sessions.h"
#include "net/lobby_objects.h"

// What the lobby needs of the game above it: the event texts of the
// interface, the game flow's zone choice and quest text, whether this process
// runs its own client session (and at which address), and the master host
// setting.
class ILobbyHost {
public:
    virtual ~ILobbyHost() = default;
    // The text of an event code's key, formatted with the argument when given.
    virtual std::string FormatNetworkEvent(int code, const std::string* argument) = 0;
    virtual void SelectZone(const std::string& zone) = 0;
    virtual std::string BuildQuestText(const std::string& quest) = 0;
    // True with the address this process's own client session logs in from,
    // while it runs one.
    virtual bool GetOwnClientAddress(CNetAddress& address) = 0;
    // "host:port" or empty (no announcements).
    virtual std::string GetMasterHost() = 0;

    // The campaign: the game flow's quest files and choices, and the quest
    // database's briefing records.
    struct QuestBriefing {
        float exp = 0;
        float money = 0;
        std::vector<std::string> giveItems;
        std::vector<std::string> giveQuests;
    };
    virtual void ForgetQuestFiles() = 0;
    virtual std::vector<std::string> ListQuestChoices(int gameType, const std::string& currentQuest) = 0;
    virtual void OfferQuestFile(const std::string& quest) = 0;
    virtual void LoadQuestData(const std::string& quest) = 0;
    virtual bool FindBriefing(const std::string& name, QuestBriefing& out) = 0;
};

enum LobbyEvent : int {
    kEventPlayerConnected = 0,
    kEventPlayerDisconnected = 1,
    kEventPlayerKicked = 2,
    kEventPlayerBanned = 3,
    kEventPlayerLostConnection = 4,
    kEventQuestTaken = 5,
    kEventQuestCanceled = 6,
    kEventQuestCompleted = 7,
    kEventZoneEnabled = 8,
    kEventZoneDisabled = 9,
    kEventTradeRequested = 10,
    kEventTradeCanceled = 11,
    kEventPauseRequested = 12,
};

// One side of an exchange the server is about to complete: the player and
// what the player's offer gives (money and one item block per item).
struct TradeSide {
    CNetPlayerEntry* player = nullptr;
    std::int32_t money = 0;
    std::vector<std::vector<std::uint8_t>> items;
};

// The keeper of the players' parties as the server holds them. Offers come
// from peers, so with a keeper set the server completes a pair only when each
// offer is covered by what its player really has; without one a confirmed
// pair completes on the two acceptances.
class ITradeSettlement {
public:
    virtual ~ITradeSettlement() = default;
    // True when both offers are covered and the goods have been moved
    // between the two players' parties; false, nothing moved, otherwise.
    virtual bool SettleTrade(const TradeSide& first, const TradeSide& second) = 0;
};

// Login refusal reasons.
enum LoginRefusal : std::uint8_t { kRefusedFull = 1, kRefusedBanned = 2, kRefusedPassword = 3 };

// The open zone's address text: the address the broadcast rule takes for
// this host (its first interface address that is up and not loopback;
// 127.0.0.1 when it has none) with the game port.
std::string OpenZoneAddressText(int gamePort, const HostAddressSource& hostSource);

// Names as players see them: "^" with its next character and bytes below 32
// are dropped, and the text is cut to `limit` bytes.
std::string CleanLobbyText(const std::string& text, std::size_t limit);

class CGameServerSession : public CNetServerSession {
public:
    static constexpr std::int32_t kProtocolMagic = static_cast<std::int32_t>(0xDEC0AD07u);
    static constexpr int kDefaultMasterPort = 28004;
    static constexpr float kMasterPeriod = 20.0f;
    static constexpr std::size_t kMaxTextLines = 50;
    static constexpr std::size_t kMaxNameBytes = 31;
    static constexpr std::size_t kMaxChatBytes = 127;
    static constexpr int kPasswordBytes = 20;
    // Chat lines and requests one peer may send a second.
    static constexpr int kMessagesPerSecond = 5;
    // Wrong passwords from one address within the window lock it out.
    static constexpr int kWrongPasswordLimit = 3;
    static constexpr double kPasswordWindow = 60.0;
    // Hosts whose wrong passwords are counted at most; while every one of
    // them is within its window or lock, further hosts go uncounted.
    static constexpr std::size_t kMaxPasswordHosts = 4096;

    CGameServerSession(int gameType, ILobbyHost& host);
    ~CGameServerSession() override;

    void EnableMasterServer(bool on);
    void SetPassword(const std::string& text);
    void SetServerName(const std::string& name) { serverName_ = name; }
    const std::string& GetServerName() const { return serverName_; }
    void SetMaxPlayers(int count) { maxPlayers_ = count; }
    void SetSessionId(std::int32_t id) { sessionId_ = id; }
    std::int32_t GetSessionId() const { return sessionId_; }
    std::int32_t GetMasterId() const { return masterId_; }
    const CNetAddress& GetMasterAddress() const { return masterAddress_; }
    int GetGameType() const { return gameType_; }
    // The quest taken (its name; empty when none).
    void SetCurrentQuestName(const std::string& name) { currentQuestName_ = name; }

    bool IsPeerReadyForGameLink(CNetLink& link) override;
    bool IsLeaderPeer(CNetLink& link);
    std::int32_t GetLeaderPlayerId();
    CNetPlayerEntry* FindPlayerEntryById(std::int32_t playerId);
    void PostTextLine(const std::string& text, CNetPlayerEntry* target);
    void PostEvent(int code, const std::string* argument, CNetPlayerEntry* target);
    void PostEventToNonLeaders(int code, const std::string* argument);
    CNetLink* FindPeerByPlayerName(const std::string& text);
    void KickPlayer(const std::string& text);
    void BanPlayer(const std::string& text);
    void AnnounceToMaster();

    // The zone the players may join (address text, zone name); cleared by
    // ClearOpenZone.
    void SetOpenZone(const std::string& address, const std::string& zone);
    void ClearOpenZone();

    const std::vector<TRefElement<CNetPlayerEntry>>& GetPlayerEntries() const { return entries_; }
    const std::vector<TRefElement<CNetTextLine>>& GetTextLines() const { return lines_; }
    const std::set<CNetAddress>& GetBannedAddresses() const { return banned_; }
    std::size_t GetPasswordHostCount() const { return passwordFailures_.size(); }

    // Campaign service (lobby_campaign.cpp).
    static constexpr float kNoticeSeconds = 60.0f;
    // A file's chunk count is 16 bits wide. Only the chunks that go out hold
    // their file (an object's holders are counted in 16 bits too): those of a
    // file that goes out whole, or the pieces of the peers' windows.
    static constexpr std::int64_t kMaxFileChunks = 0xFFFF;
    static constexpr std::int64_t kMaxFileBytes = kMaxFileChunks * kFileChunkBytes;
    // A peer holds at most this many chunks of one file at once: a larger
    // file goes out through as many pieces, each refilled with the next chunk
    // once the peer has acknowledged it.
    static constexpr std::size_t kChunkWindow = 256;
    void RefreshQuestChoices();
    void TakeQuest(const std::string& quest);
    void CancelQuest();
    void CompleteQuest(const std::string& quest);
    bool OfferQuestCompletion(const std::string& quest);
    void SendQuestItems(const ILobbyHost::QuestBriefing& record, bool drop);
    void SendPartyNotice(CNetLink* link, std::int32_t kind, std::int32_t value, const std::string& text);
    CNetStateCounter* FindVariable(const std::string& name);
    CNetStateCounter* FindOrAddVariable(const std::string& name);
    void SetVariable(const std::string& name, float value);
    void RaiseVariable(const std::string& name, float value);
    void RemoveVariable(const std::string& name);
    float GetVariable(const std::string& name);
    // False (with a log line) for a file too large to offer.
    bool PublishFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // The named file leaves the files list; true when it was there.
    bool WithdrawMapPack(const std::string& name);
    const std::vector<TRefElement<CNetStateName>>& GetQuestActions() const { return questActions_; }
    const std::vector<TRefElement<CNetStateCounter>>& GetVariables() const { return variables_; }
    const std::vector<TRefElement<CNetStateNote>>& GetFiles() const { return files_; }
    CNetStateText* GetCurrentQuest() const { return currentQuest_.Get(); }
    const std::string& GetCurrentQuestName() const { return currentQuestName_; }
    std::size_t GetPartyNoticeCount() const { return notices_.size(); }

    // Trade pairing (lobby_trade.cpp). With a settlement, a pair both sides
    // accepted completes only once the settlement has moved the goods; a
    // server without one (it holds no parties) completes on the acceptances.
    void SetTradeSettlement(ITradeSettlement* settlement) { settlement_ = settlement; }
    CNetTradePair* FindTradePair(const CNetTradeOffer* first, const CNetTradeOffer* second) const;
    std::size_t GetTradeOfferCount() const { return offers_.size(); }
    const std::vector<TRefHandle<CNetTradePair>>& GetTradePairs() const { return pairs_; }
    std::size_t GetFinishedPairCount() const { return finished_.size(); }

    void CollectReplicated(CNetLink& link, ReplicatedList& out) override;
    void Update(double dt) override;
    bool MakeSessionInfo(std::vector<std::uint8_t>& out) override;
    bool AcceptLogin(const CNetAddress& sender, const std::uint8_t* payload, std::size_t size,
                     std::uint8_t& reason) override;

protected:
    void OnMasterPacket(const CNetAddress& from, const std::uint8_t* data, std::size_t size) override;
    void OnLinkLost(CNetLink& link) override;
    void OnLinkRemoved(CNetLink& link) override;

private:
    void OnProfileCreated(CNetClientProfile& profile);
    void OnProfileUpdated(CNetClientProfile& profile);
    void OnProfileRemoved(CNetClientProfile& profile);
    void OnChatLine(CNetChatLine& line);
    void OnClientRequest(CNetClientRequest& request);
    // The entry reference the link owns, or null.
    CNetObjectRef* FindEntryReference(const CNetLink& link) const;
    CNetPlayerEntry* EntryOf(const CNetLink& link) const;
    // False when the peer used up its messages of this second.
    bool TakeMessageAllowance(const CNetLink& link);
    void RemoveLinkByPlayerName(const std::string& text, bool ban);
    void OnQuestRequest(const std::string& text);
    void OnObjectChoice(CNetObjectChoice& choice);
    void OnObjectChoiceRemoved(CNetObjectChoice& choice);
    void OnTradeOffer(CNetTradeOffer& offer);
    void OnTradeOfferUpdated(CNetTradeOffer& offer);
    void OnTradeOfferRemoved(CNetTradeOffer& offer);
    // The listed offer that names `offer` back, or null.
    CNetTradeOffer* FindCounterOffer(const CNetTradeOffer& offer) const;
    // Lists a valid new offer; false when it is refused.
    bool ListOffer(CNetTradeOffer& offer);
    void RegisterCampaignHandlers();
    void RegisterTradeHandlers();
    void AgeTimedLists(float dt);
    void CollectCampaign(CNetLink& link, CNetPlayerEntry* own, ReplicatedList& out);
    void FillChunkWindow(CNetLink& link, CNetObjectChoice& choice, CNetStateNote& file);
    void CollectTrade(CNetPlayerEntry* own, ReplicatedList& out);
    void EmptyCampaignLists(bool files);
    std::string MapText();

    struct Allowance {
        double windowStart = -1;
        int used = 0;
    };
    struct PasswordFailures {
        double windowStart = 0;
        int count = 0;
        double lockedUntil = -1;
    };

    ILobbyHost& host_;
    float masterCountdown_ = 0;
    bool masterOn_ = false;
    std::int32_t masterId_ = 0;
    CNetAddress masterAddress_;
    std::int32_t nextLineNumber_ = 0;
    std::vector<TRefElement<CNetPlayerEntry>> entries_;
    std::vector<TRefElement<CNetTextLine>> lines_;
    TRefElement<CNetTextPair> openZone_;
    std::vector<TRefElement<CNetObjectRef>> references_;
    std::set<CNetAddress> banned_;
    std::string serverName_;
    std::string currentQuestName_;
    int maxPlayers_ = 8;
    int gameType_ = 0;
    std::uint8_t password_[kPasswordBytes] = {};
    std::int32_t sessionId_ = 0;
    std::vector<TRefElement<CNetStateNote>> files_;
    std::vector<TRefHandle<CNetObjectChoice>> fileChoices_; // the publishers' objects
    TRefElement<CNetStateText> currentQuest_;
    std::vector<TRefElement<CNetStateName>> questActions_;
    std::vector<TRefElement<CNetStateCounter>> variables_;
    std::vector<std::pair<float, TRefElement<CNetStateEntry>>> notices_;
    struct ListedOffer {
        TRefHandle<CNetTradeOffer> offer;
        TRefHandle<CNetLink> publisher;
    };
    bool SettlePair(const CNetTradeOffer& first, const CNetTradeOffer& second);

    ITradeSettlement* settlement_ = nullptr;
    std::vector<ListedOffer> offers_;
    std::vector<TRefHandle<CNetTradePair>> pairs_;
    std::vector<std::pair<float, TRefHandle<CNetTradePair>>> finished_;
    std::map<CNetAddress, Allowance> allowances_;
    std::map<CNetAddress, PasswordFailures> passwordFailures_;
};

// The process-wide serial counters of player entries and network variables
// (tests reset them).
std::int32_t& PlayerEntrySerialCounter();
std::int32_t& VariableSerialCounter();
