#pragma once
// The settings profile's layout: its sections, value names and defaults, spelt exactly as they
// are stored. "StmpMail" and "SmtpAcaunt" are spelt so on purpose: every stored profile uses
// these names, and a corrected spelling would lose the user's settings.
#include <cstdint>

namespace ProfileKeys {

// Every profile lives at HKEY_CURRENT_USER\Software\<maker key>\<module name>.
inline constexpr char kMakerKey[] = "Quenfold";
// The program's profile, named after Tovrel.exe. Kestping.exe, whose own name differs, reads
// the program's mail accounts under this name.
inline constexpr char kProgramProfile[] = "Tovrel";

// The three mail accounts; each name is followed by the account's digit 1, 2 or 3.
inline constexpr char kMailSection[] = "Info";
inline constexpr char kMailCheck[] = "MailCheck";  // integer: 1 = the account is used
inline constexpr char kRecipient[] = "Mail";
inline constexpr char kSender[] = "FromMail";
inline constexpr char kServer[] = "StmpMail";
inline constexpr char kUserName[] = "SmtpAcaunt";
inline constexpr char kPassword[] = "SmtpPassword";  // protected for the current user
inline constexpr char kPortText[] = "SmtpPortNo";
inline constexpr char kDefaultPortText[] = "25";
// How account N logs in (integer; missing = 0): 0 password (AUTH LOGIN), 1 none,
// 2 Microsoft, 3 Google (OAuth 2.0 sign-in, then AUTH XOAUTH2 over TLS only), 4 Microsoft 365
// through Graph (the Microsoft sign-in, then the message to Graph's sendMail over HTTPS).
inline constexpr char kAuthMethod[] = "AuthMethod";
// The user's own app registration for methods 2 and 3, and the endpoints (empty: the
// provider's defaults; tests and national clouds set their own https addresses).
inline constexpr char kOAuthClientId[] = "OAuthClientId";
inline constexpr char kOAuthTenant[] = "OAuthTenant";              // Microsoft; "organizations"
inline constexpr char kOAuthClientSecret[] = "OAuthClientSecret";  // Google; protected
inline constexpr char kOAuthAuthorizeUrl[] = "OAuthAuthorizeUrl";
inline constexpr char kOAuthTokenUrl[] = "OAuthTokenUrl";
// Method 4: Graph's sendMail address for account N (text; empty = Graph's own, below). https
// only; the daily check asks <its origin>/v1.0/me.
inline constexpr char kGraphSendUrl[] = "GraphSendUrl";
inline constexpr char kDefaultGraphSendUrl[] = "https://graph.microsoft.com/v1.0/me/sendMail";
// The sign-in's refresh token, access token and its end, protected like the password.
inline constexpr char kOAuthToken[] = "OAuthToken";
// integer: the day (yyyymmdd) of the account's last daily check
inline constexpr char kAccountCheckDay[] = "AccountCheckDay";
// integer, not per account: 1 = every enabled account logs in once a day, sending nothing
inline constexpr char kDailyAccountCheck[] = "DailyAccountCheck";

// The interval, stored as the texts of the two lists.
inline constexpr char kIntervalSection[] = "TimeString";
inline constexpr char kHours[] = "HourString";
inline constexpr char kMinutes[] = "MinutesString";
inline constexpr char kDefaultHours[] = "0";
inline constexpr char kDefaultMinutes[] = "15";

// The log switch, check box "ログを残す。".
inline constexpr char kLogSection[] = "LogStrings";
inline constexpr char kWriteLog[] = "IsWriteLog";
inline constexpr uint32_t kDefaultWriteLog = 0;

// The options window "オプション設定".
inline constexpr char kOptionsSection[] = "Options";
// Integer: days before an HTTPS target's certificate ends from which it is warned of; 0 never.
inline constexpr char kCertWarnDays[] = "CertWarnDays";
inline constexpr uint32_t kDefaultCertWarnDays = 0;
// Integer: 1 = watching while nobody is at the desk (no box holds the worker, every target
// of a pass at once, gaps reported); anything else = as always.
inline constexpr char kUnattended[] = "Unattended";
// Integer: 1 = with the mode on, a target reported down that answers again is mailed, shown
// and logged once.
inline constexpr char kRecoveryNotice[] = "RecoveryNotice";
// Text: fetched after every completed pass with the mode on; empty = none.
inline constexpr char kHeartbeatUrl[] = "HeartbeatUrl";
// Integer: days of results kept in History.db in the data folder; 0 = no history.
inline constexpr char kHistoryDays[] = "HistoryDays";
inline constexpr uint32_t kDefaultHistoryDays = 400;
// Text: the full path of the Prometheus text file replaced after each pass; empty = none.
inline constexpr char kMetricsFile[] = "MetricsFile";
// Integer: 1 = with the mode on, targets found down (and back up) bring up the status window
// 「状況」 instead of one box each; mail and the other channels as ever. Off (0) by default.
inline constexpr char kStatusAlerts[] = "StatusAlerts";

// Telling in words the office reads (section "Options" too).
// Integer: 1 = every mail notice of Tovrel.exe and Kestping.exe has a Japanese subject that
// says what happened and to which target, and its body says when, why and what to do after the
// first line; the boxes add the cause. Anything else = the mails and boxes as always.
inline constexpr char kReadableMail[] = "ReadableMail";
// Integer: 1 = every notice but an answered target also shows as a balloon on the tray icon
// (Tovrel.exe only). Anything else = only what has always shown there.
inline constexpr char kTrayNotice[] = "TrayNotice";
// ---- Fewer, better alerts: every one off (0, empty) by default, and off is as always ----
// Integer: 1 = a target is told when it goes down and (with "RecoveryNotice", then in both
// modes) when it is back, not at every pass between.
inline constexpr char kNotifyOnChange[] = "NotifyOnChange";
// Integers: with it on, a target still down is told again after that many minutes (0 never),
// at most that many times (missing: 3).
inline constexpr char kRemindMinutes[] = "RemindMinutes";
inline constexpr char kRemindTimes[] = "RemindTimes";
inline constexpr uint32_t kDefaultRemindTimes = 3;
// Integer: more than this many targets newly down in one pass are told in one notice; 0 off.
inline constexpr char kSummaryAbove[] = "SummaryAbove";
// Text: maintenance windows, "<days> HH:MM-HH:MM" separated by ";"; inside one nothing is told.
inline constexpr char kMaintenance[] = "Maintenance";
// Integer: 1 = a target that keeps changing state is told once that it is unstable, then held.
inline constexpr char kFlapHold[] = "FlapHold";

// The chat and webhook destinations of the window "通知先", N = 1 to kChannelCount after each
// name ("ChannelKind3"). Every one is off (kind 0) unless set up.
inline constexpr char kNotifySection[] = "Notify";
inline constexpr int kChannelCount = 5;
// Integer: 0 none, 1 Microsoft Teams (a Workflows webhook), 2 Slack, 3 Google Chat, 4 Discord,
// 5 Chatwork, 6 a plain webhook.
inline constexpr char kChannelKind[] = "ChannelKind";
// The address (for Chatwork the room's messages address): protected like the passwords, as
// its key is what lets anybody post.
inline constexpr char kChannelUrl[] = "ChannelUrl";
// Chatwork's API token; for the webhook an optional "Authorization: Bearer" value. Protected.
inline constexpr char kChannelToken[] = "ChannelToken";
// Integer bit mask of the notices it hears (missing = all): 1 down, 2 back up, 4 certificate,
// 8 gap, 16 account check, 32 delivery failure, 64 cannot be checked, 128 reminder,
// 256 summary, 512 unstable.
inline constexpr char kChannelNotices[] = "ChannelNotices";
inline constexpr uint32_t kAllChannelNotices = 0x3FF;

// The installer's recommended settings also set ReadableMail, NotifyOnChange, RemindMinutes and
// RemindTimes (above).

// Integer: 1 = TrayHintShown, the first start's balloon on where the tray icon is was shown.
inline constexpr char kTrayHintShown[] = "TrayHintShown";

// The installer's mark under HKEY_LOCAL_MACHINE\Software\<maker key>\<program profile>: value
// kRecommendedMark 1 = "おすすめの設定" was chosen, and a start that finds no profile of its
// own begins with the recommended settings (settings/RecommendedSettings.h).
inline constexpr char kRecommendedMark[] = "RecommendedSettings";

}  // namespace ProfileKeys
