// The campaign service of the hosting lobby: quest actions for the leader,
// the quest taken, network variables, downloadable files and party notices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/game_server_session.h"
#include "net/net_environment.h"

// One counter for the whole process, shared by its sessions. Callers take the value and then step
// it, so a later write to a variable gets a higher serial than an earlier one.
std::int32_t& VariableSerialCounter() {
    static std::int32_t counter = 0;
    return counter;
}

namespace {

bool IsNonZero(float value) {
    return value < 0 || value > 0; // a value that is not a number counts as 0
}

// Carries a float's bits through an integer field: 1.0 becomes 1065353216, not 1. The reader has
// to copy the bits back.
std::int32_t FloatBits(float value) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

void CGameServerSession::RegisterCampaignHandlers() {
    AddHandler(kOnCreate, kTypeObjectChoice, [this](CNetSession&, CReplicatedObject& object) {
        OnObjectChoice(static_cast<CNetObjectChoice&>(object));
    });
    AddHandler(kOnRemove, kTypeObjectChoice, [this](CNetSession&, CReplicatedObject& object) {
        OnObjectChoiceRemoved(static_cast<CNetObjectChoice&>(object));
    });
}

// A file lists its chunks and the chunks can refer back to it, so those back references are
// released before the list is cleared. TakeQuest passes false to keep the offered files.
void CGameServerSession::EmptyCampaignLists(bool files) {
    questActions_.clear();
    variables_.clear();
    if (files) {
        for (auto& file : files_)
            if (file.Get())
                for (auto& chunk : file->chunks)
                    if (chunk.Get())
                        chunk->file.Release();
        files_.clear();
    }
}

// Appends one action per quest and clears nothing in questActions_, so CancelQuest and
// CompleteQuest empty the lists first. After those two, currentQuestName_ still holds the quest
// that ended, because they reset only currentQuest_.
void CGameServerSession::RefreshQuestChoices() {
    host_.ForgetQuestFiles();
    for (const std::string& quest : host_.ListQuestChoices(gameType_, currentQuestName_)) {
        auto* action = new CNetStateName;
        action->text = quest + "_1";
        questActions_.emplace_back(action);
        host_.OfferQuestFile(quest);
    }
}

// Accepts only a text that is on offer right now, so late or made-up requests do nothing. The last
// two characters pick the action: "harbor_1" splits into "harbor" and "_1" and takes that quest.
// The length check keeps size() - 2 from wrapping around.
void CGameServerSession::OnQuestRequest(const std::string& text) {
    const bool current = std::any_of(
        questActions_.begin(), questActions_.end(),
        [&](const TRefElement<CNetStateName>& action) { return action.Get() && action->text == text; });
    if (!current || text.size() < 2)
        return;
    const std::string quest = text.substr(0, text.size() - 2);
    const std::string action = text.substr(text.size() - 2);
    if (action == "_1")
        TakeQuest(quest);
    else if (action == "_2")
        CancelQuest();
    else if (action == "_3")
        CompleteQuest(quest);
}

// Replaces the offered quests with a single cancel action and starts with no variables. Without a
// "_1" briefing the quest is still taken and announced, but no variables are set and no items are
// given.
void CGameServerSession::TakeQuest(const std::string& quest) {
    EmptyCampaignLists(false);
    auto* cancel = new CNetStateName;
    cancel->text = quest + "_2";
    questActions_.emplace_back(cancel);
    auto* taken = new CNetStateText;
    taken->text = quest;
    currentQuest_ = TRefElement<CNetStateText>(taken);
    currentQuestName_ = quest;
    host_.LoadQuestData(quest);
    host_.SelectZone(quest);
    const std::string questText = host_.BuildQuestText(quest);
    PostEvent(kEventQuestTaken, &questText, nullptr);
    ILobbyHost::QuestBriefing record;
    if (!host_.FindBriefing(quest + "_1", record))
        return;
    for (const std::string& name : record.giveQuests) {
        CNetStateCounter* variable = FindOrAddVariable(name);
        variable->value = 1.0f;
        variable->serial = VariableSerialCounter()++;
        variable->MarkChanged();
    }
    SetVariable("q." + quest + "." + quest, 1.0f);
    SetVariable("q." + quest + "." + quest + ".1", 1.0f);
    SendQuestItems(record, false);
}

// The quest's name is needed for the event and the briefing, so currentQuest_ is reset only
// afterwards. With no quest taken, the lists are still emptied and the choices offered anew.
void CGameServerSession::CancelQuest() {
    if (CNetStateText* quest = currentQuest_.Get()) {
        const std::string name = quest->text;
        const std::string questText = host_.BuildQuestText(name);
        PostEvent(kEventQuestCanceled, &questText, nullptr);
        ILobbyHost::QuestBriefing record;
        if (host_.FindBriefing(name + "_1", record))
            SendQuestItems(record, true);
    }
    currentQuest_ = TRefElement<CNetStateText>();
    EmptyCampaignLists(true);
    RefreshQuestChoices();
    host_.SelectZone(std::string());
}

// Splits the reward over the links: 300 experience with three links gives 100 each, sent as float
// bits. Item notices go to the leader alone. Without a "_3" briefing nobody is rewarded, yet the
// quest still ends.
void CGameServerSession::CompleteQuest(const std::string& quest) {
    ILobbyHost::QuestBriefing record;
    if (host_.FindBriefing(quest + "_3", record)) {
        const float peers = static_cast<float>(std::max<std::size_t>(GetLinks().size(), 1));
        std::vector<CNetLink*> links;
        for (auto& link : GetLinks())
            if (link.Get())
                links.push_back(link.Get());
        for (CNetLink* link : links) {
            SendPartyNotice(link, CNetStateEntry::kShareExperience, FloatBits(record.exp / peers),
                            std::string());
            SendPartyNotice(link, CNetStateEntry::kShareMoney, FloatBits(record.money / peers),
                            std::string());
        }
        SendQuestItems(record, true);
    }
    currentQuest_ = TRefElement<CNetStateText>();
    EmptyCampaignLists(true);
    RefreshQuestChoices();
}

// Leaves completion as the only action, so the quest can no longer be cancelled through
// OnQuestRequest. Returns false and changes nothing unless this is the current quest.
bool CGameServerSession::OfferQuestCompletion(const std::string& quest) {
    CNetStateText* current = currentQuest_.Get();
    if (!current || current->text != quest)
        return false;
    currentQuest_ = TRefElement<CNetStateText>();
    questActions_.clear();
    auto* complete = new CNetStateName;
    complete->text = quest + "_3";
    questActions_.emplace_back(complete);
    return true;
}

// The leader's link is the owner of the first reference whose object is a player entry marked as
// leader. With no such entry, or no owner, nothing is sent.
void CGameServerSession::SendQuestItems(const ILobbyHost::QuestBriefing& record, bool drop) {
    CNetLink* leader = nullptr;
    for (const auto& reference : references_) {
        if (!reference.Get())
            continue;
        auto* entry = dynamic_cast<CNetPlayerEntry*>(reference->object.Get());
        if (entry && entry->leader) {
            leader = reference->owner.Get();
            break;
        }
    }
    if (!leader)
        return;
    for (const std::string& item : record.giveItems)
        SendPartyNotice(leader, CNetStateEntry::kGiveItem, 0, item);
    if (drop)
        SendPartyNotice(leader, CNetStateEntry::kDropQuestItems, 0, std::string());
}

// Queues a notice for one link. CollectCampaign lists it for that link alone until AgeTimedLists
// drops it after kNoticeSeconds. Longer text is cut to kMaxLobbyText.
void CGameServerSession::SendPartyNotice(CNetLink* link, std::int32_t kind, std::int32_t value,
                                         const std::string& text) {
    if (!link)
        return;
    auto* notice = new CNetStateEntry;
    notice->target.Assign(link);
    notice->kind = kind;
    notice->value = value;
    notice->text = text.substr(0, kMaxLobbyText);
    notices_.emplace_back(kNoticeSeconds, TRefElement<CNetStateEntry>(notice));
}

// ---------------------------------------------------------------------------
// Network variables

CNetStateCounter* CGameServerSession::FindVariable(const std::string& name) {
    for (auto& variable : variables_)
        if (variable.Get() && variable->name == name)
            return variable.Get();
    return nullptr;
}

// A new variable starts at 0 with no serial taken and no change marked, so callers set the value,
// take a serial and call MarkChanged themselves.
CNetStateCounter* CGameServerSession::FindOrAddVariable(const std::string& name) {
    if (CNetStateCounter* found = FindVariable(name))
        return found;
    auto* variable = new CNetStateCounter;
    variable->name = name;
    variable->value = 0;
    variables_.insert(variables_.begin(), TRefElement<CNetStateCounter>(variable));
    return variable;
}

// Zero is not kept: setting it removes the variable, and GetVariable reports a missing one as 0.
void CGameServerSession::SetVariable(const std::string& name, float value) {
    if (!IsNonZero(value)) {
        RemoveVariable(name);
        return;
    }
    CNetStateCounter* variable = FindOrAddVariable(name);
    variable->value = value;
    variable->serial = VariableSerialCounter()++;
    variable->MarkChanged();
}

// Only moves a value up: at 2, raising to 5 gives 5, and raising to 3 after that leaves 5. The
// serial advances either way. A new variable raised to 0 or less stays at 0 and is removed again.
void CGameServerSession::RaiseVariable(const std::string& name, float value) {
    CNetStateCounter* variable = FindOrAddVariable(name);
    if (value > variable->value)
        variable->value = value;
    variable->serial = VariableSerialCounter()++;
    variable->MarkChanged();
    if (!IsNonZero(variable->value))
        RemoveVariable(name);
}

void CGameServerSession::RemoveVariable(const std::string& name) {
    CNetStateCounter* variable = FindVariable(name);
    if (!variable)
        return;
    // FindVariable has just found this pointer in the list, so the search cannot return end(),
    // which erase must not be given.
    variables_.erase(
        std::find_if(variables_.begin(), variables_.end(),
                     [&](const TRefElement<CNetStateCounter>& v) { return v.Get() == variable; }));
}

float CGameServerSession::GetVariable(const std::string& name) {
    CNetStateCounter* variable = FindVariable(name);
    return variable ? variable->value : 0.0f;
}

// ---------------------------------------------------------------------------
// Files

bool CGameServerSession::PublishFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kMaxFileBytes) {
        NetLogLine("ERROR: File too large to offer: " + name);
        return false;
    }
    // A name already on offer counts as success and keeps its old bytes; new content under that
    // name needs WithdrawMapPack first.
    for (const auto& file : files_)
        if (file.Get() && file->name == name)
            return true;
    auto* note = new CNetStateNote;
    TRefElement<CNetStateNote> element(note);
    note->name = name;
    note->size = static_cast<std::int32_t>(bytes.size());
    // Rounds up: one byte over a full chunk makes two chunks, and an empty file has none.
    note->chunkCount = static_cast<std::uint16_t>((bytes.size() + kFileChunkBytes - 1) / kFileChunkBytes);
    // A larger file goes out through the peers' windows, whose pieces hold
    // the file: its own chunks only keep the bytes.
    const bool sentWhole = note->chunkCount <= kChunkWindow;
    for (std::uint16_t i = 0; i < note->chunkCount; ++i) {
        auto* chunk = new CNetObjectData;
        if (sentWhole)
            chunk->file.Assign(note);
        chunk->index = i;
        const std::size_t start = static_cast<std::size_t>(i) * kFileChunkBytes;
        const std::size_t count = std::min<std::size_t>(kFileChunkBytes, bytes.size() - start);
        std::memcpy(chunk->data.data(), bytes.data() + start, count); // the rest stays 0
        note->chunks.emplace_back(chunk);
    }
    files_.push_back(std::move(element));
    return true;
}

