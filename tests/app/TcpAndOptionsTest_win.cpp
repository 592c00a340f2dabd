// The real Tovrel.exe with the TCP kind and the options window: the kind list, the add checks
// for TCP, a list file with TCP lines, the manual check against the TCP peer, the options
// window and what it stores, and the certificate warning from the worker, once a day.
#include "tests/app/ProgramTest_win.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/CertPeer_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

enum : int {
    kAddress = 1002,
    kPort = 1003,
    kList = 1004,
    kAdd = 1005,
    kCheckNow = 1011,
    kKind = 1030,
    kOptions = 1041,
    // The options window.
    kOptionClose = 1050,
    kCertWarnDays = 1051,
};
enum : int { kKindHttp = 0, kKindHttps = 1, kKindPing = 2, kKindTcp = 3 };
const wchar_t kOptionsTitle[] = L"オプション設定";

std::string U(const std::wstring& text) { return Utf8(text); }
std::vector<std::string> U(const std::vector<std::wstring>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(Utf8(item));
    return out;
}

class TcpAndOptions : public CProgramTest {
protected:
    HWND Ctl(int id) const { return m_app->Control(id); }
    std::string Text(int id) const { return U(WindowText(Ctl(id))); }

    void Fill(const std::wstring& address, int kind, const std::wstring& port) {
        ASSERT_TRUE(SetWindowTextTo(Ctl(kAddress), address));
        ASSERT_TRUE(ChooseComboItem(Ctl(kKind), kind));
        ASSERT_TRUE(SetWindowTextTo(Ctl(kPort), port));
    }
    // Posts a click and gives the box's text, closed; "<none>" without a box.
    std::string ClickForMessage(HWND button) {
        EXPECT_TRUE(PostClick(button));
        const auto shown = m_app->AnswerMessageBox(10000);
        return shown ? U(shown->text) : "<none>";
    }
    // Opens the options window from the main dialog's button.
    HWND OpenOptions() {
        EXPECT_TRUE(PostClick(Ctl(kOptions)));
        return m_app->WaitTopWindow(L"#32770", kOptionsTitle, 10000);
    }
};

// ---- the kind and the list ---------------------------------------------------------------

TEST_F(TcpAndOptions, TcpFollowsTheOtherKindsAndPresetsNoPort) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(U(ComboItems(Ctl(kKind))),
              (std::vector<std::string>{"HTTP", "HTTPS", "PING", "TCP"}));
    ASSERT_TRUE(SetWindowTextTo(Ctl(kPort), L"9999"));
    ASSERT_TRUE(ChooseComboItem(Ctl(kKind), kKindTcp));
    EXPECT_EQ(Text(kPort), "");
    ASSERT_TRUE(ChooseComboItem(Ctl(kKind), kKindHttps));
    EXPECT_EQ(Text(kPort), "443");
    ASSERT_TRUE(ChooseComboItem(Ctl(kKind), kKindTcp));
    EXPECT_EQ(Text(kPort), "");
}

TEST_F(TcpAndOptions, TcpInputIsCheckedAndAGoodOneIsAdded) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    struct Refusal {
        const wchar_t* address;
        const wchar_t* port;
        const wchar_t* message;
    } refusals[] = {
        {L"db01", L"", L"ポートが入力されていません。"},
        {L"db01", L"0", L"ポートは、1から65535までの数字で入力してください。"},
        {L"db01", L"65536", L"ポートは、1から65535までの数字で入力してください。"},
        {L"db01", L"22x", L"ポートは、1から65535までの数字で入力してください。"},
        {L"db01/status", L"22",
         L"TCPの項目のURLには、「/"
         L"」を入れられません。\nホスト名かIPアドレスだけを入力してください。"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(U(std::wstring(r.address) + L" " + r.port));
        ASSERT_NO_FATAL_FAILURE(Fill(r.address, kKindTcp, r.port));
        EXPECT_EQ(ClickForMessage(Ctl(kAdd)), U(r.message));
        EXPECT_TRUE(ListItems(Ctl(kList)).empty());
        EXPECT_FALSE(FileExists(TargetFilePath()));
    }
    ASSERT_NO_FATAL_FAILURE(Fill(L"tcp://db01/", kKindTcp, L"5432"));
    ASSERT_TRUE(Click(Ctl(kAdd)));
    EXPECT_TRUE(m_app->MessageBoxes().empty());
    ASSERT_NO_FATAL_FAILURE(Fill(L"::1", kKindTcp, L"22"));
    ASSERT_TRUE(Click(Ctl(kAdd)));
    const std::vector<std::wstring> expected = {L"TCP　|　22ポート　|　::1",
                                                L"TCP　|　5432ポート　|　db01"};
    EXPECT_EQ(U(ListItems(Ctl(kList))), U(expected));
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(expected));
}

// A list written by a newer version (TCP lines) or read by an older one: every line is shown
// and written back as it was.
TEST_F(TcpAndOptions, AListWithTcpLinesIsShownAndWrittenBackUnchanged) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::vector<std::wstring> lines = {L"HTTP　|　80ポート　|　a.test", L"PING　|　127.0.0.1",
                                             L"TCP　|　22ポート　|　db01",
                                             L"UDP　|　53ポート　|　dns01"};
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf(lines)));
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(U(ListItems(Ctl(kList))), U(lines));
    ASSERT_NO_FATAL_FAILURE(Fill(L"b.test", kKindHttp, L"80"));
    ASSERT_TRUE(Click(Ctl(kAdd)));
    std::vector<std::wstring> after = lines;
    after.insert(after.begin() + 1, L"HTTP　|　80ポート　|　b.test");
    EXPECT_EQ(ReadFileBytes(TargetFilePath()).value_or("<missing>"), TargetFileOf(after));
}

