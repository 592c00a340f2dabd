/*
 * Turns a notice into the words of a box, a mail, a log line or a balloon, working from its
 * arguments alone and keeping no state. NoticeBoxText, NoticeMail, NoticeLogLines and
 * NoticeBalloon give the plain forms, where an empty result or false means that the notice has
 * nothing for that channel. ReadableBoxText, ReadableNoticeMail and ReadableBalloon ask the plain
 * function first, then add the cause or use the labelled lines of ReadableLines. That list starts
 * with the subject, and its callers rely on it.
 */
#include "notify/NoticeTexts.h"

#include "notify/AlertRules.h"

#include <cstdio>

// Starts with a particle, so it has to follow a name directly: NoticeBoxText puts the target text,
// or for a manual check the address, in front of it.
const char kServerMayBeDown[] = "のアドレスのサーバーは、落ちている可能性があります。";
const char kCannotProbeMessage[] =
    "HTTPとHTTPSの項目を確認できません（確認用のTovrel.exeを起動できないか、"
    "HTTPの通信を始められません）。\n"
    "ソフトを一度、終了し、再度、起動してください。";
const char kCannotConnectMessage[] =
    "TCPの項目を確認できません（通信を始められません）。\n"
    "ソフトを一度、終了し、再度、起動してください。";
const char kGapBodyPrefix[] = "Tovrel Stop(";
const char kSummaryBodyPrefix[] = "Servers Stop(";
const char kUnstableBodyPrefix[] = "Server Unstable(";

namespace {

const char kTargetListUnreadable[] =
    "監視リスト（URL.TXT）を読めなかったため、この回の監視をしていません。"
    "ほかのプログラムがファイルを開いたままにしていないか確かめてください。";
const char kWatchStateUnkept[] =
    "無人の監視の記録（WatchState.txt）を書き込めないため、落ちている項目と監視が止まっていた"
    "時間を次の起動に引き継げません。データフォルダに同じ名前のフォルダなどがないか確かめてください"
    "。";
const char kHistoryMovedAside[] =
    "監視の履歴（History.db）が壊れていたため、次の名前に移して新しい履歴を作りました：";
const char kHistoryNotWritten[] =
    "監視の結果を履歴（History.db）に書き込めません（ディスクがいっぱいか、書き込めない場所です）"
    "。監視は続けています。データフォルダの空きと書き込みの権限を確かめてください。";
const char kMetricsFileNotWritten[] =
    "Prometheus 用のファイル（MetricsFile）を書き込めません。フォルダがあるか、書き込めるかを確か"
    "めてください：";

// The history's and the metrics file's troubles, as the log and the balloon say them.
std::string RecordingTroubleText(const CNotice& notice) {
    switch (notice.what) {
    case Unexamined::kHistoryMovedAside:
        return kHistoryMovedAside + notice.detail;
    case Unexamined::kHistoryNotWritten:
        return kHistoryNotWritten;
    case Unexamined::kMetricsFile:
        return kMetricsFileNotWritten + notice.detail;
    // Empty stands for "none of these three". NoticeLogLines and NoticeBalloon test for it, so a
    // further recording trouble needs a case here before either of them tells it.
    default:
        return std::string();
    }
}

const char kCutShortPrefix[] = "監視が途中でエラーのため止まり、残りの項目を確認していません：";
const char kCutShortAdvice[] = "次の回はまた最初から確認します。";
const char kAccountCheckLinePrefix[] = "メールアカウントの確認　|　";

// A reply line as a log line or balloon may carry it: no control bytes, and short.
std::string Shortened(const std::string& text, size_t limit) {
    std::string shown;
    for (char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
        // less than 0x20 and take the Japanese text with them. Trail bytes of code page 932 start
        // at 0x40 and never are 0x7F, so the filter splits no character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        shown += c;
    }
    if (shown.size() <= limit) return shown;
    // Cut before a lead byte of code page 932 whose trail byte would fall off.
    size_t cut = 0;
    // Steps by whole characters and keeps in `cut` the end of the last one that fits. With limit
    // 160 and a two-byte character starting at 159, 159 + 2 exceeds 160, so the loop stops and 159
    // bytes stay.
    for (size_t at = 0; at < limit;) {
        const unsigned char b = static_cast<unsigned char>(shown[at]);
        // Bytes 0xA1 to 0xDF are half-width katakana of one byte each, which is why the lead bytes
        // come in two ranges.
        const size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (at + width > limit) break;
        at += width;
        cut = at;
    }
    // The limit counts the bytes kept from the text; the ellipsis comes on top of it.
    return shown.substr(0, cut) + "…";
}

}  // namespace

