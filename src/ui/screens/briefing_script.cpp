/*
 * Turns the text of a briefing into a list of directives, and that list into steps which each end
 * at a phrase. ReadBriefingScript drops a directive that lacks a needed argument, so
 * CBriefingReader::NextStep can take the first argument without a check. Numbers stay as words
 * until a step is built, and are then read by rules that turn odd input into a bounded value. The
 * functions after the reader build a phrase's strings and timing and share no state.
 */
#include "ui/screens/briefing_script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/string_helpers.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is only defined for unsigned char values and EOF, so a byte above 127 in a signed
    // char has to be converted first.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> LineWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        // Blanks at the end of a line leave start at its end, and no word is added. No word is
        // ever empty, which is why words[0][0] can be read in ReadBriefingScript.
        if (i > start)
            words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// From `pos`, the end of its line and the start of the next one.
std::size_t LineEnd(std::string_view s, std::size_t pos) {
    while (pos < s.size() && !IsLineEnd(s[pos]))
        ++pos;
    return pos;
}
std::size_t NextLineStart(std::string_view s, std::size_t pos) {
    // "\r\n", a lone "\r" and a lone "\n" each count as one line end. At the end of the text the
    // position stays where it is.
    if (pos < s.size() && s[pos] == '\r')
        ++pos;
    if (pos < s.size() && s[pos] == '\n')
        ++pos;
    return pos;
}

bool ParseFiniteFloat(const std::string& word, float& out) {
    const double v = std::strtod(word.c_str(), nullptr);
    // The bound lies just below the largest float, about 3.4e38, so the cast cannot overflow. A
    // word with no number in it reads as 0 and passes.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return false;
    out = static_cast<float>(v);
    return true;
}

} // namespace

BriefingScript ReadBriefingScript(std::string_view entry) {
    BriefingScript script;
    std::size_t end = LineEnd(entry, 0);
    // The first line is the title whatever it holds, even when it starts with "#".
    script.title = std::string(entry.substr(0, end));
    std::size_t pos = NextLineStart(entry, end);
    while (pos < entry.size()) {
        end = LineEnd(entry, pos);
        const std::string_view line = entry.substr(pos, end - pos);
        // Moving on before the line is judged lets every "continue" below go straight to the next
        // line. For "#phrase" it also puts pos at the start of the phrase's text.
        pos = NextLineStart(entry, end);
        std::vector<std::string> words = LineWords(line);
        if (words.empty() || words[0][0] != '#' || (words[0].size() >= 2 && words[0][1] == '#'))
            continue;
        const std::string word = Lower(words[0]);
        BriefingDirective d;
        if (word == "#nolips")
            d.kind = BriefingDirectiveKind::NoLips;
        else if (word == "#show")
            d.kind = BriefingDirectiveKind::Show;
        else if (word == "#hide")
            d.kind = BriefingDirectiveKind::Hide;
        else if (word == "#animation")
            d.kind = BriefingDirectiveKind::Animation;
        else if (word == "#camera")
            d.kind = BriefingDirectiveKind::Camera;
        else if (word == "#phrase")
            d.kind = BriefingDirectiveKind::Phrase;
        else
            continue;
        // NextStep reads args[0] of every kind but NoLips without a test and relies on this line.
        if (d.kind != BriefingDirectiveKind::NoLips && words.size() < 2)
            continue;
        d.args.assign(words.begin() + 1, words.end());
        if (d.kind == BriefingDirectiveKind::Phrase) {
            // A "#" in the middle of a line ends the text too: "Take #3 now" gives "Take ", and
            // reading resumes at "#3" as if a line began there.
            std::size_t stop = entry.find('#', pos);
            if (stop == std::string_view::npos)
                stop = entry.size();
            d.text = std::string(entry.substr(pos, stop - pos));
            while (!d.text.empty() && IsLineEnd(d.text.back()))
                d.text.pop_back();
            pos = stop;
        }
        script.directives.push_back(std::move(d));
    }
    return script;
}

int ParseBriefingInt(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && IsBlank(word[i]))
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        negative = word[i++] == '-';
    long long value = 0;
    // The cap is one above INT_MAX so that INT_MIN can still be reached after negation, and
    // applying it at each digit keeps the product within long long. "-99999999999" stops at
    // 2147483648 and becomes -2147483648.
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

