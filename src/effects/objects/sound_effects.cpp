/*
 * Drives three kinds of sound through the host, each from fields that travel two ways: WriteState
 * and ReadState exchange them as a payload, Save and LoadRecord as a versioned stream record. Both
 * readers parse into locals and commit only after the last check, so a short input leaves the
 * effect as it was. ReadState then calls Start, which in create mode asks the host to play and
 * keeps the handle it returns, and in other modes adjusts what that handle names. A handle of -1
 * means nothing is playing, and Reset uses the handle to stop the sound before clearing the
 * fields.
 */
#include "effects/objects/sound_effects.h"

#include <cstring>

#include "foundation/stream.h"
#include "services/log_channels.h"

namespace {
constexpr int kHighPriority = 1000;
constexpr int kLoopBit = 1 << 30;

// Any nonzero byte counts as high, so 1 and 200 both give 1000.
int Priority(std::uint8_t high) { return high ? kHighPriority : 0; }

// Reads `count` texts of the payload, refusing a count the bytes left
// cannot hold (each text takes at least its terminator).
bool ReadNames(CDeltaStateBlock& state, std::int64_t count, int limit, std::vector<std::string>& out) {
    // The count is checked before the list is sized, so a payload claiming 200 texts with 50 bytes
    // left is refused without allocating for them. The 64-bit parameter takes both the signed
    // 32-bit count of a sequence and the one-byte count of an ambient source unchanged.
    if (count < 0 || count > limit || count > state.GetReadRemaining())
        return false;
    out.resize(static_cast<std::size_t>(count));
    for (std::string& text : out)
        text = state.ReadString();
    // A text that ran past the end shows up only here; the list may then be partly filled, and the
    // callers drop it.
    return state.IsReadGood();
}
} // namespace

// ---------------------------------------------------------------------------
// A positional sample

void CEffectSound::ClearFields() {
    // The constructor relies on this too, since the name array has no initializer of its own.
    std::memset(name, 0, sizeof(name));
    minDistance = 0.0f;
    maxDistance = 0.0f;
    loop = 1;
    highPriority = 0;
    soundId = -1;
    firstTick = 1;
}

void CEffectSound::SetName(const std::string& text) {
    // Clearing the whole array first supplies the terminator and leaves no remains of a longer
    // earlier name, which matters because Save writes all 256 bytes. A text of 253 characters
    // still fits; one of 254 leaves the name empty.
    std::memset(name, 0, sizeof(name));
    if (text.size() < kNameSize - 2)
        std::memcpy(name, text.data(), text.size());
}

void CEffectSound::Reset() {
    // A one-shot sample outlives its effect; a looped one stops with it.
    if (soundId != -1 && loop && host_)
        host_->StopSample(soundId);
    ClearFields();
    ResetBase();
}

void CEffectSound::WriteState() {
    WriteCoord(position);
    WriteWord(loop);
    state.WriteString(name);
    state.WriteFloat16(minDistance);
    state.WriteFloat16(maxDistance);
    WriteVec3(velocity);
    WriteWord(highPriority);
}

int CEffectSound::ReadState(int mode) {
    Vector3 at;
    ReadCoord(at);
    std::int32_t newLoop = 0;
    ReadWord(newLoop);
    const std::string text = ReadText();
    const float newMin = state.ReadFloat16();
    const float newMax = state.ReadFloat16();
    Vector3 newVelocity;
    ReadVec3(newVelocity);
    std::uint8_t newPriority = 0;
    ReadWord(newPriority);
    // The reads above must follow the order and the variable types of WriteState, or the payload
    // does not come out complete.
    if (!state.IsReadComplete())
        return 0;
    loop = newLoop;
    SetName(text);
    minDistance = newMin;
    maxDistance = newMax;
    velocity = newVelocity;
    moving = IsMoving(velocity) ? 1 : 0;
    highPriority = newPriority;
    position = at;
    Start(mode);
    return 1;
}

