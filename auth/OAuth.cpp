#include "auth/OAuth.h"

#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

#include <nlohmann/json.hpp>

#include <map>

using namespace ProfileKeys;

namespace {

const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64With(const uint8_t* bytes, size_t size, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const uint32_t v =
            (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i < size) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (i + 1 < size) v |= uint32_t{bytes[i + 1]} << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (i + 1 < size)
            out += alphabet[(v >> 6) & 63];
        else if (pad)
            out += '=';
        if (pad) out += '=';
    }
    return out;
}

std::string RandomText(const CRandomBytes& random, size_t bytes) {
    uint8_t buffer[32] = {};
    if (bytes > sizeof buffer || !random || !random(buffer, bytes)) return std::string();
    std::string text = Base64Url(buffer, bytes);
    WipeBytes(buffer, sizeof buffer);
    return text;
}

std::string ReadText(const IProfileStore& profile, const char* name, int index) {
    return UpToNul(profile.GetProfileString(kMailSection, MailAccountKey(name, index).c_str(), ""));
}

// "a=1&b=2" into names and values; false for a broken escape or a name given twice.
bool ParseForm(const std::string& text, std::map<std::string, std::string>& fields) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            std::string name;
            std::string value;
            if (!PercentDecode(pair.substr(0, equals), name)) return false;
            if (equals != std::string::npos && !PercentDecode(pair.substr(equals + 1), value))
                return false;
            if (!fields.emplace(name, value).second) return false;
        }
        start = end + 1;
    }
    return true;
}

void WipeStrings(nlohmann::json& value) {
    if (value.is_string()) {
        WipeText(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value) WipeStrings(item);
    }
}

// A JSON string, or a whole number (given as number or digits), or nothing.
bool ReadSeconds(const nlohmann::json& value, int64_t& seconds) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        seconds = value.get<int64_t>();
        return seconds >= 0;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 9) return false;
    seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    return true;
}