bool CGameServerSession::WithdrawMapPack(const std::string& name) {
    auto it = std::find_if(files_.begin(), files_.end(), [&](const TRefElement<CNetStateNote>& file) {
        return file.Get() && file->name == name;
    });
    if (it == files_.end())
        return false;
    for (auto& chunk : (*it)->chunks)
        if (chunk.Get())
            chunk->file.Release();
    files_.erase(it);
    return true;
}

void CGameServerSession::OnObjectChoice(CNetObjectChoice& choice) {
    // CollectCampaign compares this link with the one it is serving, so the chunks go only to the
    // peer recorded here.
    choice.requester.Assign(CNetLink::Current());
    fileChoices_.emplace_back(&choice);
}

void CGameServerSession::OnObjectChoiceRemoved(CNetObjectChoice& choice) {
    fileChoices_.erase(
        std::remove_if(fileChoices_.begin(), fileChoices_.end(),
                       [&](const TRefHandle<CNetObjectChoice>& held) { return held.GetRaw() == &choice; }),
        fileChoices_.end());
}

// ---------------------------------------------------------------------------

void CGameServerSession::AgeTimedLists(float dt) {
    for (auto it = finished_.begin(); it != finished_.end();) {
        it->first -= dt;
        // Erasing yields the next element, so no entry is skipped. One at exactly 0 stays until a
        // later step takes it below.
        it = it->first < 0 ? finished_.erase(it) : it + 1;
    }
    for (auto it = notices_.begin(); it != notices_.end();) {
        it->first -= dt;
        it = it->first < 0 ? notices_.erase(it) : it + 1;
    }
}

