// The status window 「状況」 in the real program: opened by the main window's 「状況…」 and the
// tray's 状況, closed and opened again, gone with the program; with the unattended mode and
// StatusAlerts, targets found down bring it up (restored when minimised) instead of a box
// each, while the failure mail goes out as ever.
#include "app/StatusRes.h"
#include "tests/app/UiDriver_win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace uidriver;

namespace {

const wchar_t kStatusTitle[] = L"状況";
const std::wstring kRefused = L"HTTP　|　18089ポート　|　127.0.0.1";
const std::wstring kRefused2 = L"HTTP　|　18088ポート　|　127.0.0.1";

size_t MailsWith(size_t before, const std::string& part) {
    size_t count = 0;
    const std::vector<int> mail = smtppeer::SavedMail();
    for (size_t i = before; i < mail.size(); ++i)
        if (smtppeer::MailData(mail[i]).find(part) != std::string::npos) ++count;
    return count;
}

const std::wstring kAnswering = L"HTTP　|　18080ポート　|　127.0.0.1";

// A list view of another process: its rows and a cell's text, and a row selected as a click
// would select it.
class CRemoteList {
public:
    CRemoteList(DWORD pid, HWND list)
        : m_process(
              OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)),
          m_list(list) {}
    int Rows() const {
        DWORD_PTR count = 0;
        if (!SendBounded(m_list, LVM_GETITEMCOUNT, 0, 0, &count)) return -1;
        return static_cast<int>(count);
    }
    std::wstring Cell(int row, int column) const {
        const SIZE_T textBytes = 512 * sizeof(wchar_t);
        CRemoteBuffer remote(m_process.Get(), sizeof(LVITEMW) + textBytes);
        if (!remote.Get()) return L"";
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(remote.Get() + sizeof(LVITEMW));
        item.cchTextMax = 512;
        WriteProcessMemory(m_process.Get(), remote.Get(), &item, sizeof item, nullptr);
        if (!SendBounded(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(remote.Get())))
            return L"";
        std::vector<wchar_t> text(513, L'\0');
        ReadProcessMemory(m_process.Get(), remote.Get() + sizeof(LVITEMW), text.data(), textBytes,
                          nullptr);
        return text.data();
    }
    int RowOf(const std::wstring& target) const {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, 1) == target) return row;
        return -1;
    }
    bool Select(int row) const {
        CRemoteBuffer remote(m_process.Get(), sizeof(LVITEMW));
        if (!remote.Get()) return false;
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        WriteProcessMemory(m_process.Get(), remote.Get(), &item, sizeof item, nullptr);
        SendBounded(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(remote.Get()));
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        WriteProcessMemory(m_process.Get(), remote.Get(), &item, sizeof item, nullptr);
        return SendBounded(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(remote.Get()));
    }

private:
    CHandle m_process;
    HWND m_list;
};

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
    }
    void TearDown() override {
        m_app.reset();
        ResetState();
    }
    void List(const std::vector<std::wstring>& lines) { ASSERT_TRUE(WriteTargetList(lines)); }
    HWND StartProgram() {
        m_app = std::make_unique<CTovrelProcess>();
        if (!m_app->Start()) {
            ADD_FAILURE() << m_app->Error();
            return nullptr;
        }
        return m_app->WaitMainWindow(30000);
    }
    HWND StatusWindowShown(DWORD timeoutMs) {
        return m_app->WaitTopWindow(L"#32770", kStatusTitle, timeoutMs);
    }
    std::unique_ptr<CTovrelProcess> m_app;
};

TEST_F(StatusWindow, OpensFromTheMainWindowAndTheTrayMenuAndGoesWithTheProgram) {
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(m_app->TopWindows(L"#32770", kStatusTitle).empty()) << "open before asked";
    HWND button = m_app->Control(IDC_STATUS);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(WindowText(button), L"状況…");
    ASSERT_TRUE(Click(button));
    HWND status = StatusWindowShown(10000);
    ASSERT_NE(status, nullptr);
    // A window of its own, not owned by the main dialog (which it does not disable), with its
    // list of targets, the graph and the outages.
    EXPECT_EQ(GetWindow(status, GW_OWNER), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(ClassName(GetDlgItem(status, IDC_STATUS_LIST)), L"SysListView32");
    EXPECT_EQ(ClassName(GetDlgItem(status, IDC_OUTAGE_LIST)), L"SysListView32");
    EXPECT_NE(GetDlgItem(status, IDC_STATUS_GRAPH), nullptr);
    // A second click brings the same window, not another.
    ASSERT_TRUE(Click(button));
    EXPECT_EQ(m_app->TopWindows(L"#32770", kStatusTitle).size(), 1u);

    PostMessageW(status, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitGone(status, 5000));
    EXPECT_TRUE(IsWindow(main));

    // The tray menu: 開く, 状況, 終了.
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(1)) << "状況";
    status = StatusWindowShown(10000);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(2)) << "終了";
    EXPECT_TRUE(m_app->WaitExit(20000));
    EXPECT_FALSE(IsWindow(status));
}

