#include "auth/OAuthRequests.h"

#include "text/PercentEncoding.h"

#include <cstring>
#include <initializer_list>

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

namespace {

// A field whose name is null is not sent.
struct CFormField {
    const char* name;
    const std::string& value;
};

// "name=value&..." with each value percent-encoded, in a buffer of its whole size from the
// start: the values are a code, a verifier, a refresh token or a secret, and a body that grew
// would leave copies of them behind in what it outgrew.
std::string FormBody(std::initializer_list<CFormField> fields) {
    size_t size = 0;
    for (const CFormField& field : fields)
        if (field.name != nullptr)
            size += std::strlen(field.name) + 2 + PercentEncodedSize(field.value);
    std::string body;
    body.reserve(size);
    for (const CFormField& field : fields) {
        if (field.name == nullptr) continue;
        if (!body.empty()) body += '&';
        body += field.name;
        body += '=';
        AppendPercentEncoded(body, field.value);
    }
    return body;
}

}  // namespace

std::string BuildCodeExchangeBody(const COAuthClient& client, const std::string& code,
                                  const std::string& verifier, const std::string& redirectUri) {
    static const std::string kGrant = "authorization_code";
    const bool microsoft = IsMicrosoftMethod(client.method);
    const bool secret = !client.clientSecret.empty();
    std::string body = FormBody({{"grant_type", kGrant},
                                 {"code", code},
                                 {"redirect_uri", redirectUri},
                                 {"client_id", client.clientId},
                                 {"code_verifier", verifier},
                                 {microsoft ? "scope" : nullptr, client.scope},
                                 {secret ? "client_secret" : nullptr, client.clientSecret}});
    return body;
}

std::string BuildRefreshBody(const COAuthClient& client, const std::string& refreshToken) {
    static const std::string kGrant = "refresh_token";
    const bool microsoft = IsMicrosoftMethod(client.method);
    const bool secret = !client.clientSecret.empty();
    std::string body = FormBody({{"grant_type", kGrant},
                                 {"refresh_token", refreshToken},
                                 {"client_id", client.clientId},
                                 {microsoft ? "scope" : nullptr, client.scope},
                                 {secret ? "client_secret" : nullptr, client.clientSecret}});
    return body;
}
