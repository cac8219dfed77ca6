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

// Login refusal reasons.
enum LoginRefusal : std::uint8_t { kRefusedFull = 1, kRefusedBanned = 2, kRefusedPassword = 3 };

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
    std::map<CNetAddress, Allowance> allowances_;
    std::map<CNetAddress, PasswordFailures> passwordFailures_;
};

// The process-wide serial counter of player entries (tests reset it).
std::int32_t& PlayerEntrySerialCounter();
