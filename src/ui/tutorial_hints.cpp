/*
 * Decides when a hint is pushed to the host as a screen request, and turns the topic pages into
 * text and back. Topic hints go through a map in which asking for a topic also records it, while
 * script hints move from a queue into one current slot that a replay reads again. Loading replaces
 * the whole map with what the parser accepts and saving writes it through the formatter, so both
 * must agree on what makes a line.
 */
#include "ui/tutorial_hints.h"

#include "platform/raw_file.h"
#include "platform/replace_file.h"

void CTutorialHints::ShowTutorial(ITutorialHost& host, bool forced) {
    std::string topic;
    if (!host.GetTopScreenTopic(topic) || topic.empty())
        return;
    int storedPage = -1;
    bool known = false;
    const auto found = topics_.find(topic);
    if (found != topics_.end()) {
        storedPage = found->second;
        known = true;
    } else {
        // Recorded before the setting is looked at, so a topic met with hints turned off is known
        // from then on and later needs a forced call. storedPage stays -1 for this call; the next
        // one finds 0.
        topics_.emplace(topic, 0);
    }
    if (!forced && (known || !host.IsShowTutorialOn()))
        return;
    host.PushTutorialScreen({false, topic, storedPage});
}

void CTutorialHints::ShowScriptTutorial(ITutorialHost& host, bool replay) {
    if (!replay) {
        if (queue_.empty())
            return;
        scriptTutorial_ = queue_.front();
        queue_.pop_front();
        scriptTutorialPage_ = 0;
    }
    if (scriptTutorial_.empty())
        return;
    // The hint has left the queue by now: with hints off it is used up without a screen but stays
    // current, so a replay can still show it.
    if (!replay && !host.IsShowTutorialOn())
        return;
    host.PushTutorialScreen({true, scriptTutorial_, scriptTutorialPage_});
}

bool CTutorialHints::ParseDecimalInt32(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit stops long input before the 64-bit value can overflow. The
        // limit is one above the int32 maximum so that "-2147483648" passes; the same digits
        // without a minus are refused below.
        if (magnitude > 2147483648LL)
            return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > 2147483647LL)
        return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

CTutorialHints::TopicMap CTutorialHints::ParseTopics(const std::string& text) {
    TopicMap topics;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        std::size_t end = stop;
        // Lines edited on other systems may end in "\r\n".
        if (end > start && text[end - 1] == '\r')
            --end;
        std::string fields[2];
        int count = 0;
        std::size_t pos = start;
        // Reading stops at two fields, so "camp 3 x" sets camp to 3.
        while (pos < end && count < 2) {
            while (pos < end && text[pos] == ' ')
                ++pos;
            const std::size_t fieldStart = pos;
            while (pos < end && text[pos] != ' ')
                ++pos;
            if (pos > fieldStart)
                fields[count++] = text.substr(fieldStart, pos - fieldStart);
        }
        // Moved on before the checks, because their continue would otherwise read the same line
        // forever.
        start = stop + 1;
        std::int32_t value = 0;
        if (count < 2 || fields[0].find('\0') != std::string::npos || !ParseDecimalInt32(fields[1], value))
            continue;
        topics[fields[0]] = value;
    }
    return topics;
}

std::string CTutorialHints::FormatTopics(const TopicMap& topics) {
    std::string text;
    for (const auto& [name, value] : topics) {
        // The explicit length 3 keeps the zero byte in the search set.
        if (name.empty() || name.find_first_of(std::string(" \n\0", 3)) != std::string::npos)
            continue;
        text += name;
        text += ' ';
        text += std::to_string(value);
        text += '\n';
    }
    return text;
}

void CTutorialHints::LoadTopics(const std::string& workPath) {
    std::string text;
    if (!ReadWholeFile(ResolveHostPath(workPath + kFileName), text)) {
        topics_.clear();
        return;
    }
    topics_ = ParseTopics(text);
}

bool CTutorialHints::SaveTopics(const std::string& workPath) const {
    return ReplaceFileContents(ResolveHostPath(workPath + kFileName), FormatTopics(topics_));
}
