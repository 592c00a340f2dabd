// Every notice's words, byte for byte, in each channel that tells it: the boxes, the mail's
// first body line, the day's log lines and the tray's balloons.
#include "notify/NoticeTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CNotice Target(NoticeKind kind, NoticeOccasion occasion, const std::string& kindText,
               const std::string& port, const std::string& address) {
    CNotice notice;
    notice.kind = kind;
    notice.occasion = occasion;
    notice.kindText = kindText;
    notice.portText = port;
    notice.address = address;
    // A PING line has no port part. Its callers pass an empty port, which would otherwise leave a
    // bare "ポート" between two bars.
    notice.targetText = kindText == "PING" ? "PING　|　" + address
                                           : kindText + "　|　" + port + "ポート　|　" + address;
    notice.line = notice.targetText;
    return notice;
}

constexpr NoticeOccasion kPass = NoticeOccasion::kPass;
constexpr NoticeOccasion kManual = NoticeOccasion::kManualCheck;
constexpr NoticeOccasion kUnattended = NoticeOccasion::kUnattendedPass;

// Each row pairs a notice with its whole box text, and an empty string means that no box is shown.
// The occasion counts as much as the kind: a down target found by a manual check puts the port in
// front in parentheses and drops the kind, and an answer has words for a manual check but none for
// a pass.
TEST(NoticeTexts, TheBoxes) {
    struct Case {
        CNotice notice;
        std::string box;
    };
    CNotice certificate =
        Target(NoticeKind::kCertificateEnding, kPass, "HTTPS", "443", "web02/status");
    // For a certificate the detail is the expiry date, already formatted; the box sets it into the
    // sentence unchanged.
    certificate.detail = "2024/01/08";
    CNotice pingMissing;
    pingMissing.kind = NoticeKind::kUnexamined;
    pingMissing.what = Unexamined::kPingTargets;
    // For missing PING targets the detail is a folder, which the box names in parentheses on its
    // second line.
    pingMissing.detail = "C:\\Tools\\Tovrel";
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    // Each entry takes a line of its own after the box's opening sentence, parted by a single \n
    // with none after the last.
    accounts.lines = {"アカウント1: 535 no", "アカウント3: 接続できません"};
    // An unreadable target list and a watch state that cannot be kept have no box words, so both
    // expect an empty string although their kind is the same as that of the missing PING targets,
    // which do have a box. It is the value of "what" that decides.
    CNotice list;
    list.kind = NoticeKind::kUnexamined;
    list.what = Unexamined::kTargetList;
    CNotice state;
    state.kind = NoticeKind::kUnexamined;
    state.what = Unexamined::kWatchState;
    const Case cases[] = {
        {Target(NoticeKind::kDown, kPass, "HTTP", "80", "web01"),
         "HTTP　|　80ポート　|　web01のアドレスのサーバーは、落ちている可能性があります。"},
        {Target(NoticeKind::kDown, kUnattended, "TCP", "5432", "db01"),
         "TCP　|　5432ポート　|　db01のアドレスのサーバーは、落ちている可能性があります。"},
        {Target(NoticeKind::kDown, kPass, "PING", "", "127.0.0.9"),
         "PING　|　127.0.0.9のアドレスのサーバーは、落ちている可能性があります。"},
        {Target(NoticeKind::kDown, kManual, "HTTP", "8080", "web02"),
         "(8080ポート)web02のアドレスのサーバーは、落ちている可能性があります。"},
        // Kestping's manual box names the host alone; "ポ" ends in the bar's byte.
        {Target(NoticeKind::kDown, kManual, "PING", "", "\x83\x7C"),
         "\x83\x7C"
         "のアドレスのサーバーは、落ちている可能性があります。"},
        {Target(NoticeKind::kAnswered, kManual, "HTTPS", "443", "a/b"),
         "HTTPS　|　443ポート　|　a/bのサーバーへの接続は、成功しました。"},
        {Target(NoticeKind::kAnswered, kManual, "PING", "", "127.0.0.1"),
         "PING　|　127.0.0.1のサーバーへの接続は、成功しました。"},
        {Target(NoticeKind::kAnswered, kPass, "HTTP", "80", "web01"), ""},
        {Target(NoticeKind::kBackUp, kUnattended, "HTTPS", "443", "web02"),
         "HTTPS　|　443ポート　|　web02のサーバーは、復旧しました。"},
        {certificate,
         "HTTPS　|　443ポート　|　web02/statusの証明書は、2024/01/08 に期限が切れます。"},
        {pingMissing,
         "Kestping.exeを起動できないため、PINGの項目は確認できません。\n"
         "Tovrel.exeと同じフォルダ（C:\\Tools\\Tovrel）にKestping.exeを置いてください。"},
        {accounts,
         "毎日のアカウント確認で、ログインできないメールアカウントがありました。"
         "障害のメールが届かないおそれがあります。\nアカウント1: 535 no\nアカウント3: "
         "接続できません"},
        {list, ""},
        {state, ""},
    };
    for (const Case& c : cases) {
        // Notices not built by Target have an empty line, so the kind's number is added to give a
        // failure something to be found by.
        SCOPED_TRACE(c.notice.line + " kind " + std::to_string(static_cast<int>(c.notice.kind)));
        EXPECT_EQ(NoticeBoxText(c.notice), c.box);
    }
}

