// Watching while nobody is at the desk, through the real program and the local peers: boxes
// that do not hold the worker, back-up notices, the gap after a kill or a sleep, the heartbeat,
// and the habits (Esc, a new interval) that no longer end the watching.
#include "app/OptionSettingRes.h"
#include "tests/app/UiDriver_win.h"
#include "text/Iso2022Jp.h"

#include "TovrelVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace uidriver;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }

const std::wstring kAnswering = L"HTTP　|　18080ポート　|　127.0.0.1";
const std::wstring kRefused = L"HTTP　|　18089ポート　|　127.0.0.1";
const std::wstring kRefused2 = L"HTTP　|　18088ポート　|　127.0.0.1";
const wchar_t kDownWords[] = L"のアドレスのサーバーは、落ちている可能性があります。";

std::wstring StatePath() { return DataFolder() + L"WatchState.txt"; }

int64_t Now() { return static_cast<int64_t>(_time64(nullptr)); }

// The state file as a run of the program leaves it.
std::string StateFile(int64_t lastEnd, bool endedByExit, const std::vector<std::wstring>& down) {
    std::string text = "TovrelWatchState 1\nend " + std::to_string(lastEnd) + "\nexit " +
                       (endedByExit ? "1" : "0") + "\n";
    for (const std::wstring& line : down) text += "down " + Cp932(line) + "\n";
    return text + ".\n";
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string TodayLog() { return ReadFileWhenFree(TodayLogPath()); }

// Mail saved by the peer after `before` numbers, whose data holds `part`.
// The end of a gap notice's body line as the mail carries it: like the failure mail, its
// Japanese in ISO-2022-JP, each run of Japanese whole between its escapes.
std::string GapMailEnd() { return Iso2022JpFromCp932(Cp932(L"まで止まっていました。")) + ")\r\n"; }

size_t MailsWith(size_t before, const std::string& part) {
    size_t count = 0;
    const std::vector<int> mail = smtppeer::SavedMail();
    for (size_t i = before; i < mail.size(); ++i)
        if (smtppeer::MailData(mail[i]).find(part) != std::string::npos) ++count;
    return count;
}

class Unattended : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
        ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
        m_mailBefore = smtppeer::SavedMail().size();
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) { ASSERT_TRUE(WriteTargetList(lines)); }
    void Interval(const wchar_t* hours, const wchar_t* minutes) {
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", hours));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", minutes));
    }
    HWND StartProgram() {
        m_app = std::make_unique<CTovrelProcess>();
        if (!m_app->Start()) {
            ADD_FAILURE() << m_app->Error();
            return nullptr;
        }
        return m_app->WaitMainWindow(30000);
    }
    std::unique_ptr<CTovrelProcess> m_app;
    size_t m_mailBefore = 0;
};

TEST_F(Unattended, DeadTargetsAreMailedEveryPassWithNobodyClickingOneBoxPerTarget) {
    List({kRefused, kRefused2});
    Interval(L"0", L"0");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    // Two passes: five attempts with pauses side by side, then two mails each.
    size_t mostBoxes = 0;
    const bool twoPasses = WaitUntil(
        [&] {
            mostBoxes = std::max(mostBoxes, m_app->MessageBoxes().size());
            return MailsWith(m_mailBefore, "Server Stop(127.0.0.1)") >= 4;
        },
        150000, 200);
    ASSERT_TRUE(twoPasses) << "mails: " << smtppeer::SavedMail().size() - m_mailBefore;
    EXPECT_LE(mostBoxes, 2u) << "a second box for a target whose box is open";
    const std::vector<HWND> boxes = m_app->MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    std::vector<std::string> texts;
    for (HWND box : boxes) {
        texts.push_back(U(MessageBoxText(box)));
        EXPECT_TRUE(MessageBoxHasIcon(box));
        EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{U(kRefused2 + kDownWords), U(kRefused + kDownWords)}));
    // Every failure is logged, without waiting for a click (the line follows its mail).
    const std::string failed = "[" + Cp932(L"失敗") + "] ";
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string log = TodayLog();
            return CountOf(log, failed + Cp932(kRefused) + "\r\n") >= 2 &&
                   CountOf(log, failed + Cp932(kRefused2) + "\r\n") >= 2;
        },
        10000))
        << TodayLog().size();
    // The down state is kept for the next run.
    const std::string state = ReadFileBytes(StatePath()).value_or("");
    EXPECT_NE(state.find("down " + Cp932(kRefused) + "\n"), std::string::npos) << state;
    EXPECT_NE(state.find("down " + Cp932(kRefused2) + "\n"), std::string::npos) << state;

    // The exit command ends it promptly, boxes and all.
    PostMessageW(main, WM_COMMAND, 1010, 0);
    EXPECT_TRUE(m_app->WaitExit(20000)) << "exit waited";
    for (HWND box : boxes) EXPECT_FALSE(IsWindow(box));
    EXPECT_NE(ReadFileBytes(StatePath()).value_or("").find("exit 1\n"), std::string::npos);
}

