// The mail settings dialog's trial send: which accounts it sends through, with which values,
// and the box's lines for each thing that can happen.
#include "mail/TrialSend.h"
#include "tests/mail/FakeSmtpConnection.h"
#include "mail/EncodedWord.h"
#include "text/Iso2022Jp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Outcome = CTrialSendResult::Outcome;

// Checks the trial send in two halves. TrialSendTickedAccounts runs a session through
// CFakeSmtpWorld for each ticked account and returns one line per session, with the account's
// index and result; TrialSendReport turns such lines into the box's text, and AllMailTaken tells
// whether every one was accepted. The report tests build their lines by hand and need no session.
// Indexes count from zero, while the texts shown to the user count from one.
CMailAccount Typed(uint32_t mailCheck, const std::string& server) {
    CMailAccount account;
    account.mailCheck = mailCheck;
    account.server = server;
    account.portText = "25";
    account.user = "u";
    account.password = "p";
    account.sender = "a@x";
    account.recipient = "b@y";
    return account;
}

TEST(TrialSend, SendsThroughTheTickedAccountsOnlyWithTheirValuesAndTheTrialBody) {
    CFakeSmtpWorld world;
    // Ten replies for each of the two expected sessions, in one queue. A session for the unticked
    // account would use up replies meant for the third.
    for (int session = 0; session < 2; ++session)
        for (const char* reply : {"220 hi\r\n", "250 hello\r\n", "334 VXNlcm5hbWU6\r\n",
                                  "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                  "354 go\r\n", "250 queued\r\n", "221 bye\r\n"})
            world.replies.push_back(reply);
    const std::vector<CTrialSendLine> lines = TrialSendTickedAccounts(
        {Typed(1, "first.test"), Typed(0, "second.test"), Typed(1, "third.test")}, world.Seams());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].index, 0);
    // The index is the place in the list passed in, not among the ticked accounts, so the box can
    // name the right account.
    EXPECT_EQ(lines[1].index, 2);
    EXPECT_EQ(lines[0].result.outcome, Outcome::Accepted);
    EXPECT_EQ(lines[1].result.outcome, Outcome::Accepted);
    std::vector<std::string> connects;
    // rfind with position 0 matches only at the start of the entry, which makes it a prefix test.
    for (const std::string& event : world.trace)
        if (event.rfind("connect ", 0) == 0) connects.push_back(event);
    EXPECT_THAT(connects, ::testing::ElementsAre("connect first.test:25", "connect third.test:25"));
    EXPECT_EQ(std::count(world.sentLines.begin(), world.sentLines.end(),
                         // "Server Stop(テスト送信)" in ISO-2022-JP
                         std::string("Server Stop(\x1B$B%F%9%HAw?.\x1B(B)\r\n")),
              2);
}

// With the readable form given (the option "ReadableMail"), the trial mail is that form: the
// usual header lines, the subject as an encoded-word and its body; no "Server Stop(".
TEST(TrialSend, WithTheReadableFormTheTrialMailIsThatForm) {
    CFakeSmtpWorld world;
    for (const char* reply :
         {"220 hi\r\n", "250 hello\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
          "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n", "221 bye\r\n"})
        world.replies.push_back(reply);
    const CReadableMail readable{"【テスト】Tovrel テスト送信",
                                 {"これはテスト送信です。", "時刻：2027/01/03 09:05:07"}};
    const std::vector<CTrialSendLine> lines =
        TrialSendTickedAccounts({Typed(1, "first.test")}, world.Seams(), nullptr, &readable);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].result.outcome, Outcome::Accepted);
    const auto sent = [&](const std::string& line) {
        return std::count(world.sentLines.begin(), world.sentLines.end(), line + "\r\n");
    };
    EXPECT_EQ(sent("From: <a@x>"), 1);
    EXPECT_EQ(sent("To: <b@y>"), 1);
    // The subject as its encoded-words (Python reads such a subject in
    // readable_mail_portable_parse_test): the text whole, in words that each decode alone.
    std::string subject;
    for (const std::string& line : EncodedHeaderLines("Subject", readable.subject, nullptr))
        subject += line + "\r\n";
    EXPECT_NE(subject.find("\r\n =?ISO-2022-JP?B?"), std::string::npos) << "folded";
    std::string sentText;
    for (const std::string& line : world.sentLines) sentText += line;
    EXPECT_NE(sentText.find("\r\nTo: <b@y>\r\n" + subject + "Date: "), std::string::npos)
        << sentText;
    EXPECT_EQ(sent(Iso2022JpFromCp932("これはテスト送信です。")), 1);
    for (const std::string& line : world.sentLines) {
        EXPECT_EQ(line.find("Server Stop("), std::string::npos) << line;
        EXPECT_NE(line, "Subject:ServerService\r\n");
    }
}

TEST(TrialSend, ABoxTickedAsOnlyTheProfileCouldHaveItIsNotTicked) {
    CFakeSmtpWorld world;
    // Only the value 1 counts as ticked; 2 is not taken as ticked merely because it is not zero.
    EXPECT_TRUE(TrialSendTickedAccounts({Typed(2, "a"), Typed(0, "b")}, world.Seams()).empty());
    EXPECT_EQ(world.connections, 0);
}

