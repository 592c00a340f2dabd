// The worker's context with its real thread, shutdown event, windows, probe, result log and
// Kestping (the stub next to this program, recording its command lines).
#include "monitor/MonitorContext_win.h"
#include "tests/monitor/worker/MonitorContextSeam_win.h"

#include "monitor/ManualCheck.h"
#include "mail/SendMail.h"
#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"
#include "probe/HttpProber_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/ProcessFigures_win.h"
#include "tests/support/ScriptedTcpServer_win.h"
#include "tests/support/TestFolder_win.h"
#include "tests/support/ThreadStack_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

const char kAppName[] = "worker_win_test";
// peer_http: any path answers, "/404" with status 404; nothing listens on the other port.
const std::string kAnswering = "HTTP　|　18080ポート　|　127.0.0.1/404";
const std::string kRefused = "HTTP　|　18089ポート　|　127.0.0.1";

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(WideFromCp932(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Cp932FromWide(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// Runs the messages of this thread (the worker asks the check box through them) until
// `done` holds or `milliseconds` have passed.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (::GetTickCount() - start > milliseconds) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Waits for a thread while answering this thread's messages: a worker that asked the check
// box just before shutdown is still waiting for the answer.
bool WaitPumping(HANDLE thread, DWORD milliseconds) {
    return PumpUntil([&] { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; },
                     milliseconds);
}

class MonitorContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dataFolder = m_folder.Path();
        ::CreateDirectoryW(WideFromCp932(m_dataFolder + "Log").c_str(), nullptr);
        m_record = m_dataFolder + "kestping.txt";
        ::SetEnvironmentVariableW(L"KESTPING_RECORD", WideFromCp932(m_record).c_str());

        m_dialog = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_dialog);
        g_monitorRunning.store(0);
    }

    void TearDown() override {
        if (m_context) m_context->Shutdown();
        if (m_thread) {
            EXPECT_TRUE(WaitPumping(m_thread.Get(), 10000));
        }
        m_context.reset();
        if (::IsWindow(m_dialog)) ::DestroyWindow(m_dialog);
        ::SetEnvironmentVariableW(L"KESTPING_RECORD", nullptr);
    }

    // A context whose profile holds the interval given (nullptr: the defaults), probing
    // through `probe` (null: the real prober, whose helpers are copies of this program), and
    // with the dialog's tray icon added, as it is once the dialog was first shown.
    void MakeContext(const char* hours, const char* minutes, bool recordMessages = true,
                     std::shared_ptr<IHttpProbe> probe = nullptr, bool trayIconAdded = true) {
        auto profile = std::make_unique<CMemoryProfileStore>();
        m_profile = profile.get();
        // Kestping.exe's own modes: no results kept here (the history has tests of its own).
        profile->WriteProfileInt("Options", "HistoryDays", 0);
        if (hours) profile->WriteProfileString("TimeString", "HourString", hours);
        if (minutes) profile->WriteProfileString("TimeString", "MinutesString", minutes);
        if (!probe) probe = std::make_shared<CHttpProber>();
        m_context = CMonitorContext::Create(std::move(profile), m_dataFolder, kAppName, m_dialog,
                                            std::move(probe));
        if (recordMessages) {
            Seam(m_context).SetMessageFunction([this](HWND owner, const std::string& text) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back(text);
                m_owners.push_back(owner);
            });
        }
        Seam(m_context).SetPauseFunction([this](unsigned milliseconds) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pauses.push_back(milliseconds);
        });
        if (trayIconAdded) m_context->TrayIconAdded();
    }

    void WriteList(const std::vector<std::string>& lines) {
        std::string content;
        for (const std::string& line : lines) content += line + "\r\n";
        ASSERT_TRUE(WriteWholeFile(m_dataFolder + "URL.TXT", content));
    }

    // As the dialog does when the user clicks the check box.
    void SetLogBox(bool ticked) { m_context->SetLogSwitch(ticked ? 1 : 0); }

    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        for (const std::string& name : FilesIn(m_dataFolder + "Log\\"))
            for (const std::string& line : TextLines(ReadWholeFile(m_dataFolder + "Log\\" + name)))
                lines.push_back(line);
        return lines;
    }

    CTestFolder m_folder{"worker"};
    std::string m_dataFolder;
    std::string m_record;
    HWND m_dialog = nullptr;
    std::shared_ptr<CMonitorContext> m_context;
    CMemoryProfileStore* m_profile = nullptr;  // owned by the context
    CHandle m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<HWND> m_owners;
    std::vector<unsigned> m_pauses;
};

// ---- the worker thread ------------------------------------------------------------------

