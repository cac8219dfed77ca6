/*
 * Checks the path from a briefing entry's text to what is played. ReadBriefingScript splits the
 * text into a title and a list of directives, and CBriefingReader walks that list, handing out one
 * BriefingStep for each phrase and a last one without a phrase when stage directions remain. The
 * helpers that parse numbers, build speech paths and format and time a phrase are checked on their
 * own. Two tests read kEntry, so an edit to it must suit both. The last test runs the writer's
 * sample briefings through the same reader.
 */
#include "ui/screens/briefing_script.h"

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

// Mixes both line endings, an upper-case directive, a comment, an indented text line and two
// directives that must be dropped, so one entry covers the tolerant side of the reader.
const char kEntry[] = "The elder's errand\r\n"
                      "## a comment line\n"
                      "#show elder\n"
                      "#SHOW old_amulet 1\n"
                      "#nolips\n"
                      "#camera 3\n"
                      "#phrase elder 1\n"
                      "Bring me the amulet.\n"
                      "  second line\r\n"
                      "#animation 5\n"
                      "#camera 2 30 4 2\n"
                      "#unknown word\n"
                      "#show\n"
                      "#phrase hero 2\n"
                      "At once.\n"
                      "#hide old_amulet\n"
                      "#hide elder run\n";

TEST(BriefingScriptTest, ReadsTitleDirectivesAndPhraseTexts) {
    const BriefingScript s = ReadBriefingScript(kEntry);
    EXPECT_EQ(s.title, "The elder's errand");
    // Twelve directive lines follow the comment; dropping the unknown one and the bare show leaves
    // ten. The size must be asserted first because the lines below index the list.
    ASSERT_EQ(s.directives.size(), 10u);
    EXPECT_EQ(s.directives[1].kind, BriefingDirectiveKind::Show);
    EXPECT_EQ(s.directives[1].args, (std::vector<std::string>{"old_amulet", "1"}));
    EXPECT_EQ(s.directives[4].kind, BriefingDirectiveKind::Phrase);
    // The carriage return and the final line break are gone, while the break between the lines and
    // the indent of the second stay.
    EXPECT_EQ(s.directives[4].text, "Bring me the amulet.\n  second line");
    // The bare "#show" and the unknown directive are passed over.
    EXPECT_EQ(s.directives[7].kind, BriefingDirectiveKind::Phrase);
    EXPECT_EQ(s.directives[7].text, "At once.");
}

TEST(BriefingScriptTest, StepsCarrySettingsForTheirOwnPhraseOnly) {
    const BriefingScript s = ReadBriefingScript(kEntry);
    CBriefingReader reader(s);
    BriefingStep first = reader.NextStep();
    ASSERT_TRUE(first.hasPhrase);
    EXPECT_EQ(first.speaker, "elder");
    EXPECT_EQ(first.speechNumber, 1);
    EXPECT_FALSE(first.lips);
    EXPECT_EQ(first.cameraMode, 3);
    // A camera line with a mode alone sets cameraMode and leaves the camera preset; only the
    // four-number form makes it explicit.
    EXPECT_FALSE(first.explicitCamera);
    EXPECT_FALSE(first.endReached);
    ASSERT_EQ(first.stage.size(), 2u);
    EXPECT_EQ(first.stage[0].slot, -1);
    // Slots are written from 1 and stored from 0, so the word 1 becomes slot 0. A show without a
    // number gives -1.
    EXPECT_EQ(first.stage[1].slot, 0);

    BriefingStep second = reader.NextStep();
    ASSERT_TRUE(second.hasPhrase);
    // The nolips line came before the first phrase and must not leak into this one.
    EXPECT_TRUE(second.lips);
    EXPECT_EQ(second.animationKind, 5);
    EXPECT_TRUE(second.explicitCamera);
    // The script gives the angle in degrees and the step holds radians: 30 becomes about 0.5236.
    EXPECT_NEAR(second.cameraAngle, 30.0 * M_PI / 180.0, 1e-6);
    EXPECT_FLOAT_EQ(second.cameraDistance, 4.0f);
    EXPECT_FLOAT_EQ(second.cameraHeight, 2.0f);
    // endReached means that no phrase follows. It is already true here although two hide
    // directives are still to come in the tail step.
    EXPECT_TRUE(second.endReached);

    BriefingStep tail = reader.NextStep();
    EXPECT_FALSE(tail.hasPhrase);
    EXPECT_TRUE(tail.endReached);
    ASSERT_EQ(tail.stage.size(), 2u);
    EXPECT_FALSE(tail.stage[0].show);
    EXPECT_FALSE(tail.stage[0].run);
    EXPECT_TRUE(tail.stage[1].run);
    EXPECT_TRUE(reader.Finished());
    // Reading past the end is allowed and gives a step without a phrase.
    EXPECT_FALSE(reader.NextStep().hasPhrase);
}