TEST(TrialSend, TheBoxNamesEachAccountAndWhatHappened) {
    const struct {
        Outcome outcome;
        const char* lastReply;
        const char* line;
    } cases[] = {
        {Outcome::Accepted, "221 Bye", "アカウント1：サーバーがメールを受け付けました。"},
        {Outcome::Refused, "535 5.7.8 Authentication credentials invalid",
         "アカウント1：サーバーが受け付けませんでした。（535 5.7.8 Authentication credentials "
         "invalid）"},
        {Outcome::NotSent, "",
         "アカウント1：設定に長すぎる値か使えない文字があるため、送信しませんでした。"},
        {Outcome::NoLogin, "334 VXNlcm5hbWU6",
         "アカウント1：アカウント名とパスワードを入れてください。"},
        {Outcome::NoConnection, "", "アカウント1：サーバーに接続できません。"},
        {Outcome::NoAnswer, "220 hi", "アカウント1：サーバーから応答がありません。"},
        {Outcome::Untrusted, "", "アカウント1：サーバーの証明書を信頼できません。"},
        {Outcome::TlsFailed, "", "アカウント1：サーバーとTLSで接続できません。"},
        {Outcome::BadSender, "", "アカウント1：送信元アドレスに使えない文字があります。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CTrialSendLine line{0, {c.outcome, c.lastReply}};
        EXPECT_EQ(TrialSendReport({line}), std::string("テスト送信の結果\n") + c.line);
        EXPECT_EQ(AllMailTaken({line}), c.outcome == Outcome::Accepted);
    }
}

TEST(TrialSend, SeveralAccountsGiveOneLineEachInOrder) {
    const std::vector<CTrialSendLine> lines = {
        {0, {Outcome::Accepted, "221 Bye"}},
        {2, {Outcome::Refused, "550 5.1.1 no such user"}},
    };
    // Index 2 is shown as account 3. The line feed stands between the lines, with none after the
    // last.
    EXPECT_EQ(TrialSendReport(lines),
              "テスト送信の結果\n"
              "アカウント1：サーバーがメールを受け付けました。\n"
              "アカウント3：サーバーが受け付けませんでした。（550 5.1.1 no such user）");
    EXPECT_FALSE(AllMailTaken(lines));
}

TEST(TrialSend, TheServersWordsAreShownAsPrintableAsciiAndCut) {
    // Four bytes here are not printable ASCII: 01, the tab, 82 and A0. Each becomes its own "?",
    // even though the last two form one character in code page 932.
    const std::string wild = std::string("554 \x01\t\x82\xA0 ok") + std::string(500, 'x');
    const std::string report = TrialSendReport({{1, {Outcome::Refused, wild}}});
    const std::string shown = "554 ???? ok" + std::string(200 - 11, 'x');
    EXPECT_EQ(report,
              "テスト送信の結果\nアカウント2：サーバーが受け付けませんでした。（" + shown + "）");
}

TEST(TrialSend, NoTickedAccountSaysSo) {
    EXPECT_EQ(TrialSendReport({}),
              "テスト送信するアカウントがありません。「メールへ知らせる」をチェックしてください。");
    // An empty list does not count as success, although no mail in it was refused.
    EXPECT_FALSE(AllMailTaken({}));
}

}  // namespace

