// The real Tovrel.exe, driven from outside through its windows: start-up, list editing, the
// interval, ending, the tray and the manual check.
#include "app/resource.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/LocalTimeText_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace uidriver;

namespace {

// Controls of dialog 102, by the program's own ids.
enum : int {
    kAddress = IDC_ADDRESS,
    kPort = IDC_PORT,
    kList = IDC_TARGET_LIST,
    kAdd = IDC_ADD,
    kDelete = IDC_DELETE,
    kExit = IDC_EXIT,
    kCheckNow = IDC_CHECK_NOW,
    kHours = IDC_HOURS,
    kSetInterval = IDC_SET_INTERVAL,
    kIntervalLabel = IDC_INTERVAL_LABEL,
    kMinutes = IDC_MINUTES,
    kMailSettings = IDC_MAIL_SETTINGS,
    kHide = IDC_HIDE,
    kKind = IDC_KIND,
    kLogCheck = IDC_WRITE_LOG,
    kOpenLogFolder = IDC_OPEN_LOG_FOLDER,
};
enum : int { kKindHttp = 0, kKindHttps = 1, kKindPing = 2, kNoKind = -1 };

std::string U(const std::wstring& text) { return Utf8(text); }

std::vector<std::string> U(const std::vector<std::wstring>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(Utf8(item));
    return out;
}

class TovrelDialog : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_app.reset();  // ends the process before its files are removed
        ResetState();
    }

    // Starts the program and waits for its shown main dialog; fatal on failure.
    void Launch(CTovrelProcess::Options options = {}) {
        m_app = std::make_unique<CTovrelProcess>(std::move(options));
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr) << "no shown main dialog within 30 s";
    }

    HWND Ctl(int id) const { return m_app->Control(id); }
    std::string Text(int id) const { return U(WindowText(Ctl(id))); }
    std::vector<std::string> List() const { return U(ListItems(Ctl(kList))); }

    // Fills the three fields; kNoKind clears the kind without a selection notice.
    void Fill(const std::wstring& address, int kind, const std::wstring& port) {
        ASSERT_TRUE(SetWindowTextTo(Ctl(kAddress), address));
        if (kind == kNoKind)
            ASSERT_TRUE(SendBounded(Ctl(kKind), CB_SETCURSEL, static_cast<WPARAM>(-1), 0));
        else
            ASSERT_TRUE(ChooseComboItem(Ctl(kKind), kind));
        ASSERT_TRUE(SetWindowTextTo(Ctl(kPort), port));  // after the kind, which presets it
    }

    // A click that must not open anything modal: answered within the bound, and no box.
    void ClickQuietly(int id) {
        ASSERT_TRUE(Click(Ctl(id), 10000)) << "control " << id << " did not answer its click";
        EXPECT_TRUE(m_app->MessageBoxes().empty()) << "unexpected message box after " << id;
    }

    // A click that must bring up a message box; gives its text, box closed.
    std::string ClickForMessage(int id, bool withIcon) {
        EXPECT_TRUE(PostClick(Ctl(id)));
        auto shown = m_app->AnswerMessageBox(10000);
        EXPECT_TRUE(shown.has_value()) << "no message box after clicking " << id;
        if (!shown) return "<none>";
        EXPECT_EQ(shown->icon, withIcon) << U(shown->text);
        return U(shown->text);
    }

    // Presses 設定 and expects the stored values, the message and the end of the program.
    void SetAndExpectEnd(const std::wstring& hours, const std::wstring& minutes);

    void Add(const std::wstring& address, int kind, const std::wstring& port) {
        ASSERT_NO_FATAL_FAILURE(Fill(address, kind, port));
        ASSERT_NO_FATAL_FAILURE(ClickQuietly(kAdd));
    }

    std::unique_ptr<CTovrelProcess> m_app;
};

// ---------------------------------------------------------------- start-up