void CEffectSound::Start(int mode) {
    if (!host_)
        return;
    // Creation is the only mode that starts the sample; an update passes on position and
    // distances, so a new name or loop flag does not reach a sample already playing.
    if (mode == kEffectCreateMode)
        soundId = host_->PlaySampleAt(name, Priority(highPriority), position, minDistance, maxDistance, loop != 0);
    else if (soundId != -1)
        host_->MoveSample(soundId, position, minDistance, maxDistance);
}

int CEffectSound::Segment() {
    // A one-shot effect answers 1 on its first tick and 0 from the second on, while a looped one
    // answers 1 every time. Because firstTick is neither saved nor sent, a fresh object gets that
    // first tick again.
    const bool first = firstTick != 0;
    firstTick = 0;
    if (moving) {
        position = VecAdd(position, velocity);
        if (soundId != -1 && host_)
            host_->MoveSample(soundId, position, minDistance, maxDistance);
    }
    return (loop || first) ? 1 : 0;
}

void CEffectSound::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    out.Write(name, kNameSize);
    out.WriteFloat(minDistance);
    out.WriteFloat(maxDistance);
    effectsave::WriteVector(out, velocity);
    // The versioned fields come last and in this order, which LoadRecord repeats with the same
    // version checks.
    if (out.GetVersion() >= effectversion::kSoundLoop)
        out.WriteInt32(loop);
    if (out.GetVersion() >= effectversion::kHighPriority)
        out.WriteUInt8(highPriority);
}

bool CEffectSound::LoadRecord(CStream& in) {
    Vector3 at, v;
    char text[kNameSize];
    float lo = 0.0f, hi = 0.0f;
    std::int32_t newLoop = 1;
    std::uint8_t priority = 0;
    // The name is a raw block of fixed size, so the bytes left are checked before it is read.
    if (!effectsave::ReadVector(in, at) || in.GetRemaining() < kNameSize)
        return false;
    in.Read(text, kNameSize);
    // The field is kept terminated whatever the record held.
    text[kNameSize - 1] = 0;
    if (!effectsave::ReadFloat(in, lo) || !effectsave::ReadFloat(in, hi) || !effectsave::ReadVector(in, v))
        return false;
    // A record too old to hold the flag keeps the default of 1 and loads as looped.
    if (in.GetVersion() >= effectversion::kSoundLoop && !effectsave::ReadInt(in, newLoop))
        return false;
    if (in.GetVersion() >= effectversion::kHighPriority && !effectsave::ReadByte(in, priority))
        return false;
    position = at;
    std::memcpy(name, text, kNameSize);
    minDistance = lo;
    maxDistance = hi;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    loop = newLoop;
    highPriority = priority;
    return true;
}

// ---------------------------------------------------------------------------
// A sequence of samples

int CEffectSoundSeq::Choose(bool hasOpening, int n, int previous, int picks, CRandom& random) {
    (void)previous;
    // The opening sits at index 0 of the play list and moves the other names up by one, hence the
    // 1 added to each draw. It plays once, when nothing has been picked yet; after that the names
    // alternate at random. With three names and a draw of 7, 7 % 3 is 1 and the result is 2, the
    // second name.
    if (hasOpening) {
        // With no names, or more than five, the opening itself is looped.
        if (n < 1 || n > 5)
            return 0 | kLoopBit;
        if (picks == 0)
            return 0;
        // A single name needs no draw: it loops after the opening.
        if (n == 1)
            return 1 | kLoopBit;
        const std::uint32_t r = IsaacNextRandom(random);
        switch (n) {
        case 2:
            return 1 + static_cast<int>(r & 1u);
        case 3:
            return 1 + static_cast<int>(r % 3u);
        case 4:
            return 1 + static_cast<int>(r & 3u);
        default:
            return 1 + static_cast<int>(r % 5u);
        }
    }
    // Without an opening the names start at index 0, so a draw is used as it is. A lone name, or a
    // list of more than five, loops its first entry.
    if (n < 2 || n > 5)
        return 0 | kLoopBit;
    const std::uint32_t r = IsaacNextRandom(random);
    switch (n) {
    case 2:
        return static_cast<int>(r & 1u);
    case 3:
        return static_cast<int>(r % 3u);
    case 4:
        return static_cast<int>(r & 3u);
    default:
        return static_cast<int>(r % 5u);
    }
}

