// A recording briefing world: units, entries, texts and variables set by the
// test, every call written to `calls` as one line.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/named_variables.h"
#include "ui/screens/briefing_player.h"

// Stands in for the game behind IBriefingWorld. Lookups answer from the public containers, which a
// test fills beforehand and may change between calls. Actions add a line to calls in the order
// they happen, so order can be checked as well as presence. Lookups and AppendText add no line.
class CRecordingBriefingWorld : public IBriefingWorld {
public:
    std::map<std::int32_t, Unit> units;
    // Kept apart from units so that a test can have a unit that FindUnit returns but HasServerUnit
    // denies.
    std::set<std::int32_t> serverUnits;
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> strings;
    PartyVariables vars;
    std::map<std::string, RewardFacts> rewards;
    std::set<std::string> itemsWithFigure;
    // Results for Rand, taken from the front; once it is empty, Rand returns 0.
    std::deque<int> rands;
    std::uint32_t randomWord = 0;
    int nextSound = 5;
    // Sounds never run out by themselves: an id stays active until StopSound is called or the test
    // erases it, which is how a test ends a speech.
    std::set<int> activeSounds;
    Vector3 cameraPos{0, 0, 10};
    Quaternion cameraQ;

    std::vector<std::string> calls;
    std::string text;

    // Adding the same name again replaces the unit, but passing false for server does not take
    // back an earlier server entry.
    void AddUnit(const std::string& name, Vector3 position, Vector3 back, bool server = true,
                 const char* model = "unelder") {
        Unit u;
        u.position = position;
        u.back = back;
        u.size = 1.0f;
        u.eyeHeight = 1.5f;
        u.model = model;
        units[NameToObjectId(name)] = u;
        if (server)
            serverUnits.insert(NameToObjectId(name));
    }
    static std::string Id(std::int32_t id) { return std::to_string(id); }
    static std::string V(const Vector3& v) {
        char b[96];
        // Three decimals keep the lines stable for exact comparison: (0, 0, 10) reads
        // "(0.000,0.000,10.000)". A text too long for the buffer is cut short, not written past
        // it.
        std::snprintf(b, sizeof b, "(%.3f,%.3f,%.3f)", v.x, v.y, v.z);
        return b;
    }
    // Compares whole lines, so the arguments must be spelled exactly as the recorder writes them.
    bool Called(const std::string& line) const {
        for (const std::string& c : calls)
            if (c == line)
                return true;
        return false;
    }
    // Matches by prefix alone: "camera" also counts the "cameramove" lines, while "camera " with
    // the space does not. An empty prefix counts every line.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // Hands out a copy, so changing the result does not alter units.
    std::optional<Unit> FindUnit(std::int32_t id) override {
        auto it = units.find(id);
        if (it == units.end())
            return std::nullopt;
        return it->second;
    }
    bool HasServerUnit(std::int32_t id) override { return serverUnits.count(id) != 0; }
    void SetObjectHeight(std::int32_t id, float h) override {
        // The cast cuts the fraction off, so 1.9 is recorded as 1.
        calls.push_back("height " + Id(id) + " " + std::to_string(static_cast<int>(h)));
    }
    void SetBriefingFlag(std::int32_t id, bool set) override {
        calls.push_back("briefingflag " + Id(id) + (set ? " on" : " off"));
    }
    void PlayAnimation(std::int32_t id, int kind) override {
        calls.push_back("animation " + Id(id) + " " + std::to_string(kind));
    }
    void SetAnimationCallback(std::int32_t id, bool on) override {
        calls.push_back("callback " + Id(id) + (on ? " on" : " off"));
    }
    void SetTalking(std::int32_t id, bool talking) override {
        calls.push_back("talking " + Id(id) + (talking ? " on" : " off"));
    }
    // The second vector is left out of the line, so a test cannot check it through calls.
    void WalkBack(std::int32_t id, const Vector3& place, const Vector3&, bool atOnce, bool run) override {
        calls.push_back("walkback " + Id(id) + " " + V(place) + (atOnce ? " atonce" : "") +
                        (run ? " run" : ""));
    }
    void SendUnitMark(int kind, std::int32_t id) override {
        calls.push_back("mark " + std::to_string(kind) + " " + Id(id));
    }
    void SendCameraPlacement(const Vector3& p, const Vector3& l, int flag) override {
        calls.push_back("camera " + V(p) + " " + V(l) + " " + std::to_string(flag));
    }
    void SendCameraMove(const Vector3& p) override { calls.push_back("cameramove " + V(p)); }
    void ClearCameraFlag(std::uint32_t bits) override {
        calls.push_back("clearcameraflag " + std::to_string(bits));
    }
    void CompleteBriefing(const std::string& variable) override {
        calls.push_back("complete " + variable);
        // Only a variable already in vars is set to 2; an unknown name is recorded but not added.
        // Later calls to GetPartyVariables then see the briefing as completed.
        for (auto& [name, value] : vars)
            if (name == variable)
                value = 2.0f;
    }
    PartyVariables GetPartyVariables() override { return vars; }
    void GetCamera(Vector3& p, Quaternion& q) override {
        p = cameraPos;
        q = cameraQ;
    }
    int PlaySpeech(const std::string& path) override {
        calls.push_back("speech " + path);
        // The id is marked active before the counter moves on, so the returned id is the active
        // one: 5 first, then 6.
        activeSounds.insert(nextSound);
        return nextSound++;
    }
    bool IsSoundActive(int id) override { return activeSounds.count(id) != 0; }
    void StopSound(int id) override {
        calls.push_back("stopsound " + std::to_string(id));
        activeSounds.erase(id);
    }
    void FadeMusic(bool out) override { calls.push_back(out ? "music out" : "music in"); }
    int Rand() override {
        if (rands.empty())
            return 0;
        const int r = rands.front();
        rands.pop_front();
        return r;
    }
    std::uint32_t NextRandomWord() override { return randomWord++; }
    bool GetEntry(const std::string& name, std::string& out) override {
        // A missing entry returns false and leaves out as it was.
        auto it = entries.find(name);
        if (it == entries.end())
            return false;
        out = it->second;
        return true;
    }
    std::string GetString(const std::string& key) override {
        auto it = strings.find(key);
        // A key without a string comes back as itself, so untranslated keys can be recognised in
        // the text.
        return it == strings.end() ? key : it->second;
    }
    std::string GetPersonName(std::int32_t id) override {
        return id == NameToObjectId("elder") ? "Old Maren" : std::string();
    }
    bool ShowQuestItem(const std::string& name, int slot) override {
        calls.push_back("showitem " + name + " " + std::to_string(slot));
        // The call is recorded either way; the result tells whether the test listed the item in
        // itemsWithFigure.
        return itemsWithFigure.count(name) != 0;
    }
    void HideQuestItem(const std::string& name) override { calls.push_back("hideitem " + name); }
    std::optional<RewardFacts> GetRewards(const std::string& briefing) override {
        auto it = rewards.find(briefing);
        if (it == rewards.end())
            return std::nullopt;
        return it->second;
    }
    // Only the text shows an append, whereas SetText replaces the text and also records whether it
    // scrolled to the end.
    void AppendText(const std::string& t) override { text += t; }
    void SetText(const std::string& t, bool scrollToEnd) override {
        text = t;
        calls.push_back(std::string("settext") + (scrollToEnd ? " end" : ""));
    }
};