TEST_F(TovrelDialog, EmptyProfileStartsWithDefaultsAndWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    EXPECT_EQ(Text(kIntervalLabel), U(L"現在の監視間隔は、0時間15分"));
    EXPECT_EQ(Text(kHours), "0");
    EXPECT_EQ(ComboSelection(Ctl(kHours)), 0);
    EXPECT_EQ(Text(kMinutes), "15");
    EXPECT_EQ(ComboSelection(Ctl(kMinutes)), 14);
    EXPECT_EQ(Text(kPort), "80");
    EXPECT_EQ(Text(kAddress), "");
    EXPECT_FALSE(IsChecked(Ctl(kLogCheck)));
    EXPECT_TRUE(List().empty());

    std::vector<std::string> hours, minutes;
    for (int h = 0; h <= 23; ++h) hours.push_back(std::to_string(h));
    for (int m = 1; m <= 58; ++m) minutes.push_back(std::to_string(m));
    EXPECT_EQ(U(ComboItems(Ctl(kHours))), hours);
    EXPECT_EQ(U(ComboItems(Ctl(kMinutes))), minutes);
    EXPECT_EQ(U(ComboItems(Ctl(kKind))),
              (std::vector<std::string>{"HTTP", "HTTPS", "PING", "TCP"}));
    EXPECT_EQ(ComboSelection(Ctl(kKind)), -1);

    // The web view (child 1001 of group box 1031) exists and covers the box, even without
    // a browser engine.
    HWND box = Ctl(IDC_BROWSER_HOST);
    ASSERT_NE(box, nullptr);
    HWND view = GetDlgItem(box, IDC_BROWSER);
    ASSERT_NE(view, nullptr) << "no web view window in group box 1031";
    EXPECT_TRUE(IsWindowVisible(view));
    RECT boxClient{}, viewRect{};
    GetClientRect(box, &boxClient);
    GetWindowRect(view, &viewRect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&viewRect), 2);
    EXPECT_EQ(viewRect.left, boxClient.left);
    EXPECT_EQ(viewRect.top, boxClient.top);
    EXPECT_EQ(viewRect.right, boxClient.right);
    EXPECT_EQ(viewRect.bottom, boxClient.bottom);

    // No taskbar button: the template's WS_EX_APPWINDOW is taken away at start-up.
    EXPECT_EQ(GetWindowLongW(m_app->MainWindow(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    // The data folder and its log folder exist; the empty profile got no values.
    EXPECT_TRUE(FileExists(DataFolder()));
    EXPECT_TRUE(FileExists(LogFolder()));
    EXPECT_FALSE(profile::Get(L"TimeString", L"HourString"));
    EXPECT_FALSE(profile::Get(L"TimeString", L"MinutesString"));
    EXPECT_FALSE(profile::Get(L"LogStrings", L"IsWriteLog"));
}

// What a person sees: the dialog and its static elements on RGB(251, 225, 183), fields and
// lists in the system's window colour. Read back from the virtual screen.
TEST_F(TovrelDialog, DialogAndStaticsArePeachFieldsKeepSystemColours) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    SendBounded(m_app->MainWindow(), WM_PAINT, 0, 0);
    Sleep(300);
    const COLORREF peach = RGB(251, 225, 183);
    auto pixel = [](HWND window, bool fromRight, int dy) {
        RECT r{};
        GetWindowRect(window, &r);
        HDC screen = GetDC(nullptr);
        // Clear of borders and of text: texts here are left-aligned and short.
        COLORREF c = GetPixel(screen, fromRight ? r.right - 6 : r.left + 6,
                              dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy);
        ReleaseDC(nullptr, screen);
        return c;
    };
    // Near the client area's lower left corner: the upper left one may lie under Wine's own
    // tray window, which comes up with the tray icon on a display with no window manager.
    RECT client{};
    GetClientRect(m_app->MainWindow(), &client);
    POINT corner{4, client.bottom - 4};
    ClientToScreen(m_app->MainWindow(), &corner);
    HDC screen = GetDC(nullptr);
    COLORREF background = GetPixel(screen, corner.x, corner.y);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(background, peach) << "dialog background";
    EXPECT_EQ(pixel(Ctl(kIntervalLabel), true, -1), peach) << "label 1015";
    EXPECT_EQ(pixel(Ctl(kLogCheck), true, -1), peach) << "check box 1034";
    EXPECT_EQ(pixel(Ctl(kList), false, 40), GetSysColor(COLOR_WINDOW)) << "list 1004";
    EXPECT_EQ(pixel(Ctl(kAddress), true, -1), GetSysColor(COLOR_WINDOW)) << "edit 1002";
    EXPECT_NE(pixel(Ctl(kExit), true, -1), peach) << "push button 1010";
}

struct StoredStart {
    const wchar_t* hours;
    const wchar_t* minutes;
    DWORD isWriteLog;
    int hourIndex;    // -1: no selection
    int minuteIndex;  // -1: no selection
    const wchar_t* label;
    bool logChecked;
};

TEST_F(TovrelDialog, StoredValuesChooseSelectionLabelAndLogBox) {
    const StoredStart cases[] = {
        // The last items of both lists; only exactly 1 ticks the log box.
        {L"23", L"58", 1, 23, 57, L"現在の監視間隔は、23時間58分", true},
        // The label shows the stored texts as they are; 59 is not in the minute list.
        {L"07", L"59", 2, 7, -1, L"現在の監視間隔は、07時間59分", false},
        // Empty hours count as 0; minutes 0 has no item.
        {L"", L"0", 0, 0, -1, L"現在の監視間隔は、時間0分", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U(c.label));
        ResetState();
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", c.hours));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", c.minutes));
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", c.isWriteLog));
        ASSERT_NO_FATAL_FAILURE(Launch());

        EXPECT_EQ(Text(kIntervalLabel), U(c.label));
        EXPECT_EQ(ComboSelection(Ctl(kHours)), c.hourIndex);
        EXPECT_EQ(ComboSelection(Ctl(kMinutes)), c.minuteIndex);
        EXPECT_EQ(IsChecked(Ctl(kLogCheck)), c.logChecked);
        m_app.reset();
    }
}

// ---------------------------------------------------------------- list editing

TEST_F(TovrelDialog, RefusedInputShowsItsMessageAndChangesNothing) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring kept = L"HTTP　|　80ポート　|　keep.test";
    const std::string file = TargetFileOf({kept});
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), file));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(List(), (std::vector<std::string>{U(kept)}));

    struct Refusal {
        const wchar_t* address;
        int kind;
        const wchar_t* port;
        const wchar_t* message;
    };
    const Refusal refusals[] = {
        {L"", kNoKind, L"", L"URLが入力されていません。"},
        {L"", kKindHttp, L"80", L"URLが入力されていません。"},  // the address is tested first
        {L"a.test", kNoKind, L"80", L"種類が選択されていません。"},
        {L" ", kNoKind, L"", L"種類が選択されていません。"},  // a blank is not trimmed away
        {L"a.test", kKindHttp, L"", L"ポートが入力されていません。"},
        {L"a.test", kKindHttps, L"", L"ポートが入力されていません。"},
        // A port no check can ever reach, refused as for the TCP kind.
        {L"127.0.0.1", kKindHttp, L"808080", L"ポートは、1から65535までの数字で入力してください。"},
        {L"a.test", kKindHttps, L"0", L"ポートは、1から65535までの数字で入力してください。"},
        {L"a.test", kKindHttp, L"8O", L"ポートは、1から65535までの数字で入力してください。"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(U(std::wstring(r.message) + L" / address \"" + r.address + L"\""));
        ASSERT_NO_FATAL_FAILURE(Fill(r.address, r.kind, r.port));
        EXPECT_EQ(ClickForMessage(kAdd, false), U(r.message));  // these have no icon
        EXPECT_TRUE(m_app->MessageBoxes().empty()) << "a second box followed";
        EXPECT_EQ(List(), (std::vector<std::string>{U(kept)}));
        EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), file);
        EXPECT_EQ(U(WindowText(Ctl(kAddress))), U(r.address)) << "fields keep their texts";
    }

    ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0));
    EXPECT_EQ(ClickForMessage(kDelete, true), U(L"リストから削除する項目が選択されていません。"));
    EXPECT_EQ(List(), (std::vector<std::string>{U(kept)}));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), file);
}

