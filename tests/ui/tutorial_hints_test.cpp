/*
 * Tests CTutorialHints, which decides when a tutorial screen is pushed and remembers the page
 * reached for each topic. Topic hints follow the topic of the host's top screen, while script
 * hints wait in a queue and become current one at a time. In both, an unforced call obeys the show
 * setting and a forced one does not. The topic pages are also parsed, formatted, loaded and saved
 * as text lines of a name and a number. RecordingHost supplies the topic and setting and keeps the
 * pushed requests for the checks.
 */
#include "ui/tutorial_hints.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// A recording stand-in for the manager: its top screen's topic, the setting
// and the tutorial screens pushed.
struct RecordingHost : ITutorialHost {
    bool hasScreen = true;
    std::string topic;
    bool showTutorial = true;
    std::vector<CTutorialRequest> pushed;

    bool GetTopScreenTopic(std::string& out) override {
        // No screen and a screen with an empty topic both count as no topic, and out is left
        // untouched. The hints must test the result before using the string.
        if (!hasScreen || topic.empty())
            return false;
        out = topic;
        return true;
    }
    bool IsShowTutorialOn() override { return showTutorial; }
    void PushTutorialScreen(const CTutorialRequest& request) override { pushed.push_back(request); }
};

std::string ReadText(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on disk, so the saved text can be compared byte for
    // byte on any platform.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TutorialHints, TopicHintShownFirstTimeAndOnHelp) {
    RecordingHost host;
    host.topic = "camp";
    CTutorialHints hints;
    hints.ShowTutorial(host, false);
    ASSERT_EQ(host.pushed.size(), 1u);
    EXPECT_FALSE(host.pushed[0].isScriptHint);
    EXPECT_EQ(host.pushed[0].name, "camp");
    // The first showing sends page -1, although the map records page 0 at the same moment. A later
    // forced call sends the recorded page instead.
    EXPECT_EQ(host.pushed[0].storedPage, -1);
    EXPECT_EQ(hints.GetTopics().at("camp"), 0);

    hints.ShowTutorial(host, false);
    EXPECT_EQ(host.pushed.size(), 1u) << "a known topic is not shown again unasked";

    hints.SetTopicPage("camp", 2);
    // Forcing skips the already-known check and passes on the page set just before, 2.
    hints.ShowTutorial(host, true);
    ASSERT_EQ(host.pushed.size(), 2u);
    EXPECT_EQ(host.pushed[1].storedPage, 2);
    hints.ShowTutorial(host, true);
    EXPECT_EQ(host.pushed.size(), 3u) << "the help key shows it every time";
}

