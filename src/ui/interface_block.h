// The interface's block in saved games: the HUD panels' states, the current
// script hint with its page and the last objective, followed by the screen
// state that the bottom screen stores (its selection and panels), as a
// length-prefixed block. The stream's version decides which fields a reader
// reads; a writer always writes them all.
//
// Saves may have been copied from anywhere: a block is read whole and
// checked before any of it is applied.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/stream.h"

// The fields of the interface manager that travel with saved games.
struct CInterfaceSavedFields {
    bool hudPanelOpen[3] = {false, false, false};
    std::int32_t hudPanelValue[3] = {0, 0, 0};
    std::string scriptTutorial;
    std::int32_t scriptTutorialPage = 0;
    std::string objectivePart;

    bool operator==(const CInterfaceSavedFields& other) const;
};

// What the block reads from and gives back to the interface manager.
class IInterfaceBlockOwner {
public:
    virtual ~IInterfaceBlockOwner() = default;
    virtual CInterfaceSavedFields GetSavedFields() = 0;
    virtual void SetSavedFields(const CInterfaceSavedFields& fields) = 0;
    // The bottom screen's StoreState into the stream; nothing with an empty stack.
    virtual void StoreBottomScreenState(CStream& stream) = 0;
};

class CInterfaceBlock {
public:
    // The versions from which fields join the block.
    static constexpr std::int32_t kThirdPanelValueVersion = 71;
    static constexpr std::int32_t kScriptTutorialVersion = 86;
    static constexpr std::int32_t kTutorialPageVersion = 93;
    static constexpr std::int32_t kObjectiveVersion = 95;
    // Texts are at most this long, their zero byte not counted.
    static constexpr std::size_t kMaxTextLength = 255;

    explicit CInterfaceBlock(IInterfaceBlockOwner& owner) : owner_(owner) {}

    // The fields, every one of them, with no pairs. Texts longer than the
    // reader takes are cut to kMaxTextLength bytes.
    static void SaveState(CStream& stream, const CInterfaceSavedFields& fields);
    // Reads the fields that `version` has into `fields`; those it lacks keep
    // their values. False (with the reason in `error`, when given, and
    // `fields` untouched) for a negative pair count, a pair or text beyond
    // the stream's end, a text with no zero byte or over kMaxTextLength bytes.
    static bool LoadState(CStream& stream, std::int32_t version, CInterfaceSavedFields& fields,
                          std::string* error = nullptr);

    // The screen-state stream emptied, filled by the bottom screen, written
    // as a length-prefixed block and emptied again.
    void SaveBottomScreenState(CStream& stream);

    // The whole block of a saved game: the owner's fields, then the bottom
    // screen's state.
    void Write(CStream& stream);
    // Reads the whole block; only when all of it is sound are the fields
    // given to the owner and the screen state (with `version`) kept for the
    // screen that reads it back. False, with nothing changed, otherwise.
    bool Read(CStream& stream, std::int32_t version);
    // Read in two steps, for a saved game that may still be refused after
    // its block: Stage reads and checks the block and keeps it aside (false,
    // with nothing kept, when it is refused); CommitStaged applies what was
    // kept, once. A later Stage replaces what an earlier one kept.
    bool Stage(CStream& stream, std::int32_t version);
    void CommitStaged();
    bool HasStaged() const { return hasStaged_; }

    // The screen state of the last game loaded, positioned at its start.
    CMemoryStream& GetScreenState() { return screenState_; }
    const std::string& GetError() const { return error_; }

private:
    IInterfaceBlockOwner& owner_;
    CMemoryStream screenState_;
    std::string error_;
    bool hasStaged_ = false;
    CInterfaceSavedFields stagedFields_;
    CMemoryStream stagedScreen_;
    std::int32_t stagedVersion_ = 0;
};