// NoticeMail answers whether a kind is mailed at all and, if so, fills in the parts of the first
// body line. The prefix ends in the opening parenthesis and neither part holds the closing one:
// "Server Stop(" and "web01" are joined, and closed, by whoever writes the mail.
TEST(NoticeTexts, TheMailsFirstBodyLine) {
    CNotice certificate =
        Target(NoticeKind::kCertificateEnding, kPass, "HTTPS", "443", "web02/status");
    certificate.detail = "2024/01/08";
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    // The gap's sentence pads minutes and seconds to two digits but not the month, day or hour:
    // {2024, 1, 5, 9, 3, 7} reads 2024年1月5日 9:03:07. The log's stamp pads nothing, so the two
    // formats must not be swapped.
    gap.detail = GapNoticeText({2024, 1, 5, 9, 3, 7}, {2024, 1, 6, 10, 30, 0});
    EXPECT_EQ(gap.detail,
              "Tovrelの監視が、2024年1月5日 9:03:07から2024年1月6日 10:30:00まで"
              "止まっていました。");
    struct Case {
        CNotice notice;
        // When this is false the remaining expectations are placeholders; the loop goes on to the
        // next case without comparing them.
        bool mailed;
        std::string prefix, text;
        // True for the notices about a target and false for the gap, which concerns the watch
        // itself and has no target to describe.
        bool withContext;
    };
    CNotice delivery;
    delivery.kind = NoticeKind::kDeliveryFailed;
    const Case cases[] = {
        {Target(NoticeKind::kDown, kPass, "HTTP", "80", "web01"), true, "Server Stop(", "web01",
         true},
        {Target(NoticeKind::kBackUp, kUnattended, "HTTP", "80", "web01"), true, "Server Start(",
         "web01", true},
        {certificate, true, "Server Cert(", "web02/status 2024/01/08", true},
        {gap, true, "Tovrel Stop(", gap.detail, false},
        {Target(NoticeKind::kAnswered, kPass, "HTTP", "80", "web01"), false, "", "", false},
        {delivery, false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.notice.kind));
        // A fresh mail for each case, so that nothing filled in for one notice can satisfy the
        // checks of the next.
        CNoticeMail mail;
        ASSERT_EQ(NoticeMail(c.notice, mail), c.mailed);
        if (!c.mailed) continue;
        EXPECT_EQ(mail.bodyPrefix, c.prefix);
        EXPECT_EQ(mail.text, c.text);
        EXPECT_EQ(mail.withContext, c.withContext);
    }
}

