#include "mail/GraphMail.h"

#include "auth/TokenJson.h"
#include "settings/ProfileKeys.h"
#include "text/SecureWipe.h"
#include "text/WebUrl.h"

#include <utility>

CGraphRequest::~CGraphRequest() { WipeText(authorization); }

namespace {

// The server's words as a reply line: printable ASCII only (a control byte would break the
// log's line, other bytes would read as code page 932), at most kMaxKeptReplyLine bytes.
std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (shown.size() >= kMaxKeptReplyLine) break;
        const unsigned char byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    return shown;
}

// Graph's own words for a refusal, {"error":{"code":...,"message":...}}, when its body is
// that; nothing otherwise (garbage, HTML of a proxy, an empty body).
std::string GraphErrorWords(const std::string& body) {
    CJsonMembers error;
    if (!ReadJsonObjectMember(body, "error", error)) return std::string();
    std::string words;
    const auto code = error.find("code");
    if (code != error.end() && code->second.kind == CJsonMember::Kind::kString)
        words = code->second.text;
    const auto message = error.find("message");
    if (message != error.end() && message->second.kind == CJsonMember::Kind::kString &&
        !message->second.text.empty())
        words += (words.empty() ? "" : ": ") + message->second.text;
    return words;
}

std::string StatusReply(int status) { return "HTTP " + std::to_string(status); }

// A token goes in a header line: printable ASCII with no blank, of a size a token has.
bool UsableToken(const std::string& token) {
    if (token.empty() || token.size() > kMaxAccessToken) return false;
    for (char c : token)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// The token of a Graph account, or why there is none: `result` then says so.
bool TakeToken(const CMailAccount& account, const CMailSeams& seams, std::string& token,
               CGraphResult& result) {
    result = CGraphResult();
    result.outcome = SmtpOutcome::SignInNeeded;
    if (!seams.accessTokens ||
        seams.accessTokens->AccessToken(account, token) != IAccessTokenSource::Result::Ready ||
        !UsableToken(token)) {
        WipeText(token);
        return false;
    }
    return true;
}

CGraphResult Exchange(const CGraphRequest& request, const CMailSeams& seams, int wantedStatus) {
    if (!seams.webRequest) return CGraphResult();  // NotSent: this program cannot send it
    return GraphResultOf(seams.webRequest(request), wantedStatus);
}

}  // namespace

bool GraphUrlUsable(const std::string& url) {
    CWebUrl parsed;
    return ParseWebUrl(url, false, parsed);
}

std::string GraphSendUrlOf(const CMailAccount& account) {
    return account.graphSendUrl.empty() ? std::string(ProfileKeys::kDefaultGraphSendUrl)
                                        : account.graphSendUrl;
}

std::string GraphMeUrl(const std::string& sendUrl) {
    CWebUrl parsed;
    if (!ParseWebUrl(sendUrl, false, parsed)) return std::string();
    return "https://" + parsed.host +
           (parsed.port == 443 ? "" : ":" + std::to_string(parsed.port)) + "/v1.0/me";
}

std::string MimeText(const CSmtpMessage& message) {
    size_t size = 0;
    for (const CMessageLine& line : message.lines) size += line.text.size() + 2;
    std::string text;
    text.reserve(size);
    for (const CMessageLine& line : message.lines) {
        text += line.text;
        text += "\r\n";
    }
    return text;
}

CGraphRequest BuildGraphSendRequest(const std::string& url, const std::string& token,
                                    const CSmtpMessage& message) {
    CGraphRequest request;
    request.method = "POST";
    request.url = url;
    request.authorization.reserve(sizeof("Bearer ") + token.size());
    request.authorization += "Bearer ";
    request.authorization += token;
    request.contentType = "text/plain";
    request.body = EncodeBase64(MimeText(message));
    return request;
}

CGraphRequest BuildGraphMeRequest(const std::string& url, const std::string& token) {
    CGraphRequest request;
    request.method = "GET";
    request.url = url;
    request.authorization.reserve(sizeof("Bearer ") + token.size());
    request.authorization += "Bearer ";
    request.authorization += token;
    return request;
}

CGraphResult GraphResultOf(const CGraphAnswer& answer, int wantedStatus) {
    using Kind = CGraphAnswer::Kind;
    CGraphResult result;
    switch (answer.kind) {
    case Kind::kAnswered:
        if (answer.status == wantedStatus) {
            result.outcome = SmtpOutcome::Accepted;
            result.reply = StatusReply(answer.status);
            return result;
        }
        result.outcome = SmtpOutcome::Refused;
        result.atLogin = answer.status == 401 || answer.status == 403;
        if (answer.status >= 300 && answer.status < 400) {
            // Graph never sends a client elsewhere; whoever did is not Graph, and a token
            // never follows a redirect.
            result.reply = Printable(StatusReply(answer.status) + " redirect, not followed");
            return result;
        }
        {
            const std::string words = GraphErrorWords(answer.body);
            result.reply =
                Printable(StatusReply(answer.status) + (words.empty() ? "" : " " + words));
        }
        return result;
    case Kind::kBadRequest:
        result.outcome = SmtpOutcome::NotSent;
        return result;
    case Kind::kNotResolved:
    case Kind::kRefused:
        result.outcome = SmtpOutcome::NoConnection;
        return result;
    case Kind::kNoAnswer:
    case Kind::kTimedOut:
        result.outcome = SmtpOutcome::NoAnswer;
        return result;
    case Kind::kUntrusted:
        result.outcome = SmtpOutcome::Untrusted;
        return result;
    case Kind::kBrokenOff:
        result.outcome = SmtpOutcome::NoAnswer;
        result.reply = "answer broken off or not HTTP";
        return result;
    case Kind::kTooLarge:
        // Refused even after the status wanted: Graph's 202 has no body, and whoever floods
        // one is not Graph. The status is kept when the exchange kept it.
        result.outcome = SmtpOutcome::Refused;
        result.atLogin = answer.status == 401 || answer.status == 403;
        result.reply = (answer.status == 0 ? std::string() : StatusReply(answer.status) + " ") +
                       "answer too large, not read";
        return result;
    }
    return result;
}

CGraphResult SendThroughGraph(const CMailAccount& account, const CSmtpMessage& message,
                              const CMailSeams& seams) {
    CGraphResult result;
    const std::string url = GraphSendUrlOf(account);
    if (!GraphUrlUsable(url) || HasLineBreak(account.recipient) || HasLineBreak(account.sender))
        return result;  // NotSent
    if (!IsSendableSender(account.sender)) {
        result.outcome = SmtpOutcome::BadSender;
        return result;
    }
    std::string token;
    CWipeOnExit wipeToken(token);
    if (!TakeToken(account, seams, token, result)) return result;
    return Exchange(BuildGraphSendRequest(url, token, message), seams, 202);
}

CGraphResult CheckGraphAccount(const CMailAccount& account, const CMailSeams& seams) {
    CGraphResult result;
    const std::string url = GraphMeUrl(GraphSendUrlOf(account));
    if (url.empty()) return result;  // NotSent
    std::string token;
    CWipeOnExit wipeToken(token);
    if (!TakeToken(account, seams, token, result)) return result;
    return Exchange(BuildGraphMeRequest(url, token), seams, 200);
}
