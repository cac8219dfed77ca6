/*
 * Writes and reads the interface's part of a saved game as a run of unlabelled fields, then the
 * bottom screen's state as a nested block. SaveState and LoadState must therefore keep the same
 * field order, and only the version tells LoadState which fields are present. Loading passes
 * through Stage, which fills the staging members, and CommitStaged, which hands them to the owner
 * and to screenState_. Saving uses screenState_ too, as its scratch stream.
 */
#include "ui/interface_block.h"

#include <cstring>

bool CInterfaceSavedFields::operator==(const CInterfaceSavedFields& other) const {
    for (int i = 0; i < 3; ++i)
        if (hudPanelOpen[i] != other.hudPanelOpen[i] || hudPanelValue[i] != other.hudPanelValue[i])
            return false;
    return scriptTutorial == other.scriptTutorial && scriptTutorialPage == other.scriptTutorialPage &&
           objectivePart == other.objectivePart;
}

namespace {

// The size of one field read; false when the stream holds fewer bytes.
bool Has(CStream& stream, std::int64_t bytes) {
    return stream.GetRemaining() >= bytes;
}

// A 300-byte text goes out as its first 255 bytes and a zero, which ReadText still accepts.
void WriteText(CStream& stream, const std::string& text) {
    // Up to the first zero byte, and no longer than a reader takes.
    std::size_t length = std::strlen(text.c_str());
    if (length > CInterfaceBlock::kMaxTextLength)
        length = CInterfaceBlock::kMaxTextLength;
    stream.Write(text.data(), static_cast<int>(length));
    stream.WriteUInt8(0);
}

// A zero-terminated text within the stream and the length limit.
bool ReadText(CStream& stream, std::string& text, std::string& error) {
    text.clear();
    for (;;) {
        if (!Has(stream, 1)) {
            error = "a text runs past the end of the block";
            return false;
        }
        const std::uint8_t c = stream.ReadUInt8();
        if (c == 0)
            return true;
        // The limit is tested after the zero byte: 255 bytes and a zero pass, while a 256th
        // non-zero byte is refused before it is stored.
        if (text.size() == CInterfaceBlock::kMaxTextLength) {
            error = "a text is longer than 255 bytes";
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
}

} // namespace

void CInterfaceBlock::SaveState(CStream& stream, const CInterfaceSavedFields& fields) {
    for (bool open : fields.hudPanelOpen)
        stream.WriteUInt8(open ? 1 : 0);
    for (std::int32_t value : fields.hudPanelValue)
        stream.WriteInt32(value);
    // LoadState expects a count here from kScriptTutorialVersion on; zero sends it straight to the
    // hint text.
    stream.WriteInt32(0); // no pairs
    WriteText(stream, fields.scriptTutorial);
    stream.WriteInt32(fields.scriptTutorialPage);
    WriteText(stream, fields.objectivePart);
}

bool CInterfaceBlock::LoadState(CStream& stream, std::int32_t version, CInterfaceSavedFields& fields,
                                std::string* error) {
    std::string reason;
    const auto fail = [&](const char* text) {
        if (error)
            *error = text;
        return false;
    };
    // Works on a copy that replaces `fields` only after the last check, so a failure halfway
    // cannot leave a mix of old and new values.
    CInterfaceSavedFields read = fields;
    // Three flag bytes and two 32-bit values, 11 bytes in all, are read whatever the version.
    if (!Has(stream, 3 + 2 * 4))
        return fail("the block ends before the panel states");
    for (bool& open : read.hudPanelOpen)
        open = stream.ReadUInt8() != 0;
    read.hudPanelValue[0] = stream.ReadInt32();
    read.hudPanelValue[1] = stream.ReadInt32();
    if (version >= kThirdPanelValueVersion) {
        if (!Has(stream, 4))
            return fail("the block ends before the third panel value");
        read.hudPanelValue[2] = stream.ReadInt32();
    }
    if (version >= kScriptTutorialVersion) {
        if (!Has(stream, 4))
            return fail("the block ends before the pair count");
        const std::int32_t pairs = stream.ReadInt32();
        // A negative count would slip through the size check below and skip the loop, so it needs
        // its own test.
        if (pairs < 0)
            return fail("the pair count is negative");
        // Each pair takes at least its zero byte and its number.
        if (static_cast<std::int64_t>(pairs) * 5 > stream.GetRemaining())
            return fail("the pairs run past the end of the block");
        std::string name;
        // The pairs are read and dropped, only to bring the stream to the hint text behind them.
        for (std::int32_t i = 0; i < pairs; ++i) {
            if (!ReadText(stream, name, reason))
                return fail(reason.c_str());
            if (!Has(stream, 4))
                return fail("a pair runs past the end of the block");
            (void)stream.ReadInt32();
        }
        if (!ReadText(stream, read.scriptTutorial, reason))
            return fail(reason.c_str());
    }
    if (version >= kTutorialPageVersion) {
        if (!Has(stream, 4))
            return fail("the block ends before the tutorial page");
        read.scriptTutorialPage = stream.ReadInt32();
    }
    if (version >= kObjectiveVersion && !ReadText(stream, read.objectivePart, reason))
        return fail(reason.c_str());
    if (!stream.IsGood())
        return fail("the block cannot be read");
    fields = read;
    return true;
}

// Whatever screen state an earlier load left in screenState_ is lost here, so it must have been
// used before a save.
void CInterfaceBlock::SaveBottomScreenState(CStream& stream) {
    screenState_.Clear();
    owner_.StoreBottomScreenState(screenState_);
    screenState_.Seek(0);
    stream.WriteBlock(screenState_);
    screenState_.Clear();
}

void CInterfaceBlock::Write(CStream& stream) {
    SaveState(stream, owner_.GetSavedFields());
    SaveBottomScreenState(stream);
}

// Drops the earlier staged block before reading, so a failure leaves nothing to commit. The owner
// is only asked for its fields here, as starting values for those the version lacks.
bool CInterfaceBlock::Stage(CStream& stream, std::int32_t version) {
    error_.clear();
    hasStaged_ = false;
    stagedScreen_.Clear();
    CInterfaceSavedFields fields = owner_.GetSavedFields();
    if (!LoadState(stream, version, fields, &error_))
        return false;
    if (!stream.ReadBlock(stagedScreen_)) {
        error_ = "the screen state runs past the end of the block";
        stagedScreen_.Clear();
        return false;
    }
    // Reached only when both the fields and the screen state were read, so hasStaged_ vouches for
    // all three staged members together.
    stagedFields_ = fields;
    stagedVersion_ = version;
    hasStaged_ = true;
    return true;
}

// The flag falls before anything is applied, so a second call without a new Stage does nothing.
void CInterfaceBlock::CommitStaged() {
    if (!hasStaged_)
        return;
    hasStaged_ = false;
    // The fields the version lacks keep the owner's values of now.
    CInterfaceSavedFields fields = owner_.GetSavedFields();
    CInterfaceSavedFields staged = stagedFields_;
    // The owner may have changed since Stage copied its fields, so the missing ones are fetched
    // again. With version 90 the third panel value and the hint come from the block, the page and
    // the objective from the owner.
    if (stagedVersion_ < kThirdPanelValueVersion)
        staged.hudPanelValue[2] = fields.hudPanelValue[2];
    if (stagedVersion_ < kScriptTutorialVersion)
        staged.scriptTutorial = fields.scriptTutorial;
    if (stagedVersion_ < kTutorialPageVersion)
        staged.scriptTutorialPage = fields.scriptTutorialPage;
    if (stagedVersion_ < kObjectiveVersion)
        staged.objectivePart = fields.objectivePart;
    owner_.SetSavedFields(staged);
    screenState_.Clear();
    screenState_.CopyFrom(stagedScreen_);
    screenState_.SetVersion(stagedVersion_);
    // The reader of GetScreenState starts at the first byte, with the block's version already set
    // on the stream.
    screenState_.Seek(0);
    stagedScreen_.Clear();
}

// A refused block leaves the owner and screenState_ alone, but a block staged earlier is gone.
bool CInterfaceBlock::Read(CStream& stream, std::int32_t version) {
    if (!Stage(stream, version))
        return false;
    CommitStaged();
    return true;
}
