// The history and the metrics file through the real program: every pass kept in History.db,
// the metrics file as promtool reads it, kills in the middle of writes, another writer holding
// the database, other writers at once, a bad file moved aside.
#include "tests/app/UiDriver_win.h"
#include "tests/support/SqlRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace uidriver;

namespace {

const std::wstring kAnswering = L"TCP　|　18080ポート　|　127.0.0.1";
const std::wstring kRefused = L"TCP　|　18089ポート　|　127.0.0.1";
// An HTTP line whose path holds what the metrics must escape.
const std::wstring kHostile = L"HTTP　|　18080ポート　|　127.0.0.1/a\"b\\c/日本";

std::wstring DatabasePath() { return DataFolder() + L"History.db"; }
std::wstring BinFolder() { return TovrelExePath().substr(0, TovrelExePath().size() - 10); }
int64_t Now() { return static_cast<int64_t>(_time64(nullptr)); }

// A reading connection of the test's own, as any SQLite tool would open the file.
class CReader {
public:
    CReader() {
        m_open = sqlite3_open_v2(Utf8(DatabasePath()).c_str(), &m_db, SQLITE_OPEN_READWRITE,
                                 nullptr) == SQLITE_OK;
        if (m_db) sqlite3_busy_timeout(m_db, 5000);
    }
    ~CReader() { sqlite3_close(m_db); }
    bool Open() const { return m_open; }
    std::vector<std::string> Rows(const std::string& sql) { return SqlRows(m_db, sql); }
    int64_t Number(const std::string& sql) {
        const std::vector<std::string> rows = Rows(sql);
        return rows.size() == 1 && !rows[0].empty() && !IsSqlError(rows[0]) ? std::stoll(rows[0])
                                                                            : -1;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_open = false;
};

int64_t Count(const std::string& where = "1") {
    if (!FileExists(DatabasePath())) return -1;
    CReader reader;
    return reader.Open() ? reader.Number("SELECT count(*) FROM result WHERE " + where) : -1;
}

std::string Quoted(const std::wstring& line) {
    std::string text = Utf8(line);
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::wstring> BadFiles() {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((DataFolder() + L"History.db.bad-*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

// A console program (the SQLite shell, another writer) with a pipe on its standard input,
// in a job that ends it should the test end first.
class CConsoleProgram {
public:
    bool Start(const std::wstring& commandLine) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0)) return false;
        m_input.Attach(write);
        CHandle readEnd(read);
        SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = read;
        start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info = {};
        std::wstring command = commandLine;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                            nullptr, nullptr, &start, &info))
            return false;
        m_process.Attach(info.hProcess);
        CHandle thread(info.hThread);
        m_job = KillOnCloseJob(info.hProcess);
        ResumeThread(info.hThread);
        return true;
    }
    bool Send(const std::string& text) {
        DWORD wrote = 0;
        return WriteFile(m_input.Get(), text.data(), static_cast<DWORD>(text.size()), &wrote,
                         nullptr) &&
               wrote == text.size();
    }
    // Closes its input; its exit code once it ended within the bound (it is ended otherwise).
    std::optional<DWORD> Finish(DWORD timeoutMs) {
        m_input.Close();
        if (WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.Get(), 99);
            WaitForSingleObject(m_process.Get(), 5000);
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        return code;
    }
    ~CConsoleProgram() {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.Get(), 99);
            WaitForSingleObject(m_process.Get(), 5000);
        }
    }

private:
    CHandle m_input;
    CHandle m_process;
    CHandle m_job;
};

