// Tovrel.exe copied alone into a fresh folder, as a new user would try it: it checks HTTP and
// HTTPS targets by itself (it is its own probe helper), tells once per run that its PING
// targets go unexamined without Kestping.exe, and starts as usual whatever a person puts on
// its command line. Peers: HTTP 127.0.0.1:18080 answers, 18089 is refused, 18443 has a
// self-signed certificate; the TLS peer's 465 is HTTPS with a trusted certificate in front of
// 18080; SMTP on 18025.
#include "tests/app/UiDriver_win.h"

#include "probe/HttpProber_win.h"
#include "tests/support/ProberSeam_win.h"
#include "probe/ProbeHelperLink_win.h"
#include "tests/support/TlsPeer_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace uidriver;

namespace {

enum : int { kExit = 1010, kCheckNow = 1011 };

const wchar_t kAnswering[] = L"HTTP　|　18080ポート　|　127.0.0.1";
const wchar_t kRefused[] = L"HTTP　|　18089ポート　|　127.0.0.1";
const wchar_t kSecure[] = L"HTTPS　|　465ポート　|　localhost";
const wchar_t kSelfSigned[] = L"HTTPS　|　18443ポート　|　localhost";
const wchar_t kDown[] = L"のアドレスのサーバーは、落ちている可能性があります。";
const wchar_t kUp[] = L"のサーバーへの接続は、成功しました。";

std::string U(const std::wstring& text) { return Utf8(text); }

// Names in a folder, "." and ".." left out.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The day's log, one entry per line, each the part after the date and time.
std::vector<std::wstring> LoggedOutcomes() {
    const std::wstring log = FromCp932(ReadFileWhenFree(TodayLogPath()));
    std::vector<std::wstring> outcomes;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find(L"\r\n", start);
        if (end == std::wstring::npos) end = log.size();
        const std::wstring line = log.substr(start, end - start);
        const size_t marker = line.find(L" [");
        outcomes.push_back(marker == std::wstring::npos ? line : line.substr(marker + 1));
        start = end + 2;
    }
    return outcomes;
}

bool ProfileKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quenfold\\Tovrel", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every top-level window of a process, shown or not.
struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.pid) search.found.push_back(window);
    return TRUE;
}

std::vector<HWND> AllTopWindowsOf(DWORD pid) {
    WindowSearch search{pid, {}};
    EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class ProgramAlone : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(tlspeer::TrustTestAuthority());
        // HTTPS with a certificate of the trusted authority, for "localhost", before the
        // plain HTTP peer.
        ASSERT_TRUE(tlspeer::SetMode(465, "tls good 18080"));
    }
    static void TearDownTestSuite() { tlspeer::SetMode(465, ""); }
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }

    // Tovrel.exe alone in its folder, started and shown; fatal on failure.
    void Launch(const std::vector<std::wstring>& list, const std::wstring& arguments = L"") {
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf(list)));
        CTovrelProcess::Options options;
        options.withKestping = false;
        options.arguments = arguments;
        m_app = std::make_unique<CTovrelProcess>(options);
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        ASSERT_EQ(FilesIn(m_app->Folder()), std::vector<std::wstring>{L"Tovrel.exe"});
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr) << "no shown main dialog within 30 s";
    }

    // The next box: its text, with the exclamation icon and owned by the main dialog; closed.
    std::wstring NextBox(DWORD timeoutMs) {
        HWND box = m_app->WaitMessageBox(timeoutMs);
        if (!box) return L"<no box>";
        const std::wstring text = MessageBoxText(box);
        EXPECT_TRUE(MessageBoxHasIcon(box)) << U(text);
        EXPECT_EQ(GetWindow(box, GW_OWNER), m_app->MainWindow()) << U(text);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitGone(box, 10000));
        return text;
    }

    void Exit() {
        ASSERT_TRUE(PostClick(m_app->Control(kExit)));
        EXPECT_TRUE(m_app->WaitExit(20000));
    }

    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(ProgramAlone, ManualCheckProbesHttpAndHttps) {
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    const size_t mailBefore = smtppeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(Launch({kAnswering, kRefused, kSecure, kSelfSigned}));

    ASSERT_TRUE(PostClick(m_app->Control(kCheckNow)));
    // A failure's mail (at least 6.3 s) comes before its box.
    const std::wstring expected[] = {
        std::wstring(kAnswering) + kUp,
        std::wstring(L"(18089ポート)127.0.0.1") + kDown,
        std::wstring(kSecure) + kUp,
        std::wstring(L"(18443ポート)localhost") + kDown,
    };
    for (const std::wstring& text : expected) EXPECT_EQ(U(NextBox(30000)), U(text));
    EXPECT_EQ(smtppeer::SavedMail().size(), mailBefore + 2) << "one mail per failing target";
    EXPECT_EQ(m_app->WaitMessageBox(1500), nullptr) << "a box more than the targets";
    ASSERT_NO_FATAL_FAILURE(Exit());
}