TEST_F(Unattended, ATargetBackUpIsToldOnceAcrossARestart) {
    List({kAnswering});
    Interval(L"0", L"0");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(profile::SetDword(L"Options", L"RecoveryNotice", 1));
    // As the last run left it after a failure, ended by its exit command a moment ago.
    ASSERT_TRUE(WriteFileBytes(StatePath(), StateFile(Now() - 5, true, {kAnswering})));
    ASSERT_NE(StartProgram(), nullptr);
    const std::string success = "[" + Cp932(L"成功") + "] " + Cp932(kAnswering) + "\r\n";
    ASSERT_TRUE(WaitUntil([&] { return CountOf(TodayLog(), success) >= 4; }, 60000))
        << "passes did not run";
    const std::string log = TodayLog();
    EXPECT_EQ(CountOf(log, "[" + Cp932(L"復旧") + "] " + Cp932(kAnswering) + "\r\n"), 1u) << log;
    EXPECT_EQ(MailsWith(m_mailBefore, "Server Start(127.0.0.1)\r\n"), 1u);
    // With the target's line below it, as in the failure mail.
    EXPECT_EQ(MailsWith(m_mailBefore, "Server Start(127.0.0.1)\r\n" +
                                          Iso2022JpFromCp932(Cp932(kAnswering)) + "\r\n"),
              1u);
    EXPECT_EQ(MailsWith(m_mailBefore, "Server Stop("), 0u);
    // The box comes up on a thread of its own, a moment after its mail and log line.
    // (Passes with no interval follow each other faster than a box comes up.)
    EXPECT_TRUE(WaitUntil([&] { return !m_app->MessageBoxes().empty(); }, 10000));
    const std::vector<HWND> boxes = m_app->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U(MessageBoxText(boxes[0])), U(kAnswering + L"のサーバーは、復旧しました。"));
    EXPECT_EQ(ReadFileBytes(StatePath()).value_or("").find("down "), std::string::npos);
}

TEST_F(Unattended, AKilledProgramStartedAgainReportsItsGapAndChecksAtOnce) {
    List({kAnswering});
    Interval(L"0", L"0");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_NE(StartProgram(), nullptr);
    const std::string success = "[" + Cp932(L"成功") + "] " + Cp932(kAnswering) + "\r\n";
    ASSERT_TRUE(WaitUntil([&] { return CountOf(TodayLog(), success) >= 1; }, 60000));
    m_app->Terminate();
    std::string state = ReadFileBytes(StatePath()).value_or("");
    ASSERT_NE(state.find("exit 0\n"), std::string::npos) << state;
    // As if it had stayed dead for an hour: the last pass's end put back by that much.
    ASSERT_TRUE(WriteFileBytes(StatePath(), StateFile(Now() - 3600, false, {})));
    m_app.reset();

    Interval(L"0", L"15");
    const size_t linesBefore = CountOf(TodayLog(), success);
    ASSERT_NE(StartProgram(), nullptr);
    const std::string words = Cp932(L"まで止まっていました。");
    ASSERT_TRUE(WaitUntil([&] { return MailsWith(m_mailBefore, GapMailEnd()) >= 1; }, 30000))
        << "no notice of the gap";
    EXPECT_EQ(
        MailsWith(m_mailBefore, Iso2022JpFromCp932("Tovrel Stop(" + Cp932(L"Tovrelの監視が、"))),
        1u);
    EXPECT_EQ(MailsWith(m_mailBefore, "Content-Type: text/plain; charset=ISO-2022-JP\r\n"), 1u);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(TodayLog(), success) > linesBefore; }, 30000))
        << "no pass at once after the gap";
    EXPECT_EQ(CountOf(TodayLog(), words + "\r\n"), 1u);
    EXPECT_TRUE(m_app->MessageBoxes().empty());
}

