// The alert rules through the real program, the interval at 0, against the SMTP peer and dead
// ports on 127.0.0.1: a change told once (both modes) and its reminders, one summary mail per
// account, a parent's notice naming its children, a maintenance window that leaves only the
// log, and a target that flips at every pass told unstable once.
#include "tests/app/UiDriver_win.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace uidriver;

namespace {

// Ports on 127.0.0.1 where nothing listens: a connection is refused at once.
std::wstring Dead(int port) {
    return L"HTTP　|　" + std::to_wstring(port) + L"ポート　|　127.0.0.1";
}
const wchar_t kDownWords[] = L"のアドレスのサーバーは、落ちている可能性があります。";

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string TodayLog() { return ReadFileWhenFree(TodayLogPath()); }
std::string Failed(const std::wstring& line) { return Cp932(L"[失敗] " + line) + "\r\n"; }
// A line of a mail's body as the mail carries it (its Japanese in ISO-2022-JP).
std::string MailLine(const std::wstring& line) { return Iso2022JpFromCp932(Cp932(line)) + "\r\n"; }

class AlertRules : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
        m_mailBefore = smtppeer::SavedMail().size();
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) { ASSERT_TRUE(WriteTargetList(lines)); }
    static void Option(const wchar_t* name, DWORD value) {
        ASSERT_TRUE(profile::SetDword(L"Options", name, value));
    }
    HWND StartProgram() {
        m_app = std::make_unique<CTovrelProcess>();
        if (!m_app->Start()) {
            ADD_FAILURE() << m_app->Error();
            return nullptr;
        }
        return m_app->WaitMainWindow(30000);
    }
    // The mail saved since the test began, in the order the peer took it.
    std::vector<std::string> Mails() const {
        std::vector<std::string> mails;
        const std::vector<int> saved = smtppeer::SavedMail();
        for (size_t i = m_mailBefore; i < saved.size(); ++i)
            mails.push_back(smtppeer::MailData(saved[i]));
        return mails;
    }
    size_t MailsWith(const std::string& part) const {
        const std::vector<std::string> mails = Mails();
        return static_cast<size_t>(
            std::count_if(mails.begin(), mails.end(),
                          [&](const std::string& m) { return m.find(part) != std::string::npos; }));
    }
    bool WaitForFailedLines(const std::wstring& line, size_t count, DWORD timeoutMs) {
        return WaitUntil([&] { return CountOf(TodayLog(), Failed(line)) >= count; }, timeoutMs,
                         200);
    }

    std::unique_ptr<CTovrelProcess> m_app;
    size_t m_mailBefore = 0;
};

TEST_F(AlertRules, ATargetDownForFivePassesIsMailedOnceAndItsStateKeptInTheDefaultMode) {
    const std::wstring dead = Dead(18091);
    List({dead});
    Option(L"NotifyOnChange", 1);
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    // The default mode: the first pass's box holds the worker until it is read.
    const std::optional<CTovrelProcess::ShownBox> box = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(box->text), Utf8(dead + kDownWords));
    ASSERT_TRUE(WaitForFailedLines(dead, 5, 90000)) << TodayLog().size();
    // Five lines in the log, one mail, and no box after the first.
    EXPECT_EQ(MailsWith("Server Stop(127.0.0.1)"), 1u);
    EXPECT_TRUE(m_app->MessageBoxes().empty());
    // The state file is kept in this mode too, in its second version.
    const std::string state = ReadFileBytes(DataFolder() + L"WatchState.txt").value_or("");
    EXPECT_EQ(state.rfind("TovrelWatchState 2\n", 0), 0u) << state;
    EXPECT_NE(state.find(" 1 0 "), std::string::npos) << state;  // told, no reminder
    EXPECT_NE(state.find(Cp932(dead) + "\n"), std::string::npos) << state;
}