// Passes a large file through a limited set of pieces that belong to one choice. The first call
// fills kChunkWindow pieces from chunk 0 on; later calls reload only pieces the link has received.
// A file three chunks longer than the window needs three reloads, after which the pieces keep
// their contents.
void CGameServerSession::FillChunkWindow(CNetLink& link, CNetObjectChoice& choice, CNetStateNote& file) {
    if (choice.windowFile != &file) {
        choice.window.clear();
        choice.nextChunk = 0;
        choice.windowFile = &file;
    }
    auto load = [&](CNetObjectData& piece) {
        // The index moves on before the check, so an empty slot is passed over and cannot stall
        // the transfer.
        const CNetObjectData* chunk = file.chunks[choice.nextChunk++].Get();
        if (!chunk)
            return;
        piece.index = chunk->index;
        piece.data = chunk->data;
    };
    // A piece the peer has takes the next chunk; replication sends it anew.
    for (auto& piece : choice.window) {
        if (choice.nextChunk >= file.chunks.size())
            break;
        if (piece.Get() && link.HasDelivered(piece.Get())) {
            load(*piece.Get());
            piece->MarkChanged();
        }
    }
    while (choice.window.size() < kChunkWindow && choice.nextChunk < file.chunks.size()) {
        auto* piece = new CNetObjectData;
        piece->file.Assign(&file);
        choice.window.emplace_back(piece);
        load(*piece);
    }
}