std::string KestpingNotStartedMessage(const std::string& folder) {
    return "Kestping.exeを起動できないため、PINGの項目は確認できません。\n"
           "Tovrel.exeと同じフォルダ（" +
           folder + "）にKestping.exeを置いてください。";
}

std::string AccountCheckFailureText(const std::vector<std::string>& lines) {
    std::string text =
        "毎日のアカウント確認で、ログインできないメールアカウントがありました。"
        "障害のメールが届かないおそれがあります。";
    for (const std::string& line : lines) text += "\n" + line;
    return text;
}

// Only minutes and seconds are padded: 9:05:00 on 3 January 2027 is written as 2027年1月3日 9:05:00.
std::string GapNoticeText(const LocalTime& from, const LocalTime& to) {
    auto written = [](const LocalTime& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%d年%d月%d日 %d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        return std::string(text);
    };
    return "Tovrelの監視が、" + written(from) + "から" + written(to) + "まで止まっていました。";
}

// The mail names the bare address, while CertificateLogText names the target's line as listed.
std::string CertificateMailText(const std::string& address, const std::string& date) {
    return address + " " + date;
}

std::string CertificateLogText(const std::string& line, const std::string& date) {
    return line + " " + date;
}

std::string SummaryLine(const CNotice& down) {
    std::string line = down.targetText + "　" + CauseWords(down.cause);
    // A target with children gets only their number here, not their names: two children add "ほか 2
    // 件も応答しません" after the cause.
    if (!down.lines.empty()) line += "　" + ChildrenHeading(down.lines.size());
    return line;
}

std::string SummaryChildLine(const std::string& childTargetText) {
    return "　　└ " + childTargetText;
}

// Seconds are cut down to whole minutes, and a negative span, as after a clock set back, counts as
// 0. 5400 seconds are 90 minutes and give "1時間30分"; 59 seconds give "0分".
std::string DownForText(int64_t seconds) {
    const int64_t minutes = seconds < 0 ? 0 : seconds / 60;
    const int64_t days = minutes / 1440, hours = minutes / 60 % 24, rest = minutes % 60;
    std::string text;
    if (days > 0) text += std::to_string(days) + "日";
    if (hours > 0) text += std::to_string(hours) + "時間";
    // Minutes are dropped once a day is reached: 90060 seconds are 1501 minutes and give "1日1時間",
    // without the last minute. Below a day they are left out only when they are 0 beside an hour,
    // so the result is never empty: 3600 gives "1時間".
    if (days == 0 && (rest > 0 || hours == 0)) text += std::to_string(rest) + "分";
    return text;
}

std::string ChildrenHeading(size_t count) {
    return "ほか " + std::to_string(count) + " 件も応答しません";
}

// `endMinutes` counts from midnight: 1410 / 60 is 23 and 1410 % 60 is 30, which gives "23:30".
std::string MaintenanceTipText(int endMinutes) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", endMinutes / 60, endMinutes % 60);
    return std::string("メンテナンス中（～") + clock + "）";
}

namespace {

// Has no subject of its own: the box puts the target's name before it, and the mail carries it as
// an extra line below the address.
std::string ReminderWords(const CNotice& notice) {
    return DownForText(notice.downFor) + "前から応答しません（再通知 " +
           std::to_string(notice.count) + " 回目）。";
}

// Both pass counts come from the constants of AlertRules.h, so the sentence follows the rule when
// they change.
std::string UnstableWords(const CNotice& notice) {
    return "直近" + std::to_string(kFlapPasses) + "回の監視で状態が " +
           std::to_string(notice.count) + " 回変わりました。" + std::to_string(kSteadyPasses) +
           "回続けて同じ状態になるまで、このサーバーのことは知らせません。";
}

// Without children the text comes back as it was; otherwise a heading with their number and one
// line for each child follow.
std::string WithChildren(std::string text, const CNotice& notice) {
    if (notice.lines.empty()) return text;
    text += "\n" + ChildrenHeading(notice.lines.size()) + "：";
    for (const std::string& child : notice.lines) text += "\n" + child;
    return text;
}

}  // namespace