// Lines already in the list with a port no check can reach stay listed, and are named once,
// in one box at start; the others are left alone.
TEST_F(TovrelDialog, ListedLinesWithAnUncheckablePortAreNamedOnceAtStart) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::vector<std::wstring> lines = {
        L"HTTP　|　808080ポート　|　127.0.0.1",
        L"HTTP　|　80ポート　|　keep.test",
        L"HTTPS　|　0ポート　|　zero.test",
    };
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf(lines)));
    m_app = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    auto shown = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(shown.has_value()) << "no message about the lines";
    EXPECT_EQ(U(shown->text),
              U(L"次の項目はポートが1から65535までの数字でないため、監視できません。\n"
                L"削除してから、正しいポートで追加し直してください。\n"
                L"\nHTTP　|　808080ポート　|　127.0.0.1"
                L"\nHTTPS　|　0ポート　|　zero.test"));
    EXPECT_TRUE(shown->icon);
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    EXPECT_EQ(List(), U(lines));  // in the sorted box's order, as listed
    // Once: an edit reads the file again, and says nothing more of them.
    Add(L"added.test", kKindHttp, L"80");
    EXPECT_EQ(m_app->WaitMessageBox(1500), nullptr) << "the lines were named again";
    EXPECT_EQ(ListCount(Ctl(kList)), 4);
}

// The first start says in a balloon where the icon is (Windows 11 hides new icons in the
// overflow), and marks it told; a later start says nothing.
TEST_F(TovrelDialog, TheFirstStartTellsInABalloonWhereTheIconIs) {
    const std::wstring hint =
        L"アイコンが見えないときは、タスクバーの「^」（隠れているインジケーター）の中です。"
        L"いつも表示するには、アイコンをタスクバーへドラッグするか、「設定」→「個人用設定」→"
        L"「タスクバー」の「その他のシステム トレイ アイコン」で Tovrel をオンにします。";
    auto shown = [&] {
        for (const auto& text : TrayBalloons())
            if (text == hint) return true;
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_TRUE(WaitUntil(shown, 10000)) << "no balloon with the hint";
    EXPECT_EQ(profile::GetDword(L"Options", L"TrayHintShown"), 1u);
    m_app.reset();
    ASSERT_TRUE(WaitUntil([&] { return !shown(); }, 10000)) << "the balloon outlived its icon";

    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_FALSE(WaitUntil(shown, 3000)) << "the hint came again";
}

// Ctrl+A in an edit field selects its whole text, as in any Windows program.
TEST_F(TovrelDialog, CtrlASelectsTheWholeField) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    for (int id : {kPort, kAddress}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(SetWindowTextTo(Ctl(id), L"808080"));
        ASSERT_TRUE(SendBounded(Ctl(id), EM_SETSEL, 2, 2));
        // What the message loop's translation makes of Ctrl+A for the focused field.
        ASSERT_TRUE(PostMessageW(Ctl(id), WM_CHAR, 'A' & 0x1F, 1));
        ASSERT_TRUE(SendBounded(Ctl(id), WM_NULL, 0, 0));  // the posted one is handled by then
        DWORD_PTR selection = 0;
        ASSERT_TRUE(SendBounded(Ctl(id), EM_GETSEL, 0, 0, &selection));
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), 6);
        EXPECT_EQ(WindowText(Ctl(id)), L"808080") << "Ctrl+A typed a character";
    }
}

TEST_F(TovrelDialog, AddingWritesTheSortedListAsCp932WithCrLf) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    Add(L"http://charlie.test/", kKindHttp, L"80");
    Add(L"Bravo.test", kKindHttp, L"80");
    Add(L"https://alpha.test/path/", kKindHttps, L"443");
    Add(L"alpha.test", kKindHttp, L"8080");
    Add(L"ping://127.0.0.1", kKindPing, L"");  // a PING target needs no port
    Add(L"Bravo.test", kKindHttp, L"80");      // duplicates are kept
    Add(L"http://", kKindHttp, L"80");         // passes, and leaves an empty address
    ASSERT_FALSE(HasFatalFailure());

    const std::wstring alpha8080 = L"HTTP　|　8080ポート　|　alpha.test";
    const std::wstring bravo = L"HTTP　|　80ポート　|　Bravo.test";
    const std::wstring charlie = L"HTTP　|　80ポート　|　charlie.test";
    const std::wstring https = L"HTTPS　|　443ポート　|　alpha.test/path";
    const std::wstring ping = L"PING　|　127.0.0.1";
    const std::wstring noAddress = L"HTTP　|　80ポート　|　";

    std::vector<std::wstring> shown = ListItems(Ctl(kList));
    ASSERT_EQ(shown.size(), 7u) << ::testing::PrintToString(U(shown));
    // Where "HTTP　" and "HTTPS" fall is the list control's collation; the rest is fixed:
    // digits before katakana, letters without regard to case, H before P.
    auto httpsAt = std::find(shown.begin(), shown.end(), https);
    ASSERT_NE(httpsAt, shown.end()) << ::testing::PrintToString(U(shown));
    std::vector<std::wstring> others = shown;
    others.erase(others.begin() + (httpsAt - shown.begin()));
    EXPECT_EQ(U(others),
              U(std::vector<std::wstring>{alpha8080, noAddress, bravo, bravo, charlie, ping}));
    EXPECT_LT(httpsAt - shown.begin(), 6) << "HTTPS after PING";

    // The file is the list, in the list's order, byte for byte.
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(shown));
    // The separators are the code page 932 bytes, whatever Wine's ANSI code page is.
    const std::string file = ReadFileBytes(TargetFilePath()).value_or("");
    EXPECT_NE(file.find("PING\x81\x40\x7C\x81\x40"
                        "127.0.0.1\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("80\x83\x7C\x81\x5B\x83\x67\x81\x40\x7C\x81\x40"
                        "charlie.test\r\n"),
              std::string::npos);

    // Deleting the selected line removes that one line, without asking.
    int bravoAt = static_cast<int>(std::find(shown.begin(), shown.end(), bravo) - shown.begin());
    ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, bravoAt, 0));
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kDelete));
    std::vector<std::wstring> afterDelete = shown;
    afterDelete.erase(afterDelete.begin() + bravoAt);
    EXPECT_EQ(U(ListItems(Ctl(kList))), U(afterDelete));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(afterDelete));
}

