/*
 * Splits the credits list into lines and each line into words, and makes one entry from every line
 * with at least three words. ClampDuration keeps each duration between 1 and 65535, so that the
 * credits screen can divide by it.
 */
#include "ui/screens/credits_script.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>

namespace {

std::vector<std::string> SplitAtBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t stop = line.find(' ', start);
        const std::size_t end = stop == std::string::npos ? line.size() : stop;
        if (end > start)
            words.push_back(line.substr(start, end - start));
        // Several blanks in a row give empty pieces, which are skipped. A tab does not separate
        // words.
        start = end + 1;
    }
    return words;
}

float ClampDuration(double value) {
    // NaN compares false with everything and needs its own test. A word that is no number reads as
    // 0 and becomes 1 tick.
    if (std::isnan(value) || value < kMinCreditDuration)
        return kMinCreditDuration;
    if (value > kMaxCreditDuration)
        return kMaxCreditDuration;
    return static_cast<float>(value);
}

} // namespace

std::vector<CreditEntry> ReadCreditsScript(const char* data, std::size_t size) {
    std::vector<CreditEntry> entries;
    if (data == nullptr)
        return entries;
    // The copy takes exactly size bytes, so data needs no terminating null.
    const std::string text(data, size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos)
            stop = text.size();
        std::string line = text.substr(start, stop - start);
        start = stop + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = SplitAtBlanks(line);
        if (words.size() < 3)
            continue;
        CreditEntry entry;
        // Any other first word makes a timed page.
        entry.scroll = strcasecmp(words[0].c_str(), "#scroll") == 0;
        entry.duration = ClampDuration(std::atof(words[1].c_str()));
        entry.page = words[2];
        if (words.size() > 3)
            entry.title = words[3];
        entries.push_back(std::move(entry));
    }
    return entries;
}
