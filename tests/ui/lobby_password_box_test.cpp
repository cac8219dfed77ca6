/*
 * Types into the lobby's password box through the interface's key and character input and checks
 * that its answer, handed to the join logic, starts one login with the text that was kept. The
 * fixture runs the interface on its own shell with an Asker as the bottom screen, which records
 * the answer codes sent by the box above it. The join and the interface meet only in the test,
 * which passes the recorded code and the shared buffer to OnPasswordAnswer. Join is called before
 * each box, as the box only answers a question the join has asked.
 */
#include "ui/screens/lobby/password_box.h"
#include "ui/screens/lobby/server_join.h"
#include "ui/screens/message_box_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/session_info.h"
#include "panel_fixture.h"
#include "platform/window_messages.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/choice_box.h"
#include "ui/hot_area.h"

namespace {

// The shell of a box test: its texts.
class BoxShell : public paneltest::QuietShell {};

// The screen below a box: records the answers it receives.
class Asker : public CInterfaceScreen {
public:
    explicit Asker(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(static_cast<std::uint32_t>(code)); }
    std::vector<std::uint32_t> answers;
};

constexpr int kEnter = 13;
constexpr int kEscape = 27;

class PasswordBoxTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // The box's own shell in place of the fixture's.
        ui_.Destroy();
        ui_.Create(box_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        box_.texts = {{"ask", "Password"}};
        InstallSoundManager(&sounds_);
        auto asker = std::make_unique<Asker>(&ui_);
        // The interface takes ownership of the screen, so this pointer is good only until the
        // screens are closed.
        asker_ = asker.get();
        ui_.SetScreen(std::move(asker));
    }
    void TearDown() override {
        // The screens go first, while the sound manager and the shell they may use still exist.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    CMessageBoxScreen* Push(std::unique_ptr<CMessageBoxScreen> box) {
        CMessageBoxScreen* raw = box.get();
        ui_.PushScreen(std::move(box), false, true);
        return raw;
    }
    // The update after the key lets a test read the answer whether it was sent at once or in the
    // next frame.
    void Key(int key) {
        ui_.OnKeyDown(key, 1, 0);
        ui_.OnKeyUp(key, 1, 0);
        ui_.Update();
    }

    BoxShell box_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Asker* asker_ = nullptr;
};

// Records the logins the join starts.
class LoginRecorder : public IServerJoinHost {
public:
    void WriteAddressBook() override {}
    void HostNetworkGame(const NewGameSetup&) override {}
    void JoinNetworkGame(const CNetAddress& address, const std::string& password, std::int32_t) override {
        logins.emplace_back(address, password);
    }
    void AskJoinPassword() override { ++asked; }
    void ShowWrongProtocol() override {}
    int asked = 0;
    std::vector<std::pair<CNetAddress, std::string>> logins;
};

TEST_F(PasswordBoxTest, TypingTwentyFiveCharactersKeepsTwentyMaskedAndLogsInOnceWithThem) {
    CGameSessionInfo locked;
    locked.serverName = "locked";
    // A nonzero password mark makes Join ask for the password instead of logging in.
    locked.password = 1;
    locked.address = CNetAddress::FromParts(10, 0, 0, 9, 28000);
    CServerList list;
    list.Rebuild({&locked});
    ASSERT_TRUE(list.Select(1));
    LoginRecorder flow;
    CServerJoin join(flow);
    join.Join(list, {});
    ASSERT_EQ(flow.asked, 1);

    std::string buffer;
    // The box keeps a pointer to the buffer, so the buffer has to outlive it.
    CMessageBoxScreen* box = Push(MakeLobbyPasswordBox(&ui_, "ask", &buffer, CServerJoin::kPasswordBoxId));
    ASSERT_NE(box->GetEditLine(), nullptr);
    EXPECT_TRUE(box->GetEditLine()->IsMasked());
    EXPECT_EQ(box->GetFlags() & 7u, 7u);
    // The line stops accepting at 20 characters, so "XYZWV" is dropped and the earlier text does
    // not shift.
    const std::string typed = "Abcdefghij0123456789XYZWV"; // 25
    for (const char c : typed)
        ui_.OnChar(static_cast<unsigned char>(c), 1, 0);
    EXPECT_EQ(box->GetEditLine()->GetText(), typed.substr(0, 20));
    Key(kEnter);
    ASSERT_FALSE(asker_->answers.empty());
    // An answer is the box's id with the choice in its low bits: 1 for OK, 2 for cancel.
    EXPECT_EQ(asker_->answers.back(), CServerJoin::kPasswordBoxId | 1u);
    EXPECT_EQ(buffer, typed.substr(0, 20));

    EXPECT_TRUE(flow.logins.empty());
    // Asker does not forward anything, so the login can start only with this call.
    join.OnPasswordAnswer(asker_->answers.back(), buffer);
    ASSERT_EQ(flow.logins.size(), 1u);
    EXPECT_EQ(flow.logins[0].first, locked.address);
    EXPECT_EQ(flow.logins[0].second, "Abcdefghij0123456789");

    // Cancel from a second box leaves the buffer and starts no login.
    join.Join(list, {});
    Push(MakeLobbyPasswordBox(&ui_, "ask", &buffer, CServerJoin::kPasswordBoxId));
    // The typed q must not reach the buffer, which still holds the first box's text after Escape.
    ui_.OnChar('q', 1, 0);
    Key(kEscape);
    EXPECT_EQ(asker_->answers.back(), CServerJoin::kPasswordBoxId | 2u);
    join.OnPasswordAnswer(asker_->answers.back(), buffer);
    EXPECT_EQ(flow.logins.size(), 1u);
    EXPECT_EQ(buffer, "Abcdefghij0123456789");
}

} // namespace