TEST_F(AlertRules, ARemindersComesAtItsMinutesAndNoMoreThanSoManyTimes) {
    const std::wstring dead = Dead(18092);
    List({dead});
    Option(L"Unattended", 1);
    Option(L"NotifyOnChange", 1);
    Option(L"RemindMinutes", 1);
    Option(L"RemindTimes", 1);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return MailsWith("Server Stop(127.0.0.1)") >= 1; }, 60000, 200));
    const auto first = std::chrono::steady_clock::now();
    const std::string reminder = MailLine(L"1分前から応答しません（再通知 1 回目）。");
    ASSERT_TRUE(WaitUntil([&] { return MailsWith(reminder) >= 1; }, 120000, 200)) << "no reminder";
    const auto waited = std::chrono::steady_clock::now() - first;
    // Due a minute after the pass that found it down; its mail took a few seconds to arrive.
    EXPECT_GE(waited, std::chrono::seconds(50));
    // Two more passes: no second reminder, and the failure itself is not told again.
    const size_t lines = CountOf(TodayLog(), Failed(dead));
    ASSERT_TRUE(WaitForFailedLines(dead, lines + 2, 60000));
    EXPECT_EQ(MailsWith("Server Stop(127.0.0.1)"), 2u);
    EXPECT_EQ(MailsWith(reminder), 1u);
}

TEST_F(AlertRules, SixDeadTargetsAboveASummaryOfThreeAreOneMailPerAccountNamingAllSix) {
    std::vector<std::wstring> dead;
    for (int port = 18091; port <= 18096; ++port) dead.push_back(Dead(port));
    List(dead);
    Option(L"Unattended", 1);
    Option(L"SummaryAbove", 3);
    ASSERT_TRUE(smtppeer::ConfigureAccount(2, L"night@example.test", L"tovrel@example.test"));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return MailsWith("Servers Stop(6") >= 2; }, 90000, 200))
        << Mails().size() << " mails";
    const std::vector<std::string> mails = Mails();
    // Both accounts' mails of the first pass: the count first, then every target with its cause.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(mails[i].find(MailLine(L"Servers Stop(6件)")), std::string::npos) << mails[i];
        for (const std::wstring& line : dead)
            EXPECT_NE(mails[i].find(Iso2022JpFromCp932(Cp932(line))), std::string::npos)
                << Utf8(line);
        // The cause's words, inside a run of Japanese: without the run's escapes.
        const std::string refused = Iso2022JpFromCp932(Cp932(L"接続を拒否されました"));
        EXPECT_EQ(CountOf(mails[i], refused.substr(3, refused.size() - 6)), 6u) << mails[i];
    }
    EXPECT_EQ(MailsWith("Server Stop("), 0u);
    // One box, not six.
    ASSERT_TRUE(WaitUntil([&] { return !m_app->MessageBoxes().empty(); }, 10000));
    const std::vector<HWND> boxes = m_app->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(MessageBoxText(boxes[0])).rfind(Utf8(L"6件のサーバーが応答しません。"), 0), 0u);
}

TEST_F(AlertRules, ADeadParentAndThreeDeadChildrenAreOneNoticeNamingTheChildren) {
    const std::wstring router = Dead(18090);
    const std::vector<std::wstring> children = {Dead(18093), Dead(18094), Dead(18095)};
    List({router, children[0], children[1], children[2]});
    std::string parents;
    for (const std::wstring& child : children) parents += Cp932(child + L"\t" + router) + "\r\n";
    ASSERT_TRUE(WriteFileBytes(DataFolder() + L"Parents.txt", parents));
    Option(L"Unattended", 1);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return MailsWith("Server Stop(127.0.0.1)") >= 1; }, 60000, 200));
    const std::vector<std::string> mails = Mails();
    const std::string& mail = mails[0];
    EXPECT_NE(mail.find(MailLine(router)), std::string::npos);
    EXPECT_NE(mail.find(MailLine(L"ほか 3 件も応答しません：")), std::string::npos) << mail;
    for (const std::wstring& child : children)
        EXPECT_NE(mail.find(MailLine(child)), std::string::npos) << Utf8(child);
    // Every target keeps its line in the log; every notice of a pass is the parent's.
    ASSERT_TRUE(WaitForFailedLines(children[2], 2, 60000));
    EXPECT_EQ(MailsWith("Server Stop("), MailsWith(MailLine(L"ほか 3 件も応答しません：")));
    const std::vector<HWND> boxes = m_app->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(MessageBoxText(boxes[0])).rfind(Utf8(router + kDownWords + L"\nほか 3 件"), 0),
              0u);
}