namespace {

// Sets by name the fields that the shorter cases above leave at their defaults: the login method,
// whether the session went without TLS, and whether it ended at the login.
CTrialSendResult Result(Outcome outcome, uint32_t method, bool plain, bool atLogin,
                        const char* lastReply = "") {
    CTrialSendResult result;
    result.outcome = outcome;
    result.lastReply = lastReply;
    result.authMethod = method;
    result.plain = plain;
    result.atLogin = atLogin;
    return result;
}

TEST(TrialSend, EachMethodHasItsLineWithTheNoTlsWarningAndTheHints) {
    // Each hint begins with a line feed, so it can be appended directly to the account's line.
    const char kPlainPassword[] =
        "\n　※TLSなしで送りました。経路上の誰でもパスワード（Base64）を"
        "読めます。ポート465か587をお使いください。";
    const char kAppPassword[] =
        "\n　※Gmail や Microsoft 365 などでは、ふだんのパスワードではなく"
        "アプリパスワードが要ります。";
    // The password method adds no name after the account number; the others do. Without TLS the
    // warning speaks of the password when one is sent, and otherwise of the mail. The app password
    // hint needs a refusal at the login itself, follows the TLS warning when both apply, and gains
    // its last sentence only when signInOffered is set.
    const struct {
        CTrialSendResult result;
        bool signInOffered;
        std::string line;
    } cases[] = {
        {Result(Outcome::Accepted, CMailAccount::kAuthPassword, true, false), false,
         std::string("アカウント1：サーバーがメールを受け付けました。") + kPlainPassword},
        {Result(Outcome::Accepted, CMailAccount::kAuthNone, false, false), false,
         "アカウント1（認証なし）：サーバーがメールを受け付けました。"},
        {Result(Outcome::Accepted, CMailAccount::kAuthNone, true, false), false,
         "アカウント1（認証なし）：サーバーがメールを受け付けました。\n"
         "　※TLSなしで送りました。経路上の誰でもメールを読めます。"},
        {Result(Outcome::Untrusted, CMailAccount::kAuthNone, false, false), false,
         "アカウント1（認証なし）：サーバーの証明書を信頼できません。\n"
         "　※社内の認証局の証明書は、Windows の「信頼されたルート証明機関」に入れてください。"},
        {Result(Outcome::Refused, CMailAccount::kAuthPassword, false, true, "535 5.7.8 no"), false,
         std::string("アカウント1：サーバーが受け付けませんでした。（535 5.7.8 no）") +
             kAppPassword},
        {Result(Outcome::Refused, CMailAccount::kAuthPassword, true, true, "535 5.7.8 no"), true,
         std::string("アカウント1：サーバーが受け付けませんでした。（535 5.7.8 no）") +
             kPlainPassword + kAppPassword +
             "ログイン方法の Microsoft／Google もお使いになれます。"},
        // Refused after the login: no hint about the password.
        {Result(Outcome::Refused, CMailAccount::kAuthPassword, false, false, "550 no user"), false,
         "アカウント1：サーバーが受け付けませんでした。（550 no user）"},
        {Result(Outcome::Accepted, CMailAccount::kAuthMicrosoft, false, false), false,
         "アカウント1（Microsoft）：サーバーがメールを受け付けました。"},
        {Result(Outcome::NeedsTls, CMailAccount::kAuthGoogle, false, false), false,
         "アカウント1（Google）：MicrosoftとGoogleのログインはTLSでしか行えません（ポート465、"
         "またはSTARTTLSのある587）。送信しませんでした。"},
        {Result(Outcome::SignInNeeded, CMailAccount::kAuthGoogle, false, false), false,
         "アカウント1（Google）：サインインされていません。もう一度サインインしてください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TrialSendReport({{0, c.result}}, c.signInOffered), "テスト送信の結果\n" + c.line);
    }
}

TEST(TrialSend, TellsWhichAccountItIsTryingAsEachBegins) {
    CFakeSmtpWorld world;
    std::vector<std::string> heard;
    // A value that no session here produces, so that the 0 expected below can only have been
    // stored by the callback.
    size_t connectsWhenHeard = 99;
    TrialSendTickedAccounts({Typed(0, "a"), Typed(1, "b"), Typed(1, "c")}, world.Seams(),
                            [&](int index) {
                                heard.push_back(TrialSendProgress(index));
                                // Index 1 is the first ticked account, so a count of 0 means that
                                // the callback ran before its connection was opened.
                                if (index == 1) connectsWhenHeard = world.connections;
                            });
    // The unticked account at index 0 is passed over without being announced.
    EXPECT_THAT(heard,
                ::testing::ElementsAre("アカウント2を試しています…", "アカウント3を試しています…"));
    EXPECT_EQ(connectsWhenHeard, 0u);
}

// A sender that would go out as raw code page 932 bytes (or with a control byte) is not
// tried: no connection, and the box says what is wrong with it, beside an account that works.
TEST(TrialSend, ASenderOutsidePrintableAsciiIsNotTriedAndTheBoxSaysWhy) {
    for (const char* sender : {"監視@example.jp", "watch＠example.jp", "wa\ttch@example.jp"}) {
        SCOPED_TRACE(sender);
        CFakeSmtpWorld world;
        CMailAccount bad = Typed(1, "bad.test");
        bad.sender = sender;
        const std::vector<CTrialSendLine> lines =
            TrialSendTickedAccounts({bad, Typed(0, "b"), Typed(1, "good.test")}, world.Seams());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].result.outcome, Outcome::BadSender);
        EXPECT_EQ(lines[0].result.lastReply, "");
        std::vector<std::string> connects;
        for (const std::string& event : world.trace)
            if (event.rfind("connect ", 0) == 0) connects.push_back(event);
        EXPECT_THAT(connects, ::testing::ElementsAre("connect good.test:25"));
        const std::string report = TrialSendReport(lines);
        EXPECT_EQ(report.substr(0, report.find('\n', report.find('\n') + 1)),
                  "テスト送信の結果\nアカウント1：送信元アドレスに使えない文字があります。");
    }
}

TEST(TrialSend, APlainSessionAndATlsOneAreToldApart) {
    // Port 465 uses TLS from the start; the other two are reported as plain. No replies are
    // scripted, so the flag is set even when the session gets nowhere.
    for (const char* port : {"25", "2525", "465"}) {
        CFakeSmtpWorld world;
        CMailAccount account = Typed(1, "a");
        account.portText = port;
        EXPECT_EQ(TrialSendAccount(account, world.Seams()).plain, std::string(port) != "465")
            << port;
    }
}

}  // namespace