std::string StringField(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

COAuthClient::~COAuthClient() { WipeText(clientSecret); }
CTokenAnswer::~CTokenAnswer() {
    WipeText(accessToken);
    WipeText(refreshToken);
}
COAuthTokenRecord::~COAuthTokenRecord() {
    WipeText(accessToken);
    WipeText(refreshToken);
}

COAuthClient DefaultOAuthClient(uint32_t method, const std::string& tenant) {
    COAuthClient client;
    client.method = method;
    if (method == CMailAccount::kAuthGoogle) {
        client.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
        client.tokenUrl = "https://oauth2.googleapis.com/token";
        client.scope = kGoogleScope;
    } else {
        client.tenant = tenant.empty() ? kDefaultMicrosoftTenant : tenant;
        const std::string base =
            "https://login.microsoftonline.com/" + PercentEncode(client.tenant) + "/oauth2/v2.0/";
        client.authorizeUrl = base + "authorize";
        client.tokenUrl = base + "token";
        client.scope = kMicrosoftScope;
    }
    return client;
}

COAuthClient ReadOAuthClient(const IProfileStore& profile, int index) {
    const uint32_t method = ReadMailAuthMethod(profile, index);
    COAuthClient client = DefaultOAuthClient(method, ReadText(profile, kOAuthTenant, index));
    client.clientId = ReadText(profile, kOAuthClientId, index);
    if (client.method == CMailAccount::kAuthGoogle) {
        client.tenant.clear();
        client.clientSecret = UpToNul(profile.GetProfileSecret(
            kMailSection, MailAccountKey(kOAuthClientSecret, index).c_str()));
    }
    std::string authorize = ReadText(profile, kOAuthAuthorizeUrl, index);
    std::string token = ReadText(profile, kOAuthTokenUrl, index);
    if (!authorize.empty()) client.authorizeUrl = authorize;
    if (!token.empty()) client.tokenUrl = token;
    return client;
}

bool WriteOAuthClient(IProfileStore& profile, int index, const COAuthClient& client) {
    auto key = [index](const char* name) { return MailAccountKey(name, index); };
    bool ok = profile.WriteProfileInt(kMailSection, key(kAuthMethod).c_str(), client.method);
    ok &= profile.WriteProfileString(kMailSection, key(kOAuthClientId).c_str(), client.clientId);
    ok &= profile.WriteProfileString(kMailSection, key(kOAuthTenant).c_str(), client.tenant);
    ok &= profile.WriteProfileSecret(kMailSection, key(kOAuthClientSecret).c_str(),
                                     client.clientSecret);
    return ok;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool PercentDecode(const std::string& text, std::string& decoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size()) return false;
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return true;
}

std::string Base64Url(const uint8_t* bytes, size_t size) {
    return Base64With(bytes, size, kUrlAlphabet, false);
}

std::string MakeCodeVerifier(const CRandomBytes& random) { return RandomText(random, 32); }

std::string CodeChallenge(const std::string& verifier, const CSha256& sha256) {
    const std::array<uint8_t, 32> digest = sha256(verifier);
    return Base64Url(digest.data(), digest.size());
}

std::string MakeState(const CRandomBytes& random) { return RandomText(random, 16); }

std::string LoopbackRedirectUri(uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string BuildAuthorizationUrl(const COAuthClient& client, const std::string& redirectUri,
                                  const std::string& state, const std::string& challenge) {
    std::string url = client.authorizeUrl;
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "client_id=" + PercentEncode(client.clientId);
    url += "&response_type=code";
    url += "&redirect_uri=" + PercentEncode(redirectUri);
    url += "&scope=" + PercentEncode(client.scope);
    url += "&state=" + PercentEncode(state);
    url += "&code_challenge=" + PercentEncode(challenge);
    url += "&code_challenge_method=S256";
    // Google hands out a refresh token only when asked for offline access, and again only
    // with a fresh consent; Microsoft's offline_access scope does the same.
    if (client.method == CMailAccount::kAuthGoogle) url += "&access_type=offline&prompt=consent";
    return url;
}

CRedirectResult ParseRedirectRequest(const std::string& head, const std::string& expectedState) {
    CRedirectResult result;
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    if (line.compare(0, 4, "GET ") != 0) return result;
    const size_t targetEnd = line.find(' ', 4);
    if (targetEnd == std::string::npos) return result;
    const std::string version = line.substr(targetEnd + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return result;
    const std::string target = line.substr(4, targetEnd - 4);
    if (target.compare(0, 2, "/?") != 0) return result;
    std::map<std::string, std::string> fields;
    if (!ParseForm(target.substr(2), fields)) return result;
    const auto state = fields.find("state");
    if (expectedState.empty() || state == fields.end() || state->second != expectedState)
        return result;
    const auto error = fields.find("error");
    if (error != fields.end()) {
        result.kind = CRedirectResult::Kind::kDenied;
        result.error = error->second;
        const auto description = fields.find("error_description");
        if (description != fields.end()) result.error += ": " + description->second;
        return result;
    }
    const auto code = fields.find("code");
    if (code == fields.end() || code->second.empty()) return result;
    result.kind = CRedirectResult::Kind::kCode;
    result.code = code->second;
    WipeText(code->second);
    return result;
}

std::string BuildCodeExchangeBody(const COAuthClient& client, const std::string& code,
                                  const std::string& verifier, const std::string& redirectUri) {
    std::string body = "grant_type=authorization_code";
    body += "&code=" + PercentEncode(code);
    body += "&redirect_uri=" + PercentEncode(redirectUri);
    body += "&client_id=" + PercentEncode(client.clientId);
    body += "&code_verifier=" + PercentEncode(verifier);
    if (client.method == CMailAccount::kAuthMicrosoft)
        body += "&scope=" + PercentEncode(client.scope);
    if (!client.clientSecret.empty())
        body += "&client_secret=" + PercentEncode(client.clientSecret);
    return body;
}

std::string BuildRefreshBody(const COAuthClient& client, const std::string& refreshToken) {
    std::string body = "grant_type=refresh_token";
    body += "&refresh_token=" + PercentEncode(refreshToken);
    body += "&client_id=" + PercentEncode(client.clientId);
    if (client.method == CMailAccount::kAuthMicrosoft)
        body += "&scope=" + PercentEncode(client.scope);
    if (!client.clientSecret.empty())
        body += "&client_secret=" + PercentEncode(client.clientSecret);
    return body;
}

CTokenAnswer ParseTokenAnswer(int status, const std::string& body) {
    CTokenAnswer answer;
    if (body.size() > kMaxTokenAnswerBytes) return answer;
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return answer;
    if (status == 200) {
        answer.accessToken = StringField(json, "access_token");
        answer.refreshToken = StringField(json, "refresh_token");
        const std::string type = StringField(json, "token_type");
        const auto expires = json.find("expires_in");
        const bool expiresOk = expires == json.end() || ReadSeconds(*expires, answer.expiresIn);
        const bool typeOk = type.empty() || EqualsIgnoringAsciiCase(type, "Bearer");
        if (!answer.accessToken.empty() && expiresOk && typeOk) {
            answer.kind = CTokenAnswer::Kind::kTokens;
        } else {
            WipeText(answer.accessToken);
            WipeText(answer.refreshToken);
            answer.expiresIn = 0;
        }
    } else if (status >= 400 && status < 500) {
        answer.error = StringField(json, "error");
        answer.errorDescription = StringField(json, "error_description");
        if (!answer.error.empty()) answer.kind = CTokenAnswer::Kind::kRefused;
    }
    WipeStrings(json);
    return answer;
}

std::string SerializeTokenRecord(const COAuthTokenRecord& record) {
    nlohmann::json json = {{"refresh_token", record.refreshToken},
                           {"access_token", record.accessToken},
                           {"expires_at", record.expiresAt}};
    std::string text = json.dump();
    WipeStrings(json);
    return text;
}

bool ParseTokenRecord(const std::string& text, COAuthTokenRecord& record) {
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    bool ok = false;
    if (!json.is_discarded() && json.is_object()) {
        record.refreshToken = StringField(json, "refresh_token");
        record.accessToken = StringField(json, "access_token");
        const auto expires = json.find("expires_at");
        record.expiresAt =
            expires != json.end() && expires->is_number_integer() ? expires->get<int64_t>() : 0;
        ok = !record.refreshToken.empty();
    }
    WipeStrings(json);
    return ok;
}

bool AccessTokenDue(const COAuthTokenRecord& record, int64_t now) {
    return record.accessToken.empty() || now >= record.expiresAt - kAccessTokenMarginSeconds;
}

COAuthTokenRecord ApplyTokenAnswer(const COAuthTokenRecord& old, const CTokenAnswer& answer,
                                   int64_t now) {
    COAuthTokenRecord record;
    record.refreshToken = answer.refreshToken.empty() ? old.refreshToken : answer.refreshToken;
    record.accessToken = answer.accessToken;
    // No expires_in: an hour, the usual life of both providers' access tokens.
    const int64_t life = answer.expiresIn > 0 ? answer.expiresIn : 3600;
    record.expiresAt = now + life;
    return record;
}

bool ReadTokenRecord(const IProfileStore& profile, int index, COAuthTokenRecord& record) {
    std::string text =
        profile.GetProfileSecret(kMailSection, MailAccountKey(kOAuthToken, index).c_str());
    const bool ok = ParseTokenRecord(text, record);
    WipeText(text);
    return ok;
}

bool WriteTokenRecord(IProfileStore& profile, int index, const COAuthTokenRecord& record) {
    std::string text = SerializeTokenRecord(record);
    const bool ok =
        profile.WriteProfileSecret(kMailSection, MailAccountKey(kOAuthToken, index).c_str(), text);
    WipeText(text);
    return ok;
}

std::string SignInAgainText() { return "もう一度サインインしてください。"; }

std::string SignInAgainLine(int index) {
    return "アカウント" + std::to_string(index + 1) +
           "：サインインが無効になりました（期限切れか取り消し）。" + SignInAgainText();
}

bool ParseHttpsUrl(const std::string& url, CHttpsUrl& parsed) {
    const std::string scheme = "https://";
    if (url.size() <= scheme.size() || !EqualsIgnoringAsciiCase(url.substr(0, 8), "https://"))
        return false;
    const size_t hostStart = scheme.size();
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    CHttpsUrl result;
    const size_t colon = authority.rfind(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        uint32_t port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return false;
        result.port = static_cast<uint16_t>(port);
    }
    if (result.host.empty()) return false;
    for (unsigned char c : result.host)
        if (c <= ' ' || c >= 0x7F) return false;
    if (hostEnd != std::string::npos) {
        result.path = url.substr(hostEnd);
        if (result.path[0] != '/') result.path = "/" + result.path;
        const size_t fragment = result.path.find('#');
        if (fragment != std::string::npos) result.path.erase(fragment);
    }
    parsed = result;
    return true;
}

bool OAuthSucceeded(COAuthOutcome outcome) {
    return outcome == COAuthOutcome::kSignedIn || outcome == COAuthOutcome::kTokenReady ||
           outcome == COAuthOutcome::kRefreshed;
}

std::string OAuthOutcomeText(COAuthOutcome outcome) {
    switch (outcome) {
    case COAuthOutcome::kSignedIn:
        return "サインインしました。";
    case COAuthOutcome::kTokenReady:
    case COAuthOutcome::kRefreshed:
        return "サインインは有効です。";
    case COAuthOutcome::kNoClient:
        return "クライアントIDまたは認証サーバーのアドレス（https）が正しくありません。";
    case COAuthOutcome::kNotSignedIn:
        return "まだサインインしていません。" + SignInAgainText();
    case COAuthOutcome::kNoListener:
        return "サインインの受け口を開けませんでした。" + SignInAgainText();
    case COAuthOutcome::kNoBrowser:
        return "ブラウザーを開けませんでした。" + SignInAgainText();
    case COAuthOutcome::kNoRedirect:
        return "サインインが時間内に終わりませんでした。" + SignInAgainText();
    case COAuthOutcome::kDenied:
        return "サインインが拒否されました。" + SignInAgainText();
    case COAuthOutcome::kNotAnswered:
        return "認証サーバーが応答しませんでした。" + SignInAgainText();
    case COAuthOutcome::kRefused:
        return "サインインが無効になりました（期限切れか取り消し）。" + SignInAgainText();
    case COAuthOutcome::kMalformed:
        return "認証サーバーの応答が正しくありませんでした。" + SignInAgainText();
    case COAuthOutcome::kNotStored:
        return "サインインを保存できませんでした。" + SignInAgainText();
    }
    return SignInAgainText();
}

bool OAuthClientUsable(const COAuthClient& client) {
    CHttpsUrl url;
    return IsOAuthMethod(client.method) && !client.clientId.empty() &&
           ParseHttpsUrl(client.authorizeUrl, url) && ParseHttpsUrl(client.tokenUrl, url);
}