TEST_F(ProgramAlone, WorkerPassProbesHttpAndHttps) {
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    const size_t mailBefore = smtppeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(Launch({kAnswering, kRefused, kSecure, kSelfSigned}));

    // Five attempts with 1 s pauses and the mail before each box.
    EXPECT_EQ(U(NextBox(60000)), U(std::wstring(kRefused) + kDown));
    EXPECT_EQ(U(NextBox(60000)), U(std::wstring(kSelfSigned) + kDown));
    ASSERT_TRUE(WaitUntil([] { return LoggedOutcomes().size() >= 4; }, 10000));
    const std::vector<std::wstring> logged = LoggedOutcomes();
    const std::wstring expected[] = {
        std::wstring(L"[成功] ") + kAnswering,
        std::wstring(L"[失敗] ") + kRefused,
        std::wstring(L"[成功] ") + kSecure,
        std::wstring(L"[失敗] ") + kSelfSigned,
    };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(U(logged[i]), U(expected[i])) << i;
    const std::vector<int> mail = smtppeer::SavedMail();
    ASSERT_GE(mail.size(), mailBefore + 2);
    EXPECT_NE(smtppeer::MailData(mail[mailBefore]).find("Server Stop(127.0.0.1)\r\n"),
              std::string::npos);
    EXPECT_NE(smtppeer::MailData(mail[mailBefore + 1]).find("Server Stop(localhost)\r\n"),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// Its PING targets stay unexamined, as ever; the user hears of it once in the run, with the
// file and the folder named, not per target, pass or check.
TEST_F(ProgramAlone, MissingKestpingIsToldOncePerRun) {
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    ASSERT_NO_FATAL_FAILURE(Launch({L"PING　|　127.0.0.1", L"PING　|　127.0.0.2", kAnswering}));
    std::wstring folder = m_app->Folder();
    folder.pop_back();
    EXPECT_EQ(U(NextBox(30000)), U(L"Kestping.exeを起動できないため、PINGの項目は確認できません。\n"
                                   L"Tovrel.exeと同じフォルダ（" +
                                   folder + L"）にKestping.exeを置いてください。"));
    // Three more passes, each with its log line, and no box.
    ASSERT_TRUE(WaitUntil([] { return LoggedOutcomes().size() >= 4; }, 30000));
    EXPECT_TRUE(m_app->MessageBoxes().empty());
    // The manual check tells it no more either; its HTTP target is shown as ever.
    ASSERT_TRUE(PostClick(m_app->Control(kCheckNow)));
    EXPECT_EQ(U(NextBox(30000)), U(std::wstring(kAnswering) + kUp));
    EXPECT_EQ(m_app->WaitMessageBox(1500), nullptr);
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// What a person may type after the program's name, helper look-alikes included, starts the
// program as usual. Only the probe's own command line makes a helper.
TEST_F(ProgramAlone, OddArgumentsStartTheProgramAsUsual) {
    CProbeHelperLink link;
    link.mapping = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(4));
    link.go = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(8));
    link.done = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(12));
    link.prober = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(16));
    link.idleMs = 30000;
    const std::wstring helperArguments = ProbeHelperCommandLine(L"x", link).substr(4);
    const std::wstring wrongCheck = helperArguments + L"1";
    std::wstring lowerCase = helperArguments;
    lowerCase.replace(0, 18, L"/tovrelprobehelper");
    const std::wstring arguments[] = {
        L"--help",  L"/S /STARTUP", L"/TovrelProbeHelper",  L"/TovrelProbeHelper 4 8 12 16 30000 1",
        wrongCheck, lowerCase,      L" " + helperArguments, L"\"日本語 の 引数\" ｘ",
    };
    for (const std::wstring& argument : arguments) {
        SCOPED_TRACE(U(argument));
        ASSERT_NO_FATAL_FAILURE(Launch({}, argument));
        ASSERT_NO_FATAL_FAILURE(Exit());
        m_app.reset();
        ResetState();
    }

    // The probe's own line, but with handles this copy was never given: a helper with nothing
    // to serve, which ends at once having opened and created nothing.
    CTovrelProcess::Options options;
    options.withKestping = false;
    options.arguments = helperArguments;
    m_app = std::make_unique<CTovrelProcess>(options);
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    EXPECT_TRUE(m_app->WaitExit(10000)) << "a helper without its page stayed";
    EXPECT_EQ(m_app->WaitMainWindow(500), nullptr);
    EXPECT_FALSE(FileExists(DataFolder()));
    EXPECT_FALSE(ProfileKeyExists());
}

// A copy in its helper mode, started by the probe as Tovrel.exe's worker starts it: it answers
// probes and opens no window (so no tray icon either), creates no folder and touches no
// profile.
TEST_F(ProgramAlone, HelperModeOpensNothingAndTouchesNothing) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"tovrel-helper-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring exe = folder + L"\\Tovrel.exe";
    ASSERT_TRUE(CopyFileW(TovrelExePath().c_str(), exe.c_str(), FALSE));
    ASSERT_FALSE(FileExists(DataFolder()));
    ASSERT_FALSE(ProfileKeyExists());
    {
        CHttpProber prober(CProbeBounds(), exe);
        EXPECT_EQ(prober.Probe(MakeProbeTarget("127.0.0.1/alone", "18080", "HTTP")),
                  ProbeResult::kAnswered);
        EXPECT_EQ(prober.Probe(MakeProbeTarget("localhost", "465", "HTTPS")),
                  ProbeResult::kAnswered);
        const std::vector<DWORD> helpers = KeptHelpers(prober);
        ASSERT_EQ(helpers.size(), 1u);
        // A window would show within this even on a slow start.
        Sleep(1000);
        EXPECT_TRUE(AllTopWindowsOf(helpers[0]).empty());
        EXPECT_TRUE(TopWindowsOf(0, L"#32770", kMainTitle).empty());
    }
    EXPECT_FALSE(FileExists(DataFolder())) << "the helper created the data folder";
    EXPECT_FALSE(ProfileKeyExists()) << "the helper wrote the profile";
    WaitUntil([&] { return RemoveTree(folder); }, 5000, 100);
}

}  // namespace