// tcp_peer.py: 18190 accepts, 18192 is refused.
TEST_F(TcpAndOptions, TheManualCheckReportsTcpTargetsLikeHttpOnes) {
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(), TargetFileOf({L"TCP　|　18192ポート　|　127.0.0.1",
                                                               L"TCP　|　18191ポート　|　::1"})));
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(PostClick(Ctl(kCheckNow)));
    for (const wchar_t* text :
         {L"(18192ポート)127.0.0.1のアドレスのサーバーは、落ちている可能性があります。",
          L"TCP　|　18191ポート　|　::1のサーバーへの接続は、成功しました。"}) {
        const auto shown = m_app->AnswerMessageBox(20000);
        ASSERT_TRUE(shown.has_value()) << "missing box: " << U(text);
        EXPECT_EQ(U(shown->text), U(text));
        EXPECT_TRUE(shown->icon);
    }
}

// ---- the options window ------------------------------------------------------------------

TEST_F(TcpAndOptions, TheOptionsWindowShowsStoresAndRefuses) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    HWND options = OpenOptions();
    ASSERT_NE(options, nullptr) << "no options window";
    EXPECT_EQ(GetWindow(options, GW_OWNER), m_app->MainWindow());
    EXPECT_FALSE(IsWindowEnabled(m_app->MainWindow())) << "modal to the main dialog";
    EXPECT_EQ(U(WindowText(GetDlgItem(options, kCertWarnDays))), "0");
    EXPECT_FALSE(profile::Get(L"Options", L"CertWarnDays")) << "opening stores nothing";

    // Peach like the program's other windows, the field in the system's window colour.
    SendBounded(options, WM_PAINT, 0, 0);
    Sleep(300);
    POINT origin{0, 0};
    ClientToScreen(options, &origin);
    RECT field{};
    GetWindowRect(GetDlgItem(options, kCertWarnDays), &field);
    HDC screen = GetDC(nullptr);
    const COLORREF background = GetPixel(screen, origin.x + 4, origin.y + 4);
    const COLORREF fieldColour = GetPixel(screen, field.left + 4, (field.top + field.bottom) / 2);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(background, RGB(251, 225, 183));
    EXPECT_EQ(fieldColour, GetSysColor(COLOR_WINDOW));

    // A number out of bounds: told, nothing stored, the window stays.
    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(options, kCertWarnDays), L"366"));
    EXPECT_EQ(ClickForMessage(GetDlgItem(options, kOptionClose)),
              U(L"証明書の期限を知らせる日数は、0から365までの数字で入力してください。"));
    EXPECT_TRUE(IsWindow(options));
    EXPECT_FALSE(profile::Get(L"Options", L"CertWarnDays"));

    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(options, kCertWarnDays), L"30"));
    ASSERT_TRUE(PostClick(GetDlgItem(options, kOptionClose)));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"CertWarnDays").value_or(999), 30u);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(m_app->MainWindow()) != FALSE; }, 5000));

    // Opened again it shows what is stored; Esc leaves it as it was.
    options = OpenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(U(WindowText(GetDlgItem(options, kCertWarnDays))), "30");
    ASSERT_TRUE(SetWindowTextTo(GetDlgItem(options, kCertWarnDays), L"7"));
    ASSERT_TRUE(PostMessageW(options, WM_COMMAND, IDCANCEL, 0));
    ASSERT_TRUE(WaitGone(options, 10000));
    EXPECT_EQ(profile::GetDword(L"Options", L"CertWarnDays").value_or(999), 30u);
}

// ---- the certificate warning from the worker ----------------------------------------------

// cert_peer.py: 18471's certificate ends in 3 days, 18472's in 300. With no pause between
// passes the worker checks both again and again; only the first is warned of, once.
TEST_F(TcpAndOptions, TheWorkerWarnsOfANearEndOnceADayEvenAcrossARestart) {
    ASSERT_TRUE(certpeer::TrustAuthority());
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring soon = L"HTTPS　|　18471ポート　|　localhost";
    ASSERT_TRUE(WriteFileBytes(TargetFilePath(),
                               TargetFileOf({soon, L"HTTPS　|　18472ポート　|　localhost"})));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
    ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    ASSERT_TRUE(profile::SetDword(L"Options", L"CertWarnDays", 30));

    ASSERT_NO_FATAL_FAILURE(Launch());
    const auto shown = m_app->AnswerMessageBox(30000);
    ASSERT_TRUE(shown.has_value()) << "no warning";
    const std::wstring text = shown->text;
    const std::wstring prefix = soon + L"の証明書は、";
    const std::wstring suffix = L" に期限が切れます。";
    ASSERT_EQ(text.size(), prefix.size() + 10 + suffix.size()) << U(text);
    EXPECT_EQ(U(text.substr(0, prefix.size())), U(prefix));
    EXPECT_EQ(U(text.substr(text.size() - suffix.size())), U(suffix));
    EXPECT_TRUE(shown->icon);
    // The state file holds the day and the target, for the next start.
    const std::string state = ReadFileBytes(DataFolder() + L"CertWarn.txt").value_or("");
    EXPECT_EQ(state.size(), 10 + 1 + Cp932(soon).size() + 2) << state;
    EXPECT_NE(state.find(Cp932(soon) + "\r\n"), std::string::npos) << state;

    // Many more passes: no second box.
    EXPECT_EQ(m_app->WaitMessageBox(5000), nullptr) << "warned twice in a day";
    m_app.reset();
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(m_app->WaitMessageBox(5000), nullptr) << "warned again after a restart";
}

}  // namespace
