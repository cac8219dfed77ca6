// Recording fakes of the interface, the worlds and the shell for the app tests.
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "services/interface_host.h"
#include "services/world_facades.h"

// Records every console text; the rest are mocks.
class FakeInterfaceHost : public CInterfaceHost {
public:
    // ON_CALL sets only a default answer and expects no call, so a test may leave these methods
    // unused. A later ON_CALL for the same method takes precedence, which is how a test gives
    // itself another display size or scale.
    FakeInterfaceHost() {
        using testing::_;
        using testing::Return;
        // With no scaling on an 800 x 600 display, virtual and screen rectangles have the same
        // numbers, so expected positions can be written down directly.
        ON_CALL(*this, ScaleRectToScreen(_)).WillByDefault([](const ScreenRect& r) { return r; });
        ON_CALL(*this, ScaleRectToVirtual(_)).WillByDefault([](const ScreenRect& r) { return r; });
        ON_CALL(*this, GetDisplayWidth()).WillByDefault(Return(800));
        ON_CALL(*this, GetDisplayHeight()).WillByDefault(Return(600));
    }

    // A plain override rather than a mock, so EXPECT_CALL cannot be set on it; tests look at the
    // stored texts instead.
    void AddConsoleLine(const std::string& text) override { texts.push_back(text); }
    MOCK_METHOD(void, SetConsolePlacement, (const ScreenRect&), (override));
    MOCK_METHOD(void, SetConsoleHistory, (int), (override));
    MOCK_METHOD(void, ShowFps, (bool), (override));
    MOCK_METHOD(void, StartFade, (int), (override));
    MOCK_METHOD(void, RebuildTopScreenAssortment, (), (override));
    MOCK_METHOD(ScreenRect, ScaleRectToScreen, (const ScreenRect&), (override));
    MOCK_METHOD(ScreenRect, ScaleRectToVirtual, (const ScreenRect&), (override));
    MOCK_METHOD(int, GetDisplayWidth, (), (override));
    MOCK_METHOD(int, GetDisplayHeight, (), (override));

    // Console messages without their closing line feed.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        // Iterates by value because the line feed is cut from the copy; the stored text keeps it.
        for (std::string text : texts) {
            // back() on an empty string is undefined, hence the first check. One line feed at most
            // is dropped: "a\nb\n" becomes the single message "a\nb", and a text of just "\n"
            // still counts as an empty message.
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            out.push_back(text);
        }
        return out;
    }

    std::vector<std::string> texts;
};

// Without a stub, gmock answers false for bool and 0 for int, so a player made from this fake has
// no server half until a test says otherwise.
class FakeServerPlayer : public CServerPlayer {
public:
    MOCK_METHOD(bool, HasServerHalf, (), (override));
    MOCK_METHOD(void, GetPartyVariables, (PartyVariables&), (override));
    MOCK_METHOD(void, SendPartyVariable, (const std::string&, float), (override));
    MOCK_METHOD(void, AddPartyMoney, (std::int32_t), (override));
    MOCK_METHOD(int, GetHeroCount, (), (override));
    MOCK_METHOD(void, AddHeroExperience, (int, float), (override));
    MOCK_METHOD(void, SendParty, (), (override));
    MOCK_METHOD(void, ResendParty, (), (override));
    MOCK_METHOD(void, SetTrafficLog, (int), (override));
};

class FakeServerFacade : public CServerFacade {
public:
    // The last parameter is an output: an action can write the error text through it and return 0
    // to play a failed script.
    MOCK_METHOD(int, RunConsoleScript, (const std::string&, bool, ConsoleScriptError*), (override));
    // An unstubbed call returns a null pointer, which stands for a player number not in use. The
    // fake does not own the players it hands out.
    MOCK_METHOD(CServerPlayer*, FindPlayer, (int), (override));
    MOCK_METHOD(void, LootAll, (), (override));
};

class FakeClientFacade : public CClientFacade {
public:
    MOCK_METHOD(bool, GetLocalPartyVariables, (PartyVariables&), (override));
    MOCK_METHOD(void, SetLocalTrafficLog, (int), (override));
    MOCK_METHOD(void, SetDebugDisplay, (DebugDisplay, bool), (override));
};

class FakeAppFacade : public CAppFacade {
public:
    MOCK_METHOD(std::string, GetWorkPath, (), (override));
    MOCK_METHOD(bool, IsNetworkGame, (), (override));
    MOCK_METHOD(void, RequestJoin, (const std::string&, const HeroFields&), (override));
    MOCK_METHOD(void, RequestHost, (const std::string&, const HeroFields&), (override));
    MOCK_METHOD(void, Disconnect, (), (override));
    MOCK_METHOD(void, PostRequest, (int, const std::string&), (override));
    MOCK_METHOD(void, SetConnectionRate, (int), (override));
    MOCK_METHOD(void, SetLocalConnectionRate, (int), (override));
    // The extra parentheses keep the comma inside std::pair from being read as a separator between
    // macro arguments.
    MOCK_METHOD(void, GetAckEntries, ((std::vector<std::pair<std::string, std::string>>&)), (override));
};

class FakeFrameTime : public CFrameTimeSource {
public:
    MOCK_METHOD(std::uint32_t, GetFrameTime, (), (override));
};

class FakeShell : public CShellControl {
public:
    MOCK_METHOD(bool, RequestQuit, (int), (override));
    MOCK_METHOD(void, SetSpeedTrace, (bool), (override));
};

// gmock compares an expected HeroFields with the actual argument through this operator. It is
// inline so that several test files can include the header without a duplicate definition.
inline bool operator==(const HeroFields& a, const HeroFields& b) {
    return a.prototype == b.prototype && a.text == b.text && a.name == b.name;
}
