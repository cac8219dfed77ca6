// A multiplayer client's side of the lobby: it publishes its profile, timed
// requests and chat lines, file requests and its trade offer, and mirrors what
// the hosting lobby publishes (players, chat and system lines, the open zone,
// the campaign's objects, offered files, party notices, offers and pairs).
// Offered files are assembled from their chunks and written to the maps
// folder.
#pragma once

#include <cstdint>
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
};

class CGameClientSession : public CNetClientSession {
public:
    static constexpr float kTimedSeconds = 60.0f;
    // Downloaded files are bounded like the files a lobby offers.
    static constexpr std::int64_t kMaxFileBytes = 65535LL * kFileChunkBytes;

    explicit CGameClientSession(IClientLobbyHost& host);
    ~CGameClientSession() override;

    CNetClientProfile& GetProfile() { return *profile_.Get(); }
    // Codes 2 and 3 (kick, ban) lose surrounding double quotes.
    void PostRequest(std::int32_t code, const std::string& text);
    void PostTimed(CNetObject* object, float seconds);
    std::size_t GetTimedCount() const { return timed_.size(); }

    // The master server's answer; false when it is ignored.
    bool ReadMasterList(const std::vector<std::uint8_t>& answer);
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
    const std::vector<TRefHandle<CNetStateEntry>>& GetPartyNotices() const { return notices_; }
    CNetTradePair* GetTradePair() const { return pair_.Get(); }
    // The own trade offer: made from the own entry to the partner (nothing
    // while the own entry is unknown), withdrawn, and the partner's offer.
    void CreateTradeOffer(CNetPlayerEntry* partner);
    void DropTradeOffer();
    CNetTradeOffer* GetOwnOffer() const { return ownOffer_.Get(); }
    CNetTradeOffer* FindPartnerOffer() const;

    // Files written so far (names), for the lobby's messages.
    const std::vector<std::string>& GetWrittenFiles() const { return written_; }

protected:
    void OnConnected() override;

private:
    void RegisterHandlers();
    void OnChunk(CNetObjectData& chunk);
    void WithdrawRequestsFor(const CNetStateNote* note);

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
    std::vector<std::string> written_;
};
