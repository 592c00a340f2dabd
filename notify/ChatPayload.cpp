#include "notify/ChatPayload.h"

#include "notify/NoticeTexts.h"
#include "text/Cp932.h"
#include "text/PercentEncoding.h"
#include "text/SecureWipe.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using nlohmann::json;

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
// Discord takes at most 2,000 characters of content.
constexpr size_t kDiscordMostCharacters = 2000;

// Lines joined by CR LF (the notice texts' way) as a chat takes them: LF alone.
std::string WithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Slack reads &, < and > as its own markup (links, mentions): escaped as its guide asks.
std::string SlackEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The first `most` characters of UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string& text, size_t most) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (count++ == most) return text.substr(0, at);
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The UTF-8 of a text that may still hold bytes that are not UTF-8 (a conversion that was
// not exact): dumped with replacements, so the JSON is well-formed whatever came in.
std::string Dumped(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Utf8(const std::string& cp932, const Cp932ToUtf8& toUtf8) {
    return Utf8Text(cp932, toUtf8);
}

bool HasMoment(const CMailTime& time) { return time.year > 1970; }

std::string Subject(const CNotice& notice) { return ReadableNoticeSubject(notice); }

}  // namespace

uint32_t ChatNoticeBit(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::kDown:
        return 1;
    case NoticeKind::kBackUp:
        return 2;
    case NoticeKind::kCertificateEnding:
        return 4;
    case NoticeKind::kWatchGap:
        return 8;
    case NoticeKind::kAccountCheckFailed:
        return 16;
    case NoticeKind::kDeliveryFailed:
        return 32;
    case NoticeKind::kUnexamined:
        return 64;
    case NoticeKind::kReminder:
        return 128;
    case NoticeKind::kSummary:
        return 256;
    case NoticeKind::kUnstable:
        return 512;
    case NoticeKind::kAnswered:
        return 0;
    }
    return 0;
}

const char* ChatNoticeEvent(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::kDown:
        return "down";
    case NoticeKind::kBackUp:
        return "up";
    case NoticeKind::kCertificateEnding:
        return "certificate";
    case NoticeKind::kWatchGap:
        return "gap";
    case NoticeKind::kAccountCheckFailed:
        return "account";
    case NoticeKind::kDeliveryFailed:
        return "delivery";
    case NoticeKind::kUnexamined:
        return "unexamined";
    case NoticeKind::kReminder:
        return "reminder";
    case NoticeKind::kSummary:
        return "summary";
    case NoticeKind::kUnstable:
        return "unstable";
    case NoticeKind::kAnswered:
        return "";
    }
    return "";
}

std::string Iso8601Time(const CMailTime& time) {
    const int offset = time.utcOffsetMinutes;
    const int magnitude = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, offset < 0 ? '-' : '+',
                  magnitude / 60 % 100, magnitude % 60);
    return text;
}

std::string Utf8Text(const std::string& cp932, const Cp932ToUtf8& toUtf8) {
    std::string utf8;
    bool ascii = true;
    for (char c : cp932) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) return cp932;
    if (toUtf8 && toUtf8(cp932, utf8)) return utf8;
    // Character by character: what cannot be converted (a lone lead byte, a byte of no
    // character) stands as U+FFFD and the rest is kept.
    utf8.clear();
    for (size_t at = 0; at < cp932.size();) {
        const unsigned char byte = static_cast<unsigned char>(cp932[at]);
        if (byte < 0x80) {
            utf8 += cp932[at++];
            continue;
        }
        const size_t width = IsCp932LeadByte(byte) && at + 1 < cp932.size() ? 2 : 1;
        std::string one;
        if (toUtf8 && toUtf8(cp932.substr(at, width), one) && !one.empty())
            utf8 += one;
        else
            utf8 += kReplacement;
        at += width;
    }
    return utf8;
}