void CEffectSoundSeq::Reset() {
    if (sequenceHandle != -1 && host_)
        host_->StopSequence(sequenceHandle);
    name.clear();
    names.clear();
    minDistance = 0.0f;
    maxDistance = 0.0f;
    highPriority = 0;
    sequenceHandle = -1;
    ResetBase();
}

void CEffectSoundSeq::WriteState() {
    // A longer list would be refused by every reader.
    if (names.size() > static_cast<std::size_t>(kMaxNames)) {
        EventLog << "Sound sequence " << key_ << ": " << names.size() << " names cut to " << kMaxNames << std::endl;
        names.resize(kMaxNames);
    }
    WriteCoord(position);
    state.WriteString(name.c_str());
    // The count goes out as 32 bits and is read back into the same type; it has to follow the cut
    // above so that it matches the texts written.
    const std::int32_t count = static_cast<std::int32_t>(names.size());
    WriteWord(count);
    for (const std::string& text : names)
        state.WriteString(text.c_str());
    state.WriteFloat16(minDistance);
    state.WriteFloat16(maxDistance);
    WriteVec3(velocity);
    WriteWord(highPriority);
}

int CEffectSoundSeq::ReadState(int mode) {
    Vector3 at;
    ReadCoord(at);
    std::string opening = ReadText();
    std::int32_t count = 0;
    ReadWord(count);
    std::vector<std::string> list;
    // The stream is tested before the count is used, since a failed read gives no count to rely
    // on.
    if (!state.IsReadGood() || !ReadNames(state, count, kMaxNames, list))
        return 0;
    const float lo = state.ReadFloat16();
    const float hi = state.ReadFloat16();
    Vector3 v;
    ReadVec3(v);
    std::uint8_t priority = 0;
    ReadWord(priority);
    if (!state.IsReadComplete())
        return 0;
    name = std::move(opening);
    names = std::move(list);
    minDistance = lo;
    maxDistance = hi;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    highPriority = priority;
    position = at;
    Start(mode);
    return 1;
}

void CEffectSoundSeq::Start(int mode) {
    if (!host_)
        return;
    // An update changes position and distances only; the play list and the priority are fixed when
    // the sequence is created.
    if (mode != kEffectCreateMode) {
        if (sequenceHandle != -1)
            host_->SetSequence(sequenceHandle, position, minDistance, maxDistance);
        return;
    }
    std::vector<std::string> list;
    const bool opening = !name.empty();
    if (opening)
        list.push_back(name);
    list.insert(list.end(), names.begin(), names.end());
    // The count leaves out the opening, as Choose expects: an opening and two names make a list of
    // three but an n of 2.
    const int n = static_cast<int>(names.size());
    IEffectHost* host = host_;
    sequenceHandle = host_->PlaySequence(list, Priority(highPriority), position, minDistance, maxDistance,
                                         [opening, n, host](int previous, int picks) {
                                             return Choose(opening, n, previous, picks, host->GetRandom());
                                         });
}

int CEffectSoundSeq::Segment() {
    if (moving) {
        position = VecAdd(position, velocity);
        if (sequenceHandle != -1 && host_)
            host_->SetSequence(sequenceHandle, position, minDistance, maxDistance);
    }
    return 1;
}

void CEffectSoundSeq::Save(CStream& out) {
    // The record puts velocity right after position, unlike the payload, so the two layouts cannot
    // be read with each other's code.
    effectsave::WriteVector(out, position);
    effectsave::WriteVector(out, velocity);
    out.WriteCString(name.c_str());
    effectsave::WriteTextList(out, names);
    out.WriteFloat(minDistance);
    out.WriteFloat(maxDistance);
    if (out.GetVersion() >= effectversion::kHighPriority)
        out.WriteUInt8(highPriority);
}

