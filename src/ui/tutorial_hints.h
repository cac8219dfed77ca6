// Tutorial hints: topic hints that explain a screen, shown the first time the
// player meets the screen and again on the help key, their page remembered
// across runs in "config\tutorial.ini"; and script hints queued by mission
// scripts, shown one at a time by the battle screen, the current one with its
// page kept in saved games.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

// What the tutorial screen is made with.
struct CTutorialRequest {
    bool isScriptHint = false;
    // The topic or script hint; the screen finds its pages by it.
    std::string name;
    // The stored page; -1 for a topic met for the first time.
    int storedPage = 0;
};

// What the hints need of the interface manager, its screens and settings.
class ITutorialHost {
public:
    virtual ~ITutorialHost() = default;
    // The top screen's topic; false with an empty stack or a screen without one.
    virtual bool GetTopScreenTopic(std::string& topic) = 0;
    // The setting "ShowTutorial".
    virtual bool IsShowTutorialOn() = 0;
    // Pushes a tutorial screen with background capture, not first-level.
    virtual void PushTutorialScreen(const CTutorialRequest& request) = 0;
};

class CTutorialHints {
public:
    // Topic name -> stored page, in byte-wise order of the names.
    using TopicMap = std::map<std::string, std::int32_t>;

    static constexpr const char* kFileName = "config\\tutorial.ini";

    // The topic hint of the top screen: shown when forced (the help key), or
    // when "ShowTutorial" is on and the topic is new. A new topic is recorded
    // with page 0 either way.
    void ShowTutorial(ITutorialHost& host, bool forced);
    // The next queued script hint (replay false) or the current one again
    // (replay true, the tutorial key).
    void ShowScriptTutorial(ITutorialHost& host, bool replay);
    // The text command "tutorial" of a mission script.
    void QueueScriptTutorial(const std::string& name) { queue_.push_back(name); }

    // The tutorial screen's confirmed page.
    void SetTopicPage(const std::string& topic, std::int32_t page) { topics_[topic] = page; }
    void SetScriptTutorialPage(std::int32_t page) { scriptTutorialPage_ = page; }

    const TopicMap& GetTopics() const { return topics_; }
    const std::deque<std::string>& GetQueue() const { return queue_; }
    const std::string& GetScriptTutorial() const { return scriptTutorial_; }
    std::int32_t GetScriptTutorialPage() const { return scriptTutorialPage_; }
    // A loaded game's script hint.
    void SetScriptTutorial(const std::string& name, std::int32_t page) {
        scriptTutorial_ = name;
        scriptTutorialPage_ = page;
    }
    void ClearQueue() { queue_.clear(); }

    // Replaces the topics with those of "config\tutorial.ini" under the work
    // path (ending in a backslash, or empty); a missing file leaves none.
    void LoadTopics(const std::string& workPath);
    // Replaces "config\tutorial.ini" whole (temporary file and rename); false,
    // with the old file kept, when it cannot be written.
    bool SaveTopics(const std::string& workPath) const;

    // The file's lines: fields split at spaces, empty ones dropped; a line
    // with a name and a decimal int32 sets the name (a later line wins);
    // any other line is dropped.
    static TopicMap ParseTopics(const std::string& text);
    // One "name value\n" line per topic, in map order. Names that could not
    // be read back as one field are left out.
    static std::string FormatTopics(const TopicMap& topics);
    // True for an optional sign and 1 or more decimal digits within int32.
    static bool ParseDecimalInt32(const std::string& text, std::int32_t& value);

private:
    TopicMap topics_;
    std::deque<std::string> queue_;
    std::string scriptTutorial_;
    std::int32_t scriptTutorialPage_ = 0;
};