// NoticeLogLines gives the words and the mark but no time, and may give no line, one, or several
// for a single notice.
TEST(NoticeTexts, TheLogLines) {
    const LocalTime when{2024, 1, 5, 9, 3, 7};
    // Turns a notice into the lines as the log would hold them. A free line is taken as it stands;
    // the others get the time and their mark from FormatResultLogLine, which writes 9:03:07 as
    // 9:3:7.
    const auto lines = [&](const CNotice& notice) {
        std::vector<std::string> written;
        for (const CNoticeLogLine& line : NoticeLogLines(notice))
            written.push_back(line.free ? line.text
                                        : FormatResultLogLine(line.mark, line.text, when));
        return written;
    };
    const CNotice down = Target(NoticeKind::kDown, kPass, "HTTPS", "443", "web02");
    EXPECT_EQ(lines(down),
              std::vector<std::string>{"2024年1月5日 9:3:7 [失敗] HTTPS　|　443ポート　|　web02"});
    EXPECT_EQ(lines(Target(NoticeKind::kAnswered, kPass, "PING", "", "h")),
              std::vector<std::string>{"2024年1月5日 9:3:7 [成功] PING　|　h"});
    EXPECT_EQ(lines(Target(NoticeKind::kBackUp, kUnattended, "TCP", "22", "h")),
              std::vector<std::string>{"2024年1月5日 9:3:7 [復旧] TCP　|　22ポート　|　h"});
    // The expiry date follows the target line after one space, so the line still begins like every
    // other line about that target.
    CNotice certificate = Target(NoticeKind::kCertificateEnding, kPass, "HTTPS", "443", "web02");
    certificate.detail = "2024/01/08";
    EXPECT_EQ(lines(certificate),
              std::vector<std::string>{
                  "2024年1月5日 9:3:7 [期限] HTTPS　|　443ポート　|　web02 2024/01/08"});
    // One line for each account, not one for the notice. As there is no target, a fixed heading
    // stands where the target line would be.
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    accounts.lines = {"a", "b"};
    EXPECT_EQ(lines(accounts),
              (std::vector<std::string>{"2024年1月5日 9:3:7 [失敗] メールアカウントの確認　|　a",
                                        "2024年1月5日 9:3:7 [失敗] メールアカウントの確認　|　b"}));
    CNotice delivery;
    delivery.kind = NoticeKind::kDeliveryFailed;
    // AccountName takes an index from zero and names from one, so 2 gives アカウント3.
    delivery.who = AccountName(2);
    delivery.detail =
        DeliveryFailureCause(SmtpOutcome::Refused, "535 5.7.3 Authentication unsuccessful");
    EXPECT_EQ(lines(delivery), std::vector<std::string>{
                                   "2024年1月5日 9:3:7 [未達] アカウント3 ログインが拒否されました"
                                   "（535 5.7.3 Authentication unsuccessful）"});
    // HTTP targets that cannot be examined leave no log line, while the watch state below, of the
    // same kind, does. Again "what" decides, not the kind.
    CNotice unexamined;
    unexamined.kind = NoticeKind::kUnexamined;
    unexamined.what = Unexamined::kHttpTargets;
    EXPECT_TRUE(lines(unexamined).empty());
    CNotice state;
    state.kind = NoticeKind::kUnexamined;
    state.what = Unexamined::kWatchState;
    EXPECT_EQ(lines(state),
              std::vector<std::string>{
                  "2024年1月5日 9:3:7 [確認不可] 無人の監視の記録（WatchState.txt）を書き込めない"
                  "ため、落ちている項目と監視が止まっていた時間を次の起動に引き継げません。"
                  "データフォルダに同じ名前のフォルダなどがないか確かめてください。"});
}