bool CEffectSoundSeq::LoadRecord(CStream& in) {
    Vector3 at, v;
    std::string opening;
    std::vector<std::string> list;
    float lo = 0.0f, hi = 0.0f;
    std::uint8_t priority = 0;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadVector(in, v) || !effectsave::ReadText(in, opening) ||
        !effectsave::ReadTextList(in, list) || !effectsave::ReadFloat(in, lo) || !effectsave::ReadFloat(in, hi))
        return false;
    if (in.GetVersion() >= effectversion::kHighPriority && !effectsave::ReadByte(in, priority))
        return false;
    position = at;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    name = std::move(opening);
    names = std::move(list);
    minDistance = lo;
    maxDistance = hi;
    highPriority = priority;
    return true;
}

// ---------------------------------------------------------------------------
// An ambient source

void CEffectAmbientSound::Reset() {
    // The slot is given back before its number is overwritten with -1, after which a further Reset
    // removes nothing.
    if (ambientSlot != -1 && host_)
        host_->RemoveAmbientSlot(ambientSlot);
    names.clear();
    innerRadius = 0.0f;
    outerRadius = 0.0f;
    minPause = 0;
    maxPause = 0;
    ambientSlot = -1;
    ResetBase();
}

void CEffectAmbientSound::WriteState() {
    // The count travels in one byte: a longer list would reach the clients
    // with its names misread.
    if (names.size() > static_cast<std::size_t>(kMaxNames)) {
        EventLog << "Ambient sound " << key_ << ": " << names.size() << " names cut to " << kMaxNames << std::endl;
        names.resize(kMaxNames);
    }
    WriteCoord(position);
    // The cast is exact only because of the cut above: 300 names would otherwise be announced as
    // 44.
    const std::uint8_t count = static_cast<std::uint8_t>(names.size());
    WriteWord(count);
    for (const std::string& text : names)
        state.WriteString(text.c_str());
    state.WriteFloat16(innerRadius);
    state.WriteFloat16(outerRadius);
    WriteWord(minPause);
    WriteWord(maxPause);
}

int CEffectAmbientSound::ReadState(int mode) {
    Vector3 at;
    ReadCoord(at);
    // The one-byte type must match the writer's, or each later field would be read from the wrong
    // place.
    std::uint8_t count = 0;
    ReadWord(count);
    std::vector<std::string> list;
    if (!state.IsReadGood() || !ReadNames(state, count, kMaxNames, list))
        return 0;
    const float inner = state.ReadFloat16();
    const float outer = state.ReadFloat16();
    std::int32_t lo = 0, hi = 0;
    ReadWord(lo);
    ReadWord(hi);
    if (!state.IsReadComplete())
        return 0;
    names = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    minPause = lo;
    maxPause = hi;
    position = at;
    Start(mode);
    return 1;
}

void CEffectAmbientSound::Start(int mode) {
    if (!host_)
        return;
    // The names are handed over only on creation; a later update changes position, radii and
    // pauses of the existing slot.
    if (mode == kEffectCreateMode)
        ambientSlot = host_->AddAmbientSlot(names, position, innerRadius, outerRadius, minPause, maxPause);
    else if (ambientSlot != -1)
        host_->SetAmbientSlot(ambientSlot, position, innerRadius, outerRadius, minPause, maxPause);
}

void CEffectAmbientSound::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    effectsave::WriteTextList(out, names);
    out.WriteFloat(innerRadius);
    out.WriteFloat(outerRadius);
    out.WriteInt32(minPause);
    out.WriteInt32(maxPause);
}

bool CEffectAmbientSound::LoadRecord(CStream& in) {
    Vector3 at;
    std::vector<std::string> list;
    float inner = 0.0f, outer = 0.0f;
    std::int32_t lo = 0, hi = 0;
    // The checks run left to right and stop at the first failure, so their order is the order of
    // the record written by Save. This record has no versioned fields.
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadTextList(in, list) || !effectsave::ReadFloat(in, inner) ||
        !effectsave::ReadFloat(in, outer) || !effectsave::ReadInt(in, lo) || !effectsave::ReadInt(in, hi))
        return false;
    position = at;
    names = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    minPause = lo;
    maxPause = hi;
    return true;
}