TEST_F(TovrelDialog, UnsortedLfFileIsShownSortedAndRewrittenWithCrLf) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring ping = L"PING　|　127.0.0.1";
    const std::wstring b = L"HTTP　|　80ポート　|　b.test";
    const std::wstring a = L"HTTP　|　80ポート　|　a.test";
    // LF line ends, an empty line, and a last line without a line end.
    ASSERT_TRUE(
        WriteFileBytes(TargetFilePath(), Cp932(ping) + "\n" + Cp932(b) + "\n\n" + Cp932(a)));
    ASSERT_NO_FATAL_FAILURE(Launch());

    EXPECT_EQ(List(), U(std::vector<std::wstring>{L"", a, b, ping}));
    // Loading alone does not rewrite the file.
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or(""),
              Cp932(ping) + "\n" + Cp932(b) + "\n\n" + Cp932(a));

    Add(L"c.test", kKindHttp, L"80");
    const std::wstring c = L"HTTP　|　80ポート　|　c.test";
    EXPECT_EQ(List(), U(std::vector<std::wstring>{L"", a, b, c, ping}));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"),
              TargetFileOf({L"", a, b, c, ping}));
}

TEST_F(TovrelDialog, KindChoicePresetsThePort) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    struct Choice {
        int kind;
        const char* port;
    };
    const Choice choices[] = {
        {kKindHttps, "443"}, {kKindPing, "80"}, {kKindHttps, "443"}, {kKindHttp, "80"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(SetWindowTextTo(Ctl(kPort), L"9999"));
        ASSERT_TRUE(ChooseComboItem(Ctl(kKind), c.kind));
        EXPECT_EQ(Text(kPort), c.port);
    }
}

// ---------------------------------------------------------------- long lists, and lists not read whole

// Their own ctest entry runs these beside the rest (tests/app/CMakeLists.txt).
class TovrelLongList : public TovrelDialog {};

// The file's bytes against what they must be, without printing megabytes when they differ.
void ExpectFileBytes(const std::string& expected, const char* when) {
    const std::string bytes = ReadFileBytes(TargetFilePath()).value_or("<missing>");
    EXPECT_EQ(bytes.size(), expected.size()) << when;
    EXPECT_TRUE(bytes == expected) << when << ": the file's bytes changed";
}

const wchar_t kTooLargeMessage[] =
    L"リストファイルURL.TXTが大きすぎるため、全部は読み込めませんでした（上限は200,"
    L"000行、16MBです）。\n"
    L"上限までの項目だけを表示し、監視します。\n"
    L"ファイルを上書きしないよう、追加と削除はできません。";
const wchar_t kUnreadableMessage[] =
    L"リストファイルURL.TXTを読み込めませんでした。\n"
    L"読み込めた項目だけを表示し、監視します。\n"
    L"ファイルを上書きしないよう、追加と削除はできません。";
const wchar_t kNotWholeMessage[] =
    L"リストファイルURL.TXTを全部は読み込めなかったため、追加と削除はできません。\n"
    L"ファイルを直してから、再度、ソフトを起動してください。";

// A list the program cannot hold whole is shown as far as it was read, with a message, and
// nothing is ever written over it: not on adding, not on deleting, not at the end.
TEST_F(TovrelLongList, ListsNotReadWholeAreShownWithAMessageAndNeverWrittenOver) {
    struct Case {
        const char* name;
        std::function<std::string()> content;
        bool heldOpen;  // the test holds the file open, sharing nothing, while the program starts
        const wchar_t* message;
        int shown;         // items in the list box
        std::string last;  // the last of them
    };
    // 1,000 bytes: with its line end, 16,743 of them fit in 16 MiB.
    const std::string longLine =
        NumberedTargetLine(1) + std::string(1000 - NumberedTargetLine(1).size(), 'x');
    const Case cases[] = {
        {"50 MB of empty lines",  // once the end of the 32-bit program: out of memory
         [] {
             std::string bytes = "\r\n";
             while (bytes.size() < (50u << 20)) bytes += bytes;
             return bytes;
         },
         false, kTooLargeMessage, 200000, ""},
        {"200,001 lines", [] { return NumberedTargetFile(200001, 1); }, false, kTooLargeMessage,
         200000, NumberedTargetLine(199999)},
        {"17 MB of long lines",
         [&longLine] {
             std::string bytes;
             while (bytes.size() < (17u << 20)) bytes += longLine + "\r\n";
             return bytes;
         },
         false, kTooLargeMessage, (16 << 20) / 1002, longLine},
        {"a list the program cannot open", [] { return NumberedTargetFile(3, 1); }, true,
         kUnreadableMessage, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        const std::string content = c.content();
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), content));
        CFileHandle holder;
        if (c.heldOpen) {
            holder.Attach(CreateFileW(TargetFilePath().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder.IsValid());
        }

        m_app = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        // The message comes while the dialog starts, before it is shown.
        auto shown = m_app->AnswerMessageBox(60000);
        ASSERT_TRUE(shown.has_value()) << "no message about the list";
        EXPECT_EQ(U(shown->text), U(c.message));
        EXPECT_TRUE(shown->icon);
        ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
        EXPECT_EQ(ListCount(Ctl(kList)), c.shown);
        if (c.shown > 0) {
            EXPECT_EQ(Cp932(ListItem(Ctl(kList), c.shown - 1)), c.last);
        }

        ASSERT_NO_FATAL_FAILURE(Fill(L"added.test", kKindHttp, L"80"));
        EXPECT_EQ(ClickForMessage(kAdd, true), U(kNotWholeMessage));
        if (c.shown > 0) {
            ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, 0, 0));
        }
        EXPECT_EQ(ClickForMessage(kDelete, true), U(kNotWholeMessage));
        EXPECT_EQ(ListCount(Ctl(kList)), c.shown) << "the list changed";
        // Each add and delete reads the file anew; one it can read whole again it edits.
        holder.Close();
        ExpectFileBytes(content, "after adding and deleting");

        ASSERT_TRUE(PostClick(Ctl(kExit)));
        EXPECT_TRUE(m_app->WaitExit(15000));
        m_app.reset();
        ExpectFileBytes(content, "after the end");
    }
}