TEST(BriefingScriptTest, NumbersSaturateAndBadCameraNumbersKeepThePreset) {
    struct Case {
        const char* word;
        int value;
    } cases[] = {{"12", 12},
                 {"-7", -7},
                 {"+3x", 3},
                 {"abc", 0},
                 {"", 0},
                 {"2147483647", INT_MAX},
                 {"99999999999999999999", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"-99999999999999999999", INT_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseBriefingInt(c.word), c.value) << c.word;

    const BriefingScript s =
        ReadBriefingScript("t\n#show amulet -99999999999999\n#camera 4 nan 3 1\n#phrase a\nx\n"
                           "#camera 4 1e999 3 1\n#phrase a\ny\n#camera 4 10 inf 1\n#phrase a\n"
                           "#phrase a 99999999999\n");
    CBriefingReader reader(s);
    BriefingStep step = reader.NextStep();
    // The number saturates to INT_MIN, and the shift from 1-based to 0-based must not take one
    // more from it, which would overflow.
    EXPECT_EQ(step.stage.at(0).slot, INT_MIN);
    // The three camera lines hold nan, an overflowing 1e999 and inf. Each keeps mode 4 but drops
    // the explicit placement. The last pass leaves step on the fourth phrase, which the check
    // after the loop needs.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step.cameraMode, 4) << i;
        EXPECT_FALSE(step.explicitCamera) << i;
        step = reader.NextStep();
    }
    EXPECT_EQ(step.speechNumber, INT_MAX);
}

TEST(BriefingScriptTest, VoiceFolderAndSpeechPath) {
    struct Folder {
        int r;
        const char* folder;
    } folders[] = {{0, "t"}, {16383, "t"}, {16384, "s"}, {32766, "s"}, {32767, "t"}};
    // The values sit on both sides of each change: 16383 to 16384 switches folder, and the topmost
    // value, 32767, goes back to the first one.
    for (const Folder& f : folders)
        EXPECT_STREQ(BriefingVoiceFolder(f.r), f.folder) << f.r;

    EXPECT_EQ(BriefingSpeechPath("t", "elder_quest", 3), "t\\briefing\\elder_quest\\3.mp3");
    const std::string longest(kMaxBriefingNameLength, 'a');
    EXPECT_EQ(BriefingSpeechPath("s", longest, 1), "s\\briefing\\" + longest + "\\1.mp3");
    // Names that could leave the briefing folder are refused with an empty path, as are empty
    // names, control characters and a name one character over the limit.
    const std::string refused[] = {longest + "a", "..",  ".", "a\\b",
                                   "../x",        "c:x", "",  std::string("a\x01", 2)};
    for (const std::string& name : refused)
        EXPECT_EQ(BriefingSpeechPath("t", name, 1), "") << name;
    EXPECT_EQ(BriefingSpeechPath("t", "elder", 0), "");
    EXPECT_EQ(BriefingSpeechPath("t", "elder", -4), "");
}

TEST(BriefingScriptTest, PhraseLineAndTiming) {
    const std::string line = BuildPhraseLine("Elder", "Go.", true);
    EXPECT_EQ(line, std::string("\aC\xFF\xB3\x31 Elder:\n\aC\xE4\xD7\xA7 Go.\n"));
    const std::string grey = BuildPhraseLine("Elder", "Go.", false);
    // The second colour code starts at byte 13: five bytes of code, a space, the six of "Elder:"
    // and a line break.
    EXPECT_EQ(grey.substr(13, 5), std::string("\aC\xA8\xA8\xA8"));
    EXPECT_FLOAT_EQ(PhraseDuration(40, false), 2.0f);
    EXPECT_FLOAT_EQ(PhraseDuration(40, true), 3.0f);
    // The time grows by 0.05 a byte with no minimum showing here: this line has 23 bytes, colour
    // codes included, which gives 1.15.
    EXPECT_FLOAT_EQ(PhraseDuration(line.size(), false), line.size() * 0.05f);
}

} // namespace

#include "writers/briefing_writer.h"

namespace {

TEST(BriefingScriptTest, SampleBriefingsPlayThroughWithEveryDirective) {
    const auto entries = briefingwriter::SampleBriefings("village");
    ASSERT_GE(entries.size(), 2u);
    const BriefingScript s = ReadBriefingScript(entries[0].text);
    EXPECT_EQ(s.title, "The elder's errand");
    CBriefingReader reader(s);
    std::vector<BriefingStep> steps;
    // The loop ends only because every call to NextStep moves the reader on; the count is asserted
    // before any step is indexed.
    while (!reader.Finished())
        steps.push_back(reader.NextStep());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].speaker, "elder");
    EXPECT_EQ(steps[0].text, "Take this amulet to the well.");
    EXPECT_EQ(steps[0].stage.at(1).slot, 0);
    EXPECT_EQ(steps[1].stage.at(0).slot, 8);
    EXPECT_EQ(steps[1].animationKind, 3);
    EXPECT_TRUE(steps[1].explicitCamera);
    EXPECT_FALSE(steps[2].lips);
    // Zero is a number for which BriefingSpeechPath gives an empty path.
    EXPECT_EQ(steps[2].speechNumber, 0);
    EXPECT_FALSE(steps[2].endReached);
    EXPECT_FALSE(steps[1].endReached);
    EXPECT_TRUE(steps[3].endReached);
    EXPECT_TRUE(steps[3].lips);
    EXPECT_EQ(steps[3].speechNumber, 3);
    EXPECT_FALSE(steps[3].stage.at(0).run);
    EXPECT_TRUE(steps[3].stage.at(1).run);

    const BriefingScript arrival = ReadBriefingScript(entries[1].text);
    EXPECT_EQ(entries[1].name, "village_arrival");
    CBriefingReader arrivalReader(arrival);
    EXPECT_EQ(arrivalReader.NextStep().speechNumber, 1);
    const BriefingStep last = arrivalReader.NextStep();
    EXPECT_EQ(last.cameraMode, 2);
    EXPECT_TRUE(last.endReached);
}

} // namespace