// Gathers what one link gets. File notes, the open zone and the current quest go to every link,
// quest actions to the leader, notices to their target, and chunks only to a link that chose the
// file.
void CGameServerSession::CollectCampaign(CNetLink& link, CNetPlayerEntry* own, ReplicatedList& out) {
    for (const auto& file : files_) {
        if (!file.Get())
            continue;
        out.push_back({file.Get(), 2});
        auto chosen = std::find_if(fileChoices_.begin(), fileChoices_.end(), [&](const auto& choice) {
            return choice.Get() && choice->requester.Get() == &link && choice->object.Get() == file.Get();
        });
        if (chosen == fileChoices_.end())
            continue;
        // The same limit as in PublishFile, which gave the chunks of such files their file
        // reference. A larger file has to go through the window, whose pieces carry that reference
        // instead.
        if (file->chunks.size() <= kChunkWindow) {
            for (const auto& chunk : file->chunks)
                if (chunk.Get())
                    out.push_back({chunk.Get(), 1});
            continue;
        }
        FillChunkWindow(link, *chosen->Get(), *file.Get());
        for (const auto& piece : (*chosen)->window)
            if (piece.Get())
                out.push_back({piece.Get(), 1});
    }
    if (own && own->leader)
        for (const auto& action : questActions_)
            if (action.Get())
                out.push_back({action.Get(), 2});
    if (openZone_.Get())
        out.push_back({openZone_.Get(), 2});
    if (currentQuest_.Get())
        out.push_back({currentQuest_.Get(), 2});
    for (const auto& [left, notice] : notices_)
        if (notice.Get() && notice->target.Get() == &link)
            out.push_back({notice.Get(), 2});
}