CChatMessage ChatMessageOf(const CNotice& notice, const CMailTime& now, const Cp932ToUtf8& toUtf8) {
    CChatMessage message;
    message.event = ChatNoticeEvent(notice.kind);
    message.subject = Utf8(Subject(notice), toUtf8);
    message.text = Utf8(WithLineFeeds(ReadableNoticeText(notice)), toUtf8);
    message.target = Utf8(notice.line, toUtf8);
    message.kind = Utf8(notice.kindText, toUtf8);
    message.address = Utf8(notice.address, toUtf8);
    message.time = Iso8601Time(HasMoment(notice.foundAt) ? notice.foundAt : now);
    if (notice.kind == NoticeKind::kDown)
        message.cause = Utf8(CauseWords(notice.cause), toUtf8);
    else if (notice.kind == NoticeKind::kDeliveryFailed)
        message.cause = Utf8(notice.detail, toUtf8);
    return message;
}

CChatMessage TestChatMessage(const CMailTime& now, const Cp932ToUtf8& toUtf8) {
    CChatMessage message;
    message.event = "test";
    message.subject = Utf8("【テスト】Tovrel テスト送信", toUtf8);
    message.text = message.subject + "\n" +
                   Utf8(
                       "Tovrelの通知先の設定を確かめるためのテスト送信です。サーバーの障害では"
                       "ありません。",
                       toUtf8);
    message.time = Iso8601Time(now);
    return message;
}

CChatRequest::~CChatRequest() {
    WipeText(url);
    for (auto& header : headers) WipeText(header.second);
    WipeText(body);
}

CChatRequest BuildChatRequest(const CChatDestination& destination, const CChatMessage& message) {
    CChatRequest request;
    request.url = destination.url;
    request.contentType = "application/json; charset=utf-8";
    switch (destination.Kind()) {
    case ChatKind::kTeams: {
        json body = json::array();
        for (const std::string& line : LinesOf(message.text)) {
            json block = {{"type", "TextBlock"}, {"text", line}, {"wrap", true}};
            if (body.empty()) {
                block["weight"] = "Bolder";
                block["size"] = "Medium";
            }
            body.push_back(std::move(block));
        }
        const json card = {{"$schema", "http://adaptivecards.io/schemas/adaptive-card.json"},
                           {"type", "AdaptiveCard"},
                           {"version", "1.4"},
                           {"body", std::move(body)}};
        const json envelope = {
            {"type", "message"},
            {"attachments",
             json::array({{{"contentType", "application/vnd.microsoft.card.adaptive"},
                           {"contentUrl", nullptr},
                           {"content", card}}})}};
        request.body = Dumped(envelope);
        break;
    }
    case ChatKind::kSlack:
        request.body = Dumped(json{{"text", SlackEscaped(message.text)}});
        break;
    case ChatKind::kGoogleChat:
        request.body = Dumped(json{{"text", message.text}});
        break;
    case ChatKind::kDiscord:
        request.body =
            Dumped(json{{"content", FirstCharacters(message.text, kDiscordMostCharacters)},
                        {"allowed_mentions", {{"parse", json::array()}}}});
        break;
    case ChatKind::kChatwork: {
        request.contentType = "application/x-www-form-urlencoded";
        request.body = "body=" + PercentEncode(message.text);
        request.headers.emplace_back("X-ChatWorkToken", destination.token);
        break;
    }
    case ChatKind::kWebhook:
    case ChatKind::kNone:
        request.allowHttp = destination.Kind() == ChatKind::kWebhook;
        request.body = Dumped(json{{"event", message.event},
                                   {"target", message.target},
                                   {"kind", message.kind},
                                   {"address", message.address},
                                   {"time", message.time},
                                   {"cause", message.cause},
                                   {"text", message.text}});
        if (!destination.token.empty())
            request.headers.emplace_back("Authorization", "Bearer " + destination.token);
        break;
    }
    return request;
}