TEST_F(MonitorContextTest, ShutdownDuringTheIntervalEndsTheWorkerPromptly) {
    MakeContext(nullptr, nullptr);  // 15 minutes
    WriteList({kAnswering});
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    ASSERT_TRUE(m_thread);
    EXPECT_EQ(g_monitorRunning.load(), 1);
    EXPECT_EQ(::WaitForSingleObject(m_thread.Get(), 300), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the worker must be waiting out its interval";

    const DWORD before = ::GetTickCount();
    m_context->Shutdown();
    EXPECT_EQ(g_monitorRunning.load(), 0);
    EXPECT_EQ(::WaitForSingleObject(m_thread.Get(), 3000), WAIT_OBJECT_0);
    EXPECT_LT(::GetTickCount() - before, 3000u);
    // The context outlives the dialog's reference as long as the thread needs it.
    m_context.reset();
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"), IsEmpty());
}

TEST_F(MonitorContextTest, ManualCheckAndNewSettingsDoNotCutTheIntervalShort) {
    MakeContext("0", "15");
    WriteList({"PING　|　127.0.0.1"});
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    m_context->RunManualCheck();
    m_profile->WriteProfileString("TimeString", "MinutesString", "1");
    m_profile->WriteProfileString("TimeString", "HourString", "0");
    // A pass would start Kestping in mode 0; only the manual check's run may be there.
    PumpUntil([] { return false; }, 700);
    EXPECT_THAT(TextLines(ReadWholeFile(m_record)), ElementsAre(" 1 PING 127.0.0.1 0"));
    EXPECT_EQ(::WaitForSingleObject(m_thread.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(MonitorContextTest, PassHandsPingTargetsToKestpingWithTheTickedLogSwitch) {
    MakeContext("0", "0");
    WriteList({"PING　|　127.0.0.1"});
    SetLogBox(true);
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    // The worker reads the box through this thread's messages.
    ASSERT_TRUE(PumpUntil([&] { return !TextLines(ReadWholeFile(m_record)).empty(); }, 20000))
        << "Kestping was not started";
    m_context->Shutdown();
    ASSERT_TRUE(WaitPumping(m_thread.Get(), 10000));
    const std::vector<std::string> runs = TextLines(ReadWholeFile(m_record));
    ASSERT_THAT(runs, ::testing::Not(IsEmpty()));
    for (const std::string& run : runs) EXPECT_EQ(run, " 0 PING 127.0.0.1 1");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(LogLines(), IsEmpty());
}

// Kestping.exe sends its own failure mail: while it runs, the daily account check waits.
TEST_F(MonitorContextTest, TheDailyAccountCheckWaitsWhileKestpingRuns) {
    MakeContext(nullptr, nullptr);  // the worker waits out its 15 minutes meanwhile
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", L"3000");
    std::atomic<ULONGLONG> kestpingEnded{0};
    std::thread ping([&] {
        MonitorTarget target;
        target.kind = TargetKind::kPing;
        target.address = "192.0.2.5";
        Seam(m_context).Host().RunPingProgram(KestpingMode::kUnattended, target, false);
        kestpingEnded = ::GetTickCount64();
    });
    ASSERT_TRUE(PumpUntil([&] { return !TextLines(ReadWholeFile(m_record)).empty(); }, 10000))
        << "Kestping was not started";
    auto checkProfile = std::make_shared<CMemoryProfileStore>();
    checkProfile->WriteProfileInt("Info", "DailyAccountCheck", 1);
    checkProfile->WriteProfileInt("Info", "MailCheck1", 1);
    checkProfile->WriteProfileString("Info", "StmpMail1", "one.test");
    std::atomic<ULONGLONG> checkedAt{0};
    ASSERT_TRUE(Seam(m_context).StartDailyAccountCheck(checkProfile, 100, [&](const CMailAccount&) {
        checkedAt = ::GetTickCount64();
        CTrialSendResult result;
        result.outcome = SmtpOutcome::Accepted;
        return result;
    }));
    ping.join();
    ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", nullptr);
    ASSERT_TRUE(PumpUntil([&] { return checkedAt.load() != 0; }, 10000)) << "never checked";
    EXPECT_GE(checkedAt.load(), kestpingEnded.load());
}

TEST_F(MonitorContextTest, FailureMessageFromTheWorkerIsOwnedByTheDialogAndStopsAtShutdown) {
    MakeContext("0", "0");
    WriteList({kRefused});
    SetLogBox(true);
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    ASSERT_TRUE(PumpUntil([&] { return !Messages().empty(); }, 30000));
    m_context->Shutdown();
    ASSERT_TRUE(WaitPumping(m_thread.Get(), 10000));
    // A second pass may have begun before shutdown; it must not have shown anything after.
    const std::vector<std::string> messages = Messages();
    ASSERT_GE(messages.size(), 1u);
    for (const std::string& message : messages)
        EXPECT_EQ(message,
                  "HTTP　|　18089ポート　|　127.0.0."
                  "1のアドレスのサーバーは、落ちている可能性があります。");
    EXPECT_EQ(m_owners.front(), m_dialog);
    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_GE(m_pauses.size(), 5u);
    EXPECT_THAT(std::vector<unsigned>(m_pauses.begin(), m_pauses.begin() + 5),
                ElementsAre(1000u, 1000u, 1000u, 1000u, 1000u));
}

// ---- the log switch and the result log --------------------------------------------------

// The worker reads the dialog's copy of the switch, so it never waits for the user-interface
// thread, and the dialog's windows may be gone meanwhile.
TEST_F(MonitorContextTest, LogSwitchFollowsTheDialogsCopyWithoutTheWindows) {
    MakeContext(nullptr, nullptr);
    EXPECT_EQ(Seam(m_context).Host().LogSwitch(), 0);
    SetLogBox(true);
    EXPECT_EQ(Seam(m_context).Host().LogSwitch(), 1);
    SetLogBox(false);
    EXPECT_EQ(Seam(m_context).Host().LogSwitch(), 0);
    m_context->SetLogSwitch(7);  // only 1 is ticked
    EXPECT_EQ(Seam(m_context).Host().LogSwitch(), 0);
    SetLogBox(true);
    ::DestroyWindow(m_dialog);
    int fromWorker = -1;
    std::thread worker([&] { fromWorker = Seam(m_context).Host().LogSwitch(); });
    worker.join();
    EXPECT_EQ(fromWorker, 1);
}

TEST_F(MonitorContextTest, ShutdownLetsGoOfTheWindowsBeforeTheyAreDestroyed) {
    MakeContext(nullptr, nullptr);
    SetLogBox(true);
    m_context->Shutdown();
    EXPECT_EQ(Seam(m_context).Host().LogSwitch(), 0);
    Seam(m_context).Boxes().Show("after shutdown");
    EXPECT_THAT(Messages(), IsEmpty());
    CNotice answered;
    answered.kind = NoticeKind::kAnswered;
    answered.line = kAnswering;
    answered.logSwitch = true;
    Seam(m_context).Host().Notifier().Tell(answered);
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"), IsEmpty());
    EXPECT_TRUE(Seam(m_context).Host().Stopping());
}

TEST_F(MonitorContextTest, PassWritesLogLinesOnlyWithTheSwitchOn) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);  // as after Start, without the thread
    SetLogBox(true);
    RunMonitorPass(Seam(m_context).Host());  // no list file yet: nothing happens
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"), IsEmpty());
    EXPECT_THAT(Messages(), IsEmpty());

    WriteList({kAnswering, kRefused});
    SetLogBox(false);
    RunMonitorPass(Seam(m_context).Host());
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"), IsEmpty());
    EXPECT_THAT(Messages(), SizeIs(1));

    SetLogBox(true);
    RunMonitorPass(Seam(m_context).Host());
    const std::vector<std::string> lines = LogLines();
    ASSERT_THAT(lines, SizeIs(2));
    EXPECT_THAT(lines[0], ::testing::EndsWith(" [成功] " + kAnswering));
    EXPECT_THAT(lines[1], ::testing::EndsWith(" [失敗] " + kRefused));
    EXPECT_THAT(Messages(), SizeIs(2));
    g_monitorRunning.store(0);
}

// ---- the manual check ---------------------------------------------------------------------

TEST_F(MonitorContextTest, ManualCheckReportsA404AsAnsweredAndARefusalAsDown) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);  // the manual check runs while the worker does
    WriteList({kAnswering, kRefused});
    SetLogBox(true);
    m_context->RunManualCheck();
    EXPECT_THAT(
        Messages(),
        ElementsAre("HTTP　|　18080ポート　|　127.0.0.1/404のサーバーへの接続は、成功しました。",
                    "(18089ポート)127.0.0.1のアドレスのサーバーは、落ちている可能性があります。"));
    EXPECT_THAT(m_owners, ElementsAre(m_dialog, m_dialog));
    EXPECT_THAT(m_pauses, IsEmpty());
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"), IsEmpty());
}