// 100,000 targets: read whole, and each add and delete writes the whole list with the one line
// more or less, in the list's order.
TEST_F(TovrelLongList, AHundredThousandTargetsLoadWholeAndEachChangeRewritesTheFile) {
    const int count = 100000;
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::string original = NumberedTargetFile(count, 2);  // host000000, host000002, ...
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), original));
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_TRUE(m_app->MessageBoxes().empty());
    ASSERT_EQ(ListCount(Ctl(kList)), count);
    EXPECT_EQ(Cp932(ListItem(Ctl(kList), 0)), NumberedTargetLine(0));
    EXPECT_EQ(Cp932(ListItem(Ctl(kList), count - 1)), NumberedTargetLine(2 * (count - 1)));

    Add(L"host000051.test", kKindHttp, L"80");
    const std::string added = NumberedTargetFile(26, 2) + NumberedTargetLine(51) + "\r\n" +
                              original.substr(NumberedTargetFile(26, 2).size());
    ExpectFileBytes(added, "after the add");
    EXPECT_EQ(ListCount(Ctl(kList)), count + 1);
    EXPECT_EQ(Cp932(ListItem(Ctl(kList), 26)), NumberedTargetLine(51)) << "not at its sorted place";
    EXPECT_EQ(ListSelection(Ctl(kList)), -1);

    ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, 26, 0));
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kDelete));
    ExpectFileBytes(original, "after the delete");
    EXPECT_EQ(ListCount(Ctl(kList)), count);
}

// A list of exactly the bound is whole: it may lose lines but take no more, since the next
// start could not read it back whole.
TEST_F(TovrelLongList, AListAtTheLineBoundIsWholeButTakesNoMore) {
    const int count = 200000;
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::string original = NumberedTargetFile(count, 1);
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), original));
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_TRUE(m_app->MessageBoxes().empty());
    ASSERT_EQ(ListCount(Ctl(kList)), count);

    ASSERT_NO_FATAL_FAILURE(Fill(L"host000000.test", kKindHttp, L"80"));
    EXPECT_EQ(ClickForMessage(kAdd, true),
              U(L"リストがいっぱいのため、追加できません（上限は200,000行、16MBです）。"));
    EXPECT_EQ(ListCount(Ctl(kList)), count);
    ExpectFileBytes(original, "after the refused add");

    ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, 3, 0));
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kDelete));
    ExpectFileBytes(NumberedTargetFile(count, 1, 3), "after the delete");
    EXPECT_EQ(ListCount(Ctl(kList)), count - 1);
}

// ---------------------------------------------------------------- a list changed behind the program's back

// Targets whose list order is their address's: one kind, one port, lower-case names with
// different first letters.
std::wstring Http(const wchar_t* host) { return std::wstring(L"HTTP　|　80ポート　|　") + host; }

// A file as a person's editor leaves it: LF line ends, any order.
std::string EditedFile(const std::vector<std::wstring>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += Cp932(line) + "\n";
    return bytes;
}

// Each add goes to the file as it is at that moment: what others wrote meanwhile stays, what
// they removed stays removed, and the list shows the file.
TEST_F(TovrelDialog, AnAddKeepsWhatOthersWroteMeanwhile) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(
        TargetFilePath(),
        TargetFileOf({Http(L"alpha.test"), Http(L"charlie.test"), Http(L"echo.test")})));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(List().size(), 3u);

    struct Round {
        const char* name;
        std::optional<std::vector<std::wstring>> outside;  // none: the file is removed
        const wchar_t* added;
        std::vector<std::wstring> after;
    };
    const Round rounds[] = {
        {"the file replaced by five lines, two of the shown ones gone",
         std::vector<std::wstring>{Http(L"golf.test"), Http(L"bravo.test"), Http(L"charlie.test"),
                                   Http(L"foxtrot.test"), Http(L"delta.test")},
         L"hotel.test",
         {Http(L"bravo.test"), Http(L"charlie.test"), Http(L"delta.test"), Http(L"foxtrot.test"),
          Http(L"golf.test"), Http(L"hotel.test")}},
        {"the added line written meanwhile by someone else too",
         std::vector<std::wstring>{Http(L"india.test"), Http(L"bravo.test")},
         L"india.test",
         {Http(L"bravo.test"), Http(L"india.test"), Http(L"india.test")}},
        {"the file removed", std::nullopt, L"juliet.test", {Http(L"juliet.test")}},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        if (r.outside) {
            ASSERT_TRUE(WriteFileBytes(TargetFilePath(), EditedFile(*r.outside)));
        } else {
            ASSERT_TRUE(DeleteFileW(TargetFilePath().c_str()));
        }
        Add(r.added, kKindHttp, L"80");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(List(), U(r.after));
        EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(r.after));
        EXPECT_EQ(ListSelection(Ctl(kList)), -1);
    }
}