TEST_F(Unattended, AResumeFromSleepReportsTheGapAndStartsAPass) {
    List({kAnswering});
    Interval(L"0", L"15");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    // Ended by its exit command an hour ago: no gap at start-up.
    ASSERT_TRUE(WriteFileBytes(StatePath(), StateFile(Now() - 3600, true, {})));
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    const std::string words = GapMailEnd();
    Sleep(3000);
    EXPECT_EQ(MailsWith(m_mailBefore, words), 0u) << "a gap after an orderly end";
    EXPECT_EQ(TodayLog(), "") << "a pass before the interval";

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendBounded(main, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, &answer));
    const std::string success = "[" + Cp932(L"成功") + "] " + Cp932(kAnswering) + "\r\n";
    ASSERT_TRUE(WaitUntil([&] { return CountOf(TodayLog(), success) >= 1; }, 30000))
        << "no pass after the resume";
    EXPECT_EQ(MailsWith(m_mailBefore, words), 1u);
    // A resume without a suspend soon after: the gap is closed, no second notice, no pass.
    ASSERT_TRUE(SendBounded(main, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, &answer));
    Sleep(3000);
    EXPECT_EQ(MailsWith(m_mailBefore, words), 1u);
    EXPECT_EQ(CountOf(TodayLog(), success), 1u);
}

TEST_F(Unattended, TheHeartbeatFollowsEveryPass) {
    List({kAnswering});
    Interval(L"0", L"0");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    const std::string path = "/tovrel-heartbeat-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(profile::SetString(L"Options", L"HeartbeatUrl",
                                   L"http://127.0.0.1:18080" + FromCp932(path)));
    ASSERT_NE(StartProgram(), nullptr);
    const std::wstring requests = PeerDir() + L"\\http_requests.log";
    const std::string get = "GET " + path + " ";
    ASSERT_TRUE(
        WaitUntil([&] { return CountOf(ReadFileBytes(requests).value_or(""), get) >= 3; }, 60000))
        << "heartbeats: " << CountOf(ReadFileBytes(requests).value_or(""), get);
    const std::string success = "[" + Cp932(L"成功") + "] " + Cp932(kAnswering) + "\r\n";
    // Counted once the program has ended: passes follow each other faster than two reads.
    m_app.reset();
    const size_t beats = CountOf(ReadFileBytes(requests).value_or(""), get);
    const size_t passes = CountOf(TodayLog(), success);
    EXPECT_LE(beats, passes) << "a heartbeat without a pass";
    EXPECT_GE(beats + 1, passes) << "a pass without its heartbeat";
    // The heartbeat is the program asking, under its name and version; the target's probe
    // keeps the agent the probes have always sent.
    const std::string heads = ReadFileBytes(requests).value_or("");
    const std::string beatAgent =
        std::string("\r\nUser-Agent: Tovrel/") + TOVREL_VERSION_SHORT + "\r\n";
    size_t agents = 0;
    for (size_t at = heads.find(get); at != std::string::npos; at = heads.find(get, at + 1)) {
        const std::string head = heads.substr(at, heads.find("\r\n\r\n", at) - at + 2);
        EXPECT_NE(head.find(beatAgent), std::string::npos) << head;
        ++agents;
    }
    EXPECT_EQ(agents, beats);
    EXPECT_NE(heads.find("GET / HTTP/1.0\r\n"), std::string::npos);
    const std::string probeHead = heads.substr(heads.find("GET / HTTP/1.0\r\n"));
    EXPECT_NE(
        probeHead.substr(0, probeHead.find("\r\n\r\n") + 2).find("\r\nUser-Agent: http Sample\r\n"),
        std::string::npos);
}