TEST_F(MonitorContextTest, ManualCheckOfPingTargetsStartsKestpingOncePerTargetInOrder) {
    MakeContext(nullptr, nullptr);
    WriteList({"PING　|　127.0.0.1", "PING　|　localhost"});
    SetLogBox(true);
    m_context->RunManualCheck();
    EXPECT_THAT(TextLines(ReadWholeFile(m_record)),
                ElementsAre(" 1 PING 127.0.0.1 0", " 1 PING localhost 0"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(MonitorContextTest, ManualCheckOfAMissingOrEmptyListShowsNothing) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);  // the manual check runs while the worker does
    m_context->RunManualCheck();
    WriteList({});
    m_context->RunManualCheck();
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(TextLines(ReadWholeFile(m_record)), IsEmpty());
}

// ---- targets that cannot be examined -------------------------------------------------------

// Kestping.exe missing: its PING targets stay unexamined, and the user hears of it once in the
// run, with the file and its folder named, not per target, pass or check.
TEST_F(MonitorContextTest, MissingKestpingIsToldOncePerRun) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);  // as after Start, without the thread
    CTestFolder empty("no-kestping");
    std::string folder = empty.Path();
    folder.pop_back();
    Seam(m_context).SetKestpingFolder(folder);
    WriteList({"PING　|　127.0.0.1", "PING　|　localhost", kAnswering});
    m_context->RunManualCheck();
    RunMonitorPass(Seam(m_context).Host());
    RunMonitorPass(Seam(m_context).Host());
    m_context->RunManualCheck();
    const std::string answered =
        "HTTP　|　18080ポート　|　127.0.0.1/404のサーバーへの接続は、成功しました。";
    EXPECT_THAT(Messages(), ElementsAre(KestpingNotStartedMessage(folder), answered, answered));
    EXPECT_THAT(TextLines(ReadWholeFile(m_record)), IsEmpty());
    g_monitorRunning.store(0);
}

// A probe that cannot ask anything: no failure text, mail or log line, which would all be
// untrue; one box in the run says why, and the PING targets are still handed on.
TEST_F(MonitorContextTest, ATargetThatCannotBeProbedIsToldOncePerRun) {
    MakeContext(nullptr, nullptr, true,
                std::make_shared<CHttpProber>(CProbeBounds(), L"C:\\nonexistent\\Tovrel.exe"));
    g_monitorRunning.store(1);  // as after Start, without the thread
    WriteList({kAnswering, kRefused, "PING　|　127.0.0.1"});
    SetLogBox(true);
    RunMonitorPass(Seam(m_context).Host());
    m_context->RunManualCheck();
    RunMonitorPass(Seam(m_context).Host());
    EXPECT_THAT(Messages(), ElementsAre(std::string(kCannotProbeMessage)));
    EXPECT_THAT(LogLines(), IsEmpty());
    EXPECT_THAT(m_pauses, IsEmpty()) << "no attempt was made, so none is repeated";
    EXPECT_THAT(TextLines(ReadWholeFile(m_record)),
                ElementsAre(" 0 PING 127.0.0.1 1", " 1 PING 127.0.0.1 0", " 0 PING 127.0.0.1 1"));
    g_monitorRunning.store(0);
}

// The real message box: modal to the owner, exclamation and OK, the program's name as title,
// Japanese text intact whatever the ANSI code page.
TEST_F(MonitorContextTest, RealMessageBoxIsModalToTheDialogAndKeepsTheJapaneseText) {
    MakeContext(nullptr, nullptr, /*recordMessages=*/false);
    g_monitorRunning.store(1);  // the manual check runs while the worker does
    WriteList({kAnswering});
    std::wstring seenText;
    std::wstring seenTitle;
    bool ownerDisabled = false;
    std::atomic<bool> stop{false};
    std::thread closer([&] {
        for (int i = 0; i < 1000 && !stop.load(); ++i) {
            HWND box = ::FindWindowW(L"#32770", WideFromCp932(kAppName).c_str());
            if (box && ::IsWindowVisible(box)) {
                wchar_t text[512] = {};
                ::GetDlgItemTextW(box, 0xFFFF, text, 512);
                wchar_t title[128] = {};
                ::GetWindowTextW(box, title, 128);
                seenText = text;
                seenTitle = title;
                ownerDisabled = !::IsWindowEnabled(m_dialog);
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(20);
        }
    });
    m_context->RunManualCheck();
    stop.store(true);
    closer.join();
    EXPECT_EQ(Cp932FromWide(seenText),
              "HTTP　|　18080ポート　|　127.0.0.1/404のサーバーへの接続は、成功しました。");
    EXPECT_EQ(Cp932FromWide(seenTitle), kAppName);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(m_dialog));
}