// An empty result means that the notice has no box text. ReadableBoxText keeps such a result
// empty, so a new kind that needs a box must return words here.
std::string NoticeBoxText(const CNotice& notice) {
    const bool manual = notice.occasion == NoticeOccasion::kManualCheck;
    switch (notice.kind) {
    case NoticeKind::kReminder:
        return notice.targetText + "のサーバーは、" + ReminderWords(notice);
    case NoticeKind::kSummary: {
        std::string text = std::to_string(notice.count) + "件のサーバーが応答しません。";
        for (const std::string& line : notice.lines) text += "\n" + line;
        return text;
    }
    case NoticeKind::kUnstable:
        return notice.targetText + "のサーバーは、状態が安定しません。" + UnstableWords(notice);
    case NoticeKind::kDown:
        // Only this branch lists the children; the two manual texts below name the checked target
        // alone.
        if (!manual) return WithChildren(notice.targetText + kServerMayBeDown, notice);
        // Kestping.exe's manual box has always named the host alone.
        if (notice.kindText == "PING") return notice.address + kServerMayBeDown;
        return "(" + notice.portText + "ポート)" + notice.address + kServerMayBeDown;
    case NoticeKind::kAnswered:
        // A success outside the manual check has no box text, or each pass would have one for
        // every target that answers.
        return manual ? notice.targetText + "のサーバーへの接続は、成功しました。" : std::string();
    case NoticeKind::kBackUp:
        return notice.targetText + "のサーバーは、復旧しました。";
    case NoticeKind::kCertificateEnding:
        return notice.targetText + "の証明書は、" + notice.detail + " に期限が切れます。";
    case NoticeKind::kAccountCheckFailed:
        return AccountCheckFailureText(notice.lines);
    case NoticeKind::kUnexamined:
        switch (notice.what) {
        case Unexamined::kHttpTargets:
            return kCannotProbeMessage;
        case Unexamined::kPingTargets:
            return KestpingNotStartedMessage(notice.detail);
        case Unexamined::kTcpTargets:
            return kCannotConnectMessage;
        case Unexamined::kTargetList:
        case Unexamined::kWatchState:
        case Unexamined::kCutShort:
        case Unexamined::kHistoryMovedAside:
        case Unexamined::kHistoryNotWritten:
        case Unexamined::kMetricsFile:
            return std::string();  // told in the log and the tray: no box waits for it
        }
        // Reached only by a value outside the enumeration, as each case above returns.
        return std::string();
    case NoticeKind::kWatchGap:
    case NoticeKind::kDeliveryFailed:
        return std::string();
    }
    return std::string();
}

// Gives notices that are about the same thing the same key. The prefixes keep different news on
// one target apart, so a reminder does not share the key of the first failure. The summary and the
// account check have one fixed key each, whatever targets or accounts they list.
std::string NoticeBoxKey(const CNotice& notice) {
    switch (notice.kind) {
    case NoticeKind::kBackUp:
        // A key of its own: a failure box still open must not swallow the news that the
        // target is back, which its mail and log line already tell.
        return "back " + notice.line;
    case NoticeKind::kCertificateEnding:
        return "cert " + notice.line;
    case NoticeKind::kAccountCheckFailed:
        return "account check";
    case NoticeKind::kSummary:
        return "summary";
    case NoticeKind::kReminder:
        return "reminder " + notice.line;
    case NoticeKind::kUnstable:
        return "unstable " + notice.line;
    // The enumerator's number is part of the key, so trouble with PING targets ("unexamined 1")
    // and with TCP targets ("unexamined 2") are kept apart.
    case NoticeKind::kUnexamined:
        return "unexamined " + std::to_string(static_cast<int>(notice.what));
    // kDown and kAnswered share the bare line as their key, so a manual check's failure and
    // success on one target count as the same box.
    default:
        return notice.line;
    }
}