class History : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        // Passes one after another, nobody at the desk: no box holds them.
        ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) { ASSERT_TRUE(WriteTargetList(lines)); }
    bool StartProgram() {
        m_app = std::make_unique<CTovrelProcess>();
        if (!m_app->Start()) {
            ADD_FAILURE() << m_app->Error();
            return false;
        }
        return m_app->WaitMainWindow(30000) != nullptr;
    }
    void ExitProgram() {
        PostMessageW(m_app->MainWindow(), WM_COMMAND, 1010, 0);
        EXPECT_TRUE(m_app->WaitExit(20000)) << "exit waited";
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(History, EveryPassIsKeptAndTheMetricsFileIsReplacedAfterEach) {
    List({kAnswering, kRefused, kHostile});
    const std::wstring metricsFolder = DataFolder() + L"textfile_inputs";
    ASSERT_TRUE(CreateDirectoryW(metricsFolder.c_str(), nullptr));
    const std::wstring metrics = metricsFolder + L"\\tovrel.prom";
    ASSERT_TRUE(profile::SetString(L"Options", L"MetricsFile", metrics));
    ASSERT_TRUE(StartProgram());
    // Two passes: the refused target's five attempts take some 5 s each.
    ASSERT_TRUE(WaitUntil([] { return Count("target = " + Quoted(kRefused)) >= 2; }, 60000, 200))
        << Count();
    ExitProgram();

    CReader reader;
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.Rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // Each target in every pass: the answering ones with a time and no cause, the refused one
    // with its cause and no time.
    const int64_t passes =
        reader.Number("SELECT count(*) FROM result WHERE target = " + Quoted(kRefused));
    EXPECT_GE(passes, 2);
    // (The last pass, cut short by the exit, may have kept the first target alone.)
    const int64_t answered = reader.Number(
        "SELECT count(*) FROM result WHERE up = 1 AND ms IS NOT NULL AND cause IS NULL AND "
        "target = " +
        Quoted(kAnswering));
    EXPECT_GE(answered, passes);
    EXPECT_LE(answered, passes + 1);
    EXPECT_EQ(reader.Rows("SELECT DISTINCT kind, up, ms IS NULL, cause IS NOT NULL FROM result "
                          "WHERE target = " +
                          Quoted(kRefused)),
              std::vector<std::string>{"TCP|0|1|1"});
    const int64_t hostile = reader.Number(
        "SELECT count(*) FROM result WHERE kind = 'HTTP' AND target = " + Quoted(kHostile));
    EXPECT_GE(hostile, 2);
    EXPECT_LE(hostile, answered);
    const int64_t newest = reader.Number("SELECT max(at) FROM result");
    EXPECT_LE(std::llabs(newest - Now()), 120);

    const std::optional<std::string> text = ReadFileBytes(metrics);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("tovrel_target_up{kind=\"TCP\",target=\"" + Utf8(kRefused) +
                         "\",address=\"127.0.0.1\",port=\"18089\"} 0\n"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find(u8"target=\"HTTP　|　18080ポート　|　127.0.0.1/a\\\"b\\\\c/日本\""),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("tovrel_targets_down 1\n"), std::string::npos) << *text;
    EXPECT_EQ(text->back(), '\n');
    // For promtool, which the next test entry runs on it.
    CreateDirectoryW(L"history-metrics", nullptr);
    EXPECT_TRUE(WriteFileBytes(L"history-metrics\\tovrel.prom", *text));
    // Replaced, never written in place: no temporary file beside it.
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((metricsFolder + L"\\*.tmp").c_str(), &data);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_F(History, AProgramKilledWhileItWritesLeavesTheHistoryWhole) {
    // Many targets that answer at once (one listed 300 times): each pass writes 300 rows.
    const std::vector<std::wstring> lines(300, kAnswering);
    List(lines);
    std::mt19937 random(20270103);
    int64_t before = 0;
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(StartProgram());
        ASSERT_TRUE(WaitUntil([&] { return Count() > before; }, 60000, 100));
        // Somewhere in the passes that follow, mostly in the middle of one's write.
        Sleep(200 + random() % 1500);
        m_app->Terminate();
        m_app.reset();
        CReader reader;
        ASSERT_TRUE(reader.Open());
        EXPECT_EQ(reader.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        const int64_t now = reader.Number("SELECT count(*) FROM result");
        EXPECT_GT(now, before);
        // A pass's rows come whole or not at all.
        EXPECT_EQ(now % static_cast<int64_t>(lines.size()), 0) << now;
        before = now;
    }
    EXPECT_TRUE(BadFiles().empty()) << "a killed write made the next start find the file bad";
}

TEST_F(History, AnotherWriterHoldingTheDatabaseHoldsNoPassAndLosesNoResult) {
    List({kAnswering, kAnswering, kAnswering});
    const std::wstring metrics = DataFolder() + L"tovrel.prom";
    ASSERT_TRUE(profile::SetString(L"Options", L"MetricsFile", metrics));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitUntil([] { return Count() > 0; }, 60000, 100));

    CConsoleProgram shell;
    ASSERT_TRUE(shell.Start(L"\"" + BinFolder() + L"sqlite3.exe\" \"" + DatabasePath() + L"\""));
    // It waits for the program's own write to end, as a user's tool would; then it holds it.
    ASSERT_TRUE(
        shell.Send(".timeout 5000\nBEGIN IMMEDIATE;\nCREATE TABLE IF NOT EXISTS held(x);\n"
                   "INSERT INTO held VALUES(1);\n.print held\n"));
    Sleep(1000);
    const int64_t heldFrom = Now();
    // Passes go on while it is held: each replaces the metrics file (its pass's duration to
    // the millisecond tells one from the next).
    std::string last;
    int passesWhileHeld = 0;
    WaitUntil(
        [&] {
            const std::string text = ReadFileWhenFree(metrics, 1000);
            if (!text.empty() && text != last) {
                last = text;
                ++passesWhileHeld;
            }
            return false;
        },
        8000, 50);
    const int64_t heldTo = Now();
    // Each pass waits at most about half a second for the held file: some 16 in 8 s.
    EXPECT_GE(passesWhileHeld, 6) << "the passes were held with the database";
    const int64_t whileHeld = Count();
    EXPECT_EQ(
        Count("at >= " + std::to_string(heldFrom + 1) + " AND at < " + std::to_string(heldTo)), 0)
        << "written while held?";
    ASSERT_TRUE(shell.Send("COMMIT;\n.quit\n"));
    EXPECT_EQ(shell.Finish(10000), std::optional<DWORD>(0));
    // Written later, without waiting for the program's end: the three results of every pass
    // seen while it was held (the first seen may have ended before the hold).
    EXPECT_TRUE(
        WaitUntil([&] { return Count() >= whileHeld + 3 * (passesWhileHeld - 1); }, 15000, 200))
        << Count();
    ExitProgram();
    // Nothing lost: each target has a row for each of its log lines (a last pass cut short
    // by the exit may have kept its row and not its line).
    const std::string log = ReadFileWhenFree(TodayLogPath());
    const std::string logged = "] " + Cp932(kAnswering) + "\r\n";
    int64_t lines = 0;
    for (size_t at = log.find(logged); at != std::string::npos; at = log.find(logged, at + 1))
        ++lines;
    const int64_t rows = Count("target = " + Quoted(kAnswering));
    EXPECT_GE(rows, lines);
    EXPECT_LE(rows, lines + 3);
    EXPECT_GT(lines, 3 * passesWhileHeld);
}

TEST_F(History, OtherWritersAtOnceLoseNothingAndLeaveTheFileWhole) {
    List({kAnswering});
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitUntil([] { return Count() > 0; }, 60000, 100));
    // Two more copies of the recorder, each in a process of its own, beside the program.
    CConsoleProgram first, second;
    const std::wstring writer =
        L"\"" + BinFolder() + L"history_writer.exe\" \"" + DatabasePath() + L"\" ";
    // The database path goes as UTF-8; ASCII here.
    ASSERT_TRUE(first.Start(writer + L"one 40 100"));
    ASSERT_TRUE(second.Start(writer + L"two 40 100"));
    EXPECT_EQ(first.Finish(120000), std::optional<DWORD>(0));
    EXPECT_EQ(second.Finish(120000), std::optional<DWORD>(0));
    ExitProgram();
    CReader reader;
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.Number("SELECT count(*) FROM result WHERE target LIKE 'one %'"), 4000);
    EXPECT_EQ(reader.Number("SELECT count(*) FROM result WHERE target LIKE 'two %'"), 4000);
    EXPECT_GT(reader.Number("SELECT count(*) FROM result WHERE target = " + Quoted(kAnswering)), 0);
    EXPECT_EQ(reader.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(History, AHistoryThatIsNoDatabaseIsMovedAsideAndToldOnce) {
    List({kAnswering});
    ASSERT_TRUE(WriteFileBytes(DatabasePath(), std::string(5000, 'x')));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitUntil([] { return Count() >= 3; }, 60000, 100));
    ExitProgram();
    const std::vector<std::wstring> bad = BadFiles();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(ReadFileBytes(DataFolder() + bad[0]), std::string(5000, 'x'));
    const std::string log = ReadFileWhenFree(TodayLogPath());
    const std::string told = Cp932(L"監視の履歴（History.db）が壊れていたため");
    size_t times = 0;
    for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << "told once";
    EXPECT_NE(log.find(Cp932(bad[0])), std::string::npos) << "the log names where it went";
}