namespace {
BOOL CALLBACK FindShownIcon(HWND child, LPARAM found) {
    if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        ::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// The worker's own box: shown by the worker thread, owned by the dialog of another thread,
// and none after shutdown.
TEST_F(MonitorContextTest, RealFailureMessageFromTheWorkerThread) {
    MakeContext("0", "0", /*recordMessages=*/false);
    // Real pauses and a little more: the worker has not looked at its messages for over five
    // seconds when the box comes, which is when the system starts to call a window hung.
    Seam(m_context).SetPauseFunction([](unsigned milliseconds) { ::Sleep(milliseconds + 100); });
    WriteList({kRefused});
    HANDLE thread = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&thread));
    m_thread.Attach(thread);
    const std::wstring title = WideFromCp932(kAppName);
    HWND box = nullptr;
    // The box disables the dialog through this thread's messages.
    ASSERT_TRUE(PumpUntil(
        [&] {
            box = ::FindWindowW(L"#32770", title.c_str());
            return box && ::IsWindowVisible(box) && !::IsWindowEnabled(m_dialog);
        },
        30000));
    // A tool that skips hung windows gets an answer at once.
    DWORD_PTR length = 0;
    EXPECT_NE(::SendMessageTimeoutW(::GetDlgItem(box, 0xFFFF), WM_GETTEXTLENGTH, 0, 0,
                                    SMTO_NORMAL | SMTO_ABORTIFHUNG, 2000, &length),
              0)
        << "the box is taken for a hung window";
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);
    EXPECT_EQ(
        Cp932FromWide(text),
        "HTTP　|　18089ポート　|　127.0.0.1のアドレスのサーバーは、落ちている可能性があります。");
    EXPECT_EQ(::GetWindow(box, GW_OWNER), m_dialog);
    bool icon = false;
    ::EnumChildWindows(box, FindShownIcon, reinterpret_cast<LPARAM>(&icon));
    EXPECT_TRUE(icon) << "exclamation icon";

    m_context->Shutdown();
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitPumping(m_thread.Get(), 10000));
    EXPECT_EQ(::FindWindowW(L"#32770", title.c_str()), nullptr) << "a box after shutdown";
    EXPECT_TRUE(::IsWindowEnabled(m_dialog));
}

}  // namespace

// ---- watching while nobody is at the desk ----------------------------------------------

namespace {

struct CBoxSearch {
    std::wstring title;  // counted: visible boxes so titled
    std::wstring text;   // found: the box showing this text
    size_t count = 0;
    HWND found = nullptr;
};

BOOL CALLBACK VisitBox(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<CBoxSearch*>(param);
    wchar_t name[32] = {};
    wchar_t title[128] = {};
    wchar_t text[128] = {};
    ::GetClassNameW(window, name, 32);
    ::GetWindowTextW(window, title, 128);
    if (std::wstring(name) != L"#32770") return TRUE;
    if (title == search.title && ::IsWindowVisible(window)) ++search.count;
    ::GetDlgItemTextW(window, 0xFFFF, text, 128);
    if (!search.text.empty() && text == search.text) search.found = window;
    return TRUE;
}

size_t VisibleBoxes(const char* title) {
    CBoxSearch search{WideFromCp932(title)};
    ::EnumWindows(VisitBox, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

HWND BoxShowing(const wchar_t* text) {
    CBoxSearch search{L"", text};
    ::EnumWindows(VisitBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

TEST_F(MonitorContextTest, BoxesThatDoNotWaitOnePerTargetClosedAtShutdown) {
    MakeContext(nullptr, nullptr, /*recordMessages=*/false);
    g_monitorRunning.store(1);
    Seam(m_context).Boxes().ShowWithoutWaiting("a", "first a");
    Seam(m_context).Boxes().ShowWithoutWaiting("a", "second a");  // its box is open: none
    Seam(m_context).Boxes().ShowWithoutWaiting("b", "first b");
    ASSERT_TRUE(PumpUntil([&] { return VisibleBoxes(kAppName) == 2; }, 10000));
    EXPECT_EQ(Seam(m_context).OpenBoxCount(), 2u);
    EXPECT_FALSE(::IsWindowEnabled(m_dialog)) << "the boxes are modal to the dialog";
    // The box of "b" closed by the user: a new one for "b" may come, still none for "a".
    HWND boxB = BoxShowing(L"first b");
    ASSERT_NE(boxB, nullptr);
    // Both boxes on one thread, which is none of this test's.
    const DWORD boxThread = ::GetWindowThreadProcessId(boxB, nullptr);
    EXPECT_EQ(::GetWindowThreadProcessId(BoxShowing(L"first a"), nullptr), boxThread);
    EXPECT_NE(boxThread, ::GetCurrentThreadId());
    CHandle boxThreadHandle(::OpenThread(SYNCHRONIZE, FALSE, boxThread));
    ASSERT_TRUE(boxThreadHandle);
    ::PostMessageW(boxB, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(PumpUntil([&] { return Seam(m_context).OpenBoxCount() == 1; }, 10000));
    Seam(m_context).Boxes().ShowWithoutWaiting("b", "second b");
    Seam(m_context).Boxes().ShowWithoutWaiting("a", "third a");
    ASSERT_TRUE(PumpUntil([&] { return VisibleBoxes(kAppName) == 2; }, 10000));
    EXPECT_EQ(Seam(m_context).OpenBoxCount(), 2u);

    const DWORD start = ::GetTickCount();
    m_context->Shutdown();
    EXPECT_LT(::GetTickCount() - start, 2500u);
    EXPECT_TRUE(PumpUntil([&] { return VisibleBoxes(kAppName) == 0; }, 5000)) << "boxes left";
    EXPECT_EQ(Seam(m_context).OpenBoxCount(), 0u);
    // With the last box closed, its thread has ended: nothing of the boxes stays.
    EXPECT_TRUE(PumpUntil(
        [&] { return ::WaitForSingleObject(boxThreadHandle.Get(), 0) == WAIT_OBJECT_0; }, 5000));
    Seam(m_context).Boxes().ShowWithoutWaiting("c", "after shutdown");
    EXPECT_FALSE(PumpUntil([&] { return VisibleBoxes(kAppName) > 0; }, 500));
    EXPECT_TRUE(::IsWindowEnabled(m_dialog));
}

namespace {

// What a box's or a work thread's stack may reserve: 256 KiB asked.
size_t SmallStackBound() { return threadstack::SmallStackBound(256 * 1024); }

// An HTTP probe that answers at once and notes the stack of each thread it is asked on.
class CStackNotingProbe final : public IHttpProbe {
public:
    ProbeResult Probe(const ProbeTarget&, std::optional<UtcSeconds>*, FailureCause*) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_reservations.push_back(threadstack::ReservationHere());
        return ProbeResult::kAnswered;
    }
    std::vector<size_t> Reservations() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_reservations;
    }

private:
    std::mutex m_lock;
    std::vector<size_t> m_reservations;
};

}  // namespace

// The boxes that do not wait run on a thread of the box channel's with a small stack, and a
// box still shows a long Japanese text whole.
TEST_F(MonitorContextTest, ABoxThatDoesNotWaitShowsALongJapaneseTextOnASmallStack) {
    MakeContext(nullptr, nullptr, /*recordMessages=*/false);
    g_monitorRunning.store(1);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "HTTPS　|　443ポート　|　監視対象の日本語サーバー" + std::to_string(i) +
                ".例え.jp/状態" + kServerMayBeDown + "\n";
    text += "以上、四十件です。";
    Seam(m_context).Boxes().ShowWithoutWaiting("long", text);
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            box = ::FindWindowW(L"#32770", WideFromCp932(kAppName).c_str());
            return box && ::IsWindowVisible(box);
        },
        10000));
    std::wstring shown(16384, L'\0');
    shown.resize(::GetDlgItemTextW(box, 0xFFFF, &shown[0], static_cast<int>(shown.size())));
    EXPECT_EQ(Cp932FromWide(shown), text);
    const size_t reserved = threadstack::ReservationOf(::GetWindowThreadProcessId(box, nullptr));
    EXPECT_GT(reserved, 0u);
    EXPECT_LE(reserved, SmallStackBound())
        << "the box's thread reserves " << reserved / 1024 << " KiB of stack";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([&] { return Seam(m_context).OpenBoxCount() == 0; }, 10000));
}