// On false `mail` is left untouched, and CMailChannel::Tell sends nothing. That holds for a failed
// account check, a failed delivery, targets that cannot be examined and a plain answer.
bool NoticeMail(const CNotice& notice, CNoticeMail& mail) {
    switch (notice.kind) {
    case NoticeKind::kDown:
        // The assignment replaces the whole mail, so it has to come before moreLines is filled;
        // after it, the added lines would be lost.
        mail = {kFailureBodyPrefix, notice.address, true};
        if (!notice.lines.empty()) {
            mail.moreLines.push_back(ChildrenHeading(notice.lines.size()) + "：");
            mail.moreLines.insert(mail.moreLines.end(), notice.lines.begin(), notice.lines.end());
        }
        return true;
    case NoticeKind::kReminder:
        mail = {kFailureBodyPrefix, notice.address, true};
        mail.moreLines.push_back(ReminderWords(notice));
        return true;
    case NoticeKind::kSummary:
        mail = {kSummaryBodyPrefix, std::to_string(notice.count) + "件", true};
        // A summary stands for many targets and has no single listed line to show; its targets
        // travel in moreLines instead.
        mail.withTargetLine = false;
        mail.moreLines = notice.lines;
        return true;
    case NoticeKind::kUnstable:
        mail = {kUnstableBodyPrefix, notice.address, true};
        mail.moreLines.push_back(UnstableWords(notice));
        return true;
    case NoticeKind::kBackUp:
        mail = {kRecoveryBodyPrefix, notice.address, true};
        return true;
    case NoticeKind::kCertificateEnding:
        mail = {kCertificateBodyPrefix, CertificateMailText(notice.address, notice.detail), true};
        return true;
    case NoticeKind::kWatchGap:
        mail = {kGapBodyPrefix, notice.detail, false};
        return true;
    default:
        return false;
    }
}

// Each entry is the free flag, the mark and the text. An empty list makes CLogChannel::Tell return
// without writing.
std::vector<CNoticeLogLine> NoticeLogLines(const CNotice& notice) {
    switch (notice.kind) {
    case NoticeKind::kDown:
        // Children in notice.lines are not logged from here, only the target's own line.
        return {{false, LogMark::kFailed, notice.line}};
    case NoticeKind::kAnswered:
        return {{false, LogMark::kSucceeded, notice.line}};
    case NoticeKind::kBackUp:
        return {{false, LogMark::kRecovered, notice.line}};
    case NoticeKind::kCertificateEnding:
        return {
            {false, LogMark::kCertificateExpiring, CertificateLogText(notice.line, notice.detail)}};
    case NoticeKind::kWatchGap:
        // The line is free, so CLogChannel writes the gap's text without passing on a mark;
        // kFailed only fills the field.
        return {{true, LogMark::kFailed, notice.detail}};
    case NoticeKind::kAccountCheckFailed: {
        std::vector<CNoticeLogLine> lines;
        // One log line for each failed account, each with the prefix, so that every line can be
        // understood by itself.
        for (const std::string& line : notice.lines)
            lines.push_back({false, LogMark::kFailed, kAccountCheckLinePrefix + line});
        return lines;
    }
    case NoticeKind::kDeliveryFailed:
        return {{false, LogMark::kUndelivered, notice.who + " " + notice.detail}};
    case NoticeKind::kUnexamined:
        if (notice.what == Unexamined::kTargetList)
            return {{false, LogMark::kUnexamined, kTargetListUnreadable}};
        if (notice.what == Unexamined::kWatchState)
            return {{false, LogMark::kUnexamined, kWatchStateUnkept}};
        if (notice.what == Unexamined::kCutShort)
            return {{false, LogMark::kUnexamined, kCutShortPrefix + notice.detail}};
        // Comes after the tests for the list, the state file and the cut-short pass, and takes the
        // two history troubles and the metrics file. What is left, the HTTP, PING and TCP targets,
        // has no log line.
        if (!RecordingTroubleText(notice).empty())
            return {{false, LogMark::kUnexamined, RecordingTroubleText(notice)}};
        return {};
    case NoticeKind::kReminder:
    case NoticeKind::kSummary:
    case NoticeKind::kUnstable:
        // The day's log has its one line per target and pass already.
        return {};
    }
    return {};
}

// On false neither `title` nor `text` has been touched, which lets ReadableBalloon call this first
// and then fill them itself.
bool NoticeBalloon(const CNotice& notice, std::string& title, std::string& text) {
    if (notice.kind == NoticeKind::kDeliveryFailed) {
        title = "通知が届きませんでした";
        text = notice.who + "：" + notice.detail +
               "\nメールの設定を確かめてください。詳しくはその日のログにあります。";
        return true;
    }
    // For kUnexamined the kind alone is not enough: HTTP, PING and TCP targets pass all these
    // tests and end in false.
    if (notice.kind == NoticeKind::kUnexamined && notice.what == Unexamined::kTargetList) {
        title = "監視リストを読めません";
        text = kTargetListUnreadable;
        return true;
    }
    if (notice.kind == NoticeKind::kUnexamined && notice.what == Unexamined::kWatchState) {
        title = "無人の監視の記録を残せません";
        text = kWatchStateUnkept;
        return true;
    }
    if (notice.kind == NoticeKind::kUnexamined && notice.what == Unexamined::kCutShort) {
        title = "監視が途中で止まりました";
        text = kCutShortPrefix + notice.detail + "\n" + kCutShortAdvice;
        return true;
    }
    if (notice.kind == NoticeKind::kUnexamined && !RecordingTroubleText(notice).empty()) {
        title = notice.what == Unexamined::kMetricsFile ? "Prometheus 用のファイルを書けません"
                                                        : "監視の履歴に問題があります";
        text = RecordingTroubleText(notice);
        return true;
    }
    return false;
}