// A server's reply reaches a log line and a balloon only as one short line of text.
TEST(NoticeTexts, ADeliveryFailureSaysWhyInWordsAndKeepsTheReplyShortAndOnOneLine) {
    // Refused covers two wordings, chosen by the reply itself: 535 and HTTP 401 are told as a
    // refused login, while 550 and HTTP 500 are told as the server not accepting the mail. The
    // reply follows in full-width parentheses.
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::Refused, "550 5.7.1 relay denied"),
              "サーバーが受け付けませんでした（550 5.7.1 relay denied）");
    // With no reply to quote, the parentheses are left out too, rather than standing empty.
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::SignInNeeded, ""),
              "サインインを更新できませんでした。もう一度サインインしてください");
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::NoConnection, ""),
              "サーバーに接続できませんでした");
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::BadSender, ""),
              "送信元アドレスに使えない文字があるため送りませんでした");
    // Graph's answers: a refused token, another refusal, a way that broke off.
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::Refused, "HTTP 401 InvalidAuthenticationToken"),
              "ログインが拒否されました（HTTP 401 InvalidAuthenticationToken）");
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::Refused, "HTTP 500"),
              "サーバーが受け付けませんでした（HTTP 500）");
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::NoAnswer, "answer broken off or not HTTP"),
              "サーバーが応答しませんでした（answer broken off or not HTTP）");
    EXPECT_EQ(DeliveryFailureCause(SmtpOutcome::NoAnswer, ""), "サーバーが応答しませんでした");
    // The reply runs to 304 bytes before its line break. The whole cause, with its words and
    // parentheses, must stay under 240 bytes and hold no carriage return, line feed or escape
    // byte, since any of these would break the one-line log entry.
    const std::string hostile = "554 " + std::string(300, 'x') + "\r\nMAIL FROM:<evil>\x1b[2J";
    const std::string cause = DeliveryFailureCause(SmtpOutcome::Refused, hostile);
    EXPECT_EQ(cause.find_first_of("\r\n\x1b"), std::string::npos) << cause;
    EXPECT_LT(cause.size(), 240u);
    // A cut never splits a double-byte character: the reply's last whole one stays.
    std::string wide = "550 ";
    // Each character is two bytes, so the reply is 4 + 200 = 204 bytes long, enough to be cut.
    for (int i = 0; i < 100; ++i) wide += "\x82\xA0";  // "あ" a hundred times
    const std::string cut = DeliveryFailureCause(SmtpOutcome::Refused, wide);
    // The full-width parenthesis is itself two bytes, so adding 2 lands on the reply's first byte.
    // This arithmetic holds only while the texts are in a double-byte encoding such as Shift_JIS;
    // in UTF-8 the sign would take three.
    const size_t open = cut.find("（") + 2;
    const size_t close = cut.find("…");
    // Without the ellipsis there was no cut, and the length computed below would mean nothing.
    ASSERT_NE(close, std::string::npos);
    // Taking off the 4 single bytes of "550 " leaves only two-byte characters, so the rest must be
    // even. Twenty whole characters give 44 - 4 = 40; half of another would give 41.
    EXPECT_EQ((close - open - 4) % 2, 0u) << "a double-byte character cut in half";
}

// NoticeBalloon returns whether the notice has a balloon and fills in title and text. The checks
// of the form rfind(words, 0) == 0 ask only whether the text begins with those words, leaving its
// remainder free to change.
TEST(NoticeTexts, TheBalloonsTellADeliveryFailureAnUnreadableListAndAStateNotKept) {
    std::string title, text;
    CNotice delivery;
    delivery.kind = NoticeKind::kDeliveryFailed;
    delivery.who = "アカウント2";
    delivery.detail = "サーバーに接続できませんでした";
    ASSERT_TRUE(NoticeBalloon(delivery, title, text));
    EXPECT_EQ(title, "通知が届きませんでした");
    EXPECT_EQ(text.rfind("アカウント2：サーバーに接続できませんでした\n", 0), 0u) << text;
    CNotice list;
    list.kind = NoticeKind::kUnexamined;
    list.what = Unexamined::kTargetList;
    ASSERT_TRUE(NoticeBalloon(list, title, text));
    EXPECT_EQ(title, "監視リストを読めません");
    CNotice state;
    state.kind = NoticeKind::kUnexamined;
    state.what = Unexamined::kWatchState;
    ASSERT_TRUE(NoticeBalloon(state, title, text));
    EXPECT_EQ(title, "無人の監視の記録を残せません");
    EXPECT_EQ(text.rfind("無人の監視の記録（WatchState.txt）を書き込めないため、", 0), 0u) << text;
    // A down target has no balloon in this plain form; ReadableBalloon, tested further down, gives
    // it one.
    EXPECT_FALSE(NoticeBalloon(Target(NoticeKind::kDown, kPass, "HTTP", "80", "w"), title, text));
}