// The unattended pass probes up to 64 targets at once, each on a thread with a small stack, and
// no thread of it outlives the pass.
TEST_F(MonitorContextTest, TheUnattendedPassProbesOnThreadsWithASmallStack) {
    auto probe = std::make_shared<CStackNotingProbe>();
    MakeContext(nullptr, nullptr, true, probe);
    m_profile->WriteProfileInt("Options", "Unattended", 1);
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back("HTTP　|　80ポート　|　host" + std::to_string(i) + ".test");
    WriteList(lines);
    g_monitorRunning.store(1);
    const int threadsBefore = CurrentProcessFigures().threads;
    RunUnattendedPass(Seam(m_context).Host());
    // The pass joins its threads: none of them is left once it has returned.
    EXPECT_LE(CurrentProcessFigures().threads, threadsBefore);
    const std::vector<size_t> reservations = probe->Reservations();
    ASSERT_THAT(reservations, SizeIs(8));
    for (size_t reserved : reservations) {
        EXPECT_GT(reserved, 0u);
        EXPECT_LE(reserved, SmallStackBound()) << reserved / 1024 << " KiB of stack";
    }
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(MonitorContextTest, AStateFileThatCannotBeTrustedIsReplacedNotTrusted) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);
    const std::string path = m_dataFolder + "WatchState.txt";
    const std::string good = "TovrelWatchState 1\nend 5\nexit 0\ndown " + kRefused + "\n.\n";
    const std::string bad[] = {
        good.substr(0, good.size() - 2),      // cut short
        "\x89PNG garbage\r\n\0\0\0",          // garbage
        std::string(50u * 1024 * 1024, 'd'),  // 50 MB
    };
    for (const std::string& content : bad) {
        ASSERT_TRUE(WriteWholeFile(path, content));
        EXPECT_THAT(Seam(m_context).Host().LoadDownTargets(), IsEmpty()) << content.size();
        // No gap told from it: the wait is the whole interval, and nothing is logged.
        EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 900000u);
        EXPECT_THAT(LogLines(), IsEmpty());
        Seam(m_context).Host().StoreDownTargets({kAnswering});
        const std::string written = ReadWholeFile(path);
        EXPECT_EQ(written, "TovrelWatchState 1\nend -\nexit 0\ndown " + kAnswering + "\n.\n");
    }
    ASSERT_TRUE(WriteWholeFile(path, good));
    EXPECT_THAT(Seam(m_context).Host().LoadDownTargets(), ElementsAre(kRefused));
    EXPECT_THAT(FilesIn(m_dataFolder),
                ::testing::Not(::testing::Contains(::testing::HasSubstr(".tmp"))));
}

// A program ended in the middle of a state write leaves its temporary file beside the state
// file, named after its process and thread. The next start removes those of processes that
// are gone, and nothing else: not one a running process may be writing now, nor a name that
// is not of that form.
TEST_F(MonitorContextTest, TemporaryFilesOfWritesThatWereCutShortAreRemovedAtStart) {
    // The id of a process that has ended.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    wchar_t commandLine[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &info));
    CHandle process(info.hProcess), thread(info.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    const std::string ended = std::to_string(info.dwProcessId);
    process.Close();
    thread.Close();
    const std::string self = std::to_string(::GetCurrentProcessId());

    const std::vector<std::string> leftBehind = {
        "WatchState.txt." + ended + "-1234.tmp",
        "CertWarn.txt." + ended + "-99.tmp",
        "URL.TXT." + ended + "-7.tmp",
        "watchstate.TXT." + ended + "-8.tmp",  // names are the same in any letter case
        // A running process's id, but written before that process started: the id was
        // another's then.
        "WatchState.txt." + self + "-1.tmp",
    };
    const std::vector<std::string> kept = {
        // A running process's, written just now: it may be renaming it this moment.
        "WatchState.txt." + self + "-" + std::to_string(::GetCurrentThreadId()) + ".tmp",
        "WatchState.txt.tmp",
        "WatchState.txt." + ended + ".tmp",
        "WatchState.txt.12x-3.tmp",
        "WatchState.txt." + ended + "-1.tmp.bak",
        "Other.txt." + ended + "-1.tmp",
        "WatchState.txt",
    };
    for (const std::string& name : leftBehind)
        ASSERT_TRUE(WriteWholeFile(m_dataFolder + name, "TovrelWatchState 1\nend -\n"));
    for (const std::string& name : kept)
        ASSERT_TRUE(WriteWholeFile(m_dataFolder + name, "TovrelWatchState 1\nend -\nexit 0\n.\n"));
    // A folder of that form is nobody's temporary file.
    const std::string folder = "CertWarn.txt." + ended + "-5.tmp";
    ASSERT_TRUE(::CreateDirectoryW(WideFromCp932(m_dataFolder + folder).c_str(), nullptr));
    {
        FILETIME created, exited, kernel, user;
        ASSERT_TRUE(::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user));
        ULARGE_INTEGER before;
        before.LowPart = created.dwLowDateTime;
        before.HighPart = created.dwHighDateTime;
        before.QuadPart -= 10000000ull;  // a second before this process started
        FILETIME written;
        written.dwLowDateTime = before.LowPart;
        written.dwHighDateTime = before.HighPart;
        CFileHandle file(::CreateFileW(WideFromCp932(m_dataFolder + leftBehind.back()).c_str(),
                                       FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
        ASSERT_TRUE(file);
        ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &written));
    }

    MakeContext(nullptr, nullptr);  // 15 minutes: the worker waits
    HANDLE started = nullptr;
    ASSERT_TRUE(Seam(m_context).Start(&started));
    m_thread.Attach(started);

    const std::vector<std::string> files = FilesIn(m_dataFolder);
    for (const std::string& name : leftBehind)
        EXPECT_THAT(files, ::testing::Not(::testing::Contains(name)));
    for (const std::string& name : kept) EXPECT_THAT(files, ::testing::Contains(name));
    EXPECT_THAT(files, ::testing::Contains(folder));
}

