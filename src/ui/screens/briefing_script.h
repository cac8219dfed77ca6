// Briefings: the staged scenes of a settlement. A briefing NAME is the text
// entry "briefing NAME": its first line is the title shown in the topic list,
// the rest directive lines ("#" but not "##" first, words split at blanks and
// tabs) and, after each "#phrase" line, the phrase's text up to the next "#".
//
// This reads an entry into directives and plays them step by step, one
// phrase a step; the settlement screen carries out what each step asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class BriefingDirectiveKind { NoLips, Show, Hide, Animation, Camera, Phrase };

struct BriefingDirective {
    BriefingDirectiveKind kind = BriefingDirectiveKind::NoLips;
    // The words after the directive word.
    std::vector<std::string> args;
    // "#phrase" only: the text after its line up to the next "#", its
    // trailing line ends dropped.
    std::string text;
};

struct BriefingScript {
    std::string title;
    std::vector<BriefingDirective> directives;
};

// Directive words are compared without regard to case. A directive other than
// "#nolips" with no argument, and any other directive word, is passed over.
BriefingScript ReadBriefingScript(std::string_view entry);

// A decimal integer as the briefing writes it (optional sign, digits, any
// trailing text ignored); no digits give 0, and a value beyond the int range
// stops at its bound instead of wrapping.
int ParseBriefingInt(std::string_view word);

// "#show" NAME [SLOT] or "#hide" NAME [third word], in the order written.
struct BriefingStageAction {
    bool show = true;
    std::string name;
    // Show: SLOT - 1, counted from 0; -1 without SLOT (a person).
    int slot = -1;
    // Hide: a third word was given (a person runs back to its place).
    bool run = false;
};

// What one step of a briefing asks for: the stage changes before its phrase,
// the settings of that phrase, and the phrase itself.
struct BriefingStep {
    std::vector<BriefingStageAction> stage;
    bool lips = true;
    int animationKind = -1;
    int cameraMode = -1;
    // "#camera" MODE ANGLE DISTANCE HEIGHT with three finite numbers; a
    // number that is not finite leaves the preset of MODE in force.
    bool explicitCamera = false;
    float cameraAngle = 0.0f; // radians
    float cameraDistance = 0.0f;
    float cameraHeight = 0.0f;
    bool hasPhrase = false;
    std::string speaker;
    // Above 0: the phrase's speech file number.
    int speechNumber = 0;
    std::string text;
    // No further phrase follows: the briefing's rewards come next.
    bool endReached = true;
};

// Walks a briefing's directives one step at a time.
class CBriefingReader {
public:
    explicit CBriefingReader(const BriefingScript& script) : script_(&script) {}

    // The directives up to and including the next phrase. Once the last
    // directive has been read every further step is empty and at the end.
    BriefingStep NextStep();
    bool Finished() const { return next_ >= script_->directives.size(); }

private:
    const BriefingScript* script_;
    std::size_t next_ = 0;
};

// The voice folder of the speech files: index ((2r) / 32767) mod 2 into
// ("t", "s") for r in 0..32767 (the C runtime's rand).
const char* BriefingVoiceFolder(int r);

// Longest briefing name that may become part of a speech file's path.
constexpr std::size_t kMaxBriefingNameLength = 63;

// "FOLDER\briefing\NAME\NUMBER.mp3", or an empty text when the phrase has no
// speech: NUMBER not above 0, or a briefing name that is not a plain name of
// at most 63 bytes (it comes from party variables and the server, and would
// otherwise lead the path out of the speech folder).
std::string BriefingSpeechPath(const char* folder, const std::string& name, int number);

// The scrolling text's colour code: the bell character, "C", red, green, blue.
std::string ColourCode(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// One phrase as the briefing text shows it: the speaker's name in orange and
// ":" on one line, then the text in parchment (grey without lips).
std::string BuildPhraseLine(const std::string& displayName, const std::string& text, bool lips);

// A phrase without speech lasts 0.05 s per byte of its line, a second more
// when it is the briefing's first.
float PhraseDuration(std::size_t lineBytes, bool firstPhrase);
