#pragma once
// What a chat or webhook destination is sent for a notice, per service, and what its answer
// means. Portable: the request is built here and posted by ChatPost_win.cpp. The notice's text
// is code page 932 inside the program; it is converted to UTF-8 here, explicitly, as every
// service takes JSON or a form in UTF-8.
//
//   Microsoft Teams  {"type":"message","attachments":[{"contentType":
//                    "application/vnd.microsoft.card.adaptive","content":{"type":"AdaptiveCard",
//                    "version":"1.4","body":[TextBlock per line, the first one bold]}}]}
//   Slack            {"text": ...} (&, < and > escaped as Slack asks)
//   Google Chat      {"text": ...}
//   Discord          {"content": ..., "allowed_mentions":{"parse":[]}} (no @everyone from a
//                    target's line), at most 2,000 characters
//   Chatwork         body=... (form), header X-ChatWorkToken
//   webhook          {"event","target","kind","address","time","cause","text"}, with
//                    "Authorization: Bearer <token>" when a token is set
#include "mail/SmtpMessage.h"
#include "notify/Notice.h"
#include "settings/ChatDestination.h"

#include "net/WebExchange.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The notice's bit in a destination's ChannelNotices, 0 for what no destination hears
// (kAnswered).
uint32_t ChatNoticeBit(NoticeKind kind);
// The webhook's "event": "down", "up", "certificate", "gap", "account", "delivery",
// "unexamined", ...; "" for kAnswered.
const char* ChatNoticeEvent(NoticeKind kind);
// Whether a destination that hears `mask` hears `kind`.
inline bool ChatHears(uint32_t mask, NoticeKind kind) { return (mask & ChatNoticeBit(kind)) != 0; }

// A notice as the services are told it, every field UTF-8.
struct CChatMessage {
    std::string event;    // as ChatNoticeEvent, or "test"
    std::string subject;  // the first line: what happened, to which target
    std::string text;     // the whole notice, lines joined by "\n" (the subject first)
    std::string target;   // the target's line as listed
    std::string kind;     // "HTTP", "HTTPS", "TCP", "PING", or ""
    std::string address;
    std::string time;   // ISO 8601 with the offset: "2027-01-03T09:05:00+09:00"
    std::string cause;  // why, in words ("" when the notice has none)
};

// "2027-01-03T09:05:00+09:00".
std::string Iso8601Time(const CMailTime& time);
// Code page 932 text as UTF-8; a character the conversion cannot take becomes U+FFFD, so that
// the text is always well-formed UTF-8 whatever bytes a target's line holds.
std::string Utf8Text(const std::string& cp932, const Cp932ToUtf8& toUtf8);

// The message of a notice, told at `now` when the notice carries no moment of its own.
CChatMessage ChatMessageOf(const CNotice& notice, const CMailTime& now, const Cp932ToUtf8& toUtf8);
// The test post of the window's button, at `now`.
CChatMessage TestChatMessage(const CMailTime& now, const Cp932ToUtf8& toUtf8);

// One post, as ChatPost_win sends it. Holds the address and a token: wiped when it goes.
struct CChatRequest {
    CChatRequest() = default;
    CChatRequest(const CChatRequest&) = default;
    CChatRequest& operator=(const CChatRequest&) = default;
    ~CChatRequest();

    std::string url;
    bool allowHttp = false;  // the webhook kind alone
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string body;
};
// The post of `message` to `destination` (whose address was checked).
CChatRequest BuildChatRequest(const CChatDestination& destination, const CChatMessage& message);

// What came back: the web request's own answer (status, Retry-After, body, or why none).
using CChatAnswer = CWebAnswer;

// What an answer means for the post.
struct CChatVerdict {
    enum class Outcome {
        kDelivered,
        kRetry,   // a 429 with a Retry-After of at most kChatRetryMostSeconds: once more after it
        kFailed,  // `words` say why
    };
    Outcome outcome = Outcome::kFailed;
    unsigned retrySeconds = 0;
    std::string words;  // code page 932: the failure's cause, or what the test post reports
};
constexpr unsigned kChatRetryMostSeconds = 60;
CChatVerdict JudgeChatAnswer(const CChatAnswer& answer);

// Why a stored destination is not posted to, in words (code page 932); "" when it may be.
std::string ChatDestinationFault(const CChatDestination& destination);
// Who a destination is in a delivery failure: "通知先2（Slack）".
std::string ChatDestinationName(const CChatDestination& destination);
