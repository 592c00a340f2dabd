#pragma once
// Every text a notice is told in: the boxes, the mail's first body line, the day's log lines
// and the tray's balloons. Code page 932. The channels take their words from here alone, so
// what the user reads can be checked, and changed, in one place.
#include "mail/SmtpSession.h"
#include "notify/Notice.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What every failure message says after the target: "のアドレスのサーバーは、落ちている可能性があります。"
extern const char kServerMayBeDown[];
// What the user is told, once per run, when the probe cannot ask anything.
extern const char kCannotProbeMessage[];
// What the user is told, once per run, when no TCP connection can be tried.
extern const char kCannotConnectMessage[];
// The first body line of the notice of a gap in watching starts so.
extern const char kGapBodyPrefix[];  // "Tovrel Stop("

// What the user is told, once per run, when Kestping.exe cannot be started from `folder`.
std::string KestpingNotStartedMessage(const std::string& folder);
// The daily account check's box for the accounts that failed, one line each.
std::string AccountCheckFailureText(const std::vector<std::string>& lines);
// The notice of a gap in watching, from its first to its last moment.
std::string GapNoticeText(const LocalTime& from, const LocalTime& to);
// What goes between the parentheses of the certificate mail's "Server Cert(...)":
// address + " " + date.
std::string CertificateMailText(const std::string& address, const std::string& date);
// What follows "[期限] " in the log: the line as read, a blank, the date.
std::string CertificateLogText(const std::string& line, const std::string& date);

// The box's text for a notice; empty when no box shows it.
//   kDown, a pass:        target + kServerMayBeDown
//   kDown, manual check:  "(" + port + "ポート)" + address + kServerMayBeDown; PING: address + …
//   kAnswered, manual:    target + "のサーバーへの接続は、成功しました。"
//   kBackUp:              target + "のサーバーは、復旧しました。"
//   kCertificateEnding:   target + "の証明書は、" + date + " に期限が切れます。"
//   kAccountCheckFailed:  AccountCheckFailureText; kUnexamined: the message of what it is
//   kDown with children:  as kDown, then ChildrenHeading and one child a line
//   kReminder:            target + "のサーバーは、" + DownForText + "前から応答しません。…"
//   kSummary:             "N件のサーバーが応答しません。" and one SummaryLine a line
//   kUnstable:            target + "のサーバーは、状態が安定しません。…"
std::string NoticeBoxText(const CNotice& notice);
// The key of a notice's box that does not wait: one open box per target and notice kind.
std::string NoticeBoxKey(const CNotice& notice);

// The mail of a notice: the first body line's start, the text between its parentheses, and
// whether the target line and the time follow. False when no mail tells it.
struct CNoticeMail {
    CNoticeMail() = default;
    CNoticeMail(std::string prefix, std::string words, bool context)
        : bodyPrefix(std::move(prefix)), text(std::move(words)), withContext(context) {}

    std::string bodyPrefix;
    std::string text;
    bool withContext = false;
    // With the context: whether the target line comes (not for a notice of many targets), and
    // the lines after the time (a summary's targets, a parent's children, a reminder's time).
    bool withTargetLine = true;
    std::vector<std::string> moreLines;
    // With the option "ReadableMail": the mail goes in this form (ReadableNoticeMail).
    std::optional<CReadableMail> readable = std::nullopt;
};
bool NoticeMail(const CNotice& notice, CNoticeMail& mail);

// The log lines of a notice (without the date): mark and text, or a free text. Empty when
// the log does not tell it.
struct CNoticeLogLine {
    bool free = false;  // a line of its own words (the gap), no mark
    LogMark mark = LogMark::kFailed;
    std::string text;
};
std::vector<CNoticeLogLine> NoticeLogLines(const CNotice& notice);

// The tray's balloon: title and text. False when the tray does not tell it.
bool NoticeBalloon(const CNotice& notice, std::string& title, std::string& text);

// ---- The alert rules' notices (AlertRules.h) ----
// The first body line of a summary's mail starts so: "Servers Stop(6件)".
extern const char kSummaryBodyPrefix[];
// The first body line of an unstable target's mail: "Server Unstable(" + address + ")".
extern const char kUnstableBodyPrefix[];
// A summary's line for a target: its target text, a blank, the cause (CauseWords).
std::string SummaryLine(const CNotice& down);
// A summary's line for a child listed under its parent's line.
std::string SummaryChildLine(const std::string& childTargetText);
// How long a target has been down: "2時間5分", "45分", "1日3時間".
std::string DownForText(int64_t seconds);
// "ほか N 件も応答しません" and the children below it, for a parent's notice.
std::string ChildrenHeading(size_t count);
// The tray tip's words while a maintenance window is on: "メンテナンス中（～04:00）".
std::string MaintenanceTipText(int endMinutes);

// Who an account is in a delivery failure: "アカウント" + its number (index 0 → 1).
std::string AccountName(int index);
// Why a session did not deliver, in words; `reply` is the refusing server's line, if any.
std::string DeliveryFailureCause(SmtpOutcome outcome, const std::string& reply);

// The readable form of a notice (the option "ReadableMail", and what chats and webhooks post):
// what happened and to which target, when, why and what to do, in Japanese. Code page 932.

// Why a target did not answer, in words ("時間内に応答がありませんでした（タイムアウト）").
std::string CauseWords(FailureCause cause);
// The subject before it is encoded: the state in brackets and the target, as
// "【停止】HTTP 127.0.0.1/down", "【復旧】…", "【証明書】…", "【監視停止】…". One line.
std::string ReadableNoticeSubject(const CNotice& notice);
// The whole readable notice, its lines joined by "\r\n": the subject's line, the target as
// listed, the time, the cause, and one line of what to do (for a notice without a target, what
// stands in their place: the gap, the accounts, who could not deliver).
std::string ReadableNoticeText(const CNotice& notice);

// The readable mail of a notice: ReadableNoticeSubject, and the body's first line as the mail
// has it (bodyPrefix + text + ")", so that what reads it goes on working) followed by the lines
// of ReadableNoticeText after its first. False when no mail tells it.
bool ReadableNoticeMail(const CNotice& notice, CReadableMail& mail);
// The trial send's readable mail: 「【テスト】Tovrel テスト送信」 and a body that says it is a
// test, sent at `now`.
CReadableMail ReadableTrialMail(const CMailTime& now);
// The box's text with the option on: NoticeBoxText, and for a target that did not answer the
// cause on a line of its own ("原因：" + CauseWords). Empty when no box shows it.
std::string ReadableBoxText(const CNotice& notice);
// The balloon of a notice with the option "TrayNotice": the balloon it has always had where it
// has one (NoticeBalloon), otherwise the readable subject as title and the rest of the
// readable notice as text. False for kAnswered.
bool ReadableBalloon(const CNotice& notice, std::string& title, std::string& text);