TEST_F(StatusWindow, WithStatusAlertsTargetsDownBringItUpInsteadOfABoxEach) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_TRUE(profile::SetDword(L"Options", L"StatusAlerts", 1));
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    List({kRefused, kRefused2});
    const size_t before = smtppeer::SavedMail().size();
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    size_t mostBoxes = 0;
    HWND status = nullptr;
    // The first pass: both mailed, and the window up without anyone asking.
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostBoxes = std::max(mostBoxes, m_app->MessageBoxes().size());
            if (!status) {
                const std::vector<HWND> shown = m_app->TopWindows(L"#32770", kStatusTitle);
                if (!shown.empty()) status = shown.front();
            }
            return status && MailsWith(before, "Server Stop(127.0.0.1)") >= 2;
        },
        90000, 200))
        << "mails " << MailsWith(before, "Server Stop(127.0.0.1)") << ", window " << status;
    EXPECT_FALSE(IsIconic(status));

    // Minimised, it is restored by the next pass's alerts.
    ShowWindow(status, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(status) != FALSE; }, 5000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostBoxes = std::max(mostBoxes, m_app->MessageBoxes().size());
            return MailsWith(before, "Server Stop(127.0.0.1)") >= 4 && !IsIconic(status);
        },
        90000, 200))
        << "still minimised after the second pass";
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_EQ(m_app->TopWindows(L"#32770", kStatusTitle).size(), 1u);
    EXPECT_EQ(mostBoxes, 0u) << "a box shown in place of the window";
    PostMessageW(main, WM_COMMAND, IDC_EXIT, 0);
    EXPECT_TRUE(m_app->WaitExit(20000));
}

// Through the kept results: after a pass against the loopback peers the window lists both
// targets with their states; the one selected shows its graph; its CSV holds its results only.
TEST_F(StatusWindow, AfterAPassShowsTheTargetsAndWritesTheSelectedOnesCsv) {
    ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", 1));
    ASSERT_TRUE(profile::SetDword(L"Options", L"StatusAlerts", 1));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    List({kAnswering, kRefused});
    HWND main = StartProgram();
    ASSERT_NE(main, nullptr);
    // The refused target brings the window up; the results come in once the pass is kept.
    HWND status = StatusWindowShown(90000);
    ASSERT_NE(status, nullptr);
    CRemoteList list(m_app->Id(), GetDlgItem(status, IDC_STATUS_LIST));
    ASSERT_TRUE(WaitUntil([&] { return list.Rows() == 2; }, 60000, 200)) << "rows: " << list.Rows();
    EXPECT_EQ(list.Cell(0, 1), kRefused);  // down, so first
    EXPECT_EQ(list.Cell(0, 0), L"× 停止");
    EXPECT_EQ(list.Cell(1, 1), kAnswering);
    EXPECT_EQ(list.Cell(1, 0), L"○ 稼働");
    EXPECT_EQ(list.Cell(1, 5), L"100.0%");
    EXPECT_NE(list.Cell(1, 4).find(L" ms"), std::wstring::npos) << Utf8(list.Cell(1, 4));
    EXPECT_EQ(list.Cell(0, 5), L"0.0%");

    const int answering = list.RowOf(kAnswering);
    ASSERT_GE(answering, 0);
    ASSERT_TRUE(list.Select(answering));
    EXPECT_TRUE(WaitUntil(
        [&] { return WindowText(GetDlgItem(status, IDC_GRAPH_TITLE)) == kAnswering; }, 5000));

    const std::wstring csv = m_app->Folder() + L"\\status export.csv";
    ASSERT_TRUE(Click(GetDlgItem(status, IDC_CSV_SELECTED)));
    ASSERT_TRUE(PostClick(GetDlgItem(status, IDC_CSV_EXPORT)));
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND w : m_app->TopWindows(L"#32770", nullptr))
                if (GetWindow(w, GW_OWNER) == status) box = w;
            return box != nullptr;
        },
        10000))
        << "no save box";
    HWND name = GetDlgItem(box, 0x47c);
    if (!name) name = GetDlgItem(box, 0x480);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(SetWindowTextTo(name, csv));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    ASSERT_TRUE(WaitGone(box, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return WindowText(GetDlgItem(status, IDC_STATUS_LINE)).find(L"件を書き出しました") !=
                   std::wstring::npos;
        },
        10000))
        << Utf8(WindowText(GetDlgItem(status, IDC_STATUS_LINE)));
    const std::string bytes = ReadFileBytes(csv).value_or("");
    ASSERT_EQ(bytes.substr(0, 31),
              "\xEF\xBB\xBF"
              "at,target,kind,up,ms,cause\r\n")
        << bytes;
    EXPECT_NE(bytes.find("," + Utf8(kAnswering) + ",HTTP,1,"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(Utf8(kRefused)), std::string::npos) << bytes;
    PostMessageW(main, WM_COMMAND, IDC_EXIT, 0);
    EXPECT_TRUE(m_app->WaitExit(20000));
}

}  // namespace
