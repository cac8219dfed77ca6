/*
 * Holds the common base of the replicated effects, the readers and writers of saved records, and
 * the factory that makes effects by class code. State passes through one delta block: a begin
 * call, the class's own WriteState or ReadState, then Finish. Init writes the default state that
 * later changes are coded against, so it must run before the first update. SetVelocity only marks
 * a change; WriteUpdate encodes it and clears the mark.
 */
#include "effects/objects/effect.h"

#include "effects/objects/effect_classes.h"
#include "foundation/stream.h"

CEffect::~CEffect() = default;

// Leaves host_ and type_ alone, so a reset effect still belongs to its world.
void CEffect::ResetBase() {
    position = Vector3{};
    velocity = Vector3{};
    moving = 0;
    birthTick = 0;
    state.Reset();
    changeTick = -1;
}

void CEffect::Reset() { ResetBase(); }

int CEffect::Init() {
    Reset();
    // Every effect of a class starts from the same default on the server and
    // on the client, so the created-state baselines of both sides agree.
    state.BeginWrite(false);
    // Writes what Reset has just set; a field that a class's Reset misses would carry a value from
    // earlier use into the baseline.
    WriteState();
    state.Finish();
    return 1;
}

Vector3 CEffect::GetPosition(const std::vector<std::int32_t>&) { return position; }

void CEffect::MarkChanged() {
    flags_ |= kEffectChanged;
    changeTick = host_ ? host_->GetChangeTick() : 0;
}

void CEffect::SetVelocity(const Vector3& v) {
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    MarkChanged();
}

void CEffect::WriteUpdate() {
    state.BeginWrite(true);
    WriteState();
    state.Finish();
    // changeTick keeps its stamp, so the time of the last change outlives the flag.
    flags_ &= ~kEffectChanged;
}

int CEffect::ReadMessage(int mode, CMemoryStream& in) {
    // Any mode but kEffectUpdateMode is read as a creation.
    state.BeginRead(mode == kEffectUpdateMode, &in);
    const int result = ReadState(mode);
    state.Finish();
    return result;
}

namespace effectsave {

void WriteVector(CStream& out, const Vector3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

bool ReadVector(CStream& in, Vector3& v) {
    // Three 4-byte floats, checked together so that a short stream leaves v untouched.
    if (in.GetRemaining() < 12)
        return false;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return in.IsGood();
}

bool ReadInt(CStream& in, std::int32_t& v) {
    if (in.GetRemaining() < 4)
        return false;
    v = in.ReadInt32();
    return in.IsGood();
}

bool ReadFloat(CStream& in, float& v) {
    if (in.GetRemaining() < 4)
        return false;
    v = in.ReadFloat();
    return in.IsGood();
}

bool ReadByte(CStream& in, std::uint8_t& v) {
    if (in.GetRemaining() < 1)
        return false;
    v = in.ReadUInt8();
    return in.IsGood();
}

// On failure text keeps the bytes read so far, so callers must go by the result.
bool ReadText(CStream& in, std::string& text) {
    text.clear();
    for (;;) {
        if (in.GetRemaining() < 1)
            return false;
        const char c = static_cast<char>(in.ReadUInt8());
        if (!in.IsGood())
            return false;
        if (c == 0)
            return true;
        text.push_back(c);
    }
}

bool ReadTextList(CStream& in, std::vector<std::string>& list) {
    std::int32_t count = 0;
    // Each text takes at least its zero byte, so a count of 1000 with 20 bytes left fails here,
    // before memory is taken for it.
    if (!ReadInt(in, count) || count < 0 || count > in.GetRemaining())
        return false;
    // Filled aside, so list is unchanged on failure, though the stream has moved on.
    std::vector<std::string> read(static_cast<std::size_t>(count));
    for (std::string& text : read)
        if (!ReadText(in, text))
            return false;
    list = std::move(read);
    return true;
}

void WriteTextList(CStream& out, const std::vector<std::string>& list) {
    out.WriteInt32(static_cast<std::int32_t>(list.size()));
    for (const std::string& text : list)
        out.WriteCString(text.c_str());
}

} // namespace effectsave

// The codes are not one range: 'L' lies between kPointLight and kLightning and is refused.
bool IsEffectClassCode(int code) {
    switch (code) {
    case effectclass::kSound:
    case effectclass::kAmbientSound:
    case effectclass::kParticle:
    case effectclass::kPointLight:
    case effectclass::kLightning:
    case effectclass::kArrow:
    case effectclass::kWall:
    case effectclass::kArrowFigure:
    case effectclass::kShowVisibility:
    case effectclass::kSoundSeq:
    case effectclass::kMoshka:
    case effectclass::kTornado:
        return true;
    default:
        return false;
    }
}

namespace {
template <class T> using Plain = T;
} // namespace

CEffect* CEffectManager::Create(int classCode) {
    CEffect* effect = NewEffectOfClass<Plain>(classCode);
    if (!effect)
        return nullptr;
    // Set after construction, so a constructor cannot use the type or host. Init is not called
    // here.
    effect->SetType(classCode);
    effect->SetHost(host_);
    return effect;
}

CBaseObject* CEffectManager::CreateInstant(int type) { return Create(type); }

CBaseObject* CEffectManager::RegisterInstant(int type, int key) {
    CBaseObject* object = CBaseManager::RegisterInstant(type, key);
    if (auto* effect = dynamic_cast<CEffect*>(object)) {
        if (effect->GetHost() != host_) {
            // A pooled effect made before the host changed: its Init ran
            // without a host, which only its change stamp needs.
            effect->SetHost(host_);
        }
    }
    return object;
}