// A folder where the state file should be: the state cannot be written, so the targets down
// and the gaps would be forgotten. The user is told once per run, as an undelivered notice is:
// a line in the day's log and a balloon, never a box; the folder itself stays.
TEST_F(MonitorContextTest, AFolderInPlaceOfTheStateFileIsToldOncePerRunInTheLogAndTheTray) {
    const std::string path = m_dataFolder + "WatchState.txt";
    ASSERT_TRUE(::CreateDirectoryW(WideFromCp932(path).c_str(), nullptr));
    MakeContext(nullptr, nullptr);
    m_profile->WriteProfileInt("Options", "Unattended", 1);
    std::vector<NOTIFYICONDATAW> balloons;
    Seam(m_context).SetTrayFunction([&](DWORD message, NOTIFYICONDATAW* data) {
        EXPECT_EQ(message, static_cast<DWORD>(NIM_MODIFY));
        balloons.push_back(*data);
        return TRUE;
    });
    WriteList({kAnswering});
    SetLogBox(true);
    g_monitorRunning.store(1);  // as after Start, without the thread
    // The start-up's look for a gap, then two passes, as the worker makes them: each writes
    // the state twice.
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 900000u);
    RunUnattendedPass(Seam(m_context).Host());
    RunUnattendedPass(Seam(m_context).Host());

    const std::string told =
        " [確認不可] 無人の監視の記録（WatchState.txt）を書き込めないため、落ちている項目と監視"
        "が止まっていた時間を次の起動に引き継げません。データフォルダに同じ名前のフォルダなどが"
        "ないか確かめてください。";
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.find("[確認不可]") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_THAT(lines, ::testing::Contains(::testing::EndsWith(told)));
    EXPECT_THAT(lines, ::testing::Contains(::testing::EndsWith(" [成功] " + kAnswering)));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].hWnd, m_dialog);
    EXPECT_EQ(balloons[0].uID, kTrayIconId);
    EXPECT_EQ(balloons[0].uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(Cp932FromWide(balloons[0].szInfoTitle), "無人の監視の記録を残せません");
    EXPECT_EQ(Cp932FromWide(balloons[0].szInfo), told.substr(std::string(" [確認不可] ").size()));
    EXPECT_THAT(Messages(), IsEmpty()) << "no box for it, nor for the target that answered";
    EXPECT_NE(::GetFileAttributesW(WideFromCp932(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_THAT(FilesIn(m_dataFolder),
                ::testing::Not(::testing::Contains(::testing::HasSubstr(".tmp"))));
}

// The dialog adds its tray icon just after it is first shown, and the worker may tell before
// that: such a balloon waits for the icon instead of going to an icon that is not there yet.
TEST_F(MonitorContextTest, ABalloonToldBeforeTheTrayIconExistsComesOnceItIsAdded) {
    ASSERT_TRUE(
        ::CreateDirectoryW(WideFromCp932(m_dataFolder + "WatchState.txt").c_str(), nullptr));
    MakeContext(nullptr, nullptr, true, nullptr, false);
    m_profile->WriteProfileInt("Options", "Unattended", 1);
    std::vector<NOTIFYICONDATAW> balloons;
    Seam(m_context).SetTrayFunction([&](DWORD, NOTIFYICONDATAW* data) {
        balloons.push_back(*data);
        return TRUE;
    });
    SetLogBox(true);
    g_monitorRunning.store(1);  // as after Start, without the thread
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 900000u);
    ASSERT_THAT(LogLines(), SizeIs(1)) << "told at once in the log";
    EXPECT_THAT(balloons, IsEmpty()) << "no icon yet";

    m_context->TrayIconAdded();
    ASSERT_THAT(balloons, SizeIs(1));
    EXPECT_EQ(balloons[0].hWnd, m_dialog);
    EXPECT_EQ(balloons[0].uID, kTrayIconId);
    EXPECT_EQ(Cp932FromWide(balloons[0].szInfoTitle), "無人の監視の記録を残せません");
    // Shown once: a later icon (the shell restarted) does not bring it again.
    m_context->TrayIconAdded();
    EXPECT_THAT(balloons, SizeIs(1));
}

TEST_F(MonitorContextTest, AGapIsToldOnceAfterAKillAndNotAfterAnOrderlyEnd) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);
    const std::string path = m_dataFolder + "WatchState.txt";
    const int64_t hourAgo = static_cast<int64_t>(_time64(nullptr)) - 3600;
    // Ended by its exit command: no gap at start-up, but a resume finds one.
    ASSERT_TRUE(WriteWholeFile(
        path, "TovrelWatchState 1\nend " + std::to_string(hourAgo) + "\nexit 1\n.\n"));
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 900000u);
    EXPECT_THAT(LogLines(), IsEmpty());
    EXPECT_NE(ReadWholeFile(path).find("exit 0\n"), std::string::npos) << "running is not marked";
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kResume, 900000), 0u);
    std::vector<std::string> lines = LogLines();
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_NE(lines[0].find("Tovrelの監視が、"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("まで止まっていました。"), std::string::npos) << lines[0];
    // Told once: the next resume finds the gap closed and waits out the rest of the interval.
    const uint64_t rest = Seam(m_context).Host().ReportGap(GapCause::kResume, 900000);
    EXPECT_GT(rest, 800000u);
    EXPECT_LE(rest, 900000u);
    EXPECT_THAT(LogLines(), SizeIs(1));
    // Killed an hour ago: the start-up tells of it.
    ASSERT_TRUE(WriteWholeFile(
        path, "TovrelWatchState 1\nend " + std::to_string(hourAgo) + "\nexit 0\n.\n"));
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 0u);
    EXPECT_THAT(LogLines(), SizeIs(2));
    // A clock set back a day: no gap.
    ASSERT_TRUE(WriteWholeFile(
        path, "TovrelWatchState 1\nend " + std::to_string(hourAgo + 90000) + "\nexit 0\n.\n"));
    EXPECT_EQ(Seam(m_context).Host().ReportGap(GapCause::kStartUp, 900000), 900000u);
    EXPECT_THAT(LogLines(), SizeIs(2));
    // An orderly end is marked at shutdown, with the mode on.
    m_profile->WriteProfileInt("Options", "Unattended", 1);
    m_context->Shutdown();
    EXPECT_NE(ReadWholeFile(path).find("exit 1\n"), std::string::npos);
}