// The readable form: the subject names the state and the target, the text adds the target
// line, the time, the cause and what to do, line by line.
TEST(NoticeTexts, TheReadableSubjectsAndTexts) {
    // The readable form pads every part of the time, so this one reads 2027/01/03 09:05:07 in each
    // text below.
    const CMailTime at{2027, 1, 3, 9, 5, 7, 540};
    // A down notice with its cause, because the cause picks more than its own line: an untrusted
    // or expired certificate changes the subject's tag from 【停止】 to 【証明書エラー】, and the advice
    // changes with it.
    auto down = [&](const std::string& kind, const std::string& port, const std::string& address,
                    FailureCause cause) {
        CNotice notice = Target(NoticeKind::kDown, kPass, kind, port, address);
        notice.cause = cause;
        notice.foundAt = at;
        return notice;
    };
    CNotice back = Target(NoticeKind::kBackUp, kUnattended, "HTTP", "80", "127.0.0.1/down");
    back.foundAt = at;
    CNotice certificate = Target(NoticeKind::kCertificateEnding, kPass, "HTTPS", "443", "web02/");
    // The date appears twice in the readable form, in the subject and on the 期限 line.
    certificate.detail = "2027/01/10";
    certificate.foundAt = at;
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail =
        "Tovrelの監視が、2027年1月2日 8:00:00から2027年1月3日 9:00:00まで止まっていました。";
    gap.foundAt = at;
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    accounts.lines = {"アカウント1: 535 no"};
    accounts.foundAt = at;
    // Built from a target, so the text still opens with the target whose notice was lost, while
    // the subject and the advice name the account that failed.
    CNotice delivery = Target(NoticeKind::kDeliveryFailed, kPass, "TCP", "25", "mx");
    delivery.who = "アカウント2";
    delivery.detail = "サーバーに接続できませんでした";
    delivery.foundAt = at;
    // This notice is given no time found and no target, and its expected text has neither line;
    // the folder in the detail goes into the cause.
    CNotice ping;
    ping.kind = NoticeKind::kUnexamined;
    ping.what = Unexamined::kPingTargets;
    ping.detail = "C:\\Tools";
    const std::string line80 = "対象：HTTP　|　80ポート　|　127.0.0.1/down";
    struct Case {
        CNotice notice;
        std::string subject;
        std::vector<std::string> lines;  // after the subject's line
    };
    // The subject leaves out the port where it is the usual one for the kind, as with HTTP 80 and
    // HTTPS 443, and names it after the address otherwise, as with TCP 5432 and HTTPS 8443. PING
    // has none to name.
    const Case cases[] = {
        {down("HTTP", "80", "127.0.0.1/down", FailureCause::kTimedOut),
         "【停止】HTTP 127.0.0.1/down",
         {line80, "時刻：2027/01/03 09:05:07",
          "原因：時間内に応答がありませんでした（タイムアウト）",
          "対処：サーバーが動いているか、途中のネットワークやファイアウォールを確かめてください"
          "。"}},
        {down("TCP", "5432", "db01", FailureCause::kRefused),
         "【停止】TCP db01 5432ポート",
         {"対象：TCP　|　5432ポート　|　db01", "時刻：2027/01/03 09:05:07",
          "原因：接続を拒否されました（そのポートで待っているサーバーがありません）",
          "対処：サーバーのサービスが起動しているか、ポート番号が正しいかを確かめてください。"}},
        {down("HTTPS", "443", "localhost/", FailureCause::kCertificateUntrusted),
         "【証明書エラー】HTTPS localhost/",
         {"対象：HTTPS　|　443ポート　|　localhost/", "時刻：2027/01/03 09:05:07",
          "原因：サーバーの証明書を信頼できません（信頼された発行元の証明書ではありません）",
          "対処：サーバーは応答しています。証明書の発行元と中間証明書の設定を確かめてください。"}},
        {down("HTTPS", "8443", "h", FailureCause::kCertificateExpired),
         "【証明書エラー】HTTPS h 8443ポート",
         {"対象：HTTPS　|　8443ポート　|　h", "時刻：2027/01/03 09:05:07",
          "原因：サーバーの証明書の有効期限が切れています（または、まだ有効になっていません）",
          "対処：サーバーは応答しています。証明書を更新してください。"}},
        {down("PING", "", "127.0.0.9", FailureCause::kNoEchoReply),
         "【停止】PING 127.0.0.9",
         {"対象：PING　|　127.0.0.9", "時刻：2027/01/03 09:05:07",
          "原因：PINGの応答がありませんでした",
          "対処：機器の電源とネットワーク、PING（ICMP）が遮断されていないかを確かめてください。"}},
        {back,
         "【復旧】HTTP 127.0.0.1/down",
         {line80, "時刻：2027/01/03 09:05:07", "状況：再び応答するようになりました。",
          "対処：止まっていた間に影響がなかったか確かめてください。"}},
        {certificate,
         "【証明書】HTTPS web02/ 2027/01/10に期限切れ",
         {"対象：HTTPS　|　443ポート　|　web02/", "時刻：2027/01/03 09:05:07", "期限：2027/01/10",
          "対処：期限までに証明書を更新してください。"}},
        {gap,
         "【監視停止】Tovrelの監視が止まっていました",
         {"時刻：2027/01/03 09:05:07", "状況：" + gap.detail,
          "対処：その間に落ちたサーバーは知らされていません。パソコンの電源・スリープとTovrelが"
          "終了していなかったかを確かめてください。"}},
        {accounts,
         "【アカウント】ログインできないメールアカウントがあります",
         {"時刻：2027/01/03 09:05:07", "アカウント：アカウント1: 535 no",
          "対処：メールの設定（パスワード、サインイン）を確かめてください。"}},
        {delivery,
         "【未達】アカウント2から通知が届きませんでした",
         {"対象：TCP　|　25ポート　|　mx", "時刻：2027/01/03 09:05:07",
          "原因：サーバーに接続できませんでした",
          "対処：アカウント2の設定を確かめてください。詳しくはその日のログにあります。"}},
        {ping,
         "【確認不可】PINGの項目を確認できません",
         {"原因：Kestping.exeを起動できません（C:\\Tools）",
          "対処：Tovrel.exeと同じフォルダにKestping.exeを置いてください。"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadableNoticeSubject(c.notice), c.subject);
        // The full text is the subject followed by the lines, each led by \r\n, so nothing trails
        // the last one.
        std::string text = c.subject;
        for (const std::string& line : c.lines) text += "\r\n" + line;
        EXPECT_EQ(ReadableNoticeText(c.notice), text) << c.subject;
    }
}

// The causes are listed by hand, so a value added to FailureCause is covered only once it is added
// here as well.
TEST(NoticeTexts, EveryCauseHasWordsOfItsOwn) {
    const FailureCause causes[] = {
        FailureCause::kUnknown,
        FailureCause::kTimedOut,
        FailureCause::kRefused,
        FailureCause::kNameNotFound,
        FailureCause::kCertificateUntrusted,
        FailureCause::kCertificateExpired,
        FailureCause::kCertificateWrongName,
        FailureCause::kConnectionReset,
        FailureCause::kNoEchoReply,
        FailureCause::kHelperNotStarted,
    };
    std::vector<std::string> seen;
    for (FailureCause cause : causes) {
        const std::string words = CauseWords(cause);
        EXPECT_FALSE(words.empty());
        // Comparing with the words already seen meets each pair once, 45 comparisons for the ten
        // causes.
        for (const std::string& other : seen) EXPECT_NE(words, other);
        seen.push_back(words);
    }
}

// The readable mail keeps the body's first line as the mail always had it, for whatever reads
// it, and says the rest after it; what no mail tells has no readable mail either.
TEST(NoticeTexts, TheReadableMailKeepsTheFirstLineAndAddsTheRest) {
    CNotice certificate = Target(NoticeKind::kCertificateEnding, kPass, "HTTPS", "443", "web02/");
    certificate.detail = "2027/01/10";
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail = "Tovrelの監視が止まっていました。";
    CNotice back = Target(NoticeKind::kBackUp, kUnattended, "TCP", "25", "mx");
    struct Case {
        CNotice notice;
        std::string first;
    };
    // The first line is what NoticeMail's parts give once closed: "Server Cert(" and "web02/
    // 2027/01/10" become "Server Cert(web02/ 2027/01/10)".
    const Case cases[] = {
        {Target(NoticeKind::kDown, kPass, "HTTP", "80", "web01"), "Server Stop(web01)"},
        {back, "Server Start(mx)"},
        {certificate, "Server Cert(web02/ 2027/01/10)"},
        {gap, "Tovrel Stop(Tovrelの監視が止まっていました。)"},
    };
    for (const Case& c : cases) {
        CReadableMail mail;
        ASSERT_TRUE(ReadableNoticeMail(c.notice, mail)) << c.first;
        EXPECT_EQ(mail.subject, ReadableNoticeSubject(c.notice));
        ASSERT_FALSE(mail.bodyLines.empty());
        EXPECT_EQ(mail.bodyLines[0], c.first);
        std::string rest;
        for (size_t n = 1; n < mail.bodyLines.size(); ++n) rest += "\r\n" + mail.bodyLines[n];
        const std::string text = ReadableNoticeText(c.notice);
        // Cutting the text at its first \r\n drops the subject, so the mail's body must be the
        // readable text with only its first line exchanged. A text of one line would make substr
        // throw, which also fails the test.
        EXPECT_EQ(rest, text.substr(text.find("\r\n"))) << c.first;
    }
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    CReadableMail none;
    EXPECT_FALSE(ReadableNoticeMail(accounts, none));
}

// The readable box is the plain box with a cause line added after \n, so a change to NoticeBoxText
// shows in both.
TEST(NoticeTexts, TheReadableBoxAddsTheCauseOnALineOfItsOwn) {
    CNotice down = Target(NoticeKind::kDown, kPass, "HTTPS", "443", "localhost/");
    down.cause = FailureCause::kCertificateUntrusted;
    EXPECT_EQ(ReadableBoxText(down),
              NoticeBoxText(down) +
                  "\n原因：サーバーの証明書を信頼できません（信頼された発行元の証明書ではありませ"
                  "ん）");
    CNotice manual = Target(NoticeKind::kDown, kManual, "TCP", "5432", "db01");
    manual.cause = FailureCause::kTimedOut;
    // The added line follows the manual wording, port in front, just as it follows the pass's
    // wording above.
    EXPECT_EQ(ReadableBoxText(manual),
              "(5432ポート)db01のアドレスのサーバーは、落ちている可能性があります。\n"
              "原因：時間内に応答がありませんでした（タイムアウト）");
    // What has no cause, and what no box shows, stay as they were.
    const CNotice back = Target(NoticeKind::kBackUp, kPass, "HTTP", "80", "w");
    EXPECT_EQ(ReadableBoxText(back), NoticeBoxText(back));
    CNotice list;
    list.kind = NoticeKind::kUnexamined;
    list.what = Unexamined::kTargetList;
    // An empty box text must stay empty: a cause line alone would turn a notice without a box into
    // one that has it.
    EXPECT_EQ(ReadableBoxText(list), "");
}

// For a notice without balloon words of its own, the title is the readable subject and the text is
// the target line and the cause, parted by \n where the mail's text uses \r\n.
TEST(NoticeTexts, TheTraysBalloonOfEveryNoticeButAnAnswer) {
    std::string title, text;
    CNotice down = Target(NoticeKind::kDown, kPass, "HTTP", "8080", "web01");
    down.cause = FailureCause::kTimedOut;
    ASSERT_TRUE(ReadableBalloon(down, title, text));
    EXPECT_EQ(title, "【停止】HTTP web01 8080ポート");
    EXPECT_EQ(text.rfind("対象：HTTP　|　8080ポート　|　web01\n原因：時間内に", 0), 0u) << text;
    // A balloon of its own keeps its words.
    CNotice delivery;
    delivery.kind = NoticeKind::kDeliveryFailed;
    delivery.who = "アカウント2";
    delivery.detail = "x";
    ASSERT_TRUE(ReadableBalloon(delivery, title, text));
    EXPECT_EQ(title, "通知が届きませんでした");
    // An answer is the one kind refused here, and the false return is what tells the caller to
    // show nothing.
    EXPECT_FALSE(
        ReadableBalloon(Target(NoticeKind::kAnswered, kPass, "HTTP", "80", "w"), title, text));
}

TEST(NoticeTexts, TheReadableTrialMailSaysPlainlyThatItIsATest) {
    const CReadableMail mail = ReadableTrialMail({2027, 1, 3, 9, 5, 7, 540});
    EXPECT_EQ(mail.subject, "【テスト】Tovrel テスト送信");
    ASSERT_FALSE(mail.bodyLines.empty());
    // The first line must say that this is a test, since that is where a real mail names the
    // stopped server.
    EXPECT_EQ(mail.bodyLines[0],
              "これはTovrelのテスト送信です。サーバーが止まったのではありません。");
    // The time must be there in full, but its place among the lines is left open.
    EXPECT_THAT(mail.bodyLines, ::testing::Contains("時刻：2027/01/03 09:05:07"));
    // "Server Stop(" opens the body of a down target's mail, so a trial mail holding it on any
    // line could be taken for a real stop.
    for (const std::string& line : mail.bodyLines)
        EXPECT_EQ(line.find("Server Stop("), std::string::npos) << line;
}

}  // namespace