BriefingStep CBriefingReader::NextStep() {
    BriefingStep step;
    // The reader keeps only a pointer to the script, so the script must outlive it and its
    // directives must not change during the walk.
    const std::vector<BriefingDirective>& ds = script_->directives;
    while (next_ < ds.size()) {
        // next_ moves on before the directive is handled, so the return at a phrase resumes behind
        // that phrase.
        const BriefingDirective& d = ds[next_++];
        switch (d.kind) {
        case BriefingDirectiveKind::NoLips:
            step.lips = false;
            break;
        case BriefingDirectiveKind::Show: {
            BriefingStageAction a;
            a.name = d.args[0];
            // The subtraction is done in long long because INT_MIN - 1 would overflow an int. SLOT
            // 3 gives 2, while SLOT 0 gives -1, the same as no SLOT.
            if (d.args.size() >= 2)
                a.slot = static_cast<int>(
                    std::max<long long>(static_cast<long long>(ParseBriefingInt(d.args[1])) - 1, INT_MIN));
            step.stage.push_back(std::move(a));
            break;
        }
        case BriefingDirectiveKind::Hide: {
            BriefingStageAction a;
            a.show = false;
            a.name = d.args[0];
            a.run = d.args.size() >= 2;
            step.stage.push_back(std::move(a));
            break;
        }
        case BriefingDirectiveKind::Animation:
            // Settings overwrite each other within a step, so the last one before the phrase
            // counts, whereas stage actions add up.
            step.animationKind = ParseBriefingInt(d.args[0]);
            break;
        case BriefingDirectiveKind::Camera: {
            step.cameraMode = ParseBriefingInt(d.args[0]);
            float angle = 0.0f, distance = 0.0f, height = 0.0f;
            // The step takes all three numbers or none. "#camera 2 90 5 1.5" gives mode 2, an
            // angle of about 1.571, distance 5 and height 1.5.
            if (d.args.size() >= 4 && ParseFiniteFloat(d.args[1], angle) &&
                ParseFiniteFloat(d.args[2], distance) && ParseFiniteFloat(d.args[3], height)) {
                step.explicitCamera = true;
                step.cameraAngle = angle * static_cast<float>(3.14159265358979323846 / 180.0);
                step.cameraDistance = distance;
                step.cameraHeight = height;
            } else {
                // This cancels the explicit values of an earlier "#camera" in the same step.
                step.explicitCamera = false;
            }
            break;
        }
        case BriefingDirectiveKind::Phrase: {
            step.hasPhrase = true;
            step.speaker = d.args[0];
            step.speechNumber = d.args.size() >= 2 ? ParseBriefingInt(d.args[1]) : 0;
            step.text = d.text;
            // Looks ahead without moving next_. Directives behind the last phrase are still
            // returned by a further call, although endReached is already true here.
            for (std::size_t k = next_; k < ds.size(); ++k)
                if (ds[k].kind == BriefingDirectiveKind::Phrase) {
                    step.endReached = false;
                    break;
                }
            return step;
        }
        }
    }
    // Reached when no phrase is left: the step holds any remaining directives, with hasPhrase
    // false and endReached true.
    return step;
}

const char* BriefingVoiceFolder(int r) {
    static const char* const kFolders[2] = {"t", "s"};
    // r up to 16383 gives index 0, 16384 to 32766 gives 1, and 32767 gives 2, which wraps to 0.
    // The double remainder below keeps the index at 0 or 1 for a negative r as well.
    const long long index = (2LL * r) / 32767;
    return kFolders[((index % 2) + 2) % 2];
}

std::string BriefingSpeechPath(const char* folder, const std::string& name, int number) {
    // A phrase written without a number has speechNumber 0 and so gets the empty path here.
    if (number <= 0 || !folder || name.size() > kMaxBriefingNameLength || !IsPlainName(name) || name == ".")
        return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    return std::string(folder) + "\\briefing\\" + name + "\\" + buffer + ".mp3";
}

std::string ColourCode(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::string code = "\aC";
    // The components are added as raw bytes, so a 0 puts a null character inside the string. The
    // code is 5 bytes long and must be handled by its size, not as a C string.
    code += static_cast<char>(red);
    code += static_cast<char>(green);
    code += static_cast<char>(blue);
    return code;
}

std::string BuildPhraseLine(const std::string& displayName, const std::string& text, bool lips) {
    std::string line = ColourCode(255, 179, 49) + " " + displayName + ":\n";
    line += lips ? ColourCode(228, 215, 167) : ColourCode(168, 168, 168);
    line += " " + text + "\n";
    return line;
}

float PhraseDuration(std::size_t lineBytes, bool firstPhrase) {
    // 40 bytes last 2 seconds, or 3 for the first phrase. Bytes of colour codes count like those
    // of visible text if they are part of the measured line.
    return static_cast<float>(lineBytes) * 0.05f + (firstPhrase ? 1.0f : 0.0f);
}