// Each delete removes the selected line's text from the file as it is at that moment: once,
// and nothing when someone else removed it first.
TEST_F(TovrelDialog, ADeleteKeepsWhatOthersWroteMeanwhile) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(
        TargetFilePath(),
        TargetFileOf({Http(L"alpha.test"), Http(L"bravo.test"), Http(L"charlie.test")})));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(List().size(), 3u);

    struct Round {
        const char* name;
        const wchar_t* selected;  // null: nothing
        std::vector<std::wstring> outside;
        std::vector<std::wstring> after;
        bool rewritten;  // false: the file keeps the other's bytes
    };
    const Round rounds[] = {
        {"the selected line among changed others",
         L"bravo.test",
         {Http(L"delta.test"), Http(L"bravo.test"), Http(L"alpha.test")},
         {Http(L"alpha.test"), Http(L"delta.test")},
         true},
        {"the selected line twice in the file",
         L"delta.test",
         {Http(L"delta.test"), Http(L"echo.test"), Http(L"delta.test"), Http(L"alpha.test")},
         {Http(L"alpha.test"), Http(L"delta.test"), Http(L"echo.test")},
         true},
        {"the selected line removed by someone else",
         L"echo.test",
         {Http(L"foxtrot.test"), Http(L"alpha.test"), Http(L"delta.test")},
         {Http(L"alpha.test"), Http(L"delta.test"), Http(L"foxtrot.test")},
         false},
        {"nothing selected",
         nullptr,
         {Http(L"golf.test"), Http(L"alpha.test")},
         {Http(L"alpha.test"), Http(L"golf.test")},
         false},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        int at = -1;
        if (r.selected) {
            const std::vector<std::wstring> shown = ListItems(Ctl(kList));
            at = static_cast<int>(std::find(shown.begin(), shown.end(), Http(r.selected)) -
                                  shown.begin());
            ASSERT_LT(at, static_cast<int>(shown.size())) << "not shown: " << U(r.selected);
        }
        ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, static_cast<WPARAM>(at), 0));
        const std::string outside = EditedFile(r.outside);
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), outside));
        if (r.selected) {
            ASSERT_NO_FATAL_FAILURE(ClickQuietly(kDelete));  // a line already gone says nothing
        } else {
            EXPECT_EQ(ClickForMessage(kDelete, true),
                      U(L"リストから削除する項目が選択されていません。"));
        }
        EXPECT_EQ(List(), U(r.after));
        EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"),
                  r.rewritten ? TargetFileOf(r.after) : outside);
    }
}

// A line cut inside a double-byte character, as a broken save leaves it, is shown as the code
// page gives it; it can still be deleted, and the rest is written as before.
TEST_F(TovrelDialog, ALineTheCodePageCannotCarryCanStillBeDeleted) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::string cut = Cp932(Http(L"cut")) + "\x83";
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(Http(L"alpha.test")) + "\r\n" + cut +
                                                     "\r\n" + Cp932(Http(L"bravo.test")) + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Launch());
    const std::vector<std::wstring> shown = ListItems(Ctl(kList));
    ASSERT_EQ(shown.size(), 3u);
    int at = -1;
    for (int i = 0; i < 3; ++i) {
        if (shown[i] != Http(L"alpha.test") && shown[i] != Http(L"bravo.test")) at = i;
    }
    ASSERT_GE(at, 0) << ::testing::PrintToString(U(shown));
    ASSERT_TRUE(SendBounded(Ctl(kList), LB_SETCURSEL, static_cast<WPARAM>(at), 0));
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kDelete));
    const std::vector<std::wstring> after = {Http(L"alpha.test"), Http(L"bravo.test")};
    EXPECT_EQ(List(), U(after));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(after));
}

// A list held by another program while the dialog started is not edited while it is held;
// once it can be read whole, the next add goes to all of it, with no new start.
TEST_F(TovrelDialog, AListThatCouldNotBeReadIsEditedOnceItCanBe) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::vector<std::wstring> held = {Http(L"alpha.test"), Http(L"bravo.test")};
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf(held)));
    CFileHandle holder(CreateFileW(TargetFilePath().c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.IsValid());
    m_app = std::make_unique<CTovrelProcess>();
    ASSERT_TRUE(m_app->Start()) << m_app->Error();
    auto shown = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(shown.has_value()) << "no message about the list";
    EXPECT_EQ(U(shown->text), U(kUnreadableMessage));
    ASSERT_NE(m_app->WaitMainWindow(30000), nullptr);
    EXPECT_TRUE(List().empty());

    holder.Close();
    Add(L"charlie.test", kKindHttp, L"80");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::wstring> after = {Http(L"alpha.test"), Http(L"bravo.test"),
                                             Http(L"charlie.test")};
    EXPECT_EQ(List(), U(after));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(after));
}

// ---------------------------------------------------------------- interval

TEST_F(TovrelDialog, SettingTheIntervalStoresItTellsTheUserAndEnds) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(ChooseComboItem(Ctl(kHours), 2));    // "2"
    ASSERT_TRUE(ChooseComboItem(Ctl(kMinutes), 4));  // "5"
    ASSERT_NO_FATAL_FAILURE(SetAndExpectEnd(L"2", L"5"));

    // The next start shows the stored interval.
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(Text(kIntervalLabel), U(L"現在の監視間隔は、2時間5分"));
    EXPECT_EQ(ComboSelection(Ctl(kHours)), 2);
    EXPECT_EQ(ComboSelection(Ctl(kMinutes)), 4);
}

TEST_F(TovrelDialog, SettingWithoutAMinuteChoiceStoresEmptyMinutes) {
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"59"));  // not in the list
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_EQ(ComboSelection(Ctl(kMinutes)), -1);
    ASSERT_NO_FATAL_FAILURE(SetAndExpectEnd(L"0", L""));
}