// Every moment of the host comes from its one clock: the gap's end, the pass's end kept for
// the next start and the log line's date follow the clock a test sets, not the system's.
TEST_F(MonitorContextTest, TheGapAndThePassEndAreReadFromTheHostsOneClock) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);
    // Three days ahead of the system's clock, at a whole hour.
    const UtcSeconds now = (static_cast<int64_t>(_time64(nullptr)) / 3600 + 72) * 3600;
    Seam(m_context).SetClockFunction([now] { return now; });
    const std::string path = m_dataFolder + "WatchState.txt";
    ASSERT_TRUE(WriteWholeFile(
        path, "TovrelWatchState 1\nend " + std::to_string(now - 7200) + "\nexit 0\n.\n"));
    CWorkerHost& host = Seam(m_context).Host();
    EXPECT_EQ(host.ReportGap(GapCause::kStartUp, 900000), 0u);
    const std::vector<std::string> lines = LogLines();
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_NE(lines[0].find(GapNoticeText(host.LocalTimeAt(now - 7200), host.LocalTimeAt(now))),
              std::string::npos)
        << lines[0];
    // The log file is the day of the clock's moment.
    EXPECT_THAT(FilesIn(m_dataFolder + "Log\\"),
                ElementsAre(FormatResultLogPath("", host.LocalTimeAt(now)).substr(4)));
    EXPECT_NE(ReadWholeFile(path).find("\nend " + std::to_string(now) + "\n"), std::string::npos)
        << "the gap is closed at the clock's moment";
    Seam(m_context).SetClockFunction([now] { return now + 60; });
    host.PassCompleted(0);
    EXPECT_NE(ReadWholeFile(path).find("\nend " + std::to_string(now + 60) + "\n"),
              std::string::npos);
}

TEST_F(MonitorContextTest, AHeartbeatThatNeverAnswersIsBoundedAndNoAlert) {
    MakeContext(nullptr, nullptr);
    g_monitorRunning.store(1);
    // peer_http's silent port: it takes the connection and never answers.
    m_profile->WriteProfileString("Options", "HeartbeatUrl", "http://127.0.0.1:18081/beat");
    const int64_t before = static_cast<int64_t>(_time64(nullptr));
    const DWORD start = ::GetTickCount();
    Seam(m_context).Host().PassCompleted(3);
    EXPECT_LT(::GetTickCount() - start, 35000u) << "beyond the probe's bounds";
    EXPECT_THAT(Messages(), IsEmpty()) << "a heartbeat is no alert";
    EXPECT_THAT(LogLines(), IsEmpty());
    // The pass's end is kept, and the dialog hears how many targets are down.
    const std::string state = ReadWholeFile(m_dataFolder + "WatchState.txt");
    const size_t at = state.find("\nend ");
    ASSERT_NE(at, std::string::npos) << state;
    EXPECT_GE(std::stoll(state.substr(at + 5)), before) << state;
    MSG posted;
    ASSERT_TRUE(::PeekMessageW(&posted, m_dialog, WM_TARGETS_DOWN, WM_TARGETS_DOWN, PM_REMOVE));
    EXPECT_EQ(posted.wParam, 3u);
}

// ---- no notice that reaches no one ------------------------------------------------------