// `index` counts from 0 and the name from 1: index 1 gives "アカウント2".
std::string AccountName(int index) { return "アカウント" + std::to_string(index + 1); }

std::string DeliveryFailureCause(SmtpOutcome outcome, const std::string& reply) {
    // The server's own reply is quoted only when there is one, so that no empty brackets stand
    // behind the words.
    const std::string said = reply.empty() ? std::string() : "（" + Shortened(reply, 160) + "）";
    switch (outcome) {
    // CMailChannel asks only about deliveries that failed, so even this outcome is worded as a
    // failure.
    case SmtpOutcome::Accepted:
        return "送信できませんでした" + said;
    // With position 0, rfind matches only at the start of the reply: "535 5.7.8" counts as a
    // refused login, while "550 5.3.5" does not, although 53 can be read further on.
    case SmtpOutcome::Refused:
        // 530, 534 and 535 are the refusals of a login (RFC 4954).
        // 401 is Graph's refusal of the token.
        if (reply.rfind("53", 0) == 0 || reply.rfind("HTTP 401", 0) == 0)
            return "ログインが拒否されました" + said;
        return "サーバーが受け付けませんでした" + said;
    case SmtpOutcome::NotSent:
        return "設定の値が長すぎるか、使えない文字を含んでいるため送りませんでした";
    case SmtpOutcome::NoLogin:
        return "アカウント名かパスワードが空です";
    case SmtpOutcome::NoConnection:
        return "サーバーに接続できませんでした";
    case SmtpOutcome::NoAnswer:
        return "サーバーが応答しませんでした" + said;
    case SmtpOutcome::Untrusted:
        return "サーバーの証明書を信頼できませんでした";
    case SmtpOutcome::TlsFailed:
        return "暗号化通信（TLS）を始められませんでした";
    case SmtpOutcome::NeedsTls:
        return "サインインの方式は暗号化通信（TLS）のポートでしか使えません";
    case SmtpOutcome::SignInNeeded:
        return "サインインを更新できませんでした。もう一度サインインしてください";
    case SmtpOutcome::BadSender:
        return "送信元アドレスに使えない文字があるため送りませんでした";
    }
    // For an outcome without a case above: general words, with the reply when there is one.
    return "送信できませんでした" + said;
}