TEST_F(History, AMetricsFileInAFolderThatIsNotThereIsToldOnceAndTheWatchingGoesOn) {
    List({kAnswering});
    ASSERT_TRUE(profile::SetString(L"Options", L"MetricsFile",
                                   DataFolder() + L"no such folder\\tovrel.prom"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitUntil([] { return Count() >= 5; }, 60000, 100));
    EXPECT_FALSE(m_app->HasExited());
    ExitProgram();
    const std::string log = ReadFileWhenFree(TodayLogPath());
    const std::string told = Cp932(L"Prometheus 用のファイル（MetricsFile）を書き込めません");
    size_t times = 0;
    for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << "told once, however many passes";
    EXPECT_NE(log.find(Cp932(L"no such folder")), std::string::npos) << "the log names the file";
}

TEST_F(History, NoHistoryDaysKeepsNoDatabase) {
    List({kAnswering});
    ASSERT_TRUE(profile::SetDword(L"Options", L"HistoryDays", 0));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(StartProgram());
    // A few passes, as the log shows.
    ASSERT_TRUE(WaitUntil(
        [] {
            const std::string log = ReadFileWhenFree(TodayLogPath(), 500);
            return std::count(log.begin(), log.end(), '\n') >= 3;
        },
        60000, 200));
    ExitProgram();
    EXPECT_FALSE(FileExists(DatabasePath()));
}

}  // namespace
