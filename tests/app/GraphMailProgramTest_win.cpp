// Microsoft 365 through Graph (login method 4) in the real Tovrel.exe: accounts signed in at
// the OAuth peer with Graph's scope, their mail taken by the Graph peer
// (tests/peers/graph_peer.py) as Graph takes it. A target down in both modes, the mail
// dialog's trial send, the daily check's GET /me, and hostile Graph services, each told as an
// account that could not deliver, with its cause in words. The run is wrapped in the search for
// tokens in clear (tests/mail/no-clear-tokens.sh).
#include "app/MailSettingRes.h"
#include "app/resource.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/app/ProgramTest_win.h"
#include "tests/app/UiDriver_win.h"
#include "tests/support/GraphPeer_win.h"
#include "tests/support/OAuthPeer_win.h"
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

std::string U(const std::wstring& text) { return Utf8(text); }

const std::wstring kDown = L"HTTP　|　18089ポート　|　127.0.0.1";  // nothing listens there
const wchar_t kDownWords[] = L"のアドレスのサーバーは、落ちている可能性があります。";

DWORD Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear * 10000u + now.wMonth * 100u + now.wDay;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::wstring> LinesWith(const std::wstring& part) {
    std::vector<std::wstring> found;
    for (const std::string& bytes : TodayLogLines()) {
        const std::wstring line = FromCp932(bytes);
        if (line.find(part) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

class GraphProgram : public CProgramTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(oauthpeer::TrustTestAuthority());
        ASSERT_TRUE(graphpeer::TrustTestAuthority());
    }
    void SetUp() override {
        CProgramTest::SetUp();
        graphpeer::SetControl("mode-me", "");
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
    }
    void TearDown() override {
        graphpeer::SetControl("mode-me", "");
        CProgramTest::TearDown();
    }
    // Account `index` of the program's own profile, signed in for Graph, sending to `url`.
    void GraphAccount(int index, const std::string& url = graphpeer::kSendUrl) {
        CRegistryProfileStore store("Quenfold", "Tovrel");
        ASSERT_EQ(
            graphpeer::SetUpGraphAccount(store, index, "watch@tovrel.test", "ops@tovrel.test", url),
            COAuthOutcome::kSignedIn);
    }
    // One failing target, checked at once and again without a pause.
    void FailingTargetEveryPass() {
        ASSERT_TRUE(WriteFileBytes(TargetFilePath(), Cp932(kDown) + "\r\n"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"HourString", L"0"));
        ASSERT_TRUE(profile::SetString(L"TimeString", L"MinutesString", L"0"));
    }
    // The mail the peer took after `before` of them, whose MIME holds `part`.
    size_t GraphMailWith(size_t before, const std::string& part) {
        size_t count = 0;
        const std::vector<int> saved = graphpeer::SavedMail();
        for (size_t i = before; i < saved.size(); ++i)
            if (graphpeer::MailData(saved[i]).find(part) != std::string::npos) ++count;
        return count;
    }
    // The failure mail as Graph took it: the SMTP mail's headers and body lines, decoded.
    void ExpectFailureMail(int number) {
        const std::string mime = graphpeer::MailData(number);
        const std::string head =
            "From:<watch@tovrel.test>\r\nTo:<ops@tovrel.test>\r\nSubject:ServerService\r\n";
        EXPECT_EQ(mime.compare(0, head.size(), head), 0) << mime;
        EXPECT_NE(mime.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos) << mime;
        EXPECT_NE(mime.find("\r\n\r\nServer Stop(127.0.0.1)\r\n" +
                            Iso2022JpFromCp932(Cp932(kDown)) + "\r\n"),
                  std::string::npos)
            << mime;
        const std::string record = graphpeer::MailRecord(number);
        EXPECT_NE(record.find("\"content_type\": \"text/plain\""), std::string::npos) << record;
        EXPECT_NE(record.find("https://graph.microsoft.com/Mail.Send"), std::string::npos)
            << record;
    }
};

// The default mode (a box that waits) and the unattended one (no box holds the worker): the
// same mail reaches Graph, and no account is said to have failed.
TEST_F(GraphProgram, AFailureMailOfATargetDownReachesGraphInBothModes) {
    for (const DWORD unattended : {0u, 1u}) {
        SCOPED_TRACE(unattended ? "unattended" : "default mode");
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
        ASSERT_TRUE(profile::SetDword(L"Options", L"Unattended", unattended));
        ASSERT_NO_FATAL_FAILURE(GraphAccount(0));
        ASSERT_NO_FATAL_FAILURE(FailingTargetEveryPass());
        const size_t before = graphpeer::SavedMail().size();
        ASSERT_NO_FATAL_FAILURE(Launch());
        if (unattended == 0) {
            auto box = m_app->AnswerMessageBox(90000);
            ASSERT_TRUE(box.has_value()) << "no failure box";
            EXPECT_EQ(U(box->text), U(kDown + kDownWords));
        }
        ASSERT_TRUE(WaitUntil([&] { return graphpeer::SavedMail().size() > before; }, 90000))
            << graphpeer::Requests();
        ExpectFailureMail(graphpeer::SavedMail()[before]);
        ASSERT_TRUE(WaitUntil([&] { return !LinesWith(L"[失敗] " + kDown).empty(); }, 10000));
        EXPECT_TRUE(LinesWith(L"[未達]").empty()) << U(LinesWith(L"[未達]")[0]);
        m_app.reset();
    }
}

// The mail dialog's テスト送信 with a Graph account as stored and one whose Graph has a
// certificate nobody trusts: a line each, the first one's test mail taken.
TEST_F(GraphProgram, TheTrialSendTellsWhetherGraphTookTheMail) {
    ASSERT_NO_FATAL_FAILURE(GraphAccount(0));
    ASSERT_NO_FATAL_FAILURE(GraphAccount(1, graphpeer::kUntrustedUrl));
    const size_t before = graphpeer::SavedMail().size();
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(PostClick(m_app->Control(IDC_MAIL_SETTINGS)));
    HWND dialog = m_app->WaitTopWindow(L"#32770", kMailTitle, 10000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(U(WindowText(GetDlgItem(dialog, IDC_AUTH_METHOD1))), U(L"Microsoft 365（Graph）"));
    ASSERT_TRUE(PostClick(GetDlgItem(dialog, IDC_MAIL_TEST)));
    auto box = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(box.has_value()) << "no report";
    EXPECT_EQ(U(box->text),
              U(L"テスト送信の結果\n"
                L"アカウント1（Microsoft 365（Graph））：サーバーがメールを受け付けました。\n"
                L"アカウント2（Microsoft 365（Graph））：サーバーの証明書を信頼できません。"));
    EXPECT_TRUE(box->icon);
    ASSERT_EQ(graphpeer::SavedMail().size(), before + 1) << graphpeer::Requests();
    const std::string mime = graphpeer::MailData(graphpeer::SavedMail().back());
    EXPECT_NE(
        mime.find("\r\n\r\n" + Iso2022JpFromCp932(Cp932(L"Server Stop(テスト送信)")) + "\r\n"),
        std::string::npos)
        << mime;
}

// The daily check asks Graph who the account is (GET /me, no mail); a token Graph no longer
// takes is shown and logged as the SMTP accounts' refused logins are.
TEST_F(GraphProgram, TheDailyCheckAsksGraphForTheAccountAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(GraphAccount(0));
    ASSERT_TRUE(profile::SetDword(L"Info", L"DailyAccountCheck", 1));
    const size_t before = graphpeer::SavedMail().size();
    const std::string requestsBefore = graphpeer::Requests();
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(WaitUntil(
        [&] { return profile::GetDword(L"Info", L"AccountCheckDay1").value_or(0) == Today(); },
        60000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return graphpeer::Requests().substr(requestsBefore.size()).find("GET /v1.0/me ") !=
                   std::string::npos;
        },
        30000));
    EXPECT_EQ(graphpeer::Requests().substr(requestsBefore.size()), "GET /v1.0/me 200 token=live\n");
    EXPECT_EQ(m_app->WaitMessageBox(5000), nullptr) << "a box for an account that works";
    EXPECT_EQ(graphpeer::SavedMail().size(), before) << "the check sent mail";
    m_app.reset();

    ASSERT_TRUE(graphpeer::SetControl("mode-me", "refuse"));
    ASSERT_TRUE(profile::SetDword(L"Info", L"AccountCheckDay1", 20000101));
    ASSERT_NO_FATAL_FAILURE(Launch());
    auto box = m_app->AnswerMessageBox(60000);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_NE(U(box->text).find(U(L"アカウント1（Microsoft 365（Graph））：サーバーが受け付けませ"
                                  L"んでした。（HTTP 401 InvalidAuthenticationToken: Access token "
                                  L"has been revoked.）")),
              std::string::npos)
        << U(box->text);
    EXPECT_TRUE(WaitUntil(
        [&] { return !LinesWith(L"[失敗] メールアカウントの確認　|　アカウント1").empty(); },
        10000));
    EXPECT_EQ(graphpeer::SavedMail().size(), before);
}

// Hostile Graph services: each is given up within its bound, the pass goes on to its box, and
// each account's failure is a "[未達]" line with its cause in words.
TEST_F(GraphProgram, HostileGraphServicesAreToldAsAccountsThatCouldNotDeliver) {
    const struct {
        std::string urls[3];
        const wchar_t* causes[3];
    } runs[] = {
        {{graphpeer::HostileUrl("silent"), graphpeer::HostileUrl("trickle"),
          graphpeer::HostileUrl("huge")},
         {L"サーバーが応答しませんでした", L"サーバーが応答しませんでした",
          L"サーバーが受け付けませんでした（answer too large, not read）"}},
        {{graphpeer::HostileUrl("redirect"), graphpeer::HostileUrl("error500"),
          graphpeer::HostileUrl("garbage")},
         {L"サーバーが受け付けませんでした（HTTP 302 redirect, not followed）",
          L"サーバーが受け付けませんでした（answer too large, not read）",
          L"サーバーが受け付けませんでした（HTTP 400）"}},
        {{graphpeer::kUntrustedUrl, graphpeer::kWrongNameUrl, graphpeer::kSendUrl},
         {L"サーバーの証明書を信頼できませんでした", L"サーバーの証明書を信頼できませんでした",
          nullptr}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.urls[0]);
        ResetState();
        CreateDirectoryW(DataFolder().c_str(), nullptr);
        ASSERT_TRUE(profile::SetDword(L"LogStrings", L"IsWriteLog", 1));
        for (int a = 0; a < 3; ++a) ASSERT_NO_FATAL_FAILURE(GraphAccount(a, run.urls[a]));
        ASSERT_NO_FATAL_FAILURE(FailingTargetEveryPass());
        const size_t before = graphpeer::SavedMail().size();
        const std::string requestsBefore = graphpeer::Requests();
        ASSERT_NO_FATAL_FAILURE(Launch());
        // The pass's own box, after every account's exchange ended.
        auto box = m_app->AnswerMessageBox(120000);
        ASSERT_TRUE(box.has_value()) << "no failure box";
        EXPECT_EQ(U(box->text), U(kDown + kDownWords));
        // Before the next pass mails again: one request to each service, none followed.
        const std::string requests = graphpeer::Requests().substr(requestsBefore.size());
        for (const std::string& url : run.urls) {
            if (url.find(":18700/") == std::string::npos) continue;
            const std::string line = "POST " + url.substr(url.find("/", sizeof("https://"))) + " ";
            EXPECT_EQ(CountOf(requests, line), 1u) << line << "\n" << requests;
        }
        std::vector<std::wstring> failed;
        ASSERT_TRUE(WaitUntil(
            [&] {
                failed = LinesWith(L"[未達]");
                return failed.size() >= (run.causes[2] ? 3u : 2u);
            },
            10000));
        for (int a = 0; a < 3; ++a) {
            if (!run.causes[a]) continue;
            const std::wstring said =
                L"[未達] アカウント" + std::to_wstring(a + 1) + L" " + run.causes[a];
            EXPECT_TRUE(std::any_of(failed.begin(), failed.end(),
                                    [&](const std::wstring& line) {
                                        return line.size() >= said.size() &&
                                               line.compare(line.size() - said.size(), said.size(),
                                                            said) == 0;
                                    }))
                << U(said) << "\n"
                << U(failed[0]);
        }
        // The good account beside them still delivers.
        if (!run.causes[2]) EXPECT_GE(GraphMailWith(before, "Server Stop(127.0.0.1)"), 1u);
        m_app.reset();
    }
}

}  // namespace