CChatVerdict JudgeChatAnswer(const CChatAnswer& answer) {
    CChatVerdict verdict;
    using Kind = CChatAnswer::Kind;
    switch (answer.kind) {
    case Kind::kAnswered:
        break;
    case Kind::kBadRequest:
        verdict.words = "アドレスか設定の値が送信に使えません";
        return verdict;
    case Kind::kNotResolved:
        verdict.words = "送り先のサーバー名が見つかりません";
        return verdict;
    case Kind::kRefused:
        verdict.words = "送り先のサーバーに接続を拒否されました";
        return verdict;
    case Kind::kNoAnswer:
        verdict.words = "送り先のサーバーが応答しません";
        return verdict;
    case Kind::kUntrusted:
        verdict.words = "送り先のサーバーの証明書が信頼できません";
        return verdict;
    case Kind::kBrokenOff:
        verdict.words = "送り先のサーバーとの通信が途中で切れたか、HTTPの応答ではありません";
        return verdict;
    case Kind::kTimedOut:
        verdict.words = "送り先のサーバーの応答が時間内に終わりませんでした";
        return verdict;
    case Kind::kTooLarge:
        verdict.words = "送り先のサーバーの応答が大きすぎます";
        return verdict;
    }
    const int status = answer.status;
    const std::string code = "HTTP " + std::to_string(status);
    if (status >= 200 && status < 300) {
        verdict.outcome = CChatVerdict::Outcome::kDelivered;
        verdict.words = code + "：受け付けられました";
        return verdict;
    }
    if (status == 429) {
        const std::string& wait = answer.retryAfter;
        bool digits = !wait.empty() && wait.size() <= 4;
        for (char c : wait) digits &= c >= '0' && c <= '9';
        if (digits && static_cast<unsigned>(std::stoul(wait)) <= kChatRetryMostSeconds) {
            verdict.outcome = CChatVerdict::Outcome::kRetry;
            verdict.retrySeconds = static_cast<unsigned>(std::stoul(wait));
        }
        verdict.words = code + "：送信が多すぎるため断られました";
        return verdict;
    }
    if (status >= 300 && status < 400) {
        verdict.words = code + "：別のアドレスへの転送を返されました（転送はたどりません）";
    } else if (status == 401 || status == 403) {
        verdict.words = code + "：認証が通りませんでした（アドレスかトークンを確かめてください）";
    } else if (status == 404 || status == 410) {
        verdict.words = code + "：アドレスが見つかりません（削除されたか、誤っています）";
    } else if (status >= 400 && status < 500) {
        verdict.words = code + "：送った内容が受け付けられませんでした";
    } else if (status >= 500 && status < 600) {
        verdict.words = code + "：送り先のサービスでエラーが起きました";
    } else {
        verdict.words = code + "：HTTPの応答ではありません";
    }
    return verdict;
}

std::string ChatDestinationFault(const CChatDestination& destination) {
    const ChatKind kind = destination.Kind();
    if (kind == ChatKind::kNone) return "通知先の種類が正しくありません";
    switch (CheckChatUrl(kind, destination.url)) {
    case ChatUrlProblem::kNone:
        break;
    case ChatUrlProblem::kEmpty:
        return "アドレスが設定されていません";
    case ChatUrlProblem::kNotHttps:
        return "アドレスが https:// で始まっていません";
    case ChatUrlProblem::kTooLong:
        return "アドレスが長すぎます（2,048バイトまで）";
    case ChatUrlProblem::kBadCharacter:
        return "アドレスに空白、改行、制御文字か全角文字があります";
    }
    if (kind == ChatKind::kChatwork && destination.token.empty())
        return "ChatworkのAPIトークンが設定されていません";
    if (!IsHeaderSafeToken(destination.token))
        return "トークンに改行、制御文字か全角文字があります";
    return std::string();
}

std::string ChatDestinationName(const CChatDestination& destination) {
    std::string name = "通知先" + std::to_string(destination.number);
    const char* kind = ChatKindName(destination.Kind());
    if (*kind != '\0') name += std::string("（") + kind + "）";
    return name;
}