TEST_F(Unattended, EscHidesAndANewIntervalDoesNotEndTheProgram) {
    List({});
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(SendBounded(main, WM_COMMAND, IDCANCEL, 0));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 5000)) << "Esc did not hide";
    EXPECT_FALSE(m_app->HasExited());
    ASSERT_TRUE(SendBounded(main, WM_COMMAND, 32771, 0));  // the tray's "開く"
    ASSERT_TRUE(ChooseComboItem(m_app->Control(1012), 2));
    ASSERT_TRUE(ChooseComboItem(m_app->Control(1016), 4));
    ASSERT_TRUE(PostClick(m_app->Control(1014)));
    ASSERT_TRUE(WaitUntil(
        [&] { return profile::GetString(L"TimeString", L"MinutesString") == L"5"; }, 10000));
    Sleep(1500);
    EXPECT_TRUE(m_app->MessageBoxes().empty()) << "the interval message came";
    EXPECT_FALSE(m_app->HasExited()) << "a new interval ended the program";
    EXPECT_EQ(U(WindowText(m_app->Control(1015))), U(L"現在の監視間隔は、2時間5分"));
    PostMessageW(main, WM_COMMAND, 1010, 0);
    EXPECT_TRUE(m_app->WaitExit(20000));
}

// The mode is switched on in the options window; a heartbeat address it cannot fetch is refused.
TEST(UnattendedOptionsWindow, StoresTheModeTheNoticesAndTheHeartbeat) {
    ResetState();
    CTovrelProcess app;
    ASSERT_TRUE(app.Start()) << app.Error();
    ASSERT_NE(app.WaitMainWindow(30000), nullptr);
    ASSERT_TRUE(PostClick(app.Control(1041)));
    HWND options = app.WaitTopWindow(L"#32770", L"オプション設定", 10000);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(IsChecked(GetDlgItem(options, 1052)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, 1053))) << "notices only with the mode";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, 1058))) << "the status window likewise";
    EXPECT_FALSE(IsChecked(GetDlgItem(options, 1058)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1052)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(options, 1053)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(options, 1058)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1053)));
    ASSERT_TRUE(Click(GetDlgItem(options, 1058)));
    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(options, 1054), L"127.0.0.1/beat"));
    ASSERT_TRUE(PostClick(GetDlgItem(options, 1050)));
    const auto refusal = app.AnswerMessageBox(10000);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(U(refusal->text),
              U(L"監視のたびにアクセスするURLは、http://かhttps://で始まるURLを"
                L"入力してください。\nアクセスしないときは、空欄にしてください。"));
    EXPECT_FALSE(profile::GetDword(L"Options", L"Unattended").has_value()) << "stored anyway";
    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(options, 1054), L"http://127.0.0.1:18080/beat"));
    ASSERT_TRUE(PostClick(GetDlgItem(options, 1050)));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"Unattended"), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"RecoveryNotice"), 1u);
    EXPECT_EQ(profile::GetDword(L"Options", L"StatusAlerts"), 1u);
    EXPECT_EQ(profile::GetString(L"Options", L"HeartbeatUrl"), L"http://127.0.0.1:18080/beat");
    EXPECT_EQ(profile::GetDword(L"Options", L"CertWarnDays"), 0u);
    app.Terminate();
    ResetState();
}

}  // namespace