TEST_F(AlertRules, AMaintenanceWindowCoveringNowLeavesLogLinesAndNoMailNorBox) {
    const std::wstring dead = Dead(18096);
    List({dead});
    ASSERT_TRUE(profile::SetString(L"Options", L"Maintenance", L"毎日 00:00-24:00"));
    for (const DWORD unattended : {1u, 0u}) {
        Option(L"Unattended", unattended);
        const size_t before = CountOf(TodayLog(), Failed(dead));
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_TRUE(WaitForFailedLines(dead, before + 2, 60000)) << unattended;
        EXPECT_EQ(Mails().size(), 0u) << unattended;
        EXPECT_TRUE(m_app->MessageBoxes().empty()) << unattended;
        EXPECT_TRUE(WaitUntil(
            [] {
                for (const std::wstring& tip : TrayTips())
                    if (tip == L"メンテナンス中（～24:00）") return true;
                return false;
            },
            10000))
            << unattended;
        m_app.reset();
    }
}

// Listens on 127.0.0.1 at `port` while open: a TCP target there answers; closed, it is refused.
class CTogglingListener {
public:
    explicit CTogglingListener(unsigned short port) : m_port(port) {
        WSADATA data;
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~CTogglingListener() {
        Close();
        if (m_started) ::WSACleanup();
    }
    bool Open() {
        Close();
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_socket == INVALID_SOCKET) return false;
        BOOL reuse = TRUE;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
                     sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(m_port);
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        return ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_socket, 16) == 0;
    }
    void Close() {
        if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }

private:
    const unsigned short m_port;
    bool m_started = false;
    SOCKET m_socket = INVALID_SOCKET;
};

// The heartbeat's server: the program fetches it after each pass and before the next, so the
// target's state changes there and between passes only.
class CHeartbeatServer {
public:
    CHeartbeatServer(unsigned short port, std::function<void()> onBeat)
        : m_onBeat(std::move(onBeat)) {
        WSADATA data;
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL reuse = TRUE;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
                     sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(port);
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        m_listening =
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 4) == 0;
        if (m_listening) m_thread = std::thread([this] { Serve(); });
    }
    ~CHeartbeatServer() {
        m_stop = true;
        ::closesocket(m_socket);
        if (m_thread.joinable()) m_thread.join();
        if (m_started) ::WSACleanup();
    }
    bool Listening() const { return m_listening; }
    int Beats() const { return m_beats.load(); }

private:
    void Serve() {
        while (!m_stop) {
            SOCKET client = ::accept(m_socket, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            DWORD bound = 5000;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound),
                         sizeof bound);
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const int got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            m_onBeat();
            ++m_beats;
            const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
            ::send(client, answer, sizeof answer - 1, 0);
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    std::function<void()> m_onBeat;
    bool m_started = false;
    bool m_listening = false;
    SOCKET m_socket = INVALID_SOCKET;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_beats{0};
    std::thread m_thread;
};

TEST_F(AlertRules, ATargetThatFlipsAtEveryPassIsToldUnstableOnce) {
    const std::wstring flipping = L"TCP　|　18197ポート　|　127.0.0.1";
    List({flipping});
    Option(L"Unattended", 1);
    Option(L"NotifyOnChange", 1);
    Option(L"FlapHold", 1);
    ASSERT_TRUE(profile::SetString(L"Options", L"HeartbeatUrl", L"http://127.0.0.1:18198/"));
    CTogglingListener target(18197);
    bool up = false;  // the first pass finds it down
    CHeartbeatServer heartbeat(18198, [&] {
        up = !up;
        if (up)
            target.Open();
        else
            target.Close();
    });
    ASSERT_TRUE(heartbeat.Listening());
    ASSERT_NE(StartProgram(), nullptr);
    // Twelve passes: down, up, down, up, down (4 changes: unstable), then seven more.
    ASSERT_TRUE(WaitUntil([&] { return heartbeat.Beats() >= 12; }, 150000, 200))
        << heartbeat.Beats() << " passes";
    const std::string log = TodayLog();
    EXPECT_GE(CountOf(log, Failed(flipping)), 5u);
    EXPECT_GE(CountOf(log, Cp932(L"[成功] " + flipping) + "\r\n"), 5u);
    const std::vector<std::string> mails = Mails();
    size_t unstable = 0, downAfter = 0, downBefore = 0;
    for (const std::string& mail : mails) {
        if (mail.find("Server Unstable(127.0.0.1)") != std::string::npos)
            ++unstable;
        else if (mail.find("Server Stop(127.0.0.1)") != std::string::npos)
            ++(unstable ? downAfter : downBefore);
    }
    EXPECT_EQ(unstable, 1u);
    EXPECT_EQ(downBefore, 2u);  // the first and the third pass
    EXPECT_EQ(downAfter, 0u);
}

}  // namespace