void TovrelDialog::SetAndExpectEnd(const std::wstring& hours, const std::wstring& minutes) {
    ASSERT_TRUE(PostClick(Ctl(kSetInterval)));

    HWND box = m_app->WaitMessageBox(10000);
    ASSERT_NE(box, nullptr) << "no message after 設定";
    EXPECT_EQ(U(MessageBoxText(box)),
              U(L"設定を有効にする為ソフトを一度、終了します。\n再度、ソフトを起動してください。"));
    EXPECT_TRUE(MessageBoxHasIcon(box));
    // Stored and shown before the message.
    EXPECT_EQ(Text(kIntervalLabel), U(L"現在の監視間隔は、" + hours + L"時間" + minutes + L"分"));
    EXPECT_EQ(U(profile::GetString(L"TimeString", L"HourString").value_or(L"<missing>")), U(hours));
    EXPECT_EQ(U(profile::GetString(L"TimeString", L"MinutesString").value_or(L"<missing>")),
              U(minutes));
    EXPECT_FALSE(m_app->HasExited());

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(m_app->WaitExit(10000)) << "the program goes on after the message";
}

// ---------------------------------------------------------------- ending

enum class Ending { Button, TrayMenu, Escape };

TEST_F(TovrelDialog, EveryWayOfEndingStoresTheLogSwitchAndEndsPromptly) {
    struct Case {
        Ending way;
        const char* name;
        std::optional<DWORD> stored;  // IsWriteLog before the start
        bool toggle;                  // click the log box once
        DWORD expected;
    };
    const Case cases[] = {
        {Ending::Button, "button 1010", std::nullopt, true, 1},
        {Ending::TrayMenu, "tray menu 終了", 1, true, 0},
        // Stored even when never touched.
        {Ending::Escape, "Escape", std::nullopt, false, 0},
        {Ending::Button, "button 1010, untouched", 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        if (c.stored) {
            ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", *c.stored));
        }
        ASSERT_NO_FATAL_FAILURE(Launch());
        if (c.toggle) {
            ASSERT_NO_FATAL_FAILURE(ClickQuietly(kLogCheck));
        }

        switch (c.way) {
        case Ending::Button:
            ASSERT_TRUE(PostClick(Ctl(kExit)));
            break;
        case Ending::TrayMenu:
            ASSERT_TRUE(m_app->ChooseTrayMenuItem(2)) << "tray menu did not open and close";
            break;
        case Ending::Escape:
            // Enter in a field does nothing (the default button is disabled)...
            ASSERT_TRUE(PostMessageW(Ctl(kAddress), WM_KEYDOWN, VK_RETURN, 0));
            ASSERT_TRUE(PostMessageW(Ctl(kAddress), WM_KEYUP, VK_RETURN, 0));
            EXPECT_FALSE(m_app->WaitExit(1500)) << "Enter ended the program";
            // ...Escape ends it.
            ASSERT_TRUE(PostMessageW(Ctl(kAddress), WM_KEYDOWN, VK_ESCAPE, 0));
            break;
        }
        EXPECT_TRUE(m_app->WaitExit(10000)) << "still running 10 s after the exit command";
        EXPECT_EQ(profile::GetDword(L"LogStrings", L"IsWriteLog").value_or(99), c.expected);
        m_app.reset();
    }
}

// ---------------------------------------------------------------- tray and hiding

TEST_F(TovrelDialog, OnlyALeftButtonPressOnTheTrayIconOpensTheMenu) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Sent, not posted: a callback that wrongly opened the menu would not answer in time.
    const UINT ignored[] = {WM_RBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP,
                            WM_MOUSEMOVE};
    for (UINT mouse : ignored) {
        SCOPED_TRACE(mouse);
        DWORD_PTR result = 1;
        EXPECT_TRUE(SendBounded(m_app->MainWindow(), kTrayMessage, 0, mouse, &result, 3000));
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(m_app->PopupMenu(), nullptr);
        if (HWND menu = m_app->PopupMenu()) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    }

    ASSERT_TRUE(m_app->PostTrayEvent(WM_LBUTTONDOWN));
    HWND menu = m_app->WaitTopWindow(L"#32768", nullptr, 5000);
    ASSERT_NE(menu, nullptr) << "no popup menu after a left-button press";
    // Escape closes the menu without a command: the program stays as it was.
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return m_app->PopupMenu() == nullptr; }, 5000));
    EXPECT_FALSE(m_app->WaitExit(500));
    EXPECT_TRUE(IsWindowVisible(m_app->MainWindow()));
    EXPECT_TRUE(SendBounded(m_app->MainWindow(), WM_NULL, 0, 0)) << "dialog stuck in the menu";
}

TEST_F(TovrelDialog, HideAndOpenFromTheTrayMenu) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    HWND main = m_app->MainWindow();

    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kHide));
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_FALSE(m_app->HasExited());

    ASSERT_TRUE(m_app->ChooseTrayMenuItem(0)) << "開く";
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }, 3000));

    // "開く" on a shown dialog leaves it shown.
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(0));
    SendBounded(main, WM_NULL, 0, 0);
    EXPECT_TRUE(IsWindowVisible(main));

    // Hidden, the tray menu's 終了 still ends the program.
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kHide));
    ASSERT_TRUE(m_app->ChooseTrayMenuItem(2)) << "終了";
    EXPECT_TRUE(m_app->WaitExit(10000));
}

// ---------------------------------------------------------------- log folder

struct ForeignWindowSearch {
    DWORD programId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectForeignWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ForeignWindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (IsWindowVisible(window) && owner != search->programId && owner != GetCurrentProcessId())
        search->found.push_back(window);
    return TRUE;
}