TEST(TutorialHints, TopicHintCases) {
    struct Case {
        const char* name;
        bool hasScreen;
        const char* topic;
        bool setting;
        bool forced;
        bool known;
        // -1 is a real page value, sent for a new topic, so "nothing pushed" needs a different
        // mark.
        int expectPage; // -2: nothing pushed
        bool recorded;
    };
    // Two rules to keep: a topic is recorded even when the setting stops it from being shown, and
    // without a topic nothing is recorded, even when forced.
    const std::vector<Case> cases = {
        {"empty stack", false, "camp", true, true, false, -2, false},
        {"screen without topic", true, "", true, true, false, -2, false},
        {"new topic, setting on", true, "camp", true, false, false, -1, true},
        {"new topic, setting off: recorded, not shown", true, "camp", false, false, false, -2, true},
        {"new topic forced with setting off", true, "camp", false, true, false, -1, true},
        {"known topic unforced", true, "camp", true, false, true, -2, true},
        {"known topic forced", true, "camp", false, true, true, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.hasScreen = c.hasScreen;
        host.topic = c.topic;
        host.showTutorial = c.setting;
        CTutorialHints hints;
        // A known topic is stored at page 4, which lets the forced case tell a stored page from
        // the -1 of a new topic.
        if (c.known)
            hints.SetTopicPage("camp", 4);
        hints.ShowTutorial(host, c.forced);
        if (c.expectPage == -2) {
            EXPECT_TRUE(host.pushed.empty());
        } else {
            ASSERT_EQ(host.pushed.size(), 1u);
            EXPECT_EQ(host.pushed[0].storedPage, c.expectPage);
            EXPECT_EQ(host.pushed[0].name, c.topic);
        }
        EXPECT_EQ(hints.GetTopics().count("camp"), c.recorded ? 1u : 0u);
    }
}

TEST(TutorialHints, ScriptHintsComeOneAtATime) {
    RecordingHost host;
    CTutorialHints hints;
    // An unforced call needs a queued hint and a forced one needs a current hint. With neither,
    // both do nothing.
    hints.ShowScriptTutorial(host, false);
    hints.ShowScriptTutorial(host, true);
    EXPECT_TRUE(host.pushed.empty()) << "nothing queued and nothing current";

    hints.QueueScriptTutorial("tut_move");
    hints.QueueScriptTutorial("tut_fight");
    hints.ShowScriptTutorial(host, false);
    ASSERT_EQ(host.pushed.size(), 1u);
    EXPECT_TRUE(host.pushed[0].isScriptHint);
    EXPECT_EQ(host.pushed[0].name, "tut_move");
    EXPECT_EQ(host.pushed[0].storedPage, 0);
    // Showing tut_move took it off the queue and made it current, so only tut_fight is still
    // waiting.
    EXPECT_EQ(hints.GetQueue().size(), 1u);

    hints.SetScriptTutorialPage(3);
    // A forced call replays the current hint at its stored page and leaves the queue alone. Only
    // the unforced call below moves on to tut_fight, and that resets the page from 3 to 0.
    hints.ShowScriptTutorial(host, true);
    ASSERT_EQ(host.pushed.size(), 2u);
    EXPECT_EQ(host.pushed[1].name, "tut_move");
    EXPECT_EQ(host.pushed[1].storedPage, 3);

    hints.ShowScriptTutorial(host, false);
    ASSERT_EQ(host.pushed.size(), 3u);
    EXPECT_EQ(host.pushed[2].name, "tut_fight");
    EXPECT_EQ(host.pushed[2].storedPage, 0) << "a new script hint starts at its first page";
    EXPECT_EQ(hints.GetScriptTutorial(), "tut_fight");
}

TEST(TutorialHints, ScriptHintsWithSettingOffAreTakenAndDropped) {
    RecordingHost host;
    host.showTutorial = false;
    CTutorialHints hints;
    hints.QueueScriptTutorial("a");
    hints.QueueScriptTutorial("b");
    // Each unforced call still takes one name from the queue and makes it current, though nothing
    // is pushed. Two calls empty the queue and leave "b".
    hints.ShowScriptTutorial(host, false);
    hints.ShowScriptTutorial(host, false);
    EXPECT_TRUE(host.pushed.empty());
    EXPECT_TRUE(hints.GetQueue().empty());
    EXPECT_EQ(hints.GetScriptTutorial(), "b");
    hints.ShowScriptTutorial(host, true);
    ASSERT_EQ(host.pushed.size(), 1u) << "the last one stays replayable";
    EXPECT_EQ(host.pushed[0].name, "b");
}

TEST(TutorialHints, ParsesTheFileLines) {
    struct Case {
        const char* name;
        std::string text;
        CTutorialHints::TopicMap expected;
    };
    // Fields are split at spaces only, so a tab joins name and number into one field. A bad number
    // drops its own line and the lines after it still count; values outside int32 are dropped, not
    // clamped. The lower limit is written as -2147483647 - 1 because 2147483648 does not fit an
    // int. The zero-byte text needs its length given, or it would end at "ca"; 14 also takes in
    // the literal's closing zero, which yields no topic.
    const std::vector<Case> cases = {
        {"plain lines", "camp 2\nmap 0\n", {{"camp", 2}, {"map", 0}}},
        {"name only is ignored", "camp\n", {}},
        {"third field ignored", "camp 3 extra\n", {{"camp", 3}}},
        {"runs of spaces", "   camp    5   \n", {{"camp", 5}}},
        {"later line wins", "camp 1\ncamp 7\n", {{"camp", 7}}},
        {"negative and signed", "a -4\nb +6\n", {{"a", -4}, {"b", 6}}},
        {"int32 limits", "lo -2147483648\nhi 2147483647\n", {{"hi", 2147483647}, {"lo", -2147483647 - 1}}},
        {"beyond int32 drops the line", "big 2147483648\nsmall -2147483649\nok 1\n", {{"ok", 1}}},
        {"not decimal drops the line", "a 3x\nb 0x10\nc -\nd 1.5\ne abc\nf 9\n", {{"f", 9}}},
        {"crlf and no final newline", "camp 2\r\nmap 4", {{"camp", 2}, {"map", 4}}},
        {"tab is part of a field", "camp\t2\n", {}},
        {"empty lines", "\n\n\nx 1\n\n", {{"x", 1}}},
        {"name with a zero byte drops the line", std::string("ca\0mp 1\nok 2\n", 14), {{"ok", 2}}},
        {"many digits", "a 0000000000000000000012\n", {{"a", 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CTutorialHints::ParseTopics(c.text), c.expected);
    }
}

TEST(TutorialHints, FormatsInByteOrderAndReadsBack) {
    // A name with a space would split into more fields when read back, and an empty name would
    // leave the number in its place, so neither is written. The order follows unsigned bytes: B is
    // 0x42, a 0x61, b 0x62 and 0xC3 comes last. A signed comparison would put 0xC3 first.
    CTutorialHints::TopicMap topics = {{"b", 1},  {"B", 2},        {"\xC3\xA9t\xC3\xA9", 3},
                                       {"a", -5}, {"bad name", 9}, {"", 4}};
    const std::string text = CTutorialHints::FormatTopics(topics);
    EXPECT_EQ(text, "B 2\na -5\nb 1\n\xC3\xA9t\xC3\xA9 3\n");
    // The two names left out of the text have to go from the expected map too before the read-back
    // is compared.
    topics.erase("bad name");
    topics.erase("");
    EXPECT_EQ(CTutorialHints::ParseTopics(text), topics);
}

TEST(TutorialHints, FileRoundTripAndAtomicReplace) {
    testsupport::TempDir dir;
    // The path gets a trailing slash because the functions are given the work folder as a string,
    // and the file is then found at config/tutorial.ini below it.
    const std::string work = dir.path().string() + "/";
    std::filesystem::create_directories(dir.path() / "config");
    const auto file = dir.path() / "config" / "tutorial.ini";

    CTutorialHints missing;
    // Gives the map an entry first, so the empty result shows that loading replaces the old topics
    // instead of adding to them.
    missing.SetTopicPage("stale", 1);
    missing.LoadTopics(work);
    EXPECT_TRUE(missing.GetTopics().empty()) << "a missing file leaves no topics";

    {
        // The inner block closes the stream, which flushes the text to disk before LoadTopics
        // reads it.
        std::ofstream out(file, std::ios::binary);
        out << "camp 2\njunk\nmap x\n";
    }
    CTutorialHints hints;
    hints.LoadTopics(work);
    EXPECT_EQ(hints.GetTopics(), (CTutorialHints::TopicMap{{"camp", 2}}));

    RecordingHost host;
    // With the setting off, the call records "options" at page 0 without pushing a screen. That
    // gives the save something new to write.
    host.showTutorial = false;
    host.topic = "options";
    hints.ShowTutorial(host, false);
    ASSERT_TRUE(hints.SaveTopics(work));
    // The file is rewritten from the map, so the two lines that did not parse are gone after one
    // load and save.
    EXPECT_EQ(ReadText(file), "camp 2\noptions 0\n");
    // Nothing is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "config")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    CTutorialHints again;
    again.LoadTopics(work);
    EXPECT_EQ(again.GetTopics(), hints.GetTopics());
}

TEST(TutorialHints, UnwritableFileKeepsTheOldOne) {
    testsupport::TempDir dir;
    const std::string work = dir.path().string() + "/";
    CTutorialHints hints;
    hints.SetTopicPage("camp", 1);
    // Saving does not create the config folder. It reports failure, and the next check makes sure
    // that no folder was left behind.
    EXPECT_FALSE(hints.SaveTopics(work)) << "no config folder";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config"));

    // The file's place is taken by a folder: the replace fails and the folder stays.
    std::filesystem::create_directories(dir.path() / "config" / "tutorial.ini" / "inner");
    // The inner folder keeps tutorial.ini from being empty, so it cannot be replaced or removed as
    // an empty folder could. SaveTopics has to return false and leave what was there.
    EXPECT_FALSE(hints.SaveTopics(work));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config" / "tutorial.ini" / "inner"));
}

} // namespace