namespace {

// The target as a subject names it: kind and address, and the port where it is not the kind's
// own ("TCP db01 5432ポート", "HTTPS web01 8443ポート").
std::string ReadableTarget(const CNotice& notice) {
    // Without a kind the address stands alone, which avoids a leading blank.
    std::string target =
        notice.kindText.empty() ? notice.address : notice.kindText + " " + notice.address;
    // TCP has no port of its own, so its port is shown whatever the number, 80 and 443 included;
    // HTTPS on port 80 shows it too.
    const bool defaultPort = (notice.kindText == "HTTP" && notice.portText == "80") ||
                             (notice.kindText == "HTTPS" && notice.portText == "443");
    if (notice.kindText != "PING" && !notice.portText.empty() && !defaultPort)
        target += " " + notice.portText + "ポート";
    return target;
}

// These are the causes where the server did answer; the subject then speaks of a certificate error
// and not of a stop.
bool IsCertificateCause(FailureCause cause) {
    return cause == FailureCause::kCertificateUntrusted ||
           cause == FailureCause::kCertificateExpired ||
           cause == FailureCause::kCertificateWrongName;
}

// What to do about a target that did not answer for `cause`.
const char* DownAdvice(FailureCause cause) {
    switch (cause) {
    case FailureCause::kTimedOut:
        return "サーバーが動いているか、途中のネットワークやファイアウォールを確かめてください。";
    case FailureCause::kRefused:
        return "サーバーのサービスが起動しているか、ポート番号が正しいかを確かめてください。";
    case FailureCause::kNameNotFound:
        return "名前の綴りと、DNSの設定を確かめてください。";
    case FailureCause::kCertificateUntrusted:
        return "サーバーは応答しています。証明書の発行元と中間証明書の設定を確かめてください。";
    case FailureCause::kCertificateExpired:
        return "サーバーは応答しています。証明書を更新してください。";
    case FailureCause::kCertificateWrongName:
        return "サーバーは応答しています。証明書の名前と監視しているアドレスが合っているか確かめて"
               "ください。";
    case FailureCause::kConnectionReset:
        return "サーバーのサービスの状態とログを確かめてください。";
    case FailureCause::kNoEchoReply:
        return "機器の電源とネットワーク、PING（ICMP）が遮断されていないかを確かめてください。";
    case FailureCause::kHelperNotStarted:
        return "Tovrelを一度、終了し、再度、起動してください。";
    // Leaves the switch for the general advice below, as does a value outside the enumeration.
    // With no default label, compilers that check enumerations can warn when a new cause has no
    // case.
    case FailureCause::kUnknown:
        break;
    }
    return "サーバーとネットワークの状態を確かめてください。";
}

// What cannot be examined, as a subject names it.
const char* UnexaminedWhat(Unexamined what) {
    switch (what) {
    case Unexamined::kHttpTargets:
        return "HTTPとHTTPSの項目";
    case Unexamined::kPingTargets:
        return "PINGの項目";
    case Unexamined::kTcpTargets:
        return "TCPの項目";
    case Unexamined::kTargetList:
        return "監視リスト（URL.TXT）";
    case Unexamined::kWatchState:
        return "無人の監視の記録（WatchState.txt）";
    case Unexamined::kCutShort:
        return "監視の残りの項目";
    }
    return "監視の項目";
}

// The cause's line of an unexamined notice: its message on one line.
std::string OneLine(std::string text) {
    // Replaces byte for byte, so the length stays and "\r\n" becomes two blanks. No trail byte of
    // code page 932 is below 0x40, so no character is damaged.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string UnexaminedCause(const CNotice& notice) {
    switch (notice.what) {
    case Unexamined::kHttpTargets:
        return "確認用のTovrel.exeを起動できないか、HTTPの通信を始められません";
    case Unexamined::kPingTargets:
        // For this case the detail is the folder where Kestping.exe was looked for.
        return "Kestping.exeを起動できません（" + notice.detail + "）";
    case Unexamined::kTcpTargets:
        return "TCPの通信を始められません";
    case Unexamined::kTargetList:
        return "ファイルを読めませんでした（ほかのプログラムが開いたままにしている可能性があります"
               "）";
    case Unexamined::kWatchState:
        return "ファイルを書き込めませんでした";
    case Unexamined::kCutShort:
        return "監視が途中でエラーのため止まりました（" + notice.detail + "）";
    }
    return CauseWords(FailureCause::kUnknown);
}

std::string UnexaminedAdvice(const CNotice& notice) {
    switch (notice.what) {
    case Unexamined::kHttpTargets:
    case Unexamined::kTcpTargets:
        return "ソフトを一度、終了し、再度、起動してください。";
    case Unexamined::kPingTargets:
        return "Tovrel.exeと同じフォルダにKestping.exeを置いてください。";
    case Unexamined::kTargetList:
        return "ほかのプログラムがファイルを開いたままにしていないか確かめてください。";
    case Unexamined::kWatchState:
        return "データフォルダに同じ名前のフォルダなどがないか確かめてください。";
    case Unexamined::kCutShort:
        return kCutShortAdvice;
    }
    return "ソフトを一度、終了し、再度、起動してください。";
}

// A year of 1970 or earlier counts as no moment at all; ReadableLines then leaves out its time
// line instead of showing a meaningless date.
bool HasTime(const CMailTime& time) { return time.year > 1970; }

// The first element is always the subject, so the list is never empty. ReadableBalloon takes it as
// the title and ReadableNoticeMail skips it with begin() + 1; putting a line before it would break
// both.
std::vector<std::string> ReadableLines(const CNotice& notice) {
    std::vector<std::string> lines{ReadableNoticeSubject(notice)};
    // This and `time` append to `lines` when they are called, so the order of the calls in each
    // case is the order of the lines. A notice without a listed line gets no target line.
    const auto target = [&] {
        if (!notice.line.empty()) lines.push_back("対象：" + notice.line);
    };
    const auto time = [&] {
        if (HasTime(notice.foundAt)) lines.push_back("時刻：" + FailureTimeText(notice.foundAt));
    };
    switch (notice.kind) {
    case NoticeKind::kDown:
        target();
        time();
        lines.push_back("原因：" + CauseWords(notice.cause));
        lines.push_back(std::string("対処：") + DownAdvice(notice.cause));
        break;
    case NoticeKind::kBackUp:
        target();
        time();
        lines.push_back("状況：再び応答するようになりました。");
        lines.push_back("対処：止まっていた間に影響がなかったか確かめてください。");
        break;
    case NoticeKind::kCertificateEnding:
        target();
        time();
        lines.push_back("期限：" + notice.detail);
        lines.push_back("対処：期限までに証明書を更新してください。");
        break;
    case NoticeKind::kWatchGap:
        time();
        // The detail may hold line breaks; OneLine keeps it to one entry, so that its label covers
        // all of it.
        lines.push_back("状況：" + OneLine(notice.detail));
        lines.push_back(
            "対処：その間に落ちたサーバーは知らされていません。パソコンの電源・スリープと"
            "Tovrelが終了していなかったかを確かめてください。");
        break;
    case NoticeKind::kAccountCheckFailed:
        time();
        for (const std::string& line : notice.lines)
            lines.push_back("アカウント：" + OneLine(line));
        lines.push_back("対処：メールの設定（パスワード、サインイン）を確かめてください。");
        break;
    case NoticeKind::kDeliveryFailed:
        target();
        time();
        lines.push_back("原因：" + OneLine(notice.detail));
        lines.push_back("対処：" + notice.who +
                        "の設定を確かめてください。詳しくはその日のログにあります。");
        break;
    case NoticeKind::kUnexamined:
        time();
        lines.push_back("原因：" + UnexaminedCause(notice));
        lines.push_back("対処：" + UnexaminedAdvice(notice));
        break;
    case NoticeKind::kAnswered:
        target();
        time();
        lines.push_back("状況：応答がありました。");
        break;
    case NoticeKind::kReminder:
        target();
        time();
        // The same sentence as ReminderWords with a label in front, so a change of wording belongs
        // in both places.
        lines.push_back("状況：" + DownForText(notice.downFor) + "前から応答しません（再通知 " +
                        std::to_string(notice.count) + " 回目）。");
        lines.push_back("原因：" + CauseWords(notice.cause));
        lines.push_back(std::string("対処：") + DownAdvice(notice.cause));
        break;
    case NoticeKind::kSummary:
        time();
        // Each entry already holds a target and its cause, so the summary needs no cause line of
        // its own.
        for (const std::string& line : notice.lines) lines.push_back("対象：" + line);
        lines.push_back(
            "対処：まとめて止まっています。ネットワーク機器や回線を先に確かめてください。");
        break;
    case NoticeKind::kUnstable:
        target();
        time();
        lines.push_back("状況：直近" + std::to_string(kFlapPasses) + "回の監視で状態が " +
                        std::to_string(notice.count) + " 回変わりました。");
        lines.push_back("対処：回線や負荷を確かめてください。" + std::to_string(kSteadyPasses) +
                        "回続けて同じ状態になるまで、このサーバーのことは知らせません。");
        break;
    }
    // Placed after the switch, so the children follow the advice for the target itself: two
    // children add three lines, the heading and one each. The test for kDown keeps out the summary
    // and the account check, which use `lines` for something else.
    if (notice.kind == NoticeKind::kDown && !notice.lines.empty()) {
        lines.push_back(ChildrenHeading(notice.lines.size()) + "：");
        for (const std::string& child : notice.lines) lines.push_back("対象：" + child);
    }
    return lines;
}

}  // namespace