// Visible top-level windows of processes other than this test and the program.
std::vector<HWND> ForeignWindows(DWORD programId) {
    ForeignWindowSearch search{programId, {}};
    EnumWindows(CollectForeignWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(TovrelDialog, LogFolderButtonOpensTheLogFolder) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    const std::vector<HWND> before = ForeignWindows(m_app->Id());
    ASSERT_NO_FATAL_FAILURE(ClickQuietly(kOpenLogFolder));

    HWND browser = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : ForeignWindows(m_app->Id())) {
                if (std::find(before.begin(), before.end(), window) != before.end()) continue;
                if (WindowText(window).find(L"Log") != std::wstring::npos) browser = window;
            }
            return browser != nullptr;
        },
        20000);
    ASSERT_NE(browser, nullptr) << "no window showing the Log folder";
    EXPECT_EQ(WindowText(browser), L"Log");

    // The file browser is a process of its own, started by the shell for this click; it is
    // ended by its id, and never the one that owns the desktop.
    DWORD browserId = 0;
    GetWindowThreadProcessId(browser, &browserId);
    DWORD desktopId = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktopId);
    ASSERT_NE(browserId, desktopId);
    CHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, browserId));
    ASSERT_TRUE(process.IsValid());
    TerminateProcess(process.Get(), 0);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(m_app->HasExited());
}

// ---------------------------------------------------------------- manual check

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

// Against the local HTTP peer: 18080 answers 200 (and 404 for "/404"), 18089 is refused.
TEST_F(TovrelDialog, ManualCheckReportsEveryHttpTargetInFileOrder) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    // Kestping.exe's own modes: no results kept here (the history has tests of its own).
    ASSERT_TRUE(profile::SetDword(L"Options", L"HistoryDays", 0));
    // Not in sorted order: the check follows the file, not the list.
    const std::vector<std::wstring> lines = {
        L"HTTP　|　18089ポート　|　127.0.0.1",
        L"garbage without a bar",
        L"HTTP　|　18080ポート　|　127.0.0.1/404",
        L"HTTP　|　18080ポート　|　127.0.0.1",
        L"PING　|　127.0.0.1",
    };
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf(lines)));
    // Logging on: the manual check must still write no log line.
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    // Mail through the local SMTP peer, for the one target that fails.
    ASSERT_TRUE(smtppeer::ConfigureAccount(1, L"ops@example.test", L"tovrel@example.test"));
    const std::vector<int> mailBefore = smtppeer::SavedMail();

    const std::wstring record = TempFile(L"tovrel-ui-kestping.txt");
    DeleteFileW(record.c_str());
    CTovrelProcess::Options options;
    options.kestpingRecord = record;
    ASSERT_NO_FATAL_FAILURE(Launch(options));

    const std::string clicked = LocalTimeText();
    ASSERT_TRUE(PostClick(Ctl(kCheckNow)));
    const wchar_t* expected[] = {
        L"(18089ポート)127.0.0.1のアドレスのサーバーは、落ちている可能性があります。",
        L"HTTP　|　18080ポート　|　127.0.0.1/404のサーバーへの接続は、成功しました。",
        L"HTTP　|　18080ポート　|　127.0.0.1のサーバーへの接続は、成功しました。",
    };
    for (const wchar_t* text : expected) {
        // The failing target's mail (at least 6.3 s of fixed pauses) comes before its box.
        HWND box = m_app->WaitMessageBox(30000);
        ASSERT_NE(box, nullptr) << "missing box: " << U(text);
        if (text == expected[0]) {
            std::vector<int> mail = smtppeer::SavedMail();
            ASSERT_EQ(mail.size(), mailBefore.size() + 1) << "one mail before the failure box";
            // The address, the target line as listed and the time it was found down.
            const std::string masked =
                mailform::WithVaryingHeadersMasked(smtppeer::MailData(mail.back()));
            const std::string head = mailform::FailureMail(
                "tovrel@example.test", "ops@example.test", "ISO-2022-JP",
                "Server Stop(127.0.0.1)\r\n"
                "HTTP\x1B$B!!\x1B(B|\x1B$B!!\x1B(B18089\x1B$B%]!<%H!!\x1B(B|\x1B$B!!\x1B(B"
                "127.0.0.1\r\n");
            const std::string failedAt =
                mailform::FailureTimeAfter(masked, head, clicked, LocalTimeText());
            EXPECT_EQ(masked, head + failedAt + "\r\n");
        }
        EXPECT_EQ(U(MessageBoxText(box)), U(text));
        EXPECT_TRUE(MessageBoxHasIcon(box)) << "exclamation icon";
        EXPECT_EQ(GetWindow(box, GW_OWNER), m_app->MainWindow());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitGone(box, 10000));
    }
    EXPECT_EQ(smtppeer::SavedMail().size(), mailBefore.size() + 1) << "answering targets mailed";

    // The PING line goes to Kestping.exe in its manual mode, and shows nothing.
    EXPECT_TRUE(WaitUntil([&] { return FileExists(record); }, 10000)) << "Kestping not started";
    // Exactly the command line the program built (the stub records GetCommandLine).
    EXPECT_EQ(ReadFileBytes(record).value_or(""), " 1 PING 127.0.0.1 0\n");
    EXPECT_EQ(m_app->WaitMessageBox(1500), nullptr) << "a box for a line that has none";
    EXPECT_TRUE(SendBounded(m_app->MainWindow(), WM_NULL, 0, 0, nullptr, 5000));

    // No log file: only the worker writes them.
    EXPECT_FALSE(FileExists(TodayLogPath()));
    DeleteFileW(record.c_str());
}

// Last in this program: it bends the prefix's shell folders for a moment.
TEST_F(TovrelDialog, WithoutASharedDataFolderTheProgramRefusesToRun) {
    ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    {
        CMissingCommonAppData missing;
        ASSERT_TRUE(missing.Active()) << "cannot bend the shell folder";
        m_app = std::make_unique<CTovrelProcess>();
        ASSERT_TRUE(m_app->Start()) << m_app->Error();
        auto shown = m_app->AnswerMessageBox(30000);
        ASSERT_TRUE(shown.has_value()) << "no refusal message";
        EXPECT_EQ(U(shown->text), U(L"このOSでは、ご使用いただけません。"));
        EXPECT_TRUE(shown->icon) << "exclamation icon";
        EXPECT_TRUE(m_app->WaitExit(10000)) << "the program goes on after refusing";
    }
    // Nothing was created.
    EXPECT_FALSE(FileExists(DataFolder()));
}

}  // namespace