// An account whose server refuses the login: the others still mail, the user reads why in the
// day's log at every pass and once a run in a balloon on the tray icon, and no box is added
// to the pass's own.
TEST_F(MonitorContextTest, AnAccountThatCannotDeliverIsLoggedAndBalloonedOnceWithNoBoxOfItsOwn) {
    // As a relay does: after the refused login, neither the sender nor the mail is taken.
    CSmtpReplies refusing;
    refusing.password = "535 5.7.8 Authentication credentials invalid\r\n";
    refusing.mailFrom = "530 5.7.0 Authentication required\r\n";
    refusing.rcptTo = "503 5.5.1 Error: need MAIL command\r\n";
    refusing.data = "503 5.5.1 Error: need RCPT command\r\n";
    refusing.endOfData = "502 5.5.2 Error: command not recognized\r\n";
    CServerScript refusingScript;
    refusingScript.reply = SmtpReplyScript(refusing);
    CScriptedTcpServer taking, refused(refusingScript);
    ASSERT_TRUE(taking.Start() && refused.Start());
    MakeContext(nullptr, nullptr);
    std::vector<NOTIFYICONDATAW> balloons;
    Seam(m_context).SetTrayFunction([&](DWORD message, NOTIFYICONDATAW* data) {
        EXPECT_EQ(message, static_cast<DWORD>(NIM_MODIFY));
        balloons.push_back(*data);
        return TRUE;
    });
    for (int n : {1, 2}) {
        const std::string d = std::to_string(n);
        const CScriptedTcpServer& server = n == 1 ? taking : refused;
        m_profile->WriteProfileInt("Info", ("MailCheck" + d).c_str(), 1);
        m_profile->WriteProfileString("Info", ("StmpMail" + d).c_str(), "127.0.0.1");
        m_profile->WriteProfileString("Info", ("SmtpPortNo" + d).c_str(), server.PortText());
        m_profile->WriteProfileString("Info", ("SmtpAcaunt" + d).c_str(), "user" + d);
        m_profile->WriteProfileSecret("Info", ("SmtpPassword" + d).c_str(), "secret" + d);
        m_profile->WriteProfileString("Info", ("FromMail" + d).c_str(),
                                      "from" + d + "@example.test");
        m_profile->WriteProfileString("Info", ("Mail" + d).c_str(), "to" + d + "@example.test");
    }
    WriteList({kRefused});
    SetLogBox(true);
    g_monitorRunning.store(1);  // as after Start, without the thread
    RunMonitorPass(Seam(m_context).Host());
    RunMonitorPass(Seam(m_context).Host());

    EXPECT_EQ(taking.ConnectionCount(), 2u);
    EXPECT_EQ(refused.ConnectionCount(), 2u);
    const std::string undelivered =
        " [未達] アカウント2 ログインが拒否されました（535 5.7.8 Authentication credentials "
        "invalid）";
    const std::vector<std::string> lines = LogLines();
    ASSERT_THAT(lines, SizeIs(4));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_THAT(lines[2 * pass], ::testing::EndsWith(undelivered));
        EXPECT_THAT(lines[2 * pass + 1], ::testing::EndsWith(" [失敗] " + kRefused));
    }
    // The pass's own boxes, and none for the mail.
    EXPECT_THAT(Messages(), SizeIs(2));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].hWnd, m_dialog);
    EXPECT_EQ(balloons[0].uID, kTrayIconId);
    EXPECT_EQ(balloons[0].uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_TRUE(balloons[0].dwInfoFlags & 0x80) << "NIIF_RESPECT_QUIET_TIME";
    EXPECT_EQ(Cp932FromWide(balloons[0].szInfoTitle), "通知が届きませんでした");
    EXPECT_EQ(Cp932FromWide(balloons[0].szInfo).rfind("アカウント2：ログインが拒否されました", 0),
              0u);
}

// With "TrayNotice" every notice but an answer is also a balloon through the tray's seam
// (NIF_INFO, quiet time respected), in the readable words; PING targets then go to Kestping.exe
// in mode 3 and are told here, since Kestping.exe has no tray. With "ReadableMail" the box adds
// the cause on a line of its own. Both off, as always: no balloon, Kestping in mode 0.
TEST_F(MonitorContextTest, TrayNoticesAndReadableBoxesFollowTheirOptions) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        MakeContext(nullptr, nullptr);
        m_profile->WriteProfileInt("Options", "TrayNotice", on ? 1 : 0);
        m_profile->WriteProfileInt("Options", "ReadableMail", on ? 1 : 0);
        std::vector<NOTIFYICONDATAW> balloons;
        Seam(m_context).SetTrayFunction([&](DWORD message, NOTIFYICONDATAW* data) {
            EXPECT_EQ(message, static_cast<DWORD>(NIM_MODIFY));
            balloons.push_back(*data);
            return TRUE;
        });
        ::DeleteFileW(WideFromCp932(m_record).c_str());
        ::SetEnvironmentVariableW(L"KESTPING_EXIT", L"1");  // the host did not answer
        WriteList({kRefused, "PING　|　127.0.0.9", kAnswering});
        SetLogBox(false);
        g_monitorRunning.store(1);  // as after Start, without the thread
        RunMonitorPass(Seam(m_context).Host());
        ::SetEnvironmentVariableW(L"KESTPING_EXIT", nullptr);

        const std::string refusedBox =
            kRefused + "のアドレスのサーバーは、落ちている可能性があります。";
        const std::vector<std::string> runs = TextLines(ReadWholeFile(m_record));
        ASSERT_THAT(runs, SizeIs(1));
        if (!on) {
            EXPECT_THAT(balloons, IsEmpty());
            EXPECT_EQ(runs[0], " 0 PING 127.0.0.9 0");
            EXPECT_THAT(Messages(), ElementsAre(refusedBox));
        } else {
            EXPECT_EQ(runs[0], " 3 PING 127.0.0.9 0");
            ASSERT_THAT(balloons, SizeIs(2));
            const std::string titles[] = {"【停止】HTTP 127.0.0.1 18089ポート",
                                          "【停止】PING 127.0.0.9"};
            const std::string causes[] = {"原因：接続を拒否されました",
                                          "原因：PINGの応答がありませんでした"};
            for (size_t n = 0; n < 2; ++n) {
                EXPECT_EQ(balloons[n].hWnd, m_dialog);
                EXPECT_EQ(balloons[n].uID, kTrayIconId);
                EXPECT_EQ(balloons[n].uFlags, static_cast<UINT>(NIF_INFO));
                EXPECT_TRUE(balloons[n].dwInfoFlags & 0x80) << "NIIF_RESPECT_QUIET_TIME";
                EXPECT_EQ(Cp932FromWide(balloons[n].szInfoTitle), titles[n]);
                EXPECT_NE(Cp932FromWide(balloons[n].szInfo).find(causes[n]), std::string::npos)
                    << Cp932FromWide(balloons[n].szInfo);
            }
            EXPECT_THAT(Messages(),
                        ElementsAre(refusedBox + "\n原因：接続を拒否されました（そのポートで待って"
                                                 "いるサーバーがありません）",
                                    "PING　|　127.0.0.9のアドレスのサーバーは、落ちている可能性が"
                                    "あります。\n原因：PINGの応答がありませんでした"));
        }
        m_context->Shutdown();
        m_context.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }
}