std::string CauseWords(FailureCause cause) {
    switch (cause) {
    case FailureCause::kTimedOut:
        return "時間内に応答がありませんでした（タイムアウト）";
    case FailureCause::kRefused:
        return "接続を拒否されました（そのポートで待っているサーバーがありません）";
    case FailureCause::kNameNotFound:
        return "名前が見つかりませんでした（DNSで解決できません）";
    case FailureCause::kCertificateUntrusted:
        return "サーバーの証明書を信頼できません（信頼された発行元の証明書ではありません）";
    case FailureCause::kCertificateExpired:
        return "サーバーの証明書の有効期限が切れています（または、まだ有効になっていません）";
    case FailureCause::kCertificateWrongName:
        return "サーバーの証明書が別の名前のものです";
    case FailureCause::kConnectionReset:
        return "応答の前に接続が切られました";
    case FailureCause::kNoEchoReply:
        return "PINGの応答がありませんでした";
    case FailureCause::kHelperNotStarted:
        return "確認用のプログラムを起動できませんでした";
    case FailureCause::kUnknown:
        // The fallback stands after the switch, so CauseWords gives words for every value and its
        // callers need not test for an empty result.
        break;
    }
    return "応答がありませんでした（原因は分かりません）";
}

std::string ReadableNoticeSubject(const CNotice& notice) {
    switch (notice.kind) {
    case NoticeKind::kDown:
        // A server that answers with a certificate that cannot be trusted is not down.
        if (IsCertificateCause(notice.cause)) return "【証明書エラー】" + ReadableTarget(notice);
        return "【停止】" + ReadableTarget(notice);
    case NoticeKind::kBackUp:
        return "【復旧】" + ReadableTarget(notice);
    case NoticeKind::kCertificateEnding:
        return "【証明書】" + ReadableTarget(notice) + " " + notice.detail + "に期限切れ";
    case NoticeKind::kWatchGap:
        return "【監視停止】Tovrelの監視が止まっていました";
    case NoticeKind::kAccountCheckFailed:
        return "【アカウント】ログインできないメールアカウントがあります";
    case NoticeKind::kDeliveryFailed:
        return "【未達】" + notice.who + "から通知が届きませんでした";
    case NoticeKind::kUnexamined:
        return std::string("【確認不可】") + UnexaminedWhat(notice.what) + "を確認できません";
    case NoticeKind::kAnswered:
        return "【正常】" + ReadableTarget(notice);
    case NoticeKind::kReminder:
        // With downFor 5400 a TCP target reads "【停止中】TCP db01 5432ポート 1時間30分前から".
        return "【停止中】" + ReadableTarget(notice) + " " + DownForText(notice.downFor) + "前から";
    case NoticeKind::kSummary:
        return "【停止】" + std::to_string(notice.count) + "件のサーバーが応答しません";
    case NoticeKind::kUnstable:
        return "【不安定】" + ReadableTarget(notice);
    }
    // Every kind of the enumeration has returned by here; only a value outside it gets this
    // subject.
    return "【通知】" + ReadableTarget(notice);
}

