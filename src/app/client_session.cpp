/*
 * Runs the client's end of the protocol over one link and keeps what arrives as plain copies under
 * their keys. The session's tick lets the half receive a message; the half reaches the mirror
 * through its two world interfaces, and the mirror answers back through the half once the map is
 * named. Copies are reference counted: each table holds one reference and a newly created copy
 * carries another for its caller. Halves and effect copies nobody refers to are swept later, not
 * at the moment of release.
 */
#include "app/client_session.h"

#include "app/client_mirror.h"

#include "foundation/error_report.h"
#include "mapobjects/map_object_manager.h"
#include "net/net_environment.h"

namespace {} // namespace

// The client half every mirrored map object carries.
class CMirrorHalf : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "CMirrorHalf"; }
    int GetClassCode() const override { return 58; }
    bool IsDead() override { return false; }
    bool IsDestroyed() override { return false; }
};

// What the mirror keeps of an effect: its key.
class CMirrorEffect : public CBaseObject {
public:
    explicit CMirrorEffect(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CMirrorEffect"; }
    int GetClassCode() const override { return 0; }
};

namespace {

// The table is emptied by the swap before the first Release runs, so nothing a release sets off
// can find a stale pointer in it.
void ReleaseAll(std::map<std::int32_t, CBaseObject*>& table) {
    std::map<std::int32_t, CBaseObject*> held;
    held.swap(table);
    for (auto& entry : held)
        entry.second->Release();
}

} // namespace

// ---------------------------------------------------------------------------
// The mirror

CClientMirror::CClientMirror() : kinds_(std::make_unique<CMapObjectManager>()) {}

// The order matters: the tables give up their references first, then the manager goes, and the
// halves go last because a map copy may still point to one.
CClientMirror::~CClientMirror() {
    Clear();
    kinds_.reset();
    effectCopies_.clear();
    halves_.clear();
}

// An entry with a reference left stays until a later sweep. Clear and both create methods run
// this, so an effect released by RemoveEffect remains in memory until one of them is called.
void CClientMirror::DropUnheld() {
    std::erase_if(halves_, [](const std::unique_ptr<CMirrorHalf>& h) { return h->GetRefCount() == 0; });
    std::erase_if(effectCopies_, [](const std::unique_ptr<CBaseObject>& c) { return c->GetRefCount() == 0; });
}

// Halves are detached while the table still holds the copies, since a copy may not outlast its
// release. The log, the camera focus, the network flag and the link to the half keep their values.
void CClientMirror::Clear() {
    for (auto& entry : objects_)
        if (auto* copy = dynamic_cast<CMapObject*>(entry.second))
            copy->SetMapHalf(nullptr);
    ReleaseAll(objects_);
    ReleaseAll(effects_);
    DropUnheld();
    mapName_.clear();
    worldDataCount_ = 0;
    partyReceived_ = false;
    screen_ = 0;
}

// Nothing is stored; a key from 0 upwards is accepted and a negative one refused.
bool CClientMirror::SetPlayerKey(CPlayer&, std::int32_t key) {
    return key >= 0;
}

// Reads from the start of the message, skips its first 32-bit value and takes the map name. The
// members change only after both the read and the stream check succeed, so a message cut short
// leaves the previous name and count alone.
bool CClientMirror::ReadWorldData(CMemoryStream& data) {
    data.Seek(0);
    data.ReadInt32();
    std::string map;
    if (!ReadMessageText(data, map, 255) || !data.IsGood())
        return false;
    mapName_ = map;
    ++worldDataCount_;
    LogLine("world data received for \"" + map + "\", " + std::to_string(data.GetSize()) + " bytes");
    // The copies come from the records that follow; the map is ready now.
    if (half_)
        half_->SendMapLoaded();
    return true;
}

void CClientMirror::GetViewFocus(float& x, float& y) {
    x = focusX_;
    y = focusY_;
}

void CClientMirror::SwitchScreen(std::int32_t screen, std::int32_t) {
    screen_ = screen;
}

void CClientMirror::RequestZoneChange(const std::string& zone, std::int32_t entry) {
    LogLine("zone change to \"" + zone + "\" entry " + std::to_string(entry));
}

void CClientMirror::OnEndOfGame() {
    LogLine("end of game");
}

void CClientMirror::OnServerText(const std::string& text) {
    LogLine("server says: " + text);
}

void CClientMirror::LogLine(const std::string& line) {
    log_.push_back(line);
    NetLogLine(line);
}

void CClientMirror::SetCameraFocus(float x, float y) {
    focusX_ = x;
    focusY_ = y;
}

// Only x and y of the position are kept, as the focus that GetViewFocus later hands back.
void CClientMirror::PlaceCamera(const Vector3& position, const Vector3&, bool) {
    SetCameraFocus(position.x, position.y);
}

// Returns a copy holding one reference for the caller, or null on refusal. The copy is not in
// objects_ yet; AddObject puts it there with a reference of its own.
CBaseObject* CClientMirror::CreateObject(const ClientObjectCreate& record, CMemoryStream& state) {
    DropUnheld();
    // The object's own class reads its state; a kind we cannot make, or a
    // key the manager holds already, is refused. The plain registration
    // attaches no server halves.
    CBaseObject* made = kinds_->CBaseManager::RegisterInstant(record.header.kind, record.header.key);
    // The manager may make something that is no map object; it is then unregistered again so its
    // key does not stay taken.
    auto* copy = dynamic_cast<CMapObject*>(made);
    if (!copy) {
        if (made)
            kinds_->UnregisterInstant(made);
        return nullptr;
    }
    halves_.push_back(std::make_unique<CMirrorHalf>());
    copy->SetMapHalf(halves_.back().get());
    copy->AddRef();
    copy->ResetStateBaseline();
    // A failed read undoes the attachment and the caller's reference. The half stays in halves_
    // until the next sweep.
    if (!copy->ReadState(false, state)) {
        copy->SetMapHalf(nullptr);
        copy->Release();
        return nullptr;
    }
    // Added after the state was read, and by OR, so flags from the state survive: 4 from the state
    // with copyFlags 1 gives 5.
    copy->SetFlags(copy->GetFlags() | record.copyFlags);
    return copy;
}

// The new reference is taken before the slot's old one is released. Adding the same object twice
// therefore goes from 1 to 2 and back to 1, never through 0.
void CClientMirror::AddObject(CBaseObject& object) {
    object.AddRef();
    CBaseObject*& slot = objects_[object.GetKey()];
    if (slot)
        slot->Release();
    slot = &object;
}

bool CClientMirror::UpdateObject(CBaseObject& object, CMemoryStream& state) {
    auto* copy = dynamic_cast<CMapObject*>(&object);
    return copy && copy->ReadState(true, state);
}

// The pointer is compared as well as the key, so removing a copy that has since been replaced
// leaves its successor in the table. Release comes last because the object may not be usable after
// it.
void CClientMirror::RemoveObject(CBaseObject& object) {
    const auto at = objects_.find(object.GetKey());
    if (at != objects_.end() && at->second == &object) {
        objects_.erase(at);
        if (auto* copy = dynamic_cast<CMapObject*>(&object))
            copy->SetMapHalf(nullptr);
        object.Release();
    }
}

CBaseObject* CClientMirror::CreateEffect(std::int32_t, std::int32_t key, CMemoryStream&) {
    DropUnheld();
    effectCopies_.push_back(std::make_unique<CMirrorEffect>(key));
    CBaseObject* copy = effectCopies_.back().get();
    // One reference is for the effects_ table and one for the caller. Unlike CreateObject, this
    // method fills the table itself, and a copy already under the key loses the table's reference.
    copy->AddRef();
    copy->AddRef();
    CBaseObject*& slot = effects_[key];
    if (slot)
        slot->Release();
    slot = copy;
    return copy;
}

void CClientMirror::RemoveEffect(CBaseObject& effect) {
    const auto at = effects_.find(effect.GetKey());
    if (at != effects_.end() && at->second == &effect) {
        effects_.erase(at);
        effect.Release();
    }
}

bool CClientMirror::GetObjectFlags(std::int32_t key, std::int32_t& flags) {
    const auto at = objects_.find(key);
    if (at == objects_.end())
        return false;
    // The cast is unchecked: it relies on objects_ holding map objects only, which is the only
    // kind CreateObject returns.
    flags = static_cast<CMapObject*>(at->second)->GetFlags();
    return true;
}

void CClientMirror::SetObjectFlags(std::int32_t key, std::int32_t flags) {
    const auto at = objects_.find(key);
    if (at != objects_.end())
        static_cast<CMapObject*>(at->second)->SetFlags(flags);
}

// ---------------------------------------------------------------------------
// The session

CClientSession::CClientSession()
    : mirror_(std::make_unique<CClientMirror>()), half_(std::make_unique<CPlayerClient>()),
      player_(std::make_unique<CPlayer>()) {
    // The half and the mirror need each other: the half delivers into the mirror, and the mirror
    // reports the loaded map through the half.
    player_->Init();
    half_->SetWorld(mirror_.get());
    half_->SetObjectWorld(mirror_.get());
    mirror_->SetHalf(half_.get());
    player_->SetHalf(half_.get());
}

// The link closes while the half is still attached; the raw pointers are cut before the members
// are destroyed, player first and mirror last.
CClientSession::~CClientSession() {
    Close();
    player_->SetHalf(nullptr);
    mirror_->SetHalf(nullptr);
}

// The old copies go before the new link is attached. The upload choice is set after the half's
// Clear, so the clear cannot undo it.
void CClientSession::Connect(CMessageLink* link, bool uploadParty) {
    parseError_ = false;
    mirror_->Clear();
    player_->SetLink(link);
    half_->Clear();
    half_->SetPartyUpload(uploadParty);
}

bool CClientSession::IsConnected() const {
    CMessageLink* link = player_->GetLink();
    return link && link->IsConnected();
}

bool CClientSession::Tick() {
    CMessageLink* link = player_->GetLink();
    if (!link)
        return false;
    // A result of 0 means the receive failed. If the link is still there, the message was
    // unreadable and counts as a parse error; if the link is already gone, the session just ends
    // without setting that flag.
    if (half_->Receive() == 0) {
        // A bad message ends this connection, never the program.
        if (player_->GetLink()) {
            parseError_ = true;
            DebugTrace("%s", kParseErrorText);
            mirror_->LogLine("Disconnecting client due to packet parsing error");
        }
        Close();
        return false;
    }
    // Handling a message can itself drop the link, so it is looked up again before the half's
    // update.
    if (!player_->GetLink())
        return false;
    return half_->Update() != 0;
}

void CClientSession::Close() {
    player_->CloseLink();
}

bool CClientSession::HasParty() const {
    return mirror_->HasParty();
}

int CClientSession::GetWorldDataCount() const {
    return mirror_->GetWorldDataCount();
}

std::size_t CClientSession::GetObjectCount() const {
    return mirror_->GetObjectCount();
}
