// The status window as a window, over kept results in memory: the list of targets (down
// first, marks, times, uptimes), a selection showing its outages and its graph, the graph as
// drawn (down periods shaded, the line), the refresh after a pass keeping the selection, and
// the CSV written through the system's save box for the chosen targets and period.
#include "app/StatusDlg_win.h"
#include "app/StatusRes.h"
#include "tests/support/StatusDlgSeam_win.h"
#include "tests/support/MemoryHistory.h"
#include "tests/support/TestFolder_win.h"

#include "framework/Gdi_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/Utf8Text_win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

void Select(HWND list, std::initializer_list<int> rows) {
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    bool first = true;
    for (int row : rows) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | (first ? LVIS_FOCUSED : 0);
        first = false;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
    }
}

std::string U8(const std::wstring& text) { return Utf8FromWide(text); }
std::wstring W(const char* cp932) { return WideFromCp932(cp932); }

std::wstring Text(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

SYSTEMTIME LocalAt(int64_t at) {
    const uint64_t value = static_cast<uint64_t>(at) * 10000000 + 116444736000000000ull;
    FILETIME utc{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SYSTEMTIME universal{}, local{};
    FileTimeToSystemTime(&utc, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    return local;
}

// Local "2027/01/03 09:05:07" of a moment, as the CSV has it.
std::string Full(int64_t at) {
    const SYSTEMTIME local = LocalAt(at);
    char text[32];
    snprintf(text, 32, "%04u/%02u/%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
             local.wHour, local.wMinute, local.wSecond);
    return text;
}

// Local "01/03 09:05" of a moment, as the window shows it.
std::wstring Short(int64_t at) {
    const uint64_t value = static_cast<uint64_t>(at) * 10000000 + 116444736000000000ull;
    FILETIME utc{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SYSTEMTIME universal{}, local{};
    FileTimeToSystemTime(&utc, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    wchar_t text[32];
    swprintf(text, 32, L"%02u/%02u %02u:%02u", local.wMonth, local.wDay, local.wHour,
             local.wMinute);
    return text;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Target lines as the history keeps them (UTF-8), one with a quote and a comma in it.
const std::string kWeb = U8(L"HTTP　|　80ポート　|　web01.test");
const std::string kMail = U8(L"TCP　|　25ポート　|　mail,\"relay\".test");
const std::string kPing = U8(L"PING　|　127.0.0.1");

class StatusDialog : public ::testing::Test {
protected:
    void SetUp() override {
        m_now = static_cast<int64_t>(std::time(nullptr)) / 60 * 60;
        // web01 answers every 15 minutes for 2 days, 40..49 ms, but was down 3 to 2 hours ago.
        for (int64_t at = m_now - 2 * 86400; at <= m_now - 60; at += 900) {
            const bool down = at >= m_now - 3 * 3600 && at < m_now - 2 * 3600;
            m_history->Add(
                at, kWeb, !down, 40 + (at / 900) % 10,
                down ? std::optional<std::string>(U8(L"接続が拒否されました")) : std::nullopt);
        }
        // The mail relay has been down for the last half hour; PING answers without a time.
        m_history->Add(m_now - 3600, kMail, true, 7, {}, "TCP");
        m_history->Add(m_now - 1800, kMail, false, {}, U8(L"応答なし, 5回"), "TCP");
        m_history->Add(m_now - 900, kMail, false, {}, U8(L"応答なし, 5回"), "TCP");
        m_history->Add(m_now - 600, kPing, true, {}, {}, "PING");
        m_dialog = std::make_unique<CStatusDlg>(m_history);
        CStatusDlgSeam::SetClockFunction(*m_dialog, [this] { return m_now; });
        ASSERT_TRUE(m_dialog->Open(false));
        m_window = m_dialog->GetSafeHwnd();
        m_list = GetDlgItem(m_window, IDC_STATUS_LIST);
        m_outages = GetDlgItem(m_window, IDC_OUTAGE_LIST);
        Pump();
    }
    void TearDown() override {
        if (m_dialog) m_dialog->Close();
        Pump();
    }

    int64_t m_now = 0;
    std::shared_ptr<CMemoryHistory> m_history = std::make_shared<CMemoryHistory>();
    std::unique_ptr<CStatusDlg> m_dialog;
    HWND m_window = nullptr, m_list = nullptr, m_outages = nullptr;
};

TEST_F(StatusDialog, ListsEveryTargetDownFirstWithItsStateTimesAndUptimes) {
    ASSERT_EQ(Rows(m_list), 3);
    EXPECT_EQ(Text(m_window), W("状況"));
    // The relay is down: first, with its mark, since its first failed result, no time.
    EXPECT_EQ(U8(Cell(m_list, 0, 0)), U8(W("× 停止")));
    EXPECT_EQ(U8(Cell(m_list, 0, 1)), kMail);
    EXPECT_EQ(Cell(m_list, 0, 2), Short(m_now - 1800));
    EXPECT_EQ(Cell(m_list, 0, 3), Short(m_now - 900));
    EXPECT_EQ(U8(Cell(m_list, 0, 4)), U8(W("―")));
    EXPECT_EQ(Cell(m_list, 0, 5), L"33.3%");
    // web01 answers again since two hours ago; 4 of 96 results of the last day failed.
    EXPECT_EQ(U8(Cell(m_list, 1, 0)), U8(W("○ 稼働")));
    EXPECT_EQ(U8(Cell(m_list, 1, 1)), kWeb);
    EXPECT_EQ(Cell(m_list, 1, 2), Short(m_now - 2 * 3600));
    // 91 of the last day's 95 answered (rounded down), 188 of the week's 192.
    EXPECT_EQ(Cell(m_list, 1, 5), L"95.7%");
    EXPECT_EQ(Cell(m_list, 1, 6), L"97.9%");
    EXPECT_EQ(U8(Cell(m_list, 2, 1)), kPing);
    EXPECT_EQ(Cell(m_list, 2, 5), L"100.0%");
}

TEST_F(StatusDialog, ASelectedTargetShowsItsOutagesNewestFirst) {
    // At open the first row (the relay) is shown; it is still down.
    EXPECT_EQ(U8(Text(GetDlgItem(m_window, IDC_GRAPH_TITLE))), kMail);
    ASSERT_EQ(Rows(m_outages), 1);
    EXPECT_EQ(Cell(m_outages, 0, 0), Short(m_now - 1800));
    EXPECT_EQ(U8(Cell(m_outages, 0, 1)), U8(W("停止中")));
    EXPECT_EQ(U8(Cell(m_outages, 0, 2)), U8(W("30分")));
    EXPECT_EQ(U8(Cell(m_outages, 0, 3)), U8(L"応答なし, 5回"));

    Select(m_list, {1});
    EXPECT_EQ(U8(Text(GetDlgItem(m_window, IDC_GRAPH_TITLE))), kWeb);
    ASSERT_EQ(Rows(m_outages), 1);
    EXPECT_EQ(U8(Cell(m_outages, 0, 2)), U8(W("1時間")));
    EXPECT_EQ(U8(Cell(m_outages, 0, 3)), U8(L"接続が拒否されました"));
}

TEST_F(StatusDialog, AfterAPassItIsReadAgainKeepingTheSelection) {
    Select(m_list, {1});  // web01
    m_now += 900;
    m_history->Add(m_now - 5, kWeb, false, {}, U8(L"時間切れ"));
    m_dialog->Refresh();
    // web01 is down now, so it moved up to the top, still the one selected and shown.
    ASSERT_EQ(Rows(m_list), 3);
    EXPECT_EQ(U8(Cell(m_list, 0, 1)), kWeb);
    EXPECT_EQ(U8(Cell(m_list, 0, 0)), U8(W("× 停止")));
    EXPECT_NE(SendMessageW(m_list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
    EXPECT_EQ(SendMessageW(m_list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0);
    EXPECT_EQ(U8(Text(GetDlgItem(m_window, IDC_GRAPH_TITLE))), kWeb);
    ASSERT_EQ(Rows(m_outages), 2);
    EXPECT_EQ(U8(Cell(m_outages, 0, 1)), U8(W("停止中")));
}

TEST_F(StatusDialog, ClosedItIsGoneAndOpensAgainWithTheSameRows) {
    m_dialog->Close();
    EXPECT_FALSE(m_dialog->IsOpen());
    EXPECT_FALSE(IsWindow(m_window));
    m_dialog->Refresh();  // nothing to read into: no window is made
    EXPECT_FALSE(m_dialog->IsOpen());
    ASSERT_TRUE(m_dialog->Open(false));
    HWND again = m_dialog->GetSafeHwnd();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Rows(GetDlgItem(again, IDC_STATUS_LIST)), 3);
}

TEST_F(StatusDialog, EscInTheListClosesItAndTabMovesOn) {
    SetFocus(m_list);
    SendMessageW(m_list, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_NE(GetFocus(), m_list);
    EXPECT_EQ(GetParent(GetFocus()), m_window);
    SetFocus(m_list);
    SendMessageW(m_list, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_FALSE(m_dialog->IsOpen());
}

// The graph as the window draws it: white ground, down periods shaded, the line in blue.
TEST_F(StatusDialog, TheGraphShadesDownPeriodsAndDrawsTheAnswers) {
    const int width = 600, height = 300;
    HDC screen = GetDC(nullptr);
    CMemoryDC memory(screen);
    CGdiObject bitmap(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    CSelectObject selected(memory.Get(), bitmap.Get());
    const int64_t to = m_now + 1, from = to - 86400;
    const std::vector<CHistoryResult> results = m_history->Results(kWeb, from, to);
    const std::vector<COutage> outages = m_history->Outages(kWeb, from, to);
    ASSERT_EQ(outages.size(), 1u);
    const RECT area{0, 0, width, height};
    CStatusDlg::DrawGraph(memory.Get(), area, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                          results, outages, from, to, GraphSpan::kDay);
    size_t shaded = 0, ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF pixel = GetPixel(memory.Get(), x, y);
            if (pixel == RGB(255, 214, 214)) ++shaded;
            if (pixel == RGB(0, 90, 200)) ++ink;
        }
    // One hour of the day is shaded, over the plot's height (a little under 1/24 of it all).
    EXPECT_GT(shaded, static_cast<size_t>(width * height / 24 / 3));
    EXPECT_LT(shaded, static_cast<size_t>(width * height / 24));
    EXPECT_GT(ink, 200u);
    // Nothing to show: the ground and words only.
    CStatusDlg::DrawGraph(memory.Get(), area, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                          {}, {}, from, to, GraphSpan::kWeek);
    size_t blue = 0;
    for (int x = 0; x < width; x += 2)
        for (int y = 0; y < height; y += 2)
            if (GetPixel(memory.Get(), x, y) == RGB(0, 90, 200)) ++blue;
    EXPECT_EQ(blue, 0u);
}

// Fills the save box that the export opens with `path` and accepts it, from another thread.
class CSaveBoxAnswer {
public:
    CSaveBoxAnswer(HWND owner, std::wstring path)
        : m_thread([this, owner, path] {
              for (int i = 0; i < 200 && !m_done; ++i) {
                  Sleep(50);
                  HWND box = nullptr;
                  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                      wchar_t name[16] = {};
                      GetClassNameW(w, name, 16);
                      if (wcscmp(name, L"#32770") == 0 && GetWindow(w, GW_OWNER) == owner &&
                          IsWindowVisible(w))
                          box = w;
                  }
                  if (!box) continue;
                  HWND name = GetDlgItem(box, 0x47c);  // the file name's box (cmb13)
                  if (!name) name = GetDlgItem(box, 0x480);
                  if (!name) continue;
                  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
                  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
                  m_found = true;
                  return;
              }
          }) {}
    ~CSaveBoxAnswer() {
        m_done = true;
        m_thread.join();
    }
    bool Found() const { return m_found; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_found{false};
    std::thread m_thread;
};

std::string FileBytes(const std::wstring& path) { return ReadWholeFile(Cp932FromWide(path)); }

TEST_F(StatusDialog, ExportsTheSelectedTargetsOfThePeriodThroughTheSaveBox) {
    CTestFolder folder("status-csv");
    const std::wstring path = WideFromCp932(folder.Path()) + L"状況 export.csv";
    Select(m_list, {0, 2});  // the relay and the PING target
    SendMessageW(GetDlgItem(m_window, IDC_CSV_ALL), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(m_window, IDC_CSV_SELECTED), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(m_window, IDC_CSV_PERIOD), CB_SETCURSEL, 0, 0);  // 24 hours
    {
        CSaveBoxAnswer answer(m_window, path);
        SendMessageW(GetDlgItem(m_window, IDC_CSV_EXPORT), BM_CLICK, 0, 0);
        ASSERT_TRUE(answer.Found()) << "no save box";
    }
    const std::string csv = FileBytes(path);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.substr(3, 28), "at,target,kind,up,ms,cause\r\n");
    // Three results of the relay and one of PING, oldest first; web01 is not chosen.
    size_t rows = 0;
    for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2))
        ++rows;
    EXPECT_EQ(rows, 5u) << csv;
    EXPECT_EQ(csv.find(kWeb), std::string::npos);
    EXPECT_NE(
        csv.find(",\"" + U8(L"TCP　|　25ポート　|　mail,\"\"relay\"\".test") + "\",TCP,1,7,\r\n"),
        std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",TCP,0,,\"" + U8(L"応答なし, 5回") + "\"\r\n"), std::string::npos);
    // Each row's moment in local time, the relay's answer an hour ago first.
    EXPECT_EQ(csv.substr(31, 20), Full(m_now - 3600) + ",") << csv;
    EXPECT_NE(csv.find("\r\n" + Full(m_now - 600) + "," + kPing), std::string::npos) << csv;
    EXPECT_NE(csv.find("," + kPing + ",PING,1,,\r\n"), std::string::npos);
    EXPECT_EQ(U8(Text(GetDlgItem(m_window, IDC_STATUS_LINE))), U8(W("4件を書き出しました。")));
}

TEST_F(StatusDialog, ExportOfTheSelectedWithNothingSelectedAsksForASelection) {
    Select(m_list, {});
    SendMessageW(GetDlgItem(m_window, IDC_CSV_ALL), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(m_window, IDC_CSV_SELECTED), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(m_window, IDC_CSV_EXPORT), BM_CLICK, 0, 0);
    EXPECT_EQ(U8(Text(GetDlgItem(m_window, IDC_STATUS_LINE))),
              U8(W("書き出す対象を一覧で選んでください。")));
}

}  // namespace