// The notification area shows the program's icon while every target answers, and a warning
// icon while any is down, with the count in the tip. (Its own run: three passes of dead targets.)
class UnattendedTray : public Unattended {
protected:
    // The program's small icon as its own file holds it.
    CIconHandle ProgramIcon() {
        HMODULE file = LoadLibraryExW(TovrelExePath().c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (!file) return CIconHandle();
        CIconHandle icon(static_cast<HICON>(LoadImageW(file, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                       IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0)));
        FreeLibrary(file);
        return icon;
    }
    // Waits until the tray shows one tip, `tip`, and an icon of which `icon` is nearly all seen.
    bool WaitTray(const std::wstring& tip, HICON icon, DWORD timeoutMs) {
        return WaitUntil(
            [&] {
                const std::vector<std::wstring> tips = TrayTips();
                const std::optional<CScreenArea> image = TrayIconImage();
                m_lastShare = image ? IconShareShown(*image, icon) : 0;
                m_lastTips = tips;
                return tips == std::vector<std::wstring>{tip} && m_lastShare >= 0.9;
            },
            timeoutMs, 200);
    }
    std::string Seen() const {
        std::string seen = "icon share " + std::to_string(m_lastShare) + ", tips:";
        for (const std::wstring& tip : m_lastTips) seen += " \"" + U(tip) + "\"";
        return seen;
    }
    double m_lastShare = 0;
    std::vector<std::wstring> m_lastTips;
};

TEST_F(UnattendedTray, TheIconAndItsTipTellHowManyTargetsAreDown) {
    List({kRefused, kRefused2});
    Interval(L"0", L"0");
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    // The tray lies under the main window at the top left: 非表示 uncovers it.
    ASSERT_TRUE(Click(GetDlgItem(main, IDC_HIDE)));
    const CIconHandle program = ProgramIcon();
    const HICON warning = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING
    ASSERT_TRUE(program.IsValid());
    ASSERT_NE(warning, nullptr);
    // Before the first pass has ended (a dead target takes seconds), nothing is down; and the
    // program's icon is not one that the comparison takes for the warning.
    EXPECT_TRUE(WaitTray(L"サーバーを監視", program.Get(), 5000)) << Seen();
    const std::optional<CScreenArea> first = TrayIconImage();
    ASSERT_TRUE(first.has_value()) << "no tray icon on the screen";
    EXPECT_LT(IconShareShown(*first, warning), 0.5);
    EXPECT_TRUE(WaitTray(L"サーバーを監視（2件が落ちています）", warning, 120000)) << Seen();
    // One of them taken off the list: it is forgotten, the other is still down.
    List({kRefused});
    EXPECT_TRUE(WaitTray(L"サーバーを監視（1件が落ちています）", warning, 120000)) << Seen();
    // Every target listed answers: the program's own icon again.
    List({kAnswering});
    EXPECT_TRUE(WaitTray(L"サーバーを監視", program.Get(), 60000)) << Seen();
}

namespace {

// The default mode, a pass's box waiting, and the mode turned on in the options window
// meanwhile: the worker goes on at once, and the box stays open without holding it.
TEST_F(Unattended, TurningTheModeOnReleasesABoxThatWaits) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 0));
    List({kRefused});
    Interval(L"0", L"0");
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    // The options window is open when the box comes, as a person changing the mode has it.
    ASSERT_TRUE(PostClick(GetDlgItem(main, IDC_OPTIONS)));
    HWND options = m_app->WaitTopWindow(L"#32770", L"オプション設定", 10000);
    ASSERT_NE(options, nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<HWND> boxes = m_app->MessageBoxes();
            box = boxes.empty() ? nullptr : boxes[0];
            return box != nullptr;
        },
        60000))
        << "no box of the pass";
    const std::string failed = "[" + Cp932(L"失敗") + "] " + Cp932(kRefused) + "\r\n";
    // It holds the worker: the pass's log line comes only once the box lets it go.
    Sleep(3000);
    ASSERT_EQ(CountOf(TodayLog(), failed), 0u) << "the box did not hold the pass";

    ASSERT_TRUE(Click(GetDlgItem(options, IDC_UNATTENDED)));
    ASSERT_TRUE(IsChecked(GetDlgItem(options, IDC_UNATTENDED)));
    ASSERT_TRUE(Click(GetDlgItem(options, IDC_OPTION_CLOSE)));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"Unattended"), 1u);
    // The worker goes on: the next passes come, the box still open, and no second box for
    // the target while it is.
    EXPECT_TRUE(WaitUntil([&] { return CountOf(TodayLog(), failed) >= 3; }, 60000))
        << "the worker still waits at the box";
    EXPECT_TRUE(IsWindow(box));
    EXPECT_EQ(m_app->MessageBoxes().size(), 1u);
    EXPECT_EQ(U(MessageBoxText(box)), U(kRefused + kDownWords));
}

}  // namespace