std::string ReadableNoticeText(const CNotice& notice) {
    std::string text;
    // The subject is never empty, so the test on `text` holds back the line break only before the
    // first line.
    for (const std::string& line : ReadableLines(notice)) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

bool ReadableNoticeMail(const CNotice& notice, CReadableMail& mail) {
    CNoticeMail plain;
    // Which notices are mailed is decided by NoticeMail alone, so both forms of the mail go out
    // for the same kinds.
    if (!NoticeMail(notice, plain)) return false;
    mail.subject = ReadableNoticeSubject(notice);
    // The body opens with the first line of the plain mail, built without a context, and the
    // readable lines come below it. front() needs FailureBodyLines to return at least one line.
    mail.bodyLines = {FailureBodyLines(plain.bodyPrefix, plain.text, nullptr).front()};
    const std::vector<std::string> lines = ReadableLines(notice);
    // Starts at the second line, because the first is the subject and already stands in
    // mail.subject.
    mail.bodyLines.insert(mail.bodyLines.end(), lines.begin() + 1, lines.end());
    return true;
}

CReadableMail ReadableTrialMail(const CMailTime& now) {
    return {"【テスト】Tovrel テスト送信",
            {"これはTovrelのテスト送信です。サーバーが止まったのではありません。",
             "時刻：" + FailureTimeText(now),
             "このメールが届いていれば、このアカウントから障害の知らせも届きます。",
             "対処：何もする必要はありません。"}};
}

std::string ReadableBoxText(const CNotice& notice) {
    std::string text = NoticeBoxText(notice);
    // An empty text stays empty, as a cause alone would turn a notice without a box into one with
    // a box. When children are listed, the cause comes below the last of them.
    if (!text.empty() && notice.kind == NoticeKind::kDown)
        text += "\n原因：" + CauseWords(notice.cause);
    return text;
}

bool ReadableBalloon(const CNotice& notice, std::string& title, std::string& text) {
    // Has to come first: ReadableLines has words for an answer too, so without this line each
    // target that answers would give a balloon.
    if (notice.kind == NoticeKind::kAnswered) return false;
    // Notices with a balloon text of their own keep it; the other kinds get one made from their
    // readable lines.
    if (NoticeBalloon(notice, title, text)) return true;
    const std::vector<std::string> lines = ReadableLines(notice);
    title = lines.front();
    text.clear();
    for (size_t at = 1; at < lines.size(); ++at) {
        if (!text.empty()) text += "\n";
        text += lines[at];
    }
    return true;
}
